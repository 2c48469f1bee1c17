#include "render/TextPlate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/StringPool.h"
#include "core/TextHelpers.h"
#include "render/Annotations.h"
#include "render/FontNew.h"
#include "render/Sprite.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceLookup.h"
#include "scene/RayQuery.h"

ClassType* TextPlate::ClassRecord = nullptr;

namespace {

constexpr const char* kStyleSuffix[8] = {"", "b", "i", "bi", "B", "bB", "iB", "biB"};

bool IsLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Is3DTextMode(uint32 mode) {
  return mode == MATRIX_NORMAL || mode == MATRIX_BILLBOARD || mode == MATRIX_CAMERA_SPACE ||
         mode == MATRIX_CAMERA_LOOKAT;
}

// The world scale by size / pointsize applies in these modes.
bool ScalesFontUnits(uint32 mode) {
  return mode == MATRIX_NORMAL || mode == MATRIX_BILLBOARD || mode == MATRIX_CAMERA_SPACE;
}

}  // namespace

std::string TextPlateFontOptions(int pointsize, int flags) {
  return "_" + std::to_string(pointsize < 1 ? 1 : pointsize) + kStyleSuffix[flags & 7];
}

TextPlate::TextPlate() {
  rendertype = RT_NONSOLID;
  renderflags = RENDER_GEOMETRY | RENDER_FOG | RENDER_BILINEAR | RENDER_CLICKABLE;
  EnsureBuffers();
}

TextPlate::~TextPlate() {
  ReleaseResource(font_);
  delete mesh_;
  delete vertexBuffer_;
  delete indexBuffer_;
}

ClassType* TextPlate::GetClass() const { return ClassRecord; }

ResourceRef* TextPlate::GetMainResource() { return font_; }

int TextPlate::GetPropertyEditMode(Property* property) {
  if (property && Pivot::ClassRecord && property == Pivot::ClassRecord->FindProperty("matrixmode")) return 255;
  return RenderObject::GetPropertyEditMode(property);
}

bool TextPlate::EnsureBuffers() { return EnsureDeviceBuffers(vertexBuffer_, indexBuffer_); }

// --- properties --------------------------------------------------------------------

void TextPlate::SetPointSize(int value) {
  if (value < 1) value = 1;  // it divides the world scale
  if (value == pointsize_) return;
  pointsize_ = value;
  if (font_) SetFont(GetFontName());
  Changed();
}

void TextPlate::SetFontFlags(int value) {
  if (value == fontflags_) return;
  fontflags_ = value;
  if (font_) SetFont(GetFontName());
  Changed();
}

const char* TextPlate::GetFontName() const { return SpriteResourceName(font_); }

void TextPlate::SetFont(const char* name) {
  if (!name || !*name) return;
  const std::string copy = name;  // the name may be the old font's own path
  TakeFont(GetResource<FontNew>(copy.c_str(), TextPlateFontOptions(pointsize_, fontflags_).c_str()));
}

void TextPlate::TakeFont(FontNew* font) {
  if (font == font_) {
    ReleaseResource(font);
    return;
  }
  ReleaseResource(font_);
  font_ = font;
  if (font_) lineheight_ = float(font_->GetLineHeight());
  Wrap();
  Layout();
  Changed();
}

void TextPlate::SetText(const char* value) {
  const std::string_view given = value ? value : "";
  if (given.find('\\') == std::string_view::npos) {
    // Without a backslash the text is its own plain form: compared and copied
    // as it stands, into the storage the last text left.
    if (given == text_) return;
    text_.assign(given);
  } else {
    std::string plain(given.size(), '\0');
    plain.resize(UnescapeString(value, plain.data()));
    if (plain == text_) return;
    text_ = std::move(plain);
  }
  Wrap();
  Layout();
  Changed();
}

void TextPlate::SetSize(float2 value) {
  if (value.x == size_.x && value.y == size_.y) return;
  size_ = value;
  Layout();
  Changed();
}

