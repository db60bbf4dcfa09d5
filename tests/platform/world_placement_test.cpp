// World placement: kept between changes, so every change above an object must reach it.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"

using namespace ql;

namespace {

// Compares the world placement a transform hands out with one recomputed from local values, after
// changes to the object or anything above it. One test takes four linked objects through a fixed
// series of moves, turns, scalings and reparentings, each step building on the last. The other
// reparents a placed object and checks that it stays put. The engine is started and shut down
// around each test, so no objects need clearing by hand.
class WorldPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    // Echo comes back only after the shutdown, so messages logged while the engine stops are not
    // echoed either.
    Log::SetEcho(true);
  }
};

// The world matrix worked out from the local values alone, every ancestor each time.
glm::mat4 Composed(const GameObject& o) {
  const Transform& t = o.transform();
  // Read right to left: a point is scaled, then turned, then moved.
  glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                    glm::scale(glm::mat4(1.0f), t.localScale());
  // The parent's matrix goes on the left, and the recursion ends at an object without a parent.
  // With root at (1, 2, 3), mid at the origin and leaf at (0, 0, 2), leaf lands at (1, 2, 5).
  return o.parent() ? Composed(*o.parent()) * local : local;
}

void ExpectPlacedAsComposed(const GameObject& o, const char* after) {
  const glm::mat4 want = Composed(o);
  const glm::mat4& got = o.transform().localToWorldMatrix();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], 1e-4f) << after << " [" << c << "][" << r << "]";
  // Position has its own accessor, so it is checked besides the matrix, against the translation
  // column.
  EXPECT_NEAR(glm::distance(o.transform().position(), glm::vec3(want[3])), 0.0f, 1e-4f) << after;
}

TEST_F(WorldPlacementTest, EveryChangeAboveAnObjectReachesItsWorldPlacement) {
  Ref<GameObject> root = CreateGameObject("Root");
  Ref<GameObject> mid = CreateGameObject("Mid", root.get());
  Ref<GameObject> leaf = CreateGameObject("Leaf", mid.get());
  Ref<GameObject> other = CreateGameObject("Other");
  other->transform().SetLocalPosition({-4, 1, 0});
  // The offset makes turns and scalings above the leaf move it; at its parent's origin it would
  // stay in place.
  leaf->transform().SetLocalPosition({0, 0, 2});
  struct Step {
    const char* what;
    void (*act)(GameObject& root, GameObject& mid, GameObject& leaf, GameObject& other);
  } steps[] = {
      {"root moved", [](GameObject& r, GameObject&, GameObject&, GameObject&) { r.transform().SetLocalPosition({1, 2, 3}); }},
      {"mid turned", [](GameObject&, GameObject& m, GameObject&, GameObject&) { m.transform().SetLocalEulerAngles({0, 90, 0}); }},
      {"root scaled", [](GameObject& r, GameObject&, GameObject&, GameObject&) { r.transform().SetLocalScale({2, 2, 2}); }},
      {"root placed in the world", [](GameObject& r, GameObject&, GameObject&, GameObject&) { r.transform().SetPosition({5, 0, 0}); }},
      {"mid turned in the world", [](GameObject&, GameObject& m, GameObject&, GameObject&) { m.transform().SetEulerAngles({30, 0, 0}); }},
      {"mid looks at a point", [](GameObject&, GameObject& m, GameObject&, GameObject&) { m.transform().LookAt({0, 10, 0}); }},
      {"leaf moved under another parent", [](GameObject&, GameObject&, GameObject& l, GameObject& o) { l.SetParent(&o, false); }},
      {"new parent turned", [](GameObject&, GameObject&, GameObject&, GameObject& o) { o.transform().Rotate({0, 45, 0}); }},
      {"mid moved under the leaf, keeping its place", [](GameObject&, GameObject& m, GameObject& l, GameObject&) { m.SetParent(&l); }},
      {"leaf translated", [](GameObject&, GameObject&, GameObject& l, GameObject&) { l.transform().Translate({0, 1, 0}); }},
      {"leaf made a root", [](GameObject&, GameObject&, GameObject& l, GameObject&) { l.SetParent(nullptr); }},
  };
  // Order matters: mid can go under leaf only because an earlier step took leaf out from under
  // mid. Otherwise the parents would form a loop and Composed would never return.
  for (const Step& s : steps) {
    // Read first, so that every step starts from kept placements.
    for (GameObject* o : {root.get(), mid.get(), leaf.get(), other.get()}) (void)o->transform().position();
    s.act(*root, *mid, *leaf, *other);
    // All four are compared, since a step also moves the descendants of the object it acts on.
    for (GameObject* o : {root.get(), mid.get(), leaf.get(), other.get()}) ExpectPlacedAsComposed(*o, s.what);
  }
}

TEST_F(WorldPlacementTest, KeepingTheWorldPlaceOnAReparentLeavesTheObjectWhereItWas) {
  Ref<GameObject> a = CreateGameObject("A");
  a->transform().SetPosition({3, 0, 0});
  a->transform().SetEulerAngles({0, 90, 0});
  Ref<GameObject> b = CreateGameObject("B");
  b->transform().SetPosition({0, 0, 7});
  // Held by value, so the reparent cannot change it.
  const glm::vec3 before = b->transform().position();
  b->SetParent(a.get());
  EXPECT_NEAR(glm::distance(b->transform().position(), before), 0.0f, 1e-4f);
  // The local position must have been rewritten in A's turned space; an unchanged world position
  // alone could be a stale kept value.
  EXPECT_NEAR(glm::distance(a->transform().InverseTransformPoint(b->transform().position()),
                            b->transform().localPosition()), 0.0f, 1e-4f);
}

}  // namespace
