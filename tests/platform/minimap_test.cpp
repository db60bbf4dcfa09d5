// The minimap: a top-down camera above its follow target, and icons that are listed while their
// objects are, removed with their component, and not made at all in Stunt levels.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/minimap.h"
#include "platform/prefs.h"

using namespace ql;

namespace {

// Checks the map camera and the list of icons against objects placed by hand, with an engine set
// up anew for each test. The camera moves only when a frame runs, while icons enter and leave the
// static list as soon as their object is switched or their component removed. Stored prefs are
// deleted before and after, since a ModeSelection left at 1 would keep icons from being shown
// elsewhere.
class MiniMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }
  // Compares addresses and does not read through `i`, so it also accepts the address of an icon
  // that is gone.
  static bool Listed(const MiniMapIcon* i) {
    const auto& v = MiniMapIcon::Icons();
    return std::find(v.begin(), v.end(), i) != v.end();
  }
};

TEST_F(MiniMapTest, TheMapCameraFollowsItsTargetLookingDown) {
  Ref<GameObject> bike = CreateGameObject("Bike");
  bike->transform().SetPosition({10, 1, 20});
  bike->transform().SetEulerAngles({0, 90, 0});
  Ref<GameObject> cam = CreateGameObject("MapCamera");
  auto map = cam->AddComponent<MiniMap>();
  map->height = 50.0f;
  map->size = 25.0f;
  EXPECT_EQ(MiniMap::main().get(), map.get());
  Engine::RunFrames(1);
  EXPECT_EQ(cam->transform().position(), glm::vec3(0, 0, 0)) << "no target: it stays";
  EXPECT_LT(cam->transform().forward().y, -0.999f) << "but looks down";
  map->SetTarget(bike.get());
  Engine::RunFrames(1);
  // Above the bike by `height`: y = 1 + 50 = 51, with x and z taken over from it.
  EXPECT_NEAR(glm::distance(cam->transform().position(), glm::vec3(10, 51, 20)), 0.0f, 1e-4f);
  EXPECT_LT(cam->transform().forward().y, -0.999f);
  // The bike heads +x, which is up on the map; a point 10 m ahead of it is half way up.
  glm::vec2 ahead = map->WorldToMap({20, 0, 20});
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  // Distance over `size`: 10 / 25 = 0.4. The point at x = 60 is 50 m ahead, which gives 2.0 and is
  // off the map.
  EXPECT_NEAR(ahead.y, 0.4f, 1e-4f);
  EXPECT_TRUE(map->OnMap({20, 0, 20}));
  EXPECT_FALSE(map->OnMap({60, 0, 20}));
  // Moves along the world's x axis: the bike is turned by 90 degrees, so a move along its own x
  // would leave the camera's x at 10.
  bike->transform().Translate({5, 0, 0});
  Engine::RunFrames(1);
  EXPECT_NEAR(cam->transform().position().x, 15.0f, 1e-4f);
}

TEST_F(MiniMapTest, IconsAreListedWhileTheirObjectIsAndGoWhenRemoved) {
  Ref<GameObject> coin = CreateGameObject("Coin");
  auto icon = coin->AddComponent<MiniMapIcon>();
  EXPECT_TRUE(icon->shown());
  EXPECT_TRUE(Listed(icon.get()));
  coin->SetActive(false);
  EXPECT_FALSE(Listed(icon.get()));
  coin->SetActive(true);
  EXPECT_TRUE(Listed(icon.get()));
  // Kept because `icon` reads as empty after Remove(), and the list is still to be searched for
  // it.
  const MiniMapIcon* raw = icon.get();
  icon->Remove();
  EXPECT_FALSE(icon) << "the component is gone";
  EXPECT_FALSE(Listed(raw));
  Engine::RunFrames(1);
  EXPECT_FALSE(coin->GetComponent<MiniMapIcon>());
}

TEST_F(MiniMapTest, StuntLevelsHaveNoIcons) {
  PlayerPrefs::SetInt("ModeSelection", 1);
  auto icon = CreateGameObject("Coin")->AddComponent<MiniMapIcon>();
  EXPECT_FALSE(icon->shown());
  EXPECT_FALSE(Listed(icon.get()));
  PlayerPrefs::SetInt("ModeSelection", 0);
  auto city = CreateGameObject("Coin2")->AddComponent<MiniMapIcon>();
  EXPECT_TRUE(city->shown());
}

}  // namespace
