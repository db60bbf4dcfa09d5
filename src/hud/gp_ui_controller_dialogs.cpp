// The end of a level: the level-complete dialog with the progress and rewards it writes, the
// level-failed and pause dialogs, and the three ways out (next level, restart, main menu).
#include <algorithm>
#include <cstdint>

#include "ads/ads_controller.h"
#include "core/game_constants.h"
#include "core/game_delegates.h"
#include "core/sound_delegate.h"
#include "hud/coin_math.h"
#include "hud/gp_ui_controller.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

constexpr float kFrozen = 0.001f;
constexpr char kMainMenuScene[] = "MainMenu";

// Analytics names of a finished level, per mode. Stunt completion reports under its unlock key,
// while its failure reports under its level key.
const char* CompletedEventName(GameMode mode) {
  switch (mode) {
    case GameMode::City: return "User_Completed_LevelNo_CurrentLevel";
    case GameMode::Stunt: return "User_Completed_LevelNo_LevelUnlocked_Challenge";
    case GameMode::Taxi: return "User_Completed_LevelNo_CurrentLevel_Taxi";
    case GameMode::Survival: return "User_Completed_LevelNo_CurrentLevel_Suvival";
    case GameMode::TimeAttack: return "User_Completed_LevelNo_CurrentLevel_TimeAttack";
    case GameMode::LoopCount: return "User_Completed_LevelNo_CurrentLevel_LoopCount";
  }
  return "";
}

const char* FailedEventName(GameMode mode) {
  switch (mode) {
    case GameMode::City: return "User_Completed_LevelNo_CurrentLevel";
    case GameMode::Stunt: return "User_Completed_LevelNo_CurrentLevel_Challenge";
    case GameMode::Taxi: return "User_Completed_LevelNo_CurrentLevel_Taxi";
    case GameMode::Survival: return "User_Completed_LevelNo_CurrentLevel_Suvival";
    case GameMode::TimeAttack: return "User_Completed_LevelNo_CurrentLevel_TimeAttack";
    case GameMode::LoopCount: return "User_Completed_LevelNo_CurrentLevel_LoopCount";
  }
  return "";
}

// What a current-level key reads as when it has never been written, on the way to the next
// level: Taxi's is first written by the level grid, the others by the first run.
int NextLevelDefault(GameMode mode) { return mode == GameMode::Taxi ? 0 : 1; }

// The ads gateway survives scene loads; a scene started on its own may not have one.
AdsController* Ads() {
  AdsController* ads = AdsController::Instance.get();
  if (!ads) Log::Warning("GPUIController: no AdsController; the advert and analytics calls are skipped");
  return ads;
}

void LogEvent(const std::string& name, const char* action, const char* label) {
  if (auto* ads = Ads()) ads->LogEvent(name, action, label, 0);
}

void ShowInterstitial() {
  if (auto* ads = Ads()) ads->Show_I();
}

void SetLevelValue(int value) {
  if (auto* ads = Ads()) ads->levelvalue = value;
}

// Stores the level number `value`, then brings what is stored down to `cap`: the level keys never
// point past the last level of their mode. Levels start at 1; a stored number below that can only
// come from a damaged store, and is said so rather than written on.
void StoreCapped(const char* key, int value, int readDefault, int cap) {
  if (value < 1) {
    Log::Warning(Str("GPUIController: \"", key, "\" would become ", value, ", below the first level; storing 1"));
    value = 1;
  }
  PlayerPrefs::SetInt(key, value);
  if (PlayerPrefs::GetInt(key, readDefault) > cap) PlayerPrefs::SetInt(key, cap);
}

}  // namespace

// ---- Level complete ----------------------------------------------------------------------------

void GPUIController::StopGameplayMusic() {
  auto& sounds = *SoundDelegate::Instance();
  sounds.GamePlayNormalSound.Raise(false);
  sounds.GamePlayCriminalChaseSound.Raise(false);
  sounds.GamePlayPoliceChaseSound.Raise(false);
}

void GPUIController::ShowCompleteDialog() {
  levelComplete_ = true;
  StopGameplayMusic();
  GameDelegates::Instance()->StopTimerAnim.Raise();
  auto& sounds = *SoundDelegate::Instance();
  sounds.LevelSuccessSound.Raise(true);
  sounds.StopBikeSounds.Raise();
  const GameMode mode = StoredGameMode();
  LogEvent(CompletedEventName(mode), "ShowCompleteDialog", "LevelComplete");
  WriteUnlockedLevel(mode);
  hud::SetShown(levelCompleteDialog, true);
  ShowVideoOffers();
  PayModeReward(mode);
  ShowLevelEarnings();
  // Play goes on behind this dialog: the time scale stays as it is.
  hud::SetShown(gameControls, false);
}

// Net of everything the level paid and took, so far: the Taxi bonuses arrive after the dialog.
void GPUIController::ShowLevelEarnings() {
  if (!levelComplete_ || !levelEarningsText) return;
  const int64_t earned = static_cast<int64_t>(PlayerPrefs::GetInt(PrefKeys::kMyCoins, 1)) - coinsAtStart_;
  levelEarningsText->text = Str(earned >= 0 ? "+" : "", earned, " COINS");
}

