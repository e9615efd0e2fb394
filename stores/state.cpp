#include "stores/state.h"

namespace velt::state {

static_assert(std::atomic<float>::is_always_lock_free, "store slots are lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "the last code is lock-free");

// Static storage, value-initialised: every slot is 0.0 and the code 0 at load.
std::atomic<float> price_stores[kPriceStoreCount][kSlotCount];
std::atomic<float> hold_bank[kSlotCount];
std::atomic<int32_t> last_code_slot;

}  // namespace velt::state
