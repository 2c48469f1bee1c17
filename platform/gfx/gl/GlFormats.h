#pragma once
// How the device layer's formats live in OpenGL: the internal format of a texture or
// renderbuffer and the client format and type of its bytes (the same bytes a lock
// hands out, rows from the top). X formats get an internal format without alpha, so
// they read alpha one. Formats without a row here are unavailable on this backend.
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

struct GlFormat {
  GLenum internalFormat = 0;
  GLenum format = 0;  // 0 for block-compressed formats
  GLenum type = 0;
  bool compressed = false;
  bool renderable = false;  // may be a colour target
  bool depth = false, stencil = false;
};

// Null when the backend does not offer the format.
const GlFormat* FindGlFormat(GfxFormat format);

}  // namespace platform
