// Lifecycle, routines, delayed calls, time and scenes: the contracts the game code relies on.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "support/probes.h"

using namespace ql;
using qltest::Journal;
using qltest::Probe;

namespace {

// Runs a real engine one frame at a time and checks what each step leaves behind. The fixture
// starts the engine on a small asset folder without a boot prefab and shuts it down after the
// test. Probes write "label.Callback" entries into one shared journal, which the tests compare
// whole when order matters or search by entry or suffix. RunFrames advances a sixtieth of a second
// per frame, so the expected counts are seconds times 60. Scene loads and the freeing of destroyed
// objects happen at the end of a frame, so many tests run one more frame before looking.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/engine";
    config.bootPrefab = "";
    Engine::Init(config);
    // The journal is shared by the whole program and TearDown leaves it filled, so entries from an
    // earlier test or from Init must go before the test body compares it.
    Journal().clear();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Keeps the entries that end in the suffix, in journal order. The size check comes first because
  // the unsigned subtraction would wrap for a shorter entry. For "i.Ping" and ".Ping" the
  // comparison starts at 6 - 5 = 1.
  static std::vector<std::string> Only(const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& e : Journal())
      if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(e);
    return out;
  }
  // A missing entry gives SIZE_MAX, which is above every real index, so a "comes before" check
  // fails when its left-hand entry was never written.
  static size_t IndexOf(const std::string& entry) {
    auto it = std::find(Journal().begin(), Journal().end(), entry);
    return it == Journal().end() ? SIZE_MAX : static_cast<size_t>(it - Journal().begin());
  }
  // The label is set only after AddComponent returns, so a callback run inside that call would not
  // see it. Tests that compare Awake entries therefore add the probe while its object or parent is
  // inactive.
  static Ref<Probe> MakeProbe(const std::string& label, GameObject* parent = nullptr) {
    auto o = CreateGameObject(label, parent);
    auto p = o->AddComponent<Probe>();
    p->label = label;
    return p;
  }
};

TEST_F(EngineTest, FreshSceneWakesEverythingThenStartsThenUpdatesInExecutionOrder) {
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(1);  // the load lands at the end of this frame
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  std::vector<std::string> awake = {"early.Awake", "early.OnEnable", "late.Awake", "late.OnEnable"};
  // Early (order -10) before the default-order child before Late (order 10); the inactive one sleeps.
  std::vector<std::string> expected = {"early.Awake", "early.OnEnable", "child.Awake", "child.OnEnable",
                                       "late.Awake",  "late.OnEnable"};
  // The load lands after this frame's updates, so the new objects have woken but have neither
  // started nor updated yet.
  EXPECT_EQ(Journal(), expected);
  Journal().clear();
  Engine::RunFrames(1);
  std::vector<std::string> frame = {"early.Start", "child.Start", "late.Start",
                                    "early.Update", "child.Update", "late.Update"};
  // Every Start comes before the first Update, so an Update may rely on what any other object of
  // the scene set up in its Start.
  EXPECT_EQ(Journal(), frame);
}

TEST_F(EngineTest, StartRunsOnTheFrameAfterActivationBeforeTheFirstUpdate) {
  auto holder = CreateGameObject("Holder");
  holder->SetActive(false);
  ASSERT_TRUE(MakeProbe("p", holder.get()));
  EXPECT_TRUE(Journal().empty()) << "nothing wakes under an inactive parent";
  Engine::RunFrames(2);
  holder->SetActive(true);
  // Awake and OnEnable run inside SetActive itself, with no frame in between. The exact match also
  // shows that the two frames spent inactive wrote nothing.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  Engine::RunFrames(1);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update"}));
  // Deactivating and reactivating does not wake or start it again.
  Journal().clear();
  holder->SetActive(false);
  holder->SetActive(true);
  Engine::RunFrames(1);
  // Only the enable and disable pair repeats on reactivation; Awake and Start are once per
  // component, so one-time setup belongs there.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"p.OnDisable", "p.OnEnable", "p.Update"}));
}

TEST_F(EngineTest, DisabledComponentWakesButDoesNotStartUntilEnabled) {
  auto o = CreateGameObject("O");
  // The object is off while the probe is added, labelled and disabled, so that its first
  // activation already finds it disabled.
  o->SetActive(false);
  auto p = o->AddComponent<Probe>();
  p->label = "p";
  p->SetEnabled(false);
  o->SetActive(true);
  Engine::RunFrames(2);
  // Awake depends on the object being active, while OnEnable, Start and Update also need the
  // component enabled. Two frames pass here without any of those three.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"p.Awake"}));
  p->SetEnabled(true);
  Engine::RunFrames(1);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update"}));
}

