// Rendering state: visibility to cameras with its callbacks, materials, lights, the main camera.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/world.h"

using namespace ql;

namespace qltest {

// Says what its renderer's visibility did, like a destination marker reporting itself on screen.
class VisibilityWatch : public Component {
  QL_COMPONENT(VisibilityWatch)
 public:
  // Callbacks are kept in the order they came, so a test can compare the whole sequence and catch
  // a repeated one.
  std::vector<std::string> seen;
  void OnBecameVisible() override { seen.push_back("visible"); }
  void OnBecameInvisible() override { seen.push_back("invisible"); }
};
QL_REGISTER_COMPONENT(VisibilityWatch) {}

}  // namespace qltest

namespace {

using qltest::VisibilityWatch;

// The engine is restarted for each test, so cameras and renderers from one test cannot affect what
// is visible in another.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/media";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  static Ref<Camera> MakeCamera(const std::string& name = "Camera") {
    // Left at its defaults, the camera looks along +z from the origin, which is why a box at z =
    // 10 is in view and one at z = -10 is not.
    return CreateGameObject(name)->AddComponent<Camera>();
  }
  static Ref<MeshRenderer> MakeBox(glm::vec3 at) {
    auto o = CreateGameObject("Marker");
    o->transform().SetPosition(at);
    return o->AddComponent<MeshRenderer>();
  }
};

TEST_F(RenderTest, VisibilityFollowsTheCameraAndFiresOnEveryChange) {
  auto camera = MakeCamera();
  auto box = MakeBox({0, 0, 10});
  auto watch = box->gameObject().AddComponent<VisibilityWatch>();
  EXPECT_FALSE(box->isVisible()) << "nothing is decided before a frame has ended";

  // Steps build on one another: each starts from what the last one left, so most come in pairs
  // that hide the box and show it again. At 30 across and 10 ahead, the box lies about 72 degrees
  // off the axis, outside the default view but within the 85 degrees on either side of a
  // 170-degree one.
  struct Step {
    const char* what;
    void (*act)(Camera&, MeshRenderer&);
    bool visible;
  } steps[] = {
      {"in front", [](Camera&, MeshRenderer&) {}, true},
      {"camera turned away", [](Camera& c, MeshRenderer&) { c.transform().SetEulerAngles({0, 180, 0}); }, false},
      {"camera turned back", [](Camera& c, MeshRenderer&) { c.transform().SetEulerAngles({0, 0, 0}); }, true},
      {"camera disabled", [](Camera& c, MeshRenderer&) { c.SetEnabled(false); }, false},
      {"camera enabled", [](Camera& c, MeshRenderer&) { c.SetEnabled(true); }, true},
      {"camera object inactive", [](Camera& c, MeshRenderer&) { c.gameObject().SetActive(false); }, false},
      {"camera object active", [](Camera& c, MeshRenderer&) { c.gameObject().SetActive(true); }, true},
      {"beyond the far plane", [](Camera& c, MeshRenderer&) { c.farClipPlane = 5; }, false},
      {"far plane back", [](Camera& c, MeshRenderer&) { c.farClipPlane = 1000; }, true},
      {"off to the side", [](Camera&, MeshRenderer& r) { r.transform().SetPosition({30, 0, 10}); }, false},
      {"wide enough view", [](Camera& c, MeshRenderer&) { c.fieldOfView = 170; }, true},
      {"renderer disabled", [](Camera&, MeshRenderer& r) { r.SetEnabled(false); }, false},
      {"renderer enabled", [](Camera&, MeshRenderer& r) { r.SetEnabled(true); }, true},
  };
  std::vector<std::string> expected;
  // Starts false, as isVisible did before the first frame, so the first step already counts as a
  // change to visible.
  bool was = false;
  for (const Step& s : steps) {
    s.act(*camera, *box);
    Engine::RunFrames(1);
    EXPECT_EQ(box->isVisible(), s.visible) << s.what;
    if (s.visible != was) expected.push_back(s.visible ? "visible" : "invisible");
    was = s.visible;
    // A second frame with nothing changed must not add a callback; one that fired each frame would
    // fail here.
    Engine::RunFrames(1);
    EXPECT_EQ(watch->seen, expected) << s.what << ": one callback per change, none while it stays";
  }
}

TEST_F(RenderTest, ARendererIsVisibleWhileAnyEnabledCameraSeesIt) {
  auto front = MakeCamera("Front");
  auto back = MakeCamera("Back");
  back->transform().SetEulerAngles({0, 180, 0});
  auto ahead = MakeBox({0, 0, 10});
  auto behind = MakeBox({0, 0, -10});
  Engine::RunFrames(1);
  // The front camera covers +z and the one turned by 180 degrees covers -z, so each box is seen by
  // only one of them.
  EXPECT_TRUE(ahead->isVisible());
  EXPECT_TRUE(behind->isVisible());
  back->SetEnabled(false);
  Engine::RunFrames(1);
  EXPECT_TRUE(ahead->isVisible());
  EXPECT_FALSE(behind->isVisible());
  // A large box whose centre is behind the camera but which reaches in front is still seen.
  behind->size = {1, 1, 30};
  // A box 30 deep centred at z = -10 reaches from -25 to +5, so part of it is in front of the
  // remaining camera, which looks along +z from the origin.
  Engine::RunFrames(1);
  EXPECT_TRUE(behind->isVisible());
  (void)front;
}

