// Reads .glb models with tinygltf into the engine's plain model data. Images stay encoded (the
// window decodes them when it uploads them), so a headless check only reads their headers.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#include <tiny_gltf.h>

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/model.h"

namespace ql {
namespace {

// An image as the file holds it: keep the bytes, learn the size from the header.
bool KeepEncodedImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
  // Only the header is parsed here, which gives the size without decoding pixels. A failure adds
  // its reason to err, and ReadGlb puts that text in its message when the load fails.
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes, size, &w, &h, &n)) {
    if (err) *err += "image " + std::to_string(index) + " is not a PNG or JPEG image (" + stbi_failure_reason() + ")";
    return false;
  }
  image->width = w;
  image->height = h;
  image->component = n;
  // Marks the data as still encoded, since the image bytes below are the file's own and not width
  // * height * component pixels.
  image->as_is = true;
  image->image.assign(bytes, bytes + size);
  return true;
}

// Converts a parsed glTF document into a Model, one kind of data at a time, stopping at the first
// error. It holds references only, so the document, the Model and the error string must outlive
// it. Images, materials, meshes and nodes keep their glTF indices in the output, so
// cross-references are copied as plain numbers; this needs a Model that starts empty, because most
// lists are appended to.
class Reader {
 public:
  Reader(const tinygltf::Model& g, Model& out, std::string& error) : g_(g), out_(out), error_(error) {}

  bool Read() {
    // The order matters: Materials checks texture sources against out_.images and may change their
    // repeat flag, and Meshes checks material numbers against out_.materials. The && chain skips
    // the later steps once one has failed.
    return Images() && Materials() && Meshes() && Nodes();
  }

 private:
  // Returns false so that a caller can record the reason and leave in one statement, as in "return
  // Fail(...)".
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  bool Images() {
    for (const tinygltf::Image& im : g_.images) {
      ModelImage mi;
      mi.name = im.name;
      // Copies the encoded bytes, because the tinygltf document is a local of ReadGlb and is gone
      // when that returns.
      mi.encoded = im.image;
      mi.width = im.width;
      mi.height = im.height;
      out_.images.push_back(std::move(mi));
    }
    return true;
  }

  // The image a texture slot shows, or -1; marks clamping samplers on the image.
  bool TextureImage(const tinygltf::TextureInfo& info, const std::string& where, int& image) {
    image = -1;
    // A negative index means the slot is unused, which is valid and leaves image at -1.
    if (info.index < 0) return true;
    if (static_cast<size_t>(info.index) >= g_.textures.size()) return Fail(where + " names texture " + std::to_string(info.index) + ", which does not exist");
    const tinygltf::Texture& t = g_.textures[static_cast<size_t>(info.index)];
    if (t.source < 0 || static_cast<size_t>(t.source) >= out_.images.size())
      return Fail(where + ": texture " + std::to_string(info.index) + " has no image");
    // A material refers to a texture, and the texture names an image and perhaps a sampler; only
    // the image number is kept, so the sampler's wrapping has to travel on the image.
    image = t.source;
    if (t.sampler >= 0 && static_cast<size_t>(t.sampler) < g_.samplers.size()) {
      // Only clamping on both axes clears repeat. The flag is held per image, so materials that
      // share an image share its wrapping as well.
      const tinygltf::Sampler& s = g_.samplers[static_cast<size_t>(t.sampler)];
      if (s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE && s.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE)
        out_.images[static_cast<size_t>(image)].repeat = false;
    }
    return true;
  }

