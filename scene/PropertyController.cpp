#include "scene/PropertyController.h"

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/StringProperty.h"

ClassType* PropertyController::ClassRecord = nullptr;

ClassType* PropertyController::GetClass() const { return ClassRecord; }

const char* PropertyController::GetInputName(int pin) { return pin == 0 ? "assign" : ""; }

void PropertyController::ReceiveSignal(const Signal&) {
  Node* parent = GetParent();
  if (!parent) return;
  Property* property = parent->FindProperty(propertyName.c_str());
  if (!property) return;
  // A copy: the property's listeners may change or destroy this controller
  // while the setter still reads the text.
  std::string value = propertyValue;
  property->SetFromText(parent, value.c_str());
}

void RegisterPropertyControllerClass() {
  if (PropertyController::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "PropertyController", [] { return static_cast<Entity*>(new PropertyController); },
      &PropertyController::ClassRecord);
  PropertyController::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Behaviour");
  type->AddProperty("propertyname", new StringProperty, Getter<&PropertyController::GetPropertyName>,
                    Setter<&PropertyController::SetPropertyName>);
  type->AddProperty("propertyvalue", new StringProperty, Getter<&PropertyController::GetValueText>,
                    Setter<&PropertyController::SetValueText>);
}
