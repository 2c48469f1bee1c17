#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "collision/narrowphase/ContactGeom.h"

// A record is stored only when all seven of its values are finite: each
// value in turn is made infinite or NaN, and extreme finite values (the
// largest float, a denormal, minus zero) must still be taken.
TEST(ContactBufferTest, StoresOnlyRecordsWhoseSevenValuesAreFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    bool stored;
  };
  const Case cases[] = {{inf, false}, {-inf, false}, {nan, false},     {FLT_MAX, true},
                        {-FLT_MAX, true}, {FLT_TRUE_MIN, true}, {-0.0f, true}};
  for (const Case& c : cases)
    for (int slot = 0; slot < 7; ++slot) {
      float values[7] = {1, -2, 3, 0, 1, 0, 0.5f};
      values[slot] = c.value;
      ContactGeom records[2];
      ContactBuffer out(records);
      ContactGeom* record = out.Add({values[0], values[1], values[2]}, {values[3], values[4], values[5]}, values[6]);
      EXPECT_EQ(record != nullptr, c.stored) << "value " << c.value << " in slot " << slot;
      EXPECT_EQ(out.Count(), c.stored ? 1 : 0);
      if (c.stored) {
        EXPECT_EQ(record, &records[0]);
      }
    }
}

TEST(ContactBufferTest, ARecordBeyondTheCapacityIsDroppedAndTheEarlierOnesStay) {
  ContactGeom records[2];
  ContactBuffer out(records);
  EXPECT_NE(out.Add({1, 0, 0}, {0, 1, 0}, 0.1f), nullptr);
  EXPECT_NE(out.Add({2, 0, 0}, {0, 1, 0}, 0.2f), nullptr);
  EXPECT_EQ(out.Add({3, 0, 0}, {0, 1, 0}, 0.3f), nullptr);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(out[1].position.x, 2.0f);
  EXPECT_EQ(out[1].depth, 0.2f);
  ContactBuffer none(nullptr, 4);
  EXPECT_EQ(none.Add({1, 0, 0}, {0, 1, 0}, 0.1f), nullptr);
  EXPECT_EQ(none.Count(), 0);
}
