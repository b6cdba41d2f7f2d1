// The file manager's upload with extraction: a package is unpacked over later
// turns while the web UI goes on serving, queued behind the one in progress,
// and never leaves itself or a temporary file behind; names and folders that
// break the path rule are refused before anything is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "web/file_manager_page.h"
#include "web_ui_fixture.h"

namespace {

const char kBoundary[] = "----QuorrelUploadBoundary";

// The raw request of a browser's upload form with one file part.
std::string uploadRequest(const std::string& query, const std::string& name, const std::string& bytes) {
  const std::string body = std::string("--") + kBoundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                           "\"\r\nContent-Type: application/zip\r\n\r\n" + bytes + "\r\n--" + kBoundary +
                           "--\r\n";
  return "POST /api/files/upload" + query +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class FileManagerUploadTurnsTest : public WebUiTest {
protected:
  void SetUp() override {
    WebUiTest::SetUp();
    const std::string maker = std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/zip/make_zip_fixtures.py";
    ASSERT_EQ(std::system(("'" + std::string(QUORREL_PYTHON) + "' '" + maker +
                           "' packages stored deflated folders wrong_crc truncated_deflate entries_512")
                              .c_str()),
              0);
  }
  void TearDown() override {
    // Nothing of this test may run on into the next one.
    while (fileManagerExtractionsWaiting() > 0) serviceFileManagerUploads();
    WebUiTest::TearDown();
  }
  static std::string package(const std::string& name) { return readHostFile("packages/" + name + ".zip"); }

  // One turn of the main cycle as far as the web UI goes; `budgetMs` 0 is one piece of extraction.
  static void turn(uint32_t budgetMs = FILE_MANAGER_EXTRACTION_TURN_MS) {
    server.handleClient();
    serviceFileManagerUploads(budgetMs);
  }
  // Web requests alone until `done` holds.
  static bool serveUntil(const std::function<bool()>& done) {
    return callsUntil(
               [] {
                 server.handleClient();
                 usleep(200);
               },
               done, 20000) <= 20000;
  }
  // Opens a connection and sends a request; the test serves it.
  static int send(const std::string& raw) {
    const int fd = connectLoopback(port_);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_TRUE(sendRaw(fd, raw));
    }
    return fd;
  }
  // The whole answer on fd, turning `serve` until its peer closes.
  static HttpReply answerOn(int fd, const std::function<void()>& serve) {
    std::string got;
    bool closed = false;
    callsUntil(
        [&] {
          serve();
          usleep(200);
        },
        [&] {
          got += readNow(fd, &closed);
          return closed;
        },
        100000);
    close(fd);
    return parseReply(got);
  }
  // The names in a storage folder.
  static std::set<std::string> namesIn(const std::string& storageDir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("sdcard" + storageDir))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(FileManagerUploadTurnsTest, AnExtractionAnswersOnALaterTurnWhileTheWebUiServes) {
  const int waiting = send(uploadRequest("?dir=/x&extract=1", "deflated.zip", package("deflated")));
  ASSERT_TRUE(serveUntil([] { return fileManagerExtractionsWaiting() == 1; }));
  // Other requests are answered between pieces of the extraction; its own client waits.
  for (int round = 0; round < 3; ++round) {
    turn(0);
    EXPECT_EQ(get("/api/files/list?p=/").status, 200);
    bool closed = false;
    EXPECT_EQ(readNow(waiting, &closed), "");
    EXPECT_FALSE(closed);
  }
  EXPECT_EQ(fileManagerExtractionsWaiting(), 1u);
  // Meanwhile the package is there only as a temporary file, which a start after a kill removes.
  const std::set<std::string> during = namesIn("/x");
  EXPECT_EQ(during.count(".upload_deflated.zip"), 0u);
  EXPECT_EQ(during.begin()->rfind("..upload_deflated.zip.tmp-", 0), 0u) << *during.begin();

  const HttpReply reply = answerOn(waiting, [] { turn(0); });
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"extracted\":true,\"name\":\"deflated.zip\",\"dir\":\"/x\",\"files\":2,"
            "\"dirs\":0,\"bytes\":1049376}");
  EXPECT_EQ(fileManagerExtractionsWaiting(), 0u);
  EXPECT_EQ(namesIn("/x"), (std::set<std::string>{"c.txt", "run.bin"}));
  EXPECT_EQ(readHostFile("sdcard/x/run.bin"), std::string(1048576, 'a'));
}

TEST_F(FileManagerUploadTurnsTest, ASecondExtractionWaitsItsTurnWithItsOwnFolderAndName) {
  const int first = send(uploadRequest("?dir=/one&extract=1", "deflated.zip", package("deflated")));
  ASSERT_TRUE(serveUntil([] { return fileManagerExtractionsWaiting() == 1; }));
  const int second = send(uploadRequest("?dir=/two&extract=yes", "stored.zip", package("stored")));
  ASSERT_TRUE(serveUntil([] { return fileManagerExtractionsWaiting() == 2; }));
  // A plain upload in between takes over the upload globals; the waiting jobs keep their own.
  EXPECT_EQ(postFiles("/api/files/upload?dir=/plain", {{"p.txt", "plain"}}).status, 200);

  // The first ends and is answered before the second takes a single piece.
  for (int piece = 0; piece < 100000 && fileManagerExtractionsWaiting() == 2; ++piece) serviceFileManagerUploads(0);
  EXPECT_EQ(fileManagerExtractionsWaiting(), 1u);
  const std::set<std::string> waitingTwo = namesIn("/two");  // its package alone, not yet read
  ASSERT_EQ(waitingTwo.size(), 1u);
  EXPECT_EQ(waitingTwo.begin()->rfind("..upload_stored.zip.tmp-", 0), 0u) << *waitingTwo.begin();
  const HttpReply one = answerOn(first, [] { server.handleClient(); });
  EXPECT_EQ(one.body,
            "{\"ok\":true,\"extracted\":true,\"name\":\"deflated.zip\",\"dir\":\"/one\",\"files\":2,"
            "\"dirs\":0,\"bytes\":1049376}");
  bool closed = false;
  EXPECT_EQ(readNow(second, &closed), "");
  EXPECT_FALSE(closed);
  const HttpReply two = answerOn(second, [] { turn(0); });
  EXPECT_EQ(two.body,
            "{\"ok\":true,\"extracted\":true,\"name\":\"stored.zip\",\"dir\":\"/two\",\"files\":2,"
            "\"dirs\":0,\"bytes\":12}");
  EXPECT_EQ(namesIn("/two"), (std::set<std::string>{"a.txt", "dir"}));
  EXPECT_EQ(namesIn("/plain"), (std::set<std::string>{"p.txt"}));
}

// The queue of packages is bounded: one more is refused at once with a text
// the page shows and nothing of it stored, while a plain upload still lands;
// every package taken is unpacked and answered, and once the queue has room
// a package is taken again.
TEST_F(FileManagerUploadTurnsTest, AFullQueueRefusesAPackageAtOnceAndLosesNoneItTook) {
  const int queued = static_cast<int>(FILE_MANAGER_MAX_WAITING_EXTRACTIONS);
  std::vector<int> waiting;
  for (int i = 0; i < queued; ++i) {
    waiting.push_back(
        send(uploadRequest("?dir=/q" + std::to_string(i) + "&extract=1", "deflated.zip", package("deflated"))));
    ASSERT_TRUE(serveUntil([i] { return fileManagerExtractionsWaiting() == static_cast<size_t>(i) + 1; })) << i;
  }
  const HttpReply refused = request(uploadRequest("?dir=/full&extract=1", "stored.zip", package("stored")));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body,
            "{\"ok\":false,\"error\":\"Too many ZIP packages are waiting to be unpacked. Try again in a "
            "moment.\"}");
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists("sdcard/full", ec)) << "nothing of a refused package is stored";
  EXPECT_EQ(fileManagerExtractionsWaiting(), static_cast<size_t>(queued));
  EXPECT_EQ(postFiles("/api/files/upload?dir=/plain", {{"p.txt", "plain"}}).status, 200);

  for (int i = 0; i < queued; ++i) {
    const HttpReply reply = answerOn(waiting[i], [] { turn(); });
    EXPECT_EQ(reply.status, 200) << i;
    EXPECT_EQ(namesIn("/q" + std::to_string(i)), (std::set<std::string>{"c.txt", "run.bin"})) << i;
  }
  EXPECT_EQ(fileManagerExtractionsWaiting(), 0u);
  const HttpReply again =
      request(uploadRequest("?dir=/full&extract=1", "stored.zip", package("stored")), [] { turn(); });
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(namesIn("/full"), (std::set<std::string>{"a.txt", "dir"}));
}

