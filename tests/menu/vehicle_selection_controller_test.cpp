// The showroom: showing each vehicle, the arrows, buying and choosing, back, and the orbit.
#include "menu/vehicle_selection_controller.h"

#include <array>
#include <limits>

#include "menu_fixture.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/render.h"
#include "platform/time.h"

using namespace ql;
using menutest::MenuTest;

namespace {

const char* const kShowroom = "/Canvas/Showroom";

std::string Part(const char* name) { return std::string(kShowroom) + "/" + name; }

}  // namespace

class ShowroomTest : public MenuTest {
 protected:
  // Through the mode screen's card of `mode` (0 City, 2 Taxi), as the player gets here.
  void OpenShowroom(const char* card = "CityCard") {
    OpenMenuAsReturningPlayer();
    ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
    ASSERT_TRUE(Press(std::string("/Canvas/ModeScreen/") + card));
    Engine::RunFrames(1);
    // Fetched again on each opening, because a test that opens the menu several times would
    // otherwise keep a pointer into the previous one.
    showroom = &Get<VehicleSelectionController>(kShowroom);
  }
  // Counts the lit part of a bar: children whose name starts with "Segment" and whose own flag is
  // active. Other children of the bar are ignored.
  static int Segments(const char* bar) {
    GameObject& b = At(Part("Stats/") + bar);
    int n = 0;
    for (size_t i = 0; i < b.childCount(); ++i) n += b.childPtr(i)->name.starts_with("Segment") && b.childPtr(i)->activeSelf();
    return n;
  }
  // Gives the number of the one visible model, 0 for none, or -1 for more than one. With models 2
  // and 5 active, shown goes from 0 to 2 to -1, and it stays -1 however many follow.
  static int ModelShown() {
    int shown = 0;
    for (int n = 1; n <= 6; ++n)
      if (ActiveSelf("/Garage/Vehicles/taxi_" + std::to_string(n))) shown = shown ? -1 : n;
    return shown;
  }
  // The select button is visible exactly when the buy button, lock and price are not. A mixed
  // state is reported here, so callers need to check only the returned flag.
  static bool OwnedDisplay() {
    const bool owned = ActiveSelf(Part("SelectButton"));
    EXPECT_NE(owned, ActiveSelf(Part("BuyButton")));
    EXPECT_NE(owned, ActiveSelf(Part("LockIcon")));
    EXPECT_NE(owned, ActiveSelf(Part("Price")));
    return owned;
  }
  static bool Playing(const char* source) { return Get<AudioSource>(source).isPlaying(); }

  VehicleSelectionController* showroom = nullptr;
};

TEST_F(ShowroomTest, AfterTheFirstRunVehicleOneShowsOwnedWithItsFiguresAndTheShowroomMusic) {
  // Uses OpenMenu rather than OpenShowroom, which would enter as a returning player and skip the
  // first run under test.
  OpenMenu();
  ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
  ASSERT_TRUE(Press("/Canvas/ModeScreen/CityCard"));
  Engine::RunFrames(1);
  EXPECT_EQ(ModelShown(), 1);
  EXPECT_TRUE(OwnedDisplay());
  // The price text is filled in even though the price itself is hidden for an owned vehicle, as
  // OwnedDisplay has just checked.
  EXPECT_EQ(TextOf(Part("Price/Amount")), "0");
  EXPECT_EQ(TextOf(Part("StrengthText")), "Strength: 5");
  EXPECT_EQ(TextOf(Part("Coins/Balance")), "100");
  EXPECT_FALSE(ActiveSelf(Part("LeftArrow")));
  EXPECT_TRUE(ActiveSelf(Part("RightArrow")));
  // Comparing arrays checks all four bars in one expectation. The outer parentheses keep the
  // commas from splitting the macro's arguments.
  EXPECT_EQ((std::array{Segments("Acceleration"), Segments("Controls"), Segments("Strength"), Segments("Fuel")}),
            (std::array{4, 3, 5, 4}));
  EXPECT_TRUE(Playing("/MenuSounds/SelectionMusic"));
  EXPECT_FALSE(Shown("/MenuSounds/MainMenuMusic"));
  EXPECT_FALSE(Shown("/Canvas/MainMenu"));
}

