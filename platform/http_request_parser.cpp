/*
 * Turns raw request bytes into records for the web server: it finds and parses the request head,
 * decodes URL and form text, reads multipart bodies and checks Host, Origin and environment
 * settings. The helpers in the unnamed namespace (trimming, case-blind comparison, byte search,
 * header-line walking, host and port splitting) serve the public functions. Multipart bodies go
 * through HttpMultipartReader, a state machine that cycles Delimiter, Head, Data and back. It
 * holds in held_ only bytes that could still begin a delimiter and reports parts to an
 * HttpMultipartSink. httpSplitMultipart drives that reader over a whole body with a sink that
 * records offsets.
 */
#include "http_request_parser.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Returned by httpMaxBody when the environment value is unset, blank or holds a non-digit.
constexpr uint64_t kDefaultMaxBody = 134217728;

// The whitespace that trimming removes: space, tab, CR and LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the same text, so the result lives only as long as the text it was cut from.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares ASCII case only, through tolower on unsigned bytes; the lengths must match first, so
// "Host" never equals "Hosts".
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Returns the offset of needle in hay at or after `from`, counted from hay's start, or npos.
// Example: findBytes("ab\r\n\r\n", "\r\n\r\n", 0) gives 2.
size_t findBytes(std::string_view hay, std::string_view needle, size_t from) {
  // Also keeps an empty view's null pointer away from memmem.
  if (needle.empty() || from > hay.size() || needle.size() > hay.size() - from)
    return std::string_view::npos;
  const void* hit = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  if (!hit) return std::string_view::npos;
  return static_cast<size_t>(static_cast<const char*>(hit) - hay.data());
}

