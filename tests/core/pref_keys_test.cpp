// The play modes' table, the vehicle key builders and how a stored mode is read.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/pref_keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

// Pins the mode table and the vehicle keys to literal texts, then checks how a stored number
// becomes a mode. The literals are deliberate: a value saved under one key is not found under
// another, so a changed key would lose the player's progress. The table and key tests need no
// engine, while StoredModeTest starts one for the log and the preferences.
TEST(PrefKeysTest, EveryModeHasALoadableSceneItsKeysAndItsLevelCount) {
  struct Row {
    GameMode mode;
    const char* scene;
    const char* current;
    const char* unlocked;
    int levels;
  };
  // Stunt and Survival share one unlocked-level key but keep separate current-level keys. The
  // spelling "Suvival" is part of the scene name and the key, so it has to stay.
  const Row rows[] = {
      {GameMode::City, "GamePlay", "CurrentLevel", "LevelUnlocked", 10},
      {GameMode::Stunt, "GamePlay_stunt", "CurrentLevel_Challenge", "LevelUnlocked_Challenge", 5},
      {GameMode::Taxi, "taxi", "CurrentLevel_Taxi", "TaxiUnlocked", 10},
      {GameMode::Survival, "SuvivalMode", "CurrentLevel_Suvival", "LevelUnlocked_Challenge", 5},
      {GameMode::TimeAttack, "TimeAttackMode", "CurrentLevel_TimeAttack", "TimeattackUnlocked", 5},
      {GameMode::LoopCount, "LoopCountMode", "CurrentLevel_LoopCount", "LoopcountUnlocked", 5},
  };
  for (const Row& r : rows) {
    const GameModeInfo& info = ModeInfo(r.mode);
    SCOPED_TRACE(info.name);
    // A row must carry the mode it was looked up by, which catches table rows that are out of step
    // with the enum.
    EXPECT_EQ(info.mode, r.mode);
    EXPECT_STREQ(info.scene, r.scene);
    EXPECT_TRUE(SceneManager::IsRegistered(info.scene));
    EXPECT_STREQ(info.currentLevelKey, r.current);
    EXPECT_STREQ(info.unlockedLevelKey, r.unlocked);
    EXPECT_EQ(info.levels, r.levels);
  }
}

TEST(PrefKeysTest, VehicleKeysAreBuiltInPlainDecimal) {
  EXPECT_EQ(PrefKeys::VehicleUnlockedKey(1), "Taxi1Unlocked");
  EXPECT_EQ(PrefKeys::VehicleUnlockedKey(6), "Taxi6Unlocked");
  EXPECT_EQ(PrefKeys::VehicleStrengthKey(4), "Taxi4Strength");
  EXPECT_EQ(PrefKeys::VehicleStrengthKey(10), "Taxi10Strength");
}

class StoredModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.bootPrefab = "";
    Engine::Init(config);
    // Emptied before and after each test, so that no mode stored by one test is read by another.
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    PlayerPrefs::DeleteAll();
    Engine::Shutdown();
    Log::SetEcho(true);
  }
};

TEST_F(StoredModeTest, AnOutOfRangeModeIsClampedWithAWarning) {
  struct Case {
    int stored;
    GameMode mode;
    bool warned;
  };
  // Modes run from 0 to 5. -1 is raised to 0 (City) and 6 lowered to 5 (LoopCount), both with a
  // warning; the ends themselves pass silently. The int limits show that the clamp does not wrap
  // round.
  const Case cases[] = {
      {0, GameMode::City, false},     {3, GameMode::Survival, false},  {5, GameMode::LoopCount, false},
      {-1, GameMode::City, true},     {6, GameMode::LoopCount, true},  {99, GameMode::LoopCount, true},
      {INT_MIN, GameMode::City, true}, {INT_MAX, GameMode::LoopCount, true},
  };
  for (const Case& c : cases) {
    // Starts each case with an empty log, so a warning found below was raised by this call.
    Log::Clear();
    EXPECT_EQ(GameModeFromStored(c.stored), c.mode) << c.stored;
    EXPECT_EQ(Log::Contains(Str("stored game mode ", c.stored, " is outside 0..5")), c.warned) << c.stored;
  }
  EXPECT_STREQ(ModeInfo(static_cast<GameMode>(42)).scene, "LoopCountMode") << "a cast-in value is clamped too";
}

TEST_F(StoredModeTest, TheStoredModeIsReadAfreshWithCityWhenAbsent) {
  EXPECT_EQ(StoredGameMode(), GameMode::City);
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, 2);
  EXPECT_EQ(StoredGameMode(), GameMode::Taxi);
  // Written under the literal name, which ties kModeSelection to "ModeSelection": with another key
  // the 7 would go unseen and the mode would still be Taxi.
  PlayerPrefs::SetInt("ModeSelection", 7);
  EXPECT_EQ(StoredGameMode(), GameMode::LoopCount);
  EXPECT_TRUE(Log::Contains("stored game mode 7"));
}

}  // namespace
