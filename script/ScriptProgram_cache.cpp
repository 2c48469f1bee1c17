// ScriptProgram: the code cache ("bin") and the symbol cache ("sym") beside
// the script file. All numbers are little-endian 32-bit words, texts are
// NUL-terminated.
//
// Code cache: the cache version, the global declaration checksum, the stack
// size, then the code words as little-endian bytes, scrambled (Scrambler.h);
// the code size is what the file holds beyond the 12 header bytes.
//
// Symbol cache: the main symbol list, the expired symbols, the included
// script names, the external references (name, code word) and the line
// table, each section a count and its entries. A symbol entry is its name,
// its value text (a persistent variable: its format text), a NUL, eleven
// record words (the constant 1, type, kind, function flags, array length,
// element type, scope depth, address, scope start, scope end, index) and, for
// a function, its signature: argument count, argument types, 1 and the
// result type when it has one, else 0.
//
// Reading trusts nothing: both files are decoded and checked whole (counts
// against the bytes left, texts terminated inside the file, types, kinds,
// variable addresses, scopes and the line table against the code, the code
// itself by CheckScriptCode) before anything of the program changes.
#include <bit>
#include <cstring>
#include <memory>

#include "core/FileSystem.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/Scrambler.h"
#include "core/ValueType.h"
#include "core/WriterStream.h"
#include "script/DeclarationBlock.h"
#include "script/GrowingBytes.h"
#include "script/ScriptCodeCheck.h"
#include "script/ScriptFileIo.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptProgram.h"
#include "script/ScriptType.h"
#include "script/ScriptTypeSystem.h"

namespace {

constexpr size_t kCodeCacheHeaderBytes = 12;
// Name NUL, text NUL and the eleven record words: the least a symbol entry takes.
constexpr size_t kMinSymbolEntryBytes = 2 + 11 * 4;
constexpr int kMaxCachedArrayLength = 1000000;
// Frame offsets of locals and parameters lie within a data stack.
constexpr int kMaxFrameOffset = 1 << 24;

// count words little-endian at `to`.
void PutWordsAt(char* to, const int32* words, size_t count) {
  if (count == 0) return;  // an empty table may have no storage at all
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, words, 4 * count);
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint32 word = __builtin_bswap32(uint32(words[i]));
      std::memcpy(to + 4 * i, &word, 4);
    }
  }
}

// count words little-endian at the end of out: the writing side of CacheBytes::Words.
void PutWords(GrowingBytes& out, const int32* words, size_t count) {
  char* at = out.Room(4 * count);
  PutWordsAt(at, words, count);
  out.MoveTo(at + 4 * count);
}

void PutU32(GrowingBytes& out, uint32 value) {
  int32 word = int32(value);
  PutWords(out, &word, 1);
}

void PutText(GrowingBytes& out, const std::string& text) {
  // A text ends at its first NUL, as it reads back; that NUL is written with it.
  out.Append(text.c_str(), std::strlen(text.c_str()) + 1);
}

