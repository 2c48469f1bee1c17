// The program resource: loading from the caches or the source, stale caches,
// linking of included scripts and the updates when an included script
// changes, the program map, breakpoints across compilations, line queries,
// and tasks restarted when their code is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/FileWriteWatch.h"
#include "core/ScalarProperty.h"
#include "script/ProgramFixture.h"
#include "script/ScriptFileIo.h"
#include "script/ScriptTypeSystem.h"
#include "script/WordLiterals.h"

namespace {

class ScriptProgramLoadTest : public ProgramTest {};


const char* kCounter =
    "int count\nint Helper()\n{\n  return 1\n}\nint Step(int by)\n{\n  count += by\n  return count\n}\n";
const char* kUser =
    "include counter\nScript other\nint main()\n{\n  other.count = 5\n  return other.Step(2) + other.count\n}\n";

TEST_F(ScriptProgramLoadTest, ASecondLoadReadsTheCachesAndIsLinkedWithoutCompiling) {
  auto first = LoadSource("a.script", "int n\nint f()\n{\n  n = 7\n  return n * 6\n}\n");
  ASSERT_EQ(first->GetStatus(), PROGRAM_LINKED);
  for (const char* extension : {"bin", "sym", "dat"})
    EXPECT_TRUE(std::filesystem::exists(CachePath("a.script", extension))) << extension;
  std::vector<int32> code = Code(*first);
  first.reset();
  programs.clear();

  LogRecorder log;
  auto second = Load("a.script");
  EXPECT_FALSE(log.Contains("Compiling"));
  EXPECT_FALSE(log.Contains("Parsing"));
  EXPECT_EQ(second->GetStatus(), PROGRAM_LINKED);
  EXPECT_EQ(Code(*second), code);
  EXPECT_EQ(second->GetVariableWordCount(), 1);
  EXPECT_EQ(second->GetLineFromPc(AddressOf(*second, "f")), 4);
  EXPECT_EQ(Run(second, "f"), I(42));
}

// A program taken from its caches stores its source's time for the reload,
// whether the resource's lower-case name spells the file as given or not,
// and a later change of the source is still seen.
TEST_F(ScriptProgramLoadTest, AProgramFromItsCachesStoresItsSourcesTimeForTheReload) {
  for (const char* name : {"a.script", "Mixed.script"}) {
    SCOPED_TRACE(name);
    LoadSource(name, "int f()\n{\n  return 3\n}\n");
    programs.clear();
    LogRecorder log;
    auto program = Load(name);
    EXPECT_FALSE(log.Contains("Compiling"));
    uint64_t sourceTime = fileSystem->GetFileTime(PathOf(name).c_str());
    ASSERT_NE(sourceTime, 0u);
    EXPECT_EQ(program->GetStoredFileTime(), sourceTime);
    EXPECT_FALSE(program->CheckReload());
    std::filesystem::last_write_time(PathOf(name), std::filesystem::file_time_type::clock::now());
    EXPECT_NE(program->GetFileTime(), program->GetStoredFileTime());
    programs.clear();
  }
}

// The text constants of a program read from its caches are found at the
// same instructions, with the same texts, as after compiling it.
TEST_F(ScriptProgramLoadTest, TextConstantsReadBackFromTheCachesAsCompiled) {
  auto first = LoadSource("texts.script",
                          "string a\nstring b\nvoid f()\n{\n  a = \"\"\n  b = \"four\"\n  a = \"a longer text of words\"\n"
                          "  b = \"seven!!\"\n}\n");
  ASSERT_EQ(first->GetStatus(), PROGRAM_LINKED);
  std::vector<int32> code = Code(*first);
  std::vector<std::pair<int, std::string>> compiled;
  for (int pc = 0; pc < int(code.size()); ++pc)
    if (const char* text = first->GetStringConstant(pc)) compiled.emplace_back(pc, text);
  ASSERT_EQ(compiled.size(), 4u);
  first.reset();
  programs.clear();

  LogRecorder log;
  auto second = Load("texts.script");
  EXPECT_FALSE(log.Contains("Compiling"));
  ASSERT_EQ(Code(*second), code);
  std::vector<std::pair<int, std::string>> read;
  for (int pc = 0; pc < int(code.size()); ++pc)
    if (const char* text = second->GetStringConstant(pc)) read.emplace_back(pc, text);
  EXPECT_EQ(read, compiled);
}

// A call to a function whose body comes later compiles to a local call
// without an address, which fails only when run; its caches are taken all
// the same, as every code the compiler emits must be.
TEST_F(ScriptProgramLoadTest, ACallReferencedBeforeItsBodyIsReadBackFromTheCaches) {
  auto first = LoadSource("early.script", "void f()\n{\n  g()\n}\nvoid g()\n{\n}\n");
  ASSERT_EQ(first->GetStatus(), PROGRAM_LINKED);
  std::vector<int32> code = Code(*first);
  ASSERT_EQ(code[size_t(AddressOf(*first, "f"))], CMD_LOCAL_CALL);
  EXPECT_EQ(code[size_t(AddressOf(*first, "f")) + 1], -1);
  first.reset();
  programs.clear();

  LogRecorder log;
  auto second = Load("early.script");
  EXPECT_FALSE(log.Contains("Compiling"));
  EXPECT_EQ(second->GetStatus(), PROGRAM_LINKED);
  EXPECT_EQ(Code(*second), code);
}

TEST_F(ScriptProgramLoadTest, CachesWithoutTheirSourceAreLoaded) {
  LoadSource("a.script", "int f()\n{\n  return 3\n}\n");
  programs.clear();
  std::filesystem::remove(PathOf("a.script"));
  LogRecorder log;
  auto program = Load("a.script");
  EXPECT_FALSE(log.Contains("Missing resource"));
  EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
  EXPECT_FALSE(program->IsFileMissing());
  EXPECT_EQ(Run(program, "f"), I(3));
}

TEST_F(ScriptProgramLoadTest, AMissingSourceWithoutCachesIsReported) {
  LogRecorder log;
  auto program = Load("none.script");
  EXPECT_TRUE(log.Contains("Missing resource: \""));
  EXPECT_TRUE(program->IsFileMissing());
  EXPECT_FALSE(program->HasCode());
  EXPECT_EQ(program->GetStatus(), PROGRAM_NOT_LOADED);
}

// Each way a code cache goes stale makes the next load compile the source.
TEST_F(ScriptProgramLoadTest, StaleCachesAreCompiledAgain) {
  enum Spoil { SOURCE_NEWER, OTHER_VERSION, OTHER_CHECKSUM };
  for (Spoil spoil : {SOURCE_NEWER, OTHER_VERSION, OTHER_CHECKSUM}) {
    SCOPED_TRACE(int(spoil));
    LoadSource("a.script", "int f()\n{\n  return 4\n}\n");
    programs.clear();
    std::string bytes = temp.Read("a.bin");
    if (spoil == SOURCE_NEWER) WriteSource("a.script", "int f()\n{\n  return 4\n}\n");
    if (spoil == OTHER_VERSION) bytes[0] = char(0x52);
    if (spoil == OTHER_CHECKSUM) bytes[5] = char(bytes[5] ^ 1);
    if (spoil != SOURCE_NEWER) temp.Write("a.bin", bytes);
    LogRecorder log;
    auto program = Load("a.script");
    EXPECT_TRUE(log.Contains("Compiling '"));
    EXPECT_EQ(Run(program, "f"), I(4));
    programs.clear();
  }
}

// File times may be as coarse as a clock tick, so a source rewritten right
// after its caches were written can share their time: it must be compiled,
// not loaded from the old caches. Each round rewrites the source (in place
// or through the engine's writer, no times set back by hand) and dates it to
// the code cache's time, as a shared tick would; the caches its compilation
// writes right after must then be taken by the next load.
TEST_F(ScriptProgramLoadTest, ASourceSharingItsCachesTimeIsCompiledAndTheCachesWrittenRightAfterAreRead) {
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    std::string source = "int f()\n{\n  return " + std::to_string(round) + "\n}\n";
    if (round % 2)
      temp.Write("a.script", source);
    else
      ASSERT_TRUE(SaveScriptFile(PathOf("a.script"), source, false));
    if (round > 1)
      std::filesystem::last_write_time(PathOf("a.script"), std::filesystem::last_write_time(CachePath("a.script", "bin")));
    auto compiled = Load("a.script");
    EXPECT_EQ(Run(compiled, "f"), I(round));
    programs.clear();
    LogRecorder log;
    auto fromCaches = Load("a.script");
    EXPECT_FALSE(log.Contains("Compiling '"));
    EXPECT_EQ(Run(fromCaches, "f"), I(round));
    programs.clear();
  }
}