TEST_F(EngineTest, ExceptionInACallbackIsLoggedWithTypeAndPathAndTheFrameGoesOn) {
  auto bad = MakeProbe("bad");
  bad->throwInUpdate = true;
  auto good = MakeProbe("good");
  Engine::RunFrames(3);
  EXPECT_EQ(good->updates, 3);
  // The throwing probe still counts three updates: an exception ends that one call, and the
  // component is called again on the next frame.
  EXPECT_EQ(bad->updates, 3);
  EXPECT_TRUE(Log::Contains("Probe on /bad: Update: boom"));
}

TEST_F(EngineTest, UsingADeadReferenceThrowsAndIsCaught) {
  auto victim = CreateGameObject("victim");
  Ref<GameObject> r = victim;
  Destroy(victim.get());
  EXPECT_FALSE(r);
  EXPECT_TRUE(r == nullptr);
  // The reference checks for itself that its target is alive and throws, so game code gets an
  // exception it can catch instead of touching a dead object.
  EXPECT_THROW(r->SetActive(true), MissingReferenceError);
}

#if defined(__SANITIZE_ADDRESS__)
// A raw pointer kept past the end of the frame its component died in is a memory fault the
// sanitizer build must show, even when a new component of the same size is made right after.
TEST_F(EngineTest, AStaleReadOfADestroyedComponentIsReportedBySanitizer) {
  // The threadsafe style runs the test again from its start in a fresh child process, instead of
  // going on from a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Ref<Probe> victim = MakeProbe("victim");
  Probe* stale = victim.get();
  Destroy(stale);
  Engine::RunFrames(1);  // freed at the end of this frame
  ASSERT_TRUE(MakeProbe("next"));
  // The read goes through a volatile so that the compiler cannot drop it as unused; without a real
  // read there would be nothing to report.
  EXPECT_DEATH(
      {
        volatile int updates = stale->updates;
        (void)updates;
      },
      "heap-use-after-free");
}
#endif

// --- Routines ---------------------------------------------------------------------------------

Routine Ticks(int* counter, float every) {
  // The loop has no way out, so the counter stops only when the engine ends the routine. That
  // makes it a measure of how long a routine is kept alive.
  while (true) {
    co_await WaitSeconds{every};
    ++*counter;
  }
}

TEST_F(EngineTest, RoutinesEndWhenTheObjectIsDeactivatedButNotWhenTheComponentIsDisabled) {
  auto p = MakeProbe("r");
  int count = 0;
  p->StartCoroutine(Ticks(&count, 0.0f));
  Engine::RunFrames(3);
  // A wait of zero seconds still gives up the rest of the frame, so three frames mean three ticks
  // and not an endless loop.
  EXPECT_EQ(count, 3);
  p->SetEnabled(false);
  Engine::RunFrames(2);
  EXPECT_EQ(count, 5) << "disabling the component keeps its routines";
  // The count stays at 5 through two inactive frames and two active ones. Reactivating the object
  // does not resume its routines; they would have to be started again.
  p->gameObject().SetActive(false);
  Engine::RunFrames(2);
  p->gameObject().SetActive(true);
  Engine::RunFrames(2);
  EXPECT_EQ(count, 5) << "deactivation ends them for good";
}

TEST_F(EngineTest, RoutineEndsWhenItsComponentIsDestroyedEvenFromInsideItself) {
  auto p = MakeProbe("self");
  int steps = 0;
  // The probe and the counter come in as parameters because a coroutine keeps copies of its
  // parameters across waits, whereas captures would stay in the lambda object.
  auto body = [](Probe* self, int* n) -> Routine {
    ++*n;
    co_await NextFrame{};
    ++*n;
    // Destroying its own object does not cut the routine off on this line; it runs on to the next
    // wait and is not resumed from there, which leaves steps at 2.
    Destroy(&self->gameObject());
    co_await NextFrame{};
    ++*n;  // never reached
  };
  p->StartCoroutine(body(p.get(), &steps));
  EXPECT_EQ(steps, 1) << "a routine runs to its first wait at once";
  Engine::RunFrames(4);
  EXPECT_EQ(steps, 2);
}

TEST_F(EngineTest, ARoutineStoppedByOneItStartedEndsAtItsNextWait) {
  auto p = MakeProbe("outer");
  int steps = 0;
  // The co_return is what makes this lambda a coroutine, since it has no wait of its own.
  auto inner = [](GameObject* target) -> Routine {
    target->SetActive(false);  // ends every routine of the object, the one that started us too
    co_return;
  };
  auto outer = [inner](Probe* self, int* n) -> Routine {
    // The inner routine runs to its end inside this call, so the object is already inactive when
    // the next line executes.
    self->StartCoroutine(inner(&self->gameObject()));
    ++*n;  // still runs: a routine cannot be torn down while it executes
    co_await NextFrame{};
    ++*n;
  };
  p->StartCoroutine(outer(p.get(), &steps));
  Engine::RunFrames(3);
  EXPECT_EQ(steps, 1);
}

