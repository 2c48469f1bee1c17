/*
 * Implements the fixture's setup, teardown and node builders. Free roots are kept in made with an
 * id and destroyed in reverse order at teardown, while nodes given a parent are only attached. A
 * body joins the current physics master when one exists, so MakeMaster must come before MakeBody
 * for the body to be in a world.
 */
#include "ModuleFixture.h"

#include <cmath>

#include "modules/ModuleClasses.h"
#include "physics/PhysicsSubsystem.h"

void ModuleFixture::SetUp() {
  // The physics subsystem is registered before the global state is set up, and the module classes
  // after it.
  RegisterPhysicsSubsystem();
  GlobalStateTest::SetUp();
  RegisterModuleClasses();
  SetRenderServices(&render);
}

void ModuleFixture::TearDown() {
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (!(*it)->GetParent()) (*it)->Destroy();
  made.clear();
  GlobalStateTest::TearDown();
}

RigidBody* ModuleFixture::MakeBody(float3 pos, Node* parent) {
  auto* body = new RigidBody;
  if (parent) {
    body->AttachAsLastChild(parent);
  } else {
    Keep(body);
  }
  body->SetPos(pos);
  if (PhysicsMaster* world = GetGlobalPhysicsMaster()) world->AddBody(body);
  return body;
}

Module* ModuleFixture::MakeModule(Node* parent, float3 localPos, float mass, const char* name) {
  auto* module = new Module;
  module->SetName(name);
  module->SetPos(localPos);
  if (parent) {
    module->AttachAsLastChild(parent);
  } else {
    Keep(module);
  }
  // The PointMass child gives the module its mass.
  auto* volume = new PointMass(mass);
  volume->AttachAsLastChild(module);
  return module;
}

Anchor* ModuleFixture::MakeAnchor(Node* node, int type, float3 localPos, quaternion localOrient) {
  auto* anchor = new Anchor;
  anchor->SetType(type);
  anchor->SetPos(localPos);
  anchor->SetOrient(localOrient);
  anchor->AttachAsLastChild(node);
  return anchor;
}

Module* ModuleFixture::MakeCoded(const char* kind, float turn) {
  Module* module = MakeModule(nullptr, {}, 1.0f, kind);
  Anchor* primary = MakeAnchor(module, ANCHOR_BALL);
  primary->SetName("PrimaryAnchor");
  if (turn != 0.0f) {
    auto* child = new Pivot;
    // Built from the half-angle sine and cosine; a turn of pi gives (0, 0, 1, about 0).
    child->SetOrient(quaternion(0.0f, 0.0f, std::sin(turn / 2.0f), std::cos(turn / 2.0f)));
    child->AttachTo(primary);
  }
  return module;
}

void ModuleFixture::MakePair(int typeA, int typeB, float massA, float massB) {
  MakeMaster();
  bodyA = MakeBody({0, 0, 0});
  bodyB = MakeBody({1, 0, 0});
  moduleA = MakeModule(bodyA, {}, massA);
  moduleB = MakeModule(bodyB, {}, massB);
  a = MakeAnchor(moduleA, typeA, {0.5f, 0, 0});
  b = MakeAnchor(moduleB, typeB, {-0.5f, 0, 0});
  // Mass is computed after the modules are in place, so each body carries its module's volume
  // mass.
  bodyA->ComputeMassProperties(true);
  bodyB->ComputeMassProperties(true);
}
