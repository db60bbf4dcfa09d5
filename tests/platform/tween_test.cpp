// Tweens: timing in scaled time and at a playback speed, the default easing, the shortest
// turn, integer tweens with their per-update callback, and tweens dying with their object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/tween.h"

using namespace ql;

namespace {

// Runs the tweens frame by frame on a real engine, at 60 frames for each second of unscaled time.
// Tests move the camera object made here and measure durations as frame counts, which is why those
// can be compared exactly.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
    Engine::RunFrames(1);
    cam = CreateGameObject("Camera");
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Frames until the tween is no longer active, at most `limit`.
  static int FramesUntilDone(const Tween& t, int limit = 10000) {
    // Activity is checked before each frame, so a finished tween gives 0. A tween that never ends
    // gives the limit, which fails the comparison instead of hanging the test.
    int n = 0;
    while (t.active() && n < limit) {
      Engine::RunFrames(1);
      ++n;
    }
    return n;
  }
  Ref<GameObject> cam;
};

TEST_F(TweenTest, AMoveTakesItsDurationEasedOutAndEndsExactlyOnTheGoal) {
  Tween t = tweens::MovePosition(*cam, {10, 0, 0}, 1.0f);
  // 30 frames are half a second. With ease-out quadratic the way covered is 1 - (1 - 0.5)^2 =
  // 0.75, so 7.5 of 10.
  Engine::RunFrames(30);
  // Half the time, ease-out quadratic: three quarters of the way.
  EXPECT_NEAR(cam->transform().position().x, 7.5f, 1e-3f);
  EXPECT_EQ(FramesUntilDone(t), 30);
  // Compared without tolerance: the last update has to land on the goal itself, not on a value
  // close to it.
  EXPECT_EQ(cam->transform().position(), glm::vec3(10, 0, 0));
}

// The frame count is 60 / (timeScale * speed), rounded up to a whole frame: 0.3 * 0.3 = 0.09 gives
// 666.7, so 667, while 0.5 * 2 cancels out to 60.
struct Timing {
  float timeScale;
  float speed;
  int frames;  // to the end, at 60 frames a second, for a 1 s tween
};

class TweenTiming : public TweenTest, public ::testing::WithParamInterface<Timing> {};

