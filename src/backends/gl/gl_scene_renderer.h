#pragma once
// Draws the world: the renderers of the loaded scenes, seen by each enabled camera, lit by the
// scene's directional light with its shadow mode, under a sky and fog, tone mapped. Renderers
// that share a mesh, its level of detail and its textures go out as one instanced draw call;
// model meshes get simpler levels of detail when they are uploaded, used as they get small.
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

#include "backends/gl/gl_meshes.h"
#include "backends/gl/gl_occlusion.h"
#include "backends/gl/gl_quality.h"
#include "backends/gl/gl_shader.h"
#include "backends/gl/gl_textures.h"
#include "platform/render.h"

namespace ql::gl {

// The passes of a frame, for timing each on its own.
enum class Pass { Shadows, Solid, Sky, Transparent, Particles, Minimap, Present, Ui, Count };
inline constexpr int kPassCount = static_cast<int>(Pass::Count);

// GL time spent in each pass, when asked for: every pass is then waited for before the next
// begins, which loses the overlap of the CPU and the rasteriser. For finding what costs, not
// for measuring the frame.
struct PassClock {
  bool on = false;
  double seconds[kPassCount] = {};
  double cpuSeconds[kPassCount] = {};  // of the process: the rasteriser's threads too
  Pass into = Pass::Count;  // set: every pass counts as this one (the minimap's view)
  double since = 0.0, cpuSince = 0.0;
  void Start();
  // Waits for GL and adds the time since the last mark to `pass`.
  void Mark(Pass pass);
};

// One way of looking at the world: a camera's, or the minimap's from above.
struct View {
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::vec3 eye{0.0f};
  glm::vec4 background{0.19f, 0.30f, 0.47f, 1.0f};
  float farDistance = 1000.0f;
  bool sky = true;
  bool shadows = true;
  // Pixels across the viewport's height: what is smaller than a pixel there is not drawn.
  float heightPixels = 0.0f;  // 0: draw everything
  float minPixels = 1.0f;     // across: what is smaller is left out
};

// A camera's view: its transform (looking along +Z), field of view and clip planes.
View CameraView(const Camera& camera, float aspect, float drawDistance);

class SceneRenderer {
 public:
  explicit SceneRenderer(TextureCache& textures) : textures_(textures) {}
  ~SceneRenderer();
  bool Init();

  // Gathers this frame's renderers and the light; call once per frame before the views.
  void BeginFrame(const QualitySettings& quality);
  // Which of the gathered renderers a view draws. The minimap keeps a drawing of the world that
  // holds still: `IntoMinimapCache` draws just what has settled and makes that what the cache
  // holds; `OutsideMinimapCache` draws the rest, over it.
  enum class Pick { All, IntoMinimapCache, OutsideMinimapCache };
  // Draws one view into the bound framebuffer's current viewport; `clear` clears it first.
  void DrawView(const View& view, bool clear, Pick pick = Pick::All);
  // Whether the minimap's cached drawing still shows what it was drawn from.
  bool MinimapCacheHolds() const { return CacheHolds(kMinimapCache); }
  // What the last `OutsideMinimapCache` view drew, and how much of that had settled (it would
  // go into the cache were it drawn afresh).
  struct LiveOverCache {
    int drawn = 0;
    int settled = 0;
  };
  const LiveOverCache& liveOverMinimapCache() const { return liveOverCache_; }
  int drawCalls() const { return drawCalls_; }
  // Triangles sent this frame, every pass (shadows included).
  int64_t triangles() const { return triangles_; }
  // Items drawn this frame with the light worked out at their corners.
  int vertexLitItems() const { return vertexLitItems_; }
  // Models drawn this frame as far cards, and as far boxes.
  int farCards() const { return farCardsDrawn_; }
  int farBoxes() const { return farBoxesDrawn_; }
  void ResetCounters() {
    drawCalls_ = 0;
    triangles_ = 0;
    vertexLitItems_ = 0;
    farCardsDrawn_ = 0;
    farBoxesDrawn_ = 0;
  }
  void SetClock(PassClock* clock) { clock_ = clock; }
  // A rasteriser on the CPU starts on what it was given only once it is flushed: handing the
  // work over in parts lets it draw the first while the rest is still being sent.
  void SetHandOverInParts(bool on) { handOver_ = on; }
  // Whether camera views leave out what occluders hide (on unless turned off: to compare).
  void SetOcclusion(bool on) { occlusionOn_ = on; }
  // Whether what the quality level counts as far is lit at its corners (on unless turned off:
  // to compare).
  void SetVertexLighting(bool on) { vertexLightingOn_ = on; }
  // Whether far cards stand in for far trees and bushes, and far boxes for far buildings (on
  // unless turned off: to compare).
  void SetFarCards(bool on) { farCardsOn_ = on; }
  // How many times the shadow map's still part has been drawn afresh.
  int shadowCacheDraws() const { return shadowCacheDraws_; }

