/*
 * Caches the first GameDelegates found and searches again once the cached reference tests empty.
 */
#include "core/game_delegates.h"

ql::Ref<GameDelegates> GameDelegates::instance;

ql::Ref<GameDelegates> GameDelegates::Instance() {
  if (!instance) instance = ql::FindObjectOfType<GameDelegates>();
  return instance;
}

QL_REGISTER_COMPONENT(GameDelegates) {}
