// CollisionPartition: its storage, the global partitioner, its line query
// and its drawing.
#include <gtest/gtest.h>

#include "CollisionFixture.h"
#include "collision/spaces/CollisionPartition.h"

namespace {

using CollisionPartitionTest = CollisionFixture;

// The global partitioner stays with the first partition constructed: destroying a later partition
// leaves it in place, and it returns to null only when that first partition is destroyed.
TEST_F(CollisionPartitionTest, TheFirstPartitionIsThePartitionerUntilItDies) {
  EXPECT_EQ(GetPartitioner(), nullptr);
  auto* first = new CollisionPartition;
  auto* second = new CollisionPartition;
  EXPECT_EQ(GetPartitioner(), first);
  second->Destroy();
  EXPECT_EQ(GetPartitioner(), first);
  first->Destroy();
  EXPECT_EQ(GetPartitioner(), nullptr);
}

// Both capacities start at 1024, and a fresh node's ends hold owner -1 and word 0.
TEST_F(CollisionPartitionTest, TheCapacitiesReplaceTheirArraysAndUnfitValuesAreRefused) {
  auto* partition = Keep(new CollisionPartition);
  EXPECT_EQ(partition->GetMaxNodes(), 1024);
  EXPECT_EQ(partition->GetMaxPairs(), 1024);
  ASSERT_EQ(partition->GetNodes().size(), 1024u);
  EXPECT_EQ(partition->GetNodes()[5].ends[6].owner, -1);
  EXPECT_EQ(partition->GetNodes()[5].ends[6].word, 0);
  partition->GetPairs()[3].nodeA = 1;
  // Shrinking to 8 nodes rebuilds the node order as the identity, so entry 7 holds 7.
  partition->SetMaxNodes(8);
  ASSERT_EQ(partition->GetNodeOrder().size(), 8u);
  EXPECT_EQ(partition->GetNodeOrder()[7], 7);
  // Setting the pair capacity replaces the array, so the nodeA written earlier is back to -1 in
  // the new records.
  partition->SetMaxPairs(16);
  ASSERT_EQ(partition->GetPairs().size(), 16u);
  EXPECT_EQ(partition->GetPairs()[3].nodeA, -1);
  // A negative count or one above MaxCapacity is refused, so the previous 8 and 16 stay.
  partition->SetMaxNodes(-1);
  partition->SetMaxPairs(CollisionPartition::MaxCapacity + 1);
  EXPECT_EQ(partition->GetMaxNodes(), 8);
  EXPECT_EQ(partition->GetMaxPairs(), 16);
}

TEST_F(CollisionPartitionTest, LineCollisionQueriesTheSubtreeAndKeepsTheHitPoint) {
  auto* partition = Keep(new CollisionPartition);
  TestBall* ball = MakeBall(float3(0, 0, 5));
  // The fixture's render stub reports a hit on the ball at distance 3.
  render.hits[ball].distance = 3.0f;
  ASSERT_TRUE(partition->LineCollision(ball, float3(1, 0, 0), float3(0, 0, 2)));
  EXPECT_EQ(partition->GetCollisionNode(), ball);
  EXPECT_FLOAT_EQ(partition->GetCollisionDist(), 3.0f);
  // The hit point is the start plus the direction scaled by the distance: (1,0,0) + (0,0,2) * 3 =
  // (1,0,6), so the direction is not normalised first.
  EXPECT_EQ(partition->GetCollisionPoint(), float3(1, 0, 6));
  // A null subtree gives no hit.
  EXPECT_FALSE(partition->LineCollision(nullptr, float3(), float3(0, 0, 1)));
}

TEST_F(CollisionPartitionTest, DrawingShowsPairsInUseAndNodesInUse) {
  auto* partition = Keep(new CollisionPartition);
  partition->SetMaxNodes(4);
  partition->SetMaxPairs(4);
  for (int i = 0; i < 2; ++i) {
    PartitionNode& node = partition->GetNodes()[size_t(i)];
    // Ends 0-2 take the lower value and ends 3-5 the upper one, so node 0 spans 0..2 and node 1
    // spans 4..6 on every axis; their box centres, (1,1,1) and (5,5,5), are the endpoints the pair
    // line is expected to join.
    for (int e = 0; e < 6; ++e) node.ends[e] = {float(e < 3 ? i * 4 : i * 4 + 2), 0, i};
  }
  // A pair record naming nodes 0 and 1, the only pair with a line drawn.
  partition->GetPairs()[2] = {0, 1, {}};
  partition->GetPairs()[3] = {0, 9, {}};  // names a node beyond the array: skipped
  partition->SetRenderFlags(RENDER_GIZMO);
  render.drawn.clear();
  partition->Render();
  int pairLines = 0, boxLines = 0;
  for (auto& item : render.drawn) {
    if (item.kind != "line") continue;
    if (item.colour == 0x7F008080) {
      ++pairLines;
      EXPECT_EQ(item.from, float3(1, 1, 1));
      EXPECT_EQ(item.to, float3(5, 5, 5));
    }
    boxLines += item.colour == 0x3F00FFFF;
  }
  EXPECT_EQ(pairLines, 1);
  // 24 box lines is two boxes of 12 edges each, one for each node whose ends were set.
  EXPECT_EQ(boxLines, 24);
  // The count of records in use (the one naming a missing node included) as
  // a white screen text in the view's top-left corner.
  ASSERT_EQ(render.drawn.back().kind, "string");
  EXPECT_EQ(render.drawn.back().text, "2 pairs");
  EXPECT_EQ(render.drawn.back().from, float3(10, 10, 0));
  EXPECT_EQ(render.drawn.back().colour, 0xFFFFFFFFu);
  EXPECT_EQ(partition->GetPairCount(), 2);
  // A freed record no longer counts.
  partition->GetPairs()[2].nodeA = -1;
  render.drawn.clear();
  partition->Render();
  EXPECT_EQ(render.drawn.back().text, "1 pairs");
}

}  // namespace
