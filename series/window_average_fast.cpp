// The window averages without summing every window afresh, bit for bit the
// literal algorithm's (window_average.cpp): the sliding sum where no
// addition of the literal loop rounds, and lanes of consecutive windows
// summed at once in their literal order elsewhere.

#include <emmintrin.h>

#include <bit>
#include <limits>
#include <type_traits>
#include <utility>

#include "frame/ordered_arith.h"
#include "platform/cpu_features.h"
#include "series/window_average.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

namespace {

// 2^k as a double, for -1022 <= k <= 1023.
double PowerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

float Quotient(double sum, int32_t n) { return static_cast<float>(sum / static_cast<double>(n)); }

}  // namespace

// --- The sliding sum ---------------------------------------------------------
//
// Let every value read be k * 2^E with an integer k, and M the largest
// magnitude. A partial sum of at most n values is then a multiple of 2^E of
// magnitude at most n * M; below 2^(E + p) it is representable with p
// significand bits (E >= -149, far above the smallest subnormal), so no
// addition of the literal loop rounds and each window's sum is its exact
// value S. The condition is max(n, 2) * M < 2^(E + p), as it always was.
//
// The exact sums are then formed in integers: each value as its k, a 64-bit
// integer (|k| <= M / 2^E < 2^52; k is taken from x / 2^E + 1.5 * 2^52,
// whose bits are those of 1.5 * 2^52 plus k where |k| <= 2^51, so that is
// also asked of M). Integer addition is exact and associative (taken modulo
// 2^64, where every window sum, |S / 2^E| < 2^53, is its true value), so the
// window sums may be formed in any order: a block of windows is one pass
// over its newest values, each beside the value n bars back, that takes
// the differences d(i) = k(i) - k(i - n) of W consecutive windows (W the
// SIMD lanes), their running totals within the W lanes (two shifted adds),
// and adds those to the last window sum before them, carried in every lane:
// so the only chain of additions that waits on the one before is one
// addition per W windows. S / 2^E < 2^53 converts to a double exactly (where
// every sum has at most 2^51 units, as its bits added to those of
// 1.5 * 2^52, minus 1.5 * 2^52), and S / 2^E divided by n * 2^-E (exact: a
// power of two times n) is the correctly rounded value of the same quotient
// S / n that the literal loop divides, hence the same double and the same
// float. The windows' values are read from the column once where the
// window is short enough to keep its last n values at hand.
//
// Exactness is established by the same pass, without a branch per value:
// over the block, the largest magnitude (a float maximum of the magnitudes,
// which orders them as their bits do) and whether every value is an integer
// in units of the 2^E found so far (x / 2^E + 1.5 * 2^52 - 1.5 * 2^52 ==
// x / 2^E: false for a NaN or a value with a lower set bit; an infinity
// shows as the largest magnitude). The pass writes its windows before they
// are known to be exact; a block that fails is looked at value by value:
// for its NaNs and infinities (which end the sliding sum at that block, for
// the caller to write its windows by the lanes), or for its lowest set bit,
// which lowers E for the rest of the call, and the block is taken again.
// The sums carried over are then moved into the finer units (a shift:
// S / 2^E' = (S / 2^E) * 2^(E - E'), still below 2^53 when the condition
// holds with E' and the new largest magnitude). E only falls, at most 276
// times in a call.
//
// Zero: the literal sum starts at +0, and in round-to-nearest +0 + -0 = +0 and
// x + -x = +0, so a literal sum is never -0. An integer sum of 0 converts to
// +0 too, and the same double sum divided by the same n gives the same float.

// (The vectors below live in always-inline functions, whose arguments and
// results never cross a call, so their passing convention does not matter.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

constexpr int kBlock = kAverageBlock;
constexpr int kSlideBlock = kSlidingBlock;
constexpr int kChunk = kAverageChunk;

constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52
constexpr uint64_t kMagicBits = 0x4338000000000000u;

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

// W lanes of doubles, of 64-bit integers, and W floats.
template <int W>
struct Lanes {
  typedef double D __attribute__((vector_size(8 * W)));
  typedef uint64_t U64 __attribute__((vector_size(8 * W)));
  typedef int64_t I64 __attribute__((vector_size(8 * W)));
  typedef float F __attribute__((vector_size(4 * W)));
  typedef uint32_t U32 __attribute__((vector_size(4 * W)));
  typedef int32_t I32 __attribute__((vector_size(4 * W)));
};

template <typename V>
[[gnu::always_inline]] inline V Load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bits of x / 2^E + 1.5 * 2^52 for W floats at f: k + kMagicBits.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U64 UnitBits(const float* f, double scale) {
  using L = Lanes<W>;
  const typename L::D y = __builtin_convertvector(Load<typename L::F>(f), typename L::D) * scale;
  return reinterpret_cast<typename L::U64>(y + kMagic);
}

