// Process-wide values: they survive scene changes and start over with each launch.
#include <gtest/gtest.h>

#include "core/game_constants.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

TEST(GameConstantsTest, SurviveSceneChangesAndStartOverOnEachLaunch) {
  Log::SetEcho(false);
  EngineConfig config;
  config.assetsRoot = QL_TEST_DATA "/core";
  config.bootPrefab = "";
  Engine::Init(config);
  // Checks the starting values first, so the later checks after a relaunch have something to be
  // compared with.
  EXPECT_FALSE(GameConstants::isNext);
  EXPECT_EQ(GameConstants::textureNo, 0);
  EXPECT_EQ(GameConstants::IsfirsttimeReward, "IsfirsttimeReward");

  // Each value is moved away from its default, or a reset could not be told from a value that
  // survived.
  GameConstants::isNext = true;
  GameConstants::textureNo = 3;
  GameConstants::IsfirsttimeReward = "changed";
  SceneManager::LoadScene("MainMenu");
  // Gives the scene change frames to take effect before the values are read.
  Engine::RunFrames(2);
  EXPECT_TRUE(GameConstants::isNext);
  EXPECT_EQ(GameConstants::textureNo, 3);

  Engine::Shutdown();
  // Here the defaults must return, though the process is the same.
  Engine::Init(config);
  EXPECT_FALSE(GameConstants::isNext);
  EXPECT_EQ(GameConstants::textureNo, 0);
  EXPECT_EQ(GameConstants::IsfirsttimeReward, "IsfirsttimeReward");
  Engine::Shutdown();
  Log::SetEcho(true);
}

}  // namespace
