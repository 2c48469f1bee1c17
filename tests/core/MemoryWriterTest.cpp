#include <gtest/gtest.h>

#include <string>

#include "core/MemoryWriter.h"

namespace {
std::string Contents(const MemoryWriter& writer) {
  return std::string(writer.GetData(), size_t(writer.GetPosition()));
}
}  // namespace

TEST(MemoryWriter, CapacityRule) {
  // The steps run in order on one writer of capacity 8.
  struct Step {
    const char* what;
    int (*run)(MemoryWriter&);
    int result;
    int position;
    bool cut;
  };
  const Step steps[] = {
      {"printf of 5", [](MemoryWriter& w) { return w.Printf("%s", "abcde"); }, 5, 5, false},
      {"printf of 5 more is refused whole", [](MemoryWriter& w) { return w.Printf("%s", "fghij"); }, 0, 5, true},
      {"putchar stores at 5", [](MemoryWriter& w) { return w.PutChar('Z'); }, 'Z', 6, true},
      {"printf of exactly the rest", [](MemoryWriter& w) { return w.Printf("%d", 12); }, 2, 8, true},
      {"putchar when full", [](MemoryWriter& w) { return w.PutChar('!'); }, -1, 8, true},
      {"printf of nothing when full", [](MemoryWriter& w) { return w.Printf("%s", ""); }, 0, 8, true},
  };
  MemoryWriter writer(8);
  for (const Step& step : steps) {
    EXPECT_EQ(step.run(writer), step.result) << step.what;
    EXPECT_EQ(writer.GetPosition(), step.position) << step.what;
    EXPECT_EQ(writer.WasCut(), step.cut) << step.what;
  }
  EXPECT_EQ(Contents(writer), "abcdeZ12");
  EXPECT_TRUE(writer.HasFailed());
}

TEST(MemoryWriter, BlockWritesCopyWhatFitsAndMarkTheCut) {
  MemoryWriter writer(6);
  EXPECT_EQ(writer.WriteString("abcd"), 4);
  EXPECT_FALSE(writer.WasCut());
  EXPECT_EQ(writer.Write("efgh", 4), 2);
  EXPECT_TRUE(writer.WasCut());
  EXPECT_EQ(Contents(writer), "abcdef");
  EXPECT_EQ(writer.Write("x", 1), 0);
}

TEST(MemoryWriter, OutputThatFitsIsNotMarkedCut) {
  MemoryWriter writer(16);
  writer.Printf("%s=%d;", "a", 1);
  writer.PutChar('b');
  writer.WriteString("cdef");
  EXPECT_EQ(Contents(writer), "a=1;bcdef");
  EXPECT_FALSE(writer.WasCut());
  EXPECT_TRUE(writer.Flush());
}
