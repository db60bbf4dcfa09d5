/*
 * Turns the vehicle's contact with a ring into a count on the HUD. A contact hides the ring first,
 * then advances the HUD's counter, and the ring that brings the counter to the level's total
 * starts the delayed dialog.
 */
#include "level/rings_collected.h"

#include <string>

#include "core/sound_delegate.h"
#include "hud/gp_ui_controller.h"
#include "platform/render.h"

using ql::Ref;

namespace {
constexpr char kBikeTag[] = "Bike";
}

void RingsCollected::OnTriggerEnter(ql::Collider& other) {
  if (!other.CompareTag(kBikeTag)) return;
  SoundDelegate::Instance()->coincollectedsound.Raise();
  HideRing();
  CountRing();
  auto hud = Hud();
  // Compared after this ring was counted: with 5 rings in total, the fifth contact moves the
  // counter from 4 to 5 and starts the dialog.
  if (hud && hud->totalRings == hud->RingsCollected) StartCoroutine(OpenCompleteDialog());
}

// The collider goes with the mesh, so a ring is never counted twice.
void RingsCollected::HideRing() {
  // Only the parts are switched off; the object itself stays active, and the dialog coroutine is
  // started on this component afterwards.
  if (auto mesh = GetComponent<ql::MeshRenderer>()) mesh->SetEnabled(false);
  if (auto collider = GetComponent<ql::BoxCollider>()) collider->SetEnabled(false);
  if (ql::GameObject* effect = gameObject().childPtr(0)) effect->SetActive(false);
}

void RingsCollected::CountRing() {
  auto hud = Hud();
  if (!hud) return;
  hud->RingsCollected += 1;
  if (auto count = hud::ChildText(hud->RingsBar_collected, 1, "the ring count"))
    count->text = std::to_string(hud->RingsCollected);
}

ql::Routine RingsCollected::OpenCompleteDialog() {
  co_await ql::WaitSeconds{kCompleteDialogDelay};
  if (auto hud = Hud()) hud->ShowCompleteDialog();
}

Ref<GPUIController> RingsCollected::Hud() const { return gpui ? gpui : GPUIController::instaces; }

QL_REGISTER_COMPONENT(RingsCollected) {
  t.Field("gpui", &RingsCollected::gpui);
}
