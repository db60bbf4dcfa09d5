// Pieces of the GL back end that need no context: choosing how to draw, and the simpler levels
// of detail made for model meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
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
  // A piece on its own of 32 triangles (a lamp's head) is worth simplifying; one of 18 is not.
  ql::gl::MeshData piece = Hills(4), small = Hills(3);
  EXPECT_FALSE(ql::gl::SimplerLevels(piece.vertices, piece.indices).empty());
  EXPECT_TRUE(ql::gl::SimplerLevels(small.vertices, small.indices).empty());
}

// Rolling ground as an exporter leaves a mesh with coordinates per face: every triangle with
// corners of its own. Drawn with no picture, corners alike in all else are shared (but not with
// another part's), and the simplifier, no longer held at a seam along every edge, can thin it.
TEST(GlMeshes, UntexturedCornersAlikeButForTheirTexturesAreShared) {
  const ql::gl::MeshData hills = Hills(12, 6.0f);
  std::vector<ql::gl::MeshVertex> vertices;
  std::vector<std::vector<uint32_t>> parts(2);
  for (size_t t = 0; t < hills.indices.size(); ++t) {
    ql::gl::MeshVertex v = hills.vertices[hills.indices[t]];
    v.uv = {static_cast<float>(t / 3), 0.5f};  // each face its own
    parts[0].push_back(static_cast<uint32_t>(vertices.size()));
    vertices.push_back(v);
  }
  for (size_t i = 0; i < 6; ++i) {  // a second part: copies of the first two triangles' corners
    parts[1].push_back(static_cast<uint32_t>(vertices.size()));
    vertices.push_back(vertices[parts[0][i]]);
  }
  std::vector<ql::gl::MeshVertex> split = vertices;
  const auto splitLevels = ql::gl::SimplerLevels(split, std::vector<std::vector<uint32_t>>{parts[0]});

  const std::vector<ql::gl::MeshVertex> before = vertices;
  const std::vector<std::vector<uint32_t>> beforeParts = parts;
  ql::gl::ShareUntexturedCorners(vertices, parts);
  EXPECT_EQ(vertices.size(), hills.vertices.size() + 4) << "the ground's corners once each, and the second part's four";
  for (size_t k = 0; k < parts.size(); ++k) {
    ASSERT_EQ(parts[k].size(), beforeParts[k].size());
    for (size_t i = 0; i < parts[k].size(); ++i) {
      ASSERT_EQ(vertices[parts[k][i]].position, before[beforeParts[k][i]].position);
      ASSERT_EQ(vertices[parts[k][i]].normal, before[beforeParts[k][i]].normal);
    }
  }
  for (uint32_t i : parts[1])
    EXPECT_EQ(std::count(parts[0].begin(), parts[0].end(), i), 0) << "a corner shared with another part";

  const auto sharedLevels = ql::gl::SimplerLevels(vertices, std::vector<std::vector<uint32_t>>{parts[0]});
  ASSERT_FALSE(sharedLevels.empty());
  ASSERT_FALSE(sharedLevels[0].empty());
  const size_t splitFirst = splitLevels.empty() || splitLevels[0].empty() ? parts[0].size() : splitLevels[0].size();
  EXPECT_LT(sharedLevels[0].size() * 3, splitFirst * 2) << sharedLevels[0].size() / 3 << " triangles shared, " << splitFirst / 3 << " split";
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

// A house of the kit's kind: walls 10 x 3 x 8 m, a balcony slab standing 1 m out of the front,
// and either a flat roof or a pitched one whose ridge, 2 m above the walls, runs along x.
struct Building {
  std::vector<ql::gl::MeshVertex> vertices;
  std::vector<std::vector<uint32_t>> parts;
  ql::Bounds bounds{glm::vec3(1e9f), glm::vec3(-1e9f)};
  void Add(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    std::vector<uint32_t> part;
    for (const glm::vec3& p : {a, b, c}) {
      part.push_back(static_cast<uint32_t>(vertices.size()));
      vertices.push_back({p, n, {0, 0}, {1, 1, 1, 1}});
      bounds.min = glm::min(bounds.min, p);
      bounds.max = glm::max(bounds.max, p);
    }
    parts.push_back(std::move(part));
  }
  // The kit's box scaled and moved, without its top where `open`.
  void Block(glm::vec3 centre, glm::vec3 size, bool open = false) {
    const ql::gl::MeshData box = ql::gl::BuildMesh(ql::MeshKind::Box);
    for (size_t i = 0; i + 2 < box.indices.size(); i += 3) {
      glm::vec3 p[3];
      for (int k = 0; k < 3; ++k) p[k] = centre + box.vertices[box.indices[i + static_cast<size_t>(k)]].position * size;
      if (!(open && glm::cross(p[1] - p[0], p[2] - p[0]).y > 0.0f)) Add(p[0], p[1], p[2]);
    }
  }
};

TEST(GlMeshes, FarBoxesStandOnTheWallsAndTheirLidsHalfwayUpTheRoof) {
  for (const bool pitched : {false, true}) {
    SCOPED_TRACE(pitched ? "pitched roof" : "flat roof");
    Building house;
    house.Block({0, 1.5f, 0}, {10, 3, 8}, pitched);
    house.Block({0, 1.5f, 4.5f}, {4, 0.2f, 1});  // the balcony
    if (pitched) {
      const glm::vec3 ridgeLeft(-5, 5, 0), ridgeRight(5, 5, 0);
      house.Add({-5, 3, 4}, {5, 3, 4}, ridgeRight);  // the slope to the front
      house.Add({-5, 3, 4}, ridgeRight, ridgeLeft);
      house.Add({5, 3, -4}, {-5, 3, -4}, ridgeLeft);  // and to the back
      house.Add({5, 3, -4}, ridgeLeft, ridgeRight);
      house.Add({-5, 3, -4}, {-5, 3, 4}, ridgeLeft);  // the gables
      house.Add({5, 3, 4}, {5, 3, -4}, ridgeRight);
    }
    const ql::Bounds walls = ql::gl::WallBox(house.vertices, house.parts, house.bounds);
    EXPECT_NEAR(walls.max.z, 4.0f, 1e-4f) << "the front is not on the wall behind the balcony";
    EXPECT_NEAR(walls.min.z, -4.0f, 1e-4f);
    EXPECT_NEAR(walls.min.x, -5.0f, 1e-4f);
    EXPECT_NEAR(walls.max.x, 5.0f, 1e-4f);
    EXPECT_EQ(walls.min.y, house.bounds.min.y);
    EXPECT_EQ(walls.max.y, house.bounds.max.y) << "the box must reach the ridge for the gables";
    const float lid = ql::gl::RoofHeight(house.vertices, house.parts, walls);
    EXPECT_NEAR(lid, pitched ? 4.0f : 3.0f, pitched ? 0.5f : 1e-4f) << "the lid is not halfway up a pitched roof or on a flat one";
  }
}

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

// A tree as the kit builds one: a crown of overlapping blobs, each a coarse sphere of its own
// shade under 64 triangles, on a thin trunk of another material; every blob and the trunk a
// part.
struct Part {
  std::vector<uint32_t> indices;
  glm::vec4 color;
};
std::vector<Part> Tree(std::vector<ql::gl::MeshVertex>& vertices) {
  std::vector<Part> parts;
  auto lathe = [&](glm::vec3 centre, float radius, float height, int segments, int rows, bool round, glm::vec4 color) {
    Part part{{}, color};
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int s = 0; s <= segments; ++s)
      for (int r = 0; r <= rows; ++r) {
        const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments), f = static_cast<float>(r) / static_cast<float>(rows);
        const float ring = round ? std::sin(f * 3.14159265f) * radius : radius, y = round ? -std::cos(f * 3.14159265f) * radius : f * height;
        const glm::vec3 n = round ? glm::normalize(glm::vec3(std::cos(a) * ring, y, std::sin(a) * ring) + glm::vec3(0, 1e-4f, 0))
                                  : glm::vec3(std::cos(a), 0, std::sin(a));
        // Bark and leaves differ in roughness as well as colour.
        vertices.push_back({centre + glm::vec3(std::cos(a) * ring, y, std::sin(a) * ring), n, {0, 0}, color, {0.0f, round ? 0.8f : 0.9f}});
      }
    for (int s = 0; s < segments; ++s)
      for (int r = 0; r < rows; ++r) {
        const uint32_t i = base + static_cast<uint32_t>(s * (rows + 1) + r), j = i + static_cast<uint32_t>(rows + 1);
        part.indices.insert(part.indices.end(), {i, i + 1, j + 1, i, j + 1, j});
      }
    parts.push_back(std::move(part));
  };
  lathe({0, 0, 0}, 0.25f, 4.2f, 8, 3, false, {0.4f, 0.3f, 0.2f, 1});  // trunk
  for (int k = 0; k < 9; ++k) {
    const float a = static_cast<float>(k) * 2.4f, d = k ? 0.3f + 0.1f * static_cast<float>(k) : 0.0f;
    const float g = 0.8f + 0.02f * static_cast<float>(k);
    lathe({std::cos(a) * d, 5.4f + std::sin(a * 1.7f) * 0.8f, std::sin(a) * d}, 1.1f, 0, 7, 4, true, {0.3f * g, g, 0.25f * g, 1});
  }
  return parts;
}

