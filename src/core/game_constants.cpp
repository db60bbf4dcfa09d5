#include "core/game_constants.h"

#include "core/pref_keys.h"
#include "platform/launch_reset.h"

bool GameConstants::isNext = false;
int GameConstants::textureNo = 0;
std::string GameConstants::IsfirsttimeReward = PrefKeys::kIsfirsttimeReward;

void GameConstants::ResetToInitialValues() {
  isNext = false;
  textureNo = 0;
  IsfirsttimeReward = PrefKeys::kIsfirsttimeReward;
}

namespace {

// The engine keeps its subsystem list across launches, so registering once is enough.
[[maybe_unused]] const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] { GameConstants::ResetToInitialValues(); });

}  // namespace
