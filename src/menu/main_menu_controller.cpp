/*
 * Brings up the main menu and routes its buttons to other screens, the ads gateway and web pages.
 * On start it takes over the shared handle and the coin listener, hands over to a level grid if
 * one was requested, fills the coin label and seeds an empty store. The listener and the handle
 * work as a pair: a new balance arrives through a static callback, which finds the current menu by
 * the handle. Screens change by showing one object and hiding another.
 */
#include "menu/main_menu_controller.h"

#include "ads/ads_controller.h"
#include "core/game_constants.h"
#include "core/pref_keys.h"
#include "menu/front_end.h"
#include "menu/mode_selected.h"
#include "platform/device.h"
#include "platform/launch_reset.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

using namespace ql;

Ref<MainMenuController> MainMenuController::mmh;

// The size is part of the type: one entry too many does not compile, but one too few leaves a null
// key at the end, which WriteFirstRunDefaults would pass to the store. The kIsFirstTimeUser entry
// carries the 1 that keeps Start from writing the table again.
const std::array<MainMenuController::Default, 18> MainMenuController::kFirstRunDefaults = {{
    {PrefKeys::kCurrentTaxi, 1},
    {"Taxi1Unlocked", 1},
    {"Taxi2Unlocked", 0},
    {"Taxi3Unlocked", 0},
    {"Taxi4Unlocked", 0},
    {"Taxi1Strength", 5},
    {"Taxi2Strength", 7},
    {"Taxi3Strength", 10},
    {"Taxi4Strength", 12},
    {PrefKeys::kMyCoins, 100},
    {PrefKeys::kIsFirstTimeUser, 1},
    {PrefKeys::kCurrentLevel, 1},
    {PrefKeys::kCurrentLevelChallenge, 1},
    {PrefKeys::kLevelUnlocked, 1},
    {PrefKeys::kTaxiUnlocked, 1},
    {PrefKeys::kTimeattackUnlocked, 1},
    {PrefKeys::kLoopcountUnlocked, 1},
    {PrefKeys::kLevelUnlockedChallenge, 1},
}};

QL_REGISTER_COMPONENT(MainMenuController) {
  t.Field("ModeSelectionCanvas", &MainMenuController::ModeSelectionCanvas);
  t.Field("SettingScreen", &MainMenuController::SettingScreen);
  t.Field("DailyRewardPanel", &MainMenuController::DailyRewardPanel);
  t.Field("mmmyCoinsTxt", &MainMenuController::mmmyCoinsTxt);
  t.Field("buttonSound", &MainMenuController::buttonSound);
  t.Field("timeTrialObject", &MainMenuController::timeTrialObject);
  t.Field("offroadmission", &MainMenuController::offroadmission);
  t.Field("once", &MainMenuController::once);

  t.Method("PlayButtonClicked", &MainMenuController::PlayButtonClicked);
  t.Method("SettingButtonClicked", &MainMenuController::SettingButtonClicked);
  t.Method("CloseSettings", &MainMenuController::CloseSettings);
  t.Method("DailyReward", &MainMenuController::DailyReward);
  t.Method("RewardVideo", &MainMenuController::RewardVideo);
  t.Method("TimeTrialMode", &MainMenuController::TimeTrialMode);
  t.Method("RateUsButtonClicked", &MainMenuController::RateUsButtonClicked);
  t.Method("PolicyButton", &MainMenuController::PolicyButton);
  t.Method("FbButton", &MainMenuController::FbButton);
  t.Method("UtubeButton", &MainMenuController::UtubeButton);
  t.Method("MoreGames", &MainMenuController::MoreGames);
}

namespace {

// A new launch forgets the last run's menu.
[[maybe_unused]] const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] { MainMenuController::mmh = {}; });

// The addresses are build settings; Device::OpenURL refuses anything but https.
void OpenPage(const std::string& url, const char* what) {
  if (url.empty()) {
    Log::Warning(Str("main menu: no ", what, " address in the settings; nothing opened"));
    return;
  }
  Device::OpenURL(url);
}

}  // namespace

void MainMenuController::Awake() {
  frontend::CheckRequired(*this, {{"ModeSelectionCanvas", ModeSelectionCanvas.live()}, {"mmmyCoinsTxt", mmmyCoinsTxt.live()}});
}

