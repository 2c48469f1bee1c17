#pragma once
// Test helper: a name resolver that never answers, put behind the platform's
// name lookup for as long as the object lives. Lookups that reach it wait
// until the object goes, and then fail, so no lookup thread outlives the test.
//
//   SilentResolver silent;
//   socket.Connect("highscores.example", "80", 200);  // LookupTimedOut after 200 ms
#include <condition_variable>
#include <mutex>

struct addrinfo;

class SilentResolver {
 public:
  SilentResolver();
  ~SilentResolver();
  SilentResolver(const SilentResolver&) = delete;
  SilentResolver& operator=(const SilentResolver&) = delete;

  // Lookups that have reached the resolver so far.
  int Asked();

 private:
  static int Resolve(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
};
