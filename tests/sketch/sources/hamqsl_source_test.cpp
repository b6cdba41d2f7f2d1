// The solar feed: the XML reader over the feed's real layout and its odd
// corners, the condition colours, and fetches from the fixture server and
// from a "file://" feed on the storage.
#include "sources/watch/hamqsl_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_cost.h"
#include "sources/dashboard_poll.h"
#include "sources/watch/hamqsl_parse.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/theme.h"
#include "temp_dir.h"

namespace {

const char kFeedPath[] = "/solarxml.php";

// Loads a fixture from the hamqsl folder of the service fixtures as a String.
String feed(const std::string& name) { return String(serviceFixture("hamqsl/" + name)); }

// Flattens the parsed HF bands into "name day/night" strings so a whole list compares in one
// assertion; only the first hfBandCount entries are read.
std::vector<std::string> bands(const HamqslState& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.hfBandCount; ++i) {
    const HamqslBandCondition& b = s.hfBands[i];
    out.push_back((b.name + " " + b.day + "/" + b.night).str());
  }
  return out;
}

// Same flattening for the VHF phenomena, joined as "name|location|condition".
std::vector<std::string> phenomena(const HamqslState& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.vhfConditionCount; ++i) {
    const HamqslVhfCondition& v = s.vhfConditions[i];
    out.push_back((v.name + "|" + v.location + "|" + v.condition).str());
  }
  return out;
}

TEST(HamqslParseTest, TheFeedsRealLayoutAndItsVariants) {
  HamqslState s;
  s.error = "earlier";
  s.lastHttpCode = 200;
  // The state starts with an error and an HTTP code to show that a successful parse replaces the
  // whole state, clearing both.
  ASSERT_TRUE(parseHamqslDocument(feed("solar.xml"), s));
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.error, "") << "a fresh state";
  EXPECT_EQ(s.lastHttpCode, 0);
  const struct {
    const String& field;
    const char* value;
  } fields[] = {
      {s.updated, "01 May 2024 2047 GMT"}, {s.solarFlux, "165"},  {s.aIndex, "8"},
      {s.kIndex, "2"},  // "No Report" in kindexnt: the planetary K index stands in
      {s.xray, "C2.1"}, {s.sunspots, "142"},  {s.solarWind, "372.6"}, {s.magneticField, "-1.7"},
      {s.geomagField, "QUIET"}, {s.signalNoise, "S1-S2"}, {s.aurora, "2"}, {s.auroraLatitude, "66.4"},
      {s.muf, ""},  // "NoRpt": no value
      {s.fof2, ""},
  };
  for (const auto& f : fields) EXPECT_EQ(f.field, f.value);
  EXPECT_EQ(bands(s), (std::vector<std::string>{"80m-40m Fair/Good", "30m-20m Good/Good", "17m-15m Good/Fair",
                                                "12m-10m Fair/Poor"}));
  EXPECT_EQ(phenomena(s),
            (std::vector<std::string>{"VHF Aurora|northern_hemi|Band Closed", "E-Skip|europe|Band Closed",
                                      "E-Skip|north_america|Band Closed", "E-Skip|europe_6m|50MHz ES",
                                      "E-Skip|europe_4m|Band Closed"}));

  // Single quotes, an entity, a band of the day only, an unquoted band that
  // does not count, an empty phenomenon that takes no slot, and more than six.
  HamqslState v;
  ASSERT_TRUE(parseHamqslDocument(feed("solar_variants.xml"), v));
  EXPECT_EQ(v.solarFlux, "98");
  EXPECT_EQ(v.aIndex, "");
  EXPECT_EQ(v.kIndex, "3") << "kindexnt holds a digit";
  EXPECT_EQ(v.signalNoise, "");
  EXPECT_EQ(v.fof2, "5.91");
  EXPECT_EQ(bands(v), (std::vector<std::string>{"80m-40m Good/", "30m-20m Fair/Poor"}));
  EXPECT_EQ(phenomena(v), (std::vector<std::string>{"2m Es|europe|Mid LAT AUR & ES", "4m Es|europe_4m|Band Open",
                                                    "E-Skip|north_america|Band Closed", "E-Skip|europe_6m|50MHz ES",
                                                    "E-Skip|europe|Band Closed", "E-Skip|asia|Band Closed"}));
}

