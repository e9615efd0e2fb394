// Every export and companion called as a host with small thread stacks calls
// it: on a thread of 64 KB, at 250, 25,000 and 200,000 bars, with parameters
// that take each fast path, and its peak stack use measured by painting
// (at most 16 KB). The outputs equal the literal references'.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "frame/scratch.h"
#include "support/drive.h"
#include "support/fast_calls.h"
#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"
#include "support/thread_stack.h"
#include "support/velt_library.h"

namespace velt::test {
namespace {

constexpr size_t kSmallStack = 64 * 1024;
const int32_t kBarCounts[] = {250, 25000, 200000};

// Daily bars of a random walk in cents, with volumes and extended words.
ShapedBars MakeMarket(int32_t count) { return MakeShapedBars(Shape::Walk, count, 20240611u); }

// The parameters of one call: p1 a constant, or the closes as a series (with
// their last value replaced where the entry reads it as a number).
struct Params {
  bool series;
  float p1, p2, p3;
  bool lastIsP1 = false;  // the series' last value is p1
};

// The value a name=value item of an argument list gives, 1 where none.
float DefaultOf(const std::string& item) {
  const size_t eq = item.find('=');
  return eq == std::string::npos ? 1.0f : std::strtof(item.c_str() + eq + 1, nullptr);
}

// The calls of support/fast_calls.h for an entry with a fast path; every
// other entry is called with the defaults its argument list names.
std::vector<Params> CallsOf(const CatalogueEntry& e) {
  std::vector<Params> fast;
  const bool series =
      e.shape == ParamShape::SeriesAndNumber || e.shape == ParamShape::SeriesAndTwoNumbers;
  for (const FastCallParams& f : FastCalls()) {
    if (e.name == std::string(f.entry)) fast.push_back({series, f.p1, f.p2, 0, f.lastIsP1});
  }
  if (!fast.empty()) return fast;
  std::vector<std::string> items;
  std::string text = e.arguments;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    items.push_back(item);
    start = end + 1;
  }
  Params p{items[0] == "series", 0, 0, 0};
  float* values[] = {&p.p1, &p.p2, &p.p3};
  for (size_t k = 0; k < items.size() && k < 3; ++k) {
    if (items[k] != "series") *values[k] = DefaultOf(items[k]);
  }
  return {p};
}

// One call's record over a market, owning its parameters and output.
struct Call {
  const ShapedBars* market;
  std::vector<float> p1;
  float p2 = 0, p3 = 0;
  std::vector<float> out;
  CalcRecord record{};

