#include "collision/shapes/CollisionVolume.h"

#include <cmath>
#include <cstring>

#include "collision/spaces/CollisionSpace.h"
#include "collision/PhysicsSeam.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/Log.h"
#include "core/math/Matrix4.h"

ClassType* CollisionVolume::ClassRecord = nullptr;
Property* CollisionVolume::CollTestProperty = nullptr;

namespace {

// Room of IsCollidingWith's records, as much as the physics near callback has.
constexpr int kCollidingWithCapacity = 100;
// The flags that make a volume static only: STATIC without PROBE.
constexpr uint32 kStaticOrProbe = COLL_STATIC | COLL_PROBE;
constexpr uint32 kTriggerProbe = COLL_TRIGGER | COLL_PROBE;
// A direction this close to vertical moves straight through the water surface.
constexpr float kVerticalLimit = 0.9999f;
constexpr float3 kUp(0.0f, 1.0f, 0.0f);

// The last results, read by the script methods right after each call.
ContactGeom g_contacts[kCollidingWithCapacity];
float g_collisionDepth = -1.0f;
float3 g_collisionPoint;
float3 g_submergedCentre;
// The serial of the next volume made, and the next link into a space.
uint64 g_nextSerial = 1;
uint64 g_nextLinkSequence = 1;

// The group older files did not store, derived from their collision flags:
// the first rule that holds wins.
int32 GroupFromOldFlags(uint32 f) {
  uint32 low = f & 0xFF;
  if ((f & 0xCD) == 0xC1) return GROUP_SOLID;
  if ((f & 0xCD) == 0x04) return GROUP_TRIGGER;
  if ((f & 0x0D) == 0x0C) return GROUP_TRIGGERPROBE;
  if ((f & 0x0D) == 0x09) return GROUP_SOLIDPROBE;
  if ((f & 0x10D) == 0x100) return GROUP_AREA;
  if ((f & 0x10D) == 0x108) return GROUP_AREAPROBE;
  if ((low & 0xCC) == 0x48) return GROUP_CAMERA;
  if ((low & 0x4D) == 0x01) return GROUP_SOLID_NOTCAM;
  if ((low & 0x8C) == 0x88) return GROUP_VIEWPROBE;
  if ((low & 0x8D) == 0x01) return GROUP_SOLID_NOTVIEW;
  if ((f & 0xCD) == 0x80) return GROUP_VIEWPROBE;
  if ((f & 0xCD) == 0x40) return GROUP_CAMERA;
  return (f & 0xCD) ? GROUP_SOLID : GROUP_NONE;
}

// Every value times zero is zero only when every value is finite (an
// infinity or NaN gives NaN, and any sum with a NaN is NaN): four rows of
// products summed as four-wide vectors instead of sixteen branches or one
// chain of sixteen dependent adds (the compiler may not reorder a float sum
// itself), asked twice for every pair of every step.
bool IsFiniteMatrix(const Matrix4& matrix) {
  typedef float Four __attribute__((vector_size(16)));
  Four sum = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int row = 0; row < 16; row += 4) {
    Four values;
    std::memcpy(&values, matrix.m + row, sizeof values);
    sum += values * 0.0f;
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]) == 0.0f;
}

}  // namespace

void ResetCollisionVolumeGlobals() {
  for (ContactGeom& contact : g_contacts) contact = {};
  g_collisionDepth = -1.0f;
  g_collisionPoint = {};
  g_submergedCentre = {};
}

CollisionVolume::CollisionVolume(int type) : shapeType(type), serial(g_nextSerial++) {
  color = 0xFFFF0000;
  opacity = 0.5f;
  renderflags = COLLISION_RENDER_FLAGS;
}

CollisionVolume::~CollisionVolume() {
  if (space) space->RemoveVolume(this);
  DetachFromBody();
}

ClassType* CollisionVolume::GetClass() const { return ClassRecord; }

// --- RenderObject and Entity operations ------------------------------------------

int CollisionVolume::GetPropertyEditMode(Property* property) {
  if (property && property == CollTestProperty) return int(collmask);
  return RenderObject::GetPropertyEditMode(property);
}

void CollisionVolume::UpdateVersion(int versionStep) {
  // Volumes take the render-type shift of step 34 at step 35.
  if (versionStep != 34) RenderObject::UpdateVersion(versionStep);
  uint32 f = collflags;
  switch (versionStep) {
    case 29:
      group = GroupFromOldFlags(f);
      break;
    case 31:
      if (f & COLL_PROBE) {
        colltest = f & 0x1E7;
        collmask = colltest | COLL_PROBE;
      } else if (f & COLL_TRIGGER) {
        colltest = f & 0x1EB;
        collmask = colltest | COLL_TRIGGER;
      } else if (f & COLL_SOLID) {
        colltest = collmask = COLL_SOLID;
      } else {
        colltest = collmask = 0;
      }
      break;
    case 35:
      if (rendertype > RT_BACKDROP) ++rendertype;
      break;
    default:
      break;
  }
}

