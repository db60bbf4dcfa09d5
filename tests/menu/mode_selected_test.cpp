// The mode screen, its Stunt lock and late back button, and the off-road popup.
#include "menu/mode_selected.h"

#include <optional>

#include "menu_fixture.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/time.h"

using namespace ql;
using menutest::MenuTest;

namespace {

const char* const kModeScreen = "/Canvas/ModeScreen";
const char* const kStuntLock = "/Canvas/ModeScreen/StuntCard/Lock";

struct LastEvent {
  std::string name;
  std::string action;
  std::string label;
};
// Takes the newest event and reads its first parameter other than "value": the key becomes the
// action and the text the label, as in CityMode and ModeSelection. At least one event must have
// been sent, and that parameter must hold a string, or std::get throws.
LastEvent Last() {
  const AnalyticsEvent& e = analytics::SentSinceLaunch().back();
  for (const auto& [k, v] : e.params)
    if (k != "value") return {e.name, k, std::get<std::string>(v)};
  return {e.name, "", ""};
}

}  // namespace

class ModeScreenTest : public MenuTest {
 protected:
  // The one-second and two-second waits tested below run from this press of Play.
  void OpenModeScreen() {
    OpenMenuAsReturningPlayer();
    ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
  }
  static bool StuntCardClickable() { return Get<Button>("/Canvas/ModeScreen/StuntCard").IsClickable(); }
};

TEST_F(ModeScreenTest, TheStuntCardOpensOneRealSecondAfterTheScreenOnceFourCityLevelsAreUnlocked) {
  const struct {
    // An absent count is filled with the default 1 by the returning-player helper, so that row
    // ends up like the one with 1. Three and four sit on either side of the threshold.
    std::optional<int> unlocked;
    bool opens;
  } cases[] = {{std::nullopt, false}, {1, false}, {3, false}, {4, true}, {9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unlocked ? std::to_string(*c.unlocked) : "absent");
    PlayerPrefs::DeleteAll();
    if (c.unlocked) PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, *c.unlocked);
    OpenModeScreen();
    Time::SetTimeScale(0.0f);  // a pause would hold a scaled wait for ever
    // This is 54 frames, and 12 more follow, so the checks stand on both sides of the 60th frame.
    RunSeconds(0.9);
    EXPECT_TRUE(ActiveSelf(kStuntLock));
    EXPECT_FALSE(StuntCardClickable());
    RunSeconds(0.2);
    EXPECT_EQ(ActiveSelf(kStuntLock), !c.opens);
    EXPECT_EQ(StuntCardClickable(), c.opens);
    EXPECT_EQ(Get<Animation>(kStuntLock).enabled(), c.opens) << "the overlay's animation starts with the unlock";
    Time::SetTimeScale(1.0f);
  }
}

TEST_F(ModeScreenTest, TheStuntUnlockWaitsForTheScreenToStayOpen) {
  PlayerPrefs::SetInt(PrefKeys::kLevelUnlocked, 4);
  OpenModeScreen();
  RunSeconds(0.5);
  ASSERT_TRUE(Press("/Canvas/ModeScreen/OffRoadCard"));
  // Together with the first half second this makes 1.5 seconds since the opening, so a wait that
  // went on behind the popup would have unlocked the card by now.
  RunSeconds(1.0);
  EXPECT_TRUE(ActiveSelf(kStuntLock)) << "closed before its second: still locked";
  ASSERT_TRUE(Press("/Canvas/OffRoadPopup/BackButton"));
  RunSeconds(1.1);
  EXPECT_FALSE(ActiveSelf(kStuntLock));
  EXPECT_TRUE(StuntCardClickable());
}

TEST_F(ModeScreenTest, TheBackButtonShowsTwoSecondsAfterEachOpeningAndEveryCardHidesIt) {
  OpenModeScreen();
  const char* back = "/Canvas/ModeScreen/BackButton";
  RunSeconds(1.9);
  EXPECT_FALSE(ActiveSelf(back));
  RunSeconds(0.2);
  EXPECT_TRUE(Shown(back));
  ASSERT_TRUE(Press(back));
  EXPECT_TRUE(Shown("/Canvas/MainMenu"));
  EXPECT_FALSE(Shown(kModeScreen));
  // Shown would be false anyway with the screen closed. ActiveSelf tells that the button itself
  // was switched off, so the next opening does not start with it visible.
  EXPECT_FALSE(ActiveSelf(back));

  ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
  RunSeconds(0.5);
  ASSERT_TRUE(Press("/Canvas/ModeScreen/CityCard"));
  EXPECT_FALSE(ActiveSelf(back)) << "hidden at once, before it had appeared";
}

