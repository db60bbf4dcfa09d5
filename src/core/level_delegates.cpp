/*
 * Caches the hub and searches again whenever the cached reference tests empty.
 */
#include "core/level_delegates.h"

ql::Ref<LevelDelegates> LevelDelegates::instance;

ql::Ref<LevelDelegates> LevelDelegates::Instance() {
  if (!instance) instance = ql::FindObjectOfType<LevelDelegates>();
  return instance;
}

QL_REGISTER_COMPONENT(LevelDelegates) {}
