#pragma once
// Static batching: while a render target with rt_flags "batching" draws the
// SOLID list, SubmitMesh hands each device mesh to the RenderBatch of its
// render state instead of drawing it. After the list every batch merges its
// members' geometry, in world space, into at most two meshes and draws them:
// a static one for members unchanged for more than 100 passes and a dynamic
// one for the rest. One draw call then covers many nodes.
//
// Batches live in 64 batch maps (the render list index, plus 32 for a
// SECONDARY target), keyed by the mesh's state hash. Two states with one hash
// are kept apart: a batch remembers the state it was made for and takes only
// meshes of that state.
//
// A member's status during an update lives in its mesh's state bits 20-22
// (BatchStatus). A merged mesh uses two state bits of its own: the rebuild
// mark (a member was taken out from outside) and the empty mark (nothing to
// draw).
//
// The merged index buffer takes the device's index size. With 2-byte indices a
// merged mesh addresses at most 65,536 vertices; members past that are drawn
// one by one (logged once per batch), never cut short.
//
// InstallStaticBatching fills the renderer's seams (SubmitMesh's batch
// submitter, the render target's batch hooks, the device's release and
// mesh-removal hooks). Main thread only; the batches and the counters of an
// update are process-wide.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Types.h"
#include "core/math/Matrix4.h"

class DeviceMesh;
class DeviceShader;
class DeviceTexture;
class DeviceVertexBuffer;
class Node;

inline constexpr int kBatchMapCount = 64;
// Unchanged passes after which a dynamic member waits to move to the static mesh.
inline constexpr int kBatchPassesBeforeStatic = 100;
// More waiting members than this move together.
inline constexpr size_t kBatchPromotionGroup = 10;

// A member's status during an update, in its mesh's state bits 20-22. A
// member changed when its world matrix or submesh selection differ from those
// it was merged with, its stream-0 vertices were written (the buffer's
// VERTEX_USAGE_CHANGED_FOR_MESHES, cleared once every batch of the map has
// looked), or its state bit 0x2 is set.
enum BatchStatus : uint32 {
  BATCH_GONE = 0,              // not submitted this pass
  BATCH_UNCHANGED = 0x100000,  // submitted, nothing changed
  BATCH_CHANGED = 0x200000,    // submitted with changed state or vertices
  BATCH_NEW = 0x400000,        // submitted, not yet a member
};

// State bits of a merged mesh.
enum : uint32 {
  BATCH_MERGED_REBUILD = 0x100000,  // a member was taken out from outside
  BATCH_MERGED_EMPTY = 0x200000,    // no vertices: not drawn
};

enum BatchGroup : int { BATCH_STATIC = 0, BATCH_DYNAMIC = 1 };

// What a batch's meshes share: everything the state hash is made of.
struct BatchState {
  uint32 renderFlags = 0;
  uint32 stencilMode = 0;
  DeviceShader* shader = nullptr;
  uint32 textureFactor = 0;
  int layerCount = 0;
  DeviceTexture* layerTextures[4] = {};
  int layerBlendOps[4] = {};
  bool hasStream[2] = {};
  uint32 streamFormat[2] = {};
  uint32 streamUsage[2] = {};  // usage bits under 0xF30000
  uint32 indexKind = 0;

  static BatchState Of(const DeviceMesh& mesh);
  // Whether Of(mesh) would equal this state, read off the mesh without making
  // one: a member meets its own batch's state every pass.
  bool Matches(const DeviceMesh& mesh) const;
  // The part of Matches the mesh's buffers answer (they change without the mesh).
  bool MatchesBuffers(const DeviceMesh& mesh) const;
  bool operator==(const BatchState&) const = default;
};

class RenderBatch {
 public:
  struct Member {
    DeviceMesh* mesh = nullptr;
    int group = BATCH_DYNAMIC;
    int passes = 0;  // consecutive unchanged passes (while its batch is settled, counted at its next update)
    int size = 0;    // the larger of its vertex and index counts
    // Where it was merged, from which buffers, with which triangles: a move,
    // other buffers or another selection is a change. Kept here rather than
    // read from the mesh's dirty bits, which the mesh's own Draw still needs
    // when another target draws it unbatched. The mesh's placement stamp then:
    // while it stays, nothing of this can differ.
    uint32 placementStamp = 0;
    Matrix4 world;
    const DeviceVertexBuffer* vertices = nullptr;
    const void* indices = nullptr;
    uint32 submeshMask = 0;

    void TakePlacement();
    bool PlacementChanged() const;
  };

  RenderBatch(uint32 key, int mapIndex, const BatchState& state);
  ~RenderBatch();
  RenderBatch(const RenderBatch&) = delete;
  RenderBatch& operator=(const RenderBatch&) = delete;

