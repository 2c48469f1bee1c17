#pragma once
// A sprite for an image file that the editor is given (a file dropped on the
// scene or picked from a dialog): made through the class registry by its class
// name, with the file set as its "texture" through the property's text form,
// so the scene needs nothing of the renderer that defines Sprite.
class Node;

// For a path ending in exactly "bmp", "dds" or "png" (case-sensitive): a new,
// detached Sprite showing it. Null for an empty path or another ending, and,
// logged, while no creatable Sprite class is registered.
Node* CreateSpriteFromImageFile(const char* path);
