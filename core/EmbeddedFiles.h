#pragma once
// The files built into the program, reached through "res://" + name: shader
// code, post-process effects, the icon atlas and the default font page. Each
// has a fixed resource id; the table order is fixed as well.
//
// Contents are compiled in as byte arrays (EmbeddedFiles.cpp). The built-in
// shaders are token streams assembled from render/shaders/ by
// tools/shader_asm.cpp; the default font's page and glyph table are rendered
// by tools/font_bake.cpp. Until the rendering code defines the rest, the other
// pictures are a 1x1 magenta PNG and the other files are empty.
#include <span>

struct EmbeddedFile {
  int id;
  const char* name;  // at most 63 characters
  const unsigned char* data;
  int size;
};

std::span<const EmbeddedFile> GetEmbeddedFiles();
// The entry with this resource id, or null.
const EmbeddedFile* FindEmbeddedFile(int id);
