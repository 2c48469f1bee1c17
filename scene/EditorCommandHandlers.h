#pragma once
// The editor command handler list: how subsystems below the shell take part
// in the editor's menu command handling. It lives here, below every subsystem
// that adds to it, so that none of them reaches up into the shell for it. A
// subsystem adds a handler at its registration (the script system adds one
// for its two recompile commands); the editor window offers every menu
// command it does not handle itself to DispatchEditorCommand, which asks the
// handlers in the order they were added until one takes the command.
//
// The list keeps only the handlers: the id, flags, label and menu name given
// with one are accepted for the menu bar the editor frame builds, and not
// stored. It lives for the process (emptied only by the global reset). Main
// thread only.
#include <cstdint>

// Takes (command id, second argument) and answers true when it handled the
// command.
using EditorCommandHandler = bool (*)(int commandId, int secondArgument);

// Appends the handler; a null handler is ignored.
void AddEditorCommandHandler(int commandId, uint32_t flags, const char* label, const char* menuName,
                             EditorCommandHandler handler);
// Calls the handlers in order with (commandId, 0) until one answers true;
// false when none does or the list is empty.
bool DispatchEditorCommand(int commandId);
int GetEditorCommandHandlerCount();
// Empties the list (the global reset).
void ClearEditorCommandHandlers();
