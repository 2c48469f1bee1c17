// Class registration of RenderObject: its properties, script methods, the
// video-memory handlers and the named constants.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "render/RenderObject.h"
#include "scene/NamedEvents.h"

void RegisterRenderObjectClass() {
  // A set ClassRecord marks the class as registered, so a second call does nothing.
  if (RenderObject::ClassRecord) return;
  // Pivot is registered first so that Pivot::ClassRecord is set when SetParent reads it below.
  RegisterPivotClass();
  auto* type = new ClassType("RenderObject", nullptr, &RenderObject::ClassRecord);
  RenderObject::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("SceneTree");
  // After clean-up the setters find null properties and notify nobody.
  type->SetCleanupHook([] { SetRenderObjectListenedProperties(nullptr, nullptr, nullptr); });

  // Each property is bound to a RenderObject getter and setter, so script and file writes go
  // through the setters, with their cache clears and notifications.
  Property* color = type->AddProperty("color:colorpick", new ColorProperty, Getter<&RenderObject::GetColor>,
                                      Setter<&RenderObject::SetColor>);
  color->SetDefault(uint32{0xFFFFFFFF});
  Property* brightness = type->AddProperty("brightness", new FloatProperty, Getter<&RenderObject::GetBrightness>,
                                           Setter<&RenderObject::SetBrightness>);
  brightness->SetDefault(1.0f);
  // Whatever the text after the colon allows, SetOpacity stores the value as given and AlphaByte
  // clamps it only when drawing.
  Property* opacity = type->AddProperty("opacity:0.0,1.0,,0.001", new FloatProperty,
                                        Getter<&RenderObject::GetOpacity>, Setter<&RenderObject::SetOpacity>);
  opacity->SetDefault(1.0f);
  // The names are listed in RenderType order, 0 to 17.
  Property* rendertype = type->AddProperty(
      "rendertype:INVISIBLE,BACKDROP,BACKDROP2,SOLID,DECAL,DECAL2,NONSOLID,NONSOLID2,SHADOWVOLUME,STENCIL,JB2D,"
      "POSTPROCESS,2D,3DON2D_SOLID,3DON2D_DECAL,3DON2D_DECAL2,3DON2D_NONSOLID,OSD",
      new EnumProperty, Getter<&RenderObject::GetRenderType>, Setter<&RenderObject::SetRenderType>);
  rendertype->SetDefault(uint32{RT_SOLID});
  // The names are listed in BlendMode order, 0 to 17.
  Property* blendmode = type->AddProperty(
      "blendmode:NORMAL,ADD,FILTER,MULTIPLY,LIGHTEN,DARKEN,INVERT,OPAQUE,INVISIBLE,NEGATIVE,COLORASALPHA,ADDSIGNED,"
      "POWER2,SUBTRACT,NORMAL_INVALPHA,ADD_INVALPHA,SUB_INVALPHA,FILTER_INVALPHA",
      new EnumProperty, Getter<&RenderObject::GetBlendMode>, Setter<&RenderObject::SetBlendMode>);
  blendmode->SetDefault(uint32{BLEND_NORMAL});
  // Where this header defines a bit, its name sits at that bit's position; ztest, for example, is
  // twelfth, for 0x800. The getter and setter mask to bits 0-19, so cache bits never reach scripts
  // or files.
  Property* renderflags = type->AddProperty(
      "renderflags:geometry,wireframe,gizmo,zwrite,doublesided,lighting,specular,fog,cubemap,bilinear,zbias,ztest,"
      "castshadows,hardalpha,stencil_write,stencil_read,clickable,sortinggroup,sortingplane,sortingbias",
      new BitfieldProperty, Getter<&RenderObject::GetRenderFlags>, Setter<&RenderObject::SetRenderFlags>);
  renderflags->SetDefault(uint32{RENDER_DEFAULT_FLAGS});
  type->AddProperty("shader:fx", new ResourceProperty, Getter<&RenderObject::GetShaderName>,
                    Setter<&RenderObject::SetShader>);
  // Handed over only once all three properties exist; from then on the setters notify their
  // listeners.
  SetRenderObjectListenedProperties(color, blendmode, renderflags);

  // The script's LineIntersect is bound to ScriptLineIntersect, not to the virtual LineIntersect
  // with its RayQuery.
  type->AddMethod("LineIntersect(float3, float3):float", Native<&RenderObject::ScriptLineIntersect>, FUNCTION_METHOD);
  type->AddMethod("GetMinAABB():float3", Native<&RenderObject::GetMinAABB>, FUNCTION_METHOD);
  type->AddMethod("GetMaxAABB():float3", Native<&RenderObject::GetMaxAABB>, FUNCTION_METHOD);
  type->AddMethod("GetMinOBB():float3", Native<&RenderObject::GetMinOBB>, FUNCTION_METHOD);
  type->AddMethod("GetMaxOBB():float3", Native<&RenderObject::GetMaxOBB>, FUNCTION_METHOD);
  type->AddMethod("releasevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  type->AddMethod("restorevideomemory(entity)", Native<&RenderObject::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  // Both event names lead to the same empty OnVideoMemoryEvent, which subclasses replace.
  SubscribeClassToEvent("releasevideomemory", type);
  SubscribeClassToEvent("restorevideomemory", type);

  // Static storage keeps the table valid after the function returns. Some script names differ from
  // the enum names: STENCILSPRITE names RT_STENCIL, JUSTBEFORE2D names RT_JB2D, and DONTRENDER is
  // a second name for RT_INVISIBLE.
  static const NamedConstant kConstants[] = {
      {"RENDERTYPE_INVISIBLE", RT_INVISIBLE},
      {"RENDERTYPE_BACKDROP", RT_BACKDROP},
      {"RENDERTYPE_BACKDROP2", RT_BACKDROP2},
      {"RENDERTYPE_SOLID", RT_SOLID},
      {"RENDERTYPE_DECAL", RT_DECAL},
      {"RENDERTYPE_DECAL2", RT_DECAL2},
      {"RENDERTYPE_NONSOLID", RT_NONSOLID},
      {"RENDERTYPE_NONSOLID2", RT_NONSOLID2},
      {"RENDERTYPE_SHADOWVOLUME", RT_SHADOWVOLUME},
      {"RENDERTYPE_STENCILSPRITE", RT_STENCIL},
      {"RENDERTYPE_JUSTBEFORE2D", RT_JB2D},
      {"RENDERTYPE_2D", RT_2D},
      {"RENDERTYPE_3DON2D_SOLID", RT_3DON2D_SOLID},
      {"RENDERTYPE_3DON2D_DECAL", RT_3DON2D_DECAL},
      {"RENDERTYPE_3DON2D_DECAL2", RT_3DON2D_DECAL2},
      {"RENDERTYPE_3DON2D_NONSOLID", RT_3DON2D_NONSOLID},
      {"RENDERTYPE_OSD", RT_OSD},
      {"BLEND_NORMAL", BLEND_NORMAL},
      {"BLEND_ADD", BLEND_ADD},
      {"BLEND_FILTER", BLEND_FILTER},
      {"BLEND_MULTIPLY", BLEND_MULTIPLY},
      {"BLEND_LIGHTEN", BLEND_LIGHTEN},
      {"BLEND_DARKEN", BLEND_DARKEN},
      {"BLEND_INVERT", BLEND_INVERT},
      {"BLEND_OPAQUE", BLEND_OPAQUE},
      {"BLEND_INVISBLE", BLEND_INVISIBLE},
      {"BLEND_NEGATIVE", BLEND_NEGATIVE},
      {"BLEND_COLORASALPHA", BLEND_COLORASALPHA},
      {"BLEND_ADDSIGNED", BLEND_ADDSIGNED},
      {"BLEND_POWER2", BLEND_POWER2},
      {"BLEND_SUBTRACT", BLEND_SUBTRACT},
      {"RENDERTYPE_DONTRENDER", RT_INVISIBLE},
      {"RENDER_GEOMETRY", RENDER_GEOMETRY},
      {"RENDER_WIREFRAME", RENDER_WIREFRAME},
      {"RENDER_GIZMO", RENDER_GIZMO},
      {"RENDER_ZWRITE", RENDER_ZWRITE},
      {"RENDER_DOUBLESIDED", RENDER_DOUBLESIDED},
      {"RENDER_LIGHTING", RENDER_LIGHTING},
      {"RENDER_SPECULAR", RENDER_SPECULAR},
      {"RENDER_FOG", RENDER_FOG},
      {"RENDER_CUBEMAP", RENDER_CUBEMAP},
      {"RENDER_BILINEAR", RENDER_BILINEAR},
      {"RENDER_ZBIAS", RENDER_ZBIAS},
      {"RENDER_ZTEST", RENDER_ZTEST},
      {"RENDER_CASTSHADOWS", RENDER_CASTSHADOWS},
      {"RENDER_HARDALPHA", RENDER_HARDALPHA},
      {"RENDER_STENCILWRITE", RENDER_STENCILWRITE},
      {"RENDER_STENCILREAD", RENDER_STENCILREAD},
      {"RENDER_CLICKABLE", RENDER_CLICKABLE},
      {"RENDER_SORTINGGROUP", RENDER_SORTINGGROUP},
      {"RENDER_SORTINGPLANE", RENDER_SORTINGPLANE},
      {"RENDER_SORTINGBIAS", RENDER_SORTINGBIAS},
  };
  type->AddConstants(kConstants);
}
