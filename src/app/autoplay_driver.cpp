#include "app/autoplay_driver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "level/coin_collected.h"
#include "level/level_controller.h"
#include "level/parking_manager_controller.h"
#include "level/rings_collected.h"
#include "level/stunt_level_complete.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/road_graph.h"
#include "vehicle/vehicle_manager_controller.h"

namespace ql::autoplay {
namespace {

glm::vec3 Flat(const glm::vec3& v) { return {v.x, 0.0f, v.z}; }
float FlatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(Flat(a - b)); }

// Angle to `to` in the bike's own frame (so that it holds on a climb or a loop), + toward `right`.
float SignedAngle(const glm::vec3& forward, const glm::vec3& right, const glm::vec3& to) {
  if (glm::dot(to, to) < 1e-8f) return 0.0f;
  return std::atan2(glm::dot(to, right), glm::dot(to, forward));
}

// A collider a bike can still set off: there, switched on.
bool Live(const Component& c) {
  auto collider = c.GetComponent<Collider>();
  return collider && collider->isActiveAndEnabled();
}

bool ParksInMode(GameMode mode) {
  return mode == GameMode::City || mode == GameMode::Stunt || mode == GameMode::Taxi;
}

}  // namespace

const char* TargetKindName(TargetKind kind) {
  switch (kind) {
    case TargetKind::Park: return "bay";
    case TargetKind::Pass: return "checkpoint";
    case TargetKind::Collect: return "coin";
    case TargetKind::Ring: return "ring";
    case TargetKind::Finish: return "finish";
  }
  return "?";
}

// ---- RoadMap ------------------------------------------------------------------------------------

void RoadMap::Load() {
  nodes_.clear();
  next_.clear();
  widths_.clear();
  Ref<RoadGraph> graph = RoadGraph::main();
  if (!graph || graph->nodes.empty()) return;
  nodes_ = graph->nodes;
  widths_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) widths_[i] = graph->WidthAt(static_cast<int>(i));
  next_.assign(nodes_.size(), {});
  for (size_t i = 0; i + 1 < graph->links.size(); i += 2) {
    const int a = graph->links[i], b = graph->links[i + 1];
    if (!Passable(nodes_[static_cast<size_t>(a)], nodes_[static_cast<size_t>(b)])) continue;
    next_[static_cast<size_t>(a)].push_back(b);
    next_[static_cast<size_t>(b)].push_back(a);
  }
}

// A link of the graph may be closed in this level (a bridge that is not there, and the river
// under it): look before routing along it.
bool RoadMap::Passable(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 mid = (a + b) * 0.5f;
  RaycastHit hit;
  return !(Physics::Raycast(mid + glm::vec3(0, 3.0f, 0), glm::vec3(0, -1, 0), 6.0f, hit, QueryTriggers::Collide) &&
           hit.gameObject && hit.gameObject->CompareTag("Water"));
}