  Call(const ShapedBars& m, const CatalogueEntry& e, const Params& p)
      : market(&m), p2(p.p2), p3(p.p3), out(m.bars.size(), kUntouched) {
    const int arguments = e.shape == ParamShape::Constant              ? 1
                          : e.shape == ParamShape::ConstantAndNumber   ? 2
                          : e.shape == ParamShape::SeriesAndNumber     ? 2
                          : e.shape == ParamShape::SeriesAndTwoNumbers ? 3
                                                                       : 3;
    if (p.series) {
      p1 = m.closes;
      if (p.lastIsP1 && !p1.empty()) p1.back() = p.p1;
    } else {
      p1 = {p.p1};
    }
    record.codeText = "600000";
    record.barCount = static_cast<int32_t>(m.bars.size());
    record.bars = m.bars.data();
    record.extBars = m.ext.data();
    record.param1Start = p.series ? 0 : -1;
    record.param1 = p1.data();
    record.param2 = arguments >= 2 ? &p2 : nullptr;
    record.param3 = arguments >= 3 ? &p3 : nullptr;
    record.result = out.data();
  }
  void Reset() { std::fill(out.begin(), out.end(), kUntouched); }
};

std::string Describe(const CatalogueEntry& e, const Params& p, size_t bars) {
  char text[160];
  std::snprintf(text, sizeof text, "%s(%s%g, %g, %g) on %zu bars", e.name,
                p.series ? "series, " : "", p.series ? p.p2 : p.p1, p.series ? p.p3 : p.p2, p.p3,
                bars);
  return text;
}

// The fast path of an entry, or null.
const FastPath* FastPathOfEntry(const char* entry) { return FindFastPath(entry); }

// The entry of g_direct in this program's own copy of the library objects,
// as an export (a pair with state on a state of its own).
const FastPath* g_direct = nullptr;
int32_t VELT_CALL CallDirectly(CalcRecord* r) {
  uint32_t state = 1;
  return g_direct->fast != nullptr ? g_direct->fast(*r) : g_direct->fastWithState(*r, state);
}

class StackBudget : public ::testing::TestWithParam<int32_t> {};

// Entries whose literal reference is quadratic in the bars whatever the
// parameters: at 200,000 bars their output is held against the literal
// reference over the last bars only (each output reads the bars after it).
bool TailOnly(const char* entry, size_t bars) {
  const FastPath* path = FindFastPath(entry);
  return bars > 50000 && path != nullptr && path->cost == LiteralCost::Bars;
}

// The literal reference of an entry with a fast path on the call's record
// (a pair with state from a new thread's generator state, 1).
void ExpectLiteralBits(const CatalogueEntry& e, Call& call, int32_t result,
                       const std::string& what) {
  const FastPath* path = FastPathOfEntry(e.name);
  if (path == nullptr) return;
  const auto literal = [path](const CalcRecord& r) {
    uint32_t state = 1;
    return path->literal != nullptr ? path->literal(r) : path->literalWithState(r, state);
  };
  CalcRecord r = call.record;
  std::vector<float> expected(call.out.size(), kUntouched);
  size_t from = 0;
  if (TailOnly(e.name, call.out.size())) {
    from = call.out.size() - 3000;
    r.bars += from;
    r.extBars += from;
    r.barCount -= static_cast<int32_t>(from);
  }
  r.result = expected.data() + from;
  EXPECT_EQ(literal(r), result) << what;
  const std::vector<float> actual(call.out.begin() + static_cast<ptrdiff_t>(from), call.out.end());
  expected.erase(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(from));
  EXPECT_TRUE(SameBits(actual, expected)) << what;
}

// Each call twice: on a thread of 64 KB (natively a call that goes deeper
// ends the program; the call's name is printed first), and on a thread of a
// few MB with its stack painted, after one call on the first bars that does
// whatever the platform does on first use (lazy bindings, the zone's rules). The
// measured call of a hand-off entry comes with a new security, so that it
// writes its file and launches its program.
TEST_P(StackBudget, EveryExportOnSmallStacks) {
  const ShapedBars market = MakeMarket(GetParam());
  Drive drive(Drive::Companion::Installed);
  int code = 600000;
  for (const CatalogueEntry& e : kCatalogue) {
    const EntryFn entry = Export(e.name), companion = Export(std::string(e.name) + "_CALC_PREV");
    size_t most = 0, busyMost = 0;
    // Under a sanitizer a call quadratic in the bars takes minutes there.
    if (kInstrumentedStack && TailOnly(e.name, market.bars.size())) continue;
    for (const Params& p : CallsOf(e)) {
      const std::string what = Describe(e, p, market.bars.size());
      std::fprintf(stderr, "%s\n", what.c_str());
      Call small(market, e, p);
      int32_t result = 0;
      RunOnThread(kSmallStack, [&] {
        result = entry(&small.record);
        companion(&small.record);
      });
      ExpectLiteralBits(e, small, result, what + ", 64 KB stack");

      Call painted(market, e, p);
      size_t used = 0, companionUsed = 0;
      int32_t paintedResult = 0, lookback = 0;
      RunOnThread(kPaintingThreadStack, [&] {
        CalcRecord first = painted.record;
        first.barCount = std::min(first.barCount, 250);
        entry(&first);
        painted.Reset();
        const std::string newCode = std::to_string(++code);
        painted.record.codeText = newCode.c_str();
        used = PeakStackUse(entry, &painted.record, &paintedResult);
        companionUsed = PeakStackUse(companion, &painted.record, &lookback);
      });
      if (!kInstrumentedStack) {
        EXPECT_LE(used, kStackBudget) << what;
        EXPECT_LE(companionUsed, kStackBudget) << what << ", companion";
      }
      most = std::max(most, used);

      // A fast path's way where every scratch area is taken, in this
      // program's own copy of the entry (the same code as the library's).
      const bool longUnderSanitizer = kInstrumentedStack && market.bars.size() > 50000;
      if (const FastPath* path = FastPathOfEntry(e.name); path != nullptr && !longUnderSanitizer) {
        Call busy(market, e, p);
        size_t busyUsed = 0;
        int32_t busyResult = 0;
        RunOnThread(kPaintingThreadStack, [&] {
          const EveryScratchAreaTaken taken;
          g_direct = path;
          busyUsed = PeakStackUse(&CallDirectly, &busy.record, &busyResult);
        });
        if (!kInstrumentedStack) {
          EXPECT_LE(busyUsed, kStackBudget) << what << ", every scratch area taken";
        }
        // The 64 KB thread's call gave the literal reference's bits.
        EXPECT_EQ(result, busyResult) << what << ", every scratch area taken";
        EXPECT_TRUE(SameBits(busy.out, small.out)) << what << ", every scratch area taken";
        busyMost = std::max(busyMost, busyUsed);
      }
    }
    std::printf("  %-10s %6zu bytes", e.name, most);
    if (busyMost > 0) std::printf(", %6zu with every scratch area taken", busyMost);
    std::printf("\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, StackBudget, ::testing::ValuesIn(kBarCounts),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
}  // namespace velt::test
