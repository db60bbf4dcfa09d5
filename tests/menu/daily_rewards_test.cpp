// The daily-reward window on the real prefab (a cycle of five days) and the device's virtual
// clock: what is due after how long, the countdown, the claim and its coins, the test panel.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "core/pref_keys.h"
#include "menu/daily_reward_ui.h"
#include "menu/daily_rewards.h"
#include "menu/daily_rewards_interface.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

using namespace ql;
using std::chrono::hours;
using std::chrono::milliseconds;

namespace {

constexpr int kDays = 5;  // the prefab's cycle

// Runs each test on a fresh engine and an empty store. A test first prepares the store
// (PlayerPrefs, ClaimedBefore), then calls Open, which loads the prefab and sets `window` and
// `rewards`. The helpers that read the window work only after that.
class DailyRewardsTest : public ::testing::Test {
 protected:
  void SetUp() override { Relaunch(); }
  // A new launch on an empty store.
  void Relaunch() {
    // Also called in the middle of a test, where a loop needs an empty store and an event list
    // that counts from a new launch for each case.
    Log::SetEcho(false);
    Log::Clear();
    // Emptied before Init, so whatever starts with the engine finds no keys left by an earlier
    // test.
    PlayerPrefs::DeleteAll();
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;  // with the services: the analytics gateway
    Engine::Init(config);
  }
  void TearDown() override {
    // The engine goes down first, so that anything written to the store on the way out is deleted
    // as well.
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }

  // The window as the main menu loads it; `debug` shows the test panel.
  // `days` longer than the prefab's cycle adds days of 150 coins a day more to it.
  void Open(bool debug = false, int days = kDays) {
    // The window is built under an inactive holder, so its components do not start until the
    // holder is activated below. Until then `isDebug` and the list of rewards can still be
    // changed, and the start-up sees the final values.
    Ref<GameObject> holder = CreateGameObject("Holder");
    holder->SetActive(false);
    window = Instantiate(*LoadPrefab("daily_rewards"), holder.get())->GetComponent<DailyRewardsInterface>();
    window->isDebug = debug;
    rewards = window->GetComponent<DailyRewards>();
    // With the default of five days nothing is added. For seven, the list of five gains day 6 at
    // 150 * 6 = 900 coins and day 7 at 1050, each otherwise a copy of the day before.
    while (static_cast<int>(rewards->rewards.size()) < days) {
      Reward extra = rewards->rewards.back();
      extra.reward = 150 * static_cast<int>(rewards->rewards.size() + 1);
      rewards->rewards.push_back(extra);
    }
    holder->SetActive(true);
    Engine::RunFrames(2);
  }

  // The store as a claim of `day` `hoursAgo` hours before now left it (negative: the device
  // clock has since been set back).
  static void ClaimedBefore(int day, double hoursAgo) {
    LocalTime then = Device::Now();
    // 3600e6 is the number of microseconds in an hour, so 10 hours take off 36,000,000,000, more
    // than 32 bits hold. A negative `hoursAgo` adds instead and puts the claim in the future.
    then.unixMicros -= static_cast<int64_t>(hoursAgo * 3600e6);
    PlayerPrefs::SetInt(PrefKeys::kLastReward, day);
    PlayerPrefs::SetString(PrefKeys::kLastRewardTime, Device::FormatIsoTime(then));
  }

  // Walks down from the window's object one path segment at a time, and finds hidden parts too.
  // After the last segment `pos` is one past the end of the path, which ends the loop. A missing
  // part throws, so a misspelt path cannot pass for a hidden part.
  GameObject& Part(const std::string& path) const {
    GameObject* cur = &window->gameObject();
    size_t pos = 0;
    while (cur && pos <= path.size()) {
      size_t end = path.find('/', pos);
      if (end == std::string::npos) end = path.size();
      cur = cur->FindChild(path.substr(pos, end - pos)).get();
      pos = end + 1;
    }
    if (!cur) throw std::runtime_error("no window part " + path);
    return *cur;
  }
  bool Shown(const std::string& path) const { return Part(path).activeInHierarchy(); }
  std::string Status() const { return window->textTimeDue->text; }
  // The assertion ends only this helper: after a refused click the test is marked as failed but
  // goes on with its next line.
  void Click(const std::string& path) { ASSERT_TRUE(Part(path).GetComponent<Button>()->Click()) << path; }
  void Claim() { Click("Window/Panel/ButtonClaim"); }
  // Reads the button's own flag, not its visibility in the hierarchy: a second Open on the same
  // store leaves the window closed, and the tests still need to know whether a claim is offered.
  bool ClaimShown() const { return Part("Window/Panel/ButtonClaim").activeSelf(); }
  // Gone with its scene, as when the main menu is left.
  void Close() {
    // Destroys the holder together with the window. The frame lets the destruction finish before
    // another Open, since a second cycle removes itself while the first still lives.
    Destroy(window->gameObject().parent());
    Engine::RunFrames(1);
  }

