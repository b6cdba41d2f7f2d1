/*
 * Tests the desktop storage behind SD, kept in an sdcard folder of the working folder, and the
 * host file helpers. Storage paths are split into components and refused when they leave the root,
 * hold a NUL or a colon, or pass through a link. Replacements write a hidden temporary beside the
 * target, move it into place only on commit, and otherwise remove it and any folders made for it;
 * mounting clears temporaries of processes that are gone. Misses are remembered until the storage
 * generation changes, and host reads take only plain files up to a cap.
 */
#include <gtest/gtest.h>

#include <Arduino.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forked_child.h"
#include "host_files.h"
#include "host_paths.h"
#include "temp_dir.h"

namespace {

// Entry names of a host folder, in byte order (temporary files show here).
std::vector<std::string> hostNames(const std::string& dir) {
  std::vector<std::string> names;
  // Entries come back as paths, so only the base name is kept for comparison with bare file names.
  for (const std::string& entry : desktopListDirectory(dir)) names.push_back(desktopBaseName(entry));
  return names;
}

// The pid of a child that has ended and been reaped: no process has it (until the
// system hands it out again, which takes a full turn of pids).
pid_t goneProcessPid() {
  pid_t pid = forkWithWorkersJoined();
  // _exit skips the exit handlers and stdio flushing that belong to the parent.
  if (pid == 0) _exit(0);
  // A failed fork gives -1, which the caller's check for a positive pid rejects.
  if (pid < 0) return -1;
  int status = 0;
  // An interrupted wait is retried: returning before the reap would leave the pid held by a
  // zombie, and kill(pid, 0) would still succeed on it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return pid;
}

class StorageTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    // Every test works on mounted storage; the tests below then inspect its sdcard folder directly
    // on the host.
    ASSERT_TRUE(SD.begin());
  }
  static void put(const char* path, const std::string& content) {
    fs::File f = storageOpen(path, "wb");
    // A failed assert here ends only this helper; the calling test goes on and reports its own
    // mismatches.
    ASSERT_TRUE(f) << path;
    EXPECT_EQ(f.write(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
              content.size());
  }
  static std::string get(const char* path) {
    fs::File f = storageOpen(path, "rb");
    // The "<missing>" marker keeps an absent file apart from an empty one, which reads as "".
    return f ? std::string(f.readString().c_str()) : std::string("<missing>");
  }
  static std::vector<std::string> listing(const char* path) {
    std::vector<std::string> names;
    fs::File dir = storageOpen(path, "rb");
    // Opening the root or a folder for reading gives a handle whose entries openNextFile walks,
    // ending with an invalid file.
    EXPECT_TRUE(dir.isDirectory()) << path;
    while (fs::File entry = dir.openNextFile()) {
      // Folders get a trailing slash so expectations can tell them from files.
      names.push_back(std::string(entry.name()) + (entry.isDirectory() ? "/" : ""));
    }
    return names;
  }
};

