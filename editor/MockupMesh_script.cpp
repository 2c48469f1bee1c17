// Class registration of MockupMesh: its properties, the class-wide values,
// the script methods and the "resourcechanged" subscription.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "editor/MockupEditing.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "editor/MockupShadow.h"
#include "editor/MockupUndo.h"
#include "scene/NamedEvents.h"

namespace {

// The factory the class record calls to create a MockupMesh node.
Entity* CreateMockupMesh() { return new MockupMesh; }

// Offered in the editor's call-function menu.
constexpr uint32 kMockupCommand = FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK;

// Between tests and runs: no snapshots, no node being edited, the shared
// values as at start.
void ResetMockupState() {
  // Empties the one undo stack that all mock-ups share, so no snapshot from before the cleanup is
  // left to be applied.
  GetMockupUndoStack().Clear();
  ResetMockupEditState();
  // These values match the inline initialisers in MockupMesh.h. A change to one must be made in
  // both, or a reset would differ from a fresh start.
  MockupMesh::snapGrid = 0.1f;
  MockupMesh::weldDistance = 0.01f;
  MockupMesh::vertexPos = float3();
}

}  // namespace

void RegisterMockupMeshClass() {
  // The class record is set once, so later calls, such as one from RegisterMockupClasses after a
  // direct call, return here.
  if (MockupMesh::ClassRecord) return;
  // The parent is registered first so that Model::ClassRecord exists for SetParent below.
  RegisterModelClass();
  auto* type = new ClassType("MockupMesh", &CreateMockupMesh, &MockupMesh::ClassRecord);
  MockupMesh::ClassRecord = type;
  type->SetParent(Model::ClassRecord);
  type->SetCategory("Mockup");
  // Edited in the editor view while no game plays.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);
  // Runs ResetMockupState at cleanup.
  type->SetCleanupHook(&ResetMockupState);

  using M = MockupMesh;
  // The text after the colon gives the editable range, 0 to 180 degrees; the default matches the
  // member initialiser.
  type->AddProperty("edgeangle:0.0,180.0", new FloatProperty, Getter<&M::GetEdgeAngle>, Setter<&M::SetEdgeAngle>)
      ->SetDefault(45.0f);
  type->AddProperty("tilesize:0.0,10.0", new FloatProperty, Getter<&M::GetTileSize>, Setter<&M::SetTileSize>)
      ->SetDefault(1.0f);
  // The names after the colon follow the order of MockupSelectionMode's values 0 to 4, so they
  // must stay in step with that enum.
  type->AddProperty("selectionmode:MULTI,VERTEX,EDGE,TRIANGLE,FACE", new EnumProperty, Getter<&M::GetSelectionMode>,
                    Setter<&M::SetSelectionMode>)
      ->SetDefault(int{MOCKUP_SELECT_MULTI});
  // Writing undocount goes through SetUndoCount, which steps the undo stack, so setting this
  // property undoes or redoes.
  type->AddProperty("undocount", new IntProperty, Getter<&M::GetUndoCount>, Setter<&M::SetUndoCount>)
      ->SetDefault(int{0});
  // These three have no default and read and write class-wide statics, so every mock-up shows and
  // changes the same values.
  type->AddProperty("snapgrid:0.0,1.0", new FloatProperty, Getter<&M::GetSnapGrid>, Setter<&M::SetSnapGrid>);
  type->AddProperty("welddist:0.0,0.1", new FloatProperty, Getter<&M::GetWeldDistance>, Setter<&M::SetWeldDistance>);
  type->AddProperty("vertexpos", new Vector3fProperty, Getter<&M::GetVertexPos>, Setter<&M::SetVertexPos>);

  // kMockupCommand offers these in the editor's call-function menu and passes the script block.
  type->AddMethod("SaveMesh()", Native<&M::ScriptSaveMesh>, kMockupCommand);
  type->AddMethod("SaveMeshAs()", Native<&M::ScriptSaveMeshAs>, kMockupCommand);
  type->AddMethod("Rect()", Native<&M::ScriptRect>, kMockupCommand);
  // This is registered as a handler, not a command; the subscription below ties it to the
  // "resourcechanged" event.
  type->AddMethod("resourcechanged(entity)", Native<&M::OnMockupResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("resourcechanged", type);
}

void RegisterMockupClasses() {
  // The other mock-up classes are registered first and MockupMesh last.
  RegisterMockupBoxClass();
  RegisterMockupCylinderClass();
  RegisterMockupShadowClass();
  RegisterMockupMeshClass();
}
