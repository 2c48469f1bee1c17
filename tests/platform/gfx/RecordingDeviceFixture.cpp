#include "RecordingDeviceFixture.h"

#include <cstring>

using namespace platform;

bool GfxMessageCatcher::Caught(const std::string& part) const {
  for (const std::string& message : Messages())
    if (message.find(part) != std::string::npos) return true;
  return false;
}

GfxPresentParameters RecordingDeviceTest::WindowedParameters() {
  GfxPresentParameters parameters;
  parameters.backBufferWidth = 640;
  parameters.backBufferHeight = 480;
  parameters.backBufferFormat = GfxFormat::X8R8G8B8;
  parameters.swapEffect = GfxSwapEffect::Copy;
  parameters.windowed = true;
  parameters.enableAutoDepthStencil = true;
  parameters.autoDepthStencilFormat = GfxFormat::D24S8;
  return parameters;
}

std::unique_ptr<RecordingDevice> RecordingDeviceTest::MakeDevice(GfxPresentParameters parameters,
                                                                 GfxPresentParameters* obtained) {
  GfxDevice* made = nullptr;
  GfxResult result = system.CreateDevice(GfxDeviceType::Hardware, nullptr, GfxCreateHardwareVertexProcessing,
                                         &parameters, &made);
  EXPECT_EQ(result, GfxResult::Ok);
  if (obtained) *obtained = parameters;
  return std::unique_ptr<RecordingDevice>(static_cast<RecordingDevice*>(made));
}

void RecordingDeviceTest::SetUp() {
  device = MakeDevice(WindowedParameters());
  ASSERT_NE(device, nullptr);
}

void RecordingDeviceTest::TearDown() { device.reset(); }

GfxTexture* RecordingDeviceTest::MakeFilledTexture(uint32_t width, uint32_t height) {
  GfxTexture* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(width, height, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::Ok);
  GfxLockedRect locked;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t texel = 0xFF000000u + y * width + x;
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
    }
  EXPECT_EQ(texture->UnlockRect(0), GfxResult::Ok);
  return texture;
}

GfxVertexBuffer* RecordingDeviceTest::BindVertices(uint32_t count) {
  uint32_t fvf = GfxFvfXyz | GfxFvfDiffuse;
  GfxVertexBuffer* buffer = nullptr;
  EXPECT_EQ(device->CreateVertexBuffer(count * 16, GfxUsageWriteOnly, fvf, GfxPool::Managed, &buffer), GfxResult::Ok);
  device->SetStreamSource(0, buffer, 0, 16);
  device->SetFVF(fvf);
  return buffer;
}

GfxIndexBuffer* RecordingDeviceTest::BindIndices(const std::vector<uint16_t>& indices) {
  GfxIndexBuffer* buffer = nullptr;
  uint32_t bytes = static_cast<uint32_t>(indices.size() * 2);
  EXPECT_EQ(device->CreateIndexBuffer(bytes, 0, GfxFormat::Index16, GfxPool::Managed, &buffer), GfxResult::Ok);
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::Ok);
  std::memcpy(data, indices.data(), bytes);
  EXPECT_EQ(buffer->Unlock(), GfxResult::Ok);
  device->SetIndices(buffer);
  return buffer;
}
