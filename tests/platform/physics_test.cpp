// Physics: trigger sequences, collisions, kinematic bodies, ray casts, injected contacts and
// bodies from scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"
#include "platform/time.h"

using namespace ql;

namespace qltest {

// Writes every contact it hears of as "label.Kind(other) @frame" into a shared list.
class ContactProbe : public Component {
  QL_COMPONENT(ContactProbe)
 public:
  std::string label = "probe";
  // Both switches act after the note is written, so the enter that set them off is in the journal
  // even when it removes the other object.
  bool disableOtherOnEnter = false;
  bool destroyOtherOnEnter = false;
  // One list serves every probe, so its order shows which side was told first. It is a static that
  // outlives each test, hence the clear in SetUp.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static std::vector<Collision>& Collisions() {
    static std::vector<Collision> c;
    return c;
  }
  void OnTriggerEnter(Collider& other) override {
    Note("Enter", other);
    if (disableOtherOnEnter) other.SetEnabled(false);
    if (destroyOtherOnEnter) Destroy(&other.gameObject());
  }
  void OnTriggerStay(Collider& other) override { Note("Stay", other); }
  void OnTriggerExit(Collider& other) override { Note("Exit", other); }
  // The note and the copy are made in the same call, so the n-th entry of Collisions() belongs to
  // the n-th Hit in the log. The collider is dereferenced unchecked: a contact has to name its
  // other side.
  void OnCollisionEnter(const Collision& c) override {
    Note("Hit", *c.collider.get());
    Collisions().push_back(c);
  }

 private:
  void Note(const char* what, Collider& other) {
    // The frame number is part of the text, so comparing journals also checks the step in which
    // each message came.
    Log().push_back(label + "." + what + "(" + other.gameObject().name + ") @" + std::to_string(Time::frameCount()));
  }
};

// Moves its object along x by `stepX` every fixed step.
class Slider : public Component {
  QL_COMPONENT(Slider)
 public:
  // Metres per fixed step, not per second: at a 0.02 s step, 0.05 amounts to 2.5 m/s.
  float stepX = 0.0f;
  void FixedUpdate() override { transform().Translate(glm::vec3(stepX, 0, 0)); }
};

// Only the label is registered as a field; the two switches can be set from code alone.
QL_REGISTER_COMPONENT(ContactProbe) { t.Field("label", &ContactProbe::label); }
QL_REGISTER_COMPONENT(Slider) { t.Field("stepX", &Slider::stepX); }

}  // namespace qltest

using qltest::ContactProbe;
using qltest::Slider;

namespace {

// Tests turn step counts into times with this value, such as 50 steps for one second; changing it
// shifts the expected frames and speeds.
constexpr double kStep = 0.02;  // one frame of this length runs exactly one fixed step

class PhysicsTest : public ::testing::Test {
 protected:
  // The probe lists are emptied here because they still hold what the previous test wrote.
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
    ContactProbe::Log().clear();
    ContactProbe::Collisions().clear();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Frames are counted from Engine::Init, so the number in a journal entry is the sum of the steps
  // run so far: Steps(2), Steps(2), Steps(1) ends in frame 5.
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(kStep);
  }
  // The position is the centre and the size is the full edge length, so a 1 m box at y = -0.5 has
  // its top at y = 0. The box has no Rigidbody and counts as static until a test adds one.
  static Ref<GameObject> Box(const std::string& name, glm::vec3 at, glm::vec3 size, bool trigger) {
    Ref<GameObject> o = CreateGameObject(name);
    o->transform().SetPosition(at);
    auto box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return o;
  }
  static Ref<ContactProbe> Probe(GameObject& o, const std::string& label) {
    auto p = o.AddComponent<ContactProbe>();
    p->label = label;
    return p;
  }
  static std::vector<std::string>& Journal() { return ContactProbe::Log(); }
};

