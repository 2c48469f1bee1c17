#include "platform/ZenityDialog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

const char* const kZenityMissing = "no file dialog: zenity is not installed";

std::string CaseInsensitivePattern(const std::string& pattern) {
  std::string result;
  for (char c : pattern) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      result += '[';
      result += char(std::tolower(u));
      result += char(std::toupper(u));
      result += ']';
    } else {
      result += c;
    }
  }
  return result;
}

std::vector<std::string> ZenityArguments(const DialogRequest& request) {
  std::vector<std::string> arguments = {"zenity", "--file-selection"};
  if (request.kind == DialogKind::FileSave) {
    arguments.push_back("--save");
    arguments.push_back("--confirm-overwrite");
  } else if (request.kind == DialogKind::Folder) {
    arguments.push_back("--directory");
  }
  if (!request.title.empty()) arguments.push_back("--title=" + request.title);
  if (!request.initialPath.empty()) {
    // A trailing '/' opens the dialog inside the folder.
    std::string start = request.initialPath;
    if (start.back() != '/') start += '/';
    arguments.push_back("--filename=" + start);
  }
  if (request.kind != DialogKind::Folder) {
    for (const FileFilter& filter : request.filters) {
      std::string argument = "--file-filter=" + filter.label + " |";
      for (const std::string& pattern : filter.patterns) argument += " " + CaseInsensitivePattern(pattern);
      arguments.push_back(argument);
    }
  }
  return arguments;
}

namespace {

DialogAnswer Cancelled(const std::string& error) {
  DialogAnswer answer;
  answer.button = -1;
  answer.error = error;
  return answer;
}

// Reads the child's output to its end, calling whileWaiting between reads.
std::string ReadAll(int fd, const std::function<void()>& whileWaiting) {
  std::string output;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    int polled = poll(&ready, 1, 50);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) {
      if (whileWaiting) whileWaiting();
      continue;
    }
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, size_t(got));
  }
  return output;
}

}  // namespace

DialogAnswer RunZenityDialog(const DialogRequest& request, const std::function<void()>& whileWaiting) {
  std::vector<std::string> arguments = ZenityArguments(request);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Cancelled(std::string("no file dialog: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    if (spawned == ENOENT) return Cancelled(kZenityMissing);
    return Cancelled(std::string("no file dialog: zenity did not start: ") + std::strerror(spawned));
  }
  std::string output = ReadAll(pipeEnds[0], whileWaiting);
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return Cancelled("the file dialog ended abnormally");
  int exitCode = WEXITSTATUS(status);
  if (exitCode == 1) return Cancelled("");
  if (exitCode != 0) return Cancelled("the file dialog failed with exit status " + std::to_string(exitCode));
  // One path, ended by a line feed; a name may itself hold any other character.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return Cancelled("");
  DialogAnswer answer;
  answer.button = 0;
  answer.path = output;
  return answer;
}

}  // namespace platform
