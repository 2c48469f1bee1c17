/*
 * Holds the table of built-in files as static data, each entry pairing a resource id with a name
 * and a byte range. GetEmbeddedFiles exposes the table in declared order, and FindEmbeddedFile
 * looks an entry up by id.
 */
#include "core/EmbeddedFiles.h"

namespace {

// A 1x1 opaque magenta picture: obvious on screen where a real one belongs.
const unsigned char kPlaceholderPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0xf8, 0xcf, 0xf0, 0xff, 0x3f, 0x00, 0x06, 0xfe, 0x02, 0xfe, 0xd3, 0x2b,
    0x9b, 0xce, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// One size is shared by both entries that point at the placeholder bytes.
constexpr int kPngSize = int(sizeof kPlaceholderPng);

// Entries are not sorted by id; a lookup scans them in this order, so the first entry with a given
// id wins.
const EmbeddedFile kEmbeddedFiles[] = {
    {183, "icon_atlas.png", kPlaceholderPng, kPngSize},
    {178, "missing.psh_raw", nullptr, 0},
    {200, "ShadowVolumeDirectional.vsh_raw", nullptr, 0},
    {201, "terrain_singlelayer_n.vsh_raw", nullptr, 0},
    {195, "op_highpass.fx", nullptr, 0},
    {196, "op_invert.fx", nullptr, 0},
    {194, "op_darken.fx", nullptr, 0},
    {187, "op_brightness.psh", nullptr, 0},
    {189, "op_glow.fx", nullptr, 0},
    {188, "op_copy.psh", nullptr, 0},
    {191, "op_blur_vertical.fx", nullptr, 0},
    {190, "op_blur_horizontal.fx", nullptr, 0},
    {202, "uv_border_clip_v20.psh_raw", nullptr, 0},
    {210, "arial_8.dat", nullptr, 0},
    {213, "arial_8.png", kPlaceholderPng, kPngSize},
    {214, "auto_uv.vsh_raw", nullptr, 0},
    {215, "auto_uv2.vsh_raw", nullptr, 0},
};

}  // namespace

std::span<const EmbeddedFile> GetEmbeddedFiles() { return kEmbeddedFiles; }

// A linear scan over the entries; an unknown id gives null.
const EmbeddedFile* FindEmbeddedFile(int id) {
  for (const EmbeddedFile& file : kEmbeddedFiles)
    if (file.id == id) return &file;
  return nullptr;
}