TEST_F(ShowroomTest, TheArrowsStepThroughAllSixAndHideAtEitherEnd) {
  // Vehicle 5 is owned in advance, so the owned display has to switch on between two locked
  // vehicles and off again at 6.
  PlayerPrefs::SetInt("Taxi5Unlocked", 1);
  OpenShowroom();
  const struct {
    int vehicle;
    const char* price;
    const char* strength;
    bool owned;
    // In the order acceleration, controls, strength, fuel. The strength bar and the strength text
    // are separate figures: vehicle 4 lights 11 segments but reads 12.
    std::array<int, 4> bars;
  } shown[] = {
      {2, "40000", "Strength: 7", false, {4, 6, 7, 8}},    {3, "100000", "Strength: 10", false, {11, 9, 10, 9}},
      {4, "160000", "Strength: 12", false, {10, 12, 11, 11}}, {5, "360000", "Strength: 5", true, {13, 13, 13, 12}},
      {6, "750000", "Strength: 5", false, {11, 14, 12, 14}},
  };
  for (const auto& s : shown) {
    SCOPED_TRACE(s.vehicle);
    ASSERT_TRUE(Press(Part("RightArrow")));
    EXPECT_EQ(showroom->mainCar, s.vehicle);
    EXPECT_EQ(ModelShown(), s.vehicle);
    EXPECT_EQ(TextOf(Part("Price/Amount")), s.price);
    EXPECT_EQ(TextOf(Part("StrengthText")), s.strength);
    EXPECT_EQ(OwnedDisplay(), s.owned);
    EXPECT_EQ((std::array{Segments("Acceleration"), Segments("Controls"), Segments("Strength"), Segments("Fuel")}),
              s.bars);
    EXPECT_TRUE(ActiveSelf(Part("LeftArrow")));
    EXPECT_EQ(ActiveSelf(Part("RightArrow")), s.vehicle < 6);
    // Moving right stays silent, even on reaching vehicle 2. The way back below expects the sound
    // there.
    EXPECT_FALSE(Playing("/MenuSounds/TrailBike"));
  }
  showroom->RightButtonClicked();  // past the end, from a script: nothing happens
  EXPECT_EQ(showroom->mainCar, 6);

  for (int to = 5; to >= 1; --to) {
    SCOPED_TRACE(to);
    ASSERT_TRUE(Press(Part("LeftArrow")));
    EXPECT_EQ(ModelShown(), to);
    EXPECT_EQ(ActiveSelf(Part("LeftArrow")), to > 1);
    EXPECT_TRUE(ActiveSelf(Part("RightArrow")));
    EXPECT_EQ(Playing("/MenuSounds/TrailBike"), to == 2) << "only arriving at vehicle 2 from the right";
    // Stopped by hand, or the sound begun at vehicle 2 could still be playing when vehicle 1 is
    // checked.
    Get<AudioSource>("/MenuSounds/TrailBike").Stop();
  }
  // The left arrow is hidden at vehicle 1, so the handler is called directly. It must leave
  // mainCar at 1 and not step to 0.
  showroom->LeftButtonClicked();
  EXPECT_EQ(showroom->mainCar, 1);
}

TEST_F(ShowroomTest, TheStoredVehicleOpensTheShowroomAndAnOutOfRangeOneIsBroughtIntoRange) {
  const struct {
    int stored;
    int shown;
  } cases[] = {{6, 6}, {3, 3}, {0, 1}, {99, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, c.stored);
    OpenShowroom();
    EXPECT_EQ(showroom->mainCar, c.shown);
    EXPECT_EQ(ModelShown(), c.shown);
    EXPECT_EQ(ActiveSelf(Part("LeftArrow")), c.shown > 1);
    EXPECT_EQ(ActiveSelf(Part("RightArrow")), c.shown < 6);
    // The correction is logged only when the value had to change: 0 becomes 1 and 99 becomes 6,
    // while 3 and 6 pass without a message.
    EXPECT_EQ(Log::Contains("stored vehicle"), c.stored != c.shown);
    // Without this the message logged for 0 would also satisfy the check for 99.
    Log::Clear();
  }
}

