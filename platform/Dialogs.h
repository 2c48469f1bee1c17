#pragma once
// The one process-wide dialog interface. Every modal box of the engine and the
// editor goes through it: message boxes, choice boxes whose buttons are one
// '#'-separated text, and file or folder dialogs.
//
// With a display the platform installs a real implementation; tests install an
// answerer that replies from a queue; with none installed a box is written to
// standard error and its default answer taken, so nothing ever blocks headless.
#include <string>
#include <vector>

namespace platform {

enum class DialogKind { Choice, FileOpen, FileSave, Folder };
// The symbol a choice box shows beside its text.
enum class DialogIcon { None, Information, Warning, Error };

// One entry of a file dialog's type list: "Scene files" with {"*.scene"}.
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// A choice box shows at most this many buttons; later labels are dropped.
constexpr int kMaxDialogButtons = 8;

struct DialogRequest {
  DialogKind kind = DialogKind::Choice;
  std::string title;
  std::string text;     // body of a choice box
  std::string buttons;  // "Yes#No#Cancel"; empty for file and folder dialogs
  int defaultButton = 0;
  DialogIcon icon = DialogIcon::None;
  std::string initialPath;
  std::vector<FileFilter> filters;  // file dialogs only
};

struct DialogAnswer {
  int button = 0;    // 0-based index of the chosen button; -1 when cancelled
  std::string path;  // the chosen file or folder, "" when cancelled
  std::string error; // why the box could not be shown ("" when it was); the answer is then a cancel or the default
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

// Where AskUser and ShowMessageBox report a box that could not be shown (its
// message would otherwise be lost): the layer sits below the engine's log, so
// the shell points this hook at it; until one is set, standard error. Returns
// the previous hook; null restores standard error.
using DialogFailureHook = void (*)(const char* line);
DialogFailureHook SetDialogFailureHook(DialogFailureHook hook);

// The labels of a '#'-separated button text, at most kMaxDialogButtons.
std::vector<std::string> SplitButtonLabels(const std::string& buttons);

// A file-type list given as label and pattern texts, each ended by a NUL, the
// list ended by an empty label ("Scenes\0*.scene;*.branch\0\0"); patterns
// are separated by ';'. Null reads as an empty list.
std::vector<FileFilter> ParseFileFilterList(const char* list);

// A choice box: answers the 0-based index of the chosen button.
int AskUser(const std::string& title, const std::string& text, const std::string& buttons,
            int defaultButton = 0);

// Message boxes with a standard button set, as the engine's callers name
// them: the type word holds the button set in its low four bits, the icon in
// the next four and the default button (0-based) in bits 8 to 11.
enum MessageBoxType : unsigned {
  MESSAGEBOX_OK = 0,
  MESSAGEBOX_OKCANCEL = 1,
  MESSAGEBOX_ABORTRETRYIGNORE = 2,
  MESSAGEBOX_YESNOCANCEL = 3,
  MESSAGEBOX_YESNO = 4,
  MESSAGEBOX_RETRYCANCEL = 5,
  MESSAGEBOX_ICONSTOP = 0x10,
  MESSAGEBOX_ICONQUESTION = 0x20,
  MESSAGEBOX_ICONEXCLAMATION = 0x30,
  MESSAGEBOX_ICONINFORMATION = 0x40,
  MESSAGEBOX_DEFAULTBUTTON2 = 0x100,
  MESSAGEBOX_DEFAULTBUTTON3 = 0x200,
};
// The answer of a message box: the pressed button.
enum MessageBoxAnswer : int {
  ANSWER_OK = 1,
  ANSWER_CANCEL = 2,
  ANSWER_ABORT = 3,
  ANSWER_RETRY = 4,
  ANSWER_IGNORE = 5,
  ANSWER_YES = 6,
  ANSWER_NO = 7,
};

// Shows a choice box of the type's buttons ("Yes#No" for MESSAGEBOX_YESNO)
// and answers the pressed button's MessageBoxAnswer. An unknown button set
// shows "OK"; a default button beyond the set is the first. A box closed
// without a button answers Cancel when it has one, else its default button.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type);

}  // namespace platform
