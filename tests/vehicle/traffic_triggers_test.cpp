// What stops a traffic car from outside: the player's vehicle in its zone (the car waits and
// hoots, wheels turning) and another traffic car in front of it (the car stands, wheels still,
// and lights its indicator). The three causes of a stop are not coordinated.
#include "vehicle/traffic_fixture.h"

using namespace traffictest;
using ql::Engine;
using ql::Physics;
using ql::TriggerPhase;

namespace {

using TrafficTriggersTest = TrafficTest;

TEST_F(TrafficTriggersTest, PlayerInTheZoneHoldsTheCarAndSoundsTheHornOnce) {
  Car car = SpawnCar(MakePath(8, true), true, 19);
  Ref<ql::Collider> bike = MakeBike();
  Ref<ql::Collider> other = MakeTagged("Untagged");

  Physics::InjectTrigger(*car.frontTrigger, *other);
  EXPECT_FALSE(car.stopped()) << "only the player's vehicle holds the car";
  EXPECT_FALSE(car.horn()->isPlaying());

  Physics::InjectTrigger(*car.frontTrigger, *bike);
  EXPECT_TRUE(car.stopped());
  EXPECT_TRUE(car.horn()->isPlaying());
  const uint64_t hoots = car.horn()->playSerial();
  Physics::InjectTrigger(*car.frontTrigger, *bike);
  EXPECT_EQ(car.horn()->playSerial(), hoots) << "a horn already sounding is not restarted";

  const int counter = car.controller->counter;
  const glm::vec3 at = car.root->transform().position();
  Engine::RunFrames(30);
  EXPECT_EQ(car.root->transform().position(), at);
  EXPECT_TRUE(car.controller->isDriving) << "the wheels keep turning while the car waits";
  EXPECT_NE(car.controller->counter, counter);

  Physics::InjectTrigger(*car.frontTrigger, *bike, TriggerPhase::Exit);
  EXPECT_FALSE(car.stopped());
  Engine::RunFrames(10);
  EXPECT_GT(glm::distance(car.root->transform().position(), at), 0.5f);
}

TEST_F(TrafficTriggersTest, TrafficInFrontStopsTheCarAndOnlyOtherThingsLeavingPutTheIndicatorOut) {
  struct Step {
    const char* tag;
    TriggerPhase phase;
    bool stopped;    // afterwards
    bool indicator;  // afterwards
  };
  const std::vector<Step> steps = {
      {"Traffic", TriggerPhase::Enter, true, true},   {"Traffic", TriggerPhase::Exit, false, true},
      {"Untagged", TriggerPhase::Enter, false, true}, {"Untagged", TriggerPhase::Exit, false, false},
      {"Bike", TriggerPhase::Enter, true, true},      {"Bike", TriggerPhase::Exit, false, false},
  };
  Car car = SpawnCar(MakePath(8, true), true, 19);
  ASSERT_FALSE(car.indicator()->activeSelf());
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.tag) + (s.phase == TriggerPhase::Enter ? " enters" : " leaves"));
    Ref<ql::Collider> other = s.tag == std::string("Bike") ? MakeBike() : MakeTagged(s.tag);
    Physics::InjectTrigger(*car.frontTrigger, *other, s.phase);
    EXPECT_EQ(car.stopped(), s.stopped);
    EXPECT_EQ(car.indicator()->activeSelf(), s.indicator);
    if (s.tag == std::string("Traffic")) {
      EXPECT_EQ(car.controller->isDriving, !s.stopped) << "the wheels stand with the car";
    }
  }
}

TEST_F(TrafficTriggersTest, TheEndOfTheRandomStopReleasesACarThePlayerStillBlocks) {
  Car car = SpawnCar(MakePath(5, true), true, 0);
  ASSERT_FALSE(car.controller->isDriving);
  Physics::InjectTrigger(*car.frontTrigger, *MakeBike());
  Seconds(3.1);
  EXPECT_TRUE(car.controller->isDriving);
  EXPECT_FALSE(car.stopped()) << "any resume restarts the mover, whatever still stands in front";
}

// Two cars on one lane under real physics: the one behind stands while the one in front is in
// its zone, and the one in front is not held by the zone of the one behind.
TEST_F(TrafficTriggersTest, ACarCatchingUpStandsBehindTheOneInFrontUntilItDrivesOn) {
  Ref<GameObject> lane = MakePath(12, false);
  Car front = SpawnCar(lane, false, 19);
  Seconds(2.0);  // a head start of two waypoints
  front.controller->StopMoving();
  Car behind = SpawnCar(lane, false, 19);
  Seconds(3.0);
  EXPECT_TRUE(behind.stopped());
  EXPECT_FALSE(behind.controller->isDriving);
  EXPECT_TRUE(behind.indicator()->activeSelf());
  const float gap = glm::distance(front.root->transform().position(), behind.root->transform().position());
  EXPECT_GT(gap, 4.2f) << "the bodies never meet";

  front.controller->StartMoving();
  Seconds(0.5);
  EXPECT_FALSE(front.stopped()) << "the zone behind is not a traffic car";
  Seconds(1.5);
  EXPECT_FALSE(behind.stopped());
  EXPECT_TRUE(behind.controller->isDriving);
}

}  // namespace
