// The ZIP extractor's name rules and its entry checks on hand-made packages;
// whole packages against a standard tool are in tests/web/zip_extract_test.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>

#include "web/zip_package.h"
#include "web_ui_fixture.h"

namespace {

// What an extraction ended with.
struct Outcome {
  bool ok = false;
  uint16_t files = 0;
  uint16_t dirs = 0;
  uint32_t bytes = 0;
  String err;
  int steps = 0;  // calls of step() it took; 1 for the whole run

  // Comparison leaves out steps, so a stepped run and a whole run count as equal when only their
  // number of calls differs.
  bool operator==(const Outcome& o) const {
    return ok == o.ok && files == o.files && dirs == o.dirs && bytes == o.bytes && err == o.err;
  }
};

// Lets gtest print both outcomes when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.ok ? "ok" : "failed") << " files=" << o.files << " dirs=" << o.dirs << " bytes=" << o.bytes
             << " err='" << o.err.c_str() << "'";
}

// The one-call extractor returns success and hands back its counts and error through the reference
// parameters.
Outcome extractWhole(const String& zipPath, const String& destDir) {
  Outcome o;
  o.ok = fileManagerExtractZipPackage(zipPath, destDir, o.files, o.dirs, o.bytes, o.err);
  o.steps = 1;
  return o;
}

// The job as the main cycle runs it, with a budget of one piece per step.
Outcome extractInPieces(const String& zipPath, const String& destDir) {
  // step returns true once the job is done. finished() must be false before every step and true
  // after the last, and the 100000 cap keeps a job that never ends from hanging the run.
  ZipExtraction job;
  job.start(zipPath, destDir);
  Outcome o;
  do {
    ++o.steps;
    EXPECT_FALSE(job.finished());
  } while (!job.step(0) && o.steps < 100000);
  EXPECT_TRUE(job.finished());
  o.ok = job.succeeded();
  o.files = job.files();
  o.dirs = job.dirs();
  o.bytes = job.bytes();
  o.err = job.error();
  return o;
}

// Every file and folder below a host folder, with the files' bytes.
std::map<std::string, std::string> treeOf(const std::string& top) {
  // Errors end the walk instead of throwing, so a missing folder gives an empty map. Keys are
  // paths relative to top, and folders map to "<dir>".
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), top).string();
    tree[rel] = it->is_directory() ? std::string("<dir>") : readHostFile(it->path().string());
  }
  return tree;
}

