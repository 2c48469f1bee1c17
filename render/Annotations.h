#pragma once
// Annotations: a drawable node (category "Editor") that collects short-lived
// debug drawings and draws them in its render pass: points, 3D lines and
// arrows, 2D lines, screen texts and icons, each with a remaining time in
// seconds, and circles and wire boxes written straight into its own batch for
// the next 3D pass.
//
// Scripts add drawings through the script methods (time 0: drawn in the next
// pass, then dropped). Engine code (particles, text plates, physics,
// collision spaces, the editor) adds drawings with a lifetime through the
// native operations on the current instance: the first Annotations node made
// (GetCurrent, null without one; the caller tests it).
//
// Render draws every record of a list, takes the frame time (FrameTime, the
// platform's smoothed frame time) off its remaining time and keeps, in order,
// the records still above 0, so every drawing is drawn at least once. The
// node sits in the one render list its rendertype names, but its drawings
// need two: drawn in a list below 17 it draws the 3D drawings and answers 17,
// so the render target draws it again in the screen-space list the same
// frame; drawn in list 17 it draws what that pass has not drawn yet (the 3D
// drawings too with rendertype OSD) and the 2D ones.
//
// Lists grow while nothing draws the node (disabled, invisible, no render
// target): each keeps at most kMaxRecords records, later ones are dropped
// (logged once per node). Icons go to the screen kMaxIconsPerDraw at a time.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Types.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/DebugBatch.h"
#include "render/RenderObject.h"

class ClassType;
class DeviceIndexBuffer;
class DeviceMesh;
class DeviceVertexBuffer;
class Texture;

// Icon indexes (the ICON_* script constants): cells of the icon atlas, column
// i & 3 and row i >> 2 of a 4 x 4 grid.
enum AnnotationIcon : int {
  ICON_SQUARE = 0,
  ICON_CIRCLE = 1,
  ICON_FRAME = 2,
  ICON_RING = 3,
  ICON_ARROW = 4,
  ICON_ARROWTIP = 5,
  ICON_MOVE = 6,
  ICON_ROT = 7,
  ICON_CROSS = 8,
  ICON_PLUS = 9,
  ICON_MINUS = 10,
  ICON_FRAME_DIMMED = 11,
  ICON_JOINT = 12,
  ICON_COUNT = 13,
};

// The built-in picture of the icons.
constexpr const char* kIconAtlasName = "res://icon_atlas.png";

class Annotations : public RenderObject {
 public:
  static ClassType* ClassRecord;

  static constexpr size_t kMaxRecords = 65536;
  static constexpr int kMaxIconsPerDraw = 1024;
  static constexpr float kIconSize = 16.0f;
  static constexpr int kCircleSegments = 16;
  static constexpr float kDefaultPointSize = 0.1f;
  // The screen-space render list where the 2D drawings are drawn.
  static constexpr int kScreenList = 17;
  // The own batch: 3D lines (position, colour), grown as every debug batch.
  static constexpr int kBatchVertices = 4096;
  static constexpr int kBatchIndices = 1024;
  static constexpr uint32 kBatchFormat = 0x10009;
  static constexpr uint32 kBatchIndexMode = 9;
  // The icon mesh: pre-transformed, coloured, textured vertices.
  static constexpr uint32 kIconVertexFormat = 0x2A;
  static constexpr uint32 kIconVertexUsage = 0x40000;
  static constexpr uint32 kIconIndexFlags = 16;
  static constexpr uint32 kIconRenderFlags = 0x211;

  struct Point {
    float3 position;
    uint32 colour;
    float time;
  };
  struct Line {  // also an arrow
    float3 from;
    float3 to;
    uint32 colour;
    float time;
  };
  struct Line2D {
    float x0, y0, x1, y1;
    uint32 colour;
    float time;
  };
  struct Text {
    std::string text;
    float x, y;
    uint32 colour;
    float time;
  };
  struct Icon {
    float x, y;
    float angle;  // radians; positive turns clockwise on screen
    int icon;
    uint32 colour;
    float time;
  };

