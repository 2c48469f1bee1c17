#pragma once
// What the render target asks of parts built after it, each empty (doing
// nothing) until its part installs it:
// - static batching draws the batches a list collected, highlights the batch
//   of a mesh and compares two nodes' batches for the editor (freeing every
//   batch goes through ReleaseAllBatches of render/device/DeviceObjectHooks.h);
// - debug drawing's textured 2D batch shows the device statistics as text.
// The editor's menus are refreshed through the shell seam
// (scene/ShellServices.h) when the override camera changes.
// Main thread only.
#include "core/Types.h"

class DeviceMesh;
class Node;

struct StaticBatchHooks {
  // Draws the batches of one batch map (after its list).
  void (*drawBatches)(int batchMapIndex) = nullptr;
  // Highlights the batch holding the mesh in the target group (0 primary, 1
  // secondary); a null mesh highlights none.
  void (*highlightBatchOfMesh)(DeviceMesh* mesh, int targetGroup) = nullptr;
  // Logs how the batch states of the two nodes' meshes differ.
  void (*compareBatches)(Node* highlighted, Node* other) = nullptr;
};
void SetStaticBatchHooks(const StaticBatchHooks& hooks);
const StaticBatchHooks& GetStaticBatchHooks();

struct DebugTextBatchHooks {
  // Adds one line of text at pixel (x, y) to the textured 2D debug batch.
  void (*addText)(float x, float y, uint32 colour, const char* text) = nullptr;
  // Draws the batch with the device mesh render flags given, then empties it.
  void (*flush)(uint32 deviceRenderFlags) = nullptr;
};
void SetDebugTextBatchHooks(const DebugTextBatchHooks& hooks);
const DebugTextBatchHooks& GetDebugTextBatchHooks();

