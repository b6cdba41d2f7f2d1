// Reading stored files the way the sketch does: a byte at a time while
// available(), and list lookups line by line. Both lean on the stdio read
// buffer staying intact between calls.
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr size_t kFileBytes = 2u * 1000u * 1000u;

// A storage folder of its own with a 2 MB list of 20-byte lines.
class BenchStorage {
public:
  BenchStorage()
      : root_(std::filesystem::temp_directory_path() /
              ("quorrel-storage-bench-" + std::to_string(std::random_device{}()))),
        fs_(root_.c_str()) {
    fs_.begin();
    fs::File f = fs_.open("/lookup/list.txt", "wb");
    std::string line;
    for (size_t written = 0, id = 0; written < kFileBytes; written += line.size(), ++id) {
      line = std::to_string(1000000 + id) + ";Callsign" + std::to_string(id % 1000) + "\n";
      line.resize(20, ' ');
      line.back() = '\n';
      f.write(line.data(), line.size());
    }
    f.close();
  }
  ~BenchStorage() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  fs::File open() { return fs_.open("/lookup/list.txt", "rb"); }

private:
  std::filesystem::path root_;
  fs::FS fs_;
};

BenchStorage& storage() {
  static BenchStorage instance;
  return instance;
}

void BM_StorageByteLoopWhileAvailable(benchmark::State& state) {
  for (auto _ : state) {
    fs::File f = storage().open();
    uint32_t sum = 0;
    while (f.available() > 0) sum += static_cast<uint32_t>(f.read());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_StorageByteLoopWhileAvailable)->Unit(benchmark::kMillisecond);

void BM_StorageLineScan(benchmark::State& state) {
  for (auto _ : state) {
    fs::File f = storage().open();
    size_t lines = 0;
    while (f.available() > 0) {
      String line = f.readStringUntil('\n');
      lines += line.startsWith("1099999;") ? 1000 : 1;  // the lookup's compare
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_StorageLineScan)->Unit(benchmark::kMillisecond);

}  // namespace
