#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/IdRegistryFixture.h"
#include "core/IdObject.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/Log.h"

namespace {

// An object that gives its children an id system of its own, as a branch does.
class SystemOwner : public IdObject {
 public:
  int ownedSystem = 0;
  int GetIdSystem() const override { return ownedSystem; }
};

class IdPathTest : public IdRegistryFixture {
 protected:
  // Gives owner id `id` and a fresh id system of its own.
  static int Own(SystemOwner& owner, ObjectId id) {
    owner.SetId(id);
    owner.ownedSystem = IdRegistry::AllocateIdSystem(&owner);
    return owner.ownedSystem;
  }

  static std::string Text(const IdPath& path) {
    char buffer[IdPath::kTextCapacity];
    size_t length = path.ToText(buffer, sizeof(buffer));
    EXPECT_EQ(length, strlen(buffer));
    return buffer;
  }
};

const char kHex[] = "0123456789ABCDEF00112233445566FF";

}  // namespace

TEST_F(IdPathTest, TextRoundTrips) {
  const std::string global = std::string("0x") + kHex;
  const std::string cases[] = {
      "0", "12", "3.12", "3.12-2", "0.12", "1.2.3.4.5.6.7", global + ".12", global + ".4.12-1",
  };
  for (const std::string& text : cases) {
    IdPath path;
    ASSERT_TRUE(path.Parse(text.c_str())) << text;
    EXPECT_EQ(Text(path), text);
  }

  IdPath path;
  path.Parse("3.12-2 trailing");
  EXPECT_EQ(path.count, 2);
  EXPECT_EQ(path.numbers[0], 3u);
  EXPECT_EQ(path.numbers[1], 12u);
  EXPECT_EQ(path.numbers[2], 0u);
  EXPECT_EQ(path.suffix, 2u);

  path.Parse("0");
  EXPECT_EQ(path.count, 1);
  EXPECT_EQ(path.ToId(), 0u);
  path.Parse((global + "12").c_str());  // the point after the digits is optional
  EXPECT_EQ(path.numbers[0], 12u);
}

TEST_F(IdPathTest, IdsClimbThroughTheOwnersOfTheirIdSystems) {
  SystemOwner branch, inner;
  int s = Own(branch, 3);                     // root object 3 owns id system s
  int t = Own(inner, MakeObjectId(s, 4));     // object 4 inside it owns t
  IdObject a, b, c;
  a.SetId(12);
  b.SetId(MakeObjectId(s, 12));
  c.SetId(MakeObjectId(t, 12));

  struct Case {
    ObjectId id;
    int base;
    const char* text;
  } cases[] = {
      {a.GetId(), 0, "12"},
      {a.GetId(), s, "0.12"},
      {b.GetId(), 0, "3.12"},
      {b.GetId() | 0x10000000, 0, "3.12-1"},
      {b.GetId(), s, "12"},
      {c.GetId(), 0, "3.4.12"},
      {c.GetId(), s, "4.12"},
      {0, 5, "0"},
  };
  for (const Case& c : cases) {
    IdPath path;
    ASSERT_TRUE(path.FromId(c.id, c.base));
    EXPECT_EQ(Text(path), c.text) << std::hex << c.id << " base " << c.base;
    // Text read back resolves to the same id when it starts at the root.
    if (c.base == 0) {
      IdPath read;
      ASSERT_TRUE(read.Parse(c.text));
      EXPECT_EQ(read.ToId(), c.id) << c.text;
    }
  }
  IdPath fromRoot;
  fromRoot.Parse("0.12");
  EXPECT_EQ(fromRoot.ToId(), a.GetId());
}

TEST_F(IdPathTest, GlobalBranchIdsUseTheirGlobalId) {
  SystemOwner branch;
  int s = Own(branch, 3);
  GlobalId globalId;
  ASSERT_EQ(globalId.FromHex(kHex), 32);
  IdRegistry::SetGlobalId(s, globalId);
  IdObject inside;
  inside.SetId(MakeObjectId(s, 12));

  IdPath path;
  ASSERT_TRUE(path.FromId(inside.GetId() | 0x20000000, 0));
  EXPECT_EQ(Text(path), std::string("0x") + kHex + ".12-2");
  IdPath read;
  ASSERT_TRUE(read.Parse(Text(path).c_str()));
  EXPECT_EQ(read.globalId, globalId);
  EXPECT_EQ(read.ToId(), inside.GetId() | 0x20000000);

  IdRegistry::SetGlobalId(s, GlobalId());
  EXPECT_EQ(read.ToId(), 0u) << "no id system carries the GlobalId";
}

