#include "stores/state.h"

#include <atomic>

namespace velt {

namespace {

static_assert(std::atomic<float>::is_always_lock_free, "store slots are lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "the last code is lock-free");

constexpr int kStoreCount = 5;
constexpr auto kRelaxed = std::memory_order_relaxed;

// Static storage, value-initialised: every slot is 0.0 and the code 0 at load.
std::atomic<float> price_stores[kStoreCount][kSlotCount];
std::atomic<float> hold_bank[kSlotCount];
std::atomic<int32_t> last_code_slot;

}  // namespace

float StoreSlot(PriceStore store, int32_t slot) {
  return price_stores[static_cast<int>(store)][slot].load(kRelaxed);
}

void SetStoreSlot(PriceStore store, int32_t slot, float value) {
  price_stores[static_cast<int>(store)][slot].store(value, kRelaxed);
}

float HoldSlot(int32_t slot) { return hold_bank[slot].load(kRelaxed); }

void SetHoldSlot(int32_t slot, float value) { hold_bank[slot].store(value, kRelaxed); }

int32_t LastCode() { return last_code_slot.load(kRelaxed); }

int32_t ExchangeLastCode(int32_t code) { return last_code_slot.exchange(code, kRelaxed); }

}  // namespace velt
