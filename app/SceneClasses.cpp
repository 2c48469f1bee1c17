#include "app/SceneClasses.h"

#include <string>

#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Platform.h"
#include "app/PlatformShellServices.h"
#include "app/editorwindow/EditorWindow.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "devicenodes/ClickHandler.h"
#include "devicenodes/InputCode.h"
#include "devicenodes/InputNodeServices.h"
#include "devicenodes/Joystick.h"
#include "devicenodes/KeyboardInterface.h"
#include "devicenodes/Network.h"
#include "devicenodes/SoundEmitter.h"
#include "devicenodes/SoundLayer.h"
#include "devicenodes/SoundReceiver.h"
#include "editor/MockupMesh.h"
#include "editor/ResourceFileChooser.h"
#include "modules/ModuleClasses.h"
#include "physics/PhysicsClasses.h"
#include "render/Annotations.h"
#include "render/BorderSprite.h"
#include "render/Camera.h"
#include "render/CubeMap.h"
#include "render/DoubleSprite.h"
#include "render/EffectShader.h"
#include "render/FontNew.h"
#include "render/Grass.h"
#include "render/Light.h"
#include "render/LightManager.h"
#include "render/LineDrawer.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/ParticleEmitter.h"
#include "render/PathController.h"
#include "render/PostProcess.h"
#include "render/RenderBatch.h"
#include "render/RenderTarget.h"
#include "render/RenderTargetSeams.h"
#include "render/RendererServices.h"
#include "render/ShaderSettings.h"
#include "render/ShadowVolume.h"
#include "render/Sprite.h"
#include "render/TextPlate.h"
#include "resources/ResourceRef.h"
#include "resources/Texture.h"
#include "scene/Branch.h"
#include "scene/DataBase.h"
#include "scene/Folder.h"
#include "scene/Layer.h"
#include "scene/Node.h"
#include "scene/PathPivot.h"
#include "scene/Pivot.h"
#include "scene/PropertyController.h"
#include "scene/SignalNodes.h"
#include "scene/VarData.h"
#include "script/Script.h"

namespace {

// The sound layer's toolbar items join the registry when its class registers.
bool SoundLayerMenuItem(int code, int query) { return SoundLayerMenuHandler().Handle(code, query); }

void RegisterSoundLayerWithMenuItems() {
  if (SoundLayer::ClassRecord) return;
  RegisterSoundLayerClass();
  constexpr int kImages[] = {28, 39};
  for (const SoundMenuItem& item : kSoundMenuItems)
    AddMenuItem(kImages[item.value], item.value, true, item.name, item.menu, &SoundLayerMenuItem);
  BuildMenuBar();
}

// One line per registration, in the engine's order. A class not built yet has
// no line: it takes its place here when it is built, and the groups of
// collision and physics, of the mock-up editor and of scripts join at theirs
// (after the lights, after physics; the script group is last, because the
// Script registration declares to scripts every class registered before it).
void (*const kSceneClassRegistrations[])() = {
    &RegisterNodeClass,          // registers Entity first
    &RegisterPivotClass,
    &RegisterFolderClass,
    &RegisterBranchClass,  // registers ContainerBox first
    &RegisterLayerClass,
    &RegisterCameraClass,  // registers RenderObject first
    &RegisterRenderObjectClass,
    &RegisterRenderTargetClass,  // registers Camera first
    &RegisterResourceRefClass,
    &RegisterMeshClass,
    &RegisterTextureClass,
    &RegisterEffectShaderClass,
    &RegisterFontNewClass,
    &RegisterSignalEmitterClass,
    &RegisterSignalReceiverClass,
    &RegisterSignalFilterClass,
    &RegisterEventMultiplierClass,
    &RegisterModelClass,
    &RegisterLineDrawerClass,
    &RegisterSoundEmitterClass,
    &RegisterSoundReceiverClass,
    &RegisterSoundLayerWithMenuItems,
    &RegisterSpriteClass,
    &RegisterGrassClass,
    &RegisterDoubleSpriteClass,
    &RegisterBorderSpriteClass,
    &RegisterTextPlateClass,
    &RegisterParticleEmitterClass,
    &RegisterShadowVolumeClass,
    &RegisterCubeMapClass,
    &RegisterPostProcessClass,
    &RegisterShaderSettingsClass,
    &RegisterPropertyControllerClass,
    &RegisterLightClass,
    &RegisterOmniLightClass,
    &RegisterAmbientLightClass,
    &RegisterDirectionalLightClass,
    &RegisterSpotLightClass,
    &RegisterLightManagerClass,
    [] { RegisterModuleClasses(); },  // the collision classes first, then physics and construction, in their own order
    &RegisterMockupClasses,
    &RegisterPathPivotClass,
    &RegisterPathControllerClass,
    &RegisterAnnotationsClass,
    &RegisterJoystickClass,
    &RegisterKeyboardInterfaceClass,
    &RegisterClickHandlerClass,
    &RegisterInputCodeClass,
    &RegisterDataBaseClass,
    &RegisterVarDataClass,
    &RegisterNetworkClass,
    &RegisterScriptClasses,
};

// The window's client width for the cameras; negative without a window, which
// makes them use the viewport.
int PlatformClientWidth() { return GlobalPlatform ? GlobalPlatform->GetClientSize().x : -1; }

// The input nodes read the platform's pads and pick inside its view.
JoystickDevice* PlatformPad(uint32_t index) { return GlobalPlatform ? GlobalPlatform->GetJoystick(index) : nullptr; }
int2 PlatformViewSize() { return GlobalPlatform ? GlobalPlatform->GetClientSize() : int2(0, 0); }

}  // namespace

void RegisterScriptClasses() {
  RegisterScriptClass();
  RegisterEditorWindowClasses();  // Dialog, then ScriptDebugger
  RegisterScriptSystemClass();
}

void RegisterSceneClasses() {
  // First: classes add their editor toggles to the registry through it.
  InstallPlatformShellServices();
  for (auto registration : kSceneClassRegistrations) registration();
  InstallRendererServices();
  InstallStaticBatching();
  SetClientWidthSource(&PlatformClientWidth);
  SetPadSource(&PlatformPad);
  SetViewSizeSource(&PlatformViewSize);
  // The editor's tools choose resource files through the shell's dialog.
  SetResourceFileChooser([](const char* kind, bool open) { return std::string(ChooseResourceFile(kind, open).text); });
}

void UnregisterAllClasses() {
  DeleteAllClasses();
  ClearGlobalFunctions();
}
