// The cut scenes and the traffic as the shipped gameplay scenes place them: the levels that
// open with a cut scene show it when the objective dialog closes and start the level from it,
// the others start straight away, and the City and Taxi roads have traffic driving round.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/event_trace.h"
#include "core/level_model.h"
#include "core/pref_keys.h"
#include "cutscene/cut_scen_stunt.h"
#include "cutscene/starting_cut_scene.h"
#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"
#include "vehicle/traffic_car_controller.h"

using namespace ql;

namespace {

// Loads the gameplay scenes from the source assets, closes the objective dialog through the HUD
// and watches what follows: whether the cut scene appears, when the controls come back and how
// often InitTimer is raised. SetUp does not start the engine; a test calls Load for that, with the
// scene, mode and level it wants. A test that needs a second scene calls TearDown and SetUp by
// hand before the next Load, so that one engine is shut down before another is started.
class CutSceneLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EventTrace::Enable(true);
  }
  void TearDown() override {
    EventTrace::Enable(false);
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  static void Load(const char* scene, GameMode mode, int level) {
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
    // Old preferences go first, then the mode, level and taxi are written, and the scene is loaded
    // last, because its level depends on these values as it starts.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(mode));
    PlayerPrefs::SetInt(ModeInfo(mode).currentLevelKey, level);
    PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 1);
    SceneManager::LoadScene(scene);
    Engine::RunFrames(2);
    // Start-up events are dropped here, so TimeStarts counts from the moment the test takes over.
    EventTrace::Clear();
  }
  static int TimeStarts() {
    int n = 0;
    for (const RaisedEvent& e : EventTrace::Events()) n += e.event == "InitTimer" ? 1 : 0;
    return n;
  }
  // Sixty frames make one second, so 0.75 becomes 45 frames and 4.1 becomes 246. Rounding matters:
  // 4.1 * 60 can land just under 246 in floating point, and a plain cast would cut it to 245.
  static void Seconds(double s) { Engine::RunFrames(static_cast<int>(std::lround(s * 60.0))); }
  static GameObject& Controls() { return *GPUIController::instaces->gameControls; }
};

TEST_F(CutSceneLevelsTest, OnlyTheChosenLevelsOpenWithTheirCutScene) {
  struct Case {
    const char* scene;
    GameMode mode;
    int level;
    const char* cutScene;  // empty: none
  };
  const Case cases[] = {
      {"GamePlay", GameMode::City, 1, ""},          {"GamePlay", GameMode::City, 2, "StartingCutScene"},
      {"GamePlay", GameMode::City, 3, "StartingCutScene"}, {"taxi", GameMode::Taxi, 2, "StartingCutScene"},
      {"taxi", GameMode::Taxi, 3, "StartingCutScene"}, {"taxi", GameMode::Taxi, 4, ""},
      {"GamePlay_stunt", GameMode::Stunt, 2, "StuntCutScene"}, {"GamePlay_stunt", GameMode::Stunt, 3, "StuntCutScene"},
      {"GamePlay_stunt", GameMode::Stunt, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " level " + std::to_string(c.level));
    TearDown();
    SetUp();
    Load(c.scene, c.mode, c.level);
    // The HUD holds a cut scene object even in City level 1, which opens without one. The level
    // decides whether it is shown, so the test looks at its active state and not at its presence.
    GameObject* cut = GPUIController::instaces->CutSceneObj.get();
    ASSERT_TRUE(cut) << "every scene with cut-scene levels hands its cut scene to the HUD";
    GPUIController::instaces->HideObjectiveDialog();
    Engine::RunFrames(1);
    const bool shown = cut && cut->activeInHierarchy();
    // An empty name in the table means the cut scene must stay hidden.
    EXPECT_EQ(shown, std::string(c.cutScene).size() > 0);
    if (shown) {
      EXPECT_EQ(cut->name, c.cutScene);
      EXPECT_FALSE(Controls().activeSelf()) << "the cut scene holds the controls back";
    }
  }
}

