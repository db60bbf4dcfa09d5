#pragma once
// Every key the game keeps in the preferences store, and the play modes with their scenes and
// level keys. Keys are spelled exactly as the shipped game stores them, irregular forms included
// ("Suvival", "Timeattack", "Loopcount", "Taxi" for the player's vehicles): renaming one would
// lose every player's progress under it.
#include <string>

namespace PrefKeys {

// Mode and levels.
inline constexpr char kModeSelection[] = "ModeSelection";
inline constexpr char kCurrentLevel[] = "CurrentLevel";
inline constexpr char kCurrentLevelChallenge[] = "CurrentLevel_Challenge";
inline constexpr char kCurrentLevelTaxi[] = "CurrentLevel_Taxi";
inline constexpr char kCurrentLevelSuvival[] = "CurrentLevel_Suvival";
inline constexpr char kCurrentLevelTimeAttack[] = "CurrentLevel_TimeAttack";
inline constexpr char kCurrentLevelLoopCount[] = "CurrentLevel_LoopCount";
inline constexpr char kLevelUnlocked[] = "LevelUnlocked";
inline constexpr char kLevelUnlockedChallenge[] = "LevelUnlocked_Challenge";  // Stunt and Survival
inline constexpr char kTaxiUnlocked[] = "TaxiUnlocked";  // the Taxi mode's level, not a vehicle
inline constexpr char kTimeattackUnlocked[] = "TimeattackUnlocked";
inline constexpr char kLoopcountUnlocked[] = "LoopcountUnlocked";
inline constexpr char kRoadMode[] = "RoadMode";
inline constexpr char kIsFirstTimeUser[] = "IsFirstTimeUser";

// Coins and vehicles.
inline constexpr char kMyCoins[] = "MyCoins";
inline constexpr char kCurrentTaxi[] = "CurrentTaxi";
inline constexpr int kVehicleCount = 6;  // vehicle numbers run 1..6
// "Taxi" + N + "Unlocked" and "Taxi" + N + "Strength", N in plain decimal.
std::string VehicleUnlockedKey(int vehicle);
std::string VehicleStrengthKey(int vehicle);

// Everything else.
inline constexpr char kBestScore[] = "BestScore";  // float
inline constexpr char kSound[] = "Sound";          // 1 = effects muted
inline constexpr char kMusic[] = "Music";          // 1 = music muted
inline constexpr char kSoundVolume[] = "SoundVolume";  // graphics quality 0..2, despite the name
inline constexpr char kRateCount[] = "RateCount";
inline constexpr char kRateNever[] = "RateNever";
inline constexpr char kFirstTimeTone[] = "FirstTimeTone";
inline constexpr char kGot[] = "got";  // text
inline constexpr char kIsfirsttimeReward[] = "IsfirsttimeReward";
inline constexpr char kLastReward[] = "LastReward";
inline constexpr char kLastRewardTime[] = "LastRewardTime";  // text
inline constexpr char kDebugTime[] = "DebugTime";

}  // namespace PrefKeys

// The value stored under "ModeSelection".
enum class GameMode : int { City = 0, Stunt = 1, Taxi = 2, Survival = 3, TimeAttack = 4, LoopCount = 5 };
inline constexpr int kGameModeCount = 6;

struct GameModeInfo {
  GameMode mode;
  const char* name;
  const char* scene;             // the gameplay scene the level grid loads
  const char* currentLevelKey;   // level being played
  const char* unlockedLevelKey;  // highest level the grid lets the player start
  int levels;                    // cap of both level keys
};

const GameModeInfo& ModeInfo(GameMode mode);
// A stored mode outside 0..5 is clamped into range with a logged warning.
GameMode GameModeFromStored(int stored);
// "ModeSelection" as stored now (absent reads 0, City), clamped.
GameMode StoredGameMode();
