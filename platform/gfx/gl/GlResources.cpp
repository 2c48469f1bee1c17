#include "platform/gfx/gl/GlResources.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFormats.h"

namespace platform {
namespace {

// Uploads and read-backs bind on a unit of their own, so the draw units stay as the
// device left them.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

const GlFunctions& GlOf(const GfxResource* object) { return static_cast<GlDevice*>(object->GetDevice())->Gl(); }

// GL unbinds a deleted object and may hand its name out again: the device must not
// take a later object of the same name for the one it bound.
void Forget(const GfxResource* object) { static_cast<GlDevice*>(object->GetDevice())->ForgetBindings(); }

GLenum TargetOf(GfxResourceKind kind) {
  switch (kind) {
    case GfxResourceKind::CubeTexture: return GL_TEXTURE_CUBE_MAP;
    case GfxResourceKind::VolumeTexture: return GL_TEXTURE_3D;
    default: return GL_TEXTURE_2D;
  }
}

// Gives every level of every face its storage (contents undefined, as on the
// imitated device).
void AllocateLevels(const GlFunctions& gl, GfxImageResource& image, GLenum target, uint32_t levels) {
  const GlFormat* format = FindGlFormat(image.GetFormat());
  std::vector<uint8_t> zeros;
  for (uint32_t sub = 0; sub < image.SubresourceCount(); ++sub) {
    const GfxSubresource& s = image.GetSubresource(sub);
    GLint level = GLint(sub % levels);
    GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + sub / levels : target;
    if (format->compressed) {
      zeros.assign(s.bytes, 0);
      if (target == GL_TEXTURE_3D)
        gl.CompressedTexImage3D(target, level, format->internalFormat, s.width, s.height, s.depth, 0, GLsizei(s.bytes),
                                zeros.data());
      else
        gl.CompressedTexImage2D(faceTarget, level, format->internalFormat, s.width, s.height, 0, GLsizei(s.bytes),
                                zeros.data());
    } else if (target == GL_TEXTURE_3D) {
      gl.TexImage3D(target, level, format->internalFormat, s.width, s.height, s.depth, 0, format->format, format->type,
                    nullptr);
    } else {
      gl.TexImage2D(faceTarget, level, format->internalFormat, s.width, s.height, 0, format->format, format->type,
                    nullptr);
    }
  }
  gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
}

// Writes the box of one subresource from the image's bytes (rows from the top,
// the format's pitch), with byte alignment so odd 16- and 24-bit rows keep their shape.
void UploadBox(const GlFunctions& gl, const GfxImageResource& image, GLenum target, GLint level, uint32_t sub,
               const GfxBox& area, const uint8_t* bytes) {
  const GlFormat* format = FindGlFormat(image.GetFormat());
  const GfxSubresource& s = image.GetSubresource(sub);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (format->compressed) {
    // Compressed levels go whole: a box is block-aligned, but whole levels need no
    // block arithmetic and are small.
    if (target == GL_TEXTURE_3D)
      gl.CompressedTexSubImage3D(target, level, 0, 0, 0, s.width, s.height, s.depth, format->internalFormat,
                                 GLsizei(s.bytes), bytes);
    else
      gl.CompressedTexSubImage2D(target, level, 0, 0, s.width, s.height, format->internalFormat, GLsizei(s.bytes),
                                 bytes);
    return;
  }
  uint32_t pixel = GetGfxFormatInfo(image.GetFormat()).bitsPerPixel / 8;
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s.rowPitch / pixel));
  gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, GLint(s.height));
  const uint8_t* start =
      bytes + size_t(area.front) * s.slicePitch + size_t(area.top) * s.rowPitch + size_t(area.left) * pixel;
  GLsizei width = GLsizei(area.right - area.left), height = GLsizei(area.bottom - area.top);
  if (target == GL_TEXTURE_3D)
    gl.TexSubImage3D(target, level, area.left, area.top, area.front, width, height, GLsizei(area.back - area.front),
                     format->format, format->type, start);
  else
    gl.TexSubImage2D(target, level, area.left, area.top, width, height, format->format, format->type, start);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
}

