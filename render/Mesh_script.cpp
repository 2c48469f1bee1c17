// The script class "Mesh": its methods, the VERTEX_* constants and registration.
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "render/Mesh.h"

namespace {

// Installed as the class's cleanup hook. It only resets the mesh report latches.
void CleanUpMeshClass() { ResetMeshReportLatches(); }

}  // namespace

void RegisterMeshClass() {
  // A set ClassRecord means the class is already registered, so a second call does nothing.
  if (Mesh::ClassRecord) return;
  // The parent class is registered first so that ResourceRef::ClassRecord is set before SetParent
  // reads it.
  RegisterResourceRefClass();
  auto* type = new ClassType(
      "Mesh", [] { return static_cast<Entity*>(new Mesh("", "")); }, &Mesh::ClassRecord);
  Mesh::ClassRecord = type;
  type->SetParent(ResourceRef::ClassRecord);
  type->SetCleanupHook(&CleanUpMeshClass);

  // Every method below is registered with the same flags, as an instance method.
  const uint32 flags = FUNCTION_METHOD;
  type->AddMethod("InitMesh(int,int,int)", Native<&Mesh::ScriptInitMesh>, flags);
  type->AddMethod("UpdateMesh()", Native<&Mesh::ScriptUpdateMesh>, flags);
  type->AddMethod("SetVertexPoint(int,float3)", Native<&Mesh::SetVertexPoint>, flags);
  type->AddMethod("GetVertexPoint(int):float3", Native<&Mesh::GetVertexPoint>, flags);
  type->AddMethod("SetVertexNormal(int,float3)", Native<&Mesh::SetVertexNormal>, flags);
  type->AddMethod("GetVertexNormal(int):float3", Native<&Mesh::GetVertexNormal>, flags);
  type->AddMethod("SetVertexUV(int,float2)", Native<&Mesh::SetVertexUV>, flags);
  type->AddMethod("GetVertexUV(int):float2", Native<&Mesh::GetVertexUV>, flags);
  type->AddMethod("SetTriangle(int,int,int,int)", Native<&Mesh::SetTriangle>, flags);
  type->AddMethod("GetTriangle(int):int3", Native<&Mesh::ScriptGetTriangle>, flags);
  type->AddMethod("SetTriangleFlag(int,int)", Native<&Mesh::SetTriangleFlag>, flags);
  type->AddMethod("GetTriangleFlag(int):int", Native<&Mesh::GetTriangleFlag>, flags);

  // The table is static, so it lives past this call.
  static const NamedConstant kConstants[] = {
      {"VERTEX_POS", VERTEX_POS},         {"VERTEX_POSRHW", VERTEX_POSRHW},     {"VERTEX_NORMAL", VERTEX_NORMAL},
      {"VERTEX_DIFFUSE", VERTEX_DIFFUSE}, {"VERTEX_SPECULAR", VERTEX_SPECULAR}, {"VERTEX_UV1", VERTEX_UV1},
      {"VERTEX_UV2", VERTEX_UV2},         {"VERTEX_UV3", VERTEX_UV3},           {"VERTEX_UV4", VERTEX_UV4},
      {"VERTEX_WEIGHT1", VERTEX_WEIGHT1}, {"VERTEX_WEIGHT2", VERTEX_WEIGHT2},   {"VERTEX_FLOAT1", VERTEX_FLOAT1},
  };
  type->AddConstants(kConstants);
}
