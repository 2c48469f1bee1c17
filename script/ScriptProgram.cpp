#include "script/ScriptProgram.h"

#include <cstring>

#include "script/ScriptExecForm.h"

#include <algorithm>
#include <unordered_set>

#include "core/StringPool.h"
#include "script/ScriptOpcodes.h"

namespace {

std::unordered_set<std::string>& InternedTexts() {
  static std::unordered_set<std::string> texts;
  return texts;
}

// The addresses of the interned texts, for IsScriptText.
std::unordered_set<const char*>& InternedAddresses() {
  static std::unordered_set<const char*> addresses;
  return addresses;
}

}  // namespace

const char* InternScriptText(const char* text) {
  const char* interned = InternedTexts().emplace(text ? text : "").first->c_str();
  InternedAddresses().insert(interned);
  return interned;
}

void ClearInternedScriptTexts() {
  InternedAddresses().clear();
  InternedTexts().clear();
}

bool IsScriptText(Word word) {
  const char* text = WordToPointer<const char>(word);
  return !text || StringPoolContains(text) || InternedAddresses().count(text) != 0;
}

ScriptProgram::ScriptProgram(const char* name, const char* options)
    : ResourceRef(name, options), fileName(name ? name : "") {
  scriptName = GetFileTitle();
  // The resource stored the source's time just now.
  if (!fileName.empty()) Load(fileName.c_str(), true);
}

void ScriptProgram::Rename(const char* name, const char* options, bool save) {
  ResourceRef::Rename(name, options, save);
  if (!HasCode() && status == PROGRAM_NOT_LOADED) {
    fileName = name ? name : "";
    scriptName = GetFileTitle();
  }
}

std::string ScriptProgram::GetFileTitle() const {
  size_t start = fileName.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = fileName.find_last_of('.');
  if (end == std::string::npos || end < start) end = fileName.size();
  return fileName.substr(start, end - start);
}

void ScriptProgram::SetCode(std::vector<int32> newCode, int newStackSize, const std::vector<int>* stringStarts) {
  // Positions into the old code mean nothing in the new one.
  if (!code.empty()) RestartTasks();
  code = std::move(newCode);
  DropExecForm();
  stackSize = newStackSize > 0 ? newStackSize : kDefaultScriptStackSize;
  Prepare(stringStarts);
  ArmBreakpoints();
}

void ScriptProgram::FreeCode() {
  if (!code.empty()) RestartTasks();
  code.clear();
  DropExecForm();
  stringConstants.clear();
  RemoveLineTable();
}

std::vector<int32> ScriptProgram::GetPlainCode() const {
  std::vector<int32> plain(code.size());
  CopyPlainCode(plain.data());
  return plain;
}

void ScriptProgram::CopyPlainCode(int32* to) const {
  if (!code.empty()) std::memcpy(to, code.data(), code.size() * sizeof(int32));
  for (const ScriptBreakpoint& record : breakpoints)
    if (record.address >= 0 && record.address < GetCodeSize() && to[size_t(record.address)] == CMD_BREAKPOINT &&
        record.savedWord != -1)
      to[size_t(record.address)] = record.savedWord;
}

void ScriptProgram::SetLineTable(std::vector<int32> table) {
  lineTable = std::move(table);
  hasLineTable = true;
}

void ScriptProgram::RemoveLineTable() {
  lineTable.clear();
  hasLineTable = false;
}

int ScriptProgram::GetLineFromPc(int pc) const {
  if (!hasLineTable) return -pc;
  if (lineTable.empty()) return 1;
  int index = std::min(pc, GetCodeSize());
  return 1 + int(std::upper_bound(lineTable.begin(), lineTable.end(), index) - lineTable.begin());
}

int ScriptProgram::GetPcFromLine(int line) const {
  if (!hasLineTable || line < 2 || line - 2 >= int(lineTable.size())) return 0;
  return lineTable[size_t(line - 2)];
}

