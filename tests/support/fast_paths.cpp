/*
 * Runs a fast path and its literal reference on the same record and compares the return value and
 * the output bits. SameAsLiteral takes the reference result first, then tries the library and the
 * program's own copy under several conditions, and returns at the first difference with the name
 * of the way that failed. Paths come in two kinds, plain ones and ones that carry a generator
 * state; a null plain pointer marks the second kind, and the state pointer is used instead.
 */
#include "support/fast_paths.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "exports/fast_paths.h"
#include "frame/scratch.h"
#include "platform/cpu_features.h"
#include "support/velt_library.h"

namespace velt::test {

namespace {

const std::vector<FastPath> kPaths(std::begin(kFastPaths), std::end(kFastPaths));

// One way's result against the literal reference's.
::testing::AssertionResult Compare(const char* way, int32_t result, const std::vector<float>& out,
                                   int32_t literalResult, const std::vector<float>& literal) {
  if (result != literalResult) {
    return ::testing::AssertionFailure()
           << way << ": result " << result << ", the literal reference " << literalResult;
  }
  const ::testing::AssertionResult same = SameBits(out, literal);
  if (!same) return ::testing::AssertionFailure() << way << ": " << same.message();
  return ::testing::AssertionSuccess();
}

}  // namespace

const std::vector<FastPath>& FastPaths() { return kPaths; }

const FastPath& FastPathOf(const std::string& entry) {
  for (const FastPath& p : kPaths) {
    if (entry == p.entry) return p;
  }
  // The failure does not stop the test, so the caller still needs a valid reference and goes on
  // with the first path of the table, which must not be empty.
  ADD_FAILURE() << entry << " has no fast path";
  return kPaths.front();
}

int32_t LiteralOn(const FastPath& path, TestRecord& record, std::vector<float>* out,
                  uint32_t* state) {
  const std::string what = std::string(path.entry) + ", literal reference";
  // `state` is dereferenced only for a pair with state; a plain path leaves it as it was.
  const int32_t result = path.literal != nullptr ? record.Call(what, path.literal)
                                                 : record.Call(what, path.literalWithState, *state);
  *out = record.Out();
  return result;
}

::testing::AssertionResult SameAsLiteral(const FastPath& path, TestRecord& record) {
  const std::string entry = path.entry;
  std::vector<float> literal;
  // Matches the start of a new thread's generator, so the library run below draws the same
  // sequence.
  uint32_t literalState = 1;
  const int32_t literalResult = LiteralOn(path, record, &literal, &literalState);

  // Through the library.
  int32_t result = 0;
  if (path.literal != nullptr) {
    result = record.Call(entry);
  } else {
    // Earlier draws on the test's own thread would have moved its generator on. The join comes
    // before `result` is read, since the lambda writes it by reference.
    std::thread fresh([&] { result = record.Call(entry); });
    fresh.join();
  }
  ::testing::AssertionResult same =
      Compare("through the library", result, record.Out(), literalResult, literal);
  if (!same) return same;

  // The program's own copy, every scratch area taken, then on each
  // narrower way than the processor's (the baseline, AVX2 without AVX-512).
  enum Way { kBusy, kBaseline, kAvx2Only };
  for (const Way w : {kBusy, kBaseline, kAvx2Only}) {
    // On a processor below AVX-512, forcing AVX2 would repeat its own way or ask for instructions
    // it may not have.
    if (w == kAvx2Only && Cpu().way != CpuWay::Avx512) continue;
    const std::string way = w == kBusy       ? "every scratch area taken"
                            : w == kBaseline ? "the baseline processor"
                                             : "AVX2 without AVX-512";
    // Starts afresh for each way; a state carried over from the previous one would change the
    // draws.
    uint32_t state = 1;
    {
      // At most one of the two is filled, and the inner block ends it before the comparison and
      // before the next way begins.
      std::optional<EveryScratchAreaTaken> taken;
      std::optional<CpuWayForced> forced;
      if (w == kBusy) {
        taken.emplace();
      } else {
        forced.emplace(w == kBaseline ? CpuWay::Baseline : CpuWay::Avx2);
      }
      result = path.fast != nullptr ? record.Call(entry + ", " + way, path.fast)
                                    : record.Call(entry + ", " + way, path.fastWithState, state);
    }
    same = Compare(way.c_str(), result, record.Out(), literalResult, literal);
    if (!same) return same;
    // Equal output is not enough: a path that made one draw too many could match every element
    // here and still put the next call out of step.
    if (path.fast == nullptr && state != literalState) {
      return ::testing::AssertionFailure() << way << ": the generator state after the call differs";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velt::test