// hamqslXmlTagValue finds the first element whose name matches exactly, case included, starting at
// the given index. It trims and entity-decodes the element's text and reports through end the
// index just past the closing tag. As a result kindex is not found inside kindexnt, and a start
// index of 1 skips the first <a>. A self-closed, unclosed, truncated or differently cased element,
// or one only inside CDATA, gives an empty value and -1.
TEST(HamqslParseTest, ElementsAttributesAndBands) {
  const struct {
    const char* xml;
    const char* tag;
    int from;
    const char* value;
    int end;
  } tags[] = {
      {"<kindexnt>1</kindexnt><kindex>3</kindex>", "kindex", 0, "3", 40},
      {"<muffactor>x</muffactor><muf> 12.1 </muf>", "muf", 0, "12.1", 41},
      {"<xray class='a'>M1</xray>", "xray", 0, "M1", 25},
      {"<xray\n>M2</xray>", "xray", 0, "M2", 16},
      {"<a>Tom &amp; Jerry &lt;3&gt;</a>", "a", 0, "Tom & Jerry <3>", 32},
      {"<a>1</a><a>2</a>", "a", 1, "2", 16},
      {"<muf/>", "muf", 0, "", -1},
      {"<muf>12", "muf", 0, "", -1},
      {"<muf", "muf", 0, "", -1},
      {"<MUF>1</MUF>", "muf", 0, "", -1},
      {"<![CDATA[<a>]]>", "a", 0, "", -1},
  };
  for (const auto& t : tags) {
    int end = -1;
    EXPECT_EQ(hamqslXmlTagValue(t.xml, t.tag, t.from, &end), t.value) << t.xml;
    EXPECT_EQ(end, t.end) << t.xml;
  }

  // Attribute values must be quoted, with either quote kind, and are trimmed and entity-decoded.
  // An unquoted, absent or unterminated value gives an empty string, and a single quote inside
  // double quotes stays part of the value.
  const struct {
    const char* tag;
    const char* attr;
    const char* value;
  } attrs[] = {
      {"<band name=\"80m-40m\" time=\"day\">", "time", "day"},
      {"<band name='30m-20m' time='night'>", "name", "30m-20m"},
      {"<band name=17m time=day>", "name", ""},               {"<band time='day'>", "name", ""},
      {"<band name='open", "name", ""},                      {"<p location=\" a &amp; b \">", "location", "a & b"},
      {"<p name=\"it's\">", "name", "it's"},
  };
  for (const auto& a : attrs) EXPECT_EQ(hamqslXmlAttrValue(a.tag, a.attr), a.value) << a.tag;

  // A band is looked up by name and time; an absent band, an empty element or an unclosed one
  // gives false.
  const String xml = feed("solar.xml");
  String out = "x";
  EXPECT_TRUE(hamqslBandConditionValue(xml, "12m-10m", "night", out));
  EXPECT_EQ(out, "Poor");
  EXPECT_FALSE(hamqslBandConditionValue(xml, "6m", "day", out));
  EXPECT_FALSE(hamqslBandConditionValue(String("<band name='a' time='day'></band>"), "a", "day", out));
  EXPECT_FALSE(hamqslBandConditionValue(String("<band name='a' time='day'>Good"), "a", "day", out));

  // Known names map to their shown spelling after trimming; other names, such as E-Skip or an
  // upper-cased VHF-AURORA, come back unchanged.
  const struct {
    const char *name, *shown;
  } names[] = {{"vhf-aurora", "VHF Aurora"}, {" 2m-Es ", "2m Es"}, {"4m-Es", "4m Es"}, {"E-Skip", "E-Skip"},
               {"VHF-AURORA", "VHF-AURORA"}};
  for (const auto& n : names) EXPECT_EQ(hamqslFriendlyVhfName(n.name), n.shown);
  // No Report and NoRpt are matched ignoring case and surrounding spaces and read as no value; a
  // longer text such as No Reports is only trimmed.
  for (const char* none : {"No Report", " NoRpt ", "no report", "NORPT"}) EXPECT_EQ(hamqslReportedValue(none), "");
  EXPECT_EQ(hamqslReportedValue(" No Reports "), "No Reports");
}