// A compilation that changes no byte of a cache or of the listing leaves that
// file as it is (no new file renamed over it); a stale code cache left so is
// dated as a written one, so the next load takes it.
// Written files are told by the folder's change events, which a new date
// alone does not raise: a code cache that holds the compiled bytes but is
// older than a source saved again is only dated.
TEST_F(ScriptProgramLoadTest, FilesACompilationLeavesUnchangedAreNotWrittenAgain) {
  auto written = [](FileWriteWatch& watch) {
    std::set<std::string> names = watch.Written();
    std::vector<bool> found;
    for (const char* extension : {"bin", "sym", "dat"})
      found.push_back(names.count(std::string("a.") + extension) == 1);
    return found;
  };
  auto inodes = [&] {
    std::vector<ino_t> found;
    for (const char* extension : {"bin", "sym", "dat"}) {
      struct stat st {};
      EXPECT_EQ(stat(CachePath("a.script", extension).c_str(), &st), 0) << extension;
      found.push_back(st.st_ino);
    }
    return found;
  };
  const std::vector<bool> none = {false, false, false};
  auto first = LoadSource("a.script", "int n\nint f()\n{\n  return 4\n}\n");
  std::vector<ino_t> files = inodes();
  {
    FileWriteWatch watch(temp.Path(""));
    ASSERT_TRUE(watch.IsWatching());
    ASSERT_TRUE(first->CompileFromSource(true));
    EXPECT_EQ(written(watch), none);
  }
  programs.clear();

  // The same text saved again: newer than the code cache, so compiled.
  WriteSource("a.script", "int n\nint f()\n{\n  return 4\n}\n");
  {
    FileWriteWatch watch(temp.Path(""));
    LogRecorder log;
    auto compiled = Load("a.script");
    EXPECT_TRUE(log.Contains("Compiling '"));
    EXPECT_EQ(written(watch), none);
    programs.clear();
  }
  {
    LogRecorder log;
    auto fromCaches = Load("a.script");
    EXPECT_FALSE(log.Contains("Compiling '"));
    EXPECT_EQ(Run(fromCaches, "f"), I(4));
    programs.clear();
  }

  // Another constant: new code and listing, written over the old files; the
  // same symbols and lines.
  WriteSource("a.script", "int n\nint f()\n{\n  return 5\n}\n");
  {
    FileWriteWatch watch(temp.Path(""));
    auto changed = Load("a.script");
    EXPECT_EQ(written(watch), std::vector<bool>({true, false, true}));
    EXPECT_EQ(inodes(), files);
    programs.clear();
  }
  LogRecorder log;
  EXPECT_EQ(Run(Load("a.script"), "f"), I(5));
  EXPECT_FALSE(log.Contains("Compiling '"));
}

