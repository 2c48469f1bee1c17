#pragma once
// The render device: the one interface every draw, device object, transform, fog,
// light, viewport, frame and lost-device recovery goes through. One instance lives
// for the whole run; it registers itself as the current device when constructed
// (GetRenderDevice) and clears that pointer when destroyed. Device objects are made
// only by its factory operations and reach the 3D device through the current device.
//
// The operations are listed in slot order; callers rely on the order only through
// the names. Slots 2, 5, 6 and 37 answer constants and are named after them.
// Main thread only.
#include <cstdint>

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "platform/gfx/GfxTypes.h"
#include "render/device/LightRecord.h"
#include "render/device/RenderStatistics.h"

class DeviceTexture;
class DeviceShader;
class DeviceVertexBuffer;
class DeviceIndexBuffer;
class DeviceMesh;

// Init flags (kept by Init, tested by HasInitFlag).
enum RenderInitFlag : uint32_t {
  INIT_FULLSCREEN = 0x1,
  INIT_DEPTH = 0x2,
  INIT_STENCIL = 0x4,             // with INIT_DEPTH
  INIT_TWO_BACK_BUFFERS = 0x8,    // full screen only
  INIT_POW2_DEPTH = 0x20,         // depth surface sized to powers of two; makes RESULT and TEMP
  INIT_LOCKABLE_BACKBUFFER = 0x40,
  INIT_VSYNC = 0x80,              // windowed only
  INIT_ALPHA_BACKBUFFER = 0x100,  // windowed only
  INIT_FPU_PRESERVE = 0x200,
  INIT_FLOAT_TARGETS = 0x400,     // makes RESULT and TEMP with format code 16
};

// Device states answered by GetDeviceState.
enum RenderDeviceState : int { DEVICE_NOT_INITIALISED = 0, DEVICE_READY = 1, DEVICE_LOST = 2 };

