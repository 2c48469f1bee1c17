#include "common/SilentResolver.h"

#include <netdb.h>

#include "platform/Socket.h"

namespace {

std::mutex mutex;
std::condition_variable released;
bool silent = false;
int asked = 0;
int waiting = 0;

}  // namespace

SilentResolver::SilentResolver() {
  std::lock_guard<std::mutex> lock(mutex);
  silent = true;
  asked = 0;
  platform::SetHostResolver(&SilentResolver::Resolve);
}

SilentResolver::~SilentResolver() {
  platform::SetHostResolver(nullptr);
  std::unique_lock<std::mutex> lock(mutex);
  silent = false;
  released.notify_all();
  // The lookups let go must leave the resolver before its state can be reused.
  released.wait(lock, [] { return waiting == 0; });
}

int SilentResolver::Asked() {
  std::lock_guard<std::mutex> lock(mutex);
  return asked;
}

int SilentResolver::Resolve(const char*, const char*, const addrinfo*, addrinfo** result) {
  *result = nullptr;
  std::unique_lock<std::mutex> lock(mutex);
  ++asked;
  ++waiting;
  released.wait(lock, [] { return !silent; });
  --waiting;
  released.notify_all();
  return EAI_AGAIN;
}
