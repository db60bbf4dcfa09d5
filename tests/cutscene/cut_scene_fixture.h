#pragma once
// A gameplay scene built in code (hubs, a bare HUD, one level with a cut scene) with the shipped
// cut-scene prefabs in it, hooked up the way the gameplay scenes hook them: the HUD shows the
// cut scene when the objective dialog closes, and the cut scene hands over to the driving
// controls, the minimap and the level controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cutscene/cut_scen_stunt.h"
#include "cutscene/starting_cut_scene.h"
#include "level/gameplay_scene.h"
#include "platform/scene_manager.h"

namespace cutscenetest {

using leveltest::Gameplay;
using ql::GameObject;
using ql::Ref;

class CutSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;  // the cut-scene prefabs and their clips
    config.bootPrefab = "";
    ql::Engine::Init(config);
    ql::PlayerPrefs::DeleteAll();
    EventTrace::Enable(true);
    EventTrace::Clear();
  }
  void TearDown() override {
    EventTrace::Enable(false);
    ql::Engine::Shutdown();
    ql::PlayerPrefs::DeleteAll();
    ql::Log::SetEcho(true);
  }

  // Level 1 of `mode` with a cut scene from `prefab`; the scene has started and the objective
  // dialog is up.
  Ref<GameObject> BuildLevel(GameMode mode, const char* prefab) {
    leveltest::Play(mode, 1);
    g = leveltest::BuildGameplay(1);
    g.Model(1)->hasCutScene = true;
    controls = leveltest::Child(g.root, "GameControls");
    controls->SetActive(false);
    map = leveltest::Child(g.root, "MapCamera");
    timebar = leveltest::Child(g.root, "Timer");
    const GameObject* p = ql::LoadPrefab(prefab);
    EXPECT_TRUE(p) << prefab;
    Ref<GameObject> cut = ql::Instantiate(*p, g.root.get());
    EXPECT_FALSE(cut->activeSelf()) << "a cut scene waits inactive for the HUD";
    g.hud->CutSceneObj = cut;
    leveltest::Start(g);
    return cut;
  }

  // The player closes the objective dialog; the cut scene's first frame runs.
  void CloseObjective() {
    g.hud->HideObjectiveDialog();
    ql::Engine::RunFrames(1);
  }

  static int TimeStarts() { return leveltest::Count("InitTimer()"); }
  static void Seconds(double s) { ql::Engine::RunFrames(static_cast<int>(std::lround(s * 60.0))); }

  Gameplay g;
  Ref<GameObject> controls;
  Ref<GameObject> map;
  Ref<GameObject> timebar;
};

// An in-memory clip: only its length matters to the cut scene's timing.
inline std::shared_ptr<const ql::AudioClip> Clip(const std::string& name, float seconds) {
  auto clip = std::make_shared<ql::AudioClip>();
  clip->path = name;
  clip->length = seconds;
  return clip;
}

}  // namespace cutscenetest
