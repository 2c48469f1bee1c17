#include "render/Annotations.h"

#include <cmath>
#include <utility>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/math/Matrix4.h"
#include "render/DebugDraw.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kVerticesPerIcon = 4;
constexpr int kIndicesPerIcon = 6;
// An atlas cell's share of the texture's width and height.
constexpr float kCell = 0.25f;
// The quad's corners about its centre and their offsets in the atlas cell,
// top left first, clockwise on screen (y down).
constexpr float kIconCorner[4][2] = {{-8.0f, -8.0f}, {8.0f, -8.0f}, {8.0f, 8.0f}, {-8.0f, 8.0f}};
constexpr float kIconUV[4][2] = {{0.0f, 0.0f}, {kCell, 0.0f}, {kCell, kCell}, {0.0f, kCell}};

// Draws every record, takes the frame time off its remaining time and keeps
// (in order) those still above 0.
template <typename Record, typename DrawOne>
void DrawAndAge(std::vector<Record>& list, float frameTime, DrawOne draw) {
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Record& record = list[i];
    draw(record);
    record.time -= frameTime;
    if (record.time > 0.0f) {
      if (kept != i) list[kept] = std::move(record);
      ++kept;
    }
  }
  list.resize(kept);
}

}  // namespace

ClassType* Annotations::ClassRecord = nullptr;
Annotations* Annotations::current_ = nullptr;

Annotations::Annotations() {
  if (!current_) current_ = this;
  atlas_ = FindOrLoadTexture(kIconAtlasName, "");
  if (GetRenderDevice()) EnsureBatch();
}

Annotations::~Annotations() {
  if (current_ == this) current_ = nullptr;
  iconMesh_.reset();
  iconVertices_.reset();
  iconIndices_.reset();
  if (atlas_) ReleaseResource(atlas_);
  atlas_ = nullptr;
  batch_.Release();
}

ClassType* Annotations::GetClass() const { return ClassRecord; }

bool Annotations::EnsureBatch() {
  if (batch_.IsCreated()) return true;
  if (!GetRenderDevice()) return false;
  if (!batch_.Create(kBatchVertices, kBatchIndices, kBatchFormat, kBatchIndexMode)) return false;
  // The format does not ask for an empty start: the made vertices are no figures.
  batch_.Clear();
  return true;
}

void Annotations::SetPointSize(float value) {
  if (value != 0.0f) pointSize_ = value;
}

// --- adding -------------------------------------------------------------------------

template <typename Record>
bool Annotations::Append(std::vector<Record>& list, Record&& record) {
  if (list.size() >= kMaxRecords) {
    if (!fullLogged_) {
      fullLogged_ = true;
      LogPrintf("Annotations: %s: a list holds %zu drawings that were never drawn; later ones are dropped",
                GetDisplayName().c_str(), kMaxRecords);
    }
    return false;
  }
  list.push_back(std::move(record));
  return true;
}

void Annotations::AddPoint(float x, float y, float z, uint32 colour, float time) {
  Append(points_, Point{float3(x, y, z), colour, time});
}

void Annotations::AddLine(float x0, float y0, float z0, float x1, float y1, float z1, uint32 colour, float time) {
  Append(lines_, Line{float3(x0, y0, z0), float3(x1, y1, z1), colour, time});
}

void Annotations::AddLine2D(float x0, float y0, float x1, float y1, uint32 colour, float time) {
  Append(lines2D_, Line2D{x0, y0, x1, y1, colour, time});
}

void Annotations::AddString(float x, float y, const char* text, uint32 colour, float time) {
  if (!text) return;
  Append(texts_, Text{std::string(text), x, y, colour, time});
}

void Annotations::AddArrow(const float3& from, const float3& to, uint32 colour, float time) {
  Append(arrows_, Line{from, to, colour, time});
}

void Annotations::AddIcon(float x, float y, float angle, int icon, uint32 colour, float time) {
  if (icon < 0 || icon >= ICON_COUNT) return;
  Append(icons_, Icon{x, y, angle, icon, colour, time});
}

void Annotations::DrawCircle(float x, float y, float z, float radius, uint32 colour) {
  if (EnsureBatch()) batch_.AddCircle(x, y, z, radius, colour, kCircleSegments);
}

void Annotations::DrawWireBox(const float3& centre, const float3& size, const quaternion& orientation,
                              uint32 colour) {
  if (EnsureBatch()) batch_.AddWireBoxAt(centre, size, orientation, colour);
}

// --- script methods -------------------------------------------------------------------

void Annotations::ScriptDrawPoint(float3 position, int colour) {
  AddPoint(position.x, position.y, position.z, uint32(colour), 0.0f);
}