TEST_F(ScriptProgramLoadTest, ANewEngineMethodChangesTheChecksumAndRecompilesEveryScript) {
  LoadSource("a.script", "int f()\n{\n  return 4\n}\n");
  programs.clear();
  uint32 before = GetGlobalDeclarationChecksum();
  Lamp::ClassRecord->AddMethod("Brighten(float):float", Native<&Lamp::Dim>, FUNCTION_SCRIPT_METHOD);
  BuildDeclarationBlocks();
  InitScriptTypeSystem(&RecordError);
  ASSERT_NE(GetGlobalDeclarationChecksum(), before);
  LogRecorder log;
  auto program = Load("a.script");
  EXPECT_TRUE(log.Contains("Compiling '"));
  EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
}

TEST_F(ScriptProgramLoadTest, AnIncludingScriptIsLinkedAndRunsAgainstTheIncludedProgram) {
  auto counter = LoadSource("counter.script", kCounter);
  auto user = LoadSource("user.script", kUser);
  ASSERT_EQ(user->GetStatus(), PROGRAM_LINKED);
  Script* counterNode = Node(counter);
  Script* userNode = Node(user);
  userNode->GetVariables()[0] = Word(uint32(counterNode->GetId()));
  Word result[1] = {};
  ASSERT_TRUE(userNode->CallFunction(AddressOf(*user, "main"), 0, result, 0, 1));
  EXPECT_EQ(result[0], I(14));
  EXPECT_EQ(counterNode->GetVariables()[0], I(7));
}

