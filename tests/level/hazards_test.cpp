// Hazards: the failure volume's slow fall, impact damage and repair on the HUD's damage bar,
// and the breakable prop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "hud/gp_ui_controller.h"
#include "level/damage_atv.h"
#include "level/distructable.h"
#include "level/falling_failure.h"
#include "level/incressdurablitys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/hubs.h"

using qltest::TimesRaised;

namespace {

using ql::BoxCollider;
using ql::Engine;
using ql::GameObject;
using ql::Ref;
using ql::Time;

// Objects made under the root before StartScene sleep until the root is switched on; those made
// later, like the repair pick-ups, are active as soon as they are created.
Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
  return ql::CreateGameObject(name, parent.get());
}

// Returns the collider and not its object, since the injected triggers and collisions are given
// between colliders.
Ref<BoxCollider> AddBox(const Ref<GameObject>& o, glm::vec3 size, bool trigger) {
  auto box = o->AddComponent<BoxCollider>();
  box->size = size;
  box->isTrigger = trigger;
  return box;
}

// The hubs, a bare HUD with its damage bar and level-failed dialog, a chase camera, and two
// vehicles: the player's (tagged "Bike") and a traffic car, both bodies without gravity.
class HazardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hazards";
    config.bootPrefab = "";
    Engine::Init(config);
    ql::PlayerPrefs::DeleteAll();
    EventTrace::Enable(true);

    root = ql::CreateGameObject("Scene");
    // Kept inactive while the tests add their hazards, so that everything wakes together in
    // StartScene.
    root->SetActive(false);
    qltest::AddHubs(root);
    auto hudObject = Child(root, "HUD");
    hud = hudObject->AddComponent<GPUIController>();
    // The bar is found by its object's name, not through a reference, so the name comes from the
    // constant in DamageAtv.
    damageBar = Child(hudObject, DamageAtv::kDamageBarName)->AddComponent<ql::Image>();
    failDialog = Child(hudObject, "LevelFailDialog");
    // Hidden at first, so that finding it active later proves that the HUD opened it.
    failDialog->SetActive(false);
    hud->levelFailDialog = failDialog;
    camera = Child(root, "Main Camera")->AddComponent<ql::ChaseCamera>();

    bike = Child(root, "Vehicle_1(Clone)");
    bike->tag = "Bike";
    // Without gravity the vehicles stay where they are put, and a test decides itself when
    // something touches. Only the falling test switches gravity on for the bike.
    bike->AddComponent<ql::Rigidbody>()->useGravity = false;
    bike->AddComponent<ql::CarController>();
    // The collider sits on a child of the object with the body and the controller, so hazards have
    // to cope with a hit whose object is not the vehicle's root. The tag is set on both objects.
    bikeBody = AddBox(Child(bike, "Body"), {1, 0.5f, 2}, false);
    bikeBody->gameObject().tag = "Bike";
    traffic = Child(root, "TrafficCar");
    traffic->tag = "Traffic";
    // Parked well to the side so that it touches nothing by itself; its hits are injected.
    traffic->transform().SetPosition({30, 0, 0});
    traffic->AddComponent<ql::Rigidbody>()->useGravity = false;
    trafficBody = AddBox(traffic, {1, 1, 2}, false);
  }
  void TearDown() override {
    EventTrace::Enable(false);
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }

  // Call it after the hazards and the HUD's references are in place. The trace is cleared last, so
  // event counts leave out whatever starting the scene raises.
  void StartScene() {
    root->SetActive(true);
    Engine::RunFrames(1);
    EventTrace::Clear();
  }

  Ref<GameObject> root;
  Ref<GPUIController> hud;
  Ref<ql::Image> damageBar;
  Ref<GameObject> failDialog;
  Ref<ql::ChaseCamera> camera;
  Ref<GameObject> bike;
  Ref<BoxCollider> bikeBody;
  Ref<GameObject> traffic;
  Ref<BoxCollider> trafficBody;
};

// ---- FallingFailure ------------------------------------------------------------------------

class FallingFailureTest : public HazardTest {
 protected:
  Ref<BoxCollider> AddVolume(glm::vec3 position) {
    auto volume = Child(root, "FailureVolume");
    volume->transform().SetPosition(position);
    volume->AddComponent<FallingFailure>();
    return AddBox(volume, {10, 2, 10}, true);
  }
};

