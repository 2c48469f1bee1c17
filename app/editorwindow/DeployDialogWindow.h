#pragma once
// The "Deploy Game" dialog drawn over Dear ImGui: a modal window in the
// middle of the editor, with the controls of the dialog model (DeployDialog.h)
// from top to bottom: "Source:" (game title, game folder), "Target:"
// (platform list, target folder with "Browse.."), the four filters, the
// "Copy:" and "Config:" check boxes, the current file, the progress bar, the
// file count, OK and Cancel/Close. Edits and check boxes change the model at
// once; commands are posted to it and run outside the frame. Data texts
// (paths) are drawn as they stand. Main thread only.
#include <functional>

// Draws the open deploy dialog, if any, inside an interface frame; a dialog
// that closed takes its modal window away in the next frame.
void DrawDeployDialogWindow();

// Installs the editor's dialog runner: a dialog that opens stays open and is
// drawn by DrawDeployDialogWindow, and while its deployment runs the progress
// is shown by presentFrame (at most every tenth of a second), which draws a
// frame of the interface over the last game frame.
void InstallDeployDialogWindow(std::function<void()> presentFrame);

// Where the last frame drew the control (its centre, display pixels); false
// when it drew none such (tests click what the user saw).
bool FindDeployDialogControl(int control, float& x, float& y);
