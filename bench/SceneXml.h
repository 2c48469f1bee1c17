#pragma once
// The scene benchmarks' tinyxml2 anchor: a node tree as XML.
#include <tinyxml2.h>

#include <string>

#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/Node.h"

// The same tree as XML: one element per node, its properties as attributes
// holding the texts the scene file holds.
inline std::string SceneAsXml(Node* root) {
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* scene = document.NewElement("scene");
  scene->SetAttribute("version", 41);
  scene->SetAttribute("idsystem", 0);
  document.InsertEndChild(scene);
  for (Node* node = root; node; node = node->GetNextInSubtree(root, true)) {
    tinyxml2::XMLElement* element = document.NewElement("obj");
    element->SetAttribute("id", int(node->GetId()));
    element->SetAttribute("class", node->GetClass()->GetName());
    element->SetAttribute("name", node->GetName());
    ClassType* type = node->GetClass();
    for (int i = 0; i < type->GetNumProperties(); ++i) {
      Property* property = type->GetProperty(i);
      std::string text;
      property->GetAsText(node, text);
      element->SetAttribute(property->GetName(), text.c_str());
    }
    scene->InsertEndChild(element);
  }
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  return std::string(printer.CStr(), size_t(printer.CStrSize() - 1));
}

