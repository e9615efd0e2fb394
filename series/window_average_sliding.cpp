// The sliding sum: the window averages without summing every window afresh,
// bit for bit the literal algorithm's (window_average.cpp), where no
// addition of the literal loop rounds.
//
// Invariant: every value read so far is k * 2^E with an integer k (E only
// falls), and max(n, 2) * M < 2^(E + p) for M the largest magnitude read
// and p the significand width of the sum; each window sum is then held as
// its exact number of units S / 2^E, a 64-bit integer.
//
// Worked example, n = 3, values 1.25, 2.5, 0.75, 3.0, 1.5: all multiples of
// 2^-2, so E = -2 and the units are 5, 10, 3, 12, 6. The first window
// (bars 0 to 2) sums to 18 units, 18 / (3 * 4) = 1.5. With two lanes, the
// next two windows take the differences k(i) - k(i - 3) = 12 - 5 = 7 and
// 6 - 10 = -4, their running totals 7 and 3, added to the last sum 18: 25
// and 21 units, 25 / 12 and 21 / 12 (the literal sums 6.25 and 5.25 over
// 3); the last sum carried on is 18 + 3 = 21.
//
// Why it is exact. A partial sum of at most n values is a multiple of 2^E
// of magnitude at most n * M; below 2^(E + p) it is representable with p
// significand bits (E >= -149, far above the smallest subnormal), so no
// addition of the literal loop rounds and each window's sum is its exact
// value S.
//
// The exact sums are formed in integers: each value as its k, a 64-bit
// integer (|k| <= M / 2^E < 2^52; k is taken from x / 2^E + 1.5 * 2^52,
// whose bits are those of 1.5 * 2^52 plus k where |k| <= 2^51, so that is
// also asked of M). Integer addition is exact and associative (taken modulo
// 2^64, where every window sum, |S / 2^E| < 2^53, is its true value), so the
// window sums may be formed in any order: a block of windows is one pass
// over its newest values, each beside the value n bars back, that takes the
// differences d(i) = k(i) - k(i - n) of W consecutive windows (W the lanes),
// their running totals within the W lanes (shifted adds), and adds those to
// the last window sum before them, carried in every lane: so the only chain
// of additions that waits on the one before is one addition per W windows.
// S / 2^E < 2^53 converts to a double exactly (where every sum has at most
// 2^51 units, as its bits added to those of 1.5 * 2^52, minus 1.5 * 2^52),
// and S / 2^E divided by n * 2^-E (exact: a power of two times n) is the
// correctly rounded value of the same quotient S / n that the literal loop
// divides, hence the same double and the same float. The windows' values
// are read from the column once where the window is short enough to keep
// its last n values at hand (KeptUnits).
//
// Exactness is established by the same pass, without a branch per value:
// over the block, the largest magnitude (a float maximum of the magnitudes,
// which orders them as their bits do) and whether every value is an integer
// in units of the 2^E found so far (x / 2^E + 1.5 * 2^52 - 1.5 * 2^52 ==
// x / 2^E: false for a NaN or a value with a lower set bit; an infinity
// shows as the largest magnitude). The pass writes its windows before they
// are known to be exact; a block that fails is looked at value by value:
// for its NaNs and infinities (which end the sliding sum at that block, for
// the caller to write its windows by the ordered sums), or for its lowest
// set bit, which lowers E for the rest of the call, and the block is taken
// again. The sums carried over are then moved into the finer units (a
// shift: S / 2^E' = (S / 2^E) * 2^(E - E'), still below 2^53 when the
// condition holds with E' and the new largest magnitude). E only falls, at
// most 276 times in a call.
//
// Zero: the literal sum starts at +0, and in round-to-nearest +0 + -0 = +0
// and x + -x = +0, so a literal sum is never -0. An integer sum of 0
// converts to +0 too, and the same double sum divided by the same n gives
// the same float.

#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "platform/compiler.h"
#include "platform/cpu_features.h"
#include "series/window_average.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

// (GCC 12 takes the undefined vectors that its AVX-512 intrinsics start
// from as values read before they are written.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace velt {

