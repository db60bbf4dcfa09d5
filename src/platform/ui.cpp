/*
 * Turns a tree of objects into rectangles in canvas space, and answers from those rectangles which
 * button a touch or the focus reaches. FrameOf is the centre of it: it climbs to the root canvas
 * and maps back down through each parent, and hit testing, scrolling and focus read their places
 * from it. No rectangle is stored, so a changed anchor, size or position shows at the next query.
 * The screen size is one value shared by every canvas. Vertical layouts write child positions back
 * into the RectTransforms, once per late frame or on demand, so a child's place is current only
 * after its group has run.
 */
#include "platform/ui.h"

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

// Held inside a function so that it is constructed at its first use, whatever order static objects
// start in.
glm::vec2& ScreenPixels() {
  static glm::vec2 size{1280.0f, 720.0f};
  return size;
}

// A rectangle in its own units, and how those units map to canvas space.
struct Frame {
  // The size comes from rect; origin is the canvas point where the rectangle's own (0, 0) lands,
  // and scale is canvas units per own unit, multiplied down the parents.
  UiRect rect;
  glm::vec2 origin{0.0f};
  glm::vec2 scale{1.0f};
  UiRect ToCanvas() const {
    // A negative scale swaps the two corners, so they are sorted again per axis; UiRect::Contains
    // needs min below max.
    glm::vec2 a = origin + scale * rect.min, b = origin + scale * rect.max;
    return {glm::min(a, b), glm::max(a, b)};
  }
};

// The search starts at the parent, so a canvas on the object itself does not count. A canvas for
// which this is false is a root canvas.
bool HasCanvasAbove(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (p->GetComponent<Canvas>()) return true;
  return false;
}

Frame DefaultScreenFrame() {
  Frame f;
  f.rect = {{0.0f, 0.0f}, ScreenPixels()};
  return f;
}

// Declared early because ParentFrame and FrameOf call each other, one level up the tree at each
// turn, until a root canvas or an object without a parent ends the climb.
Frame FrameOf(const GameObject& o);

glm::vec2 Lerp(glm::vec2 a, glm::vec2 b, glm::vec2 t) { return a + (b - a) * t; }

Frame ParentFrame(const GameObject& o) { return o.parent() ? FrameOf(*o.parent()) : DefaultScreenFrame(); }

// Lays out one rectangle inside its parent. With a 1280 x 720 root canvas, anchors and pivot at
// 0.5 and a sizeDelta of 100 x 100, the size is 100 x 100, the pivot lands at (640, 360), and the
// canvas rectangle runs from (590, 310) to (690, 410).
Frame RectFrame(const RectTransform& rt, const Frame& parent) {
  const UiRect& pr = parent.rect;
  glm::vec2 size = (rt.anchorMax - rt.anchorMin) * pr.size() + rt.sizeDelta;
  // When the anchors are apart, the pivot also picks the reference point between them: anchors 0
  // and 1 with pivot 0.25 measure anchoredPosition from a quarter of the way across the parent.
  glm::vec2 anchorRef = pr.min + Lerp(rt.anchorMin, rt.anchorMax, rt.pivot) * pr.size();
  glm::vec2 pivotInParent = anchorRef + rt.anchoredPosition + glm::vec2(rt.transform().localPosition());
  Frame f;
  // The pivot is this rectangle's own (0, 0), so its scale grows and shrinks it around the pivot.
  f.rect = {-rt.pivot * size, (glm::vec2(1.0f) - rt.pivot) * size};
  f.origin = parent.origin + parent.scale * pivotInParent;
  f.scale = parent.scale * glm::vec2(rt.transform().localScale());
  return f;
}

Frame FrameOf(const GameObject& o) {
  // A root canvas starts the chain with origin 0 and scale 1; its own transform and any
  // RectTransform on it are ignored. A nested canvas falls through and is placed like any other
  // object.
  if (Ref<Canvas> c = o.GetComponent<Canvas>(); c && !HasCanvasAbove(o)) {
    Frame f;
    f.rect = c->canvasRect();
    return f;
  }
  Frame parent = ParentFrame(o);
  if (Ref<RectTransform> rt = o.GetComponent<RectTransform>()) return RectFrame(*rt, parent);
  // A plain object stands for its parent's rectangle, moved and scaled by its transform.
  Frame f = parent;
  // Only the mapping changes. The rectangle keeps the parent's units, so children anchored under a
  // plain object see the same parent size as if they sat one level higher.
  f.origin = parent.origin + parent.scale * glm::vec2(o.transform().localPosition());
  f.scale = parent.scale * glm::vec2(o.transform().localScale());
  return f;
}

