#pragma once
// Independent readers of built shell command lines. Nothing here runs the
// command itself: sh only expands the line as printf's arguments, shlex and
// sh -n only parse.

#include <string>
#include <vector>

// The words of a simple command line as /bin/sh splits and unquotes them. A
// broken quote shows up as changed or extra words, or as a last word
// "<sh exit N>" when sh refused the line.
std::vector<std::string> shellWords(const std::string& commandLine);
// The tokens of a shell script as python3's shlex reads it (POSIX rules,
// operators such as ";", "||" and ">&" as tokens of their own).
std::vector<std::string> shlexTokens(const std::string& script);
// /bin/sh -n accepts the script.
bool shellSyntaxOk(const std::string& script);
