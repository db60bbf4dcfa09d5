// All 40 levels autoplayed headless, on real physics: the wall time of the whole set (goal:
// under a minute on a developer machine) and how many times faster than real time the game runs,
// the levels played five at a time in processes of their own; and one level in this process,
// for the cost of a frame of play alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/autoplay.h"
#include "platform/log.h"

namespace {

using namespace ql::autoplay;

void Report(benchmark::State& state, const std::vector<LevelResult>& results, double wall) {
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
}

void BM_AutoplayAllLevels(benchmark::State& state) {
  ql::Log::SetEcho(false);
  PlayOptions options;
  options.jobs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<LevelResult> results = PlayLevels(AllLevels(), options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, results, wall);
  }
}
BENCHMARK(BM_AutoplayAllLevels)->Arg(5)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AutoplayOneLevelInProcess(benchmark::State& state) {
  ql::Log::SetEcho(false);
  PlayOptions options;
  options.jobs = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const LevelResult r = PlayLevel({GameMode::Taxi, 1}, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, {r}, wall);
  }
}
BENCHMARK(BM_AutoplayOneLevelInProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
