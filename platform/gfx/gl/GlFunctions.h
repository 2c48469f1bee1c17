#pragma once
// The OpenGL entry points the backend uses, loaded once per context through SDL's
// GL_GetProcAddress into one table. Only files under platform/gfx/gl/ include this:
// the rest of the program never sees an OpenGL type.
#include <GL/glcorearb.h>

namespace platform {

// Every entry point: its name without the "gl" prefix and its pointer type.
#define KAVEL_GL_FUNCTIONS(X)                                                   \
  X(GetError, PFNGLGETERRORPROC)                                                \
  X(GetString, PFNGLGETSTRINGPROC)                                              \
  X(GetStringi, PFNGLGETSTRINGIPROC)                                            \
  X(GetIntegerv, PFNGLGETINTEGERVPROC)                                          \
  X(Enable, PFNGLENABLEPROC)                                                    \
  X(Disable, PFNGLDISABLEPROC)                                                  \
  X(Viewport, PFNGLVIEWPORTPROC)                                                \
  X(DepthRange, PFNGLDEPTHRANGEPROC)                                            \
  X(Scissor, PFNGLSCISSORPROC)                                                  \
  X(ClearColor, PFNGLCLEARCOLORPROC)                                            \
  X(ClearDepth, PFNGLCLEARDEPTHPROC)                                            \
  X(ClearStencil, PFNGLCLEARSTENCILPROC)                                        \
  X(Clear, PFNGLCLEARPROC)                                                      \
  X(ColorMask, PFNGLCOLORMASKPROC)                                              \
  X(DepthMask, PFNGLDEPTHMASKPROC)                                              \
  X(StencilMask, PFNGLSTENCILMASKPROC)                                          \
  X(StencilFunc, PFNGLSTENCILFUNCPROC)                                          \
  X(StencilOp, PFNGLSTENCILOPPROC)                                              \
  X(DepthFunc, PFNGLDEPTHFUNCPROC)                                              \
  X(CullFace, PFNGLCULLFACEPROC)                                                \
  X(FrontFace, PFNGLFRONTFACEPROC)                                              \
  X(PolygonMode, PFNGLPOLYGONMODEPROC)                                          \
  X(BlendFunc, PFNGLBLENDFUNCPROC)                                              \
  X(BlendEquation, PFNGLBLENDEQUATIONPROC)                                      \
  X(PixelStorei, PFNGLPIXELSTOREIPROC)                                          \
  X(GenTextures, PFNGLGENTEXTURESPROC)                                          \
  X(DeleteTextures, PFNGLDELETETEXTURESPROC)                                    \
  X(BindTexture, PFNGLBINDTEXTUREPROC)                                          \
  X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                                      \
  X(TexImage2D, PFNGLTEXIMAGE2DPROC)                                            \
  X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                      \
  X(TexImage3D, PFNGLTEXIMAGE3DPROC)                                            \
  X(TexSubImage3D, PFNGLTEXSUBIMAGE3DPROC)                                      \
  X(CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                        \
  X(CompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC)                  \
  X(CompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC)                        \
  X(CompressedTexSubImage3D, PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC)                  \
  X(GetTexImage, PFNGLGETTEXIMAGEPROC)                                          \
  X(GetCompressedTexImage, PFNGLGETCOMPRESSEDTEXIMAGEPROC)                      \
  X(TexParameteri, PFNGLTEXPARAMETERIPROC)                                      \
  X(GenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                    \
  X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                  \
  X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                            \
  X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                  \
  X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                        \
  X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                  \
  X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                    \
  X(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                  \
  X(ReadPixels, PFNGLREADPIXELSPROC)                                            \
  X(ReadBuffer, PFNGLREADBUFFERPROC)                                            \
  X(DrawBuffer, PFNGLDRAWBUFFERPROC)                                            \
  X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                \
  X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                          \
  X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                \
  X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                          \
  X(GenBuffers, PFNGLGENBUFFERSPROC)                                            \
  X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                                      \
  X(BindBuffer, PFNGLBINDBUFFERPROC)                                            \
  X(BufferData, PFNGLBUFFERDATAPROC)                                            \
  X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                                      \
  X(BufferStorage, PFNGLBUFFERSTORAGEPROC)                                      \
  X(GetBufferSubData, PFNGLGETBUFFERSUBDATAPROC)                                \
  X(MapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                    \
  X(UnmapBuffer, PFNGLUNMAPBUFFERPROC)                                          \
  X(FenceSync, PFNGLFENCESYNCPROC)                                              \
  X(ClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                    \
  X(DeleteSync, PFNGLDELETESYNCPROC)                                            \
  X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                  \
  X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                            \
  X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                  \
  X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                          \
  X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                  \
  X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                \
  X(VertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                    \
  X(DrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)                    \
  X(DrawArrays, PFNGLDRAWARRAYSPROC)                                            \
  X(CreateShader, PFNGLCREATESHADERPROC)                                        \
  X(ShaderSource, PFNGLSHADERSOURCEPROC)                                        \
  X(CompileShader, PFNGLCOMPILESHADERPROC)                                      \
  X(GetShaderiv, PFNGLGETSHADERIVPROC)                                          \
  X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                \
  X(DeleteShader, PFNGLDELETESHADERPROC)                                        \
  X(CreateProgram, PFNGLCREATEPROGRAMPROC)                                      \
  X(AttachShader, PFNGLATTACHSHADERPROC)                                        \
  X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                            \
  X(LinkProgram, PFNGLLINKPROGRAMPROC)                                          \
  X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                                        \
  X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                              \
  X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                                      \
  X(UseProgram, PFNGLUSEPROGRAMPROC)                                            \
  X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                            \
  X(Uniform1i, PFNGLUNIFORM1IPROC)                                              \
  X(Uniform1f, PFNGLUNIFORM1FPROC)                                              \
  X(Uniform2f, PFNGLUNIFORM2FPROC)                                              \
  X(Uniform3fv, PFNGLUNIFORM3FVPROC)                                            \
  X(Uniform1fv, PFNGLUNIFORM1FVPROC)                                            \
  X(Uniform4f, PFNGLUNIFORM4FPROC)                                              \
  X(Uniform4fv, PFNGLUNIFORM4FVPROC)                                            \
  X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                \
  X(GenSamplers, PFNGLGENSAMPLERSPROC)                                          \
  X(DeleteSamplers, PFNGLDELETESAMPLERSPROC)                                    \
  X(BindSampler, PFNGLBINDSAMPLERPROC)                                          \
  X(SamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                              \
  X(ClipControl, PFNGLCLIPCONTROLPROC)                                          \
  X(DebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC)                        \
  X(Finish, PFNGLFINISHPROC)

struct GlFunctions {
#define KAVEL_GL_MEMBER(name, type) type name = nullptr;
  KAVEL_GL_FUNCTIONS(KAVEL_GL_MEMBER)
#undef KAVEL_GL_MEMBER

  // Loads every entry point of the current context; false (logged, naming the first
  // one missing) when one cannot be found.
  bool Load();
};

// Block-compressed formats of the S3TC extension.
constexpr GLenum kGlCompressedDxt1 = 0x83F1;
constexpr GLenum kGlCompressedDxt3 = 0x83F2;
constexpr GLenum kGlCompressedDxt5 = 0x83F3;

}  // namespace platform