TEST_F(ShowroomTest, BuyingWithoutEnoughCoinsShowsTheMessageForTwoSecondsAndChangesNothing) {
  OpenShowroom();
  ASSERT_TRUE(Press(Part("RightArrow")));
  // Vehicle 2 costs 40000 and the balance is 100.
  ASSERT_TRUE(Press(Part("BuyButton")));
  EXPECT_TRUE(Shown(Part("InfoDialog")));
  EXPECT_EQ(TextOf(Part("InfoDialog/Message")), "Opps! You don't have enough coins. Play the game to earn some extra.");
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 100);
  EXPECT_EQ(Pref("Taxi2Unlocked"), 0);
  // Vehicle 2 is still on display, but a refused purchase does not make it the current one.
  EXPECT_EQ(Pref(PrefKeys::kCurrentTaxi), 1);
  EXPECT_TRUE(Shown(kShowroom));
  EXPECT_FALSE(OwnedDisplay());
  // The two checks fall at 1.9 and 2.1 seconds, either side of the two the message lasts.
  RunSeconds(1.9);
  EXPECT_TRUE(Shown(Part("InfoDialog")));
  RunSeconds(0.2);
  EXPECT_FALSE(Shown(Part("InfoDialog")));
}

TEST_F(ShowroomTest, BuyingPaysTheStoreOwnsTheVehicleAndOpensTheModesGrid) {
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 150000);
  // The card decides where a purchase leads: entered through the taxi mode, the showroom goes on
  // to that mode's level grid.
  OpenShowroom("TaxiCard");
  ASSERT_TRUE(Press(Part("RightArrow")));
  ASSERT_TRUE(Press(Part("RightArrow")));
  ASSERT_TRUE(Press(Part("BuyButton")));
  // Vehicle 3 costs 100000, so 150000 leaves 50000. The same press also marks it owned and makes
  // it the current one.
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 50000);
  EXPECT_EQ(Pref("Taxi3Unlocked"), 1);
  EXPECT_EQ(Pref(PrefKeys::kCurrentTaxi), 3);
  EXPECT_TRUE(Shown("/Canvas/TaxiLevels"));
  EXPECT_FALSE(Shown(kShowroom));
  EXPECT_FALSE(Shown("/Garage"));

  // Going back from the grid reopens the showroom, which must now show vehicle 3 as owned and the
  // reduced balance.
  ASSERT_TRUE(Press("/Canvas/TaxiLevels/BackButton"));
  EXPECT_EQ(ModelShown(), 3);
  EXPECT_TRUE(OwnedDisplay());
  EXPECT_EQ(TextOf(Part("Coins/Balance")), "50000");
}

TEST_F(ShowroomTest, ReopeningShowsTheVehicleLastDisplayedNotTheStoredOne) {
  OpenShowroom();
  // Two steps put vehicle 3 on display without buying or choosing it, so the stored vehicle
  // remains 1.
  ASSERT_TRUE(Press(Part("RightArrow")));
  ASSERT_TRUE(Press(Part("RightArrow")));
  // Opening the menu may already have requested adverts, so the count is taken here and only the
  // one request made by going back is checked.
  const int requests = ads::Local().counters().interstitialLoadRequests;
  ASSERT_TRUE(Press(Part("BackButton")));
  EXPECT_TRUE(Shown("/Canvas/MainMenu"));
  EXPECT_FALSE(Shown(kShowroom));
  EXPECT_FALSE(Shown("/Garage"));
  EXPECT_TRUE(Playing("/MenuSounds/MainMenuMusic"));
  EXPECT_FALSE(Shown("/MenuSounds/SelectionMusic"));
  EXPECT_EQ(ads::Local().counters().interstitialLoadRequests, requests + 1);

  ASSERT_TRUE(Press("/Canvas/MainMenu/PlayButton"));
  ASSERT_TRUE(Press("/Canvas/ModeScreen/CityCard"));
  EXPECT_EQ(ModelShown(), 3);
  EXPECT_EQ(Pref(PrefKeys::kCurrentTaxi), 1);
  EXPECT_TRUE(Playing("/MenuSounds/MainMenuMusic")) << "later openings leave the music as it is";
}

