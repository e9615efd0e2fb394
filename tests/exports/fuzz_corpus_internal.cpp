// The fast-path fuzz target's corpus replayed as ordinary cases: every input
// kept in fuzz/corpus/fast_paths_fuzzer (what fuzzing found) and the seeds of
// every regime edge (made here as the fuzz runs make them), decoded as the
// fuzz target decodes them, and the fast
// path held against its literal reference every way (support/fast_paths.h),
// through the library too: the DLL under Wine in the win32 build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fast_path_input.h"
#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"

namespace fs = std::filesystem;

namespace velt::test {
namespace {

// The record of a case, as the fuzz target builds it.
TestRecord RecordOf(const fuzz::FastPathCase& c, ParamShape shape) {
  const ShapedBars b = MakeShapedBars(c.shape, c.bars, c.seed, c.specials);
  TestRecord r(b.bars);
  r.WithExtBars(b.ext).WithCode("1").HostOutput(std::vector<float>(b.bars.size(), c.host));
  if (c.shaped) {
    r.ForShape(shape, b.closes, c.p1, c.p2, c.p3, c.lastIsP1);
    if (SeriesFirst(shape)) r.Param1Start(c.start);
    return r;
  }
  r.NoParam1().NoParam2().NoParam3();
  if (c.presence & 1) {
    if (c.presence & 16) {
      r.Series(c.start, b.closes);
    } else {
      r.Constant(c.p1);
    }
  }
  if (c.presence & 2) r.Param2(c.p2);
  if (c.presence & 4) r.Param3(c.p3);
  if (c.presence & 8) r.Param4(0.0f);
  return r;
}

// One input replayed: the case it decodes to against the literal reference
// every way.
void Replay(const std::string& name, const std::vector<uint8_t>& bytes) {
  const fuzz::FastPathCase c = fuzz::DecodeCase(bytes.data(), bytes.size());
  ASSERT_NE(nullptr, c.pair) << name << " names no fast path of the export table";
  TestRecord r = RecordOf(c, c.pair->shape);
  EXPECT_SAME_AS_LITERAL(*c.pair, r)
      << name << ": " << c.pair->entry << ", " << c.bars << " bars of " << ShapeName(c.shape);
}

TEST(FuzzCorpus, EveryKeptInputGivesTheLiteralBitsEveryWay) {
  size_t replayed = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(VELT_FAST_PATH_CORPUS)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    Replay(file.path().filename().string(), bytes);
    ++replayed;
  }
  EXPECT_GT(replayed, 0u) << "no inputs in " << VELT_FAST_PATH_CORPUS;
}

TEST(FuzzCorpus, EveryEdgeSeedGivesTheLiteralBitsEveryWay) {
  for (const fuzz::NamedInput& input : fuzz::EdgeInputs()) Replay(input.name, input.bytes);
}

}  // namespace
}  // namespace velt::test