  bool Materials() {
    for (size_t i = 0; i < g_.materials.size(); ++i) {
      const tinygltf::Material& m = g_.materials[i];
      const std::string where = "material '" + m.name + "'";
      ModelMaterial mm;
      mm.name = m.name;
      const auto& pbr = m.pbrMetallicRoughness;
      // Factors of an unexpected length are ignored, leaving the default of ModelMaterial in
      // place.
      if (pbr.baseColorFactor.size() == 4)
        mm.baseColor = glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2], pbr.baseColorFactor[3]);
      mm.metallic = static_cast<float>(pbr.metallicFactor);
      mm.roughness = static_cast<float>(pbr.roughnessFactor);
      // The colour has to be set before the strength below multiplies it: (1, 0.5, 0) with
      // strength 4 becomes (4, 2, 0).
      if (m.emissiveFactor.size() == 3) mm.emissive = glm::vec3(m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2]);
      // Blender writes emission stronger than 1 as this extension.
      if (auto it = m.extensions.find("KHR_materials_emissive_strength"); it != m.extensions.end())
        if (it->second.Has("emissiveStrength")) mm.emissive *= static_cast<float>(it->second.Get("emissiveStrength").GetNumberAsDouble());
      if (!TextureImage(pbr.baseColorTexture, where, mm.baseColorTexture)) return false;
      if (!TextureImage(m.emissiveTexture, where, mm.emissiveTexture)) return false;
      // Any mode other than BLEND or MASK, including an empty one, is treated as opaque.
      mm.alpha = m.alphaMode == "BLEND" ? ModelAlpha::Blend : m.alphaMode == "MASK" ? ModelAlpha::Mask : ModelAlpha::Opaque;
      mm.alphaCutoff = static_cast<float>(m.alphaCutoff);
      mm.doubleSided = m.doubleSided;
      out_.materials.push_back(std::move(mm));
    }
    return true;
  }

  // Calls `each(i, values)` for every element of an accessor, its components converted to
  // floats (normalised integers to 0..1); checks every byte it reads lies in the buffer.
  bool ReadAccessor(int index, const std::string& what, int wantComponents, size_t& count,
                    const std::function<void(size_t, const float*)>& each) {
    // The checks follow the chain from accessor to buffer view to buffer, testing each index
    // before it is used. No callback runs until all of them have passed. A wantComponents of 0 or
    // less would accept any element type.
    if (index < 0 || static_cast<size_t>(index) >= g_.accessors.size()) return Fail(what + ": no accessor " + std::to_string(index));
    const tinygltf::Accessor& a = g_.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) return Fail(what + ": sparse accessors are not supported");
    const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (comps <= 0 || csize <= 0 || (wantComponents > 0 && comps != wantComponents))
      return Fail(what + ": accessor " + std::to_string(index) + " has the wrong type");
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= g_.bufferViews.size())
      return Fail(what + ": accessor " + std::to_string(index) + " has no buffer view");
    const tinygltf::BufferView& v = g_.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= g_.buffers.size()) return Fail(what + ": a buffer view names no buffer");
    const std::vector<unsigned char>& data = g_.buffers[static_cast<size_t>(v.buffer)].data;
    // The stride is the distance between the starts of two elements. It equals the element size
    // for packed data and is larger when attributes are interleaved.
    const int stride = a.ByteStride(v);
    if (stride <= 0) return Fail(what + ": accessor " + std::to_string(index) + " has a bad stride");
    const size_t elementSize = static_cast<size_t>(comps) * static_cast<size_t>(csize);
    const size_t start = v.byteOffset + a.byteOffset;
    if (a.count > 0) {
      // The last element needs only its own bytes, not a full stride. Ten 12-byte positions at
      // stride 32 end 9 * 32 + 12 = 300 bytes after the start, not 320. The end is tested against
      // the view's length and also against the buffer's real size. An empty accessor skips this,
      // since count - 1 would wrap around.
      const size_t last = start + (a.count - 1) * static_cast<size_t>(stride) + elementSize;
      if (a.byteOffset + (a.count - 1) * static_cast<size_t>(stride) + elementSize > v.byteLength || last > data.size())
        return Fail(what + ": accessor " + std::to_string(index) + " reaches past the end of its buffer");
    }
    count = a.count;
    // Room for the largest element type, a 4x4 matrix.
    float values[16];
    for (size_t i = 0; i < a.count; ++i) {
      const unsigned char* p = data.data() + start + i * static_cast<size_t>(stride);
      for (int c = 0; c < comps; ++c) {
        const unsigned char* q = p + static_cast<size_t>(c) * static_cast<size_t>(csize);
        float f = 0.0f;
        switch (a.componentType) {
          // Multi-byte components are copied with memcpy because the address need not be aligned
          // for their type.
          case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, q, 4); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = a.normalized ? *q / 255.0f : *q; break;
          case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const auto s = static_cast<signed char>(*q);
            // Signed integers map to -1..1. The lowest value would fall just outside, as -128 /
            // 127 is about -1.008, so it is clamped.
            f = a.normalized ? std::max(s / 127.0f, -1.0f) : s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, q, 2);
            f = a.normalized ? s / 65535.0f : s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t s;
            std::memcpy(&s, q, 2);
            f = a.normalized ? std::max(s / 32767.0f, -1.0f) : s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t s;
            std::memcpy(&s, q, 4);
            // A float represents integers exactly only up to 2^24, so 16777217 would arrive as
            // 16777216. Indices avoids this path for that reason.
            f = static_cast<float>(s);
            break;
          }
          default: return Fail(what + ": accessor " + std::to_string(index) + " has an unknown component type");
        }
        values[c] = f;
      }
      // The values array is reused for the next element, so a callback must copy what it wants to
      // keep.
      each(i, values);
    }
    return true;
  }

  // Reads an index list. 8-bit and 16-bit indices go through ReadAccessor, since a float holds
  // them exactly, and 32-bit ones are copied as they are. A bad accessor number leaves the pointer
  // null and falls through to ReadAccessor, which reports it.
  bool Indices(int accessor, const std::string& what, std::vector<uint32_t>& out) {
    const tinygltf::Accessor* a = accessor >= 0 && static_cast<size_t>(accessor) < g_.accessors.size()
                                      ? &g_.accessors[static_cast<size_t>(accessor)]
                                      : nullptr;
    if (a && a->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      // Floats cannot hold every 32-bit index; read these directly.
      size_t count = 0;
      // Runs with an empty callback just for its checks and the count. The unchecked lookups and
      // copies that follow rely on it having succeeded.
      if (!ReadAccessor(accessor, what, 1, count, [](size_t, const float*) {})) return false;
      const tinygltf::BufferView& v = g_.bufferViews[static_cast<size_t>(a->bufferView)];
      const auto& data = g_.buffers[static_cast<size_t>(v.buffer)].data;
      const int stride = a->ByteStride(v);
      out.resize(count);
      for (size_t i = 0; i < count; ++i)
        std::memcpy(&out[i], data.data() + v.byteOffset + a->byteOffset + i * static_cast<size_t>(stride), 4);
      return true;
    }
    size_t count = 0;
    return ReadAccessor(accessor, what, 1, count, [&](size_t i, const float* f) {
      if (out.size() <= i) out.resize(i + 1);
      out[i] = static_cast<uint32_t>(f[0]);
    });
  }

  // Builds one triangle list. Positions come first because their count fixes the number of
  // vertices that every other attribute must match and every index must stay below.
  bool Primitive(const tinygltf::Primitive& p, const std::string& what, ModelPrimitive& out) {
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) return Fail(what + " has no POSITION attribute");
    size_t n = 0;
    if (!ReadAccessor(pos->second, what + " POSITION", 3, n, [&](size_t i, const float* f) {
          if (out.vertices.size() <= i) out.vertices.resize(i + 1);
          out.vertices[i].position = {f[0], f[1], f[2]};
        }))
      return false;
    // The callback grows the list as elements arrive; this sets the exact size, which also covers
    // an accessor with no elements.
    out.vertices.resize(n);
    // Reads an optional attribute into the vertices that already exist. A missing one counts as
    // success and leaves the vertex defaults. Surplus values are dropped while reading, so nothing
    // is written past the end, and the count comparison then rejects the primitive.
    auto attribute = [&](const char* name, int comps, auto&& set) {
      auto it = p.attributes.find(name);
      if (it == p.attributes.end()) return true;
      size_t m = 0;
      if (!ReadAccessor(it->second, what + " " + name, comps, m, [&](size_t i, const float* f) {
            if (i < out.vertices.size()) set(out.vertices[i], f);
          }))
        return false;
      if (m != n) return Fail(what + ": " + name + " has " + std::to_string(m) + " values for " + std::to_string(n) + " vertices");
      return true;
    };
    const bool hasNormals = p.attributes.count("NORMAL") > 0;
    if (!attribute("NORMAL", 3, [](ModelVertex& v, const float* f) { v.normal = {f[0], f[1], f[2]}; })) return false;
    if (!attribute("TEXCOORD_0", 2, [](ModelVertex& v, const float* f) { v.uv = {f[0], f[1]}; })) return false;
    if (auto it = p.attributes.find("COLOR_0"); it != p.attributes.end()) {
      // Colours may be RGB or RGBA, so the component count is looked up first and passed on as the
      // expected one; RGB gets an alpha of 1.
      const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(g_.accessors.at(static_cast<size_t>(it->second)).type));
      if (comps != 3 && comps != 4) return Fail(what + ": COLOR_0 must have 3 or 4 components");
      if (!attribute("COLOR_0", comps, [comps](ModelVertex& v, const float* f) { v.color = {f[0], f[1], f[2], comps == 4 ? f[3] : 1.0f}; }))
        return false;
    }
    if (p.indices >= 0) {
      if (!Indices(p.indices, what + " indices", out.indices)) return false;
    } else {
      // Without an index list the vertices are taken in order, three per triangle, so later code
      // can always rely on indices.
      out.indices.resize(n);
      for (size_t i = 0; i < n; ++i) out.indices[i] = static_cast<uint32_t>(i);
    }
    if (out.indices.size() % 3) return Fail(what + ": the triangle list has " + std::to_string(out.indices.size()) + " indices, not a multiple of 3");
    // Must come before FlatNormals, which uses the indices to look up vertices without checking
    // them.
    for (uint32_t i : out.indices)
      if (i >= n) return Fail(what + ": index " + std::to_string(i) + " is past its " + std::to_string(n) + " vertices");
    if (!hasNormals) FlatNormals(out);
    // Done after flattening, so for a mesh without normals the bounds cover just the vertices its
    // triangles use.
    for (const ModelVertex& v : out.vertices) out.bounds.Add(v.position);
    // A negative number means no material and is passed on unchanged.
    if (p.material >= static_cast<int>(out_.materials.size())) return Fail(what + " names material " + std::to_string(p.material) + ", which does not exist");
    out.material = p.material;
    return true;
  }

  // A mesh without normals is shaded flat: each triangle gets its own corners.
  static void FlatNormals(ModelPrimitive& p) {
    std::vector<ModelVertex> flat;
    flat.reserve(p.indices.size());
    for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
      // The corners are copied, so vertices shared by several triangles can carry a different
      // normal in each. A quad of 4 vertices and 6 indices becomes 6 vertices with indices 0 to 5.
      ModelVertex a = p.vertices[p.indices[i]], b = p.vertices[p.indices[i + 1]], c = p.vertices[p.indices[i + 2]];
      glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      // A triangle without area has a zero cross product, and normalising that would divide by
      // zero, so it gets an upward normal.
      n = glm::dot(n, n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
      a.normal = b.normal = c.normal = n;
      flat.insert(flat.end(), {a, b, c});
    }
    p.vertices = std::move(flat);
    p.indices.resize(p.vertices.size());
    for (size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = static_cast<uint32_t>(i);
  }

  bool Meshes() {
    for (size_t m = 0; m < g_.meshes.size(); ++m) {
      const tinygltf::Mesh& mesh = g_.meshes[m];
      ModelMesh mm;
      mm.name = mesh.name;
      // k counts skipped primitives too, so the number in an error message matches the file.
      for (size_t k = 0; k < mesh.primitives.size(); ++k) {
        const tinygltf::Primitive& p = mesh.primitives[k];
        // Loose edges and points (Blender exports them) have no surface to draw.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
        ModelPrimitive prim;
        if (!Primitive(p, "mesh '" + mesh.name + "' primitive " + std::to_string(k), prim)) return false;
        mm.primitives.push_back(std::move(prim));
      }
      // Added even when no primitive was kept, because nodes refer to meshes by their position in
      // this list.
      out_.meshes.push_back(std::move(mm));
    }
    return true;
  }

  // Copies the node hierarchy, links parents and children, and picks the roots. The links must
  // form a forest: each node has at most one parent and no node is its own ancestor, so a walk
  // down from the roots ends.
  bool Nodes() {
    const size_t count = g_.nodes.size();
    // All nodes are created up front, since a child may come later in the file than its parent and
    // has its parent field set from there. It also keeps the node reference below valid throughout
    // the loop.
    out_.nodes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const tinygltf::Node& n = g_.nodes[i];
      ModelNode& node = out_.nodes[i];
      node.name = n.name;
      // A negative mesh number marks a node that draws nothing.
      if (n.mesh >= static_cast<int>(g_.meshes.size())) return Fail("node '" + n.name + "' names mesh " + std::to_string(n.mesh) + ", which does not exist");
      node.mesh = n.mesh;
      // A node may give its transform as a matrix or as separate parts. The matrix is stored
      // column by column, as glm does, so element 13 is column 3, row 1: the y translation.
      if (n.matrix.size() == 16) {
        glm::mat4 m;
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(n.matrix[static_cast<size_t>(c * 4 + r)]);
        // Split into translation, rotation and scale so node transforms are uniform.
        node.translation = glm::vec3(m[3]);
        node.scale = {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
        // Dividing each column by its length leaves the rotation. The tiny lower limit avoids
        // dividing by zero when an axis is scaled to nothing.
        glm::mat3 r(glm::vec3(m[0]) / std::max(node.scale.x, 1e-12f), glm::vec3(m[1]) / std::max(node.scale.y, 1e-12f),
                    glm::vec3(m[2]) / std::max(node.scale.z, 1e-12f));
        node.rotation = glm::quat_cast(r);
      } else {
        // Parts that are absent keep the defaults of ModelNode.
        if (n.translation.size() == 3) node.translation = glm::vec3(n.translation[0], n.translation[1], n.translation[2]);
        // glTF stores a quaternion as x, y, z, w while glm's constructor takes w first, hence
        // element 3 in front. Normalising removes rounding left over from the file.
        if (n.rotation.size() == 4)
          node.rotation = glm::normalize(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                                   static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
        if (n.scale.size() == 3) node.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
      }
      for (int c : n.children) {
        if (c < 0 || static_cast<size_t>(c) >= count) return Fail("node '" + n.name + "' has child " + std::to_string(c) + ", which does not exist");
        // A parent that is already set means another node, or this one through a repeated entry,
        // has claimed the child. A node listing itself is refused here too.
        if (out_.nodes[static_cast<size_t>(c)].parent >= 0 || static_cast<size_t>(c) == i)
          return Fail("node " + std::to_string(c) + " has more than one parent");
        out_.nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
        node.children.push_back(c);
      }
    }
    // A loop of parents would have no root above it.
    for (size_t i = 0; i < count; ++i) {
      int p = static_cast<int>(i);
      // A chain without a loop visits at most count nodes before reaching -1, so more steps than
      // that prove a loop. With two nodes that are each other's parent, the walk is stopped when
      // steps reaches 3.
      for (size_t steps = 0; p >= 0; ++steps) {
        if (steps > count) return Fail("node '" + out_.nodes[i].name + "' is its own ancestor");
        p = out_.nodes[static_cast<size_t>(p)].parent;
      }
    }
    // When the file names no default scene, the first one is used.
    const int sceneIndex = g_.defaultScene >= 0 ? g_.defaultScene : 0;
    if (static_cast<size_t>(sceneIndex) < g_.scenes.size()) {
      for (int r : g_.scenes[static_cast<size_t>(sceneIndex)].nodes) {
        if (r < 0 || static_cast<size_t>(r) >= count) return Fail("the scene names node " + std::to_string(r) + ", which does not exist");
        // A node listed by the scene that also has a parent is left out, as it is already reached
        // through that parent.
        if (out_.nodes[static_cast<size_t>(r)].parent < 0) out_.roots.push_back(r);
      }
    } else {
      // With no usable scene, every node without a parent becomes a root.
      for (size_t i = 0; i < count; ++i)
        if (out_.nodes[i].parent < 0) out_.roots.push_back(static_cast<int>(i));
    }
    return true;
  }

  const tinygltf::Model& g_;
  Model& out_;
  std::string& error_;
};

// Makes a loader message fit on one log line. Trailing line breaks go first so they do not turn
// into semicolons: "a\nb\n" becomes "a;b".
std::string OneLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ';';
  return s;
}

