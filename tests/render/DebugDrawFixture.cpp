#include "DebugDrawFixture.h"

#include "render/DebugDraw.h"
#include "render/DefaultFont.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceVertexBuffer.h"

void DebugDrawTest::SetUp() {
  FontTest::SetUp();
  InstallDeviceObjectKinds();
  ASSERT_TRUE(InitDebugDraw());
  CreateDefaultFont();
  ASSERT_NE(GetDefaultFont(), nullptr);
}

void DebugDrawTest::TearDown() {
  ReleaseDebugDrawResources();
  ReleaseDebugDraw();
  FontTest::TearDown();
}

std::vector<std::string> DebugDrawTest::DrawsSince(size_t mark) const {
  std::vector<std::string> draws;
  for (const std::string& line : LinesSince(mark))
    if (line.rfind("DrawIndexedPrimitive(", 0) == 0) draws.push_back(line);
  return draws;
}

float3 DebugDrawTest::Position(DebugBatch& batch, int i) { return batch.GetVertexBuffer()->GetPosition(i); }

uint32_t DebugDrawTest::Index(DebugBatch& batch, int i) { return batch.GetIndexBuffer()->IndexAt(i); }
