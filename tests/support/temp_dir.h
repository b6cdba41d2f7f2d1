#pragma once
// Runs a test inside a fresh temporary working folder, so "sdcard" and
// "desktop.log" land there; the folder is removed afterwards.

#include <gtest/gtest.h>

#include <string>

class TempWorkingDir : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Path of a file or folder inside the temporary folder.
  std::string at(const std::string& relative) const { return dir_ + "/" + relative; }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
  std::string previous_;
};

// Writes a whole host file, creating nothing else.
void writeHostFile(const std::string& path, const std::string& content);
std::string readHostFile(const std::string& path);

// The same folder switch for fixtures that already derive from another test
// base: made by the constructor, removed by the destructor.
class ScopedTempWorkingDir {
public:
  ScopedTempWorkingDir();
  ~ScopedTempWorkingDir();
  ScopedTempWorkingDir(const ScopedTempWorkingDir&) = delete;
  ScopedTempWorkingDir& operator=(const ScopedTempWorkingDir&) = delete;
  std::string at(const std::string& relative) const { return dir_ + "/" + relative; }

private:
  std::string dir_;
  std::string previous_;
};
