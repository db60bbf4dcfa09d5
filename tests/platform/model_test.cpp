// Models from .glb files: what is read from them, how a renderer picks its part of the node tree,
// colliders made of their triangles, and files that are refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/world.h"

using namespace ql;

namespace {

// tests/data/models/make_test_models.py writes these files. kart.glb: node "body" at
// (0, 0.5, 0) with a 2 x 0.5 x 3 box; its child "wheel_fl" at (1.15, -0.2, 1.1) with a
// 0.3 x 0.6 x 0.6 box; its child "lamp" at (0, 0.1, 1.55) turned 90 degrees about Y with a
// 0.2 x 0.2 x 0.1 box.
class ModelTest : public ::testing::Test {
 protected:
  // The engine runs on the models folder, so paths such as "models/kart.glb" and prefab names
  // resolve inside it. The log is cleared because a test searches it for a message.
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/models";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed load is
  // therefore reported here but still returned as null, which is why tests that look inside the
  // model assert on it again.
  static std::shared_ptr<const Model> Kart() {
    std::string error;
    auto model = assets::Load<Model>("models/kart.glb", error);
    EXPECT_TRUE(model) << error;
    return model;
  }
};

// The ASSERT leaves only this helper, not the calling test, so the remaining boxes are still
// checked; "what" tells which one failed.
void ExpectBox(const ModelBounds& b, glm::vec3 min, glm::vec3 max, const char* what) {
  ASSERT_FALSE(b.empty) << what;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b.min[i], min[i], 1e-4f) << what << " min[" << i << "]";
    EXPECT_NEAR(b.max[i], max[i], 1e-4f) << what << " max[" << i << "]";
  }
}

