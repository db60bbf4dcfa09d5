// Hub events: order, re-entrance, subscriptions made during a raise, dead subscribers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace ql;

namespace {

// Shared by all handlers, so its order is the order in which they ran. SetUp empties it for each
// test.
std::vector<std::string> calls;

// A subscriber whose handlers are its own operations, as the game's are.
class CoreEventSubscriber : public Component {
  QL_COMPONENT(CoreEventSubscriber)
 public:
  std::string label;
  // Reads the level's name before anything is noted, so an empty reference throws and leaves no
  // entry. The failing handler test depends on that.
  void OnLevelSet(Ref<GameObject> level) { calls.push_back(label + ":" + level->name); }
  void OnTimeUp(const std::string& reason) { calls.push_back(label + ":" + reason); }
};

}  // namespace

QL_REGISTER_COMPONENT(CoreEventSubscriber) {}

namespace {

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/core";
    // No boot prefab, so the hub and the level are made by hand below, after Init.
    config.bootPrefab = "";
    Engine::Init(config);
    calls.clear();
    level = CreateGameObject("Level_3");
    hub = CreateGameObject("Hubs")->AddComponent<LevelDelegates>();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  Ref<CoreEventSubscriber> Subscriber(const std::string& label) {
    auto s = CreateGameObject(label)->AddComponent<CoreEventSubscriber>();
    s->label = label;
    return s;
  }
  // A handler that only notes that it ran.
  void Note(const Ref<CoreEventSubscriber>& s, LevelDelegates::TimeUp& e, std::string text) {
    // The text is captured by value because the handler is kept in the event long after this call
    // returns.
    e.Subscribe(s.get(), [text](const std::string&) { calls.push_back(text); });
  }

  Ref<GameObject> level;
  Ref<LevelDelegates> hub;
};

TEST_F(EventTest, HandlersRunInSubscriptionOrderWithThePayload) {
  auto a = Subscriber("a"), b = Subscriber("b");
  // b subscribes first although a was created first, so creation order cannot pass for
  // subscription order.
  hub->LevelHasSet.Subscribe(b.get(), &CoreEventSubscriber::OnLevelSet);
  hub->LevelHasSet.Subscribe(a.get(), &CoreEventSubscriber::OnLevelSet);
  hub->LevelHasSet.Raise(level);
  EXPECT_EQ(calls, (std::vector<std::string>{"b:Level_3", "a:Level_3"}));
}

TEST_F(EventTest, RaisingWithNoSubscriberDoesNothing) {
  // Holds without any setup, since SetUp adds the hub but subscribes nothing.
  EXPECT_FALSE(hub->TimerOver.HasSubscribers());
  hub->TimerOver.Raise("time_over");
  EXPECT_TRUE(calls.empty());
}

// A nested raise runs like an ordinary function call. For "fuel", a's handler notes it and raises
// "busted", which goes through both a and b; only then does the outer raise reach b with "fuel".
// That is why "b:busted" comes before "b:fuel".
TEST_F(EventTest, RaisesInsideHandlersCompleteBeforeTheOuterRaiseGoesOn) {
  auto a = Subscriber("a"), b = Subscriber("b");
  // SetTheLevel leads to LevelHasSet inside the same call, as the level controller does.
  hub->SetTheLevel.Subscribe(a.get(), [&] {
    calls.push_back("set");
    hub->LevelHasSet.Raise(level);
    calls.push_back("set done");
  });
  hub->LevelHasSet.Subscribe(b.get(), &CoreEventSubscriber::OnLevelSet);
  // The same event raised again from its own first handler.
  hub->TimerOver.Subscribe(a.get(), [&](const std::string& reason) {
    calls.push_back("first:" + reason);
    // The condition ends the recursion: the inner raise carries "busted" and raises nothing more.
    if (reason == "fuel") hub->TimerOver.Raise("busted");
  });
  hub->TimerOver.Subscribe(b.get(), &CoreEventSubscriber::OnTimeUp);

  hub->SetTheLevel.Raise();
  hub->TimerOver.Raise("fuel");
  EXPECT_EQ(calls, (std::vector<std::string>{"set", "b:Level_3", "set done", "first:fuel", "first:busted",
                                             "b:busted", "b:fuel"}));
}

