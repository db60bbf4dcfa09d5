// Rider IK: a figure's hands and feet pinned to their targets in the animator's IK pass.
#include <gtest/gtest.h>

#include <string>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "vehicle/set_ik.h"

namespace {

using ql::AvatarIKGoal;
using ql::Engine;
using ql::GameObject;
using ql::Ref;

// Builds a turned and moved bike with four named targets and a figure carrying an Animator and a
// SetIk, then reads the IK goals back from the animator after some frames. kPins ties each goal to
// a target's name and local pose, so one table serves both building and checking. A test must fill
// the SetIk fields before Wake, which activates the figure and runs the frames that apply them.
struct Pin {
  AvatarIKGoal goal;
  const char* name;
  glm::vec3 position;
  glm::vec3 euler;
};
const Pin kPins[] = {
    {AvatarIKGoal::LeftHand, "LeftGrip", {-0.3f, 1.0f, 0.5f}, {0, 0, 10}},
    {AvatarIKGoal::RightHand, "RightGrip", {0.3f, 1.0f, 0.5f}, {0, 0, -10}},
    {AvatarIKGoal::LeftFoot, "LeftPeg", {-0.25f, 0.3f, 0.0f}, {0, 20, 0}},
    {AvatarIKGoal::RightFoot, "RightPeg", {0.25f, 0.3f, 0.0f}, {0, -20, 0}},
};

class RiderIkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hazards";
    config.bootPrefab = "";
    Engine::Init(config);
    bike = ql::CreateGameObject("Bike");
    bike->transform().SetPosition({5, 0, 2});
    // Position and yaw on the parent make world and local poses differ: a goal filled from the
    // left peg's local (-0.25, 0.3, 0) would miss its world place by metres.
    bike->transform().SetEulerAngles({0, 30, 0});
    for (const Pin& p : kPins) {
      auto target = ql::CreateGameObject(p.name, bike.get());
      target->transform().SetLocalPosition(p.position);
      target->transform().SetLocalEulerAngles(p.euler);
    }
    auto figure = ql::CreateGameObject("Driver", bike.get());
    // The figure stays inactive until Wake, so no frame runs with the SetIk active before a test
    // has set its fields.
    figure->SetActive(false);
    animator = figure->AddComponent<ql::Animator>();
    ik = figure->AddComponent<SetIk>();
  }
  void TearDown() override {
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  Ref<GameObject> Target(const Pin& p) const { return bike->FindChild(p.name); }
  void Wake() {
    ik->gameObject().SetActive(true);
    Engine::RunFrames(2);
  }
  Ref<GameObject> bike;
  Ref<ql::Animator> animator;
  Ref<SetIk> ik;
};

TEST_F(RiderIkTest, EveryGoalFollowsItsTargetWithFullWeight) {
  ik->l_hand = Target(kPins[0]);
  ik->r_hand = Target(kPins[1]);
  ik->l_foot = Target(kPins[2]);
  ik->r_foot = Target(kPins[3]);
  ik->isIK = true;
  Wake();
  // No test assigns ik->animator, so the component has to find the one on its own object.
  EXPECT_EQ(ik->animator, animator);
  for (const Pin& p : kPins) {
    SCOPED_TRACE(p.name);
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(p.goal), 1.0f);
    EXPECT_FLOAT_EQ(animator->GetIKRotationWeight(p.goal), 1.0f);
    EXPECT_LT(glm::length(animator->GetIKPosition(p.goal) - Target(p)->transform().position()), 1e-5f);
    // A quaternion and its negative are the same rotation, hence the absolute value. The limit
    // 0.99999 allows about half a degree.
    EXPECT_GT(std::abs(glm::dot(animator->GetIKRotation(p.goal), Target(p)->transform().rotation())), 0.99999f);
  }
  // The targets move with the bike; the goals follow at the next pass.
  bike->transform().SetPosition({-3, 1, 7});
  Engine::RunFrames(1);
  EXPECT_LT(glm::length(animator->GetIKPosition(AvatarIKGoal::LeftFoot) - Target(kPins[2])->transform().position()),
            1e-5f);
}

TEST_F(RiderIkTest, WithOnlyTheHandsSetTheFeetGetFullWeightButNoNewPlace) {
  ik->l_hand = Target(kPins[0]);
  ik->r_hand = Target(kPins[1]);
  ik->isIK = true;
  Wake();
  for (const Pin& p : kPins) {
    SCOPED_TRACE(p.name);
    const bool hand = p.goal == AvatarIKGoal::LeftHand || p.goal == AvatarIKGoal::RightHand;
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(p.goal), 1.0f);
    EXPECT_FLOAT_EQ(animator->GetIKRotationWeight(p.goal), 1.0f);
    // Goals without a target are expected at the world origin, not at their pegs near x = 5,
    // although their weights are 1.
    const glm::vec3 expected = hand ? Target(p)->transform().position() : glm::vec3(0.0f);
    EXPECT_LT(glm::length(animator->GetIKPosition(p.goal) - expected), 1e-5f);
  }
}

TEST_F(RiderIkTest, WithPinningOffTheFigureMovesExactlyAsAnimated) {
  ik->l_hand = Target(kPins[0]);
  ik->r_foot = Target(kPins[3]);
  // Two targets are set all the same, so the zero weights below can come only from this flag.
  ik->isIK = false;
  Wake();
  for (const Pin& p : kPins) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(animator->GetIKPositionWeight(p.goal), 0.0f);
    EXPECT_EQ(animator->GetIKRotationWeight(p.goal), 0.0f);
    EXPECT_EQ(animator->GetIKPosition(p.goal), glm::vec3(0.0f));
  }
}

}  // namespace
