// Traffic cars: what one costs per frame while it drives (the wheel spin, four rotation writes
// and the stop check) against a bare virtual call, and the heap allocations a frame of driving
// traffic makes (none are allowed). Figures are ratios against baselines of the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/scene_manager.h"
#include "vehicle/traffic_car_controller.h"

#include "alloc_counter.h"

namespace {

using namespace ql;

constexpr int kCars = 1000;
constexpr int kWaypoints = 20;

void InitEngine() {
  Log::SetEcho(false);
  EngineConfig config;
  config.assetsRoot = QL_SOURCE_ASSETS;
  config.bootPrefab = "";
  Engine::Init(config);
}

// A looping path of its own for car `index`, on a grid, clear of every other car's.
GameObject* MakeLoop(int index) {
  const float cx = 40.0f * static_cast<float>(index % 40), cz = 40.0f * static_cast<float>(index / 40);
  Ref<GameObject> path = CreateGameObject("Path");
  for (int w = 0; w < kWaypoints; ++w) {
    const float a = 6.2831853f * static_cast<float>(w) / kWaypoints;
    CreateGameObject("W", path.get())->transform().SetPosition({cx + 15.0f * std::sin(a), 0.0f, cz + 15.0f * std::cos(a)});
  }
  return path.get();
}

// A car as the traffic prefab has it, without its bodies: its own loop, a mover and the
// controller with four wheels. `controller` false leaves the controller out, for the baseline
// of the mover alone.
TrafficCarController* MakeCar(int index, bool controller) {
  GameObject* path = MakeLoop(index);
  Ref<GameObject> car = CreateGameObject("TrafficCar");
  Ref<PathMover> mover = car->AddComponent<PathMover>();
  mover->path = Ref<GameObject>(path);
  mover->loop = true;
  mover->speed = 6.0f;
  if (!controller) return nullptr;
  Ref<TrafficCarController> c = car->AddComponent<TrafficCarController>();
  c->tyre_1 = CreateGameObject("Tyre_FL", car.get());
  c->tyre_2 = CreateGameObject("Tyre_FR", car.get());
  c->tyre_3 = CreateGameObject("Tyre_RL", car.get());
  c->tyre_4 = CreateGameObject("Tyre_RR", car.get());
  return c.get();
}

// Past the start, with the random stops out of reach: the steady state of driving traffic.
std::vector<TrafficCarController*> DrivingTraffic(bool controllers) {
  std::vector<TrafficCarController*> cars;
  for (int i = 0; i < kCars; ++i)
    if (TrafficCarController* c = MakeCar(i, controllers)) cars.push_back(c);
  Engine::RunFrames(1);
  for (TrafficCarController* c : cars) {
    c->point = -1000;
    c->StartMoving();
  }
  Engine::RunFrames(10);
  return cars;
}

struct BareBase {
  virtual ~BareBase() = default;
  virtual void Update() = 0;
};
struct BareCar final : BareBase {
  int counter = 0;
  void Update() override { counter = (counter + 5) % 360; }
};

void BM_BareVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<BareBase>> items;
  for (int i = 0; i < kCars; ++i) items.push_back(std::make_unique<BareCar>());
  for (auto _ : state) {
    for (auto& b : items) b->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_BareVirtualLoop);

// The controller's own frame for every car, called directly.
void BM_TrafficCarUpdate(benchmark::State& state) {
  InitEngine();
  std::vector<TrafficCarController*> cars = DrivingTraffic(true);
  const long before = g_allocations.load();
  for (auto _ : state) {
    for (TrafficCarController* c : cars) c->Update();
    benchmark::ClobberMemory();
  }
  const long allocations = g_allocations.load() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kCars);
  Engine::Shutdown();
}
BENCHMARK(BM_TrafficCarUpdate);

// Whole engine frames of driving traffic, and of the movers alone: the difference is the cars'.
void EngineFrames(benchmark::State& state, bool controllers) {
  InitEngine();
  DrivingTraffic(controllers);
  const long before = g_allocations.load();
  for (auto _ : state) {
    Engine::RunFrames(1);
    benchmark::ClobberMemory();
  }
  const long allocations = g_allocations.load() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kCars);
  Engine::Shutdown();
}
void BM_EngineFrameMoversOnly(benchmark::State& state) { EngineFrames(state, false); }
void BM_EngineFrameDrivingTraffic(benchmark::State& state) { EngineFrames(state, true); }
BENCHMARK(BM_EngineFrameMoversOnly);
BENCHMARK(BM_EngineFrameDrivingTraffic);

// The prefab car with its kinematic body and zones under the physics step, with its controller
// switched off (range 0) or driving (range 1): the difference is the controller's.
void BM_EngineFramePrefabTraffic(benchmark::State& state) {
  InitEngine();
  const GameObject* prefab = LoadPrefab("traffic_car");
  if (!prefab) {
    state.SkipWithError("no traffic_car prefab");
    Engine::Shutdown();
    return;
  }
  constexpr int kPrefabCars = 100;
  std::vector<TrafficCarController*> cars;
  for (int i = 0; i < kPrefabCars; ++i) {
    Ref<GameObject> car = Instantiate(*prefab);
    car->GetComponent<PathMover>()->path = MakeLoop(i);
    cars.push_back(car->GetComponent<TrafficCarController>().get());
  }
  Engine::RunFrames(1);
  for (TrafficCarController* c : cars) {
    c->point = -1000;
    c->StartMoving();
    c->SetEnabled(state.range(0) != 0);
  }
  Engine::RunFrames(10);
  const long before = g_allocations.load();
  for (auto _ : state) {
    Engine::RunFrames(1);
    benchmark::ClobberMemory();
  }
  const long allocations = g_allocations.load() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  Engine::Shutdown();
}
BENCHMARK(BM_EngineFramePrefabTraffic)->Arg(0)->Arg(1);

// What one random stop costs: the routine that brings the car back after 3 s.
void BM_RandomStopAllocations(benchmark::State& state) {
  InitEngine();
  std::vector<TrafficCarController*> cars = DrivingTraffic(true);
  long stops = 0;
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TrafficCarController* c = cars[static_cast<size_t>(stops % kCars)];
    c->StartMoving();
    c->point = c->car->currentPoint;
    const long before = g_allocations.load();
    state.ResumeTiming();
    c->Update();
    allocations += g_allocations.load() - before;
    ++stops;
    if (stops % kCars == 0) {
      state.PauseTiming();
      Engine::RunFrames(200);  // the stopped cars' routines end
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_stop"] = static_cast<double>(allocations) / static_cast<double>(stops);
  Engine::Shutdown();
}
BENCHMARK(BM_RandomStopAllocations)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
