#pragma once
// Vertex and index buffers. Both backends keep a buffer's bytes in memory (the OpenGL
// backend uploads the written range at unlock), so a lock hands out the kept bytes
// and draws can be checked against what the buffer really holds. The one exception is
// a backend's write-only dynamic vertex buffer in the default pool (a reset loses it
// anyway): there an outermost Discard or NoOverwrite lock hands out the backend's own
// memory, so the bytes are written once, and Bytes() does not follow those writes; an
// outermost read-only lock of such a buffer reads its range back from the backend.
//
// Locks may nest (the imitated device allows it); the written range of all of them
// reaches the backend at the last unlock. A lock reaching past the end is refused.
// An index buffer tracks the largest index it holds at every unlock, so a draw
// whose index values reach past the bound vertices is refused without a scan.
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/gfx/GfxResource.h"

namespace platform {

class GfxBufferResource : public GfxResource {
 public:
  uint32_t GetLength() const { return length_; }
  uint32_t GetUsage() const { return usage_; }
  // The kept bytes; a buffer that writes directly makes them at its first lock that
  // needs them (null before that).
  const uint8_t* Bytes() const { return bytes_.data(); }
  bool IsLocked() const { return lockDepth_ > 0; }

  // offset and size 0 lock the whole buffer; size 0 alone locks to its end.
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  GfxResult Unlock();

 protected:
  // `writesDirectly`: the backend maps its own memory for Discard and NoOverwrite
  // locks (OnMapForWrite), so the kept bytes are made only when another lock needs them.
  GfxBufferResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool, uint32_t length, uint32_t usage,
                    bool writesDirectly = false);

  // Backend hooks of a buffer that writes directly: the backend's memory for bytes
  // [offset, offset + size) under `lockFlags` (null: the kept bytes are used), and its
  // release at the last unlock.
  virtual void* OnMapForWrite(uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*lockFlags*/) { return nullptr; }
  virtual void OnUnmap() {}
  // Backend hook of a buffer that writes directly: copies bytes [offset, offset + size)
  // of the backend's memory to `target`; false when it cannot.
  virtual bool OnReadBack(uint32_t /*offset*/, uint32_t /*size*/, uint8_t* /*target*/) { return false; }

  // Backend hook: bytes [offset, offset + size) were written. `lockFlags` joins the
  // flags of the writing locks: with Discard the old contents were given up (the
  // backend may orphan its storage); with NoOverwrite alone the caller promised not
  // to touch what a pending draw reads (the backend need not wait).
  virtual void OnUpload(uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*lockFlags*/) {}
  // The written range is final (index buffers refresh what they track);
  // `lockFlags` as for OnUpload.
  virtual void OnWritten(uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*lockFlags*/) {}

 private:
  std::vector<uint8_t> bytes_;
  uint32_t length_;
  uint32_t usage_;
  bool writesDirectly_;
  uint8_t* mapped_ = nullptr;  // the backend's memory while a direct lock is open
  uint32_t mappedBegin_ = 0, mappedEnd_ = 0;
  uint32_t lockDepth_ = 0;
  bool written_ = false;
  uint32_t writeFlags_ = 0;
  uint32_t dirtyBegin_ = 0, dirtyEnd_ = 0;
};

class GfxVertexBuffer : public GfxBufferResource {
 public:
  GfxVertexBuffer(GfxDeviceBase* device, uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                  bool writesDirectly = false);
  uint32_t GetFvf() const { return fvf_; }

 private:
  uint32_t fvf_;
};

// The vertex input of a device's state: the vertex layout (a declaration's layout
// number in the high half, or the flexible format) and, for stream 0 and each stream
// the layout reads, the bound buffer's serial (0 for none), offset and stride; zeros
// for the other streams. Serials are never reused, so the input of a freed buffer
// never matches again. The device keeps it current as bindings change: a draw's
// check and a backend's vertex arrays compare it whole.
struct GfxVertexInput {
  uint64_t layout = 0;
  uint32_t streams[GfxMaxStreams][3] = {};
  // Equal bytes are equal inputs (words only, no padding): one block compare.
  bool operator==(const GfxVertexInput& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(std::has_unique_object_representations_v<GfxVertexInput>, "the input compares as bytes");

// An indexed draw that passed the device's draw check, with every input the check
// read besides the buffers' lengths (fixed for a buffer's life): the vertex input.
// The index buffer it was drawn from keeps the last one until its indices are
// written, so a mesh drawing the same call from the same bindings frame after frame
// is checked once. A default record (no primitives) matches no draw.
struct GfxPassedDraw {
  GfxVertexInput input;
  GfxPrimitive type = GfxPrimitive::TriangleList;
  int32_t baseVertex = 0;
  uint32_t minIndex = 0, vertexCount = 0, startIndex = 0, primitiveCount = 0;
};

class GfxIndexBuffer : public GfxBufferResource {
 public:
  GfxIndexBuffer(GfxDeviceBase* device, uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool);
  GfxFormat GetFormat() const { return format_; }
  uint32_t IndexSize() const { return format_ == GfxFormat::Index32 ? 4 : 2; }
  uint32_t IndexCount() const { return GetLength() / IndexSize(); }
  uint32_t IndexAt(uint32_t i) const {
    if (format_ == GfxFormat::Index32) {
      uint32_t value;
      std::memcpy(&value, Bytes() + size_t(i) * 4, 4);
      return value;
    }
    uint16_t value;
    std::memcpy(&value, Bytes() + size_t(i) * 2, 2);
    return value;
  }
  // Largest index value the buffer holds (as of the last unlock).
  uint32_t LargestIndex() const { return largest_; }
  // Largest index value among `count` indices from `first` (a scan).
  uint32_t LargestIndexIn(uint32_t first, uint32_t count) const;
  // The last draw from the buffer that passed the device's check (GfxPassedDraw);
  // forgotten at every write of indices.
  const GfxPassedDraw& PassedDraw() const { return passedDraw_; }
  void SetPassedDraw(const GfxPassedDraw& draw) { passedDraw_ = draw; }

 protected:
  void OnWritten(uint32_t offset, uint32_t size, uint32_t lockFlags) override;

 private:
  GfxFormat format_;
  uint32_t largest_ = 0;
  uint32_t largestAt_ = 0;
  GfxPassedDraw passedDraw_;
};

}  // namespace platform
