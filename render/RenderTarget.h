#pragma once
// RenderTarget: the scene node that draws one view of the scene each frame.
// Its update is the whole render pass: it makes its camera current, hands the
// device the projection, the camera matrix and the fog, walks one or two
// subtrees into 18 render lists by render type (culling ContainerBox subtrees
// by the camera's frustum), clears and draws the lists in order: 1 to 17,
// list 0 (INVISIBLE) never. Lists 6 and 16 are depth-sorted back to front
// first; list 3 may go through static batches. A drawable whose Render answers
// a later list is drawn again in that list in the same pass.
//
// Without a camera a pass clears and draws nothing and leaves the lists as
// they were. The camera chosen stays current after the pass, except for a
// SECONDARY target, which puts the previous one back (unless it died during
// the pass). The "shader" property is the device's global shader while set;
// a dying target takes it off the device.
//
// The class updates in the editor too, so the editor view is drawn the same
// way. The first render target made is the main render target
// (GetMainRenderTarget) until it dies.
//
// References (cameras, render roots, the highlighted batch) count as unset
// once their node is gone; list entries whose node died meanwhile are skipped.
// Damaged data is held in range: a render type of 18 or more queues the node
// as INVISIBLE, a Render result past the last list is ignored (both logged
// once per target), and depths are clamped so that sort keys never overflow.
// Main thread only.
#include <memory>
#include <string>

#include "core/ObjectRef.h"
#include "core/Types.h"
#include "core/math/Vector.h"
#include "render/RenderList.h"
#include "render/RenderPass.h"
#include "scene/Node.h"

class Camera;
class ContainerBox;
class EffectShader;
class RenderObject;
class Texture;
struct ViewFrustum;

class RenderTarget : public Node {
 public:
  static ClassType* ClassRecord;

  // The defaults, the 18 lists, the hooks of lists 1, 9 and 13; becomes the
  // main render target when there is none.
  RenderTarget();
  ~RenderTarget() override;
  ClassType* GetClass() const override;

  // The render pass.
  void Update(float timeStep, int mode) override;
  void RenderPass();

  // Queues the enabled render objects of node's subtree, culling ContainerBox
  // subtrees by the frustum in the current camera's space (no frustum or no
  // current camera: no culling). Returns the number of enabled nodes visited.
  int AddToLists(Node* node, const ViewFrustum* frustum);
  // Appends the node to list (0..17).
  void AddToList(Node* node, int list);
  void ClearLists();
  // Draws one list: hooks, depth sort (6 and 16), every entry, the batches.
  void DrawList(int list);
  // Brings the node's render state up to date, renders it and queues it again
  // for the later list its Render answers.
  void DrawObject(RenderObject* node, int list);
  const RenderList& GetList(int list) const { return lists_[list]; }

  // --- properties ---
  ObjectId GetCurrentCameraId() const { return currentCamera_.GetId(); }
  void SetCurrentCamera(ObjectId id) { currentCamera_.Set(id); }
  ObjectId GetOverrideCameraId() const { return overrideCamera_.GetId(); }
  void SetOverrideCamera(ObjectId id);
  ObjectId GetRenderRootId() const { return renderRoot_.GetId(); }
  void SetRenderRoot(ObjectId id) { renderRoot_.Set(id); }
  ObjectId GetRenderRoot2Id() const { return renderRoot2_.GetId(); }
  void SetRenderRoot2(ObjectId id) { renderRoot2_.Set(id); }
  ObjectId GetHighlightedBatchId() const { return highlightedBatch_.GetId(); }
  void SetHighlightedBatch(ObjectId id);
  ObjectId GetCompareWithBatchId() const { return compareWithBatch_.GetId(); }
  void SetCompareWithBatch(ObjectId id);
  uint32 GetBackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(uint32 value) { backgroundColor_ = value; }
  uint32 GetFogColor() const { return fogColor_; }
  void SetFogColor(uint32 value) { fogColor_ = value; }
  float GetFogDensity() const { return fogDensity_; }
  void SetFogDensity(float value) { fogDensity_ = value; }
  float GetFogFalloff() const { return fogFalloff_; }
  void SetFogFalloff(float value) { fogFalloff_ = value; }
  uint32 GetRtFlags() const { return rtFlags_; }
  // Also copies hidestatic and hidedynamic into the batch display mask.
  void SetRtFlags(uint32 value);
  const char* GetTextureName() const { return textureName_.c_str(); }
  void SetTexture(const char* name);
  Texture* GetTexture() const { return texture_; }
  const char* GetShaderName() const;
  // Also makes the shader's device shader the device's global shader.
  void SetShader(const char* name);
  EffectShader* GetShader() const { return shader_; }

  // Frees every static batch; the next pass builds them again.
  void Rebatch();
  // The empty "releasevideomemory" and "restorevideomemory" handlers.
  void OnVideoMemoryEvent(Word* block);

 private:
  // The live camera a reference names, or null.
  static Camera* LiveCamera(const ObjectRef& ref);
  // The live node a reference names, or null.
  static Node* LiveNode(const ObjectRef& ref);
  // The culling decision of one ContainerBox by the camera's frustum: whether
  // its subtree is walked, and whether below it the walk goes on without one.
  bool CullContainer(ContainerBox* box, const ViewFrustum& frustum, Camera& camera, bool& whollyInside);
  // Back-to-front order of list 6 or 16 (RenderTarget_sort.cpp).
  void SortByDepth(int list);
  void ShowStatistics();
  // The list of a node of render type `type`: the type's own, else INVISIBLE.
  int ListOfRenderType(Node* node, int type);
  // The list a node of a render type with no list goes to (INVISIBLE), logged
  // once per render target; kept out of ListOfRenderType, which the walk inlines.
  [[gnu::noinline]] int ListOfBadRenderType(Node* node, int type);
  // Queues a drawn node for the later list next its Render answered (logged
  // once and ignored when there is no such list); kept out of DrawObject, which
  // the draw of every entry runs.
  [[gnu::noinline]] void QueueAgain(RenderObject* node, int next);

  ObjectRef currentCamera_{this};
  ObjectRef overrideCamera_{this};
  ObjectRef renderRoot_{this};
  ObjectRef renderRoot2_{this};
  ObjectRef highlightedBatch_{this};
  ObjectRef compareWithBatch_;  // not tracked
  uint32 backgroundColor_ = 0x80808080;
  float fogDensity_ = 0.0f;
  float fogFalloff_ = 0.5f;
  uint32 fogColor_ = 0xFFFFFFFF;
  uint32 rtFlags_ = RENDERTARGET_DEFAULT_FLAGS;
  Texture* texture_ = nullptr;
  std::string textureName_;
  EffectShader* shader_ = nullptr;
  RenderList lists_[kRenderListCount];
  std::unique_ptr<SpriteRun> spriteRun_;
  int2 lastViewportSize_;
  bool badRenderTypeLogged_ = false;
  bool badRenderResultLogged_ = false;
};

// The depth-sort key of a node in lists 6 and 16: depth * 10000 truncated in
// the upper half (one less with sortingbias; depths clamped to +-214,748 units
// so that it fits), the id in the lower half.
int64_t RenderSortKey(float depth, bool sortingBias, ObjectId id);

// The first render target made while none was main, or null.
RenderTarget* GetMainRenderTarget();

// Registers class RenderTarget (after Node, and Camera with it): properties,
// "Rebatch()", the video-memory handlers and the RENDERTARGET_ constants.
void RegisterRenderTargetClass();
