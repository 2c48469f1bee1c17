#include "scene/SignalReceiverMap.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/TextHelpers.h"
#include "scene/SignalNodes.h"

namespace {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return ToLowerAsciiChar(x) < ToLowerAsciiChar(y);
    });
  }
  static char ToLowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
};

using ReceiverTable = std::map<std::string, std::vector<SignalReceiver*>, NoCaseLess>;

// Never destroyed: receivers that die during static destruction still come here.
ReceiverTable& Table() {
  static ReceiverTable& table = *new ReceiverTable;
  return table;
}

// Counts every change of the table, so that a running broadcast can tell that
// its copy of an entry is still exact without searching the live one.
uint64 g_tableChanges = 0;

std::string MakeKey(const char* name) {
  char key[kSignalNameMaxLength + 1];
  CopyString(key, name ? name : "", sizeof(key));
  return key;
}

// Whether receiver is still listed under key; changesSeen is the table's count
// when the caller copied the entry that holds receiver.
bool StillListed(const std::string& key, SignalReceiver* receiver, uint64 changesSeen) {
  if (g_tableChanges == changesSeen) return true;
  auto it = Table().find(key);
  if (it == Table().end()) return false;
  const std::vector<SignalReceiver*>& receivers = it->second;
  return std::find(receivers.begin(), receivers.end(), receiver) != receivers.end();
}

}  // namespace

void SignalReceiverMap::Insert(const char* name, SignalReceiver* receiver) {
  Table()[MakeKey(name)].push_back(receiver);
  ++g_tableChanges;
}

void SignalReceiverMap::Remove(const char* name, SignalReceiver* receiver) {
  auto it = Table().find(MakeKey(name));
  if (it == Table().end()) return;
  std::vector<SignalReceiver*>& receivers = it->second;
  auto found = std::find(receivers.begin(), receivers.end(), receiver);
  if (found == receivers.end()) return;
  receivers.erase(found);
  ++g_tableChanges;
}

void SignalReceiverMap::Clear() {
  Table().clear();
  ++g_tableChanges;
}

std::vector<SignalReceiver*> SignalReceiverMap::GetReceivers(const char* name) {
  auto it = Table().find(MakeKey(name));
  return it == Table().end() ? std::vector<SignalReceiver*>() : it->second;
}

bool SignalReceiverMap::HasEntry(const char* name) { return Table().count(MakeKey(name)) != 0; }

int BroadcastNamedSignal(const char* name, const Signal& incoming) {
  std::string key = MakeKey(name);
  auto it = Table().find(key);
  if (it == Table().end()) return 0;
  // Copies: the receivers' handlers may change the entry and the signal's source.
  const std::vector<SignalReceiver*> receivers = it->second;
  const uint64 changesSeen = g_tableChanges;
  const Signal signal = incoming;
  for (SignalReceiver* receiver : receivers) {
    for (int pin = 0; pin < SignalReceiver::kOutputCount; ++pin) {
      // A signal passed on may have destroyed or renamed the receiver.
      if (!StillListed(key, receiver, changesSeen)) break;
      ObjectId witness = receiver->GetWitnessId(pin);
      if (witness == 0) continue;
      SendSignal(signal.caller, ObjectRef::FromId(witness), ResolveActivator(signal), signal.value);
    }
  }
  return int(receivers.size());
}
