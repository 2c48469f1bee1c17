#include "resources/TextureAtlas.h"

// Placeholder until textures exist: no atlas is read.
void LoadTextureAtlases(const char*) {}
