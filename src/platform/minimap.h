#pragma once
// The minimap as state: a top-down camera that follows a target, and the icons objects show on
// it. Drawing them is the renderer's business; this keeps where the map looks and what is on it.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

// Sits on the minimap's camera object and keeps it looking straight down, above its follow
// target when it has one.
class MiniMap : public Component {
  QL_COMPONENT(MiniMap)
 public:
  Ref<GameObject> target;        // the follow target; empty: the map stays where it is
  float height = 60.0f;          // above the target
  float size = 40.0f;            // half the width of ground the map shows
  bool rotateWithTarget = true;  // the target's heading is up on the map

  void SetTarget(GameObject* followed) { target = Ref<GameObject>(followed); }
  // Map coordinates of a world point: -1..1 across the map, +y the way the map's top faces.
  glm::vec2 WorldToMap(const glm::vec3& world) const;
  bool OnMap(const glm::vec3& world) const;
  // The map's heading (radians about +y): the target's when rotating with it, else 0.
  float heading() const { return heading_; }
  // The first enabled minimap in the loaded scenes, if any.
  static Ref<MiniMap> main();

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  float heading_ = 0.0f;
};

// Marks its object on the minimap. Stunt levels (mode 1 under "ModeSelection") have no icons.
class MiniMapIcon : public Component {
  QL_COMPONENT(MiniMapIcon)
 public:
  std::shared_ptr<const Sprite> icon;
  glm::vec4 color{1.0f};
  float iconSize = 1.0f;         // scene units on the map
  bool rotateWithObject = false; // the icon turns with its object's heading

  // Whether this object is shown on the map now.
  bool shown() const { return listed_; }
  // Takes the icon off the map for good (the component goes).
  void Remove();
  // Every icon on the map, in the order they appeared.
  static const std::vector<MiniMapIcon*>& Icons();

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool listed_ = false;
};

}  // namespace ql
