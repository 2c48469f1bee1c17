#pragma once
// The files of one folder written while it is watched: bytes changed in
// place (a write or a cut) or a file put under the name (created, renamed
// or exchanged into it). A new time or new permissions alone are no write,
// so a file that was only dated again is told apart from a rewritten one,
// whether it was rewritten in place or replaced.
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>

class FileWriteWatch {
 public:
  explicit FileWriteWatch(const std::string& folder) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd >= 0 && inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
      close(fd);
      fd = -1;
    }
  }
  ~FileWriteWatch() {
    if (fd >= 0) close(fd);
  }
  FileWriteWatch(const FileWriteWatch&) = delete;
  FileWriteWatch& operator=(const FileWriteWatch&) = delete;

  bool IsWatching() const { return fd >= 0; }
  // The names written since the watch began or the last call.
  std::set<std::string> Written() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.insert(event->name);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd;
};
