#include "StepFixture.h"

#include <string>

#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/shapes/CollisionSphere.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "physics/WorldStepSeam.h"

std::vector<std::string> g_calls;
std::vector<float> g_worldSteps;
ClassType* Recorder::ClassRecord = nullptr;

namespace {

void CountingWorldStep(PhysicsMaster&, float step) {
  g_calls.push_back("world");
  g_worldSteps.push_back(step);
}

}  // namespace

void Recorder::OnIntegrate(float step) {
  g_calls.push_back("integrate");
  integrateSteps.push_back(step);
  if (auto run = onHandle) {
    onHandle = nullptr;
    run(this);
  }
}

void Recorder::Record(const char* name, Word* block) {
  g_calls.push_back(name);
  events.push_back({name, GetId(), std::vector<Word>(block, block + CollisionEvent::kWords)});
  if (auto run = onHandle) {
    onHandle = nullptr;
    run(this);
  }
}

void Recorder::ReceiveSignal(const Signal& signal) {
  g_calls.push_back(IdSuffix(signal.target.GetId()) == 0 ? "enter" : "leave");
  signals.push_back(signal);
  if (auto run = onHandle) {
    onHandle = nullptr;
    run(this);
  }
}

void PhaseSpace::BroadPhase() { g_calls.push_back("broad " + std::to_string(GetSpaceNum())); }

void PhaseSpace::NarrowPhase(void*, CollisionCallback) { g_calls.push_back("narrow " + std::to_string(GetSpaceNum())); }

void StepFixture::SetUp() {
  PhysicsFixture::SetUp();
  g_calls.clear();
  g_worldSteps.clear();
  if (!Recorder::ClassRecord) {
    auto* type = new ClassType("Recorder", nullptr, &Recorder::ClassRecord);
    Recorder::ClassRecord = type;
    type->SetParent(Node::ClassRecord);
    type->AddMethod("integrate(float)", Native<&Recorder::OnIntegrate>, FUNCTION_HANDLER);
    type->AddMethod("trig(entity,entity)", Native<&Recorder::OnTrig>, FUNCTION_HANDLER);
    type->AddMethod("probe(int,int,float,float3,float3)", Native<&Recorder::OnProbe>, FUNCTION_HANDLER);
    type->AddMethod("collision(int,int,float3,float3,float,float,float)", Native<&Recorder::OnCollision>,
                    FUNCTION_HANDLER);
  }
  SetWorldStepFunction(&CountingWorldStep);
  master = MakeMaster();
}

void StepFixture::TearDown() {
  SetWorldStepFunction(nullptr);
  PhysicsFixture::TearDown();
}

Recorder* StepFixture::MakeRecorder() { return Keep(new Recorder); }

CollisionSpace* StepFixture::MakeHashSpace() {
  space = Keep(new CollisionSpaceHash);
  master->SetCollisionSpaceId(space->GetId());
  return space;
}

CollisionVolume* StepFixture::Sphere(float3 pos, float radius, bool withBody, uint32 flags) {
  auto* sphere = new CollisionSphere;
  sphere->SetRadius(radius);
  sphere->SetCollFlags(flags);
  if (withBody) {
    RigidBody* body = MakeBody(pos);
    sphere->AttachAsLastChild(body);
  } else {
    Keep(sphere);
    sphere->SetPos(pos);
  }
  space->AddVolume(sphere);
  return sphere;
}

CollisionVolume* StepFixture::Ground() {
  auto* plane = Keep(new CollisionPlane);
  plane->SetWorldSide(1);
  space->AddVolume(plane);
  return plane;
}

RigidBody* StepFixture::Box(float3 pos, float3 size) {
  auto* box = new CollisionBox;
  box->SetSize(size);
  RigidBody* body = MakeBody(pos);
  box->AttachAsLastChild(body);
  space->AddVolume(box);
  master->AddBody(body);
  return body;
}

std::vector<RigidBody*> StepFixture::BoxPyramid(int levels, float gap) {
  std::vector<RigidBody*> boxes;
  for (int level = 0; level < levels; ++level)
    for (int i = 0; i < levels - level; ++i) {
      float x = (float(i) - float(levels - level - 1) * 0.5f) * (1.0f + gap);
      boxes.push_back(Box({x, 0.5f + float(level), 0.0f}, {1, 1, 1}));
    }
  return boxes;
}

float FloatAt(const ReceivedEvent& event, int word) { return WordToFloat(event.block[size_t(word)]); }
