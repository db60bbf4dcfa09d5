#pragma once
// The user interface as state: canvases of rectangles, images, texts, buttons, scroll views and
// layout groups. Nothing here draws; the windowed back end renders this state, and headless runs
// keep exactly the same positions, fills and click results.
//
// Canvas space: units of the canvas (the reference resolution, 1280 x 720 by default), origin at
// the lower-left corner, x to the right, y up. Every rectangle is computed from its parent's:
// anchors pick a part of the parent, the size adds to it, the pivot is the point that
// anchoredPosition places. The object's transform local position (x, y) is added on top, so code
// that moves a UI object by its local position (a scrolling grid) moves its rectangle too.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

struct UiRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class RectTransform : public Component {
  QL_COMPONENT(RectTransform)
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};  // 0..1 of the parent rectangle
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};      // 0..1 of this rectangle
  glm::vec2 sizeDelta{100.0f, 100.0f};  // size beyond the anchored part of the parent
  glm::vec2 anchoredPosition{0.0f};     // pivot from the anchors' reference point

  // This rectangle in its own units (lower-left at -pivot * size).
  UiRect rect() const;
  // This rectangle in canvas space, through every parent rectangle and scale.
  UiRect canvasRect() const;
  void SetSizeWithCurrentAnchors(glm::vec2 size);
};

// Where a canvas sits on the screen. The canvas keeps its reference resolution's height or width
// (by matchWidthOrHeight, 0 = width, 1 = height) and scales to the screen.
class Canvas : public Component {
  QL_COMPONENT(Canvas)
 public:
  Canvas();
  ~Canvas() override;
  glm::vec2 referenceResolution{1280.0f, 720.0f};
  float matchWidthOrHeight = 0.5f;
  int sortingOrder = 0;  // higher draws on top and is hit first

  // Canvas units per screen pixel are 1 / scaleFactor.
  float scaleFactor() const;
  // The canvas rectangle (lower-left at 0, 0) for the current screen.
  UiRect canvasRect() const;
  glm::vec2 ScreenToCanvas(glm::vec2 screenPixels) const;

  // The screen the back end shows (pixels); headless it is the default reference resolution.
  static void SetScreenSize(glm::vec2 pixels);
  static glm::vec2 screenSize();
  static const std::vector<Canvas*>& Instances();

 private:
  size_t instanceSlot_ = 0;
};

// Base of everything drawn on a canvas.
class Graphic : public Component {
  QL_COMPONENT(Graphic)
 public:
  Graphic();
  ~Graphic() override;
  glm::vec4 color{1.0f};
  bool raycastTarget = true;  // takes touches (and so hides what is under it from them)

  static const std::vector<Graphic*>& Instances();

 private:
  size_t instanceSlot_ = 0;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
QL_ENUM_NAMES(ImageType, "simple", "sliced", "tiled", "filled")
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
QL_ENUM_NAMES(FillMethod, "horizontal", "vertical", "radial90", "radial180", "radial360")

class Image : public Graphic {
  QL_COMPONENT(Image)
 public:
  std::shared_ptr<const Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;  // which edge or corner the fill grows from
  bool preserveAspect = false;

  // Always within 0..1: writes outside are brought into range (a bar can never over- or underflow).
  float fillAmount() const;
  void SetFillAmount(float amount);
  // Gives the rectangle the sprite's own pixel size.
  void SetNativeSize();

 private:
  float fillAmount_ = 1.0f;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
QL_ENUM_NAMES(TextAnchor, "upper_left", "upper_center", "upper_right", "middle_left", "middle_center", "middle_right",
              "lower_left", "lower_center", "lower_right")

class Text : public Graphic {
  QL_COMPONENT(Text)
 public:
  std::string text;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  std::shared_ptr<const Font> font;  // none: the default font
};

class Button : public Component {
  QL_COMPONENT(Button)
 public:
  bool interactable = true;
  // Set in the scene file: [{"target": path, "component": type, "method": name, "arg": value}, ...]
  std::vector<MethodBinding> onClick;
  // Set in the scene file on a button that binds nothing there on purpose (a placeholder, or one
  // a component binds in code): the reason. `quadline check` refuses a button with neither.
  std::string inertReason;

