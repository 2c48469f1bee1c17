#include "resources/ResourceLookup.h"

#include <cstring>

#include "core/FixedString.h"
#include "resources/ResourceFileResolver.h"
#include "resources/ResourceRegistry.h"

ResourceRef* GetOrCreateResource(const char* name, const char* options, ResourceConstructor construct) {
  if (!name || !*name || !construct) return nullptr;
  FixedString normalized;
  NormalizeResourceName(normalized, name);
  if (ResourceRef* found = ResourceRef::Find(normalized.text, options)) return found;

  FixedString resolved;
  if (ResolveResourceFile(normalized.text, resolved.text, FixedString::kCapacity)) {
    if (std::strcmp(resolved.text, normalized.text) != 0) {
      // Looked up in the form the resource will be registered under, so that a
      // shortcut target written with backslashes is shared, not loaded again.
      FixedString target;
      NormalizeResourceName(target, resolved.text);
      if (ResourceRef* found = ResourceRef::Find(target.text, options)) return found;
    }
    return construct(resolved.text, options);
  }

  ResourceRef* placeholder = construct("", options);
  placeholder->CreateDefaultContent();
  placeholder->Rename(normalized.text, options, false);
  placeholder->SetState(RESOURCE_FILE_MISSING);
  ReportMissingResource(normalized.text);
  return placeholder;
}
