#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "desktop_trace.h"
#include "host_paths.h"
#include "http_request_parser.h"
#include "monotonic_clock.h"
#include "storage_fs.h"  // desktopReadWholeFile

namespace {

constexpr int kMaxRedirects = 10;

std::string schemeOf(const std::string& url) {
  size_t at = url.find("://");
  return at == std::string::npos ? "" : httpLowerCase(url.substr(0, at));
}

// The host name of an absolute URL, lower case, without user, port or brackets.
std::string hostOf(const std::string& url) {
  size_t at = url.find("://");
  if (at == std::string::npos) return "";
  std::string authority = url.substr(at + 3, url.find_first_of("/?#", at + 3) - (at + 3));
  size_t user = authority.rfind('@');
  if (user != std::string::npos) authority.erase(0, user + 1);
  if (!authority.empty() && authority[0] == '[') {
    return httpLowerCase(authority.substr(0, authority.find(']') + 1));
  }
  return httpLowerCase(authority.substr(0, authority.find(':')));
}

struct Transfer {
  std::string* body = nullptr;
  bool tooLarge = false;
  bool connected = false;
  bool stalled = false;
  bool overdue = false;
  bool aborted = false;
  uint64_t lastActivity = 0;
  uint64_t stallMs = 0;
  uint64_t deadline = 0;  // on the monotonic clock, for the whole request with its redirects
  const DesktopHttpAbort* abort = nullptr;
  size_t maxBody = DESKTOP_HTTP_MAX_BODY;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  // Refused at the first byte past the limit: the transfer ends there.
  if (n > t.maxBody - t.body->size()) {
    t.tooLarge = true;
    return 0;
  }
  t.body->append(data, n);
  t.lastActivity = desktopMonotonicMs();
  return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = desktopMonotonicMs();
  return size * count;
}

// Runs once the connection (and its TLS handshake) stands: the stall timer starts here.
int onConnected(void* user, char*, char*, int, int) {
  Transfer& t = *static_cast<Transfer*>(user);
  t.connected = true;
  t.lastActivity = desktopMonotonicMs();
  return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  const uint64_t now = desktopMonotonicMs();
  if (t.abort && t.abort->triggered()) {
    t.aborted = true;
    return 1;
  }
  if (now >= t.deadline) {
    t.overdue = true;
    return 1;
  }
  if (t.connected && now - t.lastActivity >= t.stallMs) {
    t.stalled = true;
    return 1;
  }
  return 0;
}

bool isRedirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// One hop, run on the request's own multi handle: its wait is what an abort
// from another thread wakes (curl_easy_perform's wait cannot be woken).
CURLcode performHop(CURLM* multi, CURL* curl, Transfer& t) {
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode step = curl_multi_perform(multi, &running);
    if (step == CURLM_OK && running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
      }
      break;
    }
    if (step == CURLM_OK && t.abort && t.abort->triggered()) {
      t.aborted = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // curl shortens the wait to its own next timer (stall, deadline, connect).
    if (step == CURLM_OK) step = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (step != CURLM_OK) {
      result = step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, curl);
  return result;
}

}  // namespace

// Lets a DesktopHttpAbort wake the transfer's wait for as long as it runs.
class DesktopHttpAbortWatch {
public:
  DesktopHttpAbortWatch(DesktopHttpAbort* abort, CURLM* multi) : abort_(abort) {
    if (!abort_ || !multi) return;
    std::lock_guard<std::mutex> lock(abort_->mutex_);
    abort_->transfer_ = multi;
  }
  ~DesktopHttpAbortWatch() { end(); }
  void end() {
    if (!abort_) return;
    std::lock_guard<std::mutex> lock(abort_->mutex_);
    abort_->transfer_ = nullptr;
    abort_ = nullptr;
  }
  DesktopHttpAbortWatch(const DesktopHttpAbortWatch&) = delete;
  DesktopHttpAbortWatch& operator=(const DesktopHttpAbortWatch&) = delete;

private:
  DesktopHttpAbort* abort_;
};

void DesktopHttpAbort::trigger() {
  triggered_.store(true);
  // Under the mutex: the transfer cannot end and free its handle meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  if (transfer_) curl_multi_wakeup(static_cast<CURLM*>(transfer_));
}

std::string desktopHttpRedirectRefusal(const std::string& from, const std::string& to) {
  std::string next = schemeOf(to);
  if (next != "http" && next != "https")
    return "redirect to a scheme other than http or https refused";
  if (schemeOf(from) == "https" && next == "http") return "redirect from https to http refused";
  return "";
}

bool desktopHttpSameHost(const std::string& a, const std::string& b) {
  std::string host = hostOf(a);
  return !host.empty() && host == hostOf(b);
}

bool desktopFileUrlPathAllowed(const std::string& path) {
  // A backslash is refused outright rather than read as a separator.
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
  std::vector<std::string> parts;
  return desktopPathComponents(path, parts) && !parts.empty();
}

