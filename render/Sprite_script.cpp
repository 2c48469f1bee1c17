// Class registration of Sprite: its properties, script methods and the
// "blendmode" / "matrixmode" listeners.
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/Sprite.h"
#include "resources/Texture.h"

namespace {

Entity* CreateSprite() { return new Sprite; }

void ListenOn(ClassType* owner, const char* name, ClassType* sprites) {
  Property* property = owner ? owner->FindProperty(name) : nullptr;
  if (property)
    property->AddChangeListener(nullptr, sprites, Listener<&Sprite::OnLookChanged>, LISTENER_ON_CHANGED_OBJECT, 0);
}

}  // namespace

void RegisterSpriteClass() {
  if (Sprite::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("Sprite", &CreateSprite, &Sprite::ClassRecord);
  Sprite::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");

  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&Sprite::GetTextureName>,
                    Setter<&Sprite::SetTextureName>);
  type->AddProperty("size", new Vector2fProperty, Getter<&Sprite::GetSize>, Setter<&Sprite::SetSize>)
      ->SetDefault(float2(1.0f, 1.0f));
  type->AddProperty("minuv", new Vector2fProperty, Getter<&Sprite::GetMinUV>, Setter<&Sprite::SetMinUV>)
      ->SetDefault(float2(0.0f, 0.0f));
  type->AddProperty("maxuv", new Vector2fProperty, Getter<&Sprite::GetMaxUV>, Setter<&Sprite::SetMaxUV>)
      ->SetDefault(float2(1.0f, 1.0f));

  type->AddMethod("ResetXYRatio()", Native<&Sprite::ResetXYRatio>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("GetTextureObj():Texture", Native<&Sprite::GetTextureObj>, FUNCTION_METHOD);
  type->AddMethod("SetTextureObj(Texture)", Native<&Sprite::SetTextureObj>, FUNCTION_METHOD);

  ListenOn(RenderObject::ClassRecord, "blendmode", type);
  ListenOn(Pivot::ClassRecord, "matrixmode", type);
}