// The double of W integers below 2^53 in magnitude, exactly: the high and the
// low 32 bits each exact in a double of its own, one rounding-free addition.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::D ToDouble(typename Lanes<W>::U64 v) {
  using L = Lanes<W>;
  const typename L::U64 low = (v & 0xffffffffu) | 0x4330000000000000u;  // 2^52 + low
  const typename L::U64 high = (v >> 32) ^ 0x4530000080000000u;         // 2^84 + 2^63 + high * 2^32
  const double bias =
      std::bit_cast<double>(static_cast<uint64_t>(0x4530000080100000u));  // 2^84 + 2^63 + 2^52
  return (reinterpret_cast<typename L::D>(high) - bias) + reinterpret_cast<typename L::D>(low);
}

// Over `len` floats (a multiple of W): the largest magnitude, and whether
// every value is an integer in units of 1 / scale.
template <int W>
[[gnu::always_inline]] inline bool WholeUnits(const float* v, int len, double scale,
                                              uint32_t* largest) {
  using L = Lanes<W>;
  typename L::U32 most = {};
  typename L::I64 off = {};
  for (int t = 0; t < len; t += W) {
    const typename L::F f = Load<typename L::F>(v + t);
    const typename L::U32 magnitude = reinterpret_cast<typename L::U32>(f) & 0x7fffffffu;
    const typename L::U32 above = reinterpret_cast<typename L::U32>(magnitude > most);
    most = (magnitude & above) | (most & ~above);
    const typename L::D y = __builtin_convertvector(f, typename L::D) * scale;
    off |= ((y + kMagic) - kMagic) != y;
  }
  uint32_t m = 0;
  int64_t any = 0;
  for (int l = 0; l < W; ++l) {
    m = most[l] > m ? most[l] : m;
    any |= off[l];
  }
  *largest = m;
  return any == 0;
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
    if (m >= 0x7f800000u) {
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

// Why a block cannot be added.
struct Refusal {
  bool refused = false;
  int last_nonfinite = -1;  // in the block, or -1
};

// Takes the block's values v[0..len) (zeros from len to the next multiple of
// W) into the units: returns by how many bits E fell, or a refusal.
template <int W>
[[gnu::always_inline]] inline int Admit(const float* v, int len, Units* u, int32_t n,
                                        SumPrecision p, Refusal* refusal) {
  uint32_t largest = 0;
  const int padded = (len + W - 1) / W * W;
  const bool whole = WholeUnits<W>(v, padded, PowerOfTwo(-u->exponent), &largest);
  if (largest > u->largest) u->largest = largest;
  int fell = 0;
  if (!whole || u->largest >= 0x7f800000u) {
    const BlockScan s = ScanValues(v, len);
    if (s.last_nonfinite >= 0) {
      refusal->refused = true;
      refusal->last_nonfinite = s.last_nonfinite;
      return 0;
    }
    if (s.lowest < u->exponent) {
      fell = u->exponent - s.lowest;
      u->exponent = s.lowest;
    }
  }
  if (!UnitsHold(u->largest, u->exponent, n, p)) refusal->refused = true;
  return fell;
}

// x * 2^fell modulo 2^64; 0 where fell >= 64 (then every carried sum is 0:
// a nonzero one would have at least 2^fell units, over the bound).
template <typename T>
[[gnu::always_inline]] inline T Finer(T x, int fell) {
  return fell >= 64 ? T{} : x << fell;
}

// Values from..from+len-1 of the column into dst.
[[gnu::always_inline]] inline void Gather(FloatColumn c, int64_t from, int len, float* dst) {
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

// W values of the column from p on, `valid` of them (the rest 0).
template <int W, bool kContiguous>
[[gnu::always_inline]] inline typename Lanes<W>::F ValuesAt(const unsigned char* p,
                                                            ptrdiff_t stride, int valid) {
  float v[W] = {};
  if (kContiguous && valid == W) {
    std::memcpy(v, p, sizeof v);
  } else {
    for (int l = 0; l < valid; ++l) std::memcpy(v + l, p + l * stride, sizeof(float));
  }
  return Load<typename Lanes<W>::F>(v);
}

typedef float Floats4 __attribute__((vector_size(16)));

// What a block of windows saw: its values' largest magnitude (float bits)
// and whether every value was an integer in the units it was summed in.
struct BlockSeen {
  uint32_t largest;
  bool whole;
};

// The floats the largest magnitude is kept in: four (of which W = 2 uses
// two), or W.
template <int W>
using MostLanes = std::conditional_t<(W <= 4), Floats4, typename Lanes<W>::F>;

// The running state of a block's pass.
template <int W>
struct Pass {
  MostLanes<W> most;  // the largest magnitude (W = 2: in the first two lanes)
  typename Lanes<W>::I64 off;
  typename Lanes<W>::U64 last;  // the last window sum, in every lane
};

// Lanes 8 - r ... 15 - r of the sixteen of a then b (0 <= r < 8): one
// two-table permutation. GCC takes the lanes as a vector known at run time
// (set up once per loop); clang's vector extensions take constant lanes
// only, so its build (the fuzz targets') picks one of eight.
#if defined(__clang__)
template <int R, size_t... I>
[[gnu::always_inline]] inline Lanes<8>::U64 LanesFrom(Lanes<8>::U64 a, Lanes<8>::U64 b,
                                                      std::index_sequence<I...>) {
  return __builtin_shufflevector(a, b, (static_cast<int>(I) + 8 - R)...);
}
#endif

[[gnu::always_inline]] inline Lanes<8>::U64 PairLanes(Lanes<8>::U64 a, Lanes<8>::U64 b, int32_t r) {
#if defined(__clang__)
  constexpr std::make_index_sequence<8> kLanes;
  switch (r) {
    case 1:
      return LanesFrom<1>(a, b, kLanes);
    case 2:
      return LanesFrom<2>(a, b, kLanes);
    case 3:
      return LanesFrom<3>(a, b, kLanes);
    case 4:
      return LanesFrom<4>(a, b, kLanes);
    case 5:
      return LanesFrom<5>(a, b, kLanes);
    case 6:
      return LanesFrom<6>(a, b, kLanes);
    case 7:
      return LanesFrom<7>(a, b, kLanes);
    default:
      return b;
  }
#else
  const Lanes<8>::U64 lanes = {8, 9, 10, 11, 12, 13, 14, 15};
  return __builtin_shuffle(a, b, lanes - static_cast<uint64_t>(r));
#endif
}

// W windows (`valid` of them written) whose newest values are at lead and
// the values n bars back at trail, or, where kKept, their unit bits (k plus
// the bits of 1.5 * 2^52) at kept[0..W) (those of the newest values are then
// kept at kept[n..n + W)). For the four lanes of AVX2 and the eight of
// AVX-512.
template <int W, bool kContiguous, bool kKept, bool kNarrow>
[[gnu::always_inline]] inline void SlideStep(const unsigned char* lead, const unsigned char* trail,
                                             uint64_t* kept, int32_t n, ptrdiff_t stride, int valid,
                                             double scale, typename Lanes<W>::D divisor, Pass<W>* s,
                                             float* o) {
  using L = Lanes<W>;
  const typename L::U64 zero = {};
  const typename L::F f = ValuesAt<W, kContiguous>(lead, stride, valid);
  // (The largest magnitude as a float maximum, which keeps the larger of
  // two magnitudes, as the float bits order them, and passes over a NaN: a
  // NaN is found as a value that is not whole.)
  const MostLanes<W> magnitude =
      reinterpret_cast<MostLanes<W>>(reinterpret_cast<typename L::U32>(f) & 0x7fffffffu);
  s->most = magnitude > s->most ? magnitude : s->most;
  const typename L::D y = __builtin_convertvector(f, typename L::D) * scale;
  const typename L::D units = y + kMagic;
  s->off |= (units - kMagic) != y;
  const typename L::U64 k = reinterpret_cast<typename L::U64>(units);
  typename L::U64 d;
  if constexpr (kKept && W == 8) {
    // The units n bars back from the two stores of eight that hold them,
    // each read whole (a read across two recent stores waits for both).
    const int32_t r = n % 8;
    const uint64_t* whole = kept - (8 - r);
    const typename L::U64 back =
        PairLanes(Load<typename L::U64>(whole), Load<typename L::U64>(whole + 8), r);
    d = k - back;
    std::memcpy(kept + n, &k, sizeof k);
  } else if constexpr (kKept) {
    d = k - Load<typename L::U64>(kept);
    std::memcpy(kept + n, &k, sizeof k);
  } else {
    const typename L::F g = ValuesAt<W, kContiguous>(trail, stride, valid);
    d = k - reinterpret_cast<typename L::U64>(__builtin_convertvector(g, typename L::D) * scale +
                                              kMagic);
  }
  // The running totals of the W differences, then the window sums.
  static_assert(W == 4 || W == 8);
  if constexpr (W == 4) {
    d += __builtin_shufflevector(d, zero, 4, 0, 1, 2);
    d += __builtin_shufflevector(d, zero, 4, 5, 0, 1);
  } else {
    d += __builtin_shufflevector(d, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    d += __builtin_shufflevector(d, zero, 8, 9, 0, 1, 2, 3, 4, 5);
    d += __builtin_shufflevector(d, zero, 8, 9, 10, 11, 0, 1, 2, 3);
  }
  const typename L::U64 sums = s->last + d;
  if constexpr (W == 4) {
    s->last += __builtin_shufflevector(d, d, 3, 3, 3, 3);
  } else {
    s->last += __builtin_shufflevector(d, d, 7, 7, 7, 7, 7, 7, 7, 7);
  }
  typename L::D sum;
  if constexpr (kNarrow) {
    sum = reinterpret_cast<typename L::D>(sums + kMagicBits) - kMagic;
  } else {
    sum = ToDouble<W>(sums);
  }
  const typename L::F q = __builtin_convertvector(sum / divisor, typename L::F);
  if (valid == W) {
    std::memcpy(o, &q, sizeof q);
  } else {
    for (int l = 0; l < valid; ++l) o[l] = q[l];
  }
}

// The same for two windows with SSE2, for 32-bit code, where vectors of two
// floats, and 64-bit lane comparisons, would be taken apart lane by lane.
template <bool kContiguous, bool kKept, bool kNarrow>
[[gnu::always_inline]] inline void SlideStepSse2(const unsigned char* lead,
                                                 const unsigned char* trail, uint64_t* kept,
                                                 int32_t n, ptrdiff_t stride, int valid,
                                                 __m128d scale, __m128d divisor, Pass<2>* s,
                                                 float* o) {
  const auto two = [&](const unsigned char* p) {
    if (kContiguous && valid == 2) {
      double both;  // (two floats, at a float's alignment)
      std::memcpy(&both, p, sizeof both);
      return _mm_castpd_ps(_mm_set_sd(both));
    }
    const __m128 first = _mm_load_ss(reinterpret_cast<const float*>(p));
    if (valid < 2) return first;
    return _mm_unpacklo_ps(first, _mm_load_ss(reinterpret_cast<const float*>(p + stride)));
  };
  const __m128d magic = _mm_set1_pd(kMagic);
  const __m128 f = two(lead);
  s->most = _mm_max_ps(s->most, _mm_and_ps(f, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))));
  const __m128d y = _mm_mul_pd(_mm_cvtps_pd(f), scale);
  const __m128d units = _mm_add_pd(y, magic);
  s->off = reinterpret_cast<Lanes<2>::I64>(
      _mm_or_pd(reinterpret_cast<__m128d>(s->off), _mm_cmpneq_pd(_mm_sub_pd(units, magic), y)));
  const __m128i k = _mm_castpd_si128(units);
  __m128i d;
  if constexpr (kKept) {
    d = _mm_sub_epi64(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + n), k);
  } else {
    const __m128d z = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(two(trail)), scale), magic);
    d = _mm_sub_epi64(k, _mm_castpd_si128(z));
  }
  d = _mm_add_epi64(d, _mm_slli_si128(d, 8));
  const __m128i last = reinterpret_cast<__m128i>(s->last);
  const __m128i sums = _mm_add_epi64(last, d);
  s->last = reinterpret_cast<Lanes<2>::U64>(_mm_add_epi64(last, _mm_unpackhi_epi64(d, d)));
  __m128d sum;
  if constexpr (kNarrow) {
    sum = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(sums, _mm_set1_epi64x(kMagicBits))), magic);
  } else {
    sum = ToDouble<2>(reinterpret_cast<Lanes<2>::U64>(sums));
  }
  const __m128 q = _mm_cvtpd_ps(_mm_div_pd(sum, divisor));
  if (valid == 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(o), q);
  } else {
    _mm_store_ss(o, q);
  }
}

