// Each fast path against its literal reference over records built from the
// fuzz input: the same result and the same bits in every output element, NaN
// payloads and signed zeros included, with the host's values left alike
// where neither writes. The pairs are listed in fast_paths.inc.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "exports/functions.h"
#include "fuzz_record.h"

namespace {

using velt::CalcRecord;
using velt::ParamShape;
using Fn = int32_t (*)(const CalcRecord&);
using StateFn = int32_t (*)(const CalcRecord&, uint32_t&);

struct Pair {
  const char* entry;
  const char* fast_name;
  Fn fast, literal;
  StateFn fast_with_state, literal_with_state;
};

const Pair kPairs[] = {
#define VELT_FAST_PATH(entry, fast, literal) \
  {#entry, #fast, &velt::fast, &velt::literal, nullptr, nullptr},
#define VELT_FAST_PATH_WITH_STATE(entry, fast, literal) \
  {#entry, #fast, nullptr, nullptr, &velt::fast, &velt::literal},
#include "fast_paths.inc"
#undef VELT_FAST_PATH
#undef VELT_FAST_PATH_WITH_STATE
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
constexpr size_t kPairCount = sizeof kPairs / sizeof kPairs[0] - 1;

ParamShape ShapeOf(const char* entry) {
  for (const velt::CatalogueEntry& e : velt::kCatalogue) {
    if (std::strcmp(e.name, entry) == 0) return e.shape;
  }
  velt::fuzz::Fail(entry, "not in the export table");
}

void Report(const Pair& p, const char* what, size_t i, uint32_t fast, uint32_t literal) {
  std::fprintf(stderr, "\n%s (%s) differs from its literal reference: %s %zu: 0x%08x vs 0x%08x\n",
               p.fast_name, p.entry, what, i, fast, literal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (kPairCount == 0) return 0;
  FuzzedDataProvider in(data, size);
  const Pair& p = kPairs[in.ConsumeIntegralInRange<size_t>(0, kPairCount - 1)];
  const bool shaped = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  const ParamShape shape = ShapeOf(p.entry);
  velt::fuzz::FuzzRecord fast, literal;
  const uint32_t state = in.ConsumeIntegral<uint32_t>();
  fast.Build(in, shape, shaped, shape == ParamShape::None);
  fast.CopyTo(literal);
  fast.Keep();
  literal.Keep();
  int32_t fast_result, literal_result;
  if (p.fast != nullptr) {
    fast_result = p.fast(*fast.Record());
    literal_result = p.literal(*literal.Record());
  } else {
    uint32_t fast_state = state, literal_state = state;
    fast_result = p.fast_with_state(*fast.Record(), fast_state);
    literal_result = p.literal_with_state(*literal.Record(), literal_state);
    if (fast_state != literal_state) {
      Report(p, "state after the call", 0, fast_state, literal_state);
      std::abort();
    }
  }
  fast.CheckInputs(p.fast_name);
  literal.CheckInputs(p.fast_name);
  if (fast_result != literal_result) {
    Report(p, "result", 0, static_cast<uint32_t>(fast_result), static_cast<uint32_t>(literal_result));
    std::abort();
  }
  const velt::fuzz::Block<float>& a = fast.Output();
  const velt::fuzz::Block<float>& b = literal.Output();
  for (size_t i = 0; i < a.count; ++i) {
    uint32_t x, y;
    std::memcpy(&x, &a.data[i], sizeof x);
    std::memcpy(&y, &b.data[i], sizeof y);
    if (x != y) {
      Report(p, "element", i, x, y);
      std::abort();
    }
  }
  return 0;
}
