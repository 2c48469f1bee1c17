#pragma once
// The translator's working state, shared by its two files: GlslTranslator.cpp
// lays out declarations, flow control and the stage's end; GlslTranslator_ops.cpp
// turns one instruction into the GLSL expression of its result.
#include <string>
#include <vector>

#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

class GlslTranslator {
 public:
  GlslTranslator(const ShaderProgram& program, const GlslTranslateOptions& options)
      : program_(program), options_(options), version_(program.version) {}

  void Run(GlslTranslation& translation);

 private:
  // Names and reads (GlslTranslator.cpp).
  std::string RegisterName(ShaderRegisterType type, uint32_t number, bool asDestination) const;
  std::string RawSource(const ShaderSource& source, int offset = 0) const;
  std::string Source(const ShaderSource& source, int offset = 0) const;
  std::string Scalar(const ShaderSource& source) const { return "(" + Source(source) + ").x"; }
  std::string Condition(const ShaderSource& source) const;
  std::string IntRegister(const ShaderSource& source) const;
  const ShaderInstruction* FindDefinition(uint16_t opcode, uint32_t number) const;

  // Statements (GlslTranslator.cpp).
  void Line(const std::string& text);
  void EmitGroup(size_t first, size_t end);
  bool EmitFlow(const ShaderInstruction& instruction);
  void EmitWrite(const ShaderInstruction& instruction, const std::string& value);
  void EmitTexkill(const ShaderInstruction& instruction);
  std::string Declarations() const;
  std::string Prelude() const;
  std::string Ending() const;

  // Values (GlslTranslator_ops.cpp): the vec4 (bvec4 for setp) an instruction
  // computes, before write mask, predicate, shift and saturation.
  std::string Value(const ShaderInstruction& instruction) const;
  std::string Sample(uint32_t stage, const std::string& coordinates, uint8_t control, const ShaderInstruction& instruction) const;
  ShaderTextureType StageKind(uint32_t stage) const;
  std::string MatrixProduct(const ShaderInstruction& instruction, int rows, int columns) const;

  const ShaderProgram& program_;
  const GlslTranslateOptions& options_;
  const ShaderVersion& version_;
  std::string* out_ = nullptr;  // the function being written
  std::string main_;
  std::vector<std::string> subroutines_;
  std::vector<uint32_t> subroutineLabels_;
  int depth_ = 1;                   // indentation
  std::vector<uint16_t> blocks_;    // ids of the open loops, innermost last
  int loopCounter_ = 0;
  uint16_t samplerMask_ = 0;
  unsigned centroidMask_ = 0;
  unsigned writtenTargets_ = 0;  // oC# written, bit per target
  bool writesDepth_ = false;
  bool writesPointSize_ = false;
};

}  // namespace platform