// Parameters lie at negative offsets from the frame base, the first one
// lowest; they went to the expired list when the function's scope closed,
// with the function's address as their scope start.
int ScriptProgram::GetParameterWords(int address) const {
  int words = 0;
  auto consider = [&](const ScriptSymbol& symbol) {
    if (symbol.kind == SYMBOL_LOCAL && symbol.scopeDepth == 1 && symbol.scopeStart == address && symbol.address < 0)
      words = std::max(words, -symbol.address);
  };
  for (int i = 0; i < symbols.GetExpiredCount(); ++i) consider(symbols.GetExpiredSymbol(i));
  for (int i = 0; i < symbols.GetSymbolCount(); ++i) consider(symbols.GetSymbol(i));
  return words;
}

const char* ScriptProgram::GetStringConstant(int address) const {
  auto found = stringConstants.find(address);
  return found == stringConstants.end() ? nullptr : found->second;
}

// Walks the code once: every string constant that is whole inside the code
// gets its interned text. A walk that meets an unknown or cut instruction
// stops there; such code fails when it runs.
void ScriptProgram::Prepare(const std::vector<int>* stringStarts) {
  stringConstants.clear();
  if (stringStarts) {
    for (int pc : *stringStarts)
      stringConstants[pc] = InternScriptText(reinterpret_cast<const char*>(code.data() + pc + 1));
    return;
  }
  // Fixed-length instructions are stepped over from the operand table alone;
  // one that runs past the end ends the walk as the end does.
  const int32* words = code.data();
  int size = GetCodeSize();
  for (int pc = 0; pc < size;) {
    uint32 opcode = uint32(words[pc]);
    if (opcode >= uint32(CMD_COUNT)) break;
    if (opcode != CMD_PUSH_CONST_STRING) {
      pc += 1 + kOpcodeOperandWords[opcode];
      continue;
    }
    int length = GetStringInstructionLength(words, size, pc);
    if (length == 0) break;
    stringConstants[pc] = InternScriptText(reinterpret_cast<const char*>(words + pc + 1));
    pc += length;
  }
}

int ScriptProgram::FindBreakpoint(int address) const {
  for (size_t i = 0; i < breakpoints.size(); ++i)
    if (breakpoints[i].address == address) return int(i);
  return -1;
}

void ScriptProgram::AddBreakpoint(int address, int mode) {
  // A second breakpoint at one word changes the mode; saving CMD_BREAKPOINT as
  // the word to restore would never let the code run on.
  if (int existing = FindBreakpoint(address); existing >= 0) {
    breakpoints[size_t(existing)].mode = mode;
    return;
  }
  ScriptBreakpoint record{address, -1, mode};
  // A word that already reads CMD_BREAKPOINT (damaged code) is no word to
  // restore either: running it again would reach the same breakpoint forever.
  if (address >= 0 && address < GetCodeSize() && code[size_t(address)] != CMD_BREAKPOINT) {
    record.savedWord = code[size_t(address)];
    code[size_t(address)] = CMD_BREAKPOINT;
    DropExecForm();
  }
  breakpoints.push_back(record);
}

void ScriptProgram::RemoveBreakpoint(int address) {
  int index = FindBreakpoint(address);
  if (index < 0) return;
  const ScriptBreakpoint& record = breakpoints[size_t(index)];
  if (address >= 0 && address < GetCodeSize() && record.savedWord != -1) {
    code[size_t(address)] = record.savedWord;
    DropExecForm();
  }
  breakpoints.erase(breakpoints.begin() + index);
}

void ScriptProgram::ArmBreakpoints() {
  for (ScriptBreakpoint& record : breakpoints) {
    if (record.address < 0 || record.address >= GetCodeSize()) continue;
    if (code[size_t(record.address)] == CMD_BREAKPOINT) continue;
    record.savedWord = code[size_t(record.address)];
    code[size_t(record.address)] = CMD_BREAKPOINT;
    DropExecForm();
  }
}

const std::shared_ptr<const ScriptExecForm>& ScriptProgram::GetExecForm() {
  if (!execForm && !code.empty()) execForm.reset(BuildScriptExecForm(*this));
  return execForm;
}