// The windows start .. start + len - 1 in one pass: each newest value read
// (and checked) once and the value n bars back beside it (kept from the
// pass before where kKept), their difference in units of 1 / scale, the W
// differences' running totals added to the last window sum (carried in
// every lane of `carry`), each sum divided and written to out. Exact only
// where the block is then found whole and within the bound; the caller
// writes the windows again otherwise. kNarrow: every sum has at most 2^51
// units, so its bits plus those of 1.5 * 2^52 are the double
// 1.5 * 2^52 + S, exactly.
template <int W, bool kContiguous, bool kKept, bool kNarrow>
[[gnu::always_inline]] inline BlockSeen SlideBlock(FloatColumn c, int64_t start, int len, int32_t n,
                                                   double scale, uint64_t* kept,
                                                   typename Lanes<W>::U64* carry, float* out) {
  using L = Lanes<W>;
  const typename L::D divisor = typename L::D{} + static_cast<double>(n) * scale;
  Pass<W> s{{}, {}, *carry};
  const unsigned char* lead = c.base + start * c.stride;
  const unsigned char* trail = c.base + (start - n) * c.stride;
  const ptrdiff_t step = W * c.stride;
  int t = 0;
  const auto windows = [&](int valid) {
    if constexpr (W == 2) {
      SlideStepSse2<kContiguous, kKept, kNarrow>(lead, trail, kept + t, n, c.stride, valid,
                                                 _mm_set1_pd(scale), divisor, &s, out + t);
    } else {
      SlideStep<W, kContiguous, kKept, kNarrow>(lead, trail, kept + t, n, c.stride, valid, scale,
                                                divisor, &s, out + t);
    }
  };
  for (; t + W <= len; t += W, lead += step, trail += step) windows(W);
  if (t < len) windows(len - t);
  *carry = s.last;
  BlockSeen seen{0, true};
  for (size_t l = 0; l < sizeof s.most / sizeof(float); ++l) {
    const uint32_t m = std::bit_cast<uint32_t>(s.most[l]);
    seen.largest = m > seen.largest ? m : seen.largest;
  }
  for (int l = 0; l < W; ++l) {
    if (s.off[l] != 0) seen.whole = false;
  }
  return seen;
}

