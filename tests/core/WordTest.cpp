// Values in 64-bit words: a script int keeps its 32-bit meaning (stored sign-
// extended, read back from the low half), a float travels bit-exact in the low
// half, a text as its whole pointer, an object as its id, and a multi-word
// value one word per component.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "common/GlobalStateFixture.h"
#include "core/Entity.h"
#include "core/ObjectId.h"
#include "core/NativeBinding.h"

namespace {

TEST(WordTest, IntsAreStoredSignExtendedAndReadFromTheLowHalf) {
  struct Case {
    int32 value;
    Word word;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {-1, 0xFFFFFFFFFFFFFFFFull},
      {INT_MAX, 0x000000007FFFFFFFull},
      {INT_MIN, 0xFFFFFFFF80000000ull},
      {-123456789, Word(int64(-123456789))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Word word = 0x5555555555555555ull;
    WordCodec<int>::Write(&word, c.value);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(IntToWord(c.value), c.word);
    EXPECT_EQ(WordCodec<int>::Read(&word), c.value);
    EXPECT_EQ(WordToInt(word), c.value);
  }
  // Arithmetic on the low half wraps as 32-bit ints do, and a word whose upper
  // half is not the sign extension still reads its low half.
  EXPECT_EQ(IntToWord(int32(uint32(INT_MAX) + 1u)), IntToWord(INT_MIN));
  EXPECT_EQ(WordToInt(0x1234567800000005ull), 5);
  EXPECT_EQ(WordCodec<uint32>::Read((const Word[]){0xFFFFFFFFull}), 0xFFFFFFFFu);
  Word unsignedWord = 0;
  WordCodec<uint32>::Write(&unsignedWord, 0xFFFFFFFFu);
  EXPECT_EQ(unsignedWord, 0xFFFFFFFFull) << "unsigned values are not sign-extended";
}

TEST(WordTest, FloatsTravelBitExactInTheLowHalf) {
  const uint32 patterns[] = {
      0x00000000u,  // 0
      0x80000000u,  // -0
      0x3F800000u,  // 1
      0x7F800000u,  // infinity
      0xFF800000u,  // -infinity
      0x7FC00000u,  // quiet NaN
      0x7FC12345u,  // quiet NaN with a payload
      0xFFC00001u,  // negative NaN with a payload
      0x7F800001u,  // signalling NaN
      0x00000001u,  // smallest denormal
  };
  for (uint32 bits : patterns) {
    SCOPED_TRACE(bits);
    float value;
    std::memcpy(&value, &bits, 4);
    Word word = ~Word(0);
    WordCodec<float>::Write(&word, value);
    EXPECT_EQ(word, Word(bits)) << "upper half is zero";
    float back = WordCodec<float>::Read(&word);
    uint32 backBits;
    std::memcpy(&backBits, &back, 4);
    EXPECT_EQ(backBits, bits);
  }
}

TEST(WordTest, MultiWordValuesTakeOneWordPerComponent) {
  Word words[4] = {};
  WordCodec<float3>::Write(words, float3(1.5f, -0.0f, 3.0f));
  EXPECT_EQ(words[0], FloatToWord(1.5f));
  EXPECT_EQ(words[1], Word(0x80000000u));
  EXPECT_EQ(words[2], FloatToWord(3.0f));
  EXPECT_EQ(WordCodec<float3>::Read(words), float3(1.5f, -0.0f, 3.0f));

  WordCodec<int3>::Write(words, int3(-1, INT_MIN, 7));
  EXPECT_EQ(words[0], ~Word(0));
  EXPECT_EQ(words[1], IntToWord(INT_MIN));
  EXPECT_EQ(words[2], Word(7));
  int3 back = WordCodec<int3>::Read(words);
  EXPECT_EQ(back.x, -1);
  EXPECT_EQ(back.y, INT_MIN);
  EXPECT_EQ(back.z, 7);

  WordCodec<quaternion>::Write(words, quaternion(0.1f, 0.2f, 0.3f, -0.9f));
  EXPECT_EQ(words[3], FloatToWord(-0.9f));
  EXPECT_EQ(WordCodec<quaternion>::Read(words), quaternion(0.1f, 0.2f, 0.3f, -0.9f));
  EXPECT_EQ(WordsOf<quaternion>(), 4);
  EXPECT_EQ(WordsOf<float2>(), 2);
}

class WordObjectTest : public GlobalStateTest {};

TEST_F(WordObjectTest, TextsTravelAsWholePointersAndObjectsAsIds) {
  const char* text = "a text";
  Word word = 0;
  WordCodec<const char*>::Write(&word, text);
  EXPECT_EQ(word, Word(reinterpret_cast<uintptr_t>(text)));
  EXPECT_EQ(WordCodec<const char*>::Read(&word), text);

  RegisterEntityClass();
  Entity object;
  object.SetId(MakeObjectId(0, 42));
  ASSERT_EQ(object.GetId(), MakeObjectId(0, 42));
  WordCodec<Entity*>::Write(&word, &object);
  EXPECT_EQ(word, Word(object.GetId()));
  EXPECT_EQ(WordCodec<Entity*>::Read(&word), &object);
  WordCodec<Entity*>::Write(&word, nullptr);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(WordCodec<Entity*>::Read(&word), nullptr);
}

}  // namespace
