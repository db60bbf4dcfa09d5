#pragma once
// A model file (glTF 2.0 binary, .glb) as plain data: its node tree, meshes, materials and the
// images they use. Loaded once per asset path and shared; headless runs get the same data, so
// bounds, colliders and `quadline check` see what the window draws.
//
// Conventions: metres, +Y up; vehicles face +Z (Blender's -Y forward arrives as +Z).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/assets.h"

namespace ql {

struct ModelBounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  bool empty = true;
  void Add(const glm::vec3& p);
};

struct ModelVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};  // the file's vertex colour, white when it has none
};

enum class ModelAlpha { Opaque, Mask, Blend };

struct ModelMaterial {
  std::string name;
  glm::vec4 baseColor{1.0f};
  int baseColorTexture = -1;  // index into Model::images, -1: none
  float metallic = 1.0f;
  float roughness = 1.0f;
  glm::vec3 emissive{0.0f};
  int emissiveTexture = -1;
  ModelAlpha alpha = ModelAlpha::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
};

// An image as stored in the file (PNG or JPEG bytes); the window decodes it when it first draws it.
struct ModelImage {
  std::string name;
  std::vector<unsigned char> encoded;
  int width = 0;
  int height = 0;
  bool repeat = true;  // the sampler wraps rather than clamps
};

struct ModelPrimitive {
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  int material = -1;              // -1: the default white material
  ModelBounds bounds;
};

struct ModelMesh {
  std::string name;
  std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
  std::string name;
  int parent = -1;
  std::vector<int> children;
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  int mesh = -1;
  glm::mat4 localMatrix() const;
};

// One mesh drawn at one place of a node subtree (see Model::Parts).
struct ModelPart {
  int node = -1;
  int mesh = -1;
  glm::mat4 matrix{1.0f};  // from the mesh's node to the subtree's origin
};

// Triangles of a subtree for physics, in the subtree's frame.
struct ModelTriangles {
  std::vector<glm::vec3> vertices;
  std::vector<int> triangles;
};

struct Model final : Asset {
  static constexpr AssetKind kKind = AssetKind::Model;

  std::vector<ModelNode> nodes;
  std::vector<int> roots;  // the scene's top nodes
  std::vector<ModelMesh> meshes;
  std::vector<ModelMaterial> materials;
  std::vector<ModelImage> images;

  // The first node of that name, or -1.
  int FindNode(std::string_view name) const;
  // The meshes to draw for `node` ("" = the whole model) with its subtree, leaving out the
  // subtrees of `hidden` node names. The named node's own transform is dropped: its origin is
  // the frame the parts are placed in. Unknown node names give nothing.
  std::vector<ModelPart> Parts(std::string_view node, const std::vector<std::string>& hidden = {}) const;
  // The box those parts fill (empty when there are none).
  ModelBounds Bounds(std::string_view node, const std::vector<std::string>& hidden = {}) const;
  // Where a node sits relative to the model's origin (its transform and all its parents').
  glm::mat4 NodeToModel(int node) const;
  // The triangles of `node`'s subtree (whole model for ""), built once and kept.
  const ModelTriangles& Triangles(std::string_view node) const;

 private:
  mutable std::map<std::string, std::unique_ptr<ModelTriangles>, std::less<>> triangles_;
};

namespace models {
// What is wrong with naming `node` (and `hidden`) in `model`: names the model lacks. Empty when
// all is well or there is no model.
std::string CheckNodeNames(const Model* model, const std::string& node, const std::vector<std::string>& hidden);
// Reads a model file into plain data; false with the reason when the file is not a usable
// model. `assetPath` names it in messages.
using Reader = bool (*)(const std::string& file, Model& out, std::string& error);
// The glTF reader lives with the back ends; it installs itself when linked in.
void InstallReader(Reader reader);
Reader reader();
}  // namespace models

}  // namespace ql
