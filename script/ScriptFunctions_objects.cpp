// Objects and entities of the built-in function library: lookups by id and by
// class, the first Script node of a script name, and object addresses as
// script integers.
//
// An address handed to a script is never read back as a pointer: a script
// int is 32 bits and could be anything. "GetPointerFromObject" records every
// address it hands out (its low 32 bits, the integer the script sees) with the
// full address and the object's id; "GetObjectFromPointer" answers that id
// only when the integer is recorded and the live object under the id still
// sits at that address. A deleted object, an address now used by another
// object and a made-up integer all give 0.
#include <strings.h>

#include <cstdint>
#include <unordered_map>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "script/Script.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

struct HandedOutAddress {
  uintptr_t address = 0;
  ObjectId id = 0;
};

std::unordered_map<uint32_t, HandedOutAddress>& HandedOut() {
  static std::unordered_map<uint32_t, HandedOutAddress> records;
  return records;
}

// The live entity under the id when it still sits at the address, else null.
Entity* LiveAt(const HandedOutAddress& record) {
  Entity* object = FindEntityById(record.id);
  return object && reinterpret_cast<uintptr_t>(object) == record.address ? object : nullptr;
}

}  // namespace

int32 GetPointerFromObject(Entity* object) {
  if (!object || object->GetId() == 0) return 0;
  auto address = reinterpret_cast<uintptr_t>(object);
  auto handedOut = uint32_t(address);
  HandedOutAddress& record = HandedOut()[handedOut];
  if (record.address != address && record.address != 0 && LiveAt(record)) {
    // Two live objects whose addresses agree in their low 32 bits: the
    // integer would name either, so the second gets none.
    LogPrintf("GetPointerFromObject: the address of object %u matches another live object's in 32 bits; 0 given",
              object->GetId());
    return 0;
  }
  record = {address, object->GetId()};
  return int32(handedOut);
}

ObjectId GetObjectFromPointer(int32 address) {
  if (address == 0) return 0;
  auto found = HandedOut().find(uint32_t(address));
  if (found == HandedOut().end()) return 0;
  Entity* object = LiveAt(found->second);
  return object ? object->GetId() : 0;
}

Entity* GetObjectFromID(ObjectId id) { return FindEntityById(id); }

bool IsEntityValid(Entity* object) { return object != nullptr; }

int32 GetNumEntities(int32 classIndex) {
  ClassType* type = GetClassByIndex(classIndex);
  return type ? type->GetNumOwnInstances() : 0;
}

Entity* GetEntity(int32 classIndex, int32 index) {
  ClassType* type = GetClassByIndex(classIndex);
  return type ? type->GetInstance(index) : nullptr;
}

Script* FindScript(const char* name) { return FindScriptByName(name); }

void ResetObjectAddresses() { std::unordered_map<uint32_t, HandedOutAddress>().swap(HandedOut()); }

}  // namespace script_library
