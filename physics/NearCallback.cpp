#include "physics/NearCallback.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "collision/narrowphase/ShapePairTable.h"
#include "collision/shapes/CollisionVolume.h"
#include "core/Log.h"
#include "core/ValueType.h"
#include "core/math/RandomHelpers.h"
#include "physics/CollisionEvents.h"
#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"
#include "resources/DataBaseFile.h"
#include "scene/RenderServices.h"

namespace {

// Error reduction of every contact's normal row.
constexpr float kContactSoftErp = 0.5f;
// The friction cone's random axis: an angle in [0, pi/2) about Y, and the
// alignment with the normal beyond which the second candidate is used.
constexpr float kQuarterTurn = 1.5708f;
constexpr float kAxisAlignedWithNormal = 0.99f;
// Depth weight of a contact in the mean point, so that touching contacts count.
constexpr float kMinContactWeight = 1e-20f;
// How far a normal's squared length may be from 1.
constexpr float kUnitTolerance = 1e-3f;
// Colours of the one-frame gizmo points: the contact and its penetration end.
constexpr uint32 kContactPointColour = 0xFFFFFFFF;
constexpr uint32 kDepthPointColour = 0xFF80FF80;

PhysicsMaster* g_steppingMaster = nullptr;
bool g_badContactLogged = false;

// Storage for up to N values of a type whose objects may simply be copied in
// (trivially copyable, nothing to destroy), left unset.
template <typename T, int N>
class UnsetArray {
 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  T* data() { return std::launder(reinterpret_cast<T*>(bytes)); }

