#include "platform/gfx/GfxResource.h"

#include <cstdarg>
#include <cstdio>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {

GfxResource::GfxResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool)
    : device_(device), kind_(kind), pool_(pool) {
  if (device_) device_->Track(this);
}

GfxResource::~GfxResource() {
  if (device_) device_->Untrack(this);
}

uint32_t GfxResource::AddRef() {
  return ++countOwner_->callerRefs_;
}

uint32_t GfxResource::Release() {
  GfxResource* owner = countOwner_;
  if (owner->callerRefs_ == 0) {
    GfxError("%s.Release: no reference left to release", LogName().c_str());
    return 0;
  }
  uint32_t left = --owner->callerRefs_;
  owner->FreeWhenUnused();
  return left;
}

void GfxResource::FreeWhenUnused() {
  if (callerRefs_ == 0 && deviceRefs_ == 0) delete this;
}

std::string GfxResource::LogName() const {
  return std::string(GfxName(kind_)) + "#" + std::to_string(serial_);
}

bool GfxResource::IsTracing() const { return device_ && device_->IsTracing(); }

void GfxResource::Trace(const char* format, ...) const {
  if (!IsTracing()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  device_->TraceLine(LogName() + "." + text);
}

GfxResult GfxResource::Refuse(const char* call, const char* why) const {
  GfxError("%s.%s: %s", LogName().c_str(), call, why);
  return GfxResult::InvalidCall;
}

bool GfxResource::CheckDevice(const char* call) const {
  if (device_) return true;
  Refuse(call, "its device has been destroyed");
  return false;
}

}  // namespace platform