// A run of "<" is passed to its last, which opens the tag, and a run of "&" to
// its last, which opens the entity: runs of every length up to and past
// several eight-byte steps, each followed right away by what is read.
TEST(HamqslParseTest, RunsOfMarkupBytesOfAnyLengthBeforeWhatIsRead) {
  for (size_t length = 0; length <= 40; ++length) {
    const std::string run(length, '<');
    const std::string xml = "<solar><solardata>" + run + "<solarflux>" + std::string(length, '&') +
                            "amp;90</solarflux>" + run + "<band name=\"80m-40m\" time=\"day\">Good</band>" + run +
                            "<phenomenon name=\"vhf-aurora\" location=\"northern_hemi\">Band Closed</phenomenon>" +
                            "</solardata></solar>";
    SCOPED_TRACE(std::to_string(length) + " bytes in each run");
    HamqslState s;
    ASSERT_TRUE(parseHamqslDocument(String(xml), s));
    // With n ampersands the flux text is n ampersands then amp;90. The last ampersand and amp;
    // decode to a single &, giving n ampersands before 90. With none, amp;90 is plain text.
    EXPECT_EQ(s.solarFlux, length ? std::string(length, '&') + "90" : "amp;90");
    ASSERT_EQ(s.hfBandCount, 1);
    EXPECT_EQ(s.hfBands[0].day, "Good");
    ASSERT_EQ(s.vhfConditionCount, 1);
    EXPECT_EQ(s.vhfConditions[0].name, "VHF Aurora");
  }
}

// A document is usable only with a solardata element and at least one reading, an index or a band.
// A refused one leaves the state untouched, which the kept flux text shows.
TEST(HamqslParseTest, WhatMakesADocumentUsable) {
  const struct {
    const char* name;
    std::string xml;
    bool usable;
  } cases[] = {
      {"no indices and no bands", std::string(serviceFixture("hamqsl/solar_no_data.xml")), false},
      {"a web page", std::string(serviceFixture("hamqsl/maintenance.html")), false},
      {"no solardata", "<solar><solarflux>90</solarflux></solar>", false},
      {"empty", "", false},
      {"bands only", "<solar><solardata><band name=\"30m-20m\" time=\"night\">Good</band></solardata></solar>", true},
      {"indices only", "<solar><solardata><kindex>1</kindex></solardata></solar>", true},
      {"sunspots only", "<solardata><sunspots>0</sunspots>", true},  // "<solardata" holds "<solar"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HamqslState s;
    s.solarFlux = "kept";
    EXPECT_EQ(parseHamqslDocument(String(c.xml), s), c.usable);
    if (c.usable) {
      // Each usable case holds one band element or none, so the count follows whether the text
      // holds a band at all.
      EXPECT_EQ(s.hfBandCount, c.xml.find("<band") != std::string::npos ? 1 : 0);
    } else {
      EXPECT_EQ(s.solarFlux, "kept");
    }
  }
}

// However the feed fills its document, reading it costs a few times what the
// same document costs with a long solar flux text: every element and every
// band query are answered from one walk each, never a search per name.
TEST(HamqslParseTest, NoShapeCostsMoreThanALongValue) {
  ReplyCostCase c;
  c.real = serviceFixture("hamqsl/solar.xml");
  c.padAfter = "<solarflux>";
  c.runAfter = {"<solardata>\n", "<solarflux>", "<calculatedconditions>\n"};
  c.own = {"<solar", "<solardata>", "<solarflux>", "</solarflux>", "<kindex>", "<band", "</band>",
           "<band name=\"80m-40m\" time=\"day\">Fair</band>", "<phenomenon", "</", "&amp;", "name=\"", "s", "b"};
  // The parse result is discarded: only the cost of reading the reply matters here, usable or not.
  c.read = [](const String& reply) {
    HamqslState s;
    parseHamqslDocument(reply, s);
  };
  // Plain text passes under a library search, markup costs a look at each tag.
  c.walk = lookAtMarkup;
  // A band element is read whole (its two attributes and the queries still
  // open) for a few "<": a run of them costs some twelve times the look at each
  // tag, whatever the machine does. A search per element or query walks the
  // document some thirty times.
  c.bound = 30.0;
  expectNoShapeCostlierThanPadded(c);
}

