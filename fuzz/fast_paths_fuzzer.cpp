// Each fast path of the export table (exports/fast_paths.h) against its literal
// reference over cases decoded from the input (fast_path_input.h): series
// from a few bars to beyond the longest regime edge, built by a generator
// from a shape and a seed; lengths and parameters at every regime edge the
// table lists; the fast path run with every scratch area taken or on the
// baseline processor or with AVX2 but not AVX-512 where the input asks. The same result, the same
// bits in every output element (NaN payloads and signed zeros included), the host's values left
// alike where neither writes, the same generator state after, and nothing but the output written.
//
// With VELT_FUZZ_WRITE_SEEDS=FOLDER the program writes a seed for both
// sides of every regime edge, every way, into FOLDER and ends (the fuzz runs
// do so first, into their working corpus).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exports/fast_paths.h"
#include "fast_path_input.h"
#include "frame/scratch.h"
#include "fuzz_record.h"
#include "platform/cpu_features.h"
#include "support/shaped_bars.h"

namespace {

using velt::CalcRecord;
using velt::FastPath;

void Report(const FastPath& p, const char* what, size_t i, uint32_t fast, uint32_t literal) {
  std::fprintf(stderr, "\n%s (%s) differs from its literal reference: %s %zu: 0x%08x vs 0x%08x\n",
               p.function, p.entry, what, i, fast, literal);
}

// The seeds of every regime edge, into `folder`.
void WriteSeeds(const char* folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const std::vector<velt::fuzz::NamedInput> inputs = velt::fuzz::EdgeInputs();
  for (const velt::fuzz::NamedInput& input : inputs) {
    std::ofstream(fs::path(folder) / input.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.bytes.data()),
               static_cast<std::streamsize>(input.bytes.size()));
  }
  std::fprintf(stderr, "%zu seeds written to %s\n", inputs.size(), folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("VELT_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velt::fuzz::FastPathCase c = velt::fuzz::DecodeCase(data, size);
  if (c.pair == nullptr) return -1;  // names no pair: not a case, and not kept
  const FastPath& p = *c.pair;
  const velt::test::ShapedBars bars =
      velt::test::MakeShapedBars(c.shape, c.bars, c.seed, c.specials);
  velt::fuzz::FuzzRecord fast, literal;
  fast.BuildShaped(bars, p.shape, c.shaped, c.presence, c.start, c.lastIsP1, c.p1, c.p2, c.p3,
                   c.host);
  fast.CopyTo(literal);
  fast.Keep();
  literal.Keep();

  int32_t fast_result, literal_result;
  uint32_t fast_state = c.state, literal_state = c.state;
  {
    std::optional<velt::EveryScratchAreaTaken> taken;
    std::optional<velt::CpuWayForced> narrower;
    if (c.scratchTaken) taken.emplace();
    if (c.narrower) narrower.emplace(c.way);
    fast_result =
        p.fast != nullptr ? p.fast(*fast.Record()) : p.fastWithState(*fast.Record(), fast_state);
  }
  literal_result = p.literal != nullptr ? p.literal(*literal.Record())
                                        : p.literalWithState(*literal.Record(), literal_state);
  if (fast_state != literal_state) {
    Report(p, "state after the call", 0, fast_state, literal_state);
    std::abort();
  }
  fast.CheckInputs(p.function);
  literal.CheckInputs(p.function);
  if (fast_result != literal_result) {
    Report(p, "result", 0, static_cast<uint32_t>(fast_result),
           static_cast<uint32_t>(literal_result));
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
