// The level designer's data components: defaults, and every field settable from a scene file.
#include <gtest/gtest.h>

#include "core/level_model.h"
#include "core/objectives_model.h"
#include "core/point_model.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

using namespace ql;

namespace {

// Checks the level data components in two states: as AddComponent leaves them, and as a scene file
// fills them. Each test runs in an engine of its own, started by SetUp on the core test data.
// SetUp also empties the log, so the warnings the scene test looks for can only come from its own
// run.
class ModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/core";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
};

TEST_F(ModelsTest, DefaultsAreThoseOfAnUnconfiguredLevel) {
  auto o = CreateGameObject("Level_1");
  auto level = o->AddComponent<LevelModel>();
  auto point = o->AddComponent<PointModel>();
  EXPECT_FALSE(level->stuntLevel || level->hasCutScene || level->isCustomer || level->isCriminal ||
               level->parkingLevel || level->isSpy || level->isCop);
  EXPECT_EQ(level->numOfCustomer, 1);
  EXPECT_EQ(level->levelText, "");
  EXPECT_EQ(level->cutSceneTime, 0.0f);
  EXPECT_EQ(point->numSec, 1.0f);
}

TEST_F(ModelsTest, EveryFieldIsSetFromTheSceneFile) {
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(1);
  // ADD_FAILURE does not end the test, so each offending line is reported before the fields are
  // looked at.
  for (const LogLine& line : Log::Lines())
    if (line.level != LogLevel::Info) ADD_FAILURE() << "the scene file should load cleanly: " << line.text;
  Ref<GameObject> o = Find("Level_1");
  ASSERT_TRUE(o);
  auto level = o->GetComponent<LevelModel>();
  ASSERT_TRUE(level);
  // The values expected from here on all differ from the defaults, such as 3 customers against 1,
  // so a field the loader missed would fail.
  EXPECT_TRUE(level->stuntLevel && level->hasCutScene && level->isCustomer && level->isCriminal &&
              level->parkingLevel && level->isSpy && level->isCop);
  EXPECT_EQ(level->numOfCustomer, 3);
  EXPECT_EQ(level->levelText, "Pick up the guest");
  // 4.5 and 90.5 are exact in binary, which allows a plain equality check on floats.
  EXPECT_EQ(level->cutSceneTime, 4.5f);
  EXPECT_TRUE(o->GetComponent<ObjectivesModel>());
  EXPECT_EQ(o->child(0)->GetComponent<PointModel>()->numSec, 90.5f);
}

}  // namespace
