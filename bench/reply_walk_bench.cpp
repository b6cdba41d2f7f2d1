// Every reader of a dashboard or service reply (tests/sketch/sources/
// reply_walk_readers.h) on 4 MiB: its real reply padded with letters, and its
// worst hostile shape, the one that cost most at 1 MiB among the runs of
// what it seeks and of the bytes that give a reply its structure. The
// counter ms_per_MiB is the reading thread's processor time per MiB. As in
// the cost test, a freed block stays with the allocator, so a read does not
// pay page faults for what the read before it gave back: those swing by
// several times on a loaded machine and would hide the walk's own cost.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cpu_cost.h"
#include "reply_walk_readers.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kSize = 4 * kMiB;

// The target lists are written below "sdcard" in the working folder: a
// temporary one, removed at the end.
void enterScratchFolder() {
  static const bool entered = [] {
    char dir[] = "/tmp/quorrel-reply-walk-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return false;
    mkdir("sdcard", 0700);
    static std::string made = dir;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return true;
  }();
  (void)entered;
}

std::string realReply(const ReplyReader& reader) {
  return readReplyFixture(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures", reader.fixture);
}

double readOnce(const ReplyReader& reader, const String& reply) {
  if (reader.forget) reader.forget();
  const double start = threadCpuSeconds();
  reader.read(reply);
  return threadCpuSeconds() - start;
}

// The shape that cost most at 1 MiB, each read once; found on first use.
const ReplyShape& worstShape(const ReplyReader& reader) {
  static std::map<std::string, ReplyShape> found;
  const auto known = found.find(reader.name);
  if (known != found.end()) return known->second;
  const std::string real = realReply(reader);
  ReplyShape worst;
  double most = -1;
  for (const ReplyShape& shape : hostileShapes(reader)) {
    const double spent = readOnce(reader, String(grownReply(real, reader, shape, kMiB)));
    if (spent > most) {
      most = spent;
      worst = shape;
    }
  }
  return found[reader.name] = worst;
}

void readReply(benchmark::State& state, const ReplyReader* reader, bool hostile) {
  enterScratchFolder();
  const std::string real = realReply(*reader);
  if (real.empty() || !reader->read(String(real))) {
    state.SkipWithError("fixture missing or unreadable");
    return;
  }
  const ReplyShape shape = hostile ? worstShape(*reader) : ReplyShape{};
  const String reply(hostile ? grownReply(real, *reader, shape, kSize) : paddedReply(real, *reader, kSize));
  double spent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (reader->forget) reader->forget();
    state.ResumeTiming();
    const double start = threadCpuSeconds();
    benchmark::DoNotOptimize(reader->read(reply));
    spent += threadCpuSeconds() - start;
  }
  state.counters["ms_per_MiB"] = spent * 1000 / static_cast<double>(state.iterations()) / (kSize / kMiB);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  state.SetLabel(hostile ? shape.what(*reader) : "padded with '" + std::string(1, paddingLetter(*reader)) + "'");
}

const bool registered = [] {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (const ReplyReader& reader : replyReaders()) {
    for (const bool hostile : {false, true}) {
      const std::string name = std::string("ReplyWalk/") + reader.name + (hostile ? "/worst" : "/padded");
      benchmark::RegisterBenchmark(name.c_str(), readReply, &reader, hostile)->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
