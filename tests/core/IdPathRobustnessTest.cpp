// Damaged id texts: a path either parses into one that writes back as a text
// reading the same path, or is refused empty; GlobalId text reads at most its
// 32 digits; references read from any text name no object in an empty world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/GlobalId.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/RefProperty.h"

namespace {

bool SamePath(const IdPath& a, const IdPath& b) {
  return a.globalId == b.globalId && a.count == b.count && a.suffix == b.suffix &&
         std::memcmp(a.numbers, b.numbers, sizeof(a.numbers)) == 0;
}

void CheckIdText(const std::string& input) {
  IdPath path;
  if (!path.Parse(input.c_str())) {
    ASSERT_TRUE(SamePath(path, IdPath())) << "a refused text leaves an empty path";
    return;
  }
  ASSERT_GE(path.count, 1);
  ASSERT_LE(path.count, IdPath::kMaxNumbers);
  ASSERT_EQ(path.numbers[path.count], 0u);

  char text[IdPath::kTextCapacity];
  size_t length = path.ToText(text, sizeof(text));
  ASSERT_EQ(length, std::strlen(text));
  ASSERT_LT(length, sizeof(text) - 1) << "ToText never needs to cut";
  IdPath again;
  ASSERT_TRUE(again.Parse(text)) << text;
  ASSERT_TRUE(SamePath(path, again)) << text;
  if (!path.FitsObjectIds()) {
    ASSERT_EQ(path.ToId(), 0u);
  }

}

// Nothing is registered, so no reference names an object through an owner.
void CheckReferenceText(const std::string& input) {
  ObjectId reference = ParseReferenceText(input.c_str());
  IdPath path;
  path.Parse(input.c_str() + std::strspn(input.c_str(), " \t"));
  if (path.count != 1 || !path.globalId.IsZero()) {
    ASSERT_EQ(reference, 0u) << input;
  }
}

class IdPathRobustness : public testing::Test {
 protected:
  void SetUp() override { IdRegistry::Reset(); }
  void TearDown() override { IdRegistry::Reset(); }
  LogRecorder log;
};

TEST_F(IdPathRobustness, DamagedIdTextsParseWholeOrNotAtAll) {
  const char* valid[] = {"0x0123456789ABCDEF0123456789abcdef.3.12-1", "1.2.3.4.5.6.7-15", "0.65535", "4294967295",
                         " 3.12-2  Door (Pivot)"};
  for (const char* text : valid) {
    mutation::ForEachMutation(text, [&](const std::string& input) {
      CheckIdText(input);
      CheckReferenceText(input);
      if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
    });
  }
}

TEST_F(IdPathRobustness, DamagedGlobalIdsReadAtMostTheirDigits) {
  mutation::ForEachMutation("0123456789ABCDEF0123456789abcdef", [&](const std::string& input) {
    GlobalId id;
    int digits = id.FromHex(input.c_str());
    ASSERT_GE(digits, 0);
    ASSERT_LE(digits, GlobalId::kHexDigits);
    char hex[GlobalId::kHexDigits + 1];
    id.ToHex(hex);
    GlobalId again;
    ASSERT_EQ(again.FromHex(hex), GlobalId::kHexDigits);
    ASSERT_EQ(again, id);
  });
}

}  // namespace