// What takes touches on an object: an enabled graphic that is a raycast target, or a button
// with no graphic of its own.
bool IsTouchTarget(const GameObject& o) {
  // Set even by a graphic that takes no touches. A button whose own graphics are all disabled or
  // not raycast targets is therefore no target itself, though a child's graphic can still lead to
  // it through ButtonFor.
  bool hasGraphic = false;
  for (const auto& c : o.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->alive()) continue;
    hasGraphic = true;
    if (g->enabled() && g->raycastTarget) return true;
  }
  if (hasGraphic) return false;
  Ref<Button> b = o.GetComponent<Button>();
  return b && b->enabled();
}

// Depth first in drawing order: a later hit is drawn above an earlier one.
void TopmostIn(const GameObject& o, glm::vec2 p, const GameObject*& hit) {
  // An inactive object hides its whole subtree, so the walk stops here.
  if (!o.activeInHierarchy()) return;
  if (IsTouchTarget(o) && FrameOf(o).ToCanvas().Contains(p)) hit = &o;
  // Children are tested even when the point is outside this object's rectangle, since a child may
  // reach beyond its parent.
  for (size_t i = 0; i < o.childCount(); ++i) TopmostIn(*o.childPtr(i), p, hit);
}

const GameObject* TopmostTarget(const Canvas& canvas, glm::vec2 p) {
  const GameObject* hit = nullptr;
  TopmostIn(canvas.gameObject(), p, hit);
  return hit;
}

// Climbs from the touched object, so a touch on a label inside a button presses that button. The
// nearest enabled button decides: if it is not clickable the result is empty, and a clickable
// button further up does not get the press. Disabled buttons are passed over.
Ref<Button> ButtonFor(const GameObject* hit) {
  for (const GameObject* o = hit; o; o = o->parent()) {
    if (Ref<Button> b = o->GetComponent<Button>(); b && b->enabled()) return b->IsClickable() ? b : Ref<Button>();
    // Checked after the button test, so a button on the root canvas object itself can still be
    // found.
    if (o->GetComponent<Canvas>() && !HasCanvasAbove(*o)) break;
  }
  return {};
}

int Depth(const GameObject& o) {
  int d = 0;
  for (const GameObject* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

// Brings every layout up to date after LateUpdate, deepest first so that a group sized by its
// children is measured before its own parent stacks it.
class LayoutStep final : public EngineSubsystem {
 public:
  // The one static instance signs itself up with the engine during static initialisation; after
  // that the engine drives it.
  LayoutStep() { Engine::AddSubsystem(this); }
  void LateFrame() override {
    // The groups are gathered before any layout runs because the instance list is in no depth
    // order. Clearing keeps the vector's capacity.
    order_.clear();
    for (VerticalLayoutGroup* g : VerticalLayoutGroup::Instances())
      if (g->isActiveAndEnabled()) order_.emplace_back(Depth(g->gameObject()), g);
    std::stable_sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [depth, g] : order_) g->ForceUpdateLayout();
  }
  // The screen size outlives any one canvas, so it has to be put back here.
  void Reset() override { ScreenPixels() = {1280.0f, 720.0f}; }

 private:
  std::vector<std::pair<int, VerticalLayoutGroup*>> order_;  // kept between frames: no allocation
};

LayoutStep layoutStep;

}  // namespace

// ---------------------------------------------------------------------------------------------
// RectTransform

UiRect RectTransform::rect() const {
  // The parent is needed even though the result is in own units, because stretched anchors take
  // part of their size from it.
  Frame parent = ParentFrame(gameObject());
  return RectFrame(*this, parent).rect;
}

UiRect RectTransform::canvasRect() const { return FrameOf(gameObject()).ToCanvas(); }

