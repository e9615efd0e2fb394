// The module-wide state of the cross-call stores: the five price stores, the
// hold bank and the last security code seen. All of it is zero when the
// library is loaded, shared by every call, formula and security, and never
// reset. Every word is a lock-free atomic accessed with relaxed order, so
// calls from several host threads share it without locks and without races.
// Only the store, hold-register and security-change functions use it.
#pragma once

#include <cstdint>

namespace velt {

// Each price store and the hold bank hold slots 0 ... kSlotCount - 1.
inline constexpr int32_t kSlotCount = 50;

enum class PriceStore : uint8_t { Open, High, Low, Close, Volume };

// True when `slot` names one of the kSlotCount slots.
inline bool IsSlot(int64_t slot) { return slot >= 0 && slot < kSlotCount; }

// Slot `slot` (IsSlot) of a price store.
float StoreSlot(PriceStore store, int32_t slot);
void SetStoreSlot(PriceStore store, int32_t slot, float value);

// Slot `slot` (IsSlot) of the hold bank.
float HoldSlot(int32_t slot);
void SetHoldSlot(int32_t slot, float value);

// The code remembered by the last change seen.
int32_t LastCode();
// Remembers `code` and returns the code remembered before, in one atomic
// exchange: of several calls that race on one new code, exactly one sees
// the old code.
int32_t ExchangeLastCode(int32_t code);

}  // namespace velt
