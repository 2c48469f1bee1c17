/*
 * Registers the script classes RigidStruct, Anchor and Module with their properties, methods and
 * constants. It also installs the callbacks that joint code uses to reach an anchor's body, erp
 * and cfm, to snap, and to merge bodies. RegisterModuleClasses hands RegisterConstructionClasses
 * to the physics registration and returns what RegisterPhysicsClasses returns. Order matters
 * inside: Anchor must exist before Module, which adds Anchor's Module-typed methods. Each Register
 * function returns early once its ClassRecord is set, so a repeated call adds nothing twice.
 */
#include "modules/ModuleClasses.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "modules/Anchor.h"
#include "modules/ConstructionCode.h"
#include "modules/Module.h"
#include "modules/Welding.h"
#include "physics/PhysicsClasses.h"
#include "physics/joints/AnchorServices.h"

namespace {

Anchor* AsAnchor(Pivot* pivot) { return dynamic_cast<Anchor*>(pivot); }

void InstallAnchorServices() {
  AnchorServices services;
  // A pivot that is not an Anchor, or an anchor without an owner, has no body; the result is also
  // null when the owner has none.
  services.bodyOf = [](Pivot* pivot) -> RigidBody* {
    Anchor* anchor = AsAnchor(pivot);
    Module* owner = anchor ? anchor->GetOwner() : nullptr;
    return owner ? owner->GetRigidBody() : nullptr;
  };
  // Non-anchors give 0 for erp and cfm alike.
  services.erpOf = [](Pivot* pivot) {
    Anchor* anchor = AsAnchor(pivot);
    return anchor ? anchor->GetErp() : 0.0f;
  };
  services.cfmOf = [](Pivot* pivot) {
    Anchor* anchor = AsAnchor(pivot);
    return anchor ? anchor->GetCfm() : 0.0f;
  };
  // Moves first's owner so that first meets second. A second that is not an Anchor arrives as
  // null, and SnapModuleToAnchor then does nothing.
  services.snap = [](Pivot* first, Pivot* second) {
    Anchor* anchor = AsAnchor(first);
    if (anchor) SnapModuleToAnchor(anchor->GetOwner(), anchor, AsAnchor(second));
  };
  services.merge = &MergeBodies;
  SetAnchorServices(services);
}

void RegisterRigidStructClass() {
  if (RigidStruct::ClassRecord) return;
  auto* type = new ClassType(
      "RigidStruct", [] { return static_cast<Entity*>(new RigidStruct); }, &RigidStruct::ClassRecord);
  RigidStruct::ClassRecord = type;
  type->SetParent(RigidBody::ClassRecord);
  type->SetCategory("Physics");
}

void RegisterAnchorClass() {
  if (Anchor::ClassRecord) return;
  auto* type = new ClassType("Anchor", [] { return static_cast<Entity*>(new Anchor); }, &Anchor::ClassRecord);
  Anchor::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("Physics");
  // A selected anchor draws its marks in the editor too.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);
  // The name carries a range after the colon. The defaults equal the field initializers in
  // Anchor.h.
  type->AddProperty("minlimit:-180.0,180.0", new FloatProperty, Getter<&Anchor::GetMinLimit>,
                    Setter<&Anchor::SetMinLimit>)
      ->SetDefault(-3.4028235e38f);
  type->AddProperty("maxlimit:-180.0,180.0", new FloatProperty, Getter<&Anchor::GetMaxLimit>,
                    Setter<&Anchor::SetMaxLimit>)
      ->SetDefault(3.4028235e38f);
  type->AddProperty("motorspeed:-10.0,10.0", new FloatProperty, Getter<&Anchor::GetMotorSpeed>,
                    Setter<&Anchor::SetMotorSpeed>);
  type->AddProperty("maxmotorforce:0.0,10.0", new FloatProperty, Getter<&Anchor::GetMaxMotorForce>,
                    Setter<&Anchor::SetMaxMotorForce>);
  // Typed as a Node reference, so any node can be chosen; SetJointAnchor then refuses a non-anchor
  // with a warning.
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  type->AddProperty("jointanchor", new RefProperty(nodeReference), Getter<&Anchor::GetJointAnchorId>,
                    Setter<&Anchor::SetJointAnchorId>);
  // The names are matched to values by position, so NONE is ANCHOR_UNDETERMINED (0) and SLIDER is
  // 7. This list must keep the order of the ANCHOR_ values.
  type->AddProperty("type:NONE,BALL,FIXED,AXIS,NOSTRUCT,HINGE2,HINGE,SLIDER", new EnumProperty,
                    Getter<&Anchor::GetType>, Setter<&Anchor::SetType>);
  type->AddProperty("erp:0.0,1.0", new FloatProperty, Getter<&Anchor::GetErp>, Setter<&Anchor::SetErp>);
  type->AddProperty("cfm:0.0,0.01", new FloatProperty, Getter<&Anchor::GetCfm>, Setter<&Anchor::SetCfm>);
  type->AddMethod("Snap()", Native<&Anchor::Snap>, FUNCTION_METHOD);
  type->AddMethod("AttachTo(Anchor)", Native<&Anchor::AttachToAnchor>, FUNCTION_METHOD);
  type->AddMethod("IsAttached():bool", Native<&Anchor::IsAttached>, FUNCTION_METHOD);
  type->AddMethod("Detach()", Native<&Anchor::Detach>, FUNCTION_METHOD);
  type->AddMethod("SetMotorTarget(float,float)", Native<&Anchor::SetMotorTarget>, FUNCTION_METHOD);
  type->AddMethod("ApplyJointTorque(float)", Native<&Anchor::ApplyJointTorque>, FUNCTION_METHOD);
  type->AddMethod("HasMotorReachedTarget():bool", Native<&Anchor::HasMotorReachedTarget>, FUNCTION_METHOD);
  static const NamedConstant kConstants[] = {
      {"ANCHOR_UNDETERMINED", ANCHOR_UNDETERMINED}, {"ANCHOR_BALL", ANCHOR_BALL},
      {"ANCHOR_FIXED", ANCHOR_FIXED},               {"ANCHOR_AXIS", ANCHOR_AXIS},
      {"ANCHOR_NOSTRUCT", ANCHOR_NOSTRUCT},         {"ANCHOR_HINGE2", ANCHOR_HINGE2},
      {"ANCHOR_HINGE", ANCHOR_HINGE},               {"ANCHOR_SLIDER", ANCHOR_SLIDER},
  };
  type->AddConstants(kConstants);
}

void RegisterModuleClass() {
  if (Module::ClassRecord) return;
  auto* type = new ClassType("Module", [] { return static_cast<Entity*>(new Module); }, &Module::ClassRecord);
  Module::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("Physics");
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  type->AddProperty("master_mod", new RefProperty(nodeReference), Getter<&Module::GetMasterModuleId>,
                    Setter<&Module::SetMasterModuleId>);
  type->AddMethod("GetRigidBody():RigidBody", Native<&Module::GetRigidBody>, FUNCTION_METHOD);
  // Anchor's methods that answer a Module can only be typed once Module is
  // known, and the class order puts Anchor first.
  Anchor::ClassRecord->AddMethod("GetOwner():Module", Native<&Anchor::GetOwner>, FUNCTION_METHOD);
  Anchor::ClassRecord->AddMethod("GetJointModule():Module", Native<&Anchor::GetJointModule>, FUNCTION_METHOD);
  // Runs only once, because the guard above stops any repeat.
  RegisterModuleScriptFunctions();
}

void RegisterConstructionClasses() {
  RegisterRigidStructClass();
  RegisterAnchorClass();
  RegisterModuleClass();
  InstallAnchorServices();
}

}  // namespace

int RegisterModuleClasses() {
  // Passed in rather than called here; the physics classes are registered next.
  SetConstructionClassRegistration(&RegisterConstructionClasses);
  return RegisterPhysicsClasses();
}
