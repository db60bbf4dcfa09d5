// The parking and checkpoint zones in each mode, with a kinematic bike driven into them through
// real trigger contacts (one physics step per frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/diraction_arrow.h"
#include "level/parking_manager_controller.h"
#include "level/trigger_fixture.h"

namespace leveltest {
namespace {

struct Zone {
  Ref<GameObject> point;
  Ref<GameObject> object;
  Ref<ParkingManagerController> zone;
  Ref<ql::Image> fill;
  bool shown() const { return fill->gameObject().activeSelf(); }
};

// A mission point with its zone; the zone's PointModel makes it a pick-up.
Zone AddZone(const TriggerScene& s, bool pickUp, bool parkingLevel = false) {
  auto level = Child(s.root, "Level_1");
  level->AddComponent<LevelModel>()->parkingLevel = parkingLevel;
  Zone z;
  z.point = Child(level, "Point");
  z.object = Box(z.point, "Zone", {0, 0, 0}, {7, 3, 7}, true);
  if (pickUp) z.object->AddComponent<PointModel>();
  z.zone = z.object->AddComponent<ParkingManagerController>();
  auto fill = Child(z.object, "ParkingFill");
  z.fill = fill->AddComponent<ql::Image>();
  fill->SetActive(false);
  z.zone->parkingFill = z.fill;
  return z;
}

const std::vector<std::string> kReached = {"ReachedCustomer", "ReachedDestination"};

class ParkingTest : public TriggerTest {
 protected:
  void Enter(const TriggerScene& s) {
    MoveTo(s.bike, {0, 0, 0});
    Steps(1);
  }
  void Leave(const TriggerScene& s) {
    MoveTo(s.bike, {0, 0, -100});
    Steps(1);
  }
};

TEST_F(ParkingTest, ParkingFillsOverTwoSecondsHoldsTheBikeAndReleasesItOnCompletion) {
  Play(GameMode::City, 1);
  auto s = BuildTriggerScene();
  Zone z = AddZone(s, true);
  Wake(s);

  Enter(s);
  EXPECT_TRUE(z.shown());
  EXPECT_FLOAT_EQ(z.fill->fillAmount(), 0.0f);
  Steps(4);
  EXPECT_FALSE(s.BikeHeld()) << "fill 0.04";
  Steps(3);
  EXPECT_TRUE(s.BikeHeld()) << "fill 0.07";
  Steps(kStepsPerSecond - 7);
  EXPECT_NEAR(z.fill->fillAmount(), 0.5f, 0.001f);
  Steps(kStepsPerSecond - 2);
  EXPECT_TRUE(RaisedAmong(kReached).empty()) << "not full yet";
  Steps(4);
  EXPECT_EQ(RaisedAmong(kReached), std::vector<std::string>{"ReachedCustomer()"});
  EXPECT_TRUE(z.zone->isReached);
  EXPECT_FALSE(z.shown());
  EXPECT_FALSE(s.BikeHeld());

  // Staying on does not fill, hold or report again.
  Seconds(3.0);
  EXPECT_EQ(RaisedAmong(kReached).size(), 1u);
  EXPECT_FLOAT_EQ(z.fill->fillAmount(), 1.0f);
  EXPECT_FALSE(s.BikeHeld());

  // Nor does coming back: a completed zone would otherwise hold the bike for good.
  Leave(s);
  Enter(s);
  Seconds(3.0);
  EXPECT_FALSE(z.shown());
  EXPECT_FALSE(s.BikeHeld());
  EXPECT_EQ(RaisedAmong(kReached).size(), 1u);
}

TEST_F(ParkingTest, LeavingBeforeTheEndHidesTheFillAndTheNextEntryStartsFromNothing) {
  Play(GameMode::Taxi, 1);
  auto s = BuildTriggerScene();
  Zone z = AddZone(s, false);
  Wake(s);

  Enter(s);
  Steps(3);
  EXPECT_GT(z.fill->fillAmount(), 0.0f);
  Leave(s);
  EXPECT_FALSE(s.BikeHeld()) << "left before the fill passed 0.05";
  EXPECT_FALSE(z.shown());
  EXPECT_FLOAT_EQ(z.fill->fillAmount(), 0.0f);
  Enter(s);
  EXPECT_TRUE(z.shown());
  EXPECT_FLOAT_EQ(z.fill->fillAmount(), 0.0f);
  Seconds(2.2);
  EXPECT_EQ(RaisedAmong(kReached), std::vector<std::string>{"ReachedDestination()"});
}

// In Taxi the arrow is told, and takes its next goal 4 s later; elsewhere it is left alone.
TEST_F(ParkingTest, TaxiZonesMoveTheArrowOnToTheNextGoal) {
  struct Case {
    GameMode mode;
    bool pickUp;
    const char* goal;  // the arrow's target 4 s after completion
  };
  for (const Case& c : {Case{GameMode::Taxi, true, "stop"}, Case{GameMode::Taxi, false, "Customer"},
                        Case{GameMode::City, true, ""}}) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", pick-up " << c.pickUp);
    Play(c.mode, 1);
    auto s = BuildTriggerScene();
    AddZone(s, c.pickUp);
    auto customer = Child(s.root, "Customer");
    customer->tag = "pickingpoint";
    Child(s.root, "stop");
    auto arrow = Child(s.root, "Arrow")->AddComponent<DiractionArrow>();
    Wake(s);
    arrow->target = nullptr;

