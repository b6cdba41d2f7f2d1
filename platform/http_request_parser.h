#pragma once
// The web server's parsing, as pure functions from bytes to records: the
// request head, percent-decoding, form and query arguments, multipart bodies
// and the Host and Origin checks. No socket is touched here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpPairs = std::vector<std::pair<std::string, std::string>>;

// Request methods as routes know them; every other method is -1 and matches no route.
constexpr int HTTP_METHOD_GET = 0;
constexpr int HTTP_METHOD_POST = 1;

struct HttpRequestHead {
  std::string method;
  int methodCode = -1;
  std::string target;
  std::string path;   // decoded
  std::string query;  // raw, without the "?"
  HttpPairs headers;  // names as sent, values trimmed
  bool hasContentLength = false;
  uint64_t contentLength = 0;        // UINT64_MAX when the digits overflow
  bool hasTransferEncoding = false;  // a coding other than identity: the body cannot be read
  bool expectContinue = false;
};

// ASCII lower case of the text.
std::string httpLowerCase(std::string_view text);

// The text without CR and LF: a header must stay one line, whatever it was handed.
std::string httpWithoutLineBreaks(std::string_view text);

// 0-15 for a hexadecimal digit, -1 otherwise.
int httpHexValue(char c);

// "+" is a space, "%" with two hex digits is that byte; any other "%" stays.
std::string httpUrlDecode(std::string_view text);

// Adds the name/value pairs of "a=1&b=2" (both decoded); pieces with an empty name add nothing.
void httpParseFormEncoded(std::string_view text, HttpPairs& out);

// Finds the blank line that ends a request head. `scanFrom` carries the search
// position between calls, so each byte is looked at about once however the
// head arrives. Returns the offset of the first body byte, or npos.
size_t httpFindHeadEnd(std::string_view received, size_t& scanFrom);

// Parses the head (the bytes before the blank line). False for a request line
// without method or target, two Host or two Content-Length headers, or a
// Content-Length that is not plain digits.
bool httpParseRequestHead(std::string_view head, HttpRequestHead& out);

// First header of that name, compared without regard to case; "" when absent.
std::string httpHeaderValue(const HttpPairs& headers, std::string_view name);

// True for "localhost", any 127.x.y.z and [::1], each with or without a port;
// the whole value counts (a NUL byte inside makes it foreign).
bool httpHostIsLoopback(std::string_view host);

// A POST is refused when it carries an Origin other than the page the server itself serves.
bool httpOriginAllowed(std::string_view origin, std::string_view host);

// Whether a request may change something: by Sec-Fetch-Site when a browser
// sends it ("same-origin" and "none" may), else by the Origin rule above.
bool httpActionAllowed(std::string_view secFetchSite, std::string_view origin,
                       std::string_view host);

// One part of a multipart body; the data stays inside the body it came from.
struct MultipartPart {
  std::string name;      // decoded
  std::string filename;  // as httpMultipartFileName reads it; empty for a plain field
  bool hasFilename = false;
  size_t dataOffset = 0;
  size_t dataLength = 0;
};

// A file name as a browser writes it into a part's head: the name as it is,
// with only ", CR and LF escaped as %22, %0D and %0A. Nothing else is decoded:
// "50%25 off.txt" and "a+b.txt" are names of their own.
std::string httpMultipartFileName(std::string_view quoted);

// The boundary named by a multipart Content-Type ("" when there is none).
std::string httpMultipartBoundary(std::string_view contentType);

// Splits a multipart body into its parts in body order; a part not followed
// by another delimiter (a truncated body) is left out.
std::vector<MultipartPart> httpSplitMultipart(std::string_view body, std::string_view boundary);

// What a multipart reader hands on, in body order.
class HttpMultipartSink {
public:
  virtual ~HttpMultipartSink() = default;
  // A part's head was read; dataOffset is where its data starts in the body.
  virtual void partStart(const MultipartPart& part) = 0;
  // The next bytes of its data, as they arrive.
  virtual void partData(const char* data, size_t length) = 0;
  // Its closing delimiter was seen: the data is whole.
  virtual void partEnd() = 0;
};

// Reads a multipart body as it arrives, in pieces of any size, keeping only
// what could still be the start of a delimiter: memory stays small however
// large a part is. Gives the same parts as httpSplitMultipart.
class HttpMultipartReader {
public:
  explicit HttpMultipartReader(std::string_view boundary);
  void feed(std::string_view bytes, HttpMultipartSink& sink);
  // A part has started and its end has not been seen.
  bool partOpen() const { return state_ == State::Data; }

private:
  enum class State { Delimiter, Head, Data, Finished };
  bool step(HttpMultipartSink& sink);
  void consume(size_t n);

  std::string delimiter_;  // "--" + boundary
  std::string partEnd_;    // CRLF + delimiter
  State state_ = State::Delimiter;
  std::string held_;      // bytes not yet handed on
  uint64_t heldAt_ = 0;   // body offset of held_[0]
};
// The quoted value of the parameter named `param` (whole name, any case) in a
// Content-Disposition header; "" when absent or unquoted.
std::string httpContentDispositionParam(std::string_view header, std::string_view param);

// Port and bind address of the web UI from the environment values (nullptr: unset).
int httpListenPort(const char* envPort, int requestedPort);
// "0.0.0.0" for every address; a malformed or empty value gives "127.0.0.1",
// and a malformed one sets `ignored`.
std::string httpBindAddress(const char* envBind, bool* ignored = nullptr);
bool httpAddressIsLoopback(std::string_view dottedAddress);

// The request body limit from QUORREL_DESKTOP_HTTP_MAX_BODY's value.
uint64_t httpMaxBody(const char* envValue);
