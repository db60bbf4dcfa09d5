#pragma once
// A ring to drive through in a ring level. Passed once; the last ring of the level opens the
// level-complete dialog.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class GPUIController;

class RingsCollected : public ql::Component {
  QL_COMPONENT(RingsCollected)
 public:
  // Scene data: whose counters the ring advances; the scene's own HUD when the scene names none.
  ql::Ref<GPUIController> gpui;

  static constexpr float kCompleteDialogDelay = 3.0f;

  void OnTriggerEnter(ql::Collider& other) override;

 private:
  void HideRing();
  void CountRing();
  ql::Routine OpenCompleteDialog();
  ql::Ref<GPUIController> Hud() const;
};
