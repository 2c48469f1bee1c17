#include "modules/Anchor.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "scene/Node.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "modules/Module.h"
#include "modules/Welding.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/joints/HingeJoint.h"
#include "physics/joints/Joint.h"
#include "physics/joints/JointLimitMotor.h"

namespace {

constexpr float kRadiansPerDegree = 0.0174533f;
constexpr float kMarkRadiansPerDegree = 0.017453292f;
constexpr float kNoLimit = 3.4028235e38f;
constexpr uint32 kGreen = 0xFF00FF00;
constexpr uint32 kRed = 0xFFFF0000;
constexpr uint32 kYellow = 0xFFFFFF00;

bool Either(int a, int b, int type) { return a == type || b == type; }

}  // namespace

int JointRequestForAnchors(int type1, int type2) {
  if (type1 == 0 || type2 == 0) return 0;
  if (Either(type1, type2, ANCHOR_BALL)) return JOINT_BALL;
  if (Either(type1, type2, ANCHOR_SLIDER)) return JOINT_SLIDER;
  if (Either(type1, type2, ANCHOR_HINGE)) return 7;
  if (Either(type1, type2, ANCHOR_AXIS)) return JOINT_HINGE;
  if (type1 == ANCHOR_FIXED && type2 == ANCHOR_FIXED) return JOINT_NULL;
  return JOINT_FIXED;
}

ClassType* Anchor::ClassRecord = nullptr;

Anchor::~Anchor() {
  // A dying anchor takes no part in rebuilding a structure: its module and
  // body are usually going with it.
  splitOnDetach = false;
  Detach();
  if (owner) owner->RemoveAnchor(this);
  owner = nullptr;
}

ClassType* Anchor::GetClass() const { return ClassRecord; }

void Anchor::OnParentChanged(Node* parent, bool attached) {
  // The nearest module above the anchor itself: when its module moves with
  // it, the named node is above that module and would lose it.
  // While detaching, the named node and what is above it are being left.
  Module* found = FindModuleAtOrAbove(GetParent(), attached ? nullptr : parent);
  if (found != owner) {
    if (owner) owner->RemoveAnchor(this);
    owner = found;
    if (owner) owner->AddAnchor(this);
  }
  Pivot::OnParentChanged(parent, attached);
}

void Anchor::Update(float, int) {
  if (!HasFlag(NODE_SELECTED)) return;
  if (GamePlaying && joint && joint->GetAnchor1() == this) DrawFeedback();
  RenderServices& render = GetRenderServices();
  switch (type) {
    case ANCHOR_BALL:
      render.DrawAnnotationCircle(GetWorldPos(), 0.05f, kYellow);
      break;
    case ANCHOR_AXIS:
      DrawLimitMarks(false);
      break;
    case ANCHOR_SLIDER:
      render.DrawAnnotationWireBox(GetWorldPos(), float3(0.05f, 0.05f, 0.2f), GetWorldOrient(), kYellow);
      DrawLimitMarks(true);
      break;
    default:
      break;
  }
}

void Anchor::DrawFeedback() {
  RenderServices& render = GetRenderServices();
  RigidBody* bodies[2] = {joint->GetBody1(), joint->GetBody2()};
  for (int i = 0; i < 2; ++i) {
    if (!bodies[i]) continue;
    float3 p = bodies[i]->GetWorldPos();
    render.AddAnnotationLine(p, p - feedback[2 * i] * 10.0f, kGreen, 0.0f);
    render.AddAnnotationLine(p, p - feedback[2 * i + 1] * 20.0f, kRed, 0.0f);
  }
}