// Without the included program the references stay unresolved: Compiled, not
// Linked; loading the included script later links it.
TEST_F(ScriptProgramLoadTest, AScriptWhoseIncludeIsNotLoadedStaysCompiledUntilItIs) {
  WriteSource("counter.script", kCounter);
  auto user = LoadSource("user.script", kUser);
  EXPECT_EQ(user->GetStatus(), PROGRAM_COMPILED);
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(0).codeIndex], -1);
  auto counter = Load("counter.script");
  // Compiling the included script relinks the program that includes it.
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(0).codeIndex], 0);
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(1).codeIndex], AddressOf(*counter, "Step"));
}

TEST_F(ScriptProgramLoadTest, MovedAddressesRelinkTheIncludingScriptAndANewFunctionRecompilesIt) {
  auto counter = LoadSource("counter.script", kCounter);
  auto user = LoadSource("user.script", kUser);
  int stepRef = user->GetSymbols().GetExternRef(1).codeIndex;
  int oldStep = AddressOf(*counter, "Step");
  std::string oldCache = temp.Read("user.bin");

  // A longer Helper moves Step: the user program is relinked, not compiled.
  WriteSource("counter.script",
              "int count\nint Helper()\n{\n  return 1 + 2 + 3\n}\n"
              "int Step(int by)\n{\n  count += by\n  return count\n}\n");
  {
    LogRecorder log;
    counter->Load();
    EXPECT_FALSE(log.Contains("Compiling '" + PathOf("user.script")));
  }
  ASSERT_NE(AddressOf(*counter, "Step"), oldStep);
  EXPECT_EQ(user->GetCode()[stepRef], AddressOf(*counter, "Step"));
  EXPECT_NE(temp.Read("user.bin"), oldCache);
  // The rewritten cache holds the new address: a fresh load takes it as it is.
  {
    programs.erase(programs.begin() + 1);
    user.reset();
    LogRecorder log;
    user = Load("user.script");
    EXPECT_FALSE(log.Contains("Compiling"));
    EXPECT_EQ(user->GetCode()[stepRef], AddressOf(*counter, "Step"));
  }

  // A new function changes the class: the user program is compiled again.
  WriteSource("counter.script", std::string(kCounter) + "int Other()\n{\n  return 2\n}\n");
  LogRecorder log;
  counter->Load();
  EXPECT_TRUE(log.Contains("Compiling '" + PathOf("user.script")));
  EXPECT_EQ(user->GetStatus(), PROGRAM_LINKED);
}

// Variables are no members of the class; a moved variable still relinks.
TEST_F(ScriptProgramLoadTest, AMovedVariableOfTheIncludedScriptIsRelinked) {
  auto counter = LoadSource("counter.script", kCounter);
  auto user = LoadSource("user.script", kUser);
  WriteSource("counter.script", std::string("int pad[3]\n") + kCounter);
  counter->Load();
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(0).codeIndex], 3);
}