// Clear flags.
enum RenderClearFlag : uint32_t { CLEAR_TARGET = 0x1, CLEAR_DEPTH = 0x2, CLEAR_STENCIL = 0x4 };

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;                                                      // 0
  // `window` is the platform window's opaque handle; null runs headless.
  virtual bool Init(uint32_t flags, void* window, int width, int height) = 0;             // 1
  virtual bool ReturnTrue() = 0;                                                          // 2
  virtual const char* GetName() = 0;                                                      // 3
  virtual const char* GetLastError() = 0;                                                 // 4
  virtual int ReturnZero() = 0;                                                           // 5
  virtual int Return2048() = 0;                                                           // 6
  virtual int GetDeviceState() = 0;                                                       // 7
  virtual uint32_t HasInitFlag(uint32_t mask) = 0;                                        // 8
  virtual bool ResetDevice() = 0;                                                         // 9
  // Every mesh layer below its mesh's layer count showing oldTexture shows newTexture
  // (they may be the same: the layer's kind is taken anew).
  virtual void RefreshTextureUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture) = 0;  // 10
  virtual void SetViewport(int x, int y, int width, int height) = 0;                     // 11
  virtual int2 GetViewportPos() = 0;                                                      // 12
  virtual int2 GetViewportSize() = 0;                                                     // 13
  virtual bool BeginScene() = 0;                                                          // 14
  virtual bool EndScene() = 0;                                                            // 15
  virtual void SetPresentRect(int x, int y, int width, int height) = 0;                  // 16
  virtual platform::GfxResult Present() = 0;                                              // 17
  virtual uint32_t GetFrameNumber() = 0;                                                  // 18
  virtual bool Clear(uint32_t flags, uint32_t colour) = 0;                                // 19
  virtual void SetRenderTarget(DeviceTexture* texture, bool backBuffer) = 0;              // 20
  virtual DeviceTexture* CaptureBackBuffer() = 0;                                         // 21
  virtual void CopyBackBuffer(DeviceTexture* texture) = 0;                                // 22
  virtual DeviceTexture* GetResultTarget() = 0;                                           // 23
  virtual DeviceTexture* GetTempTarget() = 0;                                             // 24
  virtual void SetGlobalShader(DeviceShader* shader) = 0;                                 // 25
  virtual void SetGlobalVector(float x, float y, float z, float w) = 0;                   // 26
  virtual void SetGlobalInt(int value) = 0;                                               // 27
  virtual DeviceShader* GetGlobalShader() = 0;                                            // 28
  virtual float4 GetGlobalVector() = 0;                                                   // 29
  virtual int GetGlobalInt() = 0;                                                         // 30
  virtual DeviceTexture* CreateTexture() = 0;                                             // 31
  virtual DeviceShader* CreateShader() = 0;                                               // 32
  virtual DeviceVertexBuffer* CreateVertexBuffer() = 0;                                   // 33
  virtual DeviceIndexBuffer* CreateIndexBuffer() = 0;                                     // 34
  virtual DeviceMesh* CreateMesh() = 0;                                                   // 35
  virtual bool SetTexture(DeviceTexture* texture, uint32_t stage) = 0;                    // 36
  virtual bool ReturnTrueAgain() = 0;                                                     // 37
  virtual int GetDisplayFormat() = 0;                                                     // 38
  virtual int GetBackBufferFormat() = 0;                                                  // 39
  virtual int GetDepthBits() = 0;                                                         // 40
  virtual int GetStencilBits() = 0;                                                       // 41
  virtual uint32_t GetAvailableTextureMem() = 0;                                          // 42
  virtual bool SupportsVertexShader(int major, int minor) = 0;                            // 43
  virtual bool SupportsPixelShader(int major, int minor) = 0;                             // 44
  virtual bool SupportsCubeMaps() = 0;                                                    // 45
  virtual void SetFogEnable(bool on) = 0;                                                 // 46
  virtual bool GetFogEnable() = 0;                                                        // 47
  virtual void SetLinearFog(uint32_t colour, float start, float end) = 0;                 // 48
  virtual void SetExpFog(uint32_t colour, float density) = 0;                             // 49
  virtual void SetExp2Fog(uint32_t colour, float density) = 0;                            // 50
  virtual void EnableLight(int index, bool on) = 0;                                       // 51
  virtual void SetLighting(bool on) = 0;                                                  // 52
  virtual void SetLight(int index, const LightRecord& light) = 0;                         // 53
  virtual void GetLight(int index, LightRecord* out) = 0;                                 // 54
  virtual uint32_t GetMaxActiveLights() = 0;                                              // 55
  virtual bool SetWorldMatrix(const Matrix4& matrix) = 0;                                 // 56
  virtual Matrix4 GetWorldMatrix() = 0;                                                   // 57
  virtual void SetCameraMatrix(const Matrix4& matrix) = 0;                                // 58
  virtual Matrix4 GetCameraMatrix() = 0;                                                  // 59
  virtual Matrix4 GetViewMatrix() = 0;                                                    // 60
  // fov: horizontal field of view in degrees.
  virtual void SetPerspective(float fov, float aspectScale, float nearZ, float farZ) = 0;  // 61
  virtual void SetProjection(const Matrix4& matrix) = 0;                                  // 62
  virtual Matrix4 GetProjection() = 0;                                                    // 63
  virtual Matrix4 GetViewProjection() = 0;                                                // 64
  virtual Matrix4 GetCameraRotation() = 0;                                                // 65
  virtual void SetTemporaryViewProjection(const Matrix4& view, const Matrix4& projection) = 0;  // 66
  virtual void RestoreViewProjection() = 0;                                               // 67
  virtual void SetDepthBias(int level) = 0;                                               // 68
  virtual int GetDepthBias() = 0;                                                         // 69
  virtual RenderStatistics* GetStatistics() = 0;                                          // 70
};

// Makes the one render device; null when memory runs out.
RenderDevice* CreateRenderDevice();

// The current device (the one alive), or null.
RenderDevice* GetRenderDevice();
