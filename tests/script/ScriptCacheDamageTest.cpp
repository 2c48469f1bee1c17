// Damaged caches: every case is logged as damaged and the source is compiled
// instead; nothing of a damaged cache is used. The code is damaged through
// its scrambled form, as a broken or hostile file would hold it.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "script/ProgramFixture.h"
#include "script/VmFixture.h"

namespace {

class ScriptCacheDamageTest : public ProgramTest {};

constexpr size_t kHeaderBytes = 12;

std::vector<int32> Descramble(const std::string& bytes) {
  std::vector<int32> words((bytes.size() - kHeaderBytes) / 4);
  uint8_t previous = 0, key = 0;
  for (size_t i = 0; i < words.size() * 4; ++i) {
    uint8_t plain = uint8_t(bytes[kHeaderBytes + i]) ^ previous ^ key;
    words[i / 4] = int32(uint32(words[i / 4]) | uint32(plain) << (8 * (i % 4)));
    previous = plain;
    key = uint8_t(key + 0xD3);
  }
  return words;
}

std::string Scramble(const std::string& header, const std::vector<int32>& words) {
  std::string bytes = header.substr(0, kHeaderBytes);
  uint8_t previous = 0, key = 0;
  for (int32 word : words)
    for (int b = 0; b < 4; ++b) {
      uint8_t plain = uint8_t(uint32(word) >> (8 * b));
      bytes += char(plain ^ previous ^ key);
      previous = plain;
      key = uint8_t(key + 0xD3);
    }
  return bytes;
}

uint32 GetU32(const std::string& bytes, size_t offset) {
  uint32 value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32(uint8_t(bytes[offset + size_t(i)])) << (8 * i);
  return value;
}

void PutU32(std::string& bytes, size_t offset, uint32 value) {
  for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// The word index of the first instruction with one of the opcodes.
int FindInstruction(const std::vector<int32>& code, std::initializer_list<int32> opcodes) {
  for (int pc = 0; pc < int(code.size());) {
    for (int32 opcode : opcodes)
      if (code[size_t(pc)] == opcode) return pc;
    int length = GetInstructionLength(code.data(), int(code.size()), pc);
    if (length == 0) break;
    pc += length;
  }
  return -1;
}

// The line table closes the symbol cache: its count, then that many entries.
size_t LineCountOffset(const std::string& bytes) {
  for (uint32 count = 1; 4 * (count + 1) <= bytes.size(); ++count)
    if (GetU32(bytes, bytes.size() - 4 * (count + 1)) == count) return bytes.size() - 4 * (count + 1);
  return 0;
}

// "n" is the first symbol: its record words start after the count, "n\0" and
// the empty value text.
constexpr size_t kFirstRecord = 4 + 2 + 1;
const char* kSource =
    "int n\nint f()\n{\n  string s = \"hello\"\n  int i = 0\n  while (i < 3)\n  {\n    i++\n  }\n"
    "  n = i\n  return n\n}\n";

using Mutation = std::function<void(std::string& bytes)>;
struct DamageCase {
  const char* name;
  const char* extension;
  Mutation damage;
  const char* reason;  // what the log names
};

// Changes the code words of a code cache.
Mutation OnCode(std::function<void(std::vector<int32>& code)> change) {
  return [change](std::string& bytes) {
    std::vector<int32> code = Descramble(bytes);
    change(code);
    bytes = Scramble(bytes, code);
  };
}

TEST_F(ScriptCacheDamageTest, EachDamageFallsBackToTheSource) {
  const DamageCase cases[] = {
      {"truncated header", "bin", [](std::string& bytes) { bytes.resize(10); }, "truncated header"},
      {"code cut inside a word", "bin", [](std::string& bytes) { bytes.resize(bytes.size() - 2); }, "truncated code"},
      {"bad opcode", "bin", OnCode([](std::vector<int32>& code) { code[0] = 999; }), "bad opcode 999 at word 0"},
      {"stray breakpoint", "bin", OnCode([](std::vector<int32>& code) { code[0] = CMD_BREAKPOINT; }), "bad opcode 33"},
      {"jump outside the code", "bin", OnCode([](std::vector<int32>& code) {
         code[size_t(FindInstruction(code, {CMD_JUMP, CMD_JUMPIF, CMD_JUMPIFNOT}) + 1)] = 100000;
       }),
       "leads outside the instructions"},
      {"jump into an operand", "bin", OnCode([](std::vector<int32>& code) {
         code[size_t(FindInstruction(code, {CMD_JUMP, CMD_JUMPIF, CMD_JUMPIFNOT}) + 1)] = -1;
       }),
       "leads outside the instructions"},
      {"unterminated string", "bin", OnCode([](std::vector<int32>& code) {
         code = {CMD_PUSH_CONST_STRING, 0x41414141};
       }),
       "unterminated string"},
      {"unknown global function", "bin", OnCode([](std::vector<int32>& code) {
         code = {CMD_GLOBAL_CALL, 9999, CMD_EXIT};
       }),
       "unknown global function"},
      {"unknown type function", "bin", OnCode([](std::vector<int32>& code) {
         code = {CMD_FUNCLIB_CALL, (1 << 16) | 0xFFF, CMD_EXIT};
       }),
       "unknown type function"},
      {"no closing exit", "bin", OnCode([](std::vector<int32>& code) { code.pop_back(); }),
       "does not end with CMD_EXIT"},
      {"truncated symbols", "sym", [](std::string& bytes) { bytes.resize(bytes.size() - 6); },
       "line count beyond the file"},
      {"huge symbol count", "sym", [](std::string& bytes) { PutU32(bytes, 0, 0x7FFFFFFF); },
       "symbol count beyond the file"},
      {"unterminated name", "sym",
       [](std::string& bytes) { bytes = std::string("\x01\0\0\0", 4) + std::string(60, 'n'); }, "unterminated name"},
      {"unknown type", "sym", [](std::string& bytes) { PutU32(bytes, kFirstRecord + 4, 9999); }, "unknown type 9999"},
      {"address beyond the variables", "sym", [](std::string& bytes) { PutU32(bytes, kFirstRecord + 7 * 4, 1000); },
       "beyond the variables"},
      {"scope beyond the code", "sym", [](std::string& bytes) { PutU32(bytes, kFirstRecord + 9 * 4, 100000); },
       "outside the code"},
      {"descending line table", "sym", [](std::string& bytes) { PutU32(bytes, bytes.size() - 4, 0); },
       "line table not ascending"},
      {"line beyond the code", "sym", [](std::string& bytes) { PutU32(bytes, bytes.size() - 4, 100000); },
       "line table not ascending"},
      {"huge line count", "sym", [](std::string& bytes) { PutU32(bytes, LineCountOffset(bytes), 0x40000000); },
       "line count beyond the file"},
  };
  LoadSource("a.script", kSource);
  programs.clear();
  const std::string good[2] = {temp.Read("a.bin"), temp.Read("a.sym")};
  for (const DamageCase& damage : cases) {
    SCOPED_TRACE(damage.name);
    bool code = std::string(damage.extension) == "bin";
    std::string bytes = good[code ? 0 : 1];
    damage.damage(bytes);
    temp.Write("a.bin", code ? bytes : good[0]);
    temp.Write("a.sym", code ? good[1] : bytes);
    LogRecorder log;
    auto program = Load("a.script");
    EXPECT_TRUE(log.Contains("Script cache of '" + PathOf("a.script") + "' is damaged: "));
    EXPECT_TRUE(log.Contains(damage.reason));
    EXPECT_TRUE(log.Contains("Compiling '"));
    EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
    EXPECT_EQ(Run(program, "f"), IntToWord(3));
    programs.clear();
  }
  // The good caches still load as they are.
  temp.Write("a.bin", good[0]);
  temp.Write("a.sym", good[1]);
  LogRecorder log;
  Load("a.script");
  EXPECT_FALSE(log.Contains("damaged"));
  EXPECT_FALSE(log.Contains("Compiling"));
}

TEST_F(ScriptCacheDamageTest, DamagedCachesWithoutASourceLeaveAProgramWithoutCode) {
  LoadSource("a.script", kSource);
  programs.clear();
  std::filesystem::remove(PathOf("a.script"));
  temp.Write("a.sym", "\x01");
  LogRecorder log;
  auto program = Load("a.script");
  EXPECT_TRUE(log.Contains("is damaged"));
  EXPECT_TRUE(log.Contains("Missing resource"));
  EXPECT_FALSE(program->HasCode());
  EXPECT_EQ(program->GetSymbols().GetSymbolCount(), 0);
}

// An external reference must name an operand the linker may write: one on
// the opcode word would turn the code into something else.
TEST_F(ScriptCacheDamageTest, AnExternalReferenceOffItsOperandIsDamage) {
  LoadSource("counter.script", "int count\nint Step()\n{\n  count++\n  return count\n}\n");
  LoadSource("user.script", "include counter\nScript other\nint main()\n{\n  return other.Step() + other.count\n}\n");
  programs.pop_back();
  std::string bytes = temp.Read("user.sym");
  const std::string references = std::string("\x02\0\0\0Step\0", 9);
  size_t at = bytes.find(references);
  ASSERT_NE(at, std::string::npos);
  size_t word = at + references.size();
  PutU32(bytes, word, GetU32(bytes, word) - 1);  // the opcode of the call
  temp.Write("user.sym", bytes);
  LogRecorder log;
  auto user = Load("user.script");
  EXPECT_TRUE(log.Contains("external reference 'Step' outside the code"));
  EXPECT_EQ(user->GetStatus(), PROGRAM_LINKED);
  EXPECT_EQ(user->GetCode()[user->GetSymbols().GetExternRef(0).codeIndex - 1], CMD_EXTERNAL_CALL);
}

// Random bytes changed in either cache: whatever the files hold, the load
// either takes them (they passed every check, so the code runs within the
// interpreter's checks) or reports them damaged and compiles the source.
TEST_F(ScriptCacheDamageTest, RandomlyChangedCachesNeverBreakTheLoad) {
  AnswerAllBoxes boxes;
  LoadSource("a.script", kSource);
  programs.clear();
  const std::string good[2] = {temp.Read("a.bin"), temp.Read("a.sym")};
  std::mt19937 random(45);
  int damaged = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    int file = round % 2;
    std::string bytes = good[file];
    int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) {
      size_t at = random() % bytes.size();
      bytes[at] = random() % 3 == 0 ? char(0) : char(random());
    }
    temp.Write("a.bin", file == 0 ? bytes : good[0]);
    temp.Write("a.sym", file == 1 ? bytes : good[1]);
    LogRecorder log;
    auto program = Load("a.script");
    if (log.Contains("damaged")) {
      EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
      ++damaged;
    }
    ASSERT_TRUE(program->HasCode());
    int f = AddressOf(*program, "f");
    if (f >= 0) Run(program, "f");
    programs.clear();
  }
  // Both ways were taken: some changes pass the checks (an operand, a name).
  EXPECT_GT(damaged, 0);
  EXPECT_LT(damaged, 120);
}

