// The back-to-front depth sort of the render lists 6 and 16.
//
// Each node gets a signed 64-bit key: its depth times 10000 (truncated) in the
// upper half, one less with sortingbias, its object id in the lower half, so
// that one comparison orders by depth and then by id. Keys fall into three
// groups: 0, the nodes behind the sorting plane (all nodes when there is
// none); 1, the sorting-plane nodes in list order; 2, the nodes on the
// camera's side of the plane. Groups 0 and 2 are sorted by descending key and
// the list is rewritten group by group: the farthest node is drawn first.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/Camera.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"

namespace {

struct SortKey {
  int64_t key;
  unsigned entry;  // index in the list before sorting
};

// Reused by every sort.
std::vector<SortKey> g_groups[3];
std::vector<RenderObject*> g_resolved;
std::vector<unsigned> g_order;

constexpr float kDepthScale = 10000.0f;
// The largest depth whose key, biased too, still fits the upper 32 bits.
constexpr float kMaxSortDepth = 214748.0f;

bool FartherFirst(const SortKey& a, const SortKey& b) {
  // Keys only tie for nodes without an id: then list order.
  return a.key > b.key || (a.key == b.key && a.entry < b.entry);
}

}  // namespace

int64_t RenderSortKey(float depth, bool bias, ObjectId id) {
  // Farther than the key can say is as far as it can say; a NaN depth (a
  // broken position) sorts as 0.
  if (std::isnan(depth)) depth = 0.0f;
  depth = std::clamp(depth, -kMaxSortDepth, kMaxSortDepth);
  int64_t upper = static_cast<int32_t>(depth * kDepthScale);
  if (bias) --upper;
  return upper * (int64_t{1} << 32) + int64_t{id};
}

void RenderTarget::SortByDepth(int listIndex) {
  auto* camera = dynamic_cast<Camera*>(CurrentCamera);
  if (!camera) return;
  RenderList& list = lists_[listIndex];
  for (auto& group : g_groups) group.clear();
  g_resolved.clear();

  float3 forward = camera->GetWorldZAxis();
  float3 cameraPos = camera->GetWorldPos();
  float cameraDepth = forward.Dot(cameraPos);

  bool hasPlane = false;
  float3 planePoint;
  float3 planeNormal;
  for (size_t i = 0; i < list.Size(); ++i) {
    RenderObject* object = list.Resolve(i);
    g_resolved.push_back(object);
    if (!object || !(object->GetRenderFlags() & RENDER_SORTINGPLANE)) continue;
    // The last plane node defines the plane.
    hasPlane = true;
    planePoint = object->GetWorldPos();
    planeNormal = object->GetWorldAxis(1);
    g_groups[1].push_back(SortKey{int64_t{object->GetId()}, unsigned(i)});
  }
  if (hasPlane && planeNormal.Dot(cameraPos - planePoint) < 0.0f) planeNormal = planeNormal * -1.0f;

  bool simple = (GetRtFlags() & RENDERTARGET_SIMPLE_SORT) != 0;
  for (size_t i = 0; i < g_resolved.size(); ++i) {
    RenderObject* object = g_resolved[i];
    if (!object) continue;
    uint32 flags = object->GetRenderFlags();
    if (flags & RENDER_SORTINGPLANE) continue;
    float3 position = object->GetWorldPos();
    float depth = simple ? position.z : forward.Dot(position) - cameraDepth;
    int group = hasPlane && planeNormal.Dot(position - planePoint) > 0.0f ? 2 : 0;
    g_groups[group].push_back(
        SortKey{RenderSortKey(depth, (flags & RENDER_SORTINGBIAS) != 0, object->GetId()), unsigned(i)});
  }
  std::sort(g_groups[0].begin(), g_groups[0].end(), FartherFirst);
  std::sort(g_groups[2].begin(), g_groups[2].end(), FartherFirst);

  g_order.clear();
  for (const auto& group : g_groups)
    for (const SortKey& key : group) g_order.push_back(key.entry);
  list.Reorder(g_order);
}
