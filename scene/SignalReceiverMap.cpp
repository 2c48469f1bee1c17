#include "scene/SignalReceiverMap.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/TextHelpers.h"
#include "scene/SignalNodes.h"

namespace {

// Each listing carries a serial number of its own, so that a receiver made at
// the address of one that died (or listed again after a rename) is never taken
// for the listing a running broadcast copied.
struct Listing {
  SignalReceiver* receiver;
  uint64 serial;
  bool operator==(const Listing&) const = default;
};

using ReceiverTable = std::map<std::string, std::vector<Listing>, NoCaseLess>;

// Never destroyed: receivers that die during static destruction still come here.
ReceiverTable& Table() {
  static ReceiverTable& table = *new ReceiverTable;
  return table;
}

// Counts every change of the table, so that a running broadcast can tell that
// its copy of an entry is still exact without searching the live one.
uint64 g_tableChanges = 0;
uint64 g_lastSerial = 0;

std::string MakeKey(const char* name) {
  char key[kSignalNameMaxLength + 1];
  CopyString(key, name ? name : "", sizeof(key));
  return key;
}

// Whether listing is still in the entry of key; changesSeen is the table's
// count when the caller copied the entry.
bool StillListed(const std::string& key, const Listing& listing, uint64 changesSeen) {
  if (g_tableChanges == changesSeen) return true;
  auto it = Table().find(key);
  if (it == Table().end()) return false;
  const std::vector<Listing>& listings = it->second;
  return std::find(listings.begin(), listings.end(), listing) != listings.end();
}

auto FindReceiver(std::vector<Listing>& listings, SignalReceiver* receiver) {
  return std::find_if(listings.begin(), listings.end(),
                      [receiver](const Listing& listing) { return listing.receiver == receiver; });
}

}  // namespace

void SignalReceiverMap::Insert(const char* name, SignalReceiver* receiver) {
  Table()[MakeKey(name)].push_back({receiver, ++g_lastSerial});
  ++g_tableChanges;
}

void SignalReceiverMap::Remove(const char* name, SignalReceiver* receiver) {
  auto it = Table().find(MakeKey(name));
  if (it == Table().end()) return;
  std::vector<Listing>& listings = it->second;
  auto found = FindReceiver(listings, receiver);
  if (found == listings.end()) return;
  listings.erase(found);
  ++g_tableChanges;
}

void SignalReceiverMap::Clear() {
  Table().clear();
  ++g_tableChanges;
}

std::vector<SignalReceiver*> SignalReceiverMap::GetReceivers(const char* name) {
  std::vector<SignalReceiver*> receivers;
  auto it = Table().find(MakeKey(name));
  if (it != Table().end())
    for (const Listing& listing : it->second) receivers.push_back(listing.receiver);
  return receivers;
}

bool SignalReceiverMap::HasEntry(const char* name) { return Table().count(MakeKey(name)) != 0; }

int BroadcastNamedSignal(const char* name, const Signal& incoming) {
  std::string key = MakeKey(name);
  auto it = Table().find(key);
  if (it == Table().end()) return 0;
  // Copies: the receivers' handlers may change the entry and the signal's source.
  const std::vector<Listing> listings = it->second;
  const uint64 changesSeen = g_tableChanges;
  const Signal signal = incoming;
  for (const Listing& listing : listings) {
    for (int pin = 0; pin < SignalReceiver::kOutputCount; ++pin) {
      // A signal passed on may have destroyed or renamed the receiver.
      if (!StillListed(key, listing, changesSeen)) break;
      ObjectId witness = listing.receiver->GetWitnessId(pin);
      if (witness == 0) continue;
      SendSignal(signal.caller, ObjectRef::FromId(witness), ResolveActivator(signal), signal.value);
    }
  }
  return int(listings.size());
}
