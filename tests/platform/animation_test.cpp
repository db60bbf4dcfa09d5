// Animation state: animator parameters, the IK pass and its callback, clip playback and motions.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/time.h"

using namespace ql;

namespace qltest {

// The handlers are called by the engine, so they report through this shared list. It is created on
// first use, and SetUp empties it for each test.
std::vector<std::string>& IkJournal() {
  static std::vector<std::string> journal;
  return journal;
}

// Pins one hand each pass, like a rider's grip.
class GripA : public Component {
  QL_COMPONENT(GripA)
 public:
  glm::vec3 target{1, 2, 3};
  void OnAnimatorIK(int layer) override {
    IkJournal().push_back("A" + std::to_string(layer));
    auto a = GetComponent<Animator>();
    // Set again in each pass, because the animator clears all weights just before it calls the
    // handlers.
    a->SetIKPositionWeight(AvatarIKGoal::RightHand, 1.0f);
    a->SetIKPosition(AvatarIKGoal::RightHand, target);
  }
};
QL_REGISTER_COMPONENT(GripA) {}

class GripB : public Component {
  QL_COMPONENT(GripB)
 public:
  void OnAnimatorIK(int layer) override { IkJournal().push_back("B" + std::to_string(layer)); }
};
QL_REGISTER_COMPONENT(GripB) {}

}  // namespace qltest

namespace {

using qltest::GripA;
using qltest::GripB;
using qltest::IkJournal;

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    // Assets come from the test data, so scenes loaded by name are the small ones kept there.
    config.assetsRoot = QL_TEST_DATA "/media";
    config.bootPrefab = "";
    Engine::Init(config);
    IkJournal().clear();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Leaves speed, offset and rotation at their defaults. Tests that need them set them on the clip
  // afterwards.
  static AnimClip Clip(std::string name, float length, WrapMode wrap, ClipMotion motion = ClipMotion::None,
                       float amount = 0.0f) {
    AnimClip c;
    c.name = std::move(name);
    c.length = length;
    c.wrapMode = wrap;
    c.motion = motion;
    c.amount = amount;
    return c;
  }
};

TEST_F(AnimationTest, ParametersKeepTheirValueAndTypeByName) {
  auto a = CreateGameObject("Driver")->AddComponent<Animator>();
  // This animator declares no parameters, so the first Set call creates the name and fixes its
  // type.
  a->SetBool("Walk", true);
  a->SetFloat("Steer", -0.25f);
  a->SetInteger("Gear", 3);
  a->SetTrigger("Hit");
  EXPECT_TRUE(a->GetBool("Walk"));
  EXPECT_FLOAT_EQ(a->GetFloat("Steer"), -0.25f);
  EXPECT_EQ(a->GetInteger("Gear"), 3);
  // A trigger is read as a bool and stays true until it is reset.
  EXPECT_TRUE(a->GetBool("Hit"));
  a->ResetTrigger("Hit");
  EXPECT_FALSE(a->GetBool("Hit"));
  EXPECT_FALSE(a->GetBool("Missing"));
  // Writing a float to a bool is refused with a message, and the old value stays.
  a->SetFloat("Walk", 2.0f);
  EXPECT_TRUE(Log::Contains("SetFloat(\"Walk\"): the parameter is a bool, not a float"));
  EXPECT_TRUE(a->GetBool("Walk"));
}

TEST_F(AnimationTest, DeclaredParametersStartAtTheirValueAndRefuseUnknownNames) {
  auto o = CreateGameObject("Figure");
  // Inactive until the parameters are filled in, so the animator wakes with its list complete and
  // takes its start values from it. They are given as floats, 1 standing for true.
  o->SetActive(false);
  auto a = o->AddComponent<Animator>();
  a->parameters = {{"Reversing", AnimatorParameterType::Bool, 1.0f}, {"Steering", AnimatorParameterType::Float, 0.5f}};
  o->SetActive(true);
  EXPECT_TRUE(a->GetBool("Reversing"));
  EXPECT_FLOAT_EQ(a->GetFloat("Steering"), 0.5f);
  // Repeated on purpose, to show that the second attempt adds no second warning.
  a->SetBool("Reversng", true);
  a->SetBool("Reversng", true);
  EXPECT_FALSE(a->HasParameter("Reversng"));
  int warnings = 0;
  for (const LogLine& l : Log::Lines())
    if (l.text.find("SetBool(\"Reversng\"): no such parameter") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1) << "a typo is said once, not every frame";
}

