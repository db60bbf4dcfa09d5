// Pieces of the GL back end that need no context: choosing how to draw, and the simpler levels
// of detail made for model meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "backends/gl/gl_meshes.h"
#include "backends/gl/gl_occlusion.h"
#include "backends/gl/gl_renderer.h"

namespace {

TEST(GlRenderer, SoftwareRasterisersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ql::gl::IsSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

// A rolling surface of n x n cells, vertices shared as an exporter writes a smooth mesh; more
// `waves` make neighbouring faces meet at sharper angles.
ql::gl::MeshData Hills(int n, float waves = 3.0f) {
  ql::gl::MeshData m;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      const float fx = static_cast<float>(x) / n, fz = static_cast<float>(z) / n;
      m.vertices.push_back({{fx * 10.0f, std::sin(fx * waves) * std::cos(fz * waves * 0.7f), fz * 10.0f}, {0, 1, 0}, {fx, fz}, {1, 1, 1, 1}});
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const uint32_t i = static_cast<uint32_t>(z * (n + 1) + x), s = static_cast<uint32_t>(n + 1);
      m.indices.insert(m.indices.end(), {i, i + s, i + 1, i + 1, i + s, i + s + 1});
    }
  return m;
}

// The same surface with every triangle on corners of its own and its face's normal, as an
// exporter writes a faceted mesh.
ql::gl::MeshData Faceted(const ql::gl::MeshData& smooth) {
  ql::gl::MeshData m;
  for (size_t t = 0; t < smooth.indices.size(); t += 3) {
    const glm::vec3 a = smooth.vertices[smooth.indices[t]].position, b = smooth.vertices[smooth.indices[t + 1]].position,
                    c = smooth.vertices[smooth.indices[t + 2]].position;
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    for (size_t k = 0; k < 3; ++k) {
      m.indices.push_back(static_cast<uint32_t>(m.vertices.size()));
      m.vertices.push_back({smooth.vertices[smooth.indices[t + k]].position, n, {0, 0}, {1, 1, 1, 1}});
    }
  }
  return m;
}

TEST(GlMeshes, DenseMeshesGetSimplerLevelsAndSmallOnesNone) {
  for (const bool faceted : {false, true}) {
    SCOPED_TRACE(faceted ? "faceted" : "smooth");
    // Faceted, with faces meeting at angles that show (a few degrees apart is smooth anyway).
    ql::gl::MeshData dense = faceted ? Faceted(Hills(40, 9.0f)) : Hills(40);
    const size_t before = dense.vertices.size();
    const std::vector<ql::gl::MeshVertex> original = dense.vertices;
    const auto levels = ql::gl::SimplerLevels(dense.vertices, dense.indices);
    ASSERT_EQ(levels.size(), 3u);
    size_t previous = dense.indices.size();
    for (const auto& level : levels) {
      EXPECT_EQ(level.size() % 3, 0u);
      EXPECT_LT(level.size(), previous * 6 / 10) << "each level is much lighter than the one before";
      EXPECT_GT(level.size(), 0u);
      for (uint32_t i : level) ASSERT_LT(i, dense.vertices.size());
      previous = level.size();
    }
    for (size_t i = 0; i < before; ++i) {
      ASSERT_EQ(dense.vertices[i].position, original[i].position) << "the full mesh keeps its vertices";
      ASSERT_EQ(dense.vertices[i].normal, original[i].normal);
    }
    if (!faceted) continue;
    // Simplified across the split corners, a faceted level is faceted still: its triangles
    // have corners of their own, nearly all lit by the normal of their new face (a few where
    // the old faces happened to agree keep theirs).
    for (const auto& level : levels) {
      size_t flat = 0;
      for (size_t t = 0; t < level.size(); t += 3) {
        const ql::gl::MeshVertex &a = dense.vertices[level[t]], &b = dense.vertices[level[t + 1]], &c = dense.vertices[level[t + 2]];
        ASSERT_GE(level[t], before);
        const glm::vec3 face = glm::normalize(glm::cross(b.position - a.position, c.position - a.position));
        flat += glm::dot(a.normal, face) > 0.9999f && a.normal == b.normal && a.normal == c.normal;
      }
      EXPECT_GT(flat * 10, level.size() / 3 * 9) << flat << " of " << level.size() / 3 << " triangles lit flat";
    }
  }
  ql::gl::MeshData small = Hills(4);
  EXPECT_TRUE(ql::gl::SimplerLevels(small.vertices, small.indices).empty());
}

// A wall 20 m wide and 10 m tall, 30 m ahead of an eye 1.5 m up looking along -Z.
struct WallAhead {
  ql::gl::OcclusionBuffer buffer;
  WallAhead() {
    const glm::vec3 eye{0, 1.5f, 0};
    const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 300.0f) *
                               glm::lookAt(eye, eye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    buffer.Begin(viewProj, eye, 16.0f / 9.0f);
    buffer.AddBox(glm::translate(glm::mat4(1.0f), {0, 0, -30}), {0, 5, 0}, {20, 10, 1});
    buffer.Finish();
  }
};

ql::Bounds Box(glm::vec3 center, glm::vec3 size) { return {center - size * 0.5f, center + size * 0.5f}; }

TEST(GlOcclusion, OnlyWhatIsWhollyBehindAnOccluderIsHidden) {
  WallAhead wall;
  struct Case {
    const char* what;
    ql::Bounds box;
    bool hidden;
  } cases[] = {
      {"a car right behind the wall", Box({0, 1, -40}, {2, 1.5f, 4}), true},
      {"a lamp far behind the wall", Box({3, 3.5f, -120}, {0.4f, 7, 0.4f}), true},
      {"a car in front of the wall", Box({0, 1, -20}, {2, 1.5f, 4}), false},
      {"a tower rising over the wall", Box({0, 20, -80}, {10, 40, 10}), false},
      {"a tree past the wall's end", Box({24, 3, -60}, {3, 6, 3}), false},
      {"a box reaching round the wall's end", Box({18, 1, -60}, {4, 1.5f, 4}), false},
      {"a box behind the eye", Box({0, 1, 10}, {2, 2, 2}), false},
      {"a box the eye stands in", Box({0, 1, 0}, {4, 4, 4}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(wall.buffer.Hidden(c.box), c.hidden) << c.what;
}

TEST(GlOcclusion, BoxesCutByTheNearPlaneAndEmptyPicturesHideNothingWrongly) {
  const glm::vec3 eye{0, 1.5f, 0};
  const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 300.0f) *
                             glm::lookAt(eye, eye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  ql::gl::OcclusionBuffer buffer;
  buffer.Begin(viewProj, eye, 16.0f / 9.0f);
  buffer.Finish();
  EXPECT_FALSE(buffer.Hidden(Box({0, 1, -40}, {2, 2, 2}))) << "nothing drawn hides nothing";
  // A building the eye stands beside, reaching from behind it to far ahead, on the left: its
  // face along the street hides the street's far side of it, not the street.
  buffer.Begin(viewProj, eye, 16.0f / 9.0f);
  buffer.AddBox(glm::mat4(1.0f), {-10, 10, -40}, {10, 20, 100});
  buffer.Finish();
  EXPECT_TRUE(buffer.Hidden(Box({-20, 2, -40}, {3, 3, 3}))) << "a car on the block's far side";
  EXPECT_FALSE(buffer.Hidden(Box({0, 1, -40}, {2, 2, 2}))) << "a car on the street";
}

}  // namespace
