#include "render/EffectShader.h"

#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "platform/Dialogs.h"
#include "render/device/DeviceShader.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

ClassType* EffectShader::ClassRecord = nullptr;

namespace {

constexpr const char* kMissingShader = "res://missing.psh";

bool IsEffectShaderExtension(const char* name) {
  for (const char* accepted : {"fx", "vsh", "psh"})
    if (HasFileExtension(name, accepted)) return true;
  return false;
}

// The whole file, or false when it does not open.
bool ReadWholeFile(const char* path, std::vector<char>& bytes) {
  FileSystem* fileSystem = ResourceRef::GetFileSystem() ? ResourceRef::GetFileSystem() : FileSystem::Get();
  std::unique_ptr<ReaderStream> reader(fileSystem ? fileSystem->OpenRead(path, READ_BINARY) : nullptr);
  if (!reader) return false;
  int size = reader->GetSize();
  bytes.assign(size_t(size > 0 ? size : 0), '\0');
  int got = size > 0 ? reader->Read(bytes.data(), size) : 0;
  bytes.resize(size_t(got > 0 ? got : 0));
  return true;
}

}  // namespace

EffectShader::EffectShader(const char* name, const char* options) : ResourceRef(name, options) {
  if (RenderDevice* device = GetRenderDevice()) shader_ = device->CreateShader();
  if (name && *name && !LoadEffectShader(name, options)) Fail(name);
}

EffectShader::~EffectShader() { delete shader_; }

bool EffectShader::LoadEffectShader(const char* name, const char* options) {
  SetState(RESOURCE_LOADED);
  fileOpened_ = false;
  if (!IsEffectShaderExtension(name)) {
    LogPrintf("Unknown effect-shader format: '%s'", name);
    return false;
  }
  if (!shader_)
    if (RenderDevice* device = GetRenderDevice()) shader_ = device->CreateShader();
  if (!shader_) return false;
  // The device takes pre-compiled programs only, which lie beside the file.
  std::string path = shader_->AcceptsSource() ? std::string(name) : std::string(name) + "_raw";
  std::vector<char> bytes;
  if (!ReadWholeFile(path.c_str(), bytes) && !(shader_->AcceptsSource() && ReadWholeFile((path += "_raw").c_str(), bytes)))
    return false;
  fileOpened_ = true;
  if (!shader_->Load(bytes.data(), bytes.size(), path.c_str(), options)) return false;
  StoreFileTime();
  SendResourceChanged();
  return true;
}

void EffectShader::Fail(const char* name) {
  if (!shader_) return;  // no render device: nothing was to be loaded
  if (!IsEffectShaderExtension(name)) {
    // Already logged; not a shader file, so no box.
    CreateDefaultContent();
    SetState(RESOURCE_LOAD_ERROR);
    return;
  }
  // When no file opened the device has nothing to say: name the file instead.
  const char* why = shader_->GetLastError();
  std::string text = std::string(name) + ": " + (fileOpened_ && why && *why ? why : "the file could not be opened");
  platform::DialogRequest box;
  box.title = "Effect shader error";
  box.text = text;
  box.buttons = "OK";
  platform::ShowDialog(box);
  LogPrintf("Effect shader error: %s", text.c_str());
  CreateDefaultContent();
  SetState(RESOURCE_LOAD_ERROR);
}

void EffectShader::CreateDefaultContent() {
  if (shader_) LoadEffectShader(kMissingShader, nullptr);
}

void EffectShader::Load() {
  if (!shader_) return;
  const char* path = GetPath();
  if (!LoadEffectShader(path, GetOptions())) Fail(path);
}

EffectShader* GetEffectShaderResource(const char* name, const char* options) {
  return GetResource<EffectShader>(name, options);
}

const char* GetEffectShaderFileName(const EffectShader* shader) {
  if (!shader) return "";
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem ? fileSystem->StripBasePath(shader->GetPath()) : shader->GetPath();
}

void RegisterEffectShaderClass() {
  // The registry's reset forgets extensions while the class record stays.
  for (const char* extension : {"psh", "vsh"})
    if (!IsResourceExtension(extension)) RegisterResourceExtension(extension);
  if (EffectShader::ClassRecord) return;
  RegisterResourceRefClass();
  auto* type = new ClassType("EffectShader", nullptr, &EffectShader::ClassRecord);
  EffectShader::ClassRecord = type;
  type->SetParent(ResourceRef::ClassRecord);
}