// Header lines "Name: value" cut at the first ":"; lines without one are skipped.
template <typename Visit>
void forEachHeaderLine(std::string_view block, Visit visit) {
  // pos may reach block.size(), so a block ending in "\n" yields one last empty line; it has no
  // ":" and is skipped.
  size_t pos = 0;
  while (pos <= block.size()) {
    size_t end = block.find('\n', pos);
    std::string_view line =
        block.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Both CRLF and bare LF line endings are accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first ":" cuts the line, so a value may itself hold colons; name and value are both
    // trimmed.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      visit(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

// Host name and port of "name:port", "[v6]:port" or "name"; false when malformed.
bool splitHostPort(std::string_view host, std::string_view& name, std::string_view& port) {
  // Example: "[::1]:8080" gives name "[::1]" (brackets kept) and port "8080". "example:" gives an
  // empty port, which passes the digit check.
  port = {};
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
  } else {
    // An unbracketed IPv6 address such as "::1" gives an empty name and fails.
    size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
  // The port's digits are only checked for kind, not for range.
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return !name.empty();
}

}  // namespace

std::string httpLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string httpWithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

int httpHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "a%20b+c" becomes "a b c". "%zz" stays literal, because the hex check fails before any
// byte is taken.
std::string httpUrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && httpHexValue(text[i + 1]) >= 0 &&
               httpHexValue(text[i + 2]) >= 0) {
      // Two hex digits make one byte: "%41" is 4*16+1 = 65.
      out += static_cast<char>(httpHexValue(text[i + 1]) * 16 + httpHexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Example: "a=1&&b&=x" has the pieces "a=1", "", "b" and "=x". It adds ("a","1") and ("b",""); the
// empty piece and "=x" have no name and add nothing.
void httpParseFormEncoded(std::string_view text, HttpPairs& out) {
  size_t pos = 0;
  // pos may equal the size, so a trailing "&" yields one last empty piece, which is dropped.
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    std::string_view piece =
        text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    size_t eq = piece.find('=');
    std::string name = httpUrlDecode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : httpUrlDecode(piece.substr(eq + 1));
    if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
}

size_t httpFindHeadEnd(std::string_view received, size_t& scanFrom) {
  // Step back over a separator that may have been split between two reads.
  size_t from = scanFrom > 3 ? scanFrom - 3 : 0;
  // Example: a first read ending in "\r\n\r" leaves scanFrom at its size. The next call starts 3
  // bytes earlier and finds the separator across the seam.
  size_t at = findBytes(received, "\r\n\r\n", from);
  if (at == std::string_view::npos) {
    scanFrom = received.size();
    return std::string_view::npos;
  }
  // On a hit scanFrom stays at the separator, so a repeat call returns the same end.
  scanFrom = at;
  return at + 4;
}

// out is reset first, so on a false return it holds only the fields filled before the failure.
bool httpParseRequestHead(std::string_view head, HttpRequestHead& out) {
  out = HttpRequestHead();
  size_t lineEnd = head.find('\n');
  std::string_view requestLine = head.substr(0, lineEnd);
  if (!requestLine.empty() && requestLine.back() == '\r') requestLine.remove_suffix(1);

  // Words are split on spaces and tabs. A third word (the version) is stored but never checked,
  // and anything past it is ignored.
  std::string_view words[3];
  size_t count = 0;
  size_t pos = 0;
  while (count < 3) {
    while (pos < requestLine.size() && (requestLine[pos] == ' ' || requestLine[pos] == '\t')) ++pos;
    if (pos >= requestLine.size()) break;
    size_t start = pos;
    while (pos < requestLine.size() && requestLine[pos] != ' ' && requestLine[pos] != '\t') ++pos;
    words[count++] = requestLine.substr(start, pos - start);
  }
  if (words[0].empty() || words[1].empty()) return false;
  out.method = std::string(words[0]);
  out.target = std::string(words[1]);
  // Method names are compared with their case; "get" keeps methodCode at -1.
  if (out.method == "GET")
    out.methodCode = HTTP_METHOD_GET;
  else if (out.method == "POST")
    out.methodCode = HTTP_METHOD_POST;

  size_t question = out.target.find('?');
  // The path is percent-decoded with "+" read as a space; the query stays raw for the form parser.
  out.path = httpUrlDecode(std::string_view(out.target).substr(0, question));
  if (question != std::string::npos) out.query = out.target.substr(question + 1);

  // A head with no newline is a request line without headers.
  if (lineEnd != std::string_view::npos) {
    forEachHeaderLine(head.substr(lineEnd + 1), [&](std::string_view name, std::string_view value) {
      out.headers.emplace_back(std::string(name), std::string(value));
    });
  }

  // A second Host or length, or a length that is not plain digits, leaves it
  // open which one a proxy in front of us believed: refuse the request.
  size_t hosts = 0;
  size_t lengths = 0;
  for (const auto& header : out.headers) {
    if (equalsIgnoreCase(header.first, "Host")) ++hosts;
    if (!equalsIgnoreCase(header.first, "Content-Length")) continue;
    // An empty value fails, and so does a second Content-Length, even one that agrees with the
    // first.
    if (++lengths > 1 || header.second.empty()) return false;
    uint64_t value = 0;
    for (char c : header.second) {
      if (c < '0' || c > '9') return false;
      uint64_t digit = static_cast<uint64_t>(c - '0');
      // Example: value 1844674407370955161 and digit 6 give (UINT64_MAX - 6) / 10 =
      // 1844674407370955160, which is smaller than value, so value becomes UINT64_MAX.
      value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;  // beyond any limit
    }
    out.hasContentLength = true;
    out.contentLength = value;
  }
  if (hosts > 1) return false;
  // Only the first Transfer-Encoding header is read; "Identity" in any case, with spaces around
  // it, counts as no coding.
  std::string coding = httpLowerCase(trimmed(httpHeaderValue(out.headers, "Transfer-Encoding")));
  out.hasTransferEncoding = !coding.empty() && coding != "identity";
  out.expectContinue =
      equalsIgnoreCase(trimmed(httpHeaderValue(out.headers, "Expect")), "100-continue");
  return true;
}

// A linear scan in which the first match wins, so later headers of the same name are never
// returned.
std::string httpHeaderValue(const HttpPairs& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalsIgnoreCase(header.first, name)) return header.second;
  }
  return "";
}