TEST_F(PhysicsTest, TriggerEntersOnTheStepOfFirstOverlapStaysAndExitsOnTheStepTheyPart) {
  // A kinematic 1 m cube slides 0.3 m per step through a 2 m trigger spanning x 4..6: it
  // overlaps from x = 3.6 (step 12) to x = 6.3 (step 21) and is clear at x = 6.6 (step 22).
  Ref<GameObject> zone = Box("Zone", {5, 0, 0}, {2, 2, 2}, true);
  Probe(*zone, "zone");
  Ref<GameObject> car = Box("Car", {0, 0, 0}, {1, 1, 1}, false);
  auto rb = car->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  car->AddComponent<Slider>()->stepX = 0.3f;
  Probe(*car, "car");
  Steps(25);

  // Within a step the trigger's object hears of the contact before the body's object, and the
  // exact comparison below holds that order too.
  std::vector<std::string> expected = {"zone.Enter(Car) @12", "car.Enter(Zone) @12"};
  // Nine stays for each side. Frame 12 has only the enter and frame 22 only the exit, so no step
  // gives two messages for one contact to the same receiver.
  for (int f = 13; f <= 21; ++f) {
    expected.push_back("zone.Stay(Car) @" + std::to_string(f));
    expected.push_back("car.Stay(Zone) @" + std::to_string(f));
  }
  expected.push_back("zone.Exit(Car) @22");
  expected.push_back("car.Exit(Zone) @22");
  EXPECT_EQ(Journal(), expected);
}

TEST_F(PhysicsTest, FallingBodyEntersExactlyWhenItFirstOverlaps) {
  // A 1 m dynamic cube falls onto a thin trigger sheet; at the enter it overlaps, a step
  // before it did not (the sheet's top is at y = 0.05).
  Ref<GameObject> sheet = Box("Sheet", {0, 0, 0}, {10, 0.1f, 10}, true);
  Probe(*sheet, "sheet");
  Ref<GameObject> crate = Box("Crate", {0, 3, 0}, {1, 1, 1}, false);
  crate->AddComponent<Rigidbody>();
  float previousBottom = 100.0f;
  int enterFrame = -1;
  // The cube's bottom has to drop from 2.5 to 0.05, and 2.45 m of free fall takes about 0.7 s or
  // 35 steps. The limit of 60 only ends the loop if no enter ever comes.
  for (int i = 0; i < 60 && enterFrame < 0; ++i) {
    // Read before the step, so when the loop ends it still holds the height from just before the
    // enter.
    previousBottom = crate->transform().position().y - 0.5f;
    Steps(1);
    if (!Journal().empty()) enterFrame = Time::frameCount();
  }
  ASSERT_GT(enterFrame, 0);
  EXPECT_EQ(Journal().front(), "sheet.Enter(Crate) @" + std::to_string(enterFrame));
  EXPECT_LT(crate->transform().position().y - 0.5f, 0.05f) << "overlapping at the enter";
  EXPECT_GE(previousBottom, 0.05f) << "not overlapping the step before";
}

TEST_F(PhysicsTest, DisablingAColliderEndsItsContactsSilentlyAndEnablingInsideEntersAgain) {
  Ref<GameObject> zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  Probe(*zone, "zone");
  Ref<GameObject> car = Box("Car", {0, 0, 0}, {1, 1, 1}, false);
  car->AddComponent<Rigidbody>()->isKinematic = true;
  Steps(2);
  // Overlapping from the start counts as an enter in the first step, not as a stay.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"zone.Enter(Car) @1", "zone.Stay(Car) @2"}));
  Journal().clear();
  car->GetComponent<BoxCollider>()->SetEnabled(false);
  Steps(2);
  EXPECT_TRUE(ContactProbe::Log().empty()) << "no exit for a disabled collider";
  car->GetComponent<BoxCollider>()->SetEnabled(true);
  Steps(1);
  // Frames 3 and 4 passed with the collider off. Its return in frame 5 is a fresh enter, which
  // shows that the old contact was forgotten and not merely paused.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"zone.Enter(Car) @5"}));
  Journal().clear();
  car->SetActive(false);
  Steps(1);
  car->SetActive(true);
  Steps(1);
  // Frame 6 ran with the object inactive; the exact match also rules out an exit in that frame.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"zone.Enter(Car) @7"})) << "the same for the object";
}

