/*
 * Fills the caller's buffer from /dev/urandom, looping until every requested byte has arrived.
 */
#include "platform/Entropy.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool ReadRandomBytes(void* buffer, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, out + done, size - done);
    // A read interrupted by a signal is retried; an error or end of input ends the loop, and the
    // result is false.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  close(fd);
  return done == size;
}

}  // namespace platform
