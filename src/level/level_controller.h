#pragma once
// The mission of the current level, in every gameplay scene. This component sits on the level
// container: child N - 1 is level N, named "Level_" + N. It builds the level the front end chose
// and advances it as the trigger zones report customers, destinations, checkpoints and laps.
#include <string>

#include "core/level_model.h"
#include "core/point_model.h"
#include "core/pref_keys.h"
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/ui.h"

class LevelController : public ql::Component {
  QL_COMPONENT(LevelController)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> fadeImage;
  ql::Ref<ql::Text> targetText;  // may be absent: every write to it is skipped then

  int currentLevel = 0;
  int currentPoint = 0;
  ql::Ref<ql::GameObject> currentLevelGO;
  ql::Ref<ql::GameObject> levelPickingPoints;
  ql::Ref<ql::GameObject> levelDropingPoints;
  ql::Ref<LevelModel> currentLevelModel;
  ql::Ref<PointModel> currentPointModel;
  bool customerReached = false;
  bool timeOver = false;
  int newCustomer = 1;
  int newDestination = 2;
  int comepeleteTask = 0;
  int target = 0;
  int currenlap = 0;
  int targetlap = 0;
  int CheckPointCount = 0;
  float BestScore = 0.0f;

  void Start() override;

  void InitLevel();
  void LevelSet();
  void TimeStart();
  void userReachedCustomer();
  void customerInTaxi();
  void customerReachedDestination();
  void TimeOver(const std::string& timeType);

 private:
  int ReadCurrentLevel() const;
  void SubscribeToMission();
  void ShowStartProgress();
  void ShowProgress(const std::string& text);
  static void ShowOnly(ql::GameObject& group, int index);

  void LapReached();
  void CheckpointReached();
  void CustomerPickedUp();
  void SurvivalCheckpointReached();
  void ChooseSurvivalGroup();
  void TaxiDelivery();
  void ChooseNextCustomerPair();
  void UpdateBestScore(float secondsLeft);

  void MissionComplete();
  void MissionCompleteWithFade();
  ql::Routine FadeEffect();
  ql::Routine DelayedBoarding();
  void SeatPassenger();
  void UnseatPassenger();
  void ShowDestination();
};
