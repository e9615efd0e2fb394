/*
 * Gathers the processor's features as bits, caches them in one atomic word and builds each Cpu()
 * answer from it. The mask in g_allowed is applied after the cached word is read, so a
 * CpuWayForced acts from the next call on without a new probe, and it can only take features away.
 */
#include "platform/cpu_features.h"

#include <atomic>
#include <cstdlib>

namespace velt {

namespace {

constexpr uint32_t kAvx2 = 1u << 0;
constexpr uint32_t kPopcnt = 1u << 1;
constexpr uint32_t kAvx512 = 1u << 2;
// Tells a finished probe that found nothing from the initial 0, which would be probed again on
// every call.
constexpr uint32_t kProbed = 1u << 31;

// The features a way allows.
uint32_t Allowed(CpuWay way) {
  switch (way) {
    case CpuWay::Baseline:
      return 0;
    case CpuWay::Avx2:
      return kAvx2 | kPopcnt;
    case CpuWay::Avx512:
      break;
  }
  return kAvx2 | kPopcnt | kAvx512;
}

// The probe's answer, once made (a word written with the same value by
// whichever calls come first: nothing waits), and the mask of CpuWayForced.
std::atomic<uint32_t> g_probed{0};
std::atomic<uint32_t> g_allowed{~0u};

uint32_t Probe() {
  uint32_t features = 0;
#if VELT_AVX2_KERNELS || VELT_POPCNT_KERNELS
  __builtin_cpu_init();
#endif
#if VELT_AVX2_KERNELS
  if (__builtin_cpu_supports("avx2")) features |= kAvx2;
  // Needs AVX2 as well, since Cpu() reports Baseline whenever that bit is clear.
  if ((features & kAvx2) && __builtin_cpu_supports("avx512f")) features |= kAvx512;
#endif
#if VELT_POPCNT_KERNELS
  if (__builtin_cpu_supports("popcnt")) features |= kPopcnt;
#endif
  CpuWay forced;
  if (CpuWayFromText(std::getenv("VELT_CPU"), &forced)) features &= Allowed(forced);
  return features;
}

}  // namespace

CpuFeatures Cpu() {
  uint32_t f = g_probed.load(std::memory_order_relaxed);
  if ((f & kProbed) == 0) {
    f = Probe() | kProbed;
    g_probed.store(f, std::memory_order_relaxed);
  }
  f &= g_allowed.load(std::memory_order_relaxed);
  CpuFeatures out;
  out.way = (f & kAvx2) == 0     ? CpuWay::Baseline
            : (f & kAvx512) == 0 ? CpuWay::Avx2
                                 : CpuWay::Avx512;
  out.popcnt = (f & kPopcnt) != 0;
  return out;
}

// Keeps the mask it replaces, so nested objects must end in reverse order.
CpuWayForced::CpuWayForced(CpuWay way)
    : before_(g_allowed.exchange(Allowed(way) | kProbed, std::memory_order_relaxed)) {}

CpuWayForced::~CpuWayForced() { g_allowed.store(before_, std::memory_order_relaxed); }

}  // namespace velt
