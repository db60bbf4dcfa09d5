/*
 * Draws one frame in layers. Cameras go back to front into an offscreen target sized by the
 * quality level, which is resolved if multisampled and stretched onto the default framebuffer; the
 * minimap and then the UI are drawn over that at full resolution. Init has to succeed before
 * Render, since it picks the shader dialect and the sample limit that EnsureTargets clamps to. The
 * scene renderer serves both cameras and map, so its per-frame items, counters and pass clock are
 * shared by the two.
 */
#include "backends/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/log.h"
#include "platform/minimap.h"
#include "platform/ui.h"
#include "platform/render.h"

namespace ql::gl {

// The other renderers take references to textures_ and fonts_, so those must exist first. The
// order of the members in the class decides that, not the order of this list.
Renderer::Renderer()
    : textures_(std::make_unique<TextureCache>()),
      fonts_(std::make_unique<FontLibrary>()),
      scene_(std::make_unique<SceneRenderer>(*textures_)),
      ui_(std::make_unique<UiRenderer>(*textures_, *fonts_)),
      minimap_(std::make_unique<MinimapCache>()) {
  scene_->SetClock(&clock_);
}

Renderer::~Renderer() {
  // Users go before what they refer to: the UI and the scene before the fonts and textures. GL
  // objects are deleted here, so the context must still be current.
  minimap_.reset();
  ui_.reset();
  scene_.reset();
  fonts_.reset();
  textures_.reset();
  ReleaseTargets();
}

bool IsSoftwareRasterizer(std::string_view renderer) {
  std::string lower(renderer);
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

bool Renderer::Init(bool gles) {
  SetShaderDialect(gles);
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  // Multisampling on the CPU costs a whole frame's worth per sample for a little smoothness.
  const GLubyte* name = glGetString(GL_RENDERER);
  if (name && IsSoftwareRasterizer(reinterpret_cast<const char*>(name))) {
    Log::Info(Str("renderer '", reinterpret_cast<const char*>(name), "' rasterises in software: no multisampling"));
    // With the limit at 0, EnsureTargets turns a level's 4 samples into 0 and makes no
    // multisampled target.
    maxSamples_ = 0;
    scene_->SetHandOverInParts(true);
  }
  return scene_->Init() && ui_->Init() && minimap_->Init();
}

void Renderer::ReleaseTargets() {
  const GLuint fbos[] = {msaaFbo_, fbo_};
  const GLuint rbs[] = {msaaColor_, msaaDepth_, color_, depth_};
  for (GLuint f : fbos)
    if (f) glDeleteFramebuffers(1, &f);
  for (GLuint r : rbs)
    if (r) glDeleteRenderbuffers(1, &r);
  // The zeroed fbo_ is what makes EnsureTargets build again, as targetSize_ and targetSamples_
  // keep their old values.
  msaaFbo_ = msaaColor_ = msaaDepth_ = fbo_ = color_ = depth_ = 0;
}

void Renderer::EnsureTargets(glm::ivec2 size, int samples) {
  // Clamped before the comparison; otherwise a level asking for more than the limit would rebuild
  // the targets every frame.
  samples = std::min(samples, maxSamples_);
  if (size == targetSize_ && samples == targetSamples_ && fbo_) return;
  ReleaseTargets();
  auto make = [&](GLuint& fbo, GLuint& color, GLuint& depth, int s) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error(Str("the ", size.x, "x", size.y, " render target (", s, " samples) is incomplete"));
  };
  // The single-sampled target (0 samples) is made in any case: the multisampled one is resolved
  // into it at equal size and format, and only then can the picture be stretched.
  make(fbo_, color_, depth_, 0);
  if (samples > 1) make(msaaFbo_, msaaColor_, msaaDepth_, samples);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  targetSize_ = size;
  targetSamples_ = samples;
}

void Renderer::Render(glm::ivec2 screen, int qualityLevel) {
  stats_ = {};
  scene_->ResetCounters();
  if (clock_.on) clock_.Start();
  const QualitySettings quality = QualityFor(qualityLevel);
  textures_->SetTrilinear(quality.trilinear);
  // Adding 0.5 rounds to the nearest pixel: 1366x768 at 0.85 is 1161.1x652.8 and becomes 1161x653.
  // The floor of 1 keeps an empty window from asking for an incomplete target.
  const glm::ivec2 size = glm::max(glm::ivec2(glm::vec2(screen) * quality.renderScale + 0.5f), glm::ivec2(1));
  EnsureTargets(size, quality.msaaSamples);

  std::vector<const Camera*> cameras;
  for (const Camera* c : Camera::Instances())
    if (c->isActiveAndEnabled() && !c->GetComponent<MiniMap>()) cameras.push_back(c);
  // Lower depth is drawn first; cameras of equal depth keep their order in Instances().
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_ ? msaaFbo_ : fbo_);
  glViewport(0, 0, size.x, size.y);
  // A scissor left on would clip the clears and the blits below.
  glDisable(GL_SCISSOR_TEST);
  // Needed even without a camera: it gathers the items and the light that the minimap's drawing
  // relies on too.
  scene_->BeginFrame(quality);
  if (cameras.empty()) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    // Taken from the screen, not the target, because the picture is stretched to the screen's
    // shape in the end.
    const float aspect = static_cast<float>(screen.x) / static_cast<float>(std::max(screen.y, 1));
    for (size_t i = 0; i < cameras.size(); ++i) {
      View view = CameraView(*cameras[i], aspect, quality.drawDistance);
      view.heightPixels = static_cast<float>(size.y);
      // Only the first camera clears colour; later ones clear depth alone and so draw over it.
      scene_->DrawView(view, i == 0);
    }
  }
  if (msaaFbo_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, screen.x, screen.y, GL_COLOR_BUFFER_BIT, size == screen ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, screen.x, screen.y);
  if (clock_.on) clock_.Mark(Pass::Present);

  // While `into` names a pass, Mark charges all time to it, so the map's own solid and shadow work
  // counts as Minimap. Pass::Count lifts that.
  clock_.into = Pass::Minimap;
  DrawMinimap(screen, quality);
  if (clock_.on) clock_.Mark(Pass::Minimap);
  clock_.into = Pass::Count;
  // Read after the minimap, so these counts include what the scene renderer drew for it.
  stats_.sceneDrawCalls = scene_->drawCalls();
  stats_.sceneTriangles = scene_->triangles();
  stats_.vertexLitItems = scene_->vertexLitItems();
  stats_.farCards = scene_->farCards();
  stats_.farBoxes = scene_->farBoxes();
  ui_->Draw(screen);
  if (clock_.on) {
    clock_.Mark(Pass::Ui);
    std::copy(std::begin(clock_.seconds), std::end(clock_.seconds), stats_.passSeconds);
    std::copy(std::begin(clock_.cpuSeconds), std::end(clock_.cpuSeconds), stats_.passCpuSeconds);
  }
  stats_.uiDrawCalls = ui_->drawCalls();
  stats_.minimapFills = minimap_->fills();
  stats_.drawCalls = stats_.sceneDrawCalls + stats_.uiDrawCalls;
}