uint32 LittleEndianWord(const char* bytes) {
  uint32 word;
  std::memcpy(&word, bytes, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// A bounded cursor over the bytes of a cache file.
class CacheBytes {
 public:
  explicit CacheBytes(const std::string& bytes) : data(bytes) {}
  size_t Left() const { return data.size() - position; }
  bool U32(uint32& value) {
    if (Left() < 4) return false;
    value = LittleEndianWord(data.data() + position);
    position += 4;
    return true;
  }
  // count words at once, or false (nothing read) when fewer bytes are left.
  bool Words(int32* words, size_t count) {
    if (Left() / 4 < count) return false;
    for (size_t i = 0; i < count; ++i) words[i] = int32(LittleEndianWord(data.data() + position + 4 * i));
    position += 4 * count;
    return true;
  }
  bool I32(int& value) {
    uint32 word = 0;
    if (!U32(word)) return false;
    value = int(int32(word));
    return true;
  }
  bool Text(std::string& text) {
    const void* end = std::memchr(data.data() + position, 0, Left());
    if (!end) return false;
    size_t length = size_t(static_cast<const char*>(end) - (data.data() + position));
    text.assign(data.data() + position, length);
    position += length + 1;
    return true;
  }
  // A count of entries that each take at least minBytes.
  bool Count(uint32& count, size_t minBytes) { return U32(count) && uint64(count) * minBytes <= Left(); }

 private:
  const std::string& data;
  size_t position = 0;
};

struct DecodedCaches {
  std::vector<int32> code;
  int stackSize = 0;
  std::vector<ScriptSymbol> symbols;
  // The signatures of the function symbols in scope, in their order.
  std::vector<Signature> signatures;
  std::vector<ScriptSymbol> expired;
  std::vector<std::string> included;
  std::vector<ScriptExternRef> references;
  std::vector<int32> lineTable;
  std::vector<uint8> starts;  // the code's instruction starts, found by its check
  std::vector<int> stringStarts;  // the starts of its string constants
  int variableWords = 0;
  int persistentWords = 0;
};

bool IsKnownType(int type) {
  if (type == VT_FUNCTION || type == VT_ARRAY) return true;
  if (type >= VT_ENTITY_OF_CLASS) return GetClassDeclaration(type - VT_ENTITY_OF_CLASS) != nullptr;
  return GetScriptType(type) != nullptr;
}

bool IsValueType(int type) { return type != VT_FUNCTION && type != VT_ARRAY && IsKnownType(type); }

int SymbolWords(const ScriptSymbol& symbol) {
  if (symbol.type == VT_ARRAY) return ScriptTypeWords(symbol.elementType) * symbol.arrayLength;
  return ScriptTypeWords(symbol.type);
}

bool IsVariable(const ScriptSymbol& symbol) {
  return symbol.type != VT_FUNCTION && (symbol.kind == SYMBOL_VARIABLE || symbol.kind == SYMBOL_PERSISTENT);
}

bool IsPersistent(const ScriptSymbol& symbol) { return symbol.type != VT_FUNCTION && symbol.kind == SYMBOL_PERSISTENT; }

void PutSymbol(GrowingBytes& out, const ScriptSymbol& symbol, const DeclarationBlock& block) {
  const std::string* text = &symbol.valueText;
  if (IsPersistent(symbol) && symbol.index >= 0 && symbol.index < block.GetPropertyCount())
    text = &block.GetProperty(symbol.index).format;
  // The record and a function's signature gathered, then the whole entry
  // written in one room: the name and text, each to its first NUL and that
  // NUL, then the words.
  int32 words[11 + 1 + Signature::MaxArguments + 2] = {
      symbol.added,       symbol.type,        symbol.kind,       int32(symbol.functionFlags),
      symbol.arrayLength, symbol.elementType, symbol.scopeDepth, symbol.address,
      symbol.scopeStart,  symbol.scopeEnd,    symbol.index};
  size_t count = 11;
  if (symbol.type == VT_FUNCTION) {
    const DeclaredMethod* method =
        symbol.index >= 0 && symbol.index < block.GetMethodCount() ? &block.GetMethod(symbol.index) : nullptr;
    int arguments = method ? method->signature.argumentCount : 0;
    words[count++] = arguments;
    for (int i = 0; i < arguments; ++i) words[count++] = int32(method->signature.argumentTypes[i]);
    int result = method ? method->signature.resultType : VT_VOID;
    words[count++] = result != VT_VOID ? 1 : 0;
    if (result != VT_VOID) words[count++] = result;
  }
  size_t nameBytes = std::strlen(symbol.name.c_str()) + 1;
  size_t textBytes = std::strlen(text->c_str()) + 1;
  char* at = out.Room(nameBytes + textBytes + 4 * count);
  std::memcpy(at, symbol.name.c_str(), nameBytes);
  std::memcpy(at + nameBytes, text->c_str(), textBytes);
  at += nameBytes + textBytes;
  PutWordsAt(at, words, count);
  out.MoveTo(at + 4 * count);
}

// A function's signature goes to the end of signatures, when given.
bool ReadSymbol(CacheBytes& bytes, ScriptSymbol& symbol, std::vector<Signature>* signatures, std::string& error) {
  if (!bytes.Text(symbol.name) || !bytes.Text(symbol.valueText)) return error = "unterminated name or text", false;
  int32 record[11];
  if (!bytes.Words(record, 11)) return error = "truncated symbol record", false;
  symbol.added = record[0];
  symbol.type = record[1];
  symbol.kind = record[2];
  symbol.functionFlags = uint32(record[3]);
  symbol.arrayLength = record[4];
  symbol.elementType = record[5];
  symbol.scopeDepth = record[6];
  symbol.address = record[7];
  symbol.scopeStart = record[8];
  symbol.scopeEnd = record[9];
  symbol.index = record[10];
  if (!IsKnownType(symbol.type))
    return error = FormatString("unknown type %d of '%s'", symbol.type, symbol.name.c_str()), false;
  if (symbol.type == VT_ARRAY &&
      (!IsValueType(symbol.elementType) || symbol.arrayLength < 1 || symbol.arrayLength > kMaxCachedArrayLength))
    return error = FormatString("bad array '%s'", symbol.name.c_str()), false;
  if (symbol.scopeDepth < 0) return error = FormatString("bad scope depth of '%s'", symbol.name.c_str()), false;
  if (symbol.type != VT_FUNCTION) return true;
  Signature unkept;
  Signature& signature = signatures ? signatures->emplace_back() : unkept;
  uint32 count = 0, hasResult = 0;
  if (!bytes.U32(count)) return error = "truncated signature", false;
  if (count > uint32(Signature::MaxArguments))
    return error = FormatString("%u arguments of '%s'", count, symbol.name.c_str()), false;
  for (uint32 i = 0; i < count; ++i) {
    int type = 0;
    if (!bytes.I32(type)) return error = "truncated signature", false;
    if (!IsValueType(type))
      return error = FormatString("unknown argument type %d of '%s'", type, symbol.name.c_str()), false;
    signature.AddArgument(type);
  }
  if (!bytes.U32(hasResult) || hasResult > 1) return error = "bad result flag", false;
  if (hasResult) {
    int type = 0;
    if (!bytes.I32(type)) return error = "truncated signature", false;
    if (!IsValueType(type))
      return error = FormatString("unknown result type %d of '%s'", type, symbol.name.c_str()), false;
    signature.resultType = type;
  }
  return true;
}

bool ReadSymbolList(CacheBytes& bytes, std::vector<ScriptSymbol>& list, std::vector<Signature>* signatures,
                    std::string& error) {
  uint32 count = 0;
  if (!bytes.Count(count, kMinSymbolEntryBytes)) return error = "symbol count beyond the file", false;
  list.resize(count);
  // At most one signature a symbol: they are not moved again while read.
  if (signatures) signatures->reserve(signatures->size() + count);
  for (ScriptSymbol& symbol : list)
    if (!ReadSymbol(bytes, symbol, signatures, error)) return false;
  return true;
}

bool DecodeCodeCache(const std::string& bytes, DecodedCaches& out, std::string& error) {
  if (bytes.size() < size_t(kCodeCacheHeaderBytes)) return error = "truncated header", false;
  if ((bytes.size() - kCodeCacheHeaderBytes) % 4 != 0) return error = "truncated code", false;
  CacheBytes header(bytes);
  uint32 version = 0, checksum = 0;
  header.U32(version);
  header.U32(checksum);
  header.I32(out.stackSize);
  if (out.stackSize <= 0 || out.stackSize > (1 << 20))
    return error = FormatString("stack size %d", out.stackSize), false;
  size_t words = (bytes.size() - kCodeCacheHeaderBytes) / 4;
  // The bytes descrambled as one block straight into the code words.
  out.code.resize(words);
  Scrambler scrambler;
  scrambler.Descramble(reinterpret_cast<const uint8_t*>(bytes.data()) + kCodeCacheHeaderBytes,
                       reinterpret_cast<uint8_t*>(out.code.data()), words * 4);
  if constexpr (std::endian::native == std::endian::big)
    for (int32& word : out.code) word = int32(__builtin_bswap32(uint32(word)));
  return CheckScriptCode(out.code.data(), int(out.code.size()), out.starts, error, &out.stringStarts);
}

bool CheckScope(const ScriptSymbol& symbol, int codeSize, std::string& error) {
  if (symbol.scopeStart < 0 || symbol.scopeEnd < symbol.scopeStart || symbol.scopeEnd > codeSize)
    return error = FormatString("scope of '%s' outside the code", symbol.name.c_str()), false;
  return true;
}

// The records against each other and against the code.
bool CheckDecoded(DecodedCaches& caches, std::string& error) {
  int codeSize = int(caches.code.size());
  const std::vector<uint8>& starts = caches.starts;
  for (const ScriptSymbol& symbol : caches.symbols) {
    if (IsVariable(symbol)) caches.variableWords += SymbolWords(symbol);
    if (IsPersistent(symbol)) caches.persistentWords += SymbolWords(symbol);
  }
  int count = int(caches.symbols.size());
  for (const ScriptSymbol& symbol : caches.symbols) {
    if (!CheckScope(symbol, codeSize, error)) return false;
    if (symbol.type == VT_FUNCTION) {
      // A function's kind is 1, or the index of the function it is nested in.
      if (symbol.kind != SYMBOL_VARIABLE && (symbol.kind < 0 || symbol.kind >= count))
        return error = FormatString("bad kind of '%s'", symbol.name.c_str()), false;
      if (symbol.address != -1 && (symbol.address < 0 || symbol.address >= codeSize || !starts[size_t(symbol.address)]))
        return error = FormatString("function '%s' outside the code", symbol.name.c_str()), false;
    } else if (symbol.kind < SYMBOL_VARIABLE || symbol.kind > SYMBOL_CONSTANT) {
      return error = FormatString("bad kind of '%s'", symbol.name.c_str()), false;
    } else if (IsVariable(symbol) &&
               (symbol.address < 0 || int64(symbol.address) + SymbolWords(symbol) > caches.variableWords)) {
      return error = FormatString("address of '%s' beyond the variables", symbol.name.c_str()), false;
    }
  }
  for (const ScriptSymbol& symbol : caches.expired) {
    if (!CheckScope(symbol, codeSize, error)) return false;
    if (symbol.address < -kMaxFrameOffset || symbol.address > kMaxFrameOffset)
      return error = FormatString("address of '%s' beyond the stack", symbol.name.c_str()), false;
  }
  for (const ScriptExternRef& reference : caches.references) {
    int at = reference.codeIndex;
    bool operand =
        at >= 1 && at < codeSize && starts[size_t(at - 1)] &&
        (caches.code[size_t(at - 1)] == CMD_PUSH_CONST_INT || caches.code[size_t(at - 1)] == CMD_EXTERNAL_CALL ||
         caches.code[size_t(at - 1)] == CMD_EXTERNAL_GOTO);
    if (!operand)
      return error = FormatString("external reference '%s' outside the code", reference.name.c_str()), false;
  }
  for (size_t i = 0; i < caches.lineTable.size(); ++i) {
    int32 entry = caches.lineTable[i];
    if (entry < 0 || entry > codeSize || (i > 0 && entry < caches.lineTable[i - 1]))
      return error = "line table not ascending within the code", false;
  }
  return true;
}

bool DecodeSymbolCache(const std::string& bytes, DecodedCaches& out, std::string& error) {
  CacheBytes cursor(bytes);
  if (!ReadSymbolList(cursor, out.symbols, &out.signatures, error) || !ReadSymbolList(cursor, out.expired, nullptr, error))
    return false;
  uint32 count = 0;
  if (!cursor.Count(count, 1)) return error = "included-name count beyond the file", false;
  out.included.resize(count);
  for (std::string& name : out.included)
    if (!cursor.Text(name)) return error = "unterminated included name", false;
  if (!cursor.Count(count, 5)) return error = "reference count beyond the file", false;
  out.references.resize(count);
  for (ScriptExternRef& reference : out.references)
    if (!cursor.Text(reference.name) || !cursor.I32(reference.codeIndex)) return error = "truncated reference", false;
  if (!cursor.Count(count, 4)) return error = "line count beyond the file", false;
  out.lineTable.resize(count);
  for (int32& entry : out.lineTable) cursor.I32(entry);
  return CheckDecoded(out, error);
}

}  // namespace

std::string ScriptProgram::GetCodeCachePath() const { return ChangeExtension(fileName.c_str(), "bin"); }
std::string ScriptProgram::GetSymbolCachePath() const { return ChangeExtension(fileName.c_str(), "sym"); }
std::string ScriptProgram::GetListingPath() const { return ChangeExtension(fileName.c_str(), "dat"); }

bool ScriptProgram::WriteCodeCache(uint64_t sourceTime) const {
  // The header and the code words in one buffer, the code scrambled on its
  // way there (a little-endian host without breakpoints in the code), else
  // copied as compiled and scrambled in place.
  size_t codeBytes = code.size() * 4;
  auto bytes = std::make_unique_for_overwrite<char[]>(kCodeCacheHeaderBytes + codeBytes);
  const int32 header[3] = {int32(kScriptCacheVersion), int32(GetGlobalDeclarationChecksum()), int32(stackSize)};
  PutWordsAt(bytes.get(), header, 3);
  auto* codeStart = reinterpret_cast<uint8_t*>(bytes.get() + kCodeCacheHeaderBytes);
  Scrambler scrambler;
  if (std::endian::native == std::endian::little && breakpoints.empty()) {
    scrambler.Scramble(reinterpret_cast<const uint8_t*>(code.data()), codeStart, codeBytes);
  } else {
    CopyPlainCode(reinterpret_cast<int32*>(codeStart));
    if constexpr (std::endian::native == std::endian::big)
      PutWordsAt(reinterpret_cast<char*>(codeStart), reinterpret_cast<const int32*>(codeStart), code.size());
    scrambler.Scramble(codeStart, codeBytes);
  }
  // An unchanged cache is not written again, but dated as a written one.
  // Its header is its seal: written last, zero until the file is whole, and
  // a zero version word is no current cache.
  uint64_t cacheTime = 0;
  if (!SaveScriptFileUnlessSame(GetCodeCachePath(), {bytes.get(), kCodeCacheHeaderBytes + codeBytes}, true,
                                kCodeCacheHeaderBytes, &cacheTime))
    return false;
  // Left older than its source, the cache would be passed over at every load.
  if (MakeCodeCacheNewerThanSource(cacheTime, sourceTime)) return true;
  LogPrintf("Script file '%s' can't be dated after its source", GetCodeCachePath().c_str());
  return false;
}

// File times can be a clock tick coarse, so a cache written right after its
// source may share the source's time, and such a cache does not count as
// current (IsCodeCacheCurrent). Dated again now: the query just made makes
// the new time fine on file systems that stamp queried files finely, and a
// source written later gets a time no earlier than it. Where it still can't
// be told apart, the next load compiles the source.
bool ScriptProgram::MakeCodeCacheNewerThanSource(uint64_t cacheTime, uint64_t sourceTime) const {
  FileSystem* fileSystem = FileSystem::Get();
  std::string path = GetCodeCachePath();
  if (sourceTime == 0) sourceTime = fileSystem->GetFileTime(fileName.c_str());
  if (sourceTime == 0) return true;
  if (cacheTime == 0) cacheTime = fileSystem->GetFileTime(path.c_str());
  if (cacheTime > sourceTime) return true;
  return fileSystem->SetFileTimeNow(path.c_str());
}

bool ScriptProgram::WriteSymbolCache() const {
  // Roughly what an entry takes, so the buffer grows once or twice.
  GrowingBytes bytes(size_t(symbols.GetSymbolCount() + symbols.GetExpiredCount()) * 80 + lineTable.size() * 4 + 64);
  const DeclarationBlock& block = GetCurrentScriptBlock();
  PutU32(bytes, uint32(symbols.GetSymbolCount()));
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) PutSymbol(bytes, symbols.GetSymbol(i), block);
  PutU32(bytes, uint32(symbols.GetExpiredCount()));
  for (int i = 0; i < symbols.GetExpiredCount(); ++i) PutSymbol(bytes, symbols.GetExpiredSymbol(i), block);
  PutU32(bytes, uint32(symbols.GetIncludedCount()));
  for (int i = 0; i < symbols.GetIncludedCount(); ++i) PutText(bytes, symbols.GetIncludedName(i));
  PutU32(bytes, uint32(symbols.GetExternRefCount()));
  for (int i = 0; i < symbols.GetExternRefCount(); ++i) {
    PutText(bytes, symbols.GetExternRef(i).name);
    PutU32(bytes, uint32(symbols.GetExternRef(i).codeIndex));
  }
  PutU32(bytes, uint32(lineTable.size()));
  PutWords(bytes, lineTable.data(), lineTable.size());
  // The symbol cache has no seal of its own: it is read only beside a current
  // code cache, which is voided while it changes.
  // A code cache that is no plain file of its own (a link, a file with a
  // second name) is voided by an empty file saved in its place, as any save
  // replaces it; where it can't be voided at all, both caches stay as they are.
  const std::string path = GetSymbolCachePath();
  const std::string codePath = GetCodeCachePath();
  if (ScriptFileHolds(path, bytes.Text())) return true;
  if (!BreakScriptFileSeal(codePath, kCodeCacheHeaderBytes) && !SaveScriptFile(codePath, {}, true)) {
    LogPrintf("Script file '%s' can't be written: its code cache can't be voided", path.c_str());
    return false;
  }
  return OverwriteScriptFile(path, bytes.Text(), true, 0);
}

