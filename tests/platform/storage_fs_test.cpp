#include <gtest/gtest.h>

#include <Arduino.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

class StorageTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    ASSERT_TRUE(SD.begin());
  }
  static void put(const char* path, const std::string& content) {
    fs::File f = storageOpen(path, "wb");
    ASSERT_TRUE(f) << path;
    EXPECT_EQ(f.write(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
              content.size());
  }
  static std::string get(const char* path) {
    fs::File f = storageOpen(path, "rb");
    return f ? std::string(f.readString().c_str()) : std::string("<missing>");
  }
  static std::vector<std::string> listing(const char* path) {
    std::vector<std::string> names;
    fs::File dir = storageOpen(path, "rb");
    EXPECT_TRUE(dir.isDirectory()) << path;
    while (fs::File entry = dir.openNextFile()) {
      names.push_back(std::string(entry.name()) + (entry.isDirectory() ? "/" : ""));
    }
    return names;
  }
};

TEST_F(StorageTest, RootIsPrivateAndListsInByteOrderWithHiddenEntries) {
  struct stat st;
  ASSERT_EQ(stat("sdcard", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  put("/a.png", "a");
  put("/B.png", "b");
  put("/.hidden", "h");
  ASSERT_TRUE(storageMkdir("/flags"));
  put("/flags/de.png", "png");
  EXPECT_EQ(listing("/"), (std::vector<std::string>{".hidden", "B.png", "a.png", "flags/"}));
  EXPECT_EQ(listing("/flags"), (std::vector<std::string>{"de.png"}));
  ASSERT_EQ(stat("sdcard/a.png", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "stored files may hold secrets";
}

TEST_F(StorageTest, WritesCreateTheirParentFolders) {
  put("/new/dir/file.txt", "hello");
  EXPECT_TRUE(desktopPathIsDirectory("sdcard/new/dir"));
  EXPECT_EQ(readHostFile("sdcard/new/dir/file.txt"), "hello");
  EXPECT_TRUE(storageMkdir("/x/y/z"));
  EXPECT_TRUE(desktopPathIsDirectory("sdcard/x/y/z"));
  EXPECT_TRUE(storageMkdir("/x/y/z")) << "an existing folder is fine";
}

TEST_F(StorageTest, PathSpellingsMapToTheSameHostPath) {
  for (const char* p : {"//config.json", "config.json", "\\config.json", "/config.json"}) {
    EXPECT_EQ(SD.mapPath(p), "sdcard/config.json") << p;
  }
  EXPECT_EQ(SD.mapPath("/"), "sdcard");
  EXPECT_EQ(SD.mapPath(nullptr), "sdcard");
  put("\\lookup\\dmr.txt", "1;TG");
  EXPECT_EQ(get("/lookup/dmr.txt"), "1;TG");
}

TEST_F(StorageTest, PathsLeavingTheRootAreRefusedWithoutTouchingTheHost) {
  writeHostFile("outside.txt", "keep");
  const char* refused[] = {"/../outside.txt", "..", "/a/../../outside.txt", "\\..\\outside.txt",
                           "C:/outside.txt",  "/a:b", "/lookup/../config.json"};
  for (const char* p : refused) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(storageOpen(p, "rb"));
    EXPECT_FALSE(storageOpen(p, "wb"));
    EXPECT_FALSE(storageOpen(p, "ab"));
    EXPECT_FALSE(storageExists(p));
    EXPECT_FALSE(storageMkdir(p));
    EXPECT_FALSE(storageRemove(p));
    EXPECT_FALSE(storageRmdir(p));
    EXPECT_FALSE(storageRename(p, "/moved.txt"));
    EXPECT_FALSE(storageRename("/x", p));
    EXPECT_EQ(SD.mapPath(p), "");
  }
  EXPECT_EQ(readHostFile("outside.txt"), "keep");
  EXPECT_EQ(listing("/"), std::vector<std::string>{}) << "nothing was created below the root";
  EXPECT_FALSE(desktopPathExists("a")) << "nothing was created beside it";
}

TEST_F(StorageTest, OpenFailuresGiveInvalidFiles) {
  fs::File missing = storageOpen("/missing.txt", "rb");
  EXPECT_FALSE(missing);
  uint8_t buf[4];
  EXPECT_EQ(missing.read(), -1);
  EXPECT_EQ(missing.read(buf, 4), 0u);
  EXPECT_EQ(missing.write(buf, 4), 0u);
  EXPECT_EQ(missing.available(), 0);
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_FALSE(missing.seek(0));
  EXPECT_EQ(missing.readString(), "");
  missing.close();
  missing.close();

  ASSERT_TRUE(storageMkdir("/folder"));
  EXPECT_FALSE(storageOpen("/folder", "wb")) << "a folder cannot be opened as a file";
  EXPECT_FALSE(storageOpen("/", "wb"));
  EXPECT_FALSE(storageOpen("/x.txt", "zz")) << "unknown mode";
  put("/plain.txt", "p");
  EXPECT_FALSE(storageOpen("/plain.txt/inner.txt", "wb")) << "a file where a folder must go";
}

TEST_F(StorageTest, RemoveAndRmdir) {
  EXPECT_TRUE(storageRemove("/missing.txt"));
  put("/full/file.txt", "x");
  EXPECT_FALSE(SD.remove("/full")) << "a folder that is not empty stays";
  EXPECT_FALSE(storageRmdir("/full"));
  EXPECT_EQ(get("/full/file.txt"), "x");
  EXPECT_TRUE(storageRemove("/full/file.txt"));
  EXPECT_TRUE(storageRmdir("/full"));
  EXPECT_FALSE(storageExists("/full"));
  EXPECT_FALSE(storageRemove("/")) << "the storage itself is never removed";
  EXPECT_TRUE(desktopPathIsDirectory("sdcard"));
}

TEST_F(StorageTest, RenameNeverReplaces) {
  put("/a.txt", "A");
  put("/b.txt", "B");
  EXPECT_FALSE(storageRename("/a.txt", "/b.txt"));
  EXPECT_EQ(get("/a.txt"), "A");
  EXPECT_EQ(get("/b.txt"), "B");

  ASSERT_TRUE(storageMkdir("/dir"));
  EXPECT_FALSE(storageRename("/a.txt", "/dir")) << "onto a folder";
  EXPECT_EQ(get("/a.txt"), "A");
  EXPECT_TRUE(storageExists("/dir"));

  EXPECT_TRUE(storageRename("/a.txt", "/moved/deep/a.txt")) << "target folders are created";
  EXPECT_EQ(get("/moved/deep/a.txt"), "A");
  EXPECT_FALSE(storageExists("/a.txt"));
  EXPECT_FALSE(storageRename("/gone.txt", "/c.txt"));
  EXPECT_FALSE(storageExists("/c.txt"));
}

TEST_F(StorageTest, LinksBelowTheRootAreNeverFollowed) {
  ASSERT_TRUE(desktopCreateDirs("outside"));
  writeHostFile("outside/secret.txt", "outside data");
  ASSERT_EQ(symlink(at("outside").c_str(), "sdcard/dirlink"), 0);
  ASSERT_EQ(symlink(at("outside/secret.txt").c_str(), "sdcard/filelink"), 0);

  // Listed as plain entries without content.
  EXPECT_EQ(listing("/"), (std::vector<std::string>{"dirlink", "filelink"}));
  fs::File root = storageOpen("/", "rb");
  fs::File entry = root.openNextFile();
  EXPECT_FALSE(entry.isDirectory());
  EXPECT_EQ(entry.size(), 0u);
  EXPECT_EQ(entry.readString(), "");

  EXPECT_FALSE(storageOpen("/filelink", "rb"));
  EXPECT_FALSE(storageOpen("/filelink", "wb"));
  EXPECT_FALSE(storageOpen("/filelink", "ab"));
  EXPECT_FALSE(storageOpen("/dirlink/secret.txt", "rb"));
  EXPECT_FALSE(storageOpen("/dirlink/new.txt", "wb"));
  EXPECT_FALSE(storageExists("/dirlink/secret.txt"));
  EXPECT_FALSE(storageMkdir("/dirlink/sub"));
  EXPECT_FALSE(SD.remove("/dirlink/secret.txt"));
  EXPECT_FALSE(storageRename("/dirlink/secret.txt", "/stolen.txt"));

  // Removing a link removes the link itself, never what it points to.
  EXPECT_TRUE(storageRemove("/dirlink"));
  EXPECT_TRUE(storageRemove("/filelink"));
  EXPECT_EQ(readHostFile("outside/secret.txt"), "outside data");
  EXPECT_FALSE(desktopPathExists("outside/new.txt"));
  EXPECT_FALSE(desktopPathExists("outside/sub"));
  EXPECT_EQ(listing("/"), std::vector<std::string>{});
}

TEST_F(StorageTest, FileReadingWritingAndPositions) {
  put("/log.txt", "line1\nline2");
  {
    fs::File f = storageOpen("/log.txt", "ab");
    f.print("\nline3");
  }
  fs::File f = storageOpen("/log.txt", "rb");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f.isDirectory());
  EXPECT_STREQ(f.name(), "log.txt");
  EXPECT_EQ(f.size(), 17u);
  EXPECT_EQ(f.readStringUntil('\n'), "line1");
  EXPECT_EQ(f.available(), 11);
  EXPECT_EQ(f.readStringUntil('#'), "line2\nline3") << "no terminator: the whole rest";
  EXPECT_EQ(f.read(), -1);
  EXPECT_TRUE(f.seek(6));
  EXPECT_EQ(f.read(), 'l');
  EXPECT_EQ(f.readString(), "ine2\nline3");

  fs::File other;
  other = std::move(f);
  EXPECT_TRUE(other);
  EXPECT_FALSE(f) << "moved-from files are closed";
  EXPECT_TRUE(other.seek(0));
  char buf[5];
  EXPECT_EQ(other.readBytes(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "line1");
}

TEST(HostHelpers, BaseNamesAndFolders) {
  struct Case {
    const char* path;
    const char* base;
  };
  const Case cases[] = {{"sdcard/lookup/dmr.txt", "dmr.txt"}, {"a\\b\\c.png", "c.png"},
                        {"dir/", "dir"},                      {"/", "/"},
                        {"plain", "plain"},                   {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(desktopBaseName(c.path), c.base) << c.path;
  EXPECT_EQ(desktopNormalizePath("a\\b/c"), "a/b/c");
  EXPECT_TRUE(desktopListDirectory("/nonexistent-folder-here").empty());
  EXPECT_TRUE(desktopCreateParentDirs("no-slash.txt"));
  EXPECT_TRUE(desktopMkdirOne(""));
}

class HostFileTest : public TempWorkingDir {};

TEST_F(HostFileTest, ReadWholeFileAndListDirectory) {
  bool ok = true;
  EXPECT_EQ(desktopReadWholeFile("missing.json", &ok), "");
  EXPECT_FALSE(ok);
  writeHostFile("config.json", std::string("{\0}", 3));
  EXPECT_EQ(desktopReadWholeFile("config.json", &ok), std::string("{\0}", 3));
  EXPECT_TRUE(ok);
  ASSERT_TRUE(desktopCreateDirs("w/x/y"));
  writeHostFile("w/Z", "");
  writeHostFile("w/.a", "");
  EXPECT_EQ(desktopListDirectory("w/"), (std::vector<std::string>{"w/.a", "w/Z", "w/x"}));
  EXPECT_FALSE(desktopRemovePath("w/x")) << "not empty";
  EXPECT_TRUE(desktopRemovePath("w/x/y"));
  EXPECT_TRUE(desktopRemovePath("w/never-there"));
}

}  // namespace