TEST_F(IdPathTest, RefusesTextItCannotHold) {
  const std::string shortHex = std::string("0x") + std::string(kHex).substr(0, 31);
  // Numbers beyond 32 bits would wrap round to small ones ("4294967308" to 12).
  const char* refused[] = {"1.2.3.4.5.6.7.8", "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0", shortHex.c_str(),
                           "0x", "0xABCD.12", "4294967308", "3.4294967308", "3.12-4294967297",
                           "99999999999999999999"};
  for (const char* text : refused) {
    IdPath path;
    path.suffix = 9;
    EXPECT_FALSE(path.Parse(text)) << text;
    EXPECT_EQ(path.count, 0);
    EXPECT_EQ(path.suffix, 0u);
    EXPECT_TRUE(path.globalId.IsZero());
    EXPECT_EQ(path.ToId(), 0u);
  }
  EXPECT_EQ(s_logLines, int(std::size(refused)));

  // A short text at the very end of its buffer: nothing past it is read.
  const size_t size = shortHex.size() + 1;
  auto* exact = new char[size];
  memcpy(exact, shortHex.c_str(), size);
  IdPath path;
  EXPECT_FALSE(path.Parse(exact));
  delete[] exact;
}

TEST_F(IdPathTest, NumbersTooLargeForAnIdNameNoObject) {
  struct Case {
    const char* text;
    bool fits;
  };
  const Case cases[] = {{"3.65535", true},  {"3.65536", false}, {"70000", false},
                        {"3.12-15", true},  {"3.12-16", false}, {"4294967295", false}};
  for (const Case& c : cases) {
    IdPath path;
    ASSERT_TRUE(path.Parse(c.text)) << c.text;
    EXPECT_EQ(path.FitsObjectIds(), c.fits) << c.text;
    if (!c.fits) {
      EXPECT_EQ(path.ToId(), 0u) << c.text;
    }
  }
}

TEST_F(IdPathTest, RefusesOwnerChainsDeeperThanAPath) {
  // Eight nested id systems: the innermost object needs more than 7 numbers.
  SystemOwner owners[8];
  int system = 0;
  for (SystemOwner& owner : owners) system = Own(owner, MakeObjectId(system, 1));
  IdObject deep;
  deep.SetId(MakeObjectId(system, 1));
  IdPath path;
  path.count = 3;
  EXPECT_FALSE(path.FromId(deep.GetId(), 0));
  EXPECT_EQ(path.count, 0);
  EXPECT_EQ(Text(path), "");

  // Owners that form a loop end the same way instead of climbing forever.
  SystemOwner x, y;
  x.ownedSystem = IdRegistry::AllocateIdSystem(&x);
  y.ownedSystem = IdRegistry::AllocateIdSystem(&y);
  x.SetId(MakeObjectId(y.ownedSystem, 1));
  y.SetId(MakeObjectId(x.ownedSystem, 1));
  IdObject inLoop;
  inLoop.SetId(MakeObjectId(x.ownedSystem, 2));
  EXPECT_FALSE(path.FromId(inLoop.GetId(), 0));
}

TEST(GlobalIdText, HexDigitsBothWays) {
  GlobalId id;
  id.words[0] = 0x01234567;
  id.words[1] = 0x89ABCDEF;
  id.words[3] = 0xFF;
  char hex[33];
  id.ToHex(hex);
  EXPECT_STREQ(hex, "0123456789ABCDEF00000000000000FF");
  GlobalId read;
  EXPECT_EQ(read.FromHex("0123456789abcdef00000000000000ff"), 32);
  EXPECT_EQ(read, id);

  EXPECT_EQ(read.FromHex("abcd efgh"), 4);
  EXPECT_EQ(read.words[0], 0xABCD0000u);
  EXPECT_EQ(read.words[1] | read.words[2] | read.words[3], 0u);
}

TEST(GlobalIdText, CreatedIdsAreVersionFourGuids) {
  GlobalId a = GlobalId::Create(), b = GlobalId::Create();
  EXPECT_FALSE(a.IsZero());
  EXPECT_NE(a, b);
  // Data3 sits in the high half of word 1; its top nibble is the version.
  EXPECT_EQ(a.words[1] >> 28, 4u);
  // Data4[0] is the low byte of word 2; its top bits are the variant.
  EXPECT_EQ(a.words[2] & 0xC0, 0x80u);
  char hex[33];
  a.ToHex(hex);
  GlobalId read;
  read.FromHex(hex);
  EXPECT_EQ(read, a);
}