bool httpAddressIsLoopback(std::string_view dottedAddress) {
  // inet_pton reads a C string: a NUL inside would cut the comparison short.
  if (dottedAddress.find('\0') != std::string_view::npos) return false;
  struct in_addr addr;
  std::string text(dottedAddress);
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
  return (ntohl(addr.s_addr) >> 24) == 127;
}

bool httpHostIsLoopback(std::string_view host) {
  std::string_view name;
  std::string_view port;
  // The host is trimmed before it is split; a malformed port makes the whole host foreign.
  if (!splitHostPort(trimmed(host), name, port)) return false;
  // The size > 1 test keeps a lone "." from becoming empty.
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);  // "localhost."
  // IPv6 names keep their brackets, so only the exact text "[::1]" matches; other spellings of
  // that address do not.
  return equalsIgnoreCase(name, "localhost") || name == "[::1]" || httpAddressIsLoopback(name);
}

bool httpOriginAllowed(std::string_view origin, std::string_view host) {
  origin = trimmed(origin);
  if (origin.empty()) return true;  // not a browser's cross-site form
  std::string expected = "http://" + httpLowerCase(trimmed(host));
  return httpLowerCase(origin) == expected;
}

std::string httpMultipartBoundary(std::string_view contentType) {
  // The search keeps case and takes the first "boundary=" wherever it sits; 9 is that text's
  // length.
  size_t at = contentType.find("boundary=");
  if (at == std::string_view::npos) return "";
  std::string_view value = trimmed(contentType.substr(at + 9));
  // A quoted value runs to the next quote, with no escapes; an unclosed quote gives "".
  if (!value.empty() && value.front() == '"') {
    size_t close = value.find('"', 1);
    if (close == std::string_view::npos) return "";
    return std::string(value.substr(1, close - 1));
  }
  // A parameter after the boundary ends it; ";" is never part of a boundary.
  return std::string(trimmed(value.substr(0, value.find(';'))));
}

std::string httpContentDispositionParam(std::string_view header, std::string_view param) {
  // Walks "type; key=value; key="quoted"" parameter by parameter, so "name"
  // never matches inside "filename" nor inside a quoted value.
  size_t pos = header.find(';');
  while (pos != std::string_view::npos && pos < header.size()) {
    ++pos;  // past the ";"
    size_t eq = header.find_first_of("=;", pos);
    // A parameter without "=", as in "; inline;", is stepped over. Example: asking for "filename"
    // in `form-data; name="a"; filename="b.txt"` skips the name pair and returns "b.txt".
    if (eq == std::string_view::npos || header[eq] == ';') {
      pos = eq;
      continue;
    }
    std::string_view key = trimmed(header.substr(pos, eq - pos));
    size_t valueStart = eq + 1;
    while (valueStart < header.size() && (header[valueStart] == ' ' || header[valueStart] == '\t'))
      ++valueStart;
    if (valueStart < header.size() && header[valueStart] == '"') {
      size_t close = header.find('"', valueStart + 1);
      if (close == std::string_view::npos) return "";
      if (equalsIgnoreCase(key, param))
        return std::string(header.substr(valueStart + 1, close - valueStart - 1));
      // The search resumes after the closing quote, so a ";" inside a quoted value never starts a
      // parameter.
      pos = header.find(';', close + 1);
    } else {
      pos = header.find(';', valueStart);  // unquoted values count as absent
    }
  }
  return "";
}

// Only the three escapes are undone: "a%22b" gives a"b, while "%41" stays as written.
std::string httpMultipartFileName(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '%' && i + 2 < quoted.size()) {
      const int high = httpHexValue(quoted[i + 1]);
      const int low = httpHexValue(quoted[i + 2]);
      const int value = high * 16 + low;
      if (high >= 0 && low >= 0 && (value == '"' || value == '\r' || value == '\n')) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += quoted[i];
  }
  return out;
}

