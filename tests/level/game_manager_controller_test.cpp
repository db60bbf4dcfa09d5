// The gameplay scene's bootstrap: its place before the level controller, the objective dialog
// after loading, the start event of City and Stunt levels, shadows and the camera distances.
#include "ads/ads_controller.h"
#include "level/game_manager_controller.h"
#include "level/gameplay_scene.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/minimap.h"
#include "platform/render.h"
#include "platform/vehicle.h"

using namespace leveltest;
using ql::Engine;
using ql::PlayerPrefs;

namespace {

// Keeps the events of these tests from going anywhere. Nothing is lost to the checks, because they
// read the sent events back from ql::analytics::SentSinceLaunch and not from the sink.
class DiscardAnalytics final : public ql::AnalyticsSink {
 public:
  void Send(const ql::AnalyticsEvent&) override {}
};

struct Bootstrap {
  Ref<GameManagerController> manager;
  Ref<ql::ChaseCamera> camera;
  Ref<ql::MiniMap> map;
  Ref<ql::Light> light;
};

// Added last, so that in scene order it comes after the level container it must precede.
Bootstrap AddBootstrap(Gameplay& g) {
  Bootstrap b;
  b.light = Child(g.root, "Directional Light")->AddComponent<ql::Light>();
  // Soft is the starting value so that the shadow test can tell a light that was switched to None
  // from one that was left alone.
  b.light->shadows = ql::LightShadows::Soft;
  b.camera = Child(g.root, "Main Camera")->AddComponent<ql::ChaseCamera>();
  b.map = Child(g.root, "MiniMap")->AddComponent<ql::MiniMap>();
  b.manager = Child(g.root, "GameManager")->AddComponent<GameManagerController>();
  // Camera and map are handed over by reference, but the light is not, although the shadow test
  // expects it to change. Call AddBootstrap before Start, while the root is still inactive, so
  // that these fields are filled before the manager wakes.
  b.manager->vehicleCamera = b.camera;
  b.manager->miniMap = b.map;
  return b;
}

class GameManagerTest : public GameplayTest {
 protected:
  void SetUp() override {
    // The base comes first because it initialises the engine; TearDown goes the other way round
    // and removes the sink before the engine shuts down.
    GameplayTest::SetUp();
    ql::analytics::SetSink(std::make_unique<DiscardAnalytics>());
  }
  void TearDown() override {
    ql::analytics::SetSink(nullptr);
    GameplayTest::TearDown();
  }
};

constexpr int kFramesPerSecond = 60;

// BuildGameplay creates the level container before AddBootstrap creates the manager, so creation
// order alone would start the level controller first. If it did, SetTheLevel would head the list.
TEST_F(GameManagerTest, HearsTheLevelTheControllerBuildsAlthoughItComesLaterInTheScene) {
  Play(GameMode::Taxi, 2);
  Gameplay g = BuildGameplay(3);
  Bootstrap b = AddBootstrap(g);
  Start(g);
  EXPECT_EQ(b.manager->currentLevelGO, g.Level(2));
  const auto order = RaisedAmong({"ShowLoadingScreen", "SetTheLevel"});
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "ShowLoadingScreen(false)") << "the bootstrap starts, and subscribes, first";
}

TEST_F(GameManagerTest, ObjectiveOpensSevenTenthsOfASecondAfterLoading) {
  Play(GameMode::City, 3);
  Gameplay g = BuildGameplay(3);
  AddBootstrap(g);
  Start(g);
  const std::vector<std::string> loadingDone = {"GamePlayNormalSound(true)", "ShowLoadingScreen(false)",
                                                "ShowObjectiveDialog(Objective of level 3)"};
  const std::vector<std::string> watched = {"GamePlayNormalSound", "ShowLoadingScreen", "ShowObjectiveDialog"};
  EXPECT_EQ(RaisedAmong(watched), std::vector<std::string>{"ShowLoadingScreen(false)"});
  EventTrace::Clear();
  // 60 x 6 / 10 is 36 frames, 0.6 s, and the 12 frames after it bring the total to 0.8 s, so the
  // 0.7 s delay ends between the two checks. The multiplication has to come first: 6 / 10 in
  // integers is 0.
  Engine::RunFrames(kFramesPerSecond * 6 / 10);
  EXPECT_TRUE(RaisedAmong(watched).empty());
  Engine::RunFrames(kFramesPerSecond * 2 / 10);
  EXPECT_EQ(RaisedAmong(watched), loadingDone);

  // Cleared so that the second list holds just what LoadingComplete causes. No frame runs in
  // between, so all three events have to come inside the raise itself.
  EventTrace::Clear();
  GameDelegates::Instance()->LoadingComplete.Raise();
  EXPECT_EQ(RaisedAmong(watched), loadingDone) << "the HUD's own loading screen ends the same way";
}