TEST(HamqslParseTest, ConditionColours) {
  // The theme is global: it is saved, given four distinct colours so each group can be told apart,
  // and restored at the end.
  const Theme saved = theme;
  theme.good = 0x07E0;
  theme.warn = 0xFFE0;
  theme.bad = 0xF800;
  theme.text = 0xFFFF;
  const struct {
    const char* text;
    uint16_t color;
  } cases[] = {
      {"Good", theme.good},        {"BAND OPEN", theme.good},   {"High MUF", theme.good},
      {"Fair", theme.warn},        {"Possible", theme.warn},    {"active", theme.warn},
      {"Poor", theme.bad},         {"Band Closed", theme.bad},  {"VR QUIET", theme.bad},
      {"Below normal", theme.bad},  // "low" inside another word counts
      {"Poor to good", theme.good},  // the earlier group decides
      {"S1-S2", theme.text},       {"", theme.text},
  };
  // Words are matched ignoring case and inside longer words, and good words are tried before bad
  // ones. Text that matches no group gets the plain text colour.
  for (const auto& c : cases) EXPECT_EQ(hamqslConditionColor(c.text), c.color) << c.text;
  theme = saved;
}

// ---- fetches ----

class HamqslSourceTest : public DashboardServerTest<SketchStateTest> {
protected:
  // saved_ is taken before the base SetUp runs, and a fatal failure there ends SetUp before cfg is
  // touched. Each test then gets an enabled feed at the fixture server, a callsign for the
  // User-Agent, Wi-Fi up, cleared diagnostics and the test clock at 0xFFFFF000.
  void SetUp() override {
    saved_ = hamqslState;
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    hamqslState = HamqslState();
    cfg.hamqslEnabled = true;
    cfg.hamqslUrl = server_->url(kFeedPath).c_str();
    cfg.deviceCallsign = "DB0QRL";
    wifiOk = true;
    diagnosticsState = DiagnosticsState();
    testClockSet(0xFFFFF000u);
  }
  void TearDown() override {
    hamqslState = saved_;
    SketchStateTest::TearDown();
  }
  // A bare file name is served from the services/hamqsl fixtures, and a name with a slash is used
  // as given.
  static void serveFeed(const char* file, int status = 200) {
    const std::string name = std::string(file).find('/') == std::string::npos ? std::string("services/hamqsl/") + file
                                                                              : std::string(file);
    ASSERT_TRUE(server_->serve(kFeedPath, name, status));
  }

  // A temporary working directory, so the sdcard folder and the outside file of the file-feed test
  // live apart from other tests.
  ScopedTempWorkingDir dir_;

private:
  HamqslState saved_;
};

TEST_F(HamqslSourceTest, AFetchTakesTheFeedOver) {
  serveFeed("solar.xml");
  hamqslState.error = "HTTP 500";
  uiDirty = false;
  // A single fetch replaces the old error and fills the state. Attempt and success times both
  // equal the clock at the fetch, so the age reads Just now.
  EXPECT_TRUE(fetchHamqslUntilDone());
  EXPECT_TRUE(hamqslState.valid);
  EXPECT_FALSE(hamqslState.fetchInProgress);
  EXPECT_EQ(hamqslState.solarFlux, "165");
  EXPECT_EQ(hamqslState.error, "");
  EXPECT_EQ(hamqslState.lastHttpCode, 200);
  EXPECT_EQ(hamqslState.lastAttemptMillis, 0xFFFFF000u) << "kept across the takeover";
  EXPECT_EQ(hamqslState.lastSuccessMillis, 0xFFFFF000u);
  EXPECT_EQ(hamqslLastUpdatedText(), "Just now");
  EXPECT_TRUE(uiDirty);
  const std::vector<DashboardServer::Request> seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, kFeedPath);
  // The request prefers XML, names the configured callsign in the User-Agent and carries no
  // display token header.
  EXPECT_EQ(seen[0].header("Accept"), "application/xml, text/xml, text/plain;q=0.9, */*;q=0.5");
  EXPECT_EQ(seen[0].header("User-Agent"), "Quorrel/0.0.2.2 (operator=DB0QRL)");
  EXPECT_FALSE(seen[0].has("X-Display-Token"));
}