TEST(GlMeshes, MeshesOfSmallPartsGetFarLevelsThatSimplifyThemTogether) {
  std::vector<ql::gl::MeshVertex> vertices;
  const std::vector<Part> tree = Tree(vertices);
  std::vector<std::vector<uint32_t>> parts;
  size_t total = 0;
  for (const Part& p : tree) {
    ASSERT_LT(p.indices.size(), 64u * 3) << "each part too small to simplify on its own";
    parts.push_back(p.indices);
    total += p.indices.size();
  }
  auto bounds = [&](const std::vector<uint32_t>& indices) {
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (uint32_t i : indices) {
      lo = glm::min(lo, vertices[i].position);
      hi = glm::max(hi, vertices[i].position);
    }
    return std::make_pair(lo, hi);
  };
  std::vector<uint32_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  const auto [lo, hi] = bounds(all);
  const auto levels = ql::gl::SimplerLevels(vertices, parts);
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_TRUE(levels[0].empty()) << "near, the parts are drawn whole as before";
  // The far levels: far lighter (coarse blobs have less to lose than the kit's), with the
  // outline kept (less closely at the farthest, drawn a few pixels across) and, below the crown,
  // still the bark.
  struct Far {
    size_t level;
    float share, outline;
  };
  for (const Far& f : {Far{1, 0.4f, 0.1f}, Far{2, 0.08f, 0.3f}}) {
    const size_t level = f.level;
    SCOPED_TRACE("level " + std::to_string(level + 1));
    const std::vector<uint32_t>& far = levels[level];
    ASSERT_FALSE(far.empty());
    EXPECT_LE(static_cast<float>(far.size()), static_cast<float>(total) * f.share) << far.size() / 3 << " of " << total / 3 << " triangles";
    EXPECT_LT(far.size(), levels[level - 1].empty() ? total : levels[level - 1].size());
    const auto [flo, fhi] = bounds(far);
    EXPECT_LT(glm::length(flo - lo) + glm::length(fhi - hi), glm::length(hi - lo) * f.outline) << "the outline stays";
    size_t bark = 0;
    for (size_t t = 0; t < far.size(); ++t) {
      const glm::vec4 c = vertices[far[t]].color;
      bool known = false;
      for (const Part& p : tree) known = known || c == p.color;
      ASSERT_TRUE(known) << "a kept vertex keeps its own part's colour";
      bark += c == tree[0].color && vertices[far[t]].position.y < 3.0f;
    }
    EXPECT_GT(bark, 0u) << "the trunk does not vanish";
  }
}

