#pragma once
// A coarse depth picture of the boxes that hide things (buildings' walls), drawn on the CPU
// before a view is sent to GL: what lies wholly behind them in it is left out of the view.
// A CPU rasteriser pays for every triangle it is handed, seen or not, so a street lined with
// buildings need not pay for the blocks behind them.
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"

namespace ql::gl {

// The world box round a box given in the frame of `world` (its centre and size there).
Bounds BoxBounds(const glm::mat4& world, const glm::vec3& center, const glm::vec3& size);

class OcclusionBuffer {
 public:
  static constexpr int kWidth = 256;  // pixels across; the height follows the view's shape

  // Starts an empty picture for a perspective view (`viewProj` maps world to clip space) seen
  // from `eye`, `aspect` wide for its height.
  void Begin(const glm::mat4& viewProj, const glm::vec3& eye, float aspect);
  // Draws a box given in the frame of `world` (its centre and size there). A box whose
  // bounds are already hidden adds nothing and is skipped.
  void AddBox(const glm::mat4& world, const glm::vec3& center, const glm::vec3& size);
  // Once every box is in: a pixel counts as covered only where its neighbours are too, so that
  // what peeks past an edge by less than a pixel is not taken for hidden.
  void Finish();
  // Whether the world box lies wholly behind what was drawn. Anything reaching behind the eye
  // or off the picture is not hidden.
  bool Hidden(const Bounds& box) const;
  bool empty() const { return boxes_ == 0; }
  int height() const { return height_; }

 private:
  // The box's pixel rectangle and nearest depth; false when it reaches behind the eye.
  bool Footprint(const Bounds& box, glm::ivec4& rect, float& nearest) const;
  bool HiddenIn(const std::vector<float>& depth, const Bounds& box) const;
  void DrawTriangle(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c);
  void DrawScreenTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

  glm::mat4 viewProj_{1.0f};
  glm::vec3 eye_{0.0f};
  int height_ = 0;
  int boxes_ = 0;
  std::vector<float> drawn_;  // nearest depth (NDC z) per pixel, as drawn
  std::vector<float> depth_;  // after Finish: the farthest of each pixel and its neighbours
  std::vector<float> across_;  // Finish's first pass, kept from frame to frame
};

}  // namespace ql::gl
