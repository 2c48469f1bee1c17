#include "core/RefProperty.h"

#include <cstdio>
#include <cstring>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Format.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/Log.h"

namespace {

// The pin: a '-' before the first blank (or anywhere when there is none),
// followed by a digit.
uint32 ReadPin(const char* text) {
  size_t head = strcspn(text, " \t");
  const char* dash = static_cast<const char*>(memchr(text, '-', head));
  return dash && dash[1] >= '0' && dash[1] <= '9' ? uint32(dash[1] - '0') : 0;
}

}  // namespace

ObjectId ParseReferenceText(const char* text) {
  if (!text) return 0;
  text += strspn(text, " \t");
  IdPath path;
  if (!path.Parse(text) || path.count < 1) return 0;

  ObjectId id;
  if (path.count == 1 && path.globalId.IsZero()) {
    id = path.numbers[0];
  } else {
    if (!path.FitsObjectIds()) {
      LogPrintf("Reference '%s' holds a number too large for an id", text);
      return 0;
    }
    int idSystem = 0;
    if (!path.globalId.IsZero()) {
      idSystem = IdRegistry::FindIdSystemByGlobalId(path.globalId);
      if (idSystem < 0) return 0;
    }
    // Every number but the last names the owner of the next id system.
    for (int i = 0; i + 1 < path.count; i++) {
      IdObject* owner = FindObjectById(MakeObjectId(idSystem, path.numbers[i]));
      if (!owner) return 0;
      idSystem = owner->GetIdSystem();
    }
    id = MakeObjectId(idSystem, path.numbers[path.count - 1]);
  }
  return id | ReadPin(text) << 28;
}

RefProperty::RefProperty() {
  valueType = Entity::ClassRecord ? VT_ENTITY_OF_CLASS + Entity::ClassRecord->GetClassIndex() : VT_ENTITY;
}

RefProperty::RefProperty(int type) { valueType = type; }

void RefProperty::ValueToText(const void* value, std::string& text) {
  text = std::to_string(int32(WordOf(value)));
}

void RefProperty::TextToValue(const char* text, void* value) {
  int number;
  if (text && sscanf(text, "%d", &number) == 1) memcpy(value, &number, sizeof(number));
}

int RefProperty::SetFromText(Entity* object, const char* text) {
  Word word = ParseReferenceText(text);
  WriteValue(object, &word);
  return GetValueSize();
}

int RefProperty::GetAsText(Entity* object, std::string& text) {
  ObjectId id = ReadWord(object);
  Entity* target = FindEntityById(id);
  IdPath path;
  if (!target || !path.FromId(id, 0)) {
    text.assign(1, '0');
    return GetValueSize();
  }
  char idText[IdPath::kTextCapacity];
  path.ToText(idText, sizeof(idText));
  text = FormatString("%s  %s", idText, target->GetDisplayName().c_str());
  return GetValueSize();
}