bool desktopHttpGet(const std::string& url, const std::string& headers,
                    const std::string& userAgent, int connectTimeoutMs, int readTimeoutMs,
                    std::string& body, int& status, std::string& error) {
  DesktopHttpLimits limits;
  limits.connectTimeoutMs = connectTimeoutMs;
  limits.readTimeoutMs = readTimeoutMs;
  return desktopHttpGet(url, headers, userAgent, limits, body, status, error);
}

bool desktopHttpGet(const std::string& url, const std::string& headers,
                    const std::string& userAgent, const DesktopHttpLimits& limits,
                    std::string& body, int& status, std::string& error) {
  const int connectTimeoutMs = limits.connectTimeoutMs;
  const int readTimeoutMs = limits.readTimeoutMs;
  const uint64_t totalMs =
      static_cast<uint64_t>(limits.totalTimeoutMs < 1 ? kDesktopHttpTotalTimeoutMs : limits.totalTimeoutMs);
  const uint64_t deadline = desktopMonotonicMs() + totalMs;
  body.clear();
  error.clear();
  status = 0;
  CURL* curl = curl_easy_init();
  CURLM* multi = curl ? curl_multi_init() : nullptr;
  if (!multi) {
    if (curl) curl_easy_cleanup(curl);
    error = "curl_easy_init failed";
    return false;
  }

  struct curl_slist* customHeaders = curl_slist_append(nullptr, "Pragma: no-cache");
  bool callerAccept = false;
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(pos, end - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos && httpLowerCase(line.substr(0, colon)) == "accept")
      callerAccept = true;
    // libcurl drops its own header for "Name:" and sends nothing; "Name;" sends it empty.
    if (colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos)
      line.replace(colon, std::string::npos, ";");
    if (!line.empty()) customHeaders = curl_slist_append(customHeaders, line.c_str());
    pos = end + 2;
  }
  // Without these libcurl sends "Accept: */*" that no caller asked for.
  if (!callerAccept) customHeaders = curl_slist_append(customHeaders, "Accept:");
  struct curl_slist* plainHeaders = curl_slist_append(nullptr, "Pragma: no-cache");
  plainHeaders = curl_slist_append(plainHeaders, "Accept:");

  const size_t maxBody = std::min(limits.maxBodyBytes, DESKTOP_HTTP_MAX_BODY);
  Transfer transfer;
  transfer.body = &body;
  transfer.stallMs = static_cast<uint64_t>(readTimeoutMs < 1 ? 15000 : readTimeoutMs);
  char errorText[CURL_ERROR_SIZE];

  curl_easy_setopt(curl, CURLOPT_USERAGENT,
                   userAgent.empty() ? "Quorrel-Desktop" : userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, with our rules
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(connectTimeoutMs < 1 ? 5000 : connectTimeoutMs));
  // An announced length over the limit is refused before any of the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A request given up while its host name resolves does not wait for the resolver.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
  DesktopHttpAbortWatch watch(limits.abort, multi);

  std::string current = url;
  bool sendCustomHeaders = true;
  bool ok = false;
  for (int hop = 0;; ++hop) {
    body.clear();
    transfer = Transfer{&body, false, false, false, false, false, 0, transfer.stallMs, deadline, limits.abort};
    transfer.maxBody = maxBody;
    errorText[0] = '\0';
    const uint64_t now = desktopMonotonicMs();
    if (now >= deadline) {
      error = "no answer within " + std::to_string(totalMs) + " ms";
      break;
    }
    // The progress check is the backstop; this ends a hop that gets no progress call.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline - now));
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, sendCustomHeaders ? customHeaders : plainHeaders);
    CURLcode result = performHop(multi, curl, transfer);
    if (result != CURLE_OK) {
      if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = "body larger than " + std::to_string(maxBody) + " bytes";
        status = kDesktopHttpTooLarge;
        std::string().swap(body);  // what came before the limit is given back at once
      } else if (transfer.aborted) {
        error = "abandoned";
      } else if (transfer.overdue || (result == CURLE_OPERATION_TIMEDOUT && transfer.connected && !transfer.stalled)) {
        error = "no answer within " + std::to_string(totalMs) + " ms";
      } else if (transfer.stalled) {
        error = "no data for " + std::to_string(transfer.stallMs) + " ms";
      } else if (result == CURLE_PARTIAL_FILE) {
        error = "body cut short by the transport";
      } else {
        error = "request failed (" + std::to_string(static_cast<int>(result)) + ": " +
                (errorText[0] ? errorText : curl_easy_strerror(result)) + ")";
      }
      break;
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (isRedirect(code) && location && *location) {
      std::string next = location;
      if (hop >= kMaxRedirects) {
        error = "too many redirects";
        break;
      }
      error = desktopHttpRedirectRefusal(current, next);
      if (!error.empty()) break;
      // Tokens and keys in custom headers belong to the host they were meant for.
      if (!desktopHttpSameHost(url, next)) sendCustomHeaders = false;
      current = next;
      continue;
    }
    status = static_cast<int>(code);
    ok = status >= 100 && status <= 599;
    if (!ok) error = "no usable HTTP status";
    break;
  }

  curl_slist_free_all(customHeaders);
  curl_slist_free_all(plainHeaders);
  curl_easy_cleanup(curl);
  // No wake-up may reach the multi handle once it is gone.
  watch.end();
  curl_multi_cleanup(multi);
  return ok;
}

