// The export table as data, for programs that call velt by name.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "frame/integer.h"
#include "frame/shape.h"

namespace velt {

enum class Companion { Param1, Param2 };

// What an entry reads or writes besides its record.
enum class Uses { None, Clock, Random, PriceStores, HoldBank, LastCode, Handoff };

// How far beyond the bar it computes a value an entry reads: how many later
// bars can still change that value (the export table says each kind).
enum class Horizon {
  None,
  ParamMinusOne,
  ParamThenStores,
  LastBar,
  FirstBar,
  ToLast,
  ToLastAbove10,
  ResultToLast
};

struct CatalogueEntry {
  const char* name;
  ParamShape shape;
  Companion companion;
  Uses uses;
  Horizon horizon;
  int horizon_param;       // the parameter (1-4) that N is, or 0
  const char* arguments;   // "code=0, n=20": names in order, defaults where natural
  const char* parameters;  // what each parameter means
  const char* gives;
  const char* refused;  // when it returns -1 besides a wrong shape, or ""
  const char* looks;    // the horizon in words: "N - 1 bars (N: the second parameter)"
};

// True when a call's output can depend on earlier calls (or change what later
// calls see): the stores, the hold bank, the last code, the hand-off, and the
// calling thread's random generator. The clock is not such state.
constexpr bool KeepsStateBetweenCalls(Uses uses) {
  return uses != Uses::None && uses != Uses::Clock;
}

// The horizon's name in machine-readable output.
constexpr const char* HorizonName(Horizon h) {
  switch (h) {
    case Horizon::None:
      return "none";
    case Horizon::ParamMinusOne:
      return "param_minus_one";
    case Horizon::ParamThenStores:
      return "param_then_stores";
    case Horizon::LastBar:
      return "last_bar";
    case Horizon::FirstBar:
      return "first_bar";
    case Horizon::ToLast:
      return "to_last";
    case Horizon::ToLastAbove10:
      return "to_last_above_10";
    case Horizon::ResultToLast:
      return "result_to_last";
  }
  return "";
}

// How many later bars can still change a value: a number of bars, or any
// number up to the last bar.
struct Reach {
  bool to_last = false;
  int64_t bars = 0;  // when not to_last

  static constexpr Reach Bars(int64_t n) { return {false, n > 0 ? n : 0}; }
  static constexpr Reach ToLast() { return {true, 0}; }
  constexpr bool operator==(const Reach& o) const {
    return to_last == o.to_last && (to_last || bars == o.bars);
  }
  constexpr bool Within(const Reach& o) const { return o.to_last || (!to_last && bars <= o.bars); }
  // A value that reads another's values up to `this` bars ahead, each of them
  // known `o` bars after its own bar.
  constexpr Reach Plus(const Reach& o) const {
    return to_last || o.to_last ? ToLast() : Bars(bars + o.bars);
  }
  constexpr Reach Max(const Reach& o) const {
    return to_last || o.to_last ? ToLast() : Bars(bars > o.bars ? bars : o.bars);
  }
};

// The reach of the values of one call of `e`; `param` is the parameter that
// the entry's horizon names (horizon_param), or null when it is not a number
// in the call (then the widest reach of the kind holds).
inline Reach ValuesReach(Horizon horizon, const float* param) {
  switch (horizon) {
    case Horizon::None:
    case Horizon::ResultToLast:
      return Reach::Bars(0);
    case Horizon::LastBar:
    case Horizon::FirstBar:
      return Reach::Bars(1);
    case Horizon::ParamMinusOne:
      return param ? Reach::Bars(int64_t{IntegerValue(*param)} - 1) : Reach::ToLast();
    case Horizon::ParamThenStores:
      return param ? Reach::Bars(IntegerValue(*param)) : Reach::ToLast();
    case Horizon::ToLast:
      return Reach::ToLast();
    case Horizon::ToLastAbove10:
      return param && IntegerValue(*param) <= 10 ? Reach::Bars(0) : Reach::ToLast();
  }
  return Reach::ToLast();
}

// Whether the result a call returns (the first valid index, which a call on
// its output takes as the series' start) can change when bars are added.
constexpr bool ResultReachesLast(Horizon horizon) { return horizon == Horizon::ResultToLast; }

inline constexpr CatalogueEntry kCatalogue[] = {
#define VELT_ENTRY(name, function, shape, companion, uses, horizon, horizon_param, arguments, \
                   parameters, gives, refused, looks)                                         \
  {#name,         ParamShape::shape, Companion::companion, Uses::uses, Horizon::horizon,      \
   horizon_param, arguments,         parameters,           gives,      refused,               \
   looks},
#define VELT_WINDOW(...)
#define VELT_FAST_PATH(...)
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
};

// The row of the entry named `name`, or -1. (An index rather than a pointer:
// GCC's sanitizers take a global's address compared with null as no
// constant.)
constexpr int CatalogueIndexOf(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kCatalogue)); ++i) {
    if (name == kCatalogue[i].name) return i;
  }
  return -1;
}

// The entry named `name`, or null.
inline const CatalogueEntry* CatalogueEntryOf(std::string_view name) {
  const int i = CatalogueIndexOf(name);
  return i < 0 ? nullptr : &kCatalogue[i];
}

// The parameter shape of the entry named `name` (None for a name not in
// the table).
constexpr ParamShape ShapeOf(std::string_view name) {
  const int i = CatalogueIndexOf(name);
  return i < 0 ? ParamShape::None : kCatalogue[i].shape;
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

// A horizon in terms of N names the parameter that N is; the others name none.
constexpr bool HorizonParamFits(const CatalogueEntry& e) {
  const bool needs = e.horizon == Horizon::ParamMinusOne || e.horizon == Horizon::ParamThenStores ||
                     e.horizon == Horizon::ToLastAbove10;
  return needs ? e.horizon_param >= 1 && e.horizon_param <= CountArguments(e.arguments)
               : e.horizon_param == 0;
}

constexpr bool AllHorizonParamsFit() {
  for (const CatalogueEntry& e : kCatalogue) {
    if (!HorizonParamFits(e) || *e.looks == '\0') return false;
  }
  return true;
}
static_assert(AllHorizonParamsFit(), "an entry's horizon names a parameter it does not take");

}  // namespace catalogue_check

}  // namespace velt
