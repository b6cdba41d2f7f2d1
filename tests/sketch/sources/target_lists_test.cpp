#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "cpu_cost.h"
#include "dashboard_server.h"
#include "forked_child.h"
#include "sources/target_lists.h"
#include "temp_dir.h"
#include "turn_pump.h"

namespace {

const char kHeader[] = "# Quorrel target-name list\n# Format: target|name\n# Mode: ";
const char kOldList[] = "# Quorrel target-name list\n# Format: target|name\n# Mode: DMR\n262|Old name\n";

std::string listBytes(const char* mode, const std::string& entries) {
  return std::string(kHeader) + mode + "\n" + entries;
}

const char kDmrTableList[] =
    "262|Germany\n91|World-Wide\n26233|Rhein & Ruhr\n2621|M\xC3\xA4rkisch Land\n26298|K\xC3\xB6ln-Bonn\n"
    "2629|K\xC3\xB6penick\n26200|Shifted left\n263|Spaced out name\n262|Germany again\n";  // names keep their letters
const char kDmrPlainList[] =
    "262|Germany\n91|World-Wide\n92|Europe\n9990|Parrot\n3100|United States\n2620|Beta\n"
    "263|Spaced name\n";

class TargetListTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    for (int i = 0; i < TARGET_NAME_LOOKUP_CACHE_SIZE; ++i) savedCache_[i] = targetNameLookupCache[i];
    savedWriteIndex_ = targetNameLookupCacheWriteIndex;
    clearTargetNameLookupCache();
    mkdir("sdcard", 0700);
  }
  void TearDown() override {
    for (int i = 0; i < TARGET_NAME_LOOKUP_CACHE_SIZE; ++i) targetNameLookupCache[i] = savedCache_[i];
    targetNameLookupCacheWriteIndex = savedWriteIndex_;
    SketchStateTest::TearDown();
  }

  std::string host(const std::string& storagePath) const { return dir_.at("sdcard" + storagePath); }
  void put(const std::string& storagePath, const std::string& content) {
    mkdir("sdcard/lookup", 0755);
    writeHostFile(host(storagePath), content);
  }
  std::string get(const std::string& storagePath) const { return readHostFile(host(storagePath)); }
  // Names in "/lookup", sorted.
  static std::vector<std::string> lookupFolder() {
    std::vector<std::string> names;
    fs::File dir = SD.open("/lookup");
    for (fs::File e = dir.openNextFile(); e; e = dir.openNextFile()) names.push_back(e.name());
    return names;
  }

  ScopedTempWorkingDir dir_;

private:
  TargetNameLookupCacheEntry savedCache_[TARGET_NAME_LOOKUP_CACHE_SIZE];
  int savedWriteIndex_ = 0;
};

TEST_F(TargetListTest, BuildsUrlsPerMode) {
  const struct {
    const char* base;
    const char* mode;
    const char* url;
  } cases[] = {
      {"", "DMR", "https://lists.quorrel.invalid/digital-radio-lists/brandmeister-talkgroups/"},
      {"http://h/lists", "d-star", "http://h/lists/xlx-reflectors/"},
      {" http://h/lists/ ", "Fusion", "http://h/lists/ysf-reflectors/"},
      {"http://h/lists/%MODE%.txt", "NXDN", "http://h/lists/nxdn.txt"},
      {"http://h/%PATH%index?m=%MODE%", "p25", "http://h/p25-reflectors/index?m=p25"},
      {"http://h/", "POCSAG", ""},
  };
  for (const auto& c : cases) {
    cfg.targetListBaseUrl = c.base;
    EXPECT_EQ(targetListUrlForMode(c.mode), c.url) << c.base << " " << c.mode;
  }
  cfg.targetListBaseUrl = "http://h/%MODE%";
  cfg.targetListYsfUrl = "  http://other/ysf.html ";
  EXPECT_EQ(targetListUrlForMode("YSF"), "http://other/ysf.html");
  EXPECT_EQ(targetListUrlForMode("DMR"), "http://h/dmr");
  EXPECT_EQ(targetListModeFieldName("dstar"), "target_list_dstar_url");
  EXPECT_EQ(targetListModeFieldName("SVX"), "");
  EXPECT_STREQ(targetListDefaultPathForMode("NXDN"), "nxdn-reflectors/");
  EXPECT_STREQ(targetListTempFilePathForMode("P25"), "/lookup/p25.tmp");
  EXPECT_STREQ(targetListTempFilePathForMode("POCSAG"), "");
}