    Enter(s);
    Seconds(2.2);
    EXPECT_FALSE(arrow->target) << "not before 4 s";
    Seconds(4.0);
    EXPECT_EQ(arrow->target ? arrow->target->name : std::string(), c.goal);
    ql::Destroy(s.root.get());
    Steps(1);
  }
}

struct Completion {
  GameMode mode;
  bool pickUp;
  bool parkingLevel;
  std::vector<std::string> raised;
};

// A parking level's zone reports the destination first, then what the zone itself is.
TEST_F(ParkingTest, ZoneReportsWhatItIsAndParkingLevelsAlsoReportTheDestination) {
  const std::vector<Completion> cases = {
      {GameMode::City, true, false, {"ReachedCustomer()"}},
      {GameMode::Stunt, false, false, {"ReachedDestination()"}},
      {GameMode::City, true, true, {"ReachedDestination()", "ReachedCustomer()"}},
      {GameMode::Stunt, false, true, {"ReachedDestination()", "ReachedDestination()"}},
      {GameMode::TimeAttack, true, false, {"ReachedCustomer()"}},
      {GameMode::LoopCount, false, false, {"ReachedDestination()"}},
      {GameMode::TimeAttack, false, true, {"ReachedDestination()", "ReachedDestination()"}},
      {GameMode::LoopCount, true, true, {"ReachedDestination()", "ReachedCustomer()"}},
  };
  for (const Completion& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", pick-up " << c.pickUp
                                    << ", parking level " << c.parkingLevel);
    Play(c.mode, 1);
    auto s = BuildTriggerScene();
    AddZone(s, c.pickUp, c.parkingLevel);
    Wake(s);
    EventTrace::Clear();
    Enter(s);
    Seconds(2.2);
    EXPECT_EQ(RaisedAmong(kReached), c.raised);
    ql::Destroy(s.root.get());
    Steps(1);
  }
}

TEST_F(ParkingTest, TimedCheckpointsCompleteAtFirstContactAndTakeTheirPointAndTheMarkerAway) {
  for (GameMode mode : {GameMode::TimeAttack, GameMode::LoopCount}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Play(mode, 1);
    auto s = BuildTriggerScene();
    Zone z = AddZone(s, true);
    auto marker = Child(s.root, "Chechpoint");
    Wake(s);
    EventTrace::Clear();

    Enter(s);  // the step the bike arrives in
    Steps(1);  // the first step it is seen inside
    EXPECT_EQ(RaisedAmong(kReached), std::vector<std::string>{"ReachedCustomer()"});
    EXPECT_FALSE(z.point->activeSelf());
    EXPECT_FALSE(marker) << "\"Chechpoint\" is destroyed";
    EXPECT_FALSE(z.shown());
    EXPECT_FLOAT_EQ(z.fill->fillAmount(), 0.0f) << "nothing fills";
    EXPECT_FALSE(s.BikeHeld());
    EXPECT_TRUE(z.zone->isReached);
    ql::Destroy(s.root.get());
    Steps(1);
  }
}

TEST_F(ParkingTest, SurvivalCheckpointCountsEachContactAndReArmsThreeSecondsLater) {
  Play(GameMode::Survival, 1);
  auto s = BuildTriggerScene();
  // Kinematic, as a resting free body would fall asleep here (a real bike's vehicle never sleeps).
  s.bike->GetComponent<ql::Rigidbody>()->isKinematic = true;
  Zone z = AddZone(s, true);
  Wake(s);
  auto collider = z.object->GetComponent<ql::Collider>();

  Enter(s);
  Steps(1);
  EXPECT_EQ(Count("ReachedCustomer()"), 1);
  EXPECT_FALSE(collider->enabled());
  // Out and in again within the 3 s: nothing is counted.
  Leave(s);
  Enter(s);
  Seconds(2.5);
  EXPECT_EQ(Count("ReachedCustomer()"), 1);
  EXPECT_FALSE(z.zone->isReached) << "Survival never latches";
  // Still inside: counted again each time the collider comes back on.
  Seconds(0.6);
  EXPECT_EQ(Count("ReachedCustomer()"), 2);
  Seconds(3.0);
  EXPECT_EQ(Count("ReachedCustomer()"), 3);
}

TEST_F(ParkingTest, TrafficNeitherFillsNorCompletesAZone) {
  for (GameMode mode : {GameMode::City, GameMode::Survival, GameMode::TimeAttack}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Play(mode, 1);
    auto s = BuildTriggerScene();
    s.bike->tag = "Traffic";
    Zone z = AddZone(s, true);
    Wake(s);
    EventTrace::Clear();
    Enter(s);
    Seconds(3.0);
    EXPECT_TRUE(RaisedAmong(kReached).empty());
    EXPECT_FALSE(z.shown());
    EXPECT_FLOAT_EQ(z.fill->fillAmount(), 1.0f) << "untouched since the scene made it";
    ql::Destroy(s.root.get());
    Steps(1);
  }
}

TEST_F(ParkingTest, ZoneWithoutAFillIndicatorSaysSoWhenItIsCreated) {
  auto s = BuildTriggerScene();
  Zone z = AddZone(s, true);
  z.zone->parkingFill = nullptr;
  Wake(s);
  EXPECT_TRUE(ql::Log::Contains("has no parkingFill"));
}

}  // namespace
}  // namespace leveltest
