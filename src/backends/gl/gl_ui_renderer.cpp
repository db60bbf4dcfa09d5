/*
 * Draws canvases and queued quads as one stream of textured, tinted triangles in screen pixels,
 * with y pointing up. Draw walks the object tree under each chosen canvas and appends vertices on
 * the CPU; Flush then uploads them together and issues one draw call per batch. A batch is a run
 * of consecutive vertices with the same texture, so order in the stream is order on screen: what
 * is appended later covers what came before. Quad cuts rectangles to the clip area itself, so
 * clipping needs no scissor state and splits no batches. Init must succeed before the first Draw.
 */
#include "backends/gl/gl_ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace ql::gl {

namespace {

const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
}
)";

const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// The maximum is held at or above the minimum, so rectangles that miss each other give zero size,
// not a negative one: 0..10 against 20..30 gives 20..20, which Empty reports.
UiRect Intersect(const UiRect& a, const UiRect& b) { return {glm::max(a.min, b.min), glm::max(glm::max(a.min, b.min), glm::min(a.max, b.max))}; }

UiRect Scaled(const UiRect& r, float s) { return {r.min * s, r.max * s}; }

bool Empty(const UiRect& r) { return r.max.x <= r.min.x || r.max.y <= r.min.y; }

const UiRect kNoClip{{-1e9f, -1e9f}, {1e9f, 1e9f}};

}  // namespace

UiRenderer::~UiRenderer() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool UiRenderer::Init() {
  if (!program_.Build("ui", kVertex, kFragment)) return false;
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Locations 0, 1 and 2 match the layout qualifiers in kVertex. The vertex array remembers these
  // pointers together with vbo_, so Flush can refill the buffer without setting them again.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  return true;
}

// Queues a quad for the next Draw, turned about its centre by `rotation` radians,
// counter-clockwise. It goes into separate lists because Draw clears the main ones before it
// starts.
void UiRenderer::AddOverlayQuad(const UiRect& r, const glm::vec4& color, GLuint texture, float rotation) {
  const glm::vec2 c = r.center(), h = r.size() * 0.5f;
  const float cs = std::cos(rotation), sn = std::sin(rotation);
  auto at = [&](float x, float y) { return c + glm::vec2(x * cs - y * sn, x * sn + y * cs); };
  const Vertex v[4] = {{at(-h.x, -h.y), {0, 0}, color}, {at(h.x, -h.y), {1, 0}, color}, {at(h.x, h.y), {1, 1}, color},
                       {at(-h.x, h.y), {0, 1}, color}};
  if (overlayBatches_.empty() || overlayBatches_.back().texture != texture)
    overlayBatches_.push_back({texture, overlay_.size(), 0});
  for (int i : {0, 1, 2, 0, 2, 3}) overlay_.push_back(v[i]);
  overlayBatches_.back().count += 6;
}

void UiRenderer::Draw(glm::ivec2 screen) {
  drawCalls_ = 0;
  fonts_.Trim();
  vertices_.clear();
  batches_.clear();
  // The queued quads become the start of this frame's stream, so canvases are drawn over them.
  // Their batch offsets stay valid because they begin at vertex 0, and the swap leaves the overlay
  // lists empty for the next frame.
  vertices_.swap(overlay_);
  batches_.swap(overlayBatches_);
  std::vector<const Canvas*> canvases;
  // DrawObject walks the whole tree below a canvas, so a canvas whose object resolves to a
  // different one is not started from here as well.
  for (const Canvas* c : Canvas::Instances())
    if (c->isActiveAndEnabled() && ui::CanvasOf(c->gameObject()) == c) canvases.push_back(c);
  // Higher sorting orders are drawn later and so on top; equal ones keep the order of Instances().
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (const Canvas* c : canvases) DrawCanvas(*c);

  glViewport(0, 0, screen.x, screen.y);
  // Depth plays no part, as stream order decides what is in front. Culling must be off because
  // Quad winds counter-clockwise while the radial fan winds clockwise. Both stay disabled after
  // Draw returns.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own source factor so that an opaque target stays opaque: drawing alpha 0.5 over
  // 1 gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  program_.Use();
  program_.Set("uProjection", glm::ortho(0.0f, static_cast<float>(screen.x), 0.0f, static_cast<float>(screen.y)));
  program_.Set("uTexture", 0);
  glActiveTexture(GL_TEXTURE0);
  Flush();
  glDisable(GL_BLEND);
}