// Names are mapped below /dest: backslashes become slashes, "." and empty parts drop, * and ?
// become _, spaces around parts are trimmed, and a trailing slash marks a folder. ".." inside a
// name part becomes _, as x..y gives x_y. Refused are names that leave the folder, absolute or
// drive-letter paths, control characters and DEL, names that reduce to nothing, and invalid UTF-8.
TEST(ZipNames, EveryEntryLandsInsideTheFolderOrIsRefused) {
  const struct {
    std::string name;
    const char* path;   // null: refused with `error`
    const char* error;
    bool isDir;
  } cases[] = {
      {"a.txt", "/dest/a.txt", nullptr, false},
      {"sub/dir/", "/dest/sub/dir", nullptr, true},
      {"sub\\dir\\f.txt", "/dest/sub/dir/f.txt", nullptr, false},
      {"a/./b//c.txt", "/dest/a/b/c.txt", nullptr, false},
      {"a*b?.txt", "/dest/a_b_.txt", nullptr, false},
      {" spaced / name.txt ", "/dest/spaced/name.txt", nullptr, false},
      {"caf\xc3\xa9.txt", "/dest/caf\xc3\xa9.txt", nullptr, false},
      {"\xc3\x84/\xf0\x9f\x93\xbb.txt", "/dest/\xc3\x84/\xf0\x9f\x93\xbb.txt", nullptr, false},
      // Not UTF-8: refused, the name shown as the file-manager list shows it.
      {"\x8e.txt", nullptr, "ZIP entry has an invalid name: \xef\xbf\xbd.txt", false},
      {"\xff\xfe.txt", nullptr, "ZIP entry has an invalid name: \xef\xbf\xbd\xef\xbf\xbd.txt", false},
      {"sub\x80/x.txt", nullptr, "ZIP entry has an invalid name: sub\xef\xbf\xbd/x.txt", false},
      {"ok/d\xc3/", nullptr, "ZIP entry has an invalid name: ok/d\xef\xbf\xbd/", true},
      {"\xc0\xaf.txt", nullptr, "ZIP entry has an invalid name: \xef\xbf\xbd\xef\xbf\xbd.txt", false},
      {"\xed\xa0\x80.txt", nullptr, "ZIP entry has an invalid name: \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt", false},
      {"hi\x80\xff.txt", nullptr, "ZIP entry has an invalid name: hi\xef\xbf\xbd\xef\xbf\xbd.txt", false},
      {"../\x8e", nullptr, "ZIP entry tries to leave the destination folder: ../\xef\xbf\xbd", false},
      {"/\x8e", nullptr, "ZIP entry uses an unsafe path: /\xef\xbf\xbd", false},
      {"x..y", "/dest/x_y", nullptr, false},
      {"../evil.txt", nullptr, "ZIP entry tries to leave the destination folder: ../evil.txt", false},
      {"a/../../b", nullptr, "ZIP entry tries to leave the destination folder: a/../../b", false},
      {"a\\..\\b", nullptr, "ZIP entry tries to leave the destination folder: a\\..\\b", false},
      {"/etc/x", nullptr, "ZIP entry uses an unsafe path: /etc/x", false},
      {"\\x", nullptr, "ZIP entry uses an unsafe path: \\x", false},
      {"C:x", nullptr, "ZIP entry uses an unsafe path: C:x", false},
      {"a\tb", nullptr, "ZIP entry uses an unsafe path: a\tb", false},
      {"a\nb", nullptr, "ZIP entry uses an unsafe path: a\nb", false},
      {"a\x01" "b", nullptr, "ZIP entry uses an unsafe path: a\x01" "b", false},
      {"a\x1f" "b", nullptr, "ZIP entry uses an unsafe path: a\x1f" "b", false},
      {"del\x7f.txt", nullptr, "ZIP entry uses an unsafe path: del\x7f.txt", false},
      {"sub/del\x7f/", nullptr, "ZIP entry uses an unsafe path: sub/del\x7f/", true},
      {"./", nullptr, "ZIP entry has an empty path.", true},
      {"a/ /", "/dest/a", nullptr, true},
  };
  for (const auto& c : cases) {
    String path;
    String err;
    bool isDir = false;
    const bool ok = fileManagerZipTargetPath("/dest", String(c.name), path, isDir, err);
    EXPECT_EQ(ok, c.path != nullptr) << c.name;
    if (c.path) {
      EXPECT_EQ(path, c.path) << c.name;
      EXPECT_EQ(isDir, c.isDir) << c.name;
    } else {
      EXPECT_EQ(err, c.error) << c.name;
    }
  }
  String path, err;
  bool isDir = false;
  // The destination must be clean too, so ".." in it is refused. A destination of "/" gives "/x"
  // with no doubled slash.
  EXPECT_FALSE(fileManagerZipTargetPath("/a/../b", "x", path, isDir, err));
  EXPECT_EQ(err, "Invalid destination folder.");
  EXPECT_TRUE(fileManagerZipTargetPath("/", "x", path, isDir, err));
  EXPECT_EQ(path, "/x");
}

// Skipped are anything under a top-level __MACOSX folder and a .DS_Store file at any depth,
// compared without case, with backslash counting as a separator. __MACOSX nested, alone, or
// "ds_store" and "a.DS_Store" are kept.
TEST(ZipNames, MacosDebrisIsSkippedInAnyCase) {
  for (const char* skipped : {"__MACOSX/._a", "__macosx/x/y", ".DS_Store", "sub/.ds_store", "a\\.DS_STORE"})
    EXPECT_TRUE(fileManagerZipShouldSkip(skipped)) << skipped;
  for (const char* kept : {"ds_store", "x/__MACOSX/y", "a.DS_Store", "__MACOSX"})
    EXPECT_FALSE(fileManagerZipShouldSkip(kept)) << kept;
}

class ZipPackageTest : public WebUiTest {};

