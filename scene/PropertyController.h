#pragma once
// PropertyController: a behaviour node that turns a signal into a property
// assignment on its parent. Whatever signal arrives (any pin, any value), the
// parent's property named "propertyname" (its own class first, then the
// ancestors; exact name) is set from the text "propertyvalue" through the
// property's own text conversion, so its setter and change listeners run as for
// any other change. A controller without parent, or a name the parent lacks,
// does nothing. One input, "assign"; no outputs.
#include <string>

#include "scene/Node.h"

class ClassType;
struct Signal;

class PropertyController : public Node {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }
  const char* GetInputName(int pin) override;

  const char* GetPropertyName() const { return propertyName.c_str(); }
  void SetPropertyName(const char* text) { propertyName = text ? text : ""; }
  const char* GetValueText() const { return propertyValue.c_str(); }
  void SetValueText(const char* text) { propertyValue = text ? text : ""; }

 private:
  std::string propertyName;
  std::string propertyValue;
};

// Registers class PropertyController (parent Node, category "Behaviour").
void RegisterPropertyControllerClass();