TEST_F(AnimationTest, EachFrameTheIKPassClearsWeightsThenCallsTheHandlersInComponentOrder) {
  auto o = CreateGameObject("Rider");
  // One handler is added before the animator and one after it. Both must be called, B first,
  // whatever the animator's own place among them.
  auto b = o->AddComponent<GripB>();
  auto a = o->AddComponent<Animator>();
  auto grip = o->AddComponent<GripA>();
  // Set outside a pass, so the next pass clears the weight while the rotation survives.
  a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 1.0f);
  a->SetIKRotation(AvatarIKGoal::LeftFoot, glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
  Engine::RunFrames(2);
  EXPECT_EQ(IkJournal(), (std::vector<std::string>{"B0", "A0", "B0", "A0"}));
  EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f) << "weights last one pass";
  EXPECT_TRUE(glm::all(glm::epsilonEqual(glm::eulerAngles(a->GetIKRotation(AvatarIKGoal::LeftFoot)),
                                         glm::vec3(0, 1, 0), 1e-5f)))
      << "the goal itself is kept";
  // GripA sets this weight after the clearing, so unlike the foot's it is still there when the
  // frame ends.
  EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
  EXPECT_EQ(a->GetIKPosition(AvatarIKGoal::RightHand), glm::vec3(1, 2, 3));

  struct Case {
    const char* what;
    // Switches one thing off or back on. The loop undoes each change, so the next case starts with
    // everything working. Lambdas without captures convert to this plain function pointer.
    void (*set)(Animator&, GripB&, bool off);
    std::vector<std::string> calls;
  } cases[] = {
      {"animator disabled", [](Animator& an, GripB&, bool off) { an.SetEnabled(!off); }, {}},
      {"IK pass off", [](Animator& an, GripB&, bool off) { an.ikPass = !off; }, {}},
      {"one handler disabled", [](Animator&, GripB& g, bool off) { g.SetEnabled(!off); }, {"A0"}},
  };
  for (const Case& c : cases) {
    IkJournal().clear();
    c.set(*a, *b, true);
    Engine::RunFrames(1);
    EXPECT_EQ(IkJournal(), c.calls) << c.what;
    c.set(*a, *b, false);
  }
  (void)grip;
}

TEST_F(AnimationTest, PlayStopAndIsPlayingByClipName) {
  auto anim = CreateGameObject("Driver")->AddComponent<Animation>();
  anim->playAutomatically = false;
  anim->clips = {Clip("Idle", 1.0f, WrapMode::Loop), Clip("CellPhone", 1.0f, WrapMode::Once)};
  EXPECT_FALSE(anim->isPlaying());
  ASSERT_TRUE(anim->Play("Idle"));
  EXPECT_TRUE(anim->IsPlaying("Idle"));
  // Ninety frames are 1.5 seconds of a one-second loop. The clip's time keeps counting and does
  // not wrap round to 0.5.
  Engine::RunFrames(90);
  EXPECT_TRUE(anim->IsPlaying("Idle")) << "a looping clip goes on";
  EXPECT_NEAR(anim->time(), 1.5f, 1e-4);

  // Per-clip speed: 1.4 times as fast, so a 1 s clip is done after 0.72 s (43 frames), not 42.
  anim->GetClip("CellPhone")->speed = 1.4f;
  // Starting another clip replaces the one that is playing.
  ASSERT_TRUE(anim->Play("CellPhone"));
  EXPECT_FALSE(anim->IsPlaying("Idle"));
  // After 42 frames the clip stands at 42 / 60 * 1.4 = 0.98 seconds, and the next frame takes it
  // to about 1.003, past its length.
  Engine::RunFrames(42);
  EXPECT_TRUE(anim->IsPlaying("CellPhone"));
  Engine::RunFrames(1);
  EXPECT_FALSE(anim->isPlaying());

  anim->Play("Idle");
  anim->Stop();
  EXPECT_FALSE(anim->isPlaying());
  // An unknown name returns false and is logged, and nothing starts.
  EXPECT_FALSE(anim->Play("Dance"));
  EXPECT_TRUE(Log::Contains("no clip named 'Dance'"));
}