TEST_F(HamqslSourceTest, FailuresKeepTheEarlierData) {
  serveFeed("solar.xml");
  ASSERT_TRUE(fetchHamqslUntilDone());
  // Three minutes (180000 ms) pass, so a failure's age text can be told apart from the earlier
  // success's: 3m ago.
  testClockAdvance(180000);
  struct Case {
    const char* name;
    const char* file;
    int status;
    const char* error;
    int code;
  } cases[] = {
      {"missing", "solar.xml", 404, "HTTP 404", 404},
      {"server error", "", 503, "HTTP 503", 503},
      {"a web page", "maintenance.html", 200, "HAMQSL XML parse failed", 200},
      {"no data", "solar_no_data.xml", 200, "HAMQSL XML parse failed", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    // An empty file name serves an empty body with the bare status instead of a fixture.
    if (*c.file) {
      serveFeed(c.file, c.status);
    } else {
      ASSERT_TRUE(server_->serve(kFeedPath, "", c.status));
    }
    // Each failure lands in error and lastHttpCode, while valid and the flux from the first fetch
    // stay.
    EXPECT_FALSE(quiet([] { return fetchHamqslUntilDone(); }));
    EXPECT_EQ(hamqslState.error, c.error);
    EXPECT_EQ(hamqslState.lastHttpCode, c.code);
    EXPECT_TRUE(hamqslState.valid);
    EXPECT_FALSE(hamqslState.fetchInProgress);
    EXPECT_EQ(hamqslState.solarFlux, "165");
    EXPECT_EQ(hamqslLastUpdatedText(), "3m ago") << "the age of the earlier success";
  }

  // The network lock stayed busy; no answer at all.
  FetchPlan plan;
  HttpAnswer busy[1];
  // applyHamqslAnswer gets a plan and one answer directly, without a network call, so the busy
  // code's mapping to Network busy is tested on its own.
  busy[0].code = -98;
  plan.add(cfg.hamqslUrl, "", REPLY_LIMIT_SOLAR);
  EXPECT_FALSE(applyHamqslAnswer(plan, busy));
  EXPECT_EQ(hamqslState.error, "Network busy");
  // Port 1 on loopback gives no HTTP reply; the code comes back negative and reads as No answer.
  cfg.hamqslUrl = "http://127.0.0.1:1/solarxml.php";
  EXPECT_FALSE(quiet([] { return fetchHamqslUntilDone(); }));
  EXPECT_LT(hamqslState.lastHttpCode, 0);
  EXPECT_EQ(hamqslState.error, "No answer");

  // With nothing attempted the text is Waiting, and an attempt with no code reads Failed. An HTTP
  // code is shown as such, and a fetch in progress outranks all of these.
  hamqslState = HamqslState();
  EXPECT_EQ(hamqslLastUpdatedText(), "Waiting");
  hamqslState.lastAttemptMillis = millis();
  EXPECT_EQ(hamqslLastUpdatedText(), "Failed");
  hamqslState.lastHttpCode = 404;
  EXPECT_EQ(hamqslLastUpdatedText(), "HTTP 404");
  hamqslState.fetchInProgress = true;
  EXPECT_EQ(hamqslLastUpdatedText(), "Fetching...");
}

TEST_F(HamqslSourceTest, NothingIsAskedForWithoutSettingsOrNetwork) {
  serveFeed("solar.xml");
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"switched off", [] { cfg.hamqslEnabled = false; }},
      {"no URL", [] { cfg.hamqslUrl = "  "; }},
      {"offline", [] { WiFi.testSetStatus(WL_DISCONNECTED); }},
  };
  // Each case restores an enabled feed, the server URL and a connection before breaking one of
  // them, so only that one blocks the fetch; no attempt time or error is recorded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.hamqslEnabled = true;
    cfg.hamqslUrl = server_->url(kFeedPath).c_str();
    WiFi.testSetStatus(WL_CONNECTED);
    c.arrange();
    EXPECT_FALSE(quiet([] { return fetchHamqslUntilDone(); }));
    EXPECT_EQ(hamqslState.lastAttemptMillis, 0u);
    EXPECT_EQ(hamqslState.error, "");
  }
  cfg.hamqslEnabled = true;
  cfg.hamqslUrl = "  ";
  // A blank URL yields an empty request URL, and surrounding spaces are trimmed off.
  EXPECT_EQ(hamqslRequestUrl(), "");
  cfg.hamqslUrl = " http://127.0.0.1/solar.xml ";
  EXPECT_EQ(hamqslRequestUrl(), "http://127.0.0.1/solar.xml");
  // None of the refused fetches reached the server.
  EXPECT_TRUE(server_->requests().empty());
}

