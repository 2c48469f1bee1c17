#pragma once
// The OpenGL side of the device objects. Colour images are GL textures (render
// targets too, so that a target texture samples directly), depth surfaces are
// renderbuffers, buffers are GL buffer objects. Bytes reach GL at unlock: the written
// box of an image level, the written range of a buffer (a discarding lock orphans the
// old storage first). Objects are freed with their GL names; when the device goes
// first its destructor frees the names while its context still exists.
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

class GlVertexBuffer : public GfxVertexBuffer {
 public:
  GlVertexBuffer(GlDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool);
  ~GlVertexBuffer() override;
  GLuint Name() const { return name_; }

 protected:
  void OnUpload(uint32_t offset, uint32_t size, uint32_t lockFlags) override;
  void OnDeviceGone() override;

 private:
  GLuint name_ = 0;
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
