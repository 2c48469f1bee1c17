#include "scene/ContainerBox.h"

#include <algorithm>
#include <cfloat>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "core/math/AABB.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

ClassType* ContainerBox::ClassRecord = nullptr;

namespace {

Entity* CreateContainerBox() { return new ContainerBox; }

// Screen-space and view-kind pivots stand for "everywhere".
constexpr float kEverywhere = 1.0e24f;

bool HoldsExtremeNode(const ContainerBox* box, Node* root) {
  for (Node* node = root; node; node = node->GetNextInSubtree(root, true))
    if (box->IsExtremeNode(node)) return true;
  return false;
}

// Listener on the pivots' "pos" and "orient": the containers above a moved
// pivot drop a box whose face it defined (autoshrink) and grow by it
// (autoexpand); a container that did not grow stops the walk.
void OnPivotMoved(Entity* object, const void*, const void*) {
  auto* moved = static_cast<Pivot*>(object);
  for (Node* node = moved->GetParent(); node; node = node->GetParent()) {
    if (!node->HasFlag(NODE_IS_CONTAINERBOX)) continue;
    auto* box = static_cast<ContainerBox*>(node);
    if (box->HasExtentFlag(EXTENTS_AUTOSHRINK) && box->IsExtremeNode(moved)) box->InvalidateExtents();
    if (box->HasExtentFlag(EXTENTS_AUTOEXPAND) && !box->GrowByNode(moved)) break;
  }
}

}  // namespace

ContainerBox::ContainerBox() { flags |= NODE_IS_CONTAINERBOX | NODE_HEARS_TRANSFORM; }

ClassType* ContainerBox::GetClass() const { return ClassRecord; }

void ContainerBox::UpdateVersion(int versionStep) {
  Pivot::UpdateVersion(versionStep);
  if (versionStep == 25) {
    extentFlags = EXTENTS_VISUALCULL;
  } else if (versionStep == 33) {
    // Older files kept culling and force-cull where they are, but stored
    // "no autoexpand" (16), "no autoshrink" (4) and "include self" (8).
    uint32 old = extentFlags;
    uint32 now = old & (EXTENTS_VISUALCULL | EXTENTS_LOGICALCULL | EXTENTS_FORCECULL);
    if (!(old & 16)) now |= EXTENTS_AUTOEXPAND;
    if (!(old & 4)) now |= EXTENTS_AUTOSHRINK;
    if (old & 8) now |= EXTENTS_INCLUDESELF;
    extentFlags = now;
  }
}

void ContainerBox::OnSubtreeChanged(Node* node, bool attached) {
  if (attached) {
    if (HasExtentFlag(EXTENTS_AUTOEXPAND)) GrowByChild(node);
  } else if (HasExtentFlag(EXTENTS_AUTOSHRINK) && HoldsExtremeNode(this, node)) {
    InvalidateExtents();
  }
  Pivot::OnSubtreeChanged(node, attached);
}

void ContainerBox::OnTransformChanged() {
  if (!HasExtentFlag(EXTENTS_RELATIVE)) InvalidateExtents();
  Pivot::OnTransformChanged();
}

float3 ContainerBox::BoxOrigin() { return HasExtentFlag(EXTENTS_RELATIVE) ? GetWorldPos() : float3(); }

void ContainerBox::RecomputeExtents() {
  // Relative boxes measure from the container, so its own place is the origin.
  float3 self = GetWorldPos() - BoxOrigin();
  if (HasExtentFlag(EXTENTS_INCLUDESELF)) {
    extentsMin = extentsMax = self;
  } else {
    extentsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    extentsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  }
  std::fill(std::begin(extremeNodes), std::end(extremeNodes), this);
  for (Node* child = GetFirstChild(); child; child = child->GetNextSibling()) GrowByChild(child);
  if (extentsMin.x == FLT_MAX) extentsMin = extentsMax = self;
  extentFlags |= EXTENTS_VALID;
}

void ContainerBox::UpdateAutoExtents() {
  if (IsAutomatic() && IsStale()) RecomputeExtents();
}

uint32 ContainerBox::GrowBox(const float3& low, const float3& high) {
  const float lows[3] = {low.x, low.y, low.z};
  const float highs[3] = {high.x, high.y, high.z};
  float* mins[3] = {&extentsMin.x, &extentsMin.y, &extentsMin.z};
  float* maxs[3] = {&extentsMax.x, &extentsMax.y, &extentsMax.z};
  uint32 moved = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (lows[axis] < *mins[axis]) {
      *mins[axis] = lows[axis];
      moved |= 1u << axis;
    }
    if (highs[axis] > *maxs[axis]) {
      *maxs[axis] = highs[axis];
      moved |= 8u << axis;
    }
  }
  return moved;
}

bool ContainerBox::GrowByNode(Node* node) {
  Pivot* pivot = AsPivot(node);
  if (!pivot) return false;
  uint32 mode = pivot->GetMatrixMode();
  if (IsScreenSpaceMode(mode) != IsScreenSpaceMode(GetMatrixMode())) return false;
  float3 low, high;
  if (IsScreenSpaceMode(mode) || mode == MATRIX_KAVEL) {
    low = {-kEverywhere, -kEverywhere, -kEverywhere};
    high = {kEverywhere, kEverywhere, kEverywhere};
  } else {
    float3 origin = BoxOrigin();
    if (pivot->HasFlag(NODE_IS_RENDEROBJECT)) {
      AABB box = GetRenderServices().GetRenderObjectAABB(pivot);
      low = box.min - origin;
      high = box.max - origin;
    } else {
      low = high = pivot->GetWorldPos() - origin;
    }
  }
  uint32 moved = GrowBox(low, high);
  for (int face = 0; face < FACE_COUNT; ++face)
    if (moved & (1u << face)) extremeNodes[face] = node;
  return moved != 0;
}

