#pragma once
// The default font: one shared FontNew (the built-in "res://arial.ttf" at size
// 8, plain, so its page files are "res://arial_8.png" and "res://arial_8.dat")
// for debug text and its measuring. Start-up makes it once; shutdown releases
// it with the objects the debug text drawing made for itself. Main thread
// only.
class FontNew;

// Constructs the default font (the font loads its page at once) and keeps it.
// A font made earlier is released first.
void CreateDefaultFont();
// The default font, or null before CreateDefaultFont and after release.
FontNew* GetDefaultFont();
// Releases the default font when there is one and forgets it, so a second
// call releases nothing.
void ReleaseDebugDrawResources();
