#pragma once
// The shapes a broken or hostile service can give a reader, made from a real
// reply and what the reader seeks in it, and what reading one costs beside the
// same real reply padded with plain letters to the same size.

#include <Arduino.h>

#include <functional>
#include <initializer_list>
#include <string>

struct ReplyCostCase;

// The reply with `size - reply.size()` bytes put in at `at`: a run of `byte`,
// or plain letters.
std::string replyWithRun(const std::string& reply, size_t at, char byte, size_t size);
std::string replyWithLetters(const std::string& reply, size_t at, size_t size);

// The first byte of each word a reader seeks (in both letter cases for words
// it reads in any), then the bytes that open and close markup and JSON.
std::string firstBytesSought(std::initializer_list<const char*> words, std::initializer_list<const char*> anyCaseWords);

// The thread's processor time for one read of `shape` and of `padded`, each
// the best of `runs`, measured in turns so a busy moment weighs on both.
struct ReadCosts {
  double shape = 0;
  double padded = 0;
  double ratio() const { return shape / padded; }
};
ReadCosts compareReadCosts(const std::function<void(const String&)>& read, const String& shape, const String& padded,
                           int runs);

// Reads the reply with a run of each of `bytes` put in at `at`, at 1 MiB,
// beside the reply padded with letters there, then the costliest run and the
// padded reply again at 4 MiB. Each run must cost less than three times the
// padded reply of its size. (Sizes are not compared with each other: how much
// of a large reply's cost is fresh memory depends on what the allocator was
// asked before.)
struct ReadRunCosts {
  std::string worstShape;
  double worstAt1MiB = 0;
  double worstAt4MiB = 0;
};
ReadRunCosts compareRunCosts(const std::function<void(const String&)>& read, const std::string& reply, size_t at,
                             const std::string& bytes);

// A run of empty strings ("") after `after` in the case's real reply, where the
// reader seeks the most keys, costs at most `bound` times the reply padded with
// letters, at 1 MiB. One walk passes such a run eight bytes at a time; a search
// per key stops at each of its quotes once for every key. Prints the ratio.
void expectEmptyStringsCostLittle(const ReplyCostCase& c, const std::string& after, double bound);