TEST_F(CutSceneLevelsTest, TheCallPlayedToItsEndStartsTheLevelOnce) {
  Load("taxi", GameMode::Taxi, 2);
  GPUIController::instaces->HideObjectiveDialog();
  Engine::RunFrames(1);
  Ref<StartingCutScene> cut = FindObjectOfType<StartingCutScene>();
  ASSERT_TRUE(cut);
  // The loop below gives up after 1200 frames, 20 seconds of play, so a phone that does not ring
  // fails the assertion after it instead of hanging the test.
  int frames = 0;
  while (!cut->CellPhoneUI->activeInHierarchy() && frames++ < 60 * 20) Engine::RunFrames(1);
  ASSERT_TRUE(cut->CellPhoneUI->activeInHierarchy()) << "the driver's path rings the phone";
  // A click that is not accepted ends the test here, before the long wait for the level to start.
  ASSERT_TRUE(cut->CellPhoneUI->FindChild("AnswerButton")->GetComponent<Button>()->Click());
  // The counter starts again for the second wait, which may take 2400 frames or 40 seconds.
  frames = 0;
  while (TimeStarts() == 0 && frames++ < 60 * 40) Engine::RunFrames(1);
  EXPECT_EQ(TimeStarts(), 1) << "the path's end starts the level";
  EXPECT_TRUE(Controls().activeSelf());
  EXPECT_TRUE(GPUIController::instaces->map_canvas->activeSelf());
  EXPECT_FALSE(cut->gameObject().activeSelf());
  // Ten more seconds give a second start the time to show itself, if the finished cut scene could
  // cause one.
  Seconds(10.0);
  EXPECT_EQ(TimeStarts(), 1);
}

TEST_F(CutSceneLevelsTest, SkipAndFlyOverHandTheLevelToThePlayer) {
  Load("GamePlay", GameMode::City, 3);
  GPUIController::instaces->HideObjectiveDialog();
  Engine::RunFrames(1);
  Ref<GameObject> skip = Find("SkipButton");
  ASSERT_TRUE(skip);
  ASSERT_TRUE(skip->GetComponent<Button>()->Click());
  Seconds(0.75);
  EXPECT_EQ(TimeStarts(), 1);
  EXPECT_TRUE(Controls().activeSelf());

  // The Stunt level needs a fresh engine and an empty trace, or the start counted for City would
  // still be there.
  TearDown();
  SetUp();
  Load("GamePlay_stunt", GameMode::Stunt, 2);
  GPUIController::instaces->HideObjectiveDialog();
  // No button is pressed this time: the fly-over ends by itself within these 246 frames. It gives
  // back the controls but leaves the map and the timer hidden and raises no InitTimer.
  Seconds(4.1);
  EXPECT_TRUE(Controls().activeSelf());
  EXPECT_FALSE(GPUIController::instaces->map_canvas->activeSelf());
  EXPECT_FALSE(GPUIController::instaces->timer->activeSelf());
  EXPECT_EQ(TimeStarts(), 0);
}

TEST_F(CutSceneLevelsTest, TrafficDrivesRoundTheCityAndTaxiRoads) {
  for (const char* scene : {"GamePlay", "taxi"}) {
    SCOPED_TRACE(scene);
    TearDown();
    SetUp();
    Load(scene, std::string(scene) == "taxi" ? GameMode::Taxi : GameMode::City, 1);
    std::vector<Ref<GameObject>> cars = FindGameObjectsWithTag("Traffic");
    ASSERT_GE(cars.size(), 3u) << "the town has traffic on several routes";
    // Positions are stored in the order of the cars, so the same index finds a car and where it
    // was.
    std::vector<glm::vec3> before;
    for (const Ref<GameObject>& car : cars) {
      EXPECT_TRUE(car->GetComponent<TrafficCarController>());
      before.push_back(car->transform().position());
    }
    Seconds(5.0);
    int moved = 0;
    // The comparison counts as 1 for a car now more than 5 units from where it was, and as 0
    // otherwise.
    for (size_t i = 0; i < cars.size(); ++i) moved += glm::distance(cars[i]->transform().position(), before[i]) > 5.0f;
    // Doubling the count asks for a strict majority without dividing: with 3 cars, 2 must have
    // moved (4 > 3), and with 4 cars, 3 must (6 > 4).
    EXPECT_GT(2 * moved, static_cast<int>(cars.size())) << "a car may be in its 3 s stop, but not most of them";
  }
}

}  // namespace