void ReadLevel(const GlFunctions& gl, const GfxImageResource& image, GLenum target, GLint level, uint8_t* bytes) {
  const GlFormat* format = FindGlFormat(image.GetFormat());
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  if (format->compressed) gl.GetCompressedTexImage(target, level, bytes);
  else gl.GetTexImage(target, level, format->format, format->type, bytes);
}

}  // namespace

GlAttachment GlAttachmentOf(GfxSurface* surface) {
  GlAttachment attachment;
  if (GfxTexture* container = surface->GetContainer()) {
    GlTexture* texture = static_cast<GlTexture*>(container);
    attachment.texture = texture->Name().texture;
    attachment.target = texture->SubresourceTarget(surface->Subresource());
    attachment.level = GLint(texture->SubresourceLevel(surface->Subresource()));
  } else {
    const GlImageName& name = static_cast<GlSurface*>(surface)->Name();
    attachment.texture = name.texture;
    attachment.renderbuffer = name.renderbuffer;
    attachment.target = GL_TEXTURE_2D;
  }
  return attachment;
}

// ---------------------------------------------------------------------------
// GlTexture

GlTexture::GlTexture(GlDevice* device, const Desc& desc) : GfxTexture(device, desc) {
  const GlFunctions& gl = device->Gl();
  name_.target = TargetOf(GetKind());
  gl.GenTextures(1, &name_.texture);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(name_.target, name_.texture);
  AllocateLevels(gl, *this, name_.target, GetLevelCount());
}

GlTexture::~GlTexture() { OnDeviceGone(); }

void GlTexture::OnDeviceGone() {
  if (name_.texture && GetDevice()) {
    GlOf(this).DeleteTextures(1, &name_.texture);
    Forget(this);
  }
  name_.texture = 0;
}

GLenum GlTexture::SubresourceTarget(uint32_t sub) const {
  if (name_.target != GL_TEXTURE_CUBE_MAP) return name_.target;
  return GL_TEXTURE_CUBE_MAP_POSITIVE_X + sub / GetLevelCount();
}

void GlTexture::OnUpload(uint32_t sub, const GfxBox& area, const uint8_t* bytes) {
  const GlFunctions& gl = GlOf(this);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(name_.target, name_.texture);
  UploadBox(gl, *this, SubresourceTarget(sub), GLint(SubresourceLevel(sub)), sub, area, bytes);
}

void GlTexture::OnReadBack(uint32_t sub, uint8_t* bytes) {
  const GlFunctions& gl = GlOf(this);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(name_.target, name_.texture);
  ReadLevel(gl, *this, SubresourceTarget(sub), GLint(SubresourceLevel(sub)), bytes);
}

void GlTexture::OnMipLevelsGenerated() {
  const GlFunctions& gl = GlOf(this);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(name_.target, name_.texture);
  gl.GenerateMipmap(name_.target);
}

// ---------------------------------------------------------------------------
// GlSurface

GlSurface::GlSurface(GlDevice* device, GfxPool pool, const GfxImageDesc& desc) : GfxSurface(device, pool, desc) {
  if (pool == GfxPool::SystemMem) return;  // the CPU's alone
  const GlFunctions& gl = device->Gl();
  const GlFormat* format = FindGlFormat(desc.format);
  if (format->depth) {
    gl.GenRenderbuffers(1, &name_.renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name_.renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, format->internalFormat, GLsizei(desc.width), GLsizei(desc.height));
    return;
  }
  name_.target = GL_TEXTURE_2D;
  gl.GenTextures(1, &name_.texture);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(GL_TEXTURE_2D, name_.texture);
  AllocateLevels(gl, *this, GL_TEXTURE_2D, 1);
}

GlSurface::~GlSurface() { OnDeviceGone(); }

void GlSurface::OnDeviceGone() {
  if (!GetDevice()) return;
  const GlFunctions& gl = GlOf(this);
  if (name_.texture) {
    gl.DeleteTextures(1, &name_.texture);
    Forget(this);
  }
  if (name_.renderbuffer) gl.DeleteRenderbuffers(1, &name_.renderbuffer);
  name_ = GlImageName();
}

void GlSurface::OnUpload(uint32_t sub, const GfxBox& area, const uint8_t* bytes) {
  if (!name_.texture) return;
  const GlFunctions& gl = GlOf(this);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(GL_TEXTURE_2D, name_.texture);
  UploadBox(gl, *this, GL_TEXTURE_2D, 0, sub, area, bytes);
}

