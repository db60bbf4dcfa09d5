#include "backends/gl/gl_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include <meshoptimizer.h>

namespace ql::gl {

namespace {

constexpr float kPi = 3.14159265358979f;
const glm::vec4 kTinted{1.0f, 1.0f, 1.0f, 1.0f};

// Alpha 0 makes the lit shader leave out the material colour, so the part keeps this rgb on any
// object.
glm::vec4 Fixed(float r, float g, float b) { return {r, g, b, 0.0f}; }

// Collects parts in the model's own units; Normalize then fits the whole into the unit box.
class Builder {
 public:
  MeshData data;

  void Triangle(uint32_t a, uint32_t b, uint32_t c) { data.indices.insert(data.indices.end(), {a, b, c}); }
  // Returns the new vertex's index. Face keeps the first one and counts on from it, so a part's
  // vertices must be pushed without a gap.
  uint32_t Vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv, glm::vec4 color) {
    data.vertices.push_back({p, n, uv, color});
    return static_cast<uint32_t>(data.vertices.size() - 1);
  }
  // A flat face with corners in counter-clockwise order seen from outside.
  void Face(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
    // The normal comes from a, b and c alone: d must lie in their plane, and the three must not be
    // in line, or there is no direction to normalize. For a triangle pass the third corner twice,
    // which leaves the second triangle without area.
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    uint32_t i = Vertex(a, n, {0, 0}, color);
    Vertex(b, n, {1, 0}, color);
    Vertex(c, n, {1, 1}, color);
    Vertex(d, n, {0, 1}, color);
    Triangle(i, i + 1, i + 2);
    Triangle(i, i + 2, i + 3);
  }
  void Box(glm::vec3 center, glm::vec3 size, glm::vec4 color) {
    const glm::vec3 h = size * 0.5f, c = center;
    // Takes a sign per axis and returns that corner. The sides share no vertices, since one vertex
    // cannot carry three flat normals.
    auto P = [&](float x, float y, float z) { return c + glm::vec3(x * h.x, y * h.y, z * h.z); };
    Face(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), color);      // +z
    Face(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), color);  // -z
    Face(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), color);      // +x
    Face(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), color);  // -x
    Face(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1), color);      // +y
    Face(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), color);  // -y
  }
  // A surface of revolution around `axis` through `center`: profile points (radius, height).
  void Lathe(glm::vec3 center, glm::mat3 basis, const std::vector<glm::vec2>& profile, int segments, glm::vec4 color,
             bool smooth = true) {
    // Lays out segments + 1 columns of `rows` vertices. The last column repeats the first in place
    // but with u = 1, so a texture closes round the shape instead of running backwards across the
    // final strip. The profile needs at least two points, as v divides by rows - 1.
    const uint32_t base = static_cast<uint32_t>(data.vertices.size());
    const int rows = static_cast<int>(profile.size());
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 radial{std::cos(a), 0.0f, std::sin(a)};
      for (int r = 0; r < rows; ++r) {
        const glm::vec2 p = profile[static_cast<size_t>(r)];
        // The profile's slope gives the normal; flat caps point along the axis.
        const glm::vec2 prev = profile[static_cast<size_t>(std::max(r - 1, 0))];
        const glm::vec2 next = profile[static_cast<size_t>(std::min(r + 1, rows - 1))];
        glm::vec2 t = smooth ? next - prev : next - p;
        // The last row of a flat profile has no piece ahead of it, so it takes the slope of the
        // piece behind.
        if (glm::length(t) < 1e-6f) t = p - prev;
        // The slope turned by a quarter: climbing, t = (0, 1) gives the radial direction; running
        // outward, t = (1, 0) gives straight down. A profile therefore has to run from the bottom
        // outward, up and back in, or normals and winding point inward.
        glm::vec3 n = glm::normalize(radial * t.y - glm::vec3(0, 1, 0) * t.x);
        Vertex(center + basis * (radial * p.x + glm::vec3(0, p.y, 0)), basis * n,
               {static_cast<float>(s) / static_cast<float>(segments), static_cast<float>(r) / static_cast<float>(rows - 1)}, color);
      }
    }
    for (int s = 0; s < segments; ++s)
      for (int r = 0; r + 1 < rows; ++r) {
        // The same row in neighbouring columns: with 13 rows, s = 2 and r = 5, a is base + 31 and
        // b is base + 44. Where the profile touches the axis, one triangle of the pair shrinks to
        // nothing.
        uint32_t a = base + static_cast<uint32_t>(s * rows + r), b = a + static_cast<uint32_t>(rows);
        Triangle(a, a + 1, b + 1);
        Triangle(a, b + 1, b);
      }
  }
  void Cylinder(glm::vec3 center, glm::mat3 basis, float radius, float height, int segments, glm::vec4 color) {
    const float h = height * 0.5f;
    // Repeated rim points keep the caps flat and the side smooth.
    Lathe(center, basis, {{0, -h}, {radius, -h}}, segments, color, false);
    Lathe(center, basis, {{radius, -h}, {radius, h}}, segments, color, false);
    Lathe(center, basis, {{radius, h}, {0, h}}, segments, color, false);
  }
  // Lathes an arc of segments / 2 steps, its angles measured from the equator; a partial arc stays
  // open where it stops. `stretchY` pulls the halves apart: radius 0.5 with stretch 0.5 puts the
  // poles at -1 and 1, and the gap at the equator becomes a capsule's wall.
  void Sphere(glm::vec3 center, float radius, int segments, glm::vec4 color, float fromAngle = -kPi / 2, float toAngle = kPi / 2,
              float stretchY = 0.0f) {
    std::vector<glm::vec2> profile;
    const int rows = segments / 2;
    for (int i = 0; i <= rows; ++i) {
      const float a = fromAngle + (toAngle - fromAngle) * static_cast<float>(i) / static_cast<float>(rows);
      profile.push_back({radius * std::cos(a), radius * std::sin(a) + (a > 0 ? stretchY : -stretchY)});
    }
    Lathe(center, glm::mat3(1.0f), profile, segments, color);
  }
  void Torus(glm::vec3 center, glm::mat3 basis, float major, float minor, int segments, glm::vec4 color) {
    std::vector<glm::vec2> profile;
    const int rows = std::max(8, segments / 2);
    for (int i = 0; i <= rows; ++i) {
      // Starts at the inner rim and goes down, out, up and back in, the direction in which Lathe's
      // normals face away from the tube.
      const float a = -kPi + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(rows);
      profile.push_back({major + minor * std::cos(a), minor * std::sin(a)});
    }
    Lathe(center, basis, profile, segments, color);
  }
  void Wheel(glm::vec3 center, float radius, float width) {
    Cylinder(center, AxisX(), radius, width, 16, Fixed(0.08f, 0.08f, 0.08f));
    // The hub is 4 percent wider than the tyre, so their end faces do not share a plane: at width
    // 0.26 it sticks out 0.0052 on each side.
    Cylinder(center, AxisX(), radius * 0.55f, width * 1.04f, 10, Fixed(0.55f, 0.55f, 0.58f));
  }

  // Turns the lathe's y axis onto x, as AxisZ turns it onto z. Both have determinant 1; a
  // mirroring matrix would turn the winding inside out.
  static glm::mat3 AxisX() { return glm::mat3(glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, -1)); }
  static glm::mat3 AxisZ() { return glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)); }

  // Moves the middle of the bounds to the origin and divides each axis by its own extent, so
  // proportions are lost here and return through the renderer's size. Call it once and last,
  // because the data is moved out.
  MeshData Normalize() {
    glm::vec3 lo{1e9f}, hi{-1e9f};
    for (auto& v : data.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
    }
    // The lower limit keeps a model with no thickness on one axis from dividing by zero.
    const glm::vec3 extent = glm::max(hi - lo, glm::vec3(1e-6f)), mid = (lo + hi) * 0.5f;
    for (auto& v : data.vertices) {
      v.position = (v.position - mid) / extent;
      // Positions are divided by the extent, so normals are multiplied by it, the inverse
      // transpose of that scale.
      v.normal = glm::normalize(v.normal * extent);
    }
    return std::move(data);
  }
};

