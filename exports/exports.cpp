// The exported entries and their look-back companions, one pair per row of
// the export table, with C linkage and the host's calling convention, each
// declared by the public header.
#define VELT_BUILD 1
#include "include/velt.h"

#include "exports/functions.h"
#include "frame/lookback.h"

#define VELT_ENTRY(name, function, shape, companion, uses, horizon, horizon_param, arguments, \
                   parameters, gives, refused, looks)                                         \
  extern "C" VELT_API int32_t VELT_CALL name(CalcRecord* r) { return velt::function(*r); }    \
  extern "C" VELT_API int32_t VELT_CALL name##_CALC_PREV(CalcRecord* r) {                     \
    return velt::LookbackFrom##companion(*r);                                                 \
  }
#define VELT_WINDOW(...)
#define VELT_FAST_PATH(...)
#include "exports/export_table.inc"
#undef VELT_ENTRY
#undef VELT_WINDOW
#undef VELT_FAST_PATH