  // The first instance becomes the current one; loads the icon atlas and
  // creates the own batch (again on first use when there was no device).
  Annotations();
  ~Annotations() override;
  ClassType* GetClass() const override;

  // The instance engine code draws into, or null.
  static Annotations* GetCurrent() { return current_; }

  // --- native operations (times in seconds, colours 0xAARRGGBB) ---
  void AddPoint(float x, float y, float z, uint32 colour, float time);
  void AddLine(float x0, float y0, float z0, float x1, float y1, float z1, uint32 colour, float time);
  void AddLine2D(float x0, float y0, float x1, float y1, uint32 colour, float time);
  // The text is copied; a null text adds nothing.
  void AddString(float x, float y, const char* text, uint32 colour, float time);
  void AddArrow(const float3& from, const float3& to, uint32 colour, float time);
  // Indexes outside 0..ICON_COUNT-1 add nothing.
  void AddIcon(float x, float y, float angle, int icon, uint32 colour, float time);
  // Straight into the own batch, drawn in the next 3D pass.
  void DrawCircle(float x, float y, float z, float radius, uint32 colour);
  void DrawWireBox(const float3& centre, const float3& size, const quaternion& orientation, uint32 colour);

  // --- drawing ---
  // See the top of the file; answers kScreenList from a list below it, else 0.
  int Render() override;
  // The arrow's three lines: the shaft from-to and the two head strokes.
  static void ArrowLines(const float3& from, const float3& to, float3 (&ends)[3][2]);
  // The icon's screen corners, top left first, clockwise on screen.
  static void IconCorners(const Icon& icon, float2 (&corners)[4]);

  // --- state ---
  float GetPointSize() const { return pointSize_; }
  // 0.0 is ignored.
  void SetPointSize(float value);
  const std::vector<Point>& GetPoints() const { return points_; }
  const std::vector<Line>& GetLines() const { return lines_; }
  const std::vector<Line2D>& GetLines2D() const { return lines2D_; }
  const std::vector<Text>& GetTexts() const { return texts_; }
  const std::vector<Line>& GetArrows() const { return arrows_; }
  const std::vector<Icon>& GetIcons() const { return icons_; }
  DebugBatch& GetBatch() { return batch_; }
  DeviceMesh* GetIconMesh() const { return iconMesh_.get(); }
  Texture* GetIconAtlas() const { return atlas_; }

  // --- script methods ---
  void ScriptDrawPoint(float3 position, int colour);
  void ScriptDrawLine(float3 from, float3 to, int colour);
  void ScriptDrawLine2D(float2 from, float2 to, int colour);
  void ScriptDrawString(float2 at, const char* text, int colour);
  void ScriptDrawArrow(float3 from, float3 to, int colour);
  void ScriptDrawIcon(float2 at, float angle, int icon, int colour);

 private:
  // False (logged once) when the list is full.
  template <typename Record>
  bool Append(std::vector<Record>& list, Record&& record);
  void Draw3D(float frameTime);
  void Draw2D(float frameTime);
  void DrawIcons();
  bool MakeIconMesh();
  bool EnsureBatch();

  static Annotations* current_;

  float pointSize_ = kDefaultPointSize;
  std::vector<Point> points_;
  std::vector<Line> lines_;
  std::vector<Line2D> lines2D_;
  std::vector<Text> texts_;
  std::vector<Line> arrows_;
  std::vector<Icon> icons_;
  Texture* atlas_ = nullptr;
  std::unique_ptr<DeviceVertexBuffer> iconVertices_;
  std::unique_ptr<DeviceIndexBuffer> iconIndices_;
  std::unique_ptr<DeviceMesh> iconMesh_;
  DebugBatch batch_;
  // The 3D drawings were drawn in a list below kScreenList and await the
  // screen-space list of the same pass.
  bool drawn3D_ = false;
  bool fullLogged_ = false;
};

// Registers class "Annotations" (after PathController, parent RenderObject):
// "pointsize", the Draw* script methods and the ICON_* constants.
void RegisterAnnotationsClass();