namespace {

// 2^k as a double, for -1022 <= k <= 1023.
double PowerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52
constexpr uint64_t kMagicBits = 0x4338000000000000u;
constexpr uint32_t kInfinityBits = 0x7f800000u;

// The exponent of the lowest set bit of a finite nonzero float's magnitude.
int LowestBitExponent(uint32_t magnitude) {
  const uint32_t exponent = magnitude >> 23;
  const uint32_t fraction = magnitude & 0x7fffffu;
  if (exponent == 0) return -149 + std::countr_zero(fraction);
  return static_cast<int>(exponent) - 150 + std::countr_zero(fraction | 0x800000u);
}

// Whether n terms of magnitude at most `largest`, all multiples of
// 2^exponent, have every partial sum exact with p bits (and exact
// differences: n is taken as at least 2), and each term is at most 2^51
// units.
bool UnitsHold(uint32_t largest, int exponent, int32_t n, SumPrecision p) {
  if (largest == 0) return true;
  // largest / 2^exponent is exact in double (at most 2^277); the rounded
  // product with the count can only err upwards near the bound, which declines.
  const double units = static_cast<double>(std::bit_cast<float>(largest)) * PowerOfTwo(-exponent);
  const double terms = n < 2 ? 2.0 : static_cast<double>(n);
  return terms * units < PowerOfTwo(p == SumPrecision::Double ? 53 : 24) && units <= PowerOfTwo(51);
}

// What the values read so far allow: all multiples of 2^exponent (127 while
// none is nonzero), none larger in magnitude than `largest` (float bits).
struct Units {
  int exponent = 127;
  uint32_t largest = 0;
};

// Whether every window sum has at most 2^51 units.
bool NarrowSums(const Units& u, int32_t n) {
  return static_cast<double>(std::bit_cast<float>(u.largest)) * PowerOfTwo(-u.exponent) *
             static_cast<double>(n) <=
         PowerOfTwo(51);
}

// The finite values' lowest set bit and the first and last NaN or infinity
// of v[0..len); and the lowest set bit and the largest magnitude (float
// bits) of the values before the first NaN or infinity.
struct BlockScan {
  int lowest = 127;
  int last_nonfinite = -1;
  int first_nonfinite = -1;
  int lowest_before = 127;
  uint32_t largest_before = 0;
};

BlockScan ScanValues(const float* v, int len) {
  BlockScan s;
  for (int t = 0; t < len; ++t) {
    const uint32_t m = std::bit_cast<uint32_t>(v[t]) & 0x7fffffffu;
    if (m >= kInfinityBits) {
      if (s.first_nonfinite < 0) s.first_nonfinite = t;
      s.last_nonfinite = t;
    } else if (m != 0) {
      const int e = LowestBitExponent(m);
      s.lowest = e < s.lowest ? e : s.lowest;
      if (s.first_nonfinite < 0) {
        s.lowest_before = e < s.lowest_before ? e : s.lowest_before;
        s.largest_before = m > s.largest_before ? m : s.largest_before;
      }
    }
  }
  return s;
}

// Why the sliding sum stopped: a NaN or an infinity at block_start +
// last_nonfinite (the last of its block), or (last_nonfinite -1) sums too
// wide.
struct Refusal {
  bool refused = false;
  int last_nonfinite = -1;
  int64_t block_start = 0;
};

// The stop for the caller: every window before `at` written; after a NaN or
// an infinity, the windows from the first that no longer holds it are the
// sliding sum's again.
SlidingStop StopAt(const Refusal& r, int64_t at, WindowRange w) {
  const int64_t resume = r.last_nonfinite < 0 ? -1 : r.block_start + r.last_nonfinite + w.n;
  return {static_cast<int32_t>(at), static_cast<int32_t>(resume > w.count ? w.count : resume)};
}

// x * 2^fell modulo 2^64; 0 where fell >= 64 (then every carried sum is 0:
// a nonzero one would have at least 2^fell units, over the bound).
uint64_t Finer(uint64_t x, int fell) { return fell >= 64 ? 0 : x << fell; }

// Values from..from+len-1 of the column into dst.
VELT_FORCE_INLINE void Gather(FloatColumn c, int64_t from, int len, float* dst) {
  const unsigned char* p = c.base + from * c.stride;
  if (c.stride == static_cast<ptrdiff_t>(sizeof(float))) {
    std::memcpy(dst, p, static_cast<size_t>(len) * sizeof(float));
    return;
  }
  for (int t = 0; t < len; ++t, p += c.stride) std::memcpy(dst + t, p, sizeof(float));
}

void ZeroTo(float* v, int len, int upto) {
  for (int t = len; t < upto; ++t) v[t] = 0.0f;
}

// What a block of windows saw: its values' largest magnitude (float bits)
// and whether every value was an integer in the units it was summed in.
struct BlockSeen {
  uint32_t largest;
  bool whole;
};

// Whether a block summed in the units `u` was exact (a block summed as
// narrow must leave the sums narrow); the units take its largest magnitude
// either way.
VELT_FORCE_INLINE bool BlockHolds(BlockSeen seen, bool narrow, int32_t n, SumPrecision p,
                                  Units* u) {
  const uint32_t largest = seen.largest > u->largest ? seen.largest : u->largest;
  const bool holds = seen.whole && largest < kInfinityBits &&
                     UnitsHold(largest, u->exponent, n, p) &&
                     (!narrow || NarrowSums(Units{u->exponent, largest}, n));
  u->largest = largest;
  return holds;
}

// A block that did not hold, looked at value by value: `again` with the
// units `fell` bits finer, or a stop with every window before `written`
// written.
struct BlockLook {
  bool again;
  int64_t written;
  int fell;
};

BlockLook BlockLookedAt(FloatColumn values, int64_t start, int len, int32_t n, SumPrecision p,
                        uint32_t held, bool narrow, float* chunk, Units* u, Refusal* refusal) {
  Gather(values, start, len, chunk);
  const BlockScan s = ScanValues(chunk, len);
  refusal->block_start = start;
  if (s.last_nonfinite >= 0) {
    refusal->refused = true;
    refusal->last_nonfinite = s.last_nonfinite;
    // The windows before the first NaN or infinity were written right
    // where the values before it were whole in the units and within the
    // bound (leaving the sums narrow if they were taken so).
    const uint32_t most = s.largest_before > held ? s.largest_before : held;
    const bool right = s.lowest_before >= u->exponent && UnitsHold(most, u->exponent, n, p) &&
                       (!narrow || NarrowSums(Units{u->exponent, most}, n));
    return {false, right ? start + s.first_nonfinite : start, 0};
  }
  int fell = 0;
  if (s.lowest < u->exponent) {
    fell = u->exponent - s.lowest;
    u->exponent = s.lowest;
  }
  if (!UnitsHold(u->largest, u->exponent, n, p)) {
    refusal->refused = true;
    return {false, start, 0};
  }
  return {true, start, fell};
}

// The units of the newest values, stored W at a time at whole multiples of
// W from the start of `room`, each store in one cache line: the n values
// before a block start at Before(n), the block's own follow them.
template <int W>
struct KeptUnits {
  alignas(64) uint64_t room[W + kSlidingKept + W + kSlidingBlock + W];
  uint64_t* Before(int32_t n) { return room + W + (n + W - 1) / W * W - n; }
};

// --- The lane types -----------------------------------------------------------

// Two windows a step with SSE2, the baseline of both builds: the floats in
// the low half of a vector of four.
struct Sse2Units {
  static constexpr int kWidth = 2;
  using F = __m128;
  using D = __m128d;
  using U = __m128i;
  using Most = __m128;
  using Mask = __m128d;
  struct Pairing {};