void GPUIController::ShowVideoOffers() {
  hud::SetShown(videoFuelOffer, !isFuelVideo);
  hud::SetShown(videoTimeOffer, !isTimeVideo);
  hud::SetShown(videoDoubleOffer, !isDoubleRewardVideo);
}

// Replaced, not raised: replaying an earlier level lowers the unlock to that level + 1.
void GPUIController::WriteUnlockedLevel(GameMode mode) {
  const GameModeInfo& info = ModeInfo(mode);
  const int completed = PlayerPrefs::GetInt(info.currentLevelKey, 0);
  StoreCapped(info.unlockedLevelKey, coins::SaturatingAdd(completed, 1), 1, info.levels);
}

// City and Taxi earn their coins from the level itself.
void GPUIController::PayModeReward(GameMode mode) {
  if (mode == GameMode::Stunt) {
    const int level = PlayerPrefs::GetInt(PrefKeys::kCurrentLevelChallenge, 1);
    ManageCoinBar(coins::SaturatingAdd(coins::SaturatingMul(level, 1000), 3000));
  } else if (mode == GameMode::TimeAttack) {
    ManageCoinBar(Device::RandomRange(7500, 9000));
  } else if (mode == GameMode::LoopCount) {
    ManageCoinBar(Device::RandomRange(7500, 9000));
  } else if (mode == GameMode::Survival) {
    ManageCoinBar(Device::RandomRange(4500, 8000));
  }
}

// ---- Level failed and pause --------------------------------------------------------------------

// ---- Why a level failed -------------------------------------------------------------------------

std::string GPUIController::FailReasonText(const std::string& reason) {
  if (reason == "time") return "TIME IS UP";
  if (reason == "fuel") return "OUT OF FUEL";
  if (reason == "fell") return "YOU FELL OFF THE ROAD";
  if (reason == "water") return "YOU RODE INTO THE WATER";
  if (reason == "damage") return "YOUR QUAD IS WRECKED";
  if (reason == "busted") return "BUSTED: TOO MANY HITS";
  if (reason == "escaped") return "THE CRIMINAL GOT AWAY";
  return "";
}

void GPUIController::NoteFailReason(const std::string& reason) {
  if (levelComplete_ || !failReason_.empty()) return;
  failReason_ = reason;
}

void GPUIController::OnTimerOver(const std::string& reason) {
  if (reason == "busted") NoteFailReason("busted");
}

void GPUIController::OnCriminalEscaped() { NoteFailReason("escaped"); }

void GPUIController::ShowLevelFailDialog() {
  // The complete dialog is left only by a scene change: a fall or a crash after it is no failure.
  if (levelComplete_) return;
  StopGameplayMusic();
  auto& sounds = *SoundDelegate::Instance();
  sounds.LevelFailSound.Raise(true);
  sounds.StopBikeSounds.Raise();
  if (levelFailReasonText) levelFailReasonText->text = FailReasonText(failReason_);
  hud::SetShown(levelFailDialog, true);
  ShowVideoOffers();
  hud::SetShown(gameControls, false);
  manageTimeScale(kFrozen);
  LogEvent(FailedEventName(StoredGameMode()), "ShowLevelFailDialog", "LevelFail");
}

void GPUIController::ShowPauseDialog() {
  manageTimeScale(kFrozen);
  hud::SetShown(pauseDialog, true);
  SoundDelegate::Instance()->StopBikeSounds.Raise();
  LogEvent("Pause_Button_Clicked", "ShowPauseDialog", "ButtonClick");
}

void GPUIController::ResumeGame() {
  manageTimeScale(1.0f);
  hud::SetShown(pauseDialog, false);
  hud::SetShown(rateUsDialog, false);
  SoundDelegate::Instance()->StartBikeSounds.Raise();
  ShowInterstitial();
}

// ---- Ways out ----------------------------------------------------------------------------------
// A scene request takes effect after this frame, so what follows it still runs in this scene.

void GPUIController::NextLevel() {
  SetLevelValue(1);
  ShowInterstitial();
  AdvanceCurrentLevel(StoredGameMode());
  SceneManager::LoadScene(kMainMenuScene);
}

void GPUIController::AdvanceCurrentLevel(GameMode mode) {
  const GameModeInfo& info = ModeInfo(mode);
  const int readDefault = NextLevelDefault(mode);
  const int current = PlayerPrefs::GetInt(info.currentLevelKey, readDefault);
  StoreCapped(info.currentLevelKey, coins::SaturatingAdd(current, 1), readDefault, info.levels);
  // The main menu goes straight on to the mode selection.
  if (mode == GameMode::City) GameConstants::isNext = true;
}

void GPUIController::RestartLevel() {
  manageTimeScale(1.0f);
  ShowInterstitial();
  SceneManager::LoadScene(ModeInfo(StoredGameMode()).scene);
}

void GPUIController::GotoMainMenu() {
  manageTimeScale(1.0f);
  GameDelegates::Instance()->ShowLoadingScreen.Raise(true);
  LogEvent("Back_to_MainMenu", "ShowMainMenuDialog", "ButtonClick");
  SceneManager::LoadScene(kMainMenuScene);
  SetLevelValue(0);
  ShowInterstitial();
}
