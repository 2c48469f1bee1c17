#pragma once
// VarData: a passive node that gives scripts a variable file: key/value text in
// the settings format, held as a shared DataFile and parsed into a store that
// scripts read, change and save back. The store exists exactly while a file is
// held.
//
// Only text data is parsed ("txt", "xml", "raw"). A file of another kind, or
// one that exists but could not be read, leaves the store empty, and "Save()"
// then refuses (logged) rather than replace the file with an empty store. A
// missing file gives an empty store that "Save()" writes as a new file.
//
// Texts returned to scripts are copies in the script string pool.
#include <memory>

#include "core/Settings.h"
#include "scene/Node.h"

class DataFile;

class VarData : public Node {
 public:
  static ClassType* ClassRecord;

  ~VarData() override;
  ClassType* GetClass() const override;
  ResourceRef* GetMainResource() override;
  // The file's short name, "" without file.
  const char* FillImplicitName(FixedString& buffer) override;

  // The "vardata:data" setter: holds the data file of path (null for an empty
  // path). Setting the file already held changes nothing; another file
  // replaces the store (unsaved changes are lost) and sends "propertychange".
  void SetDataFile(const char* path);

  // Script methods.
  int GetNumVars();
  bool DoesVarExist(const char* key);
  void SetVar(const char* key, const char* value);
  const char* GetVar(const char* key);
  bool Save();

  DataFile* GetDataFile() const { return dataFile; }
  Settings* GetStore() const { return store.get(); }

 private:
  DataFile* dataFile = nullptr;
  std::unique_ptr<Settings> store;
  bool unreadable = false;  // the file exists but gave no text: never overwrite it
};

// Registers class VarData (after Node).
void RegisterVarDataClass();