TEST_F(GameManagerTest, OnlyCityAndStuntReportTheLevelStart) {
  struct Case {
    GameMode mode;
    int level;
    std::string event;  // empty: none
    std::string action;
  };
  for (const Case& c : {Case{GameMode::City, 4, "User_Started_LevelNo_4", "CurrentLevel"},
                        Case{GameMode::Stunt, 2, "User_Started_LevelNo_2", "CurrentLevel_Challenge"},
                        Case{GameMode::Taxi, 1, "", ""}, Case{GameMode::Survival, 1, "", ""},
                        Case{GameMode::TimeAttack, 1, "", ""}, Case{GameMode::LoopCount, 1, "", ""}}) {
    SCOPED_TRACE(ModeInfo(c.mode).name);
    // The fixture is already set up when the loop begins, so each case closes the previous scene
    // and opens a new one; the last is closed by the test's own TearDown. Without it the
    // preferences and the sent events of one case would leak into the next, and the count of one
    // start event would fail.
    TearDown();
    SetUp();
    Play(c.mode, c.level);
    Gameplay g = BuildGameplay(5);
    Child(g.root, "Ads")->AddComponent<AdsController>();
    AddBootstrap(g);
    Start(g);
    std::vector<ql::AnalyticsEvent> started;
    // rfind with position 0 matches only at the beginning, so it tests for the prefix; other
    // analytics events of the scene are left out of the count.
    for (const ql::AnalyticsEvent& e : ql::analytics::SentSinceLaunch())
      if (e.name.rfind("User_Started_LevelNo_", 0) == 0) started.push_back(e);
    if (c.event.empty()) {
      EXPECT_TRUE(started.empty());
      continue;
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].name, c.event);
    // The first key tells the modes apart, CurrentLevel for City and CurrentLevel_Challenge for
    // Stunt. The value stays 0, as the level number is carried by the event name alone.
    const ql::AnalyticsParams expected = {{c.action, std::string("Levels")}, {"value", int64_t{0}}};
    EXPECT_EQ(started[0].params, expected);
  }
}

TEST_F(GameManagerTest, SmallDevicesLoseTheLightsShadows) {
  struct Case {
    int memoryMB;
    ql::LightShadows shadows;
  };
  // The two sizes sit on either side of the limit: 3499 MB loses the shadows and 3500 MB keeps
  // them.
  for (const Case& c : {Case{3499, ql::LightShadows::None}, Case{3500, ql::LightShadows::Soft}}) {
    SCOPED_TRACE(c.memoryMB);
    TearDown();
    SetUp();
    // Has to be set before Start, whose single frame is all that runs before the check.
    ql::Device::SetSystemMemorySize(c.memoryMB);
    Play(GameMode::City, 1);
    Gameplay g = BuildGameplay(1);
    Bootstrap b = AddBootstrap(g);
    Start(g);
    EXPECT_EQ(b.light->shadows, c.shadows);
  }
}

TEST_F(GameManagerTest, CameraButtonsSetTheChaseDistance) {
  Play(GameMode::City, 1);
  Gameplay g = BuildGameplay(1);
  Bootstrap b = AddBootstrap(g);
  Start(g);
  std::vector<float> cycle;
  // Six presses go round the three distances twice, so the fourth press proves the wrap from 4
  // back to 2.
  for (int press = 0; press < 6; ++press) {
    b.manager->cameracontroller();
    cycle.push_back(b.camera->tpsDistance);
  }
  EXPECT_EQ(cycle, (std::vector<float>{2, 7, 4, 2, 7, 4}));
  // The cycle has stopped at 4; the three direct buttons set their own distance whatever the cycle
  // last chose.
  b.manager->fare();
  EXPECT_EQ(b.camera->tpsDistance, 7.0f);
  b.manager->Near();
  EXPECT_EQ(b.camera->tpsDistance, 2.0f);
  b.manager->Middimum();
  EXPECT_EQ(b.camera->tpsDistance, 4.0f);
}

TEST_F(GameManagerTest, TheMinimapFollowsTheVehicleInCityOnly) {
  for (GameMode mode : {GameMode::City, GameMode::Stunt, GameMode::Taxi, GameMode::LoopCount}) {
    SCOPED_TRACE(ModeInfo(mode).name);
    TearDown();
    SetUp();
    Play(mode, 1);
    // Stored before Start, because the manager has to have picked it up by the end of the first
    // frame.
    PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 4);
    Gameplay g = BuildGameplay(1);
    Bootstrap b = AddBootstrap(g);
    Start(g);
    EXPECT_EQ(b.manager->currentVehicle, 4);
    auto bike = Child(g.root, "Bike");
    // Nothing in this scene spawns a vehicle, so the test announces one itself.
    VehicleDelegates::Instance()->VehicleHasSet.Raise(bike);
    EXPECT_EQ(b.manager->currentVehicleGO, bike);
    // Checks both directions: the map must follow the bike in City and must not in the other three
    // modes, though the manager remembers the vehicle in all four.
    EXPECT_EQ(b.map->target == bike, mode == GameMode::City);
  }
}

}  // namespace
