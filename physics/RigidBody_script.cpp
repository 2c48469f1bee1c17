// Class registration of RigidBody: properties, script methods, handlers and
// the BODY_ constants.
#include "collision/shapes/CollisionVolume.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "physics/RigidBody.h"
#include "scene/NamedEvents.h"

void RegisterRigidBodyClass() {
  // A set ClassRecord means the class is registered; a second call returns here.
  if (RigidBody::ClassRecord) return;
  // Registering the parents first makes Pivot::ClassRecord ready for SetParent below.
  RegisterPivotClass();
  RegisterCollisionVolumeClass();
  auto* type = new ClassType(
      "RigidBody", [] { return static_cast<Entity*>(new RigidBody); }, &RigidBody::ClassRecord);
  RigidBody::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("Physics");

  // Reading goes through GetMass, which may recompute stale mass properties; writing resets the
  // inertia to the cube's.
  type->AddProperty("mass:0,100", new FloatProperty, Getter<&RigidBody::GetMass>, Setter<&RigidBody::SetMass>)
      ->SetDefault(1.0f);
  type->AddProperty("speed", new Vector3fProperty, Getter<&RigidBody::GetSpeed>, Setter<&RigidBody::SetSpeed>);
  type->AddProperty("angularspeed", new Vector3fProperty, Getter<&RigidBody::GetAngularSpeed>,
                    Setter<&RigidBody::SetAngularSpeed>);
  // The names follow BodyState's values 0 to 3. Writing a different state re-attaches the body's
  // joints.
  type->AddProperty("state:STATIC,KINEMATIC,DYNAMIC,GHOST", new EnumProperty, Getter<&RigidBody::GetState>,
                    Setter<&RigidBody::SetState>)
      ->SetDefault(int32{BODY_DYNAMIC});
  // The names follow the bits 1, 2, 4, 8, 16 and 32. The getter and setter hide BODY_MASS_DIRTY
  // and the bits above.
  type->AddProperty("bodyflags:gravity,idle,autoidle,autoinertia,finiterot,buoyancy", new BitfieldProperty,
                    Getter<&RigidBody::GetBodyFlags>, Setter<&RigidBody::SetBodyFlags>)
      ->SetDefault(uint32{BODY_DEFAULT_FLAGS});
  type->AddProperty("drag:0,0.5", new FloatProperty, Getter<&RigidBody::GetDrag>, Setter<&RigidBody::SetDrag>);
  type->AddProperty("angulardrag:0,0.5", new FloatProperty, Getter<&RigidBody::GetAngularDrag>,
                    Setter<&RigidBody::SetAngularDrag>);

  // ApplyImpulse, ApplyDampingForce and ApplyDampingTorque log and apply nothing without a master
  // step that is positive and finite.
  type->AddMethod("ApplyImpulse(float3,float3)", Native<&RigidBody::ApplyImpulse>, FUNCTION_METHOD);
  type->AddMethod("ApplyForce(float3,float3)", Native<&RigidBody::ApplyForce>, FUNCTION_METHOD);
  type->AddMethod("ApplyTorque(float3)", Native<&RigidBody::ApplyTorque>, FUNCTION_METHOD);
  type->AddMethod("ApplyDampingForce(float)", Native<&RigidBody::ApplyDampingForce>, FUNCTION_METHOD);
  type->AddMethod("ApplyDampingTorque(float)", Native<&RigidBody::ApplyDampingTorque>, FUNCTION_METHOD);
  type->AddMethod("Freeze()", Native<&RigidBody::Freeze>, FUNCTION_METHOD);
  type->AddMethod("EnableGravity(bool)", Native<&RigidBody::EnableGravity>, FUNCTION_METHOD);
  type->AddMethod("IsGravityEnabled():bool", Native<&RigidBody::IsGravityEnabled>, FUNCTION_METHOD);
  type->AddMethod("GetSpeedAtPos(float3):float3", Native<&RigidBody::GetSpeedAtPos>, FUNCTION_METHOD);
  type->AddMethod("GetInertiaAround(float3):float", Native<&RigidBody::GetInertiaAround>, FUNCTION_METHOD);
  type->AddMethod("RefreshInertia()", Native<&RigidBody::RefreshInertia>, FUNCTION_METHOD);
  // Handlers, not methods: "loaded" joins the global master and "touchinertia" only marks the mass
  // stale.
  type->AddMethod("loaded()", Native<&RigidBody::OnLoaded>, FUNCTION_HANDLER);
  type->AddMethod("touchinertia()", Native<&RigidBody::TouchInertia>, FUNCTION_HANDLER);

  static const NamedConstant kConstants[] = {
      {"BODY_STATIC", BODY_STATIC},
      {"BODY_KINEMATIC", BODY_KINEMATIC},
      {"BODY_DYNAMIC", BODY_DYNAMIC},
      {"BODY_GHOST", BODY_GHOST},
      {"BODY_GRAVITY", BODY_GRAVITY},
      {"BODY_IDLE", BODY_IDLE},
      {"BODY_AUTOIDLE", BODY_AUTOIDLE},
      {"BODY_AUTOINERTIA", BODY_AUTOINERTIA},
      {"BODY_FINITEROT", BODY_FINITEROT},
      {"BODY_BUOYANCY", BODY_BUOYANCY},
  };
  type->AddConstants(kConstants);
  // Only "loaded" is subscribed here, so bodies of this class receive it.
  SubscribeClassToEvent("loaded", type);
}
