// Dashboard URLs built from the host settings: Pi-Star and WPSD, DVSwitch
// paths, the SvxLink dashboard, and the host shown to the user.
#include <string>
#include <vector>

#include "state/backend_urls.h"
#include "state_fixture.h"

namespace {

// One input text and the exact output expected from it, shared by the text tables below.
struct TextCase {
  std::string in;
  std::string out;
};

TEST(BackendUrlHelpers, AbsoluteHttpUrl) {
  const struct {
    const char* text;
    bool absolute;
  } cases[] = {
      {"http://127.0.0.1", true}, {"HTTPS://127.0.0.1/x", true}, {"  hTtP://a", true},
      {"http://", true},          {"https:/a", false},            {"ftp://127.0.0.1", false},
      {"127.0.0.1", false},       {"", false},                    {"xhttp://a", false},
      {"http:\\\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAbsoluteHttpUrl(c.text), c.absolute) << c.text;
}

// Blanks are trimmed first, so blank input becomes "/"; a single "/" is added only when missing,
// so "//double" keeps both slashes and multi-byte characters pass unchanged.
TEST(BackendUrlHelpers, LeadingAndTrailingSlashes) {
  const std::vector<TextCase> leading = {
      {"", "/"},
      {" \t ", "/"},
      {" include/lh.php ", "/include/lh.php"},
      {"/include/status.php", "/include/status.php"},
      {"//double", "//double"},
      {"caf\xC3\xA9.php", "/caf\xC3\xA9.php"},
  };
  for (const TextCase& c : leading) EXPECT_EQ(ensureLeadingSlash(String(c.in)).str(), c.out) << c.in;

  const std::vector<TextCase> trailing = {
      {"https://", "https://"},
      {"https:///", "https://"},
      {"http://127.0.0.1///", "http://127.0.0.1"},
      {" http://127.0.0.1:8080/ ", "http://127.0.0.1:8080"},
      {"/", "/"},
      {"abcdefgh/", "abcdefgh"},
      {"abcdefg/", "abcdefg/"},  // eight characters: left alone
      {"http://127.0.0.1/svx/", "http://127.0.0.1/svx"},
      {"http://" + std::string(100000, '/'), "http:///"},
  };
  // The message shows only the first 40 characters so the 100000-slash case stays readable.
  for (const TextCase& c : trailing) {
    EXPECT_EQ(stripTrailingSlash(String(c.in)).str(), c.out) << c.in.substr(0, 40);
  }
}

using BackendUrls = SketchStateTest;

// The active host is the raw setting of the watched source, while the displayed host drops blanks,
// one scheme and trailing slashes.
TEST_F(BackendUrls, ActiveAndDisplayedHostFollowTheWatchedSource) {
  cfg.pistarHost = " 127.0.0.1 ";
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "HTTPS://127.0.0.2/";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "http://127.0.0.3:8080///";
  const struct {
    WatchSource source;
    const char* active;
    const char* shown;
  } cases[] = {
      {WATCH_MMDVM, "127.0.0.1", "127.0.0.1"},
      {WATCH_DVSWITCH, "HTTPS://127.0.0.2/", "127.0.0.2"},
      {WATCH_SVXLINK, "http://127.0.0.3:8080///", "127.0.0.3:8080"},
      {WATCH_APRS, "127.0.0.1", "127.0.0.1"},  // APRS has no dashboard: Pi-Star's
  };
  for (const auto& c : cases) {
    currentWatchSource = c.source;
    EXPECT_EQ(activeBackendHost().str(), c.active) << c.source;
    EXPECT_EQ(displayBackendHost().str(), c.shown) << c.source;
  }

  // The DVSwitch source current but switched off: back to the Pi-Star host.
  currentWatchSource = WATCH_DVSWITCH;
  // With DVSwitch still watched but switched off, the active host falls back to the Pi-Star one.
  cfg.dvswitchEnabled = false;
  EXPECT_EQ(activeBackendHost().str(), "127.0.0.1");

  currentWatchSource = WATCH_MMDVM;
  const std::vector<TextCase> shown = {
      {"/", "/"},
      {"", ""},
      {"https://", ""},
      {"hTTp://127.0.0.1//", "127.0.0.1"},
      {"http://http://127.0.0.1", "http://127.0.0.1"},  // only one scheme comes off
      {"h\xC3\xB6st.local/", "h\xC3\xB6st.local"},
  };
  for (const TextCase& c : shown) {
    cfg.pistarHost = String(c.in);
    EXPECT_EQ(displayBackendHost().str(), c.out) << c.in;
  }
}

// The backend name matches WPSD in any case after trimming, and any other name, empty included,
// reads as Pi-Star; the two differ in the heard and frequency pages but share the status page.
TEST_F(BackendUrls, PistarAndWpsdDashboard) {
  const char* wpsdHeard = "/api/?limit=12&names=true&country=true";
  const char* pistarHeard = "/api/last_heard.php";
  const char* status = "/mmdvmhost/repeaterinfo.php";
  const char* radio = "/mmdvmhost/radioinfo.php";
  const struct {
    const char* backend;
    const char* host;
    const char* base;
    const char* heard;
    const char* freq;
  } cases[] = {
      {"WPSD", "127.0.0.1", "http://127.0.0.1", wpsdHeard, radio},
      {" wpsd ", "127.0.0.1:8080", "http://127.0.0.1:8080", wpsdHeard, radio},
      {"Pi-Star", "127.0.0.1", "http://127.0.0.1", pistarHeard, status},
      {"nonsense", "127.0.0.1", "http://127.0.0.1", pistarHeard, status},
      {"", "127.0.0.1", "http://127.0.0.1", pistarHeard, status},
      // A host given with a scheme or trailing slashes.
      {"Pi-Star", "http://127.0.0.1/", "http://127.0.0.1", pistarHeard, status},
      {"WPSD", "HTTPS://127.0.0.1:8443//", "http://127.0.0.1:8443", wpsdHeard, radio},
      {"Pi-Star", " hTtP://pistar.local ", "http://pistar.local", pistarHeard, status},
      {"Pi-Star", "127.0.0.1/dash/", "http://127.0.0.1/dash", pistarHeard, status},
  };
  for (const auto& c : cases) {
    cfg.backend = c.backend;
    cfg.pistarHost = c.host;
    const std::string base = c.base;
    EXPECT_EQ(heardUrl().str(), base + c.heard) << c.backend << " " << c.host;
    EXPECT_EQ(dashboardStatusUrl().str(), base + status) << c.backend << " " << c.host;
    EXPECT_EQ(dashboardFreqUrl().str(), base + c.freq) << c.backend << " " << c.host;
  }
}

// An empty or blank DVSwitch host gives an empty URL, so callers get no page to fetch; a host
// given with a scheme keeps it as written, "HTTPS" or "HTTP" in any case, unlike the Pi-Star URLs.
TEST_F(BackendUrls, DvswitchPages) {
  const struct {
    const char* host;
    const char* path;
    const char* url;
  } cases[] = {
      {"", "/include/lh.php", ""},
      {" \t ", "/include/lh.php", ""},
      {"127.0.0.1", "/include/lh.php", "http://127.0.0.1/include/lh.php"},
      {"127.0.0.1:8080", " include/status.php ", "http://127.0.0.1:8080/include/status.php"},
      {"127.0.0.1///", "/include/lh.php", "http://127.0.0.1/include/lh.php"},
      {"dvs/", "/include/lh.php", "http://dvs/include/lh.php"},  // a short host loses its "/" too
      {"https://127.0.0.1:8443/", "/include/lh.php", "https://127.0.0.1:8443/include/lh.php"},
      {"HTTP://127.0.0.1/dvs//", "/include/lh.php", "HTTP://127.0.0.1/dvs/include/lh.php"},
      {"127.0.0.1", "", "http://127.0.0.1/"},
  };
  for (const auto& c : cases) {
    cfg.dvswitchHost = c.host;
    EXPECT_EQ(dvswitchUrl(c.path).str(), c.url) << c.host << " " << c.path;
  }
}

// For the API source an empty path or any index.php page falls back to the API default; for the
// page source an empty path or any display-json.php page falls back to "/index.php", compared
// case-sensitively, since "/INDEX.PHP" is kept; other paths only gain a leading slash.
TEST_F(BackendUrls, SvxlinkPathForEachSource) {
  const struct {
    const char* source;
    const char* raw;
    const char* path;
  } cases[] = {
      {"api", "", "/api/display-json.php"},
      {"api", "  ", "/api/display-json.php"},
      {"api", "/index.php", "/api/display-json.php"},
      {"api", "index.php", "/api/display-json.php"},
      {"api", "/display-json.php", "/display-json.php"},
      {"api", "my/own.php", "/my/own.php"},
      {"url", "", "/index.php"},
      {"url", "/api/display-json.php", "/index.php"},
      {"url", " api/display-json.php ", "/index.php"},
      {"url", "/display-json.php", "/index.php"},
      {"url", "/INDEX.PHP", "/INDEX.PHP"},
      {"bogus", "", "/index.php"},  // an unknown source reads as the page source
  };
  for (const auto& c : cases) {
    cfg.svxlinkSource = c.source;
    EXPECT_EQ(isSvxlinkApiBackend(), std::string(c.source) == "api") << c.source;
    // Exactly one of the two source checks holds for every source name, unknown ones included.
    EXPECT_NE(isSvxlinkApiBackend(), isSvxlinkUrlBackend()) << c.source;
    EXPECT_EQ(normalizedSvxlinkPathForBackend(c.raw).str(), c.path) << c.source << " '" << c.raw << "'";
  }
  // The default path reads "JSON" as the API source and "html" as the page source.
  cfg.svxlinkSource = "JSON";
  EXPECT_EQ(defaultSvxlinkPathForBackend().str(), "/api/display-json.php");
  cfg.svxlinkSource = "html";
  EXPECT_EQ(defaultSvxlinkPathForBackend().str(), "/index.php");
}

// A bare host gets plain HTTP and the normalized path; a server URL keeps its own scheme with its
// trailing slashes dropped before the path is added.
TEST_F(BackendUrls, SvxlinkDashboardUrl) {
  cfg.svxlinkEnabled = true;
  currentWatchSource = WATCH_SVXLINK;
  const struct {
    const char* source;
    const char* host;
    const char* path;
    const char* url;
  } cases[] = {
      {"api", "", "", ""},
      {"api", "   ", "", ""},
      // A bare host: plain HTTP with the path.
      {"api", "127.0.0.1", "", "http://127.0.0.1/api/display-json.php"},
      {"url", "127.0.0.1:8080", "/api/display-json.php", "http://127.0.0.1:8080/index.php"},
      {"url", "127.0.0.1/", "/index.php", "http://127.0.0.1/index.php"},
      {"url", "svx/", "/index.php", "http://svx/index.php"},
      // A server URL: its own scheme, the path added.
      {"url", "https://127.0.0.1", "", "https://127.0.0.1/index.php"},
      {"api", "HTTP://127.0.0.1:8080///", "", "HTTP://127.0.0.1:8080/api/display-json.php"},
      {"url", "https://127.0.0.1:8443/", "", "https://127.0.0.1:8443/index.php"},  // "/" alone names no page
      // A URL that names a page: only the API default replaces it.
      {"api", "http://127.0.0.1/svx/index.php", "", "http://127.0.0.1/api/display-json.php"},
      {"api", "http://127.0.0.1/svx/index.php", "/index.php", "http://127.0.0.1/api/display-json.php"},
      {"url", "http://127.0.0.1/svx/index.php", "", "http://127.0.0.1/svx/index.php"},
      {"api", "http://127.0.0.1/svx/", "/mine.php", "http://127.0.0.1/svx/"},
  };
  for (const auto& c : cases) {
    cfg.svxlinkSource = c.source;
    cfg.svxlinkHost = c.host;
    cfg.svxlinkApiPath = c.path;
    EXPECT_EQ(svxlinkApiUrl().str(), c.url) << c.source << " " << c.host << " '" << c.path << "'";
  }
}

// The page source builds on the watched source's host, so the same settings give three URLs.
TEST_F(BackendUrls, SvxlinkUrlBuildsOnTheWatchedHost) {
  cfg.pistarHost = "127.0.0.1";
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.2";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.3";
  cfg.svxlinkSource = "url";
  const struct {
    WatchSource source;
    const char* url;
  } cases[] = {
      {WATCH_SVXLINK, "http://127.0.0.3/index.php"},
      {WATCH_DVSWITCH, "http://127.0.0.2/index.php"},
      {WATCH_MMDVM, "http://127.0.0.1/index.php"},
  };
  for (const auto& c : cases) {
    currentWatchSource = c.source;
    EXPECT_EQ(svxlinkApiUrl().str(), c.url) << c.source;
  }
}

// Hosts are neither cut nor cleaned: 200000 characters, control bytes, multi-byte text and an
// inner NUL all reach the URLs and the shown host whole.
TEST_F(BackendUrls, OddHostTextsPassThroughWhole) {
  const std::string longHost = std::string(200000, 'h') + ".local";
  // The explicit length 13 keeps the four raw bytes after the dotted address, and the NUL is
  // appended separately so it is not taken as the end of the text.
  const std::string odd = std::string("127.0.0.1\x01\x7f\xC3\xA4", 13) + std::string(1, '\0') + "x";
  for (const std::string& host : {longHost, odd}) {
    cfg.backend = "Pi-Star";
    cfg.pistarHost = String(host);
    cfg.dvswitchHost = String(host);
    EXPECT_EQ(heardUrl().str(), "http://" + host + "/api/last_heard.php");
    EXPECT_EQ(dvswitchUrl("/include/lh.php").str(), "http://" + host + "/include/lh.php");
    currentWatchSource = WATCH_MMDVM;
    cfg.svxlinkSource = "api";
    EXPECT_EQ(svxlinkApiUrl().str(), "http://" + host + "/api/display-json.php");
    EXPECT_EQ(displayBackendHost().str(), host);
  }
  // A scheme followed by 100000 slashes shows as "/", and the API URL built on it still ends in
  // the default path.
  cfg.pistarHost = String("http://" + std::string(100000, '/'));
  EXPECT_EQ(displayBackendHost().str(), "/");
  EXPECT_TRUE(svxlinkApiUrl().endsWith("/api/display-json.php"));
}

}  // namespace
