#pragma once
// The vertices device meshes draw: a system-memory array of 32-bit words laid out by
// a VERTEX_* format (VertexFormat.h), uploaded to a platform vertex buffer when the
// buffer is drawn after a change, and only then. Floats and ARGB colours are stored
// bit for bit.
//
// Element access takes a vertex index; an index outside the capacity is logged,
// writes nothing and reads zero, and an element the format lacks is neither written
// nor read. Reserve and Append answer -1 when they add nothing.
//
// A dynamic buffer (VERTEX_USAGE_DYNAMIC) lives in the default pool, so it goes
// before a device reset and comes back after it at its capacity with its vertices;
// static buffers live in the managed pool and survive. Every live buffer sits in
// one process-wide list for that (InstallDeviceVertexBufferHooks). Main thread only.
//
// A small buffer with VERTEX_USAGE_SHARED_STREAM has no platform buffer of its own:
// its upload appends its vertices to one streaming buffer shared by all such buffers
// (a no-overwrite lock behind the last upload, a discarding one from the start when
// the end is reached), and it is drawn from there at GetBaseVertex(). Thousands of
// sprites then draw from one buffer and one vertex array, and a sprite rewritten
// every frame costs one mapped copy instead of a buffer update the driver must
// order against earlier draws. A buffer uploaded before the streaming buffer last
// started over uploads again at its next draw; a mesh draws such a buffer as its
// only stream.
//
// StartDirectFill refills a dynamic buffer in the device's own memory: the whole
// buffer is locked with Discard, the writers write into the lock, and the next
// Upload (or draw) only unlocks it, so the vertices are written once instead of into
// the array and then copied. The array then lags behind the device; anything that
// needs it (a reader, a write outside the fill, the release before a reset, a
// copy-out) first ends the fill and reads the vertices back, so every call keeps its
// meaning and only costs more.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxShader.h"
#include "render/device/VertexFormat.h"

namespace platform {
class GfxDevice;
}

// The upper half of the usage word.
enum VertexUsageBit : uint32_t {
  VERTEX_USAGE_OWNER_A = 0x10000,  // kept for the owners (static batching compares them)
  VERTEX_USAGE_OWNER_B = 0x20000,
  VERTEX_USAGE_DYNAMIC = 0x40000,
  VERTEX_USAGE_START_EMPTY = 0x80000,  // count 0 after Create, platform buffer made at once
  VERTEX_USAGE_CLAMP_U0 = 0x100000,    // texture addressing of mesh layers 0 and 1
  VERTEX_USAGE_CLAMP_V0 = 0x200000,
  VERTEX_USAGE_CLAMP_U1 = 0x400000,
  VERTEX_USAGE_CLAMP_V1 = 0x800000,
  VERTEX_USAGE_CHANGED = 0x1000000,             // to be uploaded
  VERTEX_USAGE_CHANGED_FOR_MESHES = 0x2000000,  // meshes drawing it keep no recorded state
  VERTEX_USAGE_SHARED_STREAM = 0x4000000,       // uploads into the shared streaming buffer
};

// Both change marks, set together by every write.
constexpr uint32_t kVertexChangeMarks = uint32_t(VERTEX_USAGE_CHANGED) | uint32_t(VERTEX_USAGE_CHANGED_FOR_MESHES);

enum VertexFillMode : int { VERTEX_FILL_IDLE = 0, VERTEX_FILL_FILLING = 2 };

// Words [first, end) of the vertex array. Colours are stored as their bits
// (std::bit_cast); the array is typed float because most words are, and because
// float stores cannot alias the buffer's own integer fields, so the compiler need
// not reload them after every write of the inline writers.
struct VertexRange {
  float* first = nullptr;
  float* end = nullptr;
};

class DeviceVertexBuffer {
 public:
  DeviceVertexBuffer();
  ~DeviceVertexBuffer();
  DeviceVertexBuffer(const DeviceVertexBuffer&) = delete;
  DeviceVertexBuffer& operator=(const DeviceVertexBuffer&) = delete;