void TextPlate::SetBoxWidth(int value) {
  if (value == boxwidth_) return;
  boxwidth_ = value;
  Wrap();
  // The offsets follow the line count and the box.
  Layout();
  Changed();
}

void TextPlate::SetLineHeight(float value) {
  if (value == lineheight_) return;
  lineheight_ = value;
  Layout();
  Changed();
}

void TextPlate::SetAlignX(int value) {
  alignx_ = value;
  Layout();
  Changed();
}

void TextPlate::SetAlignY(int value) {
  aligny_ = value;
  Layout();
  Changed();
}

// --- wrapping and layout -----------------------------------------------------------

// The widest line's width comes from the wrap's own pass over the text; it
// changes only with the text or the font, which both wrap again (a line
// break added at the end leaves it as it is).
void TextPlate::Wrap() {
  if (!font_) return;
  lineCount_ = font_->WrapLines(float(boxwidth_), text_.c_str(), lineStarts_, kFontSeparators, &textWidth_);
}

void TextPlate::Layout() {
  if (!font_) return;
  fontLineHeight_ = float(font_->GetLineHeight());
  const bool several = lineCount_ > 1;
  switch (alignx_) {
    case ALIGN_LEFT: offsetX_ = 0.0f; break;
    case ALIGN_CENTERX: offsetX_ = several ? -float(boxwidth_) / 2.0f : -textWidth_ / 2.0f; break;
    case ALIGN_RIGHT: offsetX_ = several ? -float(boxwidth_) : -textWidth_; break;
    default: break;
  }
  if (!several) {
    const float base = aligny_ == ALIGN_TOP ? -16.0f : aligny_ == ALIGN_CENTERY ? -8.0f : 0.0f;
    offsetY_ = base + (fontLineHeight_ - float(font_->GetThirdValue()));
  } else {
    const float h = fontLineHeight_;
    const float n = float(lineCount_);
    const float total = std::trunc(h * n + (lineheight_ - h) * (n - 1.0f));
    offsetY_ = aligny_ == ALIGN_TOP ? 0.0f : aligny_ == ALIGN_CENTERY ? std::trunc(total / 2.0f) : total;
  }
  layoutMode_ = GetMatrixMode();
  if (layoutMode_ == MATRIX_SCREEN) offsetY_ = -offsetY_;
}

void TextPlate::FollowMatrixMode() {
  if (GetMatrixMode() == layoutMode_) return;
  Layout();
  Changed();
  renderflags &= ~RENDER_CACHE_PLACEMENT;
}

// --- script methods ----------------------------------------------------------------

float TextPlate::GetWidth() {
  if (IsScreenSpaceMode(GetMatrixMode())) return textWidth_;
  return textWidth_ * size_.x / Points();
}

float TextPlate::GetStringWidth(const char* text) { return font_ ? font_->GetTextWidth(text) : 0.0f; }

void TextPlate::AddText(const char* text) {
  if (!text || !*text) return;
  std::string plain(std::strlen(text), '\0');
  plain.resize(UnescapeString(text, plain.data()));
  text_ += plain;
  Wrap();
  Layout();
  Changed();
}

void TextPlate::AddNewLine() {
  // Lines and glyphs follow at the next text change.
  text_ += '\n';
  Layout();
}

std::string TextPlate::LineText(int index) const {
  if (index < 0 || index >= lineCount_ || size_t(index) + 1 >= lineStarts_.size()) return std::string();
  const int length = int(text_.size());
  const int from = std::clamp(lineStarts_[size_t(index)], 0, length);
  int to = std::clamp(lineStarts_[size_t(index) + 1], from, length);
  // The break a line ends at is not part of its text; its last letter is.
  if (to > from && IsLineEnd(text_[size_t(to - 1)])) --to;
  return text_.substr(size_t(from), size_t(to - from));
}

const char* TextPlate::GetTextLine(int index) { return StringPoolStore(LineText(index).c_str()); }

