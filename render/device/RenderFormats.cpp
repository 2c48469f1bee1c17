#include "render/device/RenderFormats.h"

using platform::GfxFormat;

namespace {

struct FormatRow {
  GfxFormat format;
  int code;
};

// Order matters: both directions take the first match.
constexpr FormatRow kFormatRows[29] = {
    {GfxFormat::R8G8B8, 1},       {GfxFormat::A8R8G8B8, 2},      {GfxFormat::X8R8G8B8, 3},
    {GfxFormat::R5G6B5, 4},       {GfxFormat::X1R5G5B5, 6},      {GfxFormat::A1R5G5B5, 5},
    {GfxFormat::A4R4G4B4, 7},     {GfxFormat::R3G3B2, 17},       {GfxFormat::A8, 17},
    {GfxFormat::A8R3G3B2, 17},    {GfxFormat::X4R4G4B4, 8},      {GfxFormat::A2B10G10R10, 17},
    {GfxFormat::A8B8G8R8, 17},    {GfxFormat::X8B8G8R8, 17},     {GfxFormat::G16R16, 17},
    {GfxFormat::A2R10G10B10, 17}, {GfxFormat::A16B16G16R16, 16}, {GfxFormat::A8P8, 17},
    {GfxFormat::P8, 9},           {GfxFormat::L8, 17},           {GfxFormat::L16, 17},
    {GfxFormat::A8L8, 17},        {GfxFormat::A4L4, 17},         {GfxFormat::DXT1, 10},
    {GfxFormat::DXT2, 11},        {GfxFormat::DXT3, 12},         {GfxFormat::DXT4, 13},
    {GfxFormat::DXT5, 14},        {GfxFormat::A16B16G16R16F, 15},
};

}  // namespace

int GetFormatCode(GfxFormat format) {
  for (const FormatRow& row : kFormatRows)
    if (row.format == format) return row.code;
  return FORMAT_OTHER;
}

GfxFormat GetGfxFormat(int code) {
  for (const FormatRow& row : kFormatRows)
    if (row.code == code) return row.format;
  return GfxFormat::Unknown;
}
