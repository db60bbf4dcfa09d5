// Physics costs in a busy level: the player's quad bike driving over a terrain mesh, 30 traffic
// cars (kinematic bodies with a front trigger) going round their paths and 200 trigger volumes,
// some of them on the cars' and the bike's way. Measured: one physics step (the engine's
// fixed step into Bullet, contacts found and delivered), and the whole headless frame.
// Figures are per step or frame, with the median, and as multiples of a bare loop of 1,000
// virtual calls measured in the same run (these machines are noisy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "platform/vehicle.h"

namespace {

using namespace ql;
using Clock = std::chrono::steady_clock;

// What a trigger zone of the game does per contact, roughly: a tag test and a counter.
class BenchZone : public Component {
  QL_COMPONENT(BenchZone)
 public:
  int enters = 0, stays = 0, exits = 0;
  void OnTriggerEnter(Collider& other) override { enters += other.CompareTag("Bike") ? 1 : 0; }
  void OnTriggerStay(Collider& other) override { stays += other.CompareTag("Bike") ? 1 : 0; }
  void OnTriggerExit(Collider&) override { ++exits; }
};

// Keeps the bike going round at about 40 km/h.
class BenchDriver : public Component {
  QL_COMPONENT(BenchDriver)
 public:
  Ref<DashboardInputs> controls;
  Ref<CarController> car;
  void Update() override {
    if (controls && car) controls->Hold(0.25f, car->speed < 40.0f ? 0.8f : 0.0f, 0.0f);
  }
};

}  // namespace

QL_REGISTER_COMPONENT(BenchZone) {}
QL_REGISTER_COMPONENT(BenchDriver) {}

