#pragma once
// One frame on the screen: the 3D view of every enabled camera at the quality level's
// resolution and multisampling, the minimap in its corner, then the canvases at full
// resolution on top.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "backends/gl/gl_font.h"
#include "backends/gl/gl_minimap_cache.h"
#include "backends/gl/gl_quality.h"
#include "backends/gl/gl_scene_renderer.h"
#include "backends/gl/gl_textures.h"
#include "backends/gl/gl_ui_renderer.h"

namespace ql::gl {

struct FrameStats {
  int drawCalls = 0;
  int64_t sceneTriangles = 0;
  int sceneDrawCalls = 0;
  int vertexLitItems = 0;  // of the scene, lit at their corners (far at a low quality level)
  int farCards = 0;        // models drawn as far cards
  int farBoxes = 0;        // and as far boxes
  int uiDrawCalls = 0;
  int minimapFills = 0;  // times the minimap's picture of the still world was drawn, all told
  // Seconds per pass, filled while pass timing is on.
  double passSeconds[kPassCount] = {};
  double passCpuSeconds[kPassCount] = {};
};

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU (Mesa's llvmpipe,
// SwiftShader and the like).
bool IsSoftwareRasterizer(std::string_view renderer);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  // Needs the context current. False (logged) when the shaders or targets cannot be made.
  bool Init(bool gles);

  void Render(glm::ivec2 screen, int qualityLevel);
  const FrameStats& stats() const { return stats_; }
  // Waits for GL after every pass to time each (see PassClock): slower frames, for profiling.
  void SetTimingPasses(bool on) { clock_.on = on; }
  UiRenderer& ui() { return *ui_; }
  SceneRenderer& scene() { return *scene_; }

  // The screen as it was last drawn: rows top to bottom, RGBA.
  std::vector<uint8_t> ReadPixels(glm::ivec2 screen) const;

  // Where the minimap goes on a screen of this size: the HUD's "MapCanvas" panel when one is
  // up, else the top right corner.
  static UiRect MinimapRect(glm::ivec2 screen);

 private:
  void EnsureTargets(glm::ivec2 size, int samples);
  void ReleaseTargets();
  void DrawMinimap(glm::ivec2 screen, const QualitySettings& quality);

  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<FontLibrary> fonts_;
  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<MinimapCache> minimap_;
  GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  glm::ivec2 targetSize_{0};
  int targetSamples_ = -1;
  int maxSamples_ = 0;
  FrameStats stats_;
  PassClock clock_;
};

}  // namespace ql::gl
