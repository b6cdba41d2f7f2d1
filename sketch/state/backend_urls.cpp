#include "backend_urls.h"

#include "canonical_values.h"
#include "globals.h"
#include "text_helpers.h"

namespace {

// The two sources' default paths. normalizedSvxlinkPathForBackend turns the other source's default
// into the current source's.
constexpr char kSvxlinkApiPath[] = "/api/display-json.php";
constexpr char kSvxlinkPagePath[] = "/index.php";

// Scheme and trailing "/" off; a lone "/" stays.
String hostWithoutScheme(const String& raw) {
  String host = trimSafe(raw);
  if (startsWithIgnoreCase(host, "http://")) {
    host = host.substring(7);
  } else if (startsWithIgnoreCase(host, "https://")) {
    host = host.substring(8);
  }
  while (host.length() > 1 && host.endsWith("/")) host.remove(static_cast<int>(host.length()) - 1);
  return host;
}

// A host with "http://" put in front unless it names its own scheme, without
// trailing "/". The scheme goes on first so that a short host ("pi/") loses
// its slash too.
String serverBase(const String& trimmedHost) {
  const String url = isAbsoluteHttpUrl(trimmedHost) ? trimmedHost : "http://" + trimmedHost;
  return stripTrailingSlash(url);
}

String pistarBase() { return "http://" + hostWithoutScheme(cfg.pistarHost); }

}  // namespace

bool isAbsoluteHttpUrl(const String& text) {
  const String t = trimSafe(text);
  return startsWithIgnoreCase(t, "http://") || startsWithIgnoreCase(t, "https://");
}

String ensureLeadingSlash(const String& text) {
  const String t = trimSafe(text);
  if (t.startsWith("/")) return t;
  return "/" + t;
}

String stripTrailingSlash(const String& text) {
  String t = trimSafe(text);
  while (t.length() > 8 && t.endsWith("/")) t.remove(static_cast<int>(t.length()) - 1);
  return t;
}

String activeBackendHost() {
  // isCurrentWatch* also require the feature to be enabled. A disabled dvswitch or svxlink source,
  // or any other source, therefore falls back to pistarHost.
  if (isCurrentWatchDvswitch()) return trimSafe(cfg.dvswitchHost);
  if (isCurrentWatchSvxlink()) return trimSafe(cfg.svxlinkHost);
  return trimSafe(cfg.pistarHost);
}

String displayBackendHost() { return hostWithoutScheme(activeBackendHost()); }

String heardUrl() {
  // Any backend value other than "wpsd", including an unknown one, gets the last_heard.php page.
  if (normalizedBackend() == "wpsd") return pistarBase() + "/api/?limit=12&names=true&country=true";
  return pistarBase() + "/api/last_heard.php";
}

String dashboardStatusUrl() { return pistarBase() + "/mmdvmhost/repeaterinfo.php"; }

String dashboardFreqUrl() {
  if (normalizedBackend() == "wpsd") return pistarBase() + "/mmdvmhost/radioinfo.php";
  return dashboardStatusUrl();
}

String dvswitchUrl(const String& rawPath) {
  const String host = trimSafe(cfg.dvswitchHost);
  if (host.length() == 0) return "";
  return serverBase(host) + ensureLeadingSlash(rawPath);
}

bool isSvxlinkApiBackend() { return normalizedSvxlinkSource() == "api"; }
bool isSvxlinkUrlBackend() { return normalizedSvxlinkSource() == "url"; }

String defaultSvxlinkPathForBackend() { return isSvxlinkApiBackend() ? kSvxlinkApiPath : kSvxlinkPagePath; }

String normalizedSvxlinkPathForBackend(const String& rawPath) {
  String path = trimSafe(rawPath);
  // With source api, "index.php" gains its "/" and, being the page source's default, becomes
  // "/api/display-json.php". With source url, "/display-json.php" becomes "/index.php".
  // "/custom.php" stays the same under either source.
  if (path.length() == 0) path = defaultSvxlinkPathForBackend();
  if (!path.startsWith("/")) path = "/" + path;
  if (isSvxlinkApiBackend()) {
    if (path == kSvxlinkPagePath) return kSvxlinkApiPath;
  } else if (path == kSvxlinkApiPath || path == "/display-json.php") {
    return kSvxlinkPagePath;
  }
  return path;
}

String svxlinkApiUrl() {
  // Reads activeBackendHost, so svxlinkHost is used only while svxlink is the current, enabled
  // source.
  const String host = activeBackendHost();
  if (host.length() == 0) return "";
  const String path = normalizedSvxlinkPathForBackend(cfg.svxlinkApiPath);
  if (!isAbsoluteHttpUrl(host)) return serverBase(host) + path;

  // Trailing "/" alone does not name a page.
  const String server = stripTrailingSlash(host);
  const int schemeEnd = server.indexOf("://");
  const int pageStart = schemeEnd < 0 ? -1 : server.indexOf('/', schemeEnd + 3);
  if (pageStart < 0) return server + path;
  // The host already names a page: only the API source's default path
  // replaces it, on the same server.
  if (isSvxlinkApiBackend() && path == kSvxlinkApiPath) {
    return stripTrailingSlash(server.substring(0, pageStart)) + path;
  }
  // The page named in the host wins, and the configured path is not added.
  return host;
}