TEST_F(ScriptProgramLoadTest, ABreakpointBeyondTheCodeIsArmedByALaterCompilation) {
  auto program = LoadSource("a.script", "int f()\n{\n  return 1\n}\n");
  int beyond = program->GetCodeSize() + 4;
  program->AddBreakpoint(beyond, 1);
  ASSERT_EQ(program->GetBreakpoint(0).savedWord, -1);
  WriteSource("a.script", "int f()\n{\n  int a = 1\n  int b = 2\n  int c = 3\n  return a + b + c\n}\n");
  program->Load();
  ASSERT_GT(program->GetCodeSize(), beyond);
  EXPECT_EQ(program->GetCode()[beyond], CMD_BREAKPOINT);
  int32 saved = program->GetBreakpoint(0).savedWord;
  EXPECT_NE(saved, -1);
  EXPECT_EQ(program->GetPlainCode()[size_t(beyond)], saved);
  // The caches hold the code without the breakpoint: a fresh load takes them.
  LogRecorder log;
  auto fresh = Load("a.script");
  EXPECT_FALSE(log.Contains("damaged"));
  EXPECT_FALSE(log.Contains("Compiling"));
  EXPECT_EQ(fresh->GetCode()[beyond], saved);
}

TEST_F(ScriptProgramLoadTest, LineFromPcWithTheTableThreeSeven) {
  ScriptProgram program("");
  program.SetCode(std::vector<int32>(10, CMD_EXIT));
  program.SetLineTable({3, 7});
  const std::pair<int, int> pcToLine[] = {{0, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {9, 3}, {50, 3}};
  for (auto [pc, line] : pcToLine) EXPECT_EQ(program.GetLineFromPc(pc), line) << pc;
}

TEST_F(ScriptProgramLoadTest, TwoFilesWithOneTitleShareTheMapKeyAndTheLastLoadedHoldsIt) {
  auto first = LoadSource("x/door.script", "int open\n");
  EXPECT_EQ(FindScriptProgram("door"), first.get());
  auto second = LoadSource("y/door.script", "int pad\nint open\n");
  EXPECT_EQ(FindScriptProgram("door"), second.get());
  // A script including "door" links against the one loaded last.
  SetScriptSearchPath(temp.Path("").c_str(), true);
  auto user = LoadSource("user.script", "include door\nScript d\nint main()\n{\n  return d.open\n}\n");
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(0).codeIndex], 1);
  // The first one going does not take the key of the second.
  programs.erase(programs.begin());
  first.reset();
  EXPECT_EQ(FindScriptProgram("door"), second.get());
  programs.erase(programs.begin());
  second.reset();
  EXPECT_EQ(FindScriptProgram("door"), nullptr);
}

// Loading another file under the same program moves its map entry along.
TEST_F(ScriptProgramLoadTest, LoadingAnotherFileMovesTheMapEntry) {
  auto program = LoadSource("door.script", "int open\n");
  WriteSource("gate.script", "int open\n");
  program->Load(PathOf("gate.script").c_str());
  EXPECT_EQ(program->GetScriptName(), "gate");
  EXPECT_EQ(FindScriptProgram("gate"), program.get());
  EXPECT_EQ(FindScriptProgram("door"), nullptr);
  programs.clear();
  program.reset();
  EXPECT_EQ(FindScriptProgram("gate"), nullptr);
}

TEST_F(ScriptProgramLoadTest, ASleepingTaskIsRestartedWhenItsProgramIsRecompiled) {
  auto program = LoadSource("a.script", "state void Wait()\n{\n  sleep 1.0\n}\nint f()\n{\n  return 2\n}\n");
  Script* node = Node(program, "sleeper");
  ASSERT_TRUE(node->CallFunction(AddressOf(*program, "Wait"), 0, nullptr, 0, 0));
  ASSERT_EQ(node->GetState(), SCRIPT_SLEEPING);
  ASSERT_NE(node->GetTask()->pc, kNoPc);
  Script* idle = Node(program, "idle");
  idle->CreateTask();
  LogRecorder log;
  WriteSource("a.script", "int f()\n{\n  return 5\n}\nstate void Wait()\n{\n  sleep 1.0\n}\n");
  program->Load();
  EXPECT_TRUE(log.Contains("Script 'sleeper' restarted: its program was recompiled"));
  EXPECT_FALSE(log.Contains("Script 'idle' restarted"));
  EXPECT_EQ(node->GetState(), SCRIPT_READY);
  EXPECT_EQ(node->GetTask()->pc, kNoPc);
  EXPECT_EQ(node->GetTask()->GetCallDepth(), 0);
  Word result[1] = {};
  ASSERT_TRUE(node->CallFunction(AddressOf(*program, "f"), 0, result, 0, 1));
  EXPECT_EQ(result[0], I(5));
}

