#pragma once
// PathController: moves a target pivot along a path of PathPivot nodes (category
// "Animation"), at a speed, on straight sections or a Hermite spline, once,
// looping or back and forth, turning the target along the path or only making
// it look at the path position. It updates in the game and in the editor.
//
// The path: the path pivots are the PathPivot children, in child order, of the
// parent of the current path pivot ("pathpivot"), or of the controller itself
// while no current pivot is set. A section runs from the current pivot to the
// next one in the direction of travel; "progress" (0..1) is the place within
// it. "pathpivot" and "progress" are saved, so a loaded scene resumes mid-path.
// A "pathpivot" set by hand to a plain Pivot counts with relative speed 1.0.
//
// Inputs: 0 "start" (sets active), 1 "stop" (clears it), 2 "reset" (back to
// the start direction, progress 0). Each arrival at a path pivot signals that
// pivot's "reached" output; the end of a path without loop clears active and
// calls the script method "pathdone" of the witness with the controller.
//
// Robustness: those call-outs (and the target's change listeners) may destroy
// the controller, its target or a path pivot; after each one the update checks
// that the controller and its current pivot still live, and stops otherwise.
// One update passes at most kMaxSectionsPerUpdate sections (logged once per
// controller), so a huge, infinite or NaN speed or pathspeed, or damaged
// progress, never keeps an update running. A rate that is not finite counts
// as 0; a non-finite progress restarts the section.
//
// It is a render object only so that the editor can see and click the path:
// with the render flag "gizmo" it draws the path, its boxes span the path
// pivots (they are recomputed after every update, since the pivots move on
// their own), and its line test answers cursor queries by picking the path
// pivot nearest on screen. Main thread only.
#include "core/ObjectRef.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class ClassType;
class PathPivot;
struct Signal;

// Path flags ("pathflags" bits, PATH_* constants).
enum : uint32 {
  PATH_ACTIVE = 1,            // the controller moves
  PATH_LOOP = 2,              // start again at the end
  PATH_PINGPONG = 4,          // at the end turn the direction instead of jumping back
  PATH_SPLINE = 8,            // Hermite spline through the pivots instead of straight sections
  PATH_REVERSE = 16,          // travel starts with direction -1
  PATH_CONNECT_ENDS = 32,     // the last pivot is followed by the first
  PATH_LOOKAT_ONLY = 64,      // the target only turns toward the path position
  PATH_ORIENT_FROM_DIR = 128, // the orientation follows the direction of motion
  PATH_SECTION_SPEED = 256,   // "speed" is sections per second, not units per second
};

class PathController : public RenderObject {
 public:
  static ClassType* ClassRecord;
  static constexpr int kMaxSectionsPerUpdate = 1000;
  // Screen distance within which a path pivot is picked.
  static constexpr float kPickRadiusPixels = 10.0f;

  PathController();
  // Tells the updates running on it (from a call-out) that it is gone.
  ~PathController() override;
  // A tracked reference's target changed its id or died: forget what it resolved to.
  void OnReferenceChanged(IdObject* changed, ObjectId newId) override;

