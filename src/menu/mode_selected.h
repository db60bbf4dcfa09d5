#pragma once
// The mode screen: the City, Stunt, Taxi and Off-road cards, the Stunt lock, the late back
// button, and the return to the level grid after a completed level.
#include <vector>

#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/ui.h"

class ModeSelected : public ql::Component {
  QL_COMPONENT(ModeSelected)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> vehicleSelection;
  ql::Ref<ql::GameObject> garage;
  ql::Ref<ql::GameObject> locked;  // the Stunt card's lock overlay, with a disabled Animation
  ql::Ref<ql::Button> stuntcard;
  ql::Ref<ql::GameObject> infoText;
  ql::Ref<ql::GameObject> offroadPopup;
  ql::Ref<ql::GameObject> mainmenu;
  ql::Ref<ql::GameObject> backbutton;
  // The six level grids, indexed by game mode; the main menu reads it too.
  std::vector<ql::Ref<ql::GameObject>> levels;

  int unlocked_cityLevel = 0;

  // Four City levels unlocked (three completed) open the Stunt card.
  static constexpr int kCityLevelsForStunt = 4;
  static constexpr float kBackButtonDelay = 2.0f;   // scaled time
  static constexpr float kStuntUnlockDelay = 1.0f;  // real time
  static constexpr float kHintSeconds = 3.0f;       // real time

  void Awake() override;
  void OnEnable() override;

  void CityCard();
  void StuntCard();
  void TaxiCar();
  void OffLineMode();
  void BackButton();
  void InfoHint();
  void ActiveBackButton();

 private:
  void ChooseMode(int mode, const char* eventname, const char* eventAction);
  ql::Routine UnlockStuntCard();
  ql::Routine HideHint();
  void ReturnToLevelGrid();
};
