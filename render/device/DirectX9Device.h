#pragma once
// The render device on the platform's 3D device layer (platform::GfxSystem and
// GfxDevice, shaped after Direct3D 9). It keeps its own copy of everything it sets
// (matrices, viewport, fog and light records, statistics), so getters never ask the
// platform device, except GetFogEnable.
//
// Lifetime: constructed, it is the current device; Init makes the platform system
// (the backend SelectGfxBackend chose) and device; the destructor frees static
// batches, RESULT and TEMP and the platform objects of device objects that outlive
// it while the platform device still exists, then the device and system.
//
// A lost device is not an error: Present records it (state 2) and the main loop
// calls ResetDevice each frame until it succeeds. Operating functions are split by
// concern: _frame (frame, targets, reset), _transforms (matrices, depth bias, fog,
// lights).
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/RenderDevice.h"

class DirectX9Device : public RenderDevice {
 public:
  DirectX9Device();
  ~DirectX9Device() override;
  DirectX9Device(const DirectX9Device&) = delete;
  DirectX9Device& operator=(const DirectX9Device&) = delete;

  // Makes the platform system at the first Init; platform::CreateGfxSystem unless
  // replaced (tests hand in a system they keep controlling).
  using GfxSystemMaker = std::function<std::unique_ptr<platform::GfxSystem>()>;
  void SetGfxSystemMaker(GfxSystemMaker maker) { systemMaker_ = std::move(maker); }
  platform::GfxSystem* GetGfxSystem() const { return system_.get(); }
  platform::GfxFormat GetDisplayGfxFormat() const { return displayFormat_; }
  platform::GfxDevice* GetGfxDevice() const { return device_; }

