#include "level/incressdurablitys.h"

#include "level/damage_atv.h"

void Incressdurablitys::OnTriggerEnter(ql::Collider& other) {
  if (!other.gameObject().CompareTag("Bike")) return;
  Repair();
  ql::Destroy(&gameObject());
}

// A tenth of what is left, not of the whole bar: a wreck gains little and an empty bar nothing.
void Incressdurablitys::Repair() {
  damageFillBar = ql::Find(DamageAtv::kDamageBarName);
  ql::Ref<ql::Image> image = DamageBarImage(damageFillBar, "Incressdurablitys");
  if (!image) return;
  const float fill = image->fillAmount();
  image->SetFillAmount(fill + fill * 10.0f / 100.0f);
}

QL_REGISTER_COMPONENT(Incressdurablitys) { t.Field("damageFillBar", &Incressdurablitys::damageFillBar); }
