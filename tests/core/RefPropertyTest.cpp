#include <gtest/gtest.h>

#include "common/PropertyHolder.h"
#include "core/IdRegistry.h"
#include "core/RefProperty.h"

namespace {

// An object that owns an id system of its own, as a branch does.
class IdSystemOwner : public PropertyHolder {
 public:
  int GetIdSystem() const override { return ownedIdSystem; }
  int ownedIdSystem = 0;
};

// The root holds object 5 "door", which owns id system A; A holds object 3
// "knob", which owns id system B; B holds object 4 "latch".
class RefPropertyText : public PropertyHolderFixture {
 protected:
  void SetUp() override {
    PropertyHolderFixture::SetUp();
    door.SetName("door");
    knob.SetName("knob");
    latch.SetName("latch-1");
    door.SetId(5);
    door.ownedIdSystem = IdRegistry::AllocateIdSystem(&door);
    knob.SetId(MakeObjectId(door.ownedIdSystem, 3));
    knob.ownedIdSystem = IdRegistry::AllocateIdSystem(&knob);
    latch.SetId(MakeObjectId(knob.ownedIdSystem, 4));
  }
  void TearDown() override {
    latch.SetId(0);
    knob.SetId(0);
    door.SetId(0);
    PropertyHolderFixture::TearDown();
  }

  IdSystemOwner door, knob;
  PropertyHolder latch;
  RefProperty target;
};

TEST_F(RefPropertyText, ReadsIdPathsPinsAndIgnoresTheName) {
  ObjectId knobId = knob.GetId(), latchId = latch.GetId();
  struct Case {
    const char* text;
    ObjectId stored;
  };
  const Case cases[] = {
      {"7", 7},  // one number is the id itself, live or not
      {"5", 5},
      {"5  \"door\"", 5},
      {"5.3", knobId},
      {"5.3-2  \"knob\"", knobId | 2u << 28},
      {"5.3  \"knob-2\"", knobId},  // a '-' after the first blank is not a pin
      {"7-1", 7 | 1u << 28},
      {"5.3.4-6  \"latch-1\"", latchId | 6u << 28},
      {"9.3", 0},  // no object 9 owns an id system
      {"5.8.4", 0},
      {"5.65539", 0},  // 0x10003 would name knob (number 3) if it were masked
      {"5.3-17", 0},   // a pin has 4 bits
      {"0", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    holder.Put(target, Word(0xDEAD));
    EXPECT_EQ(target.SetFromText(&holder, c.text), int(sizeof(Word)));
    EXPECT_EQ(holder.Get<ObjectId>(target), c.stored);
  }
}

TEST_F(RefPropertyText, PrintsTheIdPathAndDisplayName) {
  struct Case {
    ObjectId value;
    const char* printed;
  };
  const Case cases[] = {
      {5, "5  \"door\""},
      {5 | 3u << 28, "5-3  \"door\""},
      {knob.GetId(), "5.3  \"knob\""},
      {knob.GetId() | 2u << 28, "5.3-2  \"knob\""},
      {latch.GetId(), "5.3.4  \"latch-1\""},
      {99, "0"},  // no live object
      {0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    holder.Put(target, c.value);
    EXPECT_EQ(holder.AsText(target), c.printed);
    // What is printed reads back to the same value.
    if (FindObjectById(c.value)) {
      target.SetFromText(&holder, holder.AsText(target).c_str());
      EXPECT_EQ(holder.Get<ObjectId>(target), c.value);
    }
  }
}

TEST_F(RefPropertyText, RawValuesAreSignedDecimal) {
  struct Case {
    ObjectId raw;
    const char* text;
  };
  const Case cases[] = {{5, "5"}, {0x20000005, "536870917"}, {0xF0000001, "-268435455"}};
  for (const Case& c : cases) {
    std::string text;
    target.ValueToText(&c.raw, text);
    EXPECT_EQ(text, c.text);
    ObjectId back = 0;
    target.TextToValue(c.text, &back);
    EXPECT_EQ(back, c.raw);
  }
}

}  // namespace
