#pragma once
// The resource registry: one process-wide map from key (a resource's
// normalised path followed by its options) to the live resource, matched with
// ASCII letters folded and walked in the order of a byte comparison with
// letters folded. The map holds no
// reference of its own: an entry lives while its resource's count is above
// zero. Resources enter and leave it themselves (ResourceRef.h); this header
// offers the look-ups, the walk, the extension list and the shell's reload.
//
// Keys point at the key text inside each resource, so a look-up allocates
// nothing; it hashes the key once. Walks sort a copy of the keys. Main thread
// only.
#include <cstddef>

#include "core/FixedString.h"

class ResourceRef;

// Copies name (cut at 259 characters), turns '\' into '/', strips the
// resource file system's base path from the front and lower-cases ASCII
// letters. A null name gives an empty path.
FixedString& NormalizeResourceName(FixedString& out, const char* name);
FixedString NormalizeResourceName(const char* name);

// Logs "Missing resource: \"%s\"" for a non-empty name.
void ReportMissingResource(const char* name);

// Appends an extension (without the dot) to the resource extension list; an
// extension may stand in it more than once.
void RegisterResourceExtension(const char* extension);
// True when the extension equals an entry of the list, ASCII case folded.
bool IsResourceExtension(const char* extension);

// The entry under key (compared with ASCII case folded), or null. Adds no
// reference.
ResourceRef* FindRegisteredResource(const char* key);
// Number of entries.
size_t GetResourceCount();
// Calls visit on every entry in key order. The walk runs over a snapshot of
// the entries taken at its start, and visits an entry only while it is still
// registered; visit may create, release or re-key resources.
void ForEachResource(void (*visit)(ResourceRef* resource, void* context), void* context);

// The shell's reload command: logs "---------- Reloading resources...",
// CheckReload on every entry in key order (over a snapshot; each entry held
// while it reloads and skipped once it is no longer registered), then sends
// "reload_resources" (forced) and returns what the event answered.
bool ReloadResources();

// Entry points of ResourceRef (not for other callers).
namespace resource_registry {
void Enter(ResourceRef* resource);
// Removes the entry under the resource's key when it maps to the resource.
void Leave(ResourceRef* resource);
void Clear();
}  // namespace resource_registry
