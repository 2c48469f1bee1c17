#pragma once
// ScriptProgram: the compiled form of one script file, shared as a resource
// by every Script node that names the file: code words, line table, symbol
// table, stack size, the per-script class "Script_<name>" (its persistent
// variables as properties, its functions as methods), signal tables, status
// and breakpoints.
//
// A program loads from its two caches beside the source ("bin": scrambled
// code, "sym": symbols) when the code cache is newer than the source and
// carries the current global declaration checksum; otherwise it compiles the
// source and writes those of the caches and the listing ("dat") whose bytes
// changed. Cache contents are untrusted: they are checked whole before use,
// and a damaged cache is logged and the source compiled instead. Every loaded program stands in one map by
// script name (the file title, letters folded); the linker resolves the external
// references of included scripts through it, and a program whose addresses or
// declarations change relinks or recompiles the programs that include it.
//
// Observable positions are code word indexes. When code is set the program
// prepares it for running: the text of every string constant is interned, so
// that a string word pushed by the code stays valid after the code is freed
// or replaced, and the breakpoints are armed again. Replacing code that a
// task is running in resets that task (its node becomes READY).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Types.h"
#include "resources/ResourceRef.h"
#include "script/SymbolTable.h"

class ClassType;
class Property;
class ScriptTask;
struct ScriptExecForm;

// What a breakpoint does when the running code reaches it.
enum ScriptBreakpointMode : int {
  BREAKPOINT_DISARM = 0,        // runs the saved word next and stays disarmed
  BREAKPOINT_RUN_AND_REARM = 1, // runs the saved word, then arms itself again
  BREAKPOINT_STOP = 2,          // stops the script for the debugger
};

struct ScriptBreakpoint {
  int address = 0;      // code word index
  int32 savedWord = -1; // the code word CMD_BREAKPOINT replaced; -1 when none was saved
  int mode = BREAKPOINT_DISARM;  // a ScriptBreakpointMode; other values fail when reached
};

constexpr int kDefaultScriptStackSize = 256;

enum ProgramStatus {
  PROGRAM_NOT_LOADED = 0,
  PROGRAM_PARSE_FAILED = 1,    // the declaration pass failed
  PROGRAM_COMPILE_FAILED = 2,  // the code pass failed
  PROGRAM_PARSED = 3,
  PROGRAM_COMPILED = 4,
  PROGRAM_LINKED = 5,          // compiled and every external reference resolved
};

// The first word of a code cache; another value makes the cache stale.
constexpr uint32 kScriptCacheVersion = 0x251;
constexpr int kMaxSignalPins = 8;

// Results of building the per-script class.
enum ScriptClassChange {
  SCRIPT_CLASS_UNCHANGED = 1,
  SCRIPT_CLASS_ADDRESSES_MOVED = 2,  // same members, a method's code address differs
  SCRIPT_CLASS_CHANGED = 3,          // members differ, or the class is new
};

class ScriptProgram : public ResourceRef {
 public:
  // Empty; then Load when the name is not empty. Nodes get programs through
  // GetScriptProgram (Script.h), which shares one per file.
  explicit ScriptProgram(const char* fileName, const char* options = nullptr);
  // Drops the included-tables entry and the map entry (when it is this
  // program) and the per-script class.
  ~ScriptProgram() override;
  ScriptProgram(const ScriptProgram&) = delete;
  ScriptProgram& operator=(const ScriptProgram&) = delete;

  const std::string& GetFileName() const { return fileName; }
  // The file name without folder and extension.
  std::string GetFileTitle() const;
  // The key of the program map (the file title).
  const std::string& GetScriptName() const { return scriptName; }

  // --- loading (ScriptProgram_load.cpp) ---
  // From the caches when they are up to date, else compiled from the source;
  // a missing source is reported and leaves the program without code.
  void Load(const char* path);
  // The resource reload: while no game plays, frees the code and loads the
  // file again.
  void Load() override;
  uint32_t GetMemoryUsage() override { return uint32_t(code.size() * 4); }
  // Re-keys the resource; the file name follows (a placeholder for a missing
  // file learns the name it is to load once the file appears).
  void Rename(const char* name, const char* options, bool save) override;
  // The code cache exists, is newer than the source (or the source has no
  // time: it is missing or inside an archive) and carries the cache version
  // and the current global declaration checksum.
  bool IsCodeCacheUpToDate() const;
  // The same check on the code cache's bytes and write time, already read.
  bool IsCodeCacheCurrent(const std::string& codeBytes, uint64_t cacheTime) const;

