#include "core/FloatProperty.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Format.h"
#include "core/MemoryReader.h"
#include "core/Tokenizer.h"

namespace {

constexpr float kFinestStep = 0.000001f;

bool IsBracket(int kind) { return kind == '[' || kind == ']'; }

// A number item: an optional '-' and a number token. Anything else leaves value
// alone and is not consumed, so an empty item ("0,1,,0.001") keeps its default.
void ReadNumber(Tokenizer& tokens, StringReader& reader, float& value) {
  int kind = tokens.NextToken(reader);
  bool negative = kind == '-';
  if (negative) kind = tokens.NextToken(reader);
  if (kind != TOKEN_NUMBER) {
    tokens.PushBack();
    return;
  }
  float number = float(atof(tokens.GetText().c_str()));
  value = negative ? -number : number;
}

// Consumes the next token when it is the character c.
bool Accept(Tokenizer& tokens, StringReader& reader, int c) {
  if (tokens.NextToken(reader) == c) return true;
  tokens.PushBack();
  return false;
}

}  // namespace

FloatHint ParseFloatHint(const char* hint) {
  FloatHint result;
  if (!hint || !*hint) return result;
  StringReader reader(hint);
  Tokenizer tokens;
  int lowerMark = tokens.NextToken(reader);
  if (!IsBracket(lowerMark)) tokens.PushBack();
  ReadNumber(tokens, reader, result.min);
  if (Accept(tokens, reader, ',')) {
    ReadNumber(tokens, reader, result.max);
    int upperMark = tokens.NextToken(reader);
    if (!IsBracket(upperMark)) tokens.PushBack();
    if (Accept(tokens, reader, ',')) {
      ReadNumber(tokens, reader, result.third);
      if (Accept(tokens, reader, ',')) ReadNumber(tokens, reader, result.step);
    }
    if (upperMark == '[') result.max -= result.step;
  }
  if (lowerMark == ']') result.min += result.step;

  // Decimals from the step, worked in float so that a step of 0.001 gives
  // exactly three. Compared before truncating: a step too large for a float
  // (a hint of "1e39") gives places of -infinity, which has no int.
  float places = result.step > kFinestStep ? -log10f(result.step) : 6.0f;
  if (places < 6.0f) FormatClamped(result.format, sizeof(result.format), "%%0.%df", places > 1.0f ? int(places) : 1);
  return result;
}

int FloatProperty::ValuesDiffer(const void* a, const void* b) {
  return WordToFloat(WordOf(a)) != WordToFloat(WordOf(b));
}

void FloatProperty::ValueToText(const void* value, std::string& text) {
  text.clear();
  AppendFloatFormatted(text, displayFormat, double(WordToFloat(WordOf(value))));
}

void FloatProperty::TextToValue(const char* text, void* value) {
  Word word = FloatToWord(float(atof(text ? text : "")));
  memcpy(value, &word, sizeof(word));
}

void FloatProperty::ParseHint() { memcpy(displayFormat, ParseFloatHint(hint.c_str()).format, sizeof(displayFormat)); }
