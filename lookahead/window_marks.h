// A sliding window held as marks over sorted places, for the zone counts:
// a price of the window marks its place among the sorted prices, and the
// window's prices in a zone are the marks between the zone's two places.
// Two kinds, each sized for up to kPlaces places:
//  - BitMarks: one bit per place with a byte count per word of 64 places,
//    for windows whose every bar is sorted (zone_counts_fast_sorted.cpp);
//  - ByteMarks: one byte per place with counts per block of 64 places and
//    per group of 16 blocks, for long windows (zone_counts_fast_long.cpp).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/compiler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {

#if defined(__SSE2__)
// The sum of bytes p[0 ... k-1] of 16 bytes (each at most 64), k from 0 to 16.
inline uint32_t SumOfFirst16(const uint8_t* p, uint32_t k) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i keep = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(k)));
  const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) +
                               _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
// The sum of bytes p[0 ... k-1] of 64 bytes that are 0 or 1, k from 0 to 63.
inline uint32_t SumOfFirst64(const uint8_t* p, uint32_t k) {
  const __m128i limit = _mm_set1_epi8(static_cast<char>(k));
  __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i step = _mm_set1_epi8(16);
  __m128i total = _mm_setzero_si128();
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    total = _mm_add_epi8(total, _mm_and_si128(v, _mm_cmplt_epi8(index, limit)));
    index = _mm_add_epi8(index, step);
  }
  const __m128i sums = _mm_sad_epu8(total, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) +
                               _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#else
inline uint32_t SumOfFirst16(const uint8_t* p, uint32_t k) {
  uint32_t sum = 0;
  for (uint32_t j = 0; j < k; ++j) sum += p[j];
  return sum;
}
inline uint32_t SumOfFirst64(const uint8_t* p, uint32_t k) { return SumOfFirst16(p, k); }
#endif

// The sum of counts[from ... to-1] (each at most 64), from <= to.
inline uint32_t CountsBetween(const uint8_t* counts, uint32_t from, uint32_t to) {
  uint32_t sum = 0;
  for (; to - from >= 16; from += 16) sum += SumOfFirst16(counts + from, 16);
  return sum + SumOfFirst16(counts + from, to - from);
}

// The set bits of a word: with the processor's instruction where the
// function is built for it, else by adding neighbouring bit fields.
template <bool kInstruction>
VELT_FORCE_INLINE uint32_t BitsOf(uint64_t w) {
  if constexpr (kInstruction) {
    return static_cast<uint32_t>(__builtin_popcountll(w));
  } else {
    const uint32_t lo = static_cast<uint32_t>(w), hi = static_cast<uint32_t>(w >> 32);
    auto fields = [](uint32_t x) {
      x = x - ((x >> 1) & 0x55555555u);
      return (x & 0x33333333u) + ((x >> 2) & 0x33333333u);  // eight 4-bit counts
    };
    uint32_t x = fields(lo) + fields(hi);  // each at most 8
    x = (x & 0x0f0f0f0fu) + ((x >> 4) & 0x0f0f0f0fu);
    return (x * 0x01010101u) >> 24;
  }
}

// Zones over at most this many words count their bits word by word: a load
// of the same word that a slide has just changed is served from the store in
// flight, where one of 16 counts that a slide has just changed must wait for
// it. With the processor's instruction, all of them are counted, those past
// the zone's last word masked off, so that no branch depends on the zone's
// width.
inline constexpr uint32_t kFewWords = 8;

// One bit per place, with a byte count per word of 64 places: marking a
// place is two stores, and the marks from one place to another are the word
// counts between their words, less the marks before the first place in its
// word, plus those before the second in its.
template <uint32_t kPlaces>
struct BitMarks {
  // A word more than the places, for the marks before the end, and
  // kFewWords more, read past the last zone; 16 counts more, for whole
  // 16-byte loads.
  static constexpr uint32_t kWords = kPlaces / 64 + 1 + kFewWords;
  uint64_t words[kWords];
  uint8_t counts[kWords + 16];

