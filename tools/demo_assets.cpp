// Build tool: makes every asset of the demo game in demo/ from code, so that
// the committed files can be made again and changed by changing this file.
//
//   demo_assets DEMO_FOLDER
//
// It writes:
// - textures (PNG through the engine's own codec): the terrain's grass, the
//   ball's stripes, the coin's gold, the crates' planks, the gate's stripes,
//   the spark of the pickup particles, the HUD's panel and coin icon, and the
//   loading screen's logo;
// - the height map "terrain.raw" (the height map's own raw layout: width and
//   height as 32-bit words, the heights, then the third plane) and the mesh
//   "terrain.obj" made from the same heights, so that what is drawn is what the
//   ball rolls on;
// - meshes as Wavefront OBJ: the ball, the coin, a crate and the gate's plank
//   and post;
// - sounds synthesised into a WAV file (the pickup chime) and an Ogg Vorbis
//   file (the tune of the round's end), the latter through libvorbisenc.
// Last, the scene, branch and settings files are loaded and written back by
// the engine's own writers, so that they stay in the form a save from the
// editor gives.
//
// Everything is deterministic: the noise is seeded, so a run over an
// unchanged tool reproduces the committed files (the Ogg stream's serial
// number is fixed too).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "app/FileResave.h"
#include "core/MemoryWriter.h"
#include "resources/PngCodec.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
std::string g_folder;

std::string PathOf(const char* name) { return g_folder + "/" + name; }

bool WriteBytes(const char* name, const void* data, size_t size) {
  std::FILE* file = std::fopen(PathOf(name).c_str(), "wb");
  bool ok = file && std::fwrite(data, 1, size, file) == size;
  if (file) ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "demo_assets: cannot write %s\n", PathOf(name).c_str());
  return ok;
}

// --- noise and colours -------------------------------------------------------------

// A hash of a lattice point into [0, 1).
float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0x1000000);
}

