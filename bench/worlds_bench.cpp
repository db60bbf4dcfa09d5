// The three worlds: how long a gameplay scene takes from its file to the first frame, and what a
// headless frame of the town costs with its traffic driving and physics stepping.
#include <benchmark/benchmark.h>

#include <string>

#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/reflection.h"
#include "platform/scene_manager.h"

namespace {

using namespace ql;

struct Scene {
  const char* name;
  int mode;
  const char* levelKey;
};
const Scene kScenes[] = {{"GamePlay", 0, "CurrentLevel"},           {"GamePlay_stunt", 1, "CurrentLevel_Challenge"},
                         {"taxi", 2, "CurrentLevel_Taxi"},          {"SuvivalMode", 3, "CurrentLevel_Suvival"},
                         {"TimeAttackMode", 4, "CurrentLevel_TimeAttack"}, {"LoopCountMode", 5, "CurrentLevel_LoopCount"}};

void Prepare(const Scene& s, int level) {
  Log::SetEcho(false);
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("ModeSelection", s.mode);
  PlayerPrefs::SetInt(s.levelKey, level);
  PlayerPrefs::SetInt("CurrentTaxi", 1);
}

// From the scene file to the end of the first frame (models and prefabs parsed afresh: the
// engine starts from nothing each time).
void BM_LoadWorldScene(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  state.SetLabel(s.name);
  for (auto _ : state) {
    state.PauseTiming();
    Engine::Init(EngineConfig{});
    Prepare(s, 1);
    state.ResumeTiming();
    SceneManager::LoadScene(s.name);
    Engine::RunFrames(1);
    state.PauseTiming();
    const bool loaded = SceneManager::activeSceneName() == s.name;
    Engine::Shutdown();
    if (!loaded) {
      state.SkipWithError("the scene did not load");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadWorldScene)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(5);

// City level 1 under way in the town: the traffic drives its loops, the bike stands in its lane.
void BM_TownFrameWithTraffic(benchmark::State& state) {
  Prepare(kScenes[0], 1);
  Engine::Init(EngineConfig{});
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(60);
  Ref<GPUIController> hud = GPUIController::instaces;
  if (!hud) {
    state.SkipWithError("the town did not load");
    Engine::Shutdown();
    return;
  }
  CallMethod(hud.get(), "HideObjectiveDialog");
  Engine::RunFrames(120);
  for (auto _ : state) Engine::RunFrames(1);
  Engine::Shutdown();
}
BENCHMARK(BM_TownFrameWithTraffic)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
