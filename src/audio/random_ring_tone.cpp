/*
 * Picks a clip from a stored flag each time the object is enabled, and plays it once the source
 * and the list have passed their checks.
 */
#include "audio/random_ring_tone.h"

#include "core/pref_keys.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"

using namespace ql;

QL_REGISTER_COMPONENT(RandomRingTone) { t.Field("Ringtones", &RandomRingTone::Ringtones); }

void RandomRingTone::OnEnable() {
  Ref<AudioSource> source = GetComponent<AudioSource>();
  QL_ERR_FAIL_COND(!source, Str("RandomRingTone on ", gameObject().path(), " needs an AudioSource on its object"));
  QL_ERR_FAIL_COND(Ringtones.size() < 2, Str("RandomRingTone on ", gameObject().path(), " has ", Ringtones.size(),
                                             " ring tones; give 'Ringtones' the first-time tone and the usual one"));
  source->clip = ChooseRingtone();
  source->Play();
}

// The flag is written as soon as the first tone is chosen, so the next call returns Ringtones[1].
// Both indexes rely on OnEnable's size check.
std::shared_ptr<const AudioClip> RandomRingTone::ChooseRingtone() {
  if (PlayerPrefs::GetInt(PrefKeys::kFirstTimeTone, 0) != 0) return Ringtones[1];
  PlayerPrefs::SetInt(PrefKeys::kFirstTimeTone, 1);
  return Ringtones[0];
}