// A compilation writes its caches over the old ones in place: the code cache
// is voided (its header zeroed) before the symbol cache changes, and gets its
// header back last, after its code and its new length. Every state a crash
// can leave on the way, with the old caches longer than the new, is passed
// over: the source is compiled, and the program and the caches it writes
// are the new ones.
TEST_F(ScriptCacheDamageTest, CachesLeftHalfWrittenAreNeverRead) {
  const char* oldSource =
      "int n\nint m\nint g(int a)\n{\n  int b = a * 2\n  while (b > 10)\n  {\n    b = b / 2\n  }\n  return b\n}\n"
      "int f()\n{\n  m = g(40)\n  return m\n}\n";
  const char* newSource = "int n\nint f()\n{\n  return 7\n}\n";
  LoadSource("a.script", oldSource);
  programs.clear();
  const std::string oldBin = temp.Read("a.bin"), oldSym = temp.Read("a.sym");
  std::vector<int32> newCode = Code(*LoadSource("a.script", newSource));
  programs.clear();
  const std::string newBin = temp.Read("a.bin"), newSym = temp.Read("a.sym");
  ASSERT_GT(oldBin.size(), newBin.size());
  ASSERT_GT(oldSym.size(), newSym.size());
  const std::string seal(kHeaderBytes, '\0');
  const std::string voidedOld = seal + oldBin.substr(kHeaderBytes);
  // The first `count` bytes of `bytes` written over `under`, which keeps its length when longer.
  auto over = [](const std::string& bytes, size_t count, const std::string& under) {
    return bytes.substr(0, count) + (under.size() > count ? under.substr(count) : "");
  };
  const struct Case {
    const char* name;
    std::string bin, sym;
  } cases[] = {
      {"code cache voided", voidedOld, oldSym},
      {"symbols begun", voidedOld, over(newSym, 4, oldSym)},
      {"symbols half written", voidedOld, over(newSym, newSym.size() / 2, oldSym)},
      {"symbols written, not cut", voidedOld, over(newSym, newSym.size(), oldSym)},
      {"symbols cut", voidedOld, newSym},
      {"code begun", seal + over(newBin, 16, oldBin).substr(kHeaderBytes), newSym},
      {"code half written", seal + over(newBin, newBin.size() / 2, oldBin).substr(kHeaderBytes), newSym},
      {"code written, not cut", seal + over(newBin, newBin.size(), oldBin).substr(kHeaderBytes), newSym},
      {"code cut, header not back", seal + newBin.substr(kHeaderBytes), newSym},
      {"symbols whole over the old code", voidedOld, newSym},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    temp.Write("a.bin", c.bin);
    temp.Write("a.sym", c.sym);
    LogRecorder log;
    auto program = Load("a.script");
    EXPECT_TRUE(log.Contains("Compiling '"));
    EXPECT_EQ(program->GetStatus(), PROGRAM_LINKED);
    EXPECT_EQ(Code(*program), newCode);
    EXPECT_EQ(Run(program, "f"), IntToWord(7));
    programs.clear();
    EXPECT_TRUE(temp.Read("a.bin") == newBin);
    EXPECT_TRUE(temp.Read("a.sym") == newSym);
  }
}

}  // namespace
