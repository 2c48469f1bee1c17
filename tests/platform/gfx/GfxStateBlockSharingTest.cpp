// State blocks that record the same plain states share one copy of them: applying
// still sets each block's own states, and Capture gives a block back its own copy
// without touching the others.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

// A block whose run differs from the run applied last sets only the entries that
// differ from it while the device still holds that run; a state set in between makes
// it set its whole run (every second run holds ZEnable 1, as do the first runs but
// the last). Cases: runs differing in one value, a longer run, a shorter
// one, runs of other states.
TEST_F(StateBlockSharingTest, ABlockAfterAnotherRunEndsWithEveryStateOfItsOwnRun) {
  using States = std::vector<std::pair<GfxRenderState, uint32_t>>;
  auto run = [](uint32_t cull, uint32_t fog, size_t count) {
    States states = {{GfxRenderState::ZEnable, 1},        {GfxRenderState::ZWriteEnable, 1},
                     {GfxRenderState::AlphaBlendEnable, 0}, {GfxRenderState::Lighting, 0},
                     {GfxRenderState::CullMode, cull},     {GfxRenderState::FogEnable, fog},
                     {GfxRenderState::SpecularEnable, 0},  {GfxRenderState::DitherEnable, 1},
                     {GfxRenderState::ZFunc, GfxValue(GfxCompare::LessEqual)},
                     {GfxRenderState::AlphaTestEnable, 1}};
    states.resize(count);
    return states;
  };
  struct Case {
    const char* name;
    States first, second;
  };
  const Case cases[] = {
      {"one value differs", run(1, 0, 10), run(2, 0, 10)},
      {"two values differ", run(1, 0, 10), run(0, 1, 10)},
      {"a longer run", run(1, 0, 8), run(2, 1, 10)},
      {"a shorter run", run(1, 1, 10), run(0, 0, 9)},
      {"other states", States{{GfxRenderState::FillMode, GfxValue(GfxFill::Wireframe)},
                              {GfxRenderState::LastPixel, 0},
                              {GfxRenderState::StencilEnable, 1},
                              {GfxRenderState::StencilRef, 7},
                              {GfxRenderState::StencilMask, 3},
                              {GfxRenderState::StencilWriteMask, 5},
                              {GfxRenderState::RangeFogEnable, 1},
                              {GfxRenderState::BlendOp, GfxValue(GfxBlendOp::Max)}},
       run(2, 1, 10)},
  };
  auto record = [&](const States& states) {
    EXPECT_EQ(device->BeginStateBlock(), GfxResult::Ok);
    for (auto [state, value] : states) device->SetRenderState(state, value);
    GfxStateBlock* block = nullptr;
    EXPECT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
    return block;
  };
  auto expectHeld = [&](const States& states) {
    for (auto [state, value] : states) {
      uint32_t held = ~value;
      device->GetRenderState(state, &held);
      EXPECT_EQ(held, value) << "render state " << uint32_t(state);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxStateBlock* first = record(c.first);
    GfxStateBlock* second = record(c.second);
    ASSERT_EQ(first->Apply(), GfxResult::Ok);
    ASSERT_EQ(second->Apply(), GfxResult::Ok);
    expectHeld(c.second);
    ASSERT_EQ(first->Apply(), GfxResult::Ok);
    expectHeld(c.first);
    // A state both runs hold alike, set directly in between: the device no longer
    // holds the first run, so the second sets it back.
    device->SetRenderState(GfxRenderState::ZEnable, 0);
    ASSERT_EQ(second->Apply(), GfxResult::Ok);
    expectHeld(c.second);
    first->Release();
    second->Release();
  }
}

}  // namespace