namespace {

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

Ref<GameObject> Child(GameObject& parent, const char* name, glm::vec3 local) {
  Ref<GameObject> o = CreateGameObject(name, &parent);
  o->transform().SetLocalPosition(local);
  return o;
}

// The quad bike of the game's scenes, built in code (inactive until it is whole).
Ref<CarController> BuildBike() {
  Ref<GameObject> bike = CreateGameObject("Bike");
  bike->SetActive(false);
  bike->tag = "Bike";
  bike->transform().SetPosition({0, 1.5f, -40});
  auto rb = bike->AddComponent<Rigidbody>();
  rb->mass = 260.0f;
  rb->centerOfMass = {0, -0.2f, 0};
  rb->angularDrag = 0.3f;
  Ref<GameObject> body = Child(*bike, "Body", {0, 0.25f, 0});
  body->tag = "Bike";
  body->AddComponent<BoxCollider>()->size = {1.1f, 0.5f, 1.8f};
  auto car = bike->AddComponent<CarController>();
  const glm::vec3 at[4] = {{-0.5f, 0, 0.65f}, {0.5f, 0, 0.65f}, {-0.5f, 0, -0.6f}, {0.5f, 0, -0.6f}};
  Ref<WheelCollider> wheels[4];
  for (int i = 0; i < 4; ++i) {
    auto w = Child(*bike, "Wheel", at[i])->AddComponent<WheelCollider>();
    w->radius = 0.3f;
    w->suspensionDistance = 0.3f;
    wheels[i] = w;
  }
  car->frontLeftWheelCollider = wheels[0];
  car->frontRightWheelCollider = wheels[1];
  car->rearLeftWheelCollider = wheels[2];
  car->rearRightWheelCollider = wheels[3];
  bike->SetActive(true);
  return car;
}

// A gently rolling terrain, 400 m across in 10 m cells.
void BuildTerrain() {
  Ref<GameObject> ground = CreateGameObject("Terrain");
  auto mesh = ground->AddComponent<MeshCollider>();
  constexpr int kCells = 40;
  std::vector<float> heights;
  for (int r = 0; r <= kCells; ++r)
    for (int c = 0; c <= kCells; ++c) heights.push_back(0.3f * std::sin(0.7f * c) * std::cos(0.5f * r));
  mesh->BuildGrid(kCells, kCells, 10.0f, heights);
}

// A traffic car: a kinematic body going round a rectangle, with a trigger on its nose.
void BuildTrafficCar(int i) {
  const float x0 = -150.0f + 100.0f * static_cast<float>(i % 4);
  const float z0 = -150.0f + 40.0f * static_cast<float>(i / 4);
  Ref<GameObject> path = CreateGameObject("Path");
  const glm::vec3 corners[4] = {{x0, 1, z0}, {x0 + 60, 1, z0}, {x0 + 60, 1, z0 + 30}, {x0, 1, z0 + 30}};
  for (const glm::vec3& p : corners) Child(*path, "Point", {0, 0, 0})->transform().SetPosition(p);
  Ref<GameObject> car = CreateGameObject("TrafficCar");
  car->SetActive(false);
  car->tag = "Traffic";
  car->AddComponent<Rigidbody>()->isKinematic = true;
  car->AddComponent<BoxCollider>()->size = {2.0f, 1.5f, 4.0f};
  Ref<GameObject> nose = Child(*car, "Nose", {0, 0.5f, 4.0f});
  auto trigger = nose->AddComponent<BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {2.5f, 1.0f, 4.0f};
  nose->AddComponent<BenchZone>();
  auto mover = car->AddComponent<PathMover>();
  mover->path = path;
  mover->speed = 10.0f;
  mover->loop = true;
  car->SetActive(true);
}

// 200 zones in a 20 x 10 grid over the map; the ones in the middle lie on the bike's circle.
void BuildZones() {
  for (int i = 0; i < 200; ++i) {
    Ref<GameObject> zone = CreateGameObject("Zone");
    const float x = -190.0f + 20.0f * static_cast<float>(i % 20);
    const float z = -180.0f + 36.0f * static_cast<float>(i / 20);
    zone->transform().SetPosition({x, 1.5f, z});
    auto box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {6.0f, 3.0f, 6.0f};
    zone->AddComponent<BenchZone>();
  }
}

void Checkpoint(const glm::vec3& at) {
  Ref<GameObject> zone = CreateGameObject("Checkpoint");
  zone->transform().SetPosition(at);
  auto box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {5.0f, 3.0f, 5.0f};
  zone->AddComponent<BenchZone>();
}

Ref<DashboardInputs> BuildLevel() {
  Log::SetEcho(false);
  EngineConfig config;
  config.bootPrefab = "";
  Engine::Init(config);
  BuildTerrain();
  for (int i = 0; i < 30; ++i) BuildTrafficCar(i);
  BuildZones();
  Ref<CarController> car = BuildBike();
  auto controls = CreateGameObject("Controls")->AddComponent<DashboardInputs>();
  controls->carController = car;
  auto driver = CreateGameObject("Driver")->AddComponent<BenchDriver>();
  driver->controls = controls;
  driver->car = car;
  Engine::RunFrames(600);  // up to speed and going round, cars under way
  // Eight checkpoints along one lap of the bike's circle, so that it keeps going through them.
  glm::vec3 start = car->transform().position();
  for (int f = 0, placed = 0; f < 60 * 30 && placed < 8; ++f) {
    Engine::RunFrames(1);
    glm::vec3 p = car->transform().position();
    if (f % 20 == 0 && (placed == 0 || glm::distance(p, start) > 3.0f)) {
      Checkpoint(p);
      ++placed;
    }
  }
  Engine::RunFrames(60);
  return controls;
}

// Stands in for the physics subsystem to time each of its steps.
class TimedPhysics final : public EngineSubsystem {
 public:
  explicit TimedPhysics(EngineSubsystem* inner) : inner_(inner) {}
  void FixedStep() override {
    auto t0 = Clock::now();
    inner_->FixedStep();
    last_ = std::chrono::duration<double>(Clock::now() - t0).count();
    ++steps_;
  }
  void LateFrame() override { inner_->LateFrame(); }
  void EndOfFrame() override { inner_->EndOfFrame(); }
  void Reset() override { inner_->Reset(); }
  double last() const { return last_; }
  long steps() const { return steps_; }