// The marks of angle 0 (green) and of each limit that is set (red), placed in
// the anchor's frame so that they turn and move with it. An axis mark is a
// short line along the anchor's z at the angle about it; a slider mark is a
// cross across the z axis at the value.
void Anchor::DrawLimitMarks(bool slider) {
  RenderServices& render = GetRenderServices();
  auto mark = [&](float degrees, uint32 colour) {
    float g = degrees * kMarkRadiansPerDegree;
    if (slider) {
      render.AddAnnotationLine(LocalToWorld({0.05f, 0.05f, g}), LocalToWorld({-0.05f, -0.05f, g}), colour, 0.0f);
      render.AddAnnotationLine(LocalToWorld({-0.05f, 0.05f, g}), LocalToWorld({0.05f, -0.05f, g}), colour, 0.0f);
      return;
    }
    float x = 0.05f * std::cos(g), y = -0.05f * std::sin(g);
    render.AddAnnotationLine(LocalToWorld({x, y, -0.05f}), LocalToWorld({x, y, 0.05f}), colour, 0.0f);
  };
  mark(0.0f, kGreen);
  if (minlimit > -kNoLimit) mark(minlimit, kRed);
  if (maxlimit < kNoLimit) mark(maxlimit, kRed);
}

const char* Anchor::GetInputName(int pin) { return pin == 0 ? "detach" : ""; }

void Anchor::ReceiveSignal(const Signal&) { Detach(); }

ObjectId Anchor::GetJointAnchorId() const { return attached ? attached->GetId() : 0; }

void Anchor::SetJointAnchorId(ObjectId id) { SetJointAnchor(id ? FindNodeById(id) : nullptr); }

Module* Anchor::GetJointModule() const { return attached ? attached->owner : nullptr; }

void Anchor::SetJointAnchor(Node* other) {
  if (other == attached) return;
  if (!other) {
    Detach();
    return;
  }
  auto* partner = dynamic_cast<Anchor*>(other);
  if (!partner) {
    LogPrintf("Warning: SetJointAnchor was called with an invalid anchor");
    return;
  }
  if (partner == this) {
    LogPrintf("Warning: Trying to attach anchor to itself");
    return;
  }
  // A scene file sets "jointanchor" before "type", and the partner's own
  // lines (type, parent, owner) may come later in the file still: while a
  // load runs the pair is made once the whole file has been read.
  if (DeferReferenceUntilLoadEnds(this, ClassRecord->FindProperty("jointanchor"), partner->GetId())) return;
  if (joint || partner->joint || attached || partner->attached) {
    LogPrintf("Warning: Trying to attach to anchor which is already attached elsewhere.");
    return;
  }
  if (type != 0 && partner->type != 0) AttachPair(partner);
}

void Anchor::AttachPair(Anchor* other) {
  if (!GetGlobalPhysicsMaster()) {
    // A joint belongs to the global world; without one the pair stays apart.
    LogPrintf("Anchor: there is no physics master; the anchors stay unattached");
    return;
  }
  MakeJoint(other);
}

void Anchor::MakeJoint(Anchor* other) {
  Joint* made = CreateJoint(JointRequestForAnchors(type, other->type));
  if (!made) return;
  joint = other->joint = made;
  attached = other;
  other->attached = this;
  made->SetFeedback(feedback);
  made->AttachToAnchors(this, other, false);
  PushLimitsAndMotor();
  made->SetCfmFromAnchors();
  made->SetErpFromAnchors();
}

void Anchor::PushLimitsAndMotor() {
  if (!joint || !attached) return;
  JointLimitMotor* block = joint->GetLimitMotor();
  if (!block) return;
  block->lostop = std::max(minlimit, attached->minlimit) * kRadiansPerDegree;
  block->histop = std::min(maxlimit, attached->maxlimit) * kRadiansPerDegree;
  block->vel = motorspeed + attached->motorspeed;
  block->fmax = std::max(maxmotorforce, attached->maxmotorforce);
}

void Anchor::Detach() {
  if (!joint) {
    attached = nullptr;
    return;
  }
  Joint* old = joint;
  Anchor* partner = attached;
  if (old->GetJointType() == JOINT_NULL && splitOnDetach && (!partner || partner->splitOnDetach)) {
    auto* first = dynamic_cast<Anchor*>(old->GetAnchor1());
    SplitStructure(first ? first : this);
  }
  if (partner) {
    partner->joint = nullptr;
    partner->attached = nullptr;
  }
  joint = nullptr;
  attached = nullptr;
  delete old;
}

