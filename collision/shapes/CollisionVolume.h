#pragma once
// CollisionVolume: the abstract base of every collision shape. A volume is a
// placed render object (the editor draws it as a wire gizmo) that stands
// alone or is a child of a rigid body, which then owns it for mass and
// contacts; it belongs to at most one collision space, chosen by spacenum.
//
// What shapes share lives here: the collision flags and the filter built on
// them, the active flags the spaces filter on, the properties and script
// methods, the shape operations each shape supplies, the links into its
// space's and its body's volume lists, and the conversion of volumes stored
// by older scene files. Pair tests and CollideVolumes are in ShapePairTable.h.
//
// A volume whose world matrix or shape parameters are NaN or infinite
// collides with nothing and is hit by no line (CheckFinite, logged once until
// it is finite again). Shapes answer line queries in ShapeLineIntersect; the
// base's LineIntersect runs that check first.
//
// Last results (the contacts and their depth and mean point of the last
// IsCollidingWith, the last submerged centre) are process-wide, overwritten by
// each call, and emptied by collision's global reset. Main thread only.
#include "core/ObjectRef.h"
#include "core/Types.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class CollisionSpace;
class Property;
class RigidBody;
struct SupportFeature;

// Shape type ids: the constructor's argument, and the rows and columns of the
// shape-pair table. Ids 0 and 8 are not used.
enum ShapeType : int32 {
  COLLISION_POINT = 1,
  COLLISION_PLANE = 2,
  COLLISION_SPHERE = 3,
  COLLISION_RAY = 4,
  COLLISION_CAPSULE = 5,
  COLLISION_CYLINDER = 6,
  COLLISION_BOX = 7,
  COLLISION_MESH = 9,
  COLLISION_HEIGHTFIELD = 10,
  SHAPE_TYPE_COUNT = 11,
};

// Collision flags: collflags, and the same bits in collmask and colltest.
enum : uint32 {
  COLL_SOLID = 0x1,
  COLL_OPAQUE = 0x2,
  COLL_TRIGGER = 0x4,
  COLL_PROBE = 0x8,
  COLL_STATIC = 0x10,
  COLL_PLAYER = 0x20,
  COLL_CAMERA_SOLID = 0x40,
  COLL_CAMERA_OPAQUE = 0x80,
  COLL_AREA = 0x100,
  COLL_LOGICAL = 0x200,
  COLL_BUOYANCY = 0x400,
  COLL_PHYSICAL = 0x800,
  COLL_ITEM = 0x1000,    // named in the editor, no script constant
  COLL_OBJ = 0x2000,
  COLL_AI = 0x4000,
  COLL_BULLET = 0x8000,
  COLL_NO_SPACE = 0x10000,  // unnamed: the volume is kept out of every space
  COLL_DEFAULT_FLAGS = COLL_SOLID | COLL_OPAQUE | COLL_BUOYANCY,
};

// Surface materials (materialid): indexes into the physics material table.
enum : int32 {
  MATERIAL_NORMAL = 0,
  MATERIAL_ICE = 1,
  MATERIAL_RUBBER = 2,
  MATERIAL_GLASS = 3,
  MATERIAL_WOOD = 4,
  MATERIAL_WATER = 5,
  MATERIAL_SUPERICE = 6,
  MATERIAL_ICEPICK = 7,
  MATERIAL_TEFLON = 8,
};

// Space numbers (spacenum).
enum SpaceNum : int32 { SPACE_COLLISION = 0, SPACE_AREA = 1, SPACE_DUMMY = 2, SPACE_TRON = 3, SPACE_META = 4 };

// Collision groups (group): stored and shown; only the file conversion
// derives one.
enum CollisionGroup : int32 {
  GROUP_NONE = 0,
  GROUP_SOLID = 1,
  GROUP_TRIGGER = 2,
  GROUP_TRIGGERPROBE = 3,
  GROUP_SOLIDPROBE = 4,
  GROUP_AREA = 5,
  GROUP_AREAPROBE = 6,
  GROUP_CAMERA = 7,
  GROUP_SOLID_NOTCAM = 8,
  GROUP_VIEWPROBE = 9,
  GROUP_SOLID_NOTVIEW = 10,
  GROUP_BULLET = 11,
  GROUP_BULLETPROBE = 12,
  GROUP_PLAYER = 13,
  GROUP_PLAYERPROBE = 14,
  GROUP_UNKNOWN = 15,
};

// The render flags a new volume starts with: GEOMETRY, WIREFRAME, GIZMO,
// BILINEAR and CLICKABLE.
inline constexpr uint32 COLLISION_RENDER_FLAGS =
    RENDER_GEOMETRY | RENDER_WIREFRAME | RENDER_GIZMO | RENDER_BILINEAR | RENDER_CLICKABLE;

class CollisionVolume : public RenderObject {
 public:
  static ClassType* ClassRecord;
  // The "colltest" property, whose edit mode is the volume's collmask.
  static Property* CollTestProperty;

