#pragma once
// One level-selection screen: the stored mode's grid of level buttons with the unlock reveal,
// the scroll to the newest unlocked level, and the start of a level behind the loading screen.
// The Survival screen offers a short and a long road instead.
#include <memory>
#include <string>
#include <vector>

#include "core/pref_keys.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

class LevelSelectionController : public ql::Component {
  QL_COMPONENT(LevelSelectionController)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> vehicleSelectionCanvas;
  ql::Ref<ql::GameObject> loadingScreen;
  ql::Ref<ql::Image> loadingProgressBar;  // optional: a filled image on the loading screen
  ql::Ref<ql::AudioSource> buttonSound;
  ql::Ref<ql::RectTransform> levelParent;  // the grid's scrolling content
  // Level buttons per mode, level 1 first; child 1 of each is its lock overlay.
  std::vector<ql::Ref<ql::GameObject>> cityLevel;
  std::vector<ql::Ref<ql::GameObject>> challenge_Level;
  std::vector<ql::Ref<ql::GameObject>> taxiLevel;
  std::vector<ql::Ref<ql::GameObject>> suvivlLevel;
  std::vector<ql::Ref<ql::GameObject>> timeAttacklLevel;
  std::vector<ql::Ref<ql::GameObject>> LoopCountlLevel;

  // Read from the store at every opening.
  int unlocked_city_levels = 1;
  int unlocked_stunts_levels = 1;  // Stunt and Survival
  int unlockedTaxi_levels = 1;
  int unlockedTimeAttack_levels = 1;
  int unlockedLoopCount_levels = 1;

  int currentLevelSelected = 1;
  int LevelNo = 0;
  float ScrolViewInitPosX = 0.0f;

  static constexpr float kLevelPitch = 900.0f;       // grid units between two level buttons
  static constexpr float kRevealStepSeconds = 0.5f;  // real time
  static constexpr int kLockOverlayChild = 1;
  static constexpr const char* kWatchVideoScene = "Level1";

  void Awake() override;
  void OnEnable() override;

  void SelectButtonClicked(int levelNo);
  void ShotRoad();
  void LongRoad();
  void BackButtonClicked();
  void WatchVideo();
  void PlayWatchVedioLevel();

  void level_selection_initaliztion();
  void level_selection_initaliztion_chellenge();
  void level_selection_initaliztion_Taxi();
  void level_selection_initaliztion_Suvival();
  void level_selection_initaliztion_Time();
  void level_selection_initaliztion_Loop();

  void levelCheck();
  void levelCheck_challenge();
  void levelCheck_Taxi();
  void levelCheck_Suvival();
  void levelCheck_TimeAttick();
  void levelCheck_LoopAttick();

 private:
  struct ModeGrid;
  static const ModeGrid& GridOf(GameMode mode);

  void ReadUnlockedCounts();
  void StartRoutineOf(GameMode mode);
  void ScrollToNewestUnlocked(int unlockedCount);
  int UnlockedCount(GameMode mode) const;
  void StartSurvivalRoad(int roadMode);
  void LoadBehindLoadingScreen(const char* scene);
  ql::Routine ShowLoadProgress(std::shared_ptr<const ql::AsyncLoad> load);

  ql::Routine Delay_levelCheck();
  ql::Routine Delay_levelCheck_challenge();
  ql::Routine Delay_levelCheck_TaxiLevel();
  ql::Routine Delay_levelCheck_SuvivalLevel();
  ql::Routine Delay_levelCheck_TimeAttack();
  ql::Routine Delay_levelCheck_LoopCount();
  ql::Routine RevealUnlocked(const std::vector<ql::Ref<ql::GameObject>>& grid, const int& unlockedCount);
};
