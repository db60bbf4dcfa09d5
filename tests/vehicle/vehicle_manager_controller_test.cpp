// The vehicle manager: one player vehicle on the level's spawn marker, the camera and controls
// that follow it, the mission's second vehicle, the guide arrow and car hits.
#include "level/gameplay_scene.h"
#include "platform/vehicle.h"
#include "vehicle/vehicle_manager_controller.h"

using namespace leveltest;
using ql::Engine;
using ql::PlayerPrefs;

namespace {

// Builds a small level scene in code, adds a camera, controls, six vehicle templates and the
// manager, and then checks what the manager does at the start and in answer to level and vehicle
// events. Preferences, mission flags and AddGarage come before Start, since the manager takes its
// vehicle, level and camera framing from them as it starts. Results are read from the manager's
// fields, from the objects tagged "Bike" and from counts of the events announced. Tests with a
// case table tear the engine down and set it up again for each row.
constexpr glm::vec3 kSceneCamera{5.0f, 9.0f, 0.0f};  // height, distance as the scene sets them

// Handles to what AddGarage made. The list counts from 0 and the names from 1, so templates[4] is
// Vehicle_5.
struct Garage {
  Ref<ql::ChaseCamera> camera;
  Ref<ql::DashboardInputs> controls;
  std::vector<Ref<GameObject>> templates;
  Ref<GameObject> arrow;
  Ref<VehicleManagerController> manager;
};

// The camera, the controls, six inactive templates and the manager, in the scene `g`.
Garage AddGarage(Gameplay& g) {
  Garage v;
  v.camera = Child(g.root, "Main Camera")->AddComponent<ql::ChaseCamera>();
  v.camera->tpsHeight = kSceneCamera.x;
  v.camera->tpsDistance = kSceneCamera.y;
  v.controls = Child(g.root, "Controls")->AddComponent<ql::DashboardInputs>();
  for (int n = 1; n <= 6; ++n) {
    auto vehicle = Child(g.root, "Vehicle_" + std::to_string(n));
    vehicle->tag = "Bike";
    vehicle->AddComponent<ql::Rigidbody>();
    vehicle->AddComponent<ql::CarController>();
    // Templates carry the player's tag and are switched off, so they stay out of PlayerVehicles
    // until one is activated.
    vehicle->SetActive(false);
    v.templates.push_back(vehicle);
  }
  v.arrow = Child(g.root, "Arrow");
  v.manager = Child(g.root, "VehicleManager")->AddComponent<VehicleManagerController>();
  v.manager->vehicleCamera = v.camera;
  v.manager->dashboardInputs = v.controls;
  v.manager->vehicles = v.templates;
  v.manager->arrow = v.arrow;
  // Markers the manager reads: the spawn point and the second vehicle's place.
  for (size_t i = 0; i < g.container->childCount(); ++i) {
    GameObject* level = g.container->childPtr(i);
    // Child 0 is the spawn marker and child 3 the second vehicle's place. Spawn markers stand 10
    // units apart, level 1 at x = 0 and level 3 at x = 20, so a vehicle on the wrong level's
    // marker is noticed.
    level->childPtr(0)->transform().SetPosition({10.0f * static_cast<float>(i), 0.5f, 3.0f});
    // The quarter turn catches a vehicle that takes the marker's position but not its rotation.
    level->childPtr(0)->transform().SetEulerAngles({0.0f, 90.0f, 0.0f});
    level->childPtr(3)->transform().SetPosition({-4.0f, 0.5f, 30.0f + static_cast<float>(i)});
  }
  return v;
}

// The expected counts rely on the tag search passing over inactive objects: six templates and one
// player vehicle give 1, and switching a template on gives 2.
std::vector<Ref<GameObject>> PlayerVehicles() { return ql::FindGameObjectsWithTag("Bike"); }

void ExpectAt(const GameObject& object, const GameObject& marker) {
  const glm::vec3 d = object.transform().position() - marker.transform().position();
  EXPECT_LT(glm::length(d), 1e-4f) << object.name << " is not on " << marker.path();
  // The absolute value accepts a quaternion and its negative as equal, and 0.9999 allows an error
  // of about 1.6 degrees.
  EXPECT_GT(std::abs(glm::dot(object.transform().rotation(), marker.transform().rotation())), 0.9999f);
}

class VehicleManagerTest : public GameplayTest {};

TEST_F(VehicleManagerTest, OneVehicleOfTheChosenKindStandsOnTheSpawnMarker) {
  Play(GameMode::Taxi, 2);
  // The stored number counts from 1, so 3 selects templates[2].
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 3);
  Gameplay g = BuildGameplay(3);
  Garage v = AddGarage(g);
  Start(g);

