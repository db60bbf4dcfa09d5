/*
 * Decides which renderers the enabled cameras can see, and defines the components that describe
 * what is drawn: materials, renderers, cameras, occluders and lights. A renderer's localBounds
 * becomes a world box in bounds, which ViewVolume tests against a camera's view. VisibilityStep
 * does this at each frame end for objects with visibility hooks, while isVisible does it on demand
 * for the rest. Both store the answer in the renderer, stamped with the shared frame-end counter
 * g_frameEnds, so an answer holds until the next frame end.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/world.h"

#include "platform/instance_list.h"

namespace ql {

using detail::Enlist;
using detail::InstanceList;
using detail::Unlist;

namespace {

constexpr float kDefaultAspect = 16.0f / 9.0f;

// One value shared by all cameras.
float& ScreenAspect() {
  static float aspect = kDefaultAspect;
  return aspect;
}

void CallVisibilityHooks(GameObject& owner, bool visible) {
  const uint32_t bit = visible ? hook::OnBecameVisible : hook::OnBecameInvisible;
  const char* what = visible ? "OnBecameVisible" : "OnBecameInvisible";
  // Goes by index and reads the size again on each pass, because a hook may add components and so
  // reallocate the vector.
  for (size_t i = 0; i < owner.components().size(); ++i) {
    Component* c = owner.components()[i].get();
    if (!c->alive() || !c->enabled() || !c->GetType().Has(bit)) continue;
    Guarded(c, what, [&] { visible ? c->OnBecameVisible() : c->OnBecameInvisible(); });
    // The hook may have destroyed the object, in which case its remaining components are not told.
    if (!owner.alive()) return;
  }
}

}  // namespace

namespace {

// Frame ends so far; a renderer's decision is kept for the frame end it was made at.
uint64_t g_frameEnds = 0;

// A camera's view with what every box test needs worked out once.
struct ViewVolume {
  glm::vec3 eye;
  glm::quat toView;
  // tx and ty are half the width and half the height of the view at distance 1 from the eye.
  float near, far, tx, ty;

  explicit ViewVolume(const Camera& c)
      : eye(c.transform().position()),
        toView(glm::inverse(c.transform().rotation())),
        near(std::max(c.nearClipPlane, 0.0f)),
        far(c.farClipPlane) {
    // fieldOfView is the full vertical angle in degrees. At 60, ty is tan(30°), about 0.577, and
    // with a 16:9 screen tx is about 1.026. The clamp keeps the half angle below 90°, where the
    // tangent has no finite value.
    ty = std::tan(glm::radians(std::clamp(c.fieldOfView, 0.01f, 179.0f)) * 0.5f);
    tx = ty * c.aspect();
  }

  // May say yes to a box just outside a corner of the view, since such a box can straddle two
  // planes without lying wholly beyond either. It does not reject a box that reaches into the
  // view, apart from rounding.
  bool Contains(const Bounds& b) const {
    // Written as a negation so that a NaN plane distance also counts as an empty view.
    if (!(far > near)) return false;
    glm::vec3 v[8];
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of i pick max over min for x, y and z: i = 5 gives max x, min y, max z.
      glm::vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
      v[i] = toView * (corner - eye);  // the camera looks along its +Z
    }
    // Outside when every corner lies beyond the same plane of the view.
    auto allOutside = [&](auto&& outside) {
      for (const glm::vec3& p : v)
        if (!outside(p)) return false;
      return true;
    };
    if (allOutside([&](const glm::vec3& p) { return p.z < near; })) return false;
    if (allOutside([&](const glm::vec3& p) { return p.z > far; })) return false;
    // At depth z the view reaches z * tx to each side: about 10.26 at depth 10 with tx 1.026.
    // Comparing products avoids a division, so corners level with the eye or behind it need no
    // special case.
    if (allOutside([&](const glm::vec3& p) { return p.x > p.z * tx; })) return false;
    if (allOutside([&](const glm::vec3& p) { return p.x < -p.z * tx; })) return false;
    if (allOutside([&](const glm::vec3& p) { return p.y > p.z * ty; })) return false;
    if (allOutside([&](const glm::vec3& p) { return p.y < -p.z * ty; })) return false;
    return true;
  }
};

void CollectViews(std::vector<ViewVolume>& out) {
  out.clear();
  for (Camera* c : Camera::Instances())
    if (c->isActiveAndEnabled()) out.emplace_back(*c);
}

// An inactive or disabled renderer counts as unseen, so switching one off can lead to
// OnBecameInvisible at the next frame end.
bool SeenByAny(const Renderer& r, const std::vector<ViewVolume>& views) {
  if (views.empty() || !r.isActiveAndEnabled()) return false;
  // Worked out once for all views, and only after the cheap checks, as it transforms eight
  // corners.
  const Bounds b = r.bounds();
  for (const ViewVolume& v : views)
    if (v.Contains(b)) return true;
  return false;
}

}  // namespace

// Decides at the end of each frame, after animation and every update has moved things, which
// renderers some enabled camera sees, then tells the objects whose state changed. Only renderers
// whose object has a component with a visibility hook are decided here (found from those
// components, not by walking every renderer); nobody else hears of a change, and isVisible
// works the others out when asked. Decisions come first and callbacks
// after, so a callback that creates or destroys renderers cannot upset the walk. The scratch
// lists keep their capacity: a steady frame allocates nothing.
class VisibilityStep final : public EngineSubsystem {
 public:
  VisibilityStep() { Engine::AddSubsystem(this); }

  void EndOfFrame() override {
    // Counted before the early return below: even with no listeners, the answers cached by
    // isVisible must expire.
    const uint64_t end = ++g_frameEnds;
    std::vector<Ref<Component>>& listeners = detail::VisibilityListeners();
    if (listeners.empty()) return;
    CollectViews(views_);
    changes_.clear();
    bool gone = false;
    for (const Ref<Component>& ref : listeners) {
      const Component* listener = ref.get();
      if (!listener) {
        gone = true;
        continue;
      }
      for (const auto& c : listener->gameObject().components()) {
        auto* r = dynamic_cast<Renderer*>(c.get());
        if (!r || !r->alive() || r->decidedAt_ == end) continue;  // two listeners, one renderer
        const bool now = SeenByAny(*r, views_);
        // A renderer nobody listened to until now takes its state without a change: what it
        // was at the last frame end was never decided. One made since then starts unseen.
        const bool known = r->decidedAt_ == end - 1 || r->bornAt_ == end - 1;
        // At frame end 10, a renderer decided at 9 or made since 9 is compared with its old state;
        // one last decided at 7 just takes the new state silently. isVisible stamps decidedAt_
        // too, so asking between two frame ends also makes a state known.
        if (known && now != r->visible_) changes_.emplace_back(Ref<Renderer>(r), now);
        r->visible_ = now;
        r->decidedAt_ = end;
      }
    }
    // Done after the loop, since erasing inside it would invalidate its iterators.
    if (gone) std::erase_if(listeners, [](const Ref<Component>& r) { return !r; });
    // Each Ref is resolved right before its call, because an earlier callback may have destroyed
    // the renderer. Changes are kept per renderer, so an object with two changed renderers has its
    // hooks called twice.
    for (auto& [ref, visible] : changes_)
      if (Renderer* r = ref.get()) CallVisibilityHooks(r->gameObject(), visible);
    changes_.clear();
  }

  // g_frameEnds keeps running, so a stamp made before the reset cannot match a later frame end.
  void Reset() override { ScreenAspect() = kDefaultAspect; }

 private:
  std::vector<ViewVolume> views_;
  std::vector<std::pair<Ref<Renderer>, bool>> changes_;
};

namespace {
// Constructing this object is what adds the step to the engine.
VisibilityStep visibilityStep;
}

// ---------------------------------------------------------------------------------------------
// Material

void Material::SetTextureOffset(std::string_view property, const glm::vec2& offset) {
  // A material has a single texture, so the property name selects nothing; it is checked so that a
  // wrong name is reported instead of changing the main texture.
  QL_ERR_FAIL_COND(property != "_MainTex",
                   Str("Material on ", gameObject().path(), ": no texture property '", property, "'; use \"_MainTex\""));
  mainTextureOffset = offset;
}

glm::vec2 Material::GetTextureOffset(std::string_view property) const {
  QL_ERR_FAIL_COND_V(property != "_MainTex", glm::vec2(0.0f),
                     Str("Material on ", gameObject().path(), ": no texture property '", property, "'; use \"_MainTex\""));
  return mainTextureOffset;
}

void Material::SetTexture(std::string_view property, std::shared_ptr<const Texture> texture) {
  QL_ERR_FAIL_COND(property != "_MainTex",
                   Str("Material on ", gameObject().path(), ": no texture property '", property, "'; use \"_MainTex\""));
  mainTexture = std::move(texture);
}

// The strings are the names scene files use, so renaming one breaks the files that set it, while
// the C++ member can be renamed freely.
QL_REGISTER_COMPONENT(Material) {
  t.Field("color", &Material::color);
  t.Field("mainTexture", &Material::mainTexture);
  t.Field("mainTextureOffset", &Material::mainTextureOffset);
  t.Field("mainTextureScale", &Material::mainTextureScale);
}

// ---------------------------------------------------------------------------------------------
// Renderers

Renderer::Renderer() : bornAt_(g_frameEnds) { Enlist(this, instanceSlot_); }
Renderer::~Renderer() { Unlist(this, instanceSlot_, &Renderer::instanceSlot_); }
const std::vector<Renderer*>& Renderer::Instances() { return InstanceList<Renderer>(); }

// A shared material wins over a Material on the same object. Once the shared one is destroyed its
// Ref tests false, and the object's own is used again.
Ref<Material> Renderer::material() const {
  if (sharedMaterial) return sharedMaterial;
  return GetComponent<Material>();
}

// A renderer that VisibilityStep did not decide is tested at the first call after a frame end,
// with the positions of that moment. Later calls repeat that answer until the next frame end, even
// if the camera or the object moves.
bool Renderer::isVisible() const {
  if (bornAt_ == g_frameEnds) return false;  // no frame has ended since it was made
  if (decidedAt_ != g_frameEnds) {
    // Kept between calls to reuse its capacity, with one list per thread so that callers on
    // different threads do not share it.
    thread_local std::vector<ViewVolume> views;
    CollectViews(views);
    visible_ = SeenByAny(*this, views);
    decidedAt_ = g_frameEnds;
  }
  return visible_;
}

// A unit cube around the origin, for renderers that do not override this.
Bounds Renderer::localBounds() const { return {glm::vec3(-0.5f), glm::vec3(0.5f)}; }

// The axis-aligned world box around the eight transformed corners. It can be larger than the
// object: a unit cube turned 45° about y gets a box about 1.414 wide in x and z.
Bounds Renderer::bounds() const {
  const Bounds local = localBounds();
  const glm::mat4 m = transform().localToWorldMatrix();
  // Starts inside out, so the first corner sets both min and max.
  Bounds out{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
  for (int i = 0; i < 8; ++i) {
    glm::vec3 corner{(i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                     (i & 4) ? local.max.z : local.min.z};
    glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
  }
  return out;
}

QL_REGISTER_COMPONENT(Renderer) {
  t.Field("sharedMaterial", &Renderer::sharedMaterial);
  t.Field("castShadows", &Renderer::castShadows);
  t.Field("receiveShadows", &Renderer::receiveShadows);
}

Bounds MeshRenderer::localBounds() const {
  // abs keeps min at or below max when a size is negative: -2 gives a half of 1, not -1.
  const glm::vec3 half = glm::abs(size) * 0.5f;
  return {center - half, center + half};
}

QL_REGISTER_COMPONENT(MeshRenderer) {
  // Base asks for Renderer::StaticType(), which registers Renderer if that has not happened yet,
  // so the order of these registrations does not matter.
  t.Base<Renderer>();
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("size", &MeshRenderer::size);
  t.Field("center", &MeshRenderer::center);
}

// Rebuilds the parts and bounds when model, node or hideNodes differ from those the cache was
// built from. Each read goes through this comparison, so code may change the fields directly
// without announcing it.
void ModelRenderer::Refresh() const {
  if (cache_.valid && cache_.model == model.get() && cache_.node == node && cache_.hidden == hideNodes) return;
  cache_.model = model.get();
  cache_.node = node;
  cache_.hidden = hideNodes;
  // Set before the lookups, so a failure is cached too: a wrong node name is logged once, not on
  // each read, until one of the three inputs changes.
  cache_.valid = true;
  cache_.parts.clear();
  cache_.bounds = {};
  if (!model) return;
  if (!node.empty() && model->FindNode(node) < 0) {
    Log::Error(Str("ModelRenderer on ", gameObject().path(), ": the model '", model->path, "' has no node '", node,
                   "'; nothing is drawn"));
    return;
  }
  cache_.parts = model->Parts(node, hideNodes);
  const ModelBounds b = model->Bounds(node, hideNodes);
  // With nothing to enclose, the bounds keep the default value set above.
  if (!b.empty) cache_.bounds = {b.min, b.max};
}

// The reference is to the cache itself: its contents are replaced when a later read finds changed
// inputs, so do not hold on to it or its elements.
const std::vector<ModelPart>& ModelRenderer::parts() const {
  Refresh();
  return cache_.parts;
}

Bounds ModelRenderer::localBounds() const {
  Refresh();
  return cache_.bounds;
}

QL_REGISTER_COMPONENT(ModelRenderer) {
  t.Base<Renderer>();
  t.Field("model", &ModelRenderer::model);
  t.Field("node", &ModelRenderer::node);
  t.Field("hideNodes", &ModelRenderer::hideNodes);
  t.Field("tint", &ModelRenderer::tint);
  t.Field("farCard", &ModelRenderer::farCard);
  t.Field("farBox", &ModelRenderer::farBox);
  // The cast holds because this check is stored in ModelRenderer's own TypeInfo. Base does not
  // copy it, so a type derived from ModelRenderer has to set its own.
  t.Validate([](const Component& c) {
    const auto& r = static_cast<const ModelRenderer&>(c);
    return models::CheckNodeNames(r.model.get(), r.node, r.hideNodes);
  });
}

// Flat in the object's xy plane and centred on its origin; the box gains depth only once bounds
// applies a rotation.
Bounds SpriteRenderer::localBounds() const {
  const glm::vec2 half = glm::abs(size) * 0.5f;
  return {{-half.x, -half.y, 0.0f}, {half.x, half.y, 0.0f}};
}

QL_REGISTER_COMPONENT(SpriteRenderer) {
  t.Base<Renderer>();
  t.Field("sprite", &SpriteRenderer::sprite);
  t.Field("color", &SpriteRenderer::color);
  t.Field("size", &SpriteRenderer::size);
}

// ---------------------------------------------------------------------------------------------
// Camera

Camera::Camera() { Enlist(this, instanceSlot_); }
Camera::~Camera() { Unlist(this, instanceSlot_, &Camera::instanceSlot_); }
// Cameras are enlisted from construction to destruction, whether enabled or not, so callers have
// to filter as CollectViews does.
const std::vector<Camera*>& Camera::Instances() { return InstanceList<Camera>(); }

float Camera::aspect() const { return ScreenAspect(); }

// Tests the view's shape alone: it neither asks whether the camera is enabled nor considers
// occluders. Each call builds a new ViewVolume, so for many boxes keep one and reuse it.
bool Camera::Sees(const Bounds& b) const { return ViewVolume(*this).Contains(b); }

// Takes the first tagged object whose camera is present and enabled, passing over the others, and
// returns an empty Ref when there is none. It searches on each call.
Ref<Camera> Camera::main() {
  for (const Ref<GameObject>& o : FindGameObjectsWithTag("MainCamera"))
    if (Ref<Camera> c = o->GetComponent<Camera>(); c && c->enabled()) return c;
  return {};
}

void Camera::SetScreenAspect(float aspect) {
  // The negated test refuses NaN as well. At 0, tx would be 0 and the view would have no width.
  QL_ERR_FAIL_COND(!(aspect > 0.0f), Str("screen aspect must be above 0, got ", aspect, "; keeping ", ScreenAspect()));
  ScreenAspect() = aspect;
}

float Camera::screenAspect() { return ScreenAspect(); }

Occluder::Occluder() { Enlist(this, instanceSlot_); }
Occluder::~Occluder() { Unlist(this, instanceSlot_, &Occluder::instanceSlot_); }
const std::vector<Occluder*>& Occluder::Instances() { return InstanceList<Occluder>(); }

QL_REGISTER_COMPONENT(Occluder) {
  t.Field("center", &Occluder::center);
  t.Field("size", &Occluder::size);
}

// The aspect is not a field here, because it belongs to the screen and not to a single camera.
QL_REGISTER_COMPONENT(Camera) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("depth", &Camera::depth);
  t.Field("backgroundColor", &Camera::backgroundColor);
}

// ---------------------------------------------------------------------------------------------
// Light

QL_REGISTER_COMPONENT(Light) {
  // Field deduces the value type from the member pointer, so only the name is given; a member
  // whose type has no ValueTraits does not compile.
  t.Field("type", &Light::type);
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
  t.Field("range", &Light::range);
  t.Field("spotAngle", &Light::spotAngle);
  t.Field("shadows", &Light::shadows);
  t.Field("shadowStrength", &Light::shadowStrength);
}

}  // namespace ql