float TextPlate::GetLineWidth(int index) {
  if (!font_) return 0.0f;
  const std::string line = LineText(index);
  return font_->GetTextWidth(line.c_str(), line.size());
}

int TextPlate::GetLineNumAtPoint(float2 p, float rx, float ry) {
  FollowMatrixMode();
  if (GetMatrixMode() != MATRIX_SCREEN || !font_ || lineCount_ <= 0) return 0;
  const float3 at = GetWorldPos();
  if (lineCount_ == 1) {
    const float left = at.x + offsetX_, top = at.y + offsetY_;
    const bool inside = p.x + rx >= left && p.x - rx <= left + textWidth_ && p.y + ry >= top &&
                        p.y - ry <= top + fontLineHeight_;
    return inside ? 1 : 0;
  }
  // Without a line height every line sits on the same band: none is told apart.
  if (!(lineheight_ > 0.0f)) return 0;
  const float top = at.y + offsetY_ + (fontLineHeight_ - lineheight_) / 2.0f;
  const float rows = std::trunc((p.y - top) / lineheight_);
  const int k = rows < 0.0f ? 0 : rows > float(lineCount_ - 1) ? lineCount_ - 1 : int(rows);
  std::string line = LineText(k);
  const float w = font_->GetTextWidth(line.c_str(), line.size());
  float x0 = at.x, x1 = at.x + w;
  if (alignx_ == ALIGN_CENTERX) x0 = at.x - w / 2.0f, x1 = at.x + w / 2.0f;
  if (alignx_ == ALIGN_RIGHT) x0 = at.x - w, x1 = at.x;
  const float y0 = top + float(k) * lineheight_, y1 = y0 + lineheight_;
  const bool hit = x1 >= p.x - rx && x0 <= p.x + rx && y1 >= p.y - ry && y0 <= p.y + ry;
  return hit ? k + 1 : 0;
}

// --- building and drawing ----------------------------------------------------------

void TextPlate::BuildText() {
  ++buildCount_;
  glyphCount_ = 0;
  if (!font_ || !EnsureBuffers()) return;
  const uint32 mode = GetMatrixMode();
  const bool screen = IsScreenSpaceMode(mode);
  if (!screen && !Is3DTextMode(mode)) {
    indexBuffer_->SetCount(0);
    return;
  }
  const int length = int(text_.size());
  // The quad indices are the same for every text: a buffer that keeps its
  // storage keeps the ones written before, and only a longer text adds some.
  if (indexBuffer_->GetCapacity() < length * 6) filledQuads_ = 0;
  if (!InitTextBuffers(vertexBuffer_, indexBuffer_, length, screen, true)) {
    filledQuads_ = 0;
    return;
  }
  if (filledQuads_ < length) {
    indexBuffer_->FillQuads(0, length, 0, false);
    filledQuads_ = length;
  }
  vertexBuffer_->Clear();
  const float spacing = lineheight_ - fontLineHeight_;
  const uint32 colour = GetColorARGB();
  if (!screen) {
    glyphCount_ = font_->LayoutText(text_.c_str(), lineStarts_, lineCount_, float(boxwidth_), 0.0f, 0.0f, 0.0f, colour,
                                    alignx_, aligny_, spacing, false, vertexBuffer_);
  } else {
    const float3 at = GetWorldPos();
    const quaternion q = GetWorldOrient();
    const bool turned = !(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f);
    float x = 0.0f, y = 0.0f;
    if (!turned) {
      x = at.x, y = at.y;
      if (mode == MATRIX_SCREEN) x = std::floor(x), y = std::floor(y);
    }
    glyphCount_ = font_->LayoutText(text_.c_str(), lineStarts_, lineCount_, float(boxwidth_), x, y, 0.0f, colour,
                                    alignx_, aligny_, spacing, true, vertexBuffer_);
    if (turned) {
      const Matrix4& world = *GetWorldMatrix();
      const float a = world(0, 0), b = world(0, 1);
      const float len = std::sqrt(a * a + b * b);
      const float c = len > 0.0f ? a / len : 1.0f, s = len > 0.0f ? b / len : 0.0f;
      const VertexLayout& layout = vertexBuffer_->GetLayout();
      for (int i = 0; i < glyphCount_ * 4; ++i) {
        float* words = vertexBuffer_->GetVertexPointer(i);
        if (!words || layout.position == kNoVertexElement) break;
        float* pos = words + layout.position;
        const float px = pos[0], py = pos[1];
        pos[0] = c * px - s * py + at.x;
        pos[1] = s * px + c * py + at.y;
      }
    }
  }
  indexBuffer_->SetCount(glyphCount_ * 6);
}