TEST_F(ShowroomTest, AVideoRewardAddsFiftyCoinsAndNamesTheCurrentLevel) {
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevel, 7);
  OpenShowroom();
  showroom->RewardedVideoComplete();
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), 150);
  EXPECT_EQ(TextOf(Part("Coins/Balance")), "150");
  // The reward's event is the last one sent, so events logged on the way into the showroom do not
  // matter.
  const AnalyticsEvent& e = analytics::SentSinceLaunch().back();
  EXPECT_EQ(e.name, "Video_Reward_for_Coins_Level_No_7");
  EXPECT_EQ(std::get<std::string>(e.params.at("RewardedVideoComplete")), "Reward");
}

TEST_F(ShowroomTest, CoinSumsStopAtTheIntegerEdge) {
  // Adding 50 would pass the largest int by 40, and signed overflow is undefined in C++. The sum
  // has to stop at the maximum instead.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, std::numeric_limits<int>::max() - 10);
  OpenShowroom();
  showroom->RewardedVideoComplete();
  EXPECT_EQ(Pref(PrefKeys::kMyCoins), std::numeric_limits<int>::max());
}

TEST_F(ShowroomTest, TheRigOrbitsSlowlyAndAOneFingerDragSpinsItAndZoomsIn) {
  OpenShowroom();
  GameObject& rig = At("/CameraRig");
  Camera& camera = Get<Camera>("/CameraRig/Main Camera");
  // A pitch other than zero lets the later check tell a kept pitch from one that was reset.
  rig.transform().SetEulerAngles({10.0f, 0.0f, 0.0f});
  // Three seconds give the spin speed time to settle at its idle value of 0.05.
  RunSeconds(3.0);
  EXPECT_NEAR(showroom->x, 0.05f, 0.001f);
  EXPECT_NEAR(camera.fieldOfView, 60.0f, 0.01f);
  const float idleYaw = rig.transform().eulerAngles().y;
  EXPECT_GT(idleYaw, 2.0f);

  float finger = 100.0f;
  for (int frame = 0; frame < 120; ++frame) {
    finger += 30.0f;  // far faster than the clamp lets through
    // The same finger id is used throughout, with Began on the first frame and Moved afterwards,
    // so the frames form one drag. The height stays at 300, which makes it purely horizontal.
    Device::SetTouches({Touch{1, {finger, 300.0f}, frame ? TouchPhase::Moved : TouchPhase::Began}});
    Engine::RunFrames(1);
  }
  EXPECT_NEAR(showroom->x, 10.0f, 0.1f) << "2 units a frame at speed 5";
  // The field of view closes in from 60 towards 50 during the two seconds of dragging, and must
  // come near 50 without passing it.
  EXPECT_LT(camera.fieldOfView, 52.0f);
  EXPECT_GE(camera.fieldOfView, 50.0f);
  EXPECT_NEAR(rig.transform().eulerAngles().x, 10.0f, 0.01f) << "the pitch stays";

  Device::SetTouches({});
  RunSeconds(3.0);
  // With the finger lifted the spin falls from 10 back to the idle 0.05. The tolerance is wider
  // than before to allow for what remains of the drag.
  EXPECT_NEAR(showroom->x, 0.05f, 0.01f);
  EXPECT_GT(camera.fieldOfView, 55.0f);
}