TEST_F(FallingFailureTest, TheBikeFallingInSlowsTheGameForTwoAndThreeQuarterRealSecondsThenFailsTheLevel) {
  // The bike really falls into the volume under gravity.
  AddVolume({0, -6, 0});
  bike->GetComponent<ql::Rigidbody>()->useGravity = true;
  StartScene();
  int framesToEnter = 0;
  // Slow motion is the sign that the bike has entered. The limit of 300 frames, 5 s, keeps a bike
  // that misses the volume from looping for good.
  while (Time::timeScale() == 1.0f && framesToEnter < 300) {
    Engine::RunFrames(1);
    ++framesToEnter;
  }
  ASSERT_LT(framesToEnter, 300) << "the bike never reached the volume";
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
  // The physics step doubles from its normal 0.02 while the time scale halves.
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.04f);
  EXPECT_EQ(camera->cameraMode, ql::ChaseCamera::kCinematic);

  // 2.75 s is 165 frames at 60 a second: after 164 the dialog must not be there, after 166 it
  // must. If the wait ran on game time, half speed would stretch it to 330 frames.
  Engine::RunFrames(164);  // 2.73 s of real time
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 0);
  EXPECT_FALSE(failDialog->activeSelf());
  Engine::RunFrames(2);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 1);
  EXPECT_TRUE(failDialog->activeSelf()) << "the HUD opens the level-failed dialog";
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f) << "the dialog freezes play after the fall gave time back";
}

TEST_F(FallingFailureTest, TimeReturnsToNormalBeforeTheDialogIsAsked) {
  auto volume = AddVolume({0, -50, 0});
  // Destroyed before the scene starts, so the scale read below is the one the volume itself
  // restored.
  ql::Destroy(hud.get());  // the HUD would freeze play inside the same raise
  StartScene();
  // -1 is neither expected value, so the checks also fail if the event is never raised.
  float scaleWhenAsked = -1.0f, stepWhenAsked = -1.0f;
  GameDelegates::Instance()->ShowLevelFailDialog.Subscribe(volume.get(), [&] {
    scaleWhenAsked = Time::timeScale();
    stepWhenAsked = Time::fixedDeltaTime();
  });
  // The volume lies far below the bike, so entry is injected and the 166 frames count from a known
  // moment.
  ql::Physics::InjectTrigger(*volume, *bikeBody);
  Engine::RunFrames(166);
  EXPECT_FLOAT_EQ(scaleWhenAsked, 1.0f);
  EXPECT_FLOAT_EQ(stepWhenAsked, 0.02f);
}

TEST_F(FallingFailureTest, OnlyTheBikeTriggersTheFallAndEachEntryFailsTheLevelOnce) {
  auto volume = AddVolume({0, -50, 0});
  StartScene();
  ql::Physics::InjectTrigger(*volume, *trafficBody);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "a traffic car falling is no failure";

  ql::Physics::InjectTrigger(*volume, *bikeBody);
  // The two entries are 60 frames apart and each runs its own wait of about 165 frames. The first
  // ends by frame 60 + 106 = 166, the second by frame 226. So a second entry neither restarts nor
  // cancels the first, and its wait still ends although the first dialog has frozen play.
  Engine::RunFrames(60);
  ql::Physics::InjectTrigger(*volume, *bikeBody, ql::TriggerPhase::Exit);
  ql::Physics::InjectTrigger(*volume, *bikeBody);  // again, during the slow motion
  Engine::RunFrames(106);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 1);
  Engine::RunFrames(60);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowLevelFailDialog"), 2);
}

// ---- DamageAtv -----------------------------------------------------------------------------

class DamageAtvTest : public HazardTest {
 protected:
  // The damage component belongs to the obstacle, not to the vehicle. At z = 10 the rock stands in
  // the bike's way for the test that really drives into it; the others inject their hits.
  Ref<BoxCollider> AddObstacle() {
    auto obstacle = Child(root, "Rock");
    obstacle->transform().SetPosition({0, 0, 10});
    obstacle->AddComponent<DamageAtv>();
    return AddBox(obstacle, {2, 2, 2}, false);
  }
};

// Fill is the bar's fraction from 0 to 1 and stands for 0 to 100 health points; banners is the
// number of time-over events one hit must raise.
struct Impact {
  float fill;
  float speed;
  float fillAfter;
  int banners;
};

TEST_F(DamageAtvTest, TheBikeLosesTwoHealthPointsPerUnitOfImpactSpeed) {
  const Impact cases[] = {
      {1.0f, 10.0f, 0.8f, 0},  // 100 - 2 x 10
      {0.5f, 60.0f, 0.0f, 1},  // -70 is shown empty, and the level ends
      {0.25f, 12.5f, 0.0f, 1},  // exactly empty
      {0.9f, 0.0f, 0.9f, 0},
  };
  auto obstacle = AddObstacle();
  StartScene();
  for (const Impact& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fill " << c.fill << ", speed " << c.speed);
    EventTrace::Clear();
    // One obstacle serves all cases, so setting the bar before each hit also shows that health is
    // read from the bar every time. The second case leaves carHealth at 50 - 120 = -70, and the
    // third must still start from 25.
    damageBar->SetFillAmount(c.fill);
    ql::Physics::InjectCollision(*bikeBody, *obstacle, {0, 0, c.speed});
    EXPECT_NEAR(damageBar->fillAmount(), c.fillAfter, 1e-5f);
    // The bar stops at 0 but carHealth keeps the negative remainder, so the two are checked
    // separately. The third case, 25 - 2 x 12.5, lands exactly on 0, and that already ends the
    // level.
    EXPECT_NEAR(obstacle->GetComponent<DamageAtv>()->carHealth, c.fill * 100 - 2 * c.speed, 1e-3f);
    EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), c.banners);
  }
}

