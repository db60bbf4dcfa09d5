#include "backends/gl/gl_occlusion.h"

#include <algorithm>
#include <cmath>

namespace ql::gl {

namespace {

constexpr float kEmpty = 2.0f;  // beyond the far plane: nothing drawn there

// The box's corners in the order the faces below name them: bit 0 is +x, bit 1 +y, bit 2 +z.
constexpr int kFaces[6][4] = {
    {0, 2, 6, 4}, {1, 5, 7, 3},  // -x, +x
    {0, 4, 5, 1}, {2, 3, 7, 6},  // -y, +y
    {0, 1, 3, 2}, {4, 6, 7, 5},  // -z, +z
};

// Signed distance from the near plane in clip space: what lies in front of it is negative.
float NearSide(const glm::vec4& v) { return v.z + v.w; }

// Corner i of a box in the frame of `world`: bit 0 is +x, bit 1 +y, bit 2 +z.
glm::vec3 Corner(const glm::mat4& world, const glm::vec3& center, const glm::vec3& size, int i) {
  const glm::vec3 local = center + size * 0.5f * glm::vec3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
  return glm::vec3(world * glm::vec4(local, 1.0f));
}

}  // namespace

void OcclusionBuffer::Begin(const glm::mat4& viewProj, const glm::vec3& eye, float aspect) {
  viewProj_ = viewProj;
  eye_ = eye;
  height_ = std::clamp(static_cast<int>(std::lround(kWidth / std::max(aspect, 0.1f))), 16, 4 * kWidth);
  boxes_ = 0;
  drawn_.assign(static_cast<size_t>(kWidth * height_), kEmpty);
  depth_.clear();
}


Bounds BoxBounds(const glm::mat4& world, const glm::vec3& center, const glm::vec3& size) {
  Bounds bounds{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 c = Corner(world, center, size, i);
    bounds.min = glm::min(bounds.min, c);
    bounds.max = glm::max(bounds.max, c);
  }
  return bounds;
}

void OcclusionBuffer::AddBox(const glm::mat4& world, const glm::vec3& center, const glm::vec3& size) {
  const Bounds bounds = BoxBounds(world, center, size);
  if (HiddenIn(drawn_, bounds)) return;
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = Corner(world, center, size, i);
  ++boxes_;
  const glm::vec3 middle = (bounds.min + bounds.max) * 0.5f;
  glm::vec4 clip[8];
  for (int i = 0; i < 8; ++i) clip[i] = viewProj_ * glm::vec4(corners[i], 1.0f);
  for (const auto& face : kFaces) {
    // Only the faces turned to the eye: the far ones lie behind them anyway.
    const glm::vec3 faceMiddle = (corners[face[0]] + corners[face[2]]) * 0.5f;
    if (glm::dot(faceMiddle - middle, eye_ - faceMiddle) <= 0.0f) continue;
    DrawTriangle(clip[face[0]], clip[face[1]], clip[face[2]]);
    DrawTriangle(clip[face[0]], clip[face[2]], clip[face[3]]);
  }
}

// Cut at the near plane, then drawn in pixels.
void OcclusionBuffer::DrawTriangle(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c) {
  const glm::vec4 in[3] = {a, b, c};
  glm::vec4 kept[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const glm::vec4& p = in[i];
    const glm::vec4& q = in[(i + 1) % 3];
    const float dp = NearSide(p), dq = NearSide(q);
    if (dp >= 0.0f) kept[n++] = p;
    if ((dp >= 0.0f) != (dq >= 0.0f)) kept[n++] = p + (q - p) * (dp / (dp - dq));
  }
  if (n < 3) return;
  glm::vec3 screen[4];
  for (int i = 0; i < n; ++i) {
    const float w = std::max(kept[i].w, 1e-6f);
    screen[i] = {(kept[i].x / w * 0.5f + 0.5f) * kWidth, (kept[i].y / w * 0.5f + 0.5f) * static_cast<float>(height_), kept[i].z / w};
  }
  for (int i = 1; i + 1 < n; ++i) DrawScreenTriangle(screen[0], screen[i], screen[i + 1]);
}

// Every pixel whose centre the triangle covers takes the nearer of its depth and the one there.
void OcclusionBuffer::DrawScreenTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::abs(area) < 1e-8f) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  const float inv = 1.0f / area;
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    float* row = drawn_.data() + static_cast<size_t>(y) * kWidth;
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      // Barycentric weights, the same sign as the area inside the triangle.
      const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
      const float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
      const float wc = 1.0f - wa - wb;
      if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
      row[x] = std::min(row[x], wa * a.z + wb * b.z + wc * c.z);
    }
  }
}

void OcclusionBuffer::Finish() {
  // The farthest of each 3 x 3 neighbourhood, across and then down.
  std::vector<float>& across = across_;
  across.resize(drawn_.size());
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
      float d = drawn_[i];
      if (x > 0) d = std::max(d, drawn_[i - 1]);
      if (x + 1 < kWidth) d = std::max(d, drawn_[i + 1]);
      across[i] = d;
    }
  depth_.resize(drawn_.size());
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
      float d = across[i];
      if (y > 0) d = std::max(d, across[i - kWidth]);
      if (y + 1 < height_) d = std::max(d, across[i + kWidth]);
      depth_[i] = d;
    }
}

bool OcclusionBuffer::Hidden(const Bounds& box) const { return boxes_ > 0 && !depth_.empty() && HiddenIn(depth_, box); }

bool OcclusionBuffer::Footprint(const Bounds& box, glm::ivec4& rect, float& nearest) const {
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  nearest = INFINITY;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
    const glm::vec4 clip = viewProj_ * glm::vec4(corner, 1.0f);
    if (NearSide(clip) <= 0.0f || clip.w <= 1e-6f) return false;
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    lo = glm::min(lo, glm::vec2(ndc));
    hi = glm::max(hi, glm::vec2(ndc));
    nearest = std::min(nearest, ndc.z);
  }
  const glm::vec2 scale(kWidth, height_);
  const glm::vec2 from = (lo * 0.5f + 0.5f) * scale, to = (hi * 0.5f + 0.5f) * scale;
  rect = {std::max(0, static_cast<int>(std::floor(from.x))), std::max(0, static_cast<int>(std::floor(from.y))),
          std::min(kWidth - 1, static_cast<int>(std::ceil(to.x)) - 1), std::min(height_ - 1, static_cast<int>(std::ceil(to.y)) - 1)};
  return rect.x <= rect.z && rect.y <= rect.w;
}

bool OcclusionBuffer::HiddenIn(const std::vector<float>& depth, const Bounds& box) const {
  glm::ivec4 rect;
  float nearest = 0.0f;
  if (!Footprint(box, rect, nearest)) return false;
  for (int y = rect.y; y <= rect.w; ++y) {
    const float* row = depth.data() + static_cast<size_t>(y) * kWidth;
    for (int x = rect.x; x <= rect.z; ++x)
      if (row[x] >= nearest) return false;
  }
  return true;
}

}  // namespace ql::gl
