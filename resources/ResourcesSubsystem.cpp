#include "resources/ResourcesSubsystem.h"

#include "core/GlobalState.h"
#include "resources/ResourceRef.h"

namespace {

bool g_registered = false;

}  // namespace

void RegisterResourcesSubsystem() {
  if (g_registered) return;
  g_registered = true;
  RegisterCoreSubsystem();
  AddGlobalStateReset(&ResourceRef::ClearRegistry);
}
