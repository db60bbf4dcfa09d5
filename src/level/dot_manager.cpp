#include "level/dot_manager.h"

#include "core/vehicle_delegates.h"
#include "platform/render.h"

void DotManager::Start() { Report(SeenNow()); }

void DotManager::OnBecameVisible() { Report(true); }

void DotManager::OnBecameInvisible() { Report(false); }

// Asked of the cameras directly: the renderer's own flag is only brought up to date at the end
// of the frame, and a marker already on screen at start must say so at once.
bool DotManager::SeenNow() const {
  auto sprite = GetComponent<ql::Renderer>();
  if (!sprite || !sprite->isActiveAndEnabled()) return false;
  const ql::Bounds bounds = sprite->bounds();
  for (const ql::Camera* camera : ql::Camera::Instances())
    if (camera->isActiveAndEnabled() && camera->Sees(bounds)) return true;
  return false;
}

void DotManager::Report(bool visible) { VehicleDelegates::Instance()->DestionationVisible.Raise(visible); }

QL_REGISTER_COMPONENT(DotManager) {}
