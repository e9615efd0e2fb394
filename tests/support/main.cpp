#include <gtest/gtest.h>

#if defined(_WIN32)
#include <stdlib.h>
#include <time.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The C run time reads TZ in its own format and misreads a zone name;
  // without TZ it follows the system's zone, as on a user's machine.
  _putenv("TZ=");
  _tzset();
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
