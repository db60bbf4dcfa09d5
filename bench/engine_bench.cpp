// Engine core costs: update dispatch, scene file loading, prefab copies and steady-state
// allocations. Figures are reported against baselines measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/scene_manager.h"
#include "platform/world.h"

#include "alloc_counter.h"

namespace {

using namespace ql;

// Times engine operations against bare C++ loops over virtual calls. The main function first
// writes a scene file and a prefab to a temporary directory; each engine benchmark then starts the
// engine on that directory, builds or loads its objects outside or inside the timed loop depending
// on what it measures, and shuts the engine down. The two small components are the workload: one
// only counts updates, the other also keeps a coroutine waiting. Allocation figures come from a
// shared counter read before and after the loop.
class BenchTicker : public Component {
  QL_COMPONENT(BenchTicker)
 public:
  int ticks = 0;
  float rate = 1.0f;
  Ref<GameObject> link;
  void Update() override { ++ticks; }
};

class BenchWaiter : public Component {
  QL_COMPONENT(BenchWaiter)
 public:
  int ticks = 0;
  void Start() override { StartCoroutine(Loop()); }
  void Update() override { ++ticks; }

 private:
  // Never finishes, so each component keeps one coroutine cycling through a scaled wait, a
  // single-frame wait and a real-time wait for as long as it lives. This makes the allocation
  // benchmark cover resuming and re-suspending, not only updates.
  Routine Loop() {
    while (true) {
      co_await WaitSeconds{0.05f};
      co_await NextFrame{};
      co_await WaitRealtime{0.02f};
    }
  }
};

}  // namespace

// The scene and prefab text written by WriteAssets uses this type name and these field names as
// JSON keys, so a rename must be made in both places.
QL_REGISTER_COMPONENT(BenchTicker) {
  t.Field("ticks", &BenchTicker::ticks);
  t.Field("rate", &BenchTicker::rate);
  t.Field("link", &BenchTicker::link);
}
QL_REGISTER_COMPONENT(BenchWaiter) {}

// The baseline: a real virtual call per object. These types are outside any anonymous
// namespace and not final, and each pointer is hidden from the optimiser before its call, so
// the compiler can neither prove nor guess the target and must call through the table.
struct BenchBareBase {
  virtual ~BenchBareBase() = default;
  virtual void Update() = 0;
};
struct BenchBareTicker : BenchBareBase {
  int ticks = 0;
  void Update() override;
};
void BenchBareTicker::Update() { ++ticks; }
// A second overrider, so that there is no single target to guess either.
struct BenchBareCounter : BenchBareBase {
  long count = 0;
  void Update() override;
};
void BenchBareCounter::Update() { count += 2; }

namespace {

constexpr int kComponents = 10000;

std::string g_assets;

// Reads g_assets, so WriteAssets must have run first.
void InitEngine() {
  Log::SetEcho(false);
  EngineConfig config;
  config.assetsRoot = g_assets;
  config.bootPrefab = "";
  Engine::Init(config);
}

// A 1,000-object scene file and the same hierarchy as a prefab, written once per run.
void WriteAssets() {
  g_assets = (std::filesystem::temp_directory_path() / "quadline_engine_bench").string();
  std::filesystem::create_directories(g_assets + "/scenes");
  std::filesystem::create_directories(g_assets + "/prefabs");
  // Builds the shared object list: 100 groups with 9 items each, 100 + 100 * 9 = 1,000 objects. A
  // comma goes before every element except the first, which keeps the JSON valid.
  auto objects = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) {
      s += i ? "," : "";
      s += "{\"name\": \"Group" + std::to_string(i) + "\", \"transform\": {\"position\": [" + std::to_string(i) +
           ", 0, 0]}, \"components\": [{\"type\": \"BenchTicker\", \"fields\": {\"rate\": 2.5, \"link\": \"0\"}}], "
           "\"children\": [";
      for (int k = 0; k < 9; ++k) {
        s += k ? "," : "";
        s += "{\"name\": \"Item" + std::to_string(k) +
             "\", \"components\": [{\"type\": \"BenchTicker\", \"fields\": {\"ticks\": " + std::to_string(k) +
             ", \"link\": \"..\"}}]}";
      }
      s += "]}";
    }
    return s;
  }();
  // Each temporary stream closes at the end of its statement, so both files are complete before a
  // benchmark opens them.
  std::ofstream(g_assets + "/scenes/GamePlay.json") << "{\"scene\": \"GamePlay\", \"objects\": [" << objects << "]}";
  // The prefab wraps the groups in one root, so a copy holds 1,001 objects.
  std::ofstream(g_assets + "/prefabs/thousand.json") << "{\"name\": \"Thousand\", \"children\": [" << objects << "]}";
}

