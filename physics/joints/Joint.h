#pragma once
// Joint: a constraint between two rigid bodies (the second may be absent: the
// world). Joints are plain objects, not nodes. The island solver sees a joint
// only through GetConstraintInfo (how many rows, how many unbounded) and
// GetConstraintRows (the rows themselves); every Jacobian follows the body
// sign convention (RigidBody.h).
//
// A joint lives in one world's joint list from construction to destruction;
// the pooled contact joints instead join a world each step (AddToWorld) and
// leave it when the pool is cleared. Attach links the joint into both bodies'
// joint lists through its two nodes, with body 1 dynamic whenever either body
// is. Main thread only.
#include "core/Types.h"
#include "core/math/Vector.h"

class Joint;
class PhysicsMaster;
class Pivot;
class RigidBody;
struct JointLimitMotor;

// One record of a body's joint list: the joint and the body at its other end.
struct JointNode {
  Joint* joint = nullptr;
  RigidBody* body = nullptr;
  JointNode* next = nullptr;
};

enum JointKind : int32 {
  JOINT_BALL = 1,
  JOINT_HINGE = 2,
  JOINT_FIXED = 3,
  JOINT_NULL = 4,
  JOINT_CONTACT = 5,
  JOINT_SLIDER = 8,
};

// The solver's infinity: unbounded force limits.
inline constexpr float kSolverInfinity = 3.4028235e38f;
// The most rows a joint reports (the iterative step keeps one lambda a row);
// both steppers drop and report a joint that asks for more.
inline constexpr int kMaxJointRows = 6;

struct ConstraintInfo {
  int32 m = 0;    // rows
  int32 nub = 0;  // unbounded rows (they come first)
};

// The row record the solver hands to GetConstraintRows. Row i of each array
// starts at i × rowskip floats; a Jacobian row uses three of them. A joint
// writes only the entries its rows name.
struct ConstraintRows {
  float fps = 0.0f;  // 1 / step length
  float erp = 0.0f;  // the world's
  float* J1l = nullptr;
  float* J1a = nullptr;
  float* J2l = nullptr;
  float* J2a = nullptr;
  int32 rowskip = 0;
  float* c = nullptr;
  float* cfm = nullptr;
  float* lo = nullptr;
  float* hi = nullptr;
  int32* findex = nullptr;
};

class Joint {
 public:
  // Joins the global master's joint list; without a global master the joint
  // stays outside every world (logged).
  Joint();
  // Detaches and leaves its master's list.
  virtual ~Joint();
  Joint(const Joint&) = delete;
  Joint& operator=(const Joint&) = delete;

  // --- the operations every kind supplies, in slot order ---
  // Called when the joint is added to a world; the base does nothing.
  virtual void Reset();
  virtual void GetConstraintInfo(ConstraintInfo& info) = 0;
  virtual void GetConstraintRows(const ConstraintRows& rows) = 0;
  virtual int GetJointType() const;
  virtual JointLimitMotor* GetLimitMotor();
  virtual float GetPosition();
  virtual float GetPositionRate();
  // The leading rows whose forces the iterative step starts from in the next
  // step (the rest start from zero); all of them unless a kind says otherwise.
  virtual int GetWarmStartRows() const { return kMaxJointRows; }

  // Leaves any world and body it was in, then joins master's list (null: no
  // world) with the tag, lambda, flip and feedback cleared, and calls Reset.
  void AddToWorld(PhysicsMaster* master);
  // flip := A is missing or not dynamic; then the anchors and the bodies are
  // swapped. Node 1 joins body 1's list, node 0 body 2's. An attached joint is
  // detached first.
  void Attach(RigidBody* a, RigidBody* b);
  // Removes the joint's records from both bodies' lists.
  void Detach();
  // Detaches; joints made by anchors attach again to their anchors' bodies
  // (anchors arrive with the anchor nodes).
  // Joins the bodies of the two anchors' modules (either may be missing).
  // With place set, or for a NullJoint, anchor 1's module is first moved so
  // that the anchors meet; a NullJoint with both bodies welds anchor 1's body
  // into anchor 2's instead of attaching.
  void AttachToAnchors(Pivot* first, Pivot* second, bool place);
  // Detaches, then, when both anchors are set, attaches again to the bodies
  // their modules have now.
  void Reattach();
  // erp and cfm: the larger of the two anchors' values.
  void SetErpFromAnchors();
  void SetCfmFromAnchors();

  RigidBody* GetBody1() const { return node[0].body; }
  RigidBody* GetBody2() const { return node[1].body; }
  PhysicsMaster* GetMaster() const { return master; }
  Joint* GetNextJoint() const { return next; }
  bool IsFlipped() const { return flip != 0; }
  bool IsEnabled() const { return enabled != 0; }
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  float GetErp() const { return erp; }
  void SetErp(float value) { erp = value; }
  float GetCfm() const { return cfm; }
  void SetCfm(float value) { cfm = value; }
  int32 GetTag() const { return tag; }
  void SetTag(int32 value) { tag = value; }
  float3* GetFeedback() const { return feedback; }
  void SetFeedback(float3* block) { feedback = block; }
  float* GetLambda() { return lambda; }
  // The two pivots the joint reads its geometry from (anchors, or any pivot
  // under each body); Attach swaps them with the bodies under flip, so set
  // them first. A missing one stands at its body's origin in its body's axes.
  Pivot* GetAnchor1() const { return anchor1; }
  Pivot* GetAnchor2() const { return anchor2; }
  void SetAnchors(Pivot* first, Pivot* second) {
    anchor1 = first;
    anchor2 = second;
  }

 protected:
  // Attach, but a joint whose two bodies are one stays detached.
  void AttachUnlessSame(RigidBody* a, RigidBody* b);
  // A joint outside every world (the contact pool's).
  struct Unlinked {};
  explicit Joint(Unlinked);

 private:
  friend class PhysicsMaster;  // the joint list links

  // The island search reads the tag and the nodes of every joint it meets:
  // they come first, beside the vtable pointer, so it touches as little of
  // each joint as it can.
  int32 tag = 0;
  uint8 flip = 0;
  uint8 enabled = 1;
  JointNode node[2];  // node 0 names body 1 and sits in body 2's list; node 1 the reverse
  Joint* next = nullptr;
  Joint* prev = nullptr;
  PhysicsMaster* master = nullptr;
  float3* feedback = nullptr;  // four float3: force and torque on body 1, then on body 2
  float lambda[kMaxJointRows] = {};
  float erp = 0.0f;  // 0: the world's
  float cfm = 0.0f;  // not 0: replaces row 0's cfm
  Pivot* anchor1 = nullptr;
  Pivot* anchor2 = nullptr;
};

// True when body1's list holds a joint to body2 of another kind than kind.
// Both bodies must be given (false otherwise).
bool AreConnectedExcluding(RigidBody* body1, RigidBody* body2, int kind);

// A new joint for an anchor request (1 ball, 2 and 7 hinge, 3 fixed, 4 null,
// 8 slider); null for 5, 6 and anything outside 1..8.
Joint* CreateJoint(int request);