  template <bool kContiguous>
  static VELT_FORCE_INLINE F LoadFloats(const unsigned char* p, ptrdiff_t stride, int valid) {
    if (kContiguous && valid == 2) {
      double both;  // (two floats, at a float's alignment)
      std::memcpy(&both, p, sizeof both);
      return _mm_castpd_ps(_mm_set_sd(both));
    }
    const __m128 first = _mm_load_ss(reinterpret_cast<const float*>(p));
    if (valid < 2) return first;
    return _mm_unpacklo_ps(first, _mm_load_ss(reinterpret_cast<const float*>(p + stride)));
  }
  static VELT_FORCE_INLINE Most NoMost() { return _mm_setzero_ps(); }
  static VELT_FORCE_INLINE Most MaxMagnitude(Most most, F f) {
    return _mm_max_ps(_mm_and_ps(f, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), most);
  }
  static VELT_FORCE_INLINE uint32_t Largest(Most most) {
    uint32_t m[4];
    std::memcpy(m, &most, sizeof m);
    uint32_t l = 0;
    for (uint32_t x : m) l = x > l ? x : l;
    return l;
  }
  static VELT_FORCE_INLINE Mask NoMask() { return _mm_setzero_pd(); }
  static VELT_FORCE_INLINE Mask OrNotEqual(Mask m, D a, D b) {
    return _mm_or_pd(m, _mm_cmpneq_pd(a, b));
  }
  static VELT_FORCE_INLINE bool Any(Mask m) { return _mm_movemask_pd(m) != 0; }
  static VELT_FORCE_INLINE D Widen(F f) { return _mm_cvtps_pd(f); }
  static VELT_FORCE_INLINE D Splat(double x) { return _mm_set1_pd(x); }
  static VELT_FORCE_INLINE D Add(D a, D b) { return _mm_add_pd(a, b); }
  static VELT_FORCE_INLINE D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static VELT_FORCE_INLINE D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static VELT_FORCE_INLINE D Div(D a, D b) { return _mm_div_pd(a, b); }
  static VELT_FORCE_INLINE U Bits(D d) { return _mm_castpd_si128(d); }
  static VELT_FORCE_INLINE D AsDoubles(U u) { return _mm_castsi128_pd(u); }
  static VELT_FORCE_INLINE U SplatUnits(uint64_t x) {
    return _mm_set1_epi64x(static_cast<long long>(x));
  }
  static VELT_FORCE_INLINE U Add(U a, U b) { return _mm_add_epi64(a, b); }
  static VELT_FORCE_INLINE U Sub(U a, U b) { return _mm_sub_epi64(a, b); }
  static VELT_FORCE_INLINE U Finer(U u, int fell) {
    return _mm_sll_epi64(u, _mm_cvtsi32_si128(fell));  // (0 from 64 on)
  }
  static VELT_FORCE_INLINE uint64_t SumOfLanes(U u) {
    uint64_t l[2];
    std::memcpy(l, &u, sizeof l);
    return l[0] + l[1];
  }
  static VELT_FORCE_INLINE Pairing PairingFor(int32_t) { return {}; }
  static VELT_FORCE_INLINE U KeptBack(const uint64_t* kept, int32_t, Pairing) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept));
  }
  static VELT_FORCE_INLINE void StoreUnits(uint64_t* p, U u) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), u);
  }
  // Lane i: lanes 0 ... i added.
  static VELT_FORCE_INLINE U RunningTotals(U d) { return _mm_add_epi64(d, _mm_slli_si128(d, 8)); }
  static VELT_FORCE_INLINE U LastEverywhere(U d) { return _mm_unpackhi_epi64(d, d); }
  // The double of integers below 2^53 in magnitude, exactly: the high and
  // the low 32 bits each exact in a double of its own, one rounding-free
  // addition.
  static VELT_FORCE_INLINE D ExactDoubles(U v) {
    const U low = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xffffffffll)),
                               _mm_set1_epi64x(0x4330000000000000ll));  // 2^52 + low
    const U high = _mm_xor_si128(_mm_srli_epi64(v, 32),
                                 _mm_set1_epi64x(0x4530000080000000ll));       // 2^84 + 2^63 + high
    const D bias = _mm_set1_pd(std::bit_cast<double>(0x4530000080100000ull));  // ... + 2^52
    return _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high), bias), _mm_castsi128_pd(low));
  }
  static VELT_FORCE_INLINE void StoreQuotients(float* o, D q, int valid) {
    const __m128 f = _mm_cvtpd_ps(q);
    if (valid == 2) {
      _mm_storel_pi(reinterpret_cast<__m64*>(o), f);
    } else {
      _mm_store_ss(o, f);
    }
  }
};