  // No marks, for a piece of `places` places.
  void Clear(uint32_t places) {
    const uint32_t used = places / 64 + 1 + kFewWords;
    std::memset(words, 0, used * sizeof words[0]);
    std::memset(counts, 0, used + 16);
  }
  void Mark(uint32_t place) {
    words[place / 64] |= uint64_t{1} << (place % 64);
    ++counts[place / 64];
  }
  void Unmark(uint32_t place) {
    words[place / 64] &= ~(uint64_t{1} << (place % 64));
    --counts[place / 64];
  }

  // The marks at places from `from` up to `to` - 1 (from <= to).
  template <bool kInstruction>
  VELT_FORCE_INLINE uint32_t Between(uint32_t from, uint32_t to) const {
    const uint32_t wf = from / 64, wt = to / 64;
    const uint64_t beforeFrom = (uint64_t{1} << (from % 64)) - 1;
    const uint64_t beforeTo = (uint64_t{1} << (to % 64)) - 1;
    uint32_t sum =
        BitsOf<kInstruction>(words[wt] & beforeTo) - BitsOf<kInstruction>(words[wf] & beforeFrom);
    const uint32_t between = wt - wf;
    if (between > kFewWords) return sum + CountsBetween(counts, wf, wt);
    if constexpr (kInstruction) {
#pragma GCC unroll 8
      for (uint32_t j = 0; j < kFewWords; ++j) {
        const uint64_t inZone = uint64_t{0} - static_cast<uint64_t>(j < between);
        sum += BitsOf<kInstruction>(words[wf + j] & inZone);
      }
    } else {
      for (uint32_t w = wf; w < wt; ++w) sum += BitsOf<kInstruction>(words[w]);
    }
    return sum;
  }
};

// One byte per place (1 where a window price lies), with a byte count per
// block of 64 places and a count per group of 16 blocks: marking a place is
// three stores, and the marks before a place are the group counts before
// its group, plus the block counts before its block within the group, plus
// the marks before it within the block (the last two as masked byte sums).
inline constexpr uint32_t kBlockPlaces = 64;
inline constexpr uint32_t kGroupBlocks = 16;
inline constexpr uint32_t kGroupPlaces = kBlockPlaces * kGroupBlocks;

template <uint32_t kPlaces>
struct ByteMarks {
  // One block more than the places, for a count up to the end.
  static constexpr uint32_t kPlaceBytes = (kPlaces + 64) / 64 * 64;
  uint8_t places[kPlaceBytes];
  uint8_t blocks[(kPlaceBytes / 64 + 15) / 16 * 16];
  uint32_t groups[kPlaceBytes / kGroupPlaces + 1];

  // No marks, for a piece of `count` places.
  void Clear(uint32_t count) {
    const uint32_t placeBytes = (count + 64) / 64 * 64;
    std::memset(places, 0, placeBytes);
    std::memset(blocks, 0, (placeBytes / 64 + 15) / 16 * 16);
    std::memset(groups, 0, (placeBytes / kGroupPlaces + 1) * sizeof groups[0]);
  }
  void Mark(uint32_t place) {
    places[place] = 1;
    ++blocks[place / kBlockPlaces];
    ++groups[place / kGroupPlaces];
  }
  void Unmark(uint32_t place) {
    places[place] = 0;
    --blocks[place / kBlockPlaces];
    --groups[place / kGroupPlaces];
  }

  // The marks at places from `from` up to `to` - 1 (from <= to): the group
  // counts between their groups only (a zone seldom spans one).
  uint32_t Between(uint32_t from, uint32_t to) const {
    uint32_t sum = 0;
    for (uint32_t g = from / kGroupPlaces; g < to / kGroupPlaces; ++g) sum += groups[g];
    return sum + BeforeInGroup(to) - BeforeInGroup(from);
  }

 private:
  // The marks before a place within its own group.
  uint32_t BeforeInGroup(uint32_t place) const {
    const uint32_t group = place / kGroupPlaces;
    const uint32_t block = place / kBlockPlaces;
    return SumOfFirst16(blocks + group * kGroupBlocks, block % kGroupBlocks) +
           SumOfFirst64(places + block * kBlockPlaces, place % kBlockPlaces);
  }
};

}  // namespace velt
