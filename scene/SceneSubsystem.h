#pragma once
// The scene subsystem's registration: start-up and the scene test fixtures call
// it once before using the scene (it registers the resources, and through them
// the foundation, first). It adds the scene's resets to the global reset (the
// scene globals, the node mark and visit counters, the rendering and shell
// seams, the scene loader's state, the event subscriptions, the popup-menu
// entries and the editor command handlers) and hooks named events into
// every Entity and into the events that the resources send. Calling it again
// does nothing. Classes are not registered here: they are registered in their
// own fixed order by the start-up class list.
void RegisterSceneSubsystem();
