// Calls made on a thread of a chosen stack size, and the peak stack use of a
// call measured by painting: the stack below the caller's frame is filled
// with a pattern, the call is made, and the deepest word that no longer
// holds the pattern marks how far the call went. (Wine does not enforce a
// small thread stack, so painting is what shows the use in the DLL.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "frame/record.h"
#include "support/velt_library.h"

namespace velt::test {

// The most stack a call of an export may take from its caller.
inline constexpr size_t kStackBudget = 16 * 1024;

// Runs `body` on a new thread whose stack is `bytes` (natively a pthread
// stack of that size; on Windows a thread whose stack reserves that much)
// and waits for it to end.
void RunOnThread(size_t bytes, const std::function<void()>& body);

// The stack the call fn(r) used below the caller's frame, in bytes, and
// its result in *result. Call it on a thread with a few MB of stack (the
// painted region is 512 KB).
size_t PeakStackUse(EntryFn fn, CalcRecord* r, int32_t* result);

// A stack size at which the painted region of PeakStackUse fits.
inline constexpr size_t kPaintingThreadStack = 4 * 1024 * 1024;

// Whether this build's instrumentation makes stack frames larger than the
// shipped build's (AddressSanitizer): budgets do not apply there.
constexpr bool kInstrumentedStack =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace velt::test