// The body only: a vehicle's wheels are models of their own that its wheel colliders turn and
// spin, so the bike is drawn with its tyres where the suspension has them.
MeshData QuadBike() {
  Builder b;
  const glm::vec4 dark = Fixed(0.12f, 0.12f, 0.13f), metal = Fixed(0.6f, 0.6f, 0.62f);
  for (float x : {-0.3f, 0.3f})  // axles reaching out to the hubs
    for (float z : {-0.72f, 0.72f}) b.Box({x, 0.36f, z}, {0.6f, 0.08f, 0.08f}, metal);
  b.Box({0, 0.55f, 0.0f}, {0.7f, 0.25f, 1.5f}, kTinted);         // chassis
  b.Box({0, 0.72f, 0.72f}, {1.45f, 0.08f, 0.55f}, kTinted);      // front fenders
  b.Box({0, 0.72f, -0.72f}, {1.45f, 0.08f, 0.55f}, kTinted);     // rear fenders
  b.Box({0, 0.75f, 0.55f}, {0.6f, 0.3f, 0.45f}, kTinted);        // fuel tank
  b.Box({0, 0.8f, -0.25f}, {0.45f, 0.14f, 0.7f}, dark);          // seat
  b.Box({0, 0.98f, 0.72f}, {0.08f, 0.4f, 0.08f}, metal);         // steering column
  b.Box({0, 1.18f, 0.72f}, {0.9f, 0.06f, 0.06f}, metal);         // handlebar
  b.Box({0, 0.7f, 0.98f}, {0.5f, 0.12f, 0.05f}, Fixed(1.0f, 0.95f, 0.7f));  // headlights
  b.Box({0, 0.45f, -1.0f}, {0.5f, 0.08f, 0.1f}, metal);          // rear rack
  // The outermost parts set the scale of all the others: y runs from the axles' underside at 0.32
  // to the handlebar's top at 1.21, and moving either resizes the whole bike.
  return b.Normalize();
}

MeshData TrafficCar() {
  Builder b;
  const glm::vec4 glass = Fixed(0.15f, 0.2f, 0.28f);
  // The radius equals the centre's height, so the wheels stand on y = 0, which becomes the bottom
  // of the box.
  for (float x : {-0.82f, 0.82f})
    for (float z : {-1.35f, 1.35f}) b.Wheel({x, 0.33f, z}, 0.33f, 0.26f);
  b.Box({0, 0.62f, 0}, {1.7f, 0.55f, 4.0f}, kTinted);        // body
  b.Box({0, 1.12f, -0.2f}, {1.5f, 0.5f, 2.0f}, kTinted);     // cabin
  b.Box({0, 1.12f, 0.82f}, {1.38f, 0.42f, 0.04f}, glass);    // windscreen
  b.Box({0, 1.12f, -1.22f}, {1.38f, 0.42f, 0.04f}, glass);   // rear window
  // Glass and lamps reach 0.02 to 0.04 beyond the panel behind them, so that their outer faces do
  // not flicker against it.
  for (float x : {-0.76f, 0.76f}) b.Box({x, 1.12f, -0.2f}, {0.04f, 0.38f, 1.8f}, glass);
  for (float x : {-0.6f, 0.6f}) {
    b.Box({x, 0.7f, 2.0f}, {0.35f, 0.15f, 0.04f}, Fixed(1.0f, 0.95f, 0.75f));  // headlights
    b.Box({x, 0.7f, -2.0f}, {0.35f, 0.15f, 0.04f}, Fixed(0.8f, 0.05f, 0.05f)); // tail lights
  }
  return b.Normalize();
}

