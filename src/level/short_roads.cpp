/*
 * At start, shows its object only if the stored road mode is 1; an unset mode counts as 0.
 */
#include "level/short_roads.h"

#include "core/pref_keys.h"
#include "platform/prefs.h"

void ShortRoads::Start() { gameObject().SetActive(ql::PlayerPrefs::GetInt(PrefKeys::kRoadMode, 0) == 1); }

QL_REGISTER_COMPONENT(ShortRoads) {}
