// Particle emitters, headless: how many live, where they go, and what sets them off.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "platform/world.h"

using namespace ql;

namespace {

// Each test gets an engine of its own, started before it and shut down after it, and builds its
// emitters in code, so no particles carry over from one test to the next.
class ParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // An emitter whose particles stand still where they are born, for counting.
  static Ref<ParticleEmitter> Still(const char* name = "Emitter") {
    // Zero lifetimeRandom gives the particles the full lifetime, which is what lets the tests work
    // out exact counts from rate and seconds.
    auto e = CreateGameObject(name)->AddComponent<ParticleEmitter>();
    e->speed = 0.0f;
    e->lifetimeRandom = 0.0f;
    return e;
  }
  // Adding 0.5 before the cast rounds to the nearest frame at 60 a second: 1.1 s gives 66 frames
  // even if the float product falls just short of it.
  static void RunSeconds(float s) { Engine::RunFrames(static_cast<int>(s * 60.0f + 0.5f)); }
};

TEST_F(ParticlesTest, RateFillsUpToWhatLifetimeKeepsAliveAndStopLetsThemDie) {
  auto e = Still();
  e->rate = 30.0f;
  e->lifetime = 1.0f;
  RunSeconds(0.5f);
  EXPECT_NEAR(e->particleCount(), 15, 1);
  // 75 particles have been born after 2.5 s, but only those from the last second are still alive:
  // 30 x 1 s = 30.
  RunSeconds(2.0f);
  EXPECT_NEAR(e->particleCount(), 30, 1) << "as many die each second as are born";
  e->Stop();
  EXPECT_TRUE(e->isPlaying()) << "the live ones finish their lives";
  // 1.1 s is a little more than one lifetime, so even a particle born just before Stop is gone,
  // and isPlaying turns false with the last one.
  RunSeconds(1.1f);
  EXPECT_EQ(e->particleCount(), 0);
  EXPECT_FALSE(e->isPlaying());

  // Without the cap, 1000 a second for 0.2 s would make 200 particles.
  e->maxParticles = 5;
  e->rate = 1000.0f;
  e->Play();
  RunSeconds(0.2f);
  EXPECT_EQ(e->particleCount(), 5) << "never more than maxParticles";
}

TEST_F(ParticlesTest, BurstsComeOnEnableOnPlayAndAtTheirInterval) {
  auto e = Still();
  e->gameObject().SetActive(false);  // as a scene file has it: fields first, then enabled
  e->rate = 0.0f;
  e->burst = 10;
  e->lifetime = 10.0f;
  e->gameObject().SetActive(true);
  EXPECT_EQ(e->particleCount(), 10) << "when it is enabled";
  e->gameObject().SetActive(false);
  // Clearing first means the ten counted next can only come from the new enable.
  e->Clear();
  e->gameObject().SetActive(true);
  EXPECT_EQ(e->particleCount(), 10) << "again when it is enabled again";
  // The 0.5 s run spans two intervals of 0.2 s, so a repeat that ignored emitting would show up as
  // 20 or more.
  e->emitting = false;
  e->burstInterval = 0.2f;
  RunSeconds(0.5f);
  EXPECT_EQ(e->particleCount(), 10) << "no repeated bursts while not emitting";
  e->Play();
  EXPECT_EQ(e->particleCount(), 20);
  e->burstInterval = 0.5f;
  // Bursts fall due at 0.5 s and 1.0 s, giving 20 + 2 x 10 = 40. The extra 0.05 s keeps the second
  // one off the edge of the run, and the 10 s lifetime means none die meanwhile.
  RunSeconds(1.05f);
  EXPECT_EQ(e->particleCount(), 40) << "two more bursts in a second";
}

TEST_F(ParticlesTest, ParticlesLeaveAlongTheDirectionAndFallWithGravity) {
  auto up = Still("Up");
  up->transform().SetPosition({0, 1, 0});
  up->transform().SetEulerAngles({90, 0, 0});
  up->direction = {0, 0, 1};  // local +Z: pitched down, it points along world -Y
  up->spread = 0.0f;
  up->speed = 4.0f;
  up->speedRandom = 0.0f;
  up->rate = 0.0f;
  up->lifetime = 5.0f;
  up->Emit(3);
  auto falling = Still("Falling");
  falling->rate = 0.0f;
  falling->gravity = 10.0f;
  falling->lifetime = 5.0f;
  falling->Emit(1);
  RunSeconds(0.5f);
  for (const Particle& p : up->particles()) {
    EXPECT_NEAR(p.position.y, 1.0f - 2.0f, 0.05f) << "4 m/s along the turned direction for half a second";
    EXPECT_NEAR(p.position.z, 0.0f, 1e-3f);
  }
  ASSERT_EQ(falling->particleCount(), 1);
  // Free fall covers half of g t squared, 0.5 x 10 x 0.25 = 1.25 m. The wide tolerance leaves room
  // for integration in frame steps.
  EXPECT_NEAR(falling->particles()[0].position.y, -0.5f * 10.0f * 0.25f, 0.1f);

  // Colour and size run from start to end over each life.
  const Particle& p = falling->particles()[0];
  falling->startColor = {1, 0, 0, 1};
  falling->endColor = {0, 0, 1, 0};
  // Half a second of a 5 s life is one tenth of the way: red goes 1 to 0.9 and blue 0 to 0.1. The
  // colours were set after the birth, so ColorOf works from the emitter's present fields.
  EXPECT_NEAR(falling->ColorOf(p).r, 0.9f, 0.01f);
  EXPECT_NEAR(falling->ColorOf(p).b, 0.1f, 0.01f);
}