TEST_F(StorageTest, RootIsPrivateAndListsInByteOrderWithHiddenEntries) {
  struct stat st;
  ASSERT_EQ(stat("sdcard", &st), 0);
  // Only the permission bits are compared: the root is owner-only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  put("/a.png", "a");
  put("/B.png", "b");
  put("/.hidden", "h");
  ASSERT_TRUE(storageMkdir("/flags"));
  put("/flags/de.png", "png");
  // Byte order puts '.' (0x2E) before 'B' (0x42) before 'a' (0x61) before 'f', so upper and lower
  // case are not grouped together.
  EXPECT_EQ(listing("/"), (std::vector<std::string>{".hidden", "B.png", "a.png", "flags/"}));
  EXPECT_EQ(listing("/flags"), (std::vector<std::string>{"de.png"}));
  ASSERT_EQ(stat("sdcard/a.png", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "stored files may hold secrets";
}

TEST_F(StorageTest, WritesCreateTheirParentFolders) {
  put("/new/dir/file.txt", "hello");
  // Write mode creates every missing folder of the path, here new and new/dir.
  EXPECT_TRUE(desktopPathIsDirectory("sdcard/new/dir"));
  EXPECT_EQ(readHostFile("sdcard/new/dir/file.txt"), "hello");
  EXPECT_TRUE(storageMkdir("/x/y/z"));
  EXPECT_TRUE(desktopPathIsDirectory("sdcard/x/y/z"));
  EXPECT_TRUE(storageMkdir("/x/y/z")) << "an existing folder is fine";
}

TEST_F(StorageTest, PathSpellingsMapToTheSameHostPath) {
  for (const char* p : {"//config.json", "config.json", "\\config.json", "/config.json"}) {
    // Repeated leading slashes, a missing slash and a backslash all reduce to the one host path.
    EXPECT_EQ(SD.mapPath(p), "sdcard/config.json") << p;
  }
  EXPECT_EQ(SD.mapPath("/"), "sdcard");
  // A null path and "/" both name the root itself.
  EXPECT_EQ(SD.mapPath(nullptr), "sdcard");
  put("\\lookup\\dmr.txt", "1;TG");
  // Backslash separators are stored as folders, so the file reads back through the slash spelling.
  EXPECT_EQ(get("/lookup/dmr.txt"), "1;TG");
}

TEST_F(StorageTest, PathsLeavingTheRootAreRefusedWithoutTouchingTheHost) {
  writeHostFile("outside.txt", "keep");
  // Even "/lookup/../config.json", which would stay inside the root, is refused: any ".."
  // component is, as are drive-style and colon names.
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
    // Rename is refused whichever side holds the bad path.
    EXPECT_FALSE(storageRename("/x", p));
    // mapPath returns an empty string for each refused path.
    EXPECT_EQ(SD.mapPath(p), "");
  }
  EXPECT_EQ(readHostFile("outside.txt"), "keep");
  // For instance, "/a/../../outside.txt" made no folder "a", neither in the root nor in the
  // working folder.
  EXPECT_EQ(listing("/"), std::vector<std::string>{}) << "nothing was created below the root";
  EXPECT_FALSE(desktopPathExists("a")) << "nothing was created beside it";
}

TEST_F(StorageTest, PathsHoldingANulAreRefusedAndTheNameBeforeItStaysUntouched) {
  put("/v.txt", "keep");
  put("/other.txt", "other");
  ASSERT_TRUE(storageMkdir("/dir"));
  // Each would reach the file or folder named by the part before the NUL if the
  // host call were handed the text.
  const std::string refused[] = {std::string("/v.txt\0", 7), std::string("/v.txt\0zz", 9),
                                 std::string("/dir\0/x", 7), std::string("/dir/\0", 6)};
  for (const std::string& text : refused) {
    // String is built from the std::string, so it holds the whole text, the NUL and what follows
    // included.
    const String p(text);
    // The trace prints the part before the NUL, a marker, then the rest, since the raw text would
    // stop at the NUL.
    SCOPED_TRACE(std::string(text.c_str()) + "<NUL>" + text.substr(text.find('\0') + 1));
    for (const char* mode : {"rb", "r+", "wb", "ab"}) EXPECT_FALSE(storageOpen(p, mode)) << mode;
    EXPECT_FALSE(SD.open(p));
    EXPECT_FALSE(storageExists(p));
    EXPECT_FALSE(storageMkdir(p));
    EXPECT_FALSE(storageRemove(p));
    EXPECT_FALSE(SD.remove(p));
    EXPECT_FALSE(storageRmdir(p));
    EXPECT_FALSE(storageRename(p, "/moved"));
    // Appending "-new" after the NUL keeps the NUL inside the target name.
    EXPECT_FALSE(storageRename("/other.txt", p + "-new"));
    EXPECT_FALSE(storageOpenReplacement(p));
    EXPECT_FALSE(storageReplace(p, String("new")));
  }
  // A rename onto a name that is free up to the NUL is refused as well.
  EXPECT_FALSE(storageRename("/other.txt", String(std::string("/w.txt\0", 7))));
  // A NUL in the source is refused too, though /other.txt exists up to it.
  EXPECT_FALSE(SD.rename(String(std::string("/other.txt\0", 11)), String("/w.txt")));
  EXPECT_EQ(get("/v.txt"), "keep");
  EXPECT_EQ(get("/other.txt"), "other");
  // The refused calls created, removed and renamed nothing: the root holds just what was put
  // before.
  EXPECT_EQ(listing("/"), (std::vector<std::string>{"dir/", "other.txt", "v.txt"}));
  EXPECT_EQ(listing("/dir"), std::vector<std::string>{});
}

TEST_F(StorageTest, OpenFailuresGiveInvalidFiles) {
  fs::File missing = storageOpen("/missing.txt", "rb");
  // A failed open gives a file that tests false; each call below on it returns an empty or failing
  // result.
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
  // Closing twice is harmless.
  missing.close();

  ASSERT_TRUE(storageMkdir("/folder"));
  // Neither a folder nor the root itself can be opened for writing.
  EXPECT_FALSE(storageOpen("/folder", "wb")) << "a folder cannot be opened as a file";
  EXPECT_FALSE(storageOpen("/", "wb"));
  EXPECT_FALSE(storageOpen("/x.txt", "zz")) << "unknown mode";
  put("/plain.txt", "p");
  // Writing below an existing file fails, since its parent would have to be a folder.
  EXPECT_FALSE(storageOpen("/plain.txt/inner.txt", "wb")) << "a file where a folder must go";

  // Read and update modes on a missing path fail without creating its folders.
  for (const char* mode : {"r", "rb", "r+", "rb+"}) {
    EXPECT_FALSE(storageOpen("/no/such/file.txt", mode)) << mode;
  }
  EXPECT_FALSE(desktopPathExists("sdcard/no")) << "only write and append create folders";
}

TEST_F(StorageTest, RemoveAndRmdir) {
  // Removing a file that is not there counts as success.
  EXPECT_TRUE(storageRemove("/missing.txt"));
  put("/full/file.txt", "x");
  // SD.remove refuses a folder that still holds a file, as storageRmdir does.
  EXPECT_FALSE(SD.remove("/full")) << "a folder that is not empty stays";
  EXPECT_FALSE(storageRmdir("/full"));
  EXPECT_EQ(get("/full/file.txt"), "x");
  EXPECT_TRUE(storageRemove("/full/file.txt"));
  EXPECT_TRUE(storageRmdir("/full"));
  EXPECT_FALSE(storageExists("/full"));
  // The root cannot be removed; it stays a folder on the host.
  EXPECT_FALSE(storageRemove("/")) << "the storage itself is never removed";
  EXPECT_TRUE(desktopPathIsDirectory("sdcard"));
}

TEST_F(StorageTest, RenameNeverReplaces) {
  put("/a.txt", "A");
  put("/b.txt", "B");
  // Rename never replaces an existing file: both keep their content.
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
  // A missing source fails and leaves no target behind.
  EXPECT_FALSE(storageRename("/gone.txt", "/c.txt"));
  EXPECT_FALSE(storageExists("/c.txt"));

  // A failed move leaves no folders behind.
  EXPECT_FALSE(storageRename("/gone.txt", "/new/c.txt"));
  // The folder "new" that the failed move needed does not remain.
  EXPECT_FALSE(storageExists("/new"));
  EXPECT_FALSE(storageRename("/dir", "/dir/sub/deep/dir")) << "a folder into itself";
  EXPECT_TRUE(storageExists("/dir"));
  // No folder made for the refused move remains.
  EXPECT_FALSE(storageExists("/dir/sub"));
  put("/moved/keep.txt", "k");
  // Moving /moved below itself fails; deep existed before and stays, while x is not left behind.
  EXPECT_FALSE(storageRename("/moved", "/moved/deep/x/y"));
  EXPECT_TRUE(storageExists("/moved/deep")) << "folders that were there before stay";
  EXPECT_FALSE(storageExists("/moved/deep/x"));
}

TEST_F(StorageTest, LinksBelowTheRootAreNeverFollowed) {
  ASSERT_TRUE(desktopCreateDirs("outside"));
  writeHostFile("outside/secret.txt", "outside data");
  ASSERT_EQ(symlink(at("outside").c_str(), "sdcard/dirlink"), 0);
  // Both links point outside the root, one to a folder and one to a file.
  ASSERT_EQ(symlink(at("outside/secret.txt").c_str(), "sdcard/filelink"), 0);

  // Listed as plain entries without content.
  EXPECT_EQ(listing("/"), (std::vector<std::string>{"dirlink", "filelink"}));
  fs::File root = storageOpen("/", "rb");
  // Entries come in byte order, so the first is dirlink, a link to a folder; it still reports no
  // folder, size 0 and no content.
  fs::File entry = root.openNextFile();
  EXPECT_FALSE(entry.isDirectory());
  EXPECT_EQ(entry.size(), 0u);
  EXPECT_EQ(entry.readString(), "");

  // Opening a link, or any path through a link to a folder, fails in every mode.
  EXPECT_FALSE(storageOpen("/filelink", "rb"));
  EXPECT_FALSE(storageOpen("/filelink", "wb"));
  EXPECT_FALSE(storageOpen("/filelink", "ab"));
  EXPECT_FALSE(storageOpen("/dirlink/secret.txt", "rb"));
  EXPECT_FALSE(storageOpen("/dirlink/new.txt", "wb"));
  EXPECT_FALSE(storageExists("/dirlink/secret.txt"));
  EXPECT_FALSE(storageMkdir("/dirlink/sub"));
  // Removal and rename through the folder link fail as well, so nothing outside is reached.
  EXPECT_FALSE(SD.remove("/dirlink/secret.txt"));
  EXPECT_FALSE(storageRename("/dirlink/secret.txt", "/stolen.txt"));

  // Removing a link removes the link itself, never what it points to.
  EXPECT_TRUE(storageRemove("/dirlink"));
  EXPECT_TRUE(storageRemove("/filelink"));
  // Nothing outside was changed, written or created.
  EXPECT_EQ(readHostFile("outside/secret.txt"), "outside data");
  EXPECT_FALSE(desktopPathExists("outside/new.txt"));
  EXPECT_FALSE(desktopPathExists("outside/sub"));
  EXPECT_EQ(listing("/"), std::vector<std::string>{});
}

TEST_F(StorageTest, FileReadingWritingAndPositions) {
  put("/log.txt", "line1\nline2");
  {
    fs::File f = storageOpen("/log.txt", "ab");
    // The appended text is 6 bytes on an 11-byte file: 17 in all.
    f.print("\nline3");
    EXPECT_EQ(f.size(), 17u) << "a file being written counts what is still buffered";
    EXPECT_TRUE(f.flush());
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.close()) << "nothing left to close";
  }
  fs::File f = storageOpen("/log.txt", "rb");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f.isDirectory());
  // name() gives the base name, not the storage path.
  EXPECT_STREQ(f.name(), "log.txt");
  EXPECT_EQ(f.size(), 17u);
  EXPECT_EQ(f.readStringUntil('\n'), "line1");
  // readStringUntil consumes the terminator: "line1\n" is 6 bytes, leaving 17 - 6 = 11 available.
  EXPECT_EQ(f.position(), 6u);
  EXPECT_EQ(f.available(), 11);
  EXPECT_EQ(f.readStringUntil('#'), "line2\nline3") << "no terminator: the whole rest";
  // At the end, read() gives -1 and the position equals the size.
  EXPECT_EQ(f.read(), -1);
  EXPECT_EQ(f.position(), 17u);
  EXPECT_EQ(f.available(), 0);
  // Seeking back restores what available() reports.
  EXPECT_TRUE(f.seek(6));
  EXPECT_EQ(f.available(), 11);
  EXPECT_EQ(f.read(), 'l');
  EXPECT_EQ(f.readString(), "ine2\nline3");

  fs::File other;
  // Move assignment hands the open file over.
  other = std::move(f);
  EXPECT_TRUE(other);
  EXPECT_FALSE(f) << "moved-from files are closed";
  EXPECT_TRUE(other.seek(0));
  char buf[5];
  // The 5 bytes carry no terminator, so the comparison uses their length.
  EXPECT_EQ(other.readBytes(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "line1");
}