TEST_F(EventTest, AHandlerSubscribedDuringARaiseIsFirstCalledByTheNextRaise) {
  auto a = Subscriber("a"), b = Subscriber("b");
  bool added = false;
  // The long tag lives in the closure itself. It is read after the list has grown by 64 entries,
  // so a closure moved or freed while running would show up as a wrong string.
  hub->TimerOver.Subscribe(a.get(), [&, tag = std::string("adder with a text too long for inline storage")](
                                        const std::string&) {
    if (!added) {
      added = true;
      // Enough subscriptions to move the list while this handler is running.
      for (int i = 0; i < 64; ++i) Note(b, hub->TimerOver, "late" + std::to_string(i));
    }
    calls.push_back(tag);  // this handler's own state must have stayed where it was
  });
  Note(b, hub->TimerOver, "b");

  hub->TimerOver.Raise("time_over");
  EXPECT_EQ(calls, (std::vector<std::string>{"adder with a text too long for inline storage", "b"}));
  calls.clear();
  hub->TimerOver.Raise("time_over");
  // One adder, b and 64 late handlers make 66 calls: index 0 is the adder, 1 is b, and late0 to
  // late63 fill 2 to 65. The added flag keeps this second raise from subscribing 64 more.
  ASSERT_EQ(calls.size(), 66u);
  EXPECT_EQ(calls[1], "b");
  EXPECT_EQ(calls[2], "late0");
  EXPECT_EQ(calls[65], "late63");
}

TEST_F(EventTest, DestroyedSubscribersAreSkippedEvenMidRaise) {
  auto a = Subscriber("a"), b = Subscriber("b"), c = Subscriber("c");
  hub->TimerOver.Subscribe(a.get(), [&](const std::string&) {
    calls.push_back("a");
    // The second raise runs this handler again when b is already dead, hence the check.
    if (b) Destroy(b.get());
  });
  Note(b, hub->TimerOver, "b");
  Note(c, hub->TimerOver, "c");

  hub->TimerOver.Raise("caught");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
  Engine::RunFrames(1);  // b's memory goes; its subscription stays and must stay harmless
  calls.clear();
  // Destroys the whole object this time, where b lost just its component; both must silence the
  // handler.
  Destroy(&c->gameObject());
  hub->TimerOver.Raise("caught");
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(hub->TimerOver.HasSubscribers());
  Destroy(a.get());
  EXPECT_FALSE(hub->TimerOver.HasSubscribers()) << "only dead subscribers are left";
  // Dead subscriptions still count here although HasSubscribers ignores them, so the two can
  // disagree.
  EXPECT_EQ(hub->TimerOver.subscriptionCount(), 3u);
}

TEST_F(EventTest, InactiveAndDisabledSubscribersStillHear) {
  auto a = Subscriber("a"), b = Subscriber("b");
  hub->LevelHasSet.Subscribe(a.get(), &CoreEventSubscriber::OnLevelSet);
  hub->LevelHasSet.Subscribe(b.get(), &CoreEventSubscriber::OnLevelSet);
  // One component is disabled and the other sits on an inactive object, so both ways of switching
  // off are covered. Only destruction ends a subscription's calls.
  a->SetEnabled(false);
  b->gameObject().SetActive(false);
  hub->LevelHasSet.Raise(level);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:Level_3", "b:Level_3"}));
}

// Both a destroyed and a null subscriber are turned away with a log line that names the event, and
// nothing is thrown. The count of zero shows that no entry was stored either.
TEST_F(EventTest, ASubscriptionWithoutALiveSubscriberIsRefused) {
  auto gone = Subscriber("gone");
  Destroy(gone.get());
  hub->LevelHasSet.Subscribe(gone.get(), &CoreEventSubscriber::OnLevelSet);
  hub->TimerOver.Subscribe(nullptr, [](const std::string&) { calls.push_back("orphan"); });
  EXPECT_TRUE(Log::Contains("LevelDelegates.LevelHasSet: a handler must belong to a live component"));
  EXPECT_TRUE(Log::Contains("LevelDelegates.TimerOver: a handler must belong to a live component"));
  EXPECT_EQ(hub->LevelHasSet.subscriptionCount() + hub->TimerOver.subscriptionCount(), 0u);
}

TEST_F(EventTest, AFailingHandlerEndsTheRaiseLikeADirectCall) {
  auto a = Subscriber("a"), b = Subscriber("b");
  auto missing = Ref<GameObject>();
  hub->LevelHasSet.Subscribe(a.get(), &CoreEventSubscriber::OnLevelSet);
  hub->LevelHasSet.Subscribe(b.get(), &CoreEventSubscriber::OnLevelSet);
  // a's handler throws on the empty reference, the exception leaves Raise, and b is never called.
  // The next raise must reach both again, so the failed one may not leave the event stuck in a
  // half-raised state.
  EXPECT_THROW(hub->LevelHasSet.Raise(missing), MissingReferenceError);
  EXPECT_TRUE(calls.empty());
  hub->LevelHasSet.Raise(level);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:Level_3", "b:Level_3"})) << "the event still works afterwards";
}

}  // namespace
