// Raising hub events by name, as the scenario runner's "raise" step does.
#include <gtest/gtest.h>

#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "core/hub_registry.h"
#include "core/level_delegates.h"
#include "hub_listener.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

// Boots the engine on the core test assets, loads the GamePlay scene and raises hub events through
// HubRegistry with hub and event names given as strings. What a raise did is read from three
// places: the returned HubRaiseResult, the records in EventTrace, and the journal behind
// coretest::Heard(). The journal and the trace are global, so SetUp empties them once the scene
// has started, and a test sees just its own raises. TearDown stops the trace before it shuts the
// engine down.
class HubRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/core";
    config.bootPrefab = "";
    Engine::Init(config);
    SceneManager::LoadScene("GamePlay");
    // The listener subscribes when it starts, so the scene needs these frames before a raise can
    // reach it. Clearing the journal comes after them, or entries from start-up would mix with the
    // test's own.
    Engine::RunFrames(2);
    coretest::Heard().clear();
    EventTrace::Clear();
    EventTrace::Enable(true);
  }
  void TearDown() override {
    EventTrace::Enable(false);
    EventTrace::Clear();
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // One fitting value per kind.
  static HubArg Sample(HubArgKind kind) {
    switch (kind) {
      case HubArgKind::Int: return 7;
      case HubArgKind::Float: return 2.5f;
      case HubArgKind::Bool: return true;
      case HubArgKind::Text: return std::string("fuel");
      case HubArgKind::Object: return Find("Level_1");
    }
    // Reached just for a value outside the listed kinds; it gives the function a result on that
    // path too.
    return 0;
  }
};

TEST_F(HubRegistryTest, EveryEventOfEveryHubRaisesByItsOwnName) {
  EXPECT_EQ(HubRegistry::HubNames(),
            (std::vector<std::string>{"GameDelegates", "LevelDelegates", "SoundDelegate", "VehicleDelegates"}));
  size_t total = 0;
  for (const std::string& hub : HubRegistry::HubNames()) {
    for (const std::string& event : HubRegistry::EventNames(hub)) {
      const HubEventInfo* info = HubRegistry::FindEvent(hub, event);
      ASSERT_NE(info, nullptr) << hub << "." << event;
      std::vector<HubArg> args;
      for (const HubParam& p : info->params) args.push_back(Sample(p.kind));
      HubRaiseResult r = HubRegistry::Raise(hub, event, args);
      ASSERT_TRUE(r) << hub << "." << event << ": " << r.error;
      // The total grows by one before the comparison, so a raise must add exactly one record: the
      // first expects 1, the second 2. A failure stops the test here, because the checks below
      // read the newest record and would look at the wrong one.
      ASSERT_EQ(EventTrace::Events().size(), ++total);
      // The name a tool raises by is the name the raise is recorded under.
      EXPECT_EQ(EventTrace::Events().back().hub + "." + EventTrace::Events().back().event, hub + "." + event);
      EXPECT_EQ(EventTrace::Events().back().args.size(), info->params.size());
    }
  }
  // The sum is 58. Adding an event to a hub or removing one means changing this line.
  EXPECT_EQ(total, 27u + 6u + 17u + 8u);
}

TEST_F(HubRegistryTest, ArgumentsReachTheHandlers) {
  ASSERT_TRUE(HubRegistry::Raise("GameDelegates", "ShowTimer", {90}));  // an integer where seconds go
  ASSERT_TRUE(HubRegistry::Raise("LevelDelegates", "LevelHasSet", {Find("Level_1")}));
  // The whole journal is compared, so order counts and an extra entry fails. The integer 90 was
  // accepted for a float parameter.
  EXPECT_EQ(coretest::Heard(), (std::vector<std::string>{"new.ShowTimer 90", "new.LevelHasSet Level_1"}));
}

