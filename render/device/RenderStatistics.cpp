#include "render/device/RenderStatistics.h"

const char* const RenderStatisticsLabels[RenderStatisticsCount] = {
    "iNumStateBlocksCreated",    "iNumStateBlocksApplied",     "iNumModelsRendered",
    "iNumPrimitivesRendered",    "iNumShadedModelsRendered",   "iNumStaticBatchesRendered",
    "iNumDynamicBatchesRendered", "iNumModelsInHighlightedBatch", "iNumDeclarationUpdates",
    "iNumSubmeshUpdates"};

int32_t GetRenderStatistic(const RenderStatistics& statistics, int index) {
  const int32_t counters[RenderStatisticsCount] = {
      statistics.numStateBlocksCreated,    statistics.numStateBlocksApplied,
      statistics.numModelsRendered,        statistics.numPrimitivesRendered,
      statistics.numShadedModelsRendered,  statistics.numStaticBatchesRendered,
      statistics.numDynamicBatchesRendered, statistics.numModelsInHighlightedBatch,
      statistics.numDeclarationUpdates,    statistics.numSubmeshUpdates};
  return index >= 0 && index < RenderStatisticsCount ? counters[index] : 0;
}
