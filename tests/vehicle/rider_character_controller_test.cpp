// The rider on the player's bike: the driver's animation, the handlebar, passengers, air time,
// water and extra-time pick-ups, and freezing the bike for parking.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/event_trace.h"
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
#include "platform/time.h"
#include "platform/vehicle.h"
#include "vehicle/rider_character_controller.h"
#include "support/hubs.h"

using qltest::TimesRaised;

namespace {

using ql::BoxCollider;
using ql::Engine;
using ql::GameObject;
using ql::Ref;
using ql::Time;

// Length of one frame in seconds, from which the tests derive their expected values.
constexpr float kFrame = 1.0f / 60.0f;

Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
  return ql::CreateGameObject(name, parent.get());
}

// The hubs, a bare HUD, a chase camera, a ground slab whose top is at y = -0.5, and the bike at
// the origin: body (no gravity), car controller, rider, driver figure, three passengers and a
// handlebar.
class RiderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hazards";
    config.bootPrefab = "";
    Engine::Init(config);
    // Coins and game mode are read from the preferences, so each test starts with none stored.
    ql::PlayerPrefs::DeleteAll();
    EventTrace::Enable(true);

    root = ql::CreateGameObject("Scene");
    // The scene is put together while inactive, and StartScene then wakes the finished hierarchy
    // in one go.
    root->SetActive(false);
    qltest::AddHubs(root);
    hud = Child(root, "HUD")->AddComponent<GPUIController>();
    camera = Child(root, "Main Camera")->AddComponent<ql::ChaseCamera>();
    auto ground = Child(root, "Ground");
    ground->transform().SetPosition({0, -1, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};

    bike = Child(root, "Vehicle_1(Clone)");
    bike->tag = "Bike";
    body = bike->AddComponent<ql::Rigidbody>();
    // Without gravity a lifted bike stays at its height, which lets the air-time tests decide how
    // long it flies.
    body->useGravity = false;
    car = bike->AddComponent<ql::CarController>();
    bikeBox = bike->AddComponent<BoxCollider>();
    bikeBox->size = {1, 0.5f, 2};
    bikeBox->center = {0, 0.25f, 0};
    rider = bike->AddComponent<RiderCharacterController>();
    rider->driverSteeringParameter = "Steer";
    rider->driverShiftingGearParameter = "Shift";
    rider->driverDangerParameter = "Danger";
    rider->driverReversingParameter = "Reverse";
    // Not handed to the rider, which has to find this animator among the bike's children by
    // itself.
    auto driver = Child(bike, "Driver");
    driverAnimator = driver->AddComponent<ql::Animator>();
    for (int i = 0; i < 3; ++i) {
      auto passenger = Child(bike, "Passenger_" + std::to_string(i));
      passenger->SetActive(false);
      // The position in this list is the passenger number that riderVal selects.
      rider->riderObjects.push_back(passenger);
    }
    handle = Child(bike, "Handlebar");
    // A rest yaw other than zero shows up any code that turns the bar from zero instead of from
    // its rest pose.
    handle->transform().SetLocalEulerAngles({0, 10, 0});
    rider->bikeHandle = handle;
  }
  void TearDown() override {
    EventTrace::Enable(false);
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }

  // Call it after the test has added its own objects. The trace is cleared last, so events raised
  // during start-up are not counted.
  void StartScene() {
    root->SetActive(true);
    Engine::RunFrames(1);
    EventTrace::Clear();
  }
  // Places the bike `height` above its resting place, still.
  void Lift(float height) { ql::Physics::Teleport(*bike, {0, height, 0}, glm::quat(1, 0, 0, 0)); }
  std::vector<bool> PassengersShown() const {
    std::vector<bool> out;
    for (auto& p : rider->riderObjects) out.push_back(p->activeSelf());
    return out;
  }

  Ref<GameObject> root;
  Ref<GPUIController> hud;
  Ref<ql::ChaseCamera> camera;
  Ref<GameObject> bike;
  Ref<ql::Rigidbody> body;
  Ref<ql::CarController> car;
  Ref<BoxCollider> bikeBox;
  Ref<RiderCharacterController> rider;
  Ref<ql::Animator> driverAnimator;
  Ref<GameObject> handle;
};