  // True when a press would reach it: active in the hierarchy, enabled and interactable.
  bool IsClickable() const;
  // Presses the button: the scene's bindings in order, then the listeners added in code.
  // Refused (false, nothing called) when the button is hidden, disabled or not interactable.
  bool Click();
  // A listener added in code. With an owner, it is skipped (and dropped) once the owner is gone.
  void AddListener(std::function<void()> listener, Component* owner = nullptr);
  void RemoveAllListeners();

 private:
  struct Listener {
    std::function<void()> call;
    Ref<Component> owner;
    bool owned = false;
  };
  std::vector<Listener> listeners_;
};

// A view onto content larger than itself. Normalized positions are 0..1: vertical 1 shows the
// top of the content, 0 the bottom; horizontal 0 shows the left edge, 1 the right.
class ScrollRect : public Component {
  QL_COMPONENT(ScrollRect)
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // empty: this object's own rectangle
  bool horizontal = true;
  bool vertical = true;

  // Read from where the content stands when it overflows the view, so moving the content by
  // hand is seen here too; otherwise the last value set. Setting one moves the content.
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value);

 private:
  float Normalized(int axis, float stored) const;
  void Apply(int axis, float value);
  float verticalNormalizedPosition_ = 1.0f;
  float horizontalNormalizedPosition_ = 0.0f;
};

// Stacks the active children top to bottom. Layouts are brought up to date every frame after
// LateUpdate; ForceUpdateLayout does it at once (before reading a child's place).
class VerticalLayoutGroup : public Component {
  QL_COMPONENT(VerticalLayoutGroup)
 public:
  VerticalLayoutGroup();
  ~VerticalLayoutGroup() override;
  glm::vec4 padding{0.0f};  // left, right, top, bottom
  float spacing = 0.0f;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = false;  // children take the inner width
  bool fitContentHeight = false;   // this rectangle grows or shrinks to its children

  void ForceUpdateLayout();
  static const std::vector<VerticalLayoutGroup*>& Instances();

 private:
  size_t instanceSlot_ = 0;
};

namespace ui {
// The rectangle of an object in canvas space: its RectTransform's, a root canvas's, or (for a
// plain object under a canvas) its parent's moved by its local position.
UiRect CanvasRectOf(const GameObject& object);
// The root canvas above (or on) an object, or null when the object is not on a canvas.
Canvas* CanvasOf(const GameObject& object);
// What a touch at `canvasPoint` of `canvas` presses: the topmost touch target there, if it (or a
// parent) is a button that can be clicked. Empty when the point hits nothing or a non-button.
Ref<Button> ButtonAt(const Canvas& canvas, glm::vec2 canvasPoint);
// The same over every active canvas, from the highest sorting order down, for a screen point.
Ref<Button> ButtonAtScreen(glm::vec2 screenPixels);

// ---- Keyboard and gamepad focus ----
// A button focus may rest on: clickable, and not covered where a touch would press it (its
// centre) by anything drawn above it. So an open dialog or popup, whose dimmer covers the
// screen, keeps focus among its own buttons; a button scrolled out of view stays reachable.
bool IsFocusable(const Button& button);
// Every focusable button, in reading order: rows from the top of the screen, each left to right.
std::vector<Ref<Button>> FocusableButtons();
// The focusable button after `current` in reading order (before it, with forward false),
// wrapping round at both ends; the first (last) when `current` is not focusable. Empty when
// there is none.
Ref<Button> NextFocus(const Ref<Button>& current, bool forward);
// Clicks the first focusable button with a scene binding to `method`; false when there is none
// (say, its control is hidden behind a dialog).
bool ClickFocusableBoundTo(std::string_view method);
}  // namespace ui

}  // namespace ql