int RoadMap::Nearest(const glm::vec3& point) const {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    // Height counts less: a bridge or a ramp above is rarely the road one means.
    glm::vec3 d = nodes_[i] - point;
    d.y *= 2.0f;
    const float distance = glm::dot(d, d);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::vector<int> RoadMap::ShortestPath(int from, int to) const {
  const size_t count = nodes_.size();
  std::vector<float> cost(count, std::numeric_limits<float>::max());
  std::vector<int> came(count, -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[static_cast<size_t>(from)] = 0.0f;
  open.push({0.0f, from});
  while (!open.empty()) {
    auto [c, n] = open.top();
    open.pop();
    if (n == to) break;
    if (c > cost[static_cast<size_t>(n)]) continue;
    for (int m : next_[static_cast<size_t>(n)]) {
      const float step = c + glm::distance(nodes_[static_cast<size_t>(n)], nodes_[static_cast<size_t>(m)]);
      if (step < cost[static_cast<size_t>(m)]) {
        cost[static_cast<size_t>(m)] = step;
        came[static_cast<size_t>(m)] = n;
        open.push({step, m});
      }
    }
  }
  if (from != to && came[static_cast<size_t>(to)] < 0) return {};
  std::vector<int> path;
  for (int n = to; n != -1; n = came[static_cast<size_t>(n)]) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<glm::vec3> RoadMap::Route(const glm::vec3& from, const glm::vec3& to) const {
  if (nodes_.empty()) return {from, to};
  const int a = Nearest(from), b = Nearest(to);
  const std::vector<int> path = ShortestPath(a, b);
  // Off the network (or the target right here, at about the same height): straight there. A
  // target up on the track (the top of a loop) is reached along the track, not from below it.
  if (path.empty() || (FlatDistance(from, to) < 12.0f && std::abs(to.y - from.y) < 3.0f)) return {from, to};
  std::vector<glm::vec3> points{from};
  for (int n : path) points.push_back(nodes_[static_cast<size_t>(n)]);
  points.push_back(to);
  // The nearest node may lie behind the bike, or past the target: no going back for it.
  while (points.size() >= 3 && glm::dot(Flat(points[1] - from), Flat(points[2] - points[1])) < 0.0f)
    points.erase(points.begin() + 1);
  while (points.size() >= 3) {
    const size_t n = points.size();
    if (glm::dot(Flat(to - points[n - 2]), Flat(points[n - 2] - points[n - 3])) >= 0.0f) break;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(n - 2));
  }
  return points;
}

std::vector<glm::vec3> RoadMap::Onward(const std::vector<glm::vec3>& route, float distance) const {
  std::vector<glm::vec3> out;
  if (nodes_.empty() || route.size() < 2) return out;
  const glm::vec3 to = route.back();
  int at = Nearest(to);
  if (glm::distance(nodes_[static_cast<size_t>(at)], to) > 6.0f) return out;  // not on a road
  glm::vec3 way = to - route[route.size() - 2];
  if (glm::dot(way, way) < 1e-6f) return out;
  way = glm::normalize(way);
  glm::vec3 last = to;
  float gone = 0.0f;
  auto step = [&](int n) {
    const glm::vec3 p = nodes_[static_cast<size_t>(n)];
    gone += glm::distance(last, p);
    way = glm::normalize(p - last);
    last = p;
    out.push_back(p);
  };
  // The nearest node may lie just before the target or just past it.
  if (glm::dot(nodes_[static_cast<size_t>(at)] - to, way) > 0.5f) step(at);
  while (gone < distance) {
    // The link that carries on most nearly the way the bike is going (in three dimensions: round a loop).
    int best = -1;
    float straightest = 0.5f;
    for (int m : next_[static_cast<size_t>(at)]) {
      const glm::vec3 d = nodes_[static_cast<size_t>(m)] - last;
      const float length = glm::length(d);
      if (length < 0.05f) continue;
      const float straight = glm::dot(d / length, way);
      if (straight > straightest) {
        straightest = straight;
        best = m;
      }
    }
    if (best < 0) break;
    step(best);
    at = best;
  }
  return out;
}

float RoadMap::WidthNear(const glm::vec3& point) const {
  if (nodes_.empty()) return 8.0f;
  return widths_[static_cast<size_t>(Nearest(point))];
}

float RouteLength(const std::vector<glm::vec3>& route) {
  float length = 0.0f;
  for (size_t i = 1; i < route.size(); ++i) length += glm::distance(route[i - 1], route[i]);
  return length;
}

// ---- TargetPicker -------------------------------------------------------------------------------

bool TargetPicker::StillOut(const Target& target) {
  if (!target.object || !target.object->activeInHierarchy()) return false;
  auto collider = target.object->GetComponent<Collider>();
  return collider && collider->isActiveAndEnabled();
}

bool TargetPicker::FinishReached() {
  auto vmc = VehicleManagerController::vmc;
  return vmc && vmc->endcam && vmc->endcam->activeInHierarchy();
}

std::vector<Target> TargetPicker::Candidates(GameMode mode) const {
  std::vector<Target> out;
  auto controller = FindObjectOfType<LevelController>();
  if (!controller || !controller->currentLevelGO || !controller->currentLevelGO->activeInHierarchy()) return out;
  GameObject& level = *controller->currentLevelGO;
  auto add = [&](TargetKind kind, const Component& c) {
    Target t;
    t.kind = kind;
    t.position = c.transform().position();
    t.axis = c.transform().forward();
    t.name = c.gameObject().path();
    t.object = &c.gameObject();
    out.push_back(std::move(t));
  };
  for (const auto& coin : level.GetComponentsInChildren<CoinCollected>())
    if (Live(*coin)) add(TargetKind::Collect, *coin);
  for (const auto& ring : level.GetComponentsInChildren<RingsCollected>())
    if (Live(*ring)) add(TargetKind::Ring, *ring);
  for (const auto& zone : level.GetComponentsInChildren<ParkingManagerController>()) {
    if (!Live(*zone)) continue;
    if (zone->isReached && mode != GameMode::Survival) continue;
    add(ParksInMode(mode) ? TargetKind::Park : TargetKind::Pass, *zone);
  }
  for (const auto& finish : level.GetComponentsInChildren<Stunt_LevelComplete>())
    if (Live(*finish)) add(TargetKind::Finish, *finish);
  return out;
}

std::optional<Target> TargetPicker::Pick(const BikeState& bike, const RoadMap& roads) {
  if (FinishReached()) return std::nullopt;
  const GameMode mode = StoredGameMode();
  std::vector<Target> all = Candidates(mode);
  if (all.empty()) return std::nullopt;
  auto length = [&](const Target& t) { return RouteLength(roads.Route(bike.position, t.position)); };

  std::vector<Target> finishes, points;
  for (Target& t : all) (t.kind == TargetKind::Finish ? finishes : points).push_back(std::move(t));
  // Survival is won at the finish; a checkpoint is worth taking only when it lies on the way.
  if (mode == GameMode::Survival && !finishes.empty()) {
    const Target& finish = finishes.front();
    const float direct = length(finish);
    for (const Target& p : points)
      if (length(p) + RouteLength(roads.Route(p.position, finish.position)) < direct * 1.1f + 5.0f &&
          FlatDistance(p.position, bike.position) > 4.0f) {
        lastName_ = p.name;
        return p;
      }
    lastName_ = finish.name;
    return finish;
  }
  // Elsewhere the finish comes once everything else is done.
  std::vector<Target>& choice = points.empty() ? finishes : points;
  size_t best = 0;
  float bestLength = std::numeric_limits<float>::max();
  for (size_t i = 0; i < choice.size(); ++i) {
    float l = length(choice[i]);
    if (choice[i].name == lastName_) l *= 0.8f;  // keep to the one chosen unless another is clearly nearer
    if (l < bestLength) {
      bestLength = l;
      best = i;
    }
  }
  lastName_ = choice[best].name;
  return choice[best];
}

// ---- PathFollower -------------------------------------------------------------------------------

void PathFollower::SetRoute(std::vector<glm::vec3> route) {
  route_ = std::move(route);
  cumulative_.assign(route_.size(), 0.0f);
  for (size_t i = 1; i < route_.size(); ++i) cumulative_[i] = cumulative_[i - 1] + glm::distance(route_[i - 1], route_[i]);
  segment_ = 0;
  along_ = 0.0f;
  offLine_ = 0.0f;
}

void PathFollower::Track(const glm::vec3& position) {
  if (route_.size() < 2) return;
  float best = std::numeric_limits<float>::max();
  const size_t last = std::min(route_.size() - 2, segment_ + 4);
  for (size_t i = segment_; i <= last; ++i) {
    const glm::vec3 a = route_[i], b = route_[i + 1];
    // In three dimensions: on a loop the way up and the way down lie over each other.
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-6f ? std::clamp(glm::dot(position - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    glm::vec3 off = position - (a + ab * t);
    off.y *= 0.5f;  // the bike rides above the line; height counts less than the side
    const float d = glm::length(off);
    if (d < best - 0.01f) {
      best = d;
      segment_ = i;
      along_ = cumulative_[i] + t * (cumulative_[i + 1] - cumulative_[i]);
    }
  }
  offLine_ = best;
}

glm::vec3 PathFollower::PointAt(float along) const {
  if (route_.empty()) return glm::vec3(0.0f);
  if (along <= 0.0f) return route_.front();
  for (size_t i = 1; i < route_.size(); ++i)
    if (along <= cumulative_[i]) {
      const float span = cumulative_[i] - cumulative_[i - 1];
      const float t = span > 1e-6f ? (along - cumulative_[i - 1]) / span : 1.0f;
      return route_[i - 1] + (route_[i] - route_[i - 1]) * t;
    }
  return route_.back();
}

glm::vec3 PathFollower::LookAhead(float distance) const { return PointAt(along_ + distance); }

float PathFollower::remaining() const { return route_.empty() ? 0.0f : cumulative_.back() - along_; }

float PathFollower::HeadingError(const BikeState& bike) const {
  // Close to the end the look-ahead would sit on the bike: aim at the end itself.
  const glm::vec3 aim = remaining() < lookAhead ? route_.back() : LookAhead(lookAhead);
  return SignedAngle(bike.forward, bike.right, aim - bike.position);
}

float PathFollower::Steer(const BikeState& bike) const {
  if (route_.size() < 2) return 0.0f;
  const glm::vec3 aim = remaining() < lookAhead ? route_.back() : LookAhead(lookAhead);
  const glm::vec3 to = aim - bike.position;
  const float alpha = SignedAngle(bike.forward, bike.right, to);
  // Tilted well over (up a loop) the distance is measured in the bike's own frame: the point ahead
  // lies above it there, not close by.
  const float distance = std::max(1.0f, bike.up.y > 0.9f ? FlatDistance(aim, bike.position)
                                                         : std::hypot(glm::dot(to, bike.forward), glm::dot(to, bike.right)));
  // Pure pursuit: the arc through the look-ahead point, and the wheel angle that rides it.
  float curvature = 2.0f * std::sin(alpha) / distance;
  // Aiming behind: the tightest turn toward it whatever the arc says.
  if (std::abs(alpha) > 1.4f) curvature = alpha > 0.0f ? 10.0f : -10.0f;
  // No sharper than the tyres hold at this speed: brake first, then turn, rather than slide or tip.
  // Knocked off its heading (a bump, a spin), the bike gets the wheel it needs to catch it.
  const float v2 = bike.speed * bike.speed;
  const float grip = std::abs(alpha) > 0.3f ? kGripAccel * 2.5f : kGripAccel;
  if (v2 > 1.0f) curvature = std::clamp(curvature, -grip / v2, grip / v2);
  const float wheel = std::atan(curvature * bike.wheelbase);
  const float steer = std::clamp(wheel / std::max(0.05f, bike.steerLock), -1.0f, 1.0f);
  return bike.speed < -0.5f ? -steer : steer;
}

float PathFollower::SteepAhead(float horizon, float slope) const {
  for (size_t i = segment_; i + 1 < route_.size(); ++i) {
    if (cumulative_[i] - along_ > horizon) break;
    const glm::vec3 d = route_[i + 1] - route_[i];
    const float run = glm::length(Flat(d));
    if (std::abs(d.y) > slope * std::max(run, 0.1f) && std::abs(d.y) > 0.3f) return std::max(0.0f, cumulative_[i] - along_);
  }
  return std::numeric_limits<float>::max();
}

bool PathFollower::OnRoute(const glm::vec3& point, float tolerance) const {
  for (size_t i = segment_; i + 1 < route_.size() && i < segment_ + 60; ++i) {
    const glm::vec3 a = route_[i], ab = route_[i + 1] - route_[i];
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-6f ? std::clamp(glm::dot(point - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    if (FlatDistance(point, a + ab * t) < tolerance) return true;
  }
  return false;
}

float PathFollower::CornerSpeedAhead(float decel, float lateralAccel, float horizon) const {
  if (route_.size() < 3) return std::numeric_limits<float>::max();
  constexpr float kStep = 2.0f, kWindow = 6.0f;
  auto heading = [&](float at) {
    const glm::vec3 d = Flat(PointAt(at + 0.5f) - PointAt(at - 0.5f));
    return std::atan2(d.x, d.z);
  };
  float allowed = std::numeric_limits<float>::max();
  const float end = std::min(cumulative_.back() - kWindow, along_ + horizon);
  // Past a ramp or into a loop the track is taken straight and at speed: no corners there.
  // Where the track starts to climb, even gently, its corners are the loop's or the ramp's.
  const float steep = SteepAhead(horizon, 0.12f);
  for (float s = along_; s < end && s - along_ + kWindow + 2.0f < steep; s += kStep) {
    float turn = std::abs(heading(s + kWindow) - heading(s));
    if (turn > glm::pi<float>()) turn = 2.0f * glm::pi<float>() - turn;
    if (turn < 0.02f) continue;
    const float radius = kWindow / turn;
    const float corner = std::sqrt(lateralAccel * radius);
    const float distance = std::max(0.0f, s - along_ - 1.0f);
    allowed = std::min(allowed, std::sqrt(corner * corner + 2.0f * decel * distance));
  }
  return allowed;
}

// ---- SpeedPlanner -------------------------------------------------------------------------------

bool SpeedPlanner::EdgeAhead(const BikeState& bike, const Rigidbody* own, bool backwards, glm::vec3* where) {
  // Where the bike will be in a moment (or a few metres on when slow): is there ground under it?
  const glm::vec3 heading = backwards ? -Flat(bike.forward) : Flat(bike.forward);
  if (glm::dot(heading, heading) < 1e-4f) return false;
  const float v = std::abs(bike.speed);
  const float reach = 3.5f + v * v / (2.0f * 7.0f);
  const glm::vec3 probe = bike.position + glm::normalize(heading) * reach + glm::vec3(0, 2.5f, 0);
  if (where) *where = probe;
  // Downhill the ground falls away ahead too: allow a fair slope before calling it a drop.
  RaycastHit hit;
  return !Physics::Raycast(probe, glm::vec3(0, -1, 0), 5.0f + reach * 0.4f, hit, QueryTriggers::Ignore, own);
}

float SpeedPlanner::Plan(const BikeState& bike, const PathFollower& path, const Target& target,
                         const std::vector<glm::vec3>& traffic, bool edge, float clearAhead) const {
  float v = kTopSpeed;
  limit_ = "top speed";
  auto cap = [&](float most, const char* why) {
    if (most < v) {
      v = most;
      limit_ = why;
    }
  };
  cap(path.CornerSpeedAhead(kBrakeDecel, kLateralAccel, 70.0f), "a turn ahead");
  const float left = path.remaining();
  if (target.kind == TargetKind::Park)
    cap(std::sqrt(kBayEntrySpeed * kBayEntrySpeed + 2.0f * kBrakeDecel * std::max(0.0f, left - 2.0f)), "the bay");
  if (target.kind == TargetKind::Ring) cap(15.0f, "lining up with the ring");
  // A loop is ridden at a speed that carries the bike over its top, and braked on the way down:
  // at full speed at the bottom the springs bottom out and the frame strikes the track.
  const float loop = path.SteepAhead(40.0f, 1.0f);
  if (loop < 40.0f) cap(std::sqrt(kLoopSpeed * kLoopSpeed + 2.0f * kBrakeDecel * loop), "the loop");
  if (loop < 1.0f && bike.forward.y < -0.3f) cap(kLoopDownSpeed, "down the loop");
  // Turning round, or far off the heading: slow, so the turn is tight.
  const float error = std::abs(path.HeadingError(bike));
  // The run-up to a ramp or a loop is ridden straight, not slowed for the heading.
  const bool runUp = path.SteepAhead(60.0f) < 60.0f && error < 0.8f;
  if (!runUp) {
    if (error > 1.6f) cap(3.0f, "turning round");
    else if (error > 0.8f) cap(5.0f, "off the heading");
    else if (error > 0.4f) cap(9.0f, "off the heading");
  }
  // A car in the way ahead: keep a gap that shrinks to a stop behind it.
  for (const glm::vec3& car : traffic) {
    const glm::vec3 rel = Flat(car - bike.position);
    const float ahead = glm::dot(rel, Flat(bike.forward));
    const float side = std::abs(glm::dot(rel, Flat(bike.right)));
    if (ahead > 0.0f && ahead < 35.0f && side < 2.8f)
      cap(std::sqrt(2.0f * kBrakeDecel * std::max(0.0f, ahead - 7.0f)), "a car ahead");
  }
  if (clearAhead < 1e8f) cap(1.5f + std::sqrt(2.0f * kBrakeDecel * std::max(0.0f, clearAhead - 2.5f)), "something in the way");
  if (edge) cap(0.0f, "an edge");
  return v;
}

// ---- ObstacleFeelers ---------------------------------------------------------------------------

ObstacleFeelers::Sense ObstacleFeelers::Feel(const BikeState& bike, const PathFollower& path) {
  Sense sense;
  const glm::vec3 forward = Flat(bike.forward);
  if (glm::dot(forward, forward) < 1e-4f || bike.speed < 0.5f) return sense;
  const glm::vec3 f = glm::normalize(forward);
  const glm::vec3 r = glm::normalize(Flat(bike.right));
  const float reach = 6.0f + std::abs(bike.speed) * 0.9f;
  const glm::vec3 origin = bike.position + glm::vec3(0, 0.6f, 0) + f * 1.1f;
  constexpr float kAngles[] = {-0.45f, -0.2f, 0.0f, 0.2f, 0.45f};
  float left = 0.0f, right = 0.0f;
  for (float a : kAngles) {
    const glm::vec3 dir = f * std::cos(a) + r * std::sin(a);
    const float length = a == 0.0f ? reach : reach * (std::abs(a) > 0.3f ? 0.5f : 0.8f);
    RaycastHit hit;
    if (!Physics::Raycast(origin, dir, length, hit, QueryTriggers::Ignore, bike.body)) continue;
    // The ground, a ramp or a kerb to ride up is no obstacle; something upright is, when it
    // stands in the lane the bike sweeps.
    if (std::abs(hit.normal.y) > 0.6f) continue;
    if (std::abs(hit.distance * std::sin(a)) > 1.8f) continue;
    if (path.OnRoute(hit.point, 2.5f) && path.SteepAhead(hit.distance + 5.0f) < hit.distance + 5.0f) continue;
    const float closeness = 1.0f - hit.distance / length;
    if (a < 0.0f) left += closeness;
    else if (a > 0.0f) right += closeness;
    else sense.clearAhead = hit.distance;
    if (a == 0.0f) {
      // Dead ahead: the side whose feelers see less is the way round.
      if (left <= right) left += closeness;
      else right += closeness;
    }
  }
  // No more wheel than the tyres hold at this speed.
  const float v2 = std::max(1.0f, bike.speed * bike.speed);
  const float most = std::atan(PathFollower::kGripAccel * 2.0f / v2 * bike.wheelbase) / std::max(0.05f, bike.steerLock);
  sense.steerBias = std::clamp((left - right) * 0.9f, -1.0f, 1.0f) * std::min(1.0f, most);
  return sense;
}

// ---- ParkingHold --------------------------------------------------------------------------------

bool ParkingHold::Holding(const BikeState& bike, const std::optional<Target>& target) const {
  if (bike.held || !target) return true;
  return target->kind == TargetKind::Park && FlatDistance(bike.position, target->position) < kInsideRadius;
}

Controls ParkingHold::Stand(const BikeState& bike) {
  Controls c;
  // Rolling forward: brake; rolling back: the gas pedal brakes a reversing bike; then the handbrake.
  if (bike.speed > 0.5f) c.brake = 1.0f;
  else if (bike.speed < -0.5f) c.throttle = 0.6f;
  else c.handbrake = 1.0f;
  return c;
}

// ---- StuckRecovery ------------------------------------------------------------------------------

void StuckRecovery::Reset() {
  reverseLeft_ = 0.0f;
  slowFor_ = 0.0f;
  bestDistance_ = 1e9f;
  sinceBest_ = 0.0f;
}

bool StuckRecovery::Update(const BikeState& bike, float wantedSpeed, float distanceLeft) {
  if (reverseLeft_ > 0.0f) {
    reverseLeft_ -= bike.dt;
    if (reverseLeft_ > 0.0f) return true;
    Reset();
    return false;
  }
  if (bike.held || wantedSpeed < 1.0f || !bike.grounded) {
    slowFor_ = 0.0f;
    sinceBest_ = 0.0f;
    bestDistance_ = std::min(bestDistance_, distanceLeft);
    return false;
  }
  slowFor_ = std::abs(bike.speed) < 0.6f ? slowFor_ + bike.dt : 0.0f;
  if (distanceLeft < bestDistance_ - 2.0f) {
    bestDistance_ = distanceLeft;
    sinceBest_ = 0.0f;
  } else {
    sinceBest_ += bike.dt;
  }
  if (slowFor_ > kStuckSeconds || sinceBest_ > kNoHeadwaySeconds) {
    reverseLeft_ = kReverseSeconds;
    ++recoveries_;
    return true;
  }
  return false;
}

void StuckRecovery::BackOff() {
  if (reverseLeft_ > 0.0f) return;
  reverseLeft_ = kReverseSeconds;
  ++recoveries_;
}

Controls StuckRecovery::Reverse(float headingError) const {
  Controls c;
  c.brake = 1.0f;  // at a standstill the brake pedal backs up
  // Backing up with the wheel turned away from the target swings the nose toward it.
  c.steer = headingError > 0.0f ? -1.0f : 1.0f;
  return c;
}

// ---- RouteDriver --------------------------------------------------------------------------------

std::vector<glm::vec3> RouteDriver::TrafficAround(const BikeState& bike) const {
  std::vector<glm::vec3> cars;
  for (const Ref<GameObject>& car : FindGameObjectsWithTag("Traffic")) {
    const glm::vec3 p = car->transform().position();
    if (FlatDistance(p, bike.position) < 40.0f) cars.push_back(p);
  }
  // The mission's own second vehicle (a getaway car, a patrol) is traffic too.
  if (auto vmc = VehicleManagerController::vmc; vmc && vmc->otherVehicleGO && vmc->otherVehicleGO->activeInHierarchy())
    cars.push_back(vmc->otherVehicleGO->transform().position());
  return cars;
}

void RouteDriver::Replan(const BikeState& bike, const Target& target) {
  std::vector<glm::vec3> route;
  if (target.kind == TargetKind::Ring) {
    // Through the ring along its axis: line up before it, carry on a little after it.
    // The side to come in from is chosen once: chosen afresh it flips as the bike swings past.
    if (ringSide_ == 0.0f || ringName_ != target.name) {
      ringSide_ = glm::dot(Flat(bike.position - target.position), Flat(target.axis)) >= 0.0f ? 1.0f : -1.0f;
      ringName_ = target.name;
    }
    const glm::vec3 axis = glm::normalize(Flat(target.axis) + glm::vec3(0, 0, 1e-6f)) * ringSide_;
    const glm::vec3 entry = target.position + axis * 7.0f;
    // Already lined up between the entry and the ring: straight through.
    const glm::vec3 rel = Flat(bike.position - target.position);
    const float along = glm::dot(rel, axis), aside = glm::length(rel - axis * along);
    if (along > 0.0f && along < 8.0f && aside < 2.5f) route = {bike.position};
    else route = roads_.Route(bike.position, entry);
    route.push_back(target.position);
    route.push_back(target.position - axis * 5.0f);
  } else {
    route = roads_.Route(bike.position, target.position);
  }
  if (target.kind == TargetKind::Collect) {
    // A coin on the track is ridden through, on along the track: aimed at as an end, the bike would
    // turn for it at the last moment, off the side of a loop or a ramp.
    const std::vector<glm::vec3> onward = roads_.Onward(route, 15.0f);
    route.insert(route.end(), onward.begin(), onward.end());
  }
  if ((target.kind == TargetKind::Pass || target.kind == TargetKind::Finish) && route.size() >= 2) {
    // Ride on through a gate or a line rather than aiming to stop on it.
    const glm::vec3 way = Flat(route.back() - route[route.size() - 2]);
    if (glm::dot(way, way) > 1e-4f) route.push_back(route.back() + glm::normalize(way) * 8.0f);
  }
  path_.SetRoute(std::move(route));
  path_.Track(bike.position);
  sincePlan_ = 0.0f;
}

Controls RouteDriver::Drive(const BikeState& bike) {
  if (!roadsLoaded_) {
    roads_.Load();
    roadsLoaded_ = true;
  }
  sincePick_ += bike.dt;
  sincePlan_ += bike.dt;
  // A new look at the level a few times a second, or at once when the target has gone.
  const bool targetGone = target_ && !TargetPicker::StillOut(*target_);
  if (sincePick_ > 0.25f || !target_ || targetGone) {
    sincePick_ = 0.0f;
    std::optional<Target> next = picker_.Pick(bike, roads_);
    const bool changed = next.has_value() != target_.has_value() || (next && next->name != target_->name);
    target_ = std::move(next);
    if (target_) lastTarget_ = Str(TargetKindName(target_->kind), " ", target_->name);
    if (changed) stuck_.Reset();
    if (target_ && changed) Replan(bike, *target_);
  }
  if (parking_.Holding(bike, target_)) {
    status_ = Str(target_ ? "parked at " + lastTarget_ : std::string("waiting: nothing out"), bike.held ? " (held)" : "");
    return ParkingHold::Stand(bike);
  }

  path_.Track(bike.position);
  // Off the line (pushed aside, missed a turn): a fresh route from here.
  const float width = roads_.WidthNear(bike.position);
  if (path_.offLine() > width * 0.5f + 2.0f && sincePlan_ > 1.0f) Replan(bike, *target_);
  path_.lookAhead = std::clamp(std::abs(bike.speed) * 0.9f, 4.0f, 16.0f);
  // No aiming past where the track curls up (a loop): its far side lies off to one side of the way
  // in. Up to it the bike rides straight at its foot; on it, the look-ahead stays short.
  path_.lookAhead = std::clamp(path_.SteepAhead(path_.lookAhead, 1.0f), 3.5f, path_.lookAhead);

  // Not upright (on a loop, a banked turn) the ground is not below; and a gap that the roads
  // lead over is a jump to take, not an edge to stop at.
  glm::vec3 probe(0.0f);
  bool edge = bike.grounded && bike.up.y > 0.8f && SpeedPlanner::EdgeAhead(bike, bike.body, bike.speed < -0.5f, &probe);
  if (edge && !roads_.empty() && bike.speed > 0.0f && path_.OnRoute(probe, 3.0f)) edge = false;
  std::vector<glm::vec3> traffic = TrafficAround(bike);
  const ObstacleFeelers::Sense sense = ObstacleFeelers::Feel(bike, path_);
  // A car that waits for the bike while the bike waits for it: after a while, go round it.
  if (goRoundFor_ > 0.0f) {
    goRoundFor_ -= bike.dt;
    traffic.clear();
  }
  const float free = speed_.Plan(bike, path_, *target_, {}, edge, sense.clearAhead);
  const float wanted = speed_.Plan(bike, path_, *target_, traffic, edge, sense.clearAhead);
  trafficWait_ = wanted < 0.5f && free > 1.0f && std::abs(bike.speed) < 1.0f ? trafficWait_ + bike.dt : 0.0f;
  if (trafficWait_ > kTrafficPatience) {
    trafficWait_ = 0.0f;
    goRoundFor_ = kGoRoundSeconds;
  }
  status_ = Str(lastTarget_, ": ", static_cast<int>(path_.remaining()), " m left, speed ",
                static_cast<int>(bike.speed * 3.6f), " of ", static_cast<int>(wanted * 3.6f), " km/h, heading off ",
                static_cast<int>(glm::degrees(path_.HeadingError(bike))), " deg, ", static_cast<int>(path_.offLine()),
                " m off the line, slowed by ", speed_.limit());
  for (const glm::vec3& car : traffic)
    if (FlatDistance(car, bike.position) < 15.0f) status_ += Str(", car at (", static_cast<int>(car.x), ", ", static_cast<int>(car.z), ")");
  // At the edge with the target off to one side: back up and turn, as in a three-point turn.
  if (edge && std::abs(bike.speed) < 1.0f) stuck_.BackOff();
  if (stuck_.Update(bike, wanted, path_.remaining())) {
    if (sincePlan_ > 0.5f) Replan(bike, *target_);
    status_ += " - backing off";
    // Never back over an edge either.
    if (SpeedPlanner::EdgeAhead(bike, bike.body, true, nullptr)) {
      stuck_.Reset();
      return ParkingHold::Stand(bike);
    }
    return stuck_.Reverse(path_.HeadingError(bike));
  }

  Controls c;
  c.steer = std::clamp(path_.Steer(bike) + sense.steerBias, -1.0f, 1.0f);
  // Knocked into a spin (a bump, a kerb, a car): catch it with opposite lock and a closed
  // throttle before following the line again.
  // A turn toward the target is wanted, however fast; a swing away from it is a spin.
  const float yaw = glm::dot(bike.spin, bike.up);
  const float toward = path_.HeadingError(bike);
  if (bike.grounded && bike.speed > 8.0f && std::abs(yaw) > 0.9f && yaw * toward < 0.0f) {
    c.steer = std::clamp(-yaw * 0.6f, -1.0f, 1.0f);
    lastSteer_ = c.steer;
    status_ += " - catching a spin";
    return c;
  }
  status_ += Str(", steer ", static_cast<int>(c.steer * 100.0f), "%");
  // Ramps straight: in the air the wheel is centred, on a steep climb it is eased.
  const float pitch = std::asin(std::clamp(bike.forward.y, -1.0f, 1.0f));
  if (!bike.grounded) c.steer = 0.0f;
  else if (pitch > 0.14f) c.steer *= 0.3f;
  const float error = wanted - bike.speed;
  if (bike.speed < -0.5f) {
    c.throttle = 0.8f;  // still backing up from a recovery: the gas pedal brakes, then drives
  } else if (error > 0.0f) {
    c.throttle = std::clamp(0.25f + 0.5f * error, 0.0f, 1.0f);
  } else if (error < -0.6f) {
    c.brake = std::clamp(-error * 0.35f, 0.0f, 1.0f);
    // Braking near a standstill would back up: coast instead.
    if (bike.speed < 1.6f) c.brake = 0.0f;
  }
  lastSteer_ = c.steer;
  return c;
}

std::string RouteDriver::LastTarget() const { return lastTarget_; }

Controls ThrottleDriver::Drive(const BikeState& bike) {
  sincePick_ += bike.dt;
  if (sincePick_ > 0.25f) {
    sincePick_ = 0.0f;
    if (std::optional<Target> t = picker_.Pick(bike, straight_))
      lastTarget_ = Str(TargetKindName(t->kind), " ", t->name);
  }
  return {0.0f, 1.0f, 0.0f, 0.0f};
}

std::unique_ptr<Driver> MakeDriver(const std::string& name) {
  if (name == "route") return std::make_unique<RouteDriver>();
  if (name == "throttle") return std::make_unique<ThrottleDriver>();
  return nullptr;
}

}  // namespace ql::autoplay
