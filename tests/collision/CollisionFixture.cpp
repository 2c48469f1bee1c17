#include "CollisionFixture.h"

#include <cmath>
#include <numbers>

#include "collision/CollisionSubsystem.h"
#include "core/GlobalState.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"

TestBall::TestBall(int type, float ballRadius) : CollisionVolume(type), radius(ballRadius) {
  // Computing the shape here gives the ball its mass from density before any test reads it.
  UpdateActiveFlags();
  UpdateShape();
}

float TestBall::GetVolume() { return 4.0f / 3.0f * kPi * radius * radius * radius; }
float TestBall::GetProjectedArea(const float3&) { return kPi * radius * radius; }
float3 TestBall::GetSupportPoint(const float3& direction) {
  return GetWorldPos() + direction.GetNormalized() * radius;
}
// The radius is scaled by the direction's length, so an unnormalized direction works: with the
// centre at the origin and radius 1, (2, 0, 0) gives 2.
float TestBall::GetSupportDistance(const float3& direction) {
  return direction.Dot(GetWorldPos()) + radius * direction.Length();
}

void TestBall::DrawShape() {
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  services.DrawDebugLine(float3(-radius, 0.0f, 0.0f), float3(radius, 0.0f, 0.0f), GetDrawColor());
}

void TestBall::UpdateShape() {
  ++shapeUpdates;
  mass = density * GetVolume();
  TouchBodyInertia();
}

bool TestBall::HasFiniteShape() { return std::isfinite(radius); }

// Ignores the line and always reports a hit at distance 1; the count shows whether a query reached
// the shape test.
bool TestBall::ShapeLineIntersect(const float3&, const float3&, RayQuery& query) {
  ++lineTests;
  query.candidate.distance = 1.0f;
  return true;
}

TestBlock::TestBlock(int type, float halfSize) : CollisionVolume(type), half(halfSize) { UpdateActiveFlags(); }

float TestBlock::GetBoundRadius() { return half * std::sqrt(3.0f); }
// A zero component picks the +half side.
float3 TestBlock::GetSupportPoint(const float3& d) {
  return GetWorldPos() + float3(d.x < 0 ? -half : half, d.y < 0 ? -half : half, d.z < 0 ? -half : half);
}
float TestBlock::GetSupportDistance(const float3& d) {
  // With half 1 at the origin, (1, 1, 1) gives 3.
  return d.Dot(GetWorldPos()) + half * (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
}

void RecordingSpace::AddVolume(CollisionVolume* volume) {
  calls.push_back("add");
  CollisionSpace::AddVolume(volume);
}
void RecordingSpace::RemoveVolume(CollisionVolume* volume) {
  calls.push_back("remove");
  CollisionSpace::RemoveVolume(volume);
}
void RecordingSpace::UpdateVolume(CollisionVolume* volume) {
  calls.push_back("update");
  CollisionSpace::UpdateVolume(volume);
}

CollisionSpace* FakePhysics::FindSpace(int spaceNum) {
  auto found = spaces.find(spaceNum);
  // A space number the test never set gives null.
  return found != spaces.end() ? found->second : nullptr;
}

void CollisionFixture::SetUp() {
  RegisterCollisionSubsystem();
  GlobalStateTest::SetUp();
  RegisterCollisionVolumeClass();
  SetRenderServices(&render);
  SetPhysicsServices(&physics);
}

void CollisionFixture::TearDown() {
  // Volumes first: a volume leaves its space when it dies.
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Destroy();
  made.clear();
  GlobalStateTest::TearDown();
}

TestBall* CollisionFixture::MakeBall(float3 pos, float radius, int type) {
  TestBall* ball = Keep(new TestBall(type, radius));
  ball->SetPos(pos);
  return ball;
}

TestBlock* CollisionFixture::MakeBlock(float3 pos, float half, int type) {
  TestBlock* block = Keep(new TestBlock(type, half));
  block->SetPos(pos);
  return block;
}

RecordingSpace* CollisionFixture::MakeSpace() { return Keep(new RecordingSpace); }
