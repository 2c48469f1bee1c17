#pragma once
// Texture atlases: named parts of one image, listed in the game folder's
// "atlases.txt", so that many small textures share one device texture.

// Clears the atlas map and reads every atlas description named in the list
// file at path; remembers the path even when the file cannot be opened.
void LoadTextureAtlases(const char* path);