#if VELT_AVX2_KERNELS

// The `valid` floats at p (stride bytes apart) into v[0..W), the rest 0: the
// values of a strided column, or the last, short step of a block.
template <int W>
VELT_FORCE_INLINE void FloatsAt(const unsigned char* p, ptrdiff_t stride, int valid, float* v) {
  for (int l = 0; l < W; ++l) v[l] = 0.0f;
  for (int l = 0; l < valid; ++l) std::memcpy(v + l, p + l * stride, sizeof(float));
}

// Four windows a step with AVX2.
struct Avx2Units {
  static constexpr int kWidth = 4;
  using F = __m128;
  using D = __m256d;
  using U = __m256i;
  using Most = __m128;
  using Mask = __m256d;
  struct Pairing {};

  template <bool kContiguous>
  static VELT_AVX2_INLINE F LoadFloats(const unsigned char* p, ptrdiff_t stride, int valid) {
    if (kContiguous && valid == 4) return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    float v[4];
    FloatsAt<4>(p, stride, valid, v);
    return _mm_loadu_ps(v);
  }
  static VELT_AVX2_INLINE Most NoMost() { return _mm_setzero_ps(); }
  static VELT_AVX2_INLINE Most MaxMagnitude(Most most, F f) {
    return _mm_max_ps(_mm_and_ps(f, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), most);
  }
  static VELT_AVX2_INLINE uint32_t Largest(Most most) {
    uint32_t m[4];
    std::memcpy(m, &most, sizeof m);
    uint32_t l = 0;
    for (uint32_t x : m) l = x > l ? x : l;
    return l;
  }
  static VELT_AVX2_INLINE Mask NoMask() { return _mm256_setzero_pd(); }
  static VELT_AVX2_INLINE Mask OrNotEqual(Mask m, D a, D b) {
    return _mm256_or_pd(m, _mm256_cmp_pd(a, b, _CMP_NEQ_UQ));
  }
  static VELT_AVX2_INLINE bool Any(Mask m) { return _mm256_movemask_pd(m) != 0; }
  static VELT_AVX2_INLINE D Widen(F f) { return _mm256_cvtps_pd(f); }
  static VELT_AVX2_INLINE D Splat(double x) { return _mm256_set1_pd(x); }
  static VELT_AVX2_INLINE D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static VELT_AVX2_INLINE D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static VELT_AVX2_INLINE D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static VELT_AVX2_INLINE D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static VELT_AVX2_INLINE U Bits(D d) { return _mm256_castpd_si256(d); }
  static VELT_AVX2_INLINE D AsDoubles(U u) { return _mm256_castsi256_pd(u); }
  static VELT_AVX2_INLINE U SplatUnits(uint64_t x) {
    return _mm256_set1_epi64x(static_cast<long long>(x));
  }
  static VELT_AVX2_INLINE U Add(U a, U b) { return _mm256_add_epi64(a, b); }
  static VELT_AVX2_INLINE U Sub(U a, U b) { return _mm256_sub_epi64(a, b); }
  static VELT_AVX2_INLINE U Finer(U u, int fell) {
    return _mm256_sll_epi64(u, _mm_cvtsi32_si128(fell));
  }
  static VELT_AVX2_INLINE uint64_t SumOfLanes(U u) {
    uint64_t l[4];
    std::memcpy(l, &u, sizeof l);
    return l[0] + l[1] + l[2] + l[3];
  }
  static VELT_AVX2_INLINE Pairing PairingFor(int32_t) { return {}; }
  static VELT_AVX2_INLINE U KeptBack(const uint64_t* kept, int32_t, Pairing) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept));
  }
  static VELT_AVX2_INLINE void StoreUnits(uint64_t* p, U u) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), u);
  }
  // Lanes shifted up by one (alignr within each half, the lower half's
  // upper lane brought up), then by two.
  static VELT_AVX2_INLINE U RunningTotals(U d) {
    d = _mm256_add_epi64(d, _mm256_alignr_epi8(d, _mm256_permute2x128_si256(d, d, 0x08), 8));
    return _mm256_add_epi64(d, _mm256_permute2x128_si256(d, d, 0x08));
  }
  static VELT_AVX2_INLINE U LastEverywhere(U d) { return _mm256_permute4x64_epi64(d, 0xff); }
  static VELT_AVX2_INLINE D ExactDoubles(U v) {
    const U low = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi64x(0xffffffffll)),
                                  _mm256_set1_epi64x(0x4330000000000000ll));
    const U high =
        _mm256_xor_si256(_mm256_srli_epi64(v, 32), _mm256_set1_epi64x(0x4530000080000000ll));
    const D bias = _mm256_set1_pd(std::bit_cast<double>(0x4530000080100000ull));
    return _mm256_add_pd(_mm256_sub_pd(_mm256_castsi256_pd(high), bias), _mm256_castsi256_pd(low));
  }
  static VELT_AVX2_INLINE void StoreQuotients(float* o, D q, int valid) {
    const __m128 f = _mm256_cvtpd_ps(q);
    if (valid == 4) {
      _mm_storeu_ps(o, f);
      return;
    }
    float v[4];
    _mm_storeu_ps(v, f);
    for (int l = 0; l < valid; ++l) o[l] = v[l];
  }
};

