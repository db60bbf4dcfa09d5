// Scene and prefab files: the input is loaded as a scene and as a prefab, in an assets folder
// that holds the shipped prefabs, sounds and images beside it, so references into them resolve.
#include <filesystem>

#include "fuzz_support.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/world.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path root = fs::path(qlfuzz::ScratchDir()) / "assets";
  const fs::path shipped = ql::assets::DefaultRoot();
  fs::create_directories(root / "scenes");
  fs::create_directories(root / "prefabs");
  for (const auto& entry : fs::directory_iterator(shipped)) {
    const std::string name = entry.path().filename().string();
    if (name == "scenes" || name == "prefabs") continue;
    fs::create_symlink(entry.path(), root / name);
  }
  for (const auto& entry : fs::directory_iterator(shipped / "prefabs")) {
    fs::create_symlink(entry.path(), root / "prefabs" / entry.path().filename());
  }
  ql::Log::SetEcho(false);
  ql::EngineConfig config;
  config.assetsRoot = root.string();
  config.bootPrefab = "";
  ql::Engine::Init(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = qlfuzz::ScratchDir() + "/assets";
  qlfuzz::WriteFile(root + "/scenes/Fuzzed.json", data, size);
  qlfuzz::WriteFile(root + "/prefabs/fuzzed.json", data, size);
  ql::LoadResult scene = ql::LoadSceneFile("Fuzzed");
  ql::LoadResult prefab = ql::LoadPrefabFile("fuzzed");
  // A file with problems builds nothing.
  if (!scene.errors.empty() && !scene.roots.empty()) __builtin_trap();
  if (!prefab.errors.empty() && !prefab.roots.empty()) __builtin_trap();
  ql::Log::Clear();
  return 0;
}
