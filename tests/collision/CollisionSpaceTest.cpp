// The part of CollisionSpace that volumes use: its list, count and box.
#include <gtest/gtest.h>

#include <cfloat>

#include "CollisionFixture.h"

namespace {

using CollisionSpaceTest = CollisionFixture;

TEST_F(CollisionSpaceTest, AnEmptySpaceHasTheEmptyBox) {
  RecordingSpace* space = MakeSpace();
  EXPECT_EQ(space->GetAABB().min, float3(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(space->GetAABB().max, float3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(space->GetVolumeCount(), 0);
}

TEST_F(CollisionSpaceTest, TheBoxIsTheUnionOfTheVolumesBoxesThroughAddsRemovesAndMoves) {
  RecordingSpace* space = MakeSpace();
  TestBall* a = MakeBall(float3(-2.0f, 0.0f, 0.0f));
  TestBall* b = MakeBall(float3(3.0f, 1.0f, -1.0f));
  space->AddVolume(a);
  space->GetAABB();  // valid from here on: adding grows it
  space->AddVolume(b);
  EXPECT_EQ(space->GetAABB().min, float3(-2.0f, 0.0f, -1.0f));
  EXPECT_EQ(space->GetAABB().max, float3(3.0f, 1.0f, 0.0f));
  b->SetPos(float3(1.0f, 0.0f, 0.0f));  // shrinks the union
  EXPECT_EQ(space->GetAABB().max, float3(1.0f, 0.0f, 0.0f));
  space->RemoveVolume(a);
  EXPECT_EQ(space->GetAABB().min, float3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(space->GetVolumeCount(), 1);
  space->RemoveVolume(a);  // not in it: nothing
  EXPECT_EQ(space->GetVolumeCount(), 1);
}

}  // namespace