TEST_F(TargetListTest, FileSizeTexts) {
  const struct {
    size_t size;
    const char* text;
  } cases[] = {{0, "0 bytes"},       {512, "512 bytes"},   {1023, "1023 bytes"}, {1024, "1.0 KB"},
               {1536, "1.5 KB"},      {1048575, "1024.0 KB"}, {2097152, "2.00 MB"}};
  for (const auto& c : cases) {
    put("/lookup/dmr.txt", std::string(c.size, 'x'));
    EXPECT_EQ(targetListFileSizeText("DMR"), c.text) << c.size;
  }
  EXPECT_EQ(targetListFileSizeText("NXDN"), "Missing");
  EXPECT_EQ(targetListFileSizeText("POCSAG"), "Missing");
  // A link is never followed, so its list cannot be opened.
  ASSERT_EQ(symlink("dmr.txt", host("/lookup/ysf.txt").c_str()), 0);
  EXPECT_EQ(targetListFileSizeText("YSF"), "Unreadable");
}

TEST_F(TargetListTest, ConvertsFixturesToListBytes) {
  const struct {
    const char* mode;
    const char* fixture;
    bool html;
    bool ok;
    std::string list;
  } cases[] = {
      {"DMR", "dmr_table.html", true, true, listBytes("DMR", kDmrTableList)},
      {"DSTAR", "dstar_table.html", true, true,
       listBytes("DSTAR", "XLX262|Germany\nXLX007|Seven - Lucky\nXLX123|Cut to three digits\n")},
      {"YSF", "ysf_table.html", true, true,
       listBytes("YSF", "12345|DE Germany\n62829|DE Germany\n54321|Bavaria\n7|Bavaria\n11111|Short row\n")},
      {"DMR", "dmr_plain.txt", false, true, listBytes("DMR", kDmrPlainList)},
      {"DSTAR", "dstar_plain_bom.txt", false, true, listBytes("DSTAR", "XLX262|Germany\nXLX007|Seven\n")},
      {"DMR", "dmr_plain.txt", true, false, ""},
      {"DMR", "no_rows.html", true, false, ""},
      {"DMR", "no_rows.html", false, false, ""},
  };
  for (const auto& c : cases) {
    const String mode = c.mode;
    const char* finalPath = targetListFilePathForMode(mode);
    const String payload(serviceFixture(std::string("target_lists/") + c.fixture));
    put(finalPath, kOldList);
    put(targetListTempFilePathForMode(mode), "left over from an interrupted run");
    int entries = -1;
    const bool ok = c.html ? writeTargetListFileFromBrakelHtml(mode, payload, finalPath,
                                                               targetListTempFilePathForMode(mode), entries)
                           : writeTargetListFileFromPlainText(mode, payload, finalPath,
                                                              targetListTempFilePathForMode(mode), entries);
    EXPECT_EQ(ok, c.ok) << c.fixture;
    EXPECT_EQ(get(finalPath), c.ok ? c.list : std::string(kOldList)) << c.fixture;
    if (!c.ok) {
      EXPECT_EQ(entries, 0) << c.fixture;
    }
    storageRemove(finalPath);
    EXPECT_EQ(lookupFolder(), std::vector<std::string>{}) << c.fixture;
  }
}

