/*
 * Builds the numbered vehicle keys and maps a stored mode number to its scene and level keys.
 * Lookups in the mode table go through GameModeFromStored, so the index stays within 0..5.
 */
#include "core/pref_keys.h"

#include <algorithm>
#include <array>

#include "platform/log.h"
#include "platform/prefs.h"

namespace PrefKeys {

// Vehicle 3 gives "Taxi3Unlocked". The number is not checked against 1..kVehicleCount.
std::string VehicleUnlockedKey(int vehicle) { return "Taxi" + std::to_string(vehicle) + "Unlocked"; }
std::string VehicleStrengthKey(int vehicle) { return "Taxi" + std::to_string(vehicle) + "Strength"; }

}  // namespace PrefKeys

namespace {

using namespace PrefKeys;

// Rows must stay in the order of the GameMode values, because a mode's number is its index here.
constexpr std::array<GameModeInfo, kGameModeCount> kModes = {{
    {GameMode::City, "City", "GamePlay", kCurrentLevel, kLevelUnlocked, 10},
    {GameMode::Stunt, "Stunt", "GamePlay_stunt", kCurrentLevelChallenge, kLevelUnlockedChallenge, 5},
    {GameMode::Taxi, "Taxi", "taxi", kCurrentLevelTaxi, kTaxiUnlocked, 10},
    {GameMode::Survival, "Survival", "SuvivalMode", kCurrentLevelSuvival, kLevelUnlockedChallenge, 5},
    {GameMode::TimeAttack, "Time Attack", "TimeAttackMode", kCurrentLevelTimeAttack, kTimeattackUnlocked, 5},
    {GameMode::LoopCount, "Loop Count", "LoopCountMode", kCurrentLevelLoopCount, kLoopcountUnlocked, 5},
}};

}  // namespace

// A stored 9 becomes 5 (Loop Count) and -1 becomes 0 (City). The preference itself is not
// rewritten, so the warning returns at the next read.
GameMode GameModeFromStored(int stored) {
  const int clamped = std::clamp(stored, 0, kGameModeCount - 1);
  if (clamped != stored)
    ql::Log::Warning(ql::Str("stored game mode ", stored, " is outside 0..", kGameModeCount - 1, "; using ",
                             clamped, " (", kModes[clamped].name, ")"));
  return static_cast<GameMode>(clamped);
}

const GameModeInfo& ModeInfo(GameMode mode) {
  // An enum may still hold any int that was cast into it.
  return kModes[static_cast<size_t>(GameModeFromStored(static_cast<int>(mode)))];
}

GameMode StoredGameMode() { return GameModeFromStored(ql::PlayerPrefs::GetInt(kModeSelection, 0)); }
