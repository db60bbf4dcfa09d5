// The road graph: links into nothing are dropped on load, routes follow links, not straight lines.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/road_graph.h"

using namespace ql;

namespace {

class RoadGraphTest : public ::testing::Test {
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
};

TEST_F(RoadGraphTest, RoutesGoRoundTheBlockAndBadLinksAreDropped) {
  Ref<GameObject> o = CreateGameObject("RoadGraph");
  o->SetActive(false);  // fields first, as a scene file sets them
  auto graph = o->AddComponent<RoadGraph>();
  // A square block 0-1-2-3 with no diagonal; node 4 is unreachable; the last link names node 9.
  graph->nodes = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {50, 0, 50}};
  graph->links = {0, 1, 1, 2, 2, 3, 3, 0, 4, 9};
  o->SetActive(true);
  EXPECT_EQ(graph->links.size(), 8u);
  EXPECT_EQ(graph->ShortestPath(0, 2).size(), 3u);
  EXPECT_EQ(graph->ShortestPath(1, 3).size(), 3u);
  EXPECT_EQ(graph->ShortestPath(0, 0), std::vector<int>{0});
  EXPECT_TRUE(graph->ShortestPath(0, 4).empty());
  EXPECT_TRUE(graph->ShortestPath(0, 7).empty());
  EXPECT_EQ(graph->Nearest({90, 0, 95}), 2);
  EXPECT_EQ(RoadGraph::main().get(), graph.get());
}

}  // namespace
