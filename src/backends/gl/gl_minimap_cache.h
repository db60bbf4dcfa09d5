#pragma once
// The minimap's world, drawn as little as it can be. What holds still under the map (the town,
// the roads, the trees) is drawn once, north up, into a texture over a square larger than the
// map shows, at the map's own pixels per metre; each frame that picture is laid into the map
// turned and moved as the map's view is, and only what is not in it (the bike, the traffic) is
// drawn live on top. On a rasteriser that runs on the CPU every triangle costs the main thread,
// and most of the map's hold still.
#include <glm/glm.hpp>

#include "backends/gl/gl_api.h"
#include "backends/gl/gl_scene_renderer.h"
#include "backends/gl/gl_shader.h"

namespace ql::gl {

class MinimapCache {
 public:
  MinimapCache() = default;
  MinimapCache(const MinimapCache&) = delete;
  MinimapCache& operator=(const MinimapCache&) = delete;
  ~MinimapCache();
  bool Init();

  // Draws the map's `view` (orthographic, straight down, `half` metres above and below its
  // centre) into the viewport at `min`, `size` of the default framebuffer, scissored to it.
  void Draw(SceneRenderer& scene, const View& view, float half, glm::ivec2 min, glm::ivec2 size);
  // Times the picture has been drawn afresh.
  int fills() const { return fills_; }

 private:
  enum class Need {
    Nothing,
    Refresh,  // it would take in what has settled since
    Redraw,   // it does not show what the map's view would, or not all of it
  };
  Need Wants(const SceneRenderer& scene, const View& view, float half, glm::ivec2 size) const;
  void Fill(SceneRenderer& scene, const View& view, float half, glm::ivec2 size);
  void EnsureTarget(int texels);

  Program quad_;
  GLuint vao_ = 0, fbo_ = 0, color_ = 0, depth_ = 0;
  int texels_ = 0;  // the picture is square
  bool filled_ = false;
  // What it was drawn for and over: the map's half-height and viewport, the square's centre
  // and half-width on the ground, the height it was seen from.
  float mapHalf_ = 0.0f;
  glm::ivec2 mapSize_{0};
  glm::vec2 centre_{0.0f};
  float reach_ = 0.0f;
  float eyeHeight_ = 0.0f;
  glm::mat4 viewProj_{1.0f};
  int fills_ = 0;
  int framesSinceFill_ = 1 << 20;
};

}  // namespace ql::gl