// Eight windows a step with AVX-512; the units n bars back read from the two
// whole stores of eight that hold them (a read across two recent stores
// waits for both).
struct Avx512Units {
  static constexpr int kWidth = 8;
  using F = __m256;
  using D = __m512d;
  using U = __m512i;
  using Most = __m256;
  using Mask = __mmask8;
  struct Pairing {
    __m512i lanes;  // lanes 8 - r ... 15 - r of the two stores, r = n % 8
    int32_t back;   // 8 - r: the first of the two stores, that many units before
  };

  template <bool kContiguous>
  static VELT_AVX512_INLINE F LoadFloats(const unsigned char* p, ptrdiff_t stride, int valid) {
    if (kContiguous && valid == 8) return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
    float v[8];
    FloatsAt<8>(p, stride, valid, v);
    return _mm256_loadu_ps(v);
  }
  static VELT_AVX512_INLINE Most NoMost() { return _mm256_setzero_ps(); }
  static VELT_AVX512_INLINE Most MaxMagnitude(Most most, F f) {
    return _mm256_max_ps(_mm256_and_ps(f, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))),
                         most);
  }
  static VELT_AVX512_INLINE uint32_t Largest(Most most) {
    uint32_t m[8];
    std::memcpy(m, &most, sizeof m);
    uint32_t l = 0;
    for (uint32_t x : m) l = x > l ? x : l;
    return l;
  }
  static VELT_AVX512_INLINE Mask NoMask() { return 0; }
  static VELT_AVX512_INLINE Mask OrNotEqual(Mask m, D a, D b) {
    return static_cast<Mask>(m | _mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ));
  }
  static VELT_AVX512_INLINE bool Any(Mask m) { return m != 0; }
  static VELT_AVX512_INLINE D Widen(F f) { return _mm512_cvtps_pd(f); }
  static VELT_AVX512_INLINE D Splat(double x) { return _mm512_set1_pd(x); }
  static VELT_AVX512_INLINE D Add(D a, D b) { return _mm512_add_pd(a, b); }
  static VELT_AVX512_INLINE D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static VELT_AVX512_INLINE D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static VELT_AVX512_INLINE D Div(D a, D b) { return _mm512_div_pd(a, b); }
  static VELT_AVX512_INLINE U Bits(D d) { return _mm512_castpd_si512(d); }
  static VELT_AVX512_INLINE D AsDoubles(U u) { return _mm512_castsi512_pd(u); }
  static VELT_AVX512_INLINE U SplatUnits(uint64_t x) {
    return _mm512_set1_epi64(static_cast<long long>(x));
  }
  static VELT_AVX512_INLINE U Add(U a, U b) { return _mm512_add_epi64(a, b); }
  static VELT_AVX512_INLINE U Sub(U a, U b) { return _mm512_sub_epi64(a, b); }
  static VELT_AVX512_INLINE U Finer(U u, int fell) {
    return _mm512_sll_epi64(u, _mm_cvtsi32_si128(fell));
  }
  static VELT_AVX512_INLINE uint64_t SumOfLanes(U u) {
    uint64_t l[8];
    std::memcpy(l, &u, sizeof l);
    uint64_t s = 0;
    for (uint64_t x : l) s += x;
    return s;
  }
  static VELT_AVX512_INLINE Pairing PairingFor(int32_t n) {
    const int32_t r = n % 8;
    return {_mm512_add_epi64(_mm512_set1_epi64(8 - r), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0)),
            8 - r};
  }
  static VELT_AVX512_INLINE U KeptBack(const uint64_t* kept, int32_t, Pairing pairing) {
    const uint64_t* whole = kept - pairing.back;
    return _mm512_permutex2var_epi64(_mm512_loadu_si512(whole), pairing.lanes,
                                     _mm512_loadu_si512(whole + 8));
  }
  static VELT_AVX512_INLINE void StoreUnits(uint64_t* p, U u) { _mm512_storeu_si512(p, u); }
  static VELT_AVX512_INLINE U RunningTotals(U d) {
    const U zero = _mm512_setzero_si512();
    d = _mm512_add_epi64(d, _mm512_alignr_epi64(d, zero, 7));
    d = _mm512_add_epi64(d, _mm512_alignr_epi64(d, zero, 6));
    return _mm512_add_epi64(d, _mm512_alignr_epi64(d, zero, 4));
  }
  static VELT_AVX512_INLINE U LastEverywhere(U d) {
    return _mm512_permutexvar_epi64(_mm512_set1_epi64(7), d);
  }
  static VELT_AVX512_INLINE D ExactDoubles(U v) {
    const U low = _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi64(0xffffffffll)),
                                  _mm512_set1_epi64(0x4330000000000000ll));
    const U high =
        _mm512_xor_si512(_mm512_srli_epi64(v, 32), _mm512_set1_epi64(0x4530000080000000ll));
    const D bias = _mm512_set1_pd(std::bit_cast<double>(0x4530000080100000ull));
    return _mm512_add_pd(_mm512_sub_pd(_mm512_castsi512_pd(high), bias), _mm512_castsi512_pd(low));
  }
  static VELT_AVX512_INLINE void StoreQuotients(float* o, D q, int valid) {
    const __m256 f = _mm512_cvtpd_ps(q);
    if (valid == 8) {
      _mm256_storeu_ps(o, f);
      return;
    }
    float v[8];
    _mm256_storeu_ps(v, f);
    for (int l = 0; l < valid; ++l) o[l] = v[l];
  }
};
#endif

