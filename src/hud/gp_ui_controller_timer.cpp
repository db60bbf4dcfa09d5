// The HUD's time-keeping: the level countdown and its display, extra time, the fuel, damage and
// danger bars, and the two fail banners that lead into the level-failed dialog.
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/timer_utility.h"
#include "hud/gp_ui_controller.h"
#include "platform/prefs.h"
#include "platform/time.h"

using namespace ql;

void GPUIController::Update() {
  CountDownOneFrame();
  ShowMusicState();
  // Nothing else drains the fuel: while the bar is filled it empties in game time.
  if (fuelStart) ManageFuelBar();
}

void GPUIController::CountDownOneFrame() {
  // Read raw: a stored mode outside the table is never Survival, and the clamping read would
  // warn about it every frame.
  if (PlayerPrefs::GetInt(PrefKeys::kModeSelection, 0) == static_cast<int>(GameMode::Survival) || !timerStart)
    return;
  numOfSecs -= Time::deltaTime();
  numSecDeal = numOfSecs;
  if (!(numOfSecs > 0.0f)) {
    timerStart = false;
    numSecDeal = 0.0f;
    GameDelegates::Instance()->ShowTimeOverScreen.Raise();
  }
  ManageTimerBar(TimerUtility::SecToMin(numSecDeal));
}

void GPUIController::showTimerBar(float numSec) {
  numOfSecs = numSec;
  hud::SetShown(timer, true);
}

void GPUIController::initTimer() {
  if (numOfSecs > 0.0f) {
    timerStart = true;
    return;
  }
  // A point with no seconds ends its timed phase at once; the level controller decides what
  // that means for the level.
  timerStart = false;
  LevelDelegates::Instance()->TimerOver.Raise("time_over");
}

void GPUIController::StopAllTimer() {
  fuelStart = false;
  timerStart = false;
}

void GPUIController::IncreaseTimer() {
  numOfSecs += 120.0f;
  numSecDeal = numOfSecs;
}

void GPUIController::AddExtraTime() { numOfSecs += 30.0f; }

void GPUIController::ManageTimerBar(const std::string& timerStr) {
  if (auto text = hud::ChildText(timer, 0, "timer")) text->text = timerStr;
}

// ---- Fuel, damage and danger bars --------------------------------------------------------------

void GPUIController::showFuelBar(float numSec) {
  numOfSecs = numSec;
  numSecDeal = numSec;
  hud::SetShown(fuelBar, true);
}

void GPUIController::initFuelBar() {
  if (auto fill = hud::ChildImage(fuelBar, 0, "fuel bar")) fill->SetFillAmount(1.0f);
  fuelStart = true;
}

void GPUIController::ManageFuelBar() {
  numSecDeal -= Time::deltaTime();
  auto fill = hud::ChildImage(fuelBar, 0, "fuel bar");
  const float left = numSecDeal / numOfSecs;
  if (fill) fill->SetFillAmount(left);
  // Tested on the computed share: the image keeps its fill within 0..1, and a bar of no length
  // (0 / 0) counts as empty.
  if (!(left > 0.0f)) {
    if (fill) fill->SetFillAmount(0.0f);
    fuelStart = false;
    LevelDelegates::Instance()->TimerOver.Raise("fuel");
  }
}

void GPUIController::showDamageBar() { hud::SetShown(damageBar, true); }

// Five hits of 0.2 leave a sliver of a float above 0; the sixth empties the bar.
void GPUIController::initDamageBar() {
  if (auto fill = hud::ChildImage(damageBar, 0, "damage bar")) fill->SetFillAmount(fill->fillAmount() - 0.2f);
}

void GPUIController::showDangerBar() {
  hud::SetShown(dangerBar_Deactive, true);
  hud::SetShown(dangerBar_Active, false);
}

void GPUIController::initDangerBar(bool flag) {
  hud::SetShown(dangerBar_Deactive, !flag);
  hud::SetShown(dangerBar_Active, flag);
  hud::SetShown(dangerImageScreen, flag);
}

// ---- Fail banners ------------------------------------------------------------------------------

void GPUIController::ShowTimeOverScreen() { ShowFailBanner("time", timeOverScreen); }

void GPUIController::ShowFuelEndedScreen() { ShowFailBanner("fuel", fuelEndedScreen); }

// One banner, and so one level-failed dialog, per level until a video reward re-arms it.
void GPUIController::ShowFailBanner(const char* reason, const Ref<GameObject>& banner) {
  if (oneScreenTrue || levelComplete_) return;
  oneScreenTrue = true;
  levelFailType = reason;
  NoteFailReason(reason);
  hud::SetShown(banner, true);
  StartCoroutine(HideScreen(banner));
}

Routine GPUIController::HideScreen(Ref<GameObject> banner) {
  co_await WaitSeconds{2.0f};
  hud::SetShown(banner, false);
  ShowLevelFailDialog();
}
