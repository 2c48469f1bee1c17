#include "platform/SdlWindowSystem_local.h"
#include "platform/ZenityDialog.h"

namespace platform {

void SdlWindowSystem::InstallDialogService() {
  dialogService_ = std::make_unique<SdlDialogService>(*this);
  SetDialogService(dialogService_.get());
}

DialogAnswer SdlDialogService::Show(const DialogRequest& request) {
  if (request.kind != DialogKind::Choice) {
    // Queued events wait for the run loop; pumping only keeps the window
    // answering its desktop, which would otherwise call the program hung.
    return RunZenityDialog(request, [] { SDL_PumpEvents(); });
  }
  std::vector<std::string> labels = SplitButtonLabels(request.buttons);
  int defaultButton = request.defaultButton >= 0 && request.defaultButton < int(labels.size()) ? request.defaultButton : 0;
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < labels.size(); ++i) {
    uint32_t flags = int(i) == defaultButton
                         ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT
                         : 0;
    buttons.push_back(SDL_MessageBoxButtonData{flags, int(i), labels[i].c_str()});
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (request.icon) {
    case DialogIcon::Error:
      box.flags |= SDL_MESSAGEBOX_ERROR;
      break;
    case DialogIcon::Warning:
      box.flags |= SDL_MESSAGEBOX_WARNING;
      break;
    default:
      box.flags |= SDL_MESSAGEBOX_INFORMATION;
      break;
  }
  box.window = windowSystem_.GetSdlWindow();
  box.title = request.title.c_str();
  box.message = request.text.c_str();
  box.numbuttons = int(buttons.size());
  box.buttons = buttons.data();
  DialogAnswer answer;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) answer.error = SDL_GetError();
  // Closing the box answers like Escape: the default button.
  answer.button = pressed >= 0 ? pressed : defaultButton;
  return answer;
}

}  // namespace platform