TEST_F(StorageTest, ReplaceSwapsTheContentAndKeepsTheMode) {
  put("/config.json", "old");
  // A mode other than 0600, to show that the replace carries it over.
  ASSERT_EQ(chmod("sdcard/config.json", 0640), 0);
  EXPECT_TRUE(storageReplace("/config.json", String("{\"new\":1}")));
  EXPECT_EQ(get("/config.json"), "{\"new\":1}");
  struct stat st;
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(storageReplace("/config.json", String("{}"), true));
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only whatever the old mode";

  const uint8_t bytes[] = {'a', 0, 'b'};
  // Raw bytes with an embedded zero are written whole; the missing lists folder is created and the
  // new file is 0600.
  EXPECT_TRUE(storageReplace("/lists/new.bin", bytes, sizeof bytes)) << "new file, new folder";
  EXPECT_EQ(readHostFile("sdcard/lists/new.bin"), std::string("a\0b", 3));
  ASSERT_EQ(stat("sdcard/lists/new.bin", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A null buffer with length 0 makes an empty file, and a backslash path works here too.
  EXPECT_TRUE(storageReplace("\\empty.txt", nullptr, 0));
  EXPECT_TRUE(storageExists("/empty.txt"));
  EXPECT_EQ(get("/empty.txt"), "");
  // Only these three entries remain, so no replace left a hidden temporary behind.
  EXPECT_EQ(hostNames("sdcard"), (std::vector<std::string>{"config.json", "empty.txt", "lists"}));
}

TEST_F(StorageTest, StreamedReplacementShowsOnlyAtCommit) {
  put("/upload.bin", "old");
  std::string sent;
  {
    fs::File f = storageOpenReplacement("/upload.bin");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f.isDirectory());
    EXPECT_STREQ(f.name(), "upload.bin");
    for (int chunk = 0; chunk < 5; ++chunk) {
      // Five 4096-byte blocks, 20480 bytes, each of its own letter so that a misplaced block would
      // show.
      std::string block(4096, static_cast<char>('a' + chunk));
      EXPECT_EQ(f.write(block.data(), block.size()), block.size());
      sent += block;
      EXPECT_EQ(get("/upload.bin"), "old") << "the target changes at commit only";
    }
    // size() counts the bytes written so far.
    EXPECT_EQ(f.size(), sent.size());
    // commit puts the content in place and ends the handle, so a second commit fails.
    EXPECT_TRUE(f.commit());
    EXPECT_FALSE(f);
    EXPECT_FALSE(f.commit()) << "a replacement commits once";
  }
  EXPECT_EQ(get("/upload.bin"), sent);

  // Closed, destroyed or moved away without commit: nothing changes.
  {
    // Dropped by going out of scope without a commit.
    fs::File f = storageOpenReplacement("/upload.bin");
    f.print("dropped");
  }
  {
    fs::File f = storageOpenReplacement("/upload.bin");
    f.print("dropped");
    EXPECT_FALSE(f.close()) << "closing without commit saves nothing";
  }
  {
    fs::File f = storageOpenReplacement("/fresh.txt");
    f.print("dropped");
    // The moved-from handle has nothing to commit; assigning an empty File then drops the moved
    // one.
    fs::File moved = std::move(f);
    EXPECT_FALSE(f.commit());
    moved = fs::File();
  }
  EXPECT_EQ(get("/upload.bin"), sent);
  EXPECT_FALSE(storageExists("/fresh.txt"));
  // No temporary survives any of the abandoned replacements.
  EXPECT_EQ(hostNames("sdcard"), std::vector<std::string>{"upload.bin"});

  fs::File plain = storageOpen("/upload.bin", "ab");
  EXPECT_FALSE(plain.commit()) << "only a replacement commits";

  // Many files in place unsynced, then one sync of the storage.
  for (const char* name : {"/bulk/a.txt", "/bulk/b.txt"}) {
    fs::File f = storageOpenReplacement(name);
    f.print(name);
    // commit(false) still puts the content in place at once; storageSync afterwards covers both
    // files.
    EXPECT_TRUE(f.commit(false));
    EXPECT_EQ(get(name), name);
  }
  EXPECT_TRUE(storageSync());
}

TEST_F(StorageTest, AReplacementThatIsNotCommittedTakesTheFoldersMadeForItAlong) {
  put("/kept/old.txt", "o");
  // An empty folder that existed before, to show that such folders outlive an abandoned
  // replacement.
  ASSERT_TRUE(desktopCreateDirs("sdcard/empty"));
  // Each way a replacement ends without its content in place.
  struct Case {
    const char* name;
    const char* path;
    // Each case ends the replacement in its own way, without a successful commit.
    std::function<void(fs::File&)> end;
  } cases[] = {
      {"closed", "/new/deeper/file.txt", [](fs::File& f) { f.close(); }},
      {"dropped", "/new/file.txt", [](fs::File& f) { f = fs::File(); }},
      {"moved and dropped", "/kept/new/file.txt", [](fs::File& f) { fs::File other = std::move(f); }},
      {"commit fails", "/empty/new/file.txt",
       [](fs::File& f) {
         // Its temporary file is gone before commit.
         ASSERT_TRUE(storageRemove(String(f.temporaryPath())));
         // With its temporary file gone, the commit fails.
         EXPECT_FALSE(f.commit());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each path needs folders that do not exist yet, so the replacement has to make them.
    fs::File f = storageOpenReplacement(c.path);
    ASSERT_TRUE(f);
    f.print("never in place");
    c.end(f);
    // The folders made for it are gone: only the two folders that were there remain at the root.
    EXPECT_EQ(hostNames("sdcard"), (std::vector<std::string>{"empty", "kept"}));
    EXPECT_EQ(hostNames("sdcard/kept"), std::vector<std::string>{"old.txt"});
    EXPECT_TRUE(hostNames("sdcard/empty").empty()) << "a folder that was there stays";
  }
  // A made folder that something else went into meanwhile stays, with it.
  fs::File f = storageOpenReplacement("/shared/a.txt");
  ASSERT_TRUE(f);
  ASSERT_TRUE(storageReplace("/shared/b.txt", String("b")));
  // Closing without a commit drops a.txt's temporary, but shared stays because b.txt now lives in
  // it.
  f.close();
  EXPECT_EQ(hostNames("sdcard/shared"), std::vector<std::string>{"b.txt"});
  // Committed, the folders are the file's.
  fs::File kept = storageOpenReplacement("/made/for/it.txt");
  kept.print("in place");
  // After a commit, the folders made for the file stay.
  EXPECT_TRUE(kept.commit());
  EXPECT_EQ(get("/made/for/it.txt"), "in place");
}

TEST_F(StorageTest, ReplaceNeverGoesThroughLinksOrOverFolders) {
  ASSERT_TRUE(desktopCreateDirs("outside"));
  writeHostFile("outside/secret.txt", "outside data");
  ASSERT_EQ(symlink(at("outside").c_str(), "sdcard/dirlink"), 0);
  ASSERT_EQ(symlink(at("outside/secret.txt").c_str(), "sdcard/filelink"), 0);
  put("/folder/keep.txt", "k");
  put("/plain.txt", "p");
  // A folder, links, paths through a link, the root, paths outside the root, a colon name and a
  // path below a file.
  const char* refused[] = {"/folder",  "/filelink", "/dirlink/secret.txt", "/dirlink/new.txt",
                           "/",        "/..",       "/../outside/secret.txt", "/a:b",
                           "/plain.txt/inner.txt"};
  for (const char* p : refused) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(storageReplace(p, String("new")));
    fs::File f = storageOpenReplacement(p);
    EXPECT_FALSE(f);
    // commit on the invalid handle fails.
    EXPECT_FALSE(f.commit());
  }
  EXPECT_EQ(readHostFile("outside/secret.txt"), "outside data");
  EXPECT_EQ(hostNames("outside"), std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(get("/folder/keep.txt"), "k");
  EXPECT_EQ(get("/plain.txt"), "p");
  // No temporary or new entry was left in the root.
  EXPECT_EQ(hostNames("sdcard"),
            (std::vector<std::string>{"dirlink", "filelink", "folder", "plain.txt"}));
  EXPECT_EQ(hostNames("sdcard/folder"), std::vector<std::string>{"keep.txt"});
}

TEST_F(StorageTest, ReplaceSurvivesFoldersStandingInTheWay) {
  put("/list.txt", "old");
  fs::File f = storageOpenReplacement("/list.txt");
  ASSERT_TRUE(f);
  f.print("new");
  // The temporary file sits beside the target under a hidden name.
  std::vector<std::string> names = hostNames("sdcard");
  // The root holds the target and its temporary.
  ASSERT_EQ(names.size(), 2u);
  const std::string prefix = ".list.txt.tmp-" + std::to_string(getpid()) + "-";
  // '.' sorts before 'l', so the temporary comes first; its name is "." + target + ".tmp-" + pid +
  // "-" + counter.
  ASSERT_EQ(names[0].compare(0, prefix.size(), prefix), 0) << names[0];
  // The trailing counter is read so that the test can occupy the names that follow it.
  const unsigned long counter = std::stoul(names[0].substr(prefix.size()));

  // The target turns into a folder before commit.
  ASSERT_EQ(rename("sdcard/list.txt", "sdcard/saved.txt"), 0);
  // With the target renamed away and a folder in its place, the commit must fail.
  ASSERT_EQ(::mkdir("sdcard/list.txt", 0755), 0);
  EXPECT_FALSE(f.commit());
  EXPECT_TRUE(desktopPathIsDirectory("sdcard/list.txt"));
  // The failed commit took its temporary away and left the folder and the saved file alone.
  EXPECT_EQ(hostNames("sdcard"), (std::vector<std::string>{"list.txt", "saved.txt"}));
  ASSERT_EQ(::rmdir("sdcard/list.txt"), 0);
  // The original file goes back for the next step.
  ASSERT_EQ(rename("sdcard/saved.txt", "sdcard/list.txt"), 0);

  // Folders where the next temporary names would go are stepped over, never touched.
  for (unsigned long k = 1; k <= 2; ++k) {
    std::string taken = "sdcard/" + prefix + std::to_string(counter + k);
    // Folders holding a user's file sit on counter + 1 and counter + 2.
    ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
    writeHostFile(taken + "/user.txt", "mine");
  }
  // The replace still succeeds past both occupied names.
  EXPECT_TRUE(storageReplace("/list.txt", String("newer")));
  EXPECT_EQ(get("/list.txt"), "newer");
  // Three entries, list.txt and the two folders, so its own temporary is gone.
  EXPECT_EQ(hostNames("sdcard").size(), 3u);
  EXPECT_EQ(readHostFile("sdcard/" + prefix + std::to_string(counter + 1) + "/user.txt"), "mine");
}

TEST_F(StorageTest, WriteFailuresAreReportedAndTheOldContentStays) {
  put("/config.json", "old");
  // Bit flags for each check that went wrong in the child.
  int failures = runInForkedChild([] {
    // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // Files may not grow past 100 bytes; set after the fork, the limit binds only the child.
    struct rlimit limit = {100, 100};
    // 0x80 means the limit could not be set, so none of the checks ran.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 0x80;
    int bad = 0;
    const std::string small(1000, 'x');
    // Larger than a file's write buffer: the write itself meets the limit.
    const std::string large(1 << 20, 'y');
    {
      fs::File f = storageOpen("/log.txt", "wb");
      f.write(small.data(), small.size());  // still in the buffer
      // The 1000 bytes meet the limit only at flush, so flush must fail and close must report it
      // as well.
      if (f.flush()) bad |= 0x01;
      if (f.close()) bad |= 0x02;
    }
    {
      fs::File f = storageOpen("/big.txt", "wb");
      // A full write or a successful close both count as the same failure, 0x04.
      if (f.write(large.data(), large.size()) == large.size()) bad |= 0x04;
      if (f.close()) bad |= 0x04;
    }
    if (storageReplace("/config.json", String(small))) bad |= 0x08;
    // A replace that fails must leave the old content.
    if (get("/config.json") != "old") bad |= 0x08;
    {
      fs::File f = storageOpenReplacement("/config.json");
      if (!f) bad |= 0x10;
      // Four 250-byte writes, 1000 bytes in all, pass the 100-byte limit, so commit must fail.
      for (int i = 0; i < 4; ++i) f.write(small.data(), 250);
      if (f.commit()) bad |= 0x10;
    }
    if (get("/config.json") != "old") bad |= 0x10;
    if (storageReplace("/new.txt", String(large))) bad |= 0x20;
    // Four bytes fit under the limit, so a replace still works after the failures.
    if (!storageReplace("/config.json", String("fits"))) bad |= 0x40;
    return bad;
  });
  // Zero means every check in the child held.
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(get("/config.json"), "fits");
  EXPECT_EQ(hostNames("sdcard"), (std::vector<std::string>{"big.txt", "config.json", "log.txt"}))
      << "no temporary file stays";
}

TEST_F(StorageTest, MountRemovesTemporaryFilesOfGoneProcessesOnly) {
  const pid_t gone = goneProcessPid();
  ASSERT_GT(gone, 0);
  // kill with signal 0 fails with ESRCH when no process has the pid, so the pid is known to be
  // free.
  ASSERT_EQ(kill(gone, 0), -1);
  ASSERT_EQ(errno, ESRCH);
  const std::string g = std::to_string(gone);
  const std::string live = std::to_string(getppid());  // the process that runs the tests
  const std::string self = std::to_string(getpid());
  put("/config.json", "{}");
  ASSERT_TRUE(desktopCreateDirs("sdcard/lists/deep"));
  ASSERT_TRUE(desktopCreateDirs("outside"));

  // Left by interrupted saves of processes that are gone (and of an earlier life
  // under this very pid): removed, in the root and in folders below it.
  const std::vector<std::string> leftovers = {
      "sdcard/.config.json.tmp-" + g + "-0",
      "sdcard/.config.json.tmp-" + g + "-17",
      "sdcard/.wifi.json.tmp-" + self + "-3",
      "sdcard/lists/deep/.dmr.txt.tmp-" + g + "-4",
      "sdcard/lists/.a.tmp-1-2.tmp-" + g + "-0",  // the target's own name may look like one
  };
  // Not ours to remove: a running process's save, names that only look alike.
  const std::vector<std::string> kept = {
      "sdcard/.config.json.tmp-" + live + "-0",
      "sdcard/lists/.dmr.txt.tmp-" + live + "-9",
      "sdcard/config.json.tmp",
      "sdcard/.x.tmp-12",
      "sdcard/.x.tmp-abc-1",
      "sdcard/.x.tmp-" + g + "-",
      "sdcard/.x.tmp-" + g + "-1a",
      "sdcard/.x.tmp-" + g + "-1-2",
      "sdcard/.x.tmp-0" + g + "-1",
      "sdcard/.x.tmp--" + g + "-1",
      "sdcard/.x.tmp-0-1",
      "sdcard/x.tmp-" + g + "-1",
      "sdcard/.tmp-" + g + "-1",
      "sdcard/.x.tmp-" + g + "-1.bak",
      "sdcard/lists/deep/" + std::string(".") + std::string(201, 'n') + ".tmp-" + g + "-1",
  };
  // Each leftover is written with content and must be gone after the mount.
  for (const std::string& path : leftovers) writeHostFile(path, "wifi_pass=secret");
  for (const std::string& path : kept) writeHostFile(path, "keep");

  // A folder named like one, and links (named like one, or leading to one outside)
  // are neither removed nor followed.
  ASSERT_TRUE(desktopCreateDirs("sdcard/.d.tmp-" + g + "-1"));
  // A folder with a leftover-like name, and the file inside it, must survive the mount.
  writeHostFile("sdcard/.d.tmp-" + g + "-1/inner.txt", "keep");
  writeHostFile("outside/.secret.tmp-" + g + "-1", "outside data");
  writeHostFile("outside/target.txt", "outside data");
  ASSERT_EQ(symlink(at("outside").c_str(), "sdcard/dirlink"), 0);
  // A link named like a leftover must stay, and its target outside must be left untouched.
  ASSERT_EQ(symlink(at("outside/target.txt").c_str(), ("sdcard/.l.tmp-" + g + "-1").c_str()), 0);

  // Mounting again runs the cleanup over the root and every folder below it.
  ASSERT_TRUE(SD.begin());
  for (const std::string& path : leftovers) EXPECT_FALSE(desktopPathExists(path)) << path;
  for (const std::string& path : kept) EXPECT_EQ(readHostFile(path), "keep") << path;
  EXPECT_EQ(readHostFile("sdcard/.d.tmp-" + g + "-1/inner.txt"), "keep");
  EXPECT_EQ(readHostFile("outside/.secret.tmp-" + g + "-1"), "outside data");
  EXPECT_EQ(readHostFile("outside/target.txt"), "outside data");
  struct stat st;
  EXPECT_EQ(lstat(("sdcard/.l.tmp-" + g + "-1").c_str(), &st), 0);
  // lstat sees the link itself, not its target.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(get("/config.json"), "{}");
  // The log counts exactly the five leftovers removed.
  EXPECT_NE(readHostFile("desktop.log").find("[DESKTOP][FS] removed 5 leftover temporary files of "
                                             "interrupted saves below sdcard\n"),
            std::string::npos)
      << readHostFile("desktop.log");

  // Nothing left to remove: no line.
  const std::string logBefore = readHostFile("desktop.log");
  ASSERT_TRUE(SD.begin());
  // A mount that removes nothing writes no log line.
  EXPECT_EQ(readHostFile("desktop.log"), logBefore);
  for (const std::string& path : kept) EXPECT_EQ(readHostFile(path), "keep") << path;
  EXPECT_TRUE(storageReplace("/config.json", String("{\"new\":1}")));
  EXPECT_EQ(get("/config.json"), "{\"new\":1}");
}

TEST_F(StorageTest, MountKeepsTheSaveOfAnotherRunningProcess) {
  put("/config.json", "old");
  // A child that stands for a second instance of the program, alive until killed.
  const pid_t other = forkWithWorkersJoined();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The child only waits for signals until it is killed.
    for (;;) pause();
  }
  // A temporary under the live child's pid, as an interrupted save of that process would leave.
  const std::string temp = "sdcard/.config.json.tmp-" + std::to_string(other) + "-0";
  writeHostFile(temp, "half a save");
  EXPECT_TRUE(SD.begin());
  EXPECT_EQ(readHostFile(temp), "half a save");
  // Once the child is killed and reaped its pid is free, so the next mount removes the file.
  kill(other, SIGKILL);
  int status = 0;
  while (waitpid(other, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(SD.begin());
  EXPECT_FALSE(desktopPathExists(temp)) << "gone with its process";
  EXPECT_EQ(get("/config.json"), "old");
}

// A file put into the folder by hand after a miss stays unseen until the
// program itself changes the storage: proof that the miss was not asked of the
// host again. Every write path the program has counts as a change.
TEST_F(StorageTest, MissesAreRememberedUntilTheProgramChangesTheStorage) {
  const struct {
    const char* what;
    // Each change returns true when it succeeded.
    bool (*change)();
  } changes[] = {
      {"save or upload", [] { return storageReplace("/saved.txt", String("x")); }},
      {"written file",
       [] {
         fs::File f = storageOpen("/written.txt", "wb");
         return f && f.print("x") == 1 && f.close();
       }},
      {"import temporary",
       [] {
         fs::File f = storageOpen("/import.tmp", "wb");
         return static_cast<bool>(f);  // even before a byte is written
       }},
      {"streamed replacement",
       [] {
         fs::File f = storageOpenReplacement("/list.txt");
         return f && f.print("1|TG") == 4 && f.commit();
       }},
      {"new folder", [] { return storageMkdir("/made"); }},
      {"rename", [] { return storageRename("/saved.txt", "/renamed.txt"); }},
      {"removal", [] { return storageRemove("/renamed.txt"); }},
      {"folder removal", [] { return storageRmdir("/made"); }},
      {"mount", [] { return SD.begin(); }},
      {"told of a change outside",
       [] {
         storageChangedOutside();
         return true;
       }},
  };
  int n = 0;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string name = "/hand" + std::to_string(n++) + ".png";
    // The first look misses, and the miss is remembered.
    EXPECT_FALSE(storageExistsRemembered(name.c_str()));
    writeHostFile("sdcard" + name, "by hand");
    // The file now exists on the host, yet the remembered miss hides it.
    EXPECT_FALSE(storageExistsRemembered(name.c_str()));
    const uint32_t before = storageGeneration();
    ASSERT_TRUE(c.change());
    // Every change moves the storage generation, which ends the remembered misses.
    EXPECT_NE(storageGeneration(), before);
    EXPECT_TRUE(storageExistsRemembered(name.c_str()));
  }
}

TEST_F(StorageTest, AMissingFolderStandsForAllBelowItAndPlainLooksSeePastTheMemory) {
  // Only what is missing is remembered: a file that goes by hand is missed at once.
  put("/gone.txt", "x");
  EXPECT_TRUE(storageExistsRemembered("/gone.txt"));
  ASSERT_EQ(::remove("sdcard/gone.txt"), 0);
  // A found file is not remembered, so its removal by hand shows as a miss at once.
  EXPECT_FALSE(storageExistsRemembered("/gone.txt"));

  const struct {
    const char* what;
    bool (*look)();
  } looks[] = {
      {"open", [] { return static_cast<bool>(storageOpen("/flags/at.png", "rb")); }},
      {"exists", [] { return storageExists("/flags/at.png"); }},
  };
  for (const auto& l : looks) {
    SCOPED_TRACE(l.what);
    ASSERT_TRUE(storageRmdir("/flags"));
    EXPECT_FALSE(storageExistsRemembered("/flags/de.png"));
    // The folder and a file in it come back by hand, outside the storage calls.
    ASSERT_EQ(mkdir("sdcard/flags", 0700), 0);
    writeHostFile("sdcard/flags/at.png", "png");
    // Reads and listings change nothing, so the memory holds over them.
    const uint32_t before = storageGeneration();
    EXPECT_FALSE(storageExistsRemembered("/flags/at.png")) << "never asked for, but its folder was missing";
    EXPECT_FALSE(storageExistsRemembered("/flags"));
    // A listing, a failed read and a failed exists change nothing, so the generation stays.
    listing("/");
    EXPECT_EQ(get("/config.json"), "<missing>");
    EXPECT_FALSE(storageExists("/flags/none.png"));
    EXPECT_FALSE(storageExistsRemembered("/flags/at.png"));
    EXPECT_EQ(storageGeneration(), before);

    // A plain look always asks the host, and what it finds ends the memory.
    EXPECT_TRUE(l.look());
    // What the plain look found clears the remembered misses of both the folder and the file.
    EXPECT_TRUE(storageExistsRemembered("/flags"));
    EXPECT_TRUE(storageExistsRemembered("/flags/at.png"));
    // The file goes again, so the next case starts from the same state.
    ASSERT_EQ(::remove("sdcard/flags/at.png"), 0);
  }
}

TEST(HostPaths, OneRuleForEveryPathBelowAFolder) {
  struct Case {
    const char* path;
    bool allowed;
    // The components of an allowed path; not checked when the path is refused.
    std::vector<std::string> parts;
  };
  // Empty and "." components and repeated separators are dropped and both slash kinds split; names
  // that only contain dots are kept, while any ".." component or a colon refuses the whole path.
  const Case cases[] = {
      {"a/b.txt", true, {"a", "b.txt"}},
      {"a\\b.txt", true, {"a", "b.txt"}},
      {"//a/./b//", true, {"a", "b"}},
      {"", true, {}},
      {"/", true, {}},
      {".", true, {}},
      {"...", true, {"..."}},
      {"..a/b..", true, {"..a", "b.."}},
      {"..", false, {}},
      {"a/..", false, {}},
      {"a/../b", false, {}},
      {"..\\x", false, {}},
      {"a\\..\\..\\x", false, {}},
      {"a/.\\..", false, {}},
      {"C:/x", false, {}},
      {"a/b:c", false, {}},
  };
  for (const Case& c : cases) {
    // Seeded with a stale entry to show that the result replaces it rather than appending.
    std::vector<std::string> parts{"stale"};
    EXPECT_EQ(desktopPathComponents(c.path, parts), c.allowed) << c.path;
    if (c.allowed) {
      EXPECT_EQ(parts, c.parts) << c.path;
    }
  }
}

TEST(HostHelpers, BaseNamesAndFolders) {
  struct Case {
    const char* path;
    const char* base;
  };
  const Case cases[] = {{"sdcard/lookup/dmr.txt", "dmr.txt"}, {"a\\b\\c.png", "c.png"},
                        {"dir/", "dir"},                      {"/", "/"},
                        {"plain", "plain"},                   {"", ""}};
  // A trailing slash is dropped from the base name, but "/" alone stays "/".
  for (const Case& c : cases) EXPECT_EQ(desktopBaseName(c.path), c.base) << c.path;
  EXPECT_EQ(desktopNormalizePath("a\\b/c"), "a/b/c");
  // A missing folder lists as empty.
  EXPECT_TRUE(desktopListDirectory("/nonexistent-folder-here").empty());
  // A name with no folder part has no parents to make, and an empty name counts as made.
  EXPECT_TRUE(desktopCreateParentDirs("no-slash.txt"));
  EXPECT_TRUE(desktopMkdirOne(""));
}

class HostFileTest : public TempWorkingDir {};

TEST_F(HostFileTest, ReadWholeFileAndListDirectory) {
  bool ok = true;
  // A missing file gives empty text with ok false, so empty content and failure can be told apart.
  EXPECT_EQ(desktopReadWholeFile("missing.json", &ok), "");
  EXPECT_FALSE(ok);
  writeHostFile("config.json", std::string("{\0}", 3));
  // The whole file comes back, embedded NUL included.
  EXPECT_EQ(desktopReadWholeFile("config.json", &ok), std::string("{\0}", 3));
  EXPECT_TRUE(ok);
  ASSERT_TRUE(desktopCreateDirs("w/x/y"));
  writeHostFile("w/Z", "");
  writeHostFile("w/.a", "");
  // Entries carry the folder prefix without a doubled slash and come in byte order: '.', 'Z', 'x'.
  EXPECT_EQ(desktopListDirectory("w/"), (std::vector<std::string>{"w/.a", "w/Z", "w/x"}));
  EXPECT_FALSE(desktopRemovePath("w/x")) << "not empty";
  EXPECT_TRUE(desktopRemovePath("w/x/y"));
  // Removing a path that is not there succeeds.
  EXPECT_TRUE(desktopRemovePath("w/never-there"));
}

TEST_F(HostFileTest, HostPathsNeverFollowLinksFromTheWorkingFolder) {
  ASSERT_TRUE(SD.begin());
  ASSERT_TRUE(desktopCreateDirs("outside"));
  writeHostFile("outside/secret.txt", "outside data");
  // A relative link from inside sdcard back out to outside.
  ASSERT_EQ(symlink("../outside", "sdcard/dirlink"), 0);
  ASSERT_EQ(symlink("outside/secret.txt", "filelink.txt"), 0);
  writeHostFile("sdcard/plain.txt", "inside");

  bool ok = false;
  EXPECT_EQ(desktopReadWholeFile("sdcard/plain.txt", &ok), "inside");
  EXPECT_TRUE(ok);
  // A leading "./" and a doubled slash still reach the same file.
  EXPECT_EQ(desktopReadWholeFile("./sdcard//plain.txt", &ok), "inside");
  EXPECT_TRUE(ok);
  // mapPath gives a host path relative to the working folder, which opens like any other.
  EXPECT_TRUE(desktopOpenHostFile(SD.mapPath("/plain.txt"), "rb"));

  // Each reaches outside through a link or "..", the backslash spelling included.
  const std::string refused[] = {SD.mapPath("/dirlink/secret.txt"), "./sdcard/dirlink/secret.txt",
                                 "filelink.txt", "sdcard/../outside/secret.txt",
                                 "sdcard\\dirlink\\secret.txt"};
  for (const std::string& p : refused) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(desktopOpenHostFile(p, "rb"));
    EXPECT_FALSE(desktopOpenHostFile(p, "r+"));
    EXPECT_FALSE(desktopOpenHostFile(p, "ab"));
    ok = true;
    EXPECT_EQ(desktopReadWholeFile(p, &ok), "");
    EXPECT_FALSE(ok);
  }
  EXPECT_FALSE(desktopOpenHostFile("sdcard/dirlink/new.txt", "wb"));
  // A write below a link to a folder fails and creates no folders beyond it.
  EXPECT_FALSE(desktopOpenHostFile("sdcard/dirlink/sub/new.txt", "wb"));
  EXPECT_EQ(readHostFile("outside/secret.txt"), "outside data");
  EXPECT_EQ(hostNames("outside"), std::vector<std::string>{"secret.txt"});

  fs::File made = desktopOpenHostFile("made/here.txt", "wb");
  ASSERT_TRUE(made) << "writes create their folders, as storage does";
  made.print("x");
  EXPECT_TRUE(made.close());
  EXPECT_EQ(readHostFile("made/here.txt"), "x");

  // Absolute paths (tests only): the last component is never followed.
  EXPECT_FALSE(desktopOpenHostFile(at("filelink.txt"), "rb"));
  // An absolute path whose last part is a plain file still opens.
  EXPECT_TRUE(desktopOpenHostFile(at("outside/secret.txt"), "rb"));
}

TEST_F(HostFileTest, OnlyPlainFilesUpToTheCapAreRead) {
  ASSERT_TRUE(desktopCreateDirs("folder"));
  // A link to a device, a named pipe and a folder are none of them plain files.
  ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  bool ok = true;
  // Each fails, whether reached through a link, named directly or spelt with backslashes.
  for (const char* p : {"folder", "zero", "pipe", "/dev/zero", "/dev/null", "\\dev\\zero"}) {
    ok = true;
    EXPECT_EQ(desktopReadWholeFile(p, &ok), "") << p;
    EXPECT_FALSE(ok) << p;
  }

  for (size_t size : {DESKTOP_HTTP_MAX_BODY, DESKTOP_HTTP_MAX_BODY + 1}) {
    // ftruncate gives the file its exact size without writing its bytes.
    int fd = ::open("sparse.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    // The trace goes to stdout, so it is captured to check the message.
    testing::internal::CaptureStdout();
    std::string data = desktopReadWholeFile("sparse.bin", &ok);
    std::string trace = testing::internal::GetCapturedStdout();
    if (size <= DESKTOP_HTTP_MAX_BODY) {
      EXPECT_TRUE(ok);
      // A file of exactly the cap is read whole and quietly.
      EXPECT_EQ(data.size(), size);
      EXPECT_EQ(trace, "");
    } else {
      // One byte over the cap is refused with empty data and a trace naming the file and the cap.
      EXPECT_FALSE(ok);
      EXPECT_TRUE(data.empty()) << data.size() << " bytes";
      EXPECT_NE(trace.find("sparse.bin"), std::string::npos) << trace;
      EXPECT_NE(trace.find("larger than 33554432 bytes"), std::string::npos) << trace;
    }
  }
}

}  // namespace
