#pragma once
// TextPlate: a drawable node (category "Gfx") showing a block of text in a
// font resource, either in the 3D world (font units scaled by size /
// pointsize) or on the screen in pixels (matrix modes SCREEN and VIEWSPACE).
//
// The plate keeps the text (escapes already turned into characters), wraps it
// once per change into lines at boxwidth and keeps the line starts; the glyph
// build hands those to the font's layout, so a change never wraps twice. The
// alignment offsets (offsetX, offsetY) describe the block for picking, the
// boxes and the outline. Setters clear cache bits; UpdateRenderState rebuilds
// the glyph quads (bit 25, and bit 26 in the screen modes, whose vertices carry
// the position), the device state (bit 24) and the world matrix (bit 26).
//
// A pointsize below 1 is taken as 1 (it divides the world scale), only the
// low three bits of fontflags pick the style suffix, and a lineheight of 0
// finds no line under a point. Main thread only.
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/RenderObject.h"

class DeviceIndexBuffer;
class DeviceVertexBuffer;
class FontNew;

enum TextPlateAlign : int {
  ALIGN_LEFT = 0,
  ALIGN_CENTERX = 1,
  ALIGN_RIGHT = 2,
  ALIGN_TOP = 0,
  ALIGN_CENTERY = 1,
  ALIGN_BOTTOM = 2,
};

// The font options of a plate: "_<pointsize><suffix>" with the style suffix of
// the low three bits of flags ("", "b", "i", "bi", "B", "bB", "iB", "biB").
std::string TextPlateFontOptions(int pointsize, int flags);

class TextPlate : public RenderObject {
 public:
  static ClassType* ClassRecord;
  static constexpr int kTreeIcon = 22;
  static constexpr uint32 kGizmoColour = 0xFFFF00FFu;

  TextPlate();
  ~TextPlate() override;
  ClassType* GetClass() const override;
  int GetTreeIcon() override { return kTreeIcon; }
  int GetPropertyEditMode(Property* property) override;
  ResourceRef* GetMainResource() override;

  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  bool IsOpaque() override { return false; }
  void ComputeOBB() override;
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return mesh_; }

  // --- properties ---
  int GetPointSize() const { return pointsize_; }
  void SetPointSize(int value);
  int GetFontFlags() const { return fontflags_; }
  void SetFontFlags(int value);
  const char* GetFontName() const;
  // An empty name changes nothing; otherwise finds or loads the font with the
  // plate's options and, when it is another font, takes it (lineheight follows).
  void SetFont(const char* name);
  // The plain text (what scripts read); the file form escapes it.
  const char* GetText() const { return text_.c_str(); }
  // Unescapes (\" \\ \n \t) and takes the text when it differs.
  void SetText(const char* value);
  float2 GetSize() const { return size_; }
  void SetSize(float2 value);
  int GetBoxWidth() const { return boxwidth_; }
  void SetBoxWidth(int value);
  float GetLineHeight() const { return lineheight_; }
  void SetLineHeight(float value);
  int GetAlignX() const { return alignx_; }
  void SetAlignX(int value);
  int GetAlignY() const { return aligny_; }
  void SetAlignY(int value);

  // --- script methods ---
  float GetWidth();
  float GetStringWidth(const char* text);
  void AddText(const char* text);
  void AddNewLine();
  int GetNumLines() { return lineCount_; }
  // 1 + the line under the rectangle p +- (rx, ry) on the screen, 0 for none.
  int GetLineNumAtPoint(float2 p, float rx, float ry);
  // Line i without a trailing space, tab, CR or line feed ("" outside the
  // lines); the result lives in the shared script string pool.
  const char* GetTextLine(int index);
  float GetLineWidth(int index);

  // --- read-outs ---
  FontNew* GetFont() const { return font_; }
  const std::vector<int>& GetLineStarts() const { return lineStarts_; }
  float GetTextWidth() const { return textWidth_; }
  float GetOffsetX() const { return offsetX_; }
  float GetOffsetY() const { return offsetY_; }
  int GetGlyphCount() const { return glyphCount_; }
  int GetBuildCount() const { return buildCount_; }
  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
  // The line's characters without the trailing separator (see GetTextLine).
  std::string LineText(int index) const;

 private:
  void Wrap();
  void Layout();
  void BuildText();
  bool EnsureBuffers();
  // The world matrix the device mesh draws with.
  Matrix4 MeshWorldMatrix();
  // The pointsize as a divisor (at least 1).
  float Points() const { return float(pointsize_ < 1 ? 1 : pointsize_); }
  // Block width and height (pixels in the screen modes, else world units).
  float2 BlockSize() const;
  void Changed() { renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB | RENDER_CACHE_STATE | RENDER_CACHE_VERTICES); }
  void TakeFont(FontNew* font);
  void DrawOutline();
  // Lays out again when the matrix mode changed since the last layout: the
  // offsets' sign, the vertex layout, the boxes and the device state follow it.
  void FollowMatrixMode();

  int boxwidth_ = 500;
  FontNew* font_ = nullptr;
  float2 size_{0.1f, 0.1f};
  std::string text_;
  std::vector<int> lineStarts_;
  float lineheight_ = 0.0f;
  int alignx_ = ALIGN_CENTERX;
  int aligny_ = ALIGN_TOP;
  int pointsize_ = 18;
  int fontflags_ = 0;
  float textWidth_ = 0.0f;
  float fontLineHeight_ = 0.0f;
  float offsetX_ = 0.0f, offsetY_ = 0.0f;
  int lineCount_ = 0;
  DeviceMesh* mesh_ = nullptr;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  int glyphCount_ = 0;
  int filledQuads_ = 0;
  uint32 layoutMode_ = MATRIX_NORMAL;  // the matrix mode of the last layout  // quads whose indices the index buffer holds
  int buildCount_ = 0;
};

// Registers class TextPlate (after RenderObject and FontNew): properties, the
// script methods and the ALIGN_* constants.
void RegisterTextPlateClass();
