// The level timer's text.
#include <gtest/gtest.h>

#include "core/timer_utility.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

using namespace ql;

namespace {

// Checks how a number of seconds becomes the "minutes : seconds" text. SecToMin takes the current
// frame's time off its argument first, so one test runs before any frame, when that time is zero,
// and the other after one.
class TimerUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
};

struct TimerCase {
  float numSec;
  const char* text;
};

TEST_F(TimerUtilityTest, FormatsMinutesAndSecondsBeforeAnyFrame) {
  // Parts are cut off, not rounded, so 59.9 gives 59. -65 splits into -1 and -5, and each gets a
  // leading zero for being below ten.
  const TimerCase cases[] = {
      {125.0f, "02 : 05"}, {59.9f, "00 : 59"},   {600.0f, "10 : 00"}, {0.5f, "00 : 00"},
      {9.4f, "00 : 09"},   {3599.0f, "59 : 59"}, {3600.0f, "60 : 00"}, {0.0f, "00 : 00"},
      // Below zero, as the countdown never shows: a part second still reads zero, whole ones do not.
      {-0.5f, "00 : 00"},  {-5.0f, "00 : 0-5"},  {-65.0f, "0-1 : 0-5"},
  };
  ASSERT_EQ(Time::deltaTime(), 0.0f);
  for (const TimerCase& c : cases) EXPECT_EQ(TimerUtility::SecToMin(c.numSec), c.text) << c.numSec << " s";
}

TEST_F(TimerUtilityTest, ShowsWhatIsLeftAfterTheCurrentFrame) {
  Engine::RunFrames(1);
  // One frame of about 0.017 s leaves 124.98, which cuts to 2 minutes and 4 seconds.
  EXPECT_EQ(TimerUtility::SecToMin(125.0f), "02 : 04");
  EXPECT_EQ(TimerUtility::SecToMin(0.0f), "00 : 00") << "the countdown's own time-out display";
  EXPECT_EQ(TimerUtility::SecToMin(600.1f), "10 : 00");
}

}  // namespace
