// The exported entries and their look-back companions, one pair per row of
// the export table, with C linkage and the host's calling convention.
#include "exports/functions.h"
#include "frame/lookback.h"

#if defined(_WIN32)
#define VELT_API extern "C"
#else
#define VELT_API extern "C" __attribute__((visibility("default")))
#endif

#define VELT_ENTRY(name, function, shape, companion, parameters, gives)      \
  VELT_API int32_t VELT_CALL name(velt::CalcRecord* r) {                     \
    return velt::function(*r);                                               \
  }                                                                          \
  VELT_API int32_t VELT_CALL name##_CALC_PREV(velt::CalcRecord* r) {         \
    return velt::LookbackFrom##companion(*r);                                \
  }
#include "exports/export_table.inc"
#undef VELT_ENTRY
