#pragma once
// A gameplay scene with the HUD prefab, run headless. "GamePlay" carries only the hubs, the ads
// gateway and the HUD; "taxi" adds a level container with two levels (the second opens with a
// cut scene), a cut-scene object and a bike with a physics body.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_trace.h"
#include "core/pref_keys.h"
#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"

namespace hudtest {

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/hud";
    config.bootPrefab = "";
    ql::Engine::Init(config);
    ql::PlayerPrefs::DeleteAll();
    EventTrace::Enable(true);
    EventTrace::Clear();
  }
  void TearDown() override {
    // The HUD says what is wrong with its scene data as an error; the fixtures have none.
    for (const ql::LogLine& line : ql::Log::Lines())
      EXPECT_NE(line.level, ql::LogLevel::Error) << line.text;
    EventTrace::Enable(false);
    ql::Engine::Shutdown();
    ql::PlayerPrefs::DeleteAll();
    ql::Log::SetEcho(true);
  }

  // Loads `scene` as the front end leaves it for `mode` at `level` (0: the level key unwritten).
  void Play(GameMode mode, int level, const char* scene = "GamePlay") {
    ql::PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(mode));
    if (level > 0) ql::PlayerPrefs::SetInt(ModeInfo(mode).currentLevelKey, level);
    ql::SceneManager::LoadScene(scene);
    ql::Engine::RunFrames(2);  // in, then started
    ASSERT_EQ(ql::SceneManager::activeSceneName(), scene);
    hud = GPUIController::instaces.get();
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(&hud->gameObject(), ql::Find("HUD").get());
    EventTrace::Clear();
  }

  static void RunSeconds(double seconds) { ql::Engine::RunFrames(static_cast<int>(std::lround(seconds * 60.0))); }

  // An object under the HUD by its names, "PauseDialog/Window".
  ql::GameObject& Part(std::string_view path) const {
    ql::GameObject* cur = &hud->gameObject();
    size_t pos = 0;
    while (cur && pos <= path.size()) {
      size_t end = path.find('/', pos);
      if (end == std::string_view::npos) end = path.size();
      ql::Ref<ql::GameObject> next = cur->FindChild(path.substr(pos, end - pos));
      cur = next.get();
      pos = end + 1;
    }
    if (!cur) throw std::runtime_error("no HUD part " + std::string(path));
    return *cur;
  }
  bool Shown(std::string_view path) const { return Part(path).activeSelf(); }
  std::string TextOf(std::string_view path) const { return Part(path).GetComponent<ql::Text>()->text; }

  // "Hub.Event" of every raise since the last Clear, with the arguments: "LevelDelegates.TimerOver(time_over)".
  static std::vector<std::string> Raised() {
    std::vector<std::string> out;
    for (const RaisedEvent& e : EventTrace::Events()) {
      std::string s = e.hub + "." + e.event;
      if (!e.args.empty()) {
        s += "(";
        for (size_t i = 0; i < e.args.size(); ++i) s += (i ? "," : "") + e.args[i];
        s += ")";
      }
      out.push_back(s);
    }
    return out;
  }
  static int TimesRaised(const std::string& event) {
    int n = 0;
    for (const std::string& r : Raised())
      if (r == event) ++n;
    return n;
  }

  static int Coins() { return ql::PlayerPrefs::GetInt(PrefKeys::kMyCoins, -12345); }

  GPUIController* hud = nullptr;
};

}  // namespace hudtest