// --- The kernels, one instance per instruction set -----------------------------

namespace sse2 {
using Lanes = Sse2Units;
#define VELT_LANES_TARGET
#include "series/sliding_sum_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace sse2

#if VELT_AVX2_KERNELS
namespace avx2 {
using Lanes = Avx2Units;
#define VELT_LANES_TARGET __attribute__((target("avx2")))
#include "series/sliding_sum_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace avx2

namespace avx512 {
using Lanes = Avx512Units;
#define VELT_LANES_TARGET __attribute__((target("avx512f")))
#include "series/sliding_sum_kernel.h"
#undef VELT_LANES_TARGET
}  // namespace avx512
#endif

}  // namespace

SlidingStop SlidingWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                                  CpuWay way) {
  if (w.first >= w.count) return {w.count, -1};
  const bool contiguous = values.stride == static_cast<ptrdiff_t>(sizeof(float));
  switch (way) {
#if VELT_AVX2_KERNELS
    case CpuWay::Avx512:
      return contiguous ? avx512::Slide<true>(values, w, p, out)
                        : avx512::Slide<false>(values, w, p, out);
    case CpuWay::Avx2:
      return contiguous ? avx2::Slide<true>(values, w, p, out)
                        : avx2::Slide<false>(values, w, p, out);
#endif
    default:
      return contiguous ? sse2::Slide<true>(values, w, p, out)
                        : sse2::Slide<false>(values, w, p, out);
  }
}

}  // namespace velt