// Smooth value noise that tiles with the given period (in lattice cells).
float Noise(float x, float y, int period, int seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto wrap = [period](int v) { return ((v % period) + period) % period; };
  auto at = [&](int ix, int iy) { return Hash(wrap(ix), wrap(iy), seed); };
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Three octaves of tiling noise over a side-pixel image, in [0, 1).
float Fractal(int px, int py, int side, int cells, int seed) {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
  for (int octave = 0; octave < 3; ++octave) {
    int period = cells << octave;
    sum += amplitude * Noise(float(px) * float(period) / float(side), float(py) * float(period) / float(side), period,
                             seed + octave);
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

struct Colour {
  float r, g, b, a = 1.0f;
};

Colour Mix(const Colour& a, const Colour& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour Scale(const Colour& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

uint32_t Pack(const Colour& c) {
  auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// --- textures ----------------------------------------------------------------------

struct Image {
  int width, height;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

uint32_t ImagePixel(int x, int y, void* user) {
  const Image& image = *static_cast<const Image*>(user);
  return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
}

bool WriteTexture(const char* name, int width, int height, const std::function<Colour(int x, int y)>& paint) {
  Image image{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[size_t(y) * size_t(width) + size_t(x)] = Pack(paint(x, y));
  PngCodec codec;
  MemoryWriter writer(1 << 20);
  int bytes = codec.Save(&writer, width, height, 32, 0, &image, &ImagePixel);
  if (bytes <= 0 || writer.WasCut()) {
    std::fprintf(stderr, "demo_assets: the PNG codec could not encode %s\n", name);
    return false;
  }
  return WriteBytes(name, writer.GetData(), size_t(writer.GetPosition()));
}

// Coverage of a rounded rectangle (inset by margin, corner radius) at a pixel centre.
float RoundedBox(float x, float y, float width, float height, float margin, float radius) {
  float dx = std::max(std::fabs(x - width * 0.5f) - (width * 0.5f - margin - radius), 0.0f);
  float dy = std::max(std::fabs(y - height * 0.5f) - (height * 0.5f - margin - radius), 0.0f);
  return std::clamp(radius + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
}

bool MakeTextures() {
  bool ok = true;
  // Grass: two greens in tiling noise with lighter tufts.
  ok &= WriteTexture("grass.png", 128, 128, [](int x, int y) {
    float n = Fractal(x, y, 128, 4, 11);
    float tuft = Fractal(x, y, 128, 16, 12);
    Colour c = Mix({0.20f, 0.42f, 0.14f}, {0.36f, 0.62f, 0.20f}, n * 1.4f - 0.2f);
    return Mix(c, {0.55f, 0.75f, 0.30f}, (tuft - 0.62f) * 4.0f);
  });
  // The ball: red and white bands round u, so its rolling shows.
  ok &= WriteTexture("ball.png", 64, 64, [](int x, int y) {
    bool band = ((x / 8) + (y / 16)) % 2 == 0;
    Colour c = band ? Colour{0.85f, 0.12f, 0.10f} : Colour{0.95f, 0.93f, 0.88f};
    return Scale(c, 0.9f + 0.1f * Fractal(x, y, 64, 8, 21));
  });
  // The coin: gold with a raised rim and a star-like emboss.
  ok &= WriteTexture("coin.png", 64, 64, [](int x, int y) {
    float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
    float r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
    float rim = r > 0.78f ? 1.0f : 0.0f;
    float star = r < 0.25f + 0.25f * std::fabs(std::cos(2.5f * angle)) ? 1.0f : 0.0f;
    Colour gold{1.0f, 0.78f, 0.18f};
    return Scale(gold, 0.78f + 0.22f * std::max(rim, star) + 0.08f * dx);
  });
  // Crates: planks with dark seams and a frame.
  ok &= WriteTexture("crate.png", 64, 64, [](int x, int y) {
    float grain = Fractal(x, y * 4, 64, 8, 31);
    Colour wood = Mix({0.55f, 0.36f, 0.17f}, {0.72f, 0.50f, 0.26f}, grain);
    bool frame = x < 6 || x >= 58 || y < 6 || y >= 58;
    bool seam = (y % 16) == 0 || std::abs(x - y) < 3 || (frame && (x == 6 || x == 57 || y == 6 || y == 57));
    if (frame) wood = Scale(wood, 0.8f);
    return seam ? Scale(wood, 0.45f) : wood;
  });
  // The gate: blue and yellow diagonal stripes.
  ok &= WriteTexture("gate.png", 64, 64, [](int x, int y) {
    bool stripe = ((x + y) / 8) % 2 == 0;
    Colour c = stripe ? Colour{0.15f, 0.35f, 0.85f} : Colour{0.98f, 0.85f, 0.15f};
    return Scale(c, 0.92f + 0.08f * Fractal(x, y, 64, 8, 41));
  });
  // The pickup spark: a soft round glow, white at the core, alpha by distance.
  ok &= WriteTexture("spark.png", 32, 32, [](int x, int y) {
    float dx = (float(x) + 0.5f) / 16.0f - 1.0f, dy = (float(y) + 0.5f) / 16.0f - 1.0f;
    float r = std::sqrt(dx * dx + dy * dy);
    float glow = std::clamp(1.0f - r, 0.0f, 1.0f);
    Colour c = Mix({1.0f, 0.75f, 0.2f}, {1.0f, 1.0f, 0.9f}, glow * 1.5f);
    c.a = glow * glow;
    return c;
  });
  // The HUD panel: a dark translucent rounded box with a light edge.
  ok &= WriteTexture("hud_panel.png", 128, 32, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    float outer = RoundedBox(px, py, 128, 32, 0.5f, 8.0f);
    float inner = RoundedBox(px, py, 128, 32, 2.5f, 6.0f);
    Colour c = Mix({0.95f, 0.85f, 0.45f}, {0.08f, 0.10f, 0.16f}, inner);
    c.a = outer * (0.55f + 0.35f * (1.0f - inner));
    return c;
  });
  // The HUD's coin icon: a gold disc with a darker rim.
  ok &= WriteTexture("coin_icon.png", 32, 32, [](int x, int y) {
    float dx = (float(x) + 0.5f) / 16.0f - 1.0f, dy = (float(y) + 0.5f) / 16.0f - 1.0f;
    float r = std::sqrt(dx * dx + dy * dy);
    Colour c = r > 0.75f ? Colour{0.80f, 0.55f, 0.10f} : Colour{1.0f, 0.82f, 0.25f};
    c = Scale(c, 1.0f - 0.25f * (dx + dy) * 0.5f);
    c.a = std::clamp((1.0f - r) * 16.0f, 0.0f, 1.0f);
    return c;
  });
  // The loading screen's logo: a striped ball rolling towards a coin.
  ok &= WriteTexture("logo.png", 128, 64, [](int x, int y) {
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    Colour c{0.0f, 0.0f, 0.0f, 0.0f};
    float bx = px - 40.0f, by = py - 34.0f, br = std::sqrt(bx * bx + by * by);
    if (br < 24.0f) {
      bool band = int(std::floor((bx + by) / 8.0f)) % 2 == 0;
      c = band ? Colour{0.85f, 0.12f, 0.10f} : Colour{0.95f, 0.93f, 0.88f};
      c = Scale(c, 1.0f - 0.35f * (bx + by) / 34.0f * 0.5f);
      c.a = std::clamp(24.0f - br, 0.0f, 1.0f);
    }
    float cx = px - 98.0f, cy = py - 34.0f, cr = std::sqrt(cx * cx + cy * cy);
    if (cr < 14.0f) {
      c = cr > 10.5f ? Colour{0.80f, 0.55f, 0.10f} : Colour{1.0f, 0.82f, 0.25f};
      c.a = std::clamp(14.0f - cr, 0.0f, 1.0f);
    }
    if (c.a == 0.0f && py > 56.0f && py < 60.0f && px > 12.0f && px < 116.0f) c = {0.5f, 0.75f, 0.35f, 1.0f};
    return c;
  });
  return ok;
}

// --- meshes ------------------------------------------------------------------------

struct Vertex {
  float x, y, z;     // engine frame: y up, z forward (left-handed)
  float nx, ny, nz;  // unit normal
  float u, v;        // v down the image
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<int> indices;  // three per triangle, clockwise seen from the front
};

// Writes the mesh as OBJ: the reader negates z and flips v back into the
// engine's frame, so both are mirrored here. The reader keeps the file's
// winding, and the engine's front faces run counter-clockwise on screen, so
// each triangle is written in reverse.
bool WriteObj(const char* name, const MeshData& mesh, bool welded = false) {
  std::string text = "# made by tools/demo_assets.cpp\n";
  char line[160];
  for (const Vertex& v : mesh.vertices) {
    std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", double(v.x), double(v.y), double(-v.z));
    text += line;
  }
  for (const Vertex& v : mesh.vertices) {
    if (welded) break;
    std::snprintf(line, sizeof line, "vt %.5f %.5f\n", double(v.u), double(1.0f - v.v));
    text += line;
  }
  for (const Vertex& v : mesh.vertices) {
    std::snprintf(line, sizeof line, "vn %.5f %.5f %.5f\n", double(v.nx), double(v.ny), double(-v.nz));
    text += line;
  }
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    int a = mesh.indices[t] + 1, b = mesh.indices[t + 2] + 1, c = mesh.indices[t + 1] + 1;
    // A welded mesh's corners name no texture coordinate, so each position
    // stays one vertex and every edge is shared by two triangles.
    if (welded)
      std::snprintf(line, sizeof line, "f %d//%d %d//%d %d//%d\n", a, a, b, b, c, c);
    else
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
    text += line;
  }
  return WriteBytes(name, text.data(), text.size());
}

void Normalise(float& x, float& y, float& z) {
  float length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0f) {
    x /= length;
    y /= length;
    z /= length;
  }
}

// A box of the given half sizes, each face its own four vertices with the
// whole texture on it (times the face's repeat along u and v).
MeshData Box(float hx, float hy, float hz, float repeat) {
  MeshData mesh;
  // Per face: the normal, then the u and v axes (the face's right and down
  // seen from outside, which makes the winding clockwise from the front).
  const float faces[6][9] = {
      {0, 0, -1, 1, 0, 0, 0, -1, 0}, {0, 0, 1, -1, 0, 0, 0, -1, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0},
      {-1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
  };
  const float half[3] = {hx, hy, hz};
  for (const auto& f : faces) {
    int first = int(mesh.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
      float sv = corner >= 2 ? 1.0f : -1.0f;
      float p[3];
      for (int k = 0; k < 3; ++k) p[k] = (f[k] + f[3 + k] * su + f[6 + k] * sv) * half[k];
      mesh.vertices.push_back({p[0], p[1], p[2], f[0], f[1], f[2], (su + 1.0f) * 0.5f * repeat,
                               (sv + 1.0f) * 0.5f * repeat});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(first + k);
  }
  return mesh;
}

// A sphere of radius r: rings from the top down, u round the y axis.
MeshData Sphere(float r, int slices, int stacks) {
  MeshData mesh;
  for (int i = 0; i <= stacks; ++i) {
    float theta = kPi * float(i) / float(stacks);
    for (int j = 0; j <= slices; ++j) {
      float phi = 2.0f * kPi * float(j) / float(slices);
      float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
      mesh.vertices.push_back({r * nx, r * ny, r * nz, nx, ny, nz, float(j) / float(slices), float(i) / float(stacks)});
    }
  }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      int a = i * (slices + 1) + j, b = a + 1, c = a + slices + 1, d = c + 1;
      for (int k : {a, b, c, b, d, c}) mesh.indices.push_back(k);
    }
  return mesh;
}

// A closed sphere for the shadow volume: one vertex per position (a pole is
// one vertex, the seam is not split), so its silhouette has no open edges.
MeshData WeldedSphere(float r, int slices, int stacks) {
  MeshData mesh;
  mesh.vertices.push_back({0, r, 0, 0, 1, 0, 0, 0});
  for (int i = 1; i < stacks; ++i) {
    float theta = kPi * float(i) / float(stacks);
    for (int j = 0; j < slices; ++j) {
      float phi = 2.0f * kPi * float(j) / float(slices);
      float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
      mesh.vertices.push_back({r * nx, r * ny, r * nz, nx, ny, nz, 0, 0});
    }
  }
  const int south = int(mesh.vertices.size());
  mesh.vertices.push_back({0, -r, 0, 0, -1, 0, 0, 0});
  auto ring = [slices](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
  for (int j = 0; j < slices; ++j) {
    for (int k : {0, ring(1, j + 1), ring(1, j)}) mesh.indices.push_back(k);
    for (int k : {south, ring(stacks - 1, j), ring(stacks - 1, j + 1)}) mesh.indices.push_back(k);
  }
  for (int i = 1; i + 1 < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      int a = ring(i, j), b = ring(i, j + 1), c = ring(i + 1, j), d = ring(i + 1, j + 1);
      for (int k : {a, b, c, b, d, c}) mesh.indices.push_back(k);
    }
  return mesh;
}

// A coin: a disc of radius r and the given thickness standing in the XY
// plane (faces towards -z and +z), its rim round the z axis.
MeshData Coin(float r, float thickness, int segments) {
  MeshData mesh;
  const float h = thickness * 0.5f;
  for (float side : {-1.0f, 1.0f}) {
    int centre = int(mesh.vertices.size());
    mesh.vertices.push_back({0, 0, side * h, 0, 0, side, 0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
      float a = 2.0f * kPi * float(s) / float(segments);
      float c = std::cos(a), sn = std::sin(a);
      mesh.vertices.push_back({r * c, r * sn, side * h, 0, 0, side, 0.5f + 0.5f * c * -side, 0.5f - 0.5f * sn});
    }
    for (int s = 0; s < segments; ++s) {
      int a = centre + 1 + s, b = a + 1;
      // The front face (-z) runs clockwise from the viewer, who looks along +z.
      if (side < 0)
        for (int k : {centre, b, a}) mesh.indices.push_back(k);
      else
        for (int k : {centre, a, b}) mesh.indices.push_back(k);
    }
  }
  int first = int(mesh.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    float a = 2.0f * kPi * float(s) / float(segments);
    float c = std::cos(a), sn = std::sin(a);
    mesh.vertices.push_back({r * c, r * sn, -h, c, sn, 0, 0.95f, 0.5f});
    mesh.vertices.push_back({r * c, r * sn, h, c, sn, 0, 0.98f, 0.5f});
  }
  for (int s = 0; s < segments; ++s) {
    int a = first + 2 * s, b = a + 1, c = a + 2, d = a + 3;
    for (int k : {a, c, b, b, c, d}) mesh.indices.push_back(k);
  }
  return mesh;
}

// --- the terrain -------------------------------------------------------------------

// The ground of the arena: a shallow bowl, gentle waves across it and a
// round wall of hills that keeps the ball in.
constexpr int kTerrainCells = 40;
constexpr float kTerrainSide = 50.0f;

float GroundHeight(float x, float z) {
  float r = std::sqrt(x * x + z * z);
  float bowl = 0.004f * r * r;
  float wall = r > 15.0f ? std::min(6.0f, 0.3f * (r - 15.0f) * (r - 15.0f)) : 0.0f;
  float waves = 0.25f * std::sin(0.45f * x + 0.5f) * std::cos(0.35f * z);
  return bowl + wall + waves;
}

// The terrain node sits at the origin; grid point (i, j) lies at local
// (-side / 2 + i cell, height, -side / 2 + j cell) and is sample j * width + i.
float TerrainX(int i) { return -0.5f * kTerrainSide + float(i) * kTerrainSide / float(kTerrainCells); }

bool MakeTerrain() {
  const int points = kTerrainCells + 1;
  std::vector<float> heights(size_t(points) * size_t(points));
  for (int j = 0; j < points; ++j)
    for (int i = 0; i < points; ++i) heights[size_t(j) * points + size_t(i)] = GroundHeight(TerrainX(i), TerrainX(j));
  std::vector<uint8_t> raw(8 + heights.size() * 8, 0);
  uint32_t sizes[2] = {uint32_t(points), uint32_t(points)};
  std::memcpy(raw.data(), sizes, 8);
  std::memcpy(raw.data() + 8, heights.data(), heights.size() * 4);  // the third plane stays 0
  bool ok = WriteBytes("terrain.raw", raw.data(), raw.size());

  MeshData mesh;
  auto height = [&](int i, int j) {
    i = std::clamp(i, 0, points - 1);
    j = std::clamp(j, 0, points - 1);
    return heights[size_t(j) * points + size_t(i)];
  };
  const float cell = kTerrainSide / float(kTerrainCells);
  for (int j = 0; j < points; ++j)
    for (int i = 0; i < points; ++i) {
      float nx = (height(i - 1, j) - height(i + 1, j)) / (2.0f * cell);
      float nz = (height(i, j - 1) - height(i, j + 1)) / (2.0f * cell);
      float ny = 1.0f;
      Normalise(nx, ny, nz);
      // The grass repeats every four cells.
      mesh.vertices.push_back({TerrainX(i), height(i, j), TerrainX(j), nx, ny, nz, float(i) * 0.25f, float(j) * 0.25f});
    }
  // Each cell is split along its diagonal from (i, j) to (i + 1, j + 1), as
  // the collision grid splits it; seen from above both run clockwise.
  for (int j = 0; j < kTerrainCells; ++j)
    for (int i = 0; i < kTerrainCells; ++i) {
      int p00 = j * points + i, p10 = p00 + 1, p01 = p00 + points, p11 = p01 + 1;
      for (int k : {p00, p01, p11, p00, p11, p10}) mesh.indices.push_back(k);
    }
  return WriteObj("terrain.obj", mesh) && ok;
}

// --- sounds ------------------------------------------------------------------------

constexpr int kSampleRate = 22050;

// The pickup chime: two quick bell tones a fifth apart.
std::vector<float> Chime() {
  std::vector<float> samples(size_t(kSampleRate * 0.35));
  for (size_t n = 0; n < samples.size(); ++n) {
    float t = float(n) / float(kSampleRate);
    float first = std::exp(-t * 14.0f) * std::sin(2.0f * kPi * 988.0f * t);
    float t2 = t - 0.08f;
    float second = t2 > 0.0f ? std::exp(-t2 * 10.0f) * std::sin(2.0f * kPi * 1480.0f * t2) : 0.0f;
    float attack = std::min(1.0f, t * 400.0f);
    samples[n] = 0.45f * attack * (first + second + 0.3f * second * std::sin(2.0f * kPi * 2960.0f * t2));
  }
  return samples;
}

// The end-of-round tune: a rising arpeggio with a held last note.
std::vector<float> Fanfare() {
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  const float step = 0.16f;
  std::vector<float> samples(size_t(kSampleRate * 1.5));
  for (size_t n = 0; n < samples.size(); ++n) {
    float t = float(n) / float(kSampleRate);
    float value = 0.0f;
    for (int k = 0; k < 4; ++k) {
      float start = step * float(k);
      float local = t - start;
      if (local < 0.0f) continue;
      float length = k == 3 ? 1.0f : 0.4f;
      float envelope = std::min(1.0f, local * 200.0f) * std::exp(-local * (k == 3 ? 2.5f : 8.0f));
      if (local > length) envelope *= std::max(0.0f, 1.0f - (local - length) * 10.0f);
      float f = notes[k];
      value += envelope * (std::sin(2.0f * kPi * f * local) + 0.35f * std::sin(4.0f * kPi * f * local));
    }
    samples[n] = 0.3f * value;
  }
  return samples;
}

bool WriteWav(const char* name, const std::vector<float>& samples) {
  std::vector<uint8_t> bytes;
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
  };
  auto u16 = [&](uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (float s : samples) u16(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
  return WriteBytes(name, bytes.data(), bytes.size());
}

bool WriteOgg(const char* name, const std::vector<float>& samples) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, kSampleRate, 0.3f) != 0) {
    vorbis_info_clear(&info);
    std::fprintf(stderr, "demo_assets: the Vorbis encoder refused its settings\n");
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "demo_assets");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x4B41564C);  // fixed, so the file repeats
  std::vector<uint8_t> bytes;
  auto append = [&](const ogg_page& page) {
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  const size_t chunk = 1024;
  for (size_t at = 0;; at += chunk) {
    size_t count = at < samples.size() ? std::min(chunk, samples.size() - at) : 0;
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, int(count));
      std::memcpy(buffer[0], samples.data() + at, count * sizeof(float));
    }
    vorbis_analysis_wrote(&dsp, int(count));  // 0 marks the end
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append(page);
      }
    }
    if (count == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return WriteBytes(name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_assets DEMO_FOLDER\n");
    return 2;
  }
  g_folder = argv[1];
  bool ok = MakeTextures();
  ok &= MakeTerrain();
  ok &= WriteObj("ball.obj", Sphere(0.5f, 24, 12));
  ok &= WriteObj("ball_shadow.obj", WeldedSphere(0.5f, 16, 8), true);
  ok &= WriteObj("coin.obj", Coin(0.4f, 0.08f, 24));
  ok &= WriteObj("crate.obj", Box(0.5f, 0.5f, 0.5f, 1.0f));
  ok &= WriteObj("gate.obj", Box(1.5f, 0.5f, 0.1f, 1.0f));
  ok &= WriteObj("post.obj", Box(0.15f, 0.9f, 0.15f, 1.0f));
  ok &= WriteObj("pedestal.obj", Box(1.0f, 0.5f, 1.0f, 1.0f));
  ok &= WriteWav("pickup.wav", Chime());
  ok &= WriteOgg("fanfare.ogg", Fanfare());
  if (!ResaveGameFolder(g_folder)) {
    std::fprintf(stderr, "demo_assets: the scene, branch and settings files could not all be written back\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
