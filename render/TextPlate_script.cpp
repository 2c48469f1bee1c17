// Class registration of TextPlate: properties, script methods, ALIGN_* constants.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/StringProperty.h"
#include "core/VectorProperty.h"
#include "render/FontNew.h"
#include "render/TextPlate.h"

namespace {

Entity* CreateTextPlate() { return new TextPlate; }

// The "text" property's text form (scene files, the editor's field) is the
// escaped text the setter takes, so a text holding a backslash, a quote, a tab
// or a line feed comes back unchanged from a save and load. The value itself
// (what scripts read) stays the plain text.
class EscapedTextProperty : public StringProperty {
 public:
  int GetAsText(Entity* object, std::string& text) override {
    std::string plain;
    StringProperty::GetAsText(object, plain);
    text.clear();
    text.reserve(plain.size());
    for (char c : plain) {
      switch (c) {
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        default: text += c; break;
      }
    }
    return int(text.size());
  }
};

}  // namespace

void RegisterTextPlateClass() {
  if (TextPlate::ClassRecord) return;
  RegisterRenderObjectClass();
  RegisterFontNewClass();
  auto* type = new ClassType("TextPlate", &CreateTextPlate, &TextPlate::ClassRecord);
  TextPlate::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");

  type->AddProperty("pointsize", new IntProperty, Getter<&TextPlate::GetPointSize>, Setter<&TextPlate::SetPointSize>)
      ->SetDefault(18);
  type->AddProperty("fontflags:bold,italic,extrabold", new BitfieldProperty, Getter<&TextPlate::GetFontFlags>,
                    Setter<&TextPlate::SetFontFlags>)
      ->SetDefault(0);
  type->AddProperty("font:ttf", new ResourceProperty, Getter<&TextPlate::GetFontName>, Setter<&TextPlate::SetFont>);
  type->AddProperty("text", new EscapedTextProperty, Getter<&TextPlate::GetText>, Setter<&TextPlate::SetText>);
  type->AddProperty("size", new Vector2fProperty, Getter<&TextPlate::GetSize>, Setter<&TextPlate::SetSize>)
      ->SetDefault(float2(0.1f, 0.1f));
  type->AddProperty("boxwidth", new IntProperty, Getter<&TextPlate::GetBoxWidth>, Setter<&TextPlate::SetBoxWidth>)
      ->SetDefault(500);
  type->AddProperty("lineheight:,,,0.1", new FloatProperty, Getter<&TextPlate::GetLineHeight>,
                    Setter<&TextPlate::SetLineHeight>);
  type->AddProperty("alignx:LEFT,CENTER,RIGHT", new EnumProperty, Getter<&TextPlate::GetAlignX>,
                    Setter<&TextPlate::SetAlignX>)
      ->SetDefault(int(ALIGN_CENTERX));
  type->AddProperty("aligny:TOP,CENTER,BOTTOM", new EnumProperty, Getter<&TextPlate::GetAlignY>,
                    Setter<&TextPlate::SetAlignY>)
      ->SetDefault(int(ALIGN_TOP));

  constexpr int kFlags = 66;
  type->AddMethod("GetWidth():float", Native<&TextPlate::GetWidth>, kFlags);
  type->AddMethod("GetStringWidth(string):float", Native<&TextPlate::GetStringWidth>, kFlags);
  type->AddMethod("AddText(string)", Native<&TextPlate::AddText>, kFlags);
  type->AddMethod("AddNewLine()", Native<&TextPlate::AddNewLine>, kFlags);
  type->AddMethod("GetNumLines():int", Native<&TextPlate::GetNumLines>, kFlags);
  type->AddMethod("GetLineNumAtPoint(float2,float,float):int", Native<&TextPlate::GetLineNumAtPoint>, kFlags);
  type->AddMethod("GetTextLine(int):string", Native<&TextPlate::GetTextLine>, kFlags);
  type->AddMethod("GetLineWidth(int):float", Native<&TextPlate::GetLineWidth>, kFlags);

  static const NamedConstant kConstants[] = {
      {"ALIGN_LEFT", ALIGN_LEFT}, {"ALIGN_CENTERX", ALIGN_CENTERX}, {"ALIGN_RIGHT", ALIGN_RIGHT},
      {"ALIGN_TOP", ALIGN_TOP},   {"ALIGN_CENTERY", ALIGN_CENTERY}, {"ALIGN_BOTTOM", ALIGN_BOTTOM},
  };
  type->AddConstants(kConstants);
}