void CollisionVolume::OnTransformChanged() {
  RenderObject::OnTransformChanged();
  if (space) space->UpdateVolume(this);
}

bool CollisionVolume::IsVisible() {
  uint32 both = RENDER_GEOMETRY | RENDER_GIZMO;
  return (renderflags & both) == both && opacity > 0.0f;
}

bool CollisionVolume::LineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!CheckFinite()) return false;
  return ShapeLineIntersect(start, direction, query);
}

int CollisionVolume::Render() {
  if (renderflags & RENDER_GIZMO) DrawShape();
  return 0;
}

int CollisionVolume::GetNumOutputs() { return HasCollFlags(COLL_TRIGGER | COLL_PROBE) ? 2 : 0; }

const char* CollisionVolume::GetOutputName(int pin) { return pin == 0 ? "enter" : pin == 1 ? "leave" : ""; }

void CollisionVolume::SetOutputTarget(int pin, const ObjectRef& target) {
  if (pin == 0) signalenter.Set(target.GetId());
  if (pin == 1) signalleave.Set(target.GetId());
}

ObjectRef CollisionVolume::GetOutputTarget(int pin) {
  if (pin == 0) return ObjectRef::FromId(signalenter.GetId());
  if (pin == 1) return ObjectRef::FromId(signalleave.GetId());
  return ObjectRef();
}

// --- shape operations: the base answers --------------------------------------------

float3 CollisionVolume::GetBoundCenter() { return GetWorldPos(); }
float CollisionVolume::GetVolume() { return 0.0f; }
float CollisionVolume::GetSubmergedVolume(const float3&, float, float3*) { return 0.0f; }
float CollisionVolume::GetProjectedArea(const float3&) { return 0.0f; }
float CollisionVolume::GetPointDepth(const float3&, float3*) { return 0.0f; }
float3 CollisionVolume::GetSupportOffset(const float3& direction) { return GetSupportPoint(direction) - GetWorldPos(); }
float CollisionVolume::GetOffsetDepth(const float3& offset) { return GetPointDepth(GetWorldPos() + offset, nullptr); }
const SupportFeature* CollisionVolume::GetSupportFeature(const float3&) { return nullptr; }
int CollisionVolume::GetNumFaces() { return 0; }
float3 CollisionVolume::GetFaceNormal(int) { return {}; }
bool CollisionVolume::HasFiniteShape() { return true; }
bool CollisionVolume::ShapeLineIntersect(const float3&, const float3&, RayQuery&) { return false; }

// Below the lowest point nothing is wet. Fully under water, or moving
// vertically, the whole shadow counts; otherwise the wet band (its height
// times the shape's width across the motion) blends with the shadow from
// above by how vertical the motion is.
float CollisionVolume::GetSubmergedArea(float level, const float3& direction, float3* centreOut) {
  float3 low = GetSupportPoint(-kUp);
  if (level <= low.y) return 0.0f;
  float3 high = GetSupportPoint(kUp);
  float3 centre = GetWorldPos();
  if (level >= high.y || direction.y > kVerticalLimit || direction.y < -kVerticalLimit) {
    StoreSubmergedCentre(centre, centreOut);
    return GetProjectedArea(direction);
  }
  float3 side = direction.Cross(kUp).GetNormalized();
  float width = (GetSupportPoint(side) - GetSupportPoint(-side)).Dot(side);
  float height = level - low.y;
  centre.y = low.y + 0.5f * height;
  StoreSubmergedCentre(centre, centreOut);
  float dy2 = direction.y * direction.y;
  return (1.0f - dy2) * height * width + dy2 * GetProjectedArea(kUp);
}

void CollisionVolume::StoreSubmergedCentre(const float3& centre, float3* centreOut) {
  g_submergedCentre = centre;
  if (centreOut) *centreOut = centre;
}

// --- filters and flags ---------------------------------------------------------------

bool CollisionVolume::PassesCollisionFilter(const CollisionVolume* other) const {
  if (collmask == 0 || !other) return false;
  return (other->collflags & collmask) == (colltest & collmask);
}

void CollisionVolume::UpdateActiveFlags() {
  flagsCopy = collflags;
  activeFlags = 0;
  if (!IsEnabled() || (collflags & kStaticOrProbe) == COLL_STATIC) return;
  uint32 active = collflags & COLL_SOLID;
  if ((collflags & kTriggerProbe) == kTriggerProbe) active = (collflags & COLL_SOLID) | COLL_TRIGGER;
  activeFlags = active | (collflags & (COLL_CAMERA_SOLID | COLL_CAMERA_OPAQUE | COLL_AREA));
}