MeshData Rider() {
  Builder b;
  const glm::vec4 skin = Fixed(0.87f, 0.68f, 0.55f), trousers = Fixed(0.18f, 0.22f, 0.35f), boots = Fixed(0.1f, 0.08f, 0.07f);
  for (float x : {-0.12f, 0.12f}) {
    b.Box({x, 0.42f, 0}, {0.16f, 0.76f, 0.18f}, trousers);  // legs
    b.Box({x, 0.04f, 0.04f}, {0.17f, 0.08f, 0.28f}, boots);
  }
  b.Box({0, 1.1f, 0}, {0.46f, 0.62f, 0.26f}, kTinted);  // jacket
  for (float x : {-0.3f, 0.3f}) {
    b.Box({x, 1.12f, 0.1f}, {0.13f, 0.55f, 0.14f}, kTinted);  // arms
    b.Box({x, 0.82f, 0.14f}, {0.11f, 0.1f, 0.11f}, skin);     // hands
  }
  b.Box({0, 1.46f, 0}, {0.12f, 0.1f, 0.12f}, skin);  // neck
  b.Sphere({0, 1.63f, 0}, 0.15f, 14, skin);
  // The upper half of a sphere, open below; a radius 0.015 larger than the head's keeps the head
  // from showing through.
  b.Sphere({0, 1.67f, -0.01f}, 0.165f, 14, kTinted, 0.0f, kPi / 2);  // helmet
  return b.Normalize();
}

MeshData Arrow() {
  Builder b;
  b.Box({0, 0, -0.25f}, {0.35f, 0.2f, 0.9f}, kTinted);
  // The head: a flat triangle prism pointing along +z.
  const glm::vec3 l{-0.5f, -0.1f, 0.2f}, r{0.5f, -0.1f, 0.2f}, t{0, -0.1f, 1.0f};
  // Added to a bottom corner it gives the top one, so the head spans y -0.1 to 0.1 like the shaft,
  // which ends at z = 0.2 where the head begins.
  const glm::vec3 up{0, 0.2f, 0};
  b.Face(r + up, l + up, t + up, t + up, kTinted);
  b.Face(l, r, t, t, kTinted);
  b.Face(r, l, l + up, r + up, kTinted);
  b.Face(t, r, r + up, t + up, kTinted);
  b.Face(l, t, t + up, l + up, kTinted);
  return b.Normalize();
}

MeshData Ramp() {
  Builder b;
  const glm::vec3 a{-0.5f, -0.5f, -0.5f}, c{0.5f, -0.5f, -0.5f}, d{0.5f, -0.5f, 0.5f}, e{-0.5f, -0.5f, 0.5f};
  const glm::vec3 f{0.5f, 0.5f, 0.5f}, g{-0.5f, 0.5f, 0.5f};
  b.Face(g, f, c, a, kTinted);   // the slope, rising along +z
  b.Face(a, c, d, e, kTinted);   // underside
  b.Face(e, d, f, g, kTinted);   // back wall
  b.Face(d, c, f, f, kTinted);   // sides
  b.Face(a, e, g, g, kTinted);
  // The corners already lie at plus and minus 0.5, so Normalize is not needed.
  return std::move(b.data);
}

