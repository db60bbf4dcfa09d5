// What a hub raise costs against calling its handlers directly, and that it never allocates.
// Figures are ratios against the direct calls measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "platform/engine.h"
#include "platform/log.h"

#include "alloc_counter.h"

namespace {

using namespace ql;

// A handler with next to no work in it, the worst case for what a raise adds; kept out of line
// so that the direct calls cannot be folded into the loop.
class BenchTimerBar : public Component {
  QL_COMPONENT(BenchTimerBar)
 public:
  float numOfSecs = 0.0f;
  int shown = 0;
  [[gnu::noinline]] void showTimerBar(float numSec) {
    numOfSecs = numSec;
    ++shown;
  }
};

// The HUD's own answer to ShowTimer: take the seconds and show the timer.
class BenchHudTimer : public Component {
  QL_COMPONENT(BenchHudTimer)
 public:
  float numOfSecs = 0.0f;
  Ref<GameObject> timer;
  [[gnu::noinline]] void showTimerBar(float numSec) {
    numOfSecs = numSec;
    timer->SetActive(true);
  }
};

}  // namespace

QL_REGISTER_COMPONENT(BenchTimerBar) {}
QL_REGISTER_COMPONENT(BenchHudTimer) {}

namespace {

struct BenchHubs {
  Ref<GameDelegates> hub;
  Ref<BenchTimerBar> a, b;
  Ref<BenchHudTimer> hudA, hudB;

  BenchHubs() {
    Log::SetEcho(false);
    EngineConfig config;
    config.bootPrefab = "";
    Engine::Init(config);
    Ref<GameObject> o = CreateGameObject("Hubs");
    hub = o->AddComponent<GameDelegates>();
    a = CreateGameObject("Timer")->AddComponent<BenchTimerBar>();
    b = CreateGameObject("Fuel")->AddComponent<BenchTimerBar>();
    hub->ShowTimer.Subscribe(a.get(), &BenchTimerBar::showTimerBar);
    hub->ShowTimer.Subscribe(b.get(), &BenchTimerBar::showTimerBar);
    for (Ref<BenchHudTimer>* hud : {&hudA, &hudB}) {
      *hud = CreateGameObject("HUD")->AddComponent<BenchHudTimer>();
      (*hud)->timer = CreateGameObject("timer", &(*hud)->gameObject());
      hub->ShowFuelBar.Subscribe(hud->get(), &BenchHudTimer::showTimerBar);
    }
  }
  ~BenchHubs() { Engine::Shutdown(); }
};

void ReportAllocations(benchmark::State& state, long before) {
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_DirectCalls(benchmark::State& state) {
  BenchHubs scene;
  BenchTimerBar* a = scene.a.get();
  BenchTimerBar* b = scene.b.get();
  float seconds = 90.0f;
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    a->showTimerBar(seconds);
    b->showTimerBar(seconds);
    benchmark::DoNotOptimize(seconds);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_DirectCalls);

void BM_RaiseTwoHandlers(benchmark::State& state) {
  BenchHubs scene;
  GameDelegates* hub = scene.hub.get();
  float seconds = 90.0f;
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(hub);
    hub->ShowTimer.Raise(seconds);
    benchmark::DoNotOptimize(seconds);
  }
  ReportAllocations(state, before);
  if (scene.a->shown != scene.b->shown || scene.a->shown == 0) state.SkipWithError("a handler was not called");
}
BENCHMARK(BM_RaiseTwoHandlers);

void BM_DirectCallsHud(benchmark::State& state) {
  BenchHubs scene;
  BenchHudTimer* a = scene.hudA.get();
  BenchHudTimer* b = scene.hudB.get();
  float seconds = 90.0f;
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    a->showTimerBar(seconds);
    b->showTimerBar(seconds);
    benchmark::DoNotOptimize(seconds);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_DirectCallsHud);

void BM_RaiseTwoHudHandlers(benchmark::State& state) {
  BenchHubs scene;
  GameDelegates* hub = scene.hub.get();
  float seconds = 90.0f;
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(hub);
    hub->ShowFuelBar.Raise(seconds);
    benchmark::DoNotOptimize(seconds);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_RaiseTwoHudHandlers);

// What the liveness check of one raise costs by itself: two handle lookups.
void BM_TwoHandleLookups(benchmark::State& state) {
  BenchHubs scene;
  Handle a = scene.a.handle(), b = scene.b.handle();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(ResolveHandle(a));
    benchmark::DoNotOptimize(ResolveHandle(b));
  }
}
BENCHMARK(BM_TwoHandleLookups);

// Through Instance(), as every raiser in the game does it.
void BM_InstanceAndRaise(benchmark::State& state) {
  BenchHubs scene;
  float seconds = 90.0f;
  const long before = g_allocations.load();
  for (auto _ : state) {
    GameDelegates::Instance()->ShowTimer.Raise(seconds);
    benchmark::DoNotOptimize(seconds);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_InstanceAndRaise);

void BM_RaiseNoSubscriber(benchmark::State& state) {
  BenchHubs scene;
  GameDelegates* hub = scene.hub.get();
  const long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(hub);
    hub->InitTimer.Raise();
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_RaiseNoSubscriber);

}  // namespace


BENCHMARK_MAIN();
