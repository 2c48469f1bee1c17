#pragma once
// The one process-wide dialog interface. Every modal box of the engine and the
// editor goes through it: message boxes, choice boxes whose buttons are one
// '#'-separated text, and file or folder dialogs.
//
// With a display the platform installs a real implementation; tests install an
// answerer that replies from a queue; with none installed a box is written to
// standard error and its default answer taken, so nothing ever blocks headless.
#include <string>

namespace platform {

enum class DialogKind { Choice, FileOpen, FileSave, Folder };

struct DialogRequest {
  DialogKind kind = DialogKind::Choice;
  std::string title;
  std::string text;     // body, or the file filter for file dialogs
  std::string buttons;  // "Yes#No#Cancel"; empty for file and folder dialogs
  int defaultButton = 0;
  std::string initialPath;
};

struct DialogAnswer {
  int button = 0;    // 0-based index of the chosen button; -1 when cancelled
  std::string path;  // the chosen file or folder, "" when cancelled
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual DialogAnswer Show(const DialogRequest& request) = 0;
};

// Installs the service (not owned); null restores the headless fallback.
void SetDialogService(DialogService* service);
DialogService* GetDialogService();

// Shows a box through the installed service or the headless fallback.
DialogAnswer ShowDialog(const DialogRequest& request);

// A choice box: answers the 0-based index of the chosen button.
int AskUser(const std::string& title, const std::string& text, const std::string& buttons,
            int defaultButton = 0);

}  // namespace platform