MeshData Flat(bool plane) {
  Builder b;
  // A single face, visible from one side while culling is on; the plane looks up. The uv that Face
  // assigned are replaced below by ones worked out from the positions.
  if (plane)
    b.Face({-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, kTinted);
  else
    b.Face({0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, kTinted);  // faces -z
  // Both kinds get the texture upright: u along +x, v along +z (plane) or +y (quad).
  for (auto& v : b.data.vertices) v.uv = plane ? glm::vec2(v.position.x + 0.5f, v.position.z + 0.5f)
                                               : glm::vec2(0.5f - v.position.x, v.position.y + 0.5f);
  return std::move(b.data);
}

}  // namespace

MeshData BuildMesh(MeshKind kind) {
  Builder b;
  switch (kind) {
    case MeshKind::Box: {
      b.Box({0, 0, 0}, {1, 1, 1}, kTinted);
      return std::move(b.data);
    }
    case MeshKind::Sphere:
      b.Sphere({0, 0, 0}, 0.5f, 24, kTinted);
      return std::move(b.data);
    case MeshKind::Cylinder:
      b.Cylinder({0, 0, 0}, glm::mat3(1.0f), 0.5f, 1.0f, 24, kTinted);
      return std::move(b.data);
    case MeshKind::Capsule:
      // Two units tall and one wide until Normalize halves the height, so a y size of twice the
      // width gives round ends again.
      b.Sphere({0, 0, 0}, 0.5f, 24, kTinted, -kPi / 2, kPi / 2, 0.5f);
      return b.Normalize();
    case MeshKind::Plane: return Flat(true);
    case MeshKind::Quad: return Flat(false);
    case MeshKind::Torus:
      b.Torus({0, 0, 0}, glm::mat3(1.0f), 0.4f, 0.1f, 32, kTinted);
      return b.Normalize();
    case MeshKind::Ring:
      b.Torus({0, 0, 0}, Builder::AxisZ(), 0.44f, 0.06f, 40, kTinted);
      return b.Normalize();
    case MeshKind::Coin:
      // Fills the box along z; the renderer's size makes it thin.
      b.Cylinder({0, 0, 0}, Builder::AxisZ(), 0.5f, 1.0f, 24, kTinted);
      return std::move(b.data);
    case MeshKind::Ramp: return Ramp();
    case MeshKind::QuadBike: return QuadBike();
    case MeshKind::TrafficCar: return TrafficCar();
    case MeshKind::Rider: return Rider();
    case MeshKind::Arrow: return Arrow();
  }
  // Reached only by a value that matches none of the cases above.
  b.Box({0, 0, 0}, {1, 1, 1}, kTinted);
  return std::move(b.data);
}

namespace {

// A level simplified across split vertices refers to one vertex for all those at a place; it
// gets corners of its own. A new face on a smooth surface (the vertices at each of its corners
// agreed on a normal, one near the face's own) keeps those normals; any other (across a hard
// edge, on a faceted mesh, or folded far from what it replaced) is lit by its own normal, flat.
void OwnCorners(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& level, const std::vector<uint32_t>& place,
                const std::vector<glm::vec3>& agreed) {
  std::vector<uint32_t> corners(level.size());
  for (size_t t = 0; t + 2 < level.size(); t += 3) {
    const MeshVertex &a = vertices[level[t]], &b = vertices[level[t + 1]], &c = vertices[level[t + 2]];
    glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    const float length = glm::length(face);
    face = length > 1e-12f ? face / length : a.normal;
    if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) face = -face;
    bool smooth = true;
    for (size_t k = 0; k < 3; ++k) smooth = smooth && glm::dot(agreed[place[level[t + k]]], face) > 0.7f;
    for (size_t k = 0; k < 3; ++k) {
      MeshVertex corner = vertices[level[t + k]];
      corner.normal = smooth ? agreed[place[level[t + k]]] : face;
      corners[t + k] = static_cast<uint32_t>(vertices.size());
      vertices.push_back(corner);
    }
  }
  level.swap(corners);
}

constexpr size_t kLevels = 3;
constexpr size_t kMinTriangles = 64;  // small meshes cost nothing to draw whole
// Nor is a mesh of one part much smaller: a piece drawn on its own (a lamp's glowing head, a
// shop's windows) is repeated down a street, and costs its triangles every time.
constexpr size_t kMinPieceTriangles = 24;
// Nor is welding worth it below this: small parts (a rider's limbs) make up a figure whose
// outline would suffer first.
constexpr size_t kMinWeldedTriangles = 256;

// Parts simplified again (see AcrossParts) may keep this many triangles at least: a closed
// shape's fewest.
constexpr size_t kMinPartTriangles = 4;

// The triangles on places alone (position and material): hard edges and texture seams split
// vertices, and the simplifier cannot collapse an edge along a split. Each place keeps the first
// vertex there as the one that stands for it. Materials stay apart, so that far away a tyre does
// not run into the paint beside it.
struct Welded {
  std::vector<uint32_t> place, standsFor, indices;
  std::vector<glm::vec3> positions;  // of the places
  // The normal all the vertices at a place share (within a few degrees), else none.
  std::vector<glm::vec3> agreed;
  size_t splitPlaces = 0;
};

Welded Weld(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices) {
  const size_t count = vertices.size();
  struct Place {
    glm::vec3 position;
    glm::vec4 color;
    glm::vec2 surface;
  };
  std::vector<Place> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = {vertices[i].position, vertices[i].color, vertices[i].surface};
  Welded w;
  w.place.resize(count);
  const size_t places = meshopt_generateVertexRemap(w.place.data(), indices.data(), indices.size(), keys.data(), count, sizeof(Place));
  w.positions.resize(places);
  w.standsFor.assign(places, ~0u);
  w.indices.resize(indices.size());
  for (size_t i = 0; i < count; ++i) {
    if (w.place[i] == ~0u) continue;  // not in any triangle
    w.positions[w.place[i]] = vertices[i].position;
    if (w.standsFor[w.place[i]] == ~0u) w.standsFor[w.place[i]] = static_cast<uint32_t>(i);
  }
  for (size_t i = 0; i < indices.size(); ++i) w.indices[i] = w.place[indices[i]];
  w.agreed.assign(places, glm::vec3(0.0f));
  std::vector<bool> split(places, false);
  for (size_t i = 0; i < count; ++i)
    if (w.place[i] != ~0u && glm::dot(vertices[w.standsFor[w.place[i]]].normal, vertices[i].normal) < 0.995f) split[w.place[i]] = true;
  for (size_t p = 0; p < places; ++p) {
    if (split[p])
      ++w.splitPlaces;
    else
      w.agreed[p] = vertices[w.standsFor[p]].normal;
  }
  return w;
}

struct Step {
  float keep, error;
  // Far away, welding smooth meshes across their splits and, failing that, the simplifier
  // that welds regardless of the surface look the same. (Faceted meshes are welded at every
  // step: their faces stay flat-lit.)
  bool sloppy;
};
constexpr Step kSteps[kLevels] = {{0.4f, 0.02f, false}, {0.15f, 0.06f, true}, {0.05f, 0.12f, true}};
// The sloppy simplifier's error when parts are simplified again (see AcrossParts), as a multiple
// of the step's: far away, blobs joined into one read as the crown they make.
constexpr float kAcrossError = 2.0f;
// A group simplified again keeps at least this share of its surface (blobs joined lose what lay
// inside the others; panes folded flat lose all).
constexpr float kKeptSurface = 0.25f;
// Colours nearer than this (in linear RGB) are shades of one: the blobs of a crown.
constexpr float kAlikeColours = 0.25f;

constexpr float kFlatShare = 0.25f;  // of a part's middle side: thinner than this, it is flat

// Whether a part is flat (a pane, a slab, a roof): welded to its neighbours' places its faces
// fold or turn over and leave holes, where a compact part (a blob, a knob) merely rounds off.
bool Flat(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& part) {
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (uint32_t i : part) {
    lo = glm::min(lo, vertices[i].position);
    hi = glm::max(hi, vertices[i].position);
  }
  glm::vec3 size = hi - lo;
  std::sort(&size.x, &size.x + 3);
  return size.x < kFlatShare * size.y;  // thin one way only: a trunk or a rail is not flat
}

// Triangles of `indices` (into `places` positions) to `target` indices, as near as the shape
// allows within `error`, else, given a `sloppyError`, by the simplifier that welds regardless.
size_t Simplify(std::vector<uint32_t>& out, const std::vector<uint32_t>& indices, const float* at, size_t places, size_t target, float error,
                float sloppyError) {
  float reached = 0.0f;
  size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), at, places, sizeof(glm::vec3), target, error, 0, &reached);
  if (n > target * 3 / 2 && sloppyError > 0.0f)
    n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), at, places, sizeof(glm::vec3), target, sloppyError, &reached);
  return n;
}