TEST_F(PhysicsTest, StaticCollidersReportNothingToEachOtherAndTriggersFollowTheirBody) {
  Ref<GameObject> zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
  Probe(*zone, "zone");
  Box("Wall", {0, 0, 0}, {1, 1, 1}, false);
  // Zone and Wall overlap fully, but neither has a Rigidbody, so the pair is never reported.
  Steps(3);
  EXPECT_TRUE(Journal().empty());
  // A trigger on a child of a kinematic body moves with it into a static collider; the
  // message reaches both the trigger's object and the body's object.
  Ref<GameObject> car = CreateGameObject("Car");
  car->transform().SetPosition({10, 0, 0});
  car->AddComponent<Rigidbody>()->isKinematic = true;
  Probe(*car, "car");
  Ref<GameObject> nose = Box("Nose", {10, 0, 0}, {1, 1, 1}, true);
  // The nose has to keep its world position when it gets its parent. Were (10, 0, 0) taken as an
  // offset from the car, the later move would put it at x = 10, far from the post.
  nose->SetParent(car.get());
  Probe(*nose, "nose");
  // Placed 20 m along z, so the step in frame 4 finds nothing touching and the journal stays empty
  // until the car is moved.
  Box("Post", {0, 0, 20}, {1, 1, 1}, false);
  Steps(1);
  EXPECT_TRUE(Journal().empty());
  car->transform().SetPosition({0, 0, 20});
  Steps(1);
  // The car has no collider of its own and still hears of the contact, because its Rigidbody is
  // the one the nose belongs to.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"nose.Enter(Post) @5", "car.Enter(Post) @5"}));
}

TEST_F(PhysicsTest, CollisionEnterCarriesTheImpactVelocityToBothSides) {
  Ref<GameObject> wall = Box("Wall", {5, 0, 0}, {1, 10, 10}, false);
  Probe(*wall, "wall");
  Ref<GameObject> ball = CreateGameObject("Ball");
  auto sphere = ball->AddComponent<SphereCollider>();
  sphere->radius = 0.5f;
  auto rb = ball->AddComponent<Rigidbody>();
  rb->useGravity = false;
  // The ball touches when its centre reaches x = 4 (wall face at 4.5, radius 0.5). At 0.2 m per
  // step that takes about 20 steps, so 40 leave room for the impact and what follows.
  rb->SetVelocity({10, 0, 0});
  Probe(*ball, "ball");
  Steps(40);
  // One hit per side: staying in touch or bouncing off must not report a second enter.
  ASSERT_EQ(Journal().size(), 2u);
  // Which side is told first is left open here, so both orders are accepted. "wall.Hit(Ball)" has
  // 14 characters, and cutting there drops the frame number.
  const bool wallFirst = Journal()[0].substr(0, 14) == "wall.Hit(Ball)";
  EXPECT_EQ(Journal()[wallFirst ? 1 : 0].substr(0, 14), "ball.Hit(Wall)");
  const Collision& onWall = ContactProbe::Collisions()[wallFirst ? 0 : 1];
  const Collision& onBall = ContactProbe::Collisions()[wallFirst ? 1 : 0];
  // Each side gets its own velocity less the other's: 10 - 0 for the ball, 0 - 10 for the wall.
  EXPECT_NEAR(onBall.relativeVelocity.x, 10.0f, 0.05f);
  EXPECT_NEAR(glm::length(onWall.relativeVelocity), 10.0f, 0.05f);
  EXPECT_NEAR(onWall.relativeVelocity.x, -10.0f, 0.05f);
  // The members of a Collision describe the other party, never the receiver. The wall has no
  // Rigidbody, so the ball's copy carries an empty reference.
  EXPECT_EQ(onWall.gameObject.get(), ball.get());
  EXPECT_EQ(onWall.rigidbody.get(), rb.get());
  EXPECT_EQ(onBall.gameObject.get(), wall.get());
  EXPECT_FALSE(onBall.rigidbody);
  EXPECT_LT(onBall.normal.x, -0.9f) << "the normal points from the wall toward the ball";
  EXPECT_LT(rb->velocity().x, 1.0f) << "the wall stopped it";
}

