#include "platform/Dialogs.h"

#include <cstdio>

namespace platform {
namespace {
DialogService* g_dialogService = nullptr;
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
  return ShowDialog(request).button;
}

}  // namespace platform
