// Every reader of a dashboard or service reply reads it in one walk: whatever
// bytes fill a reply, it costs about what the same real reply padded with
// plain letters to that size costs, and four times the reply about four times
// as much. Each reader's hostile replies are made from what it looks for
// (reply_walk_readers.h); both costs are measured side by side in this process.
// A run of whole words inside the element the reader reads is held to letters there.
// A search for each key that stops at every byte equal to the key's first (a
// run of quotes, for quoted keys) fails it by several times; a library search
// per key that passes such a run in one call costs about the keys times a fast
// pass and is not told from one walk.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "cpu_cost.h"
#include "reply_walk_readers.h"
#include "temp_dir.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;
// Four times the reply costs about four times as much (a walk that searches
// on from every byte of a run costs sixteen): twice that leaves room for the
// caches a larger reply misses and for a busy machine.
constexpr double kLinear = 8;

// Under AddressSanitizer or ThreadSanitizer a read costs ten to a hundred
// times what it costs in Release: there a run of a letter is read only inside
// the matching element (every other run at every place), about half the
// shapes. Release reads them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFewerShapes = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kFewerShapes = true;
#else
constexpr bool kFewerShapes = false;
#endif
#else
constexpr bool kFewerShapes = false;
#endif

// No reply costs more than three times the padded real reply of its size.
// Under a sanitizer a walk's own loop pays a check on each byte it reads,
// while the library search that passes the padding's letters pays one a
// call, so a run walked byte by byte reads dearer against the padding than
// in Release (letters inside the forecast's main object: about 1.8 times in
// Release, 3 under AddressSanitizer). A search for each key pays a check on
// each call as well, so five leaves it the same room.
constexpr double kBound = kFewerShapes ? 5 : 3;

// What one read of the reply costs, from the state a fresh read starts in.
double readCost(const ReplyReader& reader, const String& reply) {
  if (reader.forget) reader.forget();
  return bestCpuSeconds([&] { reader.read(reply); }, 1);
}

// The least of a few reads.
double bestReadCost(const ReplyReader& reader, const String& reply, int runs) {
  double best = readCost(reader, reply);
  for (int i = 1; i < runs; ++i) best = std::min(best, readCost(reader, reply));
  return best;
}

// Replies read in turns, one of each after the other, so that all of them
// see the machine about as busy: a reader that copies its reply costs what
// the memory it touches costs, and on a loaded machine that changes from one
// second to the next. The least each was seen to cost.
class Turns {
public:
  explicit Turns(const ReplyReader& reader) : reader_(reader) {}
  size_t add(const std::string& reply) {
    sides_.push_back({String(reply), 0});
    return sides_.size() - 1;
  }
  void take(int turns) {
    for (int i = 0; i < turns; ++i) {
      for (Side& side : sides_) {
        const double spent = readCost(reader_, side.reply);
        side.best = side.best == 0 ? spent : std::min(side.best, spent);
      }
    }
  }
  double cost(size_t side) const { return sides_[side].best; }
  double ratio(size_t a, size_t b) const { return sides_[a].best / sides_[b].best; }

private:
  struct Side {
    String reply;
    double best;
  };
  const ReplyReader& reader_;
  std::vector<Side> sides_;
};

double msPerMiB(double seconds, size_t size) { return seconds * 1000 * kMiB / static_cast<double>(size); }

class ReplyWalkCost : public SketchStateTest, public testing::WithParamInterface<size_t> {
protected:
  static void SetUpTestSuite() {
    // A freed block of some MiB stays with the allocator. By default glibc
    // hands it back to the kernel, and the next read pays a page fault for
    // every 4 KiB of it again: on a loaded machine that cost swings several
    // times over from one read to the next and says nothing of the walk.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  void SetUp() override {
    SketchStateTest::SetUp();
    mkdir("sdcard", 0700);  // the target lists are written there
  }

  ScopedTempWorkingDir dir_;
};

