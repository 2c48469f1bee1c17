// Damaged value texts and hints through every property kind: reading a text
// writes no byte past the kind's value, an object's value reads back as text,
// and what the hints give (display formats, item names) stays in range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "common/PropertyHolder.h"
#include "core/FloatProperty.h"
#include "core/PropertyFactory.h"
#include "core/ScalarProperty.h"

namespace {

constexpr unsigned char kGuard = 0xA5;

class PropertyRobustness : public PropertyHolderFixture {
 protected:
  // Reads input as a raw value and onto the holder, then prints both back.
  void CheckText(Property& property, const std::string& input) {
    unsigned char raw[MaxRawValueBytes + 16];
    std::memset(raw, kGuard, sizeof(raw));
    property.TextToValue(input.c_str(), raw);
    int size = property.GetValueSize();
    for (size_t i = size_t(size); i < sizeof(raw); ++i) ASSERT_EQ(raw[i], kGuard) << "byte " << i << " written";

    property.SetFromText(&holder, input.c_str());
    std::string text;
    property.GetAsText(&holder, text);
    // A string kind keeps a pointer to the text it read; it dies with input.
    if (property.IsString()) property.SetFromText(&holder, "");
  }

  LogRecorder log;
};

const char* const kValueTexts[] = {
    "12", "-3.5e2", "1,2", "1.5, -2.25, 3e38", "0.1,0.2,0.3,0.9", "0xFF00FF80", "3.12-2  door", "\"quoted\" text",
};

TEST_F(PropertyRobustness, DamagedValueTextsStayInsideTheValue) {
  std::unique_ptr<Property> properties[PT_STRING64 + 1];
  for (int code = 0; code <= PT_STRING64; ++code) properties[code].reset(CreateProperty(code));
  for (const char* valid : kValueTexts) {
    mutation::ForEachMutation(
        valid,
        [&](const std::string& input) {
          for (auto& property : properties) {
            if (!property) continue;
            CheckText(*property, input);
            if (HasFatalFailure()) FAIL() << property->GetType() << ": " << testing::PrintToString(input);
          }
        },
        100);
  }
}

TEST_F(PropertyRobustness, DamagedFloatHintsGiveAFormatOfTheirStep) {
  const char* valid[] = {"0,1,,0.001", "]-10,10[,0,0.5", "-3.4e38,3.4e38,1,1e-7", "0,100,5,1e39"};
  for (const char* hint : valid) {
    mutation::ForEachMutation(hint, [&](const std::string& input) {
      FloatHint parsed = ParseFloatHint(input.c_str());
      std::string format = parsed.format;
      bool fixed = format.size() == 5 && format.compare(0, 3, "%0.") == 0 && format[3] >= '1' &&
                   format[3] <= '5' && format[4] == 'f';
      ASSERT_TRUE(format == "%f" || fixed) << format << " from " << testing::PrintToString(input);
    });
  }
}

TEST_F(PropertyRobustness, DamagedItemHintsNameEveryItemOnce) {
  EnumProperty enumeration;
  BitfieldProperty bits;
  for (const char* hint : {"Off,On,Auto", "bitfield:Left,Right,,Top"}) {
    mutation::ForEachMutation(hint, [&](const std::string& input) {
      for (NamedItemsProperty* property : {static_cast<NamedItemsProperty*>(&enumeration),
                                           static_cast<NamedItemsProperty*>(&bits)}) {
        property->SetHint(input.c_str());
        std::string hintText = property->GetHint();
        size_t commas = std::count(hintText.begin(), hintText.end(), ',');
        ASSERT_LE(size_t(property->GetItemCount()), commas + 1);
        for (int i = 0; i < property->GetItemCount(); ++i) ASSERT_NE(property->GetItemName(i), nullptr);
        ASSERT_EQ(property->GetItemName(property->GetItemCount()), nullptr);
        ASSERT_EQ(property->GetItemName(-1), nullptr);
      }
    });
  }
}

}  // namespace
