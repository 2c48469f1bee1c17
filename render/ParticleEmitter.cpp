#include "render/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Color.h"
#include "core/FileSystem.h"
#include "core/Signal.h"
#include "render/Annotations.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

ClassType* ParticleEmitter::ClassRecord = nullptr;

namespace {

// The engine phase of interactive property edits, in which a changed property
// rebuilds the live particles.
constexpr int kEditPhase = 4;
// Resimulate steps at least this long and at most this many times.
constexpr float kMinResimulateStep = 1.0f / 60.0f;
constexpr int kMaxResimulateSteps = 600;
constexpr uint32 kEditorAidColour = 0xFFFFFF00u;

// A well-mixed 32-bit value of two words (the id and the spawn counter).
uint32 MixSeed(uint32 a, uint32 b) {
  uint32 h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The rotation by r about z (row-vector convention).
Matrix4 RotationZ(float r) {
  Matrix4 m;
  const float c = std::cos(r), s = std::sin(r);
  m(0, 0) = c;
  m(0, 1) = s;
  m(1, 0) = -s;
  m(1, 1) = c;
  return m;
}

Matrix4 RotationX(float r) {
  Matrix4 m;
  const float c = std::cos(r), s = std::sin(r);
  m(1, 1) = c;
  m(1, 2) = s;
  m(2, 1) = -s;
  m(2, 2) = c;
  return m;
}

// The rows of a quad's rotation: by r about z, then the camera's rotation
// (facing) or by r about x (tumbling); on the screen only about z.
void QuadRotation(float r, bool screen, bool facing, const Matrix4& camera, float3 (&rows)[3]) {
  const float c = r == 0.0f ? 1.0f : std::cos(r), s = r == 0.0f ? 0.0f : std::sin(r);
  const float3 z0(c, s, 0.0f), z1(-s, c, 0.0f);
  if (screen) {
    rows[0] = z0;
    rows[1] = z1;
    rows[2] = float3(0.0f, 0.0f, 1.0f);
  } else if (facing) {
    const float3 c0 = camera.GetRow(0), c1 = camera.GetRow(1);
    rows[0] = c0 * z0.x + c1 * z0.y;
    rows[1] = c0 * z1.x + c1 * z1.y;
    rows[2] = camera.GetRow(2);
  } else {
    // RotationX(r): rows (1, 0, 0), (0, c, s), (0, -s, c).
    rows[0] = float3(z0.x, z0.y * c, z0.y * s);
    rows[1] = float3(z1.x, z1.y * c, z1.y * s);
    rows[2] = float3(0.0f, -s, c);
  }
}

Matrix4 Scaling(float s) {
  Matrix4 m;
  m(0, 0) = m(1, 1) = m(2, 2) = s;
  return m;
}

Matrix4 Translation(const float3& p) {
  Matrix4 m;
  m.SetTranslation(p.x, p.y, p.z);
  return m;
}

// Truncates a value already meant for 0..255 after clamping it there (NaN gives 0).
int TruncatedByte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : int(v);
}

float3 Cross(const float3& a, const float3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The camera's world rotation and view axis; identity and +z without a camera.
void CameraFrame(Matrix4& rotation, float3& dir, float3& pos) {
  rotation = Matrix4();
  dir = float3(0.0f, 0.0f, 1.0f);
  pos = float3();
  if (!CurrentCamera) return;
  float rows[12];
  CurrentCamera->GetWorldOrient().ToMatrix(rows);
  rotation.FromRotation(rows);
  dir = CurrentCamera->GetWorldZAxis();
  pos = CurrentCamera->GetWorldPos();
}

}  // namespace

ParticleEmitter::ParticleEmitter() {
  rendertype = RT_NONSOLID;
  renderflags = RENDER_GEOMETRY | RENDER_FOG | RENDER_BILINEAR;
  if (RenderDevice* device = GetRenderDevice()) {
    vertexBuffer_ = device->CreateVertexBuffer();
    indexBuffer_ = device->CreateIndexBuffer();
  }
  SetMaxParticles(32);
}

ParticleEmitter::~ParticleEmitter() {
  ReleaseResource(texture_);
  delete mesh_;
  delete vertexBuffer_;
  delete indexBuffer_;
  witnesses_[0].Set(0);
}

ClassType* ParticleEmitter::GetClass() const { return ClassRecord; }

const char* ParticleEmitter::FillImplicitName(FixedString& buffer) {
  buffer.Assign(texture_ ? texture_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* ParticleEmitter::GetMainResource() { return texture_; }

void ParticleEmitter::UpdateVersion(int versionStep) {
  RenderObject::UpdateVersion(versionStep);
  if (versionStep == 2) emitterflags_ |= EMIT_BILLBOARD;
}

const char* ParticleEmitter::GetInputName(int pin) {
  static const char* const kNames[] = {"start", "stop", "clear"};
  return pin >= 0 && pin < 3 ? kNames[pin] : "";
}

const char* ParticleEmitter::GetOutputName(int pin) { return pin == 0 ? "done" : ""; }

void ParticleEmitter::ReceiveSignal(const Signal& signal) {
  switch (IdSuffix(signal.target.GetId())) {
    case 0: emitterflags_ |= EMIT_ACTIVE; break;
    case 1: emitterflags_ &= ~uint32(EMIT_ACTIVE); break;
    case 2: Clear(); break;
    default: break;
  }
}

void ParticleEmitter::SetActive(bool on) {
  if (on)
    emitterflags_ |= EMIT_ACTIVE;
  else
    emitterflags_ &= ~uint32(EMIT_ACTIVE);
}

// --- texture -----------------------------------------------------------------------

const char* ParticleEmitter::GetTextureName() const {
  if (!texture_) return "";
  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  return fileSystem ? fileSystem->StripBasePath(texture_->GetPath()) : texture_->GetPath();
}

void ParticleEmitter::SetTextureName(const char* name) {
  AdoptTexture((name && *name) ? FindOrLoadTexture(name, "") : nullptr);
}

void ParticleEmitter::SetTextureObj(Texture* texture) {
  if (texture) texture->AddRef();
  AdoptTexture(texture);
}

void ParticleEmitter::AdoptTexture(Texture* texture) {
  if (texture == texture_) {
    ReleaseResource(texture);
    return;
  }
  if (texture && texture->GetDeviceTexture()) {
    SetRenderFlagBits(RENDER_ZWRITE, !(texture->GetFlags() & TEXTURE_TRANSLUCENT));
    renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  }
  ReleaseResource(texture_);
  texture_ = texture;
  SendEvent("propertychange", this, true);
  renderflags &= ~RENDER_CACHE_STATE;
}

// --- the store ---------------------------------------------------------------------

void ParticleEmitter::SetMaxParticles(int n) {
  n = std::clamp(n, 1, kMaxParticleCapacity);
  if (n <= int(particles_.size())) {
    // Live particles and the free stack stay until the next Clear.
    capacity_ = n;
    return;
  }
  particles_.assign(size_t(n), Particle{});
  freeStack_.assign(size_t(n), 0u);
  activeList_.assign(size_t(n), 0u);
  if (vertexBuffer_) vertexBuffer_->Create(4 * n, kParticleVertexFormat, VERTEX_USAGE_DYNAMIC);
  if (indexBuffer_ && indexBuffer_->Create(6 * n, 0)) indexBuffer_->FillQuads(0, n, 0, true);
  capacity_ = n;
  Clear();
}

void ParticleEmitter::Clear() {
  for (int i = 0; i < capacity_; ++i) freeStack_[size_t(i)] = uint32(capacity_ - 1 - i);
  freeCount_ = capacity_;
  activeCount_ = 0;
}

bool ParticleEmitter::SpawnParticle(float timeOffset) {
  if (freeCount_ <= 0) return false;
  const uint32 i = freeStack_[size_t(--freeCount_)];
  activeList_[size_t(activeCount_++)] = i;
  lastSpawned_ = i;
  Particle& p = particles_[i];
  InitParticle(p, MixSeed(GetId(), ++seedCounter_));
  if (emitterflags_ & EMIT_INTERPOLATEPOS) p.position = p.position + emitterVelocity_ * timeOffset;
  return true;
}

bool ParticleEmitter::Flat() const {
  return (GetPivotFlags() & PIVOT_25D) || IsScreenSpaceMode(GetMatrixMode());
}

void ParticleEmitter::InitParticle(Particle& p, uint32 seed) {
  ParticleRandom random(seed);
  const float3 h = emittersize_ * 0.5f;
  p.position.x = random.Range(-h.x, h.x);
  p.position.y = random.Range(-h.y, h.y);
  p.position.z = random.Range(-h.z, h.z);
  const bool relative = (emitterflags_ & EMIT_RELATIVE) != 0;
  if (!relative) p.position = LocalToWorld(p.position);
  const bool flat = Flat();
  float3 direction = flat ? float3(0.0f, 1.0f, 0.0f) : float3(0.0f, 0.0f, 1.0f);
  if (dirspread_ != 0.0f) {
    const float a = random.Range(-dirspread_, dirspread_);
    const float b = random.Range(-dirspread_, dirspread_);
    const float c = std::sqrt(std::fabs(1.0f - a * a - b * b));
    direction = flat ? float3(a, c, b) : float3(a, b, c);
  }
  const float speed = startspeed_ + random.Range(-speedspread_, speedspread_);
  p.velocity = direction * speed;
  if (!relative) {
    p.velocity = LocalDirToWorld(p.velocity);
    if (emitterflags_ & EMIT_RELATIVESPEED) p.velocity = p.velocity + emitterVelocity_;
  }
  p.rotation = (emitterflags_ & EMIT_RANDOMROTSTART) ? random.Scaled(6.2832f) : 0.0f;
  p.lifetime = lifetime_;
  if (lifetimespread_ != 0.0f) p.lifetime += random.Range(-lifetimespread_, lifetimespread_);
  p.remaining = p.lifetime;
  p.size = startsize_;
  p.depth = 0.0f;
  p.seed = seed;
}

bool ParticleEmitter::StepParticle(Particle& p, float dt) {
  p.remaining -= dt;
  p.size += growthrate_ * dt;
  if (p.remaining < 0.0f || p.size <= 0.0f) return false;
  p.velocity.y += gravity_ * dt;
  p.position = p.position + p.velocity * dt;
  p.rotation += rotspeed_ * dt;
  // Once a step whatever its length.
  if (friction_ != 0.0f) p.velocity = p.velocity * (1.0f - friction_ * 0.05f);
  return true;
}

void ParticleEmitter::Update(float timeStep, int) {
  const float dt = timeStep;
  const float3 p = GetWorldPos();
  // The first update measures from the emitter's own position, and a frame
  // without time keeps the last velocity.
  if (!hasLastPosition_) {
    lastPosition_ = p;
    hasLastPosition_ = true;
  }
  if (dt > 0.0f) emitterVelocity_ = (p - lastPosition_) / dt;
  lastPosition_ = p;

  if ((emitterflags_ & EMIT_ACTIVE) && spawninterval_ > 0.0f) {
    spawnTimer_ += dt;
    // At most one pass over the capacity: the rest of a huge backlog is dropped.
    int spawns = 0;
    while (spawnTimer_ >= spawninterval_) {
      if (spawns++ >= capacity_) {
        spawnTimer_ = std::fmod(spawnTimer_, spawninterval_);
        break;
      }
      SpawnParticle(0.0f);
      spawnTimer_ -= spawninterval_;
    }
    if (emittingtime_ != 0.0f) {
      emitTimeLeft_ -= dt;
      if (emitTimeLeft_ <= 0.0f) {
        emitterflags_ &= ~uint32(EMIT_ACTIVE);
        emitTimeLeft_ = emittingtime_;
        spawnTimer_ = 0.0f;
        SendSignal(ObjectRef::MakeFromEntity(this), ObjectRef::FromId(witnesses_[0].GetId()), nullptr, 1.0f);
      }
    }
  }

  int kept = 0;
  for (int i = 0; i < activeCount_; ++i) {
    const uint32 record = activeList_[size_t(i)];
    if (StepParticle(particles_[record], dt))
      activeList_[size_t(kept++)] = record;
    else
      freeStack_[size_t(freeCount_++)] = record;
  }
  activeCount_ = kept;
}

void ParticleEmitter::ResimulateIfEditing() {
  if (ScenePhase == kEditPhase) Resimulate();
}

void ParticleEmitter::Resimulate() {
  // A step of at least 1/60 s, at most 600 of them, so a frame time of 0 or a
  // tiny one still ends; a particle that dies on the way is freed.
  const float step = std::max(FrameTime, kMinResimulateStep);
  int kept = 0;
  for (int i = 0; i < activeCount_; ++i) {
    const uint32 record = activeList_[size_t(i)];
    Particle& p = particles_[record];
    const float age = lifetime_ - p.remaining;
    InitParticle(p, p.seed);
    bool alive = true;
    float sum = 0.0f;
    for (int n = 0; alive && age > 0.0f && sum < age && n < kMaxResimulateSteps; ++n) {
      alive = StepParticle(p, step);
      sum += step;
    }
    if (alive)
      activeList_[size_t(kept++)] = record;
    else
      freeStack_[size_t(freeCount_++)] = record;
  }
  activeCount_ = kept;
}

// --- boxes -------------------------------------------------------------------------

bool ParticleEmitter::IsOpaque() {
  if (blendmode != BLEND_NORMAL && blendmode != BLEND_OPAQUE) return false;
  if (opacity != 1.0f || !texture_ || !texture_->GetDeviceTexture()) return false;
  return !(texture_->GetFlags() & TEXTURE_TRANSLUCENT);
}

void ParticleEmitter::ComputeAABB() {
  const float3 c = GetWorldPos();
  const float3 h = (emittersize_ + float3(startsize_, startsize_, startsize_)) * 0.5f;
  aabb = AABB{c - h, c + h};
}

// --- drawing -----------------------------------------------------------------------

void ParticleEmitter::UpdateRenderState() {
  if (!mesh_) {
    RenderDevice* device = GetRenderDevice();
    mesh_ = device ? device->CreateMesh() : nullptr;
    if (!mesh_) return;
  }
  mesh_->SetWorldMatrix(Matrix4());
  mesh_->SetRenderFlags(GetDeviceRenderFlags());
  mesh_->SetLayerCount(1);
  mesh_->SetLayer(0, texture_ ? texture_->GetDeviceTexture() : nullptr, int(blendmode));
  mesh_->SetVertexBuffer(vertexBuffer_, 0);
  mesh_->SetIndexBuffer(indexBuffer_);
  mesh_->SetStateBits(1, 1);
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

float ParticleEmitter::QuadHalfHeight() const {
  if (!texture_) return 0.5f;
  const int2 size = texture_->GetSize();
  // A texture without width has no aspect: a square.
  if (size.x <= 0) return 0.5f;
  return 0.5f * float(size.y) / float(size.x);
}

ParticleEmitter::ColourRule ParticleEmitter::MakeColourRule(bool twinkle) {
  ColourRule rule;
  rule.alpha = float(int(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
  rule.fadetime = fadetime_;
  rule.flags = emitterflags_;
  if (!twinkle) rule.flags &= ~uint32(EMIT_TWINKLE);
  rule.rgb = color & 0xFFFFFFu;
  rule.blendcolor = blendcolor_;
  rule.boxHeight = emittersize_.z;
  rule.emitterZ = (emitterflags_ & EMIT_COLORBLENDPOS) ? GetWorldPos().z : 0.0f;
  return rule;
}

uint32 ParticleEmitter::ColourRule::Of(const Particle& p) const {
  float a = alpha;
  if (fadetime > 0.0f) {
    const float age = p.lifetime - p.remaining;
    float f = 1.0f;
    if ((flags & EMIT_FADEIN) && age < fadetime) f = age / fadetime;
    if ((flags & EMIT_FADEOUT) && p.remaining < fadetime) f = f * p.remaining / fadetime;
    if ((flags & EMIT_TWINKLE) && std::fmod(age, 0.2f) < 0.1f) a = 0.0f;
    a = a * f;
  }
  uint32 colour = rgb;
  if (flags & EMIT_COLORBLENDTIME) {
    // A life of 0 or less counts as over.
    const int t = p.lifetime > 0.0f ? TruncatedByte(p.remaining / p.lifetime * 255.0f) : 0;
    colour = LerpARGB(colour, blendcolor, t) & 0xFFFFFFu;
  }
  if (flags & EMIT_COLORBLENDPOS) {
    int t = 128;
    // A flat box has no height to spread the colours over: the middle.
    if (boxHeight != 0.0f) {
      const float u = std::clamp((p.position.z - emitterZ) / boxHeight + 0.5f, 0.0f, 1.0f);
      t = TruncatedByte(u * 255.0f);
    }
    colour = LerpARGB(colour, blendcolor, t) & 0xFFFFFFu;
  }
  return colour | uint32(TruncatedByte(a)) << 24;
}

uint32 ParticleEmitter::ParticleColour(const Particle& p, bool twinkle) { return MakeColourRule(twinkle).Of(p); }

void ParticleEmitter::DepthSort(const float3& camDir, const float3& camPos) {
  const float k = Dot(camDir, camPos);
  for (int i = 0; i < activeCount_; ++i) {
    Particle& p = particles_[activeList_[size_t(i)]];
    p.depth = Dot(camDir, p.position) - k;
  }
  std::stable_sort(activeList_.begin(), activeList_.begin() + activeCount_,
                   [this](uint32 a, uint32 b) { return particles_[a].depth > particles_[b].depth; });
}

bool ParticleEmitter::EnsureBuffers() { return vertexBuffer_ && indexBuffer_; }

void ParticleEmitter::WriteVertex(int v, const float3& p, const float3& n, uint32 colour, float u, float w,
                                  bool screen) {
  // Straight into the buffer's words: position (3, or x, y, z, rhw on the
  // screen), normal (3 in 3D), diffuse, u, v.
  float* out = fill_ + size_t(fillStride_) * size_t(v);
  out[0] = p.x;
  out[1] = p.y;
  if (screen) {
    out[2] = 0.0f;
    out[3] = 1.0f;
    out += 4;
  } else {
    out[2] = p.z;
    out[3] = n.x;
    out[4] = n.y;
    out[5] = n.z;
    out += 6;
  }
  std::memcpy(out, &colour, sizeof colour);
  out[1] = u;
  out[2] = w;
}

int ParticleEmitter::Render() {
  if (((renderflags & RENDER_GIZMO) || HasFlag(NODE_SELECTED)) && Annotations::GetCurrent()) {
    Annotations* notes = Annotations::GetCurrent();
    notes->DrawWireBox(GetWorldPos(), emittersize_, GetWorldOrient(), kEditorAidColour);
    char text[32];
    std::snprintf(text, sizeof text, "particles: %d", activeCount_);
    notes->AddString(10.0f, 10.0f, text, kEditorAidColour, 0.0f);
  }
  if (!texture_ || activeCount_ == 0 || !EnsureBuffers()) return 0;
  Matrix4 cameraRotation;
  float3 camDir, camPos;
  CameraFrame(cameraRotation, camDir, camPos);
  if (emitterflags_ & EMIT_DEPTHSORT) DepthSort(camDir, camPos);
  const bool screen = ScreenMode();
  const uint32 format = screen ? kParticleScreenVertexFormat : kParticleVertexFormat;
  // The buffer grows only: a frame with fewer particles reuses it.
  const int needed = 4 * activeCount_;
  if (vertexBuffer_->GetFormat() != format || vertexBuffer_->GetCount() < needed)
    if (!vertexBuffer_->Create(std::max(needed, 4 * capacity_), format, VERTEX_USAGE_DYNAMIC)) return 0;
  if (indexBuffer_->GetCapacity() < 6 * activeCount_) {
    if (!indexBuffer_->Create(6 * activeCount_, 0)) return 0;
    indexBuffer_->FillQuads(0, activeCount_, 0, true);
  }
  // Written straight into the device's buffer: every vertex is new each frame.
  const int count = vertexBuffer_->GetCount();
  fillStride_ = vertexBuffer_->GetStride();
  if (!vertexBuffer_->StartDirectFill(count)) return 0;
  fill_ = static_cast<float*>(vertexBuffer_->WritableVertexBytes(0, count, size_t(fillStride_) * 4));
  if (!fill_) return 0;
  if (emitterflags_ & EMIT_RIBBON)
    BuildRibbon(cameraRotation, screen);
  else
    BuildQuads(cameraRotation, camDir, screen);
  vertexBuffer_->SetFillMode(0);
  if (indexBuffer_->GetCount() > 0 && mesh_) SubmitMesh(mesh_);
  return 0;
}

void ParticleEmitter::BuildQuads(const Matrix4& cameraRotation, const float3& camDir, bool screen) {
  indexBuffer_->SetCount(6 * activeCount_);
  const float ha = QuadHalfHeight();
  const float3 local[4] = {float3(-0.5f, ha, 0.0f), float3(-0.5f, -ha, 0.0f), float3(0.5f, -ha, 0.0f),
                           float3(0.5f, ha, 0.0f)};
  const float2 uv[4] = {float2(0, 0), float2(0, 1), float2(1, 1), float2(1, 0)};
  // Screen quads wind the other way round.
  static const int kScreenOrder[4] = {0, 3, 2, 1};
  const Matrix4& emitterWorld = *GetWorldMatrix();
  const bool relative = (emitterflags_ & EMIT_RELATIVE) != 0;
  const bool facing = (emitterflags_ & (EMIT_BILLBOARD | EMIT_ROTFROMSPEED)) != 0;
  const ColourRule colours = MakeColourRule(true);
  // Most particles never turn: their rotation rows are the same for all.
  float3 unrotated[3];
  QuadRotation(0.0f, screen, facing, cameraRotation, unrotated);

  for (int i = 0; i < activeCount_; ++i) {
    const Particle& p = particles_[activeList_[size_t(i)]];
    float r = p.rotation;
    if (emitterflags_ & EMIT_ROTFROMSPEED) {
      const float length = std::sqrt(Dot(p.velocity, p.velocity));
      // Without a velocity there is no direction: the rotation stays.
      if (length > 0.0f) {
        r = std::acos(std::clamp(p.velocity.y / length, -1.0f, 1.0f));
        if (p.velocity.x > 0.0f) r = -r;
      }
    }
    const uint32 colour = colours.Of(p);

    float3 corners[4];
    float3 normal;
    if (emitterflags_ & EMIT_TRAIL) {
      const float3 v = p.velocity * (p.size * traillength_);
      const float3 side = Cross(v, camDir);
      const float length = std::sqrt(Dot(side, side));
      // A velocity along the view axis (or none) has no side to widen to.
      const float3 o = length > 0.0f ? side * (0.5f * p.size / length) : float3();
      corners[0] = p.position + o;
      corners[1] = p.position + o + v;
      corners[2] = p.position - o + v;
      corners[3] = p.position - o;
      normal = camDir;
    } else if (relative && !facing) {
      Matrix4 rotation = RotationZ(r);
      if (!screen) rotation = rotation * RotationX(r);
      const Matrix4 world = Scaling(p.size) * rotation * Translation(p.position) * emitterWorld;
      for (int c = 0; c < 4; ++c) corners[c] = world.TransformPoint(local[c]);
      normal = world.RotateVector(0.0f, 0.0f, 1.0f);
    } else {
      // Scale, rotation and translation without a full matrix: the quad's
      // axes are the rotation's rows times the size.
      float3 turned[3];
      const float3* rows = unrotated;
      if (r != 0.0f) {
        QuadRotation(r, screen, facing, cameraRotation, turned);
        rows = turned;
      }
      const float3 x = rows[0] * p.size, y = rows[1] * p.size;
      const float3 at = relative ? emitterWorld.TransformPoint(p.position) : p.position;
      // The local corners are (-+0.5, +-ha): half of each axis added or taken
      // away, the same sums as at + x * local.x + y * local.y.
      const float3 halfX = x * 0.5f, halfY = y * ha;
      corners[0] = at - halfX + halfY;
      corners[1] = at - halfX - halfY;
      corners[2] = at + halfX - halfY;
      corners[3] = at + halfX + halfY;
      normal = rows[2] * p.size;
    }
    if (screen) {
      for (int c = 0; c < 4; ++c) {
        const int k = kScreenOrder[c];
        WriteVertex(4 * i + c, corners[k], normal, colour, uv[k].x, uv[k].y, true);
      }
    } else {
      for (int c = 0; c < 4; ++c) WriteVertex(4 * i + c, corners[c], normal, colour, uv[c].x, uv[c].y, false);
    }
  }
}

void ParticleEmitter::BuildRibbon(const Matrix4& cameraRotation, bool screen) {
  if (activeCount_ < 2) {
    indexBuffer_->SetCount(0);
    return;
  }
  indexBuffer_->SetCount(6 * (activeCount_ - 1));
  float3 prevLeft, prevRight;
  uint32 prevColour = 0;
  const ColourRule colours = MakeColourRule(false);
  int quad = 0;
  // From the newest particle back to the oldest.
  for (int i = 0; i < activeCount_; ++i) {
    const Particle& p = particles_[activeList_[size_t(activeCount_ - 1 - i)]];
    Matrix4 m = RotationZ(p.rotation);
    if (emitterflags_ & EMIT_BILLBOARD) m = m * cameraRotation;
    m = m * Translation(p.position);
    const float3 left = m.TransformPoint(float3(-0.5f, 0.0f, 0.0f));
    const float3 right = m.TransformPoint(float3(0.5f, 0.0f, 0.0f));
    const float3 normal = m.RotateVector(0.0f, 0.0f, 1.0f);
    const uint32 colour = colours.Of(p);
    if (i > 0) {
      const int v = 4 * quad++;
      // Around the quad (the index pattern's order); the previous right
      // point before the previous left, or the two triangles would overlap
      // and leave half the segment open.
      WriteVertex(v, left, normal, colour, 0.0f, 0.0f, screen);
      WriteVertex(v + 1, right, normal, colour, 0.0f, 1.0f, screen);
      WriteVertex(v + 2, prevRight, normal, prevColour, 1.0f, 1.0f, screen);
      WriteVertex(v + 3, prevLeft, normal, prevColour, 1.0f, 0.0f, screen);
    }
    prevLeft = left;
    prevRight = right;
    prevColour = colour;
  }
}