TEST_F(AnimationTest, ClipsRunInScaledTimeOnlyWhileTheComponentIsEnabled) {
  auto anim = CreateGameObject("Coin")->AddComponent<Animation>();
  anim->playAutomatically = false;
  anim->clips = {Clip("fly", 10.0f, WrapMode::Once)};
  anim->Play("fly");
  Time::SetTimeScale(0.5f);
  // Sixty frames at half speed advance the clip by 0.5 seconds. The same number while disabled
  // must add nothing.
  Engine::RunFrames(60);
  EXPECT_NEAR(anim->time(), 0.5f, 1e-4);
  anim->SetEnabled(false);
  Engine::RunFrames(60);
  EXPECT_NEAR(anim->time(), 0.5f, 1e-4);
}

TEST_F(AnimationTest, EnablingAnAnimationPlaysItsDefaultClipAndMotionsMoveTheObject) {
  struct Case {
    ClipMotion motion;
    // Sixty frames are 1 second of the clip's 4. Move covers a quarter of its offset and rotation,
    // 4 / 4 = 1 and 180 / 4 = 45 degrees, while Bob stands 2 up and Spin has turned by 90. The
    // starting z of 5 is kept, so motions add to the object's position.
    glm::vec3 position;  // after a quarter of the clip
    float yawDegrees;
  } cases[] = {
      {ClipMotion::Spin, {0, 0, 5}, 90.0f},
      {ClipMotion::Bob, {0, 2, 5}, 0.0f},
      {ClipMotion::Move, {1, 0, 5}, 45.0f},
  };
  for (const Case& c : cases) {
    auto o = CreateGameObject("Topcam");
    o->transform().SetLocalPosition({0, 0, 5});
    o->SetActive(false);
    auto anim = o->AddComponent<Animation>();
    AnimClip clip = Clip("flyover", 4.0f, WrapMode::Once, c.motion, c.motion == ClipMotion::Spin ? 90.0f : 2.0f);
    // Every case gets an offset and a rotation, but the expected values show that Spin and Bob
    // leave them out of account.
    clip.offset = {4, 0, 0};
    clip.rotation = {0, 180, 0};
    // The default clip is second in the list, so playing simply the first one would fail the
    // check.
    anim->clips = {Clip("other", 1.0f, WrapMode::Once), clip};
    anim->clip = "flyover";
    // Disabled before the object becomes active, which separates the two events: activating the
    // object starts nothing, enabling the component does.
    anim->SetEnabled(false);
    o->SetActive(true);
    EXPECT_FALSE(anim->isPlaying());
    anim->SetEnabled(true);
    EXPECT_TRUE(anim->IsPlaying("flyover"));
    Engine::RunFrames(60);
    const glm::vec3 p = o->transform().localPosition();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(p, c.position, 1e-3f))) << static_cast<int>(c.motion) << ": " << p.x << ","
                                                                     << p.y << "," << p.z;
    EXPECT_NEAR(o->transform().localEulerAngles().y, c.yawDegrees, 1e-2) << static_cast<int>(c.motion);
  }
}

TEST_F(AnimationTest, ClipsComeFromTheSceneFile) {
  // Nothing is built by hand here: the clip's wrap mode and motion, and the fact that it is
  // playing, all have to come from loading the scene.
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(1);
  auto coin = FindObjectOfType<Animation>();
  ASSERT_TRUE(coin);
  ASSERT_EQ(coin->clips.size(), 1u);
  EXPECT_EQ(coin->clips[0].wrapMode, WrapMode::Loop);
  EXPECT_EQ(coin->clips[0].motion, ClipMotion::Spin);
  EXPECT_TRUE(coin->IsPlaying("fly")) << "played automatically when the scene woke";
}

}  // namespace