 private:
  alignas(T) unsigned char bytes[sizeof(T) * N];
};

bool IsFiniteVector(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A record of table for the keys, or -1: key values outside the table's keys
// would alias another record.
int FindSlot(const DataBaseFile* table, int32 key1, int32 key2) {
  int keys = table->GetKeyCount();
  if (keys >= 1 && (key1 < 0 || key1 >= table->GetKeyMaximum(0))) return -1;
  if (keys == 2 && (key2 < 0 || key2 >= table->GetKeyMaximum(1))) return -1;
  int slot = table->GetRecordIndex(key1, key2);
  return table->GetRecord(slot) ? slot : -1;
}

// The float field of a record into out; false (logged once per table) when
// the field is missing, not a float, NaN, or negative where it may not be.
bool ReadField(PhysicsMaster& master, const DataBaseFile* table, int slot, int field, bool nonNegative, float& out) {
  const uint8_t* address = table->GetFieldAddress(slot, field);
  float value = 0.0f;
  bool usable = address && table->GetFieldType(field) == VT_FLOAT;
  if (usable) {
    std::memcpy(&value, address, sizeof value);
    usable = !std::isnan(value) && (!nonNegative || value >= 0.0f);
  }
  if (usable) {
    out = value;
    return true;
  }
  if (master.TakeTableFaultLog(table))
    LogPrintf("PhysicsMaster: table \"%s\" field %d of record %d is missing, not a float, NaN or negative; "
              "the default is used",
              table->GetPath(), field, slot);
  return false;
}

// Keeps the contacts that are finite with a unit normal, as world values.
int KeepUsableContacts(const ContactBuffer& found, float3* points, float3* normals, float* depths) {
  int kept = 0;
  for (int i = 0; i < found.Count(); ++i) {
    float3 point = -found[i].position;
    float3 normal = -found[i].normal;
    float depth = found[i].depth;
    bool usable = IsFiniteVector(point) && IsFiniteVector(normal) && std::isfinite(depth) &&
                  std::fabs(normal.Dot(normal) - 1.0f) <= kUnitTolerance;
    if (!usable) {
      if (!g_badContactLogged)
        LogPrintf("NearCallback: a contact with a non-finite value or a non-unit normal was dropped");
      g_badContactLogged = true;
      continue;
    }
    points[kept] = point;
    normals[kept] = normal;
    depths[kept] = depth;
    ++kept;
  }
  return kept;
}

// The surface every contact of a pair shares: everything but the friction
// cone's random axis.
SurfaceParams MakePairSurface(PhysicsMaster& master, const ContactSurfaceValues& values, CollisionVolume* a,
                              CollisionVolume* b) {
  SurfaceParams surface;
  int32 model = master.GetFrictionModel();
  surface.mode = CONTACT_SOFT_ERP | CONTACT_SOFT_CFM;
  if (model & FRICTION_ADVANCED_PYRAMID) surface.mode |= CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  surface.mu = values.friction;
  surface.soft_erp = kContactSoftErp;
  surface.soft_cfm = values.cfm;
  surface.depthOffset = values.depthOffset;
  if (model & FRICTION_SIMPLE_CONE) surface.mode |= CONTACT_FDIR1;
  float3 speedA = a->GetSurfaceSpeed();
  float3 speedB = b->GetSurfaceSpeed();
  if (speedA != float3() || speedB != float3()) {
    surface.mode |= CONTACT_MOTION;
    surface.motion = speedB - speedA;
  }
  return surface;
}

// The first friction direction of the simple cone: a random axis about Y,
// drawn anew for every contact, across the contact's normal.
float3 RandomFrictionAxis(const float3& normal) {
  float angle = RandomRange(0.0f, kQuarterTurn);
  float3 axis(std::cos(angle), 0.0f, std::sin(angle));
  if (std::fabs(axis.Dot(normal)) >= kAxisAlignedWithNormal) axis = float3(std::sin(angle), 0.0f, -std::cos(angle));
  return axis.Cross(normal).GetNormalized();
}

// 0.5 |(p_i - p0) x (p_i+1 - p0)| summed over the fan; 0 for two contacts or fewer.
float FanArea(const float3* points, int count) {
  float area = 0.0f;
  for (int i = 1; i + 1 < count; ++i) area += 0.5f * (points[i] - points[0]).Cross(points[i + 1] - points[0]).Length();
  return area;
}

float3 VelocityAt(CollisionVolume* volume, const float3& point) {
  RigidBody* body = volume->GetBody();
  return body ? body->GetPointVelocity(point) : float3();
}

void PushFloat3(Word* block, int& at, const float3& v) {
  block[at++] = FloatToWord(v.x);
  block[at++] = FloatToWord(v.y);
  block[at++] = FloatToWord(v.z);
}

ObjectRef WitnessOf(ObjectId id) { return ObjectRef::FromId(id); }

void QueueTrig(CollisionVolume* a, CollisionVolume* b) {
  CollisionEvent event;
  event.name = kTrigEventName;
  bool probeFirst = a->HasCollFlags(COLL_PROBE);
  event.block[1] = Word(uint32((probeFirst ? b : a)->GetId()));
  event.block[2] = Word(uint32((probeFirst ? a : b)->GetId()));
  event.receiver1 = WitnessOf(a->GetWitnessId());
  event.receiver2 = WitnessOf(b->GetWitnessId());
  QueueCollisionEvent(event);
  MarkTouching(a, b);
}

void QueueProbe(CollisionVolume* a, CollisionVolume* b, float depth, const float3& point, const float3& normal) {
  bool aIsProbe = a->HasCollFlags(COLL_PROBE);
  CollisionVolume* probe = aIsProbe ? a : b;
  CollisionVolume* other = aIsProbe ? b : a;
  CollisionEvent event;
  event.name = kProbeEventName;
  int at = 1;
  event.block[at++] = Word(uint32(other->GetId()));
  event.block[at++] = Word(uint32(probe->GetId()));
  event.block[at++] = FloatToWord(depth);
  PushFloat3(event.block, at, point);
  PushFloat3(event.block, at, aIsProbe ? -normal : normal);
  event.receiver1 = WitnessOf(probe->GetWitnessId());
  QueueCollisionEvent(event);
  MarkTouching(a, b);
}

void QueueCollision(PhysicsMaster& master, CollisionVolume* a, CollisionVolume* b, const float3& point,
                    const float3& normal, float area) {
  float3 u = VelocityAt(a, point) - VelocityAt(b, point);
  float normalSpeed = u.Dot(normal);
  float tangentialSpeed = (u - normal * normalSpeed).Length();
  CollisionEvent event;
  event.name = kCollisionEventName;
  int at = 1;
  event.block[at++] = Word(uint32(a->GetId()));
  event.block[at++] = Word(uint32(b->GetId()));
  PushFloat3(event.block, at, point);
  PushFloat3(event.block, at, normal);
  event.block[at++] = FloatToWord(normalSpeed);
  event.block[at++] = FloatToWord(tangentialSpeed);
  event.block[at++] = FloatToWord(area);
  event.receiver1 = WitnessOf(master.GetWitnessId());
  event.receiver2 = WitnessOf(a->GetWitnessId() ? a->GetWitnessId() : b->GetWitnessId());
  QueueCollisionEvent(event);
}

}  // namespace

PhysicsMaster* SetSteppingMaster(PhysicsMaster* master) {
  PhysicsMaster* previous = g_steppingMaster;
  g_steppingMaster = master;
  return previous;
}

void ResetNearCallbackGlobals() {
  g_steppingMaster = nullptr;
  g_badContactLogged = false;
}

ContactSurfaceValues LookupSurfaceValues(PhysicsMaster& master, int32 materialA, int32 materialB) {
  ContactSurfaceValues values;
  values.depthOffset = master.GetContactMinDepth();
  if (const DataBaseFile* contacts = master.GetContactDb()) {
    int slot = FindSlot(contacts, materialA, materialB);
    if (slot >= 0) {
      ReadField(master, contacts, slot, CONTACT_DB_FRICTION, true, values.friction);
      if (ReadField(master, contacts, slot, CONTACT_DB_CFM, true, values.cfm))
        values.cfm = std::fmax(values.cfm, kMinContactCfm);
      float offset = 0.0f;
      if (ReadField(master, contacts, slot, CONTACT_DB_DEPTH_OFFSET, false, offset) && std::isfinite(offset))
        values.depthOffset = offset;
      return values;
    }
  }
  if (const DataBaseFile* materials = master.GetMaterialDb()) {
    int slotA = FindSlot(materials, materialA, 0);
    int slotB = FindSlot(materials, materialB, 0);
    float frictionA = 0.0f;
    float frictionB = 0.0f;
    if (slotA >= 0 && slotB >= 0 && ReadField(master, materials, slotA, MATERIAL_DB_FRICTION, true, frictionA) &&
        ReadField(master, materials, slotB, MATERIAL_DB_FRICTION, true, frictionB))
      values.friction = (frictionA + frictionB) * 0.5f;
  }
  return values;
}

void NearCallback(void*, CollisionVolume* a, CollisionVolume* b) {
  PhysicsMaster* world = g_steppingMaster ? g_steppingMaster : GetGlobalPhysicsMaster();
  if (!world || !a || !b) return;
  PhysicsMaster& master = *world;
  SetPairCheckCount(GetPairCheckCount() + 1);
  RigidBody* bodyA = a->GetBody();
  RigidBody* bodyB = b->GetBody();
  if (bodyA && bodyB && AreConnectedExcluding(bodyA, bodyB, JOINT_CONTACT)) return;
  int probes = int(a->HasCollFlags(COLL_PROBE)) + int(b->HasCollFlags(COLL_PROBE));
  if (!bodyA && !bodyB && probes == 0) return;

  // Room for the most contacts a pair may give, left unset: only the records
  // the pair test writes are read, and clearing all of them on every pair
  // costs more than most pair tests.
  UnsetArray<ContactGeom, kMaxContactsPerPair> records;
  ContactBuffer found(records.data(), kMaxContactsPerPair);
  if (CollideVolumes(a, b, kMaxContactsPerPair, found) == 0) return;
  UnsetArray<float3, kMaxContactsPerPair> pointStore, normalStore;
  UnsetArray<float, kMaxContactsPerPair> depthStore;
  float3* points = pointStore.data();
  float3* normals = normalStore.data();
  float* depths = depthStore.data();
  int count = KeepUsableContacts(found, points, normals, depths);
  if (count == 0) return;

  if (a->HasCollFlags(COLL_TRIGGER) && b->HasCollFlags(COLL_TRIGGER)) QueueTrig(a, b);
  const uint32 solid = COLL_SOLID | COLL_PHYSICAL;
  bool physical = a->HasCollFlags(solid) && b->HasCollFlags(solid) && probes == 0 && !a->HasCollFlags(COLL_LOGICAL) &&
                  !b->HasCollFlags(COLL_LOGICAL);
  ContactSurfaceValues values;
  values.depthOffset = master.GetContactMinDepth();
  if (physical) values = LookupSurfaceValues(master, a->GetMaterialId(), b->GetMaterialId());
  bool gizmo = (master.GetRenderFlags() & RENDER_GIZMO) != 0;
  SurfaceParams surface;
  if (physical) surface = MakePairSurface(master, values, a, b);
  const bool cone = (surface.mode & CONTACT_FDIR1) != 0;

  for (int i = 0; i < count && physical; ++i) {
    if (ContactJoint* joint = TakeContactJoint(&master)) {
      joint->SetContact(points[i], normals[i], depths[i]);
      if (cone) surface.fdir1 = RandomFrictionAxis(normals[i]);
      joint->CopySurfaceParams(surface);
      joint->Attach(bodyA, bodyB);
    }
    if (gizmo) {
      RenderServices& render = GetRenderServices();
      render.AddAnnotationPoint(points[i], kContactPointColour, 0.0f);
      render.AddAnnotationPoint(points[i] + normals[i] * depths[i], kDepthPointColour, 0.0f);
    }
  }
  // The pair's event reports the contacts' depth-weighted mean; without a
  // probe or a witness nobody hears it.
  if (probes == 0 && !master.GetWitnessId() && !a->GetWitnessId() && !b->GetWitnessId()) return;
  float3 weightedPoint;
  float weightedDepth = 0.0f;
  float weights = 0.0f;
  for (int i = 0; i < count; ++i) {
    float w = std::fmax(depths[i], kMinContactWeight);
    weightedPoint += points[i] * w;
    weightedDepth += depths[i] * w;
    weights += w;
  }
  float area = count > 2 ? FanArea(points, count) : 0.0f;
  float3 meanPoint = weightedPoint / weights;
  float meanDepth = weightedDepth / weights;

  if (probes > 0) {
    QueueProbe(a, b, meanDepth, meanPoint, normals[0]);
    return;
  }
  QueueCollision(master, a, b, meanPoint, normals[0], area);
}