// One wait and the frame it must end on. Scaled waits last seconds / timeScale * 60 frames: 1.0 s
// at scale 0.5 is 120, and 0.01 s at 0.001 is 600. Realtime waits ignore the scale, so 0.5 s is 30
// frames even at 0.001. At scale 0 a scaled wait never ends.
struct WaitCase {
  float timeScale;
  bool realtime;
  float seconds;
  int framesAtOneSixtieth;  // frames until it ends; -1: never within 10 s
};

class WaitTimes : public EngineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTimes, EndOnTheRightFrame) {
  const WaitCase c = GetParam();
  auto p = MakeProbe("w");
  // The value -1 means "not ended yet" and is also what the never-ending case expects, so both
  // kinds of case share one comparison.
  int endedAt = -1;
  auto body = [](WaitCase wc, int* out) -> Routine {
    // StartCoroutine runs the body at once, so this count is taken before the first frame and the
    // difference is the number of frames waited.
    int start = Time::frameCount();
    if (wc.realtime)
      co_await WaitRealtime{wc.seconds};
    else
      co_await WaitSeconds{wc.seconds};
    *out = Time::frameCount() - start;
  };
  Time::SetTimeScale(c.timeScale);
  p->StartCoroutine(body(c, &endedAt));
  // The loop stops on the frame the wait ends. Its limit of 700 leaves room for the longest finite
  // case, 600 frames, and bounds the one that never ends.
  for (int i = 0; i < 700 && endedAt < 0; ++i) Engine::RunFrames(1);
  EXPECT_EQ(endedAt, c.framesAtOneSixtieth);
}

INSTANTIATE_TEST_SUITE_P(Engine, WaitTimes,
                         ::testing::Values(WaitCase{1.0f, false, 1.5f, 90}, WaitCase{1.0f, true, 1.5f, 90},
                                           WaitCase{0.5f, false, 1.0f, 120}, WaitCase{0.001f, true, 0.5f, 30},
                                           WaitCase{0.001f, false, 0.01f, 600},
                                           WaitCase{0.0f, false, 0.1f, -1}, WaitCase{0.0f, true, 0.25f, 15}));

TEST_F(EngineTest, WaitUntilChecksOncePerFrameAfterUpdate) {
  auto p = MakeProbe("u");
  bool open = false;
  bool passed = false;
  auto body = [](bool* gate, bool* out) -> Routine {
    // The condition captures the pointer and not the value, so it sees the gate change after the
    // routine has begun to wait.
    co_await WaitUntil{[gate] { return *gate; }};
    *out = true;
  };
  p->StartCoroutine(body(&open, &passed));
  Engine::RunFrames(3);
  EXPECT_FALSE(passed);
  open = true;
  Engine::RunFrames(1);
  EXPECT_TRUE(passed);
}

// --- Delayed calls ----------------------------------------------------------------------------

TEST_F(EngineTest, InvokeSurvivesDeactivationAndEndsWithCancelOrDestroy) {
  auto p = MakeProbe("i");
  p->Invoke("Ping", 0.5f);
  EXPECT_TRUE(p->IsInvoking("Ping"));
  p->gameObject().SetActive(false);
  // 29 frames are about 0.483 s, just short of the 0.5 s delay; the 30th frame reaches it.
  Engine::RunFrames(29);
  EXPECT_TRUE(Only(".Ping").empty());
  Engine::RunFrames(1);
  EXPECT_EQ(Only(".Ping").size(), 1u) << "due after 30 frames even while inactive";
  EXPECT_FALSE(p->IsInvoking("Ping"));

  p->InvokeRepeating("Ping", 0.1f, 0.1f);
  Engine::RunFrames(30);
  // The object is still inactive. With a first delay and a period of 0.1 s, six frames each, the
  // calls fall on frames 6, 12, 18, 24 and 30: five more on top of the single one from before.
  EXPECT_EQ(Only(".Ping").size(), 6u);
  p->CancelInvoke("Ping");
  Engine::RunFrames(30);
  EXPECT_EQ(Only(".Ping").size(), 6u);

  p->Invoke("Ping", 0.1f);
  // The call is still pending when its object dies, and it must be dropped with it, so the total
  // stays at 6.
  Destroy(&p->gameObject());
  Engine::RunFrames(30);
  EXPECT_EQ(Only(".Ping").size(), 6u);
}

