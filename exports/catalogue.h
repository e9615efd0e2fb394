// The export table as data, for programs that call velt by name.
#pragma once

#include "frame/shape.h"

namespace velt {

enum class Companion { Param1, Param2 };

struct CatalogueEntry {
  const char* name;
  ParamShape shape;
  Companion companion;
  const char* parameters;
  const char* gives;
};

inline constexpr CatalogueEntry kCatalogue[] = {
#define VELT_ENTRY(name, function, shape, companion, parameters, gives) \
  {#name, ParamShape::shape, Companion::companion, parameters, gives},
#include "exports/export_table.inc"
#undef VELT_ENTRY
};

}  // namespace velt