TEST_F(PhysicsTest, KinematicBodyFreezesInPlaceAndFallsFromRestWhenReleased) {
  Ref<GameObject> crate = Box("Crate", {0, 10, 0}, {1, 1, 1}, false);
  auto rb = crate->AddComponent<Rigidbody>();
  Steps(20);
  // 0.4 s of fall gives about -3.9 m/s, so there is real speed to lose when the body is frozen.
  EXPECT_LT(rb->velocity().y, -3.0f);
  rb->SetKinematic(true);
  glm::vec3 held = crate->transform().position();
  Steps(20);
  // Compared exactly, since a frozen body must not drift even by a rounding error.
  EXPECT_EQ(crate->transform().position(), held);
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
  rb->AddForce({0, 1000, 0});  // ignored while kinematic
  rb->SetKinematic(false);
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f)) << "released at rest";
  Steps(1);
  // One step of gravity from rest is 9.81 * 0.02 = 0.196 m/s downward. Speed left from the first
  // fall, or the force given while kinematic, would show up here.
  EXPECT_NEAR(rb->velocity().y, -9.81f * 0.02f, 1e-3f);
  EXPECT_LT(crate->transform().position().y, held.y);
}

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformPushesADynamicOne) {
  Ref<GameObject> pusher = Box("Pusher", {0, 0.5f, 0}, {1, 1, 1}, false);
  pusher->AddComponent<Rigidbody>()->isKinematic = true;
  pusher->AddComponent<Slider>()->stepX = 0.05f;  // 2.5 m/s
  Ref<GameObject> crate = Box("Crate", {1.2f, 0.5f, 0}, {1, 1, 1}, false);
  auto rb = crate->AddComponent<Rigidbody>();
  // Without gravity the crate needs no floor, and only the pusher can move it.
  rb->useGravity = false;
  Steps(60);
  // The pusher ends at x = 60 * 0.05 = 3, with its front face at 3.5. It closes the 0.2 m gap in
  // about four steps, so a pushed crate has its centre near 4 or beyond, while an untouched one
  // would still be at 1.2.
  EXPECT_GT(crate->transform().position().x, 3.0f);
  // Nobody sets this velocity; it follows from the transform's movement, 0.05 m in 0.02 s.
  EXPECT_NEAR(pusher->GetComponent<Rigidbody>()->velocity().x, 2.5f, 0.01f);
}

