// A traffic car's own driving: the wheels turn while it drives, and it stops once, for 3 s of
// game time, at a waypoint it picked at random when it started.
#include <set>

#include "vehicle/traffic_fixture.h"

using namespace traffictest;
using ql::Engine;

namespace {

// Runs a traffic car frame by frame and reads its controller and mover to see when it drives,
// where it stands and how far its wheels have turned. WatchStops turns the isDriving flag into a
// list of stops, which the lap test compares with its table. SpawnCar seeds the random draw, so a
// test chooses the stop: 0 halts the car in its first frame, while 19 lies beyond the short paths
// and leaves it driving.
struct Stop {
  int waypoint;
  int frames;
};

// Every random stop in the next `seconds`: where the car stood and for how many frames.
std::vector<Stop> WatchStops(const Car& car, double seconds) {
  std::vector<Stop> stops;
  bool wasDriving = car.controller->isDriving;
  // SpawnCar has already run a frame, so a car with point 0 stands before watching begins. Without
  // this entry, stops.back() below would be called on an empty vector.
  if (!wasDriving) stops.push_back({car.mover->currentPoint, 0});
  for (int f = 0; f < static_cast<int>(seconds * 60.0); ++f) {
    Engine::RunFrames(1);
    const bool driving = car.controller->isDriving;
    // The entry is added before the count below, so the frame in which the car stops counts as its
    // first. The frame in which it drives again does not count.
    if (!driving && wasDriving) stops.push_back({car.mover->currentPoint, 0});
    if (!driving) ++stops.back().frames;
    wasDriving = driving;
  }
  return stops;
}

using TrafficCarControllerTest = TrafficTest;

TEST_F(TrafficCarControllerTest, StartPicksTheStopUniformlyFromTheFirstTwentyWaypoints) {
  constexpr int kCars = 400;
  constexpr uint64_t kSeed = 7;
  std::vector<Ref<TrafficCarController>> cars;
  for (int i = 0; i < kCars; ++i) {
    Ref<GameObject> o = ql::CreateGameObject("Car");
    Ref<ql::PathMover> mover = o->AddComponent<ql::PathMover>();
    mover->moveOnStart = false;
    mover->currentPoint = -100;  // no waypoint matches: the draws stay as drawn
    cars.push_back(o->AddComponent<TrafficCarController>());
  }
  ql::Device::Reset(kSeed);
  Engine::RunFrames(1);
  // The same seed replays the sequence the cars drew from during the frame above, so the loop can
  // predict each car's point. Any other draw in that frame would shift the sequence and fail the
  // test.
  ql::Device::Reset(kSeed);
  std::set<int> seen;
  for (const Ref<TrafficCarController>& car : cars) {
    ASSERT_EQ(car->point, ql::Device::RandomRange(0, 20)) << "one draw per car, in start order";
    ASSERT_TRUE(car->isDriving);
    ASSERT_EQ(car->car, car->gameObject().GetComponent<ql::PathMover>());
    seen.insert(car->point);
  }
  // 400 draws over 20 values give about 20 of each, so all of them, from 0 to 19, should turn up.
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 19);
}

TEST_F(TrafficCarControllerTest, WheelsTurnAboutTheirAxleByTheSpeedEachFrameWhileDriving) {
  Car car = SpawnCar(MakePath(8, true), true, 19);
  car.controller->speed = 7;
  // The counter is read here because SpawnCar has already run a frame and it need not be zero.
  const int before = car.controller->counter;
  Engine::RunFrames(100);
  const float degrees = static_cast<float>(before + 7 * 100);
  const glm::quat expected = glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
  for (const char* name : {"Tyre_FL", "Tyre_FR", "Tyre_RL", "Tyre_RR"}) {
    const glm::quat q = car.root->FindChild(name)->transform().localRotation();
    // Whole turns can flip the quaternion's sign: 700 and 340 degrees are one rotation but
    // opposite quaternions, so only the size of the dot product matters.
    EXPECT_GT(std::abs(glm::dot(q, expected)), 0.99999f) << name;
  }

  // Stopped by a car in front, the wheels stand still.
  car.controller->StopMoving();
  const glm::quat held = car.root->FindChild("Tyre_FL")->transform().localRotation();
  Engine::RunFrames(30);
  EXPECT_EQ(car.root->FindChild("Tyre_FL")->transform().localRotation(), held);
}

TEST_F(TrafficCarControllerTest, RandomStopHappensOncePerPassAndOneWaypointEarlierEachLap) {
  struct Case {
    const char* what;
    int point;
    int waypoints;
    bool loop;
    std::vector<int> stops;  // waypoints where the car stood, in order
  };
  const Case cases[] = {
      {"a looping path comes back to ever earlier waypoints", 3, 5, true, {3, 2, 1, 0}},
      {"point 0 stops at the start of the path, then never again", 0, 5, true, {0}},
      {"an open path passes its stop once", 2, 6, false, {2}},
      {"point 19 beyond a short path never stops", 19, 6, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Car car = SpawnCar(MakePath(c.waypoints, c.loop), c.loop, c.point);
    // At one waypoint a second the first row stops at about 3, 10, 17 and 24 s, each time for 3 s.
    // That leaves some 13 s, over two laps of five waypoints, to show that no further stop
    // follows.
    const std::vector<Stop> stops = WatchStops(car, 40.0);
    std::vector<int> where;
    for (const Stop& s : stops) {
      where.push_back(s.waypoint);
      EXPECT_NEAR(s.frames, 180, 1) << "each stop lasts 3 s";
    }
    EXPECT_EQ(where, c.stops);
  }
}

TEST_F(TrafficCarControllerTest, RandomStopStandsStillForThreeSecondsOfGameTime) {
  Car car = SpawnCar(MakePath(5, true), true, 0);
  ASSERT_FALSE(car.controller->isDriving);
  const glm::vec3 at = car.root->transform().position();
  ql::Time::SetTimeScale(0.5f);
  // 5.9 s are 354 frames, or 2.95 s of game time at half speed. The 12 frames added below bring it
  // to 3.05 s, so the two checks bracket the end of the stop.
  Seconds(5.9);
  EXPECT_FALSE(car.controller->isDriving) << "3 s of game time at half speed are 6 s of real time";
  EXPECT_EQ(car.root->transform().position(), at);
  Seconds(0.2);
  EXPECT_TRUE(car.controller->isDriving);
  EXPECT_FALSE(car.stopped());
  Seconds(1.0);
  EXPECT_GT(glm::distance(car.root->transform().position(), at), 1.0f);
}

TEST_F(TrafficCarControllerTest, StopAndStartMovingHoldAndReleaseTheMover) {
  Car car = SpawnCar(MakePath(8, true), true, 19);
  car.controller->StopMoving();
  EXPECT_FALSE(car.controller->isDriving);
  EXPECT_TRUE(car.stopped());
  const glm::vec3 at = car.root->transform().position();
  Seconds(2.0);
  EXPECT_EQ(car.root->transform().position(), at);
  car.controller->StartMoving();
  EXPECT_TRUE(car.controller->isDriving);
  Seconds(0.5);
  // Half a second at 6 units a second covers about 3 units, so 2 leaves room for the bend in the
  // path.
  EXPECT_GT(glm::distance(car.root->transform().position(), at), 2.0f);
}

}  // namespace