void CollisionVolume::SetCollFlags(uint32 flags) {
  uint32 changed = collflags ^ flags;
  if (changed == 0) return;
  if (changed & (COLL_STATIC | COLL_NO_SPACE)) {
    PhysicsServices& physics = GetPhysicsServices();
    CollisionSpace* target = physics.HasMaster() ? physics.FindSpace(spacenum) : nullptr;
    if (target) {
      collflags = flags;
      if (flags & COLL_NO_SPACE) {
        if (space) space->RemoveVolume(this);
      } else if (!(changed & COLL_STATIC) || space) {
        // Only COLL_NO_SPACE was cleared, or STATIC changed on a volume in a
        // space: the space files it anew. A volume is never linked twice.
        if (space) space->RemoveVolume(this);
        target->AddVolume(this);
      }
    }
  }
  collflags = flags;
  UpdateActiveFlags();
}

void CollisionVolume::OnLoaded() {
  if (collflags & COLL_NO_SPACE) return;
  PhysicsServices& physics = GetPhysicsServices();
  if (!physics.HasMaster()) return;
  CollisionSpace* target = physics.FindSpace(spacenum);
  if (!target || target == space) return;
  if (space) space->RemoveVolume(this);
  target->AddVolume(this);
}

bool CollisionVolume::CheckFinite() {
  const Matrix4* world = GetWorldMatrix();
  bool finite = world && IsFiniteMatrix(*world) && HasFiniteShape();
  if (finite) {
    nonFiniteLogged = false;
  } else if (!nonFiniteLogged) {
    nonFiniteLogged = true;
    LogPrintf("CollisionVolume %s: non-finite placement or shape; it collides with nothing until it is finite",
              GetDisplayName().c_str());
  }
  return finite;
}

// --- space and body links ------------------------------------------------------------

void CollisionVolume::LinkToSpace(CollisionSpace* owner, CollisionVolume** head) {
  nextInSpace = *head;
  if (nextInSpace) nextInSpace->linkInSpace = &nextInSpace;
  linkInSpace = head;
  *head = this;
  space = owner;
  linkSequence = g_nextLinkSequence++;
}

void CollisionVolume::UnlinkFromSpace() {
  if (linkInSpace) {
    *linkInSpace = nextInSpace;
    if (nextInSpace) nextInSpace->linkInSpace = linkInSpace;
  }
  nextInSpace = nullptr;
  linkInSpace = nullptr;
  space = nullptr;
}

void CollisionVolume::AttachToBody(RigidBody* owner, CollisionVolume** head) {
  DetachFromBody();
  nextOfBody = *head;
  if (nextOfBody) nextOfBody->linkInBody = &nextOfBody;
  linkInBody = head;
  *head = this;
  body = owner;
}

void CollisionVolume::DetachFromBody() {
  if (!body) return;
  if (linkInBody) {
    *linkInBody = nextOfBody;
    if (nextOfBody) nextOfBody->linkInBody = linkInBody;
  }
  RigidBody* old = body;
  body = nullptr;
  nextOfBody = nullptr;
  linkInBody = nullptr;
  GetPhysicsServices().MarkMassDirty(old);
}

void CollisionVolume::TouchBodyInertia() {
  if (body) GetPhysicsServices().TouchInertia(body);
}

// --- queries ---------------------------------------------------------------------------

float3 CollisionVolume::GetShapeAxis() { return GetWorldMatrix()->GetRow(2); }

uint32 CollisionVolume::GetDrawColor() const { return (GetColorARGB() & 0xFF000000) | (color & 0xFFFFFF); }

bool CollisionVolume::IsCollidingWith(CollisionVolume* other) {
  g_collisionDepth = -1.0f;
  g_collisionPoint = {};
  if (!other) {
    LogPrintf("CollisionVolume::IsCollidingWith: no volume to test against");
    return false;
  }
  ContactBuffer out(g_contacts);
  int count = CollideVolumes(this, other, 0, out);
  for (int i = 0; i < count; ++i) {
    if (out[i].depth > g_collisionDepth) g_collisionDepth = out[i].depth;
    g_collisionPoint -= out[i].position;
  }
  if (count > 0) g_collisionPoint = g_collisionPoint / float(count);
  return count > 0;
}

// --- script methods --------------------------------------------------------------------

void CollisionVolume::SetDensity(float value) {
  density = value;
  UpdateShape();
}

Entity* CollisionVolume::GetCollOwner() { return body ? GetPhysicsServices().GetBodyEntity(body) : nullptr; }
float3 CollisionVolume::GetSubmergedVolumeCM() { return g_submergedCentre; }

float3 CollisionVolume::GetPointDepthNormal(float3 point) {
  float3 normal;
  GetPointDepth(point, &normal);
  return normal;
}

float CollisionVolume::GetCollisionDepth() { return g_collisionDepth; }
float3 CollisionVolume::GetCollisionPoint() { return g_collisionPoint; }
