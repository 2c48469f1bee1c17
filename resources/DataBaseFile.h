#pragma once
// DataBaseFile: a resource holding a small table of typed records read from a
// text file, addressed by record number or by one or two integer keys. The
// DataBase node and the physics material table read field values in place.
//
// The file is a fixed sequence of "name = value" lines (names not compared,
// only positions count): "fields", optionally "max_string_length" right after
// it, a name and a type line per field, "keys", "key%d" and "key%d_max" per
// key, "key_symmetry", "records", then per record a line holding "record", one
// value line per field and a closing line. Lines starting with '#' before a
// value line or a record are comments.
//
// Records are laid out in 32-bit slots: an int, float or bool field takes one
// slot (an int or bool as a 32-bit integer, a float as a 32-bit float), a
// string field max_string_length bytes (a NUL-terminated text, cut to fit), and
// a field of any other value type one slot per word of its type, each holding
// the low 32 bits of the word its text form gives (so a float3 is three
// floats). Every field sits at its offset whatever the fields before it held.
//
// Slots: without keys, slot r is record r. With keys, slot = key-1 value (one
// key) or key-2 value * key-1 maximum + key-1 value (two keys); with symmetry
// a record is also entered under the swapped pair. Records whose key values
// fall outside the table are skipped (logged).
//
// A damaged header ("Max 2 keys", "Invalid key", "Key must be integer", counts
// or maxima that are negative, huge or overflow) is logged as
// "Database \"%s\" integrity failure: %s" and leaves the fields read so far,
// no records and no slots. A re-parse frees the previous records: addresses
// from GetFieldAddress are valid until the next load.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/ResourceRef.h"

class DataBaseFile : public ResourceRef {
 public:
  static constexpr int kDefaultStringLength = 32;
  // Limits that keep a damaged file from asking for unreasonable memory.
  static constexpr int kMaxFields = 4096;
  static constexpr int kMaxStringLength = 65536;
  static constexpr int64_t kMaxSlots = 1 << 22;
  static constexpr int64_t kMaxDataBytes = int64_t(64) << 20;

  // Parses the file when the name is not empty.
  DataBaseFile(const char* name, const char* options);

  void Load() override { Parse(GetPath()); }
  uint32_t GetMemoryUsage() override { return uint32_t(records.size()); }

  // Reads the table from path; see the header comment.
  void Parse(const char* path);

  // The slot of a key pair (or record number without keys); no range check.
  int GetRecordIndex(int key1Value, int key2Value) const;
  // The record in the slot, or null for a slot outside the table or empty.
  const uint8_t* GetRecord(int slot) const;
  // The field's value inside the slot's record, or null when the slot holds
  // no record or the field does not exist.
  const uint8_t* GetFieldAddress(int slot, int field) const;

  int GetSlotCount() const { return int(slots.size()); }
  int GetFieldCount() const { return int(fieldNames.size()); }
  const char* GetFieldName(int field) const;
  // The value type code (ValueType.h), VT_VOID outside the table.
  int GetFieldType(int field) const;
  // Offset in 32-bit slots inside a record, and room in bytes.
  int GetFieldOffset(int field) const;
  int GetFieldRoom(int field) const;
  int GetKeyCount() const { return keyCount; }
  int GetKeyMaximum(int key) const { return key == 0 || key == 1 ? keyMaximum[key] : 0; }
  int GetStringLength() const { return stringLength; }
  int GetRecordSize() const { return recordSize; }

 private:
  class Parser;
  void Clear();

  int keyCount = 0;
  int keyField[2] = {};
  int keyMaximum[2] = {};
  bool keySymmetry = false;
  int stringLength = kDefaultStringLength;
  int recordSize = 0;
  std::vector<uint8_t> records;  // all records, one after another, in file order
  std::vector<std::string> fieldNames;
  std::vector<int> fieldTypes;
  std::vector<int> fieldOffsets;  // in 32-bit slots
  std::vector<int32_t> slots;     // byte offset of the record in records, -1 when empty
};

// The database file of that name through the one get-or-create sequence; a
// missing file gives an empty table in state RESOURCE_FILE_MISSING. Null for
// an empty name. The caller owns one reference.
DataBaseFile* GetDataBaseResource(const char* name);
