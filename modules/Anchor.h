#pragma once
// Anchor: a point and orientation on a Module where another module's anchor
// attaches. Two attached anchors share one joint whose kind follows from their
// two types; two fixed anchors weld their bodies into one instead. The anchor
// carries the joint's limits (degrees), motor and softness.
#include "core/math/Vector.h"
#include "scene/Pivot.h"

class Joint;
class Module;

enum : int32 {
  ANCHOR_UNDETERMINED = 0,
  ANCHOR_BALL = 1,
  ANCHOR_FIXED = 2,
  ANCHOR_AXIS = 3,
  ANCHOR_NOSTRUCT = 4,
  ANCHOR_HINGE2 = 5,
  ANCHOR_HINGE = 6,
  ANCHOR_SLIDER = 7,
};

// The joint request (CreateJoint) for a pair of anchor types; 0: no joint.
int JointRequestForAnchors(int type1, int type2);

class Anchor : public Pivot {
 public:
  static ClassType* ClassRecord;

  ~Anchor() override;
  ClassType* GetClass() const override;
  // The nearest Module above the anchor takes it into its list and becomes
  // its owner; the old owner's list loses it.
  void OnParentChanged(Node* parent, bool attached) override;
  // While selected (also in the editor): the joint's feedback forces while a
  // game plays, and a mark of the type with its limits, as annotations that
  // last one frame.
  void Update(float timeStep, int mode) override;
  // One input pin, "detach": any signal detaches the anchor.
  int GetNumInputs() override { return 1; }
  const char* GetInputName(int pin) override;
  void ReceiveSignal(const Signal& signal) override;

  // Attaches to other (null detaches); refuses with a logged warning a
  // non-anchor, itself, or a pair where either is already attached.
  void SetJointAnchor(Node* other);
  Anchor* GetJointAnchor() const { return attached; }
  // "jointanchor" as an id; AttachToAnchor is the script's "AttachTo(Anchor)".
  ObjectId GetJointAnchorId() const;
  void SetJointAnchorId(ObjectId id);
  void AttachToAnchor(Anchor* other) { SetJointAnchor(other); }
  void Detach();
  bool IsAttached() const { return joint != nullptr; }
  Joint* GetJoint() const { return joint; }
  Module* GetOwner() const { return owner; }
  // The owner of the attached anchor.
  Module* GetJointModule() const;
  float3* GetFeedback() { return feedback; }

  float GetMinLimit() const { return minlimit; }
  float GetMaxLimit() const { return maxlimit; }
  float GetMotorSpeed() const { return motorspeed; }
  float GetMaxMotorForce() const { return maxmotorforce; }
  int32 GetType() const { return type; }
  float GetErp() const { return erp; }
  float GetCfm() const { return cfm; }
  void SetMinLimit(float value);
  void SetMaxLimit(float value);
  void SetMotorSpeed(float value);
  void SetMaxMotorForce(float value);
  void SetType(int32 value);
  void SetErp(float value);
  void SetCfm(float value);

  // Script methods.
  void Snap();
  void SetMotorTarget(float target, float speed);
  bool HasMotorReachedTarget();
  void ApplyJointTorque(float torque);

  // Told by a dying owner.
  void ForgetOwner() { owner = nullptr; }

 private:
  void AttachPair(Anchor* other);
  // A new joint for the pair, shared, fed and attached, with limits, motor,
  // cfm and erp pushed in.
  void MakeJoint(Anchor* other);
  void PushLimitsAndMotor();
  void DrawFeedback();
  void DrawLimitMarks(bool slider);

  float minlimit = -3.4028235e38f;
  float maxlimit = 3.4028235e38f;
  float motorspeed = 0.0f;
  float maxmotorforce = 0.0f;
  Anchor* attached = nullptr;
  int32 type = ANCHOR_UNDETERMINED;
  float erp = 0.0f;
  float cfm = 0.0f;
  Joint* joint = nullptr;
  float3 feedback[4] = {};
  Module* owner = nullptr;
  bool splitOnDetach = true;
};

// Places module so that anchor meets target: inside its body when target's
// module shares that body, else by moving the whole body. Nothing without a
// body or without a target; a target without an owner moves the whole body.
void SnapModuleToAnchor(Module* module, Anchor* anchor, Anchor* target);
