// All 40 levels autoplayed headless, on real physics: the wall time of the whole set (goal:
// under a minute on a developer machine) and how many times faster than real time the game runs,
// on the wall clock and per core (game seconds per second of processor time), the levels played
// five at a time in processes of their own and one after another; and one level in this process,
// for the cost of a frame of play alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "app/autoplay.h"
#include "platform/log.h"

namespace {

using namespace ql::autoplay;

// Processor seconds of this process and of the children it has waited for.
double CpuSeconds() {
  double total = 0.0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    for (const timeval& t : {u.ru_utime, u.ru_stime}) total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  }
  return total;
}

void Report(benchmark::State& state, const std::vector<LevelResult>& results, double wall, double cpu) {
  double played = 0.0;
  int won = 0;
  for (const LevelResult& r : results) {
    played += r.timeUsed;
    won += r.won ? 1 : 0;
  }
  state.counters["levels"] = static_cast<double>(results.size());
  state.counters["won"] = won;
  state.counters["game_seconds"] = played;
  state.counters["wall_seconds"] = wall;
  state.counters["x_real_time"] = wall > 0.0 ? played / wall : 0.0;
  state.counters["x_real_time_per_core"] = cpu > 0.0 ? played / cpu : 0.0;
}

void BM_AutoplayAllLevels(benchmark::State& state) {
  ql::Log::SetEcho(false);
  PlayOptions options;
  options.jobs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const std::vector<LevelResult> results = PlayLevels(AllLevels(), options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, results, wall, CpuSeconds() - cpuStart);
  }
}
BENCHMARK(BM_AutoplayAllLevels)->Arg(5)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AutoplayOneLevelInProcess(benchmark::State& state) {
  ql::Log::SetEcho(false);
  PlayOptions options;
  options.jobs = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const LevelResult r = PlayLevel({GameMode::Taxi, 1}, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, {r}, wall, CpuSeconds() - cpuStart);
  }
}
BENCHMARK(BM_AutoplayOneLevelInProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
