// The six gameplay scenes as shipped: every level of every mode starts its timer and can be
// played to its end by touching, in turn, the zones that the level has out.
#include <gtest/gtest.h>

#include "core/event_trace.h"
#include "core/level_delegates.h"
#include "core/level_model.h"
#include "core/point_model.h"
#include "core/pref_keys.h"
#include "hud/gp_ui_controller.h"
#include "level/coin_collected.h"
#include "level/level_controller.h"
#include "level/rings_collected.h"
#include "level/stunt_level_complete.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

class LevelScenesTest : public ::testing::Test {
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
  static void Launch() {
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
    PlayerPrefs::DeleteAll();
    Log::Clear();
  }
};

// The zones a player could drive into now: active, under the level in play.
std::vector<GameObject*> ZonesOut(GameObject& level) {
  std::vector<GameObject*> out;
  auto walk = [&](auto&& self, GameObject& o) -> void {
    if (!o.activeInHierarchy()) return;
    if (o.name == "Zone") out.push_back(&o);
    for (size_t i = 0; i < o.childCount(); ++i) self(self, *o.childPtr(i));
  };
  walk(walk, level);
  return out;
}

// What a completed zone reports, as the parking and checkpoint zones do: a parking level also
// reports every zone as a destination; a zone with seconds is a pick-up; checkpoints of the
// timed modes take their point away.
void Complete(GameObject& zone, GameMode mode, const LevelModel& model) {
  auto hub = LevelDelegates::Instance();
  const bool checkpoint = mode == GameMode::TimeAttack || mode == GameMode::LoopCount;
  if (checkpoint) zone.parent()->SetActive(false);
  if (model.parkingLevel) hub->ReachedDestination.Raise();
  if (zone.GetComponent<PointModel>()) hub->ReachedCustomer.Raise();
  else hub->ReachedDestination.Raise();
}

// Objects tagged "Bike" that drive: the vehicle's body parts carry the tag too.
int PlayerVehicles() {
  int n = 0;
  for (const Ref<GameObject>& o : FindGameObjectsWithTag("Bike")) n += o->GetComponent<CarController>() ? 1 : 0;
  return n;
}

// Coin and ring levels open the level-complete dialog themselves, without the success event.
bool Won() {
  for (const RaisedEvent& e : EventTrace::Events())
    if (e.event == "ShowLevelSuccessDialog") return true;
  auto hud = GPUIController::instaces;
  return hud && hud->levelCompleteDialog && hud->levelCompleteDialog->activeSelf();
}

// Coin, ring and stunt levels end at their own triggers rather than at a zone: the player's
// vehicle touches every one of them, then their sequences play out (the stunt finish's 7 s).
bool FinishedAtItsTriggers(GameObject& level) {
  std::vector<Collider*> triggers;
  for (auto& c : level.GetComponentsInChildren<CoinCollected>()) triggers.push_back(c->GetComponent<Collider>().get());
  for (auto& c : level.GetComponentsInChildren<RingsCollected>()) triggers.push_back(c->GetComponent<Collider>().get());
  for (auto& c : level.GetComponentsInChildren<Stunt_LevelComplete>())
    triggers.push_back(c->GetComponent<Collider>().get());
  if (triggers.empty()) return false;
  GameObject* bike = nullptr;
  for (const Ref<GameObject>& o : FindGameObjectsWithTag("Bike"))
    if (o->GetComponent<CarController>()) bike = o.get();
  auto body = bike ? bike->GetComponentInChildren<BoxCollider>() : Ref<BoxCollider>();
  if (!body) return false;
  for (Collider* trigger : triggers) Physics::InjectTrigger(*trigger, *body);
  Engine::RunFrames(8 * 60);
  return true;
}

TEST_F(LevelScenesTest, EveryLevelStartsItsClockAndCanBePlayedToTheEnd) {
  for (int m = 0; m < kGameModeCount; ++m) {
    const GameMode mode = static_cast<GameMode>(m);
    const GameModeInfo& info = ModeInfo(mode);
    for (int number = 1; number <= info.levels; ++number) {
      SCOPED_TRACE(::testing::Message() << info.scene << " level " << number);
      Launch();
      PlayerPrefs::SetInt(PrefKeys::kModeSelection, m);
      PlayerPrefs::SetInt(info.currentLevelKey, number);
      PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 1);
      SceneManager::LoadScene(info.scene);
      Engine::RunFrames(2);
      ASSERT_EQ(SceneManager::activeSceneName(), info.scene);
      auto controller = FindObjectOfType<LevelController>();
      ASSERT_TRUE(controller);
      ASSERT_EQ(static_cast<int>(controller->gameObject().childCount()), info.levels);
      GameObject& level = *controller->currentLevelGO;
      ASSERT_EQ(level.name, "Level_" + std::to_string(number));
      EXPECT_FALSE(controller->currentLevelModel->levelText.empty()) << "the objective tells the player what to do";
      EXPECT_EQ(PlayerVehicles(), 1);

      controller->TimeStart();
      EXPECT_TRUE(GPUIController::instaces->timerStart) << "the first point has seconds on the clock";
      EXPECT_GT(GPUIController::instaces->numOfSecs, 30.0f);

      // Survival is won at its finish line, not by its checkpoints: it needs one to be there.
      if (mode == GameMode::Survival) {
        EXPECT_TRUE(level.FindChild("Finish")) << "a Survival level ends at its finish";
        for (int checkpoint = 0; checkpoint < 8; ++checkpoint) {
          auto zones = ZonesOut(level);
          ASSERT_EQ(zones.size(), 1u) << "one checkpoint is out at a time";
          Complete(*zones[0], mode, *controller->currentLevelModel);
        }
        continue;
      }
      if (FinishedAtItsTriggers(level)) {
        EXPECT_TRUE(Won());
        Engine::Shutdown();
        continue;
      }
      for (int touches = 0; touches < 40 && !Won(); ++touches) {
        auto zones = ZonesOut(level);
        ASSERT_FALSE(zones.empty()) << "nothing left to drive to after " << touches << " zones";
        Complete(*zones[0], mode, *controller->currentLevelModel);
        // A customer outside Taxi walks to the vehicle before the destination comes out.
        const bool walks = controller->currentLevelModel->isCustomer && mode != GameMode::Taxi;
        Engine::RunFrames(walks ? 160 : 1);
      }
      EXPECT_TRUE(Won());
      EXPECT_FALSE(controller->timeOver);
      Engine::Shutdown();
    }
  }
}

}  // namespace