// Missing folders are made one level at a time. A plain file or a symlink on the way stops
// creation, and the error names that part.
TEST_F(ZipPackageTest, FoldersAreMadeStepByStepAndAFileInTheWayStopsThem) {
  String err;
  EXPECT_TRUE(fileManagerEnsureDirectory("/a/b/c", err));
  EXPECT_TRUE(fileManagerPathIsDirectory("/a/b/c"));
  writeHostFile("sdcard/a/file", "x");
  EXPECT_FALSE(fileManagerEnsureDirectory("/a/file/d", err));
  EXPECT_EQ(err, "A file blocks ZIP folder /a/file.");
  EXPECT_FALSE(fileManagerEnsureDirectory("/a/../b", err));
  EXPECT_EQ(err, "Invalid folder path in ZIP.");
  ASSERT_EQ(symlink("/tmp", "sdcard/a/link"), 0);
  EXPECT_FALSE(fileManagerEnsureDirectory("/a/link/x", err));
  EXPECT_EQ(err, "A file blocks ZIP folder /a/link.");

  // Where an entry's file must go, a folder stops the package; a link is never written through.
  mkdir("sdcard/a/taken", 0755);
  fs::File out;
  // An existing folder at the output path is refused by name, and the symlink is not followed to
  // write a file elsewhere.
  EXPECT_FALSE(fileManagerZipPrepareOutput("/a/taken", out, err));
  EXPECT_EQ(err, "A folder already exists where ZIP wants to write /a/taken.");
  EXPECT_FALSE(fileManagerZipPrepareOutput("/a/link", out, err));
  EXPECT_EQ(err, "Could not create extracted file /a/link.");
}

// Each case is a whole-package refusal. The counts start at 9 so the check that they sum to zero
// shows they are reset on failure, and the stepped job must give the same outcome in exactly one
// step.
TEST_F(ZipPackageTest, PackagesTooSmallMissingOrWithoutAnEndRecord) {
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {std::string(21, 'x'), "Uploaded ZIP file is too small."},
      {std::string(4000, 'x'), "ZIP end directory was not found."},
      // Split over two disks.
      {std::string("PK\x05\x06\x01\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 22),
       "Multi-part ZIP files are not supported."},
      // A directory said to run past the end of the package.
      {std::string("PK\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x2e\x00\x00\x00\x10\x00\x00\x00\x00\x00", 22),
       "ZIP central directory is invalid."},
  };
  for (const auto& c : cases) {
    writeHostFile("sdcard/p.zip", c.bytes);
    uint16_t files = 9, dirs = 9;
    uint32_t bytes = 9;
    String err;
    EXPECT_FALSE(fileManagerExtractZipPackage("/p.zip", "/out", files, dirs, bytes, err));
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(files + dirs + bytes, 0u);
    // Refused as a whole in the job's first piece.
    const Outcome stepped = extractInPieces("/p.zip", "/out");
    EXPECT_EQ(stepped, extractWhole("/p.zip", "/out")) << c.error;
    EXPECT_EQ(stepped.steps, 1) << c.error;
  }
  // A missing package fails at opening, and none of these refusals creates the output folder.
  EXPECT_EQ(extractInPieces("/missing.zip", "/out").err, "Uploaded ZIP file could not be opened.");
  uint16_t files, dirs;
  uint32_t bytes;
  String err;
  EXPECT_FALSE(fileManagerExtractZipPackage("/missing.zip", "/out", files, dirs, bytes, err));
  EXPECT_EQ(err, "Uploaded ZIP file could not be opened.");
  struct stat st;
  EXPECT_NE(stat("sdcard/out", &st), 0);  // nothing made for a package refused whole
}

// Every package of the fixture set, unpacked whole and then by a job stepped a
// piece at a time: the same outcome, counts, message and files.
TEST_F(ZipPackageTest, AJobSteppedPieceByPieceEndsAsTheWholeRun) {
  // The fixture packages are written into sdcard/pkg by the Python script, with the source folder
  // and interpreter taken from build definitions.
  const std::string maker = std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/zip/make_zip_fixtures.py";
  ASSERT_EQ(std::system(("'" + std::string(QUORREL_PYTHON) + "' '" + maker + "' sdcard/pkg").c_str()), 0);
  // Fixtures whose entries are all in place afterwards, and the fewest pieces
  // each must take: a piece never copies more than 32 KiB of an entry.
  const std::map<std::string, int> fewestPieces = {
      {"stored", 4}, {"deflated", 1 + 1048576 / 32768}, {"folders", 4}, {"entries_512", 513},
      {"bomb", 17 * 1048576 / 32768}};
  // As a worked minimum, deflated holds 1048576 bytes in one entry, which at 32768 per piece is 32
  // pieces plus one more. bomb gives 17 × 32 = 544.
  int fixtures = 0;
  for (const auto& file : std::filesystem::directory_iterator("sdcard/pkg")) {
    const std::string name = file.path().filename().string();
    const String package = String("/pkg/") + name.c_str();
    ++fixtures;
    const Outcome whole = extractWhole(package, "/out");
    const auto wholeTree = treeOf("sdcard/out");
    std::filesystem::remove_all("sdcard/out");
    const Outcome stepped = extractInPieces(package, "/out");
    EXPECT_EQ(stepped, whole) << name;
    EXPECT_EQ(treeOf("sdcard/out"), wholeTree) << name;
    std::filesystem::remove_all("sdcard/out");
    // The fixture key is the file name without its four-character ".zip" suffix. Fixtures not in
    // the map get no piece minimum.
    const auto fewest = fewestPieces.find(name.substr(0, name.size() - 4));
    if (fewest != fewestPieces.end()) {
      EXPECT_GE(stepped.steps, fewest->second) << name;
    }
    if (name == "deflated.zip") {
      EXPECT_TRUE(stepped.ok);
      EXPECT_EQ(stepped.bytes, 1048576u + 800u);
    }
    // The failing entry's error names its output path under /out.
    if (name == "wrong_crc.zip") {
      EXPECT_EQ(stepped.err, "CRC check failed for /out/keep.txt.");
    }
  }
  // At least 20 packages must have been made, so an empty fixture folder cannot pass the loop
  // without checking anything.
  EXPECT_GE(fixtures, 20);
  // No temporary file of an entry stays behind, and the packages are as they were.
  EXPECT_EQ(treeOf("sdcard/out").size(), 0u);
  // Any name holding ".tmp-" left on the card would be an entry's temporary file that was never
  // removed.
  for (const auto& entry : treeOf("sdcard"))
    EXPECT_EQ(entry.first.find(".tmp-"), std::string::npos) << entry.first;
}

