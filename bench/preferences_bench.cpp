// How fast the SQLite preference store takes writes. A setter changes memory and hands the change
// to the writer thread, so what the frame pays stays in microseconds even while another program
// holds the file's write lock; the commit itself, paid by the writer, is measured apart. A write of
// the value already stored should cost a cache lookup only.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/services/log.h"
#include "platform/services/sqlite/sqlite_preferences.h"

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

// The last value must be the one on the file once the writer has caught up.
void CheckSaved(benchmark::State& state, SqlitePreferences& prefs, const BenchDir& dir, int expected) {
  prefs.Flush();
  Log log;
  if (!prefs.SaveProblem().empty() || SqlitePreferences::Open(dir.File(), log)->GetInt("Coins") != expected) {
    state.SkipWithError("the last write did not reach the store");
  }
}

// What the frame pays for a changed value.
void BM_PrefsChangedWrite(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  int value = 0;
  for (auto _ : state) {
    prefs->SetInt("Coins", ++value);
  }
  CheckSaved(state, *prefs, dir, value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsChangedWrite);

// What the writer pays: every change waited for until it is committed on its own.
void BM_PrefsCommittedWrite(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  int value = 0;
  for (auto _ : state) {
    prefs->SetInt("Coins", ++value);
    prefs->Flush();
  }
  if (prefs->DiskWrites() != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("a write did not reach the store");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsCommittedWrite);

// Another program in the middle of a write, holding the file's write lock.
class OtherWriter {
 public:
  explicit OtherWriter(const std::filesystem::path& file) {
    locked_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK &&
              sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;
  ~OtherWriter() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  bool locked() const { return locked_; }

 private:
  sqlite3* db_ = nullptr;
  bool locked_ = false;
};

// What the frame pays while another program holds the write lock: the writer waits for the lock
// (and retries), the game does not. One iteration is a frame's share of the store: a paid step
// changes the balance and a zone's remainder, then the end of the frame hands both over (Poll).
// Each iteration is timed too, for the slowest one (the clock reads add some tens of nanoseconds to
// the mean).
void BM_PrefsFrameWhileFileLocked(benchmark::State& state) {
  const BenchDir dir;
  Log log;
  const auto prefs = SqlitePreferences::Open(dir.File(), log);
  int value = 0;
  std::chrono::steady_clock::duration slowest{};
  {
    const OtherWriter other(dir.File());
    if (!other.locked()) {
      state.SkipWithError("could not take the write lock");
    }
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      prefs->SetInt("Coins", ++value);
      prefs->SetFloat("BridgeZone0", static_cast<float>(value));
      prefs->Poll();
      slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    }
  }
  state.counters["slowest_us"] = std::chrono::duration<double, std::micro>(slowest).count();
  CheckSaved(state, *prefs, dir, value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrefsFrameWhileFileLocked);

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
  prefs->Flush();
  const int64_t before = prefs->DiskWrites();
  for (auto _ : state) {
    prefs->SetInt("Coins", 42);
  }
  prefs->Flush();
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
