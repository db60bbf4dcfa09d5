// The models the game ships (assets/models, written by art/build_all.sh): every file loads, has
// the nodes its prefabs draw, the size those prefabs are laid out for, and the materials it
// needs; the wheels sit where the prefabs' wheel colliders and tyre objects put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/gl/gl_meshes.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/model.h"

namespace {

using ql::Model;
using ql::ModelBounds;

const std::vector<std::string> kVehicleNodes = {"Body", "Handlebar", "Grip_L", "Grip_R", "Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
const std::vector<std::string> kCarNodes = {"Body", "Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
const std::vector<std::string> kFigureNodes = {
    "Pelvis", "Torso", "Head", "UpperArm_L", "LowerArm_L", "Hand_L", "UpperArm_R", "LowerArm_R", "Hand_R",
    "Thigh_L", "Shin_L", "Foot_L", "Thigh_R", "Shin_R", "Foot_R"};

enum class Kind { Vehicle, Car, Figure, Prop };

struct Expect {
  Kind kind;
  std::vector<std::string> nodes;
  glm::vec3 minSize, maxSize;  // of the whole model
  size_t minMaterials;
  bool textured = false;  // some material has a base colour texture (the tyre tread)
  bool glows = false;     // some material is emissive (lamps, beacons, pick-up shine)
};

// Sizes: a quad about 1.2 x 1.0 x 2.0 plus its wheels and bars; a traffic car inside the
// prefab's 1.9 x 1.5 x 4.3 box but for its door mirrors (the van taller); a figure about 1.6-1.8 m standing; the
// pick-ups as their prefabs' triggers and old shapes had them.
const std::map<std::string, Expect>& Table() {
  static const std::map<std::string, Expect> table = [] {
    std::map<std::string, Expect> t;
    const Expect quad{Kind::Vehicle, kVehicleNodes, {1.2f, 1.0f, 1.9f}, {1.6f, 2.0f, 3.6f}, 6, true, true};
    for (const char* name : {"quad_bike", "vehicle_2", "vehicle_3", "vehicle_4", "vehicle_5", "vehicle_6"})
      t[std::string("models/") + name + ".glb"] = quad;
    const Expect car{Kind::Car, kCarNodes, {1.7f, 1.3f, 3.7f}, {2.1f, 1.7f, 4.5f}, 6, true, true};
    t["models/car_hatchback.glb"] = car;
    t["models/car_saloon.glb"] = car;
    t["models/car_police.glb"] = car;
    t["models/car_van.glb"] = {Kind::Car, kCarNodes, {1.7f, 1.8f, 4.0f}, {2.1f, 2.2f, 4.5f}, 6, true, true};
    const Expect figure{Kind::Figure, kFigureNodes, {0.4f, 1.5f, 0.2f}, {0.8f, 1.9f, 0.5f}, 5};
    for (const char* name : {"rider", "passenger_1", "passenger_2", "passenger_3", "passenger_4"})
      t[std::string("models/") + name + ".glb"] = figure;
    t["models/coin.glb"] = {Kind::Prop, {"Coin"}, {0.95f, 0.95f, 0.1f}, {1.05f, 1.05f, 0.2f}, 1, false, true};
    t["models/ring.glb"] = {Kind::Prop, {"Ring"}, {3.9f, 3.9f, 0.3f}, {4.1f, 4.1f, 0.5f}, 2, false, true};
    t["models/repair_crate.glb"] = {Kind::Prop, {"Crate"}, {0.6f, 0.6f, 0.6f}, {0.75f, 0.75f, 0.75f}, 3, false, true};
    t["models/extra_time.glb"] = {Kind::Prop, {"Clock"}, {0.6f, 0.9f, 0.1f}, {1.0f, 1.3f, 0.3f}, 4, false, true};
    t["models/parking_bay.glb"] = {Kind::Prop, {"Bay"}, {6.5f, 0.0f, 6.5f}, {7.2f, 0.1f, 7.2f}, 1};
    t["models/finish_arch.glb"] = {Kind::Prop, {"Arch"}, {12.5f, 5.5f, 3.0f}, {14.5f, 7.0f, 3.8f}, 3, false, true};
    // posts 12.4 m apart across the 11 m checkpoint zone, reaching 1.5 m into the ground
    t["models/checkpoint_gate.glb"] = {Kind::Prop, {"Gate"}, {12.8f, 6.8f, 0.4f}, {13.4f, 7.4f, 0.8f}, 4, false, true};
    // The world kit fills the footprints scripts/worlds/kit.py lays the worlds out with (the
    // parked car is a traffic car); the kickers' slopes are their colliders, so they match exactly.
    struct KitModel {
      const char* name;
      const char* node;
      glm::vec3 footprint;
      size_t minMaterials;
      bool glows;
      float slack;  // how much smaller than the footprint a model may be, as a fraction
    };
    const KitModel kit[] = {
        {"office_tall", "Building", {22, 42, 22}, 4, false, 0.05f}, {"office_mid", "Building", {24, 24, 20}, 4, false, 0.05f},
        {"flats", "Building", {30, 16, 14}, 4, false, 0.05f},       {"tower", "Building", {18, 54, 18}, 4, false, 0.05f},
        {"shop", "Building", {20, 6, 14}, 4, true, 0.05f},          {"house", "Building", {11, 8, 10}, 4, false, 0.05f},
        {"terrace", "Building", {24, 8, 9}, 4, false, 0.05f},       {"warehouse", "Building", {36, 10, 24}, 4, false, 0.05f},
        {"street_lamp", "Lamp", {0.4f, 7, 2}, 2, true, 0.2f},       {"traffic_light", "Light", {0.4f, 4.5f, 0.6f}, 4, true, 0.2f},
        {"tree", "Tree", {4, 8, 4}, 2, false, 0.05f},               {"birch", "Tree", {3, 9, 3}, 3, false, 0.05f},
        {"pine", "Tree", {4, 10, 4}, 2, false, 0.05f},              {"bush", "Bush", {1.8f, 1.2f, 1.8f}, 1, false, 0.05f},
        {"bench", "Bench", {2, 0.9f, 0.7f}, 2, false, 0.15f},       {"bin", "Bin", {0.62f, 1.1f, 0.62f}, 2, false, 0.1f},
        {"bollard", "Bollard", {0.3f, 1, 0.3f}, 2, true, 0.1f},     {"wall", "Wall", {10, 3, 1}, 2, false, 0.05f},
        {"fence", "Fence", {10, 1.6f, 0.3f}, 1, false, 0.15f},       {"cone", "Cone", {0.4f, 0.7f, 0.4f}, 2, true, 0.05f},
        {"barrier", "Barrier", {3, 1, 0.5f}, 2, true, 0.05f},       {"signpost", "Sign", {1.2f, 2.6f, 0.2f}, 2, true, 0.2f},
        {"rock", "Rock", {3, 1.8f, 2.6f}, 1, false, 0.05f},         {"log", "Log", {5, 0.7f, 0.7f}, 2, false, 0.05f},
        {"hay_bale", "Bale", {1.6f, 1.2f, 1.2f}, 2, false, 0.05f},  {"kicker", "Kicker", {6, 1.8f, 6}, 2, true, 0.01f},
        {"kicker_steep", "Kicker", {4, 2.4f, 4.5f}, 2, true, 0.01f}, {"platform", "Platform", {14, 3, 14}, 3, false, 0.05f},
        // the ridden pieces sit on colliders the world builds on the same curves, so their
        // lengths and widths are exact; the ditch's lava glows
        {"quarter_pipe", "QuarterPipe", {14.9f, 5.27f, 5.45f}, 4, false, 0.01f},
        {"loop", "Loop", {12.7f, 13.46f, 18}, 5, true, 0.01f},
        {"lava_ditch", "Ditch", {34, 1.4f, 8}, 4, true, 0.01f},
        {"bank", "Bank", {50.64f, 4.86f, 25.32f}, 5, true, 0.01f},
    };
    for (const KitModel& k : kit)
      t[std::string("models/kit/") + k.name + ".glb"] = {Kind::Prop, {k.node}, k.footprint * (1.0f - k.slack),
                                                         k.footprint * 1.01f + 0.02f, k.minMaterials, false, k.glows};
    t["models/kit/parked_car.glb"] = car;
    // the menu's hall: 16 x 16 m inside and 6 m high, its wall and roof slabs round that
    t["models/showroom.glb"] = {Kind::Prop, {"Floor", "Walls", "Ceiling", "Props", "Turntable"}, {16.2f, 6.2f, 16.2f},
                                {16.6f, 6.6f, 16.6f}, 12, true, true};
    return t;
  }();
  return table;
}

class ShippedModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    ql::Engine::Init(config);
  }
  void TearDown() override {
    ql::Engine::Shutdown();
    ql::Log::SetEcho(true);
  }
  static std::shared_ptr<const Model> Load(const std::string& path) {
    std::string error;
    auto model = ql::assets::Load<Model>(path, error);
    EXPECT_TRUE(model) << path << ": " << error;
    return model;
  }
  static nlohmann::json Prefab(const std::string& name) {
    std::ifstream in(std::string(QL_SOURCE_ASSETS) + "/prefabs/" + name + ".json");
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
  }
  static const nlohmann::json* Child(const nlohmann::json& o, const std::string& name) {
    if (!o.contains("children")) return nullptr;
    for (const auto& c : o["children"])
      if (c.value("name", "") == name) return &c;
    return nullptr;
  }
  static glm::vec3 Position(const nlohmann::json& o) {
    const auto p = o.value("transform", nlohmann::json::object()).value("position", std::vector<float>{0, 0, 0});
    return {p[0], p[1], p[2]};
  }
  static glm::vec3 At(const Model& m, const std::string& node) { return glm::vec3(m.NodeToModel(m.FindNode(node))[3]); }
  // A wheel node's tyre: round about the node's origin with the given radius, axle along x.
  static void ExpectWheel(const Model& m, const std::string& node, float radius) {
    const ModelBounds b = m.Bounds(node);
    ASSERT_FALSE(b.empty) << node;
    for (int axis : {1, 2}) {
      EXPECT_NEAR(b.max[axis], radius, 0.01f) << node << " axis " << axis;
      EXPECT_NEAR(b.min[axis], -radius, 0.01f) << node << " axis " << axis;
    }
    EXPECT_LT(b.max.x - b.min.x, 0.36f) << node << " is wider than a tyre";
  }
};

TEST_F(ShippedModelsTest, EveryModelLoadsWithItsNodesSizeAndMaterials) {
  std::set<std::string> files;
  // The authored models; models/worlds holds the world generator's meshes, checked with the worlds.
  const std::filesystem::path root = std::string(QL_SOURCE_ASSETS) + "/models";
  for (const char* folder : {"", "kit"})
    for (const auto& e : std::filesystem::directory_iterator(root / folder))
      if (e.path().extension() == ".glb") files.insert("models/" + e.path().lexically_relative(root).generic_string());
  for (const auto& [path, expect] : Table())
    EXPECT_TRUE(files.count(path)) << path << " is not among the shipped models";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    auto it = Table().find(path);
    ASSERT_NE(it, Table().end()) << "a shipped model with no expectations here";
    const Expect& expect = it->second;
    auto model = Load(path);
    ASSERT_TRUE(model);
    for (const std::string& node : expect.nodes) EXPECT_GE(model->FindNode(node), 0) << "no node " << node;
    const ModelBounds b = model->Bounds("");
    ASSERT_FALSE(b.empty);
    const glm::vec3 size = b.max - b.min;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(size[i], expect.minSize[i]) << "axis " << i;
      EXPECT_LE(size[i], expect.maxSize[i]) << "axis " << i;
    }
    EXPECT_GE(model->materials.size(), expect.minMaterials);
    bool textured = false, glows = false;
    for (const auto& m : model->materials) {
      textured |= m.baseColorTexture >= 0;
      glows |= glm::length(m.emissive) > 0.05f;
    }
    if (expect.textured) {
      EXPECT_TRUE(textured) << "no textured material";
    }
    if (expect.glows) {
      EXPECT_TRUE(glows) << "no emissive material";
    }
    if (expect.kind == Kind::Figure) {
      // Every part is its own top node, so each limb object draws only itself.
      for (const std::string& node : expect.nodes)
        EXPECT_EQ(model->nodes[static_cast<size_t>(model->FindNode(node))].parent, -1) << node;
      EXPECT_GT(At(*model, "Head").y, At(*model, "UpperArm_L").y);
      EXPECT_LT(At(*model, "UpperArm_L").x, 0.0f) << "left is -x, as the bike's left grip";
      EXPECT_GT(At(*model, "Thigh_L").y, At(*model, "Shin_L").y);
      EXPECT_GT(At(*model, "Shin_L").y, At(*model, "Foot_L").y);
    }
  }
}