TEST_F(TargetListTest, RowsSplitAtEveryPieceBoundaryAndHugeRowsAreDropped) {
  const std::string rows = "<tr><td>262</td><td>Germany</td></tr>\n<TR><td>91</td><td>World</td></TR>\n";
  for (size_t shift = 0; shift < 80; ++shift) {
    std::string body = std::string(shift, ' ');
    for (int i = 0; i < 12; ++i) body += rows;
    int entries = 0;
    ASSERT_TRUE(writeTargetListFileFromBrakelHtml("DMR", String(body), "/lookup/dmr.txt",
                                                  "/lookup/dmr.tmp", entries));
    EXPECT_EQ(entries, 24) << "shift " << shift;
  }
  // Rows longer than a piece, whose ends fall across the pieces' first boundaries in every
  // place (the first "</tr>" runs from byte 725 of the rows, the 256-byte pieces end at 768).
  const std::string longRows = "<tr><td>262</td><td>" + std::string(700, 'g') + "</td></tr>\n<tr><td>91</td><td>" +
                               std::string(700, 'w') + "</td></TR>\n";
  for (size_t shift = 36; shift < 46; ++shift) {
    int entries = 0;
    ASSERT_TRUE(writeTargetListFileFromBrakelHtml("DMR", String(std::string(shift, ' ') + longRows + longRows),
                                                  "/lookup/dmr.txt", "/lookup/dmr.tmp", entries));
    EXPECT_EQ(entries, 4) << "shift " << shift;
  }
  const std::string huge = "<tr><td>7</td><td>" + std::string(20000, 'n') + "</td></tr>\n";
  int entries = 0;
  ASSERT_TRUE(writeTargetListFileFromBrakelHtml("DMR", String(rows + huge + rows + "<tr><td>1</td><td>Unfinished"),
                                                "/lookup/dmr.txt", "/lookup/dmr.tmp", entries));
  EXPECT_EQ(get("/lookup/dmr.txt"), listBytes("DMR", "262|Germany\n91|World\n262|Germany\n91|World\n"));
}

