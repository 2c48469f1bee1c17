#include "StepTestSupport.h"

#include <cmath>

void IslandStepFixture::SetUp() {
  PhysicsFixture::SetUp();
  master = MakeMaster();
}

RigidBody* IslandStepFixture::MakeDynamic(float3 pos, float mass, float3 moments) {
  RigidBody* body = MakeBody(pos);
  MakeVolume(body, {}, mass, moments.x, moments.y, moments.z);
  body->SetMaster(master);
  body->RefreshMassPropertiesIfStale();
  return body;
}

ContactJoint* IslandStepFixture::AddContact(RigidBody* a, RigidBody* b, float3 p, float3 n, float depth,
                                      const SurfaceParams& s) {
  ContactJoint* joint = TakeContactJoint(master);
  if (!joint) return nullptr;
  joint->Attach(a, b);
  joint->SetContact(p, n, depth);
  joint->CopySurfaceParams(s);
  return joint;
}

int IslandStepFixture::AddPlaneContacts(RigidBody* box, float half, float3 n, float offset, const SurfaceParams& s) {
  int made = 0;
  for (int i = 0; i < 8; ++i) {
    float3 corner = box->LocalToWorld({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    float depth = offset - corner.Dot(n);
    if (depth > -kMargin && AddContact(box, nullptr, corner, n, depth, s)) ++made;
  }
  return made;
}

int IslandStepFixture::AddBoxOnBoxContacts(RigidBody* upper, RigidBody* lower, float half, const SurfaceParams& s) {
  float3 n = lower->GetWorldAxis(1).GetNormalized();
  float offset = n.Dot(lower->GetWorldPos()) + half;
  int made = 0;
  for (int i = 0; i < 4; ++i) {
    float3 corner = upper->LocalToWorld({(i & 1) ? half : -half, -half, (i & 2) ? half : -half});
    // Only corners over the lower box's top face touch it.
    float3 local = lower->WorldToLocal(corner);
    if (std::fabs(local.x) > half + kMargin || std::fabs(local.z) > half + kMargin) continue;
    float depth = offset - corner.Dot(n);
    if (depth > -kMargin && AddContact(upper, lower, corner, n, depth, s)) ++made;
  }
  return made;
}
