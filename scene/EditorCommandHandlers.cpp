#include "scene/EditorCommandHandlers.h"

#include <cstddef>
#include <vector>

namespace {

std::vector<EditorCommandHandler>& Handlers() {
  static std::vector<EditorCommandHandler> handlers;
  return handlers;
}

}  // namespace

void AddEditorCommandHandler(int, uint32_t, const char*, const char*, EditorCommandHandler handler) {
  if (handler) Handlers().push_back(handler);
}

bool DispatchEditorCommand(int commandId) {
  // A handler may add another; the walk goes by index.
  for (std::size_t i = 0; i < Handlers().size(); ++i)
    if (Handlers()[i](commandId, 0)) return true;
  return false;
}

int GetEditorCommandHandlerCount() { return int(Handlers().size()); }

void ClearEditorCommandHandlers() { Handlers().clear(); }
