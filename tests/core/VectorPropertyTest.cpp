#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/PropertyHolder.h"
#include "core/PropertyFactory.h"
#include "core/VectorProperty.h"
#include "core/math/Quaternion.h"

namespace {

using VectorPropertyText = PropertyHolderFixture;

struct Words4 {
  Word w[4];
};

Words4 Floats(float a, float b, float c = 0.0f, float d = 0.0f) {
  return {{FloatToWord(a), FloatToWord(b), FloatToWord(c), FloatToWord(d)}};
}

TEST_F(VectorPropertyText, ObjectValuesBothWays) {
  struct Case {
    int type;
    const char* text;
    const char* printed;  // after the text was set on a value of all 9
    bool written;
  };
  const Case cases[] = {
      {PT_VECTOR2I, "3,-4", "3,-4", true},
      {PT_VECTOR2I, " 1 , 2 ", "1,2", true},  // blanks around numbers are fine
      {PT_VECTOR2I, "7,8,9", "7,8", true},
      {PT_VECTOR2I, "5", "9,9", false},  // too few items
      {PT_VECTOR2F, "0.5,2", "0.500000,2.000000", true},
      {PT_VECTOR3F, "1,2,3", "1.000000,2.000000,3.000000", true},
      {PT_VECTOR3F, "1,2", "9.000000,9.000000,9.000000", false},
      {PT_VECTOR3F, "1,2,3,4", "1.000000,2.000000,3.000000", true},
      {PT_VECTOR3F, "1,,x", "1.000000,0.000000,0.000000", true},  // empty and junk items read as 0
      {PT_VECTOR3F, "", "9.000000,9.000000,9.000000", false},
      {PT_VECTOR3F, nullptr, "9.000000,9.000000,9.000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    std::unique_ptr<Property> property(CreateProperty(c.type));
    ASSERT_TRUE(property);
    bool floats = c.type != PT_VECTOR2I;
    holder.Put(*property, floats ? Floats(9, 9, 9) : Words4{{9, 9, 9, 0}});
    holder.writes = 0;
    EXPECT_EQ(property->SetFromText(&holder, c.text), property->GetValueSize());
    EXPECT_EQ(holder.writes, c.written ? 1 : 0);
    EXPECT_EQ(holder.AsText(*property), c.printed);

    Words4 raw = floats ? Floats(9, 9, 9) : Words4{{9, 9, 9, 0}};
    property->TextToValue(c.text, raw.w);
    std::string text;
    property->ValueToText(raw.w, text);
    EXPECT_EQ(text, c.printed);
  }
}

TEST_F(VectorPropertyText, ComparesComponentsOfTheirElementType) {
  Vector3fProperty position;
  Words4 a = Floats(1, 0, 2), b = Floats(1, -0.0f, 2), c = Floats(1, 0, 3);
  EXPECT_FALSE(position.ValuesDiffer(a.w, b.w));
  EXPECT_TRUE(position.ValuesDiffer(a.w, c.w));
  position.SetDefaultValue(a.w);
  holder.Put(position, b);
  EXPECT_TRUE(position.IsAtDefault(&holder));
  holder.Put(position, c);
  EXPECT_FALSE(position.IsAtDefault(&holder));

  Vector2iProperty cells;
  Words4 p{{1, 2}}, q{{1, 3}};
  EXPECT_TRUE(cells.ValuesDiffer(p.w, q.w));
  EXPECT_FALSE(cells.ValuesDiffer(p.w, p.w));
}

TEST_F(VectorPropertyText, QuaternionReadsFourItemsAsTheyStand) {
  QuaternionProperty rotation;
  struct Case {
    const char* text;
    quaternion stored;
  };
  const Case cases[] = {
      {"0,0,0,1", {0, 0, 0, 1}},
      {"0,0,0,2", {0, 0, 0, 2}},  // not normalised
      {"1,2,3,4,5", {1, 2, 3, 4}},
      {"0.5, -0.5, 0.5, -0.5", {0.5f, -0.5f, 0.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rotation.SetFromText(&holder, c.text);
    EXPECT_EQ(holder.Get<quaternion>(rotation), c.stored);
  }
  // Too few items leave the value alone.
  holder.writes = 0;
  rotation.SetFromText(&holder, "1,2");
  EXPECT_EQ(holder.writes, 0);
  quaternion raw(9, 9, 9, 9);
  rotation.TextToValue("1,2", &raw);
  EXPECT_EQ(raw, quaternion(9, 9, 9, 9));
}

TEST_F(VectorPropertyText, QuaternionPrintsSnappedEulerDegrees) {
  QuaternionProperty rotation;
  struct Case {
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"0,0,0", "0.000000,0.000000,0.000000"},
      {"0,90,0", "0.000000,90.000000,0.000000"},
      {"30,45,60", "30.000000,45.000000,60.000000"},
      {"-20,10,170", "-20.000000,10.000000,170.000000"},
      {"10.5,0,0", "10.500000,0.000000,0.000000"},
      {"0,0,0.00005", "0.000000,0.000000,0.000000"},  // within 0.0001 of a whole degree
      {"0,0,0.0002", "0.000000,0.000000,0.000200"},
      {"0,0,0,1", "0.000000,0.000000,0.000000"},
      {"0,0.7071068,0,0.7071068", "0.000000,90.000000,0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rotation.SetFromText(&holder, c.text), 4 * int(sizeof(Word)));
    EXPECT_EQ(holder.AsText(rotation), c.printed);
  }
  // Three items are degrees turned into a quaternion.
  rotation.SetFromText(&holder, "0,90,0");
  quaternion q = holder.Get<quaternion>(rotation);
  EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
}

// The text of any orientation reads back to an orientation with that same
// text, so a loaded scene saves without drifting.
TEST_F(VectorPropertyText, QuaternionTextReadsBackToTheSameText) {
  QuaternionProperty rotation;
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
  };
  for (int i = 0; i < 500; ++i) {
    quaternion q(next(), next(), next(), next());
    q.Normalize();
    holder.Put(rotation, q);
    std::string text = holder.AsText(rotation);
    rotation.SetFromText(&holder, text.c_str());
    EXPECT_EQ(holder.AsText(rotation), text) << i;
  }
}

TEST_F(VectorPropertyText, QuaternionRawTextKeepsAllFourComponents) {
  QuaternionProperty rotation;
  quaternion q(0.1f, -0.2f, 0.3f, 0.9f);
  Word raw[4];
  WordCodec<quaternion>::Write(raw, q);
  std::string text;
  rotation.ValueToText(raw, text);
  EXPECT_EQ(text, "0.100000,-0.200000,0.300000,0.900000");
  Word back[4] = {};
  rotation.TextToValue(text.c_str(), back);
  EXPECT_EQ(WordCodec<quaternion>::Read(back), q);
}

TEST_F(VectorPropertyText, QuaternionDefaultTestComparesXYZOnly) {
  QuaternionProperty rotation;
  Word identity[4];
  WordCodec<quaternion>::Write(identity, quaternion());
  rotation.SetDefaultValue(identity);
  holder.Put(rotation, quaternion(0, 0, 0, -1));
  EXPECT_TRUE(rotation.IsAtDefault(&holder));
  holder.Put(rotation, quaternion(0.1f, 0, 0, 1));
  EXPECT_FALSE(rotation.IsAtDefault(&holder));
  // Comparing two values looks at all four.
  Word flipped[4];
  WordCodec<quaternion>::Write(flipped, quaternion(0, 0, 0, -1));
  EXPECT_TRUE(rotation.ValuesDiffer(identity, flipped));
}

}  // namespace
