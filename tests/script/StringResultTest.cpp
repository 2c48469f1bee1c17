// String results and the script string pool: a result is composed before it
// is stored, so operands in the part of the ring it overwrites are read
// whole, and a result longer than the pool is cut with a log line.
#include <gtest/gtest.h>

#include <string>

#include "common/LogRecorder.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "script/ScriptFixture.h"
#include "script/ScriptType.h"

namespace {

class StringResultTest : public ValueTypesTest {
 protected:
  // Runs string "+" (index 0) on two string words and returns the result's text.
  static std::string Concatenate(const char* a, const char* b) {
    ScriptDataStack stack(4);
    stack.Push(TextToWord(a));
    stack.Push(TextToWord(b));
    EXPECT_EQ(CallTypeFunction(VT_STRING, 0, stack), TYPE_CALL_DONE);
    EXPECT_EQ(stack.GetSize(), 1);
    const char* result = WordToText(stack.GetBase()[0]);
    EXPECT_GE(result, StringPoolWritePointer() - 65536);
    return result;
  }
};

TEST_F(StringResultTest, OperandsAtTheRingsStartAndEndWhileTheResultWraps) {
  ResetStringPool();
  std::string first(600, 'a');
  std::string second(600, 'b');
  const char* a = StringPoolStore(first.c_str());  // at the ring's start
  StringPoolStore(std::string(63199, '.').c_str());
  const char* b = StringPoolStore(second.c_str());  // at its end
  ASSERT_LT(StringPoolBytesLeft(), 1201);           // the result cannot follow b
  ASSERT_EQ(std::string(a), first);

  std::string result = Concatenate(a, b);
  EXPECT_EQ(result, first + second);
  // The result went to the ring's start, over a.
  EXPECT_EQ(std::string(a), first + second);

  // The other order, with the write position back at the start: operands
  // stored just before the wrap and read after it.
  ResetStringPool();
  StringPoolStore(std::string(64200, '.').c_str());
  const char* c = StringPoolStore(std::string(400, 'c').c_str());  // commits past the wrap limit
  ASSERT_EQ(StringPoolWritePointer(), c - 64201);
  EXPECT_EQ(Concatenate(c, c), std::string(800, 'c'));
}

TEST_F(StringResultTest, AResultLongerThanThePoolIsCutAndLogged) {
  std::string first(40000, 'x');
  std::string second(30000, 'y');
  LogRecorder log;
  std::string result = Concatenate(first.c_str(), second.c_str());
  EXPECT_EQ(result.size(), 65535u);
  EXPECT_EQ(result, first + std::string(25535, 'y'));
  EXPECT_TRUE(log.Contains("cut"));
}

TEST_F(StringResultTest, EveryStringOperatorStoresItsResultInThePool) {
  ResetStringPool();
  const char* before = StringPoolWritePointer();
  std::string result = Concatenate("ab", "cd");
  EXPECT_EQ(result, "abcd");
  EXPECT_EQ(StringPoolWritePointer(), before + 5);
}

}  // namespace