// The vehicle prefabs hang radius-r wheels from colliders at x, z; the model's wheel nodes must
// be there (in the Body object's frame) with tyres of that radius, or the bike floats or sinks.
TEST_F(ShippedModelsTest, WheelsSitWhereTheVehicleAndTrafficPrefabsPutThem) {
  const std::map<std::string, std::string> wheelNode = {
      {"WheelFL", "Wheel_FL"}, {"WheelFR", "Wheel_FR"}, {"WheelRL", "Wheel_RL"}, {"WheelRR", "Wheel_RR"}};
  for (int n = 1; n <= 6; ++n) {
    const nlohmann::json prefab = Prefab("vehicle_" + std::to_string(n));
    SCOPED_TRACE(prefab.value("name", ""));
    const nlohmann::json* body = Child(prefab, "Body");
    ASSERT_TRUE(body);
    std::string path;
    for (const auto& c : (*body)["components"])
      if (c["type"] == "ModelRenderer") path = c["fields"]["model"];
    ASSERT_FALSE(path.empty());
    auto model = Load(path);
    ASSERT_TRUE(model);
    const glm::vec3 bodyAt = Position(*body);
    for (const auto& [object, node] : wheelNode) {
      const nlohmann::json* w = Child(prefab, object);
      ASSERT_TRUE(w) << object;
      float radius = 0;
      for (const auto& c : (*w)["components"])
        if (c["type"] == "WheelCollider") radius = c["fields"]["radius"];
      const glm::vec3 at = Position(*w) - bodyAt, inModel = At(*model, node);
      EXPECT_NEAR(inModel.x, at.x, 0.01f) << node;
      EXPECT_NEAR(inModel.z, at.z, 0.01f) << node;
      // hung below the suspension top: between fully out and fully in
      EXPECT_LT(inModel.y, at.y) << node;
      EXPECT_GT(inModel.y, at.y - 0.3f - 0.01f) << node;
      ExpectWheel(*model, node, radius);
    }
  }
  for (const char* kind : {"traffic_car", "traffic_car_hatchback", "traffic_car_van", "traffic_car_police"}) {
    const nlohmann::json prefab = Prefab(kind);
    SCOPED_TRACE(kind);
    std::string path;
    for (const auto& c : prefab["components"])
      if (c["type"] == "ModelRenderer") path = c["fields"]["model"];
    auto model = Load(path);
    ASSERT_TRUE(model);
    for (const char* corner : {"FL", "FR", "RL", "RR"}) {
      const nlohmann::json* tyre = Child(prefab, std::string("Tyre_") + corner);
      ASSERT_TRUE(tyre) << corner;
      const glm::vec3 at = Position(*tyre), inModel = At(*model, std::string("Wheel_") + corner);
      EXPECT_LT(glm::length(inModel - at), 0.01f) << corner;
      ExpectWheel(*model, std::string("Wheel_") + corner, at.y);  // resting on the ground
    }
  }
}

