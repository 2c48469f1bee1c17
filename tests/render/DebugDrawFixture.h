#pragma once
// Fixture of the debug-drawing tests on the recording backend: the font
// fixture's device and file system with every device-object kind installed,
// the five global batches created and the default font made. TearDown releases
// both as shutdown does.
#include <string>
#include <vector>

#include "FontFixture.h"
#include "render/DebugBatch.h"

class DebugDrawTest : public FontTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool BeginScene() { return device->BeginScene(); }
  void EndScene() { device->EndScene(); }
  // The DrawIndexedPrimitive lines of the call log since mark.
  std::vector<std::string> DrawsSince(size_t mark) const;
  // Vertex i's position as the batch holds it.
  static float3 Position(DebugBatch& batch, int i);
  // Index i of the batch.
  static uint32_t Index(DebugBatch& batch, int i);
};