bool ScriptProgram::IsCodeCacheCurrent(const std::string& codeBytes, uint64_t cacheTime) const {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return false;
  return IsCodeCacheCurrent(codeBytes, cacheTime, fileSystem->GetFileTime(fileName.c_str()));
}

bool ScriptProgram::IsCodeCacheCurrent(const std::string& codeBytes, uint64_t cacheTime, uint64_t sourceTime) const {
  if (!FileSystem::Get()) return false;
  // A cache as old as its source may have been written before the source's
  // last change within one tick of the file times: only a newer one counts.
  // A source without a time (missing, or inside an archive) leaves the cache
  // current.
  if (sourceTime != 0 && cacheTime <= sourceTime) return false;
  CacheBytes header(codeBytes);
  uint32 version = 0, checksum = 0;
  return header.U32(version) && header.U32(checksum) && version == kScriptCacheVersion &&
         checksum == GetGlobalDeclarationChecksum();
}

bool ScriptProgram::IsCodeCacheUpToDate() const {
  std::string codeBytes;
  uint64_t cacheTime = 0;
  return LoadScriptFile(GetCodeCachePath(), codeBytes, &cacheTime) && IsCodeCacheCurrent(codeBytes, cacheTime);
}

// Each cache file is opened once and read whole: the code cache's time and
// header are checked from what was read.
bool ScriptProgram::ReadCaches() { return ReadCaches(ReadSourceTime(false)); }

