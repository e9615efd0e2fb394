#include "stores/security_change.h"

#include "frame/integer.h"
#include "frame/security_code.h"
#include "frame/shape.h"
#include "stores/state.h"

namespace velt {

int32_t SecurityChangeFlag(const CalcRecord& r) {
  // The code is read before the shape is tested, on every call.
  const int32_t code = SecurityCode(r);
  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t mode = IntegerValueOf(r.param1);
  const int32_t count = BarCount(r);

  if (mode == 1) {
    // Remembering an equal code changes nothing, so one exchange both
    // compares and sets.
    const float flag = ExchangeLastCode(code) == code ? 0.0f : 1.0f;
    for (int32_t i = 0; i < count; ++i) r.result[i] = flag;
    return 0;
  }
  if (mode == 2) {
    const float remembered = static_cast<float>(LastCode());
    for (int32_t i = 1; i < count; ++i) r.result[i] = remembered;
    return 1;
  }
  return -1;
}

}  // namespace velt