void UiRenderer::Flush() {
  if (vertices_.empty()) return;
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STREAM_DRAW);
  for (const Batch& b : batches_) {
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++drawCalls_;
  }
  glBindVertexArray(0);
  vertices_.clear();
  batches_.clear();
}

void UiRenderer::DrawCanvas(const Canvas& canvas) { DrawObject(canvas.gameObject(), canvas.scaleFactor(), kNoClip); }

// Disabled wins over pressed. The tint reaches the graphics on the button's own object only, since
// DrawObject asks again for each child.
glm::vec4 UiRenderer::TintFor(const GameObject& o) const {
  Ref<Button> b = o.GetComponent<Button>();
  if (!b || !b->enabled()) return tints_.normal;
  if (!b->interactable) return tints_.disabled;
  if (pressed_ && pressed_ == b) return tints_.pressed;
  return tints_.normal;
}

// Draws an object's own graphics in component order, then its children, so children cover their
// parent. An inactive object ends the walk for its whole subtree. `clip` is a copy, so narrowing
// it here does not affect siblings.
void UiRenderer::DrawObject(const GameObject& o, float scale, UiRect clip) {
  if (!o.activeInHierarchy()) return;
  const UiRect rect = Scaled(ui::CanvasRectOf(o), scale);
  const glm::vec4 tint = TintFor(o);
  for (const auto& c : o.components()) {
    auto* g = dynamic_cast<const Graphic*>(c.get());
    if (!g || !g->isActiveAndEnabled()) continue;
    const glm::vec4 color = g->color * tint;
    if (color.a <= 0.0f) continue;
    // A Graphic that is neither Text nor Image is drawn as a plain rectangle in its color.
    if (auto* text = dynamic_cast<const Text*>(g))
      DrawText(*text, rect, color, scale, clip);
    else if (auto* image = dynamic_cast<const Image*>(g))
      DrawImage(*image, rect, color, clip);
    else
      Quad(rect, {0, 0}, {1, 1}, color, textures_.white(), clip);
  }
  // A scroll view shows its content only inside its viewport.
  if (Ref<ScrollRect> sr = o.GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled()) {
    UiRect view = sr->viewport ? Scaled(sr->viewport->canvasRect(), scale) : rect;
    // Intersecting with the inherited clip keeps a nested scroll view inside the outer one. The
    // object's own graphics are already queued and keep the wider clip.
    clip = Intersect(clip, view);
  }
  for (size_t i = 0; i < o.childCount(); ++i) DrawObject(*o.childPtr(i), scale, clip);
  // The focus ring comes after the children so they cannot cover it. Its four strips lie outside
  // the rectangle; the bottom and top ones are longer by w at each end to fill the corners.
  if (focused_ && &focused_->gameObject() == &o && focused_->IsClickable()) {
    // Never thinner than 2 pixels: scale 1 gives 3, scale 0.5 would give 1.5 and is raised to 2.
    const float w = std::max(2.0f, 3.0f * scale);
    const glm::vec4 ring{1.0f, 0.8f, 0.2f, 1.0f};
    const GLuint white = textures_.white();
    Quad({{rect.min.x - w, rect.min.y - w}, {rect.max.x + w, rect.min.y}}, {0, 0}, {1, 1}, ring, white, clip);
    Quad({{rect.min.x - w, rect.max.y}, {rect.max.x + w, rect.max.y + w}}, {0, 0}, {1, 1}, ring, white, clip);
    Quad({{rect.min.x - w, rect.min.y}, {rect.min.x, rect.max.y}}, {0, 0}, {1, 1}, ring, white, clip);
    Quad({{rect.max.x, rect.min.y}, {rect.max.x + w, rect.max.y}}, {0, 0}, {1, 1}, ring, white, clip);
  }
}

