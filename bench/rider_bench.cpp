// The rider's per-frame update on the player's quad bike: its cost, and that it never
// allocates. Measured: the update alone (on the ground), and whole headless frames of a bike
// on the ground and in the air (where each frame also schedules the in-air report) against the
// same frames without the rider. Figures are per update or frame, with allocations counted by
// a replaced global operator new and by Bullet's own allocator, and the time as a multiple of a
// bare loop of 1,000 virtual calls measured in the same run (these machines are noisy).
#include <benchmark/benchmark.h>
#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/vehicle.h"
#include "vehicle/rider_character_controller.h"

#include "alloc_counter.h"

// Bullet allocates through its own hook, not operator new; a ray cast's scratch would show here.
static std::atomic<long> g_bulletAllocations{0};
static void* CountingBulletAlloc(size_t n) {
  g_bulletAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
static void CountingBulletFree(void* p) { std::free(p); }

namespace {

using namespace ql;
using Clock = std::chrono::steady_clock;

struct BareBase {
  virtual ~BareBase() = default;
  virtual void Tick() = 0;
};
struct BareTicker final : BareBase {
  int ticks = 0;
  void Tick() override { ++ticks; }
};

double g_baselineNs = 0.0;  // median of a loop of 1,000 virtual calls

void MeasureBaseline() {
  std::vector<std::unique_ptr<BareTicker>> owned;
  std::vector<BareBase*> items;
  for (int i = 0; i < 1000; ++i) {
    owned.push_back(std::make_unique<BareTicker>());
    items.push_back(owned.back().get());
  }
  std::vector<double> samples;
  for (int rep = 0; rep < 2001; ++rep) {
    auto t0 = Clock::now();
    for (BareBase* b : items) b->Tick();
    benchmark::ClobberMemory();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  std::nth_element(samples.begin(), samples.begin() + 1000, samples.end());
  g_baselineNs = samples[1000];
}

Ref<GameObject> Child(GameObject& parent, const char* name) { return CreateGameObject(name, &parent); }

// A Taxi level after its countdown: hubs, a bare HUD, the ground, and the bike with its body,
// controller, driver figure (four declared parameters), handlebar and three passengers. The
// bike hovers without gravity so every frame sees the same case.
struct RiderScene {
  Ref<RiderCharacterController> rider;

  RiderScene(bool withRider, float height) {
    Log::SetEcho(false);
    EngineConfig config;
    config.bootPrefab = "";
    Engine::Init(config);
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
    Ref<GameObject> root = CreateGameObject("Scene");
    root->SetActive(false);
    Ref<GameObject> hubs = Child(*root, "Hubs");
    hubs->AddComponent<GameDelegates>();
    hubs->AddComponent<LevelDelegates>();
    hubs->AddComponent<SoundDelegate>();
    hubs->AddComponent<VehicleDelegates>();
    auto hud = Child(*root, "HUD")->AddComponent<GPUIController>();
    hud->Count = 0;
    Ref<GameObject> ground = Child(*root, "Ground");
    ground->transform().SetPosition({0, -1, 0});
    ground->AddComponent<BoxCollider>()->size = {200, 1, 200};

    Ref<GameObject> bike = Child(*root, "Bike");
    bike->tag = "Bike";
    bike->transform().SetPosition({0, height, 0});
    bike->AddComponent<Rigidbody>()->useGravity = false;
    bike->AddComponent<CarController>()->steerInput = 0.4f;
    auto box = bike->AddComponent<BoxCollider>();
    box->size = {1.1f, 0.5f, 1.8f};
    box->center = {0, 0.25f, 0};
    auto driver = Child(*bike, "Driver")->AddComponent<Animator>();
    for (const char* p : {"Steer", "Shift", "Danger", "Reverse"})
      driver->parameters.push_back({p, p[0] == 'S' && p[1] == 't' ? AnimatorParameterType::Float : AnimatorParameterType::Bool, 0});
    if (withRider) {
      rider = bike->AddComponent<RiderCharacterController>();
      rider->driverSteeringParameter = "Steer";
      rider->driverShiftingGearParameter = "Shift";
      rider->driverDangerParameter = "Danger";
      rider->driverReversingParameter = "Reverse";
      rider->bikeHandle = Child(*bike, "Handlebar");
      for (const char* n : {"Passenger_0", "Passenger_1", "Passenger_2"}) {
        Ref<GameObject> passenger = Child(*bike, n);
        passenger->SetActive(false);
        rider->riderObjects.push_back(passenger);
      }
    }
    root->SetActive(true);
    Engine::RunFrames(120);  // started, every list and cache at its working size
  }
  ~RiderScene() { Engine::Shutdown(); }
};

struct Allocations {
  long heap = g_allocations.load();
  long bullet = g_bulletAllocations.load();
};

void Report(benchmark::State& state, const Allocations& before, const std::vector<double>& samplesNs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs_per_op"] = static_cast<double>(g_allocations.load() - before.heap) / n;
  state.counters["bullet_allocs_per_op"] = static_cast<double>(g_bulletAllocations.load() - before.bullet) / n;
  std::vector<double> s = samplesNs;
  std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
  const double median = s.empty() ? 0.0 : s[s.size() / 2];
  state.counters["median_ns"] = median;
  state.counters["x_1000_vcalls"] = g_baselineNs > 0 ? median / g_baselineNs : 0.0;
}

void BM_VirtualCalls1000(benchmark::State& state) {
  std::vector<std::unique_ptr<BareTicker>> owned;
  std::vector<BareBase*> items;
  for (int i = 0; i < 1000; ++i) {
    owned.push_back(std::make_unique<BareTicker>());
    items.push_back(owned.back().get());
  }
  for (auto _ : state) {
    for (BareBase* b : items) b->Tick();
    benchmark::ClobberMemory();
  }
  state.counters["x_1000_vcalls"] = 1.0;
}
BENCHMARK(BM_VirtualCalls1000);

// The update alone, on the ground: smoothing, four parameters, one ray, the landing report.
void BM_RiderUpdateOnTheGround(benchmark::State& state) {
  RiderScene scene(true, 0.0f);
  RiderCharacterController& rider = *scene.rider;
  std::vector<double> samples;
  samples.reserve(1 << 20);
  const Allocations before;
  for (auto _ : state) {
    auto t0 = Clock::now();
    rider.Update();
    benchmark::ClobberMemory();
    if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  Report(state, before, samples);
}
BENCHMARK(BM_RiderUpdateOnTheGround);

// Whole frames; arg 0: without the rider, 1: with it. The difference is what the rider adds.
void Frames(benchmark::State& state, float height) {
  RiderScene scene(state.range(0) != 0, height);
  std::vector<double> samples;
  samples.reserve(1 << 20);
  const Allocations before;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Engine::RunFrames(1);
    if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  Report(state, before, samples);
}
void BM_FrameOnTheGround(benchmark::State& state) { Frames(state, 0.0f); }
void BM_FrameInTheAir(benchmark::State& state) { Frames(state, 20.0f); }
BENCHMARK(BM_FrameOnTheGround)->Arg(0)->Arg(1);
BENCHMARK(BM_FrameInTheAir)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  btAlignedAllocSetCustom(CountingBulletAlloc, CountingBulletFree);
  MeasureBaseline();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