TEST_F(ParticlesTest, WheelDustRisesWhereAGroundedWheelTouchesAndGrowsWithItsSpeed) {
  auto wheel = CreateGameObject("Wheel")->AddComponent<WheelCollider>();
  wheel->radius = 0.5f;
  auto dust = Still("Dust");
  dust->wheel = wheel;
  dust->rate = 60.0f;
  dust->burst = 10;
  dust->fullRateSpeed = 10.0f;
  dust->lifetime = 10.0f;
  WheelState state;
  state.grounded = false;
  state.contactPoint = {3, 0, 4};
  // 10 m/s of tyre on a 0.5 m wheel: 10 / (2 pi 0.5) turns a second.
  const float fullRpm = 10.0f / (2.0f * 3.14159265f * 0.5f) * 60.0f;
  // The rate follows the tyre's surface speed up to fullRateSpeed and ignores its sign: half speed
  // gives half of 60, and three times the speed backwards still gives 60. A wheel off the ground
  // gives nothing, however fast it spins.
  struct Case {
    bool grounded;
    float rpm;
    int perSecond;
  } cases[] = {{false, fullRpm, 0}, {true, 0.0f, 0}, {true, fullRpm / 2, 30}, {true, -fullRpm * 3, 60}};
  for (const Case& c : cases) {
    // Dust lives 10 s, longer than all four cases together, so without this each case would also
    // count the dust of those before it.
    dust->Clear();
    state.grounded = c.grounded;
    wheel->SetState(state, c.rpm);
    RunSeconds(1.0f);
    EXPECT_NEAR(dust->particleCount(), c.perSecond, 1) << "grounded " << c.grounded << ", rpm " << c.rpm;
  }
  ASSERT_GT(dust->particleCount(), 0);
  EXPECT_NEAR(dust->particles()[0].position.x, 3.0f, 1e-4f);
  EXPECT_NEAR(dust->particles()[0].position.z, 4.0f, 1e-4f);
}

TEST_F(ParticlesTest, HardHitsAndTriggersSetOffABurstWhereTheyHappen) {
  auto sparks = Still("Car");
  sparks->rate = 0.0f;
  sparks->emitting = false;
  sparks->hitCount = 8;
  sparks->lifetime = 10.0f;
  sparks->collisionSpeed = 5.0f;
  Collision soft;
  soft.relativeVelocity = {0, 0, 4};
  soft.point = {1, 2, 3};
  sparks->OnCollisionEnter(soft);
  EXPECT_EQ(sparks->particleCount(), 0) << "below the speed";
  Collision hard = soft;
  // The length of the relative velocity counts, not its direction: 6 is over the threshold of 5
  // although the component is negative.
  hard.relativeVelocity = {0, 0, -6};
  sparks->OnCollisionEnter(hard);
  ASSERT_EQ(sparks->particleCount(), 8);
  // Exact equality holds because no frame runs between the burst and the check.
  EXPECT_EQ(sparks->particles()[0].position, glm::vec3(1, 2, 3));

  auto water = Still("Water");
  water->rate = 0.0f;
  water->emitting = false;
  water->hitCount = 5;
  water->lifetime = 10.0f;
  auto bike = CreateGameObject("Bike");
  bike->transform().SetPosition({7, 0, 0});
  auto body = bike->AddComponent<BoxCollider>();
  water->OnTriggerEnter(*body);
  EXPECT_EQ(water->particleCount(), 0) << "only when asked to";
  water->emitOnTrigger = true;
  water->OnTriggerEnter(*body);
  ASSERT_EQ(water->particleCount(), 5);
  // The burst appears at the position of the collider that entered, not at the emitter.
  EXPECT_EQ(water->particles()[0].position, glm::vec3(7, 0, 0));
}

}  // namespace