  bool Init(uint32_t flags, void* window, int width, int height) override;
  bool ReturnTrue() override { return true; }
  const char* GetName() override { return "DirectX9"; }
  const char* GetLastError() override { return lastError_.c_str(); }
  int ReturnZero() override { return 0; }
  int Return2048() override { return 2048; }
  int GetDeviceState() override { return state_; }
  uint32_t HasInitFlag(uint32_t mask) override { return flags_ & mask; }
  bool ResetDevice() override;
  void RefreshTextureUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture) override;
  void SetViewport(int x, int y, int width, int height) override;
  int2 GetViewportPos() override { return {viewportX_, viewportY_}; }
  int2 GetViewportSize() override { return {viewportWidth_, viewportHeight_}; }
  bool BeginScene() override;
  bool EndScene() override;
  void SetPresentRect(int x, int y, int width, int height) override;
  platform::GfxResult Present() override;
  uint32_t GetFrameNumber() override { return frameNumber_; }
  bool Clear(uint32_t flags, uint32_t colour) override;
  void SetRenderTarget(DeviceTexture* texture, bool backBuffer) override;
  DeviceTexture* CaptureBackBuffer() override;
  void CopyBackBuffer(DeviceTexture* texture) override;
  DeviceTexture* GetResultTarget() override { return resultTarget_; }
  DeviceTexture* GetTempTarget() override { return tempTarget_; }
  void SetGlobalShader(DeviceShader* shader) override;
  void SetGlobalVector(float x, float y, float z, float w) override;
  void SetGlobalInt(int value) override;
  DeviceShader* GetGlobalShader() override { return globalShader_; }
  float4 GetGlobalVector() override { return globalVector_; }
  int GetGlobalInt() override { return globalInt_; }
  DeviceTexture* CreateTexture() override;
  DeviceShader* CreateShader() override;
  DeviceVertexBuffer* CreateVertexBuffer() override;
  DeviceIndexBuffer* CreateIndexBuffer() override;
  DeviceMesh* CreateMesh() override;
  bool SetTexture(DeviceTexture* texture, uint32_t stage) override;
  bool ReturnTrueAgain() override { return true; }
  int GetDisplayFormat() override;
  int GetBackBufferFormat() override;
  int GetDepthBits() override { return depthBits_; }
  int GetStencilBits() override { return stencilBits_; }
  uint32_t GetAvailableTextureMem() override;
  bool SupportsVertexShader(int major, int minor) override;
  bool SupportsPixelShader(int major, int minor) override;
  bool SupportsCubeMaps() override { return caps_.cubeMaps; }

  void SetFogEnable(bool on) override;
  bool GetFogEnable() override;
  void SetLinearFog(uint32_t colour, float start, float end) override;
  void SetExpFog(uint32_t colour, float density) override;
  void SetExp2Fog(uint32_t colour, float density) override;
  void EnableLight(int index, bool on) override;
  void SetLighting(bool on) override;
  void SetLight(int index, const LightRecord& light) override;
  void GetLight(int index, LightRecord* out) override;
  uint32_t GetMaxActiveLights() override { return caps_.maxActiveLights; }
  bool SetWorldMatrix(const Matrix4& matrix) override;
  Matrix4 GetWorldMatrix() override { return world_; }
  void SetCameraMatrix(const Matrix4& matrix) override;
  Matrix4 GetCameraMatrix() override { return camera_; }
  Matrix4 GetViewMatrix() override { return view_; }
  void SetPerspective(float fov, float aspectScale, float nearZ, float farZ) override;
  void SetProjection(const Matrix4& matrix) override;
  Matrix4 GetProjection() override { return projection_; }
  Matrix4 GetViewProjection() override { return viewProjection_; }
  Matrix4 GetCameraRotation() override { return cameraRotation_; }
  void SetTemporaryViewProjection(const Matrix4& view, const Matrix4& projection) override;
  void RestoreViewProjection() override;
  void SetDepthBias(int level) override;
  int GetDepthBias() override;
  RenderStatistics* GetStatistics() override { return &statistics_; }

  // Matrix-apply bits: while set, setting that matrix also passes it to the device.
  enum MatrixApplyBit : uint8_t { APPLY_WORLD = 1, APPLY_VIEW = 2, APPLY_PROJECTION = 4 };
  uint8_t GetMatrixApplyFlags() const { return matrixApply_; }
  int GetAmbientIndex() const { return ambientIndex_; }
  const platform::GfxMaterial& GetDefaultMaterial() const { return defaultMaterial_; }

 private:
  bool Fail(std::string text);
  platform::GfxPresentParameters BuildPresentParameters(int width, int height) const;
  uint32_t BehaviourFlags() const;
  void MakeTargets(int width, int height);
  void DeleteTargets();
  void MakeDepthStencilSurface();
  void ReleaseDepthStencilSurface();
  void ReadDepthStencilBits();
  void SetDefaultStates();
  void PassTransform(platform::GfxTransformState state, const Matrix4& matrix);
  void UpdateViewProjection() { viewProjection_ = view_ * projection_; }
  void SwitchTarget(platform::GfxSurface* surface);

  GfxSystemMaker systemMaker_;
  platform::GfxMessageHook previousMessageHook_ = nullptr;
  std::unique_ptr<platform::GfxSystem> system_;
  platform::GfxDevice* device_ = nullptr;
  platform::GfxCaps caps_;
  std::string lastError_;
  void* window_ = nullptr;
  platform::GfxFormat displayFormat_ = platform::GfxFormat::Unknown;
  platform::GfxFormat backBufferFormat_ = platform::GfxFormat::Unknown;
  uint32_t flags_ = 0;
  int state_ = DEVICE_NOT_INITIALISED;
  uint32_t backBufferCount_ = 0;

  Matrix4 world_, camera_, view_, projection_, viewProjection_, cameraRotation_;
  float depthTerm_ = 0;
  int viewportX_ = 0, viewportY_ = 0, viewportWidth_ = 0, viewportHeight_ = 0;
  int presentX_ = 0, presentY_ = 0, presentWidth_ = 0, presentHeight_ = 0;
  int ambientIndex_ = -1;
  int depthBits_ = 0, stencilBits_ = 0;
  uint32_t alphaBlending_ = 0;
  platform::GfxMaterial defaultMaterial_;
  uint32_t frameNumber_ = 0;
  LightRecord lights_[8];
  DeviceTexture* resultTarget_ = nullptr;
  DeviceTexture* tempTarget_ = nullptr;
  DeviceShader* globalShader_ = nullptr;
  float4 globalVector_{0, 0, 0, 0};
  int globalInt_ = 0;
  uint8_t matrixApply_ = APPLY_WORLD | APPLY_VIEW | APPLY_PROJECTION;
  RenderStatistics statistics_;
};

// The platform device of the current render device; null without one or before Init.
platform::GfxDevice* GetCurrentGfxDevice();
