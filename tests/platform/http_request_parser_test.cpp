/*
 * Checks the HTTP request helpers table by table: URL and form decoding, finding a request head's
 * end as bytes arrive, parsing request heads under strict Content-Length rules, loopback Host,
 * Origin and Sec-Fetch-Site checks, multipart splitting, and settings read from environment
 * values. Each failing expectation is tagged with its input, so the failing row names itself.
 * Multipart is checked two ways. httpSplitMultipart returns offsets into a whole body.
 * HttpMultipartReader must hand the same parts to a sink whatever piece sizes the body is fed in.
 */
#include <gtest/gtest.h>

#include <string>

#include "http_request_parser.h"

namespace {

// An escape is decoded only when '%' is followed by two hex digits. Otherwise the percent and the
// text after it stay as they are, and '+' becomes a space. %00 yields a real NUL byte, so that
// expected string is built with an explicit length of 2.
TEST(HttpParserTest, UrlDecodingKeepsWhatIsNotAnEscape) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a+b%20c%2x", "a b c%2x"}, {"%41%62", "Ab"}, {"50%", "50%"},
      {"end%4", "end%4"},         {"%zz%", "%zz%"}, {"%00x", std::string("\0x", 2)},
      {"%2F%2f", "//"},           {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(httpUrlDecode(c.in), c.out) << c.in;
  // httpHexValue accepts lower-case hex letters and returns -1 for a letter past 'f'.
  EXPECT_EQ(httpHexValue('f'), 15);
  EXPECT_EQ(httpHexValue('G'), -1);
}

// Pairs keep their order and their repeats. An item with no '=' becomes a name with an empty
// value, and only the first '=' splits ("k=v=w" keeps "v=w"). Values are URL-decoded ("%41+b"
// gives "A b"), while empty items between '&' and pairs with an empty name add nothing.
TEST(HttpParserTest, FormArgumentsKeepOrderAndDuplicatesAndDropEmptyNames) {
  struct Case {
    const char* text;
    HttpPairs expected;
  } cases[] = {
      {"x=1&x=2", {{"x", "1"}, {"x", "2"}}},
      {"flag", {{"flag", ""}}},
      {"=lost&a=%41+b", {{"a", "A b"}}},
      {"a=1&&b=&", {{"a", "1"}, {"b", ""}}},
      {"k=v=w", {{"k", "v=w"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    HttpPairs out;
    httpParseFormEncoded(c.text, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// httpFindHeadEnd takes a scan position that it advances, so each call starts from the bytes not
// yet seen. The CR LF CR LF here arrives split across three appends: "\r", then "\n\r", then "\n".
TEST(HttpParserTest, HeadEndIsFoundAcrossPiecesWithoutRescanning) {
  std::string received = "GET / HTTP/1.1\r\nHost: a\r";
  size_t scanFrom = 0;
  EXPECT_EQ(httpFindHeadEnd(received, scanFrom), std::string::npos);
  // With no blank line found yet, the scan position moves to the end of what has been received.
  EXPECT_EQ(scanFrom, received.size());
  received += "\n\r";
  EXPECT_EQ(httpFindHeadEnd(received, scanFrom), std::string::npos);
  received += "\nbody";
  // The result is the offset just past the blank line: received ends in the 4 bytes "body", so it
  // is size - 4.
  EXPECT_EQ(httpFindHeadEnd(received, scanFrom), received.size() - 4);

  // A megabyte without a blank line is scanned once, piece by piece.
  std::string flood;
  // 256 appends of 4096 bytes make 1,048,576 bytes with no terminator. ASSERT stops at the first
  // piece that wrongly reports a head end.
  scanFrom = 0;
  for (int i = 0; i < 256; ++i) {
    flood.append(4096, 'h');
    ASSERT_EQ(httpFindHeadEnd(flood, scanFrom), std::string::npos);
  }
}

// This head mixes the case of header names and pads the Content-Length value with spaces. It also
// has a line with no colon and ends on an empty header value. The path is URL-decoded (%2F becomes
// '/'), while the query is kept raw.
TEST(HttpParserTest, RequestHeads) {
  HttpRequestHead head;
  ASSERT_TRUE(httpParseRequestHead(
      "POST /app%2Ffiles?x=1&y=%41 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\ncontent-LENGTH:  12 \r\n"
      "no colon line\r\nExpect: 100-Continue\r\nX-Empty:",
      head));
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.methodCode, HTTP_METHOD_POST);
  EXPECT_EQ(head.path, "/app/files");
  EXPECT_EQ(head.query, "x=1&y=%41");
  EXPECT_TRUE(head.hasContentLength);
  EXPECT_EQ(head.contentLength, 12u);
  // The Expect value matches whatever its case.
  EXPECT_TRUE(head.expectContinue);
  EXPECT_FALSE(head.hasTransferEncoding);
  // Header lookup ignores the case of the name.
  EXPECT_EQ(httpHeaderValue(head.headers, "HOST"), "127.0.0.1:8080");
  EXPECT_EQ(httpHeaderValue(head.headers, "x-empty"), "");
  // Four headers remain (Host, content-LENGTH, Expect, X-Empty); the line without a colon is not
  // stored.
  EXPECT_EQ(head.headers.size(), 4u);

  // Each row says whether parsing succeeds and, if it does, gives the method code, body length and
  // chunked flag. HEAD and a lower-case "get" parse but have code -1. A length too big for 64 bits
  // saturates to UINT64_MAX instead of failing. A repeated Content-Length or Host header is
  // refused.
  struct Case {
    const char* head;
    bool ok;
    int methodCode;
    uint64_t length;
    bool chunked;
  } cases[] = {
      {"GET / HTTP/1.1", true, HTTP_METHOD_GET, 0, false},
      {"HEAD /x HTTP/1.1", true, -1, 0, false},
      {"get / HTTP/1.1", true, -1, 0, false},
      {"GET\t/  ", true, HTTP_METHOD_GET, 0, false},
      {"GET", false, -1, 0, false},
      {"", false, -1, 0, false},
      {"   \r\nHost: x", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 0012", true, HTTP_METHOD_POST, 12, false},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999", true, HTTP_METHOD_POST,
       UINT64_MAX, false},
      // A length that is not plain digits, or given twice, leaves the body's end unknown.
      {"POST / HTTP/1.1\r\nContent-Length: -5", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: abc", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 3abc", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: +3", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 3 4", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length:", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3", false, -1, 0, false},
      {"GET / HTTP/1.1\r\nHost: a\r\nHOST: a", false, -1, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", true, HTTP_METHOD_POST, 0, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: identity", true, HTTP_METHOD_POST, 0, false},
  };
  // Field values are compared only for rows expected to parse.
  for (const Case& c : cases) {
    EXPECT_EQ(httpParseRequestHead(c.head, head), c.ok) << c.head;
    if (!c.ok) continue;
    EXPECT_EQ(head.methodCode, c.methodCode) << c.head;
    EXPECT_EQ(head.contentLength, c.length) << c.head;
    EXPECT_EQ(head.hasTransferEncoding, c.chunked) << c.head;
  }
}

TEST(HttpParserTest, HostAndOriginChecks) {
  struct HostCase {
    std::string host;
    bool loopback;
  } hosts[] = {
      {"127.0.0.1:8080", true},
      {"localhost", true},
      {"LOCALHOST:80", true},
      {"localhost.:9", true},
      {"127.8.9.10", true},
      {"[::1]:8080", true},
      {"[::1]", true},
      {"", false},
      {"evil.example:8080", false},
      {"localhost.evil", false},
      {"127.0.0.1.evil", false},
      {"128.0.0.1", false},
      {"[::2]:80", false},
      {"127.0.0.1:80x", false},
      {":8080", false},
      {"0.0.0.0:8080", false},
      {std::string("127.0.0.1\0.evil.com", 19), false},
      {std::string("localhost\0", 10), false},
  };
  for (const HostCase& c : hosts) EXPECT_EQ(httpHostIsLoopback(c.host), c.loopback) << c.host;

  // An empty Origin is allowed. Otherwise its scheme, host and port must match the Host header:
  // http only, case ignored. The literal "null" is refused.
  struct OriginCase {
    const char* origin;
    const char* host;
    bool allowed;
  } origins[] = {
      {"", "127.0.0.1:8080", true},
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"HTTP://LocalHost:8080", "localhost:8080", true},
      {"http://evil.example", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"http://127.0.0.1:9999", "127.0.0.1:8080", false},
      {"https://127.0.0.1:8080", "127.0.0.1:8080", false},
  };
  for (const OriginCase& c : origins) {
    EXPECT_EQ(httpOriginAllowed(c.origin, c.host), c.allowed) << c.origin << " / " << c.host;
  }

  // Whether a request may act: Sec-Fetch-Site when a browser sends it, else the Origin rule.
  struct ActionCase {
    const char* fetchSite;
    const char* origin;
    bool allowed;
  } actions[] = {
      {"", "", true},
      {"same-origin", "", true},
      {" None ", "", true},
      {"cross-site", "", false},
      {"same-site", "", false},
      {"same-site", "http://127.0.0.1:8080", false},
      {"same-origin", "http://evil.example", true},
      {"something-new", "", false},
      {"", "http://127.0.0.1:8080", true},
      {"", "http://127.0.0.1:8081", false},
      {"", "null", false},
  };
  for (const ActionCase& c : actions) {
    EXPECT_EQ(httpActionAllowed(c.fetchSite, c.origin, "127.0.0.1:8080"), c.allowed)
        << c.fetchSite << " / " << c.origin;
  }
}

// Copies a part's data out of the body it was split from, using the offset and length the splitter
// recorded.
std::string dataOf(const std::string& body, const MultipartPart& part) {
  return body.substr(part.dataOffset, part.dataLength);
}

TEST(HttpParserTest, MultipartBodies) {
  // A boundary may be quoted, which lets it hold spaces and semicolons. It ends at the next
  // parameter, and with no boundary parameter the result is empty.
  EXPECT_EQ(httpMultipartBoundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(httpMultipartBoundary("multipart/form-data; boundary=\"a b;c\""), "a b;c");
  EXPECT_EQ(httpMultipartBoundary("multipart/form-data; boundary=abc; charset=x"), "abc");
  EXPECT_EQ(httpMultipartBoundary("multipart/form-data"), "");

  const std::string file(10000, 'f');
  // The body has a preamble before the first delimiter, a 10000-byte file, a part whose filename
  // parameter comes before its name, a part with empty data, and a part with an empty name.
  const std::string body =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"f%41\"\r\n\r\nv%41\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"up\"; filename=\"a%20b.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      file +
      "\r\n--XyZ\r\nContent-Disposition: form-data; filename=\"first.txt\"; name=\"second\"\r\n"
      "\r\n\r\n--XyZ\r\nContent-Disposition: form-data; name=\"\"\r\n\r\nnameless\r\n--XyZ--\r\n";
  // The preamble yields no part, so four come back.
  auto parts = httpSplitMultipart(body, "XyZ");
  ASSERT_EQ(parts.size(), 4u);
  // The %41 in the part name is decoded to 'A', while the data and the filename's %20 are left as
  // sent.
  EXPECT_EQ(parts[0].name, "fA");
  EXPECT_FALSE(parts[0].hasFilename);
  EXPECT_EQ(dataOf(body, parts[0]), "v%41");  // field values are not decoded
  EXPECT_EQ(parts[1].filename, "a%20b.bin");  // as the browser wrote it
  EXPECT_EQ(dataOf(body, parts[1]), file);
  // Parameters match as whole names: "name" is not found inside "filename".
  EXPECT_EQ(parts[2].name, "second");
  EXPECT_EQ(parts[2].filename, "first.txt");
  // The third part's blank line is followed directly by CRLF and the next delimiter, so its data
  // is empty.
  EXPECT_EQ(parts[2].dataLength, 0u);
  // An empty part name is kept, unlike an empty name in form-encoded pairs.
  EXPECT_EQ(parts[3].name, "");

  // A part counts only once a following delimiter closes it. A cut-off last part, a head with no
  // blank line, text with no delimiter and a lone closing delimiter add nothing. "--b" inside data
  // ends the part only when CRLF comes right before it.
  struct Case {
    const char* name;
    std::string body;
    size_t parts;
  } cases[] = {
      {"final part cut short",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b\r\n"
       "Content-Disposition: form-data; name=\"c\"\r\n\r\ncut",
       1},
      {"part head never ends", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n", 0},
      {"no delimiter at all", "just text", 0},
      {"closing delimiter only", "--b--\r\n", 0},
      {"delimiter inside data needs CRLF before it",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx--b y\r\n--b--", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(httpSplitMultipart(c.body, "b").size(), c.parts) << c.name;
  }
  // cases[4] is the row whose data holds "--b" without a preceding CRLF, so that text stays in the
  // data.
  auto inner = httpSplitMultipart(cases[4].body, "b");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(dataOf(cases[4].body, inner[0]), "x--b y");
  // An unquoted value is not returned, so "name=plain" gives an empty string.
  EXPECT_EQ(httpContentDispositionParam("form-data; name=plain", "name"), "");
  // Parameter names match as whole words and without case, and the space after ';' is optional. A
  // quoted value ends at the first quote even after a backslash. So in the second row the filename
  // is "x; name=\" and the text after it does not replace the name "f".
  struct ParamCase {
    const char* header;
    const char* name;
    const char* filename;
  } params[] = {
      {"form-data; filename=\"a.txt\"; name=\"field\"", "field", "a.txt"},
      {"form-data; name=\"f\"; filename=\"x; name=\\\"y.txt\"", "f", "x; name=\\"},
      {"form-data; filename=\"n.bin\"", "", "n.bin"},
      {"form-data;name=\"tight\";filename=\"t\"", "tight", "t"},
      {"form-data; Name=\"upper\"", "upper", ""},
      {"form-data; xname=\"no\"; name=plain", "", ""},
  };
  for (const ParamCase& c : params) {
    EXPECT_EQ(httpContentDispositionParam(c.header, "name"), c.name) << c.header;
    EXPECT_EQ(httpContentDispositionParam(c.header, "filename"), c.filename) << c.header;
  }
  // An empty body (a null view) splits into nothing.
  EXPECT_TRUE(httpSplitMultipart(std::string_view(), "b").empty());
  // An empty boundary on an empty body gives nothing as well.
  EXPECT_TRUE(httpSplitMultipart(std::string_view(), "").empty());
}

// Gathers what a reader hands on: whole parts only, data copied.
struct GatheredPart {
  std::string name, filename, data;
  // Lets EXPECT_EQ compare whole vectors of gathered parts.
  bool operator==(const GatheredPart& o) const {
    return name == o.name && filename == o.filename && data == o.data;
  }
};
// A sink that starts a part on partStart and appends every partData chunk to it. It records the
// part only on partEnd, so a part the reader never ends is missing from parts.
class Gatherer : public HttpMultipartSink {
public:
  std::vector<GatheredPart> parts;
  // Replacing open_ drops the data of any part that was started but never ended.
  void partStart(const MultipartPart& part) override { open_ = {part.name, part.filename, ""}; }
  void partData(const char* data, size_t n) override { open_.data.append(data, n); }
  void partEnd() override { parts.push_back(open_); }

private:
  GatheredPart open_;
};

// The reader must give the same parts as the whole-body split whether the body arrives all at once
// or in pieces of 1, 2, 3, 7, 64 or 4095 bytes. Pieces of those sizes often end partway through a
// delimiter.
TEST(HttpParserTest, AMultipartBodyReadInPiecesOfAnySizeGivesTheSameParts) {
  std::string file;
  // The 9000 bytes put CR at every seventh position and cycle LF, '-' and the boundary letters
  // elsewhere. This builds many near-delimiters for pieces to cut through.
  for (int i = 0; i < 9000; ++i) file += static_cast<char>(i % 7 == 0 ? '\r' : "\n-XyZ"[i % 5]);
  // The bodies are: a full one whose preamble holds a false "--XyZ" and whose last part is empty;
  // one whose only part is cut short; and one with "--XyZ" inside data.
  const std::string bodies[] = {
      "preamble --XyZ no\r\n--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n" +
          file + "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--XyZ--\r\n",
      "--XyZ\r\nContent-Disposition: form-data; name=\"cut\"\r\n\r\n" + file,
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx--XyZ y\r\n--XyZ--",
  };
  for (const std::string& body : bodies) {
    std::vector<GatheredPart> whole;
    for (const MultipartPart& part : httpSplitMultipart(body, "XyZ"))
      whole.push_back({part.name, part.filename, body.substr(part.dataOffset, part.dataLength)});
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4095)}) {
      HttpMultipartReader reader("XyZ");
      Gatherer got;
      // substr clamps the last piece to whatever remains of the body.
      for (size_t at = 0; at < body.size(); at += piece)
        reader.feed(std::string_view(body).substr(at, piece), got);
      EXPECT_EQ(got.parts, whole) << "pieces of " << piece;
    }
  }
  // A part still open at the end of the body is not whole.
  HttpMultipartReader reader("XyZ");
  Gatherer got;
  // The cut body fed in one call leaves a part open, and no part has been ended.
  reader.feed(bodies[1], got);
  EXPECT_TRUE(reader.partOpen());
  EXPECT_TRUE(got.parts.empty());
}

// Only %22, %0D and %0A, in either case, are turned back into a quote, CR and LF. Every other
// percent sequence, malformed ones included, stays as written. In "%%22" the first percent is kept
// and "%22" becomes a quote.
TEST(HttpParserTest, AFileNameIsReadAsTheBrowserWroteIt) {
  // Browsers and curl escape only ", CR and LF; every other byte is the name's own.
  struct Case {
    const char* sent;
    const char* name;
  } cases[] = {
      {"a+b.txt", "a+b.txt"},
      {"C++ notes.txt", "C++ notes.txt"},
      {"50%25 off.txt", "50%25 off.txt"},
      {"my%20file.bin", "my%20file.bin"},
      {"say %22hi%22.txt", "say \"hi\".txt"},
      {"two%0D%0Alines.txt", "two\r\nlines.txt"},
      {"lower%0d%0a%22.txt", "lower\r\n\".txt"},
      {"nul%00.txt", "nul%00.txt"},
      {"ends in %2", "ends in %2"},
      {"ends in %", "ends in %"},
      {"%zz%2G.txt", "%zz%2G.txt"},
      {"%%22", "%\""},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(httpMultipartFileName(c.sent), c.name) << c.sent;
    // The same name is also passed through a one-part body, checking that the splitter applies the
    // same rule to filename.
    const std::string body = std::string("--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"") + c.sent +
                             "\"\r\n\r\nx\r\n--b--\r\n";
    const auto parts = httpSplitMultipart(body, "b");
    ASSERT_EQ(parts.size(), 1u) << c.sent;
    EXPECT_EQ(parts[0].filename, c.name) << c.sent;
  }
}

// A head of at most 16384 bytes, counting its blank line, yields one part; a longer one yields
// none. This must hold for the whole body at once and for piece sizes that cut the head at
// different points.
TEST(HttpParserTest, APartHeadLimitHoldsWhateverPiecesTheBodyArrivesIn) {
  // A header line of `filler` bytes before Content-Disposition; the head with its
  // blank line may be 16384 bytes at most.
  const std::string disposition = "Content-Disposition: form-data; name=\"f\"; filename=\"x.bin\"";
  // fixed counts every head byte except the padding: 9 for "X-Pad: " with its CRLF, 58 for the
  // disposition line, and 4 for its CRLF and the blank line. That makes 71, so the 1000-byte case
  // pads with 929 'p's.
  const size_t fixed = std::string("X-Pad: \r\n").size() + disposition.size() + 4;
  struct Case {
    size_t headBytes;
    bool taken;
  } cases[] = {
      {1000, true}, {16383, true}, {16384, true}, {16385, false}, {16387, false}, {20000, false},
  };
  for (const Case& c : cases) {
    const std::string head = "X-Pad: " + std::string(c.headBytes - fixed, 'p') + "\r\n" + disposition + "\r\n\r\n";
    ASSERT_EQ(head.size(), c.headBytes);
    const std::string body = "--b\r\n" + head + "data\r\n--b--\r\n";
    for (size_t piece : {body.size(), size_t(1000), size_t(999), size_t(4096)}) {
      HttpMultipartReader reader("b");
      Gatherer got;
      for (size_t at = 0; at < body.size(); at += piece) reader.feed(std::string_view(body).substr(at, piece), got);
      EXPECT_EQ(got.parts.size(), c.taken ? 1u : 0u) << "head of " << c.headBytes << " bytes in pieces of " << piece;
    }
  }
}

// A port value from 1 to 65535 is used even with trailing text ("9001x" gives 9001). Unset, empty,
// zero, negative, too-large or non-numeric values fall back to the requested port, with 80
// replaced by 8080.
TEST(HttpParserTest, EnvironmentValues) {
  struct PortCase {
    const char* env;
    int requested;
    int port;
  } ports[] = {
      {nullptr, 80, 8080}, {nullptr, 81, 81},   {"9000", 80, 9000},
      {"70000", 80, 8080}, {"word", 80, 8080},  {"0", 80, 8080},
      {"-1", 80, 8080},    {"9001x", 80, 9001}, {"", 80, 8080},
  };
  for (const PortCase& c : ports) {
    EXPECT_EQ(httpListenPort(c.env, c.requested), c.port) << (c.env ? c.env : "(unset)");
  }
  struct BindCase {
    const char* env;
    const char* address;
  } binds[] = {
      {nullptr, "127.0.0.1"},           {"", "127.0.0.1"},          {"*", "0.0.0.0"},
      {"0.0.0.0", "0.0.0.0"},           {"127.0.0.2", "127.0.0.2"}, {"not an address", "127.0.0.1"},
      {"192.168.1.20", "192.168.1.20"},
  };
  for (const BindCase& c : binds) {
    bool ignored = true;
    EXPECT_EQ(httpBindAddress(c.env, &ignored), c.address) << (c.env ? c.env : "(unset)");
    EXPECT_EQ(ignored, c.env && *c.env && std::string(c.address) == "127.0.0.1" &&
                           std::string(c.env) != "127.0.0.1")
        << (c.env ? c.env : "(unset)");
  }
  EXPECT_TRUE(httpAddressIsLoopback("127.0.0.2"));
  EXPECT_FALSE(httpAddressIsLoopback("0.0.0.0"));

  // Unset, non-numeric and negative values give 134217728 bytes (2^27), while "0" is taken as a
  // limit of zero.
  EXPECT_EQ(httpMaxBody(nullptr), 134217728u);
  EXPECT_EQ(httpMaxBody("1000"), 1000u);
  EXPECT_EQ(httpMaxBody("0"), 0u);
  EXPECT_EQ(httpMaxBody("lots"), 134217728u);
  EXPECT_EQ(httpMaxBody("-1"), 134217728u);
}

}  // namespace