  auto vehicles = PlayerVehicles();
  ASSERT_EQ(vehicles.size(), 1u);
  Ref<GameObject> bike = vehicles[0];
  EXPECT_EQ(bike, v.manager->currentTaxiGO);
  // The suffix shows that the player rides a copy and the template itself stays unused.
  EXPECT_EQ(bike->name, "Vehicle_3(Clone)");
  ExpectAt(*bike, *g.Group(2, 0));
  EXPECT_EQ(v.manager->spawnPosition, g.Group(2, 0));
  EXPECT_EQ(v.manager->levelModel, g.Model(2));
  EXPECT_TRUE(v.manager->once && v.manager->isVehicleSet);
  EXPECT_EQ(v.camera->playerCar, bike);
  EXPECT_EQ(v.controls->carController, bike->GetComponent<ql::CarController>());
  EXPECT_EQ(Count("VehicleHasSet(" + bike->path() + ")"), 1);
}

TEST_F(VehicleManagerTest, LevelAnnouncementsBeforeAndAfterSubscribingNeverMakeASecondVehicle) {
  Play(GameMode::Survival, 1);
  Gameplay g = BuildGameplay(2);
  Garage v = AddGarage(g);
  Start(g);  // the level controller announced level 1 before the manager had subscribed
  ASSERT_EQ(PlayerVehicles().size(), 1u);
  // The place is kept for comparison, because the manager's spawnPosition moves on to another
  // level below while the vehicle must not.
  const glm::vec3 placed = v.manager->currentTaxiGO->transform().position();

  // Survival rebuilds the level at each checkpoint, and another level may be announced.
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  // Level 2 has its marker at x = 10. The manager takes over that marker and the level's model,
  // but the vehicle remains at x = 0 and is not announced again.
  LevelDelegates::Instance()->LevelHasSet.Raise(g.Level(2));
  EXPECT_EQ(PlayerVehicles().size(), 1u);
  EXPECT_EQ(v.manager->currentTaxiGO->transform().position(), placed) << "the vehicle is never moved";
  EXPECT_EQ(v.manager->spawnPosition, g.Group(2, 0));
  EXPECT_EQ(v.manager->levelModel, g.Model(2));
  EXPECT_EQ(Count("VehicleHasSet(" + v.manager->currentTaxiGO->path() + ")"), 1);
}

TEST_F(VehicleManagerTest, StoredVehicleOutsideTheShowroomIsBroughtIntoRangeWithAWarning) {
  struct Case {
    int stored;  // 0 stands for a key never written
    int used;
    bool warned;
  };
  // Numbers are clamped to 1 to 6: 0 and -2 give 1, while 7 and 99 give 6. The last row shows that
  // the upper end itself is valid and brings no warning.
  for (const Case& c : {Case{0, 1, true}, Case{-2, 1, true}, Case{7, 6, true}, Case{99, 6, true}, Case{6, 6, false}}) {
    SCOPED_TRACE(c.stored);
    TearDown();
    SetUp();
    Play(GameMode::City, 1);
    // Row 0 leaves the key unwritten, so it tests the value read for an absent key, which also
    // ends up as vehicle 1 with a warning.
    if (c.stored != 0) PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, c.stored);
    Gameplay g = BuildGameplay(1);
    Garage v = AddGarage(g);
    Start(g);
    ASSERT_EQ(PlayerVehicles().size(), 1u);
    EXPECT_EQ(PlayerVehicles()[0]->name, "Vehicle_" + std::to_string(c.used) + "(Clone)");
    EXPECT_EQ(v.manager->currentTaxi, c.used);
    EXPECT_EQ(Warned("CurrentTaxi"), c.warned);
  }
}

