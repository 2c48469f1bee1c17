#include "platform/gfx/gl/GlFormats.h"

namespace platform {

const GlFormat* FindGlFormat(GfxFormat format) {
  // Client layouts follow the imitated formats' bytes: 0xAARRGGBB words are B, G, R, A
  // in memory, 16-bit formats are words with red in the top bits, 16-bit channel
  // formats store red first.
  static const GlFormat kA8R8G8B8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, true};
  static const GlFormat kX8R8G8B8{GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false, true};
  static const GlFormat kR8G8B8{GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false, false};
  static const GlFormat kR5G6B5{GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, true};
  static const GlFormat kA1R5G5B5{GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, true};
  static const GlFormat kX1R5G5B5{GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, true};
  static const GlFormat kA4R4G4B4{GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, true};
  static const GlFormat kX4R4G4B4{GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false};
  static const GlFormat kDxt1{kGlCompressedDxt1, 0, 0, true, false};
  static const GlFormat kDxt3{kGlCompressedDxt3, 0, 0, true, false};
  static const GlFormat kDxt5{kGlCompressedDxt5, 0, 0, true, false};
  static const GlFormat kRgba16F{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, true};
  static const GlFormat kRgba16{GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, false, true};
  static const GlFormat kD24S8{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false, true, true};
  static const GlFormat kD24X8{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true, false};
  static const GlFormat kD32{GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true, false};
  static const GlFormat kD16{GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, false, true, false};
  switch (format) {
    case GfxFormat::A8R8G8B8: return &kA8R8G8B8;
    case GfxFormat::X8R8G8B8: return &kX8R8G8B8;
    case GfxFormat::R8G8B8: return &kR8G8B8;
    case GfxFormat::R5G6B5: return &kR5G6B5;
    case GfxFormat::A1R5G5B5: return &kA1R5G5B5;
    case GfxFormat::X1R5G5B5: return &kX1R5G5B5;
    case GfxFormat::A4R4G4B4: return &kA4R4G4B4;
    case GfxFormat::X4R4G4B4: return &kX4R4G4B4;
    // The premultiplied variants store like their plain ones; how alpha is meant
    // is the content's business.
    case GfxFormat::DXT1: return &kDxt1;
    case GfxFormat::DXT2:
    case GfxFormat::DXT3: return &kDxt3;
    case GfxFormat::DXT4:
    case GfxFormat::DXT5: return &kDxt5;
    case GfxFormat::A16B16G16R16F: return &kRgba16F;
    case GfxFormat::A16B16G16R16: return &kRgba16;
    case GfxFormat::D24S8: return &kD24S8;
    case GfxFormat::D24X8: return &kD24X8;
    case GfxFormat::D32: return &kD32;
    case GfxFormat::D16: return &kD16;
    default: return nullptr;
  }
}

}  // namespace platform
