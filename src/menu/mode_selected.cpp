/*
 * Drives the screen where the player picks a game mode. Each opening reads the City progress,
 * schedules the back button, starts the Stunt unlock if enough levels are open, and last of all
 * hands over to a level grid if one was requested. The City, Stunt and Taxi cards go through
 * ChooseMode, which stores the mode and moves on to the vehicle selection and garage; the off-road
 * card only opens a popup.
 */
#include "menu/mode_selected.h"

#include "core/pref_keys.h"
#include "menu/front_end.h"
#include "platform/animation.h"
#include "platform/prefs.h"

using namespace ql;

QL_REGISTER_COMPONENT(ModeSelected) {
  t.Field("vehicleSelection", &ModeSelected::vehicleSelection);
  t.Field("garage", &ModeSelected::garage);
  t.Field("locked", &ModeSelected::locked);
  t.Field("stuntcard", &ModeSelected::stuntcard);
  t.Field("infoText", &ModeSelected::infoText);
  t.Field("offroadPopup", &ModeSelected::offroadPopup);
  t.Field("mainmenu", &ModeSelected::mainmenu);
  t.Field("backbutton", &ModeSelected::backbutton);
  t.Field("levels", &ModeSelected::levels);
  t.Field("unlocked_cityLevel", &ModeSelected::unlocked_cityLevel);

  t.Method("CityCard", &ModeSelected::CityCard);
  t.Method("StuntCard", &ModeSelected::StuntCard);
  t.Method("TaxiCar", &ModeSelected::TaxiCar);
  t.Method("OffLineMode", &ModeSelected::OffLineMode);
  t.Method("BackButton", &ModeSelected::BackButton);
  t.Method("InfoHint", &ModeSelected::InfoHint);
  t.Method("ActiveBackButton", &ModeSelected::ActiveBackButton);
}

void ModeSelected::Awake() {
  // The grids are indexed by game mode, so the list must hold exactly one entry per mode.
  frontend::CheckRequired(*this, {{"vehicleSelection", vehicleSelection.live()},
                                  {"garage", garage.live()},
                                  {"mainmenu", mainmenu.live()},
                                  {"offroadPopup", offroadPopup.live()},
                                  {"levels (one grid per game mode)", levels.size() == kGameModeCount}});
}

void ModeSelected::OnEnable() {
  // Read again at each opening, so levels won since the last one count. A store without the key
  // gives 1, which keeps the Stunt card locked.
  unlocked_cityLevel = PlayerPrefs::GetInt(PrefKeys::kLevelUnlocked, 1);
  // Not cancelled if the screen closes first: a card hides the button again anyway.
  Invoke("ActiveBackButton", kBackButtonDelay);
  // A count of 3 leaves the card as it is; 4 starts the unlock.
  if (unlocked_cityLevel >= kCityLevelsForStunt) StartCoroutine(UnlockStuntCard());
  // Kept last because it may deactivate this object. The unlock started above then does not finish
  // and waits for a later opening.
  ReturnToLevelGrid();
}

// Runs while the screen is open; closing it first leaves the card locked until the next opening.
Routine ModeSelected::UnlockStuntCard() {
  co_await WaitRealtime{kStuntUnlockDelay};
  if (locked) {
    if (Ref<Animation> reveal = locked->GetComponent<Animation>()) reveal->SetEnabled(true);
  }
  // Outside the test for the overlay, so a scene without one still gets a clickable card.
  if (stuntcard) stuntcard->interactable = true;
  frontend::SetShown(locked, false);
}

void ModeSelected::ReturnToLevelGrid() {
  if (!frontend::LevelGridRequested()) return;
  frontend::OpenStoredModeLevelGrid(levels);
  gameObject().SetActive(false);
  frontend::SetLevelValue(0);
}

void ModeSelected::ChooseMode(int mode, const char* eventname, const char* eventAction) {
  // Stored before the next screens are shown, so whatever they read from the store as they open is
  // already the new choice.
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, mode);
  frontend::SetShown(vehicleSelection, true);
  frontend::SetShown(garage, true);
  frontend::LogEvent(eventname, eventAction, "ModeSelection");
  gameObject().SetActive(false);
  // The back button is switched separately from this screen. Hiding it here makes the next opening
  // wait for the delayed ActiveBackButton again.
  frontend::SetShown(backbutton, false);
}

void ModeSelected::CityCard() { ChooseMode(static_cast<int>(GameMode::City), "City_Mode_Clicked", "CityMode"); }

// The lock is the card's clickable state; this action itself does not test it.
void ModeSelected::StuntCard() { ChooseMode(static_cast<int>(GameMode::Stunt), "Stunt_Mode_Clicked", "StuntMode"); }

void ModeSelected::TaxiCar() { ChooseMode(static_cast<int>(GameMode::Taxi), "Taxi_Mode_Clicked", "TaxiMode"); }

// The off-road popup picks the mode itself, so "ModeSelection" keeps its value until then.
void ModeSelected::OffLineMode() {
  frontend::LogEvent("OfflineMode", "OfflineMode", "ModeSelection");
  frontend::SetShown(offroadPopup, true);
  gameObject().SetActive(false);
  frontend::SetShown(backbutton, false);
}

void ModeSelected::BackButton() {
  gameObject().SetActive(false);
  frontend::SetShown(mainmenu, true);
  frontend::SetShown(backbutton, false);
}

void ModeSelected::InfoHint() {
  frontend::SetShown(infoText, true);
  StartCoroutine(HideHint());
}

Routine ModeSelected::HideHint() {
  // Real time, so the hint also goes away while the game's time scale is zero.
  co_await WaitRealtime{kHintSeconds};
  frontend::SetShown(infoText, false);
}

// Called by name from the Invoke in OnEnable, so a rename must also change that string and the
// registration above.
void ModeSelected::ActiveBackButton() { frontend::SetShown(backbutton, true); }
