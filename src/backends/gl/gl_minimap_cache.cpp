#include "backends/gl/gl_minimap_cache.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "backends/gl/gl_textures.h"
#include "platform/log.h"

namespace ql::gl {

namespace {

// The square reaches this far past the farthest corner of the map's view (at any heading), at
// the map's own pixels per metre. Sampled nearest, the picture gives the map the same crisp
// pixels it would draw itself: filtered, the thin things (road markings, posts) that the map
// draws a pixel wide come out faint.
constexpr float kReach = 1.75f;
constexpr int kMostTexels = 4096;
// Seen from this far above where the map's eye was, it serves while the map's eye is no higher
// and no more than twice this lower (the bike going up and down hills).
constexpr float kRise = 10.0f;
// The picture is drawn afresh to take in what has settled since (the whole world, once it has
// stood still long enough after the start) when this much of it is drawn live, or half of
// what is drawn live: not for every car that waits at a junction.
constexpr int kSettledForRefill = 24;
// A picture costs several frames of the map drawn live: at most one in this many frames, the
// map drawn live in between when it must be (what starts to move often does so over a few
// frames, the passenger and then the bike).
constexpr int kFramesBetweenFills = 20;
constexpr float kLiveMinPixels = 4.0f;  // across, for what is drawn live over the picture

const char* kQuadVertex = R"(
uniform mat4 uToPicture;
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vUv = (uToPicture * vec4(p, 0.0, 1.0)).xy;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kQuadFragment = R"(
in vec2 vUv;
uniform sampler2D uPicture;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uPicture, vUv).rgb, 1.0);
}
)";

// The farthest the map's view reaches from its centre, whichever way it faces.
float SeenRadius(float half, glm::ivec2 size) {
  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  return half * std::sqrt(1.0f + aspect * aspect);
}

}  // namespace

MinimapCache::~MinimapCache() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteTextures(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool MinimapCache::Init() {
  if (!quad_.Build("minimap picture", kQuadVertex, kQuadFragment)) return false;
  glGenVertexArrays(1, &vao_);
  return true;
}

void MinimapCache::EnsureTarget(int texels) {
  if (texels == texels_ && fbo_) return;
  if (!fbo_) glGenFramebuffers(1, &fbo_);
  if (color_) glDeleteTextures(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  color_ = NewColorTarget(texels, texels, GL_NEAREST, GL_NEAREST);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, texels, texels);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Error(Str("the minimap's ", texels, "x", texels, " picture target is incomplete"));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  texels_ = texels;
}

MinimapCache::Need MinimapCache::Wants(const SceneRenderer& scene, const View& view, float half, glm::ivec2 size) const {
  if (!filled_ || half != mapHalf_ || size != mapSize_ || !scene.MinimapCacheHolds()) return Need::Redraw;
  if (view.eye.y > eyeHeight_ || view.eye.y < eyeHeight_ - 2.0f * kRise) return Need::Redraw;
  const glm::vec2 off = glm::abs(glm::vec2(view.eye.x, view.eye.z) - centre_);
  if (std::max(off.x, off.y) + SeenRadius(half, size) > reach_) return Need::Redraw;
  const SceneRenderer::LiveOverCache& live = scene.liveOverMinimapCache();
  if (live.settled >= kSettledForRefill || (live.settled > 0 && 2 * live.settled >= live.drawn)) return Need::Refresh;
  return Need::Nothing;
}

void MinimapCache::Fill(SceneRenderer& scene, const View& view, float half, glm::ivec2 size) {
  reach_ = SeenRadius(half, size) * kReach;
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  const float pixelsPerMetre = static_cast<float>(size.y) / (2.0f * half);
  const int texels = std::clamp(static_cast<int>(std::ceil(2.0f * reach_ * pixelsPerMetre)), 16, std::min(static_cast<int>(most), kMostTexels));
  EnsureTarget(texels);
  // On the picture's own grid of texels, so that a picture drawn afresh lines up with the last.
  const float texel = 2.0f * reach_ / static_cast<float>(texels);
  centre_ = glm::round(glm::vec2(view.eye.x, view.eye.z) / texel) * texel;
  eyeHeight_ = view.eye.y + kRise;

  View picture;
  picture.eye = {centre_.x, eyeHeight_, centre_.y};
  // Straight down with north (+z) up, as the map's own transform looks with no heading.
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), picture.eye) * glm::mat4(glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)));
  picture.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
  const float depth = view.farDistance + 2.0f * kRise;
  picture.projection = glm::ortho(-reach_, reach_, -reach_, reach_, 0.1f, depth);
  // Fog by distance from the eye would dim the picture's corners, which the map's view, seen
  // from above its middle, never reaches.
  picture.farDistance = depth + 2.0f * reach_;
  picture.background = view.background;
  picture.sky = false;
  picture.shadows = false;
  picture.heightPixels = static_cast<float>(texels);

  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, texels, texels);
  scene.DrawView(picture, true, SceneRenderer::Pick::IntoMinimapCache);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  viewProj_ = picture.projection * picture.view;
  mapHalf_ = half;
  mapSize_ = size;
  filled_ = true;
  framesSinceFill_ = 0;
  ++fills_;
}

void MinimapCache::Draw(SceneRenderer& scene, const View& view, float half, glm::ivec2 min, glm::ivec2 size) {
  ++framesSinceFill_;
  const Need need = Wants(scene, view, half, size);
  const bool fill = need != Need::Nothing && framesSinceFill_ >= kFramesBetweenFills;
  if (fill) Fill(scene, view, half, size);
  glEnable(GL_SCISSOR_TEST);
  glScissor(min.x, min.y, size.x, size.y);
  glViewport(min.x, min.y, size.x, size.y);
  if (need == Need::Redraw && !fill) {
    scene.DrawView(view, true);
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  // Each pixel of the map to where its ground is in the picture: both look straight down, so
  // how deep it lies does not matter.
  const glm::mat4 toPicture = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)) * viewProj_ *
                              glm::inverse(view.projection * view.view);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  quad_.Use();
  quad_.Set("uToPicture", toPicture);
  quad_.Set("uPicture", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, color_);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Drawn live, what covers only a few pixels of the map (a bike's wheels, its rider's limbs)
  // is a speck under the icons, and each piece costs a draw of its own.
  View live = view;
  live.minPixels = kLiveMinPixels;
  scene.DrawView(live, false, SceneRenderer::Pick::OutsideMinimapCache);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace ql::gl
