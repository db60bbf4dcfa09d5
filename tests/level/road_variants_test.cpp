// Road variants: the Survival short road's extra pieces and blockers, objects of the short road
// only, and scrolling surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pref_keys.h"
#include "level/extra_road.h"
#include "level/short_roads.h"
#include "level/texture_off_set.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/time.h"

namespace {

using ql::Engine;
using ql::GameObject;
using ql::PlayerPrefs;
using ql::Ref;

// Stands for a RoadMode that was never stored: Choose then writes no key, and the code under test
// has to fall back on its own default.
constexpr int kAbsent = -1;

class RoadVariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hazards";
    config.bootPrefab = "";
    Engine::Init(config);
    // Mode and road are read from the stored preferences, so a choice left over from elsewhere
    // would decide the outcome.
    PlayerPrefs::DeleteAll();
    root = ql::CreateGameObject("Scene");
    // Objects are put together under an inactive root, so their fields are filled in before
    // StartScene wakes them.
    root->SetActive(false);
  }
  void TearDown() override {
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  static void Choose(GameMode mode, int roadMode) {
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(mode));
    if (roadMode != kAbsent) PlayerPrefs::SetInt(PrefKeys::kRoadMode, roadMode);
  }
  void StartScene() {
    root->SetActive(true);
    // This first frame counts: the scrolling tests add it to their own frames when they work out
    // the elapsed time.
    Engine::RunFrames(1);
  }
  Ref<GameObject> root;
};

// One stored choice and what it should lead to. The short road test uses extraRoadOn for its own
// piece staying on.
struct RoadCase {
  GameMode mode;
  int roadMode;
  bool extraRoadOn;
};

TEST_F(RoadVariantTest, TheExtraRoadOpensOnlyOnTheSurvivalShortRoadAndItsBlockersCloseItOtherwise) {
  const RoadCase cases[] = {
      {GameMode::Survival, 1, true},       {GameMode::Survival, 0, false}, {GameMode::Survival, kAbsent, false},
      {GameMode::Survival, 2, false},      {GameMode::Taxi, 1, false},     {GameMode::TimeAttack, 1, false},
      {GameMode::City, kAbsent, false},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", RoadMode " << c.roadMode);
    // Without this a kAbsent case would find the RoadMode of the case before it; the City case,
    // for one, would read the 1 stored for TimeAttack.
    PlayerPrefs::DeleteAll();
    Choose(c.mode, c.roadMode);
    auto scene = ql::CreateGameObject("Survival");
    scene->SetActive(false);
    std::vector<Ref<GameObject>> blockers;
    for (int i = 0; i < 2; ++i) {
      blockers.push_back(ql::CreateGameObject("Blocker_" + std::to_string(i), scene.get()));
      // One blocker starts on and the other off, so whichever state a case expects, one of them
      // has to be switched.
      blockers.back()->SetActive(i == 0);  // whatever the scene left them at
    }
    auto road = ql::CreateGameObject("ExtraRoad", scene.get());
    road->AddComponent<ExtraRoad>()->blockers = blockers;
    scene->SetActive(true);

    // No frame has run since the scene was activated, so the road and its blockers must be settled
    // during activation itself.
    EXPECT_EQ(road->activeSelf(), c.extraRoadOn);
    for (const auto& blocker : blockers) EXPECT_EQ(blocker->activeSelf(), !c.extraRoadOn) << blocker->name;
    ql::Destroy(scene.get());
    Engine::RunFrames(1);
  }
}

