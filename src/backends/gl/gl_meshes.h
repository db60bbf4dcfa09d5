#pragma once
// The shapes the world is drawn with, built once from primitives. Every mesh fills the box
// from -0.5 to 0.5 on each axis (flat ones lie in it), so a renderer's size and centre place it.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"

namespace ql::gl {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
  // rgb: the part's own colour; a: how much the material colour tints it (a tyre stays black
  // on a red bike).
  glm::vec4 color;
  glm::vec2 surface{0.0f, 1.0f};  // metallic, roughness
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

MeshData BuildMesh(MeshKind kind);
// Simpler levels of detail of a triangle list (meshoptimizer) for ever smaller views of it, each
// with fewer triangles than the one before or empty where the one before serves as well; none
// for meshes too small to be worth it. Vertices that a level needs of its own are added to
// `vertices`.
std::vector<std::vector<uint32_t>> SimplerLevels(std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices);
// The same for a mesh merged from parts (index lists into `vertices`): each part simplified on
// its own, as it would be drawn alone, and each level the parts' levels together.
std::vector<std::vector<uint32_t>> SimplerLevels(std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts);
// Corners of a part alike in all but their texture coordinates become one, for a mesh drawn
// with no picture: an exporter splits corners where faces' coordinates differ, which leaves the
// simplifier seams it may not collapse along and the rasteriser more corners to light. Parts
// keep corners of their own.
void ShareUntexturedCorners(std::vector<MeshVertex>& vertices, std::vector<std::vector<uint32_t>>& parts);
// The box a building's walls stand on: each side (+x, -x, +z, -z) moved in from `bounds` to
// where half of what faces that way stands, outermost first (the wall behind its balconies,
// sills and awnings); the top and bottom as `bounds` has them. A side with little facing it, or
// sides that would come too close together, stay where `bounds` has them.
Bounds WallBox(const std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts, const Bounds& bounds);
// The height a far box's lid is best seen at: half of what faces up (within about 70 degrees)
// lies below it, by area. A flat roof's own height; halfway up a pitched one, whose gables rise
// above it on the box's sides. The top of `bounds` where nothing faces up.
float RoofHeight(const std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts, const Bounds& bounds);
// A triangle list's triangles split by whether their backs can ever be seen: `closed` gets those
// of the pieces that shut a volume in, wound outward (every edge met once the other way by a
// neighbour, and the enclosed volume positive), whose backs face inward and always lie behind
// their own fronts; `open` the rest (sheets, panes, pieces with holes or turned inside out).
// Corners at the same position are one corner, whatever else they differ in; a triangle with two
// corners at one place covers nothing and goes in neither list. With `partOf` (a part for each
// corner; a triangle is its first corner's), pieces are sought within each part as well: solids
// that touch (a window set in a body) stay solids, though together they leave edges met more than
// once each way.
void SplitClosed(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices, std::vector<uint32_t>& closed,
                 std::vector<uint32_t>& open, const std::vector<uint32_t>* partOf = nullptr);
inline constexpr int kMeshKindCount = static_cast<int>(MeshKind::Arrow) + 1;

}  // namespace ql::gl
