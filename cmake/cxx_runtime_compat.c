/* What this compiler's static C++ run time needs of the C library beyond
 * glibc 2.31, for the Linux release build against an older C library
 * (cmake/linux-sysroot.cmake). libstdc++.a was compiled against glibc 2.36
 * and refers to two symbols that glibc 2.31 lacks; the link fails without
 * them, and every other newer symbol fails it too.
 *
 * __libc_single_threaded: libstdc++ skips its atomic operations (reference
 * counts, guards of static locals) while this is nonzero. Zero says that
 * other threads may run, which is true at any time, so the run time always
 * takes its atomic path, as it did before glibc 2.32.
 *
 * arc4random: std::random_device's source when asked for "arc4random".
 * velt-host never makes a random_device; the member that refers to it comes
 * in with the string instantiations. The kernel's random numbers serve.
 *
 * cmake/VeltInstall.cmake defines VELT_DEFINE_SINGLE_THREADED and
 * VELT_DEFINE_ARC4RANDOM for a C library that lacks the symbol. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

#ifdef VELT_DEFINE_SINGLE_THREADED
char __libc_single_threaded = 0;
#endif

#ifdef VELT_DEFINE_ARC4RANDOM
uint32_t arc4random(void) {
  uint32_t value = 0;
  ssize_t got;
  do {
    got = getrandom(&value, sizeof value, 0);
  } while (got < 0 && errno == EINTR);
  if (got != (ssize_t)sizeof value) abort();
  return value;
}
#endif
