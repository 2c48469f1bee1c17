#include "platform/gfx/gl/GlDevice.h"

#include <SDL2/SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>

#include "platform/AddressSanitizer.h"
#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/PresentOverlay.h"
#include "platform/gfx/gl/GlFormats.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/gl/GlResources.h"
#include "platform/gfx/gl/GlShaderPrograms.h"

namespace platform {
namespace {

// The grey of the window around the editor's panes where nothing else draws.
constexpr float kOverlayBackground = 0.2f;

void APIENTRY ReportDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                   const void*) {
  if (severity == GL_DEBUG_SEVERITY_HIGH || type == GL_DEBUG_TYPE_ERROR)
    GfxError("OpenGL: %s", message);
  else if (severity == GL_DEBUG_SEVERITY_MEDIUM)
    GfxWarning("OpenGL: %s", message);
}

// The software rasteriser builds each frame's work in blocks of heap memory and
// frees them when the frame is done. With the C library's default trim threshold the
// freed top of the heap goes back to the system at every frame's end, so the next
// frame faults every page in again, on the drawing thread and on the rasteriser's
// (a 5,000-draw frame took two to three times as long). The heap keeps up to this
// much free memory instead; set once, for the whole process, on the first device.
constexpr int kKeptHeapBytes = 64 << 20;

// Under AddressSanitizer the sanitizer's allocator replaces the C library's and
// refuses mallopt, so there is no threshold to raise and nothing to warn about.
void KeepFreedHeap() {
#if defined(__GLIBC__) && !KAVEL_ADDRESS_SANITIZER
  static const bool kept = [] {
    bool raised = mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes) == 1;
    if (!raised) GfxWarning("OpenGL: the heap's trim threshold could not be raised");
    return raised;
  }();
  (void)kept;
#endif
}

}  // namespace

static_assert(sizeof(GLuint) == sizeof(uint32_t), "GL names are kept as 32-bit integers");

GlDevice::GlDevice(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window)
    : GfxDeviceBase(caps, displayMode, window), gl_(std::make_unique<GlFunctions>()) {}

GfxResult GlDevice::Create(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window,
                           GfxPresentParameters* parameters, GlDevice** device) {
  *device = nullptr;
  std::unique_ptr<GlDevice> made(new GlDevice(caps, displayMode, window));
  if (!made->MakeContext(window)) return GfxResult::NotAvailable;
  GfxResult result = made->Initialize(parameters);
  if (!Succeeded(result)) return result;
  *device = made.release();
  return GfxResult::Ok;
}

