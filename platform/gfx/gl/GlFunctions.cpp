#include "platform/gfx/gl/GlFunctions.h"

#include <SDL2/SDL_video.h>

#include "platform/gfx/GfxMessages.h"

namespace platform {

bool GlFunctions::Load() {
#define KAVEL_GL_LOAD(name, type)                                                       \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                     \
  if (!name) {                                                                          \
    GfxError("OpenGL: the entry point gl%s is missing", #name);                         \
    return false;                                                                       \
  }
  KAVEL_GL_FUNCTIONS(KAVEL_GL_LOAD)
#undef KAVEL_GL_LOAD
  return true;
}

}  // namespace platform
