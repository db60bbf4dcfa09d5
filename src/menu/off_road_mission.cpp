/*
 * Handles the popup that offers the three off-road modes. Each mode button goes through
 * ChooseMode, which stores the mode, shows the vehicle selection and garage, and closes the popup;
 * the back button returns to the mode screen instead. The popup holds no state of its own: the
 * choice lives only in the store.
 */
#include "menu/off_road_mission.h"

#include "core/pref_keys.h"
#include "menu/front_end.h"
#include "platform/prefs.h"

using namespace ql;

QL_REGISTER_COMPONENT(OffRoadMission) {
  t.Field("vehicleSelection", &OffRoadMission::vehicleSelection);
  t.Field("garage", &OffRoadMission::garage);
  t.Field("modeselection", &OffRoadMission::modeselection);

  t.Method("SuvivalMode", &OffRoadMission::SuvivalMode);
  t.Method("TimeAttackMode", &OffRoadMission::TimeAttackMode);
  t.Method("LoopCountMode", &OffRoadMission::LoopCountMode);
  t.Method("BackButton", &OffRoadMission::BackButton);
}

void OffRoadMission::Awake() {
  frontend::CheckRequired(*this, {{"vehicleSelection", vehicleSelection.live()},
                                  {"garage", garage.live()},
                                  {"modeselection", modeselection.live()}});
}

// The mode screen's back button is already hidden: opening this popup hid it.
void OffRoadMission::ChooseMode(int mode, const char* eventname, const char* eventAction) {
  // Until this line the store still holds the mode of an earlier choice. It is written before the
  // next screens open, so they can already read the new one.
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, mode);
  frontend::SetShown(vehicleSelection, true);
  frontend::SetShown(garage, true);
  frontend::LogEvent(eventname, eventAction, "ModeSelection");
  gameObject().SetActive(false);
}

void OffRoadMission::SuvivalMode() {
  // The three modes differ only in the stored number and the event labels; the screens that follow
  // are the same.
  ChooseMode(static_cast<int>(GameMode::Survival), "Suvival Mission Click", "SuvivalMode");
}

void OffRoadMission::TimeAttackMode() {
  ChooseMode(static_cast<int>(GameMode::TimeAttack), "Time Attack Mission Click", "TimeAttackMode");
}

void OffRoadMission::LoopCountMode() {
  ChooseMode(static_cast<int>(GameMode::LoopCount), "LoopCount Mission Click", "LoopCountMode");
}

// Reopening the mode screen runs its opening steps again (lock check, late back button).
void OffRoadMission::BackButton() {
  // Leaves the stored mode untouched, since nothing has been chosen.
  gameObject().SetActive(false);
  frontend::SetShown(modeselection, true);
}