UiRect Renderer::MinimapRect(glm::ivec2 screen) {
  if (Ref<GameObject> panel = Find("MapCanvas")) {
    if (const Canvas* canvas = ui::CanvasOf(*panel); canvas && canvas->isActiveAndEnabled()) {
      const UiRect r = ui::CanvasRectOf(*panel);
      return {r.min * canvas->scaleFactor(), r.max * canvas->scaleFactor()};
    }
  }
  // 220 of 720 reference units, 20 from the corner, as the HUD lays its panels out.
  const float unit = static_cast<float>(screen.y) / 720.0f;
  // Pixels with y upward. At 1920x1080 the unit is 1.5, the corner (1890, 1050) and the map 330
  // pixels a side from (1560, 720).
  const glm::vec2 corner{static_cast<float>(screen.x) - 20.0f * unit, static_cast<float>(screen.y) - 20.0f * unit};
  return {corner - glm::vec2(220.0f * unit), corner};
}

// The map looks straight down from its object, orthographic, over `size` metres either side;
// what holds still under it comes from the minimap cache's picture.
void Renderer::DrawMinimap(glm::ivec2 screen, const QualitySettings& quality) {
  Ref<MiniMap> map = MiniMap::main();
  if (!map) return;
  const UiRect rect = MinimapRect(screen);
  const glm::ivec2 min = glm::ivec2(glm::round(rect.min)), size = glm::ivec2(glm::round(rect.size()));
  // Also keeps a zero height out of the aspect below.
  if (size.x < 4 || size.y < 4) return;
  View view;
  const Transform& t = map->transform();
  view.eye = t.position();
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), view.eye) * glm::mat4_cast(t.rotation());
  // The same flip of the forward axis as in CameraView, so that faces wind alike in both.
  view.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
  const float half = std::max(map->size, 1.0f), aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  view.farDistance = map->height + 200.0f;
  view.projection = glm::ortho(-half * aspect, half * aspect, -half, half, 0.1f, view.farDistance);
  view.background = {0.16f, 0.2f, 0.16f, 1.0f};
  // DrawView ties particles to the sky, so this leaves them out as well.
  view.sky = false;
  view.shadows = false;
  view.heightPixels = static_cast<float>(size.y);
  (void)quality;
  minimap_->Draw(*scene_, view, half, min, size);
  glViewport(0, 0, screen.x, screen.y);

  const float pixelsPerMetre = static_cast<float>(size.y) / (2.0f * half);
  for (const MiniMapIcon* icon : MiniMapIcon::Icons()) {
    if (!icon->isActiveAndEnabled() || !icon->shown()) continue;
    const glm::vec3 at = icon->transform().position();
    if (!map->OnMap(at)) continue;
    const glm::vec2 p = map->WorldToMap(at);
    const glm::vec2 centre = rect.center() + p * (rect.size().y * 0.5f);
    // At 330 pixels for a half-height of 55 m there are 3 pixels per metre; a 2 m icon would be 6
    // pixels and is raised to 10.
    const float px = std::max(icon->iconSize * pixelsPerMetre, 10.0f);
    float angle = 0.0f;
    if (icon->rotateWithObject) {
      const glm::vec3 f = icon->transform().forward();
      // Clockwise on screen as the object turns right of the map's heading.
      angle = -(std::atan2(f.x, f.z) - map->heading());
    }
    const GLuint texture = icon->icon ? textures_->Get(icon->icon->path, false) : textures_->white();
    ui_->AddOverlayQuad({centre - px * 0.5f, centre + px * 0.5f}, icon->color, texture, angle);
  }
}

// Reads the default framebuffer, so call it after Render and before the buffers are swapped, when
// the back buffer's contents become undefined.
std::vector<uint8_t> Renderer::ReadPixels(glm::ivec2 screen) const {
  std::vector<uint8_t> rows(static_cast<size_t>(screen.x) * static_cast<size_t>(screen.y) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, screen.x, screen.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL reads bottom-up; images are stored top-down.
  const size_t stride = static_cast<size_t>(screen.x) * 4;
  std::vector<uint8_t> line(stride);
  // Swaps rows from both ends inward. With 5 rows, 0 and 4 then 1 and 3 change places, and the
  // middle one stays.
  for (int y = 0; y < screen.y / 2; ++y) {
    uint8_t* a = rows.data() + static_cast<size_t>(y) * stride;
    uint8_t* b = rows.data() + static_cast<size_t>(screen.y - 1 - y) * stride;
    std::memcpy(line.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, line.data(), stride);
  }
  return rows;
}

}  // namespace ql::gl