  ProgramStatus GetStatus() const { return status; }
  void SetStatus(ProgramStatus value) { status = value; }
  // Words of all script-level variables, from the declaration pass.
  int GetVariableWordCount() const { return variableWords; }

  // Compiles the script file (ScriptProgram_compile.cpp). With force, or
  // unless the status is Parsed or Compiled, both passes run; at Parsed only
  // the code pass (against the declarations already in the symbol table); at
  // Compiled nothing. The code, line table and stack size of a successful
  // code pass are taken over; a failed pass leaves no code. True when the
  // program is Compiled afterwards.
  bool CompileFromSource(bool force);

  // --- linking (ScriptProgram_link.cpp) ---
  // Writes the addresses of the included scripts' symbols into the external
  // references (with force all of them, else those still -1); a Compiled
  // program whose references all resolved becomes Linked. True when a code
  // word changed.
  bool Link(bool force);

  // --- caches and listing (ScriptProgram_cache.cpp, _listing.cpp) ---
  std::string GetCodeCachePath() const;
  std::string GetSymbolCachePath() const;
  std::string GetListingPath() const;
  // False (logged) when the file can't be written, or can't be dated after
  // its source (left so, it would be passed over at every load); the program
  // runs on.
  // sourceTime: the source's time when it was read for the code, if the
  // caller has it (0: the file is asked).
  bool WriteCodeCache(uint64_t sourceTime = 0) const;
  // Voids the code cache first when its bytes change, so a symbol cache left
  // half-written is never read; the code cache written after it makes the
  // pair current again. False (logged) when either can't be written: the
  // code cache must then stay as it is.
  bool WriteSymbolCache() const;
  // From the source text as compiled when given, else as the file holds it now.
  bool WriteListing(const std::string* source = nullptr) const;
  // Both caches, checked whole before anything is taken over; false when the
  // code cache is missing or not up to date (IsCodeCacheCurrent), false
  // (logged as damaged, nothing changed) when either fails a check.
  bool ReadCaches();

  // --- per-script class and signals (ScriptProgram_class.cpp) ---
  ClassType* GetScriptClass() const { return scriptClass; }
  // Compares the class with the declarations and rebuilds it when they
  // differ; a ScriptClassChange.
  int BuildScriptClass();
  int GetPersistentWordCount() const { return persistentWords; }
  void BuildSignalTables();
  int GetSignalInputCount() const { return int(signalInputs.size()); }
  int GetSignalOutputCount() const { return int(signalOutputs.size()); }
  // "<none>" when index is not below the input count.
  const char* GetSignalInputName(int index) const;
  // Null when index is not below the output count.
  const ScriptSymbol* GetSignalOutputSymbol(int index) const;
  // -1 when index is out of range.
  int GetSignalInputAddress(int index) const;
  int GetSignalOutputAddress(int index) const;
  // The address of the symbol "scope.name" (cut to 63 characters) when a
  // scope is given and it exists, else of "name"; -1 when neither exists.
  int FindVariableAddress(const char* name, const char* scopeName) const;

  // The word index of the task's pc; 0 without a task.
  int GetTaskPc(const ScriptTask* task) const;

  // Takes over compiled code and its line table (lines from the second on,
  // then the code size). Prepares it and re-arms the breakpoints.
  // stringStarts: the instruction starts of the code's string constants when
  // they are known already (a checked cache); else the code is walked for them.
  void SetCode(std::vector<int32> code, int stackSize = kDefaultScriptStackSize,
               const std::vector<int>* stringStarts = nullptr);
  void FreeCode();
  void SetLineTable(std::vector<int32> lineTable);
  void RemoveLineTable();
  bool HasCode() const { return !code.empty(); }
  int32* GetCode() { return code.data(); }
  const int32* GetCode() const { return code.data(); }
  int GetCodeSize() const { return int(code.size()); }
  int GetStackSize() const { return stackSize; }

  // Without a line table the negated word index; with an empty one 1; else 1 +
  // the entries not above the index (taken as at most the code size).
  int GetLineFromPc(int pc) const;
  // 0 without a line table or for lines below 2, else entry line - 2.
  int GetPcFromLine(int line) const;
  bool HasLineTable() const { return hasLineTable; }

  SymbolTable& GetSymbols() { return symbols; }
  const SymbolTable& GetSymbols() const { return symbols; }

  // Words of the parameters of the function whose code starts at address
  // (from its parameter symbols); 0 when it has none or is unknown.
  int GetParameterWords(int address) const;