  // The batch of the mesh's state in the map, made when there is none; null
  // for a map index outside 0..63.
  static RenderBatch* FindOrMake(DeviceMesh* mesh, int mapIndex);
  // Notes the mesh as submitted this pass.
  bool Add(DeviceMesh* mesh);
  // Classifies the submitted meshes, regroups the members and rebuilds the
  // merged meshes that changed.
  void Update();
  // Update, then draws the merged meshes the display mask does not hide.
  bool Draw();
  // The mesh is being destroyed: it leaves the members (its merged mesh is
  // marked for rebuilding) and this pass's submissions.
  void RemoveMesh(DeviceMesh* mesh);

  uint32 GetKey() const { return key_; }
  int GetMapIndex() const { return mapIndex_; }
  int GetTargetGroup() const { return mapIndex_ >> 5; }
  const BatchState& GetState() const { return state_; }
  const std::vector<Member>& GetMembers() const { return members_; }
  const std::vector<DeviceMesh*>& GetSubmitted() const { return submitted_; }
  DeviceMesh* GetMergedMesh(int group) const { return merged_[group & 1]; }
  // Members drawn on their own because the merged indices cannot address them.
  const std::vector<DeviceMesh*>& GetSeparateMembers(int group) const { return separate_[group & 1]; }
  int GetVerticesThisPass() const { return verticesThisPass_; }
  int GetIndicesThisPass() const { return indicesThisPass_; }
  void ResetPassTotals() { verticesThisPass_ = indicesThisPass_ = 0; }

  // The steps of Update, apart so that DrawBatches clears the vertex buffers'
  // change marks only after every batch of a map has been classified: two
  // models of one mesh resource share that buffer. A settled batch (below) submitted the same
  // meshes as at its last update, none of them changed, is left as it is:
  // Classify sees that and Merge then has nothing to do.
  void Classify(std::vector<DeviceVertexBuffer*>& changedBuffers);
  void Merge();
  bool DrawMerged();

  // Highlighting: the merged meshes draw plain red, or again as their members.
  void ApplyHighlight();
  void RestoreFromMembers();

 private:
  void Regroup(bool rebuild[2], int size[2]);
  // Whether this pass's submissions are the last update's, in the same order,
  // each with its placement stamp, no change mark and unwritten vertices.
  bool SubmittedAsWhenSettled() const;
  void RebuildGroup(int group, int size);
  DeviceMesh* MakeMerged(const DeviceMesh& from, int capacity);
  // Deletes a merged mesh with its buffers.
  static void DeleteMergedMesh(DeviceMesh*& merged);
  // Appends a member's geometry; its vertex count, or -1 when its indices
  // cannot address it in the merged mesh.
  int Append(DeviceMesh* merged, DeviceMesh* member, int vertexOffset);
  void CopyStateFrom(DeviceMesh* merged, const DeviceMesh& from) const;
  // Batches holding submissions of the pass running now, so that a mesh
  // destroyed mid-pass can leave them.
  static std::vector<RenderBatch*>& Collecting();
  // The batch of the mesh's state in the map, looked up or made: the part of
  // FindOrMake for a mesh its cached batch does not take.
  static RenderBatch* FindOrMakeByState(const DeviceMesh& mesh, int mapIndex, uint32 key);
  friend void RemoveMeshFromRenderBatch(RenderBatch* batch, DeviceMesh* mesh);
  friend void ReleaseAllRenderBatches();

  std::vector<DeviceMesh*> submitted_;
  // A batch is settled when its last update found every member static, none
  // changed, gone or new: an update over the same submissions would only count
  // passes. What it was submitted then, with their placement stamps, tells.
  bool settled_ = false;
  bool updateSkipped_ = false;  // this pass, from Classify to Merge
  int skippedPasses_ = 0;       // passes left as they were since the last update
  std::vector<DeviceMesh*> settledSubmissions_;
  std::vector<uint32> settledStamps_;
  DeviceMesh* merged_[2] = {};
  std::vector<Member> members_;
  std::vector<DeviceMesh*> separate_[2];
  uint32 key_ = 0;
  int mapIndex_ = 0;
  int verticesThisPass_ = 0;
  int indicesThisPass_ = 0;
  BatchState state_;
  bool overflowLogged_ = false;
};

// Draws every batch of a map in key order (after its list), counting the
// highlighted batch's members, and resets their pass totals.
void DrawBatches(int mapIndex);
// Deletes every batch of every map and forgets the batch links of all meshes.
void ReleaseAllRenderBatches();
// The RemoveMeshFromBatch hook: a mesh being destroyed leaves its batch and any
// batch it was submitted to this pass.
void RemoveMeshFromRenderBatch(RenderBatch* batch, DeviceMesh* mesh);
// The highlighted batch (null: none), drawn plain red in the editor.
void HighlightBatch(RenderBatch* batch);
void HighlightBatchOfMesh(DeviceMesh* mesh, int targetGroup);
RenderBatch* GetHighlightedBatch();
// Logs each way in which the two nodes' device meshes differ in batch state.
void CompareBatches(Node* highlighted, Node* other);
// The batches of a map in key order (tests and the editor).
std::vector<RenderBatch*> GetBatchesOfMap(int mapIndex);

// Fills the seams of SubmitMesh, the render target and the render device.
void InstallStaticBatching();
