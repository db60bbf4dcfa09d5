/*
 * Points a camera straight down from above its target and turns world points into that camera's
 * map coordinates; it also keeps the list of icons to show. Enabled maps sit in one static list,
 * from which main() picks, and icons sit in another. LateUpdate sets the heading and the placement
 * that WorldToMap and OnMap then read, so a query made earlier in the frame still sees the
 * previous placement.
 */
#include "platform/minimap.h"

#include <algorithm>
#include <cmath>

#include "platform/prefs.h"

namespace ql {

namespace {
// Holds plain pointers and owns nothing: OnDisable has to take a map out before its memory goes.
std::vector<MiniMap*>& Maps() {
  static std::vector<MiniMap*> maps;
  return maps;
}
std::vector<MiniMapIcon*>& IconList() {
  static std::vector<MiniMapIcon*> icons;
  return icons;
}
constexpr int kStuntMode = 1;
}  // namespace

QL_REGISTER_COMPONENT(MiniMap) {
  t.Order(100);  // after what it follows has moved
  t.Field("target", &MiniMap::target);
  t.Field("height", &MiniMap::height);
  t.Field("size", &MiniMap::size);
  t.Field("rotateWithTarget", &MiniMap::rotateWithTarget);
}

void MiniMap::OnEnable() { Maps().push_back(this); }
void MiniMap::OnDisable() { std::erase(Maps(), this); }

Ref<MiniMap> MiniMap::main() {
  for (MiniMap* m : Maps())
    if (m->isActiveAndEnabled()) return Ref<MiniMap>(m);
  return {};
}

void MiniMap::LateUpdate() {
  Transform& me = transform();
  if (GameObject* followed = target.get()) {
    const Transform& tt = followed->transform();
    if (rotateWithTarget) {
      glm::vec3 f = tt.forward();
      // A target facing almost straight up or down has no usable direction on the ground, so the
      // last heading stays. Facing +Z gives 0, facing +X gives pi/2.
      if (f.x * f.x + f.z * f.z > 1e-6f) heading_ = std::atan2(f.x, f.z);
    } else {
      heading_ = 0.0f;
    }
    me.SetPosition(tt.position() + glm::vec3(0.0f, height, 0.0f));
  }
  // Straight down, with the map's top toward the heading, target or not.
  me.LookAt(me.position() - glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(std::sin(heading_), 0.0f, std::cos(heading_)));
}

glm::vec2 MiniMap::WorldToMap(const glm::vec3& world) const {
  const glm::vec3 centre = transform().position();
  const float dx = world.x - centre.x, dz = world.z - centre.z;
  // With heading pi/2 and size 40, a point 20 units along +X has c = 0 and s = 1, so right is 0,
  // up is 20 and the result is (0, 0.5).
  const float c = std::cos(heading_), s = std::sin(heading_);
  // Into the map's frame: right is the heading's right, up is the heading.
  const float right = dx * c - dz * s;
  const float up = dx * s + dz * c;
  // Keeps a zero or negative size from dividing by zero or mirroring the map.
  const float half = std::max(1e-3f, size);
  return {right / half, up / half};
}

bool MiniMap::OnMap(const glm::vec3& world) const {
  glm::vec2 p = WorldToMap(world);
  return std::abs(p.x) <= 1.0f && std::abs(p.y) <= 1.0f;
}

QL_REGISTER_COMPONENT(MiniMapIcon) {
  t.Field("icon", &MiniMapIcon::icon);
  t.Field("color", &MiniMapIcon::color);
  t.Field("iconSize", &MiniMapIcon::iconSize);
  t.Field("rotateWithObject", &MiniMapIcon::rotateWithObject);
  t.Method("Remove", &MiniMapIcon::Remove);
}

const std::vector<MiniMapIcon*>& MiniMapIcon::Icons() { return IconList(); }

void MiniMapIcon::OnEnable() {
  // The stunt levels' map has no icons: the mode is read afresh each time.
  if (PlayerPrefs::GetInt("ModeSelection", 0) == kStuntMode) return;
  IconList().push_back(this);
  listed_ = true;
}

void MiniMapIcon::OnDisable() {
  // An icon that OnEnable turned away was not listed, so there is nothing to erase.
  if (!listed_) return;
  std::erase(IconList(), this);
  listed_ = false;
}

void MiniMapIcon::Remove() { Destroy(this); }

}  // namespace ql
