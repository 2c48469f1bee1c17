#include "scene/DataBase.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "core/ClassType.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValueType.h"
#include "resources/DataBaseFile.h"
#include "scene/NamedEvents.h"
#include "scene/NodeResourceFile.h"

ClassType* DataBase::ClassRecord = nullptr;

DataBase::~DataBase() { ReleaseResource(file); }

ClassType* DataBase::GetClass() const { return ClassRecord; }

ResourceRef* DataBase::GetMainResource() { return file; }

const char* DataBase::FillImplicitName(FixedString& buffer) {
  buffer.Assign(file ? file->GetShortName() : "");
  return buffer.text;
}

void DataBase::SetDataBaseFile(const char* path) {
  DataBaseFile* found = path && *path ? GetDataBaseResource(path) : nullptr;
  if (found == file) {
    ReleaseResource(found);
    return;
  }
  ReleaseResource(file);
  file = found;
  SendEvent("propertychange", this, true);
}

int DataBase::GetNumRecords() { return file ? file->GetSlotCount() : 0; }

int DataBase::GetNumFields() { return file ? file->GetFieldCount() : 0; }

int DataBase::FindRecordFromFieldString(int field, const char* text) {
  if (!file || file->GetFieldType(field) != VT_STRING) return -1;
  for (int slot = 0; slot < file->GetSlotCount(); ++slot) {
    const uint8_t* value = file->GetFieldAddress(slot, field);
    if (value && strcasecmp(reinterpret_cast<const char*>(value), text ? text : "") == 0) return slot;
  }
  return -1;
}

int DataBase::FindRecord(int key0, int key1) { return file ? file->GetRecordIndex(key0, key1) : 0; }

const uint8_t* DataBase::FieldFor(Word* block, Word emptyResult, int* room) {
  int record = WordToInt(block[1]);
  int field = WordToInt(block[2]);
  if (record < 0) return nullptr;
  block[0] = emptyResult;
  const uint8_t* value = file ? file->GetFieldAddress(record, field) : nullptr;
  if (value && room) *room = file->GetFieldRoom(field);
  return value;
}

void DataBase::GetRecordFieldInt(Word* block) {
  int32_t number;
  if (const uint8_t* value = FieldFor(block, IntToWord(0))) {
    std::memcpy(&number, value, 4);
    block[0] = IntToWord(number);
  }
}

void DataBase::GetRecordFieldFloat(Word* block) {
  float number;
  if (const uint8_t* value = FieldFor(block, FloatToWord(0.0f))) {
    std::memcpy(&number, value, 4);
    block[0] = FloatToWord(number);
  }
}

void DataBase::GetRecordFieldBool(Word* block) {
  if (const uint8_t* value = FieldFor(block, 0)) block[0] = value[0];
}

void DataBase::GetRecordFieldString(Word* block) {
  int room = 0;
  const uint8_t* value = FieldFor(block, PointerToWord(StringPoolStore("")), &room);
  if (!value) return;
  // Read within the field's room: a number field holds no terminator.
  std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), size_t(room)));
  block[0] = PointerToWord(StringPoolStore(text.c_str()));
}

void RegisterDataBaseClass() {
  if (DataBase::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "DataBase", [] { return static_cast<Entity*>(new DataBase); }, &DataBase::ClassRecord);
  DataBase::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddProperty("database:data", new ResourceProperty, Getter<&GetNodeResourceFile>,
                    Setter<&DataBase::SetDataBaseFile>);
  const uint32 flags = FUNCTION_SCRIPT_METHOD | FUNCTION_TAKES_BLOCK;
  type->AddMethod("GetNumRecords():int", Native<&DataBase::GetNumRecords>, flags);
  type->AddMethod("GetNumFields():int", Native<&DataBase::GetNumFields>, flags);
  type->AddMethod("FindRecordFromFieldString(int,string):int", Native<&DataBase::FindRecordFromFieldString>, flags);
  type->AddMethod("FindRecord(int,int):int", Native<&DataBase::FindRecord>, flags);
  type->AddMethod("GetRecordFieldInt(int,int):int", Native<&DataBase::GetRecordFieldInt>, flags);
  type->AddMethod("GetRecordFieldFloat(int,int):float", Native<&DataBase::GetRecordFieldFloat>, flags);
  type->AddMethod("GetRecordFieldBool(int,int):bool", Native<&DataBase::GetRecordFieldBool>, flags);
  type->AddMethod("GetRecordFieldString(int,int):string", Native<&DataBase::GetRecordFieldString>, flags);
}
