/*
 * Keeps joints linked into worlds and bodies: construction joins the global master's list and
 * destruction detaches and leaves it. Attach and Detach keep each body's joint list through the
 * joint's two nodes. AttachToAnchors and Reattach find the bodies through the anchor services, and
 * null joints weld instead. CreateJoint turns anchor requests into joint kinds.
 */
#include "physics/joints/Joint.h"

#include <algorithm>
#include <utility>

#include "core/Log.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/joints/AnchorServices.h"
#include "physics/joints/BallJoint.h"
#include "physics/joints/FixedJoint.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/NullJoint.h"
#include "physics/joints/SliderJoint.h"

namespace {

// Unlinks the record of joint from a body's list (found by joint pointer).
void UnlinkNode(RigidBody* body, const Joint* joint) {
  if (!body) return;
  // Walking the links by address unlinks a head record and an inner record alike. Only the first
  // record for the joint is removed.
  for (JointNode** link = body->GetJointListHead(); *link; link = &(*link)->next) {
    if ((*link)->joint == joint) {
      *link = (*link)->next;
      return;
    }
  }
}

// This pushes at the head. The node must not already be in a list, which is why Attach detaches
// first.
void LinkNode(RigidBody* body, JointNode& node) {
  if (!body) return;
  JointNode** head = body->GetJointListHead();
  node.next = *head;
  *head = &node;
}

}  // namespace

Joint::Joint() {
  // Each node points back at this joint, so a body walking its list reaches the joint.
  node[0].joint = node[1].joint = this;
  PhysicsMaster* global = GetGlobalPhysicsMaster();
  if (!global) {
    LogPrintf("Joint: there is no physics master; the joint belongs to no world");
    return;
  }
  global->AddJoint(this);
}

Joint::Joint(Unlinked) { node[0].joint = node[1].joint = this; }

Joint::~Joint() {
  Detach();
  if (master) master->RemoveJoint(this);
}

void Joint::Reset() {}
int Joint::GetJointType() const { return 0; }
JointLimitMotor* Joint::GetLimitMotor() { return nullptr; }
float Joint::GetPosition() { return 0.0f; }
float Joint::GetPositionRate() { return 0.0f; }

void Joint::AddToWorld(PhysicsMaster* world) {
  // Leaving properly what it was in keeps both lists whole when a joint is
  // added again without having been cleared.
  Detach();
  if (master) master->RemoveJoint(this);
  tag = 0;
  for (float& value : lambda) value = 0.0f;
  // Reset runs last, once the joint is in the new world, because a hinge's Reset reads its cfm and
  // erp from the master.
  if (world) world->AddJoint(this);
  flip = 0;
  feedback = nullptr;
  Reset();
}

void Joint::Attach(RigidBody* a, RigidBody* b) {
  Detach();
  // For example, Attach(static, dynamic) or Attach(null, b) flips, so body 1 is the dynamic body
  // and the anchors follow the swap.
  flip = (!a || a->GetState() < BODY_DYNAMIC) ? 1 : 0;
  if (flip) {
    std::swap(anchor1, anchor2);
    std::swap(a, b);
  }
  node[0].body = a;
  node[1].body = b;
  // node[1] names body 2 and goes into body 1's list, so each list record names the body at its
  // other end.
  LinkNode(a, node[1]);
  LinkNode(b, node[0]);
}

void Joint::Detach() {
  UnlinkNode(node[0].body, this);
  UnlinkNode(node[1].body, this);
  for (JointNode& n : node) {
    n.body = nullptr;
    n.next = nullptr;
  }
}

void Joint::AttachToAnchors(Pivot* first, Pivot* second, bool place) {
  const AnchorServices& services = GetAnchorServices();
  bool weld = GetJointType() == JOINT_NULL;
  if ((place || weld) && first && second) services.snap(first, second);
  RigidBody* body1 = first ? services.bodyOf(first) : nullptr;
  RigidBody* body2 = second ? services.bodyOf(second) : nullptr;
  anchor1 = first;
  anchor2 = second;
  // A weld keeps its anchors but attaches to no body.
  if (weld) {
    if (body1 && body2) services.merge(body1, body2);
    return;
  }
  AttachUnlessSame(body1, body2);
}

void Joint::AttachUnlessSame(RigidBody* a, RigidBody* b) {
  // Two modules of one welded body cannot move against each other: a joint
  // between them would only add rows that fight the body itself.
  if (a && a == b) {
    Detach();
    return;
  }
  Attach(a, b);
}

void Joint::Reattach() {
  Detach();
  if (!anchor1 || !anchor2) return;
  // Attach swaps the anchors when it flips; take them back in their own order.
  if (flip) std::swap(anchor1, anchor2);
  const AnchorServices& services = GetAnchorServices();
  AttachUnlessSame(services.bodyOf(anchor1), services.bodyOf(anchor2));
}

void Joint::SetErpFromAnchors() {
  if (!anchor1 || !anchor2) return;
  const AnchorServices& services = GetAnchorServices();
  erp = std::max(services.erpOf(anchor1), services.erpOf(anchor2));
}

void Joint::SetCfmFromAnchors() {
  if (!anchor1 || !anchor2) return;
  const AnchorServices& services = GetAnchorServices();
  cfm = std::max(services.cfmOf(anchor1), services.cfmOf(anchor2));
}

bool AreConnectedExcluding(RigidBody* body1, RigidBody* body2, int kind) {
  if (!body1 || !body2) return false;
  // Only body1's list is searched; each record's body is the other end of its joint.
  for (JointNode* n = body1->GetFirstJointNode(); n; n = n->next)
    if (n->body == body2 && n->joint->GetJointType() != kind) return true;
  return false;
}

Joint* CreateJoint(int request) {
  switch (request) {
    case JOINT_BALL: return new BallJoint;
    case JOINT_HINGE:
    case 7: return new HingeJoint;
    case JOINT_FIXED: return new FixedJoint;
    case JOINT_NULL: return new NullJoint;
    case JOINT_SLIDER: return new SliderJoint;
    default: return nullptr;  // 5 and 6 never make a joint
  }
}