 private:
  EngineSubsystem* inner_;
  double last_ = 0.0;
  long steps_ = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// How much happened: contact callbacks per step over all zones, and the bike's speed.
void Activity(benchmark::State& state, long steps) {
  long enters = 0, stays = 0;
  for (const Ref<GameObject>& z : FindGameObjectsWithTag("Untagged"))
    if (auto zone = z->GetComponent<BenchZone>()) {
      enters += zone->enters;
      stays += zone->stays;
    }
  for (const Ref<GameObject>& car : FindGameObjectsWithTag("Traffic"))
    if (auto zone = car->child(0)->GetComponent<BenchZone>()) {
      enters += zone->enters;
      stays += zone->stays;
    }
  state.counters["bike_enters_per_s"] = steps ? 50.0 * static_cast<double>(enters) / static_cast<double>(steps) : 0.0;
  state.counters["bike_stays_per_step"] = steps ? static_cast<double>(stays) / static_cast<double>(steps) : 0.0;
  if (Ref<GameObject> bike = FindWithTag("Bike"))
    state.counters["bike_kmh"] = bike->GetComponent<CarController>()->speed;
}

void Report(benchmark::State& state, const std::vector<double>& seconds) {
  const double medianUs = Median(seconds) * 1e6;
  state.counters["median_us"] = medianUs;
  state.counters["x_1000_vcalls"] = g_baselineNs > 0 ? medianUs * 1000.0 / g_baselineNs : 0.0;
  state.counters["vcalls_1000_ns"] = g_baselineNs;
}

void BM_PhysicsStepBusyLevel(benchmark::State& state) {
  BuildLevel();
  auto* physics = dynamic_cast<EngineSubsystem*>(Physics::backend());
  if (!physics) {
    state.SkipWithError("no physics back end");
    return;
  }
  TimedPhysics timed(physics);
  Engine::RemoveSubsystem(physics);
  Engine::AddSubsystem(&timed);
  std::vector<double> samples;
  for (auto _ : state) {
    // A frame of exactly one fixed step: the cars and the bike move, then one step is timed.
    long before = timed.steps();
    Engine::Frame(0.02);
    if (timed.steps() != before + 1) {
      state.SkipWithError("a frame did not run exactly one step");
      break;
    }
    state.SetIterationTime(timed.last());
    samples.push_back(timed.last());
  }
  Report(state, samples);
  Activity(state, timed.steps());
  Engine::RemoveSubsystem(&timed);
  Engine::AddSubsystem(physics);
  Engine::Shutdown();
}
BENCHMARK(BM_PhysicsStepBusyLevel)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HeadlessFrameBusyLevel(benchmark::State& state) {
  BuildLevel();
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Engine::RunFrames(1);
    samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  Report(state, samples);
  Engine::Shutdown();
}
BENCHMARK(BM_HeadlessFrameBusyLevel)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same step with nothing moving but the bike: what the 200 zones and 30 parked cars cost
// when they stand still.
void BM_PhysicsStepParkedTraffic(benchmark::State& state) {
  BuildLevel();
  for (const Ref<GameObject>& car : FindGameObjectsWithTag("Traffic")) car->GetComponent<PathMover>()->Pause();
  auto* physics = dynamic_cast<EngineSubsystem*>(Physics::backend());
  TimedPhysics timed(physics);
  Engine::RemoveSubsystem(physics);
  Engine::AddSubsystem(&timed);
  Engine::Frame(0.02);
  std::vector<double> samples;
  for (auto _ : state) {
    Engine::Frame(0.02);
    state.SetIterationTime(timed.last());
    samples.push_back(timed.last());
  }
  Report(state, samples);
  Engine::RemoveSubsystem(&timed);
  Engine::AddSubsystem(physics);
  Engine::Shutdown();
}
BENCHMARK(BM_PhysicsStepParkedTraffic)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  MeasureBaseline();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
