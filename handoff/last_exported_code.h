// The code most recently handed to a companion, shared by the code hand-off
// and the record files: 1.0 when the library is loaded.
#pragma once

namespace velt {

// Makes `code` the last handed-off code and tells whether it differs from
// the one before: true means this call hands the code off. One atomic
// exchange, so of several threads that meet the same new code at once
// exactly one is told to hand it off.
bool TakeNewCode(float code);

}  // namespace velt