// The cells of a row, as the list site's rows may come: the nearer of "<td"
// and "<th" (lower case) opens a cell, the nearer of "</td>" and "</th>" closes it, empty cells are
// dropped, at most ten are taken.
TEST_F(TargetListTest, CellsOfARow) {
  const struct {
    const char* row;
    std::vector<std::string> cells;
  } cases[] = {
      {"<td>262</td><td>Germany</td>", {"262", "Germany"}},
      {"<th>TG</th><td></td><td> </td><td><b>91</b> <i>World</i></td>", {"TG", "91 World"}},
      {"<td class=\"a\">1</th><th>2</td>", {"1", "2"}},
      {"<thead><td>1</td>", {"1"}},  // "<thead" opens a cell that runs to the first close
      {"<TD>1</TD><td>2</td>", {"2"}},
      {"<td>1</td><td>2", {"1"}},
      {"<td 1</td><td>2</td>", {"2"}},  // the opening tag runs to the first ">"
      {"text <a href=x>no cell</a> <td>&amp;lt;</td>", {"<"}},
      {"<td>1<td>2</td></td><td>3</td>", {"1 2", "3"}},
      {"<td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td><td>g</td><td>h</td><td>i</td>"
       "<td>j</td><td>k</td>",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    String cells[10];
    int count = -1;
    EXPECT_EQ(extractHtmlCellsFromRow(c.row, cells, 10, count), !c.cells.empty()) << c.row;
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.push_back(cells[i].str());
    EXPECT_EQ(got, c.cells) << c.row;
  }
}

// A row of empty cells costs what a row of filled ones costs: the list site's
// broken list converts at about the cost of a real-shaped one of the same size,
// and a row four times as long costs about four times as much, never a search
// to the row's end for each cell. Measured against the same machine in the
// same test.
TEST_F(TargetListTest, RowsOfEmptyCellsCostWhatRealRowsCost) {
  const auto emptyRows = [](size_t rowBytes, size_t bytes) {
    std::string row = "<tr>";
    while (row.size() < rowBytes) row += "<td></td>";
    row += "</tr>\n";
    std::string list;
    while (list.size() < bytes) list += row;
    return list;
  };
  std::string real = "<table><tr><th>Talkgroup</th><th>Name</th></tr>\n";
  for (int i = 0; real.size() < 256 * 1024; ++i)
    real += "<tr class=\"row\"><td>" + std::to_string(1000 + i) + "</td><td>Talkgroup &amp; region " +
            std::to_string(i) + "</td><td>Germany</td><td><a href=\"/tg/" + std::to_string(i) +
            "\">link</a></td></tr>\n";
  const auto convertCost = [](const std::string& raw, bool ok) {
    const String payload(raw);
    return bestCpuSeconds([&] {
      int entries = 0;
      EXPECT_EQ(writeTargetListFileFromBrakelHtml("DMR", payload, "/lookup/dmr.txt", "/lookup/dmr.tmp", entries), ok);
    });
  };
  const double realCost = convertCost(real, true);
  // Rows of 16000 bytes, as long as the converter keeps.
  const double brokenCost = convertCost(emptyRows(16000, real.size()), false);
  std::printf("256 KiB of rows of empty cells in %.5f s, of real rows in %.5f s\n", brokenCost, realCost);
  EXPECT_LT(brokenCost, 3 * realCost) << brokenCost << " s for empty cells, " << realCost << " s for real rows";

  // In turns, so that a busy spell of the machine falls on both sizes; a walk
  // that searches on from every cell costs sixteen times, in every turn.
  double rowCost[2] = {1e9, 1e9};
  for (int turn = 0; turn < 3; ++turn) {
    for (int i = 0; i < 2; ++i) {
      const std::string row = emptyRows(i == 0 ? 16000 : 64000, 1).substr(4);
      rowCost[i] = std::min(rowCost[i], bestCpuSeconds([&] {
                              String cells[10];
                              int count = -1;
                              EXPECT_FALSE(extractHtmlCellsFromRow(String(row), cells, 10, count));
                            }));
    }
  }
  std::printf("a row of empty cells: 16 KB in %.5f s, 64 KB in %.5f s\n", rowCost[0], rowCost[1]);
  EXPECT_LT(rowCost[1], 8 * rowCost[0]) << rowCost[0] << " s for a row of 16 KB, " << rowCost[1] << " s for 64 KB";
}

// However a downloaded list is broken, converting it costs about what the same
// real list grown to the same size with plain letters costs: rows, cells, lines
// and entities are each found in one walk, never a search per tag, mark or
// entity, and a line that gives nothing is never made a text. Measured from
// outside the converter, against the same machine in the same test.
TEST_F(TargetListTest, BrokenListsCostAboutTheRealListGrownWithLetters) {
  struct Form {
    const char* fixture;  // "" for a download of nothing but the run
    const char* grows;    // the download grows right after this text
  };
  const Form forms[] = {
      {"dmr_table.html", "<td>262</td><td>Germany"},  // inside a row's name (the row grows past its limit)
      {"dmr_table.html", "<td>DE</td></tr>"},         // between rows
      {"dmr_plain.txt", "262|Germany"},               // inside a line's name
      {"", ""},                                       // the run alone
      {"rows", ""},                                   // rows whose names are the run
  };
  // The first bytes of the tags and marks the converter looks for, the line
  // end and the text separators, the bytes JSON is made of, and the starts of
  // an entity and of the degree sign it decodes.
  const std::string bytes = "<>|\t;,#\n\"{}&\xC2";
  const auto grown = [](const Form& form, char c, size_t size) {
    if (!*form.fixture) return std::string(size, c);
    if (std::string(form.fixture) == "rows") {
      const std::string row = "<tr><td>262</td><td>" + std::string(8000, c) + "</td></tr>\n";
      std::string rows;
      while (rows.size() < size) rows += row;
      return rows;
    }
    const std::string list = serviceFixture(std::string("target_lists/") + form.fixture);
    const size_t at = list.find(form.grows) + strlen(form.grows);
    return list.substr(0, at) + std::string(size - list.size(), c) + list.substr(at);
  };
  const auto convert = [](const HttpAnswer& answer) {
    String detail;
    installTargetListAnswer("DMR", answer, detail);
  };
  // The broken list's cost over the real one's, taken in turns so that a busy
  // spell of the machine falls on both.
  const auto ratio = [&](const Form& form, char c, size_t size) {
    HttpAnswer real, broken;
    real.ok = broken.ok = true;
    real.code = broken.code = 200;
    // The run alone is measured against the real table grown in its first name.
    real.payload = String(grown(*form.fixture ? form : forms[0], 'x', size));
    broken.payload = String(grown(form, c, size));
    double cost = 1e9, plain = 1e9;
    // Each converted once unmeasured first, so neither pays for the first
    // touch of memory and files that the one before it left.
    convert(real);
    convert(broken);
    // Three turns, and up to nine more while they say over two thirds of the
    // bound: a busy spell on a loaded machine does not decide (the figure
    // kept near the bound is the converter's own), a walk per tag stays over
    // in every turn.
    for (int i = 0; i < 12 && (i < 3 || cost > 2 * plain); ++i) {
      plain = std::min(plain, bestCpuSeconds([&] { convert(real); }, 1));
      cost = std::min(cost, bestCpuSeconds([&] { convert(broken); }, 1));
    }
    return cost / plain;
  };
  // Every shape at 1 MiB; each form's costliest shape again at 4 MiB.
  for (const Form& form : forms) {
    double worst = 0;
    char worstByte = 0;
    for (const char c : bytes) {
      const double r = ratio(form, c, size_t{1} << 20);
      EXPECT_LT(r, 3) << form.fixture << " after '" << form.grows << "', 1 MiB of byte " << int(c);
      if (r > worst) worst = r, worstByte = c;
    }
    const double large = ratio(form, worstByte, size_t{4} << 20);
    EXPECT_LT(large, 3) << form.fixture << " after '" << form.grows << "', 4 MiB of byte " << int(worstByte);
    std::printf("%s after '%s': at worst byte %d, %.2f times the real list's time at 1 MiB, %.2f at 4 MiB\n",
                *form.fixture ? form.fixture : "a run alone", form.grows, int(worstByte), worst, large);
  }
}

TEST_F(TargetListTest, InMemoryConversionsAndCellMatches) {
  int entries = 0;
  ASSERT_TRUE(writeTargetListFileFromBrakelHtml("DMR", "<tr><td>262</td><td>Germany</td></tr>",
                                                "/lookup/dmr.txt", "/lookup/dmr.tmp", entries));
  EXPECT_EQ(get("/lookup/dmr.txt"), listBytes("DMR", "262|Germany\n"));
  ASSERT_TRUE(writeTargetListFileFromPlainText("NXDN", "# c\n65000;Net\n\n", "/lookup/nxdn.txt",
                                               "/lookup/nxdn.tmp", entries));
  EXPECT_EQ(get("/lookup/nxdn.txt"), listBytes("NXDN", "65000|Net\n"));
  EXPECT_FALSE(writeTargetListFileFromPlainText("NXDN", "nothing", "/lookup/nxdn.txt",
                                                "/lookup/nxdn.tmp", entries));
  EXPECT_EQ(get("/lookup/nxdn.txt"), listBytes("NXDN", "65000|Net\n"));
  // Runs of blank lines, a line kept up to its last blank byte, and one whose
  // kept part is blank.
  const std::string blanks = "\n\n\n\n\n\n\n\n\n \t\r\n" + std::string(4090, ' ') + "91|Near\n" +
                             std::string(4096, '\t') + "92|Far\n\n\r\n93|Last";
  ASSERT_TRUE(writeTargetListFileFromPlainText("NXDN", String(blanks), "/lookup/nxdn.txt", "/lookup/nxdn.tmp",
                                               entries));
  EXPECT_EQ(get("/lookup/nxdn.txt"), listBytes("NXDN", "91|Nea\n93|Last\n"));
  EXPECT_TRUE(targetNumericCellMatches("TG 0262", "262"));
  EXPECT_FALSE(targetNumericCellMatches("none", ""));
  EXPECT_TRUE(targetDstarCellMatches("xlx7 c", "XLX007"));
  EXPECT_FALSE(targetDstarCellMatches("REF7", "XLX007"));
}

TEST_F(TargetListTest, AWriteCutShortLeavesTheOldListInPlace) {
  std::string raw;
  for (int i = 1000; i < 3000; ++i) raw += std::to_string(i) + "|Name of talkgroup " + std::to_string(i) + "\n";
  put("/lookup/dmr.txt", kOldList);
  const int code = runInForkedChild([&raw] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    int entries = 0;
    return writeTargetListFileFromPlainText("DMR", String(raw), "/lookup/dmr.txt", "/lookup/dmr.tmp",
                                            entries)
               ? 1
               : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(get("/lookup/dmr.txt"), kOldList);
  EXPECT_EQ(lookupFolder(), (std::vector<std::string>{"dmr.txt"}));
}

class TargetListPeerTest : public DashboardServerTest<TargetListTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.targetListBaseUrl = server_->url("/lists/%MODE%").c_str();
    cfg.deviceCallsign = "DB0QRL";
  }
  // One list the way the page runs it: the GET sent, turns pumped until its
  // answer is in, then converted and installed on this thread.
  static bool download(const char* mode, String& detail) {
    testing::internal::CaptureStdout();
    PendingHttpGet get;
    HttpAnswer answer;
    bool ok = false;
    if (startTargetListDownload(get, mode, detail)) {
      EXPECT_TRUE(get.outstanding());
      EXPECT_TRUE(pumpTurnsUntil([] {}, [&] { return get.take(answer); })) << "no answer came";
      ok = installTargetListAnswer(mode, answer, detail);
    } else {
      EXPECT_FALSE(get.outstanding());
    }
    testing::internal::GetCapturedStdout();
    return ok;
  }
};

