// Frame time of the windowed renderer at 1280x720 on whatever GL the machine has (llvmpipe on
// the build machines, through the offscreen driver), for any scene by name, and the time from
// launch to a level's first drawn frame.
//
//   render_bench [--scenes=GamePlay,taxi] [--qualities=0,2,5] [--prefs=ModeSelection=2,...]
//                [--click=StartButton,...] [--settle=90] [--warmup=70] [--passes] [--shots=DIR]
//                [--drive] [--leave-out=Name,...]
//                [Google Benchmark flags]
//
// The buttons named by --click (default: the level's START) are pressed once the scene is in,
// so a level is measured as it is played, not behind its opening dialog.
//
// Each scene case reports `draw_calls` (the most seen in one measured frame) and `x_empty`: its
// median frame time over the empty scene's (just a camera) at the same quality, measured in the
// same run, and `minimap_fills`: how often the minimap's picture of the still world was drawn
// afresh in the measured frames. Medians, since the build machines are shared and a busy moment skews a mean. The
// empty scene's own cases are there too, as a check of how steady the machine is.
//
// --warmup frames are drawn before the measured ones: the renderer keeps drawings of what has
// held still for 60 drawn frames (the minimap's), so more than that measures them in use.
// --passes adds, after the measured frames, frames timed pass by pass (`ms_shadows`,
// `ms_solid`, ...; GL is waited for after each pass, so they add up to more than a frame), with
// the CPU time of each (`cpu_ms_shadows`, ...: all threads, the rasteriser's too).
// --shots writes each case's first frame (the one before the measured ones, the same in every
// run) to DIR/<scene>-q<quality>.png, to see that a cheaper frame still looks the same, and one
// after 150 frames to DIR/<scene>-q<quality>-settled.png, once what holds still has settled.
// --drive rides off at full throttle once the level is started, so that the world goes by.
// --leave-out turns off the renderers of every object of each name, and of all under it, once
// the scene has settled (their colliders stay: the game plays on as it would), so that two
// runs, with and without, tell what drawing a part of the world costs
// (--leave-out=StreetFurniture).
// `vertex_lit` counts the items lit at their corners in a frame, `far_cards` the models drawn as
// far cards (the most seen in one).
// `worst_ms` is the slowest measured frame; `shadow_redraws` how often in them the shadow
// map's cache of what holds still was drawn afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/gl/gl_api.h"
#include "backends/gl/gl_renderer.h"
#include "app/window_app.h"
#include "backends/sdl/sdl_window.h"
#include "core/pref_keys.h"
#include "platform/assets.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPassFrames = 40;         // timed pass by pass
constexpr int kSettledShotFrame = 150;  // the second shot (--shots): after this many frames
const std::string kGameAssets = QL_SOURCE_ASSETS;
const std::string kTestAssets = QL_SOURCE_ASSETS "/../tests/data/models";

struct Options {
  std::vector<std::string> scenes{"MainMenu", "GamePlay", "GamePlay_stunt", "taxi"};
  std::vector<int> qualities{0, 2, 5};
  std::vector<std::pair<std::string, std::string>> prefs;
  std::vector<std::string> clicks{"StartButton"};
  std::vector<std::string> leaveOut;
  int settle = 90;  // frames run before measuring, for cameras to settle and traffic to come
  int warmup = 70;  // frames drawn before measuring: what holds still is cached by then
  bool passes = false;
  bool drive = false;  // the rider holds the throttle open from the start on
  std::string shots;
};
Options& Opts() {
  static Options o;
  return o;
}

std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