size_t TargetOf(size_t indexCount, float keep) { return static_cast<size_t>(static_cast<float>(indexCount) * keep) / 3 * 3; }

// The levels of triangles that use all of `vertices` (see SimplerLevels).
std::vector<std::vector<uint32_t>> LevelsOfWhole(std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices, size_t least) {
  std::vector<std::vector<uint32_t>> levels;
  if (indices.size() < least * 3) return levels;
  const size_t count = vertices.size();
  std::vector<glm::vec3> positions(count);
  for (size_t i = 0; i < count; ++i) positions[i] = vertices[i].position;
  const Welded w = Weld(vertices, indices);
  const size_t places = w.positions.size();
  const bool faceted = w.splitPlaces * 2 > places;  // a normal per face
  size_t previous = indices.size();
  for (const Step step : kSteps) {
    const size_t target = TargetOf(indices.size(), step.keep);
    float error = 0.0f;
    std::vector<uint32_t> out(indices.size());
    size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), &positions[0].x, count, sizeof(glm::vec3), target, step.error, 0,
                                &error);
    bool acrossSplits = false;
    if (n > target * 3 / 2 && (step.sloppy || faceted) && indices.size() >= kMinWeldedTriangles * 3) {
      std::vector<uint32_t> other(indices.size());
      size_t m = 0;
      if (places < count) {
        const float* at = &w.positions[0].x;
        m = Simplify(other, w.indices, at, places, target, step.error, step.sloppy ? step.error : 0.0f);
        for (size_t i = 0; i < m; ++i) other[i] = w.standsFor[other[i]];
      } else if (step.sloppy) {
        m = meshopt_simplifySloppy(other.data(), indices.data(), indices.size(), &positions[0].x, count, sizeof(glm::vec3), target, step.error,
                                   &error);
      }
      if (m > 0 && m < n) {
        out.swap(other);
        n = m;
        acrossSplits = places < count;
      }
    }
    if (n == 0 || n > previous * 9 / 10) {
      levels.emplace_back();  // no lighter than the one before: that one serves here too
      continue;
    }
    out.resize(n);
    if (acrossSplits) OwnCorners(vertices, out, w.place, w.agreed);
    previous = n;
    levels.push_back(std::move(out));
  }
  while (!levels.empty() && levels.back().empty()) levels.pop_back();
  return levels;
}

// The levels of one material's triangles: on its vertices alone, so that the simplifier's
// error is taken of its own size.
std::vector<std::vector<uint32_t>> LevelsOf(std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices, size_t least) {
  // In their own order: the simplifier's choices depend on it.
  std::vector<uint32_t> local(vertices.size(), ~0u), global, localIndices(indices.size());
  for (uint32_t i : indices) local[i] = 0;
  std::vector<MeshVertex> own;
  for (size_t v = 0; v < vertices.size(); ++v)
    if (local[v] != ~0u) {
      local[v] = static_cast<uint32_t>(global.size());
      global.push_back(static_cast<uint32_t>(v));
      own.push_back(vertices[v]);
    }
  for (size_t i = 0; i < indices.size(); ++i) localIndices[i] = local[indices[i]];
  std::vector<std::vector<uint32_t>> levels = LevelsOfWhole(own, localIndices, least);
  for (size_t i = global.size(); i < own.size(); ++i) {  // corners a level made of its own
    global.push_back(static_cast<uint32_t>(vertices.size()));
    vertices.push_back(own[i]);
  }
  for (std::vector<uint32_t>& level : levels)
    for (uint32_t& i : level) i = global[i];
  return levels;
}

