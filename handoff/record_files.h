// The record files "c:\kqout\kq0.txt" ... "kq9.txt": one line per security.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// HZQDMFX: on a new code, appends the code, the last bar's local date and
// the series' last value to the numbered record file. Writes the last value
// into the last output element for a security with a code. Returns 1, or -1
// (nothing done) without its three parameters, without bars, for a file
// number outside 0 to 9, or when the last bar has no local date.
int32_t AppendRecordLine(const CalcRecord& r);

}  // namespace velt