// A "file://" feed is read from the storage, never from elsewhere on the host.
TEST_F(HamqslSourceTest, AFileFeedIsReadFromTheStorage) {
  // The storage is the sdcard folder under the temporary working directory; outside.xml sits
  // beside it to check that URLs escaping the storage are refused.
  mkdir("sdcard", 0700);
  mkdir("sdcard/solar", 0700);
  writeHostFile("sdcard/solar/feed.xml", serviceFixture("hamqsl/solar_variants.xml"));
  writeHostFile("outside.xml", serviceFixture("hamqsl/solar.xml"));
  struct Case {
    const char* url;
    const char* path;  // in the storage; "" when refused
    bool read;
  } cases[] = {
      {"file://sdcard/solar/feed.xml", "/solar/feed.xml", true},
      {"file://./sdcard//solar/./feed.xml", "/solar/feed.xml", true},
      {"file://sdcard/missing.xml", "/missing.xml", false},
      {"file://sdcard/solar", "/solar", false},  // a folder
      {"file://sdcard", "", false},
      {"file://outside.xml", "", false},
      {"file://sdcard/../outside.xml", "", false},
      {"file://sdcard/solar/../../outside.xml", "", false},
      {"file:///sdcard/solar/feed.xml", "", false},
      {"file://sdcard\\solar\\feed.xml", "", false},
      {"file://C:/sdcard/solar/feed.xml", "", false},
      {"file://", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(hamqslStoragePathForFileUrl(c.url), c.path);
    hamqslState = HamqslState();
    cfg.hamqslUrl = c.url;
    EXPECT_EQ(fetchHamqslUntilDone(), c.read);
    EXPECT_EQ(hamqslState.valid, c.read);
    EXPECT_EQ(hamqslState.lastHttpCode, c.read ? 200 : 404);
    EXPECT_EQ(hamqslState.error, c.read ? "" : "HTTP 404");
    if (c.read) {
      EXPECT_EQ(hamqslState.solarFlux, "98");
    }
  }
  // Only the file scheme maps to the storage.
  EXPECT_EQ(hamqslStoragePathForFileUrl("http://sdcard/x"), "");

  // The schedule reads it as well, with nothing on the network.
  cfg.hamqslUrl = "file://sdcard/solar/feed.xml";
  hamqslState = HamqslState();
  // Through the schedule, a file feed is taken in by a single service turn with nothing to wait
  // for.
  ASSERT_TRUE(startHamqslFetch());
  bool ok = false;
  serviceHamqslFetches(&ok);
  EXPECT_TRUE(ok) << "taken on the next turn";
  EXPECT_EQ(hamqslState.kIndex, "3");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HamqslSourceTest, TheScheduleFetchesBesideTheCycle) {
  serveFeed("solar.xml");
  cfg.hamqslRefreshMinutes = 60;
  ASSERT_TRUE(hamqslRefreshDue()) << "nothing read yet";
  ASSERT_TRUE(startHamqslFetch());
  EXPECT_TRUE(hamqslFetchOutstanding());
  EXPECT_TRUE(hamqslState.fetchInProgress) << "the page shows the fetch";
  EXPECT_EQ(hamqslLastUpdatedText(), "Fetching...");
  EXPECT_FALSE(startHamqslFetch()) << "one solar fetch at a time";
  // Lets the server take the request before the service turn collects the answer.
  waitForRequests();
  bool ok = false;
  serviceHamqslFetches(&ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(hamqslState.valid);
  EXPECT_FALSE(hamqslState.fetchInProgress);

  // A 60-minute interval is 3600000 ms: one millisecond short of it the refresh is not due, and at
  // exactly that age it is.
  testClockAdvance(3599999);
  EXPECT_FALSE(hamqslRefreshDue());
  testClockAdvance(1);
  EXPECT_TRUE(hamqslRefreshDue());
  EXPECT_EQ(server_->requests().size(), 1u);

  // An answer dropped by a source switch or a reload ends its fetch, and the
  // attempt does not count.
  for (int change = 0; change < 2; ++change) {
    // Switching the watch source or bumping dataSourceGeneration after the start makes the answer
    // stale. Servicing it then clears the in-progress flag without success and leaves the refresh
    // due.
    ASSERT_TRUE(startHamqslFetch());
    ASSERT_TRUE(hamqslState.fetchInProgress);
    if (change == 0) {
      setCurrentWatchSource(currentWatchSource == WATCH_MMDVM ? WATCH_HAMQSL : WATCH_MMDVM);
    } else {
      ++dataSourceGeneration;
    }
    waitForRequests();
    ok = true;
    serviceHamqslFetches(&ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(hamqslState.fetchInProgress);
    EXPECT_TRUE(hamqslRefreshDue());
  }
  // After the dropped answers an ordinary fetch still succeeds.
  EXPECT_TRUE(fetchHamqslUntilDone());
}

// After a save or an arrival on the page the feed is asked only when its URL
// changed or its interval passed.
TEST_F(HamqslSourceTest, ASaveOrAnArrivalAsksOnlyWhenTheFeedChangedOrTheDataIsDue) {
  serveFeed("solar.xml");
  cfg.hamqslRefreshMinutes = 60;
  // The first call asks because nothing was read yet; finishHamqslFetch completes that fetch.
  ASSERT_TRUE(startHamqslFetchIfStale()) << "nothing read yet";
  ASSERT_TRUE(finishHamqslFetch());
  struct Step {
    const char* what;
    void (*change)();
    bool asks;
    bool dataKept;
  } steps[] = {
      {"nothing changed", [] {}, false, true},
      {"a longer interval", [] { cfg.hamqslRefreshMinutes = 120; }, false, true},
      {"the interval passed", [] { testClockAdvance(120 * 60000u); }, true, true},
      {"another feed", [] { cfg.hamqslUrl = cfg.hamqslUrl + "?v=2"; }, true, false},
  };
  // The steps run in order on the same state. Raising the interval to 120 minutes keeps the data
  // fresh, and advancing 120 minutes makes it due. A changed URL both asks and clears the earlier
  // feed's data as soon as the fetch starts.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const size_t before = server_->requests().size();
    EXPECT_EQ(startHamqslFetchIfStale(), step.asks);
    EXPECT_EQ(hamqslState.valid, step.dataKept) << "another feed's data stays shown";
    if (step.asks) {
      EXPECT_TRUE(finishHamqslFetch());
    }
    EXPECT_EQ(server_->requests().size(), before + (step.asks ? 1u : 0u));
  }
  // With the feed switched off nothing starts.
  cfg.hamqslEnabled = false;
  EXPECT_FALSE(startHamqslFetchIfStale());
}

TEST_F(HamqslSourceTest, ARefreshAnswersAtOnceAndReportsWhenTheAnswerIsIn) {
  setCurrentWatchSource(WATCH_HAMQSL);  // the REFRESH button is on its page
  serveFeed("solar.xml");
  hamqslState.lastAttemptMillis = millis();  // not due by the schedule
  footerText = "";
  // A tap starts a fetch even though the schedule is not due; the footer reports only once the
  // answer is in.
  requestHamqslRefresh();
  EXPECT_EQ(hamqslLastUpdatedText(), "Fetching...");
  EXPECT_EQ(footerText, "") << "no outcome before the answer";
  // A second tap while the fetch is outstanding joins it rather than starting another.
  requestHamqslRefresh();
  EXPECT_TRUE(finishHamqslFetch());
  EXPECT_EQ(footerText, "HAMQSL refresh requested");
  EXPECT_EQ(server_->requests().size(), 1u) << "one fetch for both taps";

  ASSERT_TRUE(server_->reset());
  // A failed refresh puts its HTTP error in the footer.
  serveFeed("solar.xml", 404);
  requestHamqslRefresh();
  quiet([] { return finishHamqslFetch(); });
  EXPECT_EQ(footerText, "HTTP 404");

  cfg.hamqslEnabled = false;
  footerText = "";
  // With the feed switched off the tap cannot start a fetch, so nothing is left outstanding.
  requestHamqslRefresh();
  EXPECT_FALSE(hamqslFetchOutstanding());
  EXPECT_EQ(footerText, "HTTP 404") << "nothing could start: the last error is told at once";
}

}  // namespace