// The parts that fall short on their own simplified again, in groups of one look (a crown's
// blobs, a bench's slats): a group on its own places first, then, if that falls short, with its
// error taken of the whole mesh's size, so that what is small beside the whole loses what does
// not show at the whole's size. The simplifier that welds regardless joins what lies close
// (overlapping blobs), and each kept place keeps its own colour and material. A group either way
// no lighter than its parts' levels so far (`current`) keeps those, as does a part light enough
// on its own. Empty unless lighter than `under` indices.
std::vector<uint32_t> AcrossParts(std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts,
                                  const std::vector<const std::vector<uint32_t>*>& current, const Step& step, size_t under) {
  std::vector<uint32_t> whole;
  for (const std::vector<uint32_t>& part : parts) whole.insert(whole.end(), part.begin(), part.end());
  const Welded w = Weld(vertices, whole);
  const float wholeScale = meshopt_simplifyScale(&w.positions[0].x, w.positions.size(), sizeof(glm::vec3));
  // Groups of parts alike in surface and colour (by their first vertex), so that no cell of
  // the simplifier lets a tail light's red or a window's dark stand for the paint about it.
  std::vector<std::vector<size_t>> groups;
  std::vector<uint32_t> together, kept;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].empty()) continue;
    if (current[k]->size() <= TargetOf(parts[k].size(), step.keep) * 3 || Flat(vertices, parts[k])) {  // near enough on its own, and finer
      kept.insert(kept.end(), current[k]->begin(), current[k]->end());
      continue;
    }
    const MeshVertex& v = vertices[parts[k][0]];
    auto alike = [&](const std::vector<size_t>& g) {
      const MeshVertex& u = vertices[parts[g[0]][0]];
      return u.surface == v.surface && glm::distance(glm::vec3(u.color), glm::vec3(v.color)) < kAlikeColours;
    };
    auto g = std::find_if(groups.begin(), groups.end(), alike);
    if (g == groups.end())
      groups.push_back({k});
    else
      g->push_back(k);
  }
  std::vector<size_t> start(parts.size(), 0);
  for (size_t k = 1; k < parts.size(); ++k) start[k] = start[k - 1] + parts[k - 1].size();
  for (const std::vector<size_t>& members : groups) {
    // The group on places of its own, in their order.
    std::vector<uint32_t> local(w.positions.size(), ~0u), indices, standsFor;
    std::vector<glm::vec3> at;
    size_t before = 0;
    for (size_t k : members) {
      before += current[k]->size();
      for (size_t i = start[k]; i < start[k] + parts[k].size(); ++i) {
        const uint32_t p = w.indices[i];
        if (local[p] == ~0u) {
          local[p] = static_cast<uint32_t>(at.size());
          at.push_back(w.positions[p]);
          standsFor.push_back(w.standsFor[p]);
        }
        indices.push_back(local[p]);
      }
    }
    const size_t target = std::max(TargetOf(indices.size(), step.keep), kMinPartTriangles * 3);
    const float ownScale = meshopt_simplifyScale(&at[0].x, at.size(), sizeof(glm::vec3));
    auto area = [&](const uint32_t* t, size_t count) {
      float sum = 0.0f;
      for (size_t i = 0; i + 2 < count; i += 3) sum += glm::length(glm::cross(at[t[i + 1]] - at[t[i]], at[t[i + 2]] - at[t[i]]));
      return sum;
    };
    const float full = area(indices.data(), indices.size());
    std::vector<uint32_t> out(indices.size()), best;
    size_t n = indices.size();
    const float larger = wholeScale / std::max(ownScale, 1e-6f);
    for (int pass = 0; pass < (larger > 1.01f ? 2 : 1); ++pass) {  // once where the group is the whole
      const float scale = pass ? larger : 1.0f;
      // A thin group (panes, a trunk) may vanish or fold flat at the target: the fewest
      // triangles that keep most of its surface, then.
      for (size_t aim = target; n > target * 3 / 2 && aim < indices.size(); aim *= 2) {
        const size_t m = Simplify(out, indices, &at[0].x, at.size(), aim, step.error * scale, kAcrossError * step.error * scale);
        if (m > 0 && area(out.data(), m) >= full * kKeptSurface) {
          if (m < n) best.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(m));
          n = std::min(n, m);
          break;
        }
      }
    }
    if (n >= before) {
      for (size_t k : members) kept.insert(kept.end(), current[k]->begin(), current[k]->end());
      continue;
    }
    for (uint32_t i : best) together.push_back(standsFor[i]);
  }
  if (together.empty() || together.size() + kept.size() >= under) return {};
  OwnCorners(vertices, together, w.place, w.agreed);
  together.insert(together.end(), kept.begin(), kept.end());
  return together;
}

}  // namespace

namespace {

// Every triangle of the parts that covers anything: its normal (by its winding), its middle and
// its area.
template <typename Visit>
void ForEachFace(const std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts, Visit visit) {
  for (const std::vector<uint32_t>& part : parts)
    for (size_t i = 0; i + 2 < part.size(); i += 3) {
      const glm::vec3 a = vertices[part[i]].position, b = vertices[part[i + 1]].position, c = vertices[part[i + 2]].position;
      const glm::vec3 cross = glm::cross(b - a, c - a);
      const float twiceArea = glm::length(cross);
      if (twiceArea > 0.0f) visit(cross / twiceArea, (a + b + c) / 3.0f, twiceArea * 0.5f);
    }
}

// Where the first half of the area is reached, counting from the lowest value up; the total
// area as well.
std::pair<float, float> HalfTheArea(std::vector<std::pair<float, float>>& valueAndArea) {
  float total = 0.0f;
  for (const auto& v : valueAndArea) total += v.second;
  std::sort(valueAndArea.begin(), valueAndArea.end());
  float reached = 0.0f;
  for (const auto& [value, area] : valueAndArea)
    if ((reached += area) >= total * 0.5f) return {value, total};
  return {valueAndArea.empty() ? 0.0f : valueAndArea.back().first, total};
}

}  // namespace

