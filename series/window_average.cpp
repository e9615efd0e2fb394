#include "series/window_average.h"

#include <emmintrin.h>

#include <bit>
#include <limits>

#if defined(__x86_64__) && !defined(_WIN32)
#define VELT_AVX2_LANES 1
#include <immintrin.h>
#else
#define VELT_AVX2_LANES 0
#endif

namespace velt {

namespace {

// 2^k as a double, for -1022 <= k <= 1023.
double PowerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

float Quotient(double sum, int32_t n) {
  return static_cast<float>(sum / static_cast<double>(n));
}

}  // namespace

// --- The literal algorithm ---------------------------------------------------

void LiteralWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  for (int32_t i = w.first; i < w.count; ++i) {
    const int64_t oldest = static_cast<int64_t>(i) - w.n + 1;
    if (p == SumPrecision::Double) {
      double sum = 0.0;
      for (int64_t j = i; j >= oldest; --j) sum += static_cast<double>(ValueAt(values, j));
      out[i] = Quotient(sum, w.n);
    } else {
      float sum = 0.0f;
      for (int64_t j = i; j >= oldest; --j) sum = sum + ValueAt(values, j);
      out[i] = Quotient(static_cast<double>(sum), w.n);
    }
  }
}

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

// The exponent of the lowest set bit of a finite nonzero float's magnitude.
int LowestBitExponent(uint32_t magnitude) {
  const uint32_t exponent = magnitude >> 23;
  const uint32_t fraction = magnitude & 0x7fffffu;
  if (exponent == 0) return -149 + std::countr_zero(fraction);
  return static_cast<int>(exponent) - 150 + std::countr_zero(fraction | 0x800000u);
}

}  // namespace

bool SlidingWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  if (w.first >= w.count) return true;
  const int64_t oldest = static_cast<int64_t>(w.first) - w.n + 1;
  uint32_t largest = 0;
  int lowest_exponent = std::numeric_limits<int>::max();
  for (int64_t j = oldest; j < w.count; ++j) {
    const uint32_t magnitude = std::bit_cast<uint32_t>(ValueAt(values, j)) & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) return false;  // NaN or infinity
    if (magnitude == 0) continue;
    if (magnitude > largest) largest = magnitude;
    const int e = LowestBitExponent(magnitude);
    if (e < lowest_exponent) lowest_exponent = e;
  }
  if (largest != 0) {
    // M / 2^E is exact in double (at most 2^277); the rounded product with
    // the count can only err upwards near the bound, which declines.
    const double units = static_cast<double>(std::bit_cast<float>(largest)) *
                         PowerOfTwo(-lowest_exponent);
    const double terms = w.n < 2 ? 2.0 : static_cast<double>(w.n);
    const double bound = PowerOfTwo(p == SumPrecision::Double ? 53 : 24);
    if (!(terms * units < bound)) return false;
  }

  double sum = 0.0;
  for (int64_t j = w.first; j >= oldest; --j) sum += static_cast<double>(ValueAt(values, j));
  out[w.first] = Quotient(sum, w.n);
  for (int64_t i = static_cast<int64_t>(w.first) + 1; i < w.count; ++i) {
    sum += static_cast<double>(ValueAt(values, i)) - static_cast<double>(ValueAt(values, i - w.n));
    out[i] = Quotient(sum, w.n);
  }
  return true;
}

// --- Lanes -------------------------------------------------------------------
//
// Outputs are taken in blocks of kBlock consecutive windows; each window's n
// steps in chunks of kChunk. For a chunk the values it touches are copied
// (widened to the sum's precision) into `buf`, where lane l's value at step
// offset o is buf[o + l], o running from the chunk's newest step down. Each
// lane's accumulator carries over from chunk to chunk, so every lane adds
// its own window's values one by one, newest first, from +0.