// Solves the size formula of RectFrame for sizeDelta. With anchors 0 to 1 across a parent 1280
// wide, asking for 1000 stores -280. The size holds for the parent as it is now; if the parent is
// resized later, stretched anchors resize this too.
void RectTransform::SetSizeWithCurrentAnchors(glm::vec2 size) {
  glm::vec2 parentSize = ParentFrame(gameObject()).rect.size();
  sizeDelta = size - (anchorMax - anchorMin) * parentSize;
}

QL_REGISTER_COMPONENT(RectTransform) {
  t.Field("anchorMin", &RectTransform::anchorMin);
  t.Field("anchorMax", &RectTransform::anchorMax);
  t.Field("pivot", &RectTransform::pivot);
  t.Field("sizeDelta", &RectTransform::sizeDelta);
  t.Field("anchoredPosition", &RectTransform::anchoredPosition);
}

// ---------------------------------------------------------------------------------------------
// Canvas

Canvas::Canvas() { Enlist(this, instanceSlot_); }

Canvas::~Canvas() { Unlist(this, instanceSlot_, &Canvas::instanceSlot_); }

const std::vector<Canvas*>& Canvas::Instances() { return InstanceList<Canvas>(); }

// Blends the width and height ratios by their logarithms, so that doubling one and halving the
// other cancel out at an even match. A 2560 x 720 screen against 1280 x 720 gives logs 1 and 0; at
// match 0.5 the result is 2 to the power 0.5, about 1.41.
float Canvas::scaleFactor() const {
  glm::vec2 screen = ScreenPixels();
  // Written as a negated test so that NaN fails it as well; a zero or negative size would
  // otherwise reach the logarithm or a division.
  if (!(referenceResolution.x > 0.0f && referenceResolution.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f))
    return 1.0f;
  float logWidth = std::log2(screen.x / referenceResolution.x);
  float logHeight = std::log2(screen.y / referenceResolution.y);
  float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

// The canvas covers the whole screen, so its size differs from the reference resolution when the
// proportions do: the 2560 x 720 screen above gives about 1810 x 509 units.
UiRect Canvas::canvasRect() const { return {{0.0f, 0.0f}, ScreenPixels() / scaleFactor()}; }

glm::vec2 Canvas::ScreenToCanvas(glm::vec2 screenPixels) const { return screenPixels / scaleFactor(); }

void Canvas::SetScreenSize(glm::vec2 pixels) {
  // The negated comparison also turns away NaN, and the last good size stays in force.
  if (!(pixels.x > 0.0f && pixels.y > 0.0f)) {
    Log::Error(Str("screen size must be positive, got ", pixels.x, " x ", pixels.y, "; keeping ", ScreenPixels().x,
                   " x ", ScreenPixels().y));
    return;
  }
  ScreenPixels() = pixels;
}

glm::vec2 Canvas::screenSize() { return ScreenPixels(); }

QL_REGISTER_COMPONENT(Canvas) {
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.Field("sortingOrder", &Canvas::sortingOrder);
}

// ---------------------------------------------------------------------------------------------
// Graphic, Image, Text

Graphic::Graphic() { Enlist(this, instanceSlot_); }

Graphic::~Graphic() { Unlist(this, instanceSlot_, &Graphic::instanceSlot_); }

const std::vector<Graphic*>& Graphic::Instances() { return InstanceList<Graphic>(); }

QL_REGISTER_COMPONENT(Graphic) {
  t.Field("color", &Graphic::color);
  t.Field("raycastTarget", &Graphic::raycastTarget);
}

// The scene file may hold any number; reading clamps too, so a loaded 1.5 still reads as 1.
float Image::fillAmount() const { return std::isnan(fillAmount_) ? 0.0f : std::clamp(fillAmount_, 0.0f, 1.0f); }

// NaN is tested first because std::clamp would hand it straight back.
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

void Image::SetNativeSize() {
  // Without a sprite there is no size to take, so the rectangle is left alone and nothing is
  // logged.
  if (!sprite) return;
  Ref<RectTransform> rt = GetComponent<RectTransform>();
  QL_ERR_FAIL_COND(!rt, Str("Image on ", gameObject().path(), ": SetNativeSize needs a RectTransform on the object"));
  rt->SetSizeWithCurrentAnchors({static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

QL_REGISTER_COMPONENT(Image) {
  t.Base<Graphic>();
  t.Field("sprite", &Image::sprite);
  t.Field("type", &Image::type);
  t.Field("fillMethod", &Image::fillMethod);
  t.Field("fillOrigin", &Image::fillOrigin);
  t.Field("fillAmount", &Image::fillAmount_);
  t.Field("preserveAspect", &Image::preserveAspect);
  t.Method("SetFillAmount", &Image::SetFillAmount);
  t.Method("SetNativeSize", &Image::SetNativeSize);
}

QL_REGISTER_COMPONENT(Text) {
  t.Base<Graphic>();
  t.Field("text", &Text::text);
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
  t.Field("font", &Text::font);
}

// ---------------------------------------------------------------------------------------------
// Button

bool Button::IsClickable() const { return interactable && isActiveAndEnabled(); }

bool Button::Click() {
  if (!IsClickable()) return false;
  // Built before any handler runs, since a handler may destroy the object whose path it names.
  const std::string context = Str("Button on ", gameObject().path());
  // Copies: a handler may change this button's bindings, or destroy it.
  const std::vector<MethodBinding> bindings = onClick;
  for (size_t i = 0; i < bindings.size(); ++i) CallBinding(bindings[i], Str(context, ", onClick ", i));
  // A binding destroyed the button: the press still counts as taken, but the listeners are not
  // called.
  if (!alive()) return true;
  // Copied after the bindings have run, so a listener added by a binding is called in this same
  // press, while one added by another listener waits for the next. Removing listeners during the
  // loop does not stop those already copied.
  std::vector<Listener> listeners = listeners_;
  Ref<Button> self(this);
  for (Listener& l : listeners) {
    // Tested just before each call, so an owner destroyed by an earlier listener in this press is
    // noticed too.
    if (l.owned && !l.owner) continue;
    Guarded(this, "onClick listener", [&] { l.call(); });
  }
  // Self is empty if a listener destroyed the button, and then its list must not be touched.
  if (self) std::erase_if(listeners_, [](const Listener& l) { return l.owned && !l.owner; });
  return true;
}

void Button::AddListener(std::function<void()> listener, Component* owner) {
  QL_ERR_FAIL_COND(!listener, Str("Button on ", gameObject().path(), ": AddListener with an empty function"));
  // The flag tells a listener that had no owner from one whose owner has gone; the reference is
  // empty in both cases.
  listeners_.push_back({std::move(listener), Ref<Component>(owner), owner != nullptr});
}

void Button::RemoveAllListeners() { listeners_.clear(); }

QL_REGISTER_COMPONENT(Button) {
  t.Field("interactable", &Button::interactable);
  t.Field("onClick", &Button::onClick);
  t.Field("inertReason", &Button::inertReason);
  t.Method("Click", &Button::Click);
}

// ---------------------------------------------------------------------------------------------
// ScrollRect

namespace {
// In canvas units. The hidden length is a divisor, so content that fits, or overflows by a hair,
// counts as not scrollable.
constexpr float kOverflowEpsilon = 0.001f;
}

// Measures how far the content's lower or left edge lies before the view's, as a share of the
// hidden length. With a view from 0 to 200 and content 500 tall, 300 is hidden: a content bottom
// at -300 reads 1 (top shown), at -150 reads 0.5, at 0 reads 0. Axis 0 is x and 1 is y.
float ScrollRect::Normalized(int axis, float stored) const {
  stored = std::isnan(stored) ? 0.0f : std::clamp(stored, 0.0f, 1.0f);
  if (!content) return stored;
  UiRect view = viewport ? viewport->canvasRect() : ui::CanvasRectOf(gameObject());
  UiRect box = content->canvasRect();
  float hidden = box.size()[axis] - view.size()[axis];
  if (hidden <= kOverflowEpsilon) return stored;
  return std::clamp((view.min[axis] - box.min[axis]) / hidden, 0.0f, 1.0f);
}

// The inverse of Normalized: finds where the content's low edge must stand for the value and
// shifts the content by the difference. Content that fits its view is not moved.
void ScrollRect::Apply(int axis, float value) {
  if (!content) return;
  UiRect view = viewport ? viewport->canvasRect() : ui::CanvasRectOf(gameObject());
  UiRect box = content->canvasRect();
  float hidden = box.size()[axis] - view.size()[axis];
  if (hidden <= kOverflowEpsilon) return;
  float wantedMin = view.min[axis] - value * hidden;
  const GameObject& c = content->gameObject();
  Frame parent = ParentFrame(c);
  // The shift is measured in canvas space but anchoredPosition is in the parent's units: under a
  // parent scale of 0.5, a shift of 30 canvas units becomes 60. A zero scale gives no movement
  // instead of a division by zero.
  float unitsPerCanvas = parent.scale[axis] != 0.0f ? 1.0f / parent.scale[axis] : 0.0f;
  content->anchoredPosition[axis] += (wantedMin - box.min[axis]) * unitsPerCanvas;
}

float ScrollRect::verticalNormalizedPosition() const { return Normalized(1, verticalNormalizedPosition_); }
float ScrollRect::horizontalNormalizedPosition() const { return Normalized(0, horizontalNormalizedPosition_); }

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  // Stored before moving anything, because this is the value read back while the content fits the
  // view or is not set.
  verticalNormalizedPosition_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  Apply(1, verticalNormalizedPosition_);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
  horizontalNormalizedPosition_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  Apply(0, horizontalNormalizedPosition_);
}

QL_REGISTER_COMPONENT(ScrollRect) {
  t.Field("content", &ScrollRect::content);
  t.Field("viewport", &ScrollRect::viewport);
  t.Field("horizontal", &ScrollRect::horizontal);
  t.Field("vertical", &ScrollRect::vertical);
  // Bound to the stored number, not to the setter, so writing this field does not move the
  // content; where the content overflows, its actual position is what gets read.
  t.Field("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition_);
  t.Field("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition_);
  t.Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
  t.Method("SetHorizontalNormalizedPosition", &ScrollRect::SetHorizontalNormalizedPosition);
}

// ---------------------------------------------------------------------------------------------
// VerticalLayoutGroup

VerticalLayoutGroup::VerticalLayoutGroup() { Enlist(this, instanceSlot_); }

VerticalLayoutGroup::~VerticalLayoutGroup() { Unlist(this, instanceSlot_, &VerticalLayoutGroup::instanceSlot_); }

const std::vector<VerticalLayoutGroup*>& VerticalLayoutGroup::Instances() { return InstanceList<VerticalLayoutGroup>(); }

// Works in two passes: the first adds up the children's heights, the second places them from the
// top down. Both must skip the same children, inactive ones and those without a RectTransform, or
// the total would not match what is stacked.
void VerticalLayoutGroup::ForceUpdateLayout() {
  Ref<RectTransform> own = GetComponent<RectTransform>();
  QL_ERR_FAIL_COND(!own, Str("VerticalLayoutGroup on ", gameObject().path(), " needs a RectTransform on the object"));
  const float padLeft = padding.x, padRight = padding.y, padTop = padding.z, padBottom = padding.w;

  // Children keep their own size; the group only places them (and, if asked, sets their width).
  float total = 0.0f;
  int count = 0;
  for (size_t i = 0; i < gameObject().childCount(); ++i) {
    GameObject* child = gameObject().childPtr(i);
    Ref<RectTransform> rt = child->GetComponent<RectTransform>();
    if (!child->activeSelf() || !rt) continue;
    total += rt->rect().size().y;
    ++count;
  }
  // Spacing goes between children, not around them: three of height 40 with spacing 10 make 140.
  if (count > 1) total += spacing * static_cast<float>(count - 1);
  // Has to come before the group's rectangle is read below, since the edges used for placing
  // depend on the new height.
  if (fitContentHeight) own->SetSizeWithCurrentAnchors({own->rect().size().x, padTop + padBottom + total});

  const UiRect r = own->rect();
  const float innerWidth = r.size().x - padLeft - padRight;
  const float innerHeight = r.size().y - padTop - padBottom;
  // TextAnchor runs in rows of three, so MiddleRight, value 5, gives column 2 and row 1.
  // Reordering the enum would break this.
  const int column = static_cast<int>(childAlignment) % 3;  // left, center, right
  const int row = static_cast<int>(childAlignment) / 3;     // upper, middle, lower
  float top = r.max.y - padTop;
  // Shares out the spare height: with 200 inside the padding and a total of 140, middle starts 30
  // lower and lower starts 60 lower. If the children are taller than the space, the spare is
  // negative and the stack starts higher instead.
  if (row == 1) top -= (innerHeight - total) * 0.5f;
  if (row == 2) top -= innerHeight - total;

  for (size_t i = 0; i < gameObject().childCount(); ++i) {
    GameObject* child = gameObject().childPtr(i);
    Ref<RectTransform> rt = child->GetComponent<RectTransform>();
    if (!child->activeSelf() || !rt) continue;
    glm::vec2 size = rt->rect().size();
    if (childControlWidth) size.x = innerWidth;
    float left = r.min.x + padLeft;
    if (column == 1) left += (innerWidth - size.x) * 0.5f;
    if (column == 2) left += innerWidth - size.x;
    // Anchored to the group's upper-left corner, as a layout-driven child always is.
    rt->anchorMin = rt->anchorMax = {0.0f, 1.0f};
    // With both anchors on one point the parent adds nothing to the size, so sizeDelta is the size
    // itself.
    rt->sizeDelta = size;
    // The pivot's place in the group's own units, then made relative to the upper-left corner. In
    // a group spanning x from -50 and y up to 100, without padding, a centred-pivot child of 60 x
    // 40 has its pivot at (-20, 80), which is stored as (30, -20).
    glm::vec2 pivotAt{left + rt->pivot.x * size.x, top - (1.0f - rt->pivot.y) * size.y};
    rt->anchoredPosition = pivotAt - glm::vec2(r.min.x, r.max.y);
    glm::vec3 lp = child->transform().localPosition();
    // RectFrame adds the local x and y to anchoredPosition, so any leftover would push the child
    // off its slot. Depth is kept.
    child->transform().SetLocalPosition({0.0f, 0.0f, lp.z});
    top -= size.y + spacing;
  }
}

QL_REGISTER_COMPONENT(VerticalLayoutGroup) {
  t.Field("padding", &VerticalLayoutGroup::padding);
  t.Field("spacing", &VerticalLayoutGroup::spacing);
  t.Field("childAlignment", &VerticalLayoutGroup::childAlignment);
  t.Field("childControlWidth", &VerticalLayoutGroup::childControlWidth);
  t.Field("fitContentHeight", &VerticalLayoutGroup::fitContentHeight);
  t.Method("ForceUpdateLayout", &VerticalLayoutGroup::ForceUpdateLayout);
}

// ---------------------------------------------------------------------------------------------
// Touches

namespace ui {

UiRect CanvasRectOf(const GameObject& object) { return FrameOf(object).ToCanvas(); }

Canvas* CanvasOf(const GameObject& object) {
  // Overwritten on the way up, so the outermost canvas wins over nested ones.
  Canvas* found = nullptr;
  for (const GameObject* o = &object; o; o = o->parent())
    if (Ref<Canvas> c = o->GetComponent<Canvas>()) found = c.get();
  return found;
}

// Looks at this canvas alone; another canvas drawn above it at the same place is not considered.
Ref<Button> ButtonAt(const Canvas& canvas, glm::vec2 canvasPoint) {
  if (!canvas.isActiveAndEnabled()) return {};
  return ButtonFor(TopmostTarget(canvas, canvasPoint));
}

Ref<Button> ButtonAtScreen(glm::vec2 screenPixels) {
  std::vector<Canvas*> canvases;
  // Nested canvases are left out because the walk from their root already covers them; their own
  // sortingOrder plays no part.
  for (Canvas* c : Canvas::Instances())
    if (c->isActiveAndEnabled() && !HasCanvasAbove(c->gameObject())) canvases.push_back(c);
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
  for (Canvas* c : canvases) {
    // The first canvas with anything under the point takes the touch, button or not.
    if (const GameObject* hit = TopmostTarget(*c, c->ScreenToCanvas(screenPixels))) return ButtonFor(hit);
  }
  return {};
}

// ---- Focus ----------------------------------------------------------------------------------

namespace {

// Button centres within this many screen pixels of each other in height share a row.
constexpr float kFocusRowPixels = 24.0f;

std::vector<Canvas*> RootCanvasesTopFirst() {
  std::vector<Canvas*> canvases;
  for (Canvas* c : Canvas::Instances())
    if (c->isActiveAndEnabled() && !HasCanvasAbove(c->gameObject())) canvases.push_back(c);
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
  return canvases;
}

// Converted to screen pixels so that buttons on canvases with different scale factors can be
// compared and hit-tested together.
glm::vec2 ScreenCentreOf(const Button& b) {
  const Canvas* canvas = CanvasOf(b.gameObject());
  return CanvasRectOf(b.gameObject()).center() * (canvas ? canvas->scaleFactor() : 1.0f);
}

// Resolves the hit through ButtonFor, so the button's own label or icon over its centre does not
// count as a cover. Another button there, or a graphic that leads to no clickable button, does.
bool IsUncoveredOn(const std::vector<Canvas*>& canvases, const Button& b) {
  const glm::vec2 centre = ScreenCentreOf(b);
  // As a touch: the first canvas with anything under the point decides.
  for (Canvas* c : canvases)
    if (const GameObject* hit = TopmostTarget(*c, c->ScreenToCanvas(centre))) return ButtonFor(hit).get() == &b;
  return true;  // nothing at all there: out of view in a scroll list, still the player's to reach
}

// Adds buttons in drawing order; FocusableButtons sorts them afterwards. Each candidate costs a
// hit test through the canvases.
void CollectFocusable(const GameObject& o, const std::vector<Canvas*>& canvases, std::vector<Ref<Button>>& out) {
  if (!o.activeInHierarchy()) return;
  if (Ref<Button> b = o.GetComponent<Button>(); b && b->IsClickable() && IsUncoveredOn(canvases, *b)) out.push_back(b);
  for (size_t i = 0; i < o.childCount(); ++i) CollectFocusable(*o.childPtr(i), canvases, out);
}

}  // namespace

bool IsFocusable(const Button& button) { return button.IsClickable() && IsUncoveredOn(RootCanvasesTopFirst(), button); }

std::vector<Ref<Button>> FocusableButtons() {
  const std::vector<Canvas*> canvases = RootCanvasesTopFirst();
  std::vector<Ref<Button>> out;
  for (Canvas* c : canvases) CollectFocusable(c->gameObject(), canvases, out);
  struct Placed {
    glm::vec2 centre;
    Ref<Button> button;
    int row = 0;
  };
  std::vector<Placed> placed;
  for (Ref<Button>& b : out) placed.push_back({ScreenCentreOf(*b), b});
  // The row loop below relies on centres running from highest to lowest.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.centre.y > b.centre.y; });
  // A row starts at the highest centre not yet placed and takes those a little below it.
  for (size_t i = 0, rowStart = 0; i < placed.size(); ++i) {
    // Measured from the first button of the row, not from the neighbour, so small steps cannot
    // chain into one long row: centres at 500, 480 and 460 give a row of two, and 460 starts the
    // next because it is 40 below 500.
    if (placed[rowStart].centre.y - placed[i].centre.y > kFocusRowPixels) rowStart = i;
    placed[i].row = static_cast<int>(rowStart);
  }
  // Rows are numbered beforehand because comparing heights with a tolerance inside the sort would
  // not give a consistent order. The number is the index of the row's first button, so gaps
  // between numbers do no harm.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.row != b.row ? a.row < b.row : a.centre.x < b.centre.x;
  });
  out.clear();
  for (Placed& p : placed) out.push_back(p.button);
  return out;
}

Ref<Button> NextFocus(const Ref<Button>& current, bool forward) {
  const std::vector<Ref<Button>> order = FocusableButtons();
  if (order.empty()) return {};
  auto it = current ? std::find(order.begin(), order.end(), current) : order.end();
  if (it == order.end()) return forward ? order.front() : order.back();
  const size_t n = order.size();
  const size_t i = static_cast<size_t>(it - order.begin());
  // Adding n before subtracting keeps the unsigned index from wrapping below zero: with three
  // buttons, going back from 0 gives 2.
  return order[forward ? (i + 1) % n : (i + n - 1) % n];
}

// The match only picks the button. Click then runs all of its bindings and listeners, and
// returning at once means the binding list is not read again after handlers may have changed it.
bool ClickFocusableBoundTo(std::string_view method) {
  for (const Ref<Button>& b : FocusableButtons())
    for (const MethodBinding& binding : b->onClick)
      if (binding.method == method) return b->Click();
  return false;
}

}  // namespace ui

}  // namespace ql
