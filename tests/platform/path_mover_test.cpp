// Path movers: travel along waypoints at their speed, report the waypoint reached, pause until
// resumed, start again from the beginning, loop, and call operations at waypoints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/physics.h"
#include "platform/time.h"

using namespace ql;

namespace qltest {

// Remembers the operations a path called on it.
class PathListener : public Component {
  QL_COMPONENT(PathListener)
 public:
  // One list for all listeners, held outside any object, so calls can still be read after a
  // listener is destroyed. SetUp has to empty it, as it also outlives the test.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  Ref<PathMover> mover;
  void OnCall() {
    // The frame number is part of the entry, so a test can tell on which frame a waypoint event
    // came.
    Calls().push_back("OnCall @" + std::to_string(Time::frameCount()));
    // Pauses the mover from inside its own event, while it is still making the move that reached
    // the waypoint.
    if (mover) mover->Pause();
  }
  void OnCarReach() { Calls().push_back("OnCarReach @" + std::to_string(Time::frameCount())); }
  // On a listener that sits on the mover's own object this destroys the mover in the middle of its
  // event.
  void Vanish() { Destroy(&gameObject()); }
  void OnTriggerEnter(Collider& other) override { Calls().push_back("Enter(" + other.gameObject().name + ")"); }
};

// Waypoint events look operations up by these strings, so a method that is not listed here cannot
// be called from a path.
QL_REGISTER_COMPONENT(PathListener) {
  t.Method("OnCall", &PathListener::OnCall);
  t.Method("OnCarReach", &PathListener::OnCarReach);
  t.Method("Vanish", &PathListener::Vanish);
}

}  // namespace qltest

using qltest::PathListener;

namespace {

// Sends a car along waypoints on the x axis and checks where it is after a known number of frames.
// Path() makes the waypoints as children, whose order is the order of travel, and Mover() puts the
// car far off the path and hands it over. Movement starts with the first frame, so fields set
// after Mover() returns still count. Operations called at waypoints end up in
// PathListener::Calls().
class PathMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
    PathListener::Calls().clear();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // A path object whose children are waypoints 10 m apart along +x, from x = 0.
  Ref<GameObject> Path(int points) {
    Ref<GameObject> p = CreateGameObject("Path");
    for (int i = 0; i < points; ++i) {
      Ref<GameObject> w = CreateGameObject("P" + std::to_string(i), p.get());
      w->transform().SetPosition({10.0f * static_cast<float>(i), 0, 0});
    }
    return p;
  }
  Ref<PathMover> Mover(const Ref<GameObject>& path, float speed, bool loop = false) {
    Ref<GameObject> car = CreateGameObject("Car");
    // Away from the path, so the jump to the first waypoint shows in the position.
    car->transform().SetPosition({-50, 0, 0});
    auto m = car->AddComponent<PathMover>();
    m->path = path;
    m->speed = speed;
    m->loop = loop;
    return m;
  }
  // Rounds to the nearest frame, so a product that falls just below a whole number does not lose
  // one.
  static void Seconds(double s) { Engine::RunFrames(static_cast<int>(std::lround(s * 60.0))); }
};

TEST_F(PathMoverTest, StartsAtTheFirstWaypointAndTravelsAtItsSpeed) {
  auto m = Mover(Path(4), 6.0f);  // 30 m of path: 5 s
  Engine::RunFrames(1);           // starts at the first waypoint, then makes its first move
  EXPECT_TRUE(m->isMoving());
  EXPECT_EQ(m->currentPoint, 0);
  // One move at 6 m/s is 6 / 60 = 0.1 m. That first move stays in the sums: 6.1 m after one more
  // second, 12.1 m after two.
  EXPECT_NEAR(m->transform().position().x, 0.1f, 1e-4f);
  Seconds(1);
  EXPECT_NEAR(m->transform().position().x, 6.1f, 1e-3f);
  EXPECT_NEAR(m->transform().eulerAngles().y, 90.0f, 0.5f) << "facing +x, the way it goes";
  EXPECT_EQ(m->currentPoint, 0);
  Seconds(1);
  EXPECT_EQ(m->currentPoint, 1) << "past the waypoint at x = 10";
  Seconds(2.5);
  EXPECT_EQ(m->currentPoint, 2);
  // 27.1 m before this and 30.1 m after it, if the path went on; the mover stops at 30 and lands
  // exactly on the last waypoint.
  Seconds(0.5);
  EXPECT_EQ(m->currentPoint, 3);
  EXPECT_FALSE(m->isMoving()) << "the end of a path that does not loop";
  EXPECT_EQ(m->transform().position(), glm::vec3(30, 0, 0));
}

