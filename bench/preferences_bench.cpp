// How fast the SQLite preference store takes writes: each real write is a committed transaction,
// and a write of the value already stored should cost a cache lookup only.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/sqlite_preferences.h"

namespace pq {
namespace {

class BenchDir {
 public:
  BenchDir()
      : path_(std::filesystem::temp_directory_path() /
              std::string("pq-bench-prefs-").append(std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  ~BenchDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path File() const { return PreferencesFile(path_); }

 private:
  std::filesystem::path path_;
};

void BM_PrefsChangedWrite(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  int value = 0;
  for (auto _ : state) {
    // A new value every time, so every iteration commits to the file.
    prefs->SetInt("Coins", ++value);
  }
  if (prefs->DiskWrites() != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("a write did not reach the store");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsChangedWrite);

void BM_PrefsChangedWriteManyKeys(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  const int keys = static_cast<int>(state.range(0));
  int value = 0;
  for (auto _ : state) {
    ++value;
    std::string key = "Key";
    key.append(std::to_string(value % keys));
    prefs->SetFloat(key, static_cast<float>(value));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsChangedWriteManyKeys)->Arg(1000);

void BM_PrefsUnchangedWrite(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  prefs->SetInt("Coins", 42);
  const int64_t before = prefs->DiskWrites();
  for (auto _ : state) {
    prefs->SetInt("Coins", 42);
  }
  if (prefs->DiskWrites() != before) {
    state.SkipWithError("an unchanged write reached the store");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsUnchangedWrite);

void BM_PrefsRead(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  prefs->SetFloat("Volume", 0.5f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(prefs->GetFloat("Volume"));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsRead);

}  // namespace
}  // namespace pq
