// Database files: layouts, keyed slots, value forms, and damaged headers that
// must end the parse logged instead of writing outside the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "common/LogRecorder.h"
#include "core/ValueType.h"
#include "resources/DataBaseFile.h"

namespace {

class DataBaseFileTest : public ResourceFixture {
 protected:
  struct Field {
    std::string name;
    std::string type;
  };
  struct Header {
    std::vector<Field> fields;
    std::string maxStringLength;  // "" for no line
    std::string keys = "0";
    std::vector<std::string> keyFields;
    std::vector<std::string> keyMaxima;
    std::string symmetry = "false";
    std::string records = "0";
    std::string fieldCount;  // "" for the number of fields
  };

  // The text of a database file: the header, then one record per row of
  // values (in field order).
  static std::string Text(const Header& h, const std::vector<std::vector<std::string>>& rows) {
    std::string text = "# a comment\nfields = " + (h.fieldCount.empty() ? std::to_string(h.fields.size()) : h.fieldCount) + "\n";
    if (!h.maxStringLength.empty()) text += "max_string_length = " + h.maxStringLength + "\n";
    int i = 1;
    for (const Field& f : h.fields) {
      text += "field" + std::to_string(i) + "_name = \"" + f.name + "\"\n";
      text += "field" + std::to_string(i++) + "_type = \"" + f.type + "\"\n";
    }
    text += "keys = " + h.keys + "\n";
    for (size_t k = 0; k < h.keyFields.size(); ++k) text += "key" + std::to_string(k + 1) + " = " + h.keyFields[k] + "\n";
    for (size_t k = 0; k < h.keyMaxima.size(); ++k)
      text += "key" + std::to_string(k + 1) + "_max = " + h.keyMaxima[k] + "\n";
    text += "key_symmetry = " + h.symmetry + "\n";
    text += "records = " + h.records + "\n";
    for (const auto& row : rows) {
      text += "# record comment\nrecord\n";
      for (size_t f = 0; f < row.size(); ++f) text += h.fields[f].name + " = " + row[f] + "\n";
      text += "end\n";
    }
    return text;
  }

  DataBaseFile* Load(const std::string& text, const char* name = "table.db") {
    temp.Write(name, text);
    return GetDataBaseResource(name);
  }