TEST_F(RiderTest, StartTakesTheDriversAnimatorTheControllerAndTheBodyOfItsOwnBike) {
  StartScene();
  EXPECT_EQ(rider->animator, driverAnimator);
  EXPECT_EQ(rider->carController, car);
  EXPECT_EQ(rider->carRigid, body);
  EXPECT_EQ(RiderCharacterController::insatce, rider);
}

TEST_F(RiderTest, TheFirstLiveRiderStaysRegistered) {
  StartScene();
  Child(root, "Other")->AddComponent<RiderCharacterController>();
  EXPECT_EQ(RiderCharacterController::insatce, rider);
  ql::Destroy(bike.get());
  // The destroyed rider must be gone before the next one is added, or it would still count as the
  // registered one.
  Engine::RunFrames(1);
  auto next = Child(root, "Next")->AddComponent<RiderCharacterController>();
  EXPECT_EQ(RiderCharacterController::insatce, next) << "a gone rider counts as none";
}

// One step of the sequence: the speed to set and the reversing state expected after it.
struct Roll {
  float forwardSpeed;
  bool reversing;
};

TEST_F(RiderTest, ReversingStartsAtTwoUnitsPerSecondBackwardsAndEndsAboveOne) {
  // The order matters, because the state depends on what came before: -1.5 is not reversing when
  // coming from forward motion, but still is after -2. It ends only when the speed rises above -1.
  const Roll rolls[] = {{5.0f, false}, {-1.5f, false}, {-2.0f, true}, {-1.5f, true},
                        {-1.0f, true}, {-0.9f, false}, {-3.0f, true}, {4.0f, false}};
  StartScene();
  for (const Roll& r : rolls) {
    SCOPED_TRACE(::testing::Message() << "forward speed " << r.forwardSpeed);
    body->SetVelocity({0, 0, r.forwardSpeed});
    Engine::RunFrames(1);
    EXPECT_NEAR(rider->directionInput, r.forwardSpeed, 1e-4f);
    EXPECT_EQ(rider->reversing, r.reversing);
    EXPECT_EQ(driverAnimator->GetBool("Reverse"), r.reversing);
  }
}

TEST_F(RiderTest, TheForwardSpeedIsMeasuredAlongTheBikesOwnAxis) {
  StartScene();
  ql::Physics::Teleport(*bike, {0, 0, 0}, ql::Transform::EulerToQuat({0, 90, 0}));  // facing +x
  // After the turn this is backwards along the bike's own axis, while the world's z speed is zero.
  body->SetVelocity({-2.5f, 0, 0});
  Engine::RunFrames(1);
  EXPECT_NEAR(rider->directionInput, -2.5f, 1e-4f);
  EXPECT_TRUE(rider->reversing);
}

TEST_F(RiderTest, OnlyAnImpactOfTwoAndAHalfOrMoreAlarmsTheDriverForAboutATenthOfASecond) {
  auto wall = Child(root, "Wall");
  wall->transform().SetPosition({0, 0, 30});
  auto wallBox = wall->AddComponent<BoxCollider>();
  StartScene();

  // Just under the limit of 2.5, so neither the flag nor the impact value may react.
  ql::Physics::InjectCollision(*bikeBox, *wallBox, {0, 0, 2.4f});
  Engine::RunFrames(1);
  EXPECT_FALSE(driverAnimator->GetBool("Danger"));
  EXPECT_EQ(rider->impactInput, 0.0f);

  ql::Physics::InjectCollision(*bikeBox, *wallBox, {1.5f, 0, 2.0f});  // length 2.5
  Engine::RunFrames(1);
  EXPECT_TRUE(driverAnimator->GetBool("Danger"));
  // The impact value starts at 1 and falls by 5 per second. It is 0.917 after one frame, 0.583
  // after five with the flag still up, and 0.417 after seven with the flag down.
  EXPECT_NEAR(rider->impactInput, 1.0f - 5 * kFrame, 1e-5f);
  Engine::RunFrames(4);
  EXPECT_TRUE(driverAnimator->GetBool("Danger")) << "0.08 s after the impact";
  Engine::RunFrames(2);
  EXPECT_FALSE(driverAnimator->GetBool("Danger")) << "0.12 s after the impact";
  Engine::RunFrames(10);
  EXPECT_EQ(rider->impactInput, 0.0f);
}

