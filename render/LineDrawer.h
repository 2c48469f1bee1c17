#pragma once
// LineDrawer: a drawable node (category "Gfx") that holds world-space line
// segments and draws them every frame as debug lines in its colour and
// opacity. Its one script method, "UseAllLinesInSubtree" (an editor command),
// fills the list with the twelve edges of every enabled mock-up box found
// below the line drawer's parent, as they stand at that moment: moving the
// boxes later does not move the lines.
//
// The node's matrix mode is MATRIX_KAVEL (its world matrix is the identity),
// it has no box of its own and no device objects; "linewidth" is stored and
// edited only. Main thread only.
#include <vector>

#include "core/Types.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class ClassType;

// The class whose boxes UseAllLinesInSubtree collects (the name must match
// exactly: classes derived from it are not collected).
constexpr const char* kMockupBoxClassName = "MockupBox";

class LineDrawer : public RenderObject {
 public:
  static ClassType* ClassRecord;

  struct Line {
    float3 from;
    float3 to;
  };

  LineDrawer();
  ~LineDrawer() override;
  ClassType* GetClass() const override;

  // Does nothing: the lines span no box of the node's own.
  void ComputeAABB() override;
  // Draws every line in the colour (alpha from the opacity, clamped to 0-1)
  // through the 3D debug line batch, in world space, with one flush.
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override;
  bool IsReady() override;

  int GetLineWidth() const { return linewidth; }
  void SetLineWidth(int value) { linewidth = value; }
  const std::vector<Line>& GetLines() const { return lines; }
  // The colour the lines are drawn in.
  uint32 GetLineColour() const;

  // Empties the list, then appends the edges of each enabled MockupBox below
  // the parent, in pre-order; nothing without a parent.
  void UseAllLinesInSubtree();
  // The script method's native form (it takes the argument block).
  void ScriptUseAllLinesInSubtree(Word* block);

 private:
  void AddBoxEdges(RenderObject& box);

  int linewidth = 1;
  std::vector<Line> lines;
};

// Registers class "LineDrawer" (after RenderObject): "linewidth" and the
// editor command "UseAllLinesInSubtree".
void RegisterLineDrawerClass();
