// The module-wide state of the cross-call stores: the five price stores, the
// hold bank and the last security code seen. All of it is zero when the
// library is loaded, shared by every call, formula and security, and never
// reset. Every word is a lock-free atomic accessed with relaxed order, so
// calls from several host threads share it without locks and without races.
// Only the store, hold-register and security-change functions use it, and
// only through the accessors below.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/compiler.h"

namespace velt {

// Each price store and the hold bank hold slots 0 ... kSlotCount - 1.
inline constexpr int32_t kSlotCount = 50;

enum class PriceStore : uint8_t { Open, High, Low, Close, Volume };
inline constexpr int kPriceStoreCount = 5;

// True when `slot` names one of the kSlotCount slots.
inline bool IsSlot(int64_t slot) { return slot >= 0 && slot < kSlotCount; }

namespace state {
// Defined in state.cpp. The accessors are inline so that a slot's value is
// copied as it is: on 32-bit x86 a float returned from another unit passes
// through the x87 stack, which would quiet a signalling NaN.
extern std::atomic<float> price_stores[kPriceStoreCount][kSlotCount];
extern std::atomic<float> hold_bank[kSlotCount];
extern std::atomic<int32_t> last_code_slot;
inline constexpr auto kOrder = std::memory_order_relaxed;
}  // namespace state

// Slot `slot` (IsSlot) of a price store.
VELT_FORCE_INLINE float StoreSlot(PriceStore store, int32_t slot) {
  return state::price_stores[static_cast<int>(store)][slot].load(state::kOrder);
}
inline void SetStoreSlot(PriceStore store, int32_t slot, float value) {
  state::price_stores[static_cast<int>(store)][slot].store(value, state::kOrder);
}

// Slot `slot` (IsSlot) of the hold bank.
VELT_FORCE_INLINE float HoldSlot(int32_t slot) {
  return state::hold_bank[slot].load(state::kOrder);
}
inline void SetHoldSlot(int32_t slot, float value) {
  state::hold_bank[slot].store(value, state::kOrder);
}

// The code remembered by the last change seen.
inline int32_t LastCode() { return state::last_code_slot.load(state::kOrder); }
// Remembers `code` and returns the code remembered before, in one atomic
// exchange: of several calls that race on one new code, exactly one sees
// the old code.
inline int32_t ExchangeLastCode(int32_t code) {
  return state::last_code_slot.exchange(code, state::kOrder);
}

}  // namespace velt