// Whether every window sum has at most 2^51 units.
bool NarrowSums(const Units& u, int32_t n) {
  return static_cast<double>(std::bit_cast<float>(u.largest)) * PowerOfTwo(-u.exponent) *
             static_cast<double>(n) <=
         PowerOfTwo(51);
}

template <int W, bool kContiguous>
[[gnu::always_inline]] inline SlidingStop Slide(FloatColumn values, WindowRange w, SumPrecision p,
                                                float* out) {
  using L = Lanes<W>;
  const int32_t n = w.n;
  const int64_t oldest = static_cast<int64_t>(w.first) - n + 1;
  // A chunk of values, for the first window and for a block that is looked
  // at value by value; and, for windows of kSlidingKeptFrom to kSlidingKept
  // bars, the n values before a block and then the block's, so that each
  // value is read from the column once.
  alignas(32) float vals[kBlock + W];
  static_assert(kSlidingKept <= kBlock, "a kept window's first sum is one chunk");
  // (The units of the newest values are stored W at a time at whole
  // multiples of W from the start of `room`, each store in one cache line:
  // the n values before a block start at kept, the block's own follow
  // them, from room + W + n rounded up to a multiple of W.)
  alignas(64) uint64_t room[W + kSlidingKept + W + kSlideBlock + W];
  const bool keep = n >= kSlidingKeptFrom && n <= kSlidingKept;
  uint64_t* const kept = room + (keep ? W + (n + W - 1) / W * W - n : 0);
  Units u;
  Refusal refusal;
  const auto stop = [&](int64_t at, int64_t block_start) {
    const int64_t resume =
        refusal.last_nonfinite < 0 ? -1 : block_start + refusal.last_nonfinite + n;
    return SlidingStop{static_cast<int32_t>(at),
                       static_cast<int32_t>(resume > w.count ? w.count : resume)};
  };

  // The first window: its sum, a chunk at a time.
  uint64_t sum = 0;
  for (int64_t from = oldest; from <= w.first;) {
    const int len = static_cast<int>(w.first + 1 - from < kBlock ? w.first + 1 - from : kBlock);
    Gather(values, from, len, vals);
    ZeroTo(vals, len, (len + W - 1) / W * W);
    const int fell = Admit<W>(vals, len, &u, n, p, &refusal);
    if (refusal.refused) return stop(w.first, from);
    sum = Finer(sum, fell);
    const double scale = PowerOfTwo(-u.exponent);
    typename L::U64 acc = {};
    for (int t = 0; t < len; t += W) acc += UnitBits<W>(vals + t, scale);
    for (int l = 0; l < W; ++l) sum += acc[l];
    sum -= kMagicBits * static_cast<uint64_t>((len + W - 1) / W * W);
    from += len;
  }
  if (keep) {
    // (One chunk: the values are still in vals.)
    const double scale = PowerOfTwo(-u.exponent);
    for (int t = 0; t < n; ++t) {
      kept[t] = std::bit_cast<uint64_t>(static_cast<double>(vals[t]) * scale + kMagic);
    }
  }
  out[w.first] = static_cast<float>(static_cast<double>(static_cast<int64_t>(sum)) /
                                    (static_cast<double>(n) * PowerOfTwo(-u.exponent)));

  // Every later window, a block at a time, in the units found so far; a
  // block that is not whole in them, or holds a NaN or an infinity, is
  // looked at value by value and, with finer units, taken again.
  typename L::U64 carry = typename L::U64{} + sum;
  for (int64_t start = static_cast<int64_t>(w.first) + 1; start < w.count;) {
    const int len = static_cast<int>(w.count - start < kSlideBlock ? w.count - start : kSlideBlock);
    bool scanned = false;
    for (;;) {
      const typename L::U64 before = carry;
      const uint32_t held = u.largest;
      const bool narrow = NarrowSums(u, n);
      const double scale = PowerOfTwo(-u.exponent);
      float* o = out + start;
      BlockSeen seen;
      if (keep) {
        seen = narrow ? SlideBlock<W, kContiguous, true, true>(values, start, len, n, scale, kept,
                                                               &carry, o)
                      : SlideBlock<W, kContiguous, true, false>(values, start, len, n, scale, kept,
                                                                &carry, o);
      } else {
        seen = narrow ? SlideBlock<W, kContiguous, false, true>(values, start, len, n, scale, kept,
                                                                &carry, o)
                      : SlideBlock<W, kContiguous, false, false>(values, start, len, n, scale, kept,
                                                                 &carry, o);
      }
      const uint32_t largest = seen.largest > u.largest ? seen.largest : u.largest;
      // (A block summed as narrow must leave the sums narrow.)
      if (seen.whole && largest < 0x7f800000u && UnitsHold(largest, u.exponent, n, p) &&
          (!narrow || NarrowSums(Units{u.exponent, largest}, n))) {
        u.largest = largest;
        break;
      }
      carry = before;
      u.largest = largest;
      if (scanned) {
        refusal.refused = true;
        return stop(start, start);
      }
      scanned = true;
      Gather(values, start, len, vals);
      const BlockScan s = ScanValues(vals, len);
      if (s.last_nonfinite >= 0) {
        refusal.refused = true;
        refusal.last_nonfinite = s.last_nonfinite;
        // The windows before the first NaN or infinity were written right
        // where the values before it were whole in the units and within
        // the bound (leaving the sums narrow if they were taken so).
        const uint32_t most = s.largest_before > held ? s.largest_before : held;
        const bool right = s.lowest_before >= u.exponent && UnitsHold(most, u.exponent, n, p) &&
                           (!narrow || NarrowSums(Units{u.exponent, most}, n));
        return stop(right ? start + s.first_nonfinite : start, start);
      }
      if (s.lowest < u.exponent) {
        const int fell = u.exponent - s.lowest;
        carry = Finer(carry, fell);
        if (keep) {
          for (int t = 0; t < n; ++t) kept[t] = Finer(kept[t] - kMagicBits, fell) + kMagicBits;
        }
        u.exponent = s.lowest;
      }
      if (!UnitsHold(u.largest, u.exponent, n, p)) {
        refusal.refused = true;
        return stop(start, start);
      }
    }
    if (keep) std::memmove(kept, kept + len, static_cast<size_t>(n) * sizeof(uint64_t));
    start += len;
  }
  return {w.count, -1};
}