  // Sizes the buffer for `count` vertices of the format in the low 16 bits of
  // `format`; `usage` brings the upper bits. A new array reads 1234.0 in every word.
  bool Create(int count, uint32_t format, uint32_t usage);
  void SetFillMode(int mode) { fillMode_ = mode; }
  int GetFillMode() const { return fillMode_; }
  // Bits of mask outside the format and VERTEX_USAGE_CHANGED take value's bits.
  void SetUsageBits(uint32_t mask, uint32_t value);
  uint32_t TestUsage(uint32_t mask) const { return (usage_ | marks_) & mask & ~uint32_t(VERTEX_FORMAT_MASK); }
  // The used vertices' words; marks the buffer changed while it is being filled.
  VertexRange GetVertexRange();
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  int GetStride() const { return layout_.stride; }
  uint32_t GetFormat() const { return usage_ & VERTEX_FORMAT_MASK; }
  // Bytes of the vertices Create was asked for.
  uint32_t GetByteSize() const { return byteSize_; }
  // Where vertex i's words start (marks changed); null outside the capacity.
  float* GetVertexPointer(int i);

  // With VERTEX_POSRHW the fourth word becomes 1.0.
  void SetPosition(int i, float x, float y, float z);
  void SetNormal(int i, float x, float y, float z);
  void SetUV(int i, int set, float u, float v);
  // The second argument is not used (callers pass a colour slot that has no meaning).
  void SetDiffuse(int i, int ignored, uint32_t argb);
  // The writers are inline below: particles and text write every vertex each frame.

  // Bulk writers: values[k] goes to vertex first + k. The range is checked once for
  // the whole span (outside the capacity, an element the format lacks, a UV set past
  // the format's: logged, nothing written, false), so nothing is checked per vertex.
  // They write the same words as the per-vertex writers (VERTEX_POSRHW's fourth word
  // included).
  bool WritePositions(int first, std::span<const float3> positions);
  bool WriteNormals(int first, std::span<const float3> normals);
  bool WriteDiffuse(int first, std::span<const uint32_t> colours);
  bool WriteSpecular(int first, std::span<const uint32_t> colours);
  bool WriteUVs(int first, int set, std::span<const float2> uvs);
  // Whole vertices of this buffer's layout: `Vertex` must be the stride's size.
  template <typename Vertex, size_t Extent>
  bool WriteVertices(int first, std::span<const Vertex, Extent> vertices) {
    return WriteVertexBytes(first, vertices.size(), sizeof(Vertex), vertices.data());
  }
  bool WriteVertexBytes(int first, size_t count, size_t vertexBytes, const void* vertices);
  // Vertices [first, first + count) as a typed span to write in place (marks the
  // buffer changed); empty (logged) when `Vertex` is not the stride's size or the
  // range leaves the capacity. Valid until the next Create, or during a direct fill
  // until the next Upload or any call that ends the fill.
  template <typename Vertex>
  std::span<Vertex> WritableVertices(int first, int count) {
    void* words = WritableVertexBytes(first, count, sizeof(Vertex));
    return words ? std::span<Vertex>(static_cast<Vertex*>(words), static_cast<size_t>(count)) : std::span<Vertex>();
  }
  void* WritableVertexBytes(int first, int count, size_t vertexBytes);
  // Clear, then Reserve(count), with vertices [0, count) written straight into the
  // device buffer until the next Upload (see the top). A buffer that is not dynamic,
  // goes through the shared stream, or whose device buffer will not lock fills its
  // array as after Clear and Reserve. False (logged, nothing changed) when count is
  // negative or past the capacity.
  bool StartDirectFill(int count);
  bool IsFillingDirectly() const { return directFill_; }
  float3 GetPosition(int i) const;
  float3 GetNormal(int i) const;
  float2 GetUV(int i, int set) const;
  // k 0: diffuse, 1: specular.
  uint32_t GetColor(int i, int k) const;

