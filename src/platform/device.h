#pragma once
// What the game asks of the device: memory size, the local clock, random numbers, quality
// levels, the back key, touches, a screen that never sleeps and opening web pages.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace ql {

// A moment on the device's local clock.
struct LocalTime {
  int64_t unixMicros = 0;    // UTC
  int utcOffsetMinutes = 0;  // the device's time zone
};

enum class TouchPhase { Began, Moved, Stationary, Ended };
struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};  // screen pixels, origin bottom-left
  TouchPhase phase = TouchPhase::Began;
};

class Device {
 public:
  // A new launch: random numbers seeded, the clock back to its start, input cleared.
  static void Reset(uint64_t seed);

  static int systemMemorySize();  // MB
  static void SetSystemMemorySize(int mb);

  // Headless runs use a virtual clock that advances with the frames' real time; windowed runs
  // read the system clock.
  static LocalTime Now();
  static void UseVirtualClock(const LocalTime& start);
  static void UseSystemClock();
  static bool virtualClock();
  static void AdvanceClockHours(double hours);
  static void AdvanceClock(double seconds);  // the engine, once per frame
  // ISO 8601 with offset, to the second or finer: "2026-01-01T10:00:00+00:00".
  static bool ParseIsoTime(std::string_view text, LocalTime& out);
  static std::string FormatIsoTime(const LocalTime& t);  // round-trip form, 7 fraction digits

  // Random integers in [min, maxExclusive); floats in [min, max].
  static int RandomRange(int min, int maxExclusive);
  static float RandomRange(float min, float max);
  static float RandomValue();

  static int qualityLevel();
  static void SetQualityLevel(int level);  // 0..5
  static constexpr int kQualityLevels = 6;

  static bool neverSleep();
  static void SetNeverSleep(bool on);

  // Opens an https:// address in the browser; anything else is refused and logged.
  static bool OpenURL(std::string_view url);
  static void SetUrlOpener(std::function<bool(const std::string&)> opener);
  static const std::vector<std::string>& openedUrls();

  // The device back key (Escape on desktops): true during the frame it was pressed.
  static bool backKeyDown();
  static void PressBackKey();
  static const std::vector<Touch>& touches();
  static void SetTouches(std::vector<Touch> touches);

  static void EndFrame();  // the engine, at the end of each frame
};

}  // namespace ql
