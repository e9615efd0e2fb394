#include "handoff/last_exported_code.h"

#include <atomic>

namespace velt {

namespace {
static_assert(std::atomic<float>::is_always_lock_free);
std::atomic<float> last_exported_code{1.0f};
}  // namespace

bool TakeNewCode(float code) {
  // Codes are whole numbers (never NaN or -0), so an equal code is the same
  // value and exchanging it in changes nothing.
  return !(last_exported_code.exchange(code, std::memory_order_relaxed) == code);
}

}  // namespace velt
