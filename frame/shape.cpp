/*
 * Tells a constant param1 from a series by the sign of param1Start, then matches which later
 * parameters are present.
 */
#include "frame/shape.h"

namespace velt {

bool HasShape(const CalcRecord& r, ParamShape shape) {
  const bool constant = r.param1 != nullptr && r.param1Start < 0;
  const bool series = r.param1 != nullptr && r.param1Start >= 0;
  switch (shape) {
    case ParamShape::Constant:
      return constant && r.param2 == nullptr;
    // Only param3 must be null here; param4 is not looked at.
    case ParamShape::ConstantAndNumber:
      return constant && r.param2 != nullptr && r.param3 == nullptr;
    case ParamShape::SeriesAndNumber:
      return series && r.param2 != nullptr && r.param3 == nullptr;
    case ParamShape::SeriesAndTwoNumbers:
      return series && r.param2 != nullptr && r.param3 != nullptr && r.param4 == nullptr;
    case ParamShape::None:
      return true;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

}  // namespace velt
