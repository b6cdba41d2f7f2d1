// The request parser on arbitrary bytes. The first bytes steer; the rest is
// the text. Checked against references written here:
// - the head end found piece by piece equals a one-shot search;
// - a parsed head never carries two Hosts or a length that is not digits;
// - the Host, Origin and Sec-Fetch-Site rules;
// - percent-decoding undoes a reference encoding;
// - a multipart body built from input-chosen parts splits back into them,
//   its file names read as a browser wrote them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http_request_parser.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool allDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Four decimal parts of 0-255 without leading zeros, the first 127.
bool referenceLoopbackAddress(std::string_view name) {
  int parts = 0;
  int first = -1;
  size_t pos = 0;
  while (true) {
    size_t dot = name.find('.', pos);
    std::string_view part = name.substr(pos, dot == std::string_view::npos ? dot : dot - pos);
    if (part.empty() || part.size() > 3 || !allDigits(part)) return false;
    if (part.size() > 1 && part[0] == '0') return false;
    int value = std::atoi(std::string(part).c_str());
    if (value > 255) return false;
    if (parts == 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 4 && first == 127;
}

bool referenceHostIsLoopback(std::string_view host) {
  host = trim(host);
  std::string_view name;
  std::string_view port;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
  if (name.empty() || !allDigits(port)) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  return lower(name) == "localhost" || name == "[::1]" || referenceLoopbackAddress(name);
}

bool referenceActionAllowed(std::string_view site, std::string_view origin, std::string_view host) {
  std::string s = lower(trim(site));
  if (!s.empty()) return s == "same-origin" || s == "none";
  origin = trim(origin);
  return origin.empty() || lower(origin) == "http://" + lower(trim(host));
}

// Letters and digits stay; a space becomes "+" or "%20"; every other byte "%XX" in either case.
std::string referenceEncode(std::string_view bytes, uint8_t style) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    bool bit = (style >> (i % 8)) & 1;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c == ' ' && bit) {
      out += '+';
    } else {
      const char* digits = bit ? kLower : kUpper;
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// A file name as a browser writes it into a part's head: as it is, with only
// ", CR and LF escaped (in either case of hex digit).
std::string browserFileName(std::string_view bytes, uint8_t style) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const bool lowerCase = (style >> (i % 8)) & 1;
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += lowerCase ? "%0d" : "%0D";
    } else if (c == '\n') {
      out += lowerCase ? "%0a" : "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

void checkHeadSearch(std::string_view text, std::string_view steps) {
  size_t oneShot = text.find("\r\n\r\n");
  size_t expected = oneShot == std::string_view::npos ? oneShot : oneShot + 4;
  size_t scanFrom = 0;
  size_t fed = 0;
  size_t step = 0;
  while (fed < text.size()) {
    size_t piece = steps.empty() ? 1 : 1 + static_cast<unsigned char>(steps[step++ % steps.size()]) % 64;
    fed = fed + piece < text.size() ? fed + piece : text.size();
    size_t found = httpFindHeadEnd(text.substr(0, fed), scanFrom);
    if (expected != std::string_view::npos && fed >= expected) {
      check(found == expected);
      return;
    }
    check(found == std::string_view::npos);
  }
  check(expected == std::string_view::npos || text.empty());
}

void checkHead(std::string_view text) {
  HttpRequestHead head;
  if (!httpParseRequestHead(text, head)) return;
  int hosts = 0;
  int lengths = 0;
  for (const auto& header : head.headers) {
    check(header.first.find('\n') == std::string::npos);
    check(header.second.find('\n') == std::string::npos);
    if (lower(header.first) == "host") ++hosts;
    if (lower(header.first) == "content-length") {
      ++lengths;
      check(!header.second.empty() && allDigits(header.second));
    }
  }
  check(hosts <= 1 && lengths <= 1);
  check(head.hasContentLength == (lengths == 1));
  check(!head.method.empty() && !head.target.empty());
}

void checkMultipart(std::string_view text, uint8_t style) {
  // Parts are cut at 0xFF bytes; each keeps its data, a name and, every other one, a file name.
  std::vector<std::string> datas;
  size_t pos = 0;
  while (datas.size() < 8) {
    size_t cut = text.find('\xff', pos);
    datas.emplace_back(text.substr(pos, cut == std::string_view::npos ? cut : cut - pos));
    if (cut == std::string_view::npos) break;
    pos = cut + 1;
  }
  std::string boundary = "B";
  for (;;) {
    bool clash = false;
    for (const std::string& d : datas) clash = clash || d.find(boundary) != std::string::npos;
    if (!clash) break;
    boundary += static_cast<char>('a' + boundary.size() % 26);
  }
  std::string body = (style & 1) ? "preamble\r\n" : "";
  for (size_t i = 0; i < datas.size(); ++i) {
    std::string name = "n" + std::to_string(i) + datas[i].substr(0, 3);
    body += "--" + boundary + "\r\nContent-Disposition: form-data; ";
    if (i % 2) body += "filename=\"" + browserFileName("f " + name, style) + "\"; ";
    body += "name=\"" + referenceEncode(name, style) + "\"\r\n\r\n" + datas[i] + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  std::vector<MultipartPart> parts = httpSplitMultipart(body, boundary);
  check(parts.size() == datas.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = "n" + std::to_string(i) + datas[i].substr(0, 3);
    check(parts[i].name == name);
    check(parts[i].hasFilename == (i % 2 == 1));
    // A name holding "%22" itself reads back as a quote, as it does from a browser.
    if (i % 2 && name.find('%') == std::string::npos) check(parts[i].filename == "f " + name);
    check(body.compare(parts[i].dataOffset, parts[i].dataLength, datas[i]) == 0);
    check(parts[i].dataLength == datas[i].size());
  }
  // Any bytes at all split without reading out of bounds.
  for (const MultipartPart& part : httpSplitMultipart(text, boundary))
    check(part.dataOffset + part.dataLength <= text.size());
  check(httpSplitMultipart(std::string_view(), boundary).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 8192) return 0;
  const uint8_t style = data[0];
  const size_t cut1 = data[1] % (size - 4 + 1);
  const size_t cut2 = data[2] % (size - 4 + 1);
  const std::string_view steps(reinterpret_cast<const char*>(data) + 3, 1);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  checkHeadSearch(text, text.substr(0, 8).empty() ? steps : text.substr(0, 8));
  checkHead(text);

  // Three slices of the text serve as Host, Origin and Sec-Fetch-Site.
  const size_t a = cut1 < cut2 ? cut1 : cut2;
  const size_t b = cut1 < cut2 ? cut2 : cut1;
  const std::string_view host = text.substr(0, a);
  const std::string_view origin = text.substr(a, b - a);
  const std::string_view site = (style & 2) ? text.substr(b) : std::string_view();
  check(httpHostIsLoopback(host) == referenceHostIsLoopback(host));
  check(httpActionAllowed(site, origin, host) == referenceActionAllowed(site, origin, host));
  if (site.empty()) check(httpOriginAllowed(origin, host) == referenceActionAllowed("", origin, host));

  check(httpUrlDecode(referenceEncode(text, style)) == std::string(text));
  (void)httpUrlDecode(text);
  HttpPairs pairs;
  httpParseFormEncoded(text, pairs);
  for (const auto& pair : pairs) check(!pair.first.empty());

  checkMultipart(text, style);
  (void)httpMultipartBoundary(text);
  (void)httpContentDispositionParam(text, "name");
  return 0;
}
