// The security change flag: whether the host has moved to another security
// since the last time a formula asked, and the code it remembered.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// HBH: mode 1 writes 1.0 on every bar when the security's code differs from
// the one remembered (and remembers it), else 0.0; mode 2 writes the
// remembered code from bar 1 on.
int32_t SecurityChangeFlag(const CalcRecord& r);

}  // namespace velt