bool HTTPClient::begin(WiFiClient&, const String& url) {
  url_ = url;
  return !url.isEmpty();
}

bool HTTPClient::begin(WiFiClientSecure&, const String& url) {
  url_ = url;
  return !url.isEmpty();
}

void HTTPClient::setUserAgent(const String& userAgent) {
  if (!userAgent.isEmpty()) userAgent_ = httpWithoutLineBreaks(userAgent.str());
}

void HTTPClient::addHeader(const String& name, const String& value) {
  if (name.isEmpty()) return;
  // A line break in a value would start a header of someone else's choosing.
  headers_ += httpWithoutLineBreaks(name.str()) + ": " + httpWithoutLineBreaks(value.str()) + "\r\n";
}

bool desktopHttpReadFileUrl(const std::string& url, int& code, std::string& body) {
  if (url.compare(0, 7, "file://") != 0) return false;
  const std::string path = url.substr(7);
  bool opened = false;
  body.clear();
  if (desktopFileUrlPathAllowed(path)) body = desktopReadWholeFile(path, &opened);
  if (!opened) body.clear();
  code = opened ? 200 : 404;
  return true;
}

namespace {

// Where `text` holds `word` at `at`, the position after it; else npos.
size_t afterWord(const std::string& text, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  return text.compare(at, n, word) == 0 ? at + n : std::string::npos;
}

// Where digits begin at `at`, the position after them; else npos.
size_t afterDigits(const std::string& text, size_t at) {
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
    return std::string::npos;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Where `text` at `at` is a word then a number, the position after them; else npos.
size_t afterWordAndNumber(const std::string& text, size_t at, const char* word) {
  at = afterWord(text, at, word);
  return at == std::string::npos ? at : afterDigits(text, at);
}

// The end of libcurl's timing or progress at `at` (" after 12 ms", " after 3001
// milliseconds", " with 0 out of 100 bytes received", " with 7 bytes received"); npos
// when none begins there.
size_t endOfTiming(const std::string& text, size_t at) {
  size_t end = afterWordAndNumber(text, at, " after ");
  if (end != std::string::npos) {
    for (const char* unit : {" milliseconds", " ms"}) {
      const size_t past = afterWord(text, end, unit);
      // A unit that goes on as a word is no unit ("ms" in "msgs").
      if (past != std::string::npos &&
          (past == text.size() || !std::isalpha(static_cast<unsigned char>(text[past])))) {
        return past;
      }
    }
    return std::string::npos;
  }
  end = afterWordAndNumber(text, at, " with ");
  if (end == std::string::npos) return end;
  const size_t total = afterWordAndNumber(text, end, " out of ");
  if (total != std::string::npos) end = total;
  return afterWord(text, end, " bytes received");
}

// A failure's reason as it stays from one try to the next: libcurl puts the time a
// try took (and how much came) into its texts, and lines that differ in it alone
// would never fold in the log.
std::string reasonWithoutTiming(const std::string& reason) {
  std::string out;
  out.reserve(reason.size());
  for (size_t i = 0; i < reason.size();) {
    const size_t end = reason[i] == ' ' ? endOfTiming(reason, i) : std::string::npos;
    if (end != std::string::npos) {
      i = end;
    } else {
      out += reason[i++];
    }
  }
  return out;
}

}  // namespace

int desktopHttpCodeAndTrace(const std::string& url, bool ok, int status, size_t bodySize,
                            const std::string& error) {
  const int code = status == 0 ? kDesktopHttpNoAnswer : status;
  if (!ok) {
    desktopTrace("[DESKTOP][HTTP] GET failed: %s -> code %d %s\n", url.c_str(), code,
                 reasonWithoutTiming(error).c_str());
  } else if (desktopHttpTraceEnabled() || desktopVerboseTraceEnabled()) {
    desktopTrace("[DESKTOP][HTTP] GET %s -> HTTP %d, %u bytes\n", url.c_str(), code,
                 static_cast<unsigned>(bodySize));
  }
  return code;
}

int HTTPClient::GET() {
  body_ = String();
  code_ = 0;
  const std::string& url = url_.str();
  std::string body;
  if (desktopHttpReadFileUrl(url, code_, body)) {
    body_ = String(std::move(body));
    stream_.setData(body_.str());
    return code_;
  }

  std::string error;
  int status = 0;
  DesktopHttpLimits limits;
  limits.connectTimeoutMs = connectTimeoutMs_;
  limits.readTimeoutMs = readTimeoutMs_;
  limits.totalTimeoutMs = totalTimeoutMs_;
  bool ok = desktopHttpGet(url, headers_, userAgent_.str(), limits, body, status, error);
  code_ = desktopHttpCodeAndTrace(url, ok, status, body.size(), error);
  body_ = String(std::move(body));
  stream_.setData(body_.str());
  return code_;
}

Stream* HTTPClient::getStreamPtr() {
  stream_.setData(body_.str());
  return &stream_;
}