  // One letter per cell: A due now, U not yet reached, C claimed.
  std::string Cells() const {
    // The letters follow the order of the days: "CCAUU" means days 1 and 2 claimed, day 3 due,
    // days 4 and 5 to come.
    std::string s;
    for (const Ref<DailyRewardUI>& cell : window->dailyRewardsUI)
      s += cell->state == DailyRewardState::UNCLAIMED_AVAILABLE ? 'A'
           : cell->state == DailyRewardState::CLAIMED         ? 'C'
                                                               : 'U';
    return s;
  }
  // Keeps the reward events and flattens each to one string, so that name, parameters and count
  // are compared together. A missing parameter or one of another type throws here.
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const AnalyticsEvent& e : analytics::SentSinceLaunch())
      if (e.name.rfind("Reward_Given_", 0) == 0)
        out.push_back(e.name + " DailyRewards=" + std::get<std::string>(e.params.at("DailyRewards")) +
                      " value=" + std::to_string(std::get<int64_t>(e.params.at("value"))));
    return out;
  }
  // The default of -1 tells a balance that was never written from a balance of 0.
  static int Coins() { return PlayerPrefs::GetInt(PrefKeys::kMyCoins, -1); }

  Ref<DailyRewardsInterface> window;
  Ref<DailyRewards> rewards;
};

TEST_F(DailyRewardsTest, FirstLaunchOpensTheWindowWithDayOneDueAndTheClaimPaysIt) {
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 100);
  Open();
  EXPECT_TRUE(Shown("Window"));
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kIsfirsttimeReward, -1), 1);
  EXPECT_EQ(window->dailyRewardsUI.size(), static_cast<size_t>(kDays));
  EXPECT_EQ(Cells(), "AUUUU");
  EXPECT_TRUE(ClaimShown());
  EXPECT_FALSE(Shown("Window/Panel/ButtonClose"));
  EXPECT_EQ(Status(), "You can claim your reward!");
  EXPECT_EQ(window->dailyRewardsUI[2]->textDay->text, "Day 3");
  EXPECT_EQ(window->dailyRewardsUI[2]->textReward->text, "450 Coins");

  Claim();
  // The 100 coins from before plus 150 for day one.
  EXPECT_EQ(Coins(), 250);
  EXPECT_EQ(Events(), std::vector<std::string>{"Reward_Given_1 DailyRewards=Rwards value=0"});
  EXPECT_TRUE(Shown("Window/Panel/PanelReward"));
  EXPECT_EQ(window->textReward->text, "You got 150 Coins!");
  EXPECT_EQ(window->CoinsText->text, "250");
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kLastReward, -1), 1);
  LocalTime stored;
  ASSERT_TRUE(Device::ParseIsoTime(PlayerPrefs::GetString(PrefKeys::kLastRewardTime), stored));
  // The claim stores the test offset even when it is 0;
  // ClaimingWhenNothingIsDueWritesAndPaysNothing relies on this key to see that no claim was
  // written.
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kDebugTime, -1), 0);
  EXPECT_EQ(Cells(), "CUUUU");
  EXPECT_FALSE(ClaimShown());
  EXPECT_TRUE(Shown("Window/Panel/ButtonClose"));

  // One frame takes the time left just below 24 hours. The countdown drops the fraction of a
  // second, so it reads 23:59:59.
  Engine::RunFrames(1);
  EXPECT_EQ(Status(), "Come back in 23:59:59 for your next reward");
  Click("Window/Panel/PanelReward/Box/ButtonCloseReward");
  EXPECT_FALSE(Shown("Window/Panel/PanelReward"));
  EXPECT_TRUE(Shown("Window")) << "the window stays open after the popup";
  Click("Window/Panel/ButtonClose");
  EXPECT_FALSE(Shown("Window"));

  Close();
  Open();  // later starts leave the window to the main menu's button
  EXPECT_FALSE(Shown("Window"));
}

