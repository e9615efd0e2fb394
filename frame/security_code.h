#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// The current security's integer code: 0 for an index (codeText unread),
// else codeText read as atoi reads it, wrapping in 32 bits. A null text is
// empty and gives 0.
int32_t SecurityCode(const CalcRecord& r);

}  // namespace velt
