#pragma once
// Base of every device object (surfaces, textures, buffers, declarations, shaders,
// state blocks), counted as on the imitated device: the creator holds one reference,
// AddRef and Release count the caller's references, and the device holds references
// of its own while an object is bound or recorded in a state block. An object is
// freed when both counts reach zero, so releasing a bound texture leaves it drawable
// until it is unbound.
//
// The device keeps every live object in a list, so that it can count them by pool
// (a reset is refused while a default-pool object is held by a caller) and detach
// them when it goes away first: an object outliving its device refuses its calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/GfxTypes.h"

namespace platform {

class GfxDeviceBase;

class GfxResource {
 public:
  GfxResource(const GfxResource&) = delete;
  GfxResource& operator=(const GfxResource&) = delete;

  // Returns the caller references after the call. Surfaces of a texture level
  // count on their texture, as the texture owns them.
  uint32_t AddRef();
  uint32_t Release();

  GfxResourceKind GetKind() const { return kind_; }
  GfxPool GetPool() const { return pool_; }
  GfxDeviceBase* GetDevice() const { return device_; }
  // "Texture#3": kind and a number unique on its device, as the call log writes it.
  std::string LogName() const;
  // A number unique on the device and never reused, even after the object is freed.
  uint32_t Serial() const { return serial_; }
  uint32_t CallerReferences() const { return countOwner_->callerRefs_; }
  bool IsTracing() const;

 protected:
  GfxResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool);
  virtual ~GfxResource();

  // Counts this object's references on `owner` instead (texture-level surfaces).
  void CountOn(GfxResource* owner) { countOwner_ = owner; }
  // The device is going away before this object: free backend objects.
  virtual void OnDeviceGone() {}
  // Logs the call on the device's call log, when the device has one.
  void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Logs "<name>: <why>" as an error and returns InvalidCall.
  GfxResult Refuse(const char* call, const char* why) const;
  bool CheckDevice(const char* call) const;

 private:
  friend class GfxDeviceBase;
  template <class T>
  friend class GfxHeld;

  // Bound and unbound by the thousand a frame: inline, the freeing out of line.
  void Hold() { ++countOwner_->deviceRefs_; }
  void Unhold() {
    GfxResource* owner = countOwner_;
    if (owner->deviceRefs_ > 0) --owner->deviceRefs_;
    if (owner->deviceRefs_ == 0 && owner->callerRefs_ == 0) owner->FreeWhenUnused();
  }
  void FreeWhenUnused();

  GfxDeviceBase* device_;
  GfxResourceKind kind_;
  GfxPool pool_;
  uint32_t serial_ = 0;
  uint32_t callerRefs_ = 1;
  uint32_t deviceRefs_ = 0;
  GfxResource* countOwner_ = this;
  size_t trackIndex_ = 0;
};

// A reference the device (or a state block) holds on an object: it keeps the object
// alive while bound and lets it go when rebound or destroyed.
template <class T>
class GfxHeld {
 public:
  GfxHeld() = default;
  GfxHeld(T* object) : object_(object) { if (object_) object_->Hold(); }
  GfxHeld(const GfxHeld& other) : GfxHeld(other.object_) {}
  GfxHeld& operator=(const GfxHeld& other) {
    Reset(other.object_);
    return *this;
  }
  ~GfxHeld() { Reset(nullptr); }

  void Reset(T* object) {
    if (object == object_) return;
    if (object) object->Hold();
    T* old = object_;
    object_ = object;
    if (old) old->Unhold();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const T* other) const { return object_ == other; }

 private:
  T* object_ = nullptr;
};

}  // namespace platform
