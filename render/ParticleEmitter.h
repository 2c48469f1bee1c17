#pragma once
// ParticleEmitter (category "Gfx"): spawns textured particles at a fixed
// interval inside a box around its own position, moves them with a start
// velocity, gravity along y and friction, grows, spins, fades and recolours
// them, and frees them when their life or size runs out. Every frame it is
// drawn it rebuilds one dynamic vertex buffer from the live particles: one quad
// per particle (camera-facing, tumbling or stretched along the velocity) or
// one ribbon strip, in world space or in screen pixels.
//
// Records live in one preallocated array; spawning and dying only move record
// indices between the free stack and the active list. Each particle is made
// from a 32-bit seed with a generator of its own (the project's sequence), so a
// record can be rebuilt after a property change (Resimulate) and the scripts'
// random numbers never depend on the particles. Seeds come from a per-emitter
// counter mixed with the object id, so runs repeat.
//
// Input pins "start", "stop", "clear"; output "done" (the witness) fires once
// when the emitting time runs out. Main thread only.
#include <array>
#include <vector>

#include "core/ObjectRef.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"
#include "scene/Witnesses.h"

class DeviceIndexBuffer;
class DeviceVertexBuffer;
class Texture;
struct Signal;

enum : uint32 {
  EMIT_ACTIVE = 0x1,
  EMIT_RELATIVESPEED = 0x2,
  EMIT_DEPTHSORT = 0x4,
  EMIT_BILLBOARD = 0x8,
  EMIT_RANDOMROTSTART = 0x10,
  EMIT_TRAIL = 0x20,
  EMIT_FADEIN = 0x40,
  EMIT_FADEOUT = 0x80,
  EMIT_COLORBLENDTIME = 0x100,
  EMIT_COLORBLENDPOS = 0x200,
  EMIT_ROTFROMSPEED = 0x400,
  EMIT_RELATIVE = 0x800,
  EMIT_PERPARTICLEBLUR = 0x1000,
  EMIT_INVERSEROTDIR = 0x2000,
  EMIT_INTERPOLATEPOS = 0x4000,
  EMIT_TWINKLE = 0x8000,
  EMIT_RIBBON = 0x10000,
  EMIT_RIBBON_TILE = 0x20000,
};

inline constexpr int kMaxParticleCapacity = 4096;
// VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_UV1, and the screen form.
inline constexpr uint32 kParticleVertexFormat = 0x2D;
inline constexpr uint32 kParticleScreenVertexFormat = 0x2A;

// Twelve 32-bit words.
struct Particle {
  float3 position;
  float3 velocity;
  float size;
  float rotation;
  float lifetime;
  float remaining;
  float depth;
  uint32 seed;
};
static_assert(sizeof(Particle) == 48);

// The C runtime's sequence on a state of its own.
class ParticleRandom {
 public:
  explicit ParticleRandom(uint32 seed) : state_(seed) {}
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7FFF);
  }
  float Range(float min, float max) { return min + (max - min) * float(Next()) / 32767.0f; }
  float Scaled(float max) { return float(Next()) * max / 32767.0f; }

 private:
  uint32 state_;
};

class ParticleEmitter : public RenderObject {
 public:
  static ClassType* ClassRecord;