SlidingStop SlideSse2(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  if (values.stride == static_cast<ptrdiff_t>(sizeof(float)))
    return Slide<2, true>(values, w, p, out);
  return Slide<2, false>(values, w, p, out);
}

#if VELT_AVX2_KERNELS
__attribute__((target("avx2"))) SlidingStop SlideAvx2(FloatColumn values, WindowRange w,
                                                      SumPrecision p, float* out) {
  if (values.stride == static_cast<ptrdiff_t>(sizeof(float)))
    return Slide<4, true>(values, w, p, out);
  return Slide<4, false>(values, w, p, out);
}

__attribute__((target("avx512f"))) SlidingStop SlideAvx512(FloatColumn values, WindowRange w,
                                                           SumPrecision p, float* out) {
  if (values.stride == static_cast<ptrdiff_t>(sizeof(float)))
    return Slide<8, true>(values, w, p, out);
  return Slide<8, false>(values, w, p, out);
}
#endif

}  // namespace

SlidingStop SlidingWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                                  bool avx2, bool avx512) {
  if (w.first >= w.count) return {w.count, -1};
#if VELT_AVX2_KERNELS
  if (avx512) return SlideAvx512(values, w, p, out);
  if (avx2) return SlideAvx2(values, w, p, out);
#endif
  (void)avx2;
  (void)avx512;
  return SlideSse2(values, w, p, out);
}

