#include "level/extra_road.h"

#include "core/pref_keys.h"
#include "platform/prefs.h"

void ExtraRoad::Awake() {
  if (ShortRoadChosen()) {
    gameObject().SetActive(true);
    SetBlockers(false);
  } else {
    SetBlockers(true);
    gameObject().SetActive(false);
  }
}

// "RoadMode" outlives the Survival scene, so another mode must not be swayed by it.
bool ExtraRoad::ShortRoadChosen() {
  return StoredGameMode() == GameMode::Survival && ql::PlayerPrefs::GetInt(PrefKeys::kRoadMode, 0) == 1;
}

void ExtraRoad::SetBlockers(bool active) {
  for (const ql::Ref<ql::GameObject>& blocker : blockers)
    if (blocker) blocker->SetActive(active);
}

QL_REGISTER_COMPONENT(ExtraRoad) { t.Field("blockers", &ExtraRoad::blockers); }
