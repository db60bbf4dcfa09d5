#pragma once
// What the world looks like, as state: renderers with their materials, cameras and lights. The
// windowed back end draws from this; headless runs keep the same state, and visibility (which
// renderer some enabled camera can see) is computed in both, every frame.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/assets.h"
#include "platform/model.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
};

// Surface looks, shared by every renderer that points at it (a vehicle body's material).
class Material : public Component {
  QL_COMPONENT(Material)
 public:
  glm::vec4 color{1.0f};
  std::shared_ptr<const Texture> mainTexture;
  glm::vec2 mainTextureOffset{0.0f};
  glm::vec2 mainTextureScale{1.0f};

  // By shader property name; only "_MainTex" exists here, others are a logged warning.
  void SetTextureOffset(std::string_view property, const glm::vec2& offset);
  glm::vec2 GetTextureOffset(std::string_view property) const;
  void SetTexture(std::string_view property, std::shared_ptr<const Texture> texture);
};

// Base of everything drawn in the world. Visibility is kept up to date at the end of each frame.
class Renderer : public Component {
  QL_COMPONENT(Renderer)
 public:
  Renderer();
  ~Renderer() override;

  // The material drawn with: `sharedMaterial` when set, else a Material on this object.
  Ref<Material> sharedMaterial;
  bool castShadows = true;
  bool receiveShadows = true;

  // Empty when there is none: the surface is drawn plain white.
  Ref<Material> material() const;
  // True while some enabled camera's view contains this renderer's bounds, as decided at the
  // end of the last frame. Only renderers someone listens to are decided there; for the rest
  // the answer is worked out when it is asked for.
  bool isVisible() const;
  Bounds bounds() const;  // world space, axis aligned
  // The box the drawn shape fills, in the object's own units.
  virtual Bounds localBounds() const;

  static const std::vector<Renderer*>& Instances();

 private:
  friend class VisibilityStep;
  mutable bool visible_ = false;
  mutable uint64_t decidedAt_ = 0;  // the frame end visible_ holds for (0: none)
  uint64_t bornAt_;                 // frame ends before this renderer was made
  size_t instanceSlot_ = 0;
};

// The built-in shapes and the game's models (each drawn in a box of `size`).
enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Quad, Torus, Ramp, QuadBike, TrafficCar, Rider, Coin, Ring, Arrow };
QL_ENUM_NAMES(MeshKind, "box", "sphere", "cylinder", "capsule", "plane", "quad", "torus", "ramp", "quad_bike", "traffic_car",
              "rider", "coin", "ring", "arrow")

class MeshRenderer : public Renderer {
  QL_COMPONENT(MeshRenderer)
 public:
  MeshKind mesh = MeshKind::Box;
  glm::vec3 size{1.0f};    // extent of the shape in local units
  glm::vec3 center{0.0f};  // where the shape's box is centred, in local units
  Bounds localBounds() const override;
};

// A model file's meshes with their own materials. `node` draws just that node and its subtree,
// with the node's origin at this object's origin (the node's place in its parent is dropped:
// this object's transform stands in for it). `hideNodes` leaves subtrees out, so a vehicle's
// body can hide the wheels that child objects draw and turn. `tint` multiplies base colours.
class ModelRenderer : public Renderer {
  QL_COMPONENT(ModelRenderer)
 public:
  std::shared_ptr<const Model> model;
  std::string node;
  std::vector<std::string> hideNodes;
  glm::vec4 tint{1.0f};
  // Alike from every side (a tree, a bush): far off, a picture of it turned to face the eye
  // may stand in for it.
  bool farCard = false;
  // Box-shaped (a building): far off, pictures of its sides laid on the box of its walls may
  // stand in for it.
  bool farBox = false;

  Bounds localBounds() const override;
  // What to draw, in this object's frame; kept until the model, node or hidden list change.
  const std::vector<ModelPart>& parts() const;

 private:
  void Refresh() const;
  struct Cache {
    const Model* model = nullptr;
    std::string node;
    std::vector<std::string> hidden;
    std::vector<ModelPart> parts;
    Bounds bounds;
    bool valid = false;
  };
  mutable Cache cache_;
};

// A flat picture in the world (a marker's dot), facing along its object's -Z.
class SpriteRenderer : public Renderer {
  QL_COMPONENT(SpriteRenderer)
 public:
  std::shared_ptr<const Sprite> sprite;
  glm::vec4 color{1.0f};
  glm::vec2 size{1.0f};  // world units at scale 1
  Bounds localBounds() const override;
};

// A box wholly inside something drawn solid (a building's walls), in its object's frame: what
// it hides from a camera need not be drawn. It must not reach past the drawn shape anywhere,
// or what stands just behind the shape's edge would vanish.
class Occluder : public Component {
  QL_COMPONENT(Occluder)
 public:
  Occluder();
  ~Occluder() override;
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};

  static const std::vector<Occluder*>& Instances();

 private:
  size_t instanceSlot_ = 0;
};

class Camera : public Component {
  QL_COMPONENT(Camera)
 public:
  Camera();
  ~Camera() override;
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;  // drawing order: higher draws later, on top
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

  float aspect() const;
  // Whether a world box is inside this camera's view (not behind it, not past its planes).
  bool Sees(const Bounds& worldBounds) const;

  // The first enabled camera on an active object tagged "MainCamera", in scene order.
  static Ref<Camera> main();
  // Width over height of the screen the back end shows; 16:9 headless.
  static void SetScreenAspect(float aspect);
  static float screenAspect();
  static const std::vector<Camera*>& Instances();

 private:
  size_t instanceSlot_ = 0;
};

enum class LightType { Directional, Point, Spot };
QL_ENUM_NAMES(LightType, "directional", "point", "spot")
enum class LightShadows { None, Hard, Soft };
QL_ENUM_NAMES(LightShadows, "none", "hard", "soft")

class Light : public Component {
  QL_COMPONENT(Light)
 public:
  LightType type = LightType::Directional;
  glm::vec4 color{1.0f};
  float intensity = 1.0f;
  float range = 10.0f;      // point and spot lights
  float spotAngle = 30.0f;  // degrees
  LightShadows shadows = LightShadows::None;
  float shadowStrength = 1.0f;
};

}  // namespace ql