Bounds WallBox(const std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts, const Bounds& bounds) {
  // What faces each side, as (how far in from outside, area): a triangle faces a side when its
  // normal lies within about 25 degrees of it.
  constexpr float kFacing = 0.9f;
  struct Side {
    int axis;
    float sign;
    std::vector<std::pair<float, float>> facing;
  };
  Side sides[] = {{0, 1.0f, {}}, {0, -1.0f, {}}, {2, 1.0f, {}}, {2, -1.0f, {}}};
  ForEachFace(vertices, parts, [&](glm::vec3 normal, glm::vec3 middle, float area) {
    for (Side& side : sides)
      if (normal[side.axis] * side.sign > kFacing) side.facing.emplace_back(-middle[side.axis] * side.sign, area);
  });
  const glm::vec3 size = bounds.size();
  Bounds walls = bounds;
  for (Side& side : sides) {
    const auto [in, total] = HalfTheArea(side.facing);
    // Worth it only where that side holds a tenth of its face of the bounds.
    if (total < 0.1f * size[2 - side.axis] * size.y) continue;
    float& edge = side.sign > 0.0f ? walls.max[side.axis] : walls.min[side.axis];
    edge = std::clamp(-in * side.sign, bounds.min[side.axis], bounds.max[side.axis]);
  }
  for (int axis : {0, 2})
    if (walls.max[axis] - walls.min[axis] < 0.5f * size[axis]) {
      walls.min[axis] = bounds.min[axis];
      walls.max[axis] = bounds.max[axis];
    }
  return walls;
}

float RoofHeight(const std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts, const Bounds& bounds) {
  constexpr float kFacingUp = 0.3f;
  std::vector<std::pair<float, float>> up;  // (height, area)
  ForEachFace(vertices, parts, [&](glm::vec3 normal, glm::vec3 middle, float area) {
    if (normal.y >= kFacingUp) up.emplace_back(middle.y, area);
  });
  if (up.empty()) return bounds.max.y;
  return std::clamp(HalfTheArea(up).first, bounds.min.y, bounds.max.y);
}

void ShareUntexturedCorners(std::vector<MeshVertex>& vertices, std::vector<std::vector<uint32_t>>& parts) {
  for (MeshVertex& v : vertices) v.uv = glm::vec2(0.0f);
  std::vector<MeshVertex> shared;
  std::vector<uint32_t> remap(vertices.size());
  for (std::vector<uint32_t>& part : parts) {
    if (part.empty()) continue;
    const size_t unique = meshopt_generateVertexRemap(remap.data(), part.data(), part.size(), vertices.data(), vertices.size(), sizeof(MeshVertex));
    const uint32_t base = static_cast<uint32_t>(shared.size());
    shared.resize(shared.size() + unique);
    for (uint32_t& i : part) {
      const uint32_t to = base + remap[i];
      shared[to] = vertices[i];
      i = to;
    }
  }
  vertices.swap(shared);
}

// Fewer triangles for the same outline, as long as the shape moves by less than the step's
// error (of its size); a level no lighter than nine tenths of the one before is not worth one
// and is left empty (the one before serves in its place).
std::vector<std::vector<uint32_t>> SimplerLevels(std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices) {
  return SimplerLevels(vertices, std::vector<std::vector<uint32_t>>{indices});
}

std::vector<std::vector<uint32_t>> SimplerLevels(std::vector<MeshVertex>& vertices, const std::vector<std::vector<uint32_t>>& parts) {
  size_t total = 0;
  for (const std::vector<uint32_t>& part : parts) total += part.size();
  const size_t least = parts.size() == 1 ? kMinPieceTriangles : kMinTriangles;
  if (total < least * 3) return {};
  std::vector<std::vector<std::vector<uint32_t>>> partLevels;
  for (const std::vector<uint32_t>& part : parts) partLevels.push_back(LevelsOf(vertices, part, least));
  // Each part at each level: its own if it has one there, else its last one before. A level
  // at which no part has one of its own is left empty.
  std::vector<std::vector<uint32_t>> levels;
  size_t previous = total;
  for (size_t level = 0; level < kLevels; ++level) {
    std::vector<uint32_t> all;
    std::vector<const std::vector<uint32_t>*> uses;
    bool changed = false;
    for (size_t k = 0; k < parts.size(); ++k) {
      const std::vector<uint32_t>* use = &parts[k];
      for (size_t l = 0; l <= level && l < partLevels[k].size(); ++l)
        if (!partLevels[k][l].empty()) use = &partLevels[k][l];
      changed = changed || (level < partLevels[k].size() && !partLevels[k][level].empty());
      all.insert(all.end(), use->begin(), use->end());
      uses.push_back(use);
    }
    // Far off, where the parts together fall well short of the step's share (a crown of blobs
    // each too coarse to lose more on its own, a bench of slats too small to simplify), they are
    // simplified again at the whole's size.
    if (kSteps[level].sloppy && all.size() > TargetOf(total, kSteps[level].keep) * 3 / 2) {
      std::vector<uint32_t> together = AcrossParts(vertices, parts, uses, kSteps[level], std::min(all.size() * 3 / 4, previous * 9 / 10));
      if (!together.empty()) {
        all.swap(together);
        changed = true;
      }
    }
    if (changed) previous = all.size();
    levels.push_back(changed ? std::move(all) : std::vector<uint32_t>{});
  }
  while (!levels.empty() && levels.back().empty()) levels.pop_back();
  return levels;
}

