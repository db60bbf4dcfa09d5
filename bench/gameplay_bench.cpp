// A Taxi level's frame, headless, with the HUD counting down: what one frame of play costs and
// whether the steady state allocates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/reflection.h"
#include "platform/scene_manager.h"
#include "platform/time.h"

#include "alloc_counter.h"

namespace {

using namespace ql;

// Taxi level 1 with the start pressed and the countdown over: the timer is running.
bool StartTaxiLevel() {
  Log::SetEcho(false);
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("ModeSelection", 2);
  PlayerPrefs::SetInt("CurrentLevel_Taxi", 1);
  PlayerPrefs::SetInt("CurrentTaxi", 1);
  Engine::Init(EngineConfig{});
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(60);
  Ref<GPUIController> hud = GPUIController::instaces;
  if (!hud || SceneManager::activeSceneName() != "taxi") return false;
  CallMethod(hud.get(), "HideObjectiveDialog");
  Engine::RunFrames(7 * 60);  // the 5 s countdown and a little driving time
  return hud->timerStart;
}

void RunTaxiFrames(benchmark::State& state, bool physics) {
  if (!StartTaxiLevel()) {
    state.SkipWithError("the taxi level did not start");
    Engine::Shutdown();
    return;
  }
  // Without physics: a fixed step longer than the run, so no step falls inside it.
  if (!physics) Time::SetFixedDeltaTime(1.0e6f);
  Engine::RunFrames(120);
  const long before = g_allocations.load();
  long frames = 0;
  for (auto _ : state) {
    Engine::RunFrames(1);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames ? frames : 1);
  if (!GPUIController::instaces || !GPUIController::instaces->timerStart) state.SkipWithError("the timer stopped");
  Engine::Shutdown();
}

void BM_TaxiFrameWithoutPhysics(benchmark::State& state) { RunTaxiFrames(state, false); }
BENCHMARK(BM_TaxiFrameWithoutPhysics)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_TaxiFrameWithPhysics(benchmark::State& state) { RunTaxiFrames(state, true); }
BENCHMARK(BM_TaxiFrameWithPhysics)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