void UiRenderer::DrawImage(const Image& image, const UiRect& rectIn, const glm::vec4& color, const UiRect& clip) {
  UiRect r = rectIn;
  GLuint tex = image.sprite ? textures_.Get(image.sprite->path, false) : textures_.white();
  if (image.preserveAspect && image.sprite && image.sprite->width > 0 && image.sprite->height > 0) {
    const float aspect = static_cast<float>(image.sprite->width) / static_cast<float>(image.sprite->height);
    glm::vec2 size = r.size();
    // Shrinks the side that is too long and keeps the result centred: a square sprite in a 200x100
    // rectangle is drawn 100x100.
    if (size.x / std::max(size.y, 1e-6f) > aspect)
      size.x = size.y * aspect;
    else
      size.y = size.x / aspect;
    r = {r.center() - size * 0.5f, r.center() + size * 0.5f};
  }
  if (image.type != ImageType::Filled) {
    Quad(r, {0, 0}, {1, 1}, color, tex, clip);
    return;
  }
  const float fill = image.fillAmount();
  if (fill <= 0.0f) return;
  glm::vec2 uv0{0, 0}, uv1{1, 1};
  switch (image.fillMethod) {
    case FillMethod::Horizontal:
      if (image.fillOrigin == 1) {
        // Rectangle and texture coordinates are cut by the same share, so the picture is revealed,
        // not squeezed. With x from 0 to 100 and fill 0.25, origin 1 keeps 75..100 and u from 0.75
        // to 1.
        r.min.x = r.max.x - r.size().x * fill;
        uv0.x = 1.0f - fill;
      } else {
        r.max.x = r.min.x + r.size().x * fill;
        uv1.x = fill;
      }
      Quad(r, uv0, uv1, color, tex, clip);
      return;
    case FillMethod::Vertical:
      if (image.fillOrigin == 1) {
        r.min.y = r.max.y - r.size().y * fill;
        uv0.y = 1.0f - fill;
      } else {
        r.max.y = r.min.y + r.size().y * fill;
        uv1.y = fill;
      }
      Quad(r, uv0, uv1, color, tex, clip);
      return;
    default:
      RadialFill(r, image, color, tex);
      return;
  }
}

// A radial fill is a fan from its centre (the rectangle's middle, an edge's middle or a corner),
// sweeping clockwise from the origin side; each ray is cut where it leaves the rectangle.
void UiRenderer::RadialFill(const UiRect& r, const Image& image, const glm::vec4& color, GLuint texture) {
  // Each method picks a centre and a start angle such that the clockwise sweep stays inside the
  // rectangle. For Radial90 with origin 0 the centre is the lower left corner and the rays turn
  // from 90 degrees down to 0.
  const float fill = image.fillAmount();
  const int origin = std::clamp(image.fillOrigin, 0, 3);
  glm::vec2 center = r.center();
  float start = 0, sweep = 0;  // radians, counter-clockwise from +x
  const float pi = 3.14159265f;
  switch (image.fillMethod) {
    case FillMethod::Radial90: {
      const glm::vec2 corners[4] = {r.min, {r.min.x, r.max.y}, r.max, {r.max.x, r.min.y}};
      center = corners[origin];
      start = pi * 0.5f - pi * 0.5f * static_cast<float>(origin);
      sweep = pi * 0.5f;
      break;
    }
    case FillMethod::Radial180: {
      const glm::vec2 edges[4] = {{r.center().x, r.min.y}, {r.min.x, r.center().y}, {r.center().x, r.max.y}, {r.max.x, r.center().y}};
      center = edges[origin];
      start = pi - pi * 0.5f * static_cast<float>(origin);
      sweep = pi;
      break;
    }
    default:
      start = -pi * 0.5f + pi * 0.5f * static_cast<float>(origin);
      sweep = 2.0f * pi;
      break;
  }
  // Finds where a ray from the centre leaves the rectangle, as the nearest crossing among the
  // sides it heads towards. From the middle of a 100x50 rectangle at 45 degrees, the right side is
  // 70.7 away and the top 35.4, so the top wins.
  auto edgePoint = [&](float angle) {
    const glm::vec2 d{std::cos(angle), std::sin(angle)};
    float t = std::numeric_limits<float>::max();
    // The threshold matters when the centre lies on a side: the cosine of 90 degrees comes out as
    // a tiny nonzero number, and a distance of 0 to that side would collapse the ray onto the
    // centre.
    if (d.x > 1e-6f) t = std::min(t, (r.max.x - center.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.min.x - center.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.max.y - center.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.min.y - center.y) / d.y);
    return center + d * std::max(t, 0.0f);
  };
  auto uvOf = [&](glm::vec2 p) { return (p - r.min) / glm::max(r.size(), glm::vec2(1e-6f)); };
  // A full circle gets 48 triangles and smaller sweeps a proportional share, at least 2: a
  // half-filled Radial90 gets 48 * 0.5 / 4 = 6.
  const int steps = std::max(2, static_cast<int>(48.0f * fill * sweep / (2.0f * pi)));
  glm::vec2 prev = edgePoint(start);
  for (int i = 1; i <= steps; ++i) {
    const float a = start - sweep * fill * static_cast<float>(i) / static_cast<float>(steps);  // clockwise
    const glm::vec2 next = edgePoint(a);
    const glm::vec2 p[3] = {center, prev, next};
    const glm::vec2 uv[3] = {uvOf(center), uvOf(prev), uvOf(next)};
    Triangle(p, uv, color, texture);
    prev = next;
  }
}