namespace {

constexpr int kBlock = 256;
constexpr int kChunk = 256;

// acc[l] += buf[o + l] for o = steps - 1 down to 0, for every l < lanes.
template <typename T>
void AddStepsScalar(T* acc, const T* buf, int lanes, int steps) {
  for (int l = 0; l < lanes; ++l) {
    T a = acc[l];
    for (int o = steps - 1; o >= 0; --o) a = a + buf[o + l];
    acc[l] = a;
  }
}

void AddStepsSse2(double* acc, const double* buf, int lanes, int steps) {
  int l = 0;
  for (; l + 8 <= lanes; l += 8) {
    __m128d a0 = _mm_loadu_pd(acc + l), a1 = _mm_loadu_pd(acc + l + 2);
    __m128d a2 = _mm_loadu_pd(acc + l + 4), a3 = _mm_loadu_pd(acc + l + 6);
    for (int o = steps - 1; o >= 0; --o) {
      const double* v = buf + o + l;
      a0 = _mm_add_pd(a0, _mm_loadu_pd(v));
      a1 = _mm_add_pd(a1, _mm_loadu_pd(v + 2));
      a2 = _mm_add_pd(a2, _mm_loadu_pd(v + 4));
      a3 = _mm_add_pd(a3, _mm_loadu_pd(v + 6));
    }
    _mm_storeu_pd(acc + l, a0);
    _mm_storeu_pd(acc + l + 2, a1);
    _mm_storeu_pd(acc + l + 4, a2);
    _mm_storeu_pd(acc + l + 6, a3);
  }
  AddStepsScalar(acc + l, buf + l, lanes - l, steps);
}

void AddStepsSse2(float* acc, const float* buf, int lanes, int steps) {
  int l = 0;
  for (; l + 16 <= lanes; l += 16) {
    __m128 a0 = _mm_loadu_ps(acc + l), a1 = _mm_loadu_ps(acc + l + 4);
    __m128 a2 = _mm_loadu_ps(acc + l + 8), a3 = _mm_loadu_ps(acc + l + 12);
    for (int o = steps - 1; o >= 0; --o) {
      const float* v = buf + o + l;
      a0 = _mm_add_ps(a0, _mm_loadu_ps(v));
      a1 = _mm_add_ps(a1, _mm_loadu_ps(v + 4));
      a2 = _mm_add_ps(a2, _mm_loadu_ps(v + 8));
      a3 = _mm_add_ps(a3, _mm_loadu_ps(v + 12));
    }
    _mm_storeu_ps(acc + l, a0);
    _mm_storeu_ps(acc + l + 4, a1);
    _mm_storeu_ps(acc + l + 8, a2);
    _mm_storeu_ps(acc + l + 12, a3);
  }
  AddStepsScalar(acc + l, buf + l, lanes - l, steps);
}

#if VELT_AVX2_LANES
__attribute__((target("avx2"))) void AddStepsAvx2(double* acc, const double* buf, int lanes,
                                                  int steps) {
  int l = 0;
  for (; l + 16 <= lanes; l += 16) {
    __m256d a0 = _mm256_loadu_pd(acc + l), a1 = _mm256_loadu_pd(acc + l + 4);
    __m256d a2 = _mm256_loadu_pd(acc + l + 8), a3 = _mm256_loadu_pd(acc + l + 12);
    for (int o = steps - 1; o >= 0; --o) {
      const double* v = buf + o + l;
      a0 = _mm256_add_pd(a0, _mm256_loadu_pd(v));
      a1 = _mm256_add_pd(a1, _mm256_loadu_pd(v + 4));
      a2 = _mm256_add_pd(a2, _mm256_loadu_pd(v + 8));
      a3 = _mm256_add_pd(a3, _mm256_loadu_pd(v + 12));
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
      a0 = _mm256_add_ps(a0, _mm256_loadu_ps(v));
      a1 = _mm256_add_ps(a1, _mm256_loadu_ps(v + 8));
      a2 = _mm256_add_ps(a2, _mm256_loadu_ps(v + 16));
      a3 = _mm256_add_ps(a3, _mm256_loadu_ps(v + 24));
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
#if VELT_AVX2_LANES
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
    for (int l = 0; l < lanes; ++l) out[block + l] = Quotient(static_cast<double>(acc[l]), w.n);
    block += lanes;
  }
}

}  // namespace

bool HasAvx2Lanes() {
#if VELT_AVX2_LANES
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

void LaneWindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out,
                        LaneSet lanes) {
  const bool avx2 = lanes == LaneSet::Avx2 || (lanes == LaneSet::Best && HasAvx2Lanes());
  if (p == SumPrecision::Double) {
    LaneAverages<double>(values, w, out, avx2 && HasAvx2Lanes());
  } else {
    LaneAverages<float>(values, w, out, avx2 && HasAvx2Lanes());
  }
}

void WindowAverages(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  if (w.first >= w.count) return;
  if (!SlidingWindowAverages(values, w, p, out)) LaneWindowAverages(values, w, p, out);
}

}  // namespace velt
