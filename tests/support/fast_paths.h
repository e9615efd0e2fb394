// The fast paths as the tests see them: every fast-path row of the export
// table (exports/fast_paths.h), and the one check that a fast path gives its
// literal reference's bits, every way the library can run it. For test
// programs that link the library's objects (INTERNAL).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/fast_paths.h"
#include "frame/record.h"
#include "support/test_record.h"

namespace velt::test {

using velt::FastPath;

const std::vector<FastPath>& FastPaths();
const FastPath& FastPathOf(const std::string& entry);  // fails the test where there is none

// The literal reference on `record`: its result, and the output in `out`
// (the host's values where it writes nothing). A pair with state starts
// from `state` and leaves it where the draws do.
int32_t LiteralOn(const FastPath& path, TestRecord& record, std::vector<float>* out,
                  uint32_t* state);

// The entry on `record` every way it can run, each against the literal
// reference on the same record: through the library (the DLL under Wine),
// where a pair with state runs on a new thread of its own, whose generator
// starts at 1; and the test program's own copy of the entry with every
// scratch area taken, and with the processor taken as the baseline of the
// build (no AVX2, no POPCNT). The same result, the same bits in every
// output element, and for a pair with state the same state after.
::testing::AssertionResult SameAsLiteral(const FastPath& path, TestRecord& record);
#define EXPECT_SAME_AS_LITERAL(path, record) \
  EXPECT_TRUE(::velt::test::SameAsLiteral((path), (record)))

}  // namespace velt::test
