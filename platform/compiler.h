// Compiler spellings the library uses in more than one place.
#pragma once

// A function the compiler must inline: a kernel's small steps (their vector
// arguments never cross a call, so the passing convention of a vector does
// not matter), and scalar reads whose float would otherwise pass through
// the x87 stack on 32-bit x86.
#if defined(__GNUC__)
#define VELT_FORCE_INLINE inline __attribute__((always_inline))
#else
#define VELT_FORCE_INLINE inline
#endif

// The same in code built for AVX2, or AVX-512 F: a lane type's operations
// for those instruction sets.
#define VELT_AVX2_INLINE VELT_FORCE_INLINE __attribute__((target("avx2")))
#define VELT_AVX512_INLINE VELT_FORCE_INLINE __attribute__((target("avx512f")))