TEST_F(ModelTest, ReadsTheNodeTreeMaterialsTexturesAndVertexColours) {
  auto kart = Kart();
  ASSERT_TRUE(kart);
  ASSERT_EQ(kart->nodes.size(), 3u);
  EXPECT_EQ(kart->roots, std::vector<int>{0});
  const int wheel = kart->FindNode("wheel_fl");
  // FindNode gives -1 for an unknown name. That has to be ruled out before the cast to size_t,
  // which would turn it into a huge index.
  ASSERT_GE(wheel, 0);
  EXPECT_EQ(kart->nodes[static_cast<size_t>(wheel)].parent, kart->FindNode("body"));
  EXPECT_EQ(kart->FindNode("no_such_node"), -1);
  // Column 3 of the matrix is the translation. NodeToModel includes the parents, so the height is
  // the body's 0.5 plus the wheel's own -0.2, which is 0.3.
  const glm::vec3 wheelAt = glm::vec3(kart->NodeToModel(wheel)[3]);
  EXPECT_NEAR(wheelAt.x, 1.15f, 1e-5f);
  EXPECT_NEAR(wheelAt.y, 0.3f, 1e-5f);
  EXPECT_NEAR(wheelAt.z, 1.1f, 1e-5f);

  ASSERT_EQ(kart->materials.size(), 3u);
  const ModelMaterial& paint = kart->materials[0];
  EXPECT_EQ(paint.name, "paint");
  EXPECT_NEAR(paint.baseColor.r, 0.8f, 1e-6f);
  EXPECT_NEAR(paint.baseColor.g, 0.1f, 1e-6f);
  EXPECT_EQ(paint.metallic, 0.0f);
  EXPECT_EQ(paint.roughness, 0.5f);
  // An index of -1 means that the material has no texture; from 0 up it points into the model's
  // images.
  EXPECT_EQ(paint.baseColorTexture, -1);
  const ModelMaterial& tyre = kart->materials[1];
  ASSERT_EQ(tyre.baseColorTexture, 0);
  ASSERT_EQ(kart->images.size(), 1u);
  EXPECT_EQ(kart->images[0].width, 2);
  EXPECT_EQ(kart->images[0].height, 2);
  EXPECT_FALSE(kart->images[0].encoded.empty()) << "the image bytes are kept for the window";
  EXPECT_EQ(kart->materials[2].emissive, glm::vec3(1.0f, 1.0f, 0.5f));

  const ModelPrimitive& wheelMesh = kart->meshes[1].primitives.at(0);
  EXPECT_EQ(wheelMesh.material, 1);
  // A box has 6 faces of 2 triangles with 3 indices each, 36 in all.
  EXPECT_EQ(wheelMesh.indices.size(), 36u);
  EXPECT_EQ(wheelMesh.vertices.at(0).color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(ModelTest, PartsAndBoundsFollowTheChosenNodeAndTheHiddenOnes) {
  auto kart = Kart();
  ASSERT_TRUE(kart);
  // Each side comes from whichever part reaches furthest: x ends at the wheel, 1.15 + 0.15 = 1.3;
  // y starts at the wheel's bottom, 0.3 - 0.3 = 0; z ends at the lamp, which once turned is 0.2
  // deep, 1.55 + 0.1 = 1.65.
  ExpectBox(kart->Bounds(""), {-1.0f, 0.0f, -1.5f}, {1.3f, 0.75f, 1.65f}, "whole model");
  // The named node's own place is dropped: the wheel sits around the origin.
  ExpectBox(kart->Bounds("wheel_fl"), {-0.15f, -0.3f, -0.3f}, {0.15f, 0.3f, 0.3f}, "one node");
  // Without the wheel, x ends at the body's 1.0 and y starts at its underside, 0.5 - 0.25 = 0.25.
  // The lamp stays, so z still ends at 1.65.
  ExpectBox(kart->Bounds("", {"wheel_fl"}), {-1.0f, 0.25f, -1.5f}, {1.0f, 0.75f, 1.65f}, "wheel hidden");
  // The lamp's own quarter turn goes with its dropped place: its 0.1 depth runs along Z again.
  ExpectBox(kart->Bounds("lamp"), {-0.1f, -0.1f, -0.05f}, {0.1f, 0.1f, 0.05f}, "turned node");
  EXPECT_TRUE(kart->Bounds("body", {"body"}).empty) << "hiding the node itself leaves nothing";
  EXPECT_TRUE(kart->Parts("no_such_node").empty());
  EXPECT_EQ(kart->Parts("").size(), 3u);
  // Each of the three nodes gives one part here, so hiding two of them leaves the body alone.
  EXPECT_EQ(kart->Parts("", {"lamp", "wheel_fl"}).size(), 1u);
}

TEST_F(ModelTest, RendererTakesItsBoundsFromTheModelAndIsSeenHeadless) {
  auto camera = CreateGameObject("Camera")->AddComponent<Camera>();
  auto kart = CreateGameObject("Kart");
  kart->transform().SetPosition({0, 0, 10});
  auto body = kart->AddComponent<ModelRenderer>();
  body->model = Kart();
  body->hideNodes = {"wheel_fl"};
  const Bounds b = body->bounds();
  // The bounds are in world space: the kart stands at z 10 and its body reaches 1.5 back, which
  // gives 8.5.
  EXPECT_NEAR(b.min.z, 8.5f, 1e-4f);
  EXPECT_NEAR(b.max.x, 1.0f, 1e-4f) << "the hidden wheel is not in the box";

  auto wheel = CreateGameObject("Wheel");
  wheel->SetParent(kart.get(), false);
  // A renderer that names a node drops that node's own place, so the object has to supply it.
  // These are the wheel's coordinates within the whole model, and they put it back where the
  // kart's hidden wheel was.
  wheel->transform().SetLocalPosition({1.15f, 0.3f, 1.1f});
  auto wheelRenderer = wheel->AddComponent<ModelRenderer>();
  wheelRenderer->model = body->model;
  wheelRenderer->node = "wheel_fl";
  EXPECT_NEAR(wheelRenderer->bounds().center().x, 1.15f, 1e-4f);
  EXPECT_NEAR(wheelRenderer->bounds().center().z, 11.1f, 1e-4f);
  Engine::RunFrames(1);
  EXPECT_TRUE(body->isVisible());
  EXPECT_TRUE(wheelRenderer->isVisible());
  // Visibility is worked out while a frame runs, so turning the camera away shows in isVisible
  // only after the next frame.
  camera->transform().SetEulerAngles({0, 180, 0});
  Engine::RunFrames(1);
  EXPECT_FALSE(body->isVisible());

  // Changing the node on a renderer already in use takes effect at the next query. An unknown name
  // gives an empty box and no parts, with a log message instead of an exception.
  wheelRenderer->node = "whel_fl";
  EXPECT_EQ(wheelRenderer->localBounds().size(), glm::vec3(0.0f));
  EXPECT_TRUE(wheelRenderer->parts().empty());
  EXPECT_TRUE(Log::Contains("has no node 'whel_fl'"));
}

TEST_F(ModelTest, MeshColliderTakesTheTrianglesOfTheModelOrOfOneNode) {
  auto whole = CreateGameObject("Kart");
  auto collider = whole->AddComponent<MeshCollider>();
  collider->model = Kart();
  auto wheel = CreateGameObject("Wheel");
  wheel->transform().SetPosition({10, 0, 0});
  auto wheelCollider = wheel->AddComponent<MeshCollider>();
  wheelCollider->model = collider->model;
  wheelCollider->node = "wheel_fl";
  Engine::RunFrames(1);
  RaycastHit hit;
  // The ray falls through x = 0, z = 0, where the body's top is at 0.5 + 0.25 = 0.75.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100.0f, hit));
  EXPECT_NEAR(hit.point.y, 0.75f, 1e-3f) << "the body's top";
  EXPECT_EQ(hit.collider.get(), collider.get());
  // The wheel is hit at x = 10 because its node's place is dropped. Had it been kept, the wheel
  // would span x 11.0 to 11.3 and this ray would miss it.
  ASSERT_TRUE(Physics::Raycast({10, 10, 0}, {0, -1, 0}, 100.0f, hit));
  EXPECT_NEAR(hit.point.y, 0.3f, 1e-3f) << "the wheel's top, its node at the object's origin";
  EXPECT_EQ(hit.collider.get(), wheelCollider.get());
}

// A file that must be refused and the words its error must contain. Only a fragment is compared,
// so the rest of the message may change.
struct BadModel {
  const char* path;
  const char* reason;  // a fragment of the error
};

class BadModels : public ModelTest, public ::testing::WithParamInterface<BadModel> {};

TEST_P(BadModels, AreRefusedWithTheReason) {
  std::string error;
  EXPECT_FALSE(assets::Load<Model>(GetParam().path, error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The cases run from files that cannot be read as a model at all to ones whose contents contradict
// themselves: an index past the vertices, data past its buffer, a material that does not exist,
// and a node tree that loops.
INSTANTIATE_TEST_SUITE_P(
    Files, BadModels,
    ::testing::Values(BadModel{"models/no_such.glb", "no such file"}, BadModel{"models/not_a_model.glb", "not a readable glTF binary"},
                      BadModel{"prefabs/kart.json", "models are glTF binary files (.glb)"},
                      BadModel{"models/bad_index.glb", "index 99 is past its 24 vertices"},
                      BadModel{"models/bad_accessor.glb", "reaches past the end of its buffer"},
                      BadModel{"models/bad_material.glb", "names material 7, which does not exist"},
                      BadModel{"models/bad_cycle.glb", "is its own ancestor"}));

// Nothing is instantiated here: the errors must come from loading the prefab file alone.
TEST_F(ModelTest, ScenesAndPrefabsNamingAModelAreCheckedWhenTheyLoad) {
  LoadResult ok = LoadPrefabFile("kart");
  EXPECT_TRUE(ok.errors.empty()) << (ok.errors.empty() ? "" : ok.errors[0]);
  struct Case {
    const char* prefab;
    const char* where;
    const char* why;
  } cases[] = {
      {"missing_model", "missing_model.json: /components/0/fields/model", "model (.glb) 'models/no_such.glb': no such file"},
      {"broken_model", "broken_model.json: /children/0/components/0/fields/model", "index 99 is past its 24 vertices"},
  };
  for (const Case& c : cases) {
    LoadResult r = LoadPrefabFile(c.prefab);
    // Exactly one error per prefab, and it carries both the place in the JSON and the model
    // loader's own reason, so an author can find the field as well as the fault.
    ASSERT_EQ(r.errors.size(), 1u) << c.prefab;
    EXPECT_NE(r.errors[0].find(c.where), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find(c.why), std::string::npos) << r.errors[0];
  }
  // Node names are checked against the model, so a typo is found before anyone plays.
  LoadResult r = LoadPrefabFile("unknown_nodes");
  // Both wrong names are reported in one load; checking does not stop at the first.
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_NE(r.errors[0].find("unknown_nodes.json: /components/0: hideNodes 'wheel_fr' is no node of 'models/kart.glb' "
                             "(its nodes: body, wheel_fl, lamp)"),
            std::string::npos)
      << r.errors[0];
  // Node names are case-sensitive: "Body" is refused although the model has a "body".
  EXPECT_NE(r.errors[1].find("/components/1: node 'Body' is no node"), std::string::npos) << r.errors[1];
}

}  // namespace
