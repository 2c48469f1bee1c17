// State blocks that record the same plain states share one copy of them: applying
// still sets each block's own states, and Capture gives a block back its own copy
// without touching the others.
#include <gtest/gtest.h>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxSharedWords.h"
#include "platform/gfx/GfxStateBlock.h"

using namespace platform;

namespace {

class StateBlockSharingTest : public RecordingDeviceTest {
 protected:
  // Eight states alike, then the cull mode and a world transform of the block's own.
  GfxStateBlock* Record(uint32_t cull, float x) {
    EXPECT_EQ(device->BeginStateBlock(), GfxResult::Ok);
    device->SetRenderState(GfxRenderState::ZEnable, 1);
    device->SetRenderState(GfxRenderState::ZWriteEnable, 1);
    device->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
    device->SetRenderState(GfxRenderState::Lighting, 0);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      device->SetTextureStageState(stage, GfxStageState::ColorOp, GfxTextureOp::Modulate);
      device->SetTextureStageState(stage, GfxStageState::AlphaOp, GfxTextureOp::SelectArg1);
    }
    device->SetRenderState(GfxRenderState::CullMode, cull);
    GfxMatrix world;
    world.m[3][0] = x;
    device->SetTransform(GfxTransformState::World, world);
    GfxStateBlock* block = nullptr;
    EXPECT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
    return block;
  }
  uint32_t Cull() {
    uint32_t value = 0;
    device->GetRenderState(GfxRenderState::CullMode, &value);
    return value;
  }
  float WorldX() {
    GfxMatrix world;
    device->GetTransform(GfxTransformState::World, &world);
    return world.m[3][0];
  }
};

TEST_F(StateBlockSharingTest, AlikeBlocksShareTheirStatesAndStillApplyTheirOwn) {
  const size_t before = LiveWordRuns();
  GfxStateBlock* first = Record(GfxValue(GfxCull::None), 1);
  GfxStateBlock* second = Record(GfxValue(GfxCull::None), 2);
  GfxStateBlock* third = Record(GfxValue(GfxCull::CW), 3);
  // The first two recorded the same states; the third's cull mode differs.
  ASSERT_TRUE(first->Apply() == GfxResult::Ok && second->Apply() == GfxResult::Ok);
  EXPECT_EQ(LiveWordRuns(), before + 2);

  // A state changed since the shared run was applied is set back by the next block
  // of that run.
  device->SetRenderState(GfxRenderState::ZEnable, 0);
  ASSERT_EQ(first->Apply(), GfxResult::Ok);
  uint32_t z = 0;
  device->GetRenderState(GfxRenderState::ZEnable, &z);
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(WorldX(), 1.0f);
  ASSERT_EQ(third->Apply(), GfxResult::Ok);
  EXPECT_EQ(Cull(), GfxValue(GfxCull::CW));
  EXPECT_EQ(WorldX(), 3.0f);

  // Capturing into the second leaves the first's shared states as recorded.
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::CCW);
  ASSERT_EQ(second->Capture(), GfxResult::Ok);
  ASSERT_EQ(first->Apply(), GfxResult::Ok);
  EXPECT_EQ(Cull(), GfxValue(GfxCull::None));
  ASSERT_EQ(second->Apply(), GfxResult::Ok);
  EXPECT_EQ(Cull(), GfxValue(GfxCull::CCW));
  EXPECT_EQ(WorldX(), 3.0f);  // captured from the device, which the third had set

  first->Release();
  second->Release();
  third->Release();
  // The device keeps the run it applied last (the first's), so that no other run can
  // take its place in memory and pass for it.
  EXPECT_EQ(LiveWordRuns(), before + 1);
}

}  // namespace