TEST_F(FileManagerUploadTurnsTest, AClientThatLeftGetsNothingAndTheExtractionStillEnds) {
  const int leaving = send(uploadRequest("?dir=/gone&extract=1", "entries_512.zip", package("entries_512")));
  ASSERT_TRUE(serveUntil([] { return fileManagerExtractionsWaiting() == 1; }));
  turn(0);
  close(leaving);
  ASSERT_TRUE(serveUntil([] {
    serviceFileManagerUploads(0);
    return fileManagerExtractionsWaiting() == 0;
  }));
  EXPECT_EQ(namesIn("/gone"), (std::set<std::string>{"many"}));
  EXPECT_EQ(namesIn("/gone/many").size(), 512u);
}

// Whatever the package's outcome, the folder holds what was extracted and
// neither the package nor a temporary file; the reply is the extraction's.
TEST_F(FileManagerUploadTurnsTest, NoPackageOrTemporaryStaysAfterAnyOutcome) {
  const struct {
    const char* fixture;
    int status;
    std::string body;
    std::set<std::string> names;  // in /t afterwards
  } cases[] = {
      {"folders", 200,
       "{\"ok\":true,\"extracted\":true,\"name\":\"folders.zip\",\"dir\":\"/t\",\"files\":1,\"dirs\":2,"
       "\"bytes\":9}",
       {"assets"}},
      {"wrong_crc", 500, "{\"ok\":false,\"error\":\"CRC check failed for /t/keep.txt.\"}", {"assets"}},
      {"truncated_deflate", 500,
       "{\"ok\":false,\"error\":\"ZIP deflate stream ended early for /t/cut.txt.\"}", {"assets"}},
      {"stored", 200,
       "{\"ok\":true,\"extracted\":true,\"name\":\"stored.zip\",\"dir\":\"/t\",\"files\":2,\"dirs\":0,"
       "\"bytes\":12}",
       {"assets", "a.txt", "dir"}},
  };
  for (const auto& c : cases) {
    const HttpReply reply = request(uploadRequest("?dir=/t&extract=1", std::string(c.fixture) + ".zip",
                                                  package(c.fixture)),
                                    [] { turn(); });
    EXPECT_EQ(reply.status, c.status) << c.fixture;
    EXPECT_EQ(reply.body, c.body) << c.fixture;
    EXPECT_EQ(namesIn("/t"), c.names) << c.fixture;
    EXPECT_EQ(fileManagerExtractionsWaiting(), 0u);
  }
}

