// Class registration of PhysicsMaster: properties, methods, handlers and the
// PHYSICS_ constants.
#include "collision/shapes/CollisionVolume.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/RefProperty.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "physics/PhysicsMaster.h"
#include "scene/ShellServices.h"

void RegisterPhysicsMasterClass() {
  if (PhysicsMaster::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType(
      "PhysicsMaster", [] { return static_cast<Entity*>(new PhysicsMaster); }, &PhysicsMaster::ClassRecord);
  PhysicsMaster::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Physics");

  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  type->AddProperty("timestep:0,0.2", new FloatProperty, Getter<&PhysicsMaster::GetTimeStep>,
                    Setter<&PhysicsMaster::SetTimeStep>)
      ->SetDefault(0.01f);
  type->AddProperty("slowmotion:0,100", new FloatProperty, Getter<&PhysicsMaster::GetSlowMotion>,
                    Setter<&PhysicsMaster::SetSlowMotion>)
      ->SetDefault(1.0f);
  type->AddProperty("gravity:0,20", new FloatProperty, Getter<&PhysicsMaster::GetGravity>,
                    Setter<&PhysicsMaster::SetGravity>)
      ->SetDefault(10.0f);
  type->AddProperty("damping:0.0,0.1", new FloatProperty, Getter<&PhysicsMaster::GetDamping>,
                    Setter<&PhysicsMaster::SetDamping>)
      ->SetDefault(0.002f);
  type->AddProperty("angulardamping:0.0,0.1", new FloatProperty, Getter<&PhysicsMaster::GetAngularDamping>,
                    Setter<&PhysicsMaster::SetAngularDamping>)
      ->SetDefault(0.002f);
  type->AddProperty("witness", new RefProperty(nodeReference), Getter<&PhysicsMaster::GetWitnessId>,
                    Setter<&PhysicsMaster::SetWitnessId>);
  type->AddProperty("contact_db:data", new ResourceProperty, Getter<&PhysicsMaster::GetContactDbName>,
                    Setter<&PhysicsMaster::SetContactDbName>);
  type->AddProperty("material_db:data", new ResourceProperty, Getter<&PhysicsMaster::GetMaterialDbName>,
                    Setter<&PhysicsMaster::SetMaterialDbName>);
  type->AddProperty("collisionspace", new RefProperty(nodeReference), Getter<&PhysicsMaster::GetCollisionSpaceId>,
                    Setter<&PhysicsMaster::SetCollisionSpaceId>);
  type->AddProperty("iterations", new IntProperty, Getter<&PhysicsMaster::GetIterations>,
                    Setter<&PhysicsMaster::SetIterations>)
      ->SetDefault(int32{5});
  type->AddProperty("method:OFF,LCP,LCP_SINGLESTEP,ITERATIVE", new EnumProperty, Getter<&PhysicsMaster::GetMethod>,
                    Setter<&PhysicsMaster::SetMethod>)
      ->SetDefault(int32{PHYSICS_LCP});
  type->AddProperty("frictionmodel:SIMPLE_PYRAMID,SIMPLE_CONE,ADVANCED_PYRAMID,ADVANCED_CONE", new EnumProperty,
                    Getter<&PhysicsMaster::GetFrictionModel>, Setter<&PhysicsMaster::SetFrictionModel>)
      ->SetDefault(int32{FRICTION_ADVANCED_CONE});
  type->AddProperty("erp:0.0,1.0", new FloatProperty, Getter<&PhysicsMaster::GetErp>, Setter<&PhysicsMaster::SetErp>)
      ->SetDefault(0.2f);
  type->AddProperty("cfm:0.0,0.01", new FloatProperty, Getter<&PhysicsMaster::GetCfm>, Setter<&PhysicsMaster::SetCfm>)
      ->SetDefault(0.00001f);
  type->AddProperty("idlethreshold:0,0.01", new FloatProperty, Getter<&PhysicsMaster::GetIdleThreshold>,
                    Setter<&PhysicsMaster::SetIdleThreshold>)
      ->SetDefault(0.001f);
  type->AddProperty("idletime:0,0.1", new FloatProperty, Getter<&PhysicsMaster::GetIdleTime>,
                    Setter<&PhysicsMaster::SetIdleTime>)
      ->SetDefault(0.0f);
  type->AddProperty("contactmaxvel:0,10.0", new FloatProperty, Getter<&PhysicsMaster::GetContactMaxVel>,
                    Setter<&PhysicsMaster::SetContactMaxVel>)
      ->SetDefault(10.0f);
  type->AddProperty("contactmindepth:0,0.01", new FloatProperty, Getter<&PhysicsMaster::GetContactMinDepth>,
                    Setter<&PhysicsMaster::SetContactMinDepth>)
      ->SetDefault(0.01f);

  type->AddMethod("step()", Native<&PhysicsMaster::OnStep>, FUNCTION_HANDLER);
  type->AddMethod("nodedeletion(entity)", Native<&PhysicsMaster::OnNodeDeletion>, FUNCTION_HANDLER);

  static const NamedConstant kConstants[] = {
      {"PHYSICS_OFF", PHYSICS_OFF},
      {"PHYSICS_LCP", PHYSICS_LCP},
      {"PHYSICS_LCP_SINGLESTEP", PHYSICS_LCP_SINGLESTEP},
      {"PHYSICS_ITERATIVE", PHYSICS_ITERATIVE},
  };
  type->AddConstants(kConstants);

  // The editor's items to pause the simulation and step it once while paused.
  GetShellServices().AddMenuItem(7, PHYSICS_MENU_PAUSE, true, "Physics pause", "Game", &PhysicsMenuHandler);
  GetShellServices().AddMenuItem(8, PHYSICS_MENU_STEP, false, "Physics step", "Game", &PhysicsMenuHandler);
}
