#include "level/coin_collected.h"

#include <string>

#include "core/sound_delegate.h"
#include "hud/gp_ui_controller.h"
#include "platform/animation.h"
#include "platform/minimap.h"
#include "platform/render.h"

using ql::GameObject;
using ql::Ref;

namespace {
constexpr char kBikeTag[] = "Bike";
constexpr char kFlyClip[] = "fly";
}  // namespace

void CoinCollected::OnTriggerEnter(ql::Collider& other) {
  if (other.CompareTag(kBikeTag)) StartCoroutine(Collect());
}

ql::Routine CoinCollected::Collect() {
  SoundDelegate::Instance()->coincollectedsound.Raise();
  if (auto animation = GetComponent<ql::Animation>()) animation->Play(kFlyClip);
  DisableColliders();
  RemoveMiniMapIcon();
  const int count = CountCoin();
  co_await ql::WaitSeconds{kMeshHideDelay};
  HideMesh();
  // Judged on the count this coin made: coins taken within a second of each other would all see
  // the final count after their wait, and each open the dialog.
  auto hud = Hud();
  if (hud && hud->totalCoins == count) StartCoroutine(OpenCompleteDialog());
}

ql::Routine CoinCollected::OpenCompleteDialog() {
  co_await ql::WaitSeconds{kCompleteDialogDelay};
  if (auto hud = Hud()) hud->ShowCompleteDialog();
}

Ref<GPUIController> CoinCollected::Hud() const { return gpui ? gpui : GPUIController::instaces; }

// Both colliders go at the first contact, so a coin is never counted twice.
void CoinCollected::DisableColliders() {
  if (GameObject* mesh = gameObject().childPtr(0))
    if (auto collider = mesh->GetComponent<ql::BoxCollider>()) collider->SetEnabled(false);
  if (auto collider = GetComponent<ql::BoxCollider>()) collider->SetEnabled(false);
}

void CoinCollected::RemoveMiniMapIcon() {
  if (auto icon = GetComponent<ql::MiniMapIcon>()) icon->Remove();
}

int CoinCollected::CountCoin() {
  auto hud = Hud();
  if (!hud) return 0;
  hud->coinsCollected += 1;
  if (auto count = hud::ChildText(hud->CoinBar_collected, 1, "the coin count"))
    count->text = std::to_string(hud->coinsCollected);
  return hud->coinsCollected;
}

void CoinCollected::HideMesh() {
  if (GameObject* mesh = gameObject().childPtr(0))
    if (auto renderer = mesh->GetComponent<ql::MeshRenderer>()) renderer->SetEnabled(false);
}

QL_REGISTER_COMPONENT(CoinCollected) {
  t.Field("gpui", &CoinCollected::gpui);
}