// A list of triangles split into what shuts a volume in (its backs never seen) and the rest:
// a box, a box turned inside out, a box with a side missing, a sheet, a box and a sheet in one
// list, a box with a sliver of no area along one of its edges (as a lathe's pole or a rim of no
// bevel leaves), which goes in neither, two boxes edge to edge: their shared edge met twice each
// way, they are solids only when each is sought on its own, and a box of two parts (a cone of
// banded colours), a solid only together.
TEST(GlMeshes, OnlyClosedOutwardPiecesAreToldClosed) {
  const ql::gl::MeshData box = ql::gl::BuildMesh(ql::MeshKind::Box);
  const ql::gl::MeshData sheet = ql::gl::BuildMesh(ql::MeshKind::Quad);
  struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
  };
  auto of = [](const ql::gl::MeshData& m, glm::vec3 offset = glm::vec3(0.0f)) {
    Mesh out;
    for (const auto& v : m.vertices) out.positions.push_back(v.position + offset);
    out.indices = m.indices;
    return out;
  };
  Mesh insideOut = of(box);
  for (size_t t = 0; t + 2 < insideOut.indices.size(); t += 3) std::swap(insideOut.indices[t + 1], insideOut.indices[t + 2]);
  Mesh holed = of(box);
  holed.indices.resize(holed.indices.size() - 6);
  Mesh both = of(box);
  const Mesh beside = of(sheet, {3, 0, 0});
  for (uint32_t i : beside.indices) both.indices.push_back(i + static_cast<uint32_t>(both.positions.size()));
  both.positions.insert(both.positions.end(), beside.positions.begin(), beside.positions.end());
  Mesh sliver = of(box);
  const uint32_t a = sliver.indices[0], b = sliver.indices[1];
  sliver.positions.push_back(sliver.positions[a]);  // a second corner where the first is
  sliver.indices.insert(sliver.indices.end(), {a, static_cast<uint32_t>(sliver.positions.size() - 1), b});

  Mesh touching = of(box);
  const Mesh diagonal = of(box, {1, 1, 0});
  for (uint32_t i : diagonal.indices) touching.indices.push_back(i + static_cast<uint32_t>(touching.positions.size()));
  touching.positions.insert(touching.positions.end(), diagonal.positions.begin(), diagonal.positions.end());
  std::vector<uint32_t> eachBox(touching.positions.size(), 0);
  std::fill(eachBox.begin() + static_cast<std::ptrdiff_t>(box.vertices.size()), eachBox.end(), 1);
  // The box's corners in two parts: those of its first triangles and the rest.
  std::vector<uint32_t> twoParts(box.vertices.size(), 1);
  for (size_t i = 0; i < 6; ++i) twoParts[box.indices[i]] = 0;

  struct Case {
    const char* name;
    Mesh mesh;
    size_t closed, open;  // triangles
    std::vector<uint32_t> partOf = {};  // none: the whole list sought at once
  };
  const size_t boxTriangles = box.indices.size() / 3, sheetTriangles = sheet.indices.size() / 3;
  const Case cases[] = {
      {"box", of(box), boxTriangles, 0},
      {"inside out", insideOut, 0, boxTriangles},
      {"a side missing", holed, 0, boxTriangles - 2},
      {"sheet", of(sheet), 0, sheetTriangles},
      {"box and sheet", both, boxTriangles, sheetTriangles},
      {"box with a sliver", sliver, boxTriangles, 0},
      {"boxes edge to edge", touching, 0, 2 * boxTriangles},
      {"boxes edge to edge, each on its own", touching, 2 * boxTriangles, 0, eachBox},
      {"a box of two parts", of(box), boxTriangles, 0, twoParts},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> closed, open;
    ql::gl::SplitClosed(c.mesh.positions, c.mesh.indices, closed, open, c.partOf.empty() ? nullptr : &c.partOf);
    EXPECT_EQ(closed.size() / 3, c.closed) << c.name;
    EXPECT_EQ(open.size() / 3, c.open) << c.name;
  }
}

}  // namespace
