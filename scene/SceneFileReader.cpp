#include "scene/SceneFileReader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ClassType.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyFactory.h"

bool SceneFileReader::Open(ReaderStream* stream, const char* fileName, SceneErrorCallback callback) {
  stream_ = stream;
  fileName_ = fileName ? fileName : "";
  callback_ = callback;
  error_.clear();
  inBlock_ = lineBroken_ = false;
  loggedUpTo_ = -1;
  tokenizer_ = Tokenizer();
  Advance();
  firstObjectPosition_ = stream_->Tell();
  return true;
}

int SceneFileReader::Advance() {
  while (tokenizer_.NextToken(*stream_) == TOKEN_STRAY) {
    int position = stream_->Tell();
    if (position <= loggedUpTo_) continue;
    loggedUpTo_ = position;
    LogPrintf("Stray byte 0x%02X in scene file %s (pos %d) skipped", unsigned(uint8_t(tokenizer_.GetText()[0])),
              fileName_.c_str(), position - 1);
  }
  return tokenizer_.GetKind();
}

void SceneFileReader::SkipDamagedToken() {
  int position = stream_->Tell();
  if (position > loggedUpTo_) {
    loggedUpTo_ = position;
    FailUnexpectedToken();
    LogPrintf("%s", error_.c_str());
  }
  Advance();
}

void SceneFileReader::SkipToPropertyLine() {
  for (int kind = tokenizer_.GetKind(); kind != TOKEN_WORD && kind != '}' && kind != TOKEN_END;
       kind = tokenizer_.GetKind())
    SkipDamagedToken();
}

bool SceneFileReader::AtObjectWord() const {
  return tokenizer_.GetKind() == TOKEN_WORD && tokenizer_.GetText().compare(0, 3, "obj") == 0;
}

void SceneFileReader::Fail(const std::string& text) {
  error_ = text;
  if (callback_) callback_(error_.c_str());
}

void SceneFileReader::FailUnexpectedToken() {
  // Put together in the kept text rather than formatted anew: a damaged file
  // may have a skipped token on every line.
  char position[16];
  auto [end, error] = std::to_chars(position, position + sizeof position, stream_->Tell());
  error_.assign("Unexpected token '");
  error_.append(tokenizer_.GetText().c_str());
  error_.append("' in scene file ");
  error_.append(fileName_.c_str());
  error_.append(" (pos ");
  error_.append(position, end);
  error_.push_back(')');
  if (callback_) callback_(error_.c_str());
}

bool SceneFileReader::Expect(int kind) {
  // The error names the token that was found, not the one after it.
  bool expected = tokenizer_.GetKind() == kind;
  if (!expected) FailUnexpectedToken();
  Advance();
  return expected;
}

bool SceneFileReader::ReadHeader(SceneHeader& header) {
  header.version = 1;
  header.globalId = GlobalId();
  header.idSystem = 0;
  auto atWord = [this](const char* word) {
    return tokenizer_.GetKind() == TOKEN_WORD && tokenizer_.GetText() == word;
  };
  // Each "name = value" line leaves the token after its value current.
  auto readValue = [this]() -> const std::string* {
    Advance();
    if (!Expect('=')) return nullptr;
    return &tokenizer_.GetText();
  };

  if (atWord("version")) {
    const std::string* value = readValue();
    if (!value) return false;
    header.version = std::atoi(value->c_str());
    Advance();
  }
  if (atWord("globalid")) {
    const std::string* value = readValue();
    if (!value) return false;
    header.globalId.FromHex(value->c_str());
    Advance();
  }
  if (atWord("idsystem")) {
    const std::string* value = readValue();
    if (!value) return false;
    header.idSystem = std::atoi(value->c_str());
    Advance();
  }
  if (atWord("include_branches")) {
    header.includeBranches = true;
    tokenizer_.SkipLine(*stream_);
    Advance();
  }
  if (atWord("customdeclarations")) {
    if (Advance() != '{') {
      FailUnexpectedToken();
      return false;
    }
    if (header.customClassTarget) {
      ReadCustomDeclarations(&tokenizer_, *stream_, header.customClassTarget);
      if (!Expect('}')) return false;
    } else {
      stream_->ReadUntil(nullptr, '}');
      Advance();
    }
  }
  // The current token is the first object's "obj" word (or the end, or
  // whatever else follows the header); the character after it was given back,
  // so it started its length ago, a quoted text's two quotes included.
  firstObjectPosition_ = stream_->Tell();
  if (tokenizer_.GetKind() != TOKEN_END) firstObjectPosition_ -= int(tokenizer_.GetText().size());
  if (tokenizer_.GetKind() == TOKEN_STRING) firstObjectPosition_ -= 2;
  return true;
}