bool ScriptProgram::ReadCaches(uint64_t sourceTime) {
  std::string codeBytes, symbolBytes, error;
  uint64_t cacheTime = 0;
  // A missing, stale or foreign code cache is no fault: the source is compiled.
  if (!LoadScriptFile(GetCodeCachePath(), codeBytes, &cacheTime) ||
      !IsCodeCacheCurrent(codeBytes, cacheTime, sourceTime))
    return false;
  DecodedCaches caches;
  bool read = LoadScriptFile(GetSymbolCachePath(), symbolBytes);
  if (!read) error = "a cache file can't be read";
  if (!read || !DecodeCodeCache(codeBytes, caches, error) || !DecodeSymbolCache(symbolBytes, caches, error)) {
    LogPrintf("Script cache of '%s' is damaged: %s", fileName.c_str(), error.c_str());
    return false;
  }
  DeclarationBlock& block = GetCurrentScriptBlock();
  block.Clear();
  size_t function = 0;
  for (ScriptSymbol& symbol : caches.symbols) {
    if (symbol.type == VT_FUNCTION) {
      Signature& signature = caches.signatures[function++];
      int method = block.AppendMethod(symbol.name.c_str(), signature.resultType);
      DeclaredMethod& declared = block.GetMethod(method);
      // The cached signature carries no name: the one just given is kept.
      signature.name.swap(declared.signature.name);
      declared.signature = std::move(signature);
      declared.codeAddress = symbol.address;
      declared.flags = symbol.functionFlags;
      declared.isState = (symbol.functionFlags & SYMBOL_FUNCTION_STATE) != 0;
      symbol.index = method;
    } else if (symbol.kind == SYMBOL_PERSISTENT) {
      int property = block.AppendProperty(symbol.name.c_str(), symbol.type);
      block.GetProperty(property).format = symbol.valueText;
      symbol.index = property;
    }
  }
  symbols.TakeSymbols(std::move(caches.symbols), std::move(caches.expired));
  for (const std::string& name : caches.included) symbols.AddIncludedName(name.c_str());
  for (const ScriptExternRef& reference : caches.references)
    symbols.AddExternRef(reference.name.c_str(), reference.codeIndex);
  variableWords = caches.variableWords;
  persistentWords = caches.persistentWords;
  SetCode(std::move(caches.code), caches.stackSize, &caches.stringStarts);
  SetLineTable(std::move(caches.lineTable));
  symbolCacheBehind = false;
  return true;
}
