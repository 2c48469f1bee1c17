#pragma once
// ResourceRef: the base of every loaded asset (texture, font, shader, mesh, data
// file, sound, branch file, height map, compiled script). A resource holds the
// content of one file, is loaded once and shared by every holder that names the
// same file with the same options, and is kept in the resource registry
// (ResourceRegistry.h) under its key: the normalised path followed by the
// options text.
//
// Counting: a resource starts with one reference (its creator's). Each further
// get-or-create of the same key adds one; every holder calls Release once, and
// the resource is deleted when the count reaches zero, whether it is
// registered or not. Rename re-keys a resource and keeps its count.
//
// A resource never owns the registry entry of another: Release and Rename
// remove the entry under their key only when it still maps to this resource,
// so a newer resource that took an equal key stays findable.
//
// Kinds derive from it, implement Load (read the content from the stored path)
// and GetMemoryUsage, and may build placeholder content in
// CreateDefaultContent. Kinds get their resources through the one
// get-or-create sequence (ResourceLookup.h). Main thread only.
#include <cstdint>

#include "core/Entity.h"
#include "core/FixedString.h"
#include "core/Types.h"

class FileSystem;
struct int2;

// Values of the state word.
enum ResourceState : uint32 {
  RESOURCE_LOADED = 0,         // loaded, or nothing to load
  RESOURCE_CONTENT_SET = 1,    // a kind's content is in place (shared device texture, filled sound)
  RESOURCE_LOAD_ERROR = 3,     // the file could not be decoded; content is the placeholder
  RESOURCE_FILE_MISSING = 4,   // the file is missing; content is the placeholder
};

class ResourceRef : public Entity {
 public:
  static ClassType* ClassRecord;
  static constexpr int kExtensionCapacity = 16;
  static constexpr int kOptionsCapacity = 16;

  // Normalises the name into the path, derives extension, short name and key,
  // and enters the resource in the registry (overwriting an equal key) unless
  // the name is empty. The count is 1; the file time is the file system's time
  // of the path (a kind's own GetFileTime is not in force yet). Options may be
  // null and are kept as given, cut at 15 characters.
  ResourceRef(const char* name, const char* options);
  // Leaves the registry when the entry under its key is this resource.
  ~ResourceRef() override;

  ClassType* GetClass() const override;
  ClassType* GetCustomClass() const override { return nullptr; }

  // --- operations of the kinds ---
  // Builds placeholder content for a missing or broken file.
  virtual void CreateDefaultContent() {}
  // (Re)loads the content from the stored path; the script method "Reload".
  virtual void Load() = 0;
  // Drops device-side content.
  virtual void FreeContent() {}
  // The time hot reload compares: the file system's time of the path.
  virtual uint64_t GetFileTime();
  // Writes the content to a file without renaming the resource; the base
  // writes nothing and answers false.
  virtual bool SaveAs(const char* fileName);
  // Re-keys the resource under name and options (options null: none); an
  // empty name takes it out of the registry. The count is kept. With save,
  // and unless the resource is a placeholder for a missing file, the content
  // is written under name as given.
  virtual void Rename(const char* name, const char* options, bool save);
  virtual uint32_t GetMemoryUsage() = 0;
  // The render device was lost: drop what lives only in video memory. The
  // main loop calls it on every registered resource before the device is
  // reset, and OnDeviceRestored on every one after the reset; the base does
  // nothing in either.
  virtual void OnDeviceLost() {}
  virtual void OnDeviceRestored() {}
  virtual bool HasInfoFields() { return false; }
  virtual void GetInfoValues(int2* values);
  virtual const char* GetInfoFieldName(int index);

  // --- counting ---
  void AddRef() { ++referenceCount; }
  // Drops one reference; at zero the resource leaves the registry and is
  // deleted. The caller must not touch it afterwards.
  void Release();
  int GetRefCount() const { return referenceCount; }

  // --- reload ---
  // Stores GetFileTime; kinds call it after a successful load.
  void StoreFileTime() { fileTime = GetFileTime(); }
  // When GetFileTime differs from the stored time: Load, store the time, log
  // "Resource '%s' reloaded", true. Otherwise false.
  bool CheckReload();
  uint64_t GetStoredFileTime() const { return fileTime; }
  void SetStoredFileTime(uint64_t time) { fileTime = time; }

  // --- names ---
  const char* GetPath() const { return path.text; }
  const char* GetExtension() const { return extension; }
  const char* GetOptions() const { return options; }
  const char* GetKey() const { return key.text; }
  const char* GetShortName() const { return shortName; }
  // Length of the short name when a '.' was cut off; 0 when there was none.
  uint32_t GetShortNameLength() const { return shortNameLength; }
  // True when the registry entry under the key is this resource.
  bool IsRegistered() const;

  uint32_t GetState() const { return state; }
  void SetState(uint32_t value) { state = value; }
  bool IsFileMissing() const { return (state & RESOURCE_FILE_MISSING) != 0; }

  // Gives the resource a number in id system 0 when it has no id yet, so that
  // events and scripts can name it. Returns the id (0 when none was free).
  ObjectId EnsureId();
  // Sends "resourcechanged" (forced) with this resource; kinds call it after
  // they (re)built content.
  void SendResourceChanged();

  // Looks key = name + options (options may be null) up in the registry without
  // normalising; on a hit adds one reference and returns the resource.
  static ResourceRef* Find(const char* name, const char* options);
  // The file system resources use; null means the global one.
  static void SetFileSystem(FileSystem* fileSystem);
  static FileSystem* GetFileSystem();
  // Forgets every registry entry (the resources are not touched) and empties
  // the extension list (shutdown, test reset).
  static void ClearRegistry();

 private:
  // Script methods.
  void ScriptReload() { Load(); }
  void ScriptRename(const char* name) { Rename(name, "", false); }
  void ScriptSaveAs(const char* fileName) { SaveAs(fileName); }
  friend void RegisterResourceRefClass();

  // Sets path, extension, options, key and short name from name and options.
  void AssignNames(const char* name, const char* newOptions);
  void LeaveRegistry();

  // The count sits beside the key: a look-up by name touches both.
  uint64_t fileTime = 0;
  FixedString path;
  char extension[kExtensionCapacity] = {};
  char options[kOptionsCapacity] = {};
  int32_t referenceCount = 1;
  FixedString key;
  char shortName[FixedString::kCapacity] = {};
  uint32_t shortNameLength = 0;
  uint32_t state = RESOURCE_LOADED;
};

// Registers the abstract class "ResourceRef" (category "Resource", parent
// Entity) with the script methods "Reload", "Rename(string)" and
// "SaveAs(string)". Every kind registers it first and makes it its parent.
void RegisterResourceRefClass();

// Drops one reference of a resource; null is ignored.
inline void ReleaseResource(ResourceRef* resource) {
  if (resource) resource->Release();
}

// A setter's swap: `fresh` (one reference owned by the caller, or null)
// replaces `held`, whose reference is dropped. When fresh is the one held, its
// extra reference is dropped instead and the answer is false (nothing changed).
template <typename T>
bool ReplaceResource(T*& held, T* fresh) {
  if (fresh == held) {
    ReleaseResource(fresh);
    return false;
  }
  ReleaseResource(held);
  held = fresh;
  return true;
}
