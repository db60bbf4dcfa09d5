// The direction arrow's goals, the destination marker's visibility reports and the current
// passenger.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level/diraction_arrow.h"
#include "level/dot_manager.h"
#include "level/gameplay_scene.h"
#include "level/passenger.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace leveltest {
namespace {

// Checks the direction arrow, the destination marker and the current passenger on small scenes
// built by hand. The helpers place tagged objects under one root. A test that depends on start-up
// order keeps that root inactive until the scene is complete, then activates it and runs frames,
// so no component starts against half a scene. Results are read from the arrow's target and
// facing, from the raised events, or from the static instance and current passenger.
class NavigationTest : public GameplayTest {
 protected:
  static Ref<GameObject> Hubs(const Ref<GameObject>& root) {
    auto hubs = Child(root, "Hubs");
    hubs->AddComponent<LevelDelegates>();
    hubs->AddComponent<VehicleDelegates>();
    return hubs;
  }
  // Positions act as world coordinates because the tests leave the root at the origin.
  static Ref<GameObject> Place(const Ref<GameObject>& root, const std::string& name, glm::vec3 at,
                               const std::string& tag = "Untagged") {
    auto o = Child(root, name);
    o->transform().SetPosition(at);
    o->tag = tag;
    return o;
  }
  static glm::vec3 Facing(const Ref<GameObject>& o) { return o->transform().forward(); }
  // The direction must have unit length, since it is compared with the forward vector one
  // component at a time.
  static void ExpectFacing(const Ref<GameObject>& arrow, glm::vec3 direction) {
    const glm::vec3 f = Facing(arrow);
    EXPECT_NEAR(f.x, direction.x, 1e-4f);
    EXPECT_NEAR(f.y, direction.y, 1e-4f);
    EXPECT_NEAR(f.z, direction.z, 1e-4f);
  }
};

// Expected facings are the offsets to the goal with y dropped, then normalised. From the arrow at
// (0, 1, 0) to the first customer at (10, 5, 0) the offset is (10, 4, 0), which flattens to (1, 0,
// 0).
TEST_F(NavigationTest, TaxiArrowPointsAtThePickUpThenTheStopThenTheNextPickUp) {
  Play(GameMode::Taxi, 1);
  auto root = ql::CreateGameObject("Scene");
  root->SetActive(false);
  Hubs(root);
  // Goals above and below the arrow: it turns about the vertical axis only.
  auto first = Place(root, "Customer", {10, 5, 0}, "pickingpoint");
  auto stop = Place(root, "stop", {0, -3, 10});
  auto next = Place(root, "Customer", {-10, 0, 0}, "pickingpoint");
  // Both customers share a tag, so the second stays inactive to leave one pick-up to find at a
  // time.
  next->SetActive(false);
  auto arrowObject = Place(root, "Arrow", {0, 1, 0});
  auto arrow = arrowObject->AddComponent<DiractionArrow>();
  root->SetActive(true);
  ql::Engine::RunFrames(2);

  EXPECT_EQ(DiractionArrow::instance, arrow);
  EXPECT_EQ(arrow->target, first);
  ExpectFacing(arrowObject, {1, 0, 0});

  arrow->ReachCustomer();
  // The vehicle manager hides the arrow while the destination is on screen; the goal still moves on.
  arrowObject->SetActive(false);
  // The goal changes 4 s after the call, which is 240 frames at 60 a second. The check after 234
  // frames still sees the old goal and the one after 242 sees the new, leaving a few frames of
  // slack on either side.
  ql::Engine::RunFrames(4 * 60 - 6);
  EXPECT_EQ(arrow->target, first);
  ql::Engine::RunFrames(8);
  EXPECT_EQ(arrow->target, stop);
  arrowObject->SetActive(true);
  // The hidden arrow changed its target but has not turned yet; it needs a frame while active to
  // face the stop.
  ql::Engine::RunFrames(1);
  ExpectFacing(arrowObject, {0, 0, 1});

  // The customers swap before the call, so the search for the next goal can find only the second
  // one.
  first->SetActive(false);
  next->SetActive(true);
  arrow->ReachDestination();
  ql::Engine::RunFrames(4 * 60 + 2);
  EXPECT_EQ(arrow->target, next);
  ExpectFacing(arrowObject, {-1, 0, 0});
}

TEST_F(NavigationTest, ArrowOutsideTaxiIsShrunkToNothingAndNeverTurns) {
  for (GameMode mode : {GameMode::City, GameMode::Stunt, GameMode::Survival, GameMode::TimeAttack,
                        GameMode::LoopCount}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Play(mode, 1);
    auto root = ql::CreateGameObject("Scene");
    // A valid pick-up is present, so the empty target below comes from the mode and not from a
    // lack of goals.
    Place(root, "Customer", {10, 0, 0}, "pickingpoint");
    auto arrowObject = Place(root, "Arrow", {0, 0, 0});
    auto arrow = arrowObject->AddComponent<DiractionArrow>();
    ql::Engine::RunFrames(3);
    EXPECT_EQ(arrowObject->transform().localScale(), glm::vec3(0.0f));
    EXPECT_FALSE(arrow->target);
    ExpectFacing(arrowObject, {0, 0, 1});
    ql::Destroy(root.get());
    ql::Engine::RunFrames(1);
  }
}

TEST_F(NavigationTest, TaxiArrowWithNoPickUpInTheSceneKeepsStill) {
  Play(GameMode::Taxi, 1);
  auto arrowObject = ql::CreateGameObject("Arrow");
  auto arrow = arrowObject->AddComponent<DiractionArrow>();
  ql::Engine::RunFrames(3);
  EXPECT_FALSE(arrow->target);
  // Full scale tells this case apart from the other modes, where the arrow is shrunk to zero.
  EXPECT_EQ(arrowObject->transform().localScale(), glm::vec3(1.0f));
  ExpectFacing(arrowObject, {0, 0, 1});
}

TEST_F(NavigationTest, FirstArrowCreatedIsTheOneTheZonesCall) {
  auto a = ql::CreateGameObject("A")->AddComponent<DiractionArrow>();
  ql::CreateGameObject("B")->AddComponent<DiractionArrow>();
  EXPECT_EQ(DiractionArrow::instance, a);
}

// The camera at the origin looks along +z.
TEST_F(NavigationTest, DestinationMarkerReportsWhetherItIsOnScreenAtStartAndOnEveryChange) {
  struct Case {
    glm::vec3 at;
    const char* atStart;
  };
  for (const Case& c : {Case{{0, 0, 10}, "DestionationVisible(true)"}, Case{{0, 0, -10}, "DestionationVisible(false)"}}) {
    SCOPED_TRACE(c.atStart);
    auto root = ql::CreateGameObject("Scene");
    root->SetActive(false);
    Hubs(root);
    auto camera = Place(root, "Main Camera", {0, 0, 0}, "MainCamera");
    camera->AddComponent<ql::Camera>();
    auto dot = Place(root, "Dot", c.at);
    dot->AddComponent<ql::SpriteRenderer>();
    dot->AddComponent<DotManager>();
    // Cleared just before activation, so the first event in the trace is the marker's own start
    // report.
    EventTrace::Clear();
    root->SetActive(true);
    ql::Engine::RunFrames(1);
    ASSERT_FALSE(Raised().empty());
    EXPECT_EQ(Raised().front(), c.atStart) << "raised as the marker starts";
    ql::Destroy(root.get());
    ql::Engine::RunFrames(1);
  }

  auto root = ql::CreateGameObject("Scene");
  Hubs(root);
  auto camera = Place(root, "Main Camera", {0, 0, 0});
  camera->AddComponent<ql::Camera>();
  auto dot = Place(root, "Dot", {0, 0, 10});
  dot->AddComponent<ql::SpriteRenderer>();
  dot->AddComponent<DotManager>();
  ql::Engine::RunFrames(2);
  EventTrace::Clear();
  // Half a turn puts the marker at z = 10 behind the camera. Each view lasts two frames, yet the
  // exact list below allows one event per turn, so an unchanged state must not be reported again.
  camera->transform().SetEulerAngles({0, 180, 0});
  ql::Engine::RunFrames(2);
  camera->transform().SetEulerAngles({0, 0, 0});
  ql::Engine::RunFrames(2);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"DestionationVisible(false)", "DestionationVisible(true)"}));
}

TEST_F(NavigationTest, PassengerEnabledLastIsTheCurrentOneAndWalksWithItsAnimator) {
  auto first = ql::CreateGameObject("First");
  first->AddComponent<Passenger>()->passengerNumber = 1;
  auto second = ql::CreateGameObject("Second");
  // Inactive while it is built, so adding its Passenger does not replace the first as current;
  // activation does.
  second->SetActive(false);
  auto figure = Child(second, "Figure");
  // The animator sits on a child, so Walk has to reach it below the passenger's own object.
  auto animator = figure->AddComponent<ql::Animator>();
  auto passenger = second->AddComponent<Passenger>();
  passenger->passengerNumber = 3;
  EXPECT_EQ(Passenger::currentPassenger->passengerNumber, 1);
  second->SetActive(true);
  EXPECT_EQ(Passenger::currentPassenger, passenger);

  passenger->Walk(true);
  EXPECT_TRUE(animator->GetBool("Walk"));
  passenger->Walk(false);
  EXPECT_FALSE(animator->GetBool("Walk"));
}

}  // namespace
}  // namespace leveltest
