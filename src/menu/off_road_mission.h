#pragma once
// The off-road popup of the mode screen: Survival, Time Attack and Loop Count.
#include "platform/object.h"
#include "platform/reflection.h"

class OffRoadMission : public ql::Component {
  QL_COMPONENT(OffRoadMission)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> vehicleSelection;
  ql::Ref<ql::GameObject> garage;
  ql::Ref<ql::GameObject> modeselection;

  void Awake() override;

  void SuvivalMode();
  void TimeAttackMode();
  void LoopCountMode();
  void BackButton();

 private:
  void ChooseMode(int mode, const char* eventname, const char* eventAction);
};
