// The parameters the benchmarks pass to each entry, from the export table:
// the defaults of its parameter shape, the window (run at every window
// length) where its window row names one, and a fast path's typical values
// for its other parameters. Every entry of the table is benchmarked as soon
// as it exists.
#pragma once

#include <string_view>

#include "exports/fast_paths.h"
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

inline constexpr Parameters Params(Param p1 = {}, Param p2 = {}, Param p3 = {}) {
  return {p1, p2, p3};
}

inline constexpr Param kWindow = {Role::Window};
inline constexpr Param kCloses = {Role::Series};
inline constexpr Param Number(float v) { return {Role::Number, v}; }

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
  Parameters p = DefaultParameters(shape);
  if (const FastPath* f = FindFastPath(name)) {
    if (p.p1.role == Role::Number) p.p1 = Number(f->p1);
    if (p.p2.role == Role::Number) p.p2 = Number(f->p2);
  }
  switch (WindowOf(name).parameter) {
    case WindowParameter::Param1:
      p.p1 = kWindow;
      break;
    case WindowParameter::Param2:
      p.p2 = kWindow;
      break;
    case WindowParameter::HundredMinusParam1:
      p.p1 = {Role::HundredMinusWindow};
      break;
    case WindowParameter::LastOfSeries:
      p.p1 = {Role::SeriesEndingInWindow};
      break;
    case WindowParameter::None:
      break;
  }
  return p;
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