// The distance between the claim and now decides, whatever its sign. Below 24 hours nothing is
// due, after that the next day is, and somewhere between 47.9 and 50 hours the streak is lost and
// day 1 is due again. For {3, -30} the claim lies 30 hours ahead, which counts like 30 hours ago:
// day 4 is due and the cells read "CCCAU".
TEST_F(DailyRewardsTest, WhatIsDueFollowsTheHoursSinceTheLastClaimEitherWay) {
  struct Case {
    int lastDay;
    double hoursAgo;
    int due;  // 0: nothing
    int streak;
    std::string cells;
  } cases[] = {
      {2, 10, 0, 2, "CCUUU"},    {2, 23.9, 0, 2, "CCUUU"},  {2, 24.01, 3, 2, "CCAUU"},
      {2, 30, 3, 2, "CCAUU"},    {4, 47.9, 5, 4, "CCCCA"},  {4, 50, 1, 0, "AUUUU"},   // streak lost
      {kDays, 30, 1, 0, "AUUUU"},                                                        // cycle over
      {3, -10, 0, 3, "CCCUU"},   {3, -30, 4, 3, "CCCAU"},   {3, -50, 1, 0, "AUUUU"},  // clock set back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.lastDay << " claimed " << c.hoursAgo << " h ago");
    // Overwrites both claim keys, so the cases can share one store without clearing it.
    ClaimedBefore(c.lastDay, c.hoursAgo);
    Open();
    EXPECT_EQ(rewards->availableReward, c.due);
    EXPECT_EQ(rewards->lastReward, c.streak);
    EXPECT_EQ(Cells(), c.cells);
    EXPECT_EQ(ClaimShown(), c.due > 0);
    EXPECT_EQ(window->readyToClaim, c.due > 0);
    Close();
  }
}

TEST_F(DailyRewardsTest, TheCountdownShowsTheTimeLeftAndTurnsIntoAClaimWhenItRunsOut) {
  ClaimedBefore(2, 10);
  Open();
  // 24 - 10 leaves 14 hours, less the moment spent opening the window. The last digit is left open
  // because the exact second depends on that moment.
  EXPECT_TRUE(std::regex_match(Status(), std::regex("Come back in 13:59:5[0-9] for your next reward"))) << Status();
  EXPECT_TRUE(Shown("Window/Panel/ButtonClose"));

  Close();
  // 0.5 / 3600 is half a second in hours. The two frames in Open use up only a small part of it,
  // so the claim is still hidden at first.
  ClaimedBefore(2, 24.0 - 0.5 / 3600);  // half a second to go
  Open();
  EXPECT_FALSE(ClaimShown());
  // Thirty frames are half a second at 60 frames a second; with the two already run they carry the
  // window past the 24 hours.
  Engine::RunFrames(30);
  EXPECT_TRUE(ClaimShown());
  EXPECT_EQ(Status(), "You can claim your reward!");
  EXPECT_EQ(rewards->availableReward, 3);
}

TEST_F(DailyRewardsTest, CountdownTextUsesTheHoursMinutesAndSecondsOfTheTimeLeft) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Fractions are cut off, not rounded: a millisecond short of 24 hours still reads 23:59:59, and
  // 900 ms read 00:00:00. Each field is padded to two digits.
  struct Case {
    dailytime::Span left;
    const char* text;
  } cases[] = {
      {hours(5) + minutes(7) + seconds(9), "05:07:09"},
      {hours(24) - milliseconds(1), "23:59:59"},
      {milliseconds(900), "00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(DailyRewardsInterface::CountdownText(c.left), c.text);
}

TEST_F(DailyRewardsTest, ComingBackFromTheBackgroundCatchesUpWithTheDeviceClock) {
  Open();
  Claim();
  // Moves the device clock only. The window keeps its own time, which frames advance by their own
  // length, and reads the device again on return from a pause; 25 hours then make day 2 due.
  Device::AdvanceClockHours(25);
  Engine::RunFrames(2);
  EXPECT_FALSE(ClaimShown()) << "the window's clock moves only with its frames";
  Engine::SetApplicationPaused(true);
  Engine::SetApplicationPaused(false);
  Engine::RunFrames(1);
  EXPECT_TRUE(ClaimShown());
  EXPECT_EQ(rewards->availableReward, 2);
}

TEST_F(DailyRewardsTest, ClaimingWhenNothingIsDueWritesAndPaysNothing) {
  ClaimedBefore(2, 10);
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 500);
  // Kept for comparison, because a rewritten claim time would start the wait of 24 hours again.
  const std::string claimTime = PlayerPrefs::GetString(PrefKeys::kLastRewardTime);
  Open();
  // Called directly, since the claim button is hidden while nothing is due and a click could not
  // get this far.
  rewards->ClaimPrize();
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kLastReward, -1), 2);
  EXPECT_EQ(PlayerPrefs::GetString(PrefKeys::kLastRewardTime), claimTime);
  EXPECT_FALSE(PlayerPrefs::HasKey(PrefKeys::kDebugTime));
  EXPECT_EQ(Coins(), 500);
  EXPECT_TRUE(Events().empty());
  EXPECT_FALSE(Shown("Window/Panel/PanelReward"));
}