// The font is requested at its final pixel size, so size 14 at scale 1.5 asks for 21. `rect` is
// already scaled, and the glyph quads must not be scaled again.
void UiRenderer::DrawText(const Text& text, const UiRect& rect, const glm::vec4& color, float scale, const UiRect& clip) {
  if (text.text.empty()) return;
  const int px = static_cast<int>(std::lround(static_cast<float>(text.fontSize) * scale));
  const FontFace* face = fonts_.Get(text.font ? text.font->path : std::string(), px);
  if (!face) return;
  for (const GlyphQuad& q : LayoutText(*face, text.text, rect, text.alignment))
    Quad({q.min, q.max}, q.uvMin, q.uvMax, color, face->texture(), clip);
}

void UiRenderer::Quad(UiRect r, glm::vec2 uv0, glm::vec2 uv1, const glm::vec4& color, GLuint texture, const UiRect& clip) {
  UiRect c = Intersect(r, clip);
  if (Empty(c)) return;
  // Cut the texture coordinates with the rectangle, so a clipped picture is not squeezed.
  const glm::vec2 size = glm::max(r.size(), glm::vec2(1e-6f));
  // t0 and t1 are the clipped corners as fractions of the full rectangle. If the clip removes the
  // left quarter, t0.x is 0.25 and u starts a quarter of the way from uv0 to uv1.
  const glm::vec2 t0 = (c.min - r.min) / size, t1 = (c.max - r.min) / size;
  const glm::vec2 u0 = uv0 + (uv1 - uv0) * t0, u1 = uv0 + (uv1 - uv0) * t1;
  const Vertex v[4] = {{c.min, u0, color}, {{c.max.x, c.min.y}, {u1.x, u0.y}, color}, {c.max, u1, color},
                       {{c.min.x, c.max.y}, {u0.x, u1.y}, color}};
  // Only the last batch can grow, even if an earlier one has the same texture; joining that one
  // would change the drawing order.
  if (batches_.empty() || batches_.back().texture != texture) batches_.push_back({texture, vertices_.size(), 0});
  for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back(v[i]);
  batches_.back().count += 6;
}

// Appends to the same stream and batches as Quad, so fans and rectangles with one texture can
// share a draw call. Points are in screen pixels.
void UiRenderer::Triangle(const glm::vec2 p[3], const glm::vec2 uv[3], const glm::vec4& color, GLuint texture) {
  if (batches_.empty() || batches_.back().texture != texture) batches_.push_back({texture, vertices_.size(), 0});
  for (int i = 0; i < 3; ++i) vertices_.push_back({p[i], uv[i], color});
  batches_.back().count += 3;
}

}  // namespace ql::gl
