// Preferences: what a read costs the game, and what a frame of writes costs the main thread.
// Compare the read against the bare virtual call measured in the same run; these machines are
// noisy. Frame figures are per-frame percentiles, reported as counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/sqlite/sqlite_prefs_store.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A data directory of its own for each benchmark, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "ql-prefs-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// About as many keys as the game keeps, so the table is its real size.
void FillGameSizedTable() {
  for (int i = 0; i < 60; ++i) ql::PlayerPrefs::SetInt("Filler" + std::to_string(i), i);
  ql::PlayerPrefs::SetInt("MyCoins", 100);
  ql::PlayerPrefs::SetInt("LevelUnlocked_Challenge", 3);
}

std::vector<std::string> FrameKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) keys.push_back("FrameKey" + std::to_string(i));
  return keys;
}

void ReportFrames(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["worst_us"] = micros.back();
}

double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Base {
  virtual ~Base() = default;
  virtual int Value() const = 0;
};
struct Derived final : Base {
  int v = 100;
  __attribute__((noinline)) int Value() const override { return v; }
};

void BM_BaselineVirtualCall(benchmark::State& state) {
  Derived d;
  Base* b = &d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b);  // an opaque pointer each time: a real indirect call
    benchmark::DoNotOptimize(b->Value());
  }
}
BENCHMARK(BM_BaselineVirtualCall);

// The game's own call: a literal key, read with a default.
void BM_CachedIntRead(benchmark::State& state) {
  FillGameSizedTable();
  for (auto _ : state) benchmark::DoNotOptimize(ql::PlayerPrefs::GetInt("MyCoins", 1));
  ql::PlayerPrefs::DeleteAll();
}
BENCHMARK(BM_CachedIntRead);

// A key too long for the short-string buffer, as a literal and as a key the caller built.
void BM_CachedIntReadLongKey(benchmark::State& state) {
  FillGameSizedTable();
  for (auto _ : state) benchmark::DoNotOptimize(ql::PlayerPrefs::GetInt("LevelUnlocked_Challenge", 1));
  ql::PlayerPrefs::DeleteAll();
}
BENCHMARK(BM_CachedIntReadLongKey);

void BM_CachedIntReadStringKey(benchmark::State& state) {
  FillGameSizedTable();
  const std::string key = "LevelUnlocked_Challenge";
  for (auto _ : state) benchmark::DoNotOptimize(ql::PlayerPrefs::GetInt(key, 1));
  ql::PlayerPrefs::DeleteAll();
}
BENCHMARK(BM_CachedIntReadStringKey);

// The commit itself, on the calling thread: 20 keys in one transaction.
void BM_StoreCommit20Keys(benchmark::State& state) {
  ScratchDir dir;
  std::unique_ptr<ql::PrefsStore> store = ql::OpenSqlitePrefsStore(dir.Path());
  if (!store) {
    state.SkipWithError("no store");
    return;
  }
  const std::vector<std::string> keys = FrameKeys();
  std::vector<double> frames;
  int n = 0;
  for (auto _ : state) {
    ql::PrefsBatch batch;
    ++n;
    for (const std::string& key : keys) batch.changes.push_back({key, ql::PrefValue(std::in_place_index<0>, n)});
    std::string error;
    const auto start = Clock::now();
    if (!store->Commit(batch, error)) state.SkipWithError(error.c_str());
    frames.push_back(MicrosSince(start));
  }
  ReportFrames(state, std::move(frames));
}
BENCHMARK(BM_StoreCommit20Keys);

// What the main thread pays for a frame that writes 20 keys and ends: the writes and the
// hand-off to the commit thread.
void BM_FrameOf20Writes(benchmark::State& state) {
  ScratchDir dir;
  ql::prefs::Install(ql::OpenSqlitePrefsStore(dir.Path()));
  const std::vector<std::string> keys = FrameKeys();
  std::vector<double> frames;
  int n = 0;
  for (auto _ : state) {
    ++n;
    const auto start = Clock::now();
    for (const std::string& key : keys) ql::PlayerPrefs::SetInt(key, n);
    ql::prefs::EndOfFrame();
    frames.push_back(MicrosSince(start));
  }
  ql::prefs::Uninstall();
  ql::PlayerPrefs::DeleteAll();
  ReportFrames(state, std::move(frames));
}
BENCHMARK(BM_FrameOf20Writes);

// 10,000 frames like a session that writes every frame, with a little game work between them so
// that the commit thread commits frames one by one as it would in play. Reports the worst single
// frame on the main thread, and the Flush that ends the run (a scene change).
void BM_TenThousandFrames(benchmark::State& state) {
  constexpr int kFrames = 10000;
  const auto kGameWork = std::chrono::microseconds(200);
  const std::vector<std::string> keys = FrameKeys();
  std::vector<double> frames;
  double flushMicros = 0;
  for (auto _ : state) {
    ScratchDir dir;
    ql::prefs::Install(ql::OpenSqlitePrefsStore(dir.Path()));
    frames.clear();
    frames.reserve(kFrames);
    for (int n = 1; n <= kFrames; ++n) {
      const auto start = Clock::now();
      for (const std::string& key : keys) ql::PlayerPrefs::SetInt(key, n);
      ql::prefs::EndOfFrame();
      frames.push_back(MicrosSince(start));
      while (Clock::now() - start < kGameWork) {
      }
    }
    const auto flushStart = Clock::now();
    ql::prefs::Flush();
    flushMicros = MicrosSince(flushStart);
    ql::prefs::Uninstall();
    ql::PlayerPrefs::DeleteAll();
  }
  state.counters["flush_us"] = flushMicros;
  ReportFrames(state, std::move(frames));
}
BENCHMARK(BM_TenThousandFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// Scene changes: a hundred frames of play, then the Flush that a scene change makes, 300 times.
// Reports the Flush as the main thread sees it. With the argument 1 every frame writes; with 0
// only the scene's last frame does, as when a scene saves its results at the end, so that the
// Flush makes the first commit since the checkpoint after the previous one.
void BM_SceneChangeFlush(benchmark::State& state) {
  constexpr int kSceneChanges = 300;
  constexpr int kFramesPerScene = 100;
  const bool everyFrame = state.range(0) != 0;
  const auto kGameWork = std::chrono::microseconds(200);
  const std::vector<std::string> keys = FrameKeys();
  std::vector<double> flushes;
  for (auto _ : state) {
    ScratchDir dir;
    ql::prefs::Install(ql::OpenSqlitePrefsStore(dir.Path()));
    flushes.clear();
    int n = 0;
    for (int scene = 0; scene < kSceneChanges; ++scene) {
      for (int frame = 0; frame < kFramesPerScene; ++frame) {
        const auto start = Clock::now();
        ++n;
        if (everyFrame || frame == kFramesPerScene - 1) {
          for (const std::string& key : keys) ql::PlayerPrefs::SetInt(key, n);
        }
        ql::prefs::EndOfFrame();
        while (Clock::now() - start < kGameWork) {
        }
      }
      const auto flushStart = Clock::now();
      ql::prefs::Flush();
      flushes.push_back(MicrosSince(flushStart));
    }
    ql::prefs::Uninstall();
    ql::PlayerPrefs::DeleteAll();
  }
  ReportFrames(state, std::move(flushes));
}
BENCHMARK(BM_SceneChangeFlush)->ArgName("every_frame")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ql::Log::SetEcho(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
