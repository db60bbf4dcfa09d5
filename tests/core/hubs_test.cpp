// Finding the hubs of the loaded scene, and what a scene change does to them and their events.
#include <gtest/gtest.h>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "hub_listener.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace coretest {
// Checks which hub Instance() returns and what a scene change does to the handlers subscribed to
// it. Listeners placed in the test scenes subscribe in Start and append a labelled line per event
// to the list behind Heard(); a test loads a scene, raises an event on a hub and compares the
// whole list. That list is a function static and outlives each engine run, so SetUp empties it.
// Raise only after Load: its second frame starts the listeners, and before that nobody is
// subscribed.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}
}  // namespace coretest

void CoreHubListener::Awake() {
  if (survive) DontDestroyOnLoad(&gameObject());
}
void CoreHubListener::Start() {
  // Subscribes to the hubs current at this moment. Start does not run again for an object that
  // survives a load, so such a listener has no link to the next scene's hubs.
  GameDelegates::Instance()->ShowTimer.Subscribe(this, &CoreHubListener::OnShowTimer);
  LevelDelegates::Instance()->LevelHasSet.Subscribe(this, &CoreHubListener::OnLevelSet);
}
void CoreHubListener::OnShowTimer(float numSec) { coretest::Heard().push_back(Str(label, ".ShowTimer ", numSec)); }
void CoreHubListener::OnLevelSet(Ref<GameObject> levelGO) {
  coretest::Heard().push_back(Str(label, ".LevelHasSet ", levelGO->name));
}

// Makes both members settable by name from a scene file, so one class can serve as the "old",
// "keeper" and "new" listeners.
QL_REGISTER_COMPONENT(CoreHubListener) {
  t.Field("label", &CoreHubListener::label);
  t.Field("survive", &CoreHubListener::survive);
}

namespace {

using coretest::Heard;

class HubsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/core";
    config.bootPrefab = "";
    Engine::Init(config);
    Heard().clear();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  static void Load(const char* scene) {
    SceneManager::LoadScene(scene);
    Engine::RunFrames(2);  // in, then started
    ASSERT_EQ(SceneManager::activeSceneName(), scene);
  }
};

TEST_F(HubsTest, InstanceIsTheFirstActiveHubAndStaysCachedWhileItLives) {
  Load("taxi");
  Ref<GameObject> hubs = Find("Hubs");
  ASSERT_TRUE(hubs);
  EXPECT_EQ(GameDelegates::Instance().get(), hubs->GetComponent<GameDelegates>().get()) << "the inactive one is passed over";
  EXPECT_EQ(LevelDelegates::Instance().get(), hubs->GetComponent<LevelDelegates>().get());
  EXPECT_EQ(SoundDelegate::Instance().get(), hubs->GetComponent<SoundDelegate>().get());
  EXPECT_EQ(VehicleDelegates::Instance().get(), hubs->GetComponent<VehicleDelegates>().get());

  // Deactivated is not destroyed: the cached hub is kept although a search would find the spare.
  GameObject* spare = hubs->scene()->roots[0].get();
  // The spare is the scene's first root, so the checks above show an earlier but inactive hub
  // being passed over.
  ASSERT_EQ(spare->name, "SpareHubs");
  spare->SetActive(true);
  hubs->SetActive(false);
  EXPECT_EQ(GameDelegates::Instance().get(), hubs->GetComponent<GameDelegates>().get());
  // Destroyed is gone: the next call searches again.
  Destroy(hubs.get());
  // No frame runs after Destroy, so the cached hub must count as gone at once; the search then
  // finds the spare activated above.
  EXPECT_EQ(GameDelegates::Instance().get(), spare->GetComponent<GameDelegates>().get());
}

TEST_F(HubsTest, AfterASceneChangeInstanceFindsTheNewScenesHub) {
  Load("taxi");
  Ref<GameDelegates> oldGame = GameDelegates::Instance();
  Ref<VehicleDelegates> oldVehicle = VehicleDelegates::Instance();
  ASSERT_TRUE(oldGame && oldVehicle);

  Load("GamePlay");
  // The Ref outlives its target. The cache must notice this too, or Instance() would go on
  // returning the old scene's hub.
  EXPECT_FALSE(oldGame.live());
  Ref<GameDelegates> game = GameDelegates::Instance();
  ASSERT_TRUE(game);
  EXPECT_EQ(game->gameObject().scene()->name, "GamePlay");
  EXPECT_EQ(VehicleDelegates::Instance()->gameObject().scene()->name, "GamePlay");
}

TEST_F(HubsTest, ASceneWithoutAHubHasNoneAndGetsNone) {
  Load("taxi");
  // Fills the cache first, so the empty results below also show that a destroyed hub is not handed
  // out.
  ASSERT_TRUE(GameDelegates::Instance());
  Load("MainMenu");
  EXPECT_FALSE(GameDelegates::Instance());
  EXPECT_FALSE(LevelDelegates::Instance());
  EXPECT_FALSE(FindObjectOfType<GameDelegates>(true)) << "looking for a hub never creates one";
}

TEST_F(HubsTest, EventsRaisedInTheNewSceneNeverReachTheOldScenesHandlers) {
  Load("taxi");
  GameDelegates::Instance()->ShowTimer.Raise(30.0f);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"old.ShowTimer 30", "keeper.ShowTimer 30"}));
  Heard().clear();

  // The keeper survives the load, but its subscription belonged to the old hub.
  Load("GamePlay");
  // Without a living keeper its silence below would prove nothing.
  ASSERT_TRUE(Find("Keeper"));
  GameDelegates::Instance()->ShowTimer.Raise(90.0f);
  LevelDelegates::Instance()->LevelHasSet.Raise(Find("Level_1"));
  // Comparing the whole list also proves silence, as a line from "old" or "keeper" would make it
  // longer.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"new.ShowTimer 90", "new.LevelHasSet Level_1"}));
}

}  // namespace
