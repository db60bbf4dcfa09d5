#pragma once
// Scenes loaded by name from assets/scenes/<name>.json. Only registered names may be loaded.
// A load request takes effect after the current frame; a background load shows up a few frames
// later while the old scene keeps running.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace ql {

struct Scene {
  std::string name;
  uint32_t id = 0;
  bool persistent = false;  // the objects kept across scene loads
  std::vector<std::unique_ptr<GameObject>> roots;
};

// Progress of a background load.
struct AsyncLoad {
  std::string scene;
  float progress = 0.0f;  // 0..1; 1 once the scene is in
  bool isDone = false;
  bool failed = false;
};

class SceneManager {
 public:
  static const std::vector<std::string>& Registry();
  static bool IsRegistered(std::string_view name);
  static void LoadScene(std::string_view name);
  static std::shared_ptr<const AsyncLoad> LoadSceneAsync(std::string_view name);
  static std::string activeSceneName();
  // Loaded scenes in load order: the persistent objects first, then the active scene.
  static std::vector<Scene*> LoadedScenes();
  // Frames a background load takes before it swaps in.
  static constexpr int kBackgroundLoadFrames = 3;
};

// Prefabs from assets/prefabs/<name>.json, kept in memory as templates for Instantiate.
// Null (with a logged error) when the file is missing or invalid.
const GameObject* LoadPrefab(std::string_view name);

}  // namespace ql
