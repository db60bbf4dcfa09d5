#include "core/game_constants.h"

#include "core/pref_keys.h"
#include "platform/engine.h"

bool GameConstants::isNext = false;
int GameConstants::textureNo = 0;
std::string GameConstants::IsfirsttimeReward = PrefKeys::kIsfirsttimeReward;

void GameConstants::ResetToInitialValues() {
  isNext = false;
  textureNo = 0;
  IsfirsttimeReward = PrefKeys::kIsfirsttimeReward;
}

namespace {

class GameConstantsLaunch final : public ql::EngineSubsystem {
 public:
  GameConstantsLaunch() { ql::Engine::AddSubsystem(this); }
  void Reset() override { GameConstants::ResetToInitialValues(); }
};

// The engine keeps its subsystem list across launches, so registering once is enough.
GameConstantsLaunch launch;

}  // namespace