TEST_F(DailyRewardsTest, AnUnreadableClaimTimeCountsAsNoClaim) {
  PlayerPrefs::SetInt(PrefKeys::kLastReward, 3);
  // Not an ISO time, so it cannot be parsed. The stored day 3 is then ignored as well, and the
  // cycle starts again at day 1.
  PlayerPrefs::SetString(PrefKeys::kLastRewardTime, "23/12/2026 10:00:00");
  Open();
  EXPECT_TRUE(Log::Contains("LastRewardTime"));
  EXPECT_EQ(rewards->availableReward, 1);
  EXPECT_EQ(Cells(), "AUUUU");
  Claim();
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kLastReward, -1), 1);
  LocalTime stored;
  EXPECT_TRUE(Device::ParseIsoTime(PlayerPrefs::GetString(PrefKeys::kLastRewardTime), stored));
  EXPECT_EQ(Coins(), 150);
}

TEST_F(DailyRewardsTest, OnlyDaysOneToFivePayAndAreReported) {
  struct Case {
    int day;
    int coins;  // 0: pays nothing and sends no event
  } cases[] = {{1, 150}, {2, 300}, {3, 450}, {4, 600}, {5, 750}, {6, 0}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day);
    Relaunch();
    // Thirty hours after the previous day's claim the next day is due. Day 1 needs no claim before
    // it, so its store stays empty.
    if (c.day > 1) ClaimedBefore(c.day - 1, 30);
    Open(false, 7);  // a longer cycle than the shipped one, to reach days 6 and 7
    // Has to hold before the claim; otherwise the amounts below would be checked against the wrong
    // day.
    ASSERT_EQ(rewards->availableReward, c.day);
    Claim();
    // For days 6 and 7 this expects 0 and not the -1 of a missing key, so the balance is present
    // in the store although nothing was paid.
    EXPECT_EQ(Coins(), c.coins);
    EXPECT_EQ(Events(), c.coins > 0 ? std::vector<std::string>{"Reward_Given_" + std::to_string(c.day) +
                                                                " DailyRewards=Rwards value=0"}
                                    : std::vector<std::string>{});
    EXPECT_TRUE(Shown("Window/Panel/PanelReward")) << "the popup shows in every case";
    EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kLastReward, -1), c.day);
  }
}

TEST_F(DailyRewardsTest, TheShippedCycleShowsWhatItPays) {
  Open();
  ASSERT_EQ(rewards->rewards.size(), static_cast<size_t>(kDays));
  // The amounts shown must match those paid in OnlyDaysOneToFivePayAndAreReported, so a change to
  // the prefab's amounts has to be made on both sides. GetReward counts days from 1.
  for (int day = 1; day <= kDays; ++day) EXPECT_EQ(rewards->GetReward(day).reward, 150 * day) << "day " << day;
}

TEST_F(DailyRewardsTest, CoinsSaturateAtTheLargestBalance) {
  // Adding 150 would give 2147483750, which is 103 more than an int holds; the balance stops at
  // the limit instead of wrapping to a negative number.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 2147483600);
  Open();
  Claim();
  EXPECT_EQ(Coins(), 2147483647);
}

TEST_F(DailyRewardsTest, TheScrollViewComesToTheNextDayToClaim) {
  struct Case {
    int lastDay;
    // 1 is the top of the list and 0 the bottom. With three of five days claimed the position is 1
    // - 3/5 = 0.4. After the fifth day the cycle begins again, so the list returns to the top.
    float position;
  } cases[] = {{3, 1.0f - 3.0f / kDays}, {4, 1.0f - 4.0f / kDays}, {kDays, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.lastDay << " claimed");
    ClaimedBefore(c.lastDay, 30);
    Open();
    EXPECT_NEAR(window->scrollRect->verticalNormalizedPosition(), c.position, 1e-4);
    Close();
  }
}

