// The line delta the undo stack keeps its snapshots in: every kind of change
// made and applied both ways, a small change of a large text held small, and a
// source that does not fit refused.
#include <gtest/gtest.h>

#include <string>

#include "app/TextDelta.h"

namespace {

// A scene-like text: object blocks with a unique header and repeated lines.
std::string Blocks(int count, int changed = -1, const char* value = "1") {
  std::string text = "version = 3\n";
  for (int i = 0; i < count; ++i) {
    text += "obj" + std::to_string(i) + " {\n\tclass = Thing\n\tcount = ";
    text += i == changed ? value : "1";
    text += "\n\tlabel = \"same\"\n}\n";
  }
  return text;
}

TEST(TextDelta, MakesTheTargetAndHandsBackTheWayToTheSource) {
  const std::string blocks = Blocks(40);
  std::string moved = blocks;
  {
    // The block of obj5 moved behind obj30.
    size_t from = moved.find("obj5 {"), to = moved.find("obj6 {");
    std::string block = moved.substr(from, to - from);
    moved.erase(from, to - from);
    moved.insert(moved.find("obj31 {"), block);
  }
  struct Case {
    const char* what;
    std::string source, target;
  };
  const Case cases[] = {
      {"equal", blocks, blocks},
      {"both empty", "", ""},
      {"from empty", "", blocks},
      {"to empty", blocks, ""},
      {"one value", blocks, Blocks(40, 7, "12")},
      {"a block added at the end", Blocks(39), blocks},
      {"a block taken out of the middle", blocks, Blocks(39)},
      {"two distant values", Blocks(40, 3, "5"), Blocks(40, 35, "6")},
      {"a block moved", blocks, moved},
      {"no final line end", "a\nb\nc", "a\nB\nc"},
      {"only repeated lines", "x\nx\nx\nx\n", "x\nx\ny\nx\nx\n"},
      {"every line differs", "a\nb\nc\n", "d\ne\nf\ng\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextDelta delta = TextDelta::Make(c.source, c.target);
    std::string target, source;
    TextDelta back;
    ASSERT_TRUE(delta.Apply(c.source, target, &back));
    EXPECT_EQ(target, c.target);
    ASSERT_TRUE(back.Apply(target, source));
    EXPECT_EQ(source, c.source);
  }
}

TEST(TextDelta, ASmallChangeOfALargeTextHoldsAboutItsChangedLines) {
  const std::string source = Blocks(2000);
  for (int changed : {0, 1000, 1999}) {
    SCOPED_TRACE(changed);
    const std::string target = Blocks(2000, changed, "123456");
    TextDelta delta = TextDelta::Make(source, target);
    EXPECT_LT(delta.GetHeldBytes(), 200u) << "of a " << source.size() << "-byte text";
    TextDelta back;
    std::string built;
    ASSERT_TRUE(delta.Apply(source, built, &back));
    EXPECT_LT(back.GetHeldBytes(), 200u);
  }
  // Changes in two far-apart blocks stay two short runs, not the span between.
  TextDelta two = TextDelta::Make(Blocks(2000, 10, "77"), Blocks(2000, 1990, "88"));
  EXPECT_LT(two.GetHeldBytes(), 300u);
}

TEST(TextDelta, ASourceThatDoesNotFitIsRefused) {
  TextDelta delta = TextDelta::Make("a\nb\n", "a\nc\n");
  std::string target = "untouched";
  TextDelta back = TextDelta::Make("x", "y");
  EXPECT_FALSE(delta.Apply("a\nbb\n", target, &back));
  EXPECT_EQ(target, "untouched");
  EXPECT_EQ(back.GetSourceSize(), 1u);
}

}  // namespace
