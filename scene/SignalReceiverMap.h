#pragma once
// SignalReceiverMap: the one global table from a signal name to the
// SignalReceiver nodes listening under it, and the broadcast by name that walks
// it. Names are keys of at most 31 characters (longer names are cut there) and
// compare without regard to ASCII case; each entry lists its receivers in the
// order they were added. An entry that empties stays.
//
// Receivers keep the map right themselves: setting a receiver's name moves it
// to that entry, destroying it takes it out. The SignalReceiver class clears
// the whole map when its class record is deleted (shutdown, global reset).
//
// A broadcast walks the entry as it was when it began: a receiver destroyed or
// renamed by a signal passed on meanwhile is skipped from then on, one added
// meanwhile first hears the next broadcast. Loops (an emitter reached by one of
// its own receivers) end at SendSignal's nesting limit. Main thread only.
#include <vector>

#include "core/Signal.h"

class SignalReceiver;

// Longest key; a name is cut to this many characters.
constexpr int kSignalNameMaxLength = 31;

class SignalReceiverMap {
 public:
  // Appends receiver to the entry of name, creating the entry when absent.
  static void Insert(const char* name, SignalReceiver* receiver);
  // Removes the first occurrence of receiver from the entry of name.
  static void Remove(const char* name, SignalReceiver* receiver);
  // Deletes every entry.
  static void Clear();
  // The receivers listed under name now (a copy); empty when there is no entry.
  static std::vector<SignalReceiver*> GetReceivers(const char* name);
  static bool HasEntry(const char* name);
};

// For each receiver listed under name, in order, and each of its six witnesses
// in order whose id is not 0: SendSignal (the signal's caller, the witness,
// the signal's activator or null when it is gone, the signal's value). Returns
// the number of receivers the entry listed when the broadcast began; 0 when the
// map has no entry of that name.
int BroadcastNamedSignal(const char* name, const Signal& signal);
