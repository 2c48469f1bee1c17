/*
 * Tests two property kinds against the holder of a PropertyHolderFixture. String64Property keeps
 * its text in a fixed 64-byte value, and ResourceProperty keeps a pointer to the caller's own
 * text. Chars64 has the size of that 64-byte value, so a test can pre-fill it and compare every
 * byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/PropertyHolder.h"
#include "core/ResourceProperty.h"
#include "core/String64Property.h"

namespace {

using TextPropertyKinds = PropertyHolderFixture;

struct Chars64 {
  char c[64];
};

TEST_F(TextPropertyKinds, String64HoldsAtMost63Characters) {
  String64Property label;
  const std::string longText(80, 'x');
  struct Case {
    const char* text;
    std::string stored;
  };
  // The 80-character text is cut to 63, which leaves the 64th byte for the terminator.
  const Case cases[] = {{"abc", "abc"}, {"", ""}, {nullptr, ""}, {longText.c_str(), longText.substr(0, 63)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Chars64 junk;
    // Filling the value with '?' first makes any byte the setter leaves untouched show up.
    // SetFromText reports 64, the whole value size, even for an empty or null text.
    memset(junk.c, '?', sizeof(junk.c));
    holder.Put(label, junk);
    EXPECT_EQ(label.SetFromText(&holder, c.text), 64);
    // The setter is handed a whole 64-byte value: the bytes after the text are zero.
    Chars64 stored = holder.Get<Chars64>(label);
    EXPECT_EQ(std::string(stored.c), c.stored);
    for (size_t i = c.stored.size(); i < 64; i++) EXPECT_EQ(stored.c[i], 0);
    EXPECT_EQ(holder.AsText(label), c.stored);

    Chars64 raw;
    label.TextToValue(c.text, raw.c);
    std::string text;
    label.ValueToText(raw.c, text);
    EXPECT_EQ(text, c.stored);
  }
}

TEST_F(TextPropertyKinds, String64ComparesInTextOrder) {
  String64Property label;
  Chars64 a{"apple"}, b{"banana"}, a2{"apple"};
  a2.c[10] = 'z';  // behind the terminator: not part of the text
  EXPECT_EQ(label.ValuesDiffer(&a, &b), -1);
  EXPECT_EQ(label.ValuesDiffer(&b, &a), 1);
  EXPECT_EQ(label.ValuesDiffer(&a, &a2), 0);
  EXPECT_FALSE(label.IsAtDefault(&holder));
}

TEST_F(TextPropertyKinds, ResourceIsAStringOfItsOwnType) {
  ResourceProperty texture;
  texture.Init("texture", "bmp", {}, {});
  EXPECT_EQ(texture.GetType(), PT_RESOURCE);
  EXPECT_EQ(texture.GetValueType(), VT_STRING);
  const char* name = "res://missing.bmp";
  texture.SetFromText(&holder, name);
  EXPECT_EQ(holder.Get<const char*>(texture), name);  // the caller's text itself
  EXPECT_EQ(holder.AsText(texture), name);
  // The size counts the terminator: 17 characters plus one gives 18, and a null text counts 1.
  EXPECT_EQ(texture.GetVariableSize(&name), 18);
  const char* none = nullptr;
  EXPECT_EQ(texture.GetVariableSize(&none), 1);
}

}  // namespace
