#include "platform/Dialogs.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace platform {
namespace {

DialogService* g_dialogService = nullptr;
DialogFailureHook g_dialogFailureHook = nullptr;

// The button sets of the message-box types, in type order: labels and the
// answer of each button.
struct ButtonSet {
  const char* labels;
  MessageBoxAnswer answers[3];
  int count;
};
constexpr ButtonSet kButtonSets[] = {
    {"OK", {ANSWER_OK}, 1},
    {"OK#Cancel", {ANSWER_OK, ANSWER_CANCEL}, 2},
    {"Abort#Retry#Ignore", {ANSWER_ABORT, ANSWER_RETRY, ANSWER_IGNORE}, 3},
    {"Yes#No#Cancel", {ANSWER_YES, ANSWER_NO, ANSWER_CANCEL}, 3},
    {"Yes#No", {ANSWER_YES, ANSWER_NO}, 2},
    {"Retry#Cancel", {ANSWER_RETRY, ANSWER_CANCEL}, 2},
};

DialogIcon IconOfType(unsigned type) {
  switch (type & 0xF0) {
    case MESSAGEBOX_ICONSTOP:
      return DialogIcon::Error;
    case MESSAGEBOX_ICONEXCLAMATION:
      return DialogIcon::Warning;
    case MESSAGEBOX_ICONQUESTION:
    case MESSAGEBOX_ICONINFORMATION:
      return DialogIcon::Information;
    default:
      return DialogIcon::None;
  }
}

// Shows a choice box; one that could not be shown is reported with its
// caption, the reason and its text.
DialogAnswer ShowChoiceBox(const DialogRequest& request, const char* operation) {
  DialogAnswer answer = ShowDialog(request);
  if (answer.error.empty()) return answer;
  const std::string line = std::string(operation) + ": the box \"" + request.title + "\" could not be shown (" +
                           answer.error + "): " + request.text;
  if (g_dialogFailureHook)
    g_dialogFailureHook(line.c_str());
  else
    std::fprintf(stderr, "[dialog] %s\n", line.c_str());
  return answer;
}

}  // namespace

DialogFailureHook SetDialogFailureHook(DialogFailureHook hook) {
  DialogFailureHook previous = g_dialogFailureHook;
  g_dialogFailureHook = hook;
  return previous;
}

void SetDialogService(DialogService* service) { g_dialogService = service; }
DialogService* GetDialogService() { return g_dialogService; }

DialogAnswer ShowDialog(const DialogRequest& request) {
  if (g_dialogService) return g_dialogService->Show(request);
  std::fprintf(stderr, "[dialog] %s: %s [%s] -> default %d\n", request.title.c_str(),
               request.text.c_str(), request.buttons.c_str(), request.defaultButton);
  DialogAnswer answer;
  answer.button = request.kind == DialogKind::Choice ? request.defaultButton : -1;
  return answer;
}

std::vector<std::string> SplitButtonLabels(const std::string& buttons) {
  std::vector<std::string> labels;
  size_t start = 0;
  while (int(labels.size()) < kMaxDialogButtons) {
    size_t end = buttons.find('#', start);
    labels.push_back(buttons.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return labels;
}

std::vector<FileFilter> ParseFileFilterList(const char* list) {
  std::vector<FileFilter> filters;
  if (!list) return filters;
  while (*list) {
    FileFilter filter;
    filter.label = list;
    list += filter.label.size() + 1;
    if (!*list) {  // no patterns: that NUL also ends the list
      filters.push_back(filter);
      break;
    }
    std::string patterns = list;
    list += patterns.size() + 1;
    size_t start = 0;
    while (start < patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      if (end > start) filter.patterns.push_back(patterns.substr(start, end - start));
      start = end + 1;
    }
    filters.push_back(filter);
  }
  return filters;
}

int AskUser(const std::string& title, const std::string& text, const std::string& buttons,
            int defaultButton) {
  DialogRequest request;
  request.title = title;
  request.text = text;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  return ShowChoiceBox(request, "AskUser").button;
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  unsigned setIndex = type & 0xF;
  const ButtonSet& set = setIndex < std::size(kButtonSets) ? kButtonSets[setIndex] : kButtonSets[MESSAGEBOX_OK];
  int defaultButton = int((type >> 8) & 0xF);
  if (defaultButton >= set.count) defaultButton = 0;
  DialogRequest request;
  request.title = caption;
  request.text = text;
  request.buttons = set.labels;
  request.defaultButton = defaultButton;
  request.icon = IconOfType(type);
  int button = ShowChoiceBox(request, "ShowMessageBox").button;
  if (button >= 0 && button < set.count) return set.answers[button];
  for (int i = 0; i < set.count; ++i)
    if (set.answers[i] == ANSWER_CANCEL) return ANSWER_CANCEL;
  return set.answers[defaultButton];
}

}  // namespace platform
