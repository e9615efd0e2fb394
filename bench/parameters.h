// The parameters the benchmarks pass to each entry. An entry not listed here
// gets the defaults of its parameter shape, so every entry of the export
// table is benchmarked as soon as it exists; a row here names the parameter
// that is a window (run at every window length) and other typical values.
#pragma once

#include <string_view>

#include "frame/shape.h"

namespace velt::bench {

enum class Role {
  Absent,
  Number,                // a constant: `value`
  Window,                // a constant: the window length N
  HundredMinusWindow,    // a constant: 100 - N
  Series,                // a series from bar 0: the closes
  SeriesEndingInWindow,  // a series from bar 0 whose last value is N
};

struct Param {
  Role role = Role::Absent;
  float value = 0.0f;
};

struct Parameters {
  Param p1, p2, p3;
};

struct EntryParameters {
  const char* name;
  Parameters parameters;
};

inline constexpr Parameters Params(Param p1 = {}, Param p2 = {}, Param p3 = {}) {
  return {p1, p2, p3};
}

inline constexpr Param kWindow = {Role::Window};
inline constexpr Param kCloses = {Role::Series};
inline constexpr Param Number(float v) { return {Role::Number, v}; }

inline constexpr EntryParameters kEntryParameters[] = {
    {"MYMACLOSE", Params(kWindow)},
    {"HA", Params({Role::HundredMinusWindow})},
    {"MYMAVAR", Params(kCloses, kWindow)},
    {"MYMVAR", Params(kCloses, kWindow)},
    {"HMAVAR", Params({Role::SeriesEndingInWindow}, Number(4))},  // the close
    {"HRAND", Params(kWindow)},
    {"HHH", Params(Number(4), kWindow)},
    {"HLL", Params(Number(4), kWindow)},
    {"HB", Params(Number(4), kWindow)},
    {"HXD", Params(kWindow, Number(0.5f))},
};

// Field code 4 (the close in every code set) and small numbers elsewhere.
inline Parameters DefaultParameters(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant:
      return Params(Number(4));
    case ParamShape::ConstantAndNumber:
      return Params(Number(4), Number(4));
    case ParamShape::SeriesAndNumber:
      return Params(kCloses, Number(4));
    case ParamShape::SeriesAndTwoNumbers:
      return Params(kCloses, Number(4), Number(1));
    case ParamShape::None:
      break;
  }
  return Params(Number(4));
}

inline Parameters ParametersOf(std::string_view name, ParamShape shape) {
  for (const EntryParameters& e : kEntryParameters) {
    if (name == e.name) return e.parameters;
  }
  return DefaultParameters(shape);
}

inline bool HasWindow(const Parameters& p) {
  for (const Param& q : {p.p1, p.p2, p.p3}) {
    if (q.role == Role::Window || q.role == Role::HundredMinusWindow ||
        q.role == Role::SeriesEndingInWindow) {
      return true;
    }
  }
  return false;
}

}  // namespace velt::bench
