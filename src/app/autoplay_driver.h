#pragma once
// The autoplay driver: plays a level through the player's own controls. It looks at the level as
// a player sees it (the points, coins, rings and finish that are out, the roads, the traffic)
// and answers every frame with handlebar, throttle, brake and handbrake; nothing else.
//
// One small class per concern, so that each can be read and tuned on its own:
//   TargetPicker   which point, coin, ring or finish to go to next
//   RoadMap        the route there along the world's roads (or straight, without a road graph)
//   PathFollower   steering along that route with a look-ahead point
//   SpeedPlanner   how fast to go: turns, bays, traffic, ramps
//   ParkingHold    stopping in a bay and keeping still while it fills; waiting out boarding
//   StuckRecovery  backing off and trying again when the bike makes no headway
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/pref_keys.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace ql::autoplay {

// The player's controls for one frame.
struct Controls {
  float steer = 0.0f;     // -1 full left .. +1 full right
  float throttle = 0.0f;  // 0 .. 1
  float brake = 0.0f;     // 0 .. 1; held at a standstill it backs up
  float handbrake = 0.0f; // 0 .. 1
};

// What the driver sees of its bike this frame.
struct BikeState {
  glm::vec3 position{0.0f};
  glm::vec3 forward{0, 0, 1};
  glm::vec3 right{1, 0, 0};
  glm::vec3 up{0, 1, 0};
  glm::vec3 velocity{0.0f};
  glm::vec3 spin{0.0f};  // angular velocity, radians per second, world axes
  float speed = 0.0f;  // m/s along `forward`, negative backwards
  bool grounded = true;
  bool held = false;   // a parking zone is holding the bike still
  const Rigidbody* body = nullptr;  // its own body, which ground probes look through
  float wheelbase = 1.3f;  // metres between the axles
  float steerLock = 0.5f;  // radians of wheel angle at full steer, at this speed
  float dt = 1.0f / 60.0f;
};

enum class TargetKind {
  Park,     // a bay to stop in until it fills (City, Stunt, Taxi)
  Pass,     // a checkpoint or gate that counts at first touch
  Collect,  // a coin
  Ring,     // a ring to ride through along its axis
  Finish,   // a finish line
};
const char* TargetKindName(TargetKind kind);

struct Target {
  TargetKind kind = TargetKind::Pass;
  glm::vec3 position{0.0f};
  glm::vec3 axis{0, 0, 1};  // rings: the way through
  std::string name;          // the object's path, for reports
  const GameObject* object = nullptr;
};

// The world's roads as a graph, or nothing: then every route is a straight line.
class RoadMap {
 public:
  // Takes the scene's RoadGraph, if it has one.
  void Load();
  bool empty() const { return nodes_.empty(); }
  // Points to drive through from `from` to `to`, `from` first and `to` last.
  std::vector<glm::vec3> Route(const glm::vec3& from, const glm::vec3& to) const;
  // The road on past the end of `route`, the way the route comes in, for about `distance` metres:
  // nothing when the end is not on a road.
  std::vector<glm::vec3> Onward(const std::vector<glm::vec3>& route, float distance) const;
  // The road's width near a point (8 m without a graph).
  float WidthNear(const glm::vec3& point) const;

 private:
  std::vector<glm::vec3> nodes_;
  std::vector<std::vector<int>> next_;
  std::vector<float> widths_;
  int Nearest(const glm::vec3& point) const;
  std::vector<int> ShortestPath(int from, int to) const;
  static bool Passable(const glm::vec3& a, const glm::vec3& b);
};

float RouteLength(const std::vector<glm::vec3>& route);

// Reads the level as it stands: the active groups of the level controller, the coins and rings
// not yet taken, the finish, and picks the one to go to next. Nothing out (a customer boarding,
// a drop-off, the finish sequence) gives no target: the driver waits.
class TargetPicker {
 public:
  std::optional<Target> Pick(const BikeState& bike, const RoadMap& roads);
  // The finish sequence has taken the bike (the end camera is on): nothing more to drive to.
  static bool FinishReached();
  // The target can still be set off: there, its trigger on.
  static bool StillOut(const Target& target);

 private:
  std::vector<Target> Candidates(GameMode mode) const;
  std::string lastName_;
};

// Steering along a route, with a look-ahead point that runs ahead of the bike.
class PathFollower {
 public:
  void SetRoute(std::vector<glm::vec3> route);
  const std::vector<glm::vec3>& route() const { return route_; }
  // Moves the bike's place along the route on; false once the route is used up.
  void Track(const glm::vec3& position);
  // Steering toward the look-ahead point (pure pursuit on the bike's wheelbase).
  float Steer(const BikeState& bike) const;
  // Angle between the bike's heading and the way to the look-ahead point, radians, + right.
  float HeadingError(const BikeState& bike) const;
  // How far the bike is off the route.
  float offLine() const { return offLine_; }
  // Distance left along the route from the bike's place.
  float remaining() const;
  // Sharpest safe speed over the route ahead, for a bike that can brake at `decel` m/s^2.
  float CornerSpeedAhead(float decel, float lateralAccel, float horizon) const;
  glm::vec3 LookAhead(float distance) const;
  // Distance to the first steep part of the route ahead (a ramp, a loop), or a huge number.
  float SteepAhead(float horizon, float slope = 0.3f) const;
  // The point lies on the route ahead, within `tolerance` metres to the side: part of the track.
  bool OnRoute(const glm::vec3& point, float tolerance) const;
  float lookAhead = 6.0f;
  static constexpr float kGripAccel = 6.5f;  // m/s^2 of turn the tyres hold without sliding

 private:
  glm::vec3 PointAt(float along) const;  // along the route from its start
  std::vector<glm::vec3> route_;
  std::vector<float> cumulative_;
  size_t segment_ = 0;
  float along_ = 0.0f;  // the bike's place, metres from the route's start
  float offLine_ = 0.0f;
};

// How fast to go now: the top speed, slowed for the turns ahead, the stop at a bay, a car in
// front, a sharp change of heading; the ramps ridden straight and at speed.
class SpeedPlanner {
 public:
  static constexpr float kTopSpeed = 19.0f;      // m/s, just under the governor
  static constexpr float kBrakeDecel = 4.5f;     // m/s^2 planned, well inside the tyres' grip
  static constexpr float kLateralAccel = 4.0f;   // m/s^2 in a turn: quads tip over
  static constexpr float kBayEntrySpeed = 4.0f;  // m/s into a parking bay
  static constexpr float kLoopSpeed = 14.0f;     // m/s into a loop: over its top with the throttle on
  static constexpr float kLoopDownSpeed = 9.0f;  // m/s down its far side
  float Plan(const BikeState& bike, const PathFollower& path, const Target& target,
             const std::vector<glm::vec3>& traffic, bool edge, float clearAhead) const;
  // What set the last planned speed, for --trace.
  const char* limit() const { return limit_; }
  // No ground where the bike is about to be: a drop, the end of the road.
  static bool EdgeAhead(const BikeState& bike, const Rigidbody* own, bool backwards, glm::vec3* where);

 private:
  mutable const char* limit_ = "top speed";
};

// Feelers ahead of the bike for things in its way that the route does not know (boulders, a
// parked car, a wall at a corner): a nudge of the wheel toward the clearer side, and a speed at
// which it can still stop short.
class ObstacleFeelers {
 public:
  struct Sense {
    float steerBias = 0.0f;      // add to the steering
    float clearAhead = 1e9f;     // metres to the nearest thing straight ahead
  };
  // Things on the route ahead (a ramp's face, the loop) are the track, not obstacles.
  static Sense Feel(const BikeState& bike, const PathFollower& path);
};

// Parking: stop inside the bay and keep still until it has filled; the zone itself holds the
// bike once it has begun to fill. Also holds still while there is nothing to drive to.
class ParkingHold {
 public:
  static constexpr float kInsideRadius = 1.8f;  // metres from the bay's centre counts as parked
  // True while the bike should be standing still.
  bool Holding(const BikeState& bike, const std::optional<Target>& target) const;
  static Controls Stand(const BikeState& bike);
};

// When the bike makes no headway although it means to (against a wall, in a ditch, nose in a
// kerb), back up with the wheel the other way for a moment, then try again.
class StuckRecovery {
 public:
  static constexpr float kStuckSeconds = 1.5f;
  static constexpr float kReverseSeconds = 1.6f;
  static constexpr float kNoHeadwaySeconds = 8.0f;
  // Watches one frame; true while the bike is backing off.
  bool Update(const BikeState& bike, float wantedSpeed, float distanceLeft);
  Controls Reverse(float headingError) const;
  // Back up now (at an edge).
  void BackOff();
  int recoveries() const { return recoveries_; }
  void Reset();

 private:
  float slowFor_ = 0.0f;
  float reverseLeft_ = 0.0f;
  float bestDistance_ = 1e9f;
  float sinceBest_ = 0.0f;
  int recoveries_ = 0;
};

// A driver answers each frame with the controls.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual Controls Drive(const BikeState& bike) = 0;
  // The target it went for last and where, for reports.
  virtual std::string LastTarget() const { return "none"; }
  virtual int recoveries() const { return 0; }
  // What it is doing now, one line, for --trace.
  virtual std::string Status() const { return LastTarget(); }
};

