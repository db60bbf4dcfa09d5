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
    figure->AddComponent<ql::Animator>();
    auto ik = figure->AddComponent<SetIk>();
    ik->isIK = true;
    ik->l_hand = target;
    rig = figure->AddComponent<ql::LimbRig>();
    rig->leftUpperArm = upper;
    rig->leftLowerArm = lower;
    rig->leftHand = hand;
  }
  void TearDown() override {
    Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  glm::vec3 World(const Ref<GameObject>& g) const { return g->transform().position(); }

  Ref<GameObject> figure, target, upper, lower, hand;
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

}  // namespace