TEST_F(PhysicsTest, TeleportPutsObjectAndBodyInPlaceAtRest) {
  Ref<GameObject> crate = Box("Crate", {0, 10, 0}, {1, 1, 1}, false);
  auto rb = crate->AddComponent<Rigidbody>();
  // Lets the crate gain almost 2 m/s, which the teleport then has to take away.
  Steps(10);
  Physics::Teleport(*crate, {3, 20, 4}, Transform::EulerToQuat({0, 90, 0}));
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
  EXPECT_EQ(crate->transform().position(), glm::vec3(3, 20, 4));
  Steps(1);
  EXPECT_NEAR(crate->transform().position().x, 3.0f, 1e-5f);
  // Velocity is updated before position, so the first step from rest already moves the crate 9.81
  // * 0.02 * 0.02 = 0.0039 m. Half of that, the exact free-fall distance, would miss the
  // tolerance.
  EXPECT_NEAR(crate->transform().position().y, 20.0f - 9.81f * 0.02f * 0.02f, 1e-4f);
  EXPECT_NEAR(crate->transform().eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(PhysicsTest, ConstantForceLiftsABodyWithoutGravity) {
  Ref<GameObject> crate = Box("Crate", {0, 0, 0}, {1, 1, 1}, false);
  auto rb = crate->AddComponent<Rigidbody>();
  rb->mass = 2.0f;
  rb->useGravity = false;
  auto push = crate->AddComponent<ConstantForce>();
  // Force over mass: 4 / 2 = 2 m/s^2, so one second from rest ends at 2 m/s.
  push->force = {0, 4, 0};  // 2 m/s^2
  Steps(50);                // one second
  EXPECT_NEAR(rb->velocity().y, 2.0f, 1e-3f);
  push->SetEnabled(false);
  rb->SetUseGravity(true);
  Steps(1);
  // Both changes are made on a live body. With the push gone and gravity on, one step has to take
  // about 0.2 m/s off.
  EXPECT_LT(rb->velocity().y, 2.0f);
}

TEST_F(PhysicsTest, RaycastsFindTheFirstSolidColliderAndWhatItBelongsTo) {
  Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
  // Spans y = 4.5 to 5.5, right in the way of the ray down to the ground.
  Box("Cloud", {0, 5, 0}, {4, 1, 4}, true);
  Ref<GameObject> car = CreateGameObject("Car");
  car->transform().SetPosition({5, 2, 0});
  auto carBody = car->AddComponent<Rigidbody>();
  carBody->isKinematic = true;
  Ref<GameObject> roof = Box("Roof", {5, 3, 0}, {2, 0.2f, 2}, false);
  roof->SetParent(car.get());
  Steps(1);

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100.0f, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "Ground") << "triggers are ignored";
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_FALSE(hit.rigidbody);

  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100.0f, hit, QueryTriggers::Collide));
  EXPECT_EQ(hit.collider->gameObject().name, "Cloud");

  // The direction has length 2, so callers need not normalise it. The roof's top is at 3 + 0.1 =
  // 3.1.
  ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -2, 0}, 100.0f, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "Roof");
  // The roof has no body itself; the hit names the Rigidbody found on its parent.
  EXPECT_EQ(hit.rigidbody.get(), carBody.get());
  EXPECT_NEAR(hit.point.y, 3.1f, 1e-3f);

  // The ground is 10 m below the start, so 9.5 m ends half a metre short, and the cloud in between
  // does not count.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 9.5f)) << "too short";
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 1, 0}, 100.0f)) << "nothing above";
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}, 100.0f)) << "no direction";
  // The ray starts in the middle of the 1 m thick ground: a collider that contains the start is
  // not hit on the way out.
  ASSERT_TRUE(Physics::Raycast({0, -0.5f, 0}, {0, -1, 0}, 100.0f) == false) << "starting inside the ground";
  ASSERT_TRUE(Physics::Raycast({0, -2, 0}, {0, 1, 0}, 100.0f, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "Ground") << "from below, the box's lower face";
}

TEST_F(PhysicsTest, RaycastsHitMeshesFromTheFrontOnly) {
  Ref<GameObject> ground = CreateGameObject("Terrain");
  auto mesh = ground->AddComponent<MeshCollider>();
  // Four by four cells have five by five corners, hence 25 heights. All are 1, so the surface is
  // flat at y = 1.
  mesh->BuildGrid(4, 4, 5.0f, std::vector<float>(25, 1.0f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({1, 10, 1}, {0, -1, 0}, 100.0f, hit));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
  EXPECT_EQ(hit.collider.get(), mesh.get());
  EXPECT_FALSE(Physics::Raycast({1, -10, 1}, {0, 1, 0}, 100.0f)) << "the underside is not seen";
}

TEST_F(PhysicsTest, FieldsWrittenAfterAddComponentAreUsed) {
  Ref<GameObject> zone = CreateGameObject("Zone");
  auto box = zone->AddComponent<BoxCollider>();
  box->size = {6, 6, 6};
  box->center = {0, 3, 0};
  box->isTrigger = true;
  Probe(*zone, "zone");
  // The ball spans y = 5.25 to 5.75. It is inside the zone only if the centre set afterwards
  // counts, since a 6 m box still centred on its object would end at y = 3.
  Box("Ball", {2.5f, 5.5f, 0}, {0.5f, 0.5f, 0.5f}, false)->AddComponent<Rigidbody>()->useGravity = false;
  Steps(1);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"zone.Enter(Ball) @1"}));
}