TEST_F(DailyRewardsTest, TheTestPanelMovesTheClockAndRemovesItsOwnKeys) {
  Open(true);
  ASSERT_TRUE(Shown("Window/PanelDebug"));
  Claim();
  // One hour is too little for the next day; with the day added below the clock is 25 hours ahead,
  // and day 2 is due.
  Click("Window/PanelDebug/AdvanceHour");
  EXPECT_FALSE(ClaimShown());
  Click("Window/PanelDebug/AdvanceDay");
  EXPECT_TRUE(ClaimShown());
  EXPECT_EQ(rewards->availableReward, 2);
  Claim();
  // The offset is stored in hours: 1 + 24.
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kDebugTime, -1), 25);
  EXPECT_EQ(PlayerPrefs::GetInt(PrefKeys::kLastReward, -1), 2);

  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 42);
  Click("Window/PanelDebug/Reset");
  for (const char* key : {PrefKeys::kLastReward, PrefKeys::kLastRewardTime, PrefKeys::kDebugTime})
    EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
  EXPECT_EQ(Coins(), 42) << "only its own keys";
  // The window takes up the emptied store in its next frame, where day 1 is due again.
  Engine::RunFrames(1);
  EXPECT_TRUE(ClaimShown());
  EXPECT_EQ(rewards->availableReward, 1);
}

TEST_F(DailyRewardsTest, TheStoredTestOffsetMovesTheClockOfTheNextLaunch) {
  // Claimed this very moment, so only the stored offset of 30 hours can make day 2 due.
  ClaimedBefore(1, 0);
  PlayerPrefs::SetInt(PrefKeys::kDebugTime, 30);
  Open();
  EXPECT_EQ(rewards->availableReward, 2);
}

TEST_F(DailyRewardsTest, AnotherCycleRemovesItselfWhileTheFirstLives) {
  Ref<GameObject> first = CreateGameObject("First");
  Ref<DailyRewards> kept = first->AddComponent<DailyRewards>();
  Ref<GameObject> second = CreateGameObject("Second");
  second->AddComponent<DailyRewards>();
  EXPECT_TRUE(kept.live());
  EXPECT_TRUE(first->scene()->persistent);
  // No frame runs in between, so the second object must already be gone when AddComponent returns.
  EXPECT_FALSE(second.live());
}

// Builds a cell by hand instead of loading the window, so the text and image references that a
// prefab would hold are set here. It does not use the fixture and therefore starts and shuts down
// the engine itself.
TEST(DailyRewardUITest, TheCellShowsTheAmountTheNameAndWhetherItIsLockedOrClaimed) {
  Log::SetEcho(false);
  EngineConfig config;
  config.assetsRoot = QL_SOURCE_ASSETS;
  config.bootPrefab = "";
  Engine::Init(config);
  Ref<GameObject> cellObject = CreateGameObject("Cell");
  auto cell = cellObject->AddComponent<DailyRewardUI>();
  cell->textDay = CreateGameObject("Day", cellObject.get())->AddComponent<Text>();
  cell->textReward = CreateGameObject("Amount", cellObject.get())->AddComponent<Text>();
  Ref<GameObject> overlay = CreateGameObject("Overlay", cellObject.get());
  overlay->AddComponent<RectTransform>();
  cell->imageRewardBackground = overlay->AddComponent<Image>();
  std::string error;
  cell->ImageLock = assets::Load<Sprite>("sprites/daily_lock.png", error);
  cell->ImageClaim = assets::Load<Sprite>("sprites/daily_claimed.png", error);

  struct Case {
    int amount;
    const char* unit;
    bool showName;
    // The amount comes first and the name follows only if it is to be shown. An amount of 0 leaves
    // the name alone, as for a prize that is not coins.
    const char* text;
  } texts[] = {{150, "Coins", true, "150 Coins"}, {150, "Coins", false, "150"}, {0, "Quad bike", true, "Quad bike"}};
  for (const Case& c : texts) {
    cell->day = 4;
    cell->reward = Reward{c.unit, c.amount, nullptr};
    cell->showRewardName = c.showName;
    cell->Initialize();
    EXPECT_EQ(cell->textDay->text, "Day 4");
    EXPECT_EQ(cell->textReward->text, c.text);
  }

  // One overlay serves both pictures: the lock for a day not yet reached and the claimed mark
  // after the claim. On the day that is due it is hidden.
  cell->state = DailyRewardState::UNCLAIMED_UNAVAILABLE;
  cell->Refresh();
  EXPECT_TRUE(overlay->activeSelf());
  EXPECT_EQ(cell->imageRewardBackground->sprite, cell->ImageLock);
  EXPECT_EQ(overlay->GetComponent<RectTransform>()->sizeDelta, glm::vec2(64, 64)) << "the lock at its own size";
  cell->state = DailyRewardState::CLAIMED;
  cell->Refresh();
  EXPECT_TRUE(overlay->activeSelf());
  EXPECT_EQ(cell->imageRewardBackground->sprite, cell->ImageClaim);
  cell->state = DailyRewardState::UNCLAIMED_AVAILABLE;
  cell->Refresh();
  EXPECT_FALSE(overlay->activeSelf());
  Engine::Shutdown();
  Log::SetEcho(true);
}

}  // namespace