void ContainerBox::GrowByChild(Node* child) {
  // The child's subtree in pre-order, by a loop: a scene can nest nodes deeper
  // than the stack has room for one frame a level.
  for (Node* node = child; node;) {
    bool descend = !node->HasFlag(NODE_IS_CONTAINERBOX);
    if (descend) {
      GrowByNode(node);
    } else {
      // A container's box stands for its subtree.
      auto* inner = static_cast<ContainerBox*>(node);
      inner->UpdateAutoExtents();
      float3 shift = inner->BoxOrigin() - BoxOrigin();
      uint32 moved = GrowBox(inner->extentsMin + shift, inner->extentsMax + shift);
      for (int face = 0; face < FACE_COUNT; ++face)
        if (moved & (1u << face)) extremeNodes[face] = inner->extremeNodes[face];
    }
    node = node->GetNextInSubtree(child, descend);
  }
}

bool ContainerBox::IsExtremeNode(const Node* node) const {
  return std::find(std::begin(extremeNodes), std::end(extremeNodes), node) != std::end(extremeNodes);
}

void ContainerBox::SetCulled(bool culled, bool propagate) {
  if (GamePlaying && HasExtentFlag(EXTENTS_LOGICALCULL)) SetFlag(NODE_ENABLED, !culled);
  if (culled || !propagate) return;
  for (Node* node = this; node; node = node->GetNextInSubtree(this, true))
    if (node->HasFlag(NODE_IS_CONTAINERBOX)) static_cast<ContainerBox*>(node)->SetCulled(false, false);
}

void ContainerBox::SelectPeripheryNodes() {
  Node* slots[FACE_COUNT] = {};
  int count = Pivot::ClassRecord->GetNumInstances();
  for (int i = 0; i < count; ++i) {
    auto* pivot = static_cast<Pivot*>(Pivot::ClassRecord->GetInstance(i));
    Node* node = pivot;
    auto first = std::find(std::begin(extremeNodes), std::end(extremeNodes), node);
    if (first != std::end(extremeNodes)) slots[first - std::begin(extremeNodes)] = node;
  }
  SendEvent("selectnode", slots[0], false);
  for (int face = 1; face < FACE_COUNT; ++face) SendEvent("selectnodealso", slots[face], false);
}

bool ContainerBox::IsPointInside(const float3& point) const {
  return AABB{extentsMin, extentsMax}.ContainsPoint(point);
}

float3 ContainerBox::GetExtentsMin() {
  UpdateAutoExtents();
  return extentsMin;
}

float3 ContainerBox::GetExtentsMax() {
  UpdateAutoExtents();
  return extentsMax;
}

AABB ContainerBox::GetWorldExtents() {
  UpdateAutoExtents();
  float3 origin = BoxOrigin();
  return AABB{extentsMin + origin, extentsMax + origin};
}

void ContainerBox::SetExtentsMin(float3 value) {
  extentsMin = value;
  extentFlags |= EXTENTS_MIN_VALID;
}

void ContainerBox::SetExtentsMax(float3 value) {
  extentsMax = value;
  extentFlags |= EXTENTS_MAX_VALID;
}

void RegisterContainerBoxClass() {
  if (ContainerBox::ClassRecord) return;
  RegisterPivotClass();
  auto* type = new ClassType("ContainerBox", &CreateContainerBox, &ContainerBox::ClassRecord);
  ContainerBox::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("SceneTree");

  type->AddProperty("extentsmin", new Vector3fProperty, Getter<&ContainerBox::GetExtentsMin>,
                    Setter<&ContainerBox::SetExtentsMin>);
  type->AddProperty("extentsmax", new Vector3fProperty, Getter<&ContainerBox::GetExtentsMax>,
                    Setter<&ContainerBox::SetExtentsMax>);
  type->AddProperty("extentflags:visual_cull,logical_cull,autoexpand,autoshrink,include_self,force_cull,relative",
                    new BitfieldProperty, Getter<&ContainerBox::GetExtentFlags>, Setter<&ContainerBox::SetExtentFlags>);

  static const NamedConstant kConstants[] = {
      {"EXTENTS_VISUALCULL", EXTENTS_VISUALCULL},   {"EXTENTS_LOGICALCULL", EXTENTS_LOGICALCULL},
      {"EXTENTS_AUTOEXPAND", EXTENTS_AUTOEXPAND},   {"EXTENTS_AUTOSHRINK", EXTENTS_AUTOSHRINK},
      {"EXTENTS_INCLUDESELF", EXTENTS_INCLUDESELF}, {"EXTENTS_FORCECULL", EXTENTS_FORCECULL},
      {"EXTENTS_RELATIVE", EXTENTS_RELATIVE},
  };
  type->AddConstants(kConstants);

  type->AddMethod("SelectPeripheryNodes()", Native<&ContainerBox::SelectPeripheryNodes>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("RefreshExtents", Native<&ContainerBox::RecomputeExtents>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("IsPointInside(float3):bool", Native<&ContainerBox::IsPointInside>, FUNCTION_METHOD);

  Pivot::PosProperty->AddChangeCallback(Pivot::ClassRecord, &OnPivotMoved, 0);
  Pivot::OrientProperty->AddChangeCallback(Pivot::ClassRecord, &OnPivotMoved, 0);
}