namespace {

// A part head longer than this is no form a browser sends: the reader stops.
constexpr size_t kMaxPartHead = 16384;

// Collects whole parts, as offsets into the body.
class PartCollector : public HttpMultipartSink {
public:
  // Holds the parts in body order, and only those whose partEnd arrived.
  std::vector<MultipartPart> parts;
  // Each head starts a fresh record. partData only adds lengths; the bytes stay in the body and
  // are found through dataOffset.
  void partStart(const MultipartPart& part) override { open_ = part; }
  void partData(const char*, size_t length) override { open_.dataLength += length; }
  // open_ is moved out here; the next partStart refills it before it is used again.
  void partEnd() override { parts.push_back(std::move(open_)); }

private:
  MultipartPart open_;
};

}  // namespace

std::vector<MultipartPart> httpSplitMultipart(std::string_view body, std::string_view boundary) {
  PartCollector collector;
  // An empty boundary or body gives no parts, and no reader is built.
  if (boundary.empty() || body.empty()) return collector.parts;
  HttpMultipartReader reader(boundary);
  // The whole body goes in one feed; the closing delimiter, or the end of the bytes, stops the
  // reader.
  reader.feed(body, collector);
  return collector.parts;
}

// Example: boundary "xyz" gives delimiter_ "--xyz" and partEnd_ "\r\n--xyz". An empty boundary
// starts in Finished, so feed ignores every byte.
HttpMultipartReader::HttpMultipartReader(std::string_view boundary)
    : delimiter_("--" + std::string(boundary)), partEnd_("\r\n" + delimiter_) {
  if (boundary.empty()) state_ = State::Finished;
}

// heldAt_ follows the body offset of held_'s first byte, so offsets given to the sink count from
// the whole body, not from the current piece.
void HttpMultipartReader::consume(size_t n) {
  held_.erase(0, n);
  heldAt_ += n;
}

void HttpMultipartReader::feed(std::string_view bytes, HttpMultipartSink& sink) {
  // Bytes that arrive after the reader has finished (closing delimiter or oversized head) are
  // dropped.
  if (state_ == State::Finished) return;
  held_.append(bytes.data(), bytes.size());
  // Each step either advances the state or reports that it needs more bytes.
  while (step(sink)) {
  }
}

// One move of the reader; false when it needs more bytes (or has finished).
bool HttpMultipartReader::step(HttpMultipartSink& sink) {
  switch (state_) {
    case State::Delimiter: {
      const size_t at = findBytes(held_, delimiter_, 0);
      if (at == std::string_view::npos) {
        // The preamble goes; only a delimiter's possible start is kept.
        const size_t keep = delimiter_.size() - 1;
        // Example: with "--xyz", up to 4 bytes stay held, enough for a trailing "--xy" to become a
        // whole delimiter with the next piece.
        if (held_.size() > keep) consume(held_.size() - keep);
        return false;
      }
      const size_t after = at + delimiter_.size();
      // The two bytes after the delimiter decide: "--" closes the body, CRLF begins a head, and
      // anything else lets the head start straight after the delimiter.
      if (held_.size() < after + 2) return false;
      if (held_.compare(after, 2, "--") == 0) {
        state_ = State::Finished;  // the closing delimiter
        held_.clear();
        return false;
      }
      consume(held_.compare(after, 2, "\r\n") == 0 ? after + 2 : after);
      state_ = State::Head;
      return true;
    }
    case State::Head: {
      const size_t headEnd = findBytes(held_, "\r\n\r\n", 0);
      // The head with its blank line counts, found or not, so the answer is the
      // same whatever pieces the body arrives in.
      if (headEnd == std::string_view::npos ? held_.size() > kMaxPartHead
                                            : headEnd + 4 > kMaxPartHead) {
        // An oversized head ends the reader for good. That part is never started, so the sink sees
        // no partial part.
        state_ = State::Finished;
        held_.clear();
        return false;
      }
      if (headEnd == std::string_view::npos) return false;
      std::string disposition;
      bool found = false;
      // Only the first Content-Disposition header counts; other part headers, such as
      // Content-Type, are not kept.
      forEachHeaderLine(std::string_view(held_).substr(0, headEnd),
                        [&](std::string_view name, std::string_view value) {
                          if (!found && equalsIgnoreCase(name, "Content-Disposition")) {
                            disposition = std::string(value);
                            found = true;
                          }
                        });
      MultipartPart part;
      // The name is percent-decoded as in a URL, with "+" as a space, while the filename only
      // undoes its three escapes.
      part.name = httpUrlDecode(httpContentDispositionParam(disposition, "name"));
      const std::string filename = httpContentDispositionParam(disposition, "filename");
      // An empty filename="" counts as no file, so such a part looks like a plain field.
      part.hasFilename = !filename.empty();
      part.filename = httpMultipartFileName(filename);
      consume(headEnd + 4);
      // After consume, heldAt_ is the body offset of the first data byte.
      part.dataOffset = static_cast<size_t>(heldAt_);
      state_ = State::Data;
      sink.partStart(part);
      return true;
    }
    case State::Data: {
      const size_t end = findBytes(held_, partEnd_, 0);
      if (end == std::string_view::npos) {
        // Everything but a possible start of the part's end goes on now.
        const size_t keep = partEnd_.size() - 1;
        if (held_.size() > keep) {
          // Example: partEnd_ "\r\n--xyz" is 7 bytes, so 6 stay held and everything before them
          // goes to partData.
          const size_t n = held_.size() - keep;
          sink.partData(held_.data(), n);
          consume(n);
        }
        return false;
      }
      if (end > 0) sink.partData(held_.data(), end);
      // Only the CRLF is consumed: held_ then starts with the delimiter, which the Delimiter state
      // finds at offset 0.
      consume(end + 2);  // the delimiter stays for the next part
      state_ = State::Delimiter;
      sink.partEnd();
      return true;
    }
    case State::Finished:
      return false;
  }
  return false;
}