TEST_P(ReplyWalkCost, HostileRepliesCostAboutThePaddedRealReply) {
  const ReplyReader& reader = replyReaders()[GetParam()];
  const std::string real = readReplyFixture(std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures", reader.fixture);
  ASSERT_FALSE(real.empty()) << reader.fixture;
  ASSERT_TRUE(reader.read(String(real))) << "the real reply reads";
  ASSERT_NE(replyPlace(real, reader.padAt), std::string::npos) << "the padding's place is in " << reader.fixture;
  ASSERT_NE(replyPlace(real, reader.matchAt), std::string::npos) << "the matching element is in " << reader.fixture;

  const std::string padded = paddedReply(real, reader, kMiB);
  ASSERT_TRUE(reader.read(String(padded))) << "padded with letters, the reply still reads";
  const String paddedText(padded);
  const double paddedCost = bestReadCost(reader, paddedText, 5);
  // A run of words inside the matching element is set beside letters there:
  // where the reader only walks over them, letters cost a walk and each word
  // a hit. (A reply of nothing but letters is no page at all.)
  struct Twin {
    std::string reply;
    double cost;
  };
  Twin twins[2] = {{padded, paddedCost}, {}};
  const auto besideMatch = [](const ReplyShape& shape) {
    return shape.word && shape.place == RunPlace::kMatch;
  };
  const auto twinOf = [&](const ReplyShape& shape, size_t size) {
    const ReplyShape letters{std::string(1, paddingLetter(reader)), besideMatch(shape) ? RunPlace::kMatch : RunPlace::kPad};
    return grownReply(real, reader, letters, size);
  };
  const auto twin = [&](const ReplyShape& shape) -> const Twin& {
    Twin& t = twins[besideMatch(shape) ? 1 : 0];
    if (t.reply.empty()) {
      t.reply = twinOf(shape, kMiB);
      t.cost = bestReadCost(reader, String(t.reply), 5);
    }
    return t;
  };

  // Each shape once against the padded reply. One that reads dearer than
  // half the bound is read again beside it, in turns: on a busy machine one
  // read of either may cost twice what it costs alone, and the figure kept
  // is what the reader costs, not what the machine did. A shape still over
  // two thirds of the bound and not over by far (a reader that searches the
  // run for each key it knows) is given a few turns more.
  struct Measured {
    ReplyShape shape;
    double ratio;
    double cost;
  };
  std::vector<Measured> shapes;
  for (const ReplyShape& shape : hostileShapes(reader, kFewerShapes)) {
    const std::string hostile = grownReply(real, reader, shape, kMiB);
    const String hostileText(hostile);
    const double once = readCost(reader, hostileText);
    const Twin& letters = twin(shape);
    Measured m{shape, once / letters.cost, once};
    if (m.ratio > kBound / 2) {
      Turns again(reader);
      const size_t h = again.add(hostile), p = again.add(letters.reply);
      again.take(2);
      const auto near = [&] { return again.ratio(h, p) > kBound * 2 / 3 && again.ratio(h, p) < 10 * kBound; };
      for (int turns = 3; turns <= 12 && near(); turns *= 2) again.take(turns);
      m.ratio = again.ratio(h, p);
      m.cost = again.cost(h);
    }
    shapes.push_back(m);
  }
  std::vector<Measured> byRatio = shapes;
  std::sort(byRatio.begin(), byRatio.end(), [](const Measured& a, const Measured& b) { return a.ratio > b.ratio; });
  const Measured worst = byRatio.front();
  std::printf("%s: the padded real reply %.3f ms per MiB; the worst shapes (against letters in their place):\n",
              reader.name, msPerMiB(paddedCost, kMiB));
  for (size_t i = 0; i < byRatio.size() && i < 3; ++i) {
    std::printf("  %s: %.3f ms per MiB (%.1f times)\n", byRatio[i].shape.what(reader).c_str(),
                msPerMiB(byRatio[i].cost, kMiB), byRatio[i].ratio);
  }
  std::string over;
  for (const Measured& m : byRatio) {
    if (m.ratio <= kBound) break;
    char line[64];
    std::snprintf(line, sizeof line, ": %.3f ms per MiB, %.1f times\n", msPerMiB(m.cost, kMiB), m.ratio);
    over += "  " + m.shape.what(reader) + line;
  }
  EXPECT_TRUE(over.empty()) << "over " << kBound << " times the letters beside it (the padded real reply "
                            << msPerMiB(paddedCost, kMiB) << " ms per MiB):\n"
                            << over;

  // Four times the size: the padded reply, and the worst shape when it kept
  // its bound at 1 MiB beside its letters; all read in turns, given a few
  // more on an answer against.
  Turns growth(reader);
  const size_t padded1 = growth.add(padded), padded4 = growth.add(paddedReply(real, reader, 4 * kMiB));
  const bool worstKept = worst.ratio <= kBound;
  const size_t worst1 = worstKept ? growth.add(grownReply(real, reader, worst.shape, kMiB)) : 0;
  const size_t worst4 = worstKept ? growth.add(grownReply(real, reader, worst.shape, 4 * kMiB)) : 0;
  const size_t letters4 = worstKept ? growth.add(twinOf(worst.shape, 4 * kMiB)) : 0;
  const auto holds = [&] {
    return growth.ratio(padded4, padded1) <= kLinear &&
           (!worstKept || (growth.ratio(worst4, worst1) <= kLinear && growth.ratio(worst4, letters4) <= kBound));
  };
  // Past two thirds of a bound and not over by far, the sides are read again
  // in more turns, as the shapes are: under a cache-hungry neighbour one turn
  // of 4 MiB may miss where the 1 MiB beside it hit.
  const auto near = [&] {
    const auto nearOf = [](double ratio, double bound) { return ratio > bound * 2 / 3 && ratio < 10 * bound; };
    return nearOf(growth.ratio(padded4, padded1), kLinear) ||
           (worstKept && (nearOf(growth.ratio(worst4, worst1), kLinear) ||
                          nearOf(growth.ratio(worst4, letters4), kBound)));
  };
  growth.take(1);
  for (int turns = 3; turns <= 12 && (near() || !holds()); turns *= 2) growth.take(turns);
  EXPECT_LE(growth.ratio(padded4, padded1), kLinear) << "the padded real reply: 4 MiB in " << growth.cost(padded4)
                                                     << " s, 1 MiB in " << growth.cost(padded1) << " s";
  if (!worstKept) return;
  std::printf("%s: at 4 MiB the letters beside it %.3f ms per MiB, %s %.3f ms per MiB\n", reader.name,
              msPerMiB(growth.cost(letters4), 4 * kMiB), worst.shape.what(reader).c_str(),
              msPerMiB(growth.cost(worst4), 4 * kMiB));
  EXPECT_LE(growth.ratio(worst4, worst1), kLinear) << worst.shape.what(reader) << ": 4 MiB in " << growth.cost(worst4)
                                                   << " s, 1 MiB in " << growth.cost(worst1) << " s";
  EXPECT_LE(growth.ratio(worst4, letters4), kBound) << worst.shape.what(reader) << ": 4 MiB in " << growth.cost(worst4)
                                                    << " s, the letters beside it in " << growth.cost(letters4) << " s";
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ReplyWalkCost, testing::Range<size_t>(0, replyReaders().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return replyReaders()[info.param].name; });

}  // namespace
