#pragma once
// Draws every active canvas over the 3D view: images (sprites, colours, filled bars), texts and
// the looks of buttons, in hierarchy order, as a few batched draw calls.
#include <vector>

#include <glm/glm.hpp>

#include "backends/gl/gl_font.h"
#include "backends/gl/gl_shader.h"
#include "backends/gl/gl_textures.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace ql::gl {

// How a button's own graphics are tinted in each state (multiplied with their colour).
struct ButtonTints {
  glm::vec4 normal{1.0f};
  glm::vec4 pressed{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

class UiRenderer {
 public:
  UiRenderer(TextureCache& textures, FontLibrary& fonts) : textures_(textures), fonts_(fonts) {}
  ~UiRenderer();
  bool Init();

  // The button held down under a finger or the mouse now, drawn pressed.
  void SetPressedButton(Ref<Button> button) { pressed_ = button; }
  // The button a gamepad would press, outlined.
  void SetFocusedButton(Ref<Button> button) { focused_ = button; }
  // Draws the canvases onto the bound framebuffer of `screen` pixels.
  void Draw(glm::ivec2 screen);

  // Extra screen-space quads (the minimap's icons) drawn in the next Draw, under the canvases.
  void AddOverlayQuad(const UiRect& screenRect, const glm::vec4& color, GLuint texture, float rotationRadians = 0.0f);
  int drawCalls() const { return drawCalls_; }

 private:
  struct Vertex {
    glm::vec2 pos, uv;
    glm::vec4 color;
  };
  struct Batch {
    GLuint texture;
    size_t first, count;
  };
  void DrawCanvas(const Canvas& canvas);
  void DrawObject(const GameObject& o, float scale, UiRect clip);
  void DrawImage(const Image& image, const UiRect& rect, const glm::vec4& color, const UiRect& clip);
  void DrawText(const Text& text, const UiRect& rect, const glm::vec4& color, float scale, const UiRect& clip);
  void Quad(UiRect r, glm::vec2 uv0, glm::vec2 uv1, const glm::vec4& color, GLuint texture, const UiRect& clip);
  void Triangle(const glm::vec2 p[3], const glm::vec2 uv[3], const glm::vec4& color, GLuint texture);
  void RadialFill(const UiRect& r, const Image& image, const glm::vec4& color, GLuint texture);
  void Flush();
  glm::vec4 TintFor(const GameObject& o) const;

  TextureCache& textures_;
  FontLibrary& fonts_;
  Program program_;
  GLuint vao_ = 0, vbo_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
  std::vector<Vertex> overlay_;
  std::vector<Batch> overlayBatches_;
  Ref<Button> pressed_;
  Ref<Button> focused_;
  ButtonTints tints_;
  int drawCalls_ = 0;
};

}  // namespace ql::gl
