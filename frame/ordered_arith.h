// Additions whose operand order is kept, for sums that may hold NaNs.
//
// Where both operands of an x86 addition are NaN, the result is the first
// operand's NaN (quieted), so a running sum `sum = sum + term` keeps the NaN
// it met first. A compiler takes floating-point addition as commutative and
// may swap the operands when it allocates registers, differently in the
// 64-bit and the 32-bit build, and then the term's NaN wins. These helpers
// issue the one addition instruction with the sum as its first operand.
// Every other result is that of a plain `a + b`.
#pragma once

#include "platform/compiler.h"
#include "platform/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VELT_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace velt {

// a + b, with a's NaN kept where both are NaN.
VELT_FORCE_INLINE double OrderedAdd(double a, double b) {
#if defined(__SSE2__)
  asm("addsd %1, %0" : "+x"(a) : "xm"(b));
  return a;
#else
  return a + b;
#endif
}

VELT_FORCE_INLINE float OrderedAdd(float a, float b) {
#if defined(__SSE2__)
  asm("addss %1, %0" : "+x"(a) : "xm"(b));
  return a;
#else
  return a + b;
#endif
}

#if defined(__SSE2__)
// Lane by lane a + b, with a's NaNs kept. The term stays in a register: a
// packed SSE operand from memory must be 16-byte aligned.
VELT_FORCE_INLINE __m128d OrderedAdd(__m128d a, __m128d b) {
  asm("addpd %1, %0" : "+x"(a) : "x"(b));
  return a;
}

VELT_FORCE_INLINE __m128 OrderedAdd(__m128 a, __m128 b) {
  asm("addps %1, %0" : "+x"(a) : "x"(b));
  return a;
}
#endif

#if VELT_AVX2_KERNELS
// The same in functions built for AVX2, VEX-encoded: one value, and AVX
// lanes.
VELT_FORCE_INLINE __attribute__((target("avx2"))) double OrderedAddVex(double a, double b) {
  double sum;
  asm("vaddsd %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}

VELT_FORCE_INLINE __attribute__((target("avx2"))) float OrderedAddVex(float a, float b) {
  float sum;
  asm("vaddss %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}

VELT_FORCE_INLINE __attribute__((target("avx2"))) __m256d OrderedAdd(__m256d a, __m256d b) {
  __m256d sum;
  asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}

VELT_FORCE_INLINE __attribute__((target("avx2"))) __m256 OrderedAdd(__m256 a, __m256 b) {
  __m256 sum;
  asm("vaddps %2, %1, %0" : "=x"(sum) : "x"(a), "xm"(b));
  return sum;
}
#endif

}  // namespace velt
