/*
 * Gives the menu screens null-tolerant helpers for sounds, scene objects and the ads gateway. An
 * empty reference or a missing AdsController turns a call into nothing, so callers need no checks
 * of their own; calls that go through Ads() then also log a warning.
 */
#include "menu/front_end.h"

#include <algorithm>
#include <limits>

#include "ads/ads_controller.h"
#include "core/pref_keys.h"
#include "platform/log.h"

using namespace ql;

namespace frontend {

void CheckRequired(const Component& owner, std::initializer_list<Required> fields) {
  for (const Required& r : fields)
    if (!r.set)
      Log::Error(Str(owner.GetType().name, " on ", owner.gameObject().path(), ": the scene sets no '", r.field, "'"));
}

void Click(const Ref<AudioSource>& sound) {
  if (AudioSource* s = sound.get()) s->Play();
}

void SetShown(const Ref<GameObject>& object, bool shown) {
  if (GameObject* o = object.get()) o->SetActive(shown);
}

void SetShownAll(const std::vector<Ref<GameObject>>& objects, bool shown) {
  for (const Ref<GameObject>& o : objects) SetShown(o, shown);
}

AdsController* Ads() {
  AdsController* ads = AdsController::Instance.get();
  if (!ads) Log::Warning("front end: no AdsController; the advert and analytics calls are skipped");
  return ads;
}

void LogEvent(const std::string& eventname, const std::string& eventAction, const std::string& eventLabel) {
  if (AdsController* ads = Ads()) ads->LogEvent(eventname, eventAction, eventLabel, 0);
}

void ShowInterstitial() {
  if (AdsController* ads = Ads()) ads->Show_I();
}

// Asks the gateway directly instead of through Ads(), so a missing one reads as not requested,
// without a warning.
bool LevelGridRequested() {
  const AdsController* ads = AdsController::Instance.get();
  return ads && ads->levelvalue == 1;
}

void SetLevelValue(int value) {
  if (AdsController* ads = Ads()) ads->levelvalue = value;
}

void OpenStoredModeLevelGrid(const std::vector<Ref<GameObject>>& levels) {
  // Hiding comes first, so a stored mode without a grid leaves all of them hidden beside the
  // logged error.
  SetShownAll(levels, false);
  const size_t mode = static_cast<size_t>(StoredGameMode());
  if (mode >= levels.size()) {
    Log::Error(Str("front end: no level grid for game mode ", mode, "; the scene lists ", levels.size()));
    return;
  }
  SetShown(levels[mode], true);
}

// The sum is clamped before it is narrowed: 2147483600 + 100 gives 2147483647, and a large
// negative amount stops at the lower edge.
int SaturatingAdd(int balance, long long amount) {
  const long long sum = static_cast<long long>(balance) + amount;
  return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace frontend
