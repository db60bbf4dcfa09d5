#pragma once
// An obstacle that costs the player's vehicle health by the force of the impact. The health is
// the fill of the HUD image named "DamgeBar"; once it is empty the level ends through the
// time-over banner.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/ui.h"

class DamageAtv : public ql::Component {
  QL_COMPONENT(DamageAtv)
 public:
  static constexpr const char* kDamageBarName = "DamgeBar";

  ql::Ref<ql::GameObject> damageFillBar;  // found at the first impact
  float damageConstant = 2.0f;            // health points per unit of impact speed
  float carHealth = 0.0f;                 // 0..100, recomputed at each impact

  void OnCollisionEnter(const ql::Collision& collision) override;

 private:
  void TakeImpact(float impactSpeed);
  bool BarIsEmpty() const;
};

// The damage bar's image, or empty with a logged warning naming `who` when the HUD has none.
ql::Ref<ql::Image> DamageBarImage(const ql::Ref<ql::GameObject>& bar, const char* who);
