#pragma once
// The drivable network of a world as data: points along the middle of its roads and tracks, and
// the links between them (two-way). Level generators write it into a scene so that tools which
// drive a level (the autoplay driver) can route along roads instead of straight at a target.
#include <vector>

#include <glm/glm.hpp>

#include "platform/object.h"
#include "platform/reflection.h"

namespace ql {

class RoadGraph : public Component {
  QL_COMPONENT(RoadGraph)
 public:
  std::vector<glm::vec3> nodes;  // world positions on the road's centre line
  std::vector<int> links;        // pairs of node indices, each a two-way road segment
  std::vector<float> widths;     // per node: drivable width in metres (missing: 8)

  // Index of the node nearest a world point (-1 when there are none).
  int Nearest(const glm::vec3& point) const;
  // Node indices from `from` to `to` along links, both ends included; empty when unreachable.
  std::vector<int> ShortestPath(int from, int to) const;
  float WidthAt(int node) const;

  // The first RoadGraph in the loaded scenes, if any.
  static Ref<RoadGraph> main();

  void Awake() override;
};

}  // namespace ql
