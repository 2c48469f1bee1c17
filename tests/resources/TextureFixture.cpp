#include "TextureFixture.h"

#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "resources/ImageFile.h"
#include "resources/Texture.h"
#include "resources/TextureDevice.h"

void TextureFixture::SetUp() {
  ResourceFixture::SetUp();
  ResetDeviceObjectHooks();
  device = std::make_unique<DirectX9Device>();
  device->SetGfxSystemMaker([this] { return std::unique_ptr<platform::GfxSystem>(std::move(pendingSystem)); });
  ASSERT_TRUE(device->Init(6, nullptr, 640, 480));
  InstallDeviceTextureHooks();
  replaced.clear();
  DeviceTextureServices services = GetDeviceTextureServices();
  services.refreshUsers = [](DeviceTexture* oldTexture, DeviceTexture* newTexture) {
    replaced.emplace_back(oldTexture, newTexture);
  };
  SetDeviceTextureServices(services);
  RegisterTextureClass();
}

void TextureFixture::TearDown() {
  ResourceFixture::TearDown();
  SetTextureDevice(nullptr);
  device.reset();
  ResetDeviceObjectHooks();
}

void TextureFixture::WriteImage(const std::string& path, int width, int height, const std::vector<uint32>& pixels) {
  struct Source {
    int width;
    const std::vector<uint32>* pixels;
    static uint32 At(int x, int y, void* user) {
      auto* source = static_cast<Source*>(user);
      return (*source->pixels)[size_t(y) * size_t(source->width) + size_t(x)];
    }
  } source{width, &pixels};
  ASSERT_TRUE(SaveImageFile(temp.Path(path).c_str(), width, height, &source, &Source::At)) << path;
}

std::vector<uint32> TextureFixture::Pixels(DeviceTexture* texture, int x, int y, int width, int height) {
  std::vector<uint32> pixels;
  EXPECT_TRUE(texture && texture->Lock(TEXTURE_LOCK_READ, 0));
  if (!texture) return pixels;
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column) pixels.push_back(texture->GetPixel(column, row));
  texture->Lock(TEXTURE_UNLOCKED, 0);
  return pixels;
}

std::vector<uint32> TextureFixture::Checker() {
  std::vector<uint32> pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels.push_back((x / 2 + y / 2) % 2 ? 0xFFFF00FF : 0xFFFFFF00);
  return pixels;
}
