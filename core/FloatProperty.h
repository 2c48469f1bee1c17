#pragma once
// FLOAT: a property whose raw value is one 32-bit float. Its text is printed
// with a display format taken from the hint's step and read with atof.
//
// The hint is "min,max[,third[,step]]", each bound optionally marked exclusive:
// a leading ']' excludes min, a '[' right after max excludes max (the bound then
// moves inwards by one step). Items that are not numbers ("0,1,,0.001") keep
// their defaults. The step fixes the decimals printed: a step coarser than
// 0.000001 prints -log10(step) decimals (one at least, five at most), anything
// finer prints "%f". The range is only advice for the editor's widgets; the
// property never clamps.
#include <string>

#include "core/ScalarProperty.h"

struct FloatHint {
  float min = -3.4028235e38f;
  float max = 3.4028235e38f;
  float third = 0.0f;  // read past for the step; no reader of its own
  float step = 0.000001f;
  char format[8] = "%f";  // display format
};

// Reads a FLOAT hint; an empty or null hint gives the defaults.
FloatHint ParseFloatHint(const char* hint);

class FloatProperty : public ScalarProperty {
 public:
  FloatProperty() { valueType = VT_FLOAT; }

  // Compares as floats: 0 and -0 are equal, NaN differs from everything.
  int ValuesDiffer(const void* a, const void* b) override;
  void ValueToText(const void* value, std::string& text) override;
  void TextToValue(const char* text, void* value) override;
  int GetType() const override { return PT_FLOAT; }
  void ParseHint() override;

  const char* GetDisplayFormat() const { return displayFormat; }

 private:
  char displayFormat[8] = "%f";
};