Matrix4 TextPlate::MeshWorldMatrix() {
  const uint32 mode = GetMatrixMode();
  if (IsScreenSpaceMode(mode)) return Matrix4();  // the vertices are in pixels already
  Matrix4 world = *GetWorldMatrix();
  if (!ScalesFontUnits(mode)) return world;
  const float sx = size_.x / Points(), sy = size_.y / Points();
  for (int j = 0; j < 4; ++j) {
    world(0, j) *= sx;
    world(1, j) *= sy;
  }
  return world;
}

void TextPlate::UpdateRenderState() {
  if (!font_) return;
  FollowMatrixMode();
  const uint32 stale = ~renderflags & RENDER_CACHE_DRAW_BITS;
  const bool screen = IsScreenSpaceMode(GetMatrixMode());
  if ((stale & RENDER_CACHE_VERTICES) || (screen && (stale & RENDER_CACHE_PLACEMENT))) BuildText();
  if (!vertexBuffer_ || !indexBuffer_) return;
  if (!mesh_) {
    RenderDevice* device = GetRenderDevice();
    mesh_ = device ? device->CreateMesh() : nullptr;
    if (!mesh_) return;
    mesh_->SetVertexBuffer(vertexBuffer_, 0);
    mesh_->SetIndexBuffer(indexBuffer_);
  }
  if (stale & RENDER_CACHE_STATE) {
    mesh_->SetRenderFlags(GetDeviceRenderFlags());
    mesh_->SetWorldMatrix(MeshWorldMatrix());
    mesh_->SetLayerCount(1);
    mesh_->SetLayer(0, font_->GetPage(), int(blendmode));
    mesh_->SetStencilMode(rendertype == RT_STENCIL ? 3u : 0u);
    mesh_->SetStateBits(1, 1);
  }
  if (stale & RENDER_CACHE_PLACEMENT) mesh_->SetWorldMatrix(MeshWorldMatrix());
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

void TextPlate::DrawOutline() {
  Annotations* notes = Annotations::GetCurrent();
  if (!notes) return;
  const uint32 mode = GetMatrixMode();
  if (mode == MATRIX_NORMAL || mode == MATRIX_BILLBOARD) {
    // The box edges at either side of the wrap width, as high as the block.
    const float w = float(boxwidth_) * size_.x / Points();
    const float h = BlockSize().y;
    float left = -w / 2.0f;
    if (alignx_ == ALIGN_LEFT) left = 0.0f;
    if (alignx_ == ALIGN_RIGHT) left = -w;
    float top = 0.0f;
    if (aligny_ == ALIGN_CENTERY) top = h / 2.0f;
    if (aligny_ == ALIGN_BOTTOM) top = h;
    for (float x : {left, left + w}) {
      const float3 a = LocalToWorld(float3(x, top, 0.0f)), b = LocalToWorld(float3(x, top - h, 0.0f));
      notes->AddLine(a.x, a.y, a.z, b.x, b.y, b.z, kGizmoColour, 0.0f);
    }
  } else if (mode == MATRIX_SCREEN && lineCount_ > 1) {
    const float3 at = GetWorldPos();
    const float x0 = at.x + offsetX_, x1 = x0 + float(boxwidth_) * size_.x;
    const float y0 = at.y + offsetY_, y1 = y0 + float(lineCount_) * lineheight_;
    notes->AddLine2D(x0, y0, x1, y0, kGizmoColour, 0.0f);
    notes->AddLine2D(x1, y0, x1, y1, kGizmoColour, 0.0f);
    notes->AddLine2D(x1, y1, x0, y1, kGizmoColour, 0.0f);
    notes->AddLine2D(x0, y1, x0, y0, kGizmoColour, 0.0f);
  }
}

int TextPlate::Render() {
  const uint32 mode = GetMatrixMode();
  if ((mode == MATRIX_NORMAL || mode == MATRIX_BILLBOARD) && rendertype == RT_2D) rendertype = RT_NONSOLID;
  if (mode == MATRIX_SCREEN && rendertype != RT_2D && rendertype != RT_OSD) rendertype = RT_2D;
  if (renderflags & RENDER_GIZMO) DrawOutline();
  if (font_ && mesh_ && glyphCount_ > 0) SubmitMesh(mesh_);
  return 0;
}

// --- boxes and picking -------------------------------------------------------------

float2 TextPlate::BlockSize() const {
  if (IsScreenSpaceMode(GetMatrixMode())) return float2(textWidth_, float(lineCount_) * lineheight_);
  return float2(size_.x * textWidth_ / Points(), size_.y * float(lineCount_) * lineheight_ / Points());
}

void TextPlate::ComputeOBB() {
  const float2 block = BlockSize();
  const float w = block.x, h = block.y;
  float cx = 0.0f, cy = 0.0f;
  if (alignx_ == ALIGN_LEFT) cx = w / 2.0f;
  if (alignx_ == ALIGN_RIGHT) cx = -w / 2.0f;
  if (aligny_ == ALIGN_TOP) cy = -h / 2.0f;
  if (aligny_ == ALIGN_BOTTOM) cy = h / 2.0f;
  if (GetMatrixMode() == MATRIX_SCREEN) cy = -cy;
  obb = AABB{float3(cx - w / 2.0f, cy - h / 2.0f, 0.0f), float3(cx + w / 2.0f, cy + h / 2.0f, 0.0f)};
}

void TextPlate::ComputeAABB() {
  const AABB& box = GetOBB();
  const float3 centre = (box.min + box.max) * 0.5f;
  const float3 half = (box.max - box.min) * 0.5f;
  const Matrix4& m = *GetWorldMatrix();
  const float3 c = LocalToWorld(centre);
  float3 e;
  for (int i = 0; i < 3; ++i)
    e[i] = std::fabs(m(0, i) * half.x) + std::fabs(m(1, i) * half.y) + std::fabs(m(2, i) * half.z);
  aabb = AABB{c - e, c + e};
}

bool TextPlate::LineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  FollowMatrixMode();
  const AABB& box = GetOBB();
  if (IsScreenSpaceMode(GetMatrixMode())) {
    if (!(query.flags & COLINFO_2D)) return false;
    const float3 at = GetWorldPos();
    const float px = query.screenPoint.x - at.x, py = query.screenPoint.y - at.y;
    if (px < box.min.x || px > box.max.x || py < box.min.y || py > box.max.y) return false;
    if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = float3(0.0f, 0.0f, 1.0f);
    query.candidate.distance = GetRenderTypeFactor();
    return true;
  }
  if (!(query.flags & COLINFO_GEOMETRY)) return false;
  // The glyphs read from -z (x right, y up), as a sprite's front: a line from
  // the other side sees them mirrored and passes unless the plate is two-sided.
  LocalPlaneHit hit;
  if (!CutLocalPlane(*this, start, direction, (renderflags & RENDER_DOUBLESIDED) != 0, hit)) return false;
  const float3 p = hit.point;
  if (p.x < box.min.x || p.x > box.max.x || p.y < box.min.y || p.y > box.max.y) return false;
  query.candidate.distance = hit.distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = LocalPlaneNormal(*this, hit.front);
  return true;
}