TEST_F(DamageAtvTest, TheImpactSpeedIsTheLengthOfTheRelativeVelocityScaledByTheDamageConstant) {
  auto obstacle = AddObstacle();
  // Set to 1 in place of the usual two points per unit, so a relative speed of 5 costs 5 points
  // and the bar ends at 0.95, not 0.9.
  obstacle->GetComponent<DamageAtv>()->damageConstant = 1.0f;
  StartScene();
  ql::Physics::InjectCollision(*bikeBody, *obstacle, {3, 0, -4});  // length 5
  EXPECT_NEAR(damageBar->fillAmount(), 0.95f, 1e-5f);
}

TEST_F(DamageAtvTest, ATrafficCarChangesNothingButStillEndsALevelWhoseBarIsEmpty) {
  auto obstacle = AddObstacle();
  StartScene();
  damageBar->SetFillAmount(0.0f);
  ql::Physics::InjectCollision(*trafficBody, *obstacle, {0, 0, 20});
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 0) << "the bar is not known before the bike's first hit";

  // The bike's hit takes 60 - 2 x 5 = 50 points and makes the bar known to the obstacle. From here
  // on a traffic hit still costs nothing, but it does check whether the bar is empty.
  damageBar->SetFillAmount(0.6f);
  ql::Physics::InjectCollision(*bikeBody, *obstacle, {0, 0, 5});
  ql::Physics::InjectCollision(*trafficBody, *obstacle, {0, 0, 20});
  EXPECT_NEAR(damageBar->fillAmount(), 0.5f, 1e-5f) << "only the bike is hurt";
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 0);

  damageBar->SetFillAmount(0.0f);
  ql::Physics::InjectCollision(*trafficBody, *obstacle, {0, 0, 20});
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 1);
}

TEST_F(DamageAtvTest, AHardCrashInAPhysicsStepEmptiesTheBarAndTheHudShowsTheTimeOverBanner) {
  AddObstacle();
  auto banner = Child(root, "TimeOverScreen");
  banner->SetActive(false);
  hud->timeOverScreen = banner;
  StartScene();
  damageBar->SetFillAmount(0.5f);
  // At 40 units a second the bike covers the 10 units to the rock in a quarter of a second, well
  // inside the 30 frames. The hit costs about 80 points against the 50 left. The frames after it
  // must not raise a second banner.
  bike->GetComponent<ql::Rigidbody>()->SetVelocity({0, 0, 40});
  Engine::RunFrames(30);
  EXPECT_FLOAT_EQ(damageBar->fillAmount(), 0.0f);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 1);
  EXPECT_TRUE(banner->activeSelf());
}

TEST_F(DamageAtvTest, WithoutADamageBarTheImpactIsOnlyReported) {
  // Removed before the scene starts, so the obstacle can never find it. A speed of 60 would cost
  // 120 points, enough to end a level from a full bar, so the missing banner shows that the hit
  // was dropped.
  ql::Destroy(&damageBar->gameObject());
  auto obstacle = AddObstacle();
  StartScene();
  ql::Physics::InjectCollision(*bikeBody, *obstacle, {0, 0, 60});
  // The spelling is that of the name the bar is looked up by; changing DamageAtv::kDamageBarName
  // means changing this text too.
  EXPECT_TRUE(ql::Log::Contains("no active image named \"DamgeBar\""));
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimeOverScreen"), 0);
}

// ---- Incressdurablitys ---------------------------------------------------------------------

TEST_F(HazardTest, ARepairPickUpGivesBackATenthOfTheHealthLeftAndIsConsumed) {
  // Each pair is the fill before and after, a factor of 1.1: 0.5 becomes 0.55, 0.95 would be 1.045
  // and stops at 1, and an empty bar gains nothing.
  const float cases[][2] = {{0.5f, 0.55f}, {0.95f, 1.0f}, {0.0f, 0.0f}, {0.2f, 0.22f}};
  StartScene();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fill " << c[0]);
    // A new pick-up for each case, since the bike uses it up. It lies away from both vehicles, so
    // only the injected triggers reach it.
    auto pickup = Child(root, "Repair");
    pickup->transform().SetPosition({0, 0, -20});
    pickup->AddComponent<Incressdurablitys>();
    auto zone = AddBox(pickup, {2, 2, 2}, true);
    damageBar->SetFillAmount(c[0]);

    ql::Physics::InjectTrigger(*zone, *trafficBody);
    EXPECT_TRUE(pickup.live()) << "only the bike takes it";
    EXPECT_FLOAT_EQ(damageBar->fillAmount(), c[0]);

    ql::Physics::InjectTrigger(*zone, *bikeBody);
    EXPECT_NEAR(damageBar->fillAmount(), c[1], 1e-6f);
    // No frame runs between the trigger and this check, so the handle has to go dead within the
    // trigger itself.
    EXPECT_FALSE(pickup.live());
  }
}

