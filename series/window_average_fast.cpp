// The window averages without summing every window afresh, bit for bit the
// literal algorithm's (window_average.cpp): the sliding sum where no
// addition of the literal loop rounds, and lanes of consecutive windows
// summed at once in their literal order elsewhere.

#include <emmintrin.h>

#include <bit>
#include <limits>
#include <type_traits>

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

float Quotient(double sum, int32_t n) {
  return static_cast<float>(sum / static_cast<double>(n));
}

}  // namespace

// --- The sliding sum ---------------------------------------------------------
//
// Let every value read be k * 2^E with an integer k, and M the largest
// magnitude. A partial sum of at most n values is then a multiple of 2^E of
// magnitude at most n * M; below 2^(E + p) it is representable with p
// significand bits (E >= -149, far above the smallest subnormal), so no
// addition of the literal loop rounds and each window's sum is exact. The
// difference of two values needs 2 * M < 2^(E + 53), hence the factor
// max(n, 2). A running sum moved by (newest - oldest) stays equal to the
// exact window sum at every step, in double.
//
// Zero: the literal sum starts at +0, and in round-to-nearest +0 + -0 = +0 and
// x + -x = +0, so a literal sum is never -0. The running sum is never -0
// either (it starts as a literal sum and then adds differences under the
// same rule). A window whose exact sum is 0 therefore gives +0 both ways, and
// the same double sum divided by the same n gives the same float.

namespace {

constexpr int kBlock = kAverageBlock;
constexpr int kChunk = kAverageChunk;

// The exponent of the lowest set bit of a finite nonzero float's magnitude.
int LowestBitExponent(uint32_t magnitude) {
  const uint32_t exponent = magnitude >> 23;
  const uint32_t fraction = magnitude & 0x7fffffu;
  if (exponent == 0) return -149 + std::countr_zero(fraction);
  return static_cast<int>(exponent) - 150 + std::countr_zero(fraction | 0x800000u);
}

// Whether n terms of magnitude at most `largest`, all multiples of
// 2^exponent, have every partial sum exact with p bits (and exact
// differences: n is taken as at least 2).
bool SumsAreExact(uint32_t largest, int exponent, int32_t n, SumPrecision p) {
  if (largest == 0) return true;
  // largest / 2^exponent is exact in double (at most 2^277); the rounded
  // product with the count can only err upwards near the bound, which declines.
  const double units = static_cast<double>(std::bit_cast<float>(largest)) * PowerOfTwo(-exponent);
  const double terms = n < 2 ? 2.0 : static_cast<double>(n);
  return terms * units < PowerOfTwo(p == SumPrecision::Double ? 53 : 24);
}

// Whether the values from..to-1 admit exact sums of n terms. The condition
// only gets harder as the largest magnitude grows and the lowest set bit
// falls, so it is checked whenever either moves and the first value that
// breaks it ends the scan.
bool ExactRange(FloatColumn values, int64_t from, int64_t to, int32_t n, SumPrecision p) {
  uint32_t largest = 0;
  int lowest = std::numeric_limits<int>::max();
  for (int64_t j = from; j < to; ++j) {
    const uint32_t m = std::bit_cast<uint32_t>(ValueAt(values, j)) & 0x7fffffffu;
    if (m >= 0x7f800000u) return false;  // NaN or infinity
    if (m == 0) continue;
    const int e = LowestBitExponent(m);
    if (m > largest || e < lowest) {
      largest = m > largest ? m : largest;
      lowest = e < lowest ? e : lowest;
      if (!SumsAreExact(largest, lowest, n, p)) return false;
    }
  }
  return true;
}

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

}  // namespace

bool SlidingWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                           bool avx2) {
  if (w.first >= w.count) return true;
  const int64_t oldest = static_cast<int64_t>(w.first) - w.n + 1;
  if (!ExactRange(values, oldest, w.count, w.n, p)) return false;

  double sums[kBlock];
  double sum = 0.0;
  for (int64_t j = w.first; j >= oldest; --j) sum += static_cast<double>(ValueAt(values, j));
  sums[0] = sum;
  int filled = 1;
  int64_t block = w.first;
  for (int64_t i = static_cast<int64_t>(w.first) + 1; i < w.count; ++i) {
    if (filled == kBlock) {
      Divide(sums, filled, w.n, out + block, avx2);
      block = i;
      filled = 0;
    }
    sum += static_cast<double>(ValueAt(values, i)) - static_cast<double>(ValueAt(values, i - w.n));
    sums[filled++] = sum;
  }
  Divide(sums, filled, w.n, out + block, avx2);
  return true;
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
