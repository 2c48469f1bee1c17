#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/LogRecorder.h"
#include "core/StringPool.h"

namespace {
class StringPool : public testing::Test {
 protected:
  void SetUp() override { ResetStringPool(); }
  void TearDown() override { ResetStringPool(); }
};
}  // namespace

TEST_F(StringPool, CommitMovesPastTheTextAndWrapsBeyondTheLimit) {
  EXPECT_EQ(StringPoolBytesLeft(), 65536);
  char* start = StringPoolWritePointer();
  std::strcpy(start, "hello");
  EXPECT_EQ(StringPoolCommit(), start);
  EXPECT_EQ(StringPoolBytesLeft(), 65536 - 6);

  // Fill up to exactly the wrap limit: the pointer stays there.
  std::string filler(64512 - 6 - 1, 'f');
  StringPoolStore(filler.c_str());
  EXPECT_EQ(StringPoolBytesLeft(), 1024);
  // One more text passes the limit, and the next is written at the start.
  const char* last = StringPoolStore("x");
  EXPECT_EQ(last, start + 64512);
  EXPECT_EQ(StringPoolWritePointer(), start);
  EXPECT_STREQ(StringPoolStore("again"), "again");
  EXPECT_EQ(StringPoolWritePointer(), start + 6);
}

TEST_F(StringPool, StoreStartsOverWhenTheTextDoesNotFitBeforeTheEnd) {
  char* start = StringPoolWritePointer();
  StringPoolStore(std::string(64000, 'a').c_str());
  std::string big(2000, 'b');
  const char* stored = StringPoolStore(big.c_str());
  EXPECT_EQ(stored, start);
  EXPECT_EQ(std::string(stored), big);
}

TEST_F(StringPool, UnterminatedTextIsCutAtTheEnd) {
  LogRecorder log;
  StringPoolStore(std::string(64000, 'a').c_str());
  int left = StringPoolBytesLeft();
  char* text = StringPoolWritePointer();
  std::memset(text, 'z', size_t(left));
  EXPECT_EQ(std::strlen(StringPoolCommit()), size_t(left - 1));
  EXPECT_TRUE(log.Contains("cut"));
  EXPECT_EQ(StringPoolBytesLeft(), 65536);
}

TEST_F(StringPool, JoinedTextsAreStoredAsTheirJoinWouldBe) {
  char* start = StringPoolWritePointer();
  const char* first = StringPoolStore("head");
  const char* joined = StringPoolStoreJoined(first, 4, "-tail", 5);
  EXPECT_STREQ(joined, "head-tail");
  EXPECT_EQ(joined, start + 5);
  EXPECT_EQ(StringPoolWritePointer(), start + 15);

  // Not fitting before the end: written from the start, as a stored text is.
  StringPoolStore(std::string(65000, 'a').c_str());
  std::string big(400, 'b');
  joined = StringPoolStoreJoined(big.c_str(), big.size(), "!", 1);
  EXPECT_EQ(joined, start);
  EXPECT_EQ(std::string(joined), big + "!");

  // A part lying where the join is written (an old text after the pool
  // started over) is read before it is overwritten.
  const char* old = start + 401 + 50;  // inside the 'a' text stored before
  joined = StringPoolStoreJoined("xyz", 3, old, 100);
  EXPECT_EQ(std::string(joined), "xyz" + std::string(100, 'a'));
}