void Anchor::SetMinLimit(float value) {
  if (value > maxlimit) maxlimit = value;
  if (joint && attached) {
    JointLimitMotor* block = joint->GetLimitMotor();
    if (block && !(attached->minlimit > value)) block->lostop = value * kRadiansPerDegree;
  }
  minlimit = value;
}

void Anchor::SetMaxLimit(float value) {
  if (value < minlimit) minlimit = value;
  if (joint && attached) {
    JointLimitMotor* block = joint->GetLimitMotor();
    if (block && !(attached->maxlimit < value)) block->histop = value * kRadiansPerDegree;
  }
  maxlimit = value;
}

void Anchor::SetMotorSpeed(float value) {
  if (joint && attached)
    if (JointLimitMotor* block = joint->GetLimitMotor()) block->vel = attached->motorspeed + value;
  motorspeed = value;
}

void Anchor::SetMaxMotorForce(float value) {
  if (joint && attached) {
    JointLimitMotor* block = joint->GetLimitMotor();
    if (block && !(attached->maxmotorforce > value)) block->fmax = value;
  }
  maxmotorforce = value;
}

void Anchor::SetErp(float value) {
  if (value == erp) return;
  erp = value;
  if (!joint) return;
  joint->SetEnabled(value >= 0.0f);
  joint->SetErpFromAnchors();
}

void Anchor::SetCfm(float value) {
  if (value == cfm) return;
  cfm = value;
  if (joint) joint->SetCfmFromAnchors();
}

void Anchor::SetType(int32 value) {
  if (value == type) return;
  if (joint && attached && joint->GetJointType() != JOINT_NULL) {
    Anchor* partner = attached;
    int request = JointRequestForAnchors(value, partner->type);
    int kind = request == 7 ? JOINT_HINGE : request;
    if (request == 0) {
      // No joint for the pair any more: leaving the references without a
      // joint would strand a half-attached pair, so the pair comes apart.
      type = value;
      Detach();
      return;
    }
    if (kind != joint->GetJointType()) {
      Joint* old = joint;
      joint = partner->joint = nullptr;
      attached = partner->attached = nullptr;
      delete old;
      type = value;
      MakeJoint(partner);
      return;
    }
  }
  type = value;
}

void Anchor::Snap() {
  if (!owner) return;
  if (!attached) {
    LogPrintf("Anchor: Snap() needs an attached anchor");
    return;
  }
  SnapModuleToAnchor(owner, this, attached);
}

void Anchor::SetMotorTarget(float target, float speed) {
  if (!joint) return;
  JointLimitMotor* block = joint->GetLimitMotor();
  if (!block) return;
  block->SetMotorTarget(joint->GetPosition(), target, speed);
  motorspeed = block->vel;
  minlimit = block->lostop;
  maxlimit = block->histop;
}

bool Anchor::HasMotorReachedTarget() {
  JointLimitMotor* block = joint ? joint->GetLimitMotor() : nullptr;
  return block && block->targetMode == 0;
}

void Anchor::ApplyJointTorque(float torque) {
  if (auto* hinge = dynamic_cast<HingeJoint*>(joint)) hinge->ApplyTorque(torque);
}

void SnapModuleToAnchor(Module* module, Anchor* anchor, Anchor* target) {
  if (!module || !anchor || !target) return;
  RigidBody* body = module->GetRigidBody();
  if (!body) return;
  Module* targetOwner = target->GetOwner();
  bool same = targetOwner && targetOwner->GetRigidBody() == body;
  quaternion qa = anchor->GetWorldOrient();
  quaternion qt = target->GetWorldOrient();
  quaternion ca(-qa.x, -qa.y, -qa.z, qa.w);
  // The body is moved in world terms, so a body below a turned or moved
  // parent lands where the anchors meet too.
  Pivot* moved = same ? static_cast<Pivot*>(module) : static_cast<Pivot*>(body);
  moved->SetWorldOrient(moved->GetWorldOrient().Multiply(ca).Multiply(qt));
  float3 d = target->GetWorldPos() - anchor->GetWorldPos();
  moved->SetWorldPos(moved->GetWorldPos() + d);
}
