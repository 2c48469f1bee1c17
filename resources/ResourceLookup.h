#pragma once
// The get-or-create sequence every resource kind's getter runs, written once:
//   1. an empty name gives null;
//   2. the registered resource under the normalised name and the options, with
//      one more reference;
//   3. else, when the file resolves (directly, through shortcuts, or as a
//      missing file of a registered extension), the resource registered under
//      the resolved name, or a new one constructed on it (its constructor
//      loads, and reports a missing file itself);
//   4. else a placeholder: constructed unnamed, given its default content,
//      renamed to the normalised name (so that a reload finds the file once it
//      appears), state RESOURCE_FILE_MISSING, "Missing resource" logged.
// A missing file therefore never gives null. The caller owns one reference.
//
// Kinds call GetResource<Kind>. A registered resource of another kind under
// the same key gives null (logged) rather than a resource of the wrong type.
#include "core/Log.h"
#include "resources/ResourceRef.h"

// Constructs a resource of one kind: new Kind(name, options).
using ResourceConstructor = ResourceRef* (*)(const char* name, const char* options);

ResourceRef* GetOrCreateResource(const char* name, const char* options, ResourceConstructor construct);

template <typename Kind>
Kind* GetResource(const char* name, const char* options) {
  ResourceRef* resource = GetOrCreateResource(
      name, options, [](const char* n, const char* o) -> ResourceRef* { return new Kind(n, o); });
  if (!resource) return nullptr;
  if (auto* kind = dynamic_cast<Kind*>(resource)) return kind;
  LogPrintf("GetResource: \"%s\" is held as a resource of another kind", resource->GetKey());
  resource->Release();
  return nullptr;
}