// --- Lanes -------------------------------------------------------------------
//
// Outputs are taken in blocks of kBlock consecutive windows; each window's n
// steps in chunks of kChunk. For a chunk the values it touches are copied
// (widened to the sum's precision) into `buf`, where lane l's value at step
// offset o is buf[o + l], o running from the chunk's newest step down. Each
// lane's accumulator carries over from chunk to chunk, so every lane adds
// its own window's values one by one, newest first, from +0, with the
// accumulator as the first operand of every addition (OrderedAdd), so that
// a lane keeps the first NaN it meets as the literal sum does. The SSE2
// kernels stay out of line: their additions are SSE-encoded, and the AVX2
// kernels reach them only through a call.

namespace {

// out[l] = sums[l] / n rounded to float, for l < count.
void DivideSse2(const double* sums, int count, int32_t n, float* out) {
  const __m128d divisor = _mm_set1_pd(static_cast<double>(n));
  int l = 0;
  for (; l + 2 <= count; l += 2) {
    const __m128 q = _mm_cvtpd_ps(_mm_div_pd(_mm_loadu_pd(sums + l), divisor));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + l), q);
  }
  for (; l < count; ++l) out[l] = Quotient(sums[l], n);
}

#if VELT_AVX2_KERNELS
__attribute__((target("avx2"))) void DivideAvx2(const double* sums, int count, int32_t n,
                                                float* out) {
  const __m256d divisor = _mm256_set1_pd(static_cast<double>(n));
  int l = 0;
  for (; l + 4 <= count; l += 4) {
    _mm_storeu_ps(out + l, _mm256_cvtpd_ps(_mm256_div_pd(_mm256_loadu_pd(sums + l), divisor)));
  }
  DivideSse2(sums + l, count - l, n, out + l);
}
#endif

