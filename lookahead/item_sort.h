// Sorts of items, each a key in the high half of a 64-bit word and a tag in
// the low half (which the zone counts use to find where an item went): by
// key, the order of equal keys kept, so that an item's place depends on the
// keys and the items' first order alone.
#pragma once

#include <cstdint>

namespace velt {

// An item to sort: a key in the high half, its tag in the low half.
inline uint64_t Item(uint32_t key, uint32_t tag) {
  return (static_cast<uint64_t>(key) << 32) | tag;
}

inline constexpr int kItemDigitBits = 12;
inline constexpr uint32_t kItemBuckets = 1u << kItemDigitBits;
inline constexpr int kItemMostPasses = 3;  // 12 + 12 + 8 bits

// The counts of the digits' sort and of the top bits' (every count and
// offset is below 65,536: at most 65,535 items).
struct DigitCounts {
  uint16_t digits[kItemMostPasses][kItemBuckets];
  uint16_t top[kItemBuckets];
};

// Sorts items[0 ... count-1], whose keys lie from lowestKey to highestKey:
// a least-significant-digit radix sort of each key less the lowest one, in
// digits of 12 bits, as many as the range of the keys needs (two for prices
// that lie within a few powers of two). The counts of every digit are taken
// in one reading of the items, then each pass moves them once. Returns
// where the sorted items are: `items` or `spare`.
uint64_t* SortByDigits(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                       uint32_t highestKey, DigitCounts& counts);

// The same order in fewer moves where equal keys are many (prices on a
// tick): the items moved once by the top 12 bits of their key less the
// lowest one, which leaves every key that shares those bits with others of
// its own in one stretch (checked four keys at a time), then set in order
// by insertion, which moves only the items left out of order. Where that
// takes more than two moves per item, the digits' sort is made instead
// (from `items`, still as they were), and *likely is cleared: the next
// pieces of the series are likely to be alike, and go to the digits'
// sort at once while it stays clear. Returns `items` or `spare`.
uint64_t* SortByTopBits(uint64_t* items, uint64_t* spare, int32_t count, uint32_t lowestKey,
                        uint32_t highestKey, bool* likely, DigitCounts& counts);

}  // namespace velt
