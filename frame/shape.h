// The parameter shapes an entry checks before anything else.
#pragma once

#include "frame/record.h"

namespace velt {

enum class ParamShape {
  Constant,             // param1 constant, no param2
  ConstantAndNumber,    // param1 constant, param2, no param3
  SeriesAndNumber,      // param1 series, param2, no param3
  SeriesAndTwoNumbers,  // param1 series, param2, param3, no param4
  None,                 // checks nothing: the entry tests its own parameters
};

bool HasShape(const CalcRecord& r, ParamShape shape);

// Whether param1 of a call of this shape may be a series (for None, whose
// entries read their own parameters, it may).
constexpr bool SeriesFirst(ParamShape shape) {
  return shape == ParamShape::SeriesAndNumber || shape == ParamShape::SeriesAndTwoNumbers ||
         shape == ParamShape::None;
}

}  // namespace velt
