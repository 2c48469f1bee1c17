#include "resources/DataBaseFile.h"

#include <cstdlib>
#include <cstring>

#include "core/FileReader.h"
#include "core/Log.h"
#include "core/TextHelpers.h"
#include "core/Tokenizer.h"
#include "core/ValueType.h"
#include "resources/ResourceLookup.h"

namespace {

// A name or string value: every double quote removed, then the first
// character (the blank after the sign) dropped.
std::string QuotedValue(const std::string& value) {
  std::string text;
  for (char c : value)
    if (c != '"') text.push_back(c);
  return text.empty() ? text : text.substr(1);
}

void Store32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

// One pass over the file; every step that finds the header damaged reports it
// and ends the parse.
class DataBaseFile::Parser {
 public:
  Parser(DataBaseFile& table, FileReader& reader) : table(table), reader(reader) {}

  void Run();

 private:
  bool Fail(const char* reason) {
    LogPrintf("Database \"%s\" integrity failure: %s", table.GetPath(), reason);
    table.records.clear();
    table.slots.clear();
    return false;
  }
  std::string Value() { return tokenizer.ReadValueLine(reader); }
  int IntValue() { return std::atoi(Value().c_str()); }
  bool ReadLayout();
  bool ReadKeys(int& recordCount);
  void ReadRecords(int recordCount);
  void StoreValue(uint8_t* record, int field, const std::string& value);
  void EnterRecord(int number, int32_t at);

