#include "resources/ResourceRegistry.h"

#include <map>
#include <string>
#include <vector>

#include "core/Entity.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/TextHelpers.h"
#include "resources/ResourceRef.h"

namespace {

inline unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Byte order with ASCII letters folded, so "Textures/A" and "textures/a" are
// one key and the walk order does not depend on how a name was written.
struct KeyLess {
  bool operator()(const char* a, const char* b) const {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && FoldAscii(*x) == FoldAscii(*y)) ++x, ++y;
    return FoldAscii(*x) < FoldAscii(*y);
  }
};

// Each key points at the key text of the resource it maps to; an entry is
// replaced whole when another resource takes its key, so the pointer never
// outlives its resource.
using Registry = std::map<const char*, ResourceRef*, KeyLess>;

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

std::vector<std::string>& GetExtensions() {
  static std::vector<std::string> extensions;
  return extensions;
}

std::vector<std::string> SnapshotKeys() {
  std::vector<std::string> keys;
  keys.reserve(GetRegistry().size());
  for (const auto& entry : GetRegistry()) keys.emplace_back(entry.first);
  return keys;
}

}  // namespace

FixedString& NormalizeResourceName(FixedString& out, const char* name) {
  out.Assign(name ? name : "");
  ReplaceChar(out.text, '\\', '/');
  if (FileSystem* fileSystem = ResourceRef::GetFileSystem()) {
    const char* rest = fileSystem->StripBasePath(out.text);
    if (rest != out.text) out.Assign(rest);
  }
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
  KeyLess less;
  for (const std::string& entry : GetExtensions())
    if (!less(entry.c_str(), extension) && !less(extension, entry.c_str())) return true;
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
