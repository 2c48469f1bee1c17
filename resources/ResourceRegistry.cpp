#include "resources/ResourceRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Entity.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/TextHelpers.h"
#include "resources/ResourceRef.h"

namespace {

// Look-ups by name are the hot path (every holder of a resource asks for it by
// name), so entries sit in a hash table; the few walks sort a snapshot of the
// keys. Each key points at the key text of the resource it maps to; an entry
// is replaced whole when another resource takes its key, so the pointer never
// outlives its resource.
using Registry = std::unordered_map<const char*, ResourceRef*, NoCaseHash, NoCaseEqual>;

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

std::vector<std::string>& GetExtensions() {
  static std::vector<std::string> extensions;
  return extensions;
}

// The keys in walk order (bytes with ASCII letters folded, so the order does
// not depend on how a name was written), copied: a walk's visits may change
// the registry.
std::vector<std::string> SnapshotKeys() {
  std::vector<const char*> order;
  order.reserve(GetRegistry().size());
  for (const auto& entry : GetRegistry()) order.push_back(entry.first);
  std::sort(order.begin(), order.end(), NoCaseLess());
  return std::vector<std::string>(order.begin(), order.end());
}

}  // namespace

FixedString& NormalizeResourceName(FixedString& out, const char* name) {
  // One pass that copies and turns separators (names are asked for far more
  // often than resources are made), then the base path, then the case.
  if (!name) name = "";
  char composed[FixedString::kCapacity];
  size_t length = 0;
  for (; length < FixedString::kCapacity - 1 && name[length]; ++length)
    composed[length] = name[length] == '\\' ? '/' : name[length];
  composed[length] = '\0';
  const char* rest = composed;
  if (FileSystem* fileSystem = ResourceRef::GetFileSystem()) rest = fileSystem->StripBasePath(composed);
  length -= size_t(rest - composed);
  std::memcpy(out.text, rest, length + 1);
  out.length = uint32_t(length);
  ToLowerAscii(out.text);
  return out;
}

FixedString NormalizeResourceName(const char* name) {
  FixedString out;
  NormalizeResourceName(out, name);
  return out;
}

void ReportMissingResource(const char* name) {
  if (name && *name) LogPrintf("Missing resource: \"%s\"", name);
}

void RegisterResourceExtension(const char* extension) { GetExtensions().emplace_back(extension ? extension : ""); }

bool IsResourceExtension(const char* extension) {
  if (!extension) return false;
  for (const std::string& entry : GetExtensions())
    if (EqualsNoCase(entry, extension)) return true;
  return false;
}

ResourceRef* FindRegisteredResource(const char* key) {
  if (!key) return nullptr;
  Registry& registry = GetRegistry();
  auto found = registry.find(key);
  return found == registry.end() ? nullptr : found->second;
}

size_t GetResourceCount() { return GetRegistry().size(); }

void ForEachResource(void (*visit)(ResourceRef* resource, void* context), void* context) {
  if (!visit) return;
  for (const std::string& key : SnapshotKeys())
    if (ResourceRef* resource = FindRegisteredResource(key.c_str())) visit(resource, context);
}

bool ReloadResources() {
  LogPrintf("---------- Reloading resources...");
  for (const std::string& key : SnapshotKeys()) {
    ResourceRef* resource = FindRegisteredResource(key.c_str());
    if (!resource) continue;
    // Held, so a reload that releases its own resource elsewhere cannot delete
    // it under CheckReload.
    resource->AddRef();
    resource->CheckReload();
    resource->Release();
  }
  return SendEntityEvent("reload_resources", nullptr, true);
}

namespace resource_registry {

void Enter(ResourceRef* resource) {
  Registry& registry = GetRegistry();
  auto found = registry.find(resource->GetKey());
  if (found != registry.end()) registry.erase(found);
  registry.emplace(resource->GetKey(), resource);
}

void Leave(ResourceRef* resource) {
  Registry& registry = GetRegistry();
  auto found = registry.find(resource->GetKey());
  if (found != registry.end() && found->second == resource) registry.erase(found);
}

void Clear() {
  GetRegistry().clear();
  GetExtensions().clear();
}

}  // namespace resource_registry
