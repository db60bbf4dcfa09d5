// Where the HUD reaches into the player's vehicle: holding it still through the countdown, the
// minimap following it, and the chase camera's view button.
#include "hud/gp_ui_controller.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

using namespace ql;

void GPUIController::SetBikeKinematic(bool kinematic) {
  Ref<GameObject> bike = FindWithTag("Bike");
  Ref<Rigidbody> body = bike ? bike->GetComponent<Rigidbody>() : Ref<Rigidbody>();
  if (!body) {
    Log::Error(Str(gameObject().path(), ": no physics body on an object tagged \"Bike\"; the vehicle cannot be ",
                   kinematic ? "held" : "released"));
    return;
  }
  body->SetKinematic(kinematic);
}

// The player's vehicle is the one with a car controller; traffic cars have none.
void GPUIController::FollowPlayerVehicleOnMap() {
  Ref<CarController> car = FindObjectOfType<CarController>();
  if (!miniMap || !car) {
    Log::Error(Str(gameObject().path(), ": the minimap cannot follow the player: ",
                   !miniMap ? "GPUIController.miniMap is not set" : "no car controller in the scene"));
    return;
  }
  miniMap->SetTarget(&car->gameObject());
}

void GPUIController::ChangeCamera() {
  Ref<ChaseCamera> camera = FindObjectOfType<ChaseCamera>();
  if (!camera) {
    Log::Error(Str(gameObject().path(), ": no chase camera in the scene for the camera button"));
    return;
  }
  camera->ChangeCamera();
}