bool GlDevice::MakeContext(void* window) {
  KeepFreedHeap();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (window) {
    window_ = window;
  } else {
    window_ = SDL_CreateWindow("Kavel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      GfxError("OpenGL: no window for a headless context: %s", SDL_GetError());
      return false;
    }
    ownWindow_ = true;
  }
  context_ = SDL_GL_CreateContext(static_cast<SDL_Window*>(window_));
  if (!context_) {
    GfxError("OpenGL: no 4.5 compatibility context: %s", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_);
  auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
  GLint major = 0, minor = 0;
  if (getIntegerv) {
    getIntegerv(GL_MAJOR_VERSION, &major);
    getIntegerv(GL_MINOR_VERSION, &minor);
  }
  // Clip control (core from 4.5) gives the imitated device's depth range and origin.
  if (major * 10 + minor < 45) {
    GfxError("OpenGL: version %d.%d, the device needs 4.5 with clip control", major, minor);
    return false;
  }
  if (!gl_->Load()) return false;
  gl_->Enable(GL_DEBUG_OUTPUT);
  gl_->DebugMessageCallback(&ReportDebugMessage, nullptr);
  gl_->ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  gl_->GenFramebuffers(1, &drawFramebuffer_);
  gl_->GenFramebuffers(1, &readFramebuffer_);
  gl_->GenFramebuffers(1, &copyFramebuffer_);
  mainArray_ = std::make_unique<GlVertexArray>();
  gl_->GenVertexArrays(1, &mainArray_->name);
  gl_->BindVertexArray(mainArray_->name);
  currentArray_ = mainArray_.get();
  gl_->GenBuffers(1, &streamBuffer_);
  gl_->GenSamplers(GfxMaxSamplers, samplers_);
  programs_ = std::make_unique<GlPrograms>(*gl_);
  shaderPrograms_ = std::make_unique<GlShaderPrograms>(*gl_);
  return true;
}

GlDevice::~GlDevice() {
  if (context_) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_);
    if (!ownWindow_ && GetOverlayContextEnding()) GetOverlayContextEnding()();
    DetachObjects();
    programs_.reset();
    shaderPrograms_.reset();
    gl_->DeleteSamplers(GfxMaxSamplers, samplers_);
    gl_->DeleteBuffers(1, &streamBuffer_);
    if (mainArray_) gl_->DeleteVertexArrays(1, &mainArray_->name);
    GLuint framebuffers[] = {drawFramebuffer_, readFramebuffer_, copyFramebuffer_};
    gl_->DeleteFramebuffers(3, framebuffers);
    SDL_GL_DeleteContext(context_);
  } else {
    DetachObjects();
  }
  if (ownWindow_ && window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

// ---------------------------------------------------------------------------
// Objects

bool GlDevice::KeepsBytes(GfxPool pool, uint32_t usage) const {
  // Managed and system-memory objects keep a CPU copy (uploaded at unlock, kept over
  // a reset); default-pool images live in GL alone, unless they are dynamic.
  if (usage & (GfxUsageRenderTarget | GfxUsageDepthStencil)) return false;
  return pool != GfxPool::Default || (usage & GfxUsageDynamic);
}

bool GlDevice::SupportsFormat(GfxResourceKind kind, uint32_t usage, GfxFormat format) const {
  const GlFormat* gl = FindGlFormat(format);
  if (!gl) return false;
  if (usage & GfxUsageDepthStencil) return gl->depth;
  if (gl->depth) return false;
  if (usage & GfxUsageRenderTarget) return gl->renderable;
  if (kind == GfxResourceKind::VolumeTexture && gl->compressed) return false;
  return true;
}

GfxTexture* GlDevice::NewTexture(const GfxTexture::Desc& desc) { return new GlTexture(this, desc); }

GfxSurface* GlDevice::NewSurface(GfxPool pool, const GfxImageDesc& desc) { return new GlSurface(this, pool, desc); }

GfxVertexBuffer* GlDevice::NewVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool) {
  return new GlVertexBuffer(this, length, usage, fvf, pool);
}

GfxIndexBuffer* GlDevice::NewIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool) {
  return new GlIndexBuffer(this, length, usage, format, pool);
}

// ---------------------------------------------------------------------------
// Frame

GfxResult GlDevice::OnReset(const GfxPresentParameters& parameters) {
  if (!ownWindow_)
    SDL_GL_SetSwapInterval(parameters.presentationInterval == GfxPresentInterval::Immediate ? 0 : 1);
  pending_ = GfxDirtyAll;
  ForgetSentState();
  return GfxResult::Ok;
}

GfxResult GlDevice::OnPresent(const GfxRect& source, const GfxRect& destination) {
  if (ownWindow_) return GfxResult::Ok;  // headless: Present is only counted
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width, &height);
  AttachForRead(readFramebuffer_, BackBuffer());
  gl_->BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const PresentOverlay& overlay = GetPresentOverlay();
  if (overlay) {
    // The overlay covers only parts of the window: the rest starts from one
    // colour rather than whatever an earlier swap left there.
    gl_->Disable(GL_SCISSOR_TEST);
    gl_->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->ClearColor(kOverlayBackground, kOverlayBackground, kOverlayBackground, 1.0f);
    gl_->Clear(GL_COLOR_BUFFER_BIT);
  }
  // The window's own framebuffer has its origin at the bottom.
  gl_->BlitFramebuffer(source.left, source.top, source.right, source.bottom, destination.left, height - destination.top,
                      destination.right, height - destination.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (overlay) {
    overlay(width, height);
    // The overlay set GL state of its own: everything is sent again.
    pending_ = GfxDirtyAll;
    ForgetSentState();
    masksOpened_ = true;
  }
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
  gl_->BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  return GfxResult::Ok;
}