void Annotations::ScriptDrawLine(float3 from, float3 to, int colour) {
  AddLine(from.x, from.y, from.z, to.x, to.y, to.z, uint32(colour), 0.0f);
}

void Annotations::ScriptDrawLine2D(float2 from, float2 to, int colour) {
  AddLine2D(from.x, from.y, to.x, to.y, uint32(colour), 0.0f);
}

void Annotations::ScriptDrawString(float2 at, const char* text, int colour) {
  AddString(at.x, at.y, text, uint32(colour), 0.0f);
}

void Annotations::ScriptDrawArrow(float3 from, float3 to, int colour) { AddArrow(from, to, uint32(colour), 0.0f); }

void Annotations::ScriptDrawIcon(float2 at, float angle, int icon, int colour) {
  AddIcon(at.x, at.y, angle, icon, uint32(colour), 0.0f);
}

// --- drawing --------------------------------------------------------------------------

void Annotations::ArrowLines(const float3& from, const float3& to, float3 (&ends)[3][2]) {
  const float3 d = to - from;
  const float3 side(-d.y, d.x, d.z);
  ends[0][0] = from;
  ends[0][1] = to;
  ends[1][0] = to;
  ends[1][1] = to + (side - d) * 0.25f;
  ends[2][0] = to;
  ends[2][1] = to - (side + d) * 0.25f;
}

void Annotations::IconCorners(const Icon& icon, float2 (&corners)[4]) {
  // y points down the screen, so a positive angle turns clockwise.
  const float c = std::cos(icon.angle), s = std::sin(icon.angle);
  for (int k = 0; k < 4; ++k) {
    const float x = kIconCorner[k][0], y = kIconCorner[k][1];
    corners[k] = float2(icon.x + x * c - y * s, icon.y + x * s + y * c);
  }
}

int Annotations::Render() {
  const int list = CurrentRenderPass().currentList;
  const float frameTime = FrameTime;
  if (list < kScreenList) {
    Draw3D(frameTime);
    drawn3D_ = true;
    return kScreenList;
  }
  if (!drawn3D_) Draw3D(frameTime);
  drawn3D_ = false;
  Draw2D(frameTime);
  return 0;
}

void Annotations::Draw3D(float frameTime) {
  // The drawings are in world coordinates, whatever the last mesh drawn left
  // as the device's world matrix.
  SetWorldTransform(Matrix4());
  DebugBatch& lines = *GetDebugLineBatch();
  const float size = pointSize_;
  DrawAndAge(points_, frameTime, [&](const Point& p) {
    lines.AddDiamond(p.position.x, p.position.y, p.position.z, size, p.colour);
  });
  DrawAndAge(lines_, frameTime, [&](const Line& l) { lines.AddLine(l.from, l.to, l.colour); });
  DrawAndAge(arrows_, frameTime, [&](const Line& a) {
    float3 ends[3][2];
    ArrowLines(a.from, a.to, ends);
    for (const auto& end : ends) lines.AddLine(end[0], end[1], a.colour);
  });
  FlushDebugLines();
  batch_.Flush(kDebugFlushFlags);
}

void Annotations::Draw2D(float frameTime) {
  DebugBatch& lines = *GetDebugLineBatch2D();
  DrawAndAge(lines2D_, frameTime, [&](const Line2D& l) { lines.AddLine2D(l.x0, l.y0, l.x1, l.y1, l.colour); });
  FlushDebugLines2D();
  DrawAndAge(texts_, frameTime, [](const Text& t) { DrawDebugText(t.x, t.y, t.text.c_str(), t.colour); });
  if (!icons_.empty()) DrawIcons();
  DrawAndAge(icons_, frameTime, [](const Icon&) {});
}

bool Annotations::MakeIconMesh() {
  RenderDevice* device = GetRenderDevice();
  if (!device) return false;
  iconIndices_.reset(device->CreateIndexBuffer());
  iconMesh_.reset(device->CreateMesh());
  iconVertices_.reset(device->CreateVertexBuffer());
  if (!iconIndices_ || !iconMesh_ || !iconVertices_ ||
      !iconIndices_->Create(kMaxIconsPerDraw * kIndicesPerIcon, kIconIndexFlags) ||
      !iconIndices_->FillQuads(0, kMaxIconsPerDraw, 0, false)) {
    LogPrintf("Annotations: the icon mesh could not be made");
    iconMesh_.reset();
    iconVertices_.reset();
    iconIndices_.reset();
    return false;
  }
  iconMesh_->SetIndexBuffer(iconIndices_.get());
  iconMesh_->SetVertexBuffer(iconVertices_.get(), 0);
  iconMesh_->SetRenderFlags(kIconRenderFlags);
  iconMesh_->SetLayerCount(1);
  iconMesh_->SetLayer(0, atlas_ ? atlas_->GetDeviceTexture() : nullptr, 0);
  return true;
}

