// Scene and prefab files, and copies of what they build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/world.h"
#include "support/probes.h"

using namespace ql;
using qltest::Linker;
using qltest::Probe;

namespace {

// Gives each test a freshly started engine on the engine test data, with an empty boot prefab
// name. The error suite below inherits this start and then swaps in an engine of its own, so
// TearDown stops whichever one is running at the end.
class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    // The prefab test searches the log, so lines from an earlier test must be gone before this one
    // starts.
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/engine";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
};

TEST_F(SceneFileTest, FieldsReferencesAndPrefabOverridesAreApplied) {
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(1);
  Ref<GameObject> holder = Find("Holder");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->tag, "Bike");
  EXPECT_NEAR(holder->transform().position().y, 2.0f, 1e-6f);
  // The tolerance is wider than for the position because near 90 neighbouring floats are already
  // about 7.6e-6 apart.
  EXPECT_NEAR(holder->transform().eulerAngles().y, 90.0f, 1e-3f);
  auto link = holder->GetComponent<Linker>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target->name, "Hand");
  EXPECT_EQ(link->probe->label, "rider");
  ASSERT_EQ(link->points.size(), 3u);
  // Compared by address: an equal name would not prove that the reference leads back to the very
  // object that holds it.
  EXPECT_EQ(link->points[2].get(), holder.get());
  EXPECT_FLOAT_EQ(link->speed, 2.5f);
  EXPECT_EQ(link->count, 7);
  // 128 of 255 is about 0.50196. The tolerance is tight enough to reject a division by 256, which
  // would give 0.5.
  EXPECT_NEAR(link->tint.a, 128.0f / 255.0f, 1e-6f);

  Ref<GameObject> crate = Find("CrateA");
  ASSERT_TRUE(crate);
  EXPECT_NEAR(crate->transform().position().x, 5.0f, 1e-6f);
  Ref<GameObject> lid = crate->child(0);
  EXPECT_FALSE(lid->activeSelf());
  EXPECT_EQ(lid->GetComponent<Probe>()->label, "lid-a");
  EXPECT_EQ(crate->GetComponent<Linker>()->target.get(), lid.get()) << "prefab-relative paths resolve inside it";
}

// One faulty scene and what its errors must say. The name serves both as directory suffix and as
// test name, so it has to be unique among the rows and fit for both uses.
struct BadFile {
  const char* name;
  const char* json;
  const char* expected;  // a fragment of the error
  // Only the cycle row overrides this, because its error must name the prefab's file and not the
  // scene that uses the prefab.
  const char* file = "GamePlay.json";  // the file the error must name
};