TEST_F(EngineTest, InvokeOfAnUnknownOperationIsALoggedError) {
  auto p = MakeProbe("x");
  p->Invoke("Pong", 0.1f);
  // The name is checked when Invoke is called, not when the call falls due: the error is there
  // before any frame has run, and nothing is queued.
  EXPECT_TRUE(Log::Contains("Invoke of 'Pong'"));
  EXPECT_FALSE(p->IsInvoking("Pong"));
}

// --- Fixed steps ------------------------------------------------------------------------------

class FixedCounter : public Component {
  QL_COMPONENT(FixedCounter)
 public:
  int steps = 0;
  float seenDelta = 0.0f;
  void FixedUpdate() override {
    ++steps;
    // Inside a fixed step deltaTime gives the fixed step and not the frame's length; the test
    // below expects 0.02 here while frames last a sixtieth of a second.
    seenDelta = Time::deltaTime();
  }
};
QL_REGISTER_COMPONENT(FixedCounter) {}

TEST_F(EngineTest, FixedStepsFollowScaledTimeAndAChangedStep) {
  auto c = CreateGameObject("f")->AddComponent<FixedCounter>();
  Engine::RunFrames(60);  // 1 s at 0.02 s
  EXPECT_EQ(c->steps, 50);
  EXPECT_FLOAT_EQ(c->seenDelta, 0.02f);
  Time::SetFixedDeltaTime(0.004f);
  c->steps = 0;
  Engine::RunFrames(60);
  // A new step length applies to the frames that follow: 1 s / 0.004 s = 250 steps.
  EXPECT_EQ(c->steps, 250);
  // A frozen game (time scale 0.001 with the step scaled to match) still steps now and then.
  Time::SetTimeScale(0.001f);
  Time::SetFixedDeltaTime(0.02f * 0.001f);
  c->steps = 0;
  Engine::RunFrames(60);
  // Both sides shrink alike: 60 frames give 0.001 s of scaled time, and 0.001 / 0.00002 is again
  // 50 steps.
  EXPECT_EQ(c->steps, 50);
  Time::SetTimeScale(0.0f);
  c->steps = 0;
  Engine::RunFrames(60);
  EXPECT_EQ(c->steps, 0);
}

TEST_F(EngineTest, AStalledFrameFeedsAtMostAThirdOfASecondToTheFixedSteps) {
  auto c = CreateGameObject("f")->AddComponent<FixedCounter>();
  Engine::Frame(5.0);
  // Without the cap, 5 s would ask for 250 steps in a single frame. The fraction left over from
  // 16.67 does not make a step.
  EXPECT_EQ(c->steps, 16);  // 0.3333 s / 0.02 s
}

// --- Scenes -----------------------------------------------------------------------------------

TEST_F(EngineTest, SceneLoadTakesEffectAfterTheFrameAndKillsTheOldScene) {
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(2);
  Ref<GameObject> early = Find("Early");
  ASSERT_TRUE(early);
  Ref<Probe> child = early->child(0)->GetComponent<Probe>();
  SceneManager::LoadScene("taxi");
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu") << "not before the frame ends";
  EXPECT_TRUE(early);
  // Cleared so that the journal holds only the frame in which the scenes change over.
  Journal().clear();
  Engine::RunFrames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "taxi");
  EXPECT_FALSE(early);
  EXPECT_FALSE(child);
  // Checked before the order below, and it shows that the child gets its OnDestroy although only
  // the scene was replaced.
  EXPECT_NE(IndexOf("child.OnDestroy"), SIZE_MAX);
  EXPECT_LT(IndexOf("child.OnDisable"), IndexOf("rider.Awake")) << "old scene goes before the new one wakes";
}

TEST_F(EngineTest, BackgroundLoadArrivesAFewFramesLaterWhileTheOldSceneRuns) {
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(2);
  auto early = Find("Early")->GetComponent<Probe>();
  auto progress = SceneManager::LoadSceneAsync("taxi");
  int before = early->updates;
  // Stops one frame short of the arrival, so the next single frame has to be the one that swaps
  // the scenes.
  Engine::RunFrames(SceneManager::kBackgroundLoadFrames - 1);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  // The old scene updates on every frame of the wait; a background load must not pause it.
  EXPECT_EQ(early->updates, before + SceneManager::kBackgroundLoadFrames - 1);
  EXPECT_FALSE(progress->isDone);
  EXPECT_GT(progress->progress, 0.0f);
  Engine::RunFrames(1);
  EXPECT_TRUE(progress->isDone);
  EXPECT_FALSE(progress->failed);
  EXPECT_EQ(SceneManager::activeSceneName(), "taxi");
}