void GlSurface::OnReadBack(uint32_t, uint8_t* bytes) {
  if (!name_.texture) return;
  const GlFunctions& gl = GlOf(this);
  gl.ActiveTexture(kScratchUnit);
  gl.BindTexture(GL_TEXTURE_2D, name_.texture);
  ReadLevel(gl, *this, GL_TEXTURE_2D, 0, bytes);
}

// ---------------------------------------------------------------------------
// Buffers

namespace {

GLuint MakeBuffer(const GlFunctions& gl, uint32_t length, uint32_t usage) {
  GLuint name = 0;
  gl.GenBuffers(1, &name);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
  gl.BufferData(GL_COPY_WRITE_BUFFER, length, nullptr, usage & GfxUsageDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  return name;
}

// Writes a range of the kept bytes. A discarding lock invalidates the whole old
// storage (the driver may hand out fresh memory) and a no-overwrite lock writes
// unsynchronized, so a draw still reading the buffer never makes the writer wait.
GLbitfield MapAccessOf(uint32_t lockFlags) {
  if (lockFlags & GfxLockDiscard) return GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  if (lockFlags & GfxLockNoOverwrite) return GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  return 0;
}

void UploadRange(const GlFunctions& gl, GLuint name, const GfxBufferResource& buffer, uint32_t offset, uint32_t size,
                 uint32_t lockFlags) {
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
  GLbitfield access = MapAccessOf(lockFlags);
  if (access && size > 0) {
    void* target = gl.MapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
    if (target) {
      std::memcpy(target, buffer.Bytes() + offset, size);
      gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
      return;
    }
  }
  gl.BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, buffer.Bytes() + offset);
}

// Ring buffers (GlResources.h): the largest buffer made a ring, and the bytes of
// rounds a storage holds before the ring starts over: sixteen of the buffer's
// length within these bounds, so that a ring's two storages stay small and a
// full ring is rare.
constexpr uint32_t kLargestRingBuffer = 256u << 10;
constexpr uint32_t kFewestRingBytes = 64u << 10, kMostRingBytes = 1u << 20;
constexpr uint32_t kRoundsOfARing = 16;

// Ring storage is written by the CPU and read by draws, and coherent, so what a
// lock wrote is what the next draw reads without a flush or an unmap. It is read
// by the CPU only when a round moves to the storage's start without a second one.
constexpr GLbitfield kRingMapping = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

// A new buffer name of `bytes` bytes mapped for good (`*mapping`); 0 when GL refuses.
GLuint MakeRingStorage(const GlFunctions& gl, uint32_t bytes, uint8_t** mapping) {
  *mapping = nullptr;
  GLuint name = 0;
  gl.GenBuffers(1, &name);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
  // Dynamic storage keeps ordered writes possible for locks that promise nothing.
  gl.BufferStorage(GL_COPY_WRITE_BUFFER, bytes, nullptr, kRingMapping | GL_DYNAMIC_STORAGE_BIT);
  *mapping = static_cast<uint8_t*>(gl.MapBufferRange(GL_COPY_WRITE_BUFFER, 0, bytes, kRingMapping));
  if (*mapping) return name;
  gl.DeleteBuffers(1, &name);
  return 0;
}

// Waits until the draws sent before `fence` are done; false when GL cannot tell.
bool WaitForFence(const GlFunctions& gl, GLsync fence) {
  constexpr GLuint64 kSecond = 1000000000;
  GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
  for (;;) {
    GLenum result = gl.ClientWaitSync(fence, flags, kSecond);
    if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) return true;
    if (result != GL_TIMEOUT_EXPIRED) return false;
    flags = 0;
  }
}

// Streaming buffers: written by the CPU every frame, lost in a reset anyway.
bool WritesDirectly(GfxPool pool, uint32_t usage) {
  constexpr uint32_t kStreaming = GfxUsageDynamic | GfxUsageWriteOnly;
  return pool == GfxPool::Default && (usage & kStreaming) == kStreaming;
}

}  // namespace

