#pragma once
// DataBase: a passive node that gives scripts read access to a database file
// (typed fields, keyed records), held as a shared DataBaseFile.
//
// Record and field indexes count from 0. The field getters answer 0, false or
// "" for a record or field outside the table, a slot no record filled, or no
// file; a negative record leaves the result word as it was. Texts returned to
// scripts are copies in the script string pool, so a reload of the file never
// pulls them away.
#include "scene/Node.h"

class DataBaseFile;

class DataBase : public Node {
 public:
  static ClassType* ClassRecord;

  ~DataBase() override;
  ClassType* GetClass() const override;
  ResourceRef* GetMainResource() override;
  // The file's short name, "" without file.
  const char* FillImplicitName(FixedString& buffer) override;

  // The "database:data" setter: holds the database of path (null for an empty
  // path); another file than the one held sends "propertychange".
  void SetDataBaseFile(const char* path);
  DataBaseFile* GetDataBaseFile() const { return file; }

  // Script methods.
  int GetNumRecords();
  int GetNumFields();
  int FindRecordFromFieldString(int field, const char* text);
  int FindRecord(int key0, int key1);
  // Blocks {result, record, field}.
  void GetRecordFieldInt(Word* block);
  void GetRecordFieldFloat(Word* block);
  void GetRecordFieldBool(Word* block);
  void GetRecordFieldString(Word* block);

 private:
  // The field's bytes and their room, or null; writes the empty result into
  // word 0 unless the record is negative.
  const uint8_t* FieldFor(Word* block, Word emptyResult, int* room = nullptr);

  DataBaseFile* file = nullptr;
};

// Registers class DataBase (after Node).
void RegisterDataBaseClass();