// Loads the file with tinygltf, then lets Reader convert it. On failure error holds the reason,
// and out may already be partly filled, so its contents should not be used.
bool ReadGlb(const std::string& file, Model& out, std::string& error) {
  tinygltf::TinyGLTF loader;
  // Must be set before loading, since tinygltf's own stb_image loader is compiled out at the top.
  loader.SetImageLoader(&KeepEncodedImage, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  bool ok = false;
  try {
    ok = loader.LoadBinaryFromFile(&g, &err, &warn, file);
  } catch (const std::exception& e) {
    // An exception leaves ok false, so it is reported in the same way as an ordinary load error.
    err = e.what();
  }
  if (!ok) {
    error = "not a readable glTF binary (" + (err.empty() ? std::string("unknown reason") : OneLine(err)) + ")";
    return false;
  }
  // Only extensions the file marks as required stop the load; optional ones do not. The emissive
  // strength is the one that Materials handles.
  for (const std::string& ext : g.extensionsRequired)
    if (ext != "KHR_materials_emissive_strength") {
      error = "needs the glTF extension " + ext + ", which is not supported";
      return false;
    }
  return Reader(g, out, error).Read();
}

// Registers the reader as a side effect of initialising this constant, during static
// initialisation, so no other code has to call in here. The order relative to statics in other
// source files is not fixed, so the initialiser should not depend on them.
[[maybe_unused]] const bool installed = [] {
  models::InstallReader(&ReadGlb);
  return true;
}();

}  // namespace
}  // namespace ql
