#pragma once
// The front-end scene as the game ships it (written by scripts/make_menu.py, without the
// settings and daily-reward prefabs), run headless with the real ads gateway. The gameplay
// scenes of this fixture are empty rooms, enough to see which one a level button loads.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ads/ads_controller.h"
#include "core/pref_keys.h"
#include "menu/main_menu_controller.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

namespace menutest {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/menu";
    ql::Engine::Init(config);
    ql::PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    if (expectNoErrors_) {
      for (const ql::LogLine& line : ql::Log::Lines()) {
        EXPECT_NE(line.level, ql::LogLevel::Error) << line.text;
      }
    }
    ql::Engine::Shutdown();
    ql::PlayerPrefs::DeleteAll();
    ql::Log::SetEcho(true);
  }

  // Loads the front end and runs its first frame (the menu's start-up).
  static void OpenMenu() {
    ql::SceneManager::LoadScene("MainMenu");
    ql::Engine::RunFrames(2);
    ASSERT_EQ(ql::SceneManager::activeSceneName(), "MainMenu");
  }
  // A returning player: the first run is behind them; keys the test stored already win.
  static void OpenMenuAsReturningPlayer() {
    for (const auto& d : MainMenuController::kFirstRunDefaults)
      if (!ql::PlayerPrefs::HasKey(d.key)) ql::PlayerPrefs::SetInt(d.key, d.value);
    OpenMenu();
  }

  static void RunSeconds(double seconds) { ql::Engine::RunFrames(static_cast<int>(std::lround(seconds * 60.0))); }

  // An object by its path from the scene roots, "/Canvas/ModeScreen/StuntCard", active or not.
  static ql::GameObject& At(std::string_view path) {
    ql::GameObject* cur = nullptr;
    size_t pos = 1;
    while (pos <= path.size()) {
      size_t end = path.find('/', pos);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view seg = path.substr(pos, end - pos);
      ql::GameObject* next = nullptr;
      if (!cur) {
        for (ql::Scene* s : ql::SceneManager::LoadedScenes())
          for (auto& r : s->roots)
            if (!next && r->alive() && r->name == seg) next = r.get();
      } else {
        next = cur->FindChild(seg).get();
      }
      if (!next) throw std::runtime_error("no object " + std::string(path));
      cur = next;
      pos = end + 1;
    }
    return *cur;
  }
  static bool Shown(std::string_view path) { return At(path).activeInHierarchy(); }
  static bool ActiveSelf(std::string_view path) { return At(path).activeSelf(); }
  static std::string TextOf(std::string_view path) { return At(path).GetComponent<ql::Text>()->text; }
  // Presses a button as a player would: refused when it is hidden or not interactable.
  static bool Press(std::string_view path) { return At(path).GetComponent<ql::Button>()->Click(); }
  template <class T>
  static T& Get(std::string_view path) {
    T* c = At(path).GetComponent<T>().get();
    if (!c) throw std::runtime_error("no component on " + std::string(path));
    return *c;
  }

  static int Pref(const char* key) { return ql::PlayerPrefs::GetInt(key, -12345); }
  static AdsController& Ads() { return *AdsController::Instance; }

  // Names of the analytics events sent since the launch.
  static std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    for (const ql::AnalyticsEvent& e : ql::analytics::SentSinceLaunch()) out.push_back(e.name);
    return out;
  }

  // Some tests make the game log an error on purpose.
  void AllowErrors() { expectNoErrors_ = false; }

 private:
  bool expectNoErrors_ = true;
};

inline std::string LevelButton(const char* screen, int level) {
  return std::string("/Canvas/") + screen + "/ScrollView/Content/Level_" + std::to_string(level);
}
inline std::string LockOf(const char* screen, int level) { return LevelButton(screen, level) + "/Lock"; }

}  // namespace menutest
