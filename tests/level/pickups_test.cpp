// Coins, rings, the stunt finish and the checkpoint markers, driven through real trigger
// contacts of a kinematic bike.
#include <gtest/gtest.h>

#include <string>

#include "level/check_point_collision.h"
#include "level/coin_collected.h"
#include "level/rings_collected.h"
#include "level/stunt_level_complete.h"
#include "level/trigger_fixture.h"
#include "platform/animation.h"
#include "platform/minimap.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "vehicle/vehicle_manager_controller.h"

namespace leveltest {
namespace {

// Handles to the parts of one built coin. The collider on the coin and the one on its mesh child
// are held apart because a pick-up has to switch off both.
struct Coin {
  Ref<GameObject> object;
  Ref<CoinCollected> coin;
  Ref<ql::BoxCollider> collider;
  Ref<ql::BoxCollider> meshCollider;
  Ref<ql::MeshRenderer> mesh;
};

// Builds a coin under the still inactive scene root, so that its references are set before Wake
// activates everything. Coins are therefore added between BuildTriggerScene and Wake.
Coin AddCoin(const TriggerScene& s, glm::vec3 at) {
  Coin c;
  c.object = Box(s.root, "Coin", at, {1, 2, 1}, true);
  c.collider = c.object->GetComponent<ql::BoxCollider>();
  auto animation = c.object->AddComponent<ql::Animation>();
  // Kept from starting by itself, so that a playing "fly" can be put down to the pick-up.
  animation->playAutomatically = false;
  animation->clips.push_back({.name = "fly", .length = 1.0f});
  c.object->AddComponent<ql::MiniMapIcon>();
  c.coin = c.object->AddComponent<CoinCollected>();
  c.coin->gpui = s.hud;
  auto mesh = Child(c.object, "Mesh");
  c.mesh = mesh->AddComponent<ql::MeshRenderer>();
  c.meshCollider = mesh->AddComponent<ql::BoxCollider>();
  c.meshCollider->isTrigger = true;
  return c;
}

// The ring is a thin gate, half a unit deep along the bike's path. Effect has to stay the first
// child, because the ring test reads it as child(0).
Ref<GameObject> AddRing(const TriggerScene& s, glm::vec3 at) {
  auto ring = Box(s.root, "Ring", at, {3, 3, 0.5f}, true);
  ring->AddComponent<ql::MeshRenderer>();
  ring->AddComponent<RingsCollected>()->gpui = s.hud;
  Child(ring, "Effect");
  return ring;
}

class PickUpsTest : public TriggerTest {};

TEST_F(PickUpsTest, CoinIsTakenOnceAndItsMeshGoesASecondLater) {
  auto s = BuildTriggerScene();
  Coin c = AddCoin(s, {0, 0, 0});
  // A total of five keeps this one coin from being the last, so the complete dialog plays no part
  // here.
  s.hud->totalCoins = 5;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  // MoveTo places the body at once, but the trigger contact arises in the next physics step.
  Steps(1);
  EXPECT_EQ(s.hud->coinsCollected, 1);
  EXPECT_EQ(s.CoinCount(), "1");
  EXPECT_EQ(Count("coincollectedsound()"), 1);
  EXPECT_TRUE(c.object->GetComponent<ql::Animation>()->IsPlaying("fly"));
  EXPECT_FALSE(c.collider->enabled());
  EXPECT_FALSE(c.meshCollider->enabled());
  EXPECT_FALSE(c.object->GetComponent<ql::MiniMapIcon>()) << "the icon leaves the minimap";

  // Out and back in: the coin has no collider left to be taken with.
  MoveTo(s.bike, {0, 0, -100});
  // These steps let the physics see the bike leave, so that coming back would count as a fresh
  // entry if a collider were still on.
  Steps(5);
  MoveTo(s.bike, {0, 0, 0});
  Steps(5);
  EXPECT_EQ(s.hud->coinsCollected, 1);
  EXPECT_EQ(Count("coincollectedsound()"), 1);

  // Ten steps of 0.02 s have run since the contact, so this is 0.2 s in; the further second takes
  // it to 1.2 s, past the moment the mesh goes.
  EXPECT_TRUE(c.mesh->enabled()) << "still flying";
  Seconds(1.0);
  EXPECT_FALSE(c.mesh->enabled());
}

TEST_F(PickUpsTest, LastCoinOpensTheCompleteDialogThreeSecondsAfterItsContact) {
  auto s = BuildTriggerScene();
  AddCoin(s, {0, 0, 0});
  // Far enough from the first coin to be taken separately: along z the bike reaches 1 unit from
  // its centre and a coin 0.5, so they touch within 1.5 units.
  AddCoin(s, {0, 0, 10});
  s.hud->totalCoins = 2;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  Steps(1);
  MoveTo(s.bike, {0, 0, 10});
  Steps(1);  // the last coin's contact
  EXPECT_EQ(s.hud->coinsCollected, 2);
  // This ends 145 steps after the contact, five short of the 150 that make three seconds; the next
  // 0.2 s ends at step 155.
  Seconds(2.9);
  EXPECT_EQ(CompleteDialogs(), 0);
  Seconds(0.2);
  EXPECT_EQ(CompleteDialogs(), 1);
  EXPECT_TRUE(s.completeDialog->activeSelf());
}

TEST_F(PickUpsTest, CoinPastTheTotalIsCountedButOpensNoDialog) {
  auto s = BuildTriggerScene();
  AddCoin(s, {0, 0, 0});
  s.hud->totalCoins = 1;
  // The count already stands at the total, so the coin takes it from 1 to 2. A check for "at least
  // the total" would open the dialog here; the count has to land on the total exactly.
  s.hud->coinsCollected = 1;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  Seconds(5.0);
  EXPECT_EQ(s.hud->coinsCollected, 2);
  EXPECT_EQ(s.CoinCount(), "2");
  EXPECT_EQ(CompleteDialogs(), 0);
}

TEST_F(PickUpsTest, CoinWithoutAHudOfItsOwnCountsOnTheScenesHud) {
  auto s = BuildTriggerScene();
  Coin c = AddCoin(s, {0, 0, 0});
  // Undoes what AddCoin set, before Wake, so the coin has to reach the scene's HUD without being
  // given it.
  c.coin->gpui = nullptr;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  Steps(1);
  EXPECT_EQ(s.hud->coinsCollected, 1);
}

TEST_F(PickUpsTest, RingIsPassedOnceAndTheLastOneOpensTheDialogThreeSecondsLater) {
  auto s = BuildTriggerScene();
  auto ring = AddRing(s, {0, 0, 0});
  s.hud->totalRings = 1;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  Steps(1);
  EXPECT_EQ(s.hud->RingsCollected, 1);
  EXPECT_EQ(s.RingCount(), "1");
  EXPECT_EQ(Count("coincollectedsound()"), 1);
  EXPECT_FALSE(ring->GetComponent<ql::MeshRenderer>()->enabled());
  EXPECT_FALSE(ring->GetComponent<ql::BoxCollider>()->enabled());
  EXPECT_FALSE(ring->child(0)->activeSelf()) << "its effect goes";

  MoveTo(s.bike, {0, 0, -100});
  Steps(5);
  MoveTo(s.bike, {0, 0, 0});
  // Five steps outside and 140 back inside make 145, or 2.9 s since the first contact. The second
  // entry must not count again, and another 0.3 s ends at 3.2 s.
  Seconds(2.8);
  EXPECT_EQ(s.hud->RingsCollected, 1);
  EXPECT_EQ(CompleteDialogs(), 0);
  Seconds(0.3);
  EXPECT_EQ(CompleteDialogs(), 1);
}

TEST_F(PickUpsTest, CheckpointMarkerClicksOnceAndSwitchesItselfOff) {
  auto s = BuildTriggerScene();
  auto marker = Box(s.root, "Marker", {0, 0, 0}, {4, 4, 1}, true);
  marker->AddComponent<checkPointCollision>();
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  // Three steps inside the marker, so a click repeated while the bike stays there would show in
  // the count.
  Steps(3);
  EXPECT_EQ(Count("CheckPoitSound()"), 1);
  EXPECT_FALSE(marker->activeSelf());
}

// Traffic shares the roads: none of the pick-ups may answer anything but the player's bike.
TEST_F(PickUpsTest, OnlyTheBikeTakesPickUps) {
  auto s = BuildTriggerScene();
  // Body, collider and path are those of the other tests; the tag alone differs.
  s.bike->tag = "Traffic";
  AddCoin(s, {0, 0, 0});
  auto ring = AddRing(s, {0, 0, 0});
  auto marker = Box(s.root, "Marker", {0, 0, 0}, {4, 4, 1}, true);
  marker->AddComponent<checkPointCollision>();
  auto finish = Box(s.root, "Finish", {0, 0, 0}, {4, 4, 1}, true);
  finish->AddComponent<Stunt_LevelComplete>();
  s.hud->totalCoins = 1;
  s.hud->totalRings = 1;
  Wake(s);

  MoveTo(s.bike, {0, 0, 0});
  // Outlasts the delayed effects as well: the stunt finish needs seven seconds to reach its
  // dialog.
  Seconds(8.0);
  EXPECT_EQ(s.hud->coinsCollected, 0);
  EXPECT_EQ(s.hud->RingsCollected, 0);
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_TRUE(ring->GetComponent<ql::BoxCollider>()->enabled());
  EXPECT_EQ(Count("coincollectedsound()") + Count("CheckPoitSound()") + Count("ShowLevelSuccessDialog()"), 0);
}

// ---- The stunt finish --------------------------------------------------------------------------

struct StuntFinish {
  Ref<VehicleManagerController> manager;
  Ref<ql::ChaseCamera> camera;
  Ref<GameObject> endcam;
  Ref<GameObject> fireworks;
  Ref<GameObject> finish;
};

// The vehicle manager's part is played by hand: its references are what the finish reads.
StuntFinish AddStuntFinish(const TriggerScene& s) {
  StuntFinish f;
  auto managerObject = Child(s.root, "VehicleManager");
  // Inactive in its own right, so waking the scene root does not wake the manager.
  managerObject->SetActive(false);
  f.manager = managerObject->AddComponent<VehicleManagerController>();
  auto cameraObject = Child(s.root, "Main Camera");
  f.camera = cameraObject->AddComponent<ql::ChaseCamera>();
  // Nothing here hands the fireworks to the finish; it has to find them itself, three levels below
  // the camera.
  f.fireworks = Child(Child(Child(cameraObject, "Effects"), "Rig"), "Fireworks");
  f.fireworks->SetActive(false);
  f.endcam = Child(s.root, "EndCamera");
  f.endcam->SetActive(false);
  f.manager->vehicleCamera = f.camera;
  f.manager->endcam = f.endcam;
  f.manager->currentTaxiGO = s.bike;
  f.camera->playerCar = s.bike;
  auto force = s.bike->AddComponent<ql::ConstantForce>();
  force->SetEnabled(false);
  // Set before Wake, because right afterwards the finish is expected to hold the bike and the
  // fireworks.
  VehicleManagerController::vmc = f.manager;
  f.finish = Box(s.root, "Finish", {0, 0, 0}, {6, 4, 2}, true);
  f.finish->AddComponent<Stunt_LevelComplete>();
  return f;
}

TEST_F(PickUpsTest, StuntFinishLiftsTheVehicleForFourSecondsAndWinsSevenSecondsAfterContactInRealTime) {
  ql::PlayerPrefs::SetInt(PrefKeys::kMyCoins, 500);
  auto s = BuildTriggerScene();
  StuntFinish f = AddStuntFinish(s);
  Wake(s);
  auto finish = f.finish->GetComponent<Stunt_LevelComplete>();
  EXPECT_EQ(finish->currentBus, s.bike);
  EXPECT_EQ(finish->fireworks, f.fireworks);
  s.hud->Level = 2;
  // A dialog's slow motion must not hold the sequence up.
  s.hud->manageTimeScale(0.001f);
  auto body = s.bike->GetComponent<ql::Rigidbody>();
  auto force = s.bike->GetComponent<ql::ConstantForce>();

  // The contact is handed in directly instead of by moving the bike, so it does not hang on a
  // physics step while time runs at a thousandth of its speed.
  ql::Physics::InjectTrigger(*f.finish->GetComponent<ql::Collider>(), *s.bike->GetComponent<ql::Collider>());
  // The reward grows with the level: level 2 pays 2 * 4000 = 8000, which makes 8500 with the 500
  // already owned.
  EXPECT_EQ(ql::PlayerPrefs::GetInt(PrefKeys::kMyCoins), 500 + 2 * 4000) << "the reward comes at contact";
  EXPECT_TRUE(f.endcam->activeSelf());
  ql::Engine::RunFrames(1);
  EXPECT_FALSE(f.camera->playerCar) << "the camera lets the vehicle rise alone";
  EXPECT_FALSE(body->useGravity);
  EXPECT_TRUE(force->enabled());

  // At 60 frames a second this stops at frame 239 after the contact, one short of four seconds;
  // the next two frames cross the mark.
  ql::Engine::RunFrames(4 * 60 - 2);
  EXPECT_FALSE(f.fireworks->activeSelf());
  ql::Engine::RunFrames(2);
  EXPECT_TRUE(body->useGravity);
  EXPECT_FALSE(force->enabled());
  EXPECT_EQ(f.camera->playerCar, s.bike);
  EXPECT_FALSE(f.endcam->activeSelf());
  EXPECT_TRUE(f.fireworks->activeSelf());

  // From frame 241 this runs to 419, one short of the 420 that make seven seconds.
  ql::Engine::RunFrames(3 * 60 - 2);
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 0);
  ql::Engine::RunFrames(2);
  EXPECT_FALSE(f.fireworks->activeSelf());
  // The comparison also fixes the order: the dialog comes first, then the coin bar.
  EXPECT_EQ(RaisedAmong({"ShowLevelSuccessDialog", "ManageCoinBar"}),
            (std::vector<std::string>{"ShowLevelSuccessDialog()", "ManageCoinBar(100)"}));
}

TEST_F(PickUpsTest, StuntFinishEnteredAgainPaysAndRunsAgain) {
  auto s = BuildTriggerScene();
  StuntFinish f = AddStuntFinish(s);
  Wake(s);
  s.hud->Level = 1;
  ql::PlayerPrefs::SetInt(PrefKeys::kMyCoins, 0);

  auto& trigger = *f.finish->GetComponent<ql::Collider>();
  ql::Physics::InjectTrigger(trigger, *s.bike->GetComponent<ql::Collider>());
  // One second in, the first run is still lifting the vehicle, so the second contact starts a run
  // that overlaps it.
  ql::Engine::RunFrames(60);
  ql::Physics::InjectTrigger(trigger, *s.bike->GetComponent<ql::Collider>());
  EXPECT_EQ(ql::PlayerPrefs::GetInt(PrefKeys::kMyCoins), 2 * 4000);
  // The first run ends 420 frames after its contact and the second 60 frames later; 480 more
  // frames cover both, hence two dialogs.
  ql::Engine::RunFrames(8 * 60);
  EXPECT_EQ(Count("ShowLevelSuccessDialog()"), 2);
}

}  // namespace
}  // namespace leveltest