// A node in the middle of an external call into another script holds return
// positions in its own program; recompiling that program restarts it.
TEST_F(ScriptProgramLoadTest, ATaskInsideAnExternalCallIsRestartedWhenTheCallersProgramChanges) {
  auto library = LoadSource("lib.script", "state void Wait(float t)\n{\n  sleep t\n}\n");
  auto user = LoadSource("user.script", "include lib\nScript other\nstate void main()\n{\n  other.Wait(1.0)\n}\n");
  Script* libraryNode = Node(library, "library");
  Script* userNode = Node(user, "caller");
  userNode->GetVariables()[0] = Word(uint32(libraryNode->GetId()));
  ASSERT_TRUE(userNode->CallFunction(AddressOf(*user, "main"), 0, nullptr, 0, 0));
  ASSERT_EQ(userNode->GetState(), SCRIPT_SLEEPING);
  ASSERT_EQ(userNode->GetTask()->running, libraryNode);
  LogRecorder log;
  user->CompileFromSource(true);
  EXPECT_TRUE(log.Contains("Script 'caller' restarted"));
  EXPECT_EQ(userNode->GetTask()->running, userNode);
  EXPECT_EQ(userNode->GetTask()->GetCallDepth(), 0);
}

TEST_F(ScriptProgramLoadTest, CachesThatCantBeWrittenAreLoggedAndTheProgramRuns) {
  LogRecorder log;
  auto program = LoadSource("a.script", "int f()\n{\n  return 9\n}\n");
  std::filesystem::remove(CachePath("a.script", "bin"));
  std::filesystem::create_directory(CachePath("a.script", "bin"));  // a folder where the cache goes
  program->CompileFromSource(true);
  EXPECT_TRUE(log.Contains("can't be written"));
  EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
  EXPECT_EQ(Run(program, "f"), I(9));
}

// A symbol cache that can't be written leaves the code cache voided, never
// new code beside the old symbols (here they would send f to the old
// address, inside g): the next load compiles the source again.
TEST_F(ScriptProgramLoadTest, NoCodeCacheIsWrittenBesideASymbolCacheThatCantBe) {
  LoadSource("a.script", "int g()\n{\n  return 1\n}\nint f()\n{\n  return 3\n}\n");
  programs.clear();
  chmod(CachePath("a.script", "sym").c_str(), 0444);
  {
    LogRecorder log;
    auto changed =
        LoadSource("a.script", "int g()\n{\n  int a = 2\n  a = a + 4\n  return a\n}\nint f()\n{\n  return 7\n}\n");
    EXPECT_TRUE(log.Contains("can't be written"));
    EXPECT_EQ(temp.Read("a.bin").substr(0, 12), std::string(12, '\0')) << "the old code cache stays current";
    EXPECT_EQ(Run(changed, "f"), I(7));
    programs.clear();
  }
  LogRecorder log;
  auto again = Load("a.script");
  EXPECT_TRUE(log.Contains("Compiling '"));
  EXPECT_EQ(Run(again, "f"), I(7));
}

// Symbols that could not be written hold the code cache back also when moved
// addresses of an included script relink the program.
TEST_F(ScriptProgramLoadTest, ARelinkWritesNoCodeCacheBesideSymbolsThatCouldNotBeWritten) {
  auto counter = LoadSource("counter.script", kCounter);
  auto user = LoadSource("user.script", kUser);
  chmod(CachePath("user.script", "sym").c_str(), 0444);
  WriteSource("user.script", std::string(kUser) + "int more()\n{\n  return 4\n}\n");
  {
    LogRecorder log;
    user->Load();
    EXPECT_TRUE(log.Contains("can't be written"));
  }
  const std::string voided(12, '\0');
  ASSERT_EQ(temp.Read("user.bin").substr(0, 12), voided);
  // A longer Helper moves Step: the user program is relinked.
  int stepRef = user->GetSymbols().GetExternRef(1).codeIndex;
  WriteSource("counter.script",
              "int count\nint Helper()\n{\n  return 1 + 2 + 3\n}\n"
              "int Step(int by)\n{\n  count += by\n  return count\n}\n");
  counter->Load();
  ASSERT_EQ(user->GetCode()[stepRef], AddressOf(*counter, "Step"));
  EXPECT_EQ(temp.Read("user.bin").substr(0, 12), voided);
  programs.erase(programs.begin() + 1);
  user.reset();
  LogRecorder log;
  user = Load("user.script");
  EXPECT_TRUE(log.Contains("Compiling '" + PathOf("user.script")));
}

