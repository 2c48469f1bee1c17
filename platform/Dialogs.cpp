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
