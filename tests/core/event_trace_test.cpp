// The record of raised hub events that the scenario runner checks.
#include <gtest/gtest.h>

#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace ql;

namespace {

// Has no behaviour of its own; it is there because a handler must belong to a live component.
class CoreTraceSubscriber : public Component {
  QL_COMPONENT(CoreTraceSubscriber)
};

}  // namespace

QL_REGISTER_COMPONENT(CoreTraceSubscriber) {}

namespace {

class EventTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/core";
    config.bootPrefab = "";
    Engine::Init(config);
    EventTrace::Clear();
    hubs = CreateGameObject("Hubs");
    game = hubs->AddComponent<GameDelegates>();
    level = hubs->AddComponent<LevelDelegates>();
  }
  void TearDown() override {
    // The trace is process-wide, so it is switched off and emptied here.
    // RecordsNothingUntilEnabled counts on finding it off.
    EventTrace::Enable(false);
    EventTrace::Clear();
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Turns each record into "Hub.Event arg arg", so one comparison covers names, order and
  // arguments.
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const RaisedEvent& e : EventTrace::Events()) {
      std::string line = e.hub + "." + e.event;
      for (const std::string& a : e.args) line += " " + a;
      out.push_back(line);
    }
    return out;
  }
  Ref<GameObject> hubs;
  Ref<GameDelegates> game;
  Ref<LevelDelegates> level;
};

TEST_F(EventTraceTest, RecordsNothingUntilEnabled) {
  game->ShowTimer.Raise(5.0f);
  EXPECT_TRUE(EventTrace::Events().empty());
}

TEST_F(EventTraceTest, RecordsEveryRaiseInOrderWithItsArgumentsAsText) {
  EventTrace::Enable(true);
  auto sub = CreateGameObject("Sub")->AddComponent<CoreTraceSubscriber>();
  // Raises a second event from inside the first. SetTheLevel still comes first in the expected
  // list, so a raise is recorded before its handlers run.
  level->SetTheLevel.Subscribe(sub.get(), [&] { level->LevelHasSet.Raise(hubs); });
  // Three frames pass before the first raise, which is where the expected frame number 3 comes
  // from.
  Engine::RunFrames(3);

  level->SetTheLevel.Raise();
  game->ShowTimer.Raise(12.5f);
  game->ManageCoinBar.Raise(-100);
  game->ShowLoadingScreen.Raise(false);
  level->TimerOver.Raise("time_over");
  level->LevelHasSet.Raise(Ref<GameObject>());
  // Most of these events have no subscriber and are recorded all the same. An object appears as
  // its path, "/Hubs", and an empty reference as "null".
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "LevelDelegates.SetTheLevel", "LevelDelegates.LevelHasSet /Hubs",
                         "GameDelegates.ShowTimer 12.5", "GameDelegates.ManageCoinBar -100",
                         "GameDelegates.ShowLoadingScreen false", "LevelDelegates.TimerOver time_over",
                         "LevelDelegates.LevelHasSet null"}));
  EXPECT_EQ(EventTrace::Events().front().frame, 3);

  EventTrace::Clear();
  EXPECT_TRUE(EventTrace::Events().empty());
}

TEST_F(EventTraceTest, ANewLaunchDropsTheRecordButKeepsRecording) {
  EventTrace::Enable(true);
  game->InitTimer.Raise();
  ASSERT_EQ(EventTrace::Events().size(), 1u);
  // A second Init without a Shutdown counts as a new launch: the old record goes, but the enabled
  // switch stays on. The hubs of the earlier launch are not used again, so a fresh one raises the
  // event.
  Engine::Init(Engine::config());
  EXPECT_TRUE(EventTrace::Events().empty());
  auto fresh = CreateGameObject("Hubs")->AddComponent<GameDelegates>();
  fresh->InitTimer.Raise();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"GameDelegates.InitTimer"}));
}

}  // namespace