void Divide(const double* sums, int count, int32_t n, float* out, bool avx2) {
#if VELT_AVX2_KERNELS
  if (avx2) {
    DivideAvx2(sums, count, n, out);
    return;
  }
#endif
  (void)avx2;
  DivideSse2(sums, count, n, out);
}

// acc[l] += buf[o + l] for o = steps - 1 down to 0, for every l < lanes.
template <typename T>
void AddStepsScalar(T* acc, const T* buf, int lanes, int steps) {
  for (int l = 0; l < lanes; ++l) {
    T a = acc[l];
    for (int o = steps - 1; o >= 0; --o) a = OrderedAdd(a, buf[o + l]);
    acc[l] = a;
  }
}

[[gnu::noinline]] void AddStepsSse2(double* acc, const double* buf, int lanes, int steps) {
  int l = 0;
  for (; l + 8 <= lanes; l += 8) {
    __m128d a0 = _mm_loadu_pd(acc + l), a1 = _mm_loadu_pd(acc + l + 2);
    __m128d a2 = _mm_loadu_pd(acc + l + 4), a3 = _mm_loadu_pd(acc + l + 6);
    for (int o = steps - 1; o >= 0; --o) {
      const double* v = buf + o + l;
      a0 = OrderedAdd(a0, _mm_loadu_pd(v));
      a1 = OrderedAdd(a1, _mm_loadu_pd(v + 2));
      a2 = OrderedAdd(a2, _mm_loadu_pd(v + 4));
      a3 = OrderedAdd(a3, _mm_loadu_pd(v + 6));
    }
    _mm_storeu_pd(acc + l, a0);
    _mm_storeu_pd(acc + l + 2, a1);
    _mm_storeu_pd(acc + l + 4, a2);
    _mm_storeu_pd(acc + l + 6, a3);
  }
  AddStepsScalar(acc + l, buf + l, lanes - l, steps);
}

[[gnu::noinline]] void AddStepsSse2(float* acc, const float* buf, int lanes, int steps) {
  int l = 0;
  for (; l + 16 <= lanes; l += 16) {
    __m128 a0 = _mm_loadu_ps(acc + l), a1 = _mm_loadu_ps(acc + l + 4);
    __m128 a2 = _mm_loadu_ps(acc + l + 8), a3 = _mm_loadu_ps(acc + l + 12);
    for (int o = steps - 1; o >= 0; --o) {
      const float* v = buf + o + l;
      a0 = OrderedAdd(a0, _mm_loadu_ps(v));
      a1 = OrderedAdd(a1, _mm_loadu_ps(v + 4));
      a2 = OrderedAdd(a2, _mm_loadu_ps(v + 8));
      a3 = OrderedAdd(a3, _mm_loadu_ps(v + 12));
    }
    _mm_storeu_ps(acc + l, a0);
    _mm_storeu_ps(acc + l + 4, a1);
    _mm_storeu_ps(acc + l + 8, a2);
    _mm_storeu_ps(acc + l + 12, a3);
  }
  AddStepsScalar(acc + l, buf + l, lanes - l, steps);
}

