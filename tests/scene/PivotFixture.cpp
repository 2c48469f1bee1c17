/*
 * Sets up and tears down the shared pivot fixture and supplies free helpers that build rotations
 * and matrices and compare them within a tolerance. SetUp registers the scene subsystem, runs the
 * base global-state setup, then registers the node classes, installs the fake render services,
 * builds a class record for EventLog with three native handlers, subscribes one log to the three
 * events and finally creates the root folder. TearDown works in the reverse direction: it clears
 * the current camera, destroys the folder with its tree, deletes the log and restores the global
 * state. MakeDetachedChain joins single pivots pairwise, round after round, until one chain
 * remains.
 */
#include "PivotFixture.h"

#include <cmath>

#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "scene/Layer.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"
#include "scene/SceneSubsystem.h"

// Stays null until SetUp builds the record; EventLog::GetClass returns whatever is stored here.
ClassType* EventLog::ClassRecord = nullptr;

void PivotTest::SetUp() {
  RegisterSceneSubsystem();
  GlobalStateTest::SetUp();
  RegisterPivotClass();
  RegisterFolderClass();
  RegisterLayerClass();
  SetRenderServices(&render);

  // The record is given the address of ClassRecord and is also stored in it; with Entity as
  // parent, each of the three method names is bound through Native to the member handler that logs
  // the first two words of its block.
  auto* type = new ClassType("EventLog", nullptr, &EventLog::ClassRecord);
  EventLog::ClassRecord = type;
  type->SetParent(Entity::ClassRecord);
  type->AddMethod("addundolabel(entity,string)", Native<&EventLog::OnAddUndoLabel>, FUNCTION_HANDLER);
  type->AddMethod("selectnode(entity)", Native<&EventLog::OnSelectNode>, FUNCTION_HANDLER);
  type->AddMethod("selectnodealso(entity)", Native<&EventLog::OnSelectNodeAlso>, FUNCTION_HANDLER);
  log = new EventLog;
  // The log must exist before it is subscribed, so this comes after the new EventLog.
  for (const char* event : {"addundolabel", "selectnode", "selectnodealso"}) SubscribeToEvent(event, log);

  // Made through the class record, so the folder is in the instance list like the nodes that Make
  // hangs below it.
  world = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
}

void PivotTest::TearDown() {
  // MakeCamera points CurrentCamera at a pivot inside the world tree, so it is cleared before that
  // tree is destroyed.
  CurrentCamera = nullptr;
  world->Destroy();
  delete log;
  GlobalStateTest::TearDown();
}

// Make puts the pivot under the fixture's folder at pos; the orientation is set afterwards, and
// the global camera stays set until TearDown or a test clears it.
Pivot* PivotTest::MakeCamera(float3 pos, quaternion orient) {
  Pivot* camera = Make("camera", nullptr, pos);
  camera->SetOrient(orient);
  CurrentCamera = camera;
  return camera;
}

quaternion AxisAngle(float angle, float3 axis) {
  quaternion q;
  q.FromAxisAngle(angle, axis);
  return q;
}

// Row r of the result takes rows[r] as (x, y, z, w); Rows(i0, i1, i2, at(1, 2, 3)), for example,
// puts the translation (1, 2, 3) in row 3.
Matrix4 Rows(float4 r0, float4 r1, float4 r2, float4 r3) {
  Matrix4 m;
  const float4 rows[4] = {r0, r1, r2, r3};
  for (int r = 0; r < 4; ++r) {
    m(r, 0) = rows[r].x;
    m(r, 1) = rows[r].y;
    m(r, 2) = rows[r].z;
    m(r, 3) = rows[r].w;
  }
  return m;
}

// Runs over the flat array in index order and reports index i as (i / 4, i % 4), so i = 13 prints
// as (3, 1); the negated <= test also fails a NaN element, because every comparison with NaN is
// false.
testing::AssertionResult MatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance))
      return testing::AssertionFailure() << "element (" << i / 4 << ", " << i % 4 << ") is " << actual.m[i]
                                         << ", expected " << expected.m[i];
  return testing::AssertionSuccess();
}

testing::AssertionResult VectorNear(const float3& actual, const float3& expected, float tolerance) {
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << "), expected ("
                                     << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

testing::AssertionResult SameRotation(const quaternion& a, const quaternion& b, float tolerance) {
  // q and -q are the same rotation, so b is flipped when the dot product is negative; with a = (0,
  // 0, 0, 1) and b = (0, 0, 0, -1) the dot is -1, sign becomes -1 and the two match.
  float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
  if (std::fabs(a.x - sign * b.x) <= tolerance && std::fabs(a.y - sign * b.y) <= tolerance &&
      std::fabs(a.z - sign * b.z) <= tolerance && std::fabs(a.w - sign * b.w) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << "), expected ("
                                     << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Each round attaches every second piece's top below the end of the piece before it and carries an
// odd last piece over, so depth 5 shrinks 5 -> 3 -> 2 -> 1; pieces.front() is read at the end, so
// depth must be at least one.
std::pair<Pivot*, Pivot*> PivotTest::MakeDetachedChain(int depth) {
  std::vector<std::pair<Pivot*, Pivot*>> pieces;  // (top, end) of each chain piece
  for (int i = 0; i < depth; ++i) {
    auto* pivot = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    pivot->SetPos({1, 0, 0});
    pieces.push_back({pivot, pivot});
  }
  while (pieces.size() > 1) {
    std::vector<std::pair<Pivot*, Pivot*>> joined;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      // The later piece hangs from the earlier piece's end, so the joined piece keeps the earlier
      // top and the later end.
      pieces[i + 1].first->AttachTo(pieces[i].second);
      joined.push_back({pieces[i].first, pieces[i + 1].second});
    }
    if (pieces.size() % 2) joined.push_back(pieces.back());
    pieces.swap(joined);
  }
  return pieces.front();
}