class SceneFileErrors : public SceneFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SceneFileErrors, AreRefusedWithFileAndJsonPath) {
  const BadFile& c = GetParam();
  // A directory per row keeps rows that run at the same time from overwriting each other's
  // GamePlay.json.
  std::string dir = ::testing::TempDir() + "/scene_errors_" + c.name;
  std::filesystem::create_directories(dir + "/scenes");
  std::filesystem::create_directories(dir + "/prefabs");
  // Each stream is a temporary that closes at the end of its statement, so the text is written out
  // before the engine reads it.
  std::ofstream(dir + "/scenes/GamePlay.json") << c.json;
  std::ofstream(dir + "/prefabs/loop.json") << R"({"name": "L", "children": [{"prefab": "loop"}]})";
  // SetUp has already started an engine on the shared test data. It is stopped here so that the
  // next one can take this row's directory as its root.
  Engine::Shutdown();
  EngineConfig config;
  config.assetsRoot = dir;
  config.bootPrefab = "";
  Engine::Init(config);
  LoadResult r = LoadSceneFile("GamePlay");
  ASSERT_FALSE(r.errors.empty());
  EXPECT_TRUE(r.roots.empty()) << "a file with problems builds nothing";
  // Joined into one text, so the fragment and the file name may stand in different messages and at
  // any place in the list.
  std::string all;
  for (auto& e : r.errors) all += e + "\n";
  EXPECT_NE(all.find(c.expected), std::string::npos) << all;
  EXPECT_NE(all.find(c.file), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SceneFileErrors,
    ::testing::Values(
        BadFile{"syntax", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "line 2, column"},
        BadFile{"type", R"({"objects": [{"name": "A", "components": [{"type": "Prob"}]}]})",
                "/objects/0/components/0/type: unknown component type 'Prob'; did you mean 'Probe'"},
        BadFile{"field", R"({"objects": [{"components": [{"type": "Probe", "fields": {"lable": "x"}}]}]})",
                "/objects/0/components/0/fields/lable: Probe has no field 'lable'; did you mean 'label'"},
        BadFile{"value", R"({"objects": [{"components": [{"type": "Linker", "fields": {"count": 1.5}}]}]})",
                "/objects/0/components/0/fields/count: expected an integer, got 1.5"},
        BadFile{"path", R"({"objects": [{"name": "A", "components": [{"type": "Linker", "fields": {"target": "Nope/2"}}]}]})",
                "/objects/0/components/0/fields/target: the path 'Nope/2' resolves to nothing (relative to /A)"},
        BadFile{"wrongcomp", R"({"objects": [{"name": "A", "components": [{"type": "Linker", "fields": {"probe": "/A"}}]}]})",
                "/A has no Probe component"},
        BadFile{"key", R"({"objects": [{"name": "A", "chidren": []}]})", "/objects/0/chidren: unknown key 'chidren'"},
        BadFile{"prefab", R"({"objects": [{"prefab": "nothere"}]})", "/objects/0/prefab: no prefab 'nothere'"},
        BadFile{"cycle", R"({"objects": [{"prefab": "loop"}]})", "prefab 'loop' contains itself", "loop.json"},
        BadFile{"range", R"({"objects": [{"components": [{"type": "Linker", "fields": {"count": 3000000000}}]}]})",
                "does not fit in 32 bits"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneFileTest, InstantiateCopiesFieldsAndRemapsInnerReferences) {
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(1);
  Ref<GameObject> holder = Find("Holder");
  Ref<GameObject> outside = Find("CrateA");
  holder->GetComponent<Linker>()->points[1] = outside;  // points outside the copy stay as they are
  // glm's quaternion constructor takes w first, so this is the identity rotation.
  Ref<GameObject> copy = Instantiate(*holder, glm::vec3(10, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Holder(Clone)");
  auto link = copy->GetComponent<Linker>();
  EXPECT_FLOAT_EQ(link->speed, 2.5f);
  EXPECT_EQ(link->target->path(), "/Holder(Clone)/Rider/Hand");
  // Copied fields look alike on both objects, so only the address shows that the reference moved
  // to the copy's own child and did not stay with the original's.
  EXPECT_EQ(link->probe.get(), copy->child(0)->GetComponent<Probe>().get());
  EXPECT_EQ(link->points[0].get(), copy->child(0).get());
  EXPECT_EQ(link->points[1].get(), outside.get());
  EXPECT_EQ(link->points[2].get(), copy.get());
  EXPECT_NEAR(copy->transform().position().x, 10.0f, 1e-5f);
  EXPECT_EQ(copy->child(0)->GetComponent<Probe>()->label, "rider");
}

TEST_F(SceneFileTest, PrefabTemplatesStayAsleepAndInstancesWake) {
  const GameObject* crate = LoadPrefab("crate");
  ASSERT_NE(crate, nullptr);
  // The journal is shared, so it is emptied after the template is loaded. The exact comparison
  // below then covers only what Instantiate causes.
  qltest::Journal().clear();
  ASSERT_TRUE(Instantiate(*crate));
  EXPECT_EQ(qltest::Journal(), (std::vector<std::string>{"lid.Awake", "lid.OnEnable"}));
  EXPECT_EQ(LoadPrefab("crate"), crate) << "kept in memory";
  EXPECT_EQ(LoadPrefab("missing"), nullptr);
  EXPECT_TRUE(Log::Contains("prefab 'missing' could not be loaded"));
}

TEST(TransformTest, EulerAnglesRoundTripAndChildrenFollowTheirParent) {
  Log::SetEcho(false);
  EngineConfig config;
  config.bootPrefab = "";
  Engine::Init(config);
  auto parent = CreateGameObject("P");
  auto child = CreateGameObject("C", parent.get());
  parent->transform().SetEulerAngles({0, 90, 0});
  parent->transform().SetPosition({1, 0, 0});
  // The parent's turn of 90 about y carries +z onto +x, so 2 ahead of a parent at x 1 is world (3,
  // 0, 0).
  child->transform().SetLocalPosition({0, 0, 2});
  glm::vec3 p = child->transform().position();
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  // Angles must come back in the range they were given in: 350 and 270 may not return as -10 and
  // -90, although the orientation is the same.
  for (glm::vec3 e : {glm::vec3(10, 20, 30), glm::vec3(350, 45, 5), glm::vec3(0, 270, 0)}) {
    child->transform().SetLocalEulerAngles(e);
    glm::vec3 back = child->transform().localEulerAngles();
    EXPECT_NEAR(back.x, e.x, 1e-3f);
    EXPECT_NEAR(back.y, e.y, 1e-3f);
    EXPECT_NEAR(back.z, e.z, 1e-3f);
  }
  // Set in world space under a parent that is still moved and turned, which makes the local
  // position (0, 0, -1). LookAt also takes a world point, so forward must come out as world +z and
  // then +x whatever the parent's turn.
  child->transform().SetPosition({0, 0, 0});
  child->transform().LookAt({0, 0, 5});
  glm::vec3 f = child->transform().forward();
  EXPECT_NEAR(f.z, 1.0f, 1e-5f);
  child->transform().LookAt({5, 0, 0});
  EXPECT_NEAR(child->transform().forward().x, 1.0f, 1e-5f);
  child->SetParent(nullptr);
  EXPECT_NEAR(child->transform().position().x, 0.0f, 1e-5f) << "world placement kept";
  Engine::Shutdown();
}

}  // namespace
