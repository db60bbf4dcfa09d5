#pragma once
// Bullet's ray-cast vehicle behind the platform's VehicleProxy. It binds itself lazily to its
// chassis body, so it survives the body being rebuilt, made kinematic or coming back later.
#include <memory>
#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "backends/bullet/bullet_physics.h"

namespace ql::bullet {

class BulletVehicle final : public VehicleProxy {
 public:
  BulletVehicle(BulletPhysics& physics, Rigidbody& chassis, std::vector<WheelSetup> wheels);
  ~BulletVehicle() override;

  int wheelCount() const override { return static_cast<int>(setups_.size()); }
  void SetWheelInput(int wheel, float engineForce, float brakeForce, float steerRadians) override;
  WheelState wheel(int wheel) const override;
  void ResetSuspension() override;

  // Called by the world around each step.
  void PreStep(float dt);
  void PostStep();
  // Drops the Bullet vehicle (its body is going away, or the world is).
  void Unbind();
  bool BoundTo(const BodyRec* rec) const { return bound_ == rec && vehicle_ != nullptr; }

 private:
  struct Input {
    float engine = 0.0f;
    float brake = 0.0f;
    float steer = 0.0f;
  };
  class Raycaster;

  void Bind(BodyRec& rec);
  void SetInWorld(bool on);

  BulletPhysics& physics_;
  Ref<Rigidbody> chassis_;
  std::vector<WheelSetup> setups_;
  std::vector<Input> inputs_;
  std::vector<WheelState> states_;
  BodyRec* bound_ = nullptr;
  std::unique_ptr<Raycaster> raycaster_;
  std::unique_ptr<btRaycastVehicle> vehicle_;
  bool inWorld_ = false;  // updated each step (not while the chassis is kinematic)
};

}  // namespace ql::bullet
