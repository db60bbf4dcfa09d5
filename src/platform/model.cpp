/*
 * Answers questions about a loaded model's node tree: where nodes sit, which meshes a subtree
 * draws, and the box and triangles it covers. Parts does the walking, and Bounds and Triangles
 * build on its list, so they agree on placement and on which nodes count. Triangles keeps its
 * result per node name, while the others work afresh on each call.
 */
#include "platform/model.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace ql {

void ModelBounds::Add(const glm::vec3& p) {
  // The first point replaces the zero defaults, which would otherwise pull the origin into the
  // box.
  if (empty) {
    min = max = p;
    empty = false;
    return;
  }
  min = glm::min(min, p);
  max = glm::max(max, p);
}

glm::mat4 ModelNode::localMatrix() const {
  // Applied right to left: scale, then rotation, then translation.
  return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

int Model::FindNode(std::string_view name) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

glm::mat4 Model::NodeToModel(int node) const {
  glm::mat4 m(1.0f);
  // Parents were checked to form a tree when the file was read; the bound guards a bad one.
  for (size_t guard = 0; node >= 0 && static_cast<size_t>(node) < nodes.size() && guard <= nodes.size(); ++guard) {
    // Each parent goes on the left, as it acts after its child. A node of -1 skips the loop and
    // gives the identity.
    m = nodes[static_cast<size_t>(node)].localMatrix() * m;
    node = nodes[static_cast<size_t>(node)].parent;
  }
  return m;
}

std::vector<ModelPart> Model::Parts(std::string_view node, const std::vector<std::string>& hidden) const {
  std::vector<ModelPart> parts;
  // Matches by name, so every node sharing a hidden name goes, even the starting one.
  auto isHidden = [&](int n) {
    return std::find(hidden.begin(), hidden.end(), nodes[static_cast<size_t>(n)].name) != hidden.end();
  };
  // Depth first with an explicit stack; a node reached twice (a bad file) is not walked again.
  std::vector<std::pair<int, glm::mat4>> stack;
  std::vector<char> seen(nodes.size(), 0);
  if (node.empty()) {
    // Pushed in reverse so that they pop in their stored order; the children below are treated the
    // same way.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      stack.emplace_back(*it, nodes[static_cast<size_t>(*it)].localMatrix());
  } else {
    const int start = FindNode(node);
    if (start < 0) return parts;
    stack.emplace_back(start, glm::mat4(1.0f));
  }
  while (!stack.empty()) {
    auto [n, m] = stack.back();
    stack.pop_back();
    // A hidden node's children are never pushed, which is how its whole subtree disappears.
    if (seen[static_cast<size_t>(n)] || isHidden(n)) continue;
    seen[static_cast<size_t>(n)] = 1;
    const ModelNode& nd = nodes[static_cast<size_t>(n)];
    if (nd.mesh >= 0) parts.push_back({n, nd.mesh, m});
    for (auto it = nd.children.rbegin(); it != nd.children.rend(); ++it)
      stack.emplace_back(*it, m * nodes[static_cast<size_t>(*it)].localMatrix());
  }
  return parts;
}

ModelBounds Model::Bounds(std::string_view node, const std::vector<std::string>& hidden) const {
  ModelBounds b;
  for (const ModelPart& p : Parts(node, hidden))
    for (const ModelPrimitive& prim : meshes[static_cast<size_t>(p.mesh)].primitives) {
      // An empty box still holds zeros, and its corners would wrongly add the part's origin.
      if (prim.bounds.empty) continue;
      for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: 5 is max x, min y, max z. Boxing turned corners can
        // exceed the mesh itself: a box 2 wide turned 45 degrees about y spans 2.83.
        const glm::vec3 c{(i & 1) ? prim.bounds.max.x : prim.bounds.min.x, (i & 2) ? prim.bounds.max.y : prim.bounds.min.y,
                          (i & 4) ? prim.bounds.max.z : prim.bounds.min.z};
        b.Add(glm::vec3(p.matrix * glm::vec4(c, 1.0f)));
      }
    }
  return b;
}

const ModelTriangles& Model::Triangles(std::string_view node) const {
  // A cached result is not rebuilt if the nodes or meshes change later. The unique_ptr keeps
  // returned references valid as the map grows.
  if (auto it = triangles_.find(node); it != triangles_.end()) return *it->second;
  auto out = std::make_unique<ModelTriangles>();
  for (const ModelPart& p : Parts(node)) {
    for (const ModelPrimitive& prim : meshes[static_cast<size_t>(p.mesh)].primitives) {
      // Indices count from their own primitive's first vertex, so they are shifted: after 4
      // earlier vertices, index 2 becomes 6.
      const int base = static_cast<int>(out->vertices.size());
      for (const ModelVertex& v : prim.vertices) out->vertices.emplace_back(p.matrix * glm::vec4(v.position, 1.0f));
      for (uint32_t i : prim.indices) out->triangles.push_back(base + static_cast<int>(i));
    }
  }
  return *triangles_.emplace(std::string(node), std::move(out)).first->second;
}

namespace models {

std::string CheckNodeNames(const Model* model, const std::string& node, const std::vector<std::string>& hidden) {
  if (!model) return {};
  std::string missing;
  auto check = [&](const std::string& name, const char* field) {
    if (model->FindNode(name) < 0) missing += std::string(missing.empty() ? "" : "; ") + field + " '" + name + "' is no node of '" + model->path + "'";
  };
  if (!node.empty()) check(node, "node");
  for (const std::string& h : hidden) check(h, "hideNodes");
  if (missing.empty()) return {};
  // The model's real names are listed only once something is missing, so the message shows what
  // could have been written.
  std::string names;
  for (const ModelNode& n : model->nodes) names += (names.empty() ? "" : ", ") + n.name;
  return missing + " (its nodes: " + names + ")";
}

namespace {
Reader& Installed() {
  // A function-local static is ready even if a reader installs itself during static
  // initialisation; until then reader() returns null.
  static Reader r = nullptr;
  return r;
}
}  // namespace
void InstallReader(Reader r) { Installed() = r; }
Reader reader() { return Installed(); }
}  // namespace models

}  // namespace ql
