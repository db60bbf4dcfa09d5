#include "app/launch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "backends/sqlite/sqlite_prefs_store.h"
#include "core/pref_keys.h"
#include "menu/setting_popup.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/settings.h"

namespace ql {

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/quadline";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/quadline";
  // Nowhere of the user's own: keep it beside us, but say where, so the save is not lost track of.
  std::error_code ec;
  std::string here = std::filesystem::absolute(".quadline", ec).string();
  if (ec) here = ".quadline";
  Log::Warning(Str("neither XDG_DATA_HOME nor HOME is set; the store and the analytics log are kept in ", here));
  return here;
}

void StartLaunch(const LaunchOptions& options) {
  std::string dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  prefs::Install(OpenSqlitePrefsStore(dataDir));
  settings::SetDataDir(dataDir);  // the settings override and the analytics log live there
  EngineConfig config;
  config.assetsRoot = options.assetsDir;
  config.seed = options.seed;
  config.headless = options.headless;
  Engine::Init(config);
  ApplyStoredQuality();
}

// The settings popup applies the stored graphics step when it opens, but a level started
// directly never opens it; without this it would draw at the engine's highest level.
void ApplyStoredQuality() {
  const int stored = PlayerPrefs::GetInt(PrefKeys::kSoundVolume);
  const int step = std::clamp(stored, 0, SettingPopup::kQualitySteps - 1);
  if (step != stored)
    Log::Warning(Str("stored \"", PrefKeys::kSoundVolume, "\" ", stored, " is no graphics step (0..",
                     SettingPopup::kQualitySteps - 1, "); using ", step));
  SettingPopup::ApplyQualityStep(step);
}

void EndLaunch() {
  Engine::Shutdown();
  prefs::Uninstall();
}

bool LoadSceneAndSettle(const std::string& scene, int maxFrames) {
  SceneManager::LoadScene(scene);
  // The request takes effect at the end of the next frame; one more frame runs the new scene.
  for (int i = 0; i < maxFrames; ++i) {
    Engine::RunFrames(1);
    if (SceneManager::activeSceneName() == scene) {
      Engine::RunFrames(1);
      return true;
    }
  }
  return false;
}

}  // namespace ql
