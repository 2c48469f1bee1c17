#pragma once
// RESOURCE: a file-name text property. It behaves as STRING in every respect;
// its hint names the resource kind or file type ("bmp", "mesh", "data") for the
// editor's file picker, and the scene code finds a class's resource property by
// this kind.
#include "core/StringProperty.h"

class ResourceProperty : public StringProperty {
 public:
  int GetType() const override { return PT_RESOURCE; }
};
