// The kernels built for one processor way: where this processor cannot run
// them, every case is skipped rather than stopped by an illegal instruction.
#include <gtest/gtest.h>

namespace {

class KernelsNeedTheirProcessor : public testing::Environment {
 public:
  void SetUp() override {
#if defined(VELT_KERNELS_NEED_AVX2)
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor has no AVX2";
#endif
  }
};

[[maybe_unused]] testing::Environment* const kCheck =
    testing::AddGlobalTestEnvironment(new KernelsNeedTheirProcessor);

}  // namespace
