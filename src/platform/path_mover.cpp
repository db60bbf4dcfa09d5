/*
 * Moves an object toward one target waypoint at a time, spending speed * dt as a distance budget,
 * so one frame can pass several waypoints. StartMove takes the waypoint handles into points_ and
 * sets the first target; Update then does the travelling and hands each arrival to Arrive, which
 * picks the next target and fires the events. Event calls run in the middle of that loop and may
 * pause, stop, restart or destroy the mover, so its state is tested again after each arrival.
 */
#include "platform/path_mover.h"

#include <cmath>

#include "platform/log.h"
#include "platform/time.h"

namespace ql {

QL_REGISTER_COMPONENT(PathMover) {
  t.Field("waypoints", &PathMover::waypoints);
  t.Field("path", &PathMover::path);
  t.Field("speed", &PathMover::speed);
  t.Field("loop", &PathMover::loop);
  t.Field("moveOnStart", &PathMover::moveOnStart);
  t.Field("moveToPath", &PathMover::moveToPath);
  t.Field("orientToPath", &PathMover::orientToPath);
  t.Field("turnSpeed", &PathMover::turnSpeed);
  t.Field("eventPoints", &PathMover::eventPoints);
  t.Field("eventTargets", &PathMover::eventTargets);
  t.Field("eventCalls", &PathMover::eventCalls);
  t.Field("currentPoint", &PathMover::currentPoint);
  t.Method("StartMove", &PathMover::StartMove);
  t.Method("Pause", &PathMover::Pause);
  t.Method("PauseFor", &PathMover::PauseFor);
  t.Method("Resume", &PathMover::Resume);
  t.Method("Stop", &PathMover::Stop);
}

void PathMover::Start() {
  if (moveOnStart) StartMove();
}

// Keeps handles, not positions, and skips empty entries, so indices are those of the packed list:
// {A, empty, B} gives A = 0 and B = 1, and eventPoints must count the same way. Children added to
// `path` later are not seen until the next StartMove.
void PathMover::CollectPoints() {
  points_.clear();
  if (!waypoints.empty()) {
    for (const Ref<GameObject>& w : waypoints)
      if (w) points_.push_back(w);
  } else if (GameObject* p = path.get()) {
    for (size_t i = 0; i < p->childCount(); ++i) points_.emplace_back(p->childPtr(i));
  }
}

// Returns false for an index out of range or a waypoint that no longer exists, and then leaves
// `out` untouched.
bool PathMover::PointPosition(int index, glm::vec3& out) const {
  if (index < 0 || static_cast<size_t>(index) >= points_.size()) return false;
  GameObject* g = points_[static_cast<size_t>(index)].get();
  if (!g) return false;
  out = g->transform().position();
  return true;
}

void PathMover::StartMove() {
  CollectPoints();
  paused_ = false;
  pauseLeft_ = 0.0f;
  currentPoint = 0;
  if (points_.empty()) {
    moving_ = false;
    Log::Warning(Str("PathMover on ", gameObject().path(), ": the path has no waypoints; nothing moves"));
    return;
  }
  // Set before Arrive(0), which clears it again when a path has a single waypoint.
  moving_ = true;
  // No Arrive here: the events of waypoint 0 wait until Update really gets there.
  if (moveToPath) {
    target_ = 0;
    return;
  }
  glm::vec3 first;
  if (PointPosition(0, first)) transform().SetPosition(first);
  glm::vec3 second;
  if (orientToPath && PointPosition(points_.size() > 1 ? 1 : 0, second) && glm::length(second - first) > 1e-5f)
    Face(second - first, 0.0f);
  Arrive(0);
}

void PathMover::Pause() {
  paused_ = true;
  pauseLeft_ = 0.0f;
}

void PathMover::PauseFor(float seconds) {
  paused_ = true;
  // Kept above 0 because a pauseLeft_ of 0 means "until Resume"; PauseFor(0) is thus a very short
  // pause, not an endless one.
  pauseLeft_ = std::max(1e-6f, seconds);
}

void PathMover::Resume() {
  paused_ = false;
  pauseLeft_ = 0.0f;
}

void PathMover::Stop() {
  moving_ = false;
  paused_ = false;
  pauseLeft_ = 0.0f;
}

void PathMover::Arrive(int index) {
  currentPoint = index;
  // With 3 waypoints, index 1 leads to 2; index 2 leads to 0 when looping and otherwise ends the
  // journey. A lone waypoint never loops onto itself.
  const int n = static_cast<int>(points_.size());
  if (index + 1 < n) {
    target_ = index + 1;
  } else if (loop && n > 1) {
    target_ = 0;
  } else {
    moving_ = false;  // the end of the path
  }
  // Last, so that an event may pause, stop or restart the journey it interrupts.
  FireEvents(index);
}

void PathMover::FireEvents(int index) {
  const size_t n = eventPoints.size();
  if (eventCalls.size() != n && !warnedEvents_) {
    warnedEvents_ = true;
    Log::Error(Str("PathMover on ", gameObject().path(), ": ", n, " event points but ", eventCalls.size(),
                   " event calls; the extra ones are ignored"));
  }
  const Ref<Component> self(this);
  for (size_t i = 0; i < n && i < eventCalls.size(); ++i) {
    if (eventPoints[i] != index) continue;
    GameObject* target = i < eventTargets.size() && eventTargets[i] ? eventTargets[i].get() : &gameObject();
    const std::string& call = eventCalls[i];
    // "Door.Open" splits into type "Door" and method "Open"; a plain "Open" leaves the type empty,
    // which matches any component.
    const size_t dot = call.find('.');
    const std::string typeName = dot == std::string::npos ? std::string() : call.substr(0, dot);
    const std::string method = dot == std::string::npos ? call : call.substr(dot + 1);
    Component* receiver = nullptr;
    for (const auto& c : target->components()) {
      if (!c->alive()) continue;
      const TypeInfo& type = c->GetType();
      bool typeMatches = typeName.empty() || type.name == typeName;
      if (!typeMatches)
        if (const TypeInfo* wanted = types::Find(typeName)) typeMatches = wanted->isInstance(c.get());
      if (typeMatches && type.FindMethod(method)) {
        receiver = c.get();
        break;
      }
    }
    if (!receiver) {
      Log::Error(Str("PathMover on ", gameObject().path(), ": waypoint ", index, " calls '", call, "', but ",
                     target->path(), " has no component with that operation"));
      continue;
    }
    // Made after the search loop has ended, so a call that changes the target's components cannot
    // upset the iteration.
    CallMethod(receiver, method);
    if (!self) return;  // the call destroyed this mover
  }
}

void PathMover::Face(const glm::vec3& direction, float dt) {
  if (!orientToPath) return;
  const glm::vec3 d = glm::normalize(direction);
  if (std::abs(d.y) > 0.999f) return;  // straight up or down: no heading to take
  Transform& t = transform();
  const glm::quat from = t.rotation();
  t.LookAt(t.position() + d);
  if (turnSpeed <= 0.0f || dt <= 0.0f) return;
  const glm::quat to = t.rotation();
  // LookAt gave the final rotation; this goes back to part of the way there. With turnSpeed 8 and
  // dt 0.02 the share is 1 - exp(-0.16), about 15%, and the exponential keeps the turn independent
  // of the frame rate.
  t.SetRotation(glm::slerp(from, to, 1.0f - std::exp(-turnSpeed * dt)));
}

void PathMover::Update() {
  if (!moving_) return;
  const float dt = Time::deltaTime();
  if (paused_) {
    if (pauseLeft_ <= 0.0f) return;
    pauseLeft_ -= dt;
    if (pauseLeft_ > 0.0f) return;
    paused_ = false;
    pauseLeft_ = 0.0f;
  }
  float left = std::max(0.0f, speed) * dt;
  const Ref<Component> self(this);
  // Every waypoint passed in this frame is reached in turn, but a path whose waypoints all sit
  // on one spot cannot keep it going round forever.
  int arrivals = 0;
  const int maxArrivals = static_cast<int>(points_.size()) + 1;
  while (left > 0.0f && moving_ && !paused_ && arrivals <= maxArrivals) {
    glm::vec3 goal;
    if (!PointPosition(target_, goal)) {
      Log::Error(Str("PathMover on ", gameObject().path(), ": waypoint ", target_, " is gone; the journey ends"));
      moving_ = false;
      return;
    }
    const glm::vec3 pos = transform().position();
    const float d = glm::distance(pos, goal);
    // With 0.5 left and the waypoint 0.2 away, it lands exactly on the waypoint and carries 0.3 on
    // toward the next.
    if (d <= left) {
      transform().SetPosition(goal);
      if (d > 1e-6f) Face(goal - pos, dt);
      left -= d;
      ++arrivals;
      Arrive(target_);
      if (!self) return;
    } else {
      // Here d is greater than left, which is above 0, so the division is never by zero.
      const glm::vec3 dir = (goal - pos) / d;
      transform().SetPosition(pos + dir * left);
      Face(dir, dt);
      left = 0.0f;
    }
  }
}

}  // namespace ql
