#pragma once
// IdRegistry: the one table from ObjectIds to live objects.
//
// Ids are grouped in id systems (0-4095). Id system 0 is the scene's root;
// every global branch owns one of its own, so the objects inside a branch keep
// their numbers wherever it is placed. Each id system is a growable array of
// slots indexed by object number; slot 0 holds the owner. A number goes gap
// (skipped over when a higher one was registered; free to hand out) ->
// occupied -> released (dead until IdRegistry::Reset). Id systems of global
// branches also carry a GlobalId, found through a 4096-bucket hash with linear
// probing.
//
// Lookups are cheap (two array indexes); registering a number far beyond the
// end grows the slots and the gap list, and filling a gap is constant time.
// Main thread only. All state is global;
// IdRegistry::Reset starts a new world of ids (the objects of the old one must
// be gone or about to go).
#include <vector>

#include "core/GlobalId.h"
#include "core/ObjectId.h"

class IdObject;
class ObjectRef;

struct IdSystem {
  // Object pointers by number, or the two markers below.
  std::vector<IdObject*> slots;
  // Numbers whose slots are gaps, in the order they arose (a taken gap's
  // place goes to the last entry). A number is listed exactly while its slot
  // is a gap.
  std::vector<uint32_t> gaps;
  // For each gap number, its place in gaps, so that taking a gap costs the
  // same however the ids of a load arrive. Entries of other numbers are stale.
  std::vector<uint32_t> gapPlaces;
  GlobalId globalId;

  bool HasGlobalId() const { return !globalId.IsZero(); }
  bool IsGap(uint32_t number) const { return number < slots.size() && slots[number] == GapSlot(); }

  static IdObject* ReleasedSlot() { return nullptr; }
  static IdObject* GapSlot();
};

class IdRegistry {
 public:
  enum RegisterMode { kOnlyIntoFree = 0, kOverwrite = 1 };

  // Empties everything, makes every id-system number free and creates id
  // system 0 without owner. Test fixtures call it to start clean.
  static void Reset();

  // A free id-system number set up for owner, or -1 (logged) when all 4096
  // are in use.
  static int AllocateIdSystem(IdObject* owner);
  // Gives n back: its record is set up without owner, and n goes back on the
  // free stack unless it is already there.
  static void ReleaseIdSystem(int n);
  // Sets up record n afresh for owner when it exists.
  static void ResetIdSystem(int n, IdObject* owner);
  // Makes owner the owner of id system n (a branch keeping its number).
  static void SetOwner(int n, IdObject* owner);
  static void SetGlobalId(int n, const GlobalId& globalId);
  static bool HasOwner(int n);
  // Record n, or null when it does not exist.
  static IdSystem* GetIdSystem(int n);
  static int GetRecordCount();
  // Id systems taken from the free stack and not given back.
  static int GetUsedCount();
  // The id system that carries globalId, or -1.
  static int FindIdSystemByGlobalId(const GlobalId& globalId);

  // Stores object under id. Refused (false) for number 0, a null object, and,
  // without kOverwrite, a number that is occupied or released.
  static bool RegisterObject(ObjectId id, IdObject* object, RegisterMode mode);
  // The id's slot becomes released. Number 0 (the owner slot) and gaps are
  // never touched.
  static void UnregisterId(ObjectId id);
  static bool IsIdFree(ObjectId id, RegisterMode mode);
  // The number to hand out next in id system n: the last listed gap, else the
  // slot count; 0 when the id system is full.
  static int GetNextFreeNumber(int n);

  // Removes ref from target's list of tracking references (the others keep
  // their order) and clears ref's link; nothing when ref is not in the list.
  static void UnlinkRef(IdObject& target, ObjectRef& ref);

  // Moves whenever an id that had an object may lose it or get another (an
  // object unregistered or overwritten, an id system set up or its owner
  // set): a caller that remembers the object an id found may use it again
  // while the version stays. Registering under a free number does not move it.
  static uint32_t GetVersion() { return version; }

 private:
  static inline uint32_t version = 1;
};

// The object registered under id (suffix ignored), or null for id 0, an
// unknown id system or number, a gap and a released number.
IdObject* FindObjectById(ObjectId id);
inline IdObject* GetObjectById(ObjectId id) { return FindObjectById(id); }
