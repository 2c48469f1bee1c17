#pragma once
// Module: one building block of a machine. Its Anchor children are the points
// where other modules attach; it belongs to the outermost RigidBody above it.
#include <vector>

#include "core/ObjectRef.h"
#include "scene/Pivot.h"

class Anchor;
class RigidBody;

class Module : public Pivot {
 public:
  static ClassType* ClassRecord;

  ~Module() override;
  ClassType* GetClass() const override;
  // The outermost RigidBody above the module becomes the body (none when no
  // body is above it any more).
  void OnParentChanged(Node* parent, bool attached) override;

  RigidBody* GetRigidBody() const { return body; }
  void SetRigidBody(RigidBody* value) { body = value; }
  // "master_mod": a reference scripts set and read.
  ObjectId GetMasterModuleId() const { return masterModule.GetId(); }
  void SetMasterModuleId(ObjectId id) { masterModule.Set(id); }

  // Anchors in the order they joined.
  const std::vector<Anchor*>& GetAnchors() const { return anchors; }
  int GetNumAnchors() const { return int(anchors.size()); }
  // Null when index is out of range.
  Anchor* GetAnchor(int index) const;
  // Position in the anchor list, -1 when absent.
  int IndexOfAnchor(const Anchor* anchor) const;
  void AddAnchor(Anchor* anchor);
  void RemoveAnchor(Anchor* anchor);

 private:
  std::vector<Anchor*> anchors;
  RigidBody* body = nullptr;
  ObjectRef masterModule{this};
};

// The nearest Module at or above node and below stop (null: the root), null
// when there is none.
Module* FindModuleAtOrAbove(Node* node, Node* stop = nullptr);