#if VELT_AVX2_KERNELS
__attribute__((target("avx2"))) void AddStepsAvx2(double* acc, const double* buf, int lanes,
                                                  int steps) {
  int l = 0;
  for (; l + 16 <= lanes; l += 16) {
    __m256d a0 = _mm256_loadu_pd(acc + l), a1 = _mm256_loadu_pd(acc + l + 4);
    __m256d a2 = _mm256_loadu_pd(acc + l + 8), a3 = _mm256_loadu_pd(acc + l + 12);
    for (int o = steps - 1; o >= 0; --o) {
      const double* v = buf + o + l;
      a0 = OrderedAdd(a0, _mm256_loadu_pd(v));
      a1 = OrderedAdd(a1, _mm256_loadu_pd(v + 4));
      a2 = OrderedAdd(a2, _mm256_loadu_pd(v + 8));
      a3 = OrderedAdd(a3, _mm256_loadu_pd(v + 12));
    }
    _mm256_storeu_pd(acc + l, a0);
    _mm256_storeu_pd(acc + l + 4, a1);
    _mm256_storeu_pd(acc + l + 8, a2);
    _mm256_storeu_pd(acc + l + 12, a3);
  }
  AddStepsSse2(acc + l, buf + l, lanes - l, steps);
}

__attribute__((target("avx2"))) void AddStepsAvx2(float* acc, const float* buf, int lanes,
                                                  int steps) {
  int l = 0;
  for (; l + 32 <= lanes; l += 32) {
    __m256 a0 = _mm256_loadu_ps(acc + l), a1 = _mm256_loadu_ps(acc + l + 8);
    __m256 a2 = _mm256_loadu_ps(acc + l + 16), a3 = _mm256_loadu_ps(acc + l + 24);
    for (int o = steps - 1; o >= 0; --o) {
      const float* v = buf + o + l;
      a0 = OrderedAdd(a0, _mm256_loadu_ps(v));
      a1 = OrderedAdd(a1, _mm256_loadu_ps(v + 8));
      a2 = OrderedAdd(a2, _mm256_loadu_ps(v + 16));
      a3 = OrderedAdd(a3, _mm256_loadu_ps(v + 24));
    }
    _mm256_storeu_ps(acc + l, a0);
    _mm256_storeu_ps(acc + l + 8, a1);
    _mm256_storeu_ps(acc + l + 16, a2);
    _mm256_storeu_ps(acc + l + 24, a3);
  }
  AddStepsSse2(acc + l, buf + l, lanes - l, steps);
}
#endif

template <typename T>
void LaneAverages(FloatColumn values, WindowRange w, float* out, bool avx2) {
  T acc[kBlock];
  T buf[kBlock + kChunk - 1];
  for (int32_t block = w.first; block < w.count;) {
    const int lanes = w.count - block < kBlock ? static_cast<int>(w.count - block) : kBlock;
    for (int l = 0; l < lanes; ++l) acc[l] = T(0);
    for (int32_t step = 0; step < w.n;) {
      const int steps = w.n - step < kChunk ? static_cast<int>(w.n - step) : kChunk;
      // Steps step .. step + steps - 1 of lanes 0 .. lanes - 1 read the values
      // from block - step - steps + 1 up to block + lanes - 1 - step.
      const int64_t low = static_cast<int64_t>(block) - step - steps + 1;
      for (int t = 0; t < lanes + steps - 1; ++t) buf[t] = static_cast<T>(ValueAt(values, low + t));
#if VELT_AVX2_KERNELS
      if (avx2) {
        AddStepsAvx2(acc, buf, lanes, steps);
      } else {
        AddStepsSse2(acc, buf, lanes, steps);
      }
#else
      (void)avx2;
      AddStepsSse2(acc, buf, lanes, steps);
#endif
      step += steps;
    }
    if constexpr (std::is_same_v<T, double>) {
      Divide(acc, lanes, w.n, out + block, avx2);
    } else {
      double sums[kBlock];
      for (int l = 0; l < lanes; ++l) sums[l] = static_cast<double>(acc[l]);
      Divide(sums, lanes, w.n, out + block, avx2);
    }
    block += lanes;
  }
}

}  // namespace

void LaneWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out, bool avx2) {
#if !VELT_AVX2_KERNELS
  avx2 = false;
#endif
  if (p == SumPrecision::Double) {
    LaneAverages<double>(values, w, out, avx2);
  } else {
    LaneAverages<float>(values, w, out, avx2);
  }
}

}  // namespace velt