// The one that plays the level.
class RouteDriver final : public Driver {
 public:
  Controls Drive(const BikeState& bike) override;
  std::string LastTarget() const override;
  int recoveries() const override { return stuck_.recoveries(); }
  std::string Status() const override { return status_; }

 private:
  void Replan(const BikeState& bike, const Target& target);
  std::vector<glm::vec3> TrafficAround(const BikeState& bike) const;

  RoadMap roads_;
  TargetPicker picker_;
  PathFollower path_;
  SpeedPlanner speed_;
  ParkingHold parking_;
  StuckRecovery stuck_;
  std::optional<Target> target_;
  std::string lastTarget_ = "none";
  std::string status_;
  float lastSteer_ = 0.0f;
  float ringSide_ = 0.0f;  // +1 or -1 along the ring's axis: where the bike comes through from
  std::string ringName_;
  float sincePick_ = 1e9f;
  float sincePlan_ = 0.0f;
  bool roadsLoaded_ = false;
  static constexpr float kTrafficPatience = 3.0f;  // seconds behind a standing car
  static constexpr float kGoRoundSeconds = 4.0f;
  float trafficWait_ = 0.0f;
  float goRoundFor_ = 0.0f;
};

// Full throttle, wheel centred: what a level that needs steering must defeat.
// It still looks at the level, only to say in its report what it would have gone for.
class ThrottleDriver final : public Driver {
 public:
  Controls Drive(const BikeState& bike) override;
  std::string LastTarget() const override { return lastTarget_; }

 private:
  RoadMap straight_;  // no roads: the report names the target, not a route
  TargetPicker picker_;
  std::string lastTarget_ = "none";
  float sincePick_ = 1e9f;
};

// "route" (the one that plays) or "throttle"; empty for any other name.
std::unique_ptr<Driver> MakeDriver(const std::string& name);

}  // namespace ql::autoplay
