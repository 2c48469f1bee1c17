/*
 * Carries the device base's creation, loss and reset, frame calls, and target and copy calls. Most
 * calls first trace themselves when a call log is attached, then turn away undefined input through
 * Refuse (a logged error and InvalidCall), then ask InjectedResult, and only then pass the checked
 * work to an On* hook of the backend. Initialize must run before anything else: it settles the
 * parameters, makes the back buffers, calls OnReset and sets the default state, all of which Reset
 * repeats. loss_ moves from Lost (set by SimulateDeviceLoss or a lost Present) to NotReset in
 * TestCooperativeLevel, and back to None only when a Reset succeeds. Every object sits in live_
 * until it is untracked or detached.
 */
#include "platform/gfx/GfxDeviceBase.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"
#include "platform/gfx/recording/GfxCallLog.h"

namespace platform {
namespace {

// A missing rectangle prints as "null"; {0,0,640,480} prints as "0,0,640,480".
std::string RectText(const GfxRect* rect) {
  if (!rect) return "null";
  return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + "," +
         std::to_string(rect->bottom);
}

// Right and bottom are exclusive, so a 640-wide surface accepts right 640. The unsigned casts run
// only after left >= 0 and left < right have passed, so right is positive by then.
bool InsideSurface(const GfxRect& rect, GfxSurface* surface) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         uint32_t(rect.right) <= surface->Width() && uint32_t(rect.bottom) <= surface->Height();
}

GfxRect WholeSurface(GfxSurface* surface) {
  return GfxRect{0, 0, int32_t(surface->Width()), int32_t(surface->Height())};
}

// Where the rectangles miss each other, right and bottom are clamped to left and top, giving a
// zero size and never a negative one: {0,0,10,10} with {20,0,30,10} gives {20,0,20,10}, width 0.
GfxRect Intersect(const GfxRect& a, const GfxRect& b) {
  GfxRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

namespace {
// Each device counts its state changes from a start of its own, far from any other's,
// so that a count remembered from a device gone never matches one at its address.
uint64_t NextPlainStateStart() {
  // The atomic counter gives devices made on different threads distinct starts. The first device
  // starts at 1<<40 and the second at 2<<40, so a device would need 2^40 changes to reach
  // another's range. No start is 0, which PlainStateVersion reserves for "set everything".
  static std::atomic<uint64_t> devices{0};
  return (devices.fetch_add(1) + 1) << 40;
}
}  // namespace

// The device stays unusable until Initialize has made the back buffer and the default state.
GfxDeviceBase::GfxDeviceBase(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window)
    : caps_(caps),
      displayMode_(displayMode),
      window_(window),
      vertexConstants_(GfxMaxVertexShaderConstants),
      pixelConstants_(GfxMaxPixelShaderConstants),
      plainStateChanges_(NextPlainStateStart()) {}

// When the backend's destructor has already detached, recording_ is null and live_ is empty, so
// this second pass finds nothing to let go.
GfxDeviceBase::~GfxDeviceBase() { DetachObjects(); }

// recording_ is cleared before Release, so nothing reached from the release sees a block still
// recording.
void GfxDeviceBase::DetachObjects() {
  if (recording_) {
    GfxStateBlock* block = recording_;
    recording_ = nullptr;
    block->Release();
  }
  // Let go of the bindings first: objects only the device held are freed here.
  ClearState();
  // Dropping the target holds frees surfaces only the device held while the device is still whole.
  renderTarget_.Reset(nullptr);
  depthStencil_.Reset(nullptr);
  backBuffer_.Reset(nullptr);
  autoDepthStencil_.Reset(nullptr);
  std::vector<GfxResource*> survivors;
  // live_ is swapped out before the walk, so an Untrack set off by OnDeviceGone finds live_ empty
  // and returns without touching the vector being walked.
  survivors.swap(live_);
  for (GfxResource* object : survivors) {
    object->OnDeviceGone();
    // With device_ null, Owns fails for the object, so later device calls naming it are refused.
    object->device_ = nullptr;
  }
}

void GfxDeviceBase::Track(GfxResource* object) {
  // Serials start at 1, so 0 never names an object; WriteVertexInputStream uses 0 for an unbound
  // stream.
  object->serial_ = nextSerial_++;
  object->trackIndex_ = live_.size();
  live_.push_back(object);
}

// This is a swap-remove, so the order of live_ is not kept. Untracking A from [A,B,C] moves C into
// slot 0, sets C's trackIndex_ to 0, and leaves [C,B].
void GfxDeviceBase::Untrack(GfxResource* object) {
  size_t index = object->trackIndex_;
  // This guard ignores objects no longer at their recorded slot, for example after DetachObjects
  // emptied live_.
  if (index >= live_.size() || live_[index] != object) return;
  live_[index] = live_.back();
  live_[index]->trackIndex_ = index;
  live_.pop_back();
}

uint32_t GfxDeviceBase::CountHeldObjects(GfxPool pool) const {
  uint32_t count = 0;
  // Only objects that keep their own count and still have caller references are counted. An object
  // whose count is kept by another is not counted by itself, and one held only by bindings counts
  // as not held.
  for (const GfxResource* object : live_)
    if (object->countOwner_ == object && object->callerRefs_ > 0 && object->GetPool() == pool) ++count;
  return count;
}

uint32_t GfxDeviceBase::CountHeldObjects(GfxResourceKind kind) const {
  uint32_t count = 0;
  for (const GfxResource* object : live_)
    if (object->countOwner_ == object && object->callerRefs_ > 0 && object->GetKind() == kind) ++count;
  return count;
}

void GfxDeviceBase::TraceLine(const std::string& line) {
  if (callLog_) callLog_->Add(line);
}

// Longer lines are cut at 1023 characters by vsnprintf. Arguments are still evaluated without a
// log, which is why callers wrap costly ones in IsTracing.
void GfxDeviceBase::Trace(const char* format, ...) {
  if (!callLog_) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  callLog_->Add(text);
}

// The error is logged even when no call log is attached, and the result is always InvalidCall, so
// callers write "return Refuse(...)".
GfxResult GfxDeviceBase::Refuse(const char* call, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  GfxError("%s: %s", call, text);
  return GfxResult::InvalidCall;
}

GfxResult GfxDeviceBase::InjectedResult(const char*) { return GfxResult::Ok; }

bool GfxDeviceBase::KeepsBytes(GfxPool, uint32_t) const { return true; }

// ---------------------------------------------------------------------------
// Creation, loss and reset

GfxResult GfxDeviceBase::Initialize(GfxPresentParameters* parameters) {
  if (!parameters) return Refuse("CreateDevice", "no present parameters");
  // Each zero side is taken from the display mode on its own: a request of 0x600 on a 1024x768
  // mode becomes 1024x600.
  if (parameters->backBufferWidth == 0 || parameters->backBufferHeight == 0) {
    parameters->backBufferWidth = parameters->backBufferWidth ? parameters->backBufferWidth : displayMode_.width;
    parameters->backBufferHeight = parameters->backBufferHeight ? parameters->backBufferHeight : displayMode_.height;
  }
  if (parameters->backBufferFormat == GfxFormat::Unknown) parameters->backBufferFormat = displayMode_.format;
  if (parameters->backBufferCount == 0) parameters->backBufferCount = 1;
  // This is checked before parameters_ is overwritten, so a refused call leaves the stored
  // parameters as they were.
  if (parameters->enableAutoDepthStencil && !IsGfxDepthFormat(parameters->autoDepthStencilFormat))
    return Refuse("CreateDevice", "automatic depth-stencil without a depth format");
  // The caller's structure already holds the settled values by now, so the caller sees the format
  // and count that were chosen.
  parameters_ = *parameters;
  // The order matters: OnReset expects the back buffer to exist, and SetDefaultState reads
  // parameters_ for ZEnable and the viewport.
  GfxResult result = MakeBackBuffers();
  if (!Succeeded(result)) return result;
  result = OnReset(parameters_);
  if (!Succeeded(result)) return result;
  SetDefaultState();
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::MakeBackBuffers() {
  const GfxPresentParameters& p = parameters_;
  GfxImageDesc back{p.backBufferFormat, GfxUsageRenderTarget, p.backBufferWidth, p.backBufferHeight, 1, 1, 1,
                    KeepsBytes(GfxPool::Default, GfxUsageRenderTarget),
                    (p.flags & GfxPresentFlagLockableBackBuffer) != 0};
  GfxSurface* surface = NewSurface(GfxPool::Default, back);
  backBuffer_.Reset(surface);
  surface->Release();  // the device's hold keeps it; callers get references through GetBackBuffer
  renderTarget_.Reset(surface);
  // The old depth holds are dropped here, so a reset without automatic depth leaves no depth
  // surface bound.
  autoDepthStencil_.Reset(nullptr);
  depthStencil_.Reset(nullptr);
  if (p.enableAutoDepthStencil) {
    GfxImageDesc depth{p.autoDepthStencilFormat, GfxUsageDepthStencil, p.backBufferWidth, p.backBufferHeight, 1, 1, 1,
                       KeepsBytes(GfxPool::Default, GfxUsageDepthStencil),
                       p.autoDepthStencilFormat == GfxFormat::D16Lockable};
    GfxSurface* depthSurface = NewSurface(GfxPool::Default, depth);
    autoDepthStencil_.Reset(depthSurface);
    depthSurface->Release();
    depthStencil_.Reset(depthSurface);
  }
  dirty_ |= GfxDirtyTargets;
  return GfxResult::Ok;
}

void GfxDeviceBase::ClearState() {
  // Assigning a fresh state drops every binding's hold. The vertex input is rebuilt because the
  // layout is gone, and the counter moves so that remembered versions no longer match.
  state_ = GfxDeviceState();
  RebuildVertexInput();
  ++plainStateChanges_;
}

void GfxDeviceBase::SetDefaultState() {
  ClearState();
  for (size_t i = 0; i < kGfxRenderStateCount; ++i)
    state_.renderStates[i] = GetGfxStateInfo(static_cast<GfxRenderState>(i)).defaultValue;
  // This overrides the table default: ZEnable is 1 only when the device made its own depth
  // surface.
  state_.renderStates[size_t(GfxRenderState::ZEnable)] = parameters_.enableAutoDepthStencil ? 1 : 0;
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    for (size_t i = 0; i < kGfxStageStateCount; ++i)
      state_.stageStates[stage][i] = GfxDefaultStageState(stage, static_cast<GfxStageState>(i));
  for (uint32_t sampler = 0; sampler < GfxMaxSamplers; ++sampler)
    for (size_t i = 0; i < kGfxSamplerStateCount; ++i)
      state_.samplerStates[sampler][i] = GetGfxStateInfo(static_cast<GfxSamplerState>(i)).defaultValue;
  std::fill(vertexConstants_.begin(), vertexConstants_.end(), GfxVector4{});
  std::fill(pixelConstants_.begin(), pixelConstants_.end(), GfxVector4{});
  // The viewport covers the whole back buffer with depth 0 to 1, and every part is marked dirty so
  // the backend sends all of it.
  state_.viewport = GfxViewport{0, 0, parameters_.backBufferWidth, parameters_.backBufferHeight, 0.0f, 1.0f};
  dirty_ = GfxDirtyAll;
}

void GfxDeviceBase::SimulateDeviceLoss() {
  Trace("SimulateDeviceLoss()");
  // Only the flag changes. The state and objects stay, and from now on Present answers DeviceLost.
  loss_ = Loss::Lost;
}

GfxResult GfxDeviceBase::TestCooperativeLevel() {
  // A lost device answers Lost once (it cannot be reset yet), then NotReset: the
  // window is back and the caller may reset.
  GfxResult result = GfxResult::Ok;
  if (loss_ == Loss::Lost) {
    result = GfxResult::DeviceLost;
    // Because this call is what moves Lost to NotReset, and Reset refuses while the device is
    // Lost, a caller must call TestCooperativeLevel at least once before a Reset can succeed.
    loss_ = Loss::NotReset;
  } else if (loss_ == Loss::NotReset) {
    result = GfxResult::DeviceNotReset;
  }
  Trace("TestCooperativeLevel() -> %s", GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::Reset(GfxPresentParameters* parameters) {
  if (parameters)
    Trace("Reset(%ux%u %s)", parameters->backBufferWidth, parameters->backBufferHeight,
          GfxName(parameters->backBufferFormat));
  if (!parameters) return Refuse("Reset", "no present parameters");
  // This returns DeviceLost without a logged error, since being lost is a state and not a misuse.
  if (loss_ == Loss::Lost) return GfxResult::DeviceLost;
  if (recording_) return Refuse("Reset", "a state block is being recorded");
  uint32_t held = CountHeldObjects(GfxPool::Default);
  uint32_t blocks = CountHeldObjects(GfxResourceKind::StateBlock);
  // For example, two default-pool textures still held give "2 default-pool object(s) and 0 state
  // block(s) are still held".
  if (held || blocks)
    return Refuse("Reset", "%u default-pool object(s) and %u state block(s) are still held", held, blocks);
  GfxResult injected = InjectedResult("Reset");
  if (!Succeeded(injected)) return injected;
  // The reset state lets go of every binding, so objects only the device held go now.
  ClearState();
  // A scene left open when the device was lost ends with the reset.
  inScene_ = false;
  GfxResult result = Initialize(parameters);
  // If Initialize fails, loss_ keeps its value, so the caller may try again.
  if (Succeeded(result)) loss_ = Loss::None;
  return result;
}

GfxResult GfxDeviceBase::GetDeviceCaps(GfxCaps* caps) {
  if (!caps) return Refuse("GetDeviceCaps", "no place for the capabilities");
  *caps = caps_;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetDisplayMode(GfxDisplayMode* mode) {
  if (!mode) return Refuse("GetDisplayMode", "no place for the mode");
  *mode = displayMode_;
  return GfxResult::Ok;
}

uint32_t GfxDeviceBase::GetAvailableTextureMem() { return caps_.availableTextureMemory; }

// ---------------------------------------------------------------------------
// Frame

GfxResult GfxDeviceBase::BeginScene() {
  Trace("BeginScene()");
  // The call is traced before the check, so refused calls still show in the log. An injected
  // failure leaves no scene begun.
  if (inScene_) return Refuse("BeginScene", "a scene has begun already");
  GfxResult injected = InjectedResult("BeginScene");
  if (!Succeeded(injected)) return injected;
  inScene_ = true;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::EndScene() {
  Trace("EndScene()");
  if (!inScene_) return Refuse("EndScene", "no scene has begun");
  inScene_ = false;
  return GfxResult::Ok;
}

GfxRect GfxDeviceBase::TargetRect() const {
  // With no render target the area is empty. For example, a viewport of 0,0,800,600 on a 640x480
  // target gives 0,0,640,480.
  if (!renderTarget_) return GfxRect{};
  const GfxViewport& v = state_.viewport;
  GfxRect viewport{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
  return Intersect(viewport, WholeSurface(renderTarget_.Get()));
}

GfxResult GfxDeviceBase::Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                               uint32_t stencil) {
  if (IsTracing()) {
    std::string areas = rectCount && rects ? "" : "viewport";
    for (uint32_t i = 0; rects && i < rectCount; ++i) {
      if (i) areas += ' ';
      areas += RectText(&rects[i]);
    }
    Trace("Clear(%s, %s, %s, %g, %u)", areas.c_str(), GfxClearText(flags).c_str(), GfxColorText(color).c_str(),
          static_cast<double>(z), stencil);
  }
  if (rectCount && !rects) return Refuse("Clear", "%u rectangles but no array", rectCount);
  if (flags & ~uint32_t(GfxClearTarget | GfxClearZBuffer | GfxClearStencil)) return Refuse("Clear", "unknown flags");
  GfxSurface* depth = depthStencil_.Get();
  if ((flags & (GfxClearZBuffer | GfxClearStencil)) && !depth)
    return Refuse("Clear", "depth or stencil cleared without a depth-stencil surface");
  // depth cannot be null here: the check above has already returned for any depth or stencil flag
  // without a surface.
  if ((flags & GfxClearStencil) && GetGfxFormatInfo(depth->Format()).stencilBits == 0)
    return Refuse("Clear", "stencil cleared on a depth surface without stencil");
  // A lost device still refuses bad calls, but it drops a valid clear and answers Ok.
  if (loss_ != Loss::None) return GfxResult::Ok;
  GfxRect area = TargetRect();
  if (!rectCount || !rects) {
    OnClear(area, flags, color, z, stencil);
  } else {
    for (uint32_t i = 0; i < rectCount; ++i) {
      // Each rectangle is clipped to the target area, and ones that miss are skipped: with an area
      // of 0,0,640,480, the rectangle 600,400,700,500 clears 600,400,640,480.
      GfxRect part = Intersect(area, rects[i]);
      if (part.Width() > 0 && part.Height() > 0) OnClear(part, flags, color, z, stencil);
    }
  }
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::Present(const GfxRect* source, const GfxRect* destination) {
  Trace("Present(%s -> %s)", RectText(source).c_str(), RectText(destination).c_str());
  if (inScene_) return Refuse("Present", "called inside a scene");
  // Every Present answers DeviceLost until a Reset succeeds.
  if (loss_ != Loss::None) return GfxResult::DeviceLost;
  GfxResult injected = InjectedResult("Present");
  if (!Succeeded(injected)) {
    if (injected == GfxResult::DeviceLost) loss_ = Loss::Lost;
    return injected;
  }
  GfxRect whole = WholeSurface(backBuffer_.Get());
  // A source beyond the back buffer (a window grown since the reset) is clipped to it.
  GfxRect from = source ? Intersect(*source, whole) : whole;
  // Unlike the source, the destination is passed on unclipped.
  GfxRect to = destination ? *destination : whole;
  GfxResult result = OnPresent(from, to);
  if (result == GfxResult::DeviceLost) loss_ = Loss::Lost;
  // The count includes presents that reach the backend and then report loss.
  ++presentCount_;
  return result;
}

GfxResult GfxDeviceBase::SetViewport(const GfxViewport& viewport) {
  Trace("SetViewport(%u, %u, %u, %u, %g, %g)", viewport.x, viewport.y, viewport.width, viewport.height,
        static_cast<double>(viewport.minZ), static_cast<double>(viewport.maxZ));
  if (viewport.width == 0 || viewport.height == 0) return Refuse("SetViewport", "an empty viewport");
  // The test is written as a negation, so a NaN depth also fails it.
  if (!(viewport.minZ >= 0.0f && viewport.maxZ <= 1.0f && viewport.minZ <= viewport.maxZ))
    return Refuse("SetViewport", "depth range outside 0 to 1");
  // While a block records, only the block's values and mask change; the device's viewport stays as
  // it was.
  if (recording_) {
    recording_->Values().viewport = viewport;
    recording_->Mask().viewport = true;
    return GfxResult::Ok;
  }
  ApplyViewport(viewport);
  return GfxResult::Ok;
}

void GfxDeviceBase::ApplyViewport(const GfxViewport& viewport) {
  // The viewport is not compared with the old one and does not move the plain-state count, since
  // it is not a render, stage or sampler state.
  state_.viewport = viewport;
  dirty_ |= GfxDirtyViewport;
}

GfxResult GfxDeviceBase::GetViewport(GfxViewport* viewport) {
  if (!viewport) return Refuse("GetViewport", "no place for the viewport");
  *viewport = state_.viewport;
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// Targets and copies

GfxResult GfxDeviceBase::SetRenderTarget(uint32_t index, GfxSurface* surface) {
  // The log name is built only when a log is attached.
  if (IsTracing()) Trace("SetRenderTarget(%u, %s)", index, surface ? surface->LogName().c_str() : "null");
  if (index != 0) return Refuse("SetRenderTarget", "only target 0 exists");
  if (!surface) return Refuse("SetRenderTarget", "target 0 cannot be null");
  if (!Owns(surface)) return Refuse("SetRenderTarget", "the surface belongs to no live device of this one");
  if (!surface->IsRenderTarget()) return Refuse("SetRenderTarget", "the surface is not a render target");
  // Render targets are never recorded into a state block; this binds at once, even while a block
  // records.
  renderTarget_.Reset(surface);
  // As on the imitated device, a new target brings a viewport covering it whole.
  ApplyViewport(GfxViewport{0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f});
  dirty_ |= GfxDirtyTargets;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetRenderTarget(uint32_t index, GfxSurface** surface) {
  if (!surface || index != 0) return Refuse("GetRenderTarget", "only target 0 exists");
  *surface = renderTarget_.Get();
  if (*surface) (*surface)->AddRef();
  // NotAvailable comes back when no target is bound, for example after DetachObjects.
  return *surface ? GfxResult::Ok : GfxResult::NotAvailable;
}

GfxResult GfxDeviceBase::SetDepthStencilSurface(GfxSurface* surface) {
  if (IsTracing()) Trace("SetDepthStencilSurface(%s)", surface ? surface->LogName().c_str() : "null");
  // A null surface is allowed and unbinds depth.
  if (surface && !Owns(surface)) return Refuse("SetDepthStencilSurface", "the surface belongs to another device");
  if (surface && !IsGfxDepthFormat(surface->Format()))
    return Refuse("SetDepthStencilSurface", "the surface has no depth format");
  depthStencil_.Reset(surface);
  dirty_ |= GfxDirtyTargets;
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetDepthStencilSurface(GfxSurface** surface) {
  if (!surface) return Refuse("GetDepthStencilSurface", "no place for the surface");
  *surface = depthStencil_.Get();
  // This happens when no depth surface is bound, for example on a device made without automatic
  // depth.
  if (!*surface) return GfxResult::NotAvailable;
  (*surface)->AddRef();
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface** surface) {
  if (!surface) return Refuse("GetBackBuffer", "no place for the surface");
  *surface = nullptr;
  if (swapChain != 0 || index >= parameters_.backBufferCount) return Refuse("GetBackBuffer", "no such back buffer");
  *surface = backBuffer_.Get();
  (*surface)->AddRef();
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::StretchRect(GfxSurface* source, const GfxRect* sourceRect, GfxSurface* destination,
                                     const GfxRect* destinationRect, GfxTextureFilter filter) {
  Trace("StretchRect(%s, %s, %s, %s, %s)", source ? source->LogName().c_str() : "null", RectText(sourceRect).c_str(),
        destination ? destination->LogName().c_str() : "null", RectText(destinationRect).c_str(), GfxName(filter));
  // Owns is false for null, so this check also turns away missing surfaces.
  if (!Owns(source) || !Owns(destination)) return Refuse("StretchRect", "a surface is missing or foreign");
  if (source == destination) return Refuse("StretchRect", "source and destination are the same surface");
  if (IsGfxDepthFormat(source->Format()) != IsGfxDepthFormat(destination->Format()))
    return Refuse("StretchRect", "copies between depth and colour surfaces");
  // A null rectangle means the whole surface, so the backend always gets explicit rectangles.
  GfxRect from = sourceRect ? *sourceRect : WholeSurface(source);
  GfxRect to = destinationRect ? *destinationRect : WholeSurface(destination);
  if (!InsideSurface(from, source) || !InsideSurface(to, destination))
    return Refuse("StretchRect", "a rectangle lies outside its surface");
  if (source->GetPool() != GfxPool::Default || destination->GetPool() != GfxPool::Default)
    return Refuse("StretchRect", "both surfaces must be in the default pool");
  GfxResult injected = InjectedResult("StretchRect");
  if (!Succeeded(injected)) return injected;
  return OnStretchRect(source, from, destination, to, filter);
}

GfxResult GfxDeviceBase::GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) {
  Trace("GetRenderTargetData(%s, %s)", renderTarget ? renderTarget->LogName().c_str() : "null",
        destination ? destination->LogName().c_str() : "null");
  if (!Owns(renderTarget) || !Owns(destination)) return Refuse("GetRenderTargetData", "a surface is missing or foreign");
  if (!renderTarget->IsRenderTarget()) return Refuse("GetRenderTargetData", "the source is not a render target");
  if (destination->GetPool() != GfxPool::SystemMem)
    return Refuse("GetRenderTargetData", "the destination is not in system memory");
  if (renderTarget->Width() != destination->Width() || renderTarget->Height() != destination->Height() ||
      renderTarget->Format() != destination->Format())
    return Refuse("GetRenderTargetData", "the surfaces differ in size or format");
  GfxResult injected = InjectedResult("GetRenderTargetData");
  if (!Succeeded(injected)) return injected;
  // Unlike Clear, a lost device reports DeviceLost here, and it does so after the checks and the
  // injection.
  if (loss_ != Loss::None) return GfxResult::DeviceLost;
  return OnGetRenderTargetData(renderTarget, destination);
}

}  // namespace platform