TEST_F(TargetListPeerTest, DownloadsConvertsAndInstalls) {
  ASSERT_TRUE(server_->serve("/lists/dmr", "services/target_lists/dmr_table.html"));
  ASSERT_TRUE(server_->serve("/lists/dstar", "services/target_lists/dstar_plain_bom.txt"));
  targetNameLookupCacheSlot("DMR", "262", true)->found = false;  // a cached miss from before
  String detail;
  ASSERT_TRUE(download("DMR", detail)) << detail.c_str();
  const size_t size = serviceFixture("target_lists/dmr_table.html").size();
  EXPECT_EQ(detail, String("Saved 9 DMR target names to /lookup/dmr.txt from ") +
                        String(static_cast<unsigned long>(size)) + " downloaded bytes.");
  EXPECT_EQ(get("/lookup/dmr.txt"), listBytes("DMR", kDmrTableList));
  EXPECT_EQ(targetNameLookupCacheIndex("DMR", "262"), -1);
  EXPECT_EQ(targetNameLookupCached("DMR", "TG 262"), "Germany");

  ASSERT_TRUE(download("D-STAR", detail)) << detail.c_str();
  EXPECT_EQ(get("/lookup/dstar.txt"), listBytes("DSTAR", "XLX262|Germany\nXLX007|Seven\n"));
  EXPECT_EQ(lookupFolder(), (std::vector<std::string>{"dmr.txt", "dstar.txt"}));

  const std::vector<DashboardServer::Request> requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/lists/dmr");
  EXPECT_EQ(requests[0].header("Accept"), "text/html,text/plain,*/*");
  EXPECT_EQ(requests[0].header("User-Agent"), "Quorrel/0.0.2.2 (operator=DB0QRL)");
  EXPECT_EQ(requests[1].path, "/lists/dstar");
}