TEST_F(FileManagerUploadTurnsTest, NamesAndFoldersBreakingThePathRuleOrNotUtf8AreRefusedWith400) {
  const std::string controlBytes = "{\"ok\":false,\"error\":\"Paths and names cannot hold control characters.\"}";
  const std::string unsafeFolder =
      "{\"ok\":false,\"error\":\"File and folder names cannot hold \\\\ : * ? \\\" < > | or two dots in a "
      "row.\"}";
  const std::string notUtf8 = "{\"ok\":false,\"error\":\"File and folder names must be UTF-8 text.\"}";
  const struct {
    std::string query;
    std::string name;
    int status;
    std::string body;
  } cases[] = {
      {"?dir=/in%00x", "a.txt", 400, controlBytes},
      {"?dir=/in%09", "a.txt", 400, controlBytes},
      {"?dir=/in%0Ax", "a.txt", 400, controlBytes},
      {"?dir=%01/in", "a.txt", 400, controlBytes},
      {"?dir=/in%1F", "a.txt", 400, controlBytes},
      {"?dir=/in%7F", "a.txt", 400, controlBytes},
      {"?dir=/in", "a\tb.txt", 400, controlBytes},
      {"?dir=/in",
       "a\x01"
       "b.txt",
       400, controlBytes},
      {"?dir=/in", "del\x7f.txt", 400, controlBytes},
      {"?dir=/in&extract=1", "pack\x1f.zip", 400, controlBytes},
      {"?dir=/in%3Cx", "a.txt", 400, unsafeFolder},
      {"?dir=/in/a*b", "a.txt", 400, unsafeFolder},
      {"?dir=/in/a%22b%7Cc", "a.txt", 400, unsafeFolder},
      {"?dir=/in/x..y&extract=1", "p.zip", 400, unsafeFolder},
      {"?dir=/in%FF", "a.txt", 400, notUtf8},
      {"?dir=/in/%C0%AF", "a.txt", 400, notUtf8},
      {"?dir=/in", "\xff\xfe.txt", 400, notUtf8},
      {"?dir=/in&extract=1", "pack\xe2\x82.zip", 400, notUtf8},
      // Other failures keep their status.
      {"?dir=/in/../b", "a.txt", 500, "{\"ok\":false,\"error\":\"Invalid upload path.\"}"},
      {"?dir=/in&extract=1", "a.txt", 500,
       "{\"ok\":false,\"error\":\"ZIP extraction was selected, but the uploaded file is not a .zip file.\"}"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = request(uploadRequest(c.query, c.name, "bytes"), [] { turn(); });
    EXPECT_EQ(reply.status, c.status) << c.query << " " << c.name;
    EXPECT_EQ(reply.body, c.body) << c.query << " " << c.name;
  }
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists("sdcard/in", ec));
  EXPECT_FALSE(std::filesystem::exists("sdcard/b", ec));
  // A fine name in a fine folder still lands.
  const HttpReply fine = request(uploadRequest("?dir=/in/ok%20dir", "a b.txt", "bytes"), [] { turn(); });
  EXPECT_EQ(fine.body, "{\"ok\":true,\"path\":\"/in/ok dir/a b.txt\",\"bytes\":5}");
}

}  // namespace
