#pragma once
// ql-internal: game code cannot include this header. A platform header is kept out of the
// game's include path when one of its lines starts with "// ql-internal"; every other one is public.
// The frame loop as the app and the test harnesses drive it.
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// Engine services that run inside the frame (physics, visibility, audio, ...).
class EngineSubsystem {
 public:
  virtual ~EngineSubsystem() = default;
  virtual void FixedStep() {}   // after the components' FixedUpdate, once per fixed step
  virtual void LateFrame() {}   // after LateUpdate
  virtual void EndOfFrame() {}  // before destroyed objects are freed
  virtual void Reset() {}       // the engine is starting over (a new launch)
};

struct EngineConfig {
  std::string assetsRoot;     // empty: the default assets folder
  uint64_t seed = 0;
  bool headless = true;
  std::string bootPrefab = "services";  // persistent services created before the first scene
};

class Engine {
 public:
  // Starts a launch: fresh world, time at zero, persistent services created from the boot prefab.
  static void Init(const EngineConfig& config);
  // Quits: OnApplicationQuit, every scene unloaded, the store committed.
  static void Shutdown();
  static bool initialized();

  // Runs one frame in which `realSeconds` of real time passed.
  static void Frame(double realSeconds);
  // Runs frames of 1/60 s each, the headless virtual clock.
  static void RunFrames(int count);
  static constexpr double kHeadlessFrame = 1.0 / 60.0;

  // The app went to the background (true) or returned (false).
  static void SetApplicationPaused(bool paused);
  static bool applicationPaused();

  static void AddSubsystem(EngineSubsystem* subsystem);
  static void RemoveSubsystem(EngineSubsystem* subsystem);
  static const EngineConfig& config();
};

}  // namespace ql