bool SceneFileReader::ReadObjectHeader(std::string& idText, std::string* className) {
  if (className) className->clear();
  if (!AtObjectWord()) {
    FailUnexpectedToken();
    Advance();
    return false;
  }
  // The word stops at the first '.' or '-' of an id path; the rest of the id
  // text is read up to the next blank.
  idText.assign(tokenizer_.GetText(), 3);
  for (int c = stream_->GetChar(); c != -1 && c != ' ' && c != '\n' && c != '\r' && c != '\t';
       c = stream_->GetChar())
    idText.push_back(char(c));

  Advance();
  if (!Expect('{')) return false;
  inBlock_ = true;
  lineBroken_ = false;
  if (tokenizer_.GetKind() != TOKEN_WORD || tokenizer_.GetText() != "class") return true;
  Advance();
  if (!Expect('=')) return false;
  if (className) *className = tokenizer_.GetText();
  return Expect(TOKEN_STRING);
}

bool SceneFileReader::AppendLine(std::string& text) { return stream_->AppendUntil(text, '\n'); }

bool SceneFileReader::ReadValue(const std::string& name, std::string& value) {
  value.clear();
  // The '=' is followed by one blank, then the value up to the line end.
  int c = stream_->GetChar();
  if (c == '\n' || c == -1) return true;
  if (c != ' ') stream_->UngetChar();
  AppendLine(value);
  if (value.empty() || value[0] != '"') return true;

  // A string runs on over further lines until a line ends with its closing
  // quote. An inner line that ends with a double quote was written with one
  // more backslash after it, dropped here. An input that ends first has lost
  // the rest of the value.
  value.erase(0, 1);
  size_t lineStart = 0;
  while (value.empty() || value.back() != '"') {
    size_t last = value.find_last_not_of('\\');
    if (last != std::string::npos && last >= lineStart && last + 1 < value.size() && value[last] == '"')
      value.pop_back();
    value.push_back('\n');
    lineStart = value.size();
    if (!AppendLine(value)) {
      Fail(FormatString("Unterminated string value of '%s' in scene file %s", name.c_str(), fileName_.c_str()));
      value.clear();
      return false;
    }
  }
  value.pop_back();
  return true;
}

bool SceneFileReader::ReadProperty(std::string& name, std::string& value) {
  if (inBlock_ && !lineBroken_) SkipToPropertyLine();
  name = tokenizer_.GetText();
  if (tokenizer_.GetKind() == '}') {
    // The normal end of the block, no error: the token after it becomes
    // current, and NextObject judges whatever that is.
    inBlock_ = false;
    Advance();
    return false;
  }
  // A line that is no property line is left for NextObject to skip, exactly
  // as it would skip it in a block it was not asked to read.
  if (tokenizer_.GetKind() != TOKEN_WORD) return false;
  if (Advance() != '=' || !ReadValue(name, value)) {
    lineBroken_ = true;
    return false;
  }
  Advance();
  return true;
}

