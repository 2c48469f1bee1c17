#pragma once
// The OpenGL side of the device objects. Colour images are GL textures (render
// targets too, so that a target texture samples directly), depth surfaces are
// renderbuffers, buffers are GL buffer objects. Bytes reach GL at unlock: the written
// box of an image level, the written range of a buffer (a discarding lock orphans the
// old storage first). Objects are freed with their GL names; when the device goes
// first its destructor frees the names while its context still exists.
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

class GlDevice;
struct GlFormat;

// A GL image: the texture (or renderbuffer) name and how to reach a subresource.
struct GlImageName {
  GLuint texture = 0;
  GLuint renderbuffer = 0;
  GLenum target = 0;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D
};

class GlTexture : public GfxTexture {
 public:
  GlTexture(GlDevice* device, const Desc& desc);
  ~GlTexture() override;
  const GlImageName& Name() const { return name_; }
  // The target to attach or upload subresource `sub` (a cube face's own target).
  GLenum SubresourceTarget(uint32_t sub) const;
  uint32_t SubresourceLevel(uint32_t sub) const { return sub % GetLevelCount(); }

 protected:
  void OnUpload(uint32_t sub, const GfxBox& area, const uint8_t* bytes) override;
  void OnReadBack(uint32_t sub, uint8_t* bytes) override;
  void OnMipLevelsGenerated() override;
  void OnDeviceGone() override;

 private:
  GlImageName name_;
};

class GlSurface : public GfxSurface {
 public:
  GlSurface(GlDevice* device, GfxPool pool, const GfxImageDesc& desc);
  ~GlSurface() override;
  const GlImageName& Name() const { return name_; }

 protected:
  void OnUpload(uint32_t sub, const GfxBox& area, const uint8_t* bytes) override;
  void OnReadBack(uint32_t sub, uint8_t* bytes) override;
  void OnDeviceGone() override;

 private:
  GlImageName name_;
};

// A vertex array object and what the device set in it.
struct GlVertexArray {
  GfxVertexInput key;  // the vertex input it was set up from
  GLuint name = 0;
  uint32_t enabled = 0;  // attribute locations enabled in it (bits)
  uint8_t texCoordComponents[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  bool pretransformed = false;
  bool worldViewInput = false;  // the vertices carry the world-view matrix
  // The element buffer bound in it, valid while `generation` is the device's.
  GLuint elements = 0;
  uint32_t generation = 0;
};

class GlVertexBuffer : public GfxVertexBuffer {
 public:
  // Vertex arrays kept per buffer, of the inputs drawn with it as stream 0.
  static constexpr size_t kMaxVertexArrays = 8;

  GlVertexBuffer(GlDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool);
  ~GlVertexBuffer() override;
  GLuint Name() const { return name_; }
  // The array of `key`, made (its attributes not yet set) when there is none; a ninth
  // input takes the place of the oldest. Entries stay where they are while the buffer
  // lives. `made` tells a new one.
  // Inline: an indexed draw from other buffers than the last looks its array up.
  GlVertexArray& VertexArrayOf(const GfxVertexInput& key, bool* made) {
    for (GlVertexArray& array : arrays_)
      if (array.key == key) {
        *made = false;
        return array;
      }
    *made = true;
    return AddVertexArray(key);
  }
  // The vertex of GL storage where the contents a draw reads begin, for a draw
  // reading the buffer as its only stream with `stride` (the draw adds it to its
  // base vertex): a ring buffer (below) answers where its current round lies.
  // Drawn otherwise (`onlyStream` false, or another stride) its round is moved to
  // the storage's start first, and it answers 0.
  // Most buffers are no ring, asked at every indexed draw: that answer is inline.
  int32_t RingVertex(uint32_t stride, bool onlyStream) {
    if (!ringMapping_ || roundStart_ == 0) return 0;
    return RingVertexOfRound(stride, onlyStream);
  }

 protected:
  void OnUpload(uint32_t offset, uint32_t size, uint32_t lockFlags) override;
  // A write-only dynamic buffer of the default pool maps GL's memory for its
  // discarding and no-overwrite locks.
  void* OnMapForWrite(uint32_t offset, uint32_t size, uint32_t lockFlags) override;
  void OnUnmap() override;
  bool OnReadBack(uint32_t offset, uint32_t size, uint8_t* target) override;
  void OnDeviceGone() override;

 private:
  // A small streaming buffer discarded again (rewritten for its draws) becomes a
  // ring: storage mapped once for good, one ring's length plus the buffer's, so a
  // lock is a pointer and its unlock nothing. Each discarding lock starts a new round behind
  // what earlier draws read (at a whole vertex of the buffer's own format), so
  // nothing pending is overwritten and nothing waits; a round that would start
  // past the ring goes on at the start of a second such storage, taken again only
  // once the draws sent before it was left are done. Draws reach the round through
  // their base vertex (RingVertex).
  struct RingStorage {
    GLuint name = 0;
    uint8_t* mapping = nullptr;
    GLsync leftBehind = nullptr;  // signalled when the draws sent before leaving it are done
  };
  // False (nothing changed) when GL refuses: the buffer maps per lock as before.
  bool BecomeRing();
  bool SwitchRingStorage();
  // Starts a round for a discarding lock; false when no storage can be had.
  bool StartRound();
  // The round moved to the start of the storage, after the draws reading it.
  void SettleRound();
  // RingVertex of a ring buffer whose round does not start the storage.
  int32_t RingVertexOfRound(uint32_t stride, bool onlyStream);
  void DropVertexArrays();

  GLuint name_ = 0;
  // The miss of VertexArrayOf, out of its way: an indexed draw from other buffers
  // looks its array up, and nearly always finds it.
  __attribute__((cold, noinline)) GlVertexArray& AddVertexArray(const GfxVertexInput& key);
  std::vector<GlVertexArray> arrays_;
  size_t nextReplaced_ = 0;
  RingStorage ring_[2];
  int ringCurrent_ = 0;
  uint8_t* ringMapping_ = nullptr;  // the current storage's mapping; null outside ring mode
  uint32_t roundStart_ = 0;         // bytes: where the current round begins
  uint32_t roundVertex_ = 0;        // the same in vertices of the buffer's format
  uint32_t ringUsed_ = 0;           // bytes of the current storage written in earlier rounds and this one
  uint32_t vertexBytes_ = 0;        // the format's stride; 0 keeps the buffer out of ring mode
  uint32_t ringBytes_ = 0;          // rounds begin within this many bytes of a storage's start
  bool everWritten_ = false;
};

class GlIndexBuffer : public GfxIndexBuffer {
 public:
  GlIndexBuffer(GlDevice* device, uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool);
  ~GlIndexBuffer() override;
  GLuint Name() const { return name_; }

 protected:
  void OnUpload(uint32_t offset, uint32_t size, uint32_t lockFlags) override;
  void OnDeviceGone() override;

 private:
  GLuint name_ = 0;
};

// The GL image behind a surface: its own, or its texture's level or face.
struct GlAttachment {
  GLuint texture = 0, renderbuffer = 0;
  GLenum target = 0;
  GLint level = 0;
};
GlAttachment GlAttachmentOf(GfxSurface* surface);

}  // namespace platform
