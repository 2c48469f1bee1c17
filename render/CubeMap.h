#pragma once
// CubeMap: a node (category "Gfx") that draws nothing itself. When the render
// pass reaches it in its render list it binds its cube texture to texture
// stage 2, where it stays for whatever is drawn after it: environment mapping
// by pixel shaders that read sampler 2. With the texture the stage gets the
// camera-space reflection vector, turned by the camera's rotation, as its
// texture coordinates (as a cube layer of a device mesh does), so a pixel
// shader paired with the generated vertex stage finds the reflection in its
// coordinate set 2. Nothing unbinds the stage afterwards.
//
// Only a cube texture is bound: a 2D texture on stage 2 would be sampled as a
// cube by what follows, so another kind is refused (logged once per texture).
// Main thread only.
#include "render/RenderObject.h"

class Texture;

class CubeMap : public RenderObject {
 public:
  static ClassType* ClassRecord;

  CubeMap() = default;
  ~CubeMap() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  ResourceRef* GetMainResource() override;

  // The boxes keep their last values (zero for a new node).
  void ComputeOBB() override {}
  void ComputeAABB() override {}
  int Render() override;

  // --- property ---
  Texture* GetTexture() const { return texture_; }
  const char* GetTextureName() const;
  // An empty name means none; another is found or loaded. A different texture
  // replaces the held one, sends "propertychange" and clears the state bit.
  void SetTextureName(const char* name);

 private:
  Texture* texture_ = nullptr;
  bool refusalLogged_ = false;
};

// The texture stage a cube map node binds.
inline constexpr uint32 kCubeMapStage = 2;

// Registers class CubeMap (after RenderObject) with its "texture:bmp" property.
void RegisterCubeMapClass();