  ClassType* GetClass() const override;
  // While active at its start: Advance, then place the target (see .cpp).
  void Update(float timeStep, int mode) override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 3; }
  const char* GetInputName(int pin) override;

  // --- the path ---
  // The node whose PathPivot children form the path; null when the current
  // pivot has no parent.
  Node* GetPathContainer();
  PathPivot* FirstPathPivot();
  PathPivot* LastPathPivot();
  // The next / previous PathPivot sibling of node; past the end, with wrap and
  // connect_ends, the first / last path pivot.
  PathPivot* NextPathPivot(Node* node, bool wrap);
  PathPivot* PrevPathPivot(Node* node, bool wrap);
  // |steps| such moves forward (steps > 0) or backward; null when one finds none.
  PathPivot* StepPathPivots(Node* node, int steps, bool wrap);

  // Moves the current place by time t within the current section (which it
  // starts at the first path pivot when there is none); returns the time left
  // over when the section's end was reached, else 0. Calls nothing outside.
  float AdvanceSection(float t);
  // Back to the start direction (-1 with reverse, else +1), progress 0.
  void Reset();

  // --- state ---
  float GetSpeed() const { return speed; }
  void SetSpeed(float value) { speed = value; }
  uint32 GetPathFlags() const { return pathFlags; }
  // A change of PATH_REVERSE sets the direction to the new start direction.
  void SetPathFlags(uint32 value);
  bool HasPathFlag(uint32 mask) const { return (pathFlags & mask) != 0; }
  ObjectId GetTargetId() const { return target.GetId(); }
  void SetTargetId(ObjectId id) {
    targetCache.valid = false;
    target.Set(id);
  }
  ObjectId GetPathPivotId() const { return pathPivot.GetId(); }
  // Stored only when the id changes.
  void SetPathPivotId(ObjectId id);
  // The current path pivot (any Pivot), or null.
  Pivot* GetCurrentPivot() const;
  float GetProgress() const { return progress; }
  void SetProgress(float value) { progress = value; }
  ObjectId GetWitnessId() const { return witness.GetId(); }
  void SetWitnessId(ObjectId id) { witness.Set(id); }
  int GetDirection() const { return direction; }
  const float3& GetCurrentPosition() const { return position; }
  const quaternion& GetCurrentOrientation() const { return orientation; }

  // --- editor (RenderObject) ---
  // With the render flag "gizmo": lines between consecutive path pivots (and a
  // closing one with connect_ends) and a marker at the current position,
  // through the rendering seam with the identity world transform. Returns 0.
  int Render() override;
  // The box of the path pivots' local positions (the origin without pivots).
  void ComputeOBB() override;
  // The box of their world positions (the controller's own without pivots).
  void ComputeAABB() override;
  // Answers only cursor queries (COLINFO_CURSOR): the path pivot whose screen
  // position lies nearest to the query's screen point, within
  // kPickRadiusPixels, becomes the candidate's picked node at its distance
  // from start; with COLINFO_GET_NORMAL the candidate's point is the pivot's
  // world z axis. False when no pivot is that near.
  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

  static constexpr uint32 kPathColour = 0xFF20C0FF;
  static constexpr uint32 kLookAtPathColour = 0xFFFFA020;
  static constexpr uint32 kMarkerColour = 0xFFFF2020;
  static constexpr float kMarkerSize = 0.25f;

 private:
  struct UpdateRun;

  // The update's two levels (the whole path, one pivot to the next), with the
  // liveness checks after each call-out.
  void Advance(float dt, UpdateRun& run);
  float Step(float t, UpdateRun& run);
  // Counts a section passed; false (logged once) past the limit.
  bool CountSection(UpdateRun& run);
  // The neighbour of node one step in the direction (or against it).
  PathPivot* Neighbour(Node* node, int towards, bool wrap);
  // Where travel starts: the first path pivot, the last one going backward.
  PathPivot* PathStart();
  void SetCurrentPivot(Pivot* pivot) {
    currentCache.valid = false;
    pathPivot.Set(pivot ? pivot->GetId() : 0);
  }
  void PlaceTarget(UpdateRun& run);
  void DrawPath();
  PathPivot* NearestPathPivotOnScreen(const float2& screenPoint);
  int StartDirection() const { return HasPathFlag(PATH_REVERSE) ? -1 : 1; }

  // What AdvanceSection computed of the current section: the pivots it joins,
  // their world places, the spline tangents, the relative speeds and (once
  // asked for) the orientations. It is kept while the current pivot, the
  // direction and the shape flags are the same and neither the tree's links nor
  // any path pivot changed (GetLinkChangeCount, GetPathChangeCount); a section
  // that starts at a plain Pivot, or joins a pivot whose world matrix follows
  // the camera, is computed afresh every time.
  struct Section {
    Pivot* from = nullptr;
    PathPivot* to = nullptr;  // null: from is the end of the path
    int direction = 0;
    uint32 shape = 0;  // the PATH_SPLINE and PATH_CONNECT_ENDS bits it was made with
    uint64 linkChanges = 0;
    uint64 pathChanges = 0;
    bool keep = false;
    bool oriented = false;  // q0 and q1 are filled
    float3 p0, p1, m0, m1;
    quaternion q0, q1;
    float speed0 = 1.0f, speed1 = 1.0f;
  };
  // Brings section up to date for the current pivot from.
  void PrepareSection(Pivot* from);
  void PrepareSectionOrientations();

  // What a tracked reference last resolved to, kept until the reference is set
  // again or its target changes (every update reads the current pivot and the
  // target several times; looking them up by id each time is most of its cost).
  struct ResolvedPivot {
    const IdObject* object = nullptr;
    Pivot* pivot = nullptr;
    bool valid = false;
  };
  static Pivot* Resolve(const ObjectRef& ref, ResolvedPivot& cache);

  ObjectRef target{this};
  ObjectRef witness{this};
  float speed = 1.0f;
  uint32 pathFlags = PATH_SPLINE;
  int direction = 1;
  ObjectRef pathPivot{this};
  float progress = 0.0f;
  float3 position;
  quaternion orientation;
  mutable ResolvedPivot currentCache;
  mutable ResolvedPivot targetCache;
  Section section;
  UpdateRun* runningUpdates = nullptr;  // innermost first
  bool sectionLimitLogged = false;
  bool badRateLogged = false;
};

// Registers class PathController (category "Animation", updates in the editor
// too): its properties, "Reset()" and the PATH_ constants.
void RegisterPathControllerClass();
