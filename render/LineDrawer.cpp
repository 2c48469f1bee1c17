#include "render/LineDrawer.h"

#include <algorithm>
#include <cstring>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/math/Matrix4.h"
#include "render/DebugDraw.h"

namespace {

// Corners of a box from its minimum m and maximum M, and the edges between
// them, in the order the list takes them.
constexpr bool kCornerTakesMax[8][3] = {{false, false, false}, {true, false, false}, {true, false, true},
                                        {false, false, true},  {false, true, false}, {true, true, false},
                                        {true, true, true},    {false, true, true}};
constexpr int kLineBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

}  // namespace

ClassType* LineDrawer::ClassRecord = nullptr;

LineDrawer::LineDrawer() { SetMatrixMode(MATRIX_KAVEL); }

LineDrawer::~LineDrawer() = default;

ClassType* LineDrawer::GetClass() const { return ClassRecord; }

void LineDrawer::ComputeAABB() {}

void LineDrawer::UpdateRenderState() {}

DeviceMesh* LineDrawer::GetDeviceMesh() { return nullptr; }

bool LineDrawer::IsReady() { return true; }

uint32 LineDrawer::GetLineColour() const {
  // Opacity outside 0-1 would spill out of the alpha byte.
  const float alpha = std::clamp(opacity, 0.0f, 1.0f);
  return (uint32(alpha * 255.0f) << 24) | (color & 0xFFFFFF);
}

int LineDrawer::Render() {
  if (lines.empty()) return 0;
  // The lines are in world coordinates, whatever the last mesh drawn left as
  // the device's world matrix.
  SetWorldTransform(Matrix4());
  const uint32 colour = GetLineColour();
  DebugBatch& batch = *GetDebugLineBatch();
  for (const Line& line : lines) batch.AddLine(line.from, line.to, colour);
  FlushDebugLines();
  return 0;
}

void LineDrawer::AddBoxEdges(RenderObject& box) {
  const AABB& bounds = box.GetOBB();
  const Matrix4& world = *box.GetWorldMatrix();
  float3 corners[8];
  for (int k = 0; k < 8; ++k) {
    const float3 local(kCornerTakesMax[k][0] ? bounds.max.x : bounds.min.x,
                       kCornerTakesMax[k][1] ? bounds.max.y : bounds.min.y,
                       kCornerTakesMax[k][2] ? bounds.max.z : bounds.min.z);
    corners[k] = world.TransformPoint(local);
  }
  for (const auto& edge : kLineBoxEdges) lines.push_back({corners[edge[0]], corners[edge[1]]});
}

void LineDrawer::UseAllLinesInSubtree() {
  lines.clear();
  Node* root = GetParent();
  if (!root) return;
  for (Node* node = root->GetNextInSubtree(root, true); node; node = node->GetNextInSubtree(root, true)) {
    if (!node->IsEnabled()) continue;
    RenderObject* object = AsRenderObject(node);
    if (!object) continue;
    ClassType* type = object->GetClass();
    if (type && std::strcmp(type->GetName(), kMockupBoxClassName) == 0) AddBoxEdges(*object);
  }
}

void LineDrawer::ScriptUseAllLinesInSubtree(Word*) { UseAllLinesInSubtree(); }

void RegisterLineDrawerClass() {
  if (LineDrawer::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType(
      "LineDrawer", [] { return static_cast<Entity*>(new LineDrawer); }, &LineDrawer::ClassRecord);
  LineDrawer::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");
  Property* width = type->AddProperty("linewidth", new IntProperty, Getter<&LineDrawer::GetLineWidth>,
                                      Setter<&LineDrawer::SetLineWidth>);
  width->SetDefault(1);
  type->AddMethod("UseAllLinesInSubtree()", Native<&LineDrawer::ScriptUseAllLinesInSubtree>,
                  FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK);
}
