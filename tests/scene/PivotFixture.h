#pragma once
// Shared fixture of the pivot and container tests: a clean global state with
// Pivot, Folder, ContainerBox and Layer registered, fake render services
// installed and no current camera. Nodes made with Make live below one Folder
// (not a pivot, so they behave as roots) that is destroyed with its tree at the
// end of the test. The fixture's event log hears "addundolabel", "selectnode"
// and "selectnodealso".
#include <functional>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include "FakeRenderServices.h"
#include "common/GlobalStateFixture.h"
#include "common/SmallStack.h"
#include "core/Entity.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "scene/Folder.h"
#include "scene/Pivot.h"

struct LoggedEvent {
  std::string event;
  Word words[2];  // the first two words of the block as received
};

class EventLog : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  std::vector<LoggedEvent> events;
  void OnAddUndoLabel(Word* block) { events.push_back({"addundolabel", {block[0], block[1]}}); }
  void OnSelectNode(Word* block) { events.push_back({"selectnode", {block[0], block[1]}}); }
  void OnSelectNodeAlso(Word* block) { events.push_back({"selectnodealso", {block[0], block[1]}}); }
};

class PivotTest : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A node of class T made through its class (so it is in the instance list),
  // attached as the last child of parent (the fixture's folder when null), and
  // for pivots placed at pos.
  template <typename T = Pivot>
  T* Make(const char* name, Node* parent = nullptr, float3 pos = {}) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->SetName(name);
    node->AttachAsLastChild(parent ? parent : world);
    if constexpr (std::is_base_of_v<Pivot, T>) node->SetPos(pos);
    return node;
  }
  // A pivot at pos turned by orient, made the current camera.
  Pivot* MakeCamera(float3 pos, quaternion orient = {});
  // A detached chain of depth pivots, each at (1, 0, 0) from its parent, made
  // through the class: (top, leaf). Built by joining chains pairwise, which
  // keeps building near linear however deep.
  std::pair<Pivot*, Pivot*> MakeDetachedChain(int depth);

  FakeRenderServices render;
  Folder* world = nullptr;
  EventLog* log = nullptr;
};

// The rotation by angle (radians) about a unit axis.
quaternion AxisAngle(float angle, float3 axis);
// A matrix from its four rows (each x, y, z, w).
Matrix4 Rows(float4 r0, float4 r1, float4 r2, float4 r3);

// Every element within tolerance; the message names the first that is not.
testing::AssertionResult MatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-4f);
testing::AssertionResult VectorNear(const float3& actual, const float3& expected, float tolerance = 1e-4f);
// Equal as rotations: q or -q.
testing::AssertionResult SameRotation(const quaternion& actual, const quaternion& expected, float tolerance = 1e-4f);