TEST_F(VehicleManagerTest, StoredLevelOutsideTheSceneStillPlacesTheVehicleOnALevel) {
  Play(GameMode::TimeAttack, 9);
  Gameplay g = BuildGameplay(3);
  Garage v = AddGarage(g);
  Start(g);
  ASSERT_EQ(PlayerVehicles().size(), 1u);
  // Level 9 of 3 falls back to the last level, whose marker stands at x = 20.
  ExpectAt(*PlayerVehicles()[0], *g.Group(3, 0));
  EXPECT_TRUE(Warned("CurrentLevel_TimeAttack"));
}

TEST_F(VehicleManagerTest, CameraFramingFollowsTheMode) {
  struct Case {
    GameMode mode;
    float height;
    float distance;
  };
  // City keeps the scene's own 5 and 9. No other mode uses these numbers, so an unwanted change in
  // City and a missing one elsewhere both show.
  for (const Case& c : {Case{GameMode::City, kSceneCamera.x, kSceneCamera.y}, Case{GameMode::Stunt, 2.3f, 2.9f},
                        Case{GameMode::Taxi, 1.7f, 2.0f}, Case{GameMode::Survival, 1.3f, 1.7f},
                        Case{GameMode::TimeAttack, 1.3f, 1.7f}, Case{GameMode::LoopCount, 1.3f, 1.7f}}) {
    SCOPED_TRACE(ModeInfo(c.mode).name);
    TearDown();
    SetUp();
    Play(c.mode, 1);
    Gameplay g = BuildGameplay(1);
    Garage v = AddGarage(g);
    Start(g);
    EXPECT_FLOAT_EQ(v.camera->tpsHeight, c.height);
    EXPECT_FLOAT_EQ(v.camera->tpsDistance, c.distance);
  }
}

TEST_F(VehicleManagerTest, CarHitsEndTheLevelAtTheLimit) {
  struct Case {
    const char* what;
    bool cop;
    int vehicle;
    int strength;  // stored "Taxi<vehicle>Strength"; 0 leaves it absent
    int limit;
    const char* reason;
  };
  // A cop level has a fixed limit of 5, even though the first row stores a strength of 10.
  // Otherwise the strength is the limit, and an absent one counts as 5.
  for (const Case& c : {Case{"cop level, whatever the strength", true, 3, 10, 5, "caught"},
                        Case{"vehicle 3 of strength 10", false, 3, 10, 10, "busted"},
                        Case{"strength never stored", false, 5, 0, 5, "busted"}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Play(GameMode::City, 1);
    PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, c.vehicle);
    if (c.strength) PlayerPrefs::SetInt(PrefKeys::VehicleStrengthKey(c.vehicle), c.strength);
    Gameplay g = BuildGameplay(1);
    g.Model(1)->isCop = c.cop;
    Garage v = AddGarage(g);
    Start(g);
    const std::string timerOver = std::string("TimerOver(") + c.reason + ")";
    // One hit beyond the limit is played to see whether the report repeats.
    for (int hit = 1; hit <= c.limit + 1; ++hit) {
      SCOPED_TRACE(::testing::Message() << "hit " << hit);
      VehicleDelegates::Instance()->CarHit.Raise();
      EXPECT_EQ(Count("InitDamageBar()"), hit);
      // With a limit of 5, the fourth hit gives 0 reports, the fifth 1 and the sixth 2.
      EXPECT_EQ(Count(timerOver), std::max(0, hit - c.limit + 1)) << "no latch: every hit at the limit reports";
    }
    // The two reasons together equal the expected one alone, so the other reason was not reported
    // at all.
    EXPECT_EQ(Count("TimerOver(caught)") + Count("TimerOver(busted)"), Count(timerOver));
    EXPECT_EQ(v.manager->carHitCount, c.limit + 1);
  }
}