// The menu stands the bikes 0.15 m up on the turntable and shows them as though on the floor
// round it: the plate is flat at that height out to its 2.25 m radius, the floor's top is at 0.
TEST_F(ShippedModelsTest, ShowroomTurntableIsWhereTheMenuStandsTheBikes) {
  auto model = Load("models/showroom.glb");
  ASSERT_TRUE(model);
  float plate = -1.0f;
  for (const glm::vec3& v : model->Triangles("Turntable").vertices)
    if (glm::length(glm::vec2(v.x, v.z)) < 2.25f - 0.01f) plate = std::max(plate, v.y);
  EXPECT_NEAR(plate, 0.15f, 0.005f);
  const ModelBounds table = model->Bounds("Turntable");
  EXPECT_NEAR(table.min.y, 0.0f, 0.005f);
  EXPECT_LT(table.max.x, 2.6f) << "the turntable's lamps reach past the hazard ring on the floor";
  const ModelBounds floor = model->Bounds("Floor");
  EXPECT_NEAR(floor.max.y, 0.0f, 0.02f);
  EXPECT_LT(floor.min.x, -7.99f);
  EXPECT_GT(floor.max.x, 7.99f);
}

// The renderer draws the backs only of what does not shut a volume in, at twice the cost. The
// vehicles, cars and figures, seen close up in every level, are built of solids: each of their
// opaque unlit surfaces is one (a shell capped facing in, a tyre open at its bead or a marker
// open at its ends would make its whole piece two-sided). Glowing lenses are drawn apart.
TEST_F(ShippedModelsTest, VehiclesCarsAndFiguresAreBuiltOfSolids) {
  for (const auto& [path, expect] : Table()) {
    if (expect.kind == Kind::Prop && path != "models/kit/parked_car.glb") continue;
    SCOPED_TRACE(path);
    auto model = Load(path);
    ASSERT_TRUE(model);
    for (const ql::ModelMesh& mesh : model->meshes)
      for (const ql::ModelPrimitive& prim : mesh.primitives) {
        const ql::ModelMaterial* mat = prim.material >= 0 ? &model->materials[static_cast<size_t>(prim.material)] : nullptr;
        if (mat && (mat->alpha != ql::ModelAlpha::Opaque || mat->emissive != glm::vec3(0.0f))) continue;
        std::vector<glm::vec3> positions;
        for (const ql::ModelVertex& v : prim.vertices) positions.push_back(v.position);
        std::vector<uint32_t> closed, open;
        ql::gl::SplitClosed(positions, prim.indices, closed, open);
        EXPECT_TRUE(open.empty()) << mesh.name << " " << (mat ? mat->name : "") << ": " << open.size() / 3 << " of "
                                  << prim.indices.size() / 3 << " triangles do not shut";
      }
  }
}

}  // namespace
