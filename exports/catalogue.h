// The export table as data, for programs that call velt by name.
#pragma once

#include <string_view>

#include "frame/shape.h"

namespace velt {

enum class Companion { Param1, Param2 };

// What an entry reads or writes besides its record.
enum class Uses { None, Clock, Random, PriceStores, HoldBank, LastCode, Handoff };

struct CatalogueEntry {
  const char* name;
  ParamShape shape;
  Companion companion;
  Uses uses;
  const char* arguments;   // "code=0, n=20": names in order, defaults where natural
  const char* parameters;  // what each parameter means
  const char* gives;
  const char* refused;  // when it returns -1 besides a wrong shape, or ""
};

// True when a call's output can depend on earlier calls (or change what later
// calls see): the stores, the hold bank, the last code, the hand-off, and the
// calling thread's random generator. The clock is not such state.
constexpr bool KeepsStateBetweenCalls(Uses uses) {
  return uses != Uses::None && uses != Uses::Clock;
}

inline constexpr CatalogueEntry kCatalogue[] = {
#define VELT_ENTRY(name, function, shape, companion, uses, arguments, parameters, gives, refused) \
  {#name,  ParamShape::shape, Companion::companion, Uses::uses, arguments, parameters, gives,     \
   refused},
#define VELT_WINDOW(...)
#define VELT_FAST_PATH(...)
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
};

// The entry named `name`, or null.
constexpr const CatalogueEntry* CatalogueEntryOf(std::string_view name) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

// The parameter shape of the entry named `name` (None for a name not in
// the table).
constexpr ParamShape ShapeOf(std::string_view name) {
  const CatalogueEntry* e = CatalogueEntryOf(name);
  return e != nullptr ? e->shape : ParamShape::None;
}

namespace catalogue_check {

constexpr int CountArguments(const char* a) {
  int n = *a ? 1 : 0;
  for (; *a; ++a) n += *a == ',';
  return n;
}

constexpr bool StartsWithSeries(const char* a) {
  const char* s = "series";
  for (; *s; ++s, ++a) {
    if (*a != *s) return false;
  }
  return *a == ',' || *a == '\0';
}

// The names agree with the shape: as many as it takes, a series first where
// it takes one.
constexpr bool ArgumentsFitShape(const CatalogueEntry& e) {
  const int n = CountArguments(e.arguments);
  switch (e.shape) {
    case ParamShape::Constant:
      return n == 1 && !StartsWithSeries(e.arguments);
    case ParamShape::ConstantAndNumber:
      return n == 2 && !StartsWithSeries(e.arguments);
    case ParamShape::SeriesAndNumber:
      return n == 2 && StartsWithSeries(e.arguments);
    case ParamShape::SeriesAndTwoNumbers:
      return n == 3 && StartsWithSeries(e.arguments);
    case ParamShape::None:
      return n >= 1 && n <= 4;
  }
  return false;
}

constexpr bool AllArgumentsFit() {
  for (const CatalogueEntry& e : kCatalogue) {
    if (!ArgumentsFitShape(e)) return false;
  }
  return true;
}
static_assert(AllArgumentsFit(), "an entry's argument names do not fit its shape");

}  // namespace catalogue_check

}  // namespace velt