TEST_F(TargetListPeerTest, EveryFailureKeepsTheOldListBytes) {
  const struct {
    const char* file;
    DashboardServer::Options options;
    const char* detail;
  } cases[] = {
      {"", {404, "", ""}, "Target list download failed for DMR (HTTP 404): HTTP 404."},
      {"", {429, "", ""}, "Target list download failed for DMR (HTTP 429): HTTP 429."},
      {"services/target_lists/dmr_table.html", {503, "", ""},
       "Target list download failed for DMR (HTTP 503): HTTP 503."},
      {"", {200, "", ""},
       "Target list download failed for DMR (HTTP 200): HTTP 200 but no response body was received.."},
      {"services/target_lists/dmr_table.html", {200, "short", ""},
       "Target list download failed for DMR (HTTP -2): HTTP -2."},
      {"services/target_lists/dmr_table.html", {200, "stall", ""},
       "Target list download failed for DMR (HTTP -2): HTTP -2."},
      {"services/target_lists/no_rows.html", {200, "", ""}, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(server_->serve("/lists/dmr", c.file, c.options));
    put("/lookup/dmr.txt", kOldList);
    String detail;
    EXPECT_FALSE(download("DMR", detail));
    if (c.detail) {
      EXPECT_STREQ(detail.c_str(), c.detail);
    } else {
      const size_t size = serviceFixture("target_lists/no_rows.html").size();
      EXPECT_EQ(detail, String("Could not convert target list for DMR to SD format. Downloaded ") +
                            String(static_cast<unsigned long>(size)) +
                            " bytes. Expected Brakel HTML or text lines like 262|Germany.");
    }
    EXPECT_EQ(get("/lookup/dmr.txt"), kOldList) << c.options.status << c.options.how;
    EXPECT_EQ(lookupFolder(), std::vector<std::string>{"dmr.txt"}) << c.options.status << c.options.how;
  }
  EXPECT_EQ(server_->requests().size(), sizeof(cases) / sizeof(cases[0]));
}

TEST_F(TargetListPeerTest, RefusesWhatItCannotFetchOrStore) {
  put("/lookup/dmr.txt", kOldList);
  put("/secret.txt", "262|Local file\n");
  String detail;
  // Only http and https: a configured file URL is not read.
  cfg.targetListDmrUrl = "file://sdcard/secret.txt";
  EXPECT_FALSE(download("DMR", detail));
  EXPECT_STREQ(detail.c_str(), "Target list download failed for DMR (HTTP -1): HTTP begin failed..");
  EXPECT_EQ(get("/lookup/dmr.txt"), kOldList);

  cfg.targetListDmrUrl = "";
  EXPECT_FALSE(download("POCSAG", detail));
  EXPECT_STREQ(detail.c_str(), "No source URL or file path is configured.");

  // No "/lookup" can be made where a file stands.
  storageRemove("/lookup/dmr.txt");
  rmdir(host("/lookup").c_str());
  writeHostFile(host("/lookup"), "a file");
  EXPECT_FALSE(download("DMR", detail));
  EXPECT_STREQ(detail.c_str(), "Target list download failed for DMR (HTTP 0): Could not create /lookup on the SD card..");
  EXPECT_EQ(server_->requests().size(), 0u);  // none of these reached the network

  // Downloaded whole, but its file cannot be replaced (a folder stands there): the folder stays.
  unlink(host("/lookup").c_str());
  ASSERT_TRUE(server_->serve("/lists/dmr", "services/target_lists/dmr_small.txt"));
  mkdir(host("/lookup").c_str(), 0755);
  mkdir(host("/lookup/dmr.txt").c_str(), 0755);
  put("/lookup/dmr.txt/keep", "x");
  EXPECT_FALSE(download("DMR", detail));
  const size_t size = serviceFixture("target_lists/dmr_small.txt").size();
  EXPECT_EQ(detail, String("Could not convert target list for DMR to SD format. Downloaded ") +
                        String(static_cast<unsigned long>(size)) +
                        " bytes. Expected Brakel HTML or text lines like 262|Germany.");
  EXPECT_EQ(get("/lookup/dmr.txt/keep"), "x");
  EXPECT_EQ(lookupFolder(), std::vector<std::string>{"dmr.txt"});
  EXPECT_EQ(server_->requests().size(), 1u);
}

}  // namespace
