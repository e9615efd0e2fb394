// A library that exports one entry and its companion and nothing else, for
// the host's message about the exports a library lacks.
#include <cstdint>

#include "frame/record.h"

#if defined(_WIN32)
#define PARTIAL_EXPORT
#else
#define PARTIAL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
PARTIAL_EXPORT int32_t VELT_CALL MYMACLOSE(velt::CalcRecord*) { return -1; }
PARTIAL_EXPORT int32_t VELT_CALL MYMACLOSE_CALC_PREV(velt::CalcRecord*) { return 0; }
}
