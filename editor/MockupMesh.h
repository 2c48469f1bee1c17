#pragma once
// MockupMesh: the editor's polygon-modelling node (category "Mockup"). It is a
// Model whose mesh the designer shapes in the editor view and saves as an
// ordinary mesh file. It keeps two meshes:
//  - the display mesh, the Model's own Mesh resource, which is drawn, picked
//    and saved: hard edges split (by "edgeangle") and texture coordinates
//    tiled over each face (by "tilesize");
//  - the edit mesh, an unnamed welded copy with one vertex per position
//    (points and normals only) on which every edit works, with the node's
//    own edge and face lists of it.
// After every change the edit mesh is refreshed (RefreshMesh) and committed
// back into the display mesh (CommitEdit). Edits are undone by whole-mesh
// snapshots on the one undo stack of all mock-ups (editor/MockupUndo.h).
//
// Only one mock-up is edited at a time: BeginEditing makes a node the one
// being edited (the editor view calls it when a selected mock-up updates).
// That node is held weakly: destroying it forgets it and empties the undo
// stack. Operations that act only on the node being edited compare the node
// with GetEditingNode().
//
// The class adds CLASS_UPDATE_IN_EDITOR. Main thread only.
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/MeshEdgeList.h"
#include "render/MeshFaceList.h"
#include "render/Model.h"

class Mesh;

// "selectionmode" values.
enum MockupSelectionMode : int {
  MOCKUP_SELECT_MULTI = 0,
  MOCKUP_SELECT_VERTEX = 1,
  MOCKUP_SELECT_EDGE = 2,
  MOCKUP_SELECT_TRIANGLE = 3,
  MOCKUP_SELECT_FACE = 4,
};

// The cosine the node's own face list is built with.
inline constexpr float kMockupFaceCosine = 0.9999f;
// The weld of a commit: vertices this close become one before hard edges split.
inline constexpr float kMockupCommitWeld = 0.0002f;
// The smallest tile the texture mapping divides by.
inline constexpr float kMockupMinTileSize = 0.01f;

class MockupMesh : public Model {
 public:
  static ClassType* ClassRecord;

  MockupMesh();
  ~MockupMesh() override;
  ClassType* GetClass() const override;

  // --- render object ---
  // False without a display mesh or at opacity exactly 0; else whether the
  // render flags draw the geometry or the wireframe.
  bool IsVisible() override;
  // False without a display mesh or without COLINFO_GEOMETRY in the query;
  // otherwise the model's line test (a hovered element of the node being
  // edited answers first once the editor view reports hovering).
  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  bool IsReady() override;
  // The mesh by name: loads it as the display mesh and, on the node being
  // edited, rebuilds the edit mesh from it. A non-empty name clears the box
  // caches and "modified". Sends "propertychange" in every case.
  void SetMesh(const char* name) override;
  // The model's drawing; on the node being edited the hovered element over
  // it, and in the overlay list the vertex markers (editor/MockupView.h).
  int Render() override;
  // The editor view's per-frame handler (UpdateEditing).
  void Update(float timeStep, int mode) override;

  // --- editing ---
  // Makes this node the one being edited: an edit mesh (made once) filled
  // from the display mesh, the undo stack emptied, "undocount" 0, the vertex
  // selection cleared. Nothing without a display mesh.
  void BeginEditing();
  // One frame of editing in the editor view: keys, hover, clicks and drags
  // (editor/MockupView.h). Nothing without a display mesh, a current camera
  // or NODE_SELECTED.
  void UpdateEditing();
  // Which edit-mesh vertices the current camera sees; recomputed only when
  // the camera's position in this node's frame or the edit mesh changed.
  void UpdateVertexVisibility();
  // Rebuilds the edit mesh's derived data: position index, face normals,
  // bounding sphere, the node's edge and face lists, vertex normals.
  void RefreshMesh();
  // Writes the edit mesh into the display mesh: welded, hard edges split,
  // unused vertices dropped, normals and the face mapping recomputed; sets
  // "modified". Nothing without both meshes.
  void CommitEdit();
  // Fills the edit mesh from the display mesh: one vertex per distinct
  // position, the triangles and their flags kept.
  void BuildEditMesh();
  // Takes an undo snapshot of the edit mesh before an edit, announces the
  // step ("addundolabel") and counts it in "undocount". Nothing without an
  // edit mesh or when the stack is full.
  void BeginUndoStep(const char* label);
  // Replaces the edit mesh with a two-sided square of side 2 in the xy plane
  // (one undo step); a node without a display mesh gets a new unnamed one.
  // The script method "Rect()".
  void CreateRect();
  // Saves the display mesh under name; an empty name asks for one (the save
  // dialog for a mesh file); a cancelled dialog changes nothing. A display
  // mesh other holders share is written to the new file and this node then
  // loads that file; otherwise the mesh takes the new path. "modified" and
  // the state cache are cleared only after a successful write; a failure is
  // logged with the path and the mesh keeps its old path. False when nothing
  // was saved.
  bool SaveMeshFile(const char* name);
  // Makes collision shapes of the edit mesh: one convex hull, or convex
  // pieces, written beside the mesh file and held by CollisionMesh children.
  // A mesh with changes or without a file is saved first; answers the number
  // of meshes written (0 when nothing was made).
  int BuildConvexCollision(bool pieces);