TEST_F(RiderTest, SteeringAndGearChangesReachTheDriverSmoothed) {
  StartScene();
  car->steerInput = 1.0f;
  Engine::RunFrames(1);
  // The smoothed value covers a twelfth of the way in the first frame: 5 / 60 = 0.083.
  EXPECT_NEAR(driverAnimator->GetFloat("Steer"), 5 * kFrame, 1e-5f);
  Engine::RunFrames(119);
  EXPECT_NEAR(rider->steerInput, 1.0f, 1e-3f);

  car->changingGear = true;
  Engine::RunFrames(1);
  EXPECT_TRUE(driverAnimator->GetBool("Shift"));
  car->changingGear = false;
  // The driver's flag outlasts the car's: it is still up five frames after the change ended and
  // down after seven.
  Engine::RunFrames(5);
  EXPECT_TRUE(driverAnimator->GetBool("Shift"));
  Engine::RunFrames(2);
  EXPECT_FALSE(driverAnimator->GetBool("Shift"));
}

TEST_F(RiderTest, TheHandlebarTurnsOnceFromItsRestPoseWhenTheSteeringChangesSide) {
  StartScene();
  // The nudge is one frame of turning at 20 degrees per second, a third of a degree, so the bar
  // stands at 9.667, 10 or 10.333.
  const float rest = 10.0f, nudge = 20.0f * kFrame;
  const struct {
    float steer;
    int frames;
    float yaw;
  } steps[] = {{-1.0f, 1, rest - nudge}, {-0.5f, 30, rest - nudge}, {0.0f, 2, rest},
               {1.0f, 1, rest + nudge},  {1.0f, 30, rest + nudge},  {-1.0f, 2, rest - nudge}};
  // The rows run on from each other. Holding a side for 30 more frames must not add to the turn,
  // and changing sides must start from the rest pose and not from the opposite nudge.
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << "steer " << s.steer << " for " << s.frames << " frames");
    car->steerInput = s.steer;
    Engine::RunFrames(s.frames);
    const glm::vec3 e = handle->transform().localEulerAngles();
    EXPECT_NEAR(e.y, s.yaw, 1e-3f);
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
  }
}

TEST_F(RiderTest, AirTimeIsTrackedOnlyOnceTheStartCountdownHasRunOut) {
  ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
  StartScene();
  Lift(20.0f);  // nothing within 2 units below
  const struct {
    int count;
    bool tracked;
  } cases[] = {{5, false}, {1, false}, {0, true}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Count " << c.count);
    // A count of 1 is still part of the countdown. Tracking begins at 0 and goes on below it.
    hud->Count = c.count;
    Engine::RunFrames(1);  // lets a report still pending from the case before land
    hud->Timers = 0.0f;
    // Each report adds a tenth of the frame time, so 30 frames give 30 / 60 * 0.1 = 0.05.
    Engine::RunFrames(30);
    // One report per frame, each a frame late.
    EXPECT_NEAR(hud->Timers, c.tracked ? 30 * kFrame * 0.1f : 0.0f, 1e-5f);
  }
}

TEST_F(RiderTest, ALandingAfterOneAndAHalfSecondsInTheAirPaysThirtyCoinsInTaxi) {
  ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
  ql::PlayerPrefs::SetInt(PrefKeys::kMyCoins, 100);
  StartScene();
  hud->Count = 0;
  Lift(20.0f);
  // The reports arrive a frame late, so 91 frames deliver 90 of them: 1.5 s in the air, which the
  // HUD holds as 0.15.
  Engine::RunFrames(91);  // 90 in-air reports
  EXPECT_NEAR(hud->Timers, 0.15f, 1e-4f);
  // Brings the ground back within the 2 units that the rider looks down, which ends the flight and
  // triggers the payment.
  Lift(0.0f);  // the ground is 0.5 below
  Engine::RunFrames(1);
  EXPECT_EQ(ql::PlayerPrefs::GetInt(PrefKeys::kMyCoins), 130);
  Engine::RunFrames(30);
  EXPECT_EQ(ql::PlayerPrefs::GetInt(PrefKeys::kMyCoins), 130) << "on the ground nothing more is counted";
}

