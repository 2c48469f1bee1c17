#include "script/Signature.h"

#include <cstring>

#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/TextHelpers.h"
#include "core/Tokenizer.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptKeywords.h"
#include "script/ScriptType.h"

namespace {

constexpr const char* kOperatorCharacters = "*+-/&|%^<>!~=";

bool ReadName(Tokenizer& tokenizer, int kind, std::string& name) {
  if (kind == TOKEN_WORD || IsOperatorKeyword(kind)) {
    name = tokenizer.GetText();
    return true;
  }
  if (kind > 0 && kind < 128 && std::strchr(kOperatorCharacters, kind)) {
    name.assign(1, char(kind));
    return true;
  }
  return false;
}

// The type id of a type-name token, -1 when it names no known type.
int ReadType(Tokenizer& tokenizer, int kind) {
  if (kind >= KW_VALUE_TYPE) return GetScriptType(kind - KW_VALUE_TYPE) ? kind - KW_VALUE_TYPE : -1;
  if (kind >= KW_CLASS_TYPE) return kind;  // the keyword of a class type is its type id
  if (kind != TOKEN_WORD) return -1;
  const char* text = tokenizer.GetText().c_str();
  if (ScriptType* type = FindScriptType(text)) return type->GetId();
  int classIndex = FindClassDeclaration(text);
  return classIndex >= 0 ? KW_CLASS_TYPE + classIndex : -1;
}

}  // namespace

bool Signature::AddArgument(int type) {
  if (argumentCount == MaxArguments) {
    LogPrintf("Signature \"%s\": more than %d arguments are not allowed", name.c_str(), MaxArguments);
    return false;
  }
  argumentTypes[argumentCount++] = type;
  argumentWords += ScriptTypeWords(type);
  return true;
}

void Signature::Clear() { *this = Signature(); }

uint32 Signature::Checksum() const {
  uint32 sum = StringChecksum(name.c_str());
  for (int k = 0; k < argumentCount; ++k) sum += uint32(argumentTypes[k]) << (4 * (k % 8));
  return sum * uint32(resultType + 1);
}

bool ParseSignature(const char* text, Signature& signature) {
  signature.Clear();
  StringReader reader(text ? text : "");
  Tokenizer tokenizer(&GetScriptKeywords());
  if (!ReadName(tokenizer, tokenizer.NextToken(reader), signature.name)) return false;
  if (tokenizer.NextToken(reader) != '(') return false;
  int kind = tokenizer.NextToken(reader);
  if (kind != ')') {
    for (;;) {
      int type = ReadType(tokenizer, kind);
      if (type < 0 || !signature.AddArgument(type)) return false;
      kind = tokenizer.NextToken(reader);
      if (kind == ')') break;
      if (kind != ',') return false;
      kind = tokenizer.NextToken(reader);
    }
  }
  kind = tokenizer.NextToken(reader);
  if (kind == ':') {
    signature.resultType = ReadType(tokenizer, tokenizer.NextToken(reader));
    if (signature.resultType < 0) return false;
    kind = tokenizer.NextToken(reader);
  }
  return kind == TOKEN_END;
}
