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

const char* const kZenityMissing = "zenity is not installed";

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

// Reads the child's output and error streams to their ends, calling
// whileWaiting between reads. Index 0 of fds and texts is the output, 1 the
// error stream.
void ReadBoth(const int (&fds)[2], std::string (&texts)[2], const std::function<void()>& whileWaiting) {
  bool open[2] = {true, true};
  char buffer[4096];
  while (open[0] || open[1]) {
    pollfd ready[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (open[i]) {
        ready[count] = pollfd{fds[i], POLLIN, 0};
        which[count++] = i;
      }
    int polled = poll(ready, count, 50);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) {
      if (whileWaiting) whileWaiting();
      continue;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (!ready[k].revents) continue;
      ssize_t got = read(ready[k].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0)
        open[which[k]] = false;
      else
        texts[which[k]].append(buffer, size_t(got));
    }
  }
}

// The last non-empty line zenity wrote to its error stream, the best clue to a failure.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.find_last_of('\n') + 1);  // npos + 1: the whole text
}

}  // namespace

DialogAnswer RunZenityDialog(const DialogRequest& request, const std::function<void()>& whileWaiting) {
  std::vector<std::string> arguments = ZenityArguments(request);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  auto notStarted = [](int error) { return Cancelled(std::string("zenity did not start: ") + std::strerror(error)); };
  int outputPipe[2];
  int errorPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0) return notStarted(errno);
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    int failure = errno;
    close(outputPipe[0]);
    close(outputPipe[1]);
    return notStarted(failure);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outputPipe[1]);
  close(errorPipe[1]);
  if (spawned != 0) {
    close(outputPipe[0]);
    close(errorPipe[0]);
    return spawned == ENOENT ? Cancelled(kZenityMissing) : notStarted(spawned);
  }
  const int fds[2] = {outputPipe[0], errorPipe[0]};
  std::string texts[2];
  ReadBoth(fds, texts, whileWaiting);
  close(outputPipe[0]);
  close(errorPipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string& output = texts[0];
  const std::string clue = LastLine(texts[1]);
  if (!WIFEXITED(status)) return Cancelled("zenity ended abnormally" + (clue.empty() ? "" : ": " + clue));
  int exitCode = WEXITSTATUS(status);
  // zenity answers 1 both for a cancel and for a window it could not open;
  // only its error stream tells them apart.
  if (exitCode == 1 && texts[1].find("cannot open display") != std::string::npos)
    return Cancelled("zenity could not open its window: " + clue);
  if (exitCode == 1) return Cancelled("");
  if (exitCode != 0)
    return Cancelled("zenity failed with exit status " + std::to_string(exitCode) + (clue.empty() ? "" : ": " + clue));
  // One path, ended by a line feed; a name may itself hold any other character.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return Cancelled("");
  DialogAnswer answer;
  answer.button = 0;
  answer.path = output;
  return answer;
}

}  // namespace platform