TEST_F(PhysicsTest, InjectedContactsReachBothSidesWithoutAStep) {
  Ref<GameObject> zone = Box("Zone", {0, 0, 0}, {1, 1, 1}, true);
  Probe(*zone, "zone");
  Ref<GameObject> bike = Box("Bike", {50, 0, 0}, {1, 1, 1}, false);
  bike->tag = "Bike";
  Probe(*bike, "bike");
  // The two boxes are 50 m apart and neither has a body, so every message here comes from the
  // injection. No frame has run, hence @0.
  Physics::InjectTrigger(*zone->GetComponent<BoxCollider>(), *bike->GetComponent<BoxCollider>());
  Physics::InjectTrigger(*zone->GetComponent<BoxCollider>(), *bike->GetComponent<BoxCollider>(), TriggerPhase::Exit);
  // The first collider is told first and gets the velocity as given; the second gets it negated.
  Physics::InjectCollision(*bike->GetComponent<BoxCollider>(), *zone->GetComponent<BoxCollider>(), {0, 0, 7});
  EXPECT_EQ(Journal(), (std::vector<std::string>{"zone.Enter(Bike) @0", "bike.Enter(Zone) @0", "zone.Exit(Bike) @0",
                                                  "bike.Exit(Zone) @0", "bike.Hit(Zone) @0", "zone.Hit(Bike) @0"}));
  EXPECT_EQ(ContactProbe::Collisions()[0].relativeVelocity, glm::vec3(0, 0, 7));
  EXPECT_EQ(ContactProbe::Collisions()[1].relativeVelocity, glm::vec3(0, 0, -7));
}

TEST_F(PhysicsTest, ACallbackThatRemovesTheOtherSideStopsTheRestOfItsDeliveries) {
  Ref<GameObject> coin = Box("Coin", {0, 0, 0}, {1, 1, 1}, true);
  Probe(*coin, "coin")->disableOtherOnEnter = true;
  // Second receiver on the same object: it would log coin2.Enter if delivery went on after the
  // first one had switched the bike's collider off.
  Probe(*coin, "coin2");
  Ref<GameObject> bike = Box("Bike", {0, 0, 0}, {1, 1, 1}, false);
  bike->AddComponent<Rigidbody>()->isKinematic = true;
  Probe(*bike, "bike");
  Ref<GameObject> gem = Box("Gem", {0, 0, 0}, {1, 1, 1}, true);
  // Must not get to act: its contact is with the same bike collider, so its enter is dropped and
  // the bike is not destroyed.
  Probe(*gem, "gem")->destroyOtherOnEnter = true;
  Steps(3);
  // The coin's first receiver switched the bike's collider off: nobody hears of that contact
  // again, and the gem's contact with the bike (the same step, later in order) is dropped too.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"coin.Enter(Bike) @1"}));
}

TEST_F(PhysicsTest, BodiesAndCollidersComeFromSceneFiles) {
  SceneManager::LoadScene("GamePlay");
  Engine::RunFrames(1);
  ASSERT_EQ(SceneManager::activeSceneName(), "GamePlay");
  Ref<GameObject> crate = Find("Crate");
  ASSERT_TRUE(crate);
  auto rb = crate->GetComponent<Rigidbody>();
  ASSERT_TRUE(rb);
  EXPECT_FLOAT_EQ(rb->mass, 20.0f);
  float start = crate->transform().position().y;
  Engine::RunFrames(120);
  // It fell onto the ramp mesh and slid down it, and it went through the checkpoint trigger.
  EXPECT_LT(crate->transform().position().y, start - 0.5f);
  RaycastHit hit;
  // No QueryTriggers argument, so triggers in the scene cannot be what this ray finds.
  ASSERT_TRUE(Physics::Raycast({0, 20, 10}, {0, -1, 0}, 50.0f, hit));
  EXPECT_EQ(hit.collider->GetType().name, "MeshCollider");
  Ref<GameObject> capsule = Find("Pole");
  ASSERT_TRUE(capsule);
  ASSERT_TRUE(Physics::Raycast({-6, 1, -3}, {1, 0, 0}, 50.0f, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "Pole");
  // Pins the pole's near side: from x = -6 the ray goes 0.75 m before it hits.
  EXPECT_NEAR(hit.point.x, -5.25f, 0.01f);
}

}  // namespace