GlVertexBuffer::GlVertexBuffer(GlDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool)
    : GfxVertexBuffer(device, length, usage, fvf, pool, WritesDirectly(pool, usage)),
      name_(MakeBuffer(device->Gl(), length, usage)) {
  // A round starts at a whole vertex of the buffer's format, so a draw reaches it
  // through its base vertex: without a format the buffer is no ring.
  if (WritesDirectly(pool, usage) && fvf != 0 && length > 0 && length <= kLargestRingBuffer) {
    vertexBytes_ = GfxFvfStride(fvf);
    ringBytes_ = std::clamp(length * kRoundsOfARing, kFewestRingBytes, kMostRingBytes);
  }
}

void GlVertexBuffer::DropVertexArrays() {
  for (GlVertexArray& array : arrays_)
    if (array.name) GlOf(this).DeleteVertexArrays(1, &array.name);
  arrays_.clear();
  nextReplaced_ = 0;
}

bool GlVertexBuffer::BecomeRing() {
  const GlFunctions& gl = GlOf(this);
  RingStorage& first = ring_[0];
  first.name = MakeRingStorage(gl, ringBytes_ + GetLength(), &first.mapping);
  if (!first.name) {
    vertexBytes_ = 0;  // not asked again
    return false;
  }
  // It becomes a ring at a discarding lock: what the old buffer held is given up.
  // The vertex arrays name the old buffer: they are set up again at the next draws.
  DropVertexArrays();
  gl.DeleteBuffers(1, &name_);
  Forget(this);
  ringCurrent_ = 0;
  name_ = first.name;
  ringMapping_ = first.mapping;
  roundStart_ = roundVertex_ = 0;
  ringUsed_ = 0;
  return true;
}

bool GlVertexBuffer::SwitchRingStorage() {
  const GlFunctions& gl = GlOf(this);
  RingStorage& next = ring_[1 - ringCurrent_];
  if (!next.name) {
    next.name = MakeRingStorage(gl, ringBytes_ + GetLength(), &next.mapping);
    if (!next.name) return false;
  }
  if (next.leftBehind) {
    if (!WaitForFence(gl, next.leftBehind)) return false;
    gl.DeleteSync(next.leftBehind);
    next.leftBehind = nullptr;
  }
  ring_[ringCurrent_].leftBehind = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  DropVertexArrays();
  Forget(this);
  ringCurrent_ = 1 - ringCurrent_;
  name_ = next.name;
  ringMapping_ = next.mapping;
  roundStart_ = roundVertex_ = 0;
  ringUsed_ = 0;
  return true;
}

bool GlVertexBuffer::StartRound() {
  uint32_t vertex = (ringUsed_ + vertexBytes_ - 1) / vertexBytes_;
  if (vertex * vertexBytes_ > ringBytes_) {
    if (!SwitchRingStorage()) return false;
    vertex = 0;
  }
  roundVertex_ = vertex;
  roundStart_ = vertex * vertexBytes_;
  ringUsed_ = roundStart_;
  return true;
}

void GlVertexBuffer::SettleRound() {
  const GlFunctions& gl = GlOf(this);
  const GLuint left = name_;
  const uint32_t from = roundStart_;
  if (SwitchRingStorage()) {
    gl.BindBuffer(GL_COPY_READ_BUFFER, left);
    gl.GetBufferSubData(GL_COPY_READ_BUFFER, from, GetLength(), ringMapping_);
  } else {
    // No second storage: the draws reading the first one finish before it moves.
    gl.Finish();
    std::memmove(ringMapping_, ringMapping_ + from, GetLength());
  }
  roundStart_ = roundVertex_ = 0;
  ringUsed_ = GetLength();
}

int32_t GlVertexBuffer::RingVertexOfRound(uint32_t stride, bool onlyStream) {
  // Drawn with its own format's stride (the usual case) the round's vertex is known.
  if (onlyStream && stride == vertexBytes_) return int32_t(roundVertex_);
  if (onlyStream && stride != 0 && roundStart_ % stride == 0) return int32_t(roundStart_ / stride);
  SettleRound();
  return 0;
}

void* GlVertexBuffer::OnMapForWrite(uint32_t offset, uint32_t size, uint32_t lockFlags) {
  if (!name_) return nullptr;
  // A buffer discarded again is rewritten for its draws: it becomes a ring then.
  if (!ringMapping_ && vertexBytes_ != 0 && everWritten_ && (lockFlags & GfxLockDiscard)) BecomeRing();
  everWritten_ = true;
  if (ringMapping_) {
    // Without a round of its own the lock writes through the kept bytes, in order.
    if ((lockFlags & GfxLockDiscard) && !StartRound()) return nullptr;
    ringUsed_ = std::max(ringUsed_, roundStart_ + offset + size);
    return ringMapping_ + roundStart_ + offset;
  }
  const GlFunctions& gl = GlOf(this);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name_);
  return gl.MapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, MapAccessOf(lockFlags));
}