TEST_F(ModeScreenTest, EachCardStoresItsModeOpensTheShowroomAndSendsItsEvent) {
  // Stunt, mode 1, has no row: with the default count of 1 its card is locked.
  const struct {
    const char* card;
    int mode;
    LastEvent event;
  } cases[] = {
      {"/Canvas/ModeScreen/CityCard", 0, {"City_Mode_Clicked", "CityMode", "ModeSelection"}},
      {"/Canvas/ModeScreen/TaxiCard", 2, {"Taxi_Mode_Clicked", "TaxiMode", "ModeSelection"}},
      {"/Canvas/OffRoadPopup/SurvivalCard", 3, {"Suvival Mission Click", "SuvivalMode", "ModeSelection"}},
      {"/Canvas/OffRoadPopup/TimeAttackCard", 4, {"Time Attack Mission Click", "TimeAttackMode", "ModeSelection"}},
      {"/Canvas/OffRoadPopup/LoopCountCard", 5, {"LoopCount Mission Click", "LoopCountMode", "ModeSelection"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    PlayerPrefs::DeleteAll();
    // Mode 1 is no row's result, so a card that stored nothing would be caught.
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, 1);
    OpenModeScreen();
    // Press refuses a hidden button, so the popup's cards can be pressed only after the off-road
    // card has opened it.
    if (std::string_view(c.card).starts_with("/Canvas/OffRoadPopup")) {
      ASSERT_TRUE(Press("/Canvas/ModeScreen/OffRoadCard"));
      EXPECT_EQ(Last().name, "OfflineMode");
      EXPECT_EQ(Pref(PrefKeys::kModeSelection), 1) << "the off-road card itself picks no mode";
      EXPECT_TRUE(Shown("/Canvas/OffRoadPopup"));
      EXPECT_FALSE(Shown(kModeScreen));
    }
    ASSERT_TRUE(Press(c.card));
    EXPECT_EQ(Pref(PrefKeys::kModeSelection), c.mode);
    EXPECT_TRUE(Shown("/Canvas/Showroom"));
    EXPECT_TRUE(Shown("/Garage"));
    EXPECT_FALSE(Shown(kModeScreen));
    EXPECT_FALSE(Shown("/Canvas/OffRoadPopup"));
    const LastEvent e = Last();
    EXPECT_EQ(e.name, c.event.name);
    EXPECT_EQ(e.action, c.event.action);
    EXPECT_EQ(e.label, c.event.label);
  }
}

TEST_F(ModeScreenTest, BackingOutOfTheOffRoadPopupKeepsTheModeAndReopensTheModeScreen) {
  // Mode 2 is not one of those the popup offers (3, 4 and 5), so an unwanted write would show.
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 2);
  OpenModeScreen();
  ASSERT_TRUE(Press("/Canvas/ModeScreen/OffRoadCard"));
  ASSERT_TRUE(Press("/Canvas/OffRoadPopup/BackButton"));
  EXPECT_TRUE(Shown(kModeScreen));
  EXPECT_FALSE(Shown("/Canvas/OffRoadPopup"));
  EXPECT_EQ(Pref(PrefKeys::kModeSelection), 2);
}

TEST_F(ModeScreenTest, TheHintShowsForThreeRealSeconds) {
  OpenModeScreen();
  Time::SetTimeScale(0.0f);
  ASSERT_TRUE(Press("/Canvas/ModeScreen/HintButton"));
  EXPECT_TRUE(Shown("/Canvas/ModeScreen/InfoText"));
  // This is 174 frames, and 12 more follow, around the 180 of three seconds. With the scale at 0 a
  // wait on game time would not end.
  RunSeconds(2.9);
  EXPECT_TRUE(Shown("/Canvas/ModeScreen/InfoText"));
  RunSeconds(0.2);
  EXPECT_FALSE(Shown("/Canvas/ModeScreen/InfoText"));
  Time::SetTimeScale(1.0f);
}

TEST_F(ModeScreenTest, TheLevelBackActionReturnsToTheShowroomRequestsAnAdvertAndClearsTheFlag) {
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 4);
  OpenModeScreen();
  ASSERT_TRUE(Press("/Canvas/ModeScreen/OffRoadCard"));
  ASSERT_TRUE(Press("/Canvas/OffRoadPopup/TimeAttackCard"));
  Engine::RunFrames(1);
  // The select button opens the grid of the stored mode, here 4, which is TimeAttackLevels.
  ASSERT_TRUE(Press("/Canvas/Showroom/SelectButton"));
  ASSERT_TRUE(Shown("/Canvas/TimeAttackLevels"));
  // Counted after the grid is open, so that only the back action's request is measured. The flag
  // is raised just before the press to give that action something to clear.
  const int requests = ads::Local().counters().interstitialLoadRequests;
  Ads().levelvalue = 1;
  ASSERT_TRUE(Press("/Canvas/TimeAttackLevels/BackButton"));
  EXPECT_TRUE(Shown("/Canvas/Showroom"));
  EXPECT_TRUE(Shown("/Garage"));
  EXPECT_FALSE(Shown("/Canvas/TimeAttackLevels"));
  EXPECT_FALSE(Shown("/Canvas/MainMenu"));
  EXPECT_EQ(ads::Local().counters().interstitialLoadRequests, requests + 1);
  EXPECT_EQ(Ads().levelvalue, 0);
}