  ParticleEmitter();
  ~ParticleEmitter() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  void UpdateVersion(int versionStep) override;
  ResourceRef* GetMainResource() override;
  void Update(float timeStep, int mode) override;

  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 3; }
  const char* GetInputName(int pin) override;
  int GetNumOutputs() override { return 1; }
  const char* GetOutputName(int pin) override;
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses_, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses_, pin, target); }

  bool IsOpaque() override;
  void ComputeOBB() override {}
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return mesh_; }

  // --- the store ---
  void SetMaxParticles(int n);
  int GetMaxParticles() const { return capacity_; }
  void Clear();
  // False when no record is free.
  bool SpawnParticle(float timeOffset);
  void InitParticle(Particle& p, uint32 seed);
  // False when the particle died.
  bool StepParticle(Particle& p, float dt);
  // Rebuilds every live particle from its seed and steps it to its age.
  void Resimulate();
  // Resimulate only in the engine phase of interactive property edits.
  void ResimulateIfEditing();

  int GetActiveCount() const { return activeCount_; }
  int GetFreeCount() const { return freeCount_; }
  const Particle& GetParticle(int record) const { return particles_[size_t(record)]; }
  Particle& GetParticle(int record) { return particles_[size_t(record)]; }
  int GetActiveIndex(int i) const { return int(activeList_[size_t(i)]); }
  float GetEmitTimeLeft() const { return emitTimeLeft_; }
  float GetSpawnTimer() const { return spawnTimer_; }
  float3 GetEmitterVelocity() const { return emitterVelocity_; }

  // --- drawing helpers (public for tests) ---
  // The vertex colour of a particle; twinkle only when asked.
  uint32 ParticleColour(const Particle& p, bool twinkle);
  // Half the quad's height for a unit width: 0.5 * height / width.
  float QuadHalfHeight() const;
  void DepthSort(const float3& camDir, const float3& camPos);
  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

  // --- properties ---
  Texture* GetTexture() const { return texture_; }
  const char* GetTextureName() const;
  void SetTextureName(const char* name);
  // Takes a reference of its own (null: no texture).
  void SetTextureObj(Texture* texture);
  float3 GetEmitterSize() const { return emittersize_; }
  void SetEmitterSize(float3 v) { emittersize_ = v; ResimulateIfEditing(); }
  float GetGrowthRate() const { return growthrate_; }
  void SetGrowthRate(float v) { growthrate_ = v; }
  float GetStartSize() const { return startsize_; }
  void SetStartSize(float v) { startsize_ = v; }
  float GetTrailLength() const { return traillength_; }
  void SetTrailLength(float v) { traillength_ = v; }
  float GetDirSpread() const { return dirspread_; }
  void SetDirSpread(float v) { dirspread_ = v; ResimulateIfEditing(); }
  float GetStartSpeed() const { return startspeed_; }
  void SetStartSpeed(float v) { startspeed_ = v; ResimulateIfEditing(); }
  float GetSpeedSpread() const { return speedspread_; }
  void SetSpeedSpread(float v) { speedspread_ = v; ResimulateIfEditing(); }
  float GetRotSpeed() const { return rotspeed_; }
  void SetRotSpeed(float v) { rotspeed_ = v; }
  float GetGravity() const { return gravity_; }
  void SetGravity(float v) { gravity_ = v; ResimulateIfEditing(); }
  float GetFriction() const { return friction_; }
  void SetFriction(float v) { friction_ = v; ResimulateIfEditing(); }
  float GetSpawnInterval() const { return spawninterval_; }
  void SetSpawnInterval(float v) { spawninterval_ = v; ResimulateIfEditing(); }
  float GetFadeTime() const { return fadetime_; }
  void SetFadeTime(float v) { fadetime_ = v; }
  float GetLifetime() const { return lifetime_; }
  void SetLifetime(float v) { lifetime_ = v; }
  float GetLifetimeSpread() const { return lifetimespread_; }
  void SetLifetimeSpread(float v) { lifetimespread_ = v; }
  float GetEmittingTime() const { return emittingtime_; }
  void SetEmittingTime(float v) { emittingtime_ = v; emitTimeLeft_ = v; }
  uint32 GetEmitterFlags() const { return emitterflags_; }
  void SetEmitterFlags(uint32 v) { emitterflags_ = v; }
  uint32 GetBlendColor() const { return blendcolor_; }
  void SetBlendColor(uint32 v) { blendcolor_ = v; }
  template <int I>
  ObjectId GetWitnessAt() const { return witnesses_[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses_[I].Set(id); }

  // --- script methods ---
  void Spawn() { SpawnParticle(0.0f); }
  void SetActive(bool on);
  bool GetActive() const { return (emitterflags_ & EMIT_ACTIVE) != 0; }

 private:
  // Stores a texture the caller holds one reference of; the same one gives the
  // extra reference back.
  void AdoptTexture(Texture* texture);
  bool Flat() const;
  bool ScreenMode() const { return IsScreenSpaceMode(GetMatrixMode()); }
  bool EnsureBuffers();
  void BuildQuads(const Matrix4& cameraRotation, const float3& camDir, bool screen);
  void BuildRibbon(const Matrix4& cameraRotation, bool screen);
  // What a particle's colour depends on besides the particle, taken once a frame.
  struct ColourRule {
    float alpha;
    float fadetime;
    uint32 flags;  // the emitter's, without twinkle where it does not apply
    uint32 rgb;
    uint32 blendcolor;
    float boxHeight;
    float emitterZ;
    uint32 Of(const Particle& p) const;
  };
  ColourRule MakeColourRule(bool twinkle);
  void WriteVertex(int v, const float3& p, const float3& n, uint32 colour, float u, float w, bool screen);

  Texture* texture_ = nullptr;
  float growthrate_ = 0.0f;
  float rotspeed_ = 0.0f;
  float friction_ = 0.0f;
  float gravity_ = 0.1f;
  float fadetime_ = 1.0f;
  float lifetime_ = 1.0f;
  float lifetimespread_ = 0.0f;
  float traillength_ = 0.25f;
  uint32 blendcolor_ = 0xFF000000u;
  float spawninterval_ = 0.1f;
  float startsize_ = 1.0f;
  float startspeed_ = 1.0f;
  float emittingtime_ = 0.0f;
  uint32 emitterflags_ = EMIT_ACTIVE | EMIT_FADEOUT;
  float3 emittersize_{0.1f, 0.1f, 0.1f};
  std::array<ObjectRef, 1> witnesses_ = MakeWitnesses<1>(this);
  float speedspread_ = 0.0f;
  float dirspread_ = 0.0f;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  DeviceMesh* mesh_ = nullptr;
  std::vector<Particle> particles_;
  int capacity_ = 0;
  float spawnTimer_ = 0.0f;
  float emitTimeLeft_ = 0.0f;
  std::vector<uint32> freeStack_;
  int freeCount_ = 0;
  std::vector<uint32> activeList_;
  int activeCount_ = 0;
  float3 lastPosition_{};
  bool hasLastPosition_ = false;
  float3 emitterVelocity_{};
  uint32 lastSpawned_ = 0;
  uint32 seedCounter_ = 0;
  // The vertex words Render writes to and their stride in words.
  float* fill_ = nullptr;
  int fillStride_ = 0;
};

// Registers class ParticleEmitter (after RenderObject).
void RegisterParticleEmitterClass();
