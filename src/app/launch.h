#pragma once
// What every entry point does to start and stop the game: options shared by the sub-commands,
// the data folder, the store and the engine.
#include <cstdint>
#include <string>

namespace ql {

struct LaunchOptions {
  std::string dataDir;  // empty: the default
  std::string assetsDir;
  uint64_t seed = 0;
  bool headless = true;
};

// $XDG_DATA_HOME/quadline, or ~/.local/share/quadline.
std::string DefaultDataDir();
// Engine up, persistent services created, the store of the data folder installed.
void StartLaunch(const LaunchOptions& options);
// Sets the engine's quality level from the graphics step in the store (0 when absent).
void ApplyStoredQuality();
// OnApplicationQuit, scenes unloaded, the store committed and closed.
void EndLaunch();
// Requests a scene and runs frames until its first frame has run; false if it did not load.
bool LoadSceneAndSettle(const std::string& scene, int maxFrames = 10);

}  // namespace ql