void GlVertexBuffer::OnUnmap() {
  if (!name_ || ringMapping_) return;
  const GlFunctions& gl = GlOf(this);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name_);
  gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
}

bool GlVertexBuffer::OnReadBack(uint32_t offset, uint32_t size, uint8_t* target) {
  if (!name_) return false;
  const GlFunctions& gl = GlOf(this);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name_);
  gl.GetBufferSubData(GL_COPY_WRITE_BUFFER, roundStart_ + offset, size, target);
  return true;
}

GlVertexBuffer::~GlVertexBuffer() { OnDeviceGone(); }

void GlVertexBuffer::OnDeviceGone() {
  if (name_ && GetDevice()) {
    const GlFunctions& gl = GlOf(this);
    DropVertexArrays();
    // Deleting a buffer ends its mapping.
    if (ringMapping_) {
      for (RingStorage& storage : ring_) {
        if (storage.name) gl.DeleteBuffers(1, &storage.name);
        if (storage.leftBehind) gl.DeleteSync(storage.leftBehind);
      }
    } else {
      gl.DeleteBuffers(1, &name_);
    }
    Forget(this);
  }
  arrays_.clear();
  name_ = 0;
  for (RingStorage& storage : ring_) storage = RingStorage();
  ringMapping_ = nullptr;
  roundStart_ = roundVertex_ = ringUsed_ = 0;
}

GlVertexArray& GlVertexBuffer::AddVertexArray(const GfxVertexInput& key) {
  // Reserved whole at once, so that entries never move.
  if (arrays_.empty()) arrays_.reserve(kMaxVertexArrays);
  GlVertexArray* slot = nullptr;
  if (arrays_.size() < kMaxVertexArrays) {
    slot = &arrays_.emplace_back();
  } else {
    slot = &arrays_[nextReplaced_];
    nextReplaced_ = (nextReplaced_ + 1) % kMaxVertexArrays;
    GlOf(this).DeleteVertexArrays(1, &slot->name);
    // The device may have it bound.
    Forget(this);
    *slot = GlVertexArray();
  }
  slot->key = key;
  GlOf(this).GenVertexArrays(1, &slot->name);
  return *slot;
}

void GlVertexBuffer::OnUpload(uint32_t offset, uint32_t size, uint32_t lockFlags) {
  everWritten_ = true;
  if (!ringMapping_) {
    UploadRange(GlOf(this), name_, *this, offset, size, lockFlags);
    return;
  }
  // A ring's storage is mapped for good and cannot be mapped again: a new round,
  // or a promise not to overwrite, lets the bytes go straight in; else GL orders
  // the write after the draws that read the range.
  bool unordered = (lockFlags & GfxLockDiscard) ? StartRound() : (lockFlags & GfxLockNoOverwrite) != 0;
  const uint32_t at = roundStart_ + offset;
  ringUsed_ = std::max(ringUsed_, at + size);
  if (unordered) {
    std::memcpy(ringMapping_ + at, Bytes() + offset, size);
    return;
  }
  const GlFunctions& gl = GlOf(this);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name_);
  gl.BufferSubData(GL_COPY_WRITE_BUFFER, at, size, Bytes() + offset);
}

GlIndexBuffer::GlIndexBuffer(GlDevice* device, uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool)
    : GfxIndexBuffer(device, length, usage, format, pool), name_(MakeBuffer(device->Gl(), length, usage)) {}

GlIndexBuffer::~GlIndexBuffer() { OnDeviceGone(); }

void GlIndexBuffer::OnDeviceGone() {
  if (name_ && GetDevice()) {
    GlOf(this).DeleteBuffers(1, &name_);
    Forget(this);
  }
  name_ = 0;
}

void GlIndexBuffer::OnUpload(uint32_t offset, uint32_t size, uint32_t lockFlags) {
  UploadRange(GlOf(this), name_, *this, offset, size, lockFlags);
}

}  // namespace platform