TEST_F(VehicleManagerTest, SecondVehicleComesFromTheCopOrTheCriminalEntry) {
  struct Case {
    bool cop, spy, criminal;
    int entry;  // -1: none
  };
  // The first row sets both cop and criminal, and the cop entry wins. Cop and spy share entry 5, a
  // criminal alone gets entry 4, and without a flag nothing appears.
  for (const Case& c : {Case{true, false, true, 5}, Case{false, true, false, 5}, Case{false, false, true, 4},
                        Case{false, false, false, -1}}) {
    SCOPED_TRACE(::testing::Message() << "cop " << c.cop << " spy " << c.spy << " criminal " << c.criminal);
    TearDown();
    SetUp();
    Play(GameMode::City, 1);
    Gameplay g = BuildGameplay(1);
    g.Model(1)->isCop = c.cop;
    g.Model(1)->isSpy = c.spy;
    g.Model(1)->isCriminal = c.criminal;
    Garage v = AddGarage(g);
    Start(g);
    VehicleDelegates::Instance()->InitiateOtherVehicle.Raise();
    // All six entries are checked, so a wrong one switched on beside the right one also fails.
    for (int entry = 0; entry < 6; ++entry)
      EXPECT_EQ(v.templates[static_cast<size_t>(entry)]->activeSelf(), entry == c.entry) << "entry " << entry;
    if (c.entry < 0) {
      EXPECT_FALSE(v.manager->otherVehicleGO);
      continue;
    }
    Ref<GameObject> other = v.templates[static_cast<size_t>(c.entry)];
    EXPECT_EQ(v.manager->otherVehicleGO, other);
    ExpectAt(*other, *g.Group(1, 3));
    // The vehicle is moved away so that the second request has to put it back on the marker and
    // cannot pass by leaving it alone.
    other->transform().SetPosition({100.0f, 0.0f, 100.0f});
    VehicleDelegates::Instance()->InitiateOtherVehicle.Raise();
    ExpectAt(*other, *g.Group(1, 3));
    // The two are the player's copy and the activated entry; a copy made by either request would
    // add a third.
    EXPECT_EQ(PlayerVehicles().size(), 2u) << "the entry itself was moved in, no copy made";
  }
}

TEST_F(VehicleManagerTest, ArrowShowsWhileTheDestinationIsOffScreen) {
  Play(GameMode::Taxi, 1);
  Gameplay g = BuildGameplay(1);
  Garage v = AddGarage(g);
  Start(g);
  VehicleDelegates::Instance()->DestionationVisible.Raise(true);
  EXPECT_FALSE(v.arrow->activeSelf());
  VehicleDelegates::Instance()->DestionationVisible.Raise(false);
  EXPECT_TRUE(v.arrow->activeSelf());
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  // 90 frames are 1.5 s, longer than the one-second delay after which a criminal level hides the
  // arrow.
  Engine::RunFrames(90);
  EXPECT_TRUE(v.arrow->activeSelf()) << "only a criminal level hides the arrow at the customer";
}

TEST_F(VehicleManagerTest, CriminalLevelHidesTheArrowOneGameSecondAfterTheCustomer) {
  Play(GameMode::City, 1);
  Gameplay g = BuildGameplay(1);
  g.Model(1)->isCriminal = true;
  Garage v = AddGarage(g);
  Start(g);
  LevelDelegates::Instance()->ReachedCustomer.Raise();
  // 54 frames are 0.9 s, and the 12 below make 1.1 s, so the checks stand on either side of the
  // one-second delay.
  Engine::RunFrames(54);
  EXPECT_TRUE(v.arrow->activeSelf());
  Engine::RunFrames(12);
  EXPECT_FALSE(v.arrow->activeSelf());
  // The hiding is not final: the next report that the destination is off screen shows the arrow
  // again.
  VehicleDelegates::Instance()->DestionationVisible.Raise(false);
  EXPECT_TRUE(v.arrow->activeSelf());
}

TEST_F(VehicleManagerTest, CutSceneBoardsTheCustomer) {
  Play(GameMode::City, 1);
  Gameplay g = BuildGameplay(1);
  Garage v = AddGarage(g);
  Start(g);
  VehicleDelegates::Instance()->PlayCutScene.Raise();
  // No frame runs after the event is raised, so the manager has to board the customer within the
  // call itself.
  EXPECT_EQ(Count("CustomerInTaxi()"), 1);
  EXPECT_TRUE(v.manager->isCustomerInTaxi);
}

}  // namespace