// A code cache that is a link is replaced by a file of its own, as any save
// replaces a link, when the symbols change; what it linked to is left.
TEST_F(ScriptProgramLoadTest, ACodeCacheThatIsALinkIsReplacedWhenTheSymbolsChange) {
  LoadSource("a.script", "int g()\n{\n  return 1\n}\nint f()\n{\n  return 3\n}\n");
  programs.clear();
  const std::string cache = CachePath("a.script", "bin");
  ASSERT_EQ(rename(cache.c_str(), PathOf("elsewhere.bin").c_str()), 0);
  ASSERT_EQ(symlink(PathOf("elsewhere.bin").c_str(), cache.c_str()), 0);
  const std::string linked = temp.Read("elsewhere.bin");
  LoadSource("a.script", "int g()\n{\n  int a = 2\n  return a\n}\nint f()\n{\n  return 7\n}\n");
  programs.clear();
  struct stat st {};
  ASSERT_EQ(lstat(cache.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(temp.Read("elsewhere.bin"), linked);
  LogRecorder log;
  auto fromCaches = Load("a.script");
  EXPECT_FALSE(log.Contains("Compiling '"));
  EXPECT_EQ(Run(fromCaches, "f"), I(7));
}

// A code cache that already holds the compiled bytes but is older than its
// source, and that may be read but not dated again, would be passed over at
// every load: its writing is logged and reported failed. Needs root to act as
// another user, who may not date root's file.
TEST_F(ScriptProgramLoadTest, ACodeCacheThatCantBeDatedAfterItsSourceIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto program = LoadSource("a.script", "int f()\n{\n  return 9\n}\n");  // the source an hour back
  const std::string cache = CachePath("a.script", "bin");
  SetTimeBack(cache, std::chrono::hours(2));
  const auto staleTime = std::filesystem::last_write_time(cache);
  chmod(PathOf("").c_str(), 0755);
  chmod(cache.c_str(), 0644);
  LogRecorder log;
  const uid_t nobody = 65534;
  ASSERT_EQ(seteuid(nobody), 0);
  bool written = program->WriteCodeCache();
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_FALSE(written);
  EXPECT_TRUE(log.Contains("can't be dated after its source"));
  EXPECT_EQ(std::filesystem::last_write_time(cache), staleTime);
  // Its owner may date it: the same bytes, newer than the source now.
  EXPECT_TRUE(program->WriteCodeCache());
  EXPECT_GT(std::filesystem::last_write_time(cache), std::filesystem::last_write_time(PathOf("a.script")));
}

// Places that can't hold a written file refuse it with a reason; nothing is
// written beside them on disk.
TEST_F(ScriptProgramLoadTest, CachesAreNotWrittenIntoBuiltInFilesWebFilesOrArchives) {
  const std::pair<const char*, const char*> places[] = {
      {"res://a.bin", "built-in files are read-only"},
      {"http://example.com/a.bin", "web files are read-only"},
      {"data.zip/scripts/a.bin", "archive members are read-only"},
      {"data.vrk/a.bin", "archive members are read-only"},
  };
  for (auto [path, reason] : places) {
    SCOPED_TRACE(path);
    LogRecorder log;
    EXPECT_FALSE(SaveScriptFile(path, "bytes", true));
    EXPECT_TRUE(log.Contains(reason));
  }
  EXPECT_TRUE(std::filesystem::is_empty(PathOf("")));
  EXPECT_TRUE(SaveScriptFile("a.bin", "bytes", true));
  EXPECT_EQ(temp.Read("a.bin"), "bytes");
}

}  // namespace
