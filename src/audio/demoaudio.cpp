/*
 * Reads the stored mark before writing it, so the very first start finds it empty and leaves the
 * track unmuted.
 */
#include "audio/demoaudio.h"

#include <string>

#include "core/pref_keys.h"
#include "platform/prefs.h"

using namespace ql;

QL_REGISTER_COMPONENT(demoaudio) { t.Field("bg", &demoaudio::bg); }

void demoaudio::Start() {
  const bool heardBefore = !PlayerPrefs::GetString(PrefKeys::kGot).empty();
  if (heardBefore && bg) bg->mute = true;
  PlayerPrefs::SetString(PrefKeys::kGot, "1");
}
