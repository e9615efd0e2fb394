#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/cpu_features.h"

#if defined(_WIN32)
#include <stdlib.h>
#include <time.h>
#include <windows.h>
#endif

int main(int argc, char** argv) {
  if (const char* cpu = std::getenv("VELT_CPU"); velt::VeltCpuMisnamed(cpu)) {
    std::fprintf(stderr, "VELT_CPU=%s names no way of the processor (baseline, avx2, avx512)\n",
                 cpu);
    return 2;
  }
#if defined(_WIN32)
  // The C run time reads TZ in its own format and misreads a zone name;
  // without TZ it follows the system's zone, as on a user's machine.
  _putenv("TZ=");
  _tzset();
#endif
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
#if defined(_WIN32)
  // Under Wine the ordinary exit of a test program now and then crashes in
  // the teardown after every case has run and reported, failing a run that
  // passed. The results are out, so the program ends here at once.
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(failed));
#endif
  return failed;
}
