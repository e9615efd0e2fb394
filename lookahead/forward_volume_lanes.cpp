// The forward volume sums of several bars at once, one bar per SIMD lane.
// Each lane adds the later bars' volumes in index order, in single precision,
// exactly as the one-bar loop does; a later bar that does not count adds
// +0.0 instead of nothing, which leaves every sum as it was (a sum that
// starts at +0.0 is never -0.0, and x + 0.0 is x for every other x, NaN
// and infinities included). A lane whose bar lies beyond the later bar
// still to be added adds +0.0 the same way, so every group of bars runs over
// the later bars from its first bar on.

#include "frame/integer.h"
#include "frame/ordered_arith.h"
#include "frame/shape.h"
#include "lookahead/field_code.h"
#include "lookahead/field_column.h"
#include "lookahead/zone_counts.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velt {

namespace {

// The shared start of both lane widths: the shape, the code, the mode.
bool ReadCall(const CalcRecord& r, FieldColumn* column, int32_t* mode) {
  if (!HasShape(r, ParamShape::ConstantAndNumber)) return false;
  int32_t code;
  if (!CodeFromParam(r.param1, 10, &code)) return false;
  ColumnOfField(r, FieldOfCode(CodeSet::Ext, code), column);  // never the date
  int32_t m = IntegerValueOf(r.param2);
  *mode = m < 1 ? 1 : m > 2 ? 2 : m;
  return true;
}

// Bars i0 ... count - 1 one at a time, as the loop does them (the bars left
// over by the groups), each sum the first operand of its additions. Out of
// line, so that its SSE-encoded additions never sit inside the AVX2 lanes.
[[gnu::noinline]] void RemainingBars(const CalcRecord& r, const FieldColumn& column, bool below,
                                     int32_t i0, int32_t count) {
  for (int32_t i = i0; i < count; ++i) {
    const float value = ColumnAt(column, i);
    float sum = 0.0f;
    for (int32_t j = i + 1; j < count; ++j) {
      const Bar& later = r.bars[j];
      if (below ? !(later.close > value) : !(later.close < value)) {
        sum = OrderedAdd(sum, later.volume);
      }
    }
    r.result[i] = sum;
  }
}

#if defined(__SSE2__)

// sum + term with the sum as the first operand, as the loop adds it: where
// both are NaN, x86 gives the first operand's NaN, and a compiler free to
// swap the operands of a vector addition would give the term's instead.
inline __m128 AddToSum(__m128 sum, __m128 term) {
  asm("addps %1, %0" : "+x"(sum) : "xm"(term));
  return sum;
}

constexpr int kSse2Vectors = 4;  // 16 bars a group

int32_t Sse2Lanes(const CalcRecord& r) {
  FieldColumn column;
  int32_t mode;
  if (!ReadCall(r, &column, &mode)) return -1;
  const bool below = mode == 1;
  const int32_t count = BarCount(r);
  constexpr int32_t kGroup = 4 * kSse2Vectors;
  int32_t i0 = 0;
  for (; i0 + kGroup <= count; i0 += kGroup) {
    __m128 value[kSse2Vectors], sum[kSse2Vectors], lane[kSse2Vectors];
    for (int u = 0; u < kSse2Vectors; ++u) {
      alignas(16) float v[4];
      for (int l = 0; l < 4; ++l) v[l] = ColumnAt(column, i0 + 4 * u + l);
      value[u] = _mm_load_ps(v);
      sum[u] = _mm_setzero_ps();
      lane[u] = _mm_setr_ps(4.0f * u, 4.0f * u + 1, 4.0f * u + 2, 4.0f * u + 3);
    }
    for (int32_t j = i0 + 1; j < count; ++j) {
      const __m128 close = _mm_set1_ps(r.bars[j].close);
      const __m128 volume = _mm_set1_ps(r.bars[j].volume);
      const __m128 step = _mm_set1_ps(static_cast<float>(j - i0));
      for (int u = 0; u < kSse2Vectors; ++u) {
        __m128 counts = below ? _mm_cmpngt_ps(close, value[u]) : _mm_cmpnlt_ps(close, value[u]);
        if (j < i0 + kGroup) counts = _mm_and_ps(counts, _mm_cmplt_ps(lane[u], step));
        sum[u] = AddToSum(sum[u], _mm_and_ps(counts, volume));
      }
    }
    for (int u = 0; u < kSse2Vectors; ++u) _mm_storeu_ps(r.result + i0 + 4 * u, sum[u]);
  }
  RemainingBars(r, column, below, i0, count);
  return 0;
}

#endif

#if defined(__x86_64__) && !defined(_WIN32)
#define VELT_AVX2_LANES 1

constexpr int kAvx2Vectors = 4;  // 32 bars a group

__attribute__((target("avx2"))) inline __m256 AddToSum(__m256 sum, __m256 term) {
  __m256 out;
  asm("vaddps %2, %1, %0" : "=x"(out) : "x"(sum), "xm"(term));
  return out;
}

__attribute__((target("avx2"))) int32_t Avx2Lanes(const CalcRecord& r) {
  FieldColumn column;
  int32_t mode;
  if (!ReadCall(r, &column, &mode)) return -1;
  const bool below = mode == 1;
  const int32_t count = BarCount(r);
  constexpr int32_t kGroup = 8 * kAvx2Vectors;
  int32_t i0 = 0;
  for (; i0 + kGroup <= count; i0 += kGroup) {
    __m256 value[kAvx2Vectors], sum[kAvx2Vectors], lane[kAvx2Vectors];
    for (int u = 0; u < kAvx2Vectors; ++u) {
      alignas(32) float v[8], l8[8];
      for (int l = 0; l < 8; ++l) {
        v[l] = ColumnAt(column, i0 + 8 * u + l);
        l8[l] = static_cast<float>(8 * u + l);
      }
      value[u] = _mm256_load_ps(v);
      sum[u] = _mm256_setzero_ps();
      lane[u] = _mm256_load_ps(l8);
    }
    for (int32_t j = i0 + 1; j < count; ++j) {
      const __m256 close = _mm256_set1_ps(r.bars[j].close);
      const __m256 volume = _mm256_set1_ps(r.bars[j].volume);
      const __m256 step = _mm256_set1_ps(static_cast<float>(j - i0));
      for (int u = 0; u < kAvx2Vectors; ++u) {
        __m256 counts = below ? _mm256_cmp_ps(close, value[u], _CMP_NGT_UQ)
                              : _mm256_cmp_ps(close, value[u], _CMP_NLT_UQ);
        if (j < i0 + kGroup) counts = _mm256_and_ps(counts, _mm256_cmp_ps(lane[u], step, _CMP_LT_OQ));
        sum[u] = AddToSum(sum[u], _mm256_and_ps(counts, volume));
      }
    }
    for (int u = 0; u < kAvx2Vectors; ++u) _mm256_storeu_ps(r.result + i0 + 8 * u, sum[u]);
  }
  RemainingBars(r, column, below, i0, count);
  return 0;
}

#endif

}  // namespace

bool HasAvx2VolumeLanes() {
#if defined(VELT_AVX2_LANES)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

int32_t ForwardVolumeSumSse2(const CalcRecord& r) {
#if defined(__SSE2__)
  return Sse2Lanes(r);
#else
  return ForwardVolumeSumLiteral(r);
#endif
}

int32_t ForwardVolumeSumAvx2(const CalcRecord& r) {
#if defined(VELT_AVX2_LANES)
  if (HasAvx2VolumeLanes()) return Avx2Lanes(r);
#endif
  return ForwardVolumeSumSse2(r);
}

int32_t ForwardVolumeSumLanes(const CalcRecord& r) { return ForwardVolumeSumAvx2(r); }

}  // namespace velt