  // n more vertices; the first of them, or -1 when they do not fit.
  int Reserve(int n);
  // Copies up to n vertices of this layout (cut to the free room) from `vertices`;
  // the first new vertex, or -1 when none fit.
  int Append(int n, const void* vertices);
  // For a VERTEX_WORLDVIEW layout: appends n vertices of the same format without it
  // (their words from `vertices`), each followed by the world-view matrix of world
  // and view as the device makes it for its transforms (GfxMatrixProduct); the
  // first new vertex, or -1 when they do not all fit or the layout has no matrix.
  int AppendWithWorldView(int n, const float* vertices, const Matrix4& world, const Matrix4& view);
  void Clear();

  // Drawing: Upload brings the platform buffer up to date (nothing when unchanged);
  // Bind uploads and sets the buffer and its declaration on stream 0.
  bool Upload();
  bool Bind();
  platform::GfxVertexBuffer* GetGfxBuffer() const;
  // The vertex the draw starts at: the place in the shared streaming buffer, else 0.
  int GetBaseVertex() const { return baseVertex_; }
  // True when the vertices go through the shared streaming buffer.
  bool SharesStream() const {
    return (usage_ & VERTEX_USAGE_SHARED_STREAM) &&
           static_cast<uint64_t>(layout_.stride) * 4 * static_cast<uint64_t>(capacity_ > 1 ? capacity_ : 1) <=
               kSharedStreamBytes / 4;
  }
  // The shared streaming buffer's size in bytes; a buffer above a quarter of it
  // keeps a platform buffer of its own.
  static constexpr uint32_t kSharedStreamBytes = 4u << 20;
  platform::GfxVertexDeclaration* GetDeclaration() const { return declaration_; }
  const VertexLayout& GetLayout() const { return layout_; }

  // Dynamic buffers give up their platform objects before a reset and make them
  // again after it; false when one could not.
  static void ReleaseDynamic();
  static bool RestoreDynamic();
  // Every buffer's platform objects go (the device went first); a buffer whose
  // vertices lived only in the device's memory is left empty.
  static void ReleaseAllForGoneDevice();
  static size_t LiveCount();

 private:
  bool IsDynamic() const { return usage_ & VERTEX_USAGE_DYNAMIC; }
  // A plain store of both marks (marks_ holds nothing else), so the inline writers
  // carry no read-modify-write from one to the next.
  void MarkChanged() { marks_ = kVertexChangeMarks; }
  void ReleaseObjects();
  bool MakeDeclaration();
  // The platform buffer at the capacity, made when missing or too small.
  bool EnsureGfxBuffer(platform::GfxDevice& gfx);
  // Unlocks an open direct fill: the device holds the vertices, the array lags.
  bool EndDirectFill();
  // Ends an open direct fill and reads lagging vertices back, so the array is the
  // buffer's content again. Changes nothing a caller can see, so const readers may
  // call it (buffers are never const objects).
  void BringArrayUpToDate() const {
    if (!ArrayIsCurrent()) const_cast<DeviceVertexBuffer*>(this)->CatchUpArray();
  }
  void CatchUpArray();
  bool ArrayIsCurrent() const { return !directFill_ && !arrayLags_; }
  // Upload through the shared streaming buffer (DeviceVertexBuffer_shared.cpp).
  bool UploadShared();
  static void ReleaseSharedStream();
  // The declaration of the layout's format kept for shared-stream buffers on this
  // device, with a reference for the caller; null (logged) when the device refuses it.
  static platform::GfxVertexDeclaration* SharedDeclaration(platform::GfxDevice& gfx, const VertexLayout& layout);
  // The word offset of element `offset` of vertex i, or -1 (logged for a bad index).
  // Readers bring the array up to date first.
  long WordOf(int i, int offset, const char* call) const {
    if (offset != kNoVertexElement && static_cast<unsigned>(i) < static_cast<unsigned>(capacity_))
      return static_cast<long>(i) * layout_.stride + offset;
    return OutsideWord(i, offset, call);
  }
  // The same for a writer, into words_: vertices past reach_ (the open fill's end, or
  // none while the array lags) take the slow path, which brings the array up to date.
  long WritableWordOf(int i, int offset, const char* call) {
    if (offset != kNoVertexElement && static_cast<unsigned>(i) < static_cast<unsigned>(reach_))
      return static_cast<long>(i) * layout_.stride + offset;
    return WritableWordPastReach(i, offset, call);
  }
  long OutsideWord(int i, int offset, const char* call) const;
  long WritableWordPastReach(int i, int offset, const char* call);
  // The first word of element `offset` for vertices [first, first + count), or null
  // (logged) when the range or the element is not there.
  float* BulkTarget(int first, size_t count, int offset, const char* call);
  // Copies one 32-bit word (or `words` of them) per vertex from `values`.
  template <size_t words>
  bool WriteStrided(int first, size_t count, int offset, const void* values, const char* call);
  void Write(long word, float value) { words_[word] = value; }
  float Read(long word) const { return vertices_[static_cast<size_t>(word)]; }