TEST_P(TweenTiming, RunsInScaledTimeAtItsPlaybackSpeed) {
  Time::SetTimeScale(GetParam().timeScale);
  Tween t = tweens::MovePosition(*cam, {1, 0, 0}, 1.0f).SetSpeed(GetParam().speed);
  EXPECT_EQ(FramesUntilDone(t), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, TweenTiming,
                         ::testing::Values(Timing{1.0f, 1.0f, 60}, Timing{0.3f, 1.0f, 200}, Timing{1.0f, 0.3f, 200},
                                           Timing{0.5f, 2.0f, 60}, Timing{0.3f, 0.3f, 667}));

TEST_F(TweenTest, AtTimeScaleZeroItHoldsAndGoesOnAfterwards) {
  // With linear easing, 15 frames are a quarter of the way, and the remaining 45 are what must be
  // left after the pause.
  Tween t = tweens::MovePosition(*cam, {10, 0, 0}, 1.0f).SetEase(Ease::Linear);
  Engine::RunFrames(15);
  const float x = cam->transform().position().x;
  Time::SetTimeScale(0.0f);
  // Ten times the tween's duration in frames, so even a slight advance per frame would show in the
  // exact comparison of x.
  Engine::RunFrames(600);
  EXPECT_TRUE(t.active());
  EXPECT_EQ(cam->transform().position().x, x);
  Time::SetTimeScale(1.0f);
  EXPECT_EQ(FramesUntilDone(t), 45);
  // A real-time tween is not held.
  Time::SetTimeScale(0.0f);
  Tween r = tweens::MovePosition(*cam, {0, 0, 0}, 1.0f).SetUnscaled();
  EXPECT_EQ(FramesUntilDone(r), 60);
}

TEST_F(TweenTest, AnOrientationTurnsTheShortWayRound) {
  // From 350 to 10 is 20 degrees across 0 or 340 degrees across 180. Halfway along the short way
  // the angle is 0.
  cam->transform().SetEulerAngles({0, 350, 0});
  Tween t = tweens::RotateTo(*cam, glm::vec3(0, 10, 0), 1.0f).SetEase(Ease::Linear);
  Engine::RunFrames(30);
  float y = cam->transform().eulerAngles().y;
  // Halfway the angle may read as 0.01 or as 359.99. The shift by 180 around fmod maps the second
  // to -0.01, so both lie near 0.
  EXPECT_NEAR(std::fmod(y + 180.0f, 360.0f) - 180.0f, 0.0f, 0.05f) << "through 0, not through 180";
  FramesUntilDone(t);
  EXPECT_NEAR(cam->transform().eulerAngles().y, 10.0f, 1e-3f);
}

TEST_F(TweenTest, AnIntegerTweenCallsBackEveryUpdateWithItsValue) {
  // The cut scene's typing: 0 to the line's length over 1 s of tween time, at 0.3 speed.
  const std::string line = "Hello Captain!";
  // The callback writes to these locals by reference, so they must outlive the tween. They do,
  // because the test runs it to its end.
  std::vector<int> values;
  std::string shown;
  Tween t = tweens::Int(*cam, 0, static_cast<int>(line.size()), 1.0f, [&](int n) {
              values.push_back(n);
              shown = line.substr(0, static_cast<size_t>(n));
            }).SetSpeed(0.3f);
  const int frames = FramesUntilDone(t);
  EXPECT_EQ(frames, 200) << "about 3.3 s of game time";
  EXPECT_EQ(values.size(), 200u) << "one callback per update";
  EXPECT_EQ(values.back(), static_cast<int>(line.size()));
  EXPECT_EQ(shown, line);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  // The 21st update is at 21 * 0.005 = 0.105 of the time. Eased that is 0.199, times 14 characters
  // 2.79, which gives 3 by rounding to nearest; cutting off would give 2.
  EXPECT_EQ(values[20], 3) << "eased out: a tenth of the time gives a fifth of the way (linear: 1)";
}

TEST_F(TweenTest, ItDiesSilentlyWithItsObjectAndCanBeKilled) {
  int updates = 0, completions = 0;
  Ref<GameObject> label = CreateGameObject("Label");
  Tween a = tweens::Int(*label, 0, 10, 1.0f, [&](int) { ++updates; }).OnComplete([&] { ++completions; });
  Engine::RunFrames(10);
  EXPECT_EQ(updates, 10);
  Destroy(label.get());
  // The tween had 50 frames left, so 100 are enough for a surviving one to finish and call its
  // completion.
  Engine::RunFrames(100);
  EXPECT_EQ(updates, 10);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(a.active());
  a.SetSpeed(2.0f);  // a dead handle does nothing

  Tween b = tweens::MovePosition(*cam, {5, 0, 0}, 1.0f).OnComplete([&] { ++completions; });
  Engine::RunFrames(5);
  // With true, the kill jumps to the goal and runs the completion, here after only 5 of 60 frames.
  // The count of 1 is from this tween alone, as the destroyed label's added nothing.
  b.Kill(true);
  EXPECT_EQ(cam->transform().position(), glm::vec3(5, 0, 0));
  EXPECT_EQ(completions, 1);
  Tween c = tweens::MovePosition(*cam, {9, 0, 0}, 1.0f);
  Engine::RunFrames(5);
  // The result is the number of tweens stopped: b is already dead, so only c counts.
  EXPECT_EQ(tweens::KillAll(*cam), 1);
  EXPECT_FALSE(c.active());
  EXPECT_EQ(tweens::activeCount(), 0);
}

TEST_F(TweenTest, TwoTweensStartedTogetherMoveAndTurnACameraToAStation) {
  // The handle is dropped and the tween runs on without it. Both tweens start in the same frame
  // and last 2.5 s, or 150 frames, so waiting for the turn also covers the move.
  tweens::MovePosition(*cam, {3, 4, 5}, 2.5f);
  Tween turn = tweens::RotateTo(*cam, glm::vec3(10, 90, 0), 2.5f);
  EXPECT_EQ(FramesUntilDone(turn), 150);
  EXPECT_EQ(cam->transform().position(), glm::vec3(3, 4, 5));
  EXPECT_NEAR(cam->transform().eulerAngles().x, 10.0f, 1e-2f);
  EXPECT_NEAR(cam->transform().eulerAngles().y, 90.0f, 1e-2f);
}

}  // namespace