  // The interned text of the CMD_PUSH_CONST_STRING at address; null when
  // there is none there.
  const char* GetStringConstant(int address) const;

  int FindBreakpoint(int address) const;
  // Saves the code word and writes CMD_BREAKPOINT over it when the address is
  // inside the code; otherwise the record waits with saved word -1.
  void AddBreakpoint(int address, int mode);
  void RemoveBreakpoint(int address);
  int GetBreakpointCount() const { return int(breakpoints.size()); }
  const ScriptBreakpoint& GetBreakpoint(int index) const { return breakpoints[size_t(index)]; }
  ScriptBreakpoint& GetBreakpoint(int index) { return breakpoints[size_t(index)]; }
  // The code with the words under armed breakpoints put back, as caches and
  // the listing store it.
  std::vector<int32> GetPlainCode() const;
  // The same words written at `to` (room for GetCodeSize() words).
  void CopyPlainCode(int32* to) const;

  // The execution form of the code as it stands, made on first use after the
  // code words last changed (null without code). A run keeps its own
  // reference, so a form dropped under it stays valid until it lets go.
  const std::shared_ptr<const ScriptExecForm>& GetExecForm();
  // The form as it stands, without making one.
  const ScriptExecForm* PeekExecForm() const { return execForm.get(); }
  // Every change of a code word drops the form.
  void DropExecForm() { execForm.reset(); }

 private:
  // Load with the source's time stored by the resource just now (the
  // constructor), so the file is not asked for it again.
  void Load(const char* path, bool fileTimeFresh);
  // The source's time as the cache check and the reload take it: the one the
  // resource stored when asked (fresh, of the same file), else read now.
  uint64_t ReadSourceTime(bool useStoredTime);
  // ReadCaches against a source time already read.
  bool ReadCaches(uint64_t sourceTime);
  bool IsCodeCacheCurrent(const std::string& codeBytes, uint64_t cacheTime, uint64_t sourceTime) const;
  // The resource's own time query asks for the same disk file as fileName.
  bool ResourceTimeIsSourceTime() const;
  // Dates a code cache that shares its source's time to now (file times may be
  // a clock tick coarse). True when dated or no date is needed. Either time
  // is asked of its file when the caller doesn't have it (0).
  bool MakeCodeCacheNewerThanSource(uint64_t cacheTime, uint64_t sourceTime) const;
  void Prepare(const std::vector<int>* stringStarts);
  void ArmBreakpoints();
  // After the code pass over source: class, link, listing, caches,
  // dependents, event.
  void FinishCompilation(bool compiled, const std::string& source, uint64_t sourceTime);
  // Recompiles every program that includes this one when its class changed
  // structurally, else relinks them.
  void UpdateDependents(int classChange);
  // Relinks with force; rewrites the code cache and the listing when code changed.
  void Relink();
  // Resets every task that runs in, or will return into, this program's code.
  void RestartTasks();
  // Renews the event subscriptions of every node running the program, which
  // hold methods of a class that was just rebuilt.
  void ResubscribeNodes();

  std::string fileName;
  std::string scriptName;
  int persistentWords = 0;
  ClassType* scriptClass = nullptr;
  std::vector<int> signalInputs;   // symbol indexes
  std::vector<int> signalOutputs;
  // Set while this program compiles or relinks its dependents, so that two
  // scripts that include each other do not update each other without end.
  bool updating = false;
  // Set when the symbol cache of the code held could not be written: the code
  // cache then stays unwritten (a relink included), since a current code
  // cache beside older symbols would load as another program.
  bool symbolCacheBehind = false;
  ProgramStatus status = PROGRAM_NOT_LOADED;
  int variableWords = 0;
  std::vector<int32> code;
  std::vector<int32> lineTable;
  bool hasLineTable = false;
  int stackSize = kDefaultScriptStackSize;
  SymbolTable symbols;
  std::unordered_map<int, const char*> stringConstants;  // by the opcode's address
  std::vector<ScriptBreakpoint> breakpoints;
  std::shared_ptr<const ScriptExecForm> execForm;
};

// The program map: the program loaded last under the script name, or null.
ScriptProgram* FindScriptProgram(const char* scriptName);
int GetScriptProgramCount();

// A copy of the text that lives until the script system's reset; equal texts
// share one copy.
const char* InternScriptText(const char* text);
void ClearInternedScriptTexts();
// Whether a string word names text a script may hold: none (read as ""), a
// text in the string pool or an interned one. Every text that enters script
// values is one of these, so any other word was forged by the code and must
// never be read as a pointer.
bool IsScriptText(Word word);
