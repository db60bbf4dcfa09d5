// Limb rig: a figure's arm, three separate objects, turned so its hand reaches the animator's
// hand goal, or points straight at a goal out of its reach.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/limb_rig.h"
#include "platform/log.h"
#include "platform/object.h"
#include "vehicle/set_ik.h"

namespace {

using ql::Engine;
using ql::GameObject;
using ql::Ref;

constexpr float kUpper = 0.3f, kLower = 0.25f;

class LimbRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hazards";
    config.bootPrefab = "";
    Engine::Init(config);
    // A turned, moved figure so the solve is checked in world space, not only in its own.
    figure = ql::CreateGameObject("Figure");
    figure->transform().SetPosition({4, 0.5f, -2});
    figure->transform().SetEulerAngles({0, 40, 0});
    figure->SetActive(false);
    target = ql::CreateGameObject("Grip", figure.get());
    upper = ql::CreateGameObject("UpperArm_L", figure.get());
    upper->transform().SetLocalPosition({-0.2f, 1.4f, 0});
    lower = ql::CreateGameObject("LowerArm_L", upper.get());
    lower->transform().SetLocalPosition({0, -kUpper, 0});
    hand = ql::CreateGameObject("Hand_L", lower.get());
    hand->transform().SetLocalPosition({0, -kLower, 0});
    torso = ql::CreateGameObject("Torso", figure.get());
    torso->transform().SetLocalPosition({0, 1.0f, 0});
    head = ql::CreateGameObject("Head", torso.get());
    head->transform().SetLocalPosition({0, 0.5f, 0});
    animator = figure->AddComponent<ql::Animator>();
    auto ik = figure->AddComponent<SetIk>();
    ik->isIK = true;
    ik->l_hand = target;
    rig = figure->AddComponent<ql::LimbRig>();
    rig->leftUpperArm = upper;
    rig->leftLowerArm = lower;
    rig->leftHand = hand;
    rig->torso = torso;
    rig->head = head;
  }
  void TearDown() override {
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  glm::vec3 World(const Ref<GameObject>& g) const { return g->transform().position(); }

  glm::vec3 Local(const glm::vec3& world) const { return figure->transform().InverseTransformPoint(world); }

  Ref<GameObject> figure, target, upper, lower, hand, torso, head;
  Ref<ql::Animator> animator;
  Ref<ql::LimbRig> rig;
};

TEST_F(LimbRigTest, TheHandReachesAGoalInReachAndPointsStraightAtOneBeyondIt) {
  struct Case {
    const char* name;
    glm::vec3 goal;  // in the figure's space
    bool reachable;
  };
  const Case cases[] = {
      {"in front, elbow bent", {-0.1f, 1.2f, 0.3f}, true},
      {"across the body, low", {0.1f, 1.0f, 0.15f}, true},
      {"far ahead", {-0.2f, 1.6f, 2.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->transform().SetLocalPosition(c.goal);
    figure->SetActive(true);
    Engine::RunFrames(2);
    const glm::vec3 shoulder = World(upper), elbow = World(lower), wrist = World(hand), goal = World(target);
    // The bones keep their lengths whatever the pose.
    EXPECT_NEAR(glm::length(elbow - shoulder), kUpper, 1e-4f);
    EXPECT_NEAR(glm::length(wrist - elbow), kLower, 1e-4f);
    if (c.reachable) {
      EXPECT_LT(glm::length(wrist - goal), 1e-3f);
      // bent, the elbow out to the side the pole asks for (down and back for a rider's arm)
      const glm::vec3 mid = (shoulder + wrist) * 0.5f;
      EXPECT_GT(glm::length(elbow - mid), 0.02f);
      EXPECT_LT((figure->transform().InverseTransformPoint(elbow) -
                 figure->transform().InverseTransformPoint(mid)).y, 0.0f);
    } else {
      const glm::vec3 dir = glm::normalize(goal - shoulder);
      EXPECT_LT(glm::length(elbow - (shoulder + dir * kUpper)), 1e-3f);
      EXPECT_LT(glm::length(wrist - (shoulder + dir * (kUpper + kLower))), 1e-3f);
    }
  }
}

// The pose from the animator's parameters: the head (on the torso) shows which way the rider leans
// and looks; with every parameter off the figure stands as built.
TEST_F(LimbRigTest, TheTorsoLeansIntoTheTurnBowsInDangerAndTheHeadLooksBackReversing) {
  struct Case {
    const char* name;
    float steering;
    bool danger, reversing;
    glm::vec3 headShift;  // the head's move in the figure's space: signs of the axes that must move, all 0: none
    float lookRight;      // expected x of the head's forward in the figure's space
  };
  const Case cases[] = {
      {"at rest", 0, false, false, {0, 0, 0}, 0},
      {"full right", 1, false, false, {1, 0, 0}, 0},
      {"full left", -1, false, false, {-1, 0, 0}, 0},
      {"danger", 0, true, false, {0, 0, 1}, 0},
      {"reversing", 0, false, true, {0, 0, 0}, 0.94f},
  };
  figure->SetActive(true);
  Engine::RunFrames(1);
  const glm::vec3 rest = Local(World(head));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    animator->SetFloat("Steering", c.steering);
    animator->SetBool("Danger", c.danger);
    animator->SetBool("Reversing", c.reversing);
    Engine::RunFrames(1);
    const glm::vec3 shift = Local(World(head)) - rest;
    if (c.headShift == glm::vec3(0.0f)) {
      EXPECT_LT(glm::length(shift), 1e-3f);
    }
    for (int i = 0; i < 3; ++i) {
      if (c.headShift[i] != 0) {
        EXPECT_GT(shift[i] * c.headShift[i], 0.05f) << "axis " << i;
      }
    }
    const glm::vec3 facing = figure->transform().InverseTransformDirection(head->transform().forward());
    EXPECT_NEAR(facing.x, c.lookRight, 0.01f);
  }
}

}  // namespace