  static int Int(const DataBaseFile* table, int slot, int field) {
    int32_t value = 0;
    if (const uint8_t* at = table->GetFieldAddress(slot, field)) std::memcpy(&value, at, 4);
    return value;
  }
  static float Float(const DataBaseFile* table, int slot, int field, int component = 0) {
    float value = 0;
    if (const uint8_t* at = table->GetFieldAddress(slot, field)) std::memcpy(&value, at + 4 * component, 4);
    return value;
  }
  static std::string Text(const DataBaseFile* table, int slot, int field) {
    const uint8_t* at = table->GetFieldAddress(slot, field);
    return at ? reinterpret_cast<const char*>(at) : "<none>";
  }
};

TEST_F(DataBaseFileTest, WithoutKeysSlotsFollowTheFile) {
  Header h;
  h.fields = {{"id", "int"}, {"name", "string"}, {"weight", "float"}, {"magic", "bool"}};
  h.records = "3";
  DataBaseFile* table = Load(Text(h, {{"10", "\"Sword\"", "2.5", "TRUE"},
                                      {"11", "\"Stone\"", "-1", "false"},
                                      {"12", "\"Axe\"", "0.125", "True"}}));
  ASSERT_EQ(table->GetSlotCount(), 3);
  ASSERT_EQ(table->GetFieldCount(), 4);
  EXPECT_STREQ(table->GetFieldName(1), "name");
  EXPECT_EQ(table->GetFieldType(2), VT_FLOAT);
  EXPECT_EQ(table->GetFieldOffset(1), 1);
  EXPECT_EQ(table->GetFieldOffset(2), 1 + 32 / 4);
  EXPECT_EQ(table->GetRecordSize(), 4 + 32 + 4 + 4);
  const int ids[] = {10, 11, 12};
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(Int(table, slot, 0), ids[slot]);
  EXPECT_EQ(Text(table, 0, 1), "Sword");
  EXPECT_EQ(Text(table, 1, 1), "Stone");
  EXPECT_EQ(Float(table, 2, 2), 0.125f);
  EXPECT_EQ(Int(table, 0, 3), 1);
  EXPECT_EQ(Int(table, 1, 3), 0);
  EXPECT_EQ(Int(table, 2, 3), 1);
  EXPECT_EQ(table->GetRecordIndex(2, 99), 2);
  EXPECT_EQ(table->GetFieldAddress(3, 0), nullptr);
  EXPECT_EQ(table->GetFieldAddress(0, 4), nullptr);
  EXPECT_EQ(table->GetFieldAddress(-1, 0), nullptr);
  table->Release();
}

TEST_F(DataBaseFileTest, TwoKeysAddressSlotsWithAndWithoutSymmetry) {
  for (const char* symmetry : {"false", "true"}) {
    SCOPED_TRACE(symmetry);
    Header h;
    h.fields = {{"a", "int"}, {"b", "int"}, {"friction", "float"}};
    h.keys = "2";
    h.keyFields = {"1", "2"};
    h.keyMaxima = {"4", "4"};
    h.symmetry = symmetry;
    h.records = "1";
    DataBaseFile* table = Load(Text(h, {{"2", "3", "0.5"}}), "pairs.db");
    ASSERT_EQ(table->GetSlotCount(), 16);
    EXPECT_EQ(table->GetRecordIndex(2, 3), 14);
    EXPECT_EQ(Float(table, 14, 2), 0.5f);
    bool symmetric = std::string(symmetry) == "true";
    EXPECT_EQ(table->GetRecord(11) != nullptr, symmetric);
    int filled = 0;
    for (int slot = 0; slot < 16; ++slot) filled += table->GetRecord(slot) != nullptr;
    EXPECT_EQ(filled, symmetric ? 2 : 1);
    table->Release();
  }
}

TEST_F(DataBaseFileTest, StringWidthsAndOverLongStrings) {
  struct Case {
    const char* maxStringLength;
    int width;
    const char* logged;  // part of a log line, or ""
  };
  const Case cases[] = {{"", 32, ""}, {"16", 16, ""}, {"10", 12, "max_string_length 10"}, {"-8", 4, "max_string_length -8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxStringLength);
    Header h;
    h.fields = {{"name", "string"}, {"after", "int"}};
    h.maxStringLength = c.maxStringLength;
    h.records = "1";
    LogRecorder log;
    DataBaseFile* table = Load(Text(h, {{"\"" + std::string(100, 'x') + "\"", "77"}}), "strings.db");
    EXPECT_EQ(table->GetStringLength(), c.width);
    EXPECT_EQ(table->GetFieldOffset(1), c.width / 4);
    EXPECT_EQ(Text(table, 0, 0), std::string(size_t(c.width - 1), 'x'));
    EXPECT_EQ(Int(table, 0, 1), 77);
    if (*c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    }
    table->Release();
  }
}

TEST_F(DataBaseFileTest, OtherValueTypesKeepLaterFieldsAtTheirOffsets) {
  Header h;
  h.fields = {{"pos", "float3"}, {"cell", "int2"}, {"id", "int"}};
  h.records = "1";
  DataBaseFile* table = Load(Text(h, {{"1.5 -2 3.25", "4,5", "9"}}));
  EXPECT_EQ(table->GetFieldOffset(1), 3);
  EXPECT_EQ(table->GetFieldOffset(2), 5);
  EXPECT_EQ(Float(table, 0, 0, 0), 1.5f);
  EXPECT_EQ(Float(table, 0, 0, 1), -2.0f);
  EXPECT_EQ(Float(table, 0, 0, 2), 3.25f);
  EXPECT_EQ(Int(table, 0, 1), 4);
  EXPECT_EQ(Int(table, 0, 2), 9);
  table->Release();
}

TEST_F(DataBaseFileTest, DamagedHeadersEndTheParseLogged) {
  struct Case {
    const char* label;
    void (*edit)(Header& h);
    const char* reason;
  };
  const Case cases[] = {
      {"float key", [](Header& h) { h.fields[0].type = "float"; }, "Key must be integer"},
      {"three keys", [](Header& h) { h.keys = "3"; }, "Max 2 keys"},
      {"negative keys", [](Header& h) { h.keys = "-1"; }, "Invalid key count"},
      {"key number 0", [](Header& h) { h.keyFields = {"0", "2"}; }, "Invalid key"},
      {"key number past the fields", [](Header& h) { h.keyFields = {"1", "4"}; }, "Invalid key"},
      {"negative fields", [](Header& h) { h.fieldCount = "-2"; }, "Invalid field count"},
      {"huge fields", [](Header& h) { h.fieldCount = "2000000000"; }, "Invalid field count"},
      {"negative records", [](Header& h) { h.records = "-5"; }, "Invalid record count"},
      {"huge records", [](Header& h) { h.records = "2000000000"; }, "Invalid record count"},
      {"zero key maximum", [](Header& h) { h.keyMaxima = {"0", "4"}; }, "Invalid key maximum"},
      {"negative key maximum", [](Header& h) { h.keyMaxima = {"-4", "4"}; }, "Invalid key maximum"},
      {"maxima overflowing", [](Header& h) { h.keyMaxima = {"4000000", "4000000"}; }, "Too many record slots"},
      {"huge strings", [](Header& h) { h.maxStringLength = "1000000000"; }, "Invalid max_string_length"},
      {"records too large",
       [](Header& h) {
         h.maxStringLength = "65536";
         h.records = "4000";
       },
       "Records too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Header h;
    h.fields = {{"a", "int"}, {"b", "int"}, {"name", "string"}};
    h.keys = "2";
    h.keyFields = {"1", "2"};
    h.keyMaxima = {"4", "4"};
    h.records = "1";
    c.edit(h);
    LogRecorder log;
    DataBaseFile* table = Load(Text(h, {{"1", "2", "\"x\""}}), "bad.db");
    bool found = false;
    for (const auto& line : log.Lines())
      found |= line.text == std::string("Database \"bad.db\" integrity failure: ") + c.reason;
    EXPECT_TRUE(found);
    EXPECT_EQ(table->GetSlotCount(), 0);
    EXPECT_EQ(table->GetRecord(0), nullptr);
    EXPECT_EQ(table->GetMemoryUsage(), 0u);
    table->Release();
  }
}

TEST_F(DataBaseFileTest, RecordsWithKeyValuesOutsideTheTableAreSkipped) {
  Header h;
  h.fields = {{"a", "int"}, {"b", "int"}};
  h.keys = "2";
  h.keyFields = {"1", "2"};
  h.keyMaxima = {"4", "2"};
  h.symmetry = "true";
  h.records = "4";
  LogRecorder log;
  DataBaseFile* table = Load(Text(h, {{"-1", "0"}, {"1", "2"}, {"3", "1"}, {"1", "0"}}));
  EXPECT_EQ(table->GetSlotCount(), 8);
  EXPECT_TRUE(log.Contains("outside the table"));
  EXPECT_EQ(Int(table, 1 * 4 + 3, 0), 3);  // (3, 1)
  EXPECT_EQ(Int(table, 0 * 4 + 1, 0), 1);  // (1, 0), and symmetric (0, 1)
  EXPECT_EQ(Int(table, 1 * 4 + 0, 0), 1);
  EXPECT_EQ(Int(table, 1 * 4 + 2, 1), 2);  // (1, 2) is outside, its mirror (2, 1) is not
  int filled = 0;
  for (int slot = 0; slot < 8; ++slot) filled += table->GetRecord(slot) != nullptr;
  EXPECT_EQ(filled, 4);  // each pair on its own: (-1, 0), (0, -1), (1, 2) and (1, 3) are skipped
  table->Release();
}

TEST_F(DataBaseFileTest, MissingFileGivesAnEmptyTable) {
  LogRecorder log;
  DataBaseFile* table = GetDataBaseResource("Tables/Gone.db");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_EQ(table->GetSlotCount(), 0);
  EXPECT_EQ(table->GetFieldCount(), 0);
  EXPECT_TRUE(log.Contains("Missing resource: \"tables/gone.db\""));
  table->Release();
}

TEST_F(DataBaseFileTest, RecordsSectionEndingEarlyLeavesSlotsEmpty) {
  Header h;
  h.fields = {{"id", "int"}};
  h.records = "3";
  DataBaseFile* table = Load(Text(h, {{"5"}}));
  EXPECT_EQ(table->GetSlotCount(), 3);
  EXPECT_EQ(Int(table, 0, 0), 5);
  EXPECT_EQ(table->GetRecord(1), nullptr);
  EXPECT_EQ(table->GetMemoryUsage(), 12u);
  table->Release();
}

}  // namespace