TEST_F(EngineTest, UnknownOrBrokenSceneLeavesTheCurrentOneRunning) {
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(2);
  // Two ways to fail, each with its own message: a name that is not in the scene list, then a
  // listed scene whose file is absent. Neither may unload the running scene first.
  SceneManager::LoadScene("Level1");
  Engine::RunFrames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  EXPECT_TRUE(Log::Contains("scene 'Level1' is not in the build's scene list"));
  SceneManager::LoadScene("GamePlay");  // registered, but this assets folder has no file for it
  Engine::RunFrames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "MainMenu");
  EXPECT_TRUE(Log::Contains("GamePlay.json: the scene file does not exist"));
  EXPECT_TRUE(Find("Early"));
}

TEST_F(EngineTest, PersistentObjectsSurviveSceneLoadsAndAreFoundFirst) {
  auto keeper = MakeProbe("Late");  // same name as an object of the scene
  DontDestroyOnLoad(&keeper->gameObject());
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(2);
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(2);
  EXPECT_TRUE(keeper);
  // MainMenu brings its own "Late", so two active objects now share the name and the searches have
  // to choose; the persistent one wins.
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(2);
  EXPECT_EQ(Find("Late").get(), &keeper->gameObject());
  EXPECT_EQ(FindObjectOfType<Probe>().get(), keeper.get());
}

TEST_F(EngineTest, BootPrefabCreatesPersistentServicesBeforeAnyScene) {
  // The fixture's engine was started without a boot prefab, so it is shut down and started again
  // with the config's default one. TearDown then closes this second engine.
  Engine::Shutdown();
  EngineConfig config;
  config.assetsRoot = QL_TEST_DATA "/engine";
  Engine::Init(config);
  Ref<GameObject> keeper = Find("Keeper");
  ASSERT_TRUE(keeper);
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(2);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(keeper->scene(), SceneManager::LoadedScenes().front());
}

// --- Destroy and searches ---------------------------------------------------------------------

TEST_F(EngineTest, DestroyIsImmediateForReferencesAndFreesAtFrameEnd) {
  auto parent = CreateGameObject("P");
  auto a = MakeProbe("a", parent.get());
  auto b = MakeProbe("b", parent.get());
  Engine::RunFrames(1);
  Destroy(&a->gameObject());
  EXPECT_FALSE(a);
  EXPECT_EQ(parent->childCount(), 2u) << "still in place until the frame ends";
  // The slot keeps its index until the frame ends, so code walking the children by index has to
  // expect an empty reference in the middle.
  EXPECT_FALSE(parent->child(0)) << "but dead";
  Engine::RunFrames(1);
  EXPECT_EQ(parent->childCount(), 1u);
  EXPECT_EQ(parent->child(0).get(), &b->gameObject());
  // One update in each of the two frames: removing the sibling before it does not make b miss a
  // turn.
  EXPECT_EQ(b->updates, 2);
  EXPECT_FALSE(parent->child(5)) << "out of range is an empty reference";
  EXPECT_TRUE(Log::Contains("child 5 asked for"));
}

TEST_F(EngineTest, SearchesSeeOnlyActiveObjectsInSceneOrder) {
  auto first = CreateGameObject("Twin");
  first->tag = "Bike";
  auto second = CreateGameObject("Twin");
  second->tag = "Bike";
  second->AddComponent<Probe>();
  // With equal names or tags the object created first is returned, until it is deactivated and the
  // search moves on to the next.
  EXPECT_EQ(Find("Twin").get(), first.get());
  EXPECT_EQ(FindWithTag("Bike").get(), first.get());
  EXPECT_EQ(FindGameObjectsWithTag("Bike").size(), 2u);
  first->SetActive(false);
  EXPECT_EQ(Find("Twin").get(), second.get());
  second->SetActive(false);
  EXPECT_FALSE(FindObjectOfType<Probe>());
  // Passing true also finds components on inactive objects; the default skips them.
  EXPECT_TRUE(FindObjectOfType<Probe>(true));
}

TEST_F(EngineTest, HooksAreCalledOnlyOnClassesThatDefineThem) {
  const TypeInfo& t = qltest::Ticker::StaticType();
  // Equality, not a bit test, so the class must be marked for Update and for no other callback.
  EXPECT_EQ(t.hooks, hook::Update);
  auto tick = CreateGameObject("t")->AddComponent<qltest::Ticker>();
  Engine::RunFrames(3);
  EXPECT_EQ(tick->ticks, 3);
}

}  // namespace
