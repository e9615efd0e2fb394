// The hand-off of the current security's code to the companion program.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// HZQDMF: on a new code, rewrites "c:\velt\tlsw.txt" with it and launches
// "c:\velt\mrb.exe"; then fills the output with the code from bar N-1 on.
int32_t HandOffCode(const CalcRecord& r);

}  // namespace velt
