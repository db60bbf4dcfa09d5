#pragma once
// Game time. Time is counted in integer ticks of 1/60,000,000 s, so a frame of 1/60 s, a fixed
// step of 0.02 s or 0.004 s and every microsecond are whole numbers of ticks and long waits do
// not drift the way summed floats do.
#include <cstdint>

namespace ql {

class Time {
 public:
  static constexpr int64_t kTicksPerSecond = 60'000'000;
  static int64_t ToTicks(double seconds);
  static double ToSeconds(int64_t ticks) { return static_cast<double>(ticks) / kTicksPerSecond; }

  // Scaled frame time; inside fixed steps and physics callbacks it is fixedDeltaTime.
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);  // clamped to >= 0
  static int frameCount();
  // The most scaled time one frame may feed to the fixed steps.
  static constexpr double kMaximumDeltaTime = 0.3333;

  static int64_t scaledTicks();
  static int64_t unscaledTicks();
  static int64_t fixedDeltaTicks();
};

}  // namespace ql
