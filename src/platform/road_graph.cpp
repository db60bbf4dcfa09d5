/*
 * Drops unusable links from a road network once, then answers queries on it: the nearest node, a
 * node's width and the shortest route between two nodes. Node indices tie it together, since links
 * holds them in pairs, widths is looked up by them and a route is a list of them. Routing builds
 * its neighbour lists from links on each call and checks the indices again, so it doesn't depend
 * on Awake having run.
 */
#include "platform/road_graph.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "platform/log.h"
#include "platform/world.h"

namespace ql {

QL_REGISTER_COMPONENT(RoadGraph) {
  t.Field("nodes", &RoadGraph::nodes);
  t.Field("links", &RoadGraph::links);
  t.Field("widths", &RoadGraph::widths);
}

void RoadGraph::Awake() {
  // A link into nothing would send a driver off the map; drop it here, once, with the reason.
  const int count = static_cast<int>(nodes.size());
  // With five indices the fifth has no partner: it goes, and the two whole links stay.
  if (links.size() % 2 != 0) {
    Log::Warning(Str("RoadGraph on '", gameObject().name, "': odd number of link indices, last one ignored"));
    links.pop_back();
  }
  std::vector<int> kept;
  kept.reserve(links.size());
  for (size_t i = 0; i + 1 < links.size(); i += 2) {
    const int a = links[i], b = links[i + 1];
    // With 4 nodes the valid indices are 0 to 3, so 0-3 is kept and 3-4 is dropped.
    if (a < 0 || b < 0 || a >= count || b >= count) {
      Log::Warning(Str("RoadGraph on '", gameObject().name, "': link ", a, "-", b, " names a node out of 0..",
                       count - 1, "; dropped"));
      continue;
    }
    kept.push_back(a);
    kept.push_back(b);
  }
  links = std::move(kept);
}

int RoadGraph::Nearest(const glm::vec3& point) const {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const glm::vec3 d = nodes[i] - point;
    const float distance = glm::dot(d, d);
    // Squared lengths order like real ones, without the root. On a tie the lower index stays.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

float RoadGraph::WidthAt(int node) const {
  // widths may be shorter than nodes; a node past its end gets the default.
  if (node >= 0 && static_cast<size_t>(node) < widths.size()) return widths[static_cast<size_t>(node)];
  return 8.0f;
}

std::vector<int> RoadGraph::ShortestPath(int from, int to) const {
  const int count = static_cast<int>(nodes.size());
  if (from < 0 || to < 0 || from >= count || to >= count) return {};
  std::vector<std::vector<int>> next(static_cast<size_t>(count));
  for (size_t i = 0; i + 1 < links.size(); i += 2) {
    const int a = links[i], b = links[i + 1];
    if (a < 0 || b < 0 || a >= count || b >= count) continue;
    next[static_cast<size_t>(a)].push_back(b);
    next[static_cast<size_t>(b)].push_back(a);
  }
  // Dijkstra on straight-line lengths: the graphs are a few thousand nodes at most.
  std::vector<float> cost(static_cast<size_t>(count), std::numeric_limits<float>::max());
  std::vector<int> came(static_cast<size_t>(count), -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[static_cast<size_t>(from)] = 0.0f;
  open.push({0.0f, from});
  while (!open.empty()) {
    auto [c, n] = open.top();
    open.pop();
    if (n == to) break;
    // The queue can't lower an entry, so a node queued at 10 and later at 7 is in it twice; the 10
    // is stale when it surfaces.
    if (c > cost[static_cast<size_t>(n)]) continue;
    for (int m : next[static_cast<size_t>(n)]) {
      const float step = c + glm::distance(nodes[static_cast<size_t>(n)], nodes[static_cast<size_t>(m)]);
      if (step < cost[static_cast<size_t>(m)]) {
        cost[static_cast<size_t>(m)] = step;
        came[static_cast<size_t>(m)] = n;
        open.push({step, m});
      }
    }
  }
  // The start never gets a predecessor, so from == to must pass here and yields a path of one
  // node.
  if (from != to && came[static_cast<size_t>(to)] < 0) return {};
  std::vector<int> path;
  for (int n = to; n != -1; n = came[static_cast<size_t>(n)]) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

Ref<RoadGraph> RoadGraph::main() { return FindObjectOfType<RoadGraph>(); }

}  // namespace ql