void MainMenuController::Start() {
  mmh = this;
  ListenForRewardedCoins();
  // Hiding the menu in here does not end Start, so the label and the defaults are handled on that
  // path too.
  ReturnToLevelGrid();
  // Runs before the defaults are written, so on an empty store the label shows the fallback of
  // 100, the same figure the table then stores. Change the two together.
  ShowCoins(PlayerPrefs::GetInt(PrefKeys::kMyCoins, kCoinsShownWhenAbsent));
  // An absent key reads as 0, so an empty store gets the table; the next start reads the 1 it
  // wrote and leaves the player's progress alone.
  if (PlayerPrefs::GetInt(PrefKeys::kIsFirstTimeUser, 0) == 0) WriteFirstRunDefaults();
  // Takes the same path as a press of Play, click sound and logged event included. The flag is
  // read here but not cleared.
  if (GameConstants::isNext) PlayButtonClicked();
}

// The ads gateway pays the menu's rewarded video and outlives this scene, so it reaches the
// label only through the handle, which is dead once the menu is gone.
void MainMenuController::ListenForRewardedCoins() {
  // Plain assignment replaces the listener of an earlier menu, so coming back to this scene does
  // not stack them.
  AdsController::rewardedBalanceChanged = [](int balance) {
    if (MainMenuController* menu = mmh.get()) menu->ShowCoins(balance);
  };
}

void MainMenuController::ReturnToLevelGrid() {
  if (!frontend::LevelGridRequested()) return;
  const Ref<ModeSelected> modes = ModeSelectionCanvas ? ModeSelectionCanvas->GetComponent<ModeSelected>() : nullptr;
  // Leaving here keeps the menu on screen and the level value untouched, since both change only
  // after the grid has been opened.
  if (!modes) {
    Log::Error("main menu: ModeSelectionCanvas carries no ModeSelected; cannot open the level grid");
    return;
  }
  frontend::OpenStoredModeLevelGrid(modes->levels);
  gameObject().SetActive(false);
  frontend::SetLevelValue(0);
}

void MainMenuController::ShowCoins(int balance) {
  if (Text* t = mmmyCoinsTxt.get()) t->text = std::to_string(balance);
}

// All within this one call, so the store commits them together at the end of the frame: a
// crash never leaves a half-initialised player behind.
void MainMenuController::WriteFirstRunDefaults() {
  for (const Default& d : kFirstRunDefaults) PlayerPrefs::SetInt(d.key, d.value);
}

void MainMenuController::Update() {
  // A press at 0 s sets the latch, one at 1 s is ignored, and one after the 2 s wait counts as
  // new.
  if (Device::backKeyDown() && !once) {
    once = true;
    StartCoroutine(ReleaseBackKey());
  }
}

// The front end has no way out by the back key; the latch only keeps one press from repeating.
Routine MainMenuController::ReleaseBackKey() {
  co_await WaitSeconds{kBackKeyLatchSeconds};
  once = false;
}

void MainMenuController::Click() { frontend::Click(buttonSound); }

void MainMenuController::PlayButtonClicked() {
  Click();
  frontend::SetShown(ModeSelectionCanvas, true);
  frontend::LogEvent("Play_Button_Clicked", "PlayButtonClicked", "Button");
  gameObject().SetActive(false);
}

// The menu stays active behind the settings, so CloseSettings only has to hide that screen again.
void MainMenuController::SettingButtonClicked() {
  Click();
  frontend::SetShown(SettingScreen, true);
}

void MainMenuController::CloseSettings() {
  Click();
  frontend::SetShown(SettingScreen, false);
}

void MainMenuController::DailyReward() { frontend::SetShown(DailyRewardPanel, true); }

// Only asks for the video; a changed balance reaches the label later, through the listener set in
// Start.
void MainMenuController::RewardVideo() {
  if (AdsController* ads = frontend::Ads()) ads->Show_R();
}

void MainMenuController::TimeTrialMode() {
  frontend::SetShown(timeTrialObject, true);
  frontend::SetShown(offroadmission, false);
}

void MainMenuController::RateUsButtonClicked() {
  Click();
  // The event below is logged even when no address is set and nothing opens.
  OpenPage(settings::Current().storeUrl, "store page");
  frontend::LogEvent("Rate_Button_Clicked", "RateUsButtonClicked", "Button");
}

void MainMenuController::PolicyButton() {
  Click();
  OpenPage(settings::Current().privacyUrl, "privacy policy");
  frontend::LogEvent("Privacy_Policy_Button_Clicked", "PolicyButton", "Button");
}

void MainMenuController::FbButton() {
  Click();
  OpenPage(settings::Current().socialUrl, "social page");
}

void MainMenuController::UtubeButton() {
  Click();
  OpenPage(settings::Current().videoUrl, "video channel");
}

void MainMenuController::MoreGames() {
  Click();
  OpenPage(settings::Current().developerUrl, "developer page");
  frontend::LogEvent("More_Games_Button_Clicked", "MoreGames", "Button");
}
