#pragma once
// Moves its object along a path of waypoints at a steady speed (scaled time), facing the way it
// goes, and calls operations by name when it reaches chosen waypoints. Traffic cars (kinematic
// bodies: their transforms move them) and the cut scene's walking driver use it.
//
// The waypoints are scene objects, in order: the `waypoints` list, or else the children of
// `path`. Their positions are read as the mover goes, so a waypoint may itself move.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

class PathMover : public Component {
  QL_COMPONENT(PathMover)
 public:
  // Scene data.
  std::vector<Ref<GameObject>> waypoints;
  Ref<GameObject> path;       // used when `waypoints` is empty: its children are the waypoints
  float speed = 5.0f;         // scene units per second
  bool loop = false;          // after the last waypoint, on to the first and round again
  bool moveOnStart = true;    // start from the beginning when the component starts
  bool moveToPath = false;    // start by travelling to the first waypoint instead of jumping there
  bool orientToPath = true;   // face the way it travels
  float turnSpeed = 8.0f;     // how quickly it turns to face its way, per second; 0 turns at once
  // Waypoint events: on reaching waypoint eventPoints[i], call eventCalls[i] ("Type.Method", or
  // just "Method" for the first component that has it) on eventTargets[i] (empty: this object).
  std::vector<int> eventPoints;
  std::vector<Ref<GameObject>> eventTargets;
  std::vector<std::string> eventCalls;

  // The index of the waypoint reached last (0 once started from the beginning).
  int currentPoint = 0;

  // From the beginning of the path: at (or, with moveToPath, heading for) the first waypoint.
  void StartMove();
  // Holds still until Resume.
  void Pause();
  // Holds still for `seconds` of scaled time, then goes on by itself.
  void PauseFor(float seconds);
  void Resume();
  // Ends the journey where it is; StartMove begins again.
  void Stop();

  bool isMoving() const { return moving_; }
  bool isPaused() const { return paused_; }
  int waypointCount() const { return static_cast<int>(points_.size()); }
  // The waypoint it is heading for.
  int targetPoint() const { return target_; }

  void Start() override;
  void Update() override;

 private:
  void CollectPoints();
  bool PointPosition(int index, glm::vec3& out) const;
  void Arrive(int index);
  void FireEvents(int index);
  void Face(const glm::vec3& direction, float dt);

  std::vector<Ref<GameObject>> points_;
  int target_ = 0;
  bool moving_ = false;
  bool paused_ = false;
  float pauseLeft_ = 0.0f;  // > 0: a timed pause
  bool warnedEvents_ = false;
};

}  // namespace ql