void Annotations::DrawIcons() {
  if (!iconMesh_ && !MakeIconMesh()) return;
  // A reloaded atlas brings a new device texture.
  DeviceTexture* page = atlas_ ? atlas_->GetDeviceTexture() : nullptr;
  if (iconMesh_->GetLayerTexture(0) != page) iconMesh_->SetLayer(0, page, 0);
  const int total = static_cast<int>(icons_.size());
  const int perDraw = total < kMaxIconsPerDraw ? total : kMaxIconsPerDraw;
  if (iconVertices_->GetCapacity() < perDraw * kVerticesPerIcon &&
      !iconVertices_->Create(perDraw * kVerticesPerIcon, kIconVertexFormat, kIconVertexUsage)) {
    LogPrintf("Annotations: the icon vertices could not be made");
    return;
  }
  // The index buffer holds kMaxIconsPerDraw quads: more icons go in chunks.
  for (int first = 0; first < total; first += kMaxIconsPerDraw) {
    const int count = total - first < kMaxIconsPerDraw ? total - first : kMaxIconsPerDraw;
    iconVertices_->Clear();
    const int base = iconVertices_->Reserve(count * kVerticesPerIcon);
    if (base < 0) return;
    for (int i = 0; i < count; ++i) {
      const Icon& icon = icons_[size_t(first + i)];
      float2 corners[4];
      IconCorners(icon, corners);
      const float u0 = float(icon.icon & 3) * kCell, v0 = float(icon.icon >> 2) * kCell;
      for (int k = 0; k < 4; ++k) {
        const int v = base + i * kVerticesPerIcon + k;
        iconVertices_->SetPosition(v, corners[k].x, corners[k].y, 0.0f);
        iconVertices_->SetDiffuse(v, 0, icon.colour);
        iconVertices_->SetUV(v, 0, u0 + kIconUV[k][0], v0 + kIconUV[k][1]);
      }
    }
    iconIndices_->SetCount(count * kIndicesPerIcon);
    SubmitMesh(iconMesh_.get());
  }
}

// --- registration ---------------------------------------------------------------------

void RegisterAnnotationsClass() {
  if (Annotations::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType(
      "Annotations", [] { return static_cast<Entity*>(new Annotations); }, &Annotations::ClassRecord);
  Annotations::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Editor");
  Property* size = type->AddProperty("pointsize:0.0,0.2", new FloatProperty, Getter<&Annotations::GetPointSize>,
                                     Setter<&Annotations::SetPointSize>);
  size->SetDefault(Annotations::kDefaultPointSize);
  type->AddMethod("DrawPoint(float3,int)", Native<&Annotations::ScriptDrawPoint>, FUNCTION_METHOD);
  type->AddMethod("DrawLine(float3,float3,int)", Native<&Annotations::ScriptDrawLine>, FUNCTION_METHOD);
  type->AddMethod("DrawLine2D(float2,float2,int)", Native<&Annotations::ScriptDrawLine2D>, FUNCTION_METHOD);
  type->AddMethod("DrawString(float2,string,int)", Native<&Annotations::ScriptDrawString>, FUNCTION_METHOD);
  type->AddMethod("DrawArrow(float3,float3,int)", Native<&Annotations::ScriptDrawArrow>, FUNCTION_METHOD);
  type->AddMethod("DrawIcon(float2,float,int,int)", Native<&Annotations::ScriptDrawIcon>, FUNCTION_METHOD);
  static const NamedConstant kConstants[] = {
      {"ICON_SQUARE", ICON_SQUARE},     {"ICON_CIRCLE", ICON_CIRCLE},
      {"ICON_FRAME", ICON_FRAME},       {"ICON_RING", ICON_RING},
      {"ICON_ARROW", ICON_ARROW},       {"ICON_ARROWTIP", ICON_ARROWTIP},
      {"ICON_MOVE", ICON_MOVE},         {"ICON_ROT", ICON_ROT},
      {"ICON_CROSS", ICON_CROSS},       {"ICON_PLUS", ICON_PLUS},
      {"ICON_MINUS", ICON_MINUS},       {"ICON_FRAME_DIMMED", ICON_FRAME_DIMMED},
      {"ICON_JOINT", ICON_JOINT},
  };
  type->AddConstants(kConstants);
}