  // --- properties ---
  float GetEdgeAngle() const { return edgeangle_; }
  void SetEdgeAngle(float value);
  float GetTileSize() const { return tilesize_; }
  void SetTileSize(float value);
  int GetSelectionMode() const { return selectionmode_; }
  void SetSelectionMode(int value) { selectionmode_ = value; }
  int GetUndoCount() const { return undocount_; }
  // Steps the undo stack once towards value (only on the node being edited
  // and only for a different value), then refreshes, commits and stores it.
  void SetUndoCount(int value);
  // Class-wide values shown on every mock-up.
  float GetSnapGrid() const { return snapGrid; }
  void SetSnapGrid(float value) { snapGrid = value; }
  float GetWeldDistance() const { return weldDistance; }
  void SetWeldDistance(float value) { weldDistance = value; }
  float3 GetVertexPos() const { return vertexPos; }
  void SetVertexPos(float3 value);

  // --- state ---
  Mesh* GetEditMesh() const { return editMesh_; }
  MeshEdgeList& GetEditEdges() { return edgeList_; }
  MeshFaceList& GetEditFaces() { return faceList_; }
  bool IsModified() const { return modified_; }
  std::vector<int>& GetSelection() { return selection_; }
  std::vector<int>& GetVertexMap() { return vertexMap_; }
  float GetMetresPerPixel() const { return metresPerPixel_; }
  void SetMetresPerPixel(float value) { metresPerPixel_ = value; }

  // The node being edited, or null.
  static MockupMesh* GetEditingNode() { return editingNode; }
  bool IsBeingEdited() const { return editingNode == this; }

  // Class-wide values (one for all mock-ups).
  static inline float snapGrid = 0.1f;
  static inline float weldDistance = 0.01f;
  static inline float3 vertexPos{};

  // Script entry points.
  void ScriptSaveMesh(Word* block);
  void ScriptSaveMeshAs(Word* block);
  void ScriptRect(Word* block);
  // "resourcechanged": word 1 is the changed resource's id.
  void OnMockupResourceChanged(Word* block);

 private:
  // Builds the display mesh's edges and faces (cos "edgeangle") when stale.
  void PrepareDisplayLists();
  float EdgeCosine() const;

  float edgeangle_ = 45.0f;
  float tilesize_ = 1.0f;
  int undocount_ = 0;
  int selectionmode_ = MOCKUP_SELECT_MULTI;
  Mesh* editMesh_ = nullptr;
  MeshFaceList faceList_;
  MeshEdgeList edgeList_;
  bool modified_ = false;
  float metresPerPixel_ = 0.0f;
  std::vector<int> selection_;
  std::vector<int> vertexMap_;
  // The full undo stack was reported since this node began being edited.
  bool fullStackLogged_ = false;

  static inline MockupMesh* editingNode = nullptr;
};

// Splits the mesh's vertices along hard edges: corners are shared across an
// edge whose face cosine is at least cosLimit and split across any other edge
// (open edges and folds flat back onto themselves always split), then the mesh is rebuilt with one vertex per
// class of shared corners (VERTEX_UV1 added) and updated. Returns the new
// vertex count; a mesh whose triangles name missing vertices is left alone
// (-1).
int SplitHardEdges(Mesh& mesh, float cosLimit);
// Texture coordinates over each face of faces (built from mesh): a flat face
// projects its points on the plane frame of its first outline edge; a face
// bent round one axis unrolls along its outline. Coordinates are divided by
// tileSize, at least kMockupMinTileSize.
void MapFaceTexture(float tileSize, Mesh& mesh, const MeshFaceList& faces);

// Registers "MockupMesh" (after Model) with its properties, script methods
// and the "resourcechanged" subscription.
void RegisterMockupMeshClass();
// The mock-up classes of this subsystem, in their order.
void RegisterMockupClasses();