  // The defaults of every shape; the shape's constructor then sets its
  // parameters and runs UpdateShape (and UpdateActiveFlags where it does).
  explicit CollisionVolume(int shapeType);
  // Leaves its space and its body (marking the body's mass stale).
  ~CollisionVolume() override;
  ClassType* GetClass() const override;

  // --- RenderObject and Entity operations ---
  // "colltest" answers the current collmask (the bits the test compares).
  int GetPropertyEditMode(Property* property) override;
  void UpdateVersion(int versionStep) override;
  // Then the owning space updates the volume.
  void OnTransformChanged() override;
  // GEOMETRY and GIZMO both set, and opacity above 0.
  bool IsVisible() override;
  // False while the volume is not finite (CheckFinite); else ShapeLineIntersect.
  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) final;
  // Draws the shape (DrawShape) when the render flags have GIZMO.
  int Render() override;
  // Two outputs, "enter" (signalenter) and "leave" (signalleave), while
  // collflags has TRIGGER or PROBE; none otherwise.
  int GetNumOutputs() override;
  const char* GetOutputName(int pin) override;
  void SetOutputTarget(int pin, const ObjectRef& target) override;
  ObjectRef GetOutputTarget(int pin) override;

  // --- shape operations ---
  // The world centre of the bounding sphere; the base: the node's world position.
  virtual float3 GetBoundCenter();
  virtual float GetBoundRadius() = 0;
  // Volume in cubic units; the base 0.
  virtual float GetVolume();
  // The part below the plane normal . x = offset; its centre goes to the last
  // submerged centre and, when given, to centreOut (StoreSubmergedCentre).
  // The base 0, nothing stored.
  virtual float GetSubmergedVolume(const float3& normal, float offset, float3* centreOut);
  // The area of the shape's shadow along a direction; the base 0.
  virtual float GetProjectedArea(const float3& direction);
  // The area below the water level y = level, seen along a unit direction
  // (water drag), and its centre; see the .cpp.
  virtual float GetSubmergedArea(float level, const float3& direction, float3* centreOut);
  // The farthest world point along a direction.
  virtual float3 GetSupportPoint(const float3& direction) = 0;
  // The largest projection of the shape on a direction.
  virtual float GetSupportDistance(const float3& direction) = 0;
  // How deep a point lies inside (positive inside), with the surface normal at
  // the nearest surface point; the base 0.
  virtual float GetPointDepth(const float3& point, float3* normalOut);
  // The same two queries relative to the node's world position: the support
  // point less that position, and the depth of the point at that position
  // plus an offset. Far from the origin they keep the bits that world
  // coordinates round away; the base goes through the world queries.
  virtual float3 GetSupportOffset(const float3& direction);
  virtual float GetOffsetDepth(const float3& offset);
  // The farthest feature along a direction, from the shape class's ring; the
  // base has none (the generic path then finds no contacts).
  virtual const SupportFeature* GetSupportFeature(const float3& direction);
  // Flat faces whose world normals are candidate separating axes; the base none.
  virtual int GetNumFaces();
  virtual float3 GetFaceNormal(int face);
  // The debug geometry, through the rendering seam's debug drawing.
  virtual void DrawShape() = 0;
  // Recomputes mass, inertia and cached shape data after a parameter changed.
  virtual void UpdateShape() = 0;
  // False when a shape parameter is NaN or infinite; the base has none.
  virtual bool HasFiniteShape();
  // The shape's own line test (see RenderObject::LineIntersect); the base hits nothing.
  virtual bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query);

  // --- filters and flags ---
  bool HasCollFlags(uint32 mask) const { return (collflags & mask) != 0; }
  // False when collmask is 0; else (other's collflags AND collmask) equals
  // (colltest AND collmask).
  bool PassesCollisionFilter(const CollisionVolume* other) const;
  // The flags copy and the active flags the spaces filter on.
  void UpdateActiveFlags();
  uint32 GetFlagsCopy() const { return flagsCopy; }
  uint32 GetActiveFlags() const { return activeFlags; }
  // Setter of "collflags": re-files the volume in its space when STATIC or
  // COLL_NO_SPACE change, then re-derives the active flags.
  void SetCollFlags(uint32 flags);
  // Handler of the event "loaded": joins the physics master's space for spacenum.
  void OnLoaded();
  // True when the world matrix and the shape parameters are finite; the first
  // false since the volume was last finite logs one line.
  bool CheckFinite();

  // --- space and body links ---
  // Puts the volume at the head of a space's list (head is that list's head).
  void LinkToSpace(CollisionSpace* space, CollisionVolume** head);
  void UnlinkFromSpace();
  CollisionSpace* GetSpace() const { return space; }
  CollisionVolume* GetNextInSpace() const { return nextInSpace; }
  // Puts the volume at the head of a body's list of volumes.
  void AttachToBody(RigidBody* body, CollisionVolume** head);
  // Unlinks the volume from its body's list and marks the body's mass stale.
  void DetachFromBody();
  RigidBody* GetBody() const { return body; }
  CollisionVolume* GetNextOfBody() const { return nextOfBody; }
  // The construction serial (a 64-bit counter over all volumes): pair order
  // and the hash of a pair use it, so both are the same from run to run.
  uint64 GetSerial() const { return serial; }
  // Grows with every link into a space; the space's list runs from the
  // highest to the lowest, so queries can restore list order by it.
  uint64 GetLinkSequence() const { return linkSequence; }
  int32 GetSweepHandle() const { return sweepHandle; }
  void SetSweepHandle(int32 handle) { sweepHandle = handle; }

  // --- queries ---
  int GetType() const { return shapeType; }
  // The node's world Z axis: the axis of rays, capsules and cylinders.
  float3 GetShapeAxis();
  // The colour with alpha = opacity x 255 (truncated) that shapes draw in.
  uint32 GetDrawColor() const;
  // Collides this volume with other into the global records; true when they
  // touch. GetCollisionDepth and GetCollisionPoint read the result.
  bool IsCollidingWith(CollisionVolume* other);

  // --- properties ---
  uint32 GetCollFlags() const { return collflags; }
  uint32 GetCollMask() const { return collmask; }
  void SetCollMask(uint32 value) { collmask = value; }
  uint32 GetCollTest() const { return colltest; }
  void SetCollTest(uint32 value) { colltest = value; }
  int32 GetMaterialId() const { return materialid; }
  void SetMaterialId(int32 value) { materialid = value; }
  // Only stored: the volume changes space when it is next entered.
  int32 GetSpaceNum() const { return spacenum; }
  void SetSpaceNum(int32 value) { spacenum = value; }
  ObjectId GetWitnessId() const { return witness.GetId(); }
  void SetWitnessId(ObjectId id) { witness.Set(id); }
  ObjectId GetSignalEnterId() const { return signalenter.GetId(); }
  void SetSignalEnterId(ObjectId id) { signalenter.Set(id); }
  ObjectId GetSignalLeaveId() const { return signalleave.GetId(); }
  void SetSignalLeaveId(ObjectId id) { signalleave.Set(id); }
  float GetDensity() const { return density; }
  // Stores the density and runs UpdateShape.
  void SetDensity(float value);
  float3 GetSurfaceSpeed() const { return surfacespeed; }
  void SetSurfaceSpeed(float3 value) { surfacespeed = value; }
  int32 GetGroup() const { return group; }
  void SetGroup(int32 value) { group = value; }
  float GetMass() const { return mass; }
  // The local inertia tensor, three rows.
  const float3* GetInertia() const { return inertia; }

  // --- script methods ---
  Entity* GetCollOwner();
  float3 ScriptGetSupportPoint(float3 direction) { return GetSupportPoint(direction); }
  float ScriptGetSubmergedVolume(float3 normal, float offset) { return GetSubmergedVolume(normal, offset, nullptr); }
  float3 GetSubmergedVolumeCM();
  float ScriptGetPointDepth(float3 point) { return GetPointDepth(point, nullptr); }
  float3 GetPointDepthNormal(float3 point);
  float GetCollisionDepth();
  float3 GetCollisionPoint();

 protected:
  // Calls the owning body's "touchinertia" (shapes, after their mass changed).
  void TouchBodyInertia();
  // Stores a submerged centre as the last one and, when given, in centreOut.
  static void StoreSubmergedCentre(const float3& centre, float3* centreOut);

  int32 shapeType;
  uint64 serial;
  uint64 linkSequence = 0;
  ObjectRef witness{this};
  ObjectRef signalenter{this};
  ObjectRef signalleave{this};
  uint32 collflags = COLL_DEFAULT_FLAGS;
  int32 materialid = MATERIAL_NORMAL;
  float density = 1.0f;
  float3 surfacespeed;
  int32 group = GROUP_SOLID;
  uint32 collmask = 0;
  uint32 colltest = 0;
  float mass = 1.0f;
  float3 inertia[3];
  int32 sweepHandle = -1;
  int32 spacenum = SPACE_COLLISION;
  CollisionVolume* nextInSpace = nullptr;
  CollisionVolume** linkInSpace = nullptr;  // the pointer that points at this volume
  CollisionSpace* space = nullptr;
  uint32 flagsCopy = 0xFFFFFFFF;
  uint32 activeFlags = 0xFFFFFFFF;
  RigidBody* body = nullptr;
  CollisionVolume* nextOfBody = nullptr;
  CollisionVolume** linkInBody = nullptr;
  bool nonFiniteLogged = false;
};

// Clears the last results of IsCollidingWith and the last submerged centre
// (part of collision's global reset).
void ResetCollisionVolumeGlobals();

// Registers class CollisionVolume (after RenderObject): clears the shape-pair
// table, fills the feature collider table, then the properties, script
// methods, constants and event subscriptions.
void RegisterCollisionVolumeClass();