TEST_F(RenderTest, AListenerAddedLaterHearsOnlyTheChangesAfterItCame) {
  auto camera = MakeCamera();
  auto box = MakeBox({0, 0, 10});
  Engine::RunFrames(3);  // seen all along, with nobody listening
  auto watch = box->gameObject().AddComponent<VisibilityWatch>();
  Engine::RunFrames(2);
  // A new listener starts from the state the renderer is already in, so it gets no "visible" to
  // catch up with.
  EXPECT_TRUE(watch->seen.empty()) << "it was already visible";
  camera->transform().SetEulerAngles({0, 180, 0});
  Engine::RunFrames(1);
  EXPECT_EQ(watch->seen, (std::vector<std::string>{"invisible"}));
  EXPECT_FALSE(box->isVisible());
  // With the listener gone, the turn back into view checks that isVisible is kept up without
  // anyone to call.
  Destroy(watch.get());
  Engine::RunFrames(1);
  camera->transform().SetEulerAngles({0, 0, 0});
  Engine::RunFrames(1);
  EXPECT_TRUE(box->isVisible()) << "read without a listener, it is still right";
}

TEST_F(RenderTest, AnInactiveRendererBecomesInvisibleAndItsCallbacksStillArrive) {
  MakeCamera();
  auto box = MakeBox({0, 0, 10});
  auto watch = box->gameObject().AddComponent<VisibilityWatch>();
  Engine::RunFrames(1);
  box->gameObject().SetActive(false);
  // The change is noticed when this frame ends, by which time the object is already inactive, so
  // the callback must reach a component on an inactive object.
  Engine::RunFrames(1);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(watch->seen, (std::vector<std::string>{"visible", "invisible"}));
}

TEST_F(RenderTest, SceneFileRenderStateLoadsAndTheMainCameraIsTheTaggedOne) {
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(2);
  auto light = FindObjectOfType<Light>();
  ASSERT_TRUE(light);
  EXPECT_EQ(light->shadows, LightShadows::Soft);
  EXPECT_FLOAT_EQ(light->intensity, 0.8f);
  light->shadows = LightShadows::None;

  // Asking for the base type Renderer finds the mesh renderer, which RefCast then turns back into
  // the derived type to read its mesh.
  auto coin = Find("Coin")->GetComponent<Renderer>();
  ASSERT_TRUE(coin);
  EXPECT_EQ(RefCast<MeshRenderer>(coin)->mesh, MeshKind::Coin);
  EXPECT_TRUE(coin->isVisible());
  ASSERT_TRUE(coin->material());
  EXPECT_FLOAT_EQ(coin->material()->color.g, 0.8f);

  auto main = Camera::main();
  ASSERT_TRUE(main);
  EXPECT_FLOAT_EQ(main->fieldOfView, 50.0f);
  main->SetEnabled(false);
  // A disabled camera doesn't count as the main one, so the result is empty even though the object
  // keeps its tag.
  EXPECT_FALSE(Camera::main());
}

TEST_F(RenderTest, TextureOffsetsGoByPropertyNameAndASharedMaterialServesEveryRenderer) {
  auto shared = CreateGameObject("Atv_Mat")->AddComponent<Material>();
  auto a = MakeBox({0, 0, 0});
  auto b = MakeBox({0, 0, 0});
  a->sharedMaterial = shared;
  b->sharedMaterial = shared;
  // Both renderers return the same Material, not copies of it, so an offset set through one shows
  // through the other.
  a->material()->SetTextureOffset("_MainTex", {-2, 0});
  EXPECT_EQ(b->material()->GetTextureOffset("_MainTex"), glm::vec2(-2, 0));
  b->material()->SetTextureOffset("_BumpMap", {5, 5});
  EXPECT_TRUE(Log::Contains("no texture property '_BumpMap'"));
  // The unknown property was only logged: the {5, 5} has not overwritten the main texture's
  // offset.
  EXPECT_EQ(shared->mainTextureOffset, glm::vec2(-2, 0));
  // Without a shared material the renderer uses the one on its own object, if any.
  auto c = MakeBox({0, 0, 0});
  // The material is looked up on each call, so one added to the object later is found without
  // assigning it.
  EXPECT_FALSE(c->material());
  auto own = c->gameObject().AddComponent<Material>();
  EXPECT_EQ(c->material(), own);
}

}  // namespace
