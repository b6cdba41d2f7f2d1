/*
 * Builds replies of a given size by inserting, at one offset, a run of a single byte or plain
 * letters, and compares the reader's processor time on each via bestCpuSeconds. compareRunCosts
 * tries each given byte at 1 MiB, measures again in turns while a ratio stays above two thirds of
 * the bound of 3, then repeats the costliest byte at 4 MiB. expectEmptyStringsCostLittle instead
 * grows the case's reply by grownReply and judges it by costRatioInTurns.
 */
#include "reply_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cpu_cost.h"
#include "reply_cost.h"

namespace {

// The reply with `size - reply.size()` bytes of `unit`, repeated, put in at `at`.
std::string replyWith(const std::string& reply, size_t at, const std::string& unit, size_t size) {
  // When the reply already reaches `size`, nothing is inserted and it comes back unchanged.
  const size_t want = size > reply.size() ? size - reply.size() : 0;
  std::string out;
  out.reserve(reply.size() + want);
  out.append(reply, 0, at);
  // The last append is cut to what is still wanted: a 47-byte unit and want 100 give 47, 47, then
  // 6 bytes, so the result is exactly `size` bytes long.
  for (size_t put = 0; put < want; put += unit.size()) out.append(unit, 0, want - put);
  out.append(reply, at, std::string::npos);
  return out;
}

}  // namespace

std::string replyWithRun(const std::string& reply, size_t at, char byte, size_t size) {
  // An odd run of '"' would turn what follows it inside out (string against
  // markup); an even one pairs up as empty strings and leaves it as it was.
  if (byte == '"' && size > reply.size() && (size - reply.size()) % 2 == 1) --size;
  return replyWith(reply, at, std::string(4096, byte), size);
}

std::string replyWithLetters(const std::string& reply, size_t at, size_t size) {
  return replyWith(reply, at, "loremipsumdolorsitametconsecteturadipiscingelit", size);
}

std::string firstBytesSought(std::initializer_list<const char*> words, std::initializer_list<const char*> anyCaseWords) {
  std::string bytes;
  // Keeps each byte once, in the order it was first added.
  auto add = [&](char c) {
    if (bytes.find(c) == std::string::npos) bytes += c;
  };
  for (const char* w : words) add(w[0]);
  for (const char* w : anyCaseWords) {
    const char c = w[0];
    add(c);
    // An ASCII letter is added in both cases; any other first byte is added once.
    if (c >= 'a' && c <= 'z') add(static_cast<char>(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') add(static_cast<char>(c - 'A' + 'a'));
  }
  for (char c : std::string("\"<>{}")) add(c);
  return bytes;
}

ReadCosts compareReadCosts(const std::function<void(const String&)>& read, const String& shape, const String& padded,
                           int runs) {
  // Both minima start at 1e9, so the first measurement replaces them.
  ReadCosts costs{1e9, 1e9};
  for (int i = 0; i < runs; ++i) {
    costs.padded = std::min(costs.padded, bestCpuSeconds([&] { read(padded); }, 1));
    costs.shape = std::min(costs.shape, bestCpuSeconds([&] { read(shape); }, 1));
  }
  return costs;
}

ReadRunCosts compareRunCosts(const std::function<void(const String&)>& read, const std::string& reply, size_t at,
                             const std::string& bytes) {
  const size_t small = 1u << 20;
  const size_t large = 4u << 20;
  ReadRunCosts out;
  const String padded(replyWithLetters(reply, at, small));
  // One padded measurement serves every byte at 1 MiB until a retry measures it again beside the
  // shape.
  const double paddedCost = bestCpuSeconds([&] { read(padded); });
  // An empty `bytes` leaves 'x' as the byte that the 4 MiB step runs with.
  char worstByte = bytes.empty() ? 'x' : bytes[0];
  for (char byte : bytes) {
    const String shape(replyWithRun(reply, at, byte, small));
    ReadCosts costs{bestCpuSeconds([&] { read(shape); }, 1), paddedCost};
    // A busy moment of the machine may fall on one side: measure both again,
    // in turns, more of them while the figure stays over two thirds of the bound.
    for (int runs = 3; runs <= 12 && costs.ratio() > 2; runs *= 2) costs = compareReadCosts(read, shape, padded, runs);
    EXPECT_LT(costs.ratio(), 3) << "1 MiB of '" << byte << "' in " << costs.shape << " s, padded in " << costs.padded
                                << " s";
    // Only a strictly higher ratio replaces the worst, so the earlier byte wins a tie.
    if (costs.ratio() > out.worstAt1MiB) {
      out.worstAt1MiB = costs.ratio();
      worstByte = byte;
    }
  }
  out.worstShape = std::string("a run of '") + worstByte + "'";
  const String bigShape(replyWithRun(reply, at, worstByte, large));
  const String bigPadded(replyWithLetters(reply, at, large));
  ReadCosts big = compareReadCosts(read, bigShape, bigPadded, 1);
  for (int runs = 3; runs <= 12 && big.ratio() > 2; runs *= 2) big = compareReadCosts(read, bigShape, bigPadded, runs);
  out.worstAt4MiB = big.ratio();
  EXPECT_LT(big.ratio(), 3) << "4 MiB of '" << worstByte << "' in " << big.shape << " s, padded in " << big.padded
                            << " s";
  return out;
}

void expectEmptyStringsCostLittle(const ReplyCostCase& c, const std::string& after, double bound) {
  const size_t size = size_t{1} << 20;
  const String padded(grownReply(c.real, c.padAfter, "x", size));
  // A missing `after` makes grownReply fail the test and return an empty reply; the two-byte unit
  // keeps every quote paired.
  const String run(grownReply(c.real, after, "\"\"", size));
  // costRatioInTurns takes its default two runs per turn and retries a ratio above two thirds of
  // `bound`.
  const double ratio = costRatioInTurns([&] { c.read(run); }, [&] { c.read(padded); }, bound);
  EXPECT_LE(ratio, bound) << "1 MiB of empty strings after \"" << after << "\"";
  std::printf("empty strings after %s: %.2f times the reply padded with letters\n", after.c_str(), ratio);
}