void GlDevice::OnClear(const GfxRect& area, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  factorFoldAfresh_ = true;
  Gather();
  if (pending_ & GfxDirtyTargets) SendTargets();
  GLbitfield mask = 0;
  if (flags & GfxClearTarget) {
    mask |= GL_COLOR_BUFFER_BIT;
    gl_->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                   float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
  }
  if (flags & GfxClearZBuffer) {
    mask |= GL_DEPTH_BUFFER_BIT;
    gl_->DepthMask(GL_TRUE);
    gl_->ClearDepth(z);
  }
  if (flags & GfxClearStencil) {
    mask |= GL_STENCIL_BUFFER_BIT;
    gl_->StencilMask(0xFF);
    gl_->ClearStencil(GLint(stencil & 0xFF));
  }
  gl_->Enable(GL_SCISSOR_TEST);
  gl_->Scissor(area.left, area.top, area.Width(), area.Height());
  gl_->Clear(mask);
  gl_->Disable(GL_SCISSOR_TEST);
  // The masks opened for the clear go back to what the states say at the next draw.
  pending_ |= GfxDirtyRenderStates;
  masksOpened_ = true;
}

void GlDevice::AttachForRead(uint32_t framebuffer, GfxSurface* surface) {
  GlAttachment attachment = GlAttachmentOf(surface);
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  bool depth = IsGfxDepthFormat(surface->Format());
  GLenum point = depth ? (GetGfxFormatInfo(surface->Format()).stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                           : GL_DEPTH_ATTACHMENT)
                       : GL_COLOR_ATTACHMENT0;
  if (attachment.renderbuffer)
    gl_->FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, point, GL_RENDERBUFFER, attachment.renderbuffer);
  else
    gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, point, attachment.target, attachment.texture, attachment.level);
  gl_->ReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
}

GfxResult GlDevice::OnStretchRect(GfxSurface* source, const GfxRect& sourceRect, GfxSurface* destination,
                                  const GfxRect& destinationRect, GfxTextureFilter filter) {
  AttachForRead(readFramebuffer_, source);
  GlAttachment target = GlAttachmentOf(destination);
  gl_->BindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffer_);
  bool depth = IsGfxDepthFormat(destination->Format());
  GLenum point = depth ? (GetGfxFormatInfo(destination->Format()).stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                              : GL_DEPTH_ATTACHMENT)
                       : GL_COLOR_ATTACHMENT0;
  if (target.renderbuffer)
    gl_->FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, target.renderbuffer);
  else
    gl_->FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, point, target.target, target.texture, target.level);
  gl_->BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destinationRect.left,
                      destinationRect.top, destinationRect.right, destinationRect.bottom,
                      depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                      filter == GfxTextureFilter::Linear && !depth ? GL_LINEAR : GL_NEAREST);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  return GfxResult::Ok;
}

GfxResult GlDevice::OnGetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) {
  const GlFormat* format = FindGlFormat(renderTarget->Format());
  uint8_t* bytes = destination->Image()->KeptBytes(destination->Subresource());
  if (!format || !bytes) return GfxResult::InvalidCall;
  AttachForRead(readFramebuffer_, renderTarget);
  gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->ReadPixels(0, 0, GLsizei(renderTarget->Width()), GLsizei(renderTarget->Height()), format->format, format->type,
                 bytes);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  return GfxResult::Ok;
}

float GlDevice::ReadDepth(int x, int y) {
  Gather();
  if (pending_ & GfxDirtyTargets) SendTargets();
  float depth = 0;
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
  gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  return depth;
}

uint32_t GlDevice::ReadStencil(int x, int y) {
  Gather();
  if (pending_ & GfxDirtyTargets) SendTargets();
  uint8_t stencil = 0;
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
  gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  return stencil;
}

}  // namespace platform
