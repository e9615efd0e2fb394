// Each fast path of the table (exports/functions.h) against its literal
// reference over cases decoded from the input (fast_path_input.h): series
// from a few bars to beyond the longest regime edge, built by a generator
// from a shape and a seed; lengths and parameters at every regime edge the
// table lists; the fast path run with every scratch area taken or on the
// baseline processor where the input asks. The same result, the same bits
// in every output element (NaN payloads and signed zeros included), the
// host's values left alike where neither writes, the same generator state
// after, and nothing but the output written.
//
// With VELT_FUZZ_WRITE_SEEDS=FOLDER the program writes a seed for both
// sides of every regime edge, every way, into FOLDER and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "exports/functions.h"
#include "fast_path_input.h"
#include "frame/scratch.h"
#include "fuzz_record.h"
#include "platform/cpu_features.h"
#include "support/fast_calls.h"
#include "support/shaped_bars.h"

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
  const velt::RegimeEdge* edges;
  size_t edge_count;
};

#define VELT_FUZZ_PAIR(entry, fast, literal)            \
  {#entry,  #fast,   &velt::fast,       &velt::literal, \
   nullptr, nullptr, velt::fast##Edges, std::size(velt::fast##Edges)},
#define VELT_FUZZ_PAIR_WITH_STATE(entry, fast, literal)     \
  {#entry,      #fast,          nullptr,           nullptr, \
   &velt::fast, &velt::literal, velt::fast##Edges, std::size(velt::fast##Edges)},
const Pair kPairs[] = {VELT_FAST_PATHS(VELT_FUZZ_PAIR, VELT_FUZZ_PAIR_WITH_STATE)};
#undef VELT_FUZZ_PAIR
#undef VELT_FUZZ_PAIR_WITH_STATE

ParamShape ShapeOf(const char* entry) {
  for (const velt::CatalogueEntry& e : velt::kCatalogue) {
    if (std::strcmp(e.name, entry) == 0) return e.shape;
  }
  velt::fuzz::Fail(entry, "not in the export table");
}

const std::vector<velt::fuzz::PairInfo>& Pairs() {
  static const std::vector<velt::fuzz::PairInfo> pairs = [] {
    std::vector<velt::fuzz::PairInfo> v;
    for (const Pair& p : kPairs) v.push_back({p.entry, ShapeOf(p.entry), p.edges, p.edge_count});
    return v;
  }();
  return pairs;
}

void Report(const Pair& p, const char* what, size_t i, uint32_t fast, uint32_t literal) {
  std::fprintf(stderr, "\n%s (%s) differs from its literal reference: %s %zu: 0x%08x vs 0x%08x\n",
               p.fast_name, p.entry, what, i, fast, literal);
}

// Both sides of every regime edge of every pair, every way, on shapes in
// turn (for the longest series prices on a tick: the nearest match often
// lies beyond the near bars, and the literal scan stays short).
void WriteSeeds(const char* folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  uint32_t seed = 1;
  int written = 0;
  for (size_t p = 0; p < std::size(kPairs); ++p) {
    // Where an edge leaves a parameter open, the entry's plainest call.
    const velt::test::FastCallParams* call = velt::test::FirstFastCall(kPairs[p].entry);
    const float p1 = call != nullptr ? call->p1 : 5, p2 = call != nullptr ? call->p2 : 4, p3 = 1;
    for (size_t e = 0; e < kPairs[p].edge_count; ++e) {
      for (int delta : {-1, 1}) {
        for (int way = 0; way < 3; ++way) {
          const bool lengthy = kPairs[p].edges[e].bars > 5000;
          const auto shape = lengthy ? velt::test::Shape::Tick
                                     : static_cast<velt::test::Shape>(seed % velt::test::kShapes);
          const velt::fuzz::EdgeSeed s{p,        e,        delta,         delta, shape, seed,
                                       way == 1, way == 2, seed % 4 == 0, p1,    p2,    p3};
          const std::vector<uint8_t> bytes = velt::fuzz::EncodeEdgeCase(s);
          char name[96];
          std::snprintf(name, sizeof name, "edge-%s-%zu-%s-%s", kPairs[p].entry, e,
                        delta < 0 ? "below" : "above",
                        way == 0   ? "plain"
                        : way == 1 ? "scratch-taken"
                                   : "baseline");
          std::ofstream(fs::path(folder) / name, std::ios::binary)
              .write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
          ++seed;
          ++written;
        }
      }
    }
  }
  std::fprintf(stderr, "%d seeds written to %s\n", written, folder);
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
  const velt::fuzz::FastPathCase c = velt::fuzz::DecodeCase(data, size, Pairs());
  const Pair& p = kPairs[c.pair];
  const velt::test::ShapedBars bars =
      velt::test::MakeShapedBars(c.shape, c.bars, c.seed, c.specials);
  velt::fuzz::FuzzRecord fast, literal;
  fast.BuildShaped(bars, ShapeOf(p.entry), c.shaped, c.presence, c.start, c.lastIsP1, c.p1, c.p2,
                   c.p3, c.host);
  fast.CopyTo(literal);
  fast.Keep();
  literal.Keep();

  int32_t fast_result, literal_result;
  uint32_t fast_state = c.state, literal_state = c.state;
  {
    std::optional<velt::EveryScratchAreaTaken> taken;
    std::optional<velt::CpuWayForced> baseline;
    if (c.scratchTaken) taken.emplace();
    if (c.baseline) baseline.emplace(velt::CpuWay::Baseline);
    fast_result =
        p.fast != nullptr ? p.fast(*fast.Record()) : p.fast_with_state(*fast.Record(), fast_state);
  }
  literal_result = p.literal != nullptr ? p.literal(*literal.Record())
                                        : p.literal_with_state(*literal.Record(), literal_state);
  if (fast_state != literal_state) {
    Report(p, "state after the call", 0, fast_state, literal_state);
    std::abort();
  }
  fast.CheckInputs(p.fast_name);
  literal.CheckInputs(p.fast_name);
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
