// The export table's windows and fast paths as data (its VELT_WINDOW and
// VELT_FAST_PATH rows), for the programs that link the library's objects:
// the tests, the fuzz targets and the benchmarks. A new row there is a new
// pair here, tested, fuzzed and benchmarked with no other change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "exports/catalogue.h"
#include "exports/functions.h"
#include "frame/record.h"
#include "frame/regime_edge.h"

namespace velt {

// Where a call gives its window length N.
enum class WindowParameter { None, Param1, Param2, HundredMinusParam1, LastOfSeries };

struct EntryWindow {
  const char* entry;
  WindowParameter parameter;
  int32_t shortest, longest;
};

inline constexpr EntryWindow kEntryWindows[] = {
#define VELT_ENTRY(...)
#define VELT_WINDOW(entry, parameter, shortest, longest) \
  {#entry, WindowParameter::parameter, shortest, longest},
#define VELT_FAST_PATH(...)
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
};

// The window of the entry named `entry` (parameter None where it takes none).
constexpr EntryWindow WindowOf(std::string_view entry) {
  for (const EntryWindow& w : kEntryWindows) {
    if (entry == w.entry) return w;
  }
  return {nullptr, WindowParameter::None, 0, 0};
}

// What the literal reference's work per bar grows with.
enum class LiteralCost { Window, Bars, NearestMatch };

struct FastPath {
  const char* entry;
  const char* function;  // the fast way's name
  ParamShape shape;      // the entry's
  EntryWindow window;    // the entry's
  LiteralCost cost;
  bool withState;                         // kind WithState
  float p1, p2;                           // a typical call's other parameters
  int32_t (*fast)(const CalcRecord&);     // null for a pair with state
  int32_t (*literal)(const CalcRecord&);  // null for a pair with state
  int32_t (*fastWithState)(const CalcRecord&, uint32_t&);
  int32_t (*literalWithState)(const CalcRecord&, uint32_t&);
  const RegimeEdge* edges;
  size_t edgeCount;
};

#define VELT_FAST_PATH_WITH_STATE_Plain false
#define VELT_FAST_PATH_WITH_STATE_WithState true
#define VELT_FAST_PATH_WAYS_Plain(function, literal) \
  &velt::function, &velt::literal, nullptr, nullptr
#define VELT_FAST_PATH_WAYS_WithState(function, literal) \
  nullptr, nullptr, &velt::function, &velt::literal
inline constexpr FastPath kFastPaths[] = {
#define VELT_ENTRY(...)
#define VELT_WINDOW(...)
#define VELT_FAST_PATH(entry, function, literal, kind, cost, p1, p2) \
  {#entry,                                                           \
   #function,                                                        \
   ShapeOf(#entry),                                                  \
   WindowOf(#entry),                                                 \
   LiteralCost::cost,                                                \
   VELT_FAST_PATH_WITH_STATE_##kind,                                 \
   p1,                                                               \
   p2,                                                               \
   VELT_FAST_PATH_WAYS_##kind(function, literal),                    \
   std::data(velt::function##Edges),                                 \
   std::size(velt::function##Edges)},
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
};
#undef VELT_FAST_PATH_WITH_STATE_Plain
#undef VELT_FAST_PATH_WITH_STATE_WithState
#undef VELT_FAST_PATH_WAYS_Plain
#undef VELT_FAST_PATH_WAYS_WithState

// The fast path of the entry named `entry`, or null.
constexpr const FastPath* FindFastPath(std::string_view entry) {
  for (const FastPath& p : kFastPaths) {
    if (entry == p.entry) return &p;
  }
  return nullptr;
}

// A call's parameters: p1 and p2 as the entry's shape takes them; where
// lastIsP1, p1 is the last value of the series in param1.
struct CallParameters {
  float p1, p2;
  bool lastIsP1;
};

// The typical call of `path` with a window of n bars (where it takes one).
constexpr CallParameters WithWindow(const FastPath& path, int32_t n) {
  const auto w = static_cast<float>(n);
  switch (path.window.parameter) {
    case WindowParameter::Param1:
      return {w, path.p2, false};
    case WindowParameter::Param2:
      return {path.p1, w, false};
    case WindowParameter::HundredMinusParam1:
      return {static_cast<float>(100 - static_cast<int64_t>(n)), path.p2, false};
    case WindowParameter::LastOfSeries:
      return {w, path.p2, true};
    case WindowParameter::None:
      break;
  }
  return {path.p1, path.p2, false};
}

// The window an edge names, or RegimeEdge::kAny where it names none.
constexpr int32_t WindowOfEdge(const FastPath& path, const RegimeEdge& e) {
  if (e.window != RegimeEdge::kAny) return e.window;
  switch (path.window.parameter) {
    case WindowParameter::Param1:
    case WindowParameter::LastOfSeries:
      return e.p1;
    case WindowParameter::Param2:
      return e.p2;
    case WindowParameter::HundredMinusParam1:
      return e.p1 == RegimeEdge::kAny ? e.p1 : 100 - e.p1;
    case WindowParameter::None:
      break;
  }
  return RegimeEdge::kAny;
}

// An edge as a call's parameters: those it names, each moved by its delta
// (a window in the parameter the entry's window row names, moved there);
// `reach`, the largest value it names, for the length of a series that an
// edge of the parameters alone runs on.
struct EdgeParameters {
  bool p1Set, p2Set;
  float p1, p2;
  int32_t reach;
};
constexpr EdgeParameters AtEdge(const FastPath& path, const RegimeEdge& e, int deltaP1,
                                int deltaP2) {
  int32_t p1 = e.p1, p2 = e.p2;
  if (e.window != RegimeEdge::kAny) {
    switch (path.window.parameter) {
      case WindowParameter::Param1:
      case WindowParameter::LastOfSeries:
        p1 = e.window;
        break;
      case WindowParameter::Param2:
        p2 = e.window;
        break;
      case WindowParameter::HundredMinusParam1:
        p1 = 100 - e.window;
        break;
      case WindowParameter::None:
        break;
    }
  }
  EdgeParameters out{p1 != RegimeEdge::kAny, p2 != RegimeEdge::kAny, 0, 0, 0};
  if (out.p1Set) out.p1 = static_cast<float>(p1 + deltaP1);
  if (out.p2Set) out.p2 = static_cast<float>(p2 + deltaP2);
  for (int32_t v : {p1, p2}) {
    if (v != RegimeEdge::kAny && v > out.reach) out.reach = v;
  }
  return out;
}

namespace fast_path_check {

constexpr bool Same(const char* a, const char* b) { return std::string_view(a) == b; }

// The function behind each entry, by name, from the entry rows.
struct EntryFunction {
  const char* entry;
  const char* function;
};
inline constexpr EntryFunction kEntryFunctions[] = {
#define VELT_ENTRY(name, function, ...) {#name, #function},
#define VELT_WINDOW(...)
#define VELT_FAST_PATH(...)
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
};

// Every window and fast-path row names an entry of the table; a plain fast
// path is its entry's own function; a literal cost of Window has a window.
constexpr bool RowsAgree() {
  for (const EntryWindow& w : kEntryWindows) {
    if (CatalogueIndexOf(w.entry) < 0 || w.shortest < 1 || w.longest < w.shortest) return false;
  }
  for (const FastPath& p : kFastPaths) {
    if (CatalogueIndexOf(p.entry) < 0) return false;
    if (p.cost == LiteralCost::Window && p.window.parameter == WindowParameter::None) return false;
    if (p.withState) continue;
    bool found = false;
    for (const EntryFunction& e : kEntryFunctions) {
      if (Same(e.entry, p.entry)) found = Same(e.function, p.function);
    }
    if (!found) return false;
  }
  return true;
}
static_assert(RowsAgree(),
              "a window or fast-path row of the export table disagrees with its entry");

}  // namespace fast_path_check

}  // namespace velt
