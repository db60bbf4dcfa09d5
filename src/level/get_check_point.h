#pragma once
// The trigger of a checkpoint's text: when the text's trigger (tagged "Player") passes, it only
// waits a moment; nothing else listens to it.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class GetCheckPoint : public ql::Component {
  QL_COMPONENT(GetCheckPoint)
 public:
  static constexpr float kWait = 2.0f;
  void OnTriggerEnter(ql::Collider& other) override;

 private:
  ql::Routine Wait();
};
