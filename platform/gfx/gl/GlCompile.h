#pragma once
// Compiling GLSL stages and linking them into programs: the one place that
// asks the driver for its logs. Callers word their own messages.
#include <string>

#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

// A compiled stage, or 0 with the compiler's log in `log`.
GLuint CompileGlStage(const GlFunctions& gl, GLenum kind, const std::string& source, std::string& log);
// A linked program of the two stages, or 0 with the linker's log in `log`.
// The stages stay the caller's to delete.
GLuint LinkGlProgram(const GlFunctions& gl, GLuint vertexStage, GLuint pixelStage, std::string& log);

}  // namespace platform