TEST_F(RiderTest, TheRayLooksThroughTheBikesOwnBodyToFindTheGround) {
  ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
  auto deck = Child(bike, "Deck");  // a solid part of the bike right under the rider
  // The deck spans 0.2 to 0.4 below the rider. A ray that stopped there would take the lifted bike
  // for grounded, and the timer would stay at 0.
  deck->transform().SetLocalPosition({0, -0.3f, 0});
  deck->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
  StartScene();
  hud->Count = 0;
  Lift(20.0f);
  Engine::RunFrames(11);
  EXPECT_GT(hud->Timers, 0.0f) << "the bike's own deck is not ground";
}

TEST_F(RiderTest, ASecondVehiclesRiderNeitherReportsAirTimeNorDrownsNorTakesPickUps) {
  ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
  auto water = Child(root, "Lake");
  water->tag = "Water";
  water->transform().SetPosition({0, 0, -60});
  auto waterBox = water->AddComponent<BoxCollider>();
  waterBox->isTrigger = true;
  auto pickup = Child(root, "ExtraTime");
  pickup->tag = "ExtraTimer";
  pickup->transform().SetPosition({0, 0, 60});
  auto zone = pickup->AddComponent<BoxCollider>();
  zone->isTrigger = true;
  StartScene();
  hud->Count = 0;
  // The player's bike is on the ground, so any air time counted below could only come from the
  // other vehicle.
  Lift(0.0f);
  // The criminal's car: a player template moved in, with its own rider, high in the air.
  auto other = Child(root, "Vehicle_5");
  other->transform().SetPosition({50, 30, 0});
  other->AddComponent<ql::Rigidbody>()->useGravity = false;
  other->AddComponent<ql::CarController>();
  auto otherBox = other->AddComponent<BoxCollider>();
  other->AddComponent<RiderCharacterController>();
  hud->numOfSecs = 10.0f;

  Engine::RunFrames(30);
  EXPECT_EQ(hud->Timers, 0.0f);
  ql::Physics::InjectTrigger(*waterBox, *otherBox);
  ql::Physics::InjectTrigger(*zone, *otherBox);
  // An unchanged time scale shows that the water had no effect, and the live pick-up with the
  // unchanged clock shows the same for the extra time.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(hud->numOfSecs, 10.0f);
  EXPECT_TRUE(pickup.live());
}

TEST_F(RiderTest, WaterSlowsTheGameToAFifthForTwoRealSecondsThenFailsTheLevel) {
  ql::Destroy(hud.get());  // the HUD's dialog would freeze play again inside the raise
  auto water = Child(root, "Lake");
  water->tag = "Water";
  // Far below the bike, so the only contact is the injected one. The same holds for the other
  // triggers placed at a distance in these tests.
  water->transform().SetPosition({0, -30, 0});
  auto waterBox = water->AddComponent<BoxCollider>();
  waterBox->isTrigger = true;
  StartScene();

  ql::Physics::InjectTrigger(*waterBox, *bikeBox);
  Engine::RunFrames(1);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
  // The physics step shrinks by the same factor as time, 0.02 * 0.2 = 0.004.
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.004f);
  EXPECT_EQ(camera->cameraMode, ql::ChaseCamera::kCinematic);
  // That makes 119 frames, one short of two real seconds, and the next two frames pass the mark.
  // Measured in slowed game time the wait would last five times as long.
  Engine::RunFrames(118);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 0);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
  Engine::RunFrames(2);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 1);
  // Both the time scale and the step must be back to normal once the level has failed.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
}