TEST_F(PathMoverTest, ALoopingPathGoesRoundFromTheLastWaypointToTheFirst) {
  auto m = Mover(Path(3), 10.0f, true);  // 10 + 10 + 20 back: 4 s a lap
  Engine::RunFrames(1);
  std::vector<int> seen;
  // 5 s at 10 m/s are 50 m: a lap of 40 m and 10 m more, which is just enough to reach waypoint 1
  // a second time.
  for (int f = 0; f < 60 * 5; ++f) {
    Engine::RunFrames(1);
    // Keeps changes only, so the list shows the order of the waypoints and not how long each
    // lasted.
    if (seen.empty() || seen.back() != m->currentPoint) seen.push_back(m->currentPoint);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_TRUE(m->isMoving());
}

TEST_F(PathMoverTest, PauseHoldsUntilResumedAndStartMoveBeginsAgain) {
  auto m = Mover(Path(3), 5.0f);
  m->moveOnStart = false;
  Seconds(1);
  EXPECT_FALSE(m->isMoving());
  EXPECT_EQ(m->transform().position(), glm::vec3(-50, 0, 0)) << "waits for StartMove";
  m->StartMove();
  // StartMove puts the car on the first waypoint at once; no frame has run since the call.
  EXPECT_EQ(m->transform().position(), glm::vec3(0, 0, 0));
  Seconds(1);
  m->Pause();
  const glm::vec3 held = m->transform().position();
  Seconds(3);
  EXPECT_EQ(m->transform().position(), held);
  EXPECT_TRUE(m->isPaused());
  m->Resume();
  Seconds(1);
  // 1 s at 5 m/s from where it was held: the 3 s of the pause are not made up for.
  EXPECT_NEAR(m->transform().position().x, held.x + 5.0f, 1e-3f);
  m->PauseFor(1.0f);
  Seconds(0.5);
  EXPECT_TRUE(m->isPaused());
  Seconds(1.0);
  EXPECT_FALSE(m->isPaused()) << "a timed pause ends by itself";
  m->StartMove();
  EXPECT_EQ(m->currentPoint, 0);
  EXPECT_EQ(m->transform().position(), glm::vec3(0, 0, 0));
  EXPECT_FALSE(m->isPaused());
}

TEST_F(PathMoverTest, ItStopsWithScaledTime) {
  auto m = Mover(Path(3), 6.0f);
  Engine::RunFrames(1);
  const float x = m->transform().position().x;
  Time::SetTimeScale(0.0f);
  Seconds(2);
  EXPECT_EQ(m->transform().position().x, x);
  Time::SetTimeScale(0.5f);
  Seconds(2);
  // 2 s at half speed are 1 s of scaled time, so 6 m; the 2 s at scale 0 add nothing.
  EXPECT_NEAR(m->transform().position().x, x + 6.0f, 1e-3f);
}

TEST_F(PathMoverTest, WaypointEventsCallOperationsByName) {
  // The cut scene's driver: it rings at waypoint 1 (and the answer pauses the walk) and
  // reaches the car at the last one.
  Ref<GameObject> scene = CreateGameObject("CutScene");
  auto listener = scene->AddComponent<PathListener>();
  auto m = Mover(Path(3), 10.0f);
  listener->mover = m;
  // The three lists belong together by index: at waypoint 1 the first target gets the first call,
  // at waypoint 2 the second.
  m->eventPoints = {1, 2};
  m->eventTargets = {scene, scene};
  // A call is either "Type.Operation" or the operation alone.
  m->eventCalls = {"PathListener.OnCall", "OnCarReach"};
  Engine::RunFrames(1);
  Seconds(2);
  ASSERT_EQ(PathListener::Calls().size(), 1u);
  EXPECT_EQ(PathListener::Calls()[0], "OnCall @61");
  EXPECT_TRUE(m->isPaused());
  EXPECT_EQ(m->currentPoint, 1);
  EXPECT_EQ(m->transform().position(), glm::vec3(10, 0, 0)) << "paused on the waypoint";
  m->Resume();
  Seconds(2);
  // 121 frames have run when Resume is called, and 182 - 121 = 61: the second leg takes as many
  // frames as the first, so the pause costs the walk nothing but its own length.
  EXPECT_EQ(PathListener::Calls(), (std::vector<std::string>{"OnCall @61", "OnCarReach @182"}));
}

TEST_F(PathMoverTest, AnEventThatNamesNothingIsALoggedErrorAndOneThatDestroysTheMoverEndsIt) {
  auto m = Mover(Path(3), 10.0f);
  m->eventPoints = {1, 2};
  // With no eventTargets the calls go to the mover's own object, where the listener is added
  // below. The first name fits nothing and is logged, and the mover still goes on to waypoint 2,
  // where Vanish ends it.
  m->eventCalls = {"NoSuch.Thing", "Vanish"};
  m->gameObject().AddComponent<PathListener>();
  Seconds(3);
  EXPECT_TRUE(Log::Contains("has no component with that operation"));
  EXPECT_FALSE(m) << "the mover went with its object";
}

TEST_F(PathMoverTest, AKinematicTrafficCarOnAPathTouchesTriggers) {
  auto m = Mover(Path(3), 10.0f);
  auto box = m->gameObject().AddComponent<BoxCollider>();
  m->gameObject().AddComponent<Rigidbody>()->isKinematic = true;
  (void)box;
  Ref<GameObject> zone = CreateGameObject("Zone");
  zone->transform().SetPosition({15, 0, 0});
  auto trigger = zone->AddComponent<BoxCollider>();
  trigger->isTrigger = true;
  auto listener = zone->AddComponent<PathListener>();
  (void)listener;
  // 1.5 s at 10 m/s put the car at about x = 15, in the middle of the zone.
  Seconds(1.5);
  RaycastHit hit;
  // A ray straight down at the car's x. It hits the car's body only if the physics side moved
  // along with the transform.
  ASSERT_TRUE(Physics::Raycast({m->transform().position().x, 5, 0}, {0, -1, 0}, 10.0f, hit));
  EXPECT_EQ(hit.rigidbody.get(), m->GetComponent<Rigidbody>().get()) << "the body went with the car";
  // The body is kinematic and is given no velocity here, yet it reports the speed of its travel
  // along the path.
  EXPECT_NEAR(m->GetComponent<Rigidbody>()->velocity().x, 10.0f, 0.5f);
  EXPECT_EQ(PathListener::Calls(), (std::vector<std::string>{"Enter(Car)"})) << "it drove through the zone";
}

}  // namespace