// An entry named in no UTF-8 stops the package where it stands: the entry
// before it stays, nothing of it or after it is written, whole or in pieces.
TEST_F(ZipPackageTest, AnEntryNamedInNoUtf8StopsThePackageAtItself) {
  // Only these four fixtures are generated here.
  const std::string maker = std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/zip/make_zip_fixtures.py";
  ASSERT_EQ(std::system(("'" + std::string(QUORREL_PYTHON) + "' '" + maker +
                         "' sdcard/pkg name_cp437 name_not_utf8_flagged name_not_utf8_folder name_utf8")
                            .c_str()),
            0);
  const struct {
    const char* fixture;
    const char* error;  // null: unpacked
    std::map<std::string, std::string> tree;
  } cases[] = {
      {"name_cp437", "ZIP entry has an invalid name: \xef\xbf\xbd.txt", {{"kept.txt", "kept\n"}}},
      {"name_not_utf8_flagged",
       "ZIP entry has an invalid name: \xef\xbf\xbd\xef\xbf\xbd.txt",
       {{"kept.txt", "kept\n"}}},
      {"name_not_utf8_folder", "ZIP entry has an invalid name: sub\xef\xbf\xbd/x.txt", {{"kept.txt", "kept\n"}}},
      {"name_utf8", nullptr, {{"\xc3\x84.txt", "umlaut\n"}, {"\xc3\x84", "<dir>"}, {"\xc3\x84/\xc3\xa9.txt", "e\n"}}},
  };
  // Each fixture is unpacked whole and then stepped, with /out cleared between runs. A refused
  // package still counts the one entry written before the bad name, while name_utf8 counts two
  // files plus its folder.
  for (const auto& c : cases) {
    const String package = String("/pkg/") + c.fixture + ".zip";
    for (const bool whole : {true, false}) {
      const Outcome o = whole ? extractWhole(package, "/out") : extractInPieces(package, "/out");
      EXPECT_EQ(o.ok, c.error == nullptr) << c.fixture;
      EXPECT_EQ(o.err, c.error ? c.error : "") << c.fixture;
      EXPECT_EQ(o.files, c.error ? 1 : 2) << c.fixture;
      EXPECT_EQ(treeOf("sdcard/out"), c.tree) << c.fixture;
      std::filesystem::remove_all("sdcard/out");
    }
  }
}

// The job is dropped after five steps while still in its first entry. Leaving the block destroys
// it, and /out must then hold nothing, neither a temporary file nor a partly written entry.
TEST_F(ZipPackageTest, AJobLeftUnfinishedLeavesNoTemporaryFile) {
  const std::string maker = std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/zip/make_zip_fixtures.py";
  ASSERT_EQ(std::system(("'" + std::string(QUORREL_PYTHON) + "' '" + maker + "' sdcard/pkg deflated").c_str()), 0);
  {
    ZipExtraction job;
    job.start("/pkg/deflated.zip", "/out");
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(job.step(0));  // inside the first entry
    EXPECT_FALSE(job.succeeded());
  }
  const auto tree = treeOf("sdcard/out");
  EXPECT_EQ(tree.size(), 0u) << (tree.empty() ? "" : tree.begin()->first);
}

}  // namespace