TEST_F(RiderTest, EnteringWaterAgainFailsTheLevelAgainTwoSecondsLater) {
  auto failDialog = Child(root, "LevelFailDialog");
  failDialog->SetActive(false);
  hud->levelFailDialog = failDialog;
  auto water = Child(root, "Lake");
  water->tag = "Water";
  water->transform().SetPosition({0, -30, 0});
  auto waterBox = water->AddComponent<BoxCollider>();
  waterBox->isTrigger = true;
  StartScene();
  ql::Physics::InjectTrigger(*waterBox, *bikeBox);
  Engine::RunFrames(60);
  ql::Physics::InjectTrigger(*waterBox, *bikeBox);
  // Frame 121 in all: the first entry's two seconds are over, and the second entry at frame 60 has
  // not restarted them.
  Engine::RunFrames(61);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 1);
  EXPECT_TRUE(failDialog->activeSelf());
  // The second entry is due at frame 180, and this reaches 181. Its wait runs on although the fail
  // dialog is already open.
  Engine::RunFrames(60);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 2);
}

TEST_F(RiderTest, AnExtraTimePickUpAddsTwoMinutesOnceAndDisappears) {
  auto pickup = Child(root, "ExtraTime");
  pickup->tag = "ExtraTimer";
  pickup->transform().SetPosition({0, 0, 40});
  auto zone = pickup->AddComponent<BoxCollider>();
  zone->isTrigger = true;
  auto plain = Child(root, "Bush");
  plain->transform().SetPosition({0, 0, -40});
  auto bush = plain->AddComponent<BoxCollider>();
  bush->isTrigger = true;
  StartScene();
  hud->numOfSecs = 10.0f;

  // A trigger without the pick-up tag must leave the clock alone.
  ql::Physics::InjectTrigger(*bush, *bikeBox);
  EXPECT_FLOAT_EQ(hud->numOfSecs, 10.0f);
  // Two contacts of one step, as when two of the bike's colliders touch it together.
  const ql::ContactEvent enter{ql::ContactKind::TriggerEnter, zone, bikeBox};
  ql::DeliverContacts({enter, enter});
  // 10 + 120 seconds. If the second contact of the batch counted as well, this would be 250.
  EXPECT_FLOAT_EQ(hud->numOfSecs, 130.0f);
  EXPECT_FLOAT_EQ(hud->numSecDeal, 130.0f);
  EXPECT_FALSE(pickup.live());
}

TEST_F(RiderTest, OnlyThePassengerFigureOfTheBoardingNumberIsShownAndHidden) {
  StartScene();
  rider->riderVal = 2;
  rider->ActivateRider();
  EXPECT_EQ(PassengersShown(), (std::vector<bool>{false, false, true}));
  rider->riderVal = 0;
  rider->ActivateRider();
  // Showing one passenger does not hide another: figure 2 is still visible from the call before.
  EXPECT_EQ(PassengersShown(), (std::vector<bool>{true, false, true}));
  rider->riderVal = 2;
  rider->DeActivateRider();
  EXPECT_EQ(PassengersShown(), (std::vector<bool>{true, false, false}));
}

TEST_F(RiderTest, APassengerNumberWithoutAFigureIsReportedAndTouchesNobody) {
  StartScene();
  // The three figures are numbered 0 to 2, so these are the first numbers outside the list on
  // either side.
  for (int value : {3, -1}) {
    rider->riderVal = value;
    rider->ActivateRider();
    EXPECT_EQ(PassengersShown(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(ql::Log::Contains("no passenger figure " + std::to_string(value)));
  }
}

TEST_F(RiderTest, ParkingFreezesTheBikeAndReleasesItAgain) {
  StartScene();
  // Gives the freeze something to stop: at 6 units per second, ten frames would carry the bike one
  // unit forward.
  body->SetVelocity({0, 0, 6});
  rider->StopCar();
  EXPECT_FALSE(car->engineRunning);
  EXPECT_TRUE(body->isKinematic);
  Engine::RunFrames(10);
  EXPECT_NEAR(bike->transform().position().z, 0.0f, 1e-4f) << "a frozen bike stands still";
  rider->StartCarAgain();
  EXPECT_TRUE(car->engineRunning);
  EXPECT_FALSE(body->isKinematic);
}

}  // namespace
