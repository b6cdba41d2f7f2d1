/*
 * Checks built command lines by handing them to outside readers, /bin/sh and python3's shlex, each
 * run as a child process. Their output comes back as NUL-terminated words, which are split into a
 * vector. capture forks, gives the child /dev/null as input and a pipe as output, and execs argv.
 * It then reads the pipe to end of file and reaps the child. A nonzero exit becomes an extra
 * marker word instead of an error, so a test that compares word lists sees it in the diff.
 */
#include "shell_words.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs argv with no input; its standard output, and its exit code (-1 when it
// did not exit normally).
std::string capture(const std::vector<std::string>& argv, int& exitCode) {
  exitCode = -1;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program; dup2 gives fd 1 a copy without that
  // flag.
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  // Flushing first stops stdio buffers from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return "";
  }
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    dup2(out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // On exec failure the child leaves with _exit, skipping the inherited atexit handlers and
    // stdio buffers, and the parent sees exit code 127.
    execv(args[0], args.data());
    _exit(127);
  }
  // Without closing its own write end, the parent's read would never see end of file.
  close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  // Any wait error other than EINTR leaves exitCode at -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return text;
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return text;
}

// Bytes after the last NUL are dropped: "a\0b" gives {"a"}, and empty text gives no words.
std::vector<std::string> splitAtNul(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

}  // namespace

std::vector<std::string> shellWords(const std::string& commandLine) {
  int code = 0;
  // printf reuses its format for every argument, so "a 'b c'" prints "a\0b c\0". An empty line
  // still prints the format once, giving one empty word.
  const std::string out = capture({"/bin/sh", "-c", "printf '%s\\0' " + commandLine}, code);
  std::vector<std::string> words = splitAtNul(out);
  if (code != 0) words.push_back("<sh exit " + std::to_string(code) + ">");
  return words;
}

std::vector<std::string> shlexTokens(const std::string& script) {
  static const char* const kReader =
      "import os, shlex, sys\n"
      "text = os.fsencode(sys.argv[1]).decode('latin-1')\n"
      "lexer = shlex.shlex(text, posix=True, punctuation_chars=True)\n"
      "lexer.whitespace_split = True\n"
      "lexer.commenters = ''\n"
      "sys.stdout.buffer.write(b''.join(t.encode('latin-1') + b'\\0' for t in lexer))\n";
  int code = 0;
  const std::string out = capture({QUORREL_PYTHON, "-c", kReader, script}, code);
  std::vector<std::string> tokens = splitAtNul(out);
  if (code != 0) tokens.push_back("<python exit " + std::to_string(code) + ">");
  return tokens;
}

bool shellSyntaxOk(const std::string& script) {
  int code = 0;
  capture({"/bin/sh", "-n", "-c", script}, code);
  return code == 0;
}
