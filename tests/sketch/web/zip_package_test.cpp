// The ZIP extractor's name rules and its entry checks on hand-made packages;
// whole packages against a standard tool are in tests/web/zip_extract_test.py.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "web/zip_package.h"
#include "web_ui_fixture.h"

namespace {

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
      {"x..y", "/dest/x_y", nullptr, false},
      {"../evil.txt", nullptr, "ZIP entry tries to leave the destination folder: ../evil.txt", false},
      {"a/../../b", nullptr, "ZIP entry tries to leave the destination folder: a/../../b", false},
      {"a\\..\\b", nullptr, "ZIP entry tries to leave the destination folder: a\\..\\b", false},
      {"/etc/x", nullptr, "ZIP entry uses an unsafe path: /etc/x", false},
      {"\\x", nullptr, "ZIP entry uses an unsafe path: \\x", false},
      {"C:x", nullptr, "ZIP entry uses an unsafe path: C:x", false},
      {"a\tb", nullptr, "ZIP entry uses an unsafe path: a\tb", false},
      {"a\nb", nullptr, "ZIP entry uses an unsafe path: a\nb", false},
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
  EXPECT_FALSE(fileManagerZipTargetPath("/a/../b", "x", path, isDir, err));
  EXPECT_EQ(err, "Invalid destination folder.");
  EXPECT_TRUE(fileManagerZipTargetPath("/", "x", path, isDir, err));
  EXPECT_EQ(path, "/x");
}

TEST(ZipNames, MacosDebrisIsSkippedInAnyCase) {
  for (const char* skipped : {"__MACOSX/._a", "__macosx/x/y", ".DS_Store", "sub/.ds_store", "a\\.DS_STORE"})
    EXPECT_TRUE(fileManagerZipShouldSkip(skipped)) << skipped;
  for (const char* kept : {"ds_store", "x/__MACOSX/y", "a.DS_Store", "__MACOSX"})
    EXPECT_FALSE(fileManagerZipShouldSkip(kept)) << kept;
}

class ZipPackageTest : public WebUiTest {};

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
  EXPECT_FALSE(fileManagerZipPrepareOutput("/a/taken", out, err));
  EXPECT_EQ(err, "A folder already exists where ZIP wants to write /a/taken.");
  EXPECT_FALSE(fileManagerZipPrepareOutput("/a/link", out, err));
  EXPECT_EQ(err, "Could not create extracted file /a/link.");
}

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
  }
  uint16_t files, dirs;
  uint32_t bytes;
  String err;
  EXPECT_FALSE(fileManagerExtractZipPackage("/missing.zip", "/out", files, dirs, bytes, err));
  EXPECT_EQ(err, "Uploaded ZIP file could not be opened.");
  struct stat st;
  EXPECT_NE(stat("sdcard/out", &st), 0);  // nothing made for a package refused whole
}

}  // namespace