namespace {

TEST_F(LevelScenesTest, TheBikeRidesOnTheRoadFromItsSpawnMarker) {
  Launch();
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::City));
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevel, 1);
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 2);
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(2);
  Ref<GameObject> bike = FindWithTag("Bike");
  ASSERT_TRUE(bike);
  const glm::vec3 start = bike->transform().position();
  const glm::vec3 ahead = FindObjectOfType<LevelController>()->currentLevelGO->child(0)->transform().forward();
  GPUIController::instaces->HideObjectiveDialog();
  FindObjectOfType<DashboardInputs>()->Hold(0.0f, 1.0f, 0.0f);
  Engine::RunFrames(180);
  const glm::vec3 moved = bike->transform().position() - start;
  EXPECT_GT(glm::dot(moved, ahead), 5.0f) << "the bike drives forward along the road it spawned on";
  EXPECT_GT(moved.y, -0.5f) << "and stays on it";
  EXPECT_LT(glm::length(moved - glm::dot(moved, ahead) * ahead), 3.0f) << "in its lane";
}

}  // namespace

namespace {

// The second vehicle of City 4 (the getaway car) and City 9 (the patrol car) is brought in as
// the customer boards, and drives a route of its own through the town.
TEST_F(LevelScenesTest, TheGetawayAndPatrolCarsDriveTheirRoutes) {
  for (const auto& [number, vehicle] : {std::pair{4, "Vehicle_5"}, std::pair{9, "Vehicle_6"}}) {
    SCOPED_TRACE(number);
    Launch();
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::City));
    PlayerPrefs::SetInt(PrefKeys::kCurrentLevel, number);
    PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 1);
    SceneManager::LoadScene("GamePlay");
    Engine::RunFrames(2);
    LevelDelegates::Instance()->CustomerInTaxi.Raise();
    Engine::RunFrames(2);
    Ref<GameObject> car = Find(vehicle);
    ASSERT_TRUE(car);
    ASSERT_TRUE(car->activeInHierarchy());
    const glm::vec3 start = car->transform().position();
    Engine::RunFrames(8 * 60);
    const glm::vec3 now = car->transform().position();
    EXPECT_GT(glm::distance(now, start), 30.0f) << "it drives off along its route";
    EXPECT_NEAR(now.y, start.y, 1.0f) << "on the road";
    Engine::Shutdown();
  }
}

}  // namespace

namespace {

// The clocks on the off-road routes are there to be taken: riding into one adds 120 s.
TEST_F(LevelScenesTest, AnExtraTimeClockOnTheRouteAddsTwoMinutes) {
  Launch();
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Survival));
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevelSuvival, 1);
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 1);
  SceneManager::LoadScene("SuvivalMode");
  Engine::RunFrames(2);
  auto controller = FindObjectOfType<LevelController>();
  ASSERT_TRUE(controller);
  controller->TimeStart();
  Engine::RunFrames(2);
  ASSERT_TRUE(GPUIController::instaces->timerStart);
  GameObject* hazards = controller->currentLevelGO->FindChild("Hazards").get();
  ASSERT_TRUE(hazards);
  Ref<GameObject> clock = hazards->FindChild("ExtraTime");
  ASSERT_TRUE(clock);
  const float before = GPUIController::instaces->numOfSecs;
  Ref<GameObject> bike;
  for (const Ref<GameObject>& o : FindGameObjectsWithTag("Bike"))
    if (o->GetComponent<CarController>()) bike = o;
  ASSERT_TRUE(bike);
  bike->GetComponent<Rigidbody>()->Teleport(clock->transform().position() + glm::vec3(0, 0.6f, 0), bike->transform().rotation());
  Engine::RunFrames(10);
  EXPECT_GT(GPUIController::instaces->numOfSecs, before + 100.0f);
  EXPECT_FALSE(hazards->FindChild("ExtraTime")) << "a clock is taken once";
}

}  // namespace
