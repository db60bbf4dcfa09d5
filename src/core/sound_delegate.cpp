/*
 * Looks up the active scene's sound hub on demand and caches it.
 */
#include "core/sound_delegate.h"

ql::Ref<SoundDelegate> SoundDelegate::instance;

ql::Ref<SoundDelegate> SoundDelegate::Instance() {
  if (!instance) instance = ql::FindObjectOfType<SoundDelegate>();
  return instance;
}

QL_REGISTER_COMPONENT(SoundDelegate) {}