void BM_BareVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<BenchBareTicker>> owned;
  std::vector<BenchBareBase*> items;
  for (int i = 0; i < kComponents; ++i) {
    owned.push_back(std::make_unique<BenchBareTicker>());
    items.push_back(owned.back().get());
  }
  BenchBareCounter unused;
  benchmark::DoNotOptimize(&unused);
  for (auto _ : state) {
    for (BenchBareBase* b : items) {
      benchmark::DoNotOptimize(b);
      b->Update();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_BareVirtualLoop);

// The same 10,000 components called directly: the engine's dispatch is measured against this.
void BM_BareLoopOverTheSameComponents(benchmark::State& state) {
  InitEngine();
  std::vector<Component*> items;
  for (int i = 0; i < kComponents; ++i) items.push_back(CreateGameObject("t")->AddComponent<BenchTicker>().get());
  for (auto _ : state) {
    for (Component* c : items) c->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
  Engine::Shutdown();
}
BENCHMARK(BM_BareLoopOverTheSameComponents);

void BM_EngineFrameUpdating10k(benchmark::State& state) {
  InitEngine();
  for (int i = 0; i < kComponents; ++i) CreateGameObject("t")->AddComponent<BenchTicker>();
  // Untimed frames keep first-frame work out of the measurement.
  Engine::RunFrames(2);
  for (auto _ : state) {
    Engine::RunFrames(1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
  Engine::Shutdown();
}
BENCHMARK(BM_EngineFrameUpdating10k);

void BM_LoadSceneFile1000Objects(benchmark::State& state) {
  InitEngine();
  for (auto _ : state) {
    LoadResult r = LoadSceneFile("GamePlay");
    // Only the top-level groups count as roots, hence 100 and not 1,000.
    if (!r.errors.empty() || r.roots.size() != 100) state.SkipWithError(r.errors.empty() ? "wrong size" : r.errors[0].c_str());
    benchmark::DoNotOptimize(r.roots.data());
  }
  Engine::Shutdown();
}
BENCHMARK(BM_LoadSceneFile1000Objects)->Unit(benchmark::kMillisecond);

void BM_Instantiate1000ObjectPrefab(benchmark::State& state) {
  InitEngine();
  // Loaded once before the loop, so file reading and parsing stay out of the copy time.
  const GameObject* prefab = LoadPrefab("thousand");
  if (!prefab) {
    state.SkipWithError("prefab did not load");
    return;
  }
  std::vector<Ref<GameObject>> made;
  for (auto _ : state) {
    made.push_back(Instantiate(*prefab));
    state.PauseTiming();
    if (made.size() >= 16) {  // keep the world small; freeing is not what is measured
      for (auto& m : made) Destroy(m.get());
      made.clear();
      // Runs with the timer paused, so the frame following the destroys is not charged to
      // Instantiate.
      Engine::RunFrames(1);
    }
    state.ResumeTiming();
  }
  Engine::Shutdown();
}
BENCHMARK(BM_Instantiate1000ObjectPrefab)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameAllocations(benchmark::State& state) {
  InitEngine();
  for (int i = 0; i < 1000; ++i) {
    auto o = CreateGameObject("w");
    o->AddComponent<BenchWaiter>();
    o->AddComponent<BenchTicker>();
  }
  Engine::RunFrames(120);  // past every first wait, into the steady state
  long before = g_allocations.load();
  long frames = 0;
  for (auto _ : state) {
    Engine::RunFrames(1);
    ++frames;
  }
  long after = g_allocations.load();
  // An average over the whole loop: 500 allocations in 250 frames would report 2.
  state.counters["allocs_per_frame"] = static_cast<double>(after - before) / static_cast<double>(frames);
  Engine::Shutdown();
}
BENCHMARK(BM_SteadyFrameAllocations);

}  // namespace

int main(int argc, char** argv) {
  WriteAssets();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
