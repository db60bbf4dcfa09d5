#pragma once
// The opening of a Stunt level: a top camera flies over the course for 4 s of real time, then
// the driving controls appear. The level timer stays off and its bar hidden; the stunt run
// starts the moment the player drives. Its object starts inactive until the HUD shows it.
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class cutScen_Stunt : public ql::Component {
  QL_COMPONENT(cutScen_Stunt)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> topcam;  // its Animation, disabled until now, is the fly-over
  ql::Ref<ql::GameObject> controls;
  ql::Ref<ql::GameObject> map;
  ql::Ref<ql::GameObject> timebar;

  static constexpr float kFlyOverSeconds = 4.0f;

  void Start() override;
  void delay();

 private:
  ql::Routine Scene();
};
