#include "level/damage_atv.h"

#include <glm/glm.hpp>

#include "core/game_delegates.h"
#include "hud/gp_ui_controller.h"
#include "platform/log.h"

ql::Ref<ql::Image> DamageBarImage(const ql::Ref<ql::GameObject>& bar, const char* who) {
  ql::Ref<ql::Image> image = bar ? bar->GetComponent<ql::Image>() : ql::Ref<ql::Image>();
  if (!image)
    ql::Log::Warning(ql::Str(who, ": no active image named \"", DamageAtv::kDamageBarName,
                             "\" in the scene; the vehicle's health is not changed"));
  return image;
}

// Only the player's vehicle is hurt, but any collision may notice that the bar is already empty.
void DamageAtv::OnCollisionEnter(const ql::Collision& collision) {
  if (collision.gameObject && collision.gameObject->CompareTag("Bike"))
    TakeImpact(glm::length(collision.relativeVelocity));
  if (!BarIsEmpty()) return;
  // The banner is the time-over one; the failed dialog says what really ended the level.
  if (auto hud = GPUIController::instaces) hud->NoteFailReason("damage");
  GameDelegates::Instance()->ShowTimeOverScreen.Raise();
}

void DamageAtv::TakeImpact(float impactSpeed) {
  damageFillBar = ql::Find(kDamageBarName);
  ql::Ref<ql::Image> image = DamageBarImage(damageFillBar, "DamageAtv");
  if (!image) return;
  carHealth = image->fillAmount() * 100.0f;
  carHealth -= damageConstant * impactSpeed;
  // The image keeps the fill within 0..1, so a crash past empty shows an empty bar.
  image->SetFillAmount(carHealth / 100.0f);
}

bool DamageAtv::BarIsEmpty() const {
  if (!damageFillBar) return false;
  ql::Ref<ql::Image> image = damageFillBar->GetComponent<ql::Image>();
  return image && image->fillAmount() <= 0.0f;
}

QL_REGISTER_COMPONENT(DamageAtv) {
  t.Field("damageFillBar", &DamageAtv::damageFillBar);
  t.Field("damageConstant", &DamageAtv::damageConstant);
  t.Field("carHealth", &DamageAtv::carHealth);
}
