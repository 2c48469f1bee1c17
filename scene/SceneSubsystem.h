#pragma once
// The scene subsystem's registration: start-up and the scene test fixtures
// call it once before using the scene (it registers the foundation and the
// resources first). It adds the scene's resets to the global reset (the scene
// globals, the node mark and visit counters, the rendering seam, the scene
// loader's state, the event subscriptions) and hooks named events into every
// Entity. Calling it again does nothing. Classes are not registered here: they
// are registered in their own fixed order by the start-up class list.
void RegisterSceneSubsystem();