struct Screen {
  ql::sdl::Window window;
  bool ok = false;
  Screen() {
    ql::sdl::Window::PreferOffscreenWithoutDisplay();
    ok = window.Open({"render bench", kWidth, kHeight, false});
  }
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// The store's values the scene is to start with, as the game would find them.
void WritePrefs() {
  for (const auto& [key, value] : Opts().prefs) {
    char* end = nullptr;
    const long i = std::strtol(value.c_str(), &end, 10);
    if (end && *end == 0 && !value.empty()) {
      ql::PlayerPrefs::SetInt(key, static_cast<int>(i));
      continue;
    }
    const float f = std::strtof(value.c_str(), &end);
    if (end && *end == 0 && !value.empty())
      ql::PlayerPrefs::SetFloat(key, f);
    else
      ql::PlayerPrefs::SetString(key, value);
  }
}

// The settings' graphics step that stands for a quality level (0, 2, 5 are steps 0, 1, 2), as
// the game stores it: gameplay scenes turn the sun's shadows on or off by it.
int GraphicsStepOf(int quality) { return quality >= 5 ? 2 : quality >= 2 ? 1 : 0; }

// Turns off the renderers of the objects called one of `names` and of all under them.
void LeaveOut(const std::vector<std::string>& names, const std::string& scene) {
  std::vector<int> found(names.size(), 0);
  for (ql::Renderer* r : ql::Renderer::Instances())
    for (const ql::GameObject* o = &r->gameObject(); o; o = o->parent())
      if (auto it = std::find(names.begin(), names.end(), o->name); it != names.end()) {
        r->SetEnabled(false);
        ++found[static_cast<size_t>(it - names.begin())];
        break;
      }
  for (size_t i = 0; i < names.size(); ++i)
    if (!found[i]) std::fprintf(stderr, "render_bench: nothing drawn is called '%s' in '%s'\n", names[i].c_str(), scene.c_str());
}

// Engine up on `assets` with `scene` loaded ("" = the empty scene with just a camera).
bool Prepare(const std::string& assets, const std::string& scene, int settleFrames, int quality) {
  ql::Log::SetMinimumEchoLevel(ql::LogLevel::Error);
  ql::EngineConfig config;
  config.assetsRoot = assets;
  config.bootPrefab = assets == kGameAssets ? "services" : "";
  ql::Engine::Init(config);
  ql::Canvas::SetScreenSize({kWidth, kHeight});
  ql::Camera::SetScreenAspect(static_cast<float>(kWidth) / kHeight);
  ql::PlayerPrefs::SetInt("SoundVolume", GraphicsStepOf(quality));
  // The store lives on from case to case; without this, every fifth level start would be
  // measured behind the rating prompt.
  ql::PlayerPrefs::SetInt(PrefKeys::kRateNever, 1);
  WritePrefs();
  if (scene.empty()) {
    ql::CreateGameObject("Camera")->AddComponent<ql::Camera>();
    ql::Engine::RunFrames(1);
    return true;
  }
  ql::SceneManager::LoadScene(scene);
  for (int i = 0; i < 10 && ql::SceneManager::activeSceneName() != scene; ++i) ql::Engine::RunFrames(1);
  ql::Engine::RunFrames(60);  // the opening dialog comes up
  for (const std::string& name : Opts().clicks) {
    ql::Ref<ql::GameObject> o = ql::Find(name);
    ql::Ref<ql::Button> b = o ? o->GetComponent<ql::Button>() : ql::Ref<ql::Button>();
    if (b && !b->Click()) std::fprintf(stderr, "render_bench: '%s' in '%s' could not be pressed\n", name.c_str(), scene.c_str());
  }
  if (Opts().drive)
    if (ql::Ref<ql::DashboardInputs> controls = ql::FindObjectOfType<ql::DashboardInputs>()) controls->Hold(0.0f, 1.0f, 0.0f);
  ql::Engine::RunFrames(settleFrames);
  LeaveOut(Opts().leaveOut, scene);
  return ql::SceneManager::activeSceneName() == scene;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process (the rasteriser's threads too) and of this thread alone.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where a frame's time went: the engine's frame (game code, physics), handing the drawing to
// GL, and waiting for GL to finish it; and the CPU time it took, all threads and this one. On
// a busy machine the CPU times stay steadier than the clock.
struct FrameSplit {
  double engine = 0.0, submit = 0.0, finish = 0.0;
  double cpu = 0.0, mainCpu = 0.0;
};

// One frame as the game runs it: the engine's frame, the drawing, and the wait for the GPU.
int DrawFrame(ql::gl::Renderer& renderer, int quality, FrameSplit* split = nullptr) {
  const double t0 = Now(), c0 = ProcessCpu(), m0 = ThreadCpu();
  ql::Engine::Frame(ql::Engine::kHeadlessFrame);
  const double t1 = Now();
  renderer.Render({kWidth, kHeight}, quality);
  const double t2 = Now();
  glFinish();
  if (split) *split = {t1 - t0, t2 - t1, Now() - t2, ProcessCpu() - c0, ThreadCpu() - m0};
  return renderer.stats().drawCalls;
}

// The empty scene's frame time at a quality level, measured once per run.
double EmptyFrameSeconds(ql::gl::Renderer& renderer, int quality) {
  static std::map<int, double> measured;
  if (auto it = measured.find(quality); it != measured.end()) return it->second;
  Prepare(kTestAssets, "", 0, quality);
  for (int i = 0; i < 10; ++i) DrawFrame(renderer, quality);
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    const double t0 = Now();
    DrawFrame(renderer, quality);
    times.push_back(Now() - t0);
  }
  const double seconds = Median(times);
  ql::Engine::Shutdown();
  return measured[quality] = seconds;
}

// Medians over some frames of the GL time of each pass.
void TimePasses(benchmark::State& state, ql::gl::Renderer& renderer, int quality) {
  static const char* const kNames[ql::gl::kPassCount] = {"shadows", "solid", "sky", "transparent", "particles", "minimap", "present", "ui"};
  std::vector<double> seconds[ql::gl::kPassCount], cpu[ql::gl::kPassCount];
  renderer.SetTimingPasses(true);
  for (int i = 0; i < kPassFrames; ++i) {
    DrawFrame(renderer, quality);
    for (int p = 0; p < ql::gl::kPassCount; ++p) {
      seconds[p].push_back(renderer.stats().passSeconds[p]);
      cpu[p].push_back(renderer.stats().passCpuSeconds[p]);
    }
  }
  renderer.SetTimingPasses(false);
  for (int p = 0; p < ql::gl::kPassCount; ++p) {
    state.counters[std::string("ms_") + kNames[p]] = Median(seconds[p]) * 1000.0;
    state.counters[std::string("cpu_ms_") + kNames[p]] = Median(cpu[p]) * 1000.0;
  }
}

void RenderScene(benchmark::State& state, const std::string& assets, const std::string& scene, int quality) {
  Screen& screen = TheScreen();
  if (!screen.ok) return state.SkipWithError("no GL window");
  auto renderer = std::make_unique<ql::gl::Renderer>();
  if (!renderer->Init(screen.window.gles())) return state.SkipWithError("the renderer did not start");
  const double empty = EmptyFrameSeconds(*renderer, quality);
  if (!Prepare(assets, scene, Opts().settle, quality)) {
    ql::Engine::Shutdown();
    return state.SkipWithError(("the scene '" + scene + "' did not load").c_str());
  }
  // Uploads happen before timing, and what holds still settles into the renderer's caches
  // (see --warmup).
  for (int i = 0; i < Opts().warmup; ++i) DrawFrame(*renderer, quality);
  auto shot = [&](const char* suffix) {
    if (Opts().shots.empty()) return;
    const std::vector<uint8_t> pixels = renderer->ReadPixels({kWidth, kHeight});
    const std::string png = Opts().shots + "/" + (scene.empty() ? "empty" : scene) + "-q" + std::to_string(quality) + suffix + ".png";
    if (!ql::WritePng(png, kWidth, kHeight, pixels.data())) std::fprintf(stderr, "render_bench: could not write '%s'\n", png.c_str());
  };
  shot("");
  int drawCalls = 0;
  int64_t triangles = 0;
  int vertexLit = 0, farCards = 0, farBoxes = 0;
  std::vector<double> times, engine, submit, finish, cpu, mainCpu;
  const int fillsBefore = renderer->stats().minimapFills;
  const int shadowRedraws = renderer->scene().shadowCacheDraws();
  for (auto _ : state) {
    const double t0 = Now();
    FrameSplit split;
    drawCalls = std::max(drawCalls, DrawFrame(*renderer, quality, &split));
    times.push_back(Now() - t0);
    engine.push_back(split.engine);
    submit.push_back(split.submit);
    finish.push_back(split.finish);
    cpu.push_back(split.cpu);
    mainCpu.push_back(split.mainCpu);
    triangles = std::max(triangles, renderer->stats().sceneTriangles);
    vertexLit = std::max(vertexLit, renderer->stats().vertexLitItems);
    farCards = std::max(farCards, renderer->stats().farCards);
    farBoxes = std::max(farBoxes, renderer->stats().farBoxes);
  }
  state.counters["engine_ms"] = Median(engine) * 1000.0;
  state.counters["submit_ms"] = Median(submit) * 1000.0;
  state.counters["gl_wait_ms"] = Median(finish) * 1000.0;
  state.counters["cpu_ms"] = Median(cpu) * 1000.0;
  state.counters["main_cpu_ms"] = Median(mainCpu) * 1000.0;
  state.counters["draw_calls"] = drawCalls;
  state.counters["minimap_fills"] = renderer->stats().minimapFills - fillsBefore;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["vertex_lit"] = vertexLit;
  state.counters["far_cards"] = farCards;
  state.counters["far_boxes"] = farBoxes;
  state.counters["median_ms"] = Median(times) * 1000.0;
  state.counters["worst_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()) * 1000.0;
  state.counters["shadow_redraws"] = renderer->scene().shadowCacheDraws() - shadowRedraws;
  state.counters["x_empty"] = empty > 0.0 ? Median(times) / empty : 0.0;
  if (Opts().passes) TimePasses(state, *renderer, quality);
  if (!Opts().shots.empty()) {
    // Past the frames a still renderer takes to settle, for what is drawn once and kept.
    const int drawn = Opts().warmup + static_cast<int>(state.iterations()) + (Opts().passes ? kPassFrames : 0);
    for (int i = drawn; i < kSettledShotFrame; ++i) DrawFrame(*renderer, quality);
    shot("-settled");
  }
  ql::Engine::Shutdown();
}

// From nothing to the level's first frame on screen at quality 2: engine, services, scene file,
// models, shaders and textures, the first frame drawn and finished. The window is opened
// beforehand.
void StartUp(benchmark::State& state, const std::string& assets, const std::string& scene) {
  Screen& screen = TheScreen();
  if (!screen.ok) return state.SkipWithError("no GL window");
  for (auto _ : state) {
    ql::assets::ClearCache();
    const double t0 = Now();
    auto renderer = std::make_unique<ql::gl::Renderer>();
    bool ok = renderer->Init(screen.window.gles());
    ok = ok && Prepare(assets, scene, 0, 2);
    if (ok) DrawFrame(*renderer, 2);
    state.SetIterationTime(Now() - t0);
    ql::Engine::Shutdown();
    renderer.reset();
    if (!ok) return state.SkipWithError(("the scene '" + scene + "' did not load").c_str());
  }
}

void RegisterAll() {
  const Options& o = Opts();
  for (int q : o.qualities)
    benchmark::RegisterBenchmark(("Frame/empty/quality:" + std::to_string(q)).c_str(),
                                 [q](benchmark::State& s) { RenderScene(s, kTestAssets, "", q); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->UseRealTime();
  for (int q : o.qualities)
    benchmark::RegisterBenchmark(("Frame/test_models/quality:" + std::to_string(q)).c_str(),
                                 [q](benchmark::State& s) { RenderScene(s, kTestAssets, "MainMenu", q); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->UseRealTime();
  for (const std::string& scene : o.scenes)
    for (int q : o.qualities)
      benchmark::RegisterBenchmark(("Frame/" + scene + "/quality:" + std::to_string(q)).c_str(),
                                   [scene, q](benchmark::State& s) { RenderScene(s, kGameAssets, scene, q); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
  for (const std::string& scene : o.scenes)
    benchmark::RegisterBenchmark(("StartUp/" + scene).c_str(), [scene](benchmark::State& s) { StartUp(s, kGameAssets, scene); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseManualTime();
}

}  // namespace

int main(int argc, char** argv) {
  // Our flags first; the rest goes to Google Benchmark.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* flag) -> const char* {
      const std::string f = std::string(flag) + "=";
      return a.rfind(f, 0) == 0 ? argv[i] + f.size() : nullptr;
    };
    if (const char* v = value("--scenes")) {
      Opts().scenes = SplitList(v);
    } else if (const char* v = value("--qualities")) {
      Opts().qualities.clear();
      for (const std::string& q : SplitList(v)) Opts().qualities.push_back(std::atoi(q.c_str()));
    } else if (const char* v = value("--prefs")) {
      for (const std::string& kv : SplitList(v)) {
        const size_t eq = kv.find('=');
        if (eq == std::string::npos) {
          std::fprintf(stderr, "--prefs wants KEY=VALUE pairs, got '%s'\n", kv.c_str());
          return 2;
        }
        Opts().prefs.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
      }
    } else if (const char* v = value("--click")) {
      Opts().clicks = SplitList(v);
    } else if (const char* v = value("--leave-out")) {
      Opts().leaveOut = SplitList(v);
    } else if (const char* v = value("--settle")) {
      Opts().settle = std::max(0, std::atoi(v));
    } else if (const char* v = value("--warmup")) {
      Opts().warmup = std::max(0, std::atoi(v));
    } else if (a == "--passes") {
      Opts().passes = true;
    } else if (a == "--drive") {
      Opts().drive = true;
    } else if (const char* v = value("--shots")) {
      Opts().shots = v;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
