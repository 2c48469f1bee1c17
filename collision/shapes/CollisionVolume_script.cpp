// Class registration of CollisionVolume: the pair and collider tables it
// starts afresh, its properties, script methods, constants and events.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "scene/NamedEvents.h"

namespace {

// The bit names of collflags, collmask and colltest.
#define KAVEL_COLL_BITS                                                                                          \
  "solid,opaque,trigger,probe,static,player,camera_solid,camera_opaque,area,logical,buoyancy,physical,item,obj," \
  "ai,bullet"

// Runs whenever the node's enabled bits change, because the active flags depend on the enabled
// state. The callback is registered with this class's record at the end of
// RegisterCollisionVolumeClass, and the cast relies on that.
void OnNodeFlagsChanged(Entity* object, const void*, const void*) {
  static_cast<CollisionVolume*>(object)->UpdateActiveFlags();
}

}  // namespace

// Returns at once once the class record exists, so repeated calls register the class only once.
// RenderObject is registered first because its record becomes the parent below.
void RegisterCollisionVolumeClass() {
  if (CollisionVolume::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("CollisionVolume", nullptr, &CollisionVolume::ClassRecord);
  CollisionVolume::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Collision");
  // On cleanup the static colltest pointer is cleared, so it does not keep pointing at a property
  // of a class that has been torn down.
  type->SetCleanupHook([] { CollisionVolume::CollTestProperty = nullptr; });
  // Every shape registers CollisionVolume first, so both tables are empty
  // before any shape enters its tests.
  ClearShapePairTable();
  InitFeatureColliders();

  // The reference properties below take objects of the Node class, encoded as PT_CLASS_REF offset
  // by Node's class index.
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  // The sixteen bit names follow the COLL_ bits in order, from solid (0x1) to bullet (0x8000);
  // COLL_NO_SPACE (0x10000) has no name. Writes go through SetCollFlags, so every edit re-files
  // the volume in its space and re-derives its active flags.
  Property* collflags = type->AddProperty("collflags:" KAVEL_COLL_BITS, new BitfieldProperty,
                                          Getter<&CollisionVolume::GetCollFlags>, Setter<&CollisionVolume::SetCollFlags>);
  // Matches the field initializer: SOLID, OPAQUE and BUOYANCY.
  collflags->SetDefault(uint32{COLL_DEFAULT_FLAGS});
  Property* collmask = type->AddProperty("collmask:" KAVEL_COLL_BITS, new BitfieldProperty,
                                         Getter<&CollisionVolume::GetCollMask>, Setter<&CollisionVolume::SetCollMask>);
  // With the default of 0 the filter stays closed, because PassesCollisionFilter is false while
  // collmask is 0.
  collmask->SetDefault(uint32{0});
  Property* colltest = type->AddProperty("colltest:" KAVEL_COLL_BITS, new BitfieldProperty,
                                         Getter<&CollisionVolume::GetCollTest>, Setter<&CollisionVolume::SetCollTest>);
  colltest->SetDefault(uint32{0});
  // Kept so that GetPropertyEditMode can recognise colltest and answer with the volume's current
  // collmask.
  CollisionVolume::CollTestProperty = colltest;
  // The names follow the MATERIAL_ values 0 to 8 in order.
  Property* materialid = type->AddProperty("materialid:NORMAL,ICE,RUBBER,GLASS,WOOD,WATER,SUPERICE,ICEPICK,TEFLON",
                                           new EnumProperty, Getter<&CollisionVolume::GetMaterialId>,
                                           Setter<&CollisionVolume::SetMaterialId>);
  materialid->SetDefault(int32{MATERIAL_NORMAL});
  // The setter only stores the number; the volume joins the matching space when it is next
  // entered, for example through "loaded".
  Property* spacenum = type->AddProperty("spacenum:enum:COLLISION,AREA,DUMMY,TRON,META", new EnumProperty,
                                         Getter<&CollisionVolume::GetSpaceNum>, Setter<&CollisionVolume::SetSpaceNum>);
  spacenum->SetDefault(int32{SPACE_COLLISION});
  type->AddProperty("witness", new RefProperty(nodeReference), Getter<&CollisionVolume::GetWitnessId>,
                    Setter<&CollisionVolume::SetWitnessId>);
  type->AddProperty("signalenter:signal", new RefProperty(nodeReference), Getter<&CollisionVolume::GetSignalEnterId>,
                    Setter<&CollisionVolume::SetSignalEnterId>);
  type->AddProperty("signalleave:signal", new RefProperty(nodeReference), Getter<&CollisionVolume::GetSignalLeaveId>,
                    Setter<&CollisionVolume::SetSignalLeaveId>);
  // The setter stores the value and then reruns UpdateShape, so mass and inertia follow every
  // density change.
  Property* density = type->AddProperty("density:0.0,10.0", new FloatProperty, Getter<&CollisionVolume::GetDensity>,
                                        Setter<&CollisionVolume::SetDensity>);
  density->SetDefault(1.0f);
  type->AddProperty("surfacespeed", new Vector3fProperty, Getter<&CollisionVolume::GetSurfaceSpeed>,
                    Setter<&CollisionVolume::SetSurfaceSpeed>);
  // The sixteen names follow the GROUP_ values 0 to 15 in order.
  Property* group = type->AddProperty(
      "group:NONE,SOLID,TRIGGER,TRIGGERPROBE,SOLIDPROBE,AREA,AREAPROBE,CAMERA,SOLID_NOTCAM,VIEWPROBE,SOLID_NOTVIEW,"
      "BULLET,BULLETPROBE,PLAYER,PLAYERPROBE,UNKNOWN",
      new EnumProperty, Getter<&CollisionVolume::GetGroup>, Setter<&CollisionVolume::SetGroup>);
  group->SetDefault(int32{GROUP_SOLID});

  // Registered as a handler rather than a callable method; together with the "loaded" subscription
  // below, the event runs OnLoaded, which joins the space chosen by spacenum.
  type->AddMethod("loaded()", Native<&CollisionVolume::OnLoaded>, FUNCTION_HANDLER);
  type->AddMethod("GetCollOwner():entity", Native<&CollisionVolume::GetCollOwner>, FUNCTION_METHOD);
  type->AddMethod("GetBoundRadius():float", Native<&CollisionVolume::GetBoundRadius>, FUNCTION_METHOD);
  type->AddMethod("GetBoundCenter():float3", Native<&CollisionVolume::GetBoundCenter>, FUNCTION_METHOD);
  // These script names map onto the inherited GetMinAABB and GetMaxAABB.
  type->AddMethod("GetAABBMin():float3", Native<&CollisionVolume::GetMinAABB>, FUNCTION_METHOD);
  type->AddMethod("GetAABBMax():float3", Native<&CollisionVolume::GetMaxAABB>, FUNCTION_METHOD);
  type->AddMethod("GetSupportPoint(float3):float3", Native<&CollisionVolume::ScriptGetSupportPoint>, FUNCTION_METHOD);
  type->AddMethod("GetSubmergedVolume(float3,float):float", Native<&CollisionVolume::ScriptGetSubmergedVolume>,
                  FUNCTION_METHOD);
  type->AddMethod("GetSubmergedVolumeCM():float3", Native<&CollisionVolume::GetSubmergedVolumeCM>, FUNCTION_METHOD);
  type->AddMethod("GetPointDepth(float3):float", Native<&CollisionVolume::ScriptGetPointDepth>, FUNCTION_METHOD);
  type->AddMethod("GetPointDepthNormal(float3):float3", Native<&CollisionVolume::GetPointDepthNormal>,
                  FUNCTION_METHOD);
  // The result goes into process-wide records. Scripts must read GetCollisionDepth and
  // GetCollisionPoint before the next IsCollidingWith call overwrites them.
  type->AddMethod("IsCollidingWith(CollisionVolume):bool", Native<&CollisionVolume::IsCollidingWith>,
                  FUNCTION_METHOD);
  type->AddMethod("GetCollisionDepth():float", Native<&CollisionVolume::GetCollisionDepth>, FUNCTION_METHOD);
  type->AddMethod("GetCollisionPoint():float3", Native<&CollisionVolume::GetCollisionPoint>, FUNCTION_METHOD);
  type->AddMethod("GetMass():float", Native<&CollisionVolume::GetMass>, FUNCTION_METHOD);
  type->AddMethod("GetVolume():float", Native<&CollisionVolume::GetVolume>, FUNCTION_METHOD);

  // Only bits up to COLL_PHYSICAL get script constants. ITEM, OBJ, AI, BULLET and NO_SPACE exist
  // only as enum values and, except NO_SPACE, as property bit names.
  static const NamedConstant kConstants[] = {
      {"COLL_SOLID", COLL_SOLID},
      {"COLL_OPAQUE", COLL_OPAQUE},
      {"COLL_TRIGGER", COLL_TRIGGER},
      {"COLL_PROBE", COLL_PROBE},
      {"COLL_STATIC", COLL_STATIC},
      {"COLL_PLAYER", COLL_PLAYER},
      {"COLL_CAMERA_SOLID", COLL_CAMERA_SOLID},
      {"COLL_CAMERA_OPAQUE", COLL_CAMERA_OPAQUE},
      {"COLL_AREA", COLL_AREA},
      {"COLL_LOGICAL", COLL_LOGICAL},
      {"COLL_BUOYANCY", COLL_BUOYANCY},
      {"COLL_PHYSICAL", COLL_PHYSICAL},
      {"MATERIAL_NORMAL", MATERIAL_NORMAL},
      {"MATERIAL_ICE", MATERIAL_ICE},
      {"MATERIAL_RUBBER", MATERIAL_RUBBER},
      {"MATERIAL_GLASS", MATERIAL_GLASS},
      {"MATERIAL_WOOD", MATERIAL_WOOD},
      {"MATERIAL_WATER", MATERIAL_WATER},
      {"MATERIAL_SUPERICE", MATERIAL_SUPERICE},
      {"MATERIAL_ICEPICK", MATERIAL_ICEPICK},
      {"MATERIAL_TEFLON", MATERIAL_TEFLON},
  };
  type->AddConstants(kConstants);

  // These subscriptions route the "loaded" and "nodedeletion" events to the class.
  SubscribeClassToEvent("loaded", type);
  SubscribeClassToEvent("nodedeletion", type);
  // The enabled state decides the active flags.
  Node::FlagsProperty->AddChangeCallback(type, &OnNodeFlagsChanged, NODE_ENABLED | NODE_PARENTS_ENABLED);
}
