#pragma once
// The sound nodes' part of the global reset: no current receiver, the
// receiver update counter back to 0, no global sound layer. Registering calls
// the scene's registration first; calling it again does nothing.
void RegisterSoundNodesSubsystem();
void ResetSoundNodeGlobals();