TEST_F(RoadVariantTest, AShortRoadObjectFollowsTheStoredRoadInAnyMode) {
  const RoadCase cases[] = {
      {GameMode::Survival, 1, true}, {GameMode::Taxi, 1, true},  // the last Survival choice holds everywhere
      {GameMode::Survival, 0, false}, {GameMode::LoopCount, kAbsent, false},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", RoadMode " << c.roadMode);
    PlayerPrefs::DeleteAll();
    Choose(c.mode, c.roadMode);
    auto piece = ql::CreateGameObject("ShortCut", root.get());
    piece->AddComponent<ShortRoads>();
    StartScene();
    EXPECT_EQ(piece->activeSelf(), c.extraRoadOn);
    ql::Destroy(piece.get());
    // Switched off again so that the next piece is also added to an inactive scene and woken by
    // StartScene.
    root->SetActive(false);
  }
}

TEST_F(RoadVariantTest, ABlockerListWithAGoneEntryStillSwitchesTheOthers) {
  Choose(GameMode::Survival, 0);
  auto gone = ql::CreateGameObject("Gone", root.get());
  auto blocker = ql::CreateGameObject("Blocker", root.get());
  // Starts in the wrong state: with RoadMode 0 the blockers belong on, so the pass through the
  // list has to reach it.
  blocker->SetActive(false);
  auto road = ql::CreateGameObject("ExtraRoad", root.get());
  // The entry about to be destroyed comes first, so a pass that stopped at it would leave the live
  // blocker off.
  road->AddComponent<ExtraRoad>()->blockers = {gone, blocker};
  ql::Destroy(gone.get());
  StartScene();
  EXPECT_TRUE(blocker->activeSelf());
  EXPECT_FALSE(road->activeSelf());
}

// Adds a water plane that scrolls from StartScene on. The test of a surface without a renderer
// runs with this plane in its scene too.
class TextureOffSetTest : public RoadVariantTest {
 protected:
  void SetUp() override {
    RoadVariantTest::SetUp();
    auto water = ql::CreateGameObject("Water", root.get());
    material = water->AddComponent<ql::Material>();
    water->AddComponent<ql::MeshRenderer>()->mesh = ql::MeshKind::Plane;
    water->AddComponent<TextureOffSet>();
  }
  glm::vec2 Offset() const { return material->GetTextureOffset("_MainTex"); }
  Ref<ql::Material> material;
};

TEST_F(TextureOffSetTest, TheTextureScrollsAFifthOfItsWidthPerSecondOfGameTime) {
  StartScene();
  Engine::RunFrames(599);  // 10 s of game time with the first frame
  // Ten seconds at -0.2 a second. The offset keeps growing past a whole texture width and is not
  // wrapped back into 0..1.
  EXPECT_NEAR(Offset().x, -2.0f, 1e-4f);
  EXPECT_EQ(Offset().y, 0.0f);

  ql::Time::SetTimeScale(0.5f);
  Engine::RunFrames(120);  // 2 s of real time, 1 s of game time
  // One more second of game time adds -0.2. Scrolling by real time would have added -0.4 and ended
  // at -2.4.
  EXPECT_NEAR(Offset().x, -2.2f, 1e-4f);
}

TEST_F(TextureOffSetTest, APausedGameHoldsTheSurfaceStill) {
  StartScene();
  Engine::RunFrames(59);
  const glm::vec2 before = Offset();
  // One frame from StartScene and 59 here make one second, which shows that the surface was moving
  // before the pause.
  EXPECT_NEAR(before.x, -0.2f, 1e-4f);
  ql::Time::SetTimeScale(0.0f);
  Engine::RunFrames(120);
  // Exact equality is meant: at a time scale of zero not even a tiny step may be added.
  EXPECT_EQ(Offset(), before);
}

TEST_F(TextureOffSetTest, ASurfaceWithoutARendererSaysSoAndScrollsNothing) {
  auto plain = ql::CreateGameObject("Plain", root.get());
  plain->AddComponent<TextureOffSet>();
  StartScene();
  Engine::RunFrames(10);
  // The message carries the object's full scene path, which tells this surface apart from the
  // water plane.
  EXPECT_TRUE(ql::Log::Contains("TextureOffSet on /Scene/Plain: no renderer"));
}

}  // namespace
