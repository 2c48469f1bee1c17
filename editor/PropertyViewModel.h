#pragma once
// PropertyViewModel: what the editor's property view shows, as plain rows: the
// properties of one selected node's class in registration order (the root
// class's first, then each level down, then a branch's per-instance ones),
// each with its name, its kind, the class that registered it and its value in
// the reflection system's own text form (Property::GetAsText), the form the
// scene files hold.
//
// The node shown is the first of the editor's selection (GlobalSelection);
// with several selected the view says how many. The rows themselves are
// rebuilt only when the shown node, its class or its per-instance class
// changes (a selection change, an undo that converted the node, a refresh);
// Update re-reads every row's value, cheap enough for each frame since it is
// one node.
//
// An edit goes back through the same text form (Property::SetFromText). A
// text the property's parser refuses leaves the value as it was: the row
// keeps the reason and it is logged. A read-only row (the object says so,
// the property has a getter and no setter, or the node is locked, as a
// closed branch is) refuses every edit. An edit that changed the value sends
// "addundolabel" (the node, "<name> change") so the undo manager records it
// as one step. Main thread only; no interface code.
#include <cstdint>
#include <string>
#include <vector>

#include "core/IdObject.h"

class ClassType;
class Node;
class Property;

struct PropertyViewRow {
  Property* property = nullptr;
  std::string name;
  std::string kind;       // "INT", "FLOAT3", ...; a reference names its class
  std::string className;  // the class that registered it: the row's group
  int type = 0;           // PropertyType code
  bool readOnly = false;  // re-read by each Update: locks come and go
  std::string text;       // the value's text form, as last read
  uint32_t colour = 0;    // COLOR rows: the value as 0xAARRGGBB
  std::string error;      // why the last edit was refused; empty after a good one
};

class PropertyViewModel {
 public:
  PropertyViewModel();
  ~PropertyViewModel();
  PropertyViewModel(const PropertyViewModel&) = delete;
  PropertyViewModel& operator=(const PropertyViewModel&) = delete;

  // Rebuilds the rows when what they were built from changed, then reads
  // every value afresh. The drawing layer calls it once a frame.
  void Update();
  // The rows as of the last Update; empty without a selected node.
  const std::vector<PropertyViewRow>& GetRows() const { return rows_; }
  // The node the rows belong to (found again by id), or null.
  Node* GetNode() const;
  // The shown node's display name and class name, as of the last Update.
  const std::string& GetNodeName() const { return nodeName_; }
  const std::string& GetNodeClassName() const { return nodeClassName_; }
  // How many nodes the selection held at the last Update.
  int GetSelectedCount() const { return selectedCount_; }
  // Makes the next Update rebuild the rows (undo, redo, "Refresh").
  void Refresh() { stale_ = true; }
  // How many times the rows were built (tests see a rebuild).
  uint32_t GetBuildCount() const { return buildCount_; }

  // Sets row index of the shown node from text through the property's text
  // form. False, with the row's error set and logged, when there is no such
  // row or node, the row is read-only or the text is refused; the value is
  // then left alone. The row's text is read back either way.
  bool Edit(int index, const std::string& text);

 private:
  bool IsCurrent(Node* node) const;
  void Rebuild(Node* node);
  void AddRows(ClassType* type);
  void ReadValue(Node* node, PropertyViewRow& row);
  bool Refuse(PropertyViewRow& row, const std::string& why);

  std::vector<PropertyViewRow> rows_;
  bool stale_ = true;
  uint32_t buildCount_ = 0;
  int selectedCount_ = 0;
  std::string nodeName_, nodeClassName_;
  // What the rows were built from.
  ObjectId nodeId_ = 0;
  Node* node_ = nullptr;
  ClassType* class_ = nullptr;
  ClassType* customClass_ = nullptr;
  uint32_t selectionChanges_ = 0;
};

// Marks the rows of every live property view stale (undo, redo, commands
// that reshape the scene).
void RefreshPropertyViews();
