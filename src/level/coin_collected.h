#pragma once
// A coin on the road of a coin level. The player's vehicle takes it once: the HUD counts it, and
// the last coin of the level opens the level-complete dialog.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class GPUIController;

class CoinCollected : public ql::Component {
  QL_COMPONENT(CoinCollected)
 public:
  // Scene data: whose counters the coin advances; the scene's own HUD when the scene names none.
  ql::Ref<GPUIController> gpui;

  static constexpr float kMeshHideDelay = 1.0f;      // the "fly" clip plays out first
  static constexpr float kCompleteDialogDelay = 2.0f;

  void OnTriggerEnter(ql::Collider& other) override;

 private:
  ql::Routine Collect();
  ql::Routine OpenCompleteDialog();
  ql::Ref<GPUIController> Hud() const;
  void DisableColliders();
  void RemoveMiniMapIcon();
  int CountCoin();  // the count with this coin
  void HideMesh();
};
