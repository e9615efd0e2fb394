#include "frame/lookback.h"

#include "frame/integer.h"

namespace velt {

namespace {
// Minus one in 32-bit arithmetic: the lowest value wraps to the highest.
int32_t MinusOne(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) - 1u); }
}  // namespace

int32_t LookbackFromParam1(const CalcRecord& r) {
  if (r.param1 == nullptr || r.param1Start >= 0) return 0;
  return MinusOne(IntegerValueOf(r.param1));
}

int32_t LookbackFromParam2(const CalcRecord& r) {
  if (r.param2 == nullptr) return 0;
  return MinusOne(IntegerValueOf(r.param2));
}

}  // namespace velt
