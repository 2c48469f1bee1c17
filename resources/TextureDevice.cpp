/*
 * Supplies the null device's answers and the global slot that holds the installed device. The slot
 * starts at a static null device, and SetTextureDevice puts that device back whenever it is given
 * null. GetTextureDevice can therefore dereference without a check.
 */
#include "resources/TextureDevice.h"

namespace {

TextureDevice g_nullTextureDevice;
TextureDevice* g_textureDevice = &g_nullTextureDevice;

}  // namespace

// Returning "" already at index 0 makes the null device's extension list empty.
const char* TextureDevice::GetNativeTextureExtension(int) { return ""; }
// A maximum of 0 makes InitTexture refuse every size before CreateTexture is reached.
int TextureDevice::GetMaxTextureSide() { return 0; }

DeviceTexture* TextureDevice::DecodeTexture(const char*, int, int, uint32, std::string& error) {
  error = "No render device";
  return nullptr;
}

bool TextureDevice::SaveTextureToFile(const char*, DeviceTexture*, int, int, int, int) { return false; }
DeviceTexture* TextureDevice::CreateTexture(int, int, int, int, uint32) { return nullptr; }
void TextureDevice::DeleteTexture(DeviceTexture*) {}
bool TextureDevice::Lock(DeviceTexture*, int) { return false; }
uint32 TextureDevice::GetPixel(DeviceTexture*, int, int) { return 0; }
void TextureDevice::SetPixel(DeviceTexture*, int, int, uint32) {}
int2 TextureDevice::GetSize(DeviceTexture*) { return int2(0, 0); }
int2 TextureDevice::GetAllocatedSize(DeviceTexture*) { return int2(0, 0); }
int TextureDevice::GetFormat(DeviceTexture*) { return 0; }
int TextureDevice::GetMode(DeviceTexture*) { return 0; }
uint32 TextureDevice::GetUsage(DeviceTexture*) { return 0; }
uint32 TextureDevice::GetMemorySize(DeviceTexture*) { return 0; }
void TextureDevice::DrawQuad(DeviceTexture*, float2, float2, float2, float2) {}
void TextureDevice::SetRenderTarget(DeviceTexture*) {}
void TextureDevice::ReplaceTexture(DeviceTexture*, DeviceTexture*) {}

TextureDevice& GetTextureDevice() { return *g_textureDevice; }

// Only the pointer is stored; the caller keeps ownership of the device.
void SetTextureDevice(TextureDevice* device) { g_textureDevice = device ? device : &g_nullTextureDevice; }
