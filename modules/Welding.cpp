#include "modules/Welding.h"

#include <algorithm>
#include <deque>
#include <strings.h>
#include <vector>

#include "modules/Anchor.h"
#include "modules/Module.h"
#include "physics/PhysicsMaster.h"
#include "physics/joints/Joint.h"
#include "scene/DeferredDeletion.h"

ClassType* RigidStruct::ClassRecord = nullptr;
ClassType* RigidStruct::GetClass() const { return ClassRecord; }

namespace {

// Re-parents node below parent (as last child), keeping its world transform
// when it is a Pivot.
void MoveKeepingWorld(Node* node, Node* parent) {
  auto* pivot = dynamic_cast<Pivot*>(node);
  if (!pivot) {
    node->AttachAsLastChild(parent);
    return;
  }
  float3 pos = pivot->GetWorldPos();
  quaternion orient = pivot->GetWorldOrient();
  node->AttachAsLastChild(parent);
  pivot->SetWorldOrient(orient);
  pivot->SetWorldPos(pos);
}

// Re-attaches every joint of body but welds, each once: their anchors'
// modules may name another body now.
void ReattachJoints(RigidBody* body) {
  std::vector<Joint*> held;
  for (JointNode* n = body->GetFirstJointNode(); n; n = n->next) held.push_back(n->joint);
  for (Joint* joint : held) joint->SetTag(0);
  for (Joint* joint : held) {
    if (joint->GetJointType() == JOINT_NULL || joint->GetTag()) continue;
    joint->Reattach();
    joint->SetTag(1);
  }
}

}  // namespace

Node* ModuleContainer(RigidBody* body) {
  Node* first = body->GetFirstChild();
  if (first && first->GetName() && strcasecmp(first->GetName(), "CM") == 0) return first;
  return body;
}

void MergeBodies(RigidBody* source, RigidBody* target) {
  if (!source || !target || source == target) return;
  Node* from = ModuleContainer(source);
  Node* to = ModuleContainer(target);
  std::vector<Node*> children;
  for (Node* c = from->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
  // Everything below the source moves, not only the modules: a script or a
  // light beside them must survive the weld.
  for (Node* c : children) MoveKeepingWorld(c, to);
  ReattachJoints(source);
  if (source->GetState() == BODY_STATIC) target->SetState(BODY_STATIC);
  target->SetDrag(std::max(source->GetDrag(), target->GetDrag()));
  target->SetAngularDrag(std::max(source->GetAngularDrag(), target->GetAngularDrag()));
  if (PhysicsMaster* world = source->GetMaster()) world->RemoveBody(source);
  MarkNodeForDeletion(source);
  target->RelinkAllVolumes();
  target->ComputeMassProperties(true);
}

void SplitStructure(Anchor* anchor) {
  if (!anchor || !anchor->IsAttached()) return;
  Module* start = anchor->GetOwner();
  Module* other = anchor->GetJointModule();
  if (!start || !other) return;
  RigidBody* body = start->GetRigidBody();
  if (!body || other->GetRigidBody() != body) return;

  Node::BeginVisit();
  std::deque<Module*> queue{start};
  start->SetVisited();
  Anchor* removed = anchor;
  Anchor* removedPartner = anchor->GetJointAnchor();
  while (!queue.empty()) {
    Module* module = queue.front();
    queue.pop_front();
    for (Anchor* a : module->GetAnchors()) {
      if (a == removed || a == removedPartner || !a->IsAttached()) continue;
      if (a->GetJoint()->GetJointType() != JOINT_NULL) continue;
      Module* next = a->GetJointModule();
      if (!next || next->IsVisited()) continue;
      next->SetVisited();
      queue.push_back(next);
    }
  }
  if (other->IsVisited()) return;  // still one structure through other welds

  auto* split = new RigidBody;
  split->SetState(body->GetState());
  if (Node* parent = body->GetParent()) split->AttachAsLastChild(parent);
  split->SetWorldOrient(body->GetWorldOrient());
  split->SetWorldPos(body->GetWorldPos());
  Node* container = split;
  Node* bodyContainer = ModuleContainer(body);
  if (bodyContainer != body) {
    auto* cm = new Pivot;
    cm->SetName("CM");
    cm->AttachTo(split);
    auto* bodyCm = static_cast<Pivot*>(bodyContainer);
    cm->SetWorldOrient(bodyCm->GetWorldOrient());
    cm->SetWorldPos(bodyCm->GetWorldPos());
    container = cm;
  }
  // The marked modules, found from the top of the body's subtree; a marked
  // module's own subtree is not searched further.
  std::vector<Node*> moving;
  for (Node* n = body->GetFirstChild(); n;) {
    if (n->IsVisited() && dynamic_cast<Module*>(n)) {
      moving.push_back(n);
      n = n->GetNextInSubtree(body, false);
    } else {
      n = n->GetNextInSubtree(body, true);
    }
  }
  for (Node* n : moving) MoveKeepingWorld(n, container);
  ReattachJoints(body);
  // A joint between two modules of the one body was held by no body; the
  // modules that left may now give it two.
  for (Node* n : moving)
    for (Node* m = n; m; m = m->GetNextInSubtree(n, true))
      if (auto* anchor = dynamic_cast<Anchor*>(m))
        if (Joint* joint = anchor->GetJoint(); joint && joint->GetJointType() != JOINT_NULL && !joint->GetBody1())
          joint->Reattach();
  body->RelinkAllVolumes();
  body->ComputeMassProperties(true);
  split->RelinkAllVolumes();
  split->ComputeMassProperties(true);
  if (PhysicsMaster* world = GetGlobalPhysicsMaster()) world->AddBody(split);
}