// ---- Distructable --------------------------------------------------------------------------

class DistructableTest : public HazardTest {
 protected:
  // A fence of two kinematic boards and a sign without a body, inside the prop's trigger.
  void SetUp() override {
    // The base has built the scene but not started it, so the prop wakes with everything else in
    // StartScene.
    HazardTest::SetUp();
    prop = Child(root, "Fence");
    prop->transform().SetPosition({0, 3, 10});
    for (int i = 0; i < 3; ++i) {
      auto piece = Child(prop, "Piece_" + std::to_string(i));
      piece->transform().SetLocalPosition({static_cast<float>(i) - 1.0f, 0, 0});
      AddBox(piece, {0.9f, 1, 0.2f}, false);
      // The middle piece gets no body, which leaves a gap between two real ones and shows that the
      // parts keep the children's positions.
      if (i != 1) piece->AddComponent<ql::Rigidbody>()->isKinematic = true;
    }
    prop->AddComponent<Distructable>();
    zone = AddBox(prop, {4, 2, 2}, true);
  }
  // A missing part reads as false, the same as a broken one, so the middle entry is false before
  // and after. Only the outer two tell whether the prop has been broken.
  std::vector<bool> Kinematic() const {
    std::vector<bool> out;
    for (auto& part : prop->GetComponent<Distructable>()->parts) out.push_back(part && part->isKinematic);
    return out;
  }
  Ref<GameObject> prop;
  Ref<BoxCollider> zone;
};

TEST_F(DistructableTest, PartsAreTheBodiesOfTheDirectChildrenInOrder) {
  StartScene();
  const auto& parts = prop->GetComponent<Distructable>()->parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], prop->child(0)->GetComponent<ql::Rigidbody>());
  EXPECT_FALSE(parts[1]) << "a child without a body leaves an empty entry";
  EXPECT_EQ(parts[2], prop->child(2)->GetComponent<ql::Rigidbody>());
}

TEST_F(DistructableTest, AVehicleDrivingInBreaksThePropAndThePiecesFall) {
  StartScene();
  auto walker = Child(root, "Walker");
  auto walkerBody = AddBox(walker, {1, 1, 1}, false);
  // The walker has a body but no CarController, so having a body is not enough to break the prop.
  walker->AddComponent<ql::Rigidbody>()->useGravity = false;
  ql::Physics::InjectTrigger(*zone, *walkerBody);
  EXPECT_EQ(Kinematic(), (std::vector<bool>{true, false, true})) << "only a vehicle breaks it";

  ql::Physics::InjectTrigger(*zone, *bikeBody);  // the bike's collider sits on a child of its controller
  EXPECT_EQ(Kinematic(), (std::vector<bool>{false, false, false}));
  const float before = prop->child(0)->transform().position().y;
  // Half a second of free fall covers more than a unit at ordinary gravity, so the 0.5 asked for
  // below leaves a wide margin.
  Engine::RunFrames(30);
  EXPECT_LT(prop->child(0)->transform().position().y, before - 0.5f);
  EXPECT_FLOAT_EQ(prop->child(1)->transform().position().y, before) << "the sign has no body to fall with";
}

}  // namespace

// ---- In the game's own scenes ---------------------------------------------------------------

namespace {

TEST(HazardScenes, ThePlacedHazardsAndRoadsWorkInTheGameplayScenes) {
  const char* files[] = {"fall_off_the_road", "drive_into_the_pond", "survival_short_road", "survival_long_road"};
  ql::Log::SetEcho(false);
  for (const char* name : files) {
    // A plain test without the fixture: each scenario file is run by the scenario runner. Its
    // failures are joined into one message and checked with EXPECT, so a failing scene does not
    // keep the remaining ones from running.
    const ql::scenario::ScenarioReport report = ql::scenario::RunScenarioFile(
        std::string(QL_TEST_DATA) + "/hazards/" + name + ".json", {"", QL_SOURCE_ASSETS, 0});
    std::string failures;
    for (const std::string& f : report.failures) failures += f + "\n";
    EXPECT_TRUE(report.passed()) << name << ":\n" << failures;
  }
  ql::Log::SetEcho(true);
}

}  // namespace