  DataBaseFile& table;
  FileReader& reader;
  Tokenizer tokenizer;
};

bool DataBaseFile::Parser::ReadLayout() {
  int fieldCount = IntValue();
  if (fieldCount < 0 || fieldCount > kMaxFields) return Fail("Invalid field count");

  // Recognised only on the line right after "fields".
  int mark = reader.Tell();
  tokenizer.NextToken(reader);
  bool hasLength = tokenizer.GetKind() == TOKEN_WORD && tokenizer.GetText() == "max_string_length";
  reader.Seek(mark);
  if (hasLength) {
    int length = IntValue();
    if (length > kMaxStringLength) return Fail("Invalid max_string_length");
    // Offsets count 32-bit slots: a length off that grid would shift every
    // later field against the running position.
    int rounded = length <= 0 ? 4 : (length + 3) / 4 * 4;
    if (rounded != length)
      LogPrintf("Database \"%s\": max_string_length %d is not a positive multiple of 4; %d used", table.GetPath(),
                length, rounded);
    table.stringLength = rounded;
  }

  int offset = 0;
  for (int i = 0; i < fieldCount; ++i) {
    std::string name = QuotedValue(Value());
    int type = ValueTypeFromName(QuotedValue(Value()).c_str());
    table.fieldNames.push_back(name);
    table.fieldTypes.push_back(type);
    table.fieldOffsets.push_back(offset / 4);
    offset += type == VT_STRING ? table.stringLength : 4 * ValueTypeSize(type);
    if (offset > kMaxDataBytes) return Fail("Records too large");
  }
  table.recordSize = offset;
  return true;
}

bool DataBaseFile::Parser::ReadKeys(int& recordCount) {
  int keyCount = IntValue();
  if (keyCount > 2) return Fail("Max 2 keys");
  if (keyCount < 0) return Fail("Invalid key count");
  table.keyCount = keyCount;
  for (int k = 0; k < keyCount; ++k) {
    int field = IntValue() - 1;
    if (field < 0 || field >= table.GetFieldCount()) return Fail("Invalid key");
    if (table.fieldTypes[field] != VT_INT) return Fail("Key must be integer");
    table.keyField[k] = field;
  }
  for (int k = 0; k < keyCount; ++k) {
    table.keyMaximum[k] = IntValue();
    if (table.keyMaximum[k] < 1 || table.keyMaximum[k] > kMaxSlots) return Fail("Invalid key maximum");
  }
  table.keySymmetry = Value().find("true") != std::string::npos;
  recordCount = IntValue();
  if (recordCount < 0 || recordCount > kMaxSlots) return Fail("Invalid record count");

  int64_t slotCount = recordCount;
  if (keyCount >= 1) slotCount = int64_t(table.keyMaximum[0]) * (keyCount == 2 ? table.keyMaximum[1] : 1);
  if (slotCount > kMaxSlots) return Fail("Too many record slots");
  if (int64_t(recordCount) * table.recordSize > kMaxDataBytes) return Fail("Records too large");
  table.slots.assign(size_t(slotCount), -1);
  table.records.assign(size_t(recordCount) * size_t(table.recordSize), 0);
  return true;
}

void DataBaseFile::Parser::StoreValue(uint8_t* record, int field, const std::string& value) {
  uint8_t* at = record + 4 * table.fieldOffsets[field];
  switch (int type = table.fieldTypes[field]) {
    case VT_INT:
      Store32(at, uint32_t(std::atoi(value.c_str())));
      break;
    case VT_FLOAT: {
      float number = float(std::atof(value.c_str()));
      std::memcpy(at, &number, 4);
      break;
    }
    case VT_BOOL:
      Store32(at, FindSubstringNoCase(value.c_str(), "true") ? 1 : 0);
      break;
    case VT_STRING:
      CopyString(reinterpret_cast<char*>(at), QuotedValue(value).c_str(), size_t(table.stringLength));
      break;
    default: {
      // Other types through their text form, one 32-bit slot per word.
      Word words[16] = {};
      int count = ValueTypeSize(type);
      size_t first = value.find_first_not_of(" \t");
      std::string text = first == std::string::npos ? "" : value.substr(first);
      while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
      if (count > 0 && count <= 16) TextToValue(type, text.c_str(), words);
      for (int i = 0; i < count && i < 16; ++i) Store32(at + 4 * i, uint32_t(words[i]));
    }
  }
}

void DataBaseFile::Parser::EnterRecord(int number, int32_t at) {
  if (table.keyCount == 0) {
    table.slots[size_t(number)] = at;
    return;
  }
  const uint8_t* record = table.records.data() + at;
  auto keyValue = [&](int k) {
    int32_t value;
    std::memcpy(&value, record + 4 * table.fieldOffsets[table.keyField[k]], 4);
    return value;
  };
  int a = keyValue(0);
  int b = table.keyCount == 2 ? keyValue(1) : 0;
  const int max1 = table.keyMaximum[0];
  const int max2 = table.keyCount == 2 ? table.keyMaximum[1] : 1;
  auto enter = [&](int first, int second) {
    if (first < 0 || first >= max1 || second < 0 || second >= max2) {
      LogPrintf("Database \"%s\" integrity failure: key values %d, %d of record %d outside the table; skipped",
                table.GetPath(), first, second, number);
      return;
    }
    table.slots[size_t(int64_t(second) * max1 + first)] = at;
  };
  enter(a, b);
  if (table.keySymmetry) {
    if (table.keyCount == 2)
      enter(b, a);
    else
      enter(b, 0);  // with one key the missing second value counts as 0
  }
}

void DataBaseFile::Parser::ReadRecords(int recordCount) {
  std::string line;
  for (int r = 0; r < recordCount && !reader.Eof(); ++r) {
    do reader.ReadLine(line);
    while (!line.empty() && line[0] == '#' && !reader.Eof());
    if (line.find("record") == std::string::npos) return;
    int32_t at = int32_t(int64_t(r) * table.recordSize);
    for (int field = 0; field < table.GetFieldCount(); ++field)
      StoreValue(table.records.data() + at, field, Value());
    reader.ReadLine(line);
    EnterRecord(r, at);
  }
}

void DataBaseFile::Parser::Run() {
  int recordCount = 0;
  if (!ReadLayout() || !ReadKeys(recordCount)) return;
  ReadRecords(recordCount);
  table.StoreFileTime();
}

DataBaseFile::DataBaseFile(const char* name, const char* options) : ResourceRef(name, options) {
  if (name && *name) Parse(GetPath());
}

void DataBaseFile::Clear() {
  keyCount = 0;
  keyField[0] = keyField[1] = 0;
  keyMaximum[0] = keyMaximum[1] = 0;
  keySymmetry = false;
  stringLength = kDefaultStringLength;
  recordSize = 0;
  records.clear();
  fieldNames.clear();
  fieldTypes.clear();
  fieldOffsets.clear();
  slots.clear();
}

void DataBaseFile::Parse(const char* path) {
  Clear();
  FileReader reader;
  if (!path || !*path || !reader.Open(path, false)) return;
  Parser(*this, reader).Run();
}

int DataBaseFile::GetRecordIndex(int key1Value, int key2Value) const {
  return keyCount == 2 ? key2Value * keyMaximum[0] + key1Value : key1Value;
}

const uint8_t* DataBaseFile::GetRecord(int slot) const {
  if (slot < 0 || slot >= GetSlotCount() || slots[size_t(slot)] < 0) return nullptr;
  return records.data() + slots[size_t(slot)];
}

const uint8_t* DataBaseFile::GetFieldAddress(int slot, int field) const {
  const uint8_t* record = GetRecord(slot);
  if (!record || field < 0 || field >= GetFieldCount()) return nullptr;
  return record + 4 * fieldOffsets[size_t(field)];
}

const char* DataBaseFile::GetFieldName(int field) const {
  return field >= 0 && field < GetFieldCount() ? fieldNames[size_t(field)].c_str() : "";
}

int DataBaseFile::GetFieldType(int field) const {
  return field >= 0 && field < GetFieldCount() ? fieldTypes[size_t(field)] : VT_VOID;
}

int DataBaseFile::GetFieldOffset(int field) const {
  return field >= 0 && field < GetFieldCount() ? fieldOffsets[size_t(field)] : 0;
}

int DataBaseFile::GetFieldRoom(int field) const {
  if (field < 0 || field >= GetFieldCount()) return 0;
  int type = fieldTypes[size_t(field)];
  return type == VT_STRING ? stringLength : 4 * ValueTypeSize(type);
}

DataBaseFile* GetDataBaseResource(const char* name) { return GetResource<DataBaseFile>(name, nullptr); }
