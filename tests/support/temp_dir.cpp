/*
 * Moves the process into a fresh folder under /tmp for one test, as a gtest fixture or a scoped
 * object. Setup records the old folder, makes the new one, enters it and reports a storage change.
 * Teardown closes the desktop log, returns to the old folder and deletes the tree.
 */
#include "temp_dir.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <ftw.h>
#include <unistd.h>

#include "desktop_trace.h"
#include "storage_fs.h"

namespace {
// nftw calls this for each entry. FTW_DEPTH visits contents before their folder, so remove finds
// folders empty, and FTW_PHYS deletes links without following them.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

void TempWorkingDir::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previous_ = cwd;
  char templ[] = "/tmp/quorrel-test-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  dir_ = templ;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  storageChangedOutside();  // another folder, another card
}

void TempWorkingDir::TearDown() {
  desktopCloseLog();
  if (!previous_.empty()) (void)chdir(previous_.c_str());
  if (!dir_.empty()) nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void writeHostFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ScopedTempWorkingDir::ScopedTempWorkingDir() {
  char cwd[PATH_MAX];
  char templ[] = "/tmp/quorrel-test-XXXXXX";
  // On any failure previous_ and dir_ stay empty, so the destructor neither changes folder nor
  // deletes anything.
  if (getcwd(cwd, sizeof cwd) == nullptr || mkdtemp(templ) == nullptr || chdir(templ) != 0) {
    ADD_FAILURE() << "no temporary working folder";
    return;
  }
  previous_ = cwd;
  dir_ = templ;
  storageChangedOutside();  // another folder, another card
}

ScopedTempWorkingDir::~ScopedTempWorkingDir() {
  desktopCloseLog();
  if (!previous_.empty()) (void)chdir(previous_.c_str());
  if (!dir_.empty()) nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
