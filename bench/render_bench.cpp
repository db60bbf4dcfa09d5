// Frame time of the windowed renderer at 1280x720 on whatever GL the machine has (llvmpipe on
// the build machines, through the offscreen driver), for scenes of growing weight. Read the
// figures against the empty scene of the same run; each also reports its draw calls per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "backends/gl/gl_api.h"
#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_window.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Screen {
  ql::sdl::Window window;
  std::unique_ptr<ql::gl::Renderer> renderer;
  bool ok = false;
  Screen() {
    ql::sdl::Window::PreferOffscreenWithoutDisplay();
    ok = window.Open({"render bench", kWidth, kHeight, false});
    if (!ok) return;
    renderer = std::make_unique<ql::gl::Renderer>();
    ok = renderer->Init(window.gles());
  }
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// Engine up on `assets` with `scene` loaded ("" = the empty start scene with just a camera).
bool Prepare(const std::string& assets, const std::string& scene) {
  ql::Log::SetMinimumEchoLevel(ql::LogLevel::Error);
  ql::EngineConfig config;
  config.assetsRoot = assets;
  config.bootPrefab = "";
  ql::Engine::Init(config);
  ql::Canvas::SetScreenSize({kWidth, kHeight});
  ql::Camera::SetScreenAspect(static_cast<float>(kWidth) / kHeight);
  if (scene.empty()) {
    ql::CreateGameObject("Camera")->AddComponent<ql::Camera>();
    ql::Engine::RunFrames(1);
    return true;
  }
  ql::SceneManager::LoadScene(scene);
  ql::Engine::RunFrames(5);
  return ql::SceneManager::activeSceneName() == scene;
}

void RenderFrames(benchmark::State& state, const std::string& assets, const std::string& scene, int quality) {
  Screen& screen = TheScreen();
  if (!screen.ok) {
    state.SkipWithError("no GL window");
    return;
  }
  if (!Prepare(assets, scene)) {
    state.SkipWithError("the scene did not load");
    return;
  }
  int drawCalls = 0;
  for (auto _ : state) {
    ql::Engine::Frame(ql::Engine::kHeadlessFrame);
    screen.renderer->Render({kWidth, kHeight}, quality);
    glFinish();
    drawCalls = screen.renderer->stats().drawCalls;
  }
  state.counters["draw_calls"] = drawCalls;
  ql::Engine::Shutdown();
}

const std::string kGameAssets = QL_SOURCE_ASSETS;
const std::string kTestAssets = QL_SOURCE_ASSETS "/../tests/data/render";

void BM_EmptyScene(benchmark::State& s) { RenderFrames(s, kTestAssets, "", static_cast<int>(s.range(0))); }
void BM_ModelsAndHud(benchmark::State& s) { RenderFrames(s, kTestAssets, "MainMenu", static_cast<int>(s.range(0))); }
void BM_Menu(benchmark::State& s) { RenderFrames(s, kGameAssets, "MainMenu", static_cast<int>(s.range(0))); }
void BM_Taxi(benchmark::State& s) { RenderFrames(s, kGameAssets, "taxi", static_cast<int>(s.range(0))); }
void BM_City(benchmark::State& s) { RenderFrames(s, kGameAssets, "GamePlay", static_cast<int>(s.range(0))); }

// Quality levels 0, 2 and 5: the three the settings offer.
BENCHMARK(BM_EmptyScene)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ModelsAndHud)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Menu)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Taxi)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_City)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