 private:
  struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 uvTransform;  // offset xy, scale zw
    glm::vec4 flags;        // w: alpha cut-off
    glm::vec4 emissive;     // rgb
  };
  static constexpr int kInstanceVectors = static_cast<int>(sizeof(Instance) / sizeof(glm::vec4));
  // How long a renderer has held still, and which cached drawings (the shadow map's, the
  // minimap's) hold it. What holds still for a while can be drawn once into a cache and left
  // there; a cache is drawn afresh once anything in it moves, changes or goes.
  struct Track {
    glm::mat4 world{1.0f};
    glm::vec4 tint{1.0f};
    const void* look = nullptr;  // the model or the built-in shape drawn
    int stillFrames = 0;
    uint64_t seenIn = 0;  // the frame it was last gathered in
    unsigned caches = 0;  // the kCache* bits of the caches that hold it
  };
  static constexpr int kSettleFrames = 60;  // still for this long: it may go into a cache
  static constexpr unsigned kShadowCache = 1, kMinimapCache = 2;
  struct Item {
    Instance instance;
    Bounds bounds;
    int mesh;
    int lod;  // in the view being drawn (its shadows too)
    GLuint texture;
    GLuint emissiveTexture;
    bool transparent;
    bool doubleSided;
    bool openHalf;    // of its mesh (see GpuMesh::openLods)
    int variant;      // of the lit program: the kCutout, kGlossy and kEmissive bits
    int viewVariant;  // the one it is drawn with in the view being drawn (see ViewVariantOf)
    float eyeDistance;  // from the view being drawn to the centre of the bounds
    bool ground;        // flat (see IsFlat): drawn after what stands on it
    int card = -1;      // the far card that may stand in for its model (-1: none)
    glm::vec4 cardAt{0.0f}, cardSize{0.0f};  // its middle and half width; half height and tint
    int box = -1;       // the far box that may stand in for its model (-1: none)
    float radiusPixels = 0.0f;  // of its bounds, in the view being drawn
    Track* track;       // of its renderer
    bool settled() const { return track->stillFrames >= kSettleFrames; }
  };
  // Lit program variants: what the draw needs of the fragment shader.
  static constexpr int kCutout = 1;       // drops nearly clear texels (others are depth tested first)
  static constexpr int kGlossy = 2;       // metal or a roughness under 1: a highlight
  static constexpr int kEmissive = 4;     // gives light of its own
  static constexpr int kHardShadows = 8;  // of the view, not the item
  static constexpr int kSoftShadows = 16;
  static constexpr int kWideSoftShadows = 32;
  static constexpr int kTextured = 64;      // a picture to sample (plain colours have none)
  static constexpr int kDoubleSided = 128;  // back faces drawn, lit from their own side
  static constexpr int kReceivesShadows = 256;  // takes the view's shadow bits when drawn
  static constexpr int kVertexLit = 512;        // lit at its corners (see ViewVariantOf)
  static constexpr int kPixelFog = 1024;        // of one lit at its corners: fogged pixel by pixel
  static constexpr int kCardTexels = 128;  // along the longer side of its pictures
  struct LitVariant {
    std::unique_ptr<Program> program;
    uint64_t viewStamp = 0;  // the view whose uniforms it holds
    bool failed = false;
  };
  struct Lod {
    GLsizei first = 0;  // in indices
    GLsizei count = 0;
  };
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::vector<Lod> lods;  // [0] is the full mesh
    // Of a mesh split into halves (see SplitClosed): the two-sided rest of each level, `lods`
    // being its closed pieces. Empty for a mesh drawn whole.
    std::vector<Lod> openLods;
    float radius = 1.0f;    // of the mesh's own box, for choosing the level of detail
    float longestEdge = 0.0f;  // of its full mesh's triangles (see FinelyMeshedGround)
  };
  struct LightSetup {
    bool present = false;
    glm::vec3 direction{0.3f, -1.0f, 0.4f};  // the way the light travels
    glm::vec3 color{1.0f};
    LightShadows shadows = LightShadows::None;
    float strength = 1.0f;
  };

  // What a model renderer draws, made once per model and choice of nodes. Opaque primitives
  // that differ only in colour and gloss are merged, placed as their parts are, into one mesh
  // per picture with the material in its vertices; the others (see-through, cut out, glowing)
  // stay one piece per primitive. All that casts a shadow is merged into one mesh for the
  // shadow map. Fewer, larger draws: each draw costs a CPU rasteriser dearly.
  struct ModelPiece {
    int mesh = 0;
    glm::mat4 placement{1.0f};  // in the renderer's frame
    GLuint texture = 0, emissiveTexture = 0;
    glm::vec4 color{1.0f};  // times the renderer's tint
    glm::vec3 emissive{0.0f};
    float alphaCutoff = 0.02f;
    bool blend = false;
    bool doubleSided = false;
    bool openHalf = false;  // draws its mesh's openLods
    int variant = 0;  // kCutout, kGlossy, kEmissive, kTextured, kDoubleSided
  };
  struct BakedModel {
    std::vector<ModelPiece> pieces;
    int shadowMesh = -1;  // none: nothing in it casts a shadow
    // Its far card (in cards_), made when a renderer that may stand it in first needs it.
    mutable int card = -1;
    mutable bool cardTried = false;
    // Its far box (in boxes_), the same way, on its walls (see WallBox).
    Bounds walls;
    float roof = 0.0f;  // its lid's height (see RoofHeight)
    mutable int box = -1;
    mutable bool boxTried = false;
  };
  // A picture of a model from its side, drawn turned about the upright to face the eye where the
  // model itself would be a few pixels across: its colours (coverage in alpha, so that mipmaps
  // do not darken the rim) and its normals (with its share of the sun, times the coverage), lit
  // as the model would be.
  struct FarCard {
    GLuint albedo = 0, normals = 0;
    glm::vec3 center{0.0f};  // of the picture, in the model's frame
    glm::vec2 half{0.0f};    // width, height
  };
  int MakeFarCard(const BakedModel& baked, const Bounds& local);
  // The far cards the view has in place of their models, drawn after the solid world.
  void DrawFarCards();
  // The box of a model's walls with a picture of the model on each face but the bottom, each drawn
  // straight on from outside (colours and normals, coverage in alpha, one layer of a texture
  // array per face), lit as the model would be. Where a building would be drawn at a coarser
  // level, ten triangles stand in for its hundreds: a rasteriser on the CPU works out every
  // corner of every instance.
  struct FarBox {
    GLuint albedo = 0, normals = 0;
    glm::vec3 min{0.0f}, size{0.0f};  // of the box, in the model's frame
    float lid = 1.0f;  // the top face's height, as a share of the box's (below 1 on a pitched roof)
  };
  static constexpr int kBoxFaces = 5;  // +z, -z, +x, -x, +y
  // As sharp as the view where a box first stands in: a model past its finest level spans at
  // most 67.5 pixels in radius at the medium quality level, 112 at the lowest (whose bias brings
  // the coarser levels nearer).
  static constexpr float kBoxTexelsPerRadius = 96.0f;
  static constexpr int kBoxTexelsAtMost = 256;
  int MakeFarBox(const BakedModel& baked, const Bounds& local);
  // The one mesh every far box is drawn with, and its vertex array with the instances'.
  void MakeBoxMesh();
  // The far boxes the view has in place of their models, drawn with the solid world.
  void DrawFarBoxes();
  // Draws the model's solid pieces, as they are placed in its frame, into the bound
  // framebuffer's two colour targets (colours and normals) through `viewProj`, after clearing.
  void DrawModelPicture(const BakedModel& baked, const glm::mat4& viewProj);
  // Binds the framebuffer far pictures are drawn into, with a depth buffer of that size, its
  // two colour targets to draw to and a viewport over them.
  void BindPictureTarget(int width, int height);
  const BakedModel& Bake(const ModelRenderer& r);
  void GatherItems();
  // The renderer's track, brought up to this frame; a cached one that moved or changed spoils
  // the caches that hold it.
  Track* TrackOf(const Renderer& r, const glm::mat4& world, const glm::vec4& tint, const void* look);
  // Drops the tracks of renderers gone since the last frame, spoiling the caches they were in.
  void ForgetGoneTracks();
  // Whether the cache `bit` still shows what it was drawn from.
  bool CacheHolds(unsigned bit) const { return (spoiledCaches_ & bit) == 0; }
  // The cache `bit` is drawn afresh from `members` (settled items): they alone are in it now.
  void FillCache(unsigned bit, const std::vector<const Item*>& members);
  void AddModelItems(const ModelRenderer& r, const Bounds& bounds);
  // The mesh slot of one primitive of a model, uploaded on first use.
  int MeshSlotOf(const std::shared_ptr<const Model>& model, int mesh, int primitive);
  int Upload(std::vector<MeshVertex> vertices, const std::vector<uint32_t>& indices, bool simplify);
  int Upload(std::vector<MeshVertex> vertices, const std::vector<std::vector<uint32_t>>& parts, bool simplify, bool splitClosed);
  void ChooseLods(const View& view);
  // Draws the occluders the view can see into `occlusion_`, nearest first.
  void DrawOccluders(const View& view, const glm::mat4& viewProj);
  int LodFor(const Item& it, float radiusPixels) const;
  // The level of detail for a size on screen, whatever the mesh has (see LodFor).
  int LevelFor(float radiusPixels) const;
  // The lit variant an item is drawn with in this view: the view's shadows if it takes them and
  // lies where the map reaches, lit at its corners if it is as far as the quality level counts
  // as far (and opaque and one-sided).
  int ViewVariantOf(const Item& it, const View& view, const glm::mat4& lightViewProj) const;
  bool FinelyMeshedGround(const Item& it, const View& view) const;
  // The live particles of every enabled emitter, as camera-facing sprites: blended ones back
  // to front, then glowing ones added on top.
  void DrawParticles(const View& view);
  void FindLight();
  void ShadowPass(const View& view, glm::mat4& lightViewProj);
  bool NothingUnder(const Bounds& slab) const;
  void DrawSky(const View& view);
  // Draws the items chosen by `pick` in groups of equal mesh and texture.
  void DrawGroups(std::vector<const Item*>& items, bool depthOnly);
  // The lit program of a variant, built on first use (null if it does not build).
  Program* LitProgram(int variant);
  // Makes the variant's program current with this view's uniforms.
  Program* UseLit(int variant);
  void SetLitUniforms(const Program& program);
  void EnsureShadowMap(int size);

  TextureCache& textures_;
  struct Sprite {
    glm::vec4 positionSize;
    glm::vec4 color;
  };
  Program depth_, sky_, particle_;
  std::map<int, LitVariant> lit_;
  // The view being drawn, as the lit programs need it.
  View litView_;
  glm::mat4 litLightViewProj_{1.0f};
  int shadowBits_ = 0;
  uint64_t viewStamp_ = 0;
  std::vector<const Item*> ordered_;
  std::vector<std::pair<size_t, size_t>> ranges_;
  GLuint particleVao_ = 0, particleBuffer_ = 0;
  std::vector<std::pair<float, Sprite>> blended_;
  std::vector<Sprite> glowing_, spriteUpload_;
  std::vector<GpuMesh> meshes_;
  std::map<std::tuple<const Model*, int, int>, int> modelMeshes_;
  std::map<std::pair<const Model*, std::string>, BakedModel> baked_;
  std::vector<std::shared_ptr<const Model>> keptModels_;  // so a cached pointer is never reused
  GLuint instanceBuffer_ = 0;
  GLuint skyVao_ = 0;
  GLuint shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 0;
  // The depth of the settled casters, drawn once with the light's projection held fixed (its
  // centre moves in coarse steps) and copied into each frame's map before the moving ones go
  // in; drawn afresh when the projection moves or what it was drawn from does.
  struct ShadowFrame {
    glm::ivec3 cell{0};  // the map's centre in steps, in the light's frame
    glm::vec3 direction{0.0f};
    float radius = 0.0f;
    int size = 0;
    bool operator==(const ShadowFrame&) const = default;
  };
  GLuint shadowCacheFbo_ = 0, shadowCacheDepth_ = 0;
  int shadowMaxSize_ = 0;  // of a texture and a renderbuffer, both
  ShadowFrame shadowCacheFrame_;
  int shadowCacheMembers_ = 0;
  int64_t shadowCacheTriangles_ = 0;
  int shadowCacheDraws_ = 0;
  QualitySettings quality_{};
  LightSetup light_;
  std::unordered_map<const Renderer*, Track> tracks_;  // element addresses stay put
  uint64_t frame_ = 0;
  unsigned spoiledCaches_ = kShadowCache | kMinimapCache;
  OcclusionBuffer occlusion_;
  struct SeenOccluder {
    float distance;  // from the eye to its box's nearest reach
    glm::mat4 world;
    const Occluder* occluder;
  };
  std::vector<SeenOccluder> occluders_;
  std::vector<Item> items_;
  std::vector<Item> casters_;  // what the shadow map is drawn from
  std::vector<const Item*> cacheMembers_;
  LiveOverCache liveOverCache_;
  std::vector<Instance> upload_;
  int drawCalls_ = 0;
  int64_t triangles_ = 0;
  int vertexLitItems_ = 0;
  int farCardsDrawn_ = 0;
  std::vector<FarCard> cards_;
  Program card_, cardBake_;
  GLuint cardVao_ = 0, cardBuffer_ = 0, cardFbo_ = 0, cardDepth_ = 0;
  std::vector<std::pair<int, Sprite>> cardsInView_;  // card, where and how large
  struct BoxInstance {
    glm::mat4 model;  // the renderer's
    glm::vec4 tint;
  };
  static constexpr GLuint kBoxInstanceVectors = sizeof(BoxInstance) / sizeof(glm::vec4);
  int farBoxesDrawn_ = 0;
  std::vector<FarBox> boxes_;
  Program box_, boxCutout_;  // up to the lid; above it, cut out
  GLuint boxVao_ = 0, boxCorners_ = 0, boxIndices_ = 0, boxBuffer_ = 0;
  std::vector<std::pair<int, BoxInstance>> boxesInView_;
  std::vector<BoxInstance> boxUpload_;
  PassClock* clock_ = nullptr;
  bool handOver_ = false;
  bool occlusionOn_ = true;
  bool vertexLightingOn_ = true;
  bool farCardsOn_ = true;
  int pendingDraws_ = 0;
  void HandOver();
  void Mark(Pass pass) {
    if (clock_ && clock_->on) clock_->Mark(pass);
  }
};

}  // namespace ql::gl