namespace {

// Corner numbers by position: corners split only for their normals or texture coordinates
// (seams, creases) are one corner here.
std::vector<uint32_t> WeldByPosition(const std::vector<glm::vec3>& positions) {
  struct Hash {
    size_t operator()(const glm::vec3& p) const {
      uint32_t b[3];
      std::memcpy(b, &p, sizeof b);
      return (static_cast<size_t>(b[0]) * 73856093u) ^ (static_cast<size_t>(b[1]) * 19349663u) ^ (static_cast<size_t>(b[2]) * 83492791u);
    }
  };
  std::unordered_map<glm::vec3, uint32_t, Hash> first;
  std::vector<uint32_t> welded(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) welded[i] = first.try_emplace(positions[i], static_cast<uint32_t>(i)).first->second;
  return welded;
}

struct Pieces {
  std::vector<uint32_t> parent;
  explicit Pieces(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  uint32_t Find(uint32_t t) {
    while (parent[t] != t) t = parent[t] = parent[parent[t]];
    return t;
  }
  void Join(uint32_t a, uint32_t b) { parent[Find(a)] = Find(b); }
};

// Which triangles belong to closed pieces (see SplitClosed), pieces sought within the group each
// triangle is in (`groupOf`, by triangle). `corner` numbers the corners by position; `empty`
// marks the slivers, which belong to none.
std::vector<bool> InClosedPieces(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                                 const std::vector<uint32_t>& corner, const std::vector<bool>& empty,
                                 const std::vector<uint32_t>& groupOf) {
  const size_t triangles = indices.size() / 3;
  // Each directed edge of a group with the triangle it belongs to; an edge used twice the same
  // way, or by more than one triangle the other way, is not the skin of a solid.
  struct Edge {
    uint32_t group, from, to;
    bool operator==(const Edge& o) const { return group == o.group && from == o.from && to == o.to; }
  };
  struct EdgeHash {
    size_t operator()(const Edge& e) const {
      return (static_cast<size_t>(e.group) * 2654435761u) ^ (static_cast<size_t>(e.from) * 73856093u) ^ (static_cast<size_t>(e.to) * 19349663u);
    }
  };
  std::unordered_map<Edge, uint32_t, EdgeHash> edges;
  Pieces pieces(triangles);
  std::vector<bool> leaky(triangles, false);
  auto edgeOf = [&](uint32_t t, int e, bool reversed) {
    const uint32_t a = corner[indices[3 * t + e]], b = corner[indices[3 * t + (e + 1) % 3]];
    return reversed ? Edge{groupOf[t], b, a} : Edge{groupOf[t], a, b};
  };
  for (uint32_t t = 0; t < triangles; ++t) {
    if (empty[t]) continue;
    for (int e = 0; e < 3; ++e)
      if (!edges.try_emplace(edgeOf(t, e, false), t).second) leaky[t] = true;
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    if (empty[t]) continue;
    for (int e = 0; e < 3; ++e) {
      const auto other = edges.find(edgeOf(t, e, true));
      if (other == edges.end()) {
        leaky[t] = true;  // a rim: the sheet can be seen from behind
      } else {
        pieces.Join(t, other->second);
      }
    }
  }
  // A piece is closed if none of its triangles leaks and it encloses a positive volume (its
  // faces wound outward).
  std::vector<double> volume(triangles, 0.0);
  std::vector<bool> pieceLeaks(triangles, false);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t root = pieces.Find(t);
    const glm::dvec3 a(positions[indices[3 * t]]), b(positions[indices[3 * t + 1]]), c(positions[indices[3 * t + 2]]);
    volume[root] += glm::dot(a, glm::cross(b, c));
    if (leaky[t]) pieceLeaks[root] = true;
  }
  std::vector<bool> inClosed(triangles, false);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t root = pieces.Find(t);
    inClosed[t] = !empty[t] && !pieceLeaks[root] && volume[root] > 0.0;
  }
  return inClosed;
}

}  // namespace

void SplitClosed(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices, std::vector<uint32_t>& closed,
                 std::vector<uint32_t>& open, const std::vector<uint32_t>* partOf) {
  const size_t triangles = indices.size() / 3;
  const std::vector<uint32_t> corner = WeldByPosition(positions);
  // Two corners at one place: a sliver that covers no pixel (the pole of a lathe, a rim of no
  // bevel). It is left out, rather than taken for a leak in the skin round it.
  std::vector<bool> empty(triangles, false);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t a = corner[indices[3 * t]], b = corner[indices[3 * t + 1]], c = corner[indices[3 * t + 2]];
    empty[t] = a == b || b == c || c == a;
  }
  // A solid may be one part (touching others where edges then meet more than once each way) or
  // several (a cone of banded colours, a log with its cut ends): sought both ways, a triangle of
  // either kind of solid has its back inside it.
  std::vector<bool> inClosed = InClosedPieces(positions, indices, corner, empty, std::vector<uint32_t>(triangles, 0));
  if (partOf) {
    std::vector<uint32_t> partOfTriangle(triangles);
    for (uint32_t t = 0; t < triangles; ++t) partOfTriangle[t] = (*partOf)[indices[3 * t]];
    const std::vector<bool> inClosedPart = InClosedPieces(positions, indices, corner, empty, partOfTriangle);
    for (uint32_t t = 0; t < triangles; ++t) inClosed[t] = inClosed[t] || inClosedPart[t];
  }
  closed.clear();
  open.clear();
  for (uint32_t t = 0; t < triangles; ++t) {
    if (empty[t]) continue;
    std::vector<uint32_t>& into = inClosed[t] ? closed : open;
    into.insert(into.end(), indices.begin() + 3 * t, indices.begin() + 3 * t + 3);
  }
}

}  // namespace ql::gl
