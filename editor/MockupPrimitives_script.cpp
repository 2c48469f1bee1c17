// Class registration of MockupBox and MockupCylinder: properties, the
// light-map methods, the video-memory and resource handlers, the shape
// listeners and the class event subscriptions.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "editor/MockupPrimitives.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"

namespace {

// Offered in the editor's call-function menu and reached by name.
constexpr uint32 kLightMapCommand = FUNCTION_EDITOR_COMMAND | FUNCTION_EVENT_HANDLER | FUNCTION_TAKES_BLOCK;

// Each name here matches a method added by AddLightMapMethods, so subscribing the class routes the
// event to that method.
const char* const kSubscribedEvents[] = {"UpdateLightMap", "SaveLightMap", "releasevideomemory",
                                         "restorevideomemory", "resourcechanged"};

// The light-map methods and the handlers both primitives share, in their order.
template <class T>
void AddLightMapMethods(ClassType* type) {
  // The quoted string gives the script name and signature, with the answer type after a colon as
  // in GetLightMap():Texture.
  type->AddMethod("CreateLightMap()", Native<&T::CreateLightMap>, kLightMapCommand);
  type->AddMethod("InitLightMap()", Native<&T::InitLightMap>, kLightMapCommand);
  // Also the handlers of the events of the same names.
  type->AddMethod("UpdateLightMap()", Native<&T::UpdateLightMap>, FUNCTION_HANDLER);
  type->AddMethod("SaveLightMap()", Native<&T::SaveLightMap>, FUNCTION_HANDLER);
  type->AddMethod("GetLightMap():Texture", Native<&T::GetLightMap>, kLightMapCommand);
  // Answering the size also rewrites the node's light-map rectangles, since both primitives lay
  // them out as they measure.
  type->AddMethod("FindRequiredLightMapSize():int2", Native<&T::FindRequiredLightMapSize>, FUNCTION_HANDLER);
  // Releasing video memory uses the RenderObject handler, while restoring goes to each primitive's
  // own method.
  type->AddMethod("releasevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  type->AddMethod("restorevideomemory(entity)", Native<&T::OnRestoreVideoMemory>, FUNCTION_HANDLER);
  type->AddMethod("resourcechanged(entity)", Native<&T::OnResourceChanged>, FUNCTION_HANDLER);
}

void Subscribe(ClassType* type) {
  for (const char* name : kSubscribedEvents) SubscribeClassToEvent(name, type);
}

void ListenOn(Property* property, ClassType* type, ChangeListenerThunk function) {
  // A null property is skipped, so no listener is added for a shape property that has no record.
  if (property) property->AddChangeListener(nullptr, type, function, LISTENER_ON_CHANGED_OBJECT, 0);
}

}  // namespace

void RegisterMockupBoxClass() {
  // Registering twice is harmless: the class record is set on the first call and later calls
  // return here.
  if (MockupBox::ClassRecord) return;
  // The parent is registered first because SetParent below reads its class record.
  RegisterCollisionBoxClass();
  // GetLightMap answers a Texture.
  RegisterTextureClass();
  auto* type = new ClassType("MockupBox", [] { return static_cast<Entity*>(new MockupBox); }, &MockupBox::ClassRecord);
  MockupBox::ClassRecord = type;
  type->SetParent(CollisionBox::ClassRecord);
  type->SetCategory("Mockup");

  using B = MockupBox;
  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&B::GetTextureName>, Setter<&B::SetTexture>);
  type->AddProperty("texturemode:STRETCH,TILE,TILE_DIAG,CENTRE", new EnumProperty, Getter<&B::GetTextureMode>,
                    Setter<&B::SetTextureMode>)
      ->SetDefault(int32{MOCKUP_TEX_STRETCH});
  type->AddProperty("tilesize:0.0,10.0", new FloatProperty, Getter<&B::GetTileSize>, Setter<&B::SetTileSize>)
      ->SetDefault(1.0f);
  // 0x3F sets all six face bits, so a new box has every face enabled for baking and light-map
  // lookups.
  type->AddProperty("faceflags:face_x1,face_x2,face_y1,face_y2,face_z1,face_z2", new BitfieldProperty,
                    Getter<&B::GetFaceFlags>, Setter<&B::SetFaceFlags>)
      ->SetDefault(uint32{0x3F});
  // Both primitives declare the same mapflags list; applymap is off by default, so a new node
  // loads no light-map file.
  type->AddProperty("mapflags:applymap,bias_0.2,bias_0.4,bias_-0.8,quad_x2,quad_x4,quad_x8,quad_x05,offside_x,"
                    "offside_y,offside_z",
                    new BitfieldProperty, Getter<&B::GetMapFlags>, Setter<&B::SetMapFlags>)
      ->SetDefault(uint32{0});
  AddLightMapMethods<B>(type);
  // Changes to the inherited size property reach OnSizeChanged on the box class.
  ListenOn(CollisionBox::SizeProperty, type, Listener<&B::OnSizeChanged>);
  Subscribe(type);
}

void RegisterMockupCylinderClass() {
  // Same order as the box: the collision parent first, then Texture for GetLightMap's answer, then
  // the class itself.
  if (MockupCylinder::ClassRecord) return;
  RegisterCollisionCylinderClass();
  RegisterTextureClass();
  auto* type = new ClassType("MockupCylinder", [] { return static_cast<Entity*>(new MockupCylinder); },
                             &MockupCylinder::ClassRecord);
  MockupCylinder::ClassRecord = type;
  type->SetParent(CollisionCylinder::ClassRecord);
  type->SetCategory("Mockup");

  using C = MockupCylinder;
  type->AddProperty("hulltexture:bmp", new ResourceProperty, Getter<&C::GetHullTextureName>,
                    Setter<&C::SetHullTexture>);
  type->AddProperty("captexture:bmp", new ResourceProperty, Getter<&C::GetCapTextureName>, Setter<&C::SetCapTexture>);
  // The cylinder's own texture options live here, apart from the light-map bits in mapflags.
  type->AddProperty("mockupflags:stretch_hull,stretch_cap,lightbias_0.2,lightbias_0.4,facemap_cap,segments_x2,"
                    "square_texuv,mirror_texuv",
                    new BitfieldProperty, Getter<&C::GetMockupFlags>, Setter<&C::SetMockupFlags>)
      ->SetDefault(uint32{0});
  type->AddProperty("mapflags:applymap,bias_0.2,bias_0.4,bias_-0.8,quad_x2,quad_x4,quad_x8,quad_x05,offside_x,"
                    "offside_y,offside_z",
                    new BitfieldProperty, Getter<&C::GetMapFlags>, Setter<&C::SetMapFlags>)
      ->SetDefault(uint32{0});
  type->AddProperty("tilesize:0.0,10.0", new FloatProperty, Getter<&C::GetTileSize>, Setter<&C::SetTileSize>)
      ->SetDefault(1.0f);
  AddLightMapMethods<C>(type);
  // Radius and length changes both go to OnShapeChanged; the cylinder light-map layout depends on
  // both.
  ListenOn(CollisionCylinder::RadiusProperty, type, Listener<&C::OnShapeChanged>);
  ListenOn(CollisionCylinder::LengthProperty, type, Listener<&C::OnShapeChanged>);
  Subscribe(type);
}
