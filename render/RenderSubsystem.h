#pragma once
// The render subsystem's registration: start-up and the render test fixtures
// call it once before using the renderer (it registers the scene, and through
// it the resources and the foundation, first). It adds the renderer's resets
// to the global reset: the device-object kinds' hooks, factories and texture
// services (filled again by InstallDeviceObjectKinds), the render-pass globals
// with their list hooks, and the cameras' client-width source. Calling it
// again does nothing. Classes are registered by the start-up class list, and
// the renderer's services for the scene by InstallRendererServices there.
void RegisterRenderSubsystem();
