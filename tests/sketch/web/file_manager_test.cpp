// The file manager: its path and name rules, each endpoint's answers and what
// they leave on the disk, and the upload.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "forked_child.h"
#include "web/file_manager_paths.h"
#include "web_ui_fixture.h"

namespace {

// Drops the first two characters of the encoded form, the key "x" and its separator, so only the
// percent-encoded value remains to go after "p=" in a query.
std::string urlEncode(const std::string& text) { return formEncode({{"x", text}}).substr(2); }

// Each case gives the expected result with the root allowed and with it refused, and an empty
// result means the path is refused. Backslashes become slashes, slash runs collapse, outer blanks
// and the trailing slash go. A "." or ".." segment refuses the whole path, while names that merely
// hold dots, such as ".b" or "b..", are kept. Bytes at or above 0x80 pass through untouched, so
// only control bytes and dot segments refuse.
TEST(FileManagerPaths, NormalisingRefusesEveryDotSegmentAndControlByte) {
  // An empty expected string in either column marks a refusal, not an empty path.
  const struct {
    std::string in;
    const char* withRoot;
    const char* withoutRoot;
  } cases[] = {
      {" a\\b//c/ ", "/a/b/c", "/a/b/c"},
      {"", "/", ""},
      {"///", "/", ""},
      {"/flags/", "/flags", "/flags"},
      {"/a/../b", "", ""},
      {"/a/..", "", ""},
      {"/..", "", ""},
      {"/./x", "", ""},
      {"/a/.", "", ""},
      {"/../etc", "", ""},
      {"..\\..\\etc\\passwd", "", ""},
      {"a/./b//c.txt", "", ""},
      {"/a/.b", "/a/.b", "/a/.b"},
      {"/a/b..", "/a/b..", "/a/b.."},
      {"/..x", "", ""},
      {"/a/..x", "/a/..x", "/a/..x"},
      // A control byte anywhere refuses the whole text, also where trimming would drop it:
      // the storage would stop reading a name at a NUL.
      {"\t/x/\r\n", "", ""},
      {std::string("/config.json\0x", 14), "", ""},
      {std::string("/v.txt\0", 7), "", ""},
      {std::string("/a\0/b", 5), "", ""},
      {std::string("\0", 1), "", ""},
      {"/a\tb", "", ""},
      {"/a\rb", "", ""},
      {"/a\nb", "", ""},
      {"/a\x01", "", ""},
      {"\x1f/a", "", ""},
      {"/a\x7f", "", ""},
      {"/caf\xc3\xa9/\x80\xff", "/caf\xc3\xa9/\x80\xff", "/caf\xc3\xa9/\x80\xff"},
      // Blanks left at the end by a dropped slash go with it, and only then are dot segments looked for.
      {"/a /", "/a", "/a"},
      {"/a / //", "/a", "/a"},
      {" / ", "/", ""},
      {"/a/. /", "", ""},
      {"/.. /", "", ""},
      {"/a /b", "/a /b", "/a /b"},
      {"/ a/ b", "/ a/ b", "/ a/ b"},
  };
  for (const auto& c : cases) {
    // Every case runs twice, because the only difference between the columns is how a bare root is
    // answered: "/" with the root allowed, empty without it.
    for (const bool allowRoot : {true, false}) {
      const String once = fileManagerNormalizePath(String(c.in), allowRoot);
      EXPECT_EQ(once, allowRoot ? c.withRoot : c.withoutRoot) << c.in << " root " << allowRoot;
      // The path that is checked is the path a later normalisation gives.
      if (!once.isEmpty()) {
        // Normalising must be idempotent. Otherwise a path checked once could become a different
        // path when a handler normalises it again.
        EXPECT_EQ(fileManagerNormalizePath(once, allowRoot), once) << c.in;
      }
    }
  }
  // A run of 10240 slashes still collapses to a single "/", so long runs of separators are handled
  // without a length limit. With "x/" appended and the root refused, the result is "/x".
  EXPECT_EQ(fileManagerNormalizePath(String(std::string(10240, '/')), true), "/");
  EXPECT_EQ(fileManagerNormalizePath(String(std::string(10240, '/') + "x/"), false), "/x");
}

// A safe name trims outer blanks and turns each character that cannot stand in a name into "_":
// ":", "?", "*", quotes, angle brackets, "|", "/", "\" and control bytes. Each pair of dots also
// becomes one "_". So "..." gives "_." and "...." gives "__". A name that ends up as "." or empty
// is refused as "".
TEST(FileManagerPaths, SafeNamesJoinsParentsAndBaseNames) {
  const struct {
    std::string in;
    const char* out;
  } names[] = {
      {" my:file?.txt ", "my_file_.txt"}, {"../x", "__x"},      {"a..b", "a_b"},
      {"...", "_."},                      {"....", "__"},       {"   ", ""},
      {"a*b?.txt", "a_b_.txt"},           {"C:x", "C_x"},       {"a\tb", "a_b"},
      {"x\r\nSet-Cookie: y", "x__Set-Cookie_ y"},               {std::string("a\0b", 3), "a_b"},
      {"del\x7f", "del_"},                {"<\"|>", "____"},    {"caf\xc3\xa9", "caf\xc3\xa9"},
      {".", ""},                          {" . ", ""},          {"./", "._"},
      {"\x01\x1f", "__"},                 {std::string("x\0", 2), "x_"},
  };
  for (const auto& n : names) {
    const String safe = fileManagerSafeName(String(n.in));
    EXPECT_EQ(safe, n.out) << n.in;
    // The safe name of a safe name is itself, so sanitising twice changes nothing.
    EXPECT_EQ(fileManagerSafeName(safe), safe) << n.in;
  }

  // A path whose every component is its own safe name: what a save makes is listed under it.
  const struct {
    // True only when each component equals its own safe name. "/x..y/z" fails because ".." would
    // become "_", and "/ a" fails because the blank would be trimmed.
    std::string path;
    bool safe;
  } paths[] = {
      {"/", true},           {"/a/b.txt", true},  {"/caf\xc3\xa9/_.", true}, {"/.b/c", true},
      {"/a<b", false},       {"/a>b", false},     {"/a\"b", false},          {"/x/a|b", false},
      {"/a:b/c", false},     {"/a*?", false},     {"/x..y/z", false},        {"/ a", false},
      {"/a /b", false},      {"/a\\b", false},
  };
  for (const auto& p : paths) EXPECT_EQ(fileManagerPathNamesSafe(String(p.path)), p.safe) << p.path;

  // Joining normalises the folder and appends the safe form of the name. It gives "" when either
  // part is refused. "/a /" loses its trailing blank along with the slash, and " ./" trims to "./"
  // and becomes "._".
  EXPECT_EQ(fileManagerJoinPath("/", "x"), "/x");
  EXPECT_EQ(fileManagerJoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(fileManagerJoinPath("/a/../b", "c"), "");
  EXPECT_EQ(fileManagerJoinPath("/a", "..."), "/a/_.");
  EXPECT_EQ(fileManagerJoinPath("/a", " "), "");
  EXPECT_EQ(fileManagerJoinPath("/a", "."), "");
  EXPECT_EQ(fileManagerJoinPath("/a", " ./"), "/a/._");
  EXPECT_EQ(fileManagerJoinPath(String(std::string("/a\0", 3)), "b"), "");
  EXPECT_EQ(fileManagerJoinPath("/a /", "b"), "/a/b");
  // A trailing slash is ignored before the parent is taken. A top-level, relative or empty path
  // has "/" as its parent.
  EXPECT_EQ(fileManagerParentPath("/a/b/"), "/a");
  EXPECT_EQ(fileManagerParentPath("/a"), "/");
  EXPECT_EQ(fileManagerParentPath("a"), "/");
  EXPECT_EQ(fileManagerParentPath(""), "/");
  EXPECT_EQ(fileManagerBaseName("/a/b.txt"), "b.txt");
  EXPECT_EQ(fileManagerBaseName("b"), "b");
}

// Strict UTF-8 refuses truncated, overlong, surrogate and out-of-range sequences. The shown name
// replaces each offending byte with one U+FFFD, so a two-byte truncated tail gives two
// replacements and a three-byte overlong form gives three.
TEST(FileManagerPaths, Utf8IsCheckedStrictlyAndShownWithReplacements) {
  const struct {
    std::string text;
    bool utf8;
    const char* shown;
  } texts[] = {
      {"", true, ""},
      {"plain.txt", true, "plain.txt"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb", true, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb"},
      {"\xff\xfe.txt", false, "\xef\xbf\xbd\xef\xbf\xbd.txt"},
      {"lone \x94", false, "lone \xef\xbf\xbd"},
      {"cut \xe2\x82", false, "cut \xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong \xc0\xaf", false, "overlong \xef\xbf\xbd\xef\xbf\xbd"},
      {"overlong \xe0\x80\xaf", false, "overlong \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate \xed\xa0\x80", false, "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"past U+10FFFF \xf4\x90\x80\x80", false, "past U+10FFFF \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"last \xf4\x8f\xbf\xbf", true, "last \xf4\x8f\xbf\xbf"},
      {"\xed\x9f\xbf", true, "\xed\x9f\xbf"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(fileManagerIsUtf8(String(t.text)), t.utf8) << t.text;
    EXPECT_EQ(fileManagerShownName(String(t.text)), t.shown) << t.text;
    // Whatever the input, the shown name is itself valid UTF-8, so it can be put into JSON or HTML
    // as text.
    EXPECT_TRUE(fileManagerIsUtf8(fileManagerShownName(String(t.text)))) << t.text;
  }

  // The path that reaches an entry as the folder holds it, or none.
  const struct {
    // The entry path is the folder joined with the raw name, kept unsanitised, as long as a later
    // request could name that entry. Characters that a safe name would rewrite, such as "<" or a
    // leading blank, are still reachable. A trailing blank is trimmed by normalisation and a
    // backslash turns into a slash, so such names get "". Control bytes, invalid UTF-8, a colon
    // and an empty name also give "".
    const char* dir;
    std::string name;
    const char* path;
  } entries[] = {
      {"/", "a.txt", "/a.txt"},
      {"/d", "a..b", "/d/a..b"},
      {"/d", "a<b>|*?\".txt", "/d/a<b>|*?\".txt"},
      {"/d", " lead", "/d/ lead"},
      {"/d", "...", "/d/..."},
      {"/d", "trail ", ""},
      {"/d", "x:y", ""},
      {"/d", "back\\slash", ""},
      {"/d", "tab\there", ""},
      {"/d", "\xff\xfe.txt", ""},
      {"/d", "", ""},
  };
  for (const auto& e : entries) {
    EXPECT_EQ(fileManagerEntryPath(e.dir, String(e.name)), e.path) << e.name;
  }
}

// Sizes below 1024 are shown as whole bytes. Below 1048576 they are shown in KB with one decimal,
// so 1048575 still reads "1024.0 KB". From there on they are shown in MB with two decimals.
TEST(FileManagerPaths, SizeTextsAndContentTypes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},           {1023, "1023 B"},     {1024, "1.0 KB"},      {1536, "1.5 KB"},
               {1048575, "1024.0 KB"}, {1048576, "1.00 MB"}, {5242880, "5.00 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(fileManagerByteText(s.bytes), s.text) << s.bytes;
  // The content type is chosen from the last extension only, compared case-insensitively. So
  // "IMAGE.JPG" is a JPEG, ".tar.gz" falls to octet-stream, and so does a name with no extension.
  const struct {
    const char* path;
    const char* type;
  } types[] = {{"/x/IMAGE.JPG", "image/jpeg"},     {"/data.json", "application/json"},
               {"/a.js", "application/javascript"}, {"/a.tar.gz", "application/octet-stream"},
               {"/p.HTM", "text/html"},             {"/l.cfg", "text/plain"},
               {"/i.svg", "image/svg+xml"},         {"/noext", "application/octet-stream"}};
  for (const auto& t : types) EXPECT_EQ(fileManagerMimeType(t.path), t.type) << t.path;
}

// Storage paths, which start with "/", are mapped onto the host folder "sdcard" in the working
// directory.
class FileManagerApiTest : public WebUiTest {
protected:
  static std::string disk(const std::string& storagePath) { return "sdcard" + storagePath; }
  // The search starts at index 7, past the slash that follows "sdcard", so each intermediate
  // folder is made in turn. For "/flags/de.png" the slash at 12 makes "sdcard/flags". The result
  // of mkdir is ignored, so folders that already exist are fine.
  static void put(const std::string& storagePath, const std::string& content) {
    const std::string host = disk(storagePath);
    for (size_t at = host.find('/', 7); at != std::string::npos; at = host.find('/', at + 1))
      mkdir(host.substr(0, at).c_str(), 0755);
    writeHostFile(host, content);
  }
  // lstat is used so that a symbolic link counts as present by itself, whatever it points at.
  static bool exists(const std::string& storagePath) {
    struct stat st;
    return lstat(disk(storagePath).c_str(), &st) == 0;
  }
  static HttpReply list(const std::string& p) { return get("/api/files/list?p=" + urlEncode(p)); }
  // Pulls the message out of a JSON failure body of the form {"ok":false,"error":"..."}.
  static std::string error(const HttpReply& reply) { return textBetween(reply.body, "\"error\":\"", "\"}"); }
};

TEST_F(FileManagerApiTest, ListingsAreValidJsonWithFoldersAndSizes) {
  // The config file is removed first because the exact root listing expected below holds only the
  // entries this test puts there.
  unlink("sdcard/config.json");
  put("/flags/de.png", std::string(1536, 'x'));
  put("/notes.txt", "hi");
  // The newline and 0x01 bytes make a name that normalisation would refuse. The listing must still
  // show it, escaped, with "actionable":false.
  put("/line\nbreak\x01.txt", "x");
  // With no "p" the root is listed, and the root's parent is the root itself.
  const HttpReply root = get("/api/files/list");
  ASSERT_EQ(root.status, 200);
  EXPECT_NE(root.head.find("Cache-Control: no-store, no-cache, must-revalidate, max-age=0"), std::string::npos);
  EXPECT_NE(root.head.find("Content-Type: application/json"), std::string::npos);
  // Sorted by bytes; a name with control bytes is listed as it is, marked as one no request can name.
  EXPECT_EQ(root.body,
            "{\"ok\":true,\"path\":\"/\",\"parent\":\"/\",\"items\":["
            "{\"name\":\"flags\",\"path\":\"/flags\",\"dir\":true,\"size\":0,\"sizeText\":\"Folder\"},"
            "{\"name\":\"line\\nbreak\\u0001.txt\",\"path\":\"/line\\nbreak\\u0001.txt\",\"dir\":false,"
            "\"size\":1,\"sizeText\":\"1 B\",\"actionable\":false},"
            "{\"name\":\"notes.txt\",\"path\":\"/notes.txt\",\"dir\":false,\"size\":2,\"sizeText\":\"2 B\"}]}");
  const HttpReply flags = list("/flags/");
  // The first 45 bytes show that the trailing slash was normalised away and that the parent is
  // "/".
  EXPECT_EQ(flags.body.substr(0, 45), "{\"ok\":true,\"path\":\"/flags\",\"parent\":\"/\",\"item");
  EXPECT_NE(flags.body.find("\"sizeText\":\"1.5 KB\""), std::string::npos);

  const struct {
    std::string p;
    int status;
    const char* error;
  } failures[] = {{"/notes.txt", 404, "Folder not found."},
                  {"/missing", 404, "Folder not found."},
                  {"/flags/../..", 400, "Invalid path."},
                  {"/a/./b", 400, "Invalid path."}};
  // A file or a missing folder is answered 404, while a dot segment is answered 400 before any
  // lookup.
  for (const auto& f : failures) {
    const HttpReply reply = list(f.p);
    EXPECT_EQ(reply.status, f.status) << f.p;
    EXPECT_EQ(reply.body, std::string("{\"ok\":false,\"error\":\"") + f.error + "\"}") << f.p;
  }
  // Percent-encoded dots arrive decoded and are refused the same way.
  EXPECT_EQ(get("/api/files/list?p=/%2e%2e/%2e%2e").status, 400);
}

// The browser edit limit is 65536 bytes: a file of exactly that size reads whole, and one byte
// more is refused with 413. Read errors are plain text, while save errors are JSON. A bare "/" is
// not readable at all.
TEST_F(FileManagerApiTest, ReadAndSaveKeepToTheEditLimitAndReplaceWhole) {
  put("/big.txt", std::string(65536, 'a'));
  put("/bigger.txt", std::string(65537, 'a'));
  EXPECT_EQ(get("/api/files/read?p=/big.txt").body.size(), 65536u);
  const HttpReply tooBig = get("/api/files/read?p=/bigger.txt");
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(tooBig.body, "File is too large for browser editing on the ESP32. Download it instead.");
  EXPECT_EQ(get("/api/files/read?p=/flags").status, 404);
  EXPECT_EQ(get("/api/files/read?p=/").body, "Invalid path");

  EXPECT_EQ(postForm("/api/files/save?p=/big.txt", {{"content", std::string(65536, 'b')}}).body,
            "{\"ok\":true}");
  EXPECT_EQ(readHostFile(disk("/big.txt")), std::string(65536, 'b'));
  const HttpReply over = postForm("/api/files/save?p=/big.txt", {{"content", std::string(65537, 'c')}});
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(error(over), "File is too large for browser editing on this ESP32.");
  EXPECT_EQ(error(postForm("/api/files/save?p=/big.txt", {})), "Missing file content.");
  EXPECT_EQ(error(postForm("/api/files/save?p=/..", {{"content", "x"}})), "Invalid path.");
  // A new folder on the way is made; empty content empties the file; every byte is kept.
  EXPECT_EQ(postForm("/api/files/save", {{"p", "/new/dir/n.txt"}, {"content", ""}}).status, 200);
  EXPECT_EQ(readHostFile(disk("/new/dir/n.txt")), "");
  EXPECT_EQ(postForm("/api/files/save?p=/z.bin", {{"content", std::string("a\0b", 3)}}).status, 200);
  EXPECT_EQ(readHostFile(disk("/z.bin")), std::string("a\0b", 3));
  // A folder where the file must go: refused, the folder untouched.
  mkdir("sdcard/flags", 0755);
  const HttpReply folder = postForm("/api/files/save?p=/flags", {{"content", "x"}});
  EXPECT_EQ(folder.status, 500);
  EXPECT_EQ(error(folder), "Could not open temporary file for writing.");

  // A write the disk refuses (past the file-size limit) leaves the old file whole.
  put("/keep.txt", "old content");
  // The limit is set in a forked child so that it cannot affect the test process. SIGXFSZ is
  // ignored so that the write past 4096 bytes fails with an error instead of killing the child.
  // The child returns 2 if the limit cannot be set, 1 on a wrong answer and 0 on the expected one.
  const int code = runInForkedChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    const HttpReply reply = postForm("/api/files/save?p=/keep.txt", {{"content", std::string(20000, 'n')}});
    return reply.status == 500 && error(reply) == "Could not write the full file." ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  // After the failed save, the old bytes are still whole and no ".tmp-" file remains in the
  // listing.
  EXPECT_EQ(readHostFile(disk("/keep.txt")), "old content");
  EXPECT_EQ(list("/").body.find(".tmp-"), std::string::npos);
}

TEST_F(FileManagerApiTest, DeleteMkdirAndRename) {
  put("/tree/a/b/c.txt", "c");
  put("/tree/d.txt", "d");
  put("/config.json", "{}");
  put("/config.json.bak", "x");
  put("/CONFIG.JSON", "x");
  put("/config-import.json", "x");
  mkdir("outside", 0755);
  writeHostFile("outside/precious.txt", "mine");
  // The link target is resolved from "sdcard/tree", so "../../outside" reaches the host folder
  // made above. This checks that deleting a folder removes a link without following it.
  ASSERT_EQ(symlink("../../outside", "sdcard/tree/link"), 0);

  // The deletes run in order. The protection matches the exact names "/config.json" and
  // "/config-import.json", so a ".bak" copy or an upper-case name can still be deleted. The root
  // is refused, and "/tree" goes with all it holds.
  const struct {
    const char* p;
    int status;
    const char* body;
  } deletes[] = {
      {"/config.json", 403,
       "{\"ok\":false,\"error\":\"This protected system file cannot be deleted from the file manager.\"}"},
      {"/config-import.json", 403,
       "{\"ok\":false,\"error\":\"This protected system file cannot be deleted from the file manager.\"}"},
      {"/", 400, "{\"ok\":false,\"error\":\"Invalid path.\"}"},
      {"/config.json.bak", 200, "{\"ok\":true}"},
      {"/CONFIG.JSON", 200, "{\"ok\":true}"},
      {"/never/was", 404, "{\"ok\":false,\"error\":\"File or folder not found.\"}"},
      {"/tree", 200, "{\"ok\":true}"},
  };
  for (const auto& d : deletes) {
    const HttpReply reply = postForm("/api/files/delete", {{"p", d.p}});
    EXPECT_EQ(reply.status, d.status) << d.p;
    EXPECT_EQ(reply.body, d.body) << d.p;
  }
  EXPECT_TRUE(exists("/config.json") && exists("/config-import.json"));
  EXPECT_FALSE(exists("/tree") || exists("/config.json.bak") || exists("/CONFIG.JSON"));
  // The link went as a link: what it pointed at is still there.
  EXPECT_EQ(readHostFile("outside/precious.txt"), "mine");

  put("/file", "f");
  // The folder name is sanitised, so "a/b" becomes "a_b". Making a folder that already exists
  // answers ok. So does a name already taken by a file, and that file keeps its content.
  EXPECT_EQ(postForm("/api/files/mkdir", {{"dir", "/"}, {"name", "a/b"}}).body, "{\"ok\":true}");
  EXPECT_TRUE(exists("/a_b"));
  EXPECT_EQ(postForm("/api/files/mkdir", {{"dir", "/"}, {"name", "a_b"}}).body, "{\"ok\":true}");
  EXPECT_EQ(postForm("/api/files/mkdir", {{"dir", "/"}, {"name", "file"}}).body, "{\"ok\":true}");
  EXPECT_EQ(readHostFile(disk("/file")), "f");
  EXPECT_EQ(error(postForm("/api/files/mkdir", {{"dir", "/"}, {"name", " "}})), "Invalid folder name.");
  // A refused parent folder is reported with the same message as a refused name.
  EXPECT_EQ(error(postForm("/api/files/mkdir", {{"dir", "/../x"}, {"name", "y"}})), "Invalid folder name.");
  // Creating a folder under a file fails at the disk and is reported with 500.
  const HttpReply under = postForm("/api/files/mkdir", {{"dir", "/file"}, {"name", "sub"}});
  EXPECT_EQ(under.status, 500);
  EXPECT_EQ(error(under), "Could not create folder.");

  put("/a_b/x.txt", "x");
  // Renaming onto a name that is already taken answers 409, including the entry's own name. The
  // new name is sanitised, and the answer carries the path it now has.
  EXPECT_EQ(postForm("/api/files/rename", {{"p", "/a_b/x.txt"}, {"name", "x.txt"}}).status, 409);
  EXPECT_EQ(postForm("/api/files/rename", {{"p", "/a_b/x.txt"}, {"name", "../up:x.txt"}}).body,
            "{\"ok\":true,\"path\":\"/a_b/__up_x.txt\"}");
  EXPECT_EQ(readHostFile(disk("/a_b/__up_x.txt")), "x");
  EXPECT_EQ(error(postForm("/api/files/rename", {{"p", "/"}, {"name", "x"}})), "Invalid rename request.");
  EXPECT_EQ(postForm("/api/files/rename", {{"p", "/a_b"}, {"name", "file"}}).status, 409);
  // A missing source is not looked up first, so the failure surfaces as a 500 from the rename
  // itself.
  const HttpReply missing = postForm("/api/files/rename", {{"p", "/nope"}, {"name", "n"}});
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(error(missing), "Rename failed.");
}

// The quoted filename is an ASCII fallback. A double quote and each byte above 0x7F become "_", so
// "é" gives "__", while blanks stay. The filename* form percent-encodes the UTF-8 bytes, so a
// blank becomes "%20" and a quote "%22".
TEST_F(FileManagerApiTest, DownloadHeadersCarryNoByteOfTheNameThatEndsThem) {
  put("/plain.txt", "hello");
  put("/we\"ird name.json", "{}");
  put("/cr\rlf\n.bin", "x");
  put("/caf\xc3\xa9.png", "p");
  const struct {
    std::string p;
    const char* type;
    const char* disposition;
  } cases[] = {
      {"/plain.txt", "text/plain",
       "attachment; filename=\"plain.txt\"; filename*=UTF-8''plain.txt"},
      {"/we\"ird name.json", "application/json",
       "attachment; filename=\"we_ird name.json\"; filename*=UTF-8''we%22ird%20name.json"},
      {"/caf\xc3\xa9.png", "image/png", "attachment; filename=\"caf__.png\"; filename*=UTF-8''caf%C3%A9.png"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = get("/api/files/download?p=" + urlEncode(c.p));
    ASSERT_EQ(reply.status, 200) << c.p;
    EXPECT_NE(reply.head.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos) << c.p;
    EXPECT_NE(reply.head.find(std::string("Content-Disposition: ") + c.disposition + "\r\n"),
              std::string::npos)
        << reply.head;
    EXPECT_NE(reply.head.find("Cache-Control: no-store\r\n"), std::string::npos);
    // The body must be the stored bytes exactly.
    EXPECT_EQ(reply.body, readHostFile(disk(c.p)));
  }
  EXPECT_EQ(get("/api/files/download?p=/missing").status, 404);
  EXPECT_EQ(get("/api/files/download?p=/missing").body, "File not found");
  EXPECT_EQ(get("/api/files/download?p=/../etc/passwd").body, "Invalid path");
  // A name with CR or LF is refused before it could reach a header at all.
  const HttpReply crlf = get("/api/files/download?p=" + urlEncode("/cr\rlf\n.bin"));
  EXPECT_EQ(crlf.status, 400);
  EXPECT_EQ(crlf.body, FILE_MANAGER_CONTROL_BYTE_ERROR);
  EXPECT_EQ(crlf.head.find("Content-Disposition"), std::string::npos);
}

class FileManagerUploadTest : public FileManagerApiTest {
protected:
  // Sends one multipart file part whose file name is "name" and whose content is "bytes".
  static HttpReply upload(const std::string& query, const std::string& name, const std::string& bytes) {
    return postFiles("/api/files/upload" + query, {{name, bytes}});
  }
};

// The folder comes from "dir", and is "/" when it is absent. The file name is sanitised into that
// folder. As the table shows, "extract=Yes" stores "pack.ZIP" unchanged, while "extract=1" on a
// non-zip file is refused. Each refused case must leave nothing on the disk.
TEST_F(FileManagerUploadTest, UploadsLandInTheirFolderUnderSafeNames) {
  const struct {
    std::string query;
    std::string name;
    std::string bytes;
    int status;
    std::string body;
    const char* onDisk;  // storage path that must now hold the bytes, or null
  } cases[] = {
      {"?dir=/notes", "a.txt", "hello", 200, "{\"ok\":true,\"path\":\"/notes/a.txt\",\"bytes\":5}",
       "/notes/a.txt"},
      {"", "time:12.txt", "t", 200, "{\"ok\":true,\"path\":\"/time_12.txt\",\"bytes\":1}", "/time_12.txt"},
      {"?dir=/", "empty.bin", "", 200, "{\"ok\":true,\"path\":\"/empty.bin\",\"bytes\":0}", "/empty.bin"},
      {"?dir=/x&extract=Yes", "pack.ZIP", "PK", 200,
       "{\"ok\":true,\"path\":\"/x/pack.ZIP\",\"bytes\":2}", "/x/pack.ZIP"},
      {"?dir=/a/../b", "a.txt", "x", 500, "{\"ok\":false,\"error\":\"Invalid upload path.\"}", nullptr},
      {"?dir=/", "  ", "x", 500, "{\"ok\":false,\"error\":\"Invalid upload path.\"}", nullptr},
      {"?dir=/&extract=1", "data.bin", "x", 500,
       "{\"ok\":false,\"error\":\"ZIP extraction was selected, but the uploaded file is not a .zip file.\"}",
       nullptr},
  };
  for (const auto& c : cases) {
    const HttpReply reply = upload(c.query, c.name, c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.query << " " << c.name;
    EXPECT_EQ(reply.body, c.body) << c.query << " " << c.name;
    if (c.onDisk) {
      EXPECT_EQ(readHostFile(disk(c.onDisk)), c.bytes) << c.onDisk;
    }
  }
  // No refused case may leave its file, a ".upload_" staging copy, or the folder it named.
  EXPECT_FALSE(exists("/data.bin") || exists("/.upload_data.bin") || exists("/b"));

  // Asked to unpack: the package never stays behind, whatever the outcome.
  const HttpReply zip = upload("?dir=/pkg&extract=yes", "assets.zip", "PK\x05\x06");
  EXPECT_EQ(zip.status, 500);
  EXPECT_EQ(list("/pkg").body.find(".upload_"), std::string::npos);

  // No file part: a failure of its own, not the last upload's answer.
  for (const HttpReply& reply : {post("/api/files/upload", "", "multipart/form-data; boundary=XyZ"),
                                 postForm("/api/files/upload", {{"dir", "/"}})}) {
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "{\"ok\":false,\"error\":\"No file was uploaded.\"}");
  }
}

TEST_F(FileManagerUploadTest, AFailedUploadLeavesTheFileItWouldHaveReplaced) {
  put("/keep.bin", "old bytes");
  mkdir("sdcard/folder.bin", 0755);
  // A folder sitting at the target name makes the upload fail before any bytes are written.
  const HttpReply onFolder = upload("", "folder.bin", "x");
  EXPECT_EQ(onFolder.status, 500);
  EXPECT_EQ(onFolder.body, "{\"ok\":false,\"error\":\"Could not create uploaded file.\"}");

  // As with the save, the file-size limit of 8192 bytes is set only in a forked child. The
  // 30000-byte upload must fail on a chunk write, and the file it would have replaced must stay
  // whole.
  const int code = runInForkedChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    const HttpReply reply = upload("", "keep.bin", std::string(30000, 'n'));
    return reply.status == 500 && reply.body ==
                                      "{\"ok\":false,\"error\":\"Could not write the full upload chunk.\"}"
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readHostFile(disk("/keep.bin")), "old bytes");
  EXPECT_EQ(list("/").body.find(".tmp-"), std::string::npos);
  // And a whole upload replaces it.
  EXPECT_EQ(upload("", "keep.bin", "new").status, 200);
  EXPECT_EQ(readHostFile(disk("/keep.bin")), "new");
}

// Unlike the API replies, the page carries no Cache-Control header. The page must contain the
// element ids listed below, and its sidebar entry for this page must be marked active.
TEST_F(FileManagerApiTest, PageIsServedWithItsClientAndTheActiveSidebarEntry) {
  const HttpReply reply = get("/app/files");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.head.find("Cache-Control"), std::string::npos);
  EXPECT_EQ(textBetween(reply.body, "<h1>", "</h1>"), "&#128193; SD file explorer");
  EXPECT_NE(reply.body.find("<a class='side-link active' href='/app/files'>"), std::string::npos);
  for (const char* id : {"fm-up", "fm-refresh", "fm-new-folder", "fm-upload-open", "fm-details-open",
                         "fm-editor-open", "fm-path", "fm-list", "fm-status", "fm-context", "fm-backdrop"})
    EXPECT_NE(reply.body.find(std::string("id='") + id + "'"), std::string::npos) << id;
}

}  // namespace