  int count_ = 0;
  int capacity_ = 0;
  uint32_t byteSize_ = 0;
  int fillMode_ = VERTEX_FILL_IDLE;
  uint32_t usage_ = 0;  // the usage word without its two change marks
  uint32_t marks_ = 0;  // VERTEX_USAGE_CHANGED and VERTEX_USAGE_CHANGED_FOR_MESHES
  platform::GfxVertexBuffer* gfxBuffer_ = nullptr;
  uint32_t gfxBufferBytes_ = 0;
  std::vector<float> vertices_;
  // Where the writers write: the array, or the device's memory during a direct fill.
  float* words_ = nullptr;
  // Vertices the writers reach without the slow path: the capacity, the open fill's
  // count, or 0 while the array lags behind the device.
  int reach_ = 0;
  bool directFill_ = false;
  bool arrayLags_ = false;
  int lagCount_ = 0;  // vertices the device holds that the array lacks
  VertexLayout layout_;
  platform::GfxVertexDeclaration* declaration_ = nullptr;
  size_t listIndex_ = 0;
  // Where the last shared upload went, and in which round of the streaming buffer.
  int baseVertex_ = 0;
  uint64_t sharedRound_ = 0;
};

inline void DeviceVertexBuffer::SetPosition(int i, float x, float y, float z) {
  long word = WritableWordOf(i, layout_.position, "SetPosition");
  if (word < 0) return;
  Write(word, x);
  Write(word + 1, y);
  Write(word + 2, z);
  if ((GetFormat() & (VERTEX_POS | VERTEX_POSRHW)) == VERTEX_POSRHW) Write(word + 3, 1.0f);
  MarkChanged();
}

inline void DeviceVertexBuffer::SetNormal(int i, float x, float y, float z) {
  long word = WritableWordOf(i, layout_.normal, "SetNormal");
  if (word < 0) return;
  Write(word, x);
  Write(word + 1, y);
  Write(word + 2, z);
  MarkChanged();
}

inline void DeviceVertexBuffer::SetUV(int i, int set, float u, float v) {
  if (static_cast<unsigned>(set) >= static_cast<unsigned>(layout_.uvSets)) return;
  long word = WritableWordOf(i, layout_.uv, "SetUV");
  if (word < 0) return;
  word += 2 * set;
  Write(word, u);
  Write(word + 1, v);
  MarkChanged();
}

inline void DeviceVertexBuffer::SetDiffuse(int i, int /*ignored*/, uint32_t argb) {
  long word = WritableWordOf(i, layout_.diffuse, "SetDiffuse");
  if (word < 0) return;
  Write(word, std::bit_cast<float>(argb));
  MarkChanged();
}

// Fills the vertex-buffer factory and the vertex-buffer row of the reset table.
void InstallDeviceVertexBufferHooks();