// Example: envPort "9000" gives 9000. "abc" converts nothing, becomes 0 and falls back to 8080.
// With the variable unset, requestedPort 80 also gives 8080. strtoll stops at the first non-digit,
// so "81x" gives 81.
int httpListenPort(const char* envPort, int requestedPort) {
  long port;
  if (envPort) {
    // errno is cleared so that ERANGE reflects this conversion only.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(envPort, &end, 10);
    port = (end == envPort || errno == ERANGE) ? 0 : static_cast<long>(value);
  } else {
    port = requestedPort == 80 ? 8080 : requestedPort;
  }
  // Any value outside 1-65535, negative ones included, becomes 8080.
  return (port < 1 || port > 65535) ? 8080 : static_cast<int>(port);
}

bool httpActionAllowed(std::string_view secFetchSite, std::string_view origin,
                       std::string_view host) {
  // An empty or blank Sec-Fetch-Site counts as not sent and leaves the decision to the Origin
  // rule.
  std::string site = httpLowerCase(trimmed(secFetchSite));
  // "same-site" is another port or name of this host: still another origin.
  if (!site.empty()) return site == "same-origin" || site == "none";
  return httpOriginAllowed(origin, host);
}

std::string httpBindAddress(const char* envBind, bool* ignored) {
  if (ignored) *ignored = false;
  if (!envBind || !*envBind) return "127.0.0.1";
  std::string value(envBind);
  if (value == "*" || value == "0.0.0.0") return "0.0.0.0";
  struct in_addr addr;
  if (inet_pton(AF_INET, value.c_str(), &addr) != 1) {
    if (ignored) *ignored = true;
    return "127.0.0.1";
  }
  return value;
}

// Surrounding whitespace is trimmed. Any other non-digit gives the default, too many digits give
// UINT64_MAX, and "0" gives 0. Example: "  1024 " gives 1024.
uint64_t httpMaxBody(const char* envValue) {
  if (!envValue) return kDefaultMaxBody;
  std::string_view text = trimmed(envValue);
  if (text.empty()) return kDefaultMaxBody;
  uint64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return kDefaultMaxBody;
    // Checked before each multiply so the value never wraps: once value is above
    // 1844674407370955160, the next digit returns UINT64_MAX.
    if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}