TEST_F(HubRegistryTest, MistakesAreRefusedWithWhatExistsInstead) {
  Ref<GameObject> gone = CreateGameObject("Gone");
  // The reference is kept while its object is destroyed, which gives the table an argument of the
  // right kind with nothing alive behind it.
  Destroy(gone.get());
  struct Case {
    const char* hub;
    const char* event;
    std::vector<HubArg> args;
    // A fragment that must occur somewhere in the message, not the whole message.
    const char* error;
  };
  // The rows go from wrong hub names through wrong event names and argument counts to wrong kinds
  // and a dead object. Number conversion goes one way: an integer passes as a number in the test
  // above, but 1.5 is refused where an integer is wanted.
  const Case cases[] = {
      {"GameDelegate", "ShowTimer", {1.0f}, "no hub named 'GameDelegate'; did you mean 'GameDelegates'?"},
      {"Radio", "Play", {}, "the hubs are: GameDelegates, LevelDelegates, SoundDelegate, VehicleDelegates"},
      {"LevelDelegates", "ReachCustomer", {}, "LevelDelegates has no event 'ReachCustomer'; did you mean 'ReachedCustomer'?"},
      {"SoundDelegate", "CheckPointSound", {}, "did you mean 'CheckPoitSound'?"},
      {"VehicleDelegates", "Honk", {}, "its events are: SetTheVehicle, VehicleHasSet,"},
      {"GameDelegates", "ReachedCustomer", {}, "GameDelegates has no event 'ReachedCustomer'; LevelDelegates has an event of that name"},
      {"GameDelegates", "ShowTimer", {}, "GameDelegates.ShowTimer takes 1 argument (numSec: a number), got 0"},
      {"GameDelegates", "InitTimer", {1}, "GameDelegates.InitTimer takes no arguments, got 1"},
      {"GameDelegates", "ShowTimer", {std::string("90")}, "argument 1 (numSec) of GameDelegates.ShowTimer must be a number, got a text"},
      {"GameDelegates", "ManageCoinBar", {1.5f}, "argument 1 (val) of GameDelegates.ManageCoinBar must be an integer, got a number"},
      {"SoundDelegate", "LevelFailSound", {1}, "must be a boolean, got an integer"},
      {"LevelDelegates", "LevelHasSet", {gone}, "argument 1 (levelGO) of LevelDelegates.LevelHasSet refers to no live object"},
      {"LevelDelegates", "TimerOver", {Find("Level_1")}, "must be a text, got an object"},
  };
  for (const Case& c : cases) {
    HubRaiseResult r = HubRegistry::Raise(c.hub, c.event, c.args);
    EXPECT_FALSE(r.ok) << c.hub << "." << c.event;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << "got: " << r.error;
  }
  EXPECT_TRUE(EventTrace::Events().empty()) << "a refused raise raises nothing";
  EXPECT_TRUE(HubRegistry::EventNames("Radio").empty());
}

TEST_F(HubRegistryTest, ASceneWithoutTheHubIsAnErrorNotASilentSuccess) {
  // The names in this raise are valid, so the error can come just from the loaded scene having no
  // active hub.
  SceneManager::LoadScene("MainMenu");
  Engine::RunFrames(1);
  HubRaiseResult r = HubRegistry::Raise("LevelDelegates", "ReachedCustomer", {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no active LevelDelegates in the loaded scenes (scene 'MainMenu')"), std::string::npos) << r.error;
}

TEST_F(HubRegistryTest, AFailingHandlerIsLoggedAndTheRaiseStillHappened) {
  auto hub = LevelDelegates::Instance();
  auto sub = CreateGameObject("Sub")->AddComponent<CoreHubListener>();
  // The empty reference makes the handler fail while it runs, after the raise has got past its
  // argument checks. That is why the result is still ok and the failure shows up in the log.
  hub->TimerOver.Subscribe(sub.get(), [](const std::string&) { Ref<GameObject>()->SetActive(true); });
  HubRaiseResult r = HubRegistry::Raise("LevelDelegates", "TimerOver", {std::string("busted")});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(Log::Contains("LevelDelegates on /Hubs: raise of TimerOver: a reference to a GameObject is not set"));
}

}  // namespace