bool SceneFileReader::NextObject() {
  if (inBlock_) {
    // Property lines are skipped whole, so that a '}' inside a string value
    // does not end the block early.
    std::string value;
    if (!lineBroken_) SkipToPropertyLine();
    while (!lineBroken_ && tokenizer_.GetKind() == TOKEN_WORD) {
      std::string name = tokenizer_.GetText();
      if (Advance() != '=') break;
      if (!ReadValue(name, value)) return false;
      Advance();
      SkipToPropertyLine();
    }
    inBlock_ = lineBroken_ = false;
    // Anything else that is not the block's end is skipped up to the next '}'.
    if (tokenizer_.GetKind() != '}') SkipPastBrace();
    Advance();
  }
  // Whatever stands between blocks up to the next object is skipped, so that
  // a stray token does not end the objects early.
  while (tokenizer_.GetKind() != TOKEN_END && !AtObjectWord()) SkipDamagedToken();
  return AtObjectWord();
}

void SceneFileReader::SkipPastBrace() {
  int c = stream_->GetChar();
  while (c != -1 && c != '}') c = stream_->GetChar();
  if (c == -1) Fail("Error loading scene: unexpected end of file");
}

void SceneFileReader::Rewind() {
  inBlock_ = lineBroken_ = false;
  stream_->Seek(firstObjectPosition_);
  tokenizer_ = Tokenizer();
  Advance();
}

// ---------------------------------------------------------------------------
// Custom declarations

namespace {

// The reader's mark on custom properties that no declaration line has named yet.
constexpr uint32 kStaleMark = PROPERTY_CUSTOM;

bool HasType(const Property* property, int code) {
  if (code >= PT_CLASS_REF) return property->GetType() == PT_REF && property->GetValueType() == code;
  return property->GetType() == code;
}

Property* FindOwnProperty(const ClassType* type, const std::string& name) {
  for (Property* property : type->GetOwnProperties())
    if (name == property->GetName()) return property;
  return nullptr;
}

}  // namespace

void ReadCustomDeclarations(Tokenizer* tokenizer, ReaderStream& stream, ClassType** customClass) {
  if (!*customClass) *customClass = new ClassType("custom", nullptr, nullptr);
  ClassType* type = *customClass;
  for (Property* property : type->GetOwnProperties())
    property->SetStateFlags(property->GetStateFlags() | kStaleMark);

  Tokenizer ownTokenizer;
  Tokenizer& tokens = tokenizer ? *tokenizer : ownTokenizer;
  std::vector<Property*> declared;  // in line order

  int kind = tokens.NextToken(stream);
  while (kind == TOKEN_WORD) {
    int code = ParsePropertyType(tokens.GetText().c_str(), false);
    kind = tokens.NextToken(stream);
    if (code < 0) continue;  // the next word, if any, is tried as a type
    if (kind != TOKEN_WORD) break;
    std::string name = tokens.GetText();
    std::string hint;
    kind = tokens.NextToken(stream);
    if (kind == '<') {
      kind = tokens.NextToken(stream);
      if (kind == TOKEN_STRING) {
        hint = tokens.GetText();
        kind = tokens.NextToken(stream);
      }
      if (kind == '>') kind = tokens.NextToken(stream);
    }

    Property* property = FindOwnProperty(type, name);
    if (property && !HasType(property, code)) {
      // Only what the class hands back is ours to delete.
      delete type->RemoveProperty(name.c_str());
      std::erase(declared, property);
      property = nullptr;
    }
    if (!property) {
      property = CreateProperty(code);
      if (!property) continue;
      property = type->AddProperty(name.c_str(), property);
      if (!property) continue;
    }
    property->SetStateFlags(property->GetStateFlags() & ~kStaleMark);
    if (hint != property->GetHint()) property->SetHint(hint.c_str());
    if (std::find(declared.begin(), declared.end(), property) == declared.end()) declared.push_back(property);
  }

  // Take every property out, drop what no line named and put the rest back
  // in declaration order, their values laid out one after another. Removal
  // goes by name and a cut long name may be held twice, so all come out
  // before any is deleted.
  std::vector<Property*> own = type->GetOwnProperties();
  for (Property* property : own) type->RemoveProperty(property->GetName());
  for (Property* property : own)
    if (property->GetStateFlags() & kStaleMark) delete property;
  int offset = 0;
  for (Property* property : declared) {
    type->AddPropertyObject(property);
    property->SetValueOffset(offset);
    offset += property->GetValueSize() / int(sizeof(Word));
  }
}
