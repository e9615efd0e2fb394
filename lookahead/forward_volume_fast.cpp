// The forward volume sums of several bars at once, one bar per SIMD lane.
// Each lane adds the later bars' volumes in index order, in single precision,
// exactly as the one-bar loop does, the sum the first operand of every
// addition (OrderedAdd); a later bar that does not count adds +0.0 instead
// of nothing, which leaves every sum as it was (a sum that starts at +0.0 is
// never -0.0, and x + 0.0 is x for every other x, NaN and infinities
// included). A lane whose bar lies beyond the later bar still to be added
// adds +0.0 the same way, so every group of bars runs over the later bars
// from its first bar on.

#include <emmintrin.h>

#include "frame/ordered_arith.h"
#include "lookahead/forward_volume.h"
#include "platform/cpu_features.h"

#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

namespace {

constexpr int kSse2Vectors = kSse2VolumeGroup / 4;

// Bars from..count-1 one at a time, as the loop adds them (the bars left
// over by the groups), each sum the first operand of its additions. Out of
// line, so that its SSE-encoded additions never sit inside the AVX2 lanes.
[[gnu::noinline]] void RemainingBars(const VolumeWork& w, int32_t from) {
  for (int32_t i = from; i < w.count; ++i) {
    const float value = ColumnAt(w.column, i);
    float sum = 0.0f;
    for (int32_t j = i + 1; j < w.count; ++j) {
      const Bar& later = w.bars[j];
      if (w.below ? !(later.close > value) : !(later.close < value))
        sum = OrderedAdd(sum, later.volume);
    }
    w.out[i] = sum;
  }
}

}  // namespace

void SumInSse2Lanes(const VolumeWork& w) {
  const int32_t count = w.count;
  int32_t i0 = 0;
  for (; i0 + kSse2VolumeGroup <= count; i0 += kSse2VolumeGroup) {
    __m128 value[kSse2Vectors], sum[kSse2Vectors], lane[kSse2Vectors];
    for (int u = 0; u < kSse2Vectors; ++u) {
      alignas(16) float v[4];
      for (int l = 0; l < 4; ++l) v[l] = ColumnAt(w.column, i0 + 4 * u + l);
      value[u] = _mm_load_ps(v);
      sum[u] = _mm_setzero_ps();
      lane[u] = _mm_setr_ps(4.0f * u, 4.0f * u + 1, 4.0f * u + 2, 4.0f * u + 3);
    }
    for (int32_t j = i0 + 1; j < count; ++j) {
      const __m128 close = _mm_set1_ps(w.bars[j].close);
      const __m128 volume = _mm_set1_ps(w.bars[j].volume);
      const __m128 step = _mm_set1_ps(static_cast<float>(j - i0));
      for (int u = 0; u < kSse2Vectors; ++u) {
        __m128 counts = w.below ? _mm_cmpngt_ps(close, value[u]) : _mm_cmpnlt_ps(close, value[u]);
        if (j < i0 + kSse2VolumeGroup) counts = _mm_and_ps(counts, _mm_cmplt_ps(lane[u], step));
        sum[u] = OrderedAdd(sum[u], _mm_and_ps(counts, volume));
      }
    }
    for (int u = 0; u < kSse2Vectors; ++u) _mm_storeu_ps(w.out + i0 + 4 * u, sum[u]);
  }
  RemainingBars(w, i0);
}

#if VELT_AVX2_KERNELS

namespace {
constexpr int kAvx2Vectors = kAvx2VolumeGroup / 8;
}  // namespace

__attribute__((target("avx2"))) void SumInAvx2Lanes(const VolumeWork& w) {
  const int32_t count = w.count;
  int32_t i0 = 0;
  for (; i0 + kAvx2VolumeGroup <= count; i0 += kAvx2VolumeGroup) {
    __m256 value[kAvx2Vectors], sum[kAvx2Vectors], lane[kAvx2Vectors];
    for (int u = 0; u < kAvx2Vectors; ++u) {
      alignas(32) float v[8], l8[8];
      for (int l = 0; l < 8; ++l) {
        v[l] = ColumnAt(w.column, i0 + 8 * u + l);
        l8[l] = static_cast<float>(8 * u + l);
      }
      value[u] = _mm256_load_ps(v);
      sum[u] = _mm256_setzero_ps();
      lane[u] = _mm256_load_ps(l8);
    }
    for (int32_t j = i0 + 1; j < count; ++j) {
      const __m256 close = _mm256_set1_ps(w.bars[j].close);
      const __m256 volume = _mm256_set1_ps(w.bars[j].volume);
      const __m256 step = _mm256_set1_ps(static_cast<float>(j - i0));
      for (int u = 0; u < kAvx2Vectors; ++u) {
        __m256 counts = w.below ? _mm256_cmp_ps(close, value[u], _CMP_NGT_UQ)
                                : _mm256_cmp_ps(close, value[u], _CMP_NLT_UQ);
        if (j < i0 + kAvx2VolumeGroup)
          counts = _mm256_and_ps(counts, _mm256_cmp_ps(lane[u], step, _CMP_LT_OQ));
        sum[u] = OrderedAdd(sum[u], _mm256_and_ps(counts, volume));
      }
    }
    for (int u = 0; u < kAvx2Vectors; ++u) _mm256_storeu_ps(w.out + i0 + 8 * u, sum[u]);
  }
  RemainingBars(w, i0);
}

#endif

}  // namespace velt
