#pragma once
// Per-frame counters of the render device, zeroed by every BeginScene. The device
// layer counts state blocks applied, meshes and primitives drawn, shaded meshes,
// declaration and submesh updates; static batching counts the batch counters;
// nobody counts the first one. RenderStatisticsLabels gives the texts a render
// target shows them under, in the same order.
#include <cstdint>

struct RenderStatistics {
  int32_t numStateBlocksCreated = 0;
  int32_t numStateBlocksApplied = 0;
  int32_t numModelsRendered = 0;
  int32_t numPrimitivesRendered = 0;
  int32_t numShadedModelsRendered = 0;
  int32_t numStaticBatchesRendered = 0;
  int32_t numDynamicBatchesRendered = 0;
  int32_t numModelsInHighlightedBatch = 0;
  int32_t numDeclarationUpdates = 0;
  int32_t numSubmeshUpdates = 0;
};

constexpr int RenderStatisticsCount = 10;
static_assert(sizeof(RenderStatistics) == RenderStatisticsCount * sizeof(int32_t));

extern const char* const RenderStatisticsLabels[RenderStatisticsCount];
// Counter i of the block, in label order.
int32_t GetRenderStatistic(const RenderStatistics& statistics, int index);
