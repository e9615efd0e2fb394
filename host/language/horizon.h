// How far a script's statements look ahead: how many later bars can still
// change a value of a statement at a bar. The catalogue predicts it from the
// entries a statement calls and the calls it reads; running the script on
// prefixes of the bars measures it.
//
// Worked example: `hi = HHH(2, 20); m = MYMVAR(hi, 5)` over 2,500 bars. HHH
// with N = 20 reads each bar and the 19 after it, so the catalogue predicts
// 19 bars for `hi`; MYMVAR reads `hi` at its bar and the 4 before, each of
// them final 19 bars after its own bar, so `m` is predicted 19 bars too. On
// the prefix of the first 2,400 bars, `hi` at bar 2,381 (18 later bars) may
// differ from what the whole file gives, and no bar before 2,381 can: the
// measured horizon is 2,400 - 2,381 = 19 when the data make that value move.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "host/bars/bars.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace velt::host {

// One statement as the horizon arithmetic sees it: for a call, the entry,
// its parameters that are numbers, and where its series comes from; for an
// expression (entry null), the statements it reads. The script's operators
// and series operations read only the bar and earlier bars, so an
// expression's values are final when those of everything it reads are.
struct CallSite {
  const CatalogueEntry* entry = nullptr;
  std::vector<size_t> reads;                    // an expression: the statements it names
  std::array<std::optional<float>, 4> numbers;  // parameter k + 1, when it is a number
  enum class Series { None, Field, Call } series = Series::None;
  size_t from = 0;  // Series::Call: the index of the call site that gives the series
};

// The call sites of today's statements, one per statement in order. This is
// the one place that reads the script's statements for the arithmetic.
std::vector<CallSite> CallSitesOf(const std::vector<Statement>& statements);

// What the catalogue says of a call site, given the ones it reads.
struct Prediction {
  Reach values;               // how many later bars can change one of its values
  bool result_moves = false;  // its result (a reader's series start) can change too
  // The entries that make the reach, "HHH: N - 1 = 19 bars", outermost last.
  std::vector<std::string> reasons;
  // The entries it calls or reads that keep state between calls ("HIC (the
  // price stores)"), or that read the clock; empty when none does.
  std::vector<std::string> state, clock;

  bool LooksAhead() const { return values.to_last || values.bars > 0; }
};

std::vector<Prediction> Predict(const std::vector<CallSite>& sites);

// "none", "19 bars", "1 bar", "to the last bar".
std::string ReachText(const Reach& reach);

// --- Measuring on prefixes

// The prefix lengths an audit runs: every length of the last `dense` bars
// (from bars - dense to bars - 1) and `spread` lengths spaced evenly over
// the ones before, 1 included; ascending, none twice, the whole file not
// among them. The host and the Python package take the same.
std::vector<size_t> PrefixLengths(size_t bars, size_t dense, size_t spread);

inline constexpr size_t kAuditDense = 300, kAuditSpread = 100;

struct Measured {
  bool changed = false;  // some value at a bar differed from the whole file's
  int64_t horizon = 0;   // the largest number of later bars seen to change one
  size_t bar = 0;        // where that was seen (when changed)
  size_t prefix = 0;     // on the prefix of this many bars
};

// The outputs of the statements measured, run on a security that holds the
// first bars of the whole one.
using PrefixRun = std::function<std::vector<Output>(const Security& prefix)>;

// For each output of `whole` (what `run` gives on every bar) whose `measure`
// is true: runs each prefix and compares its values, bit for bit, with the
// whole file's at the same bars. A value at bar i of the prefix of L bars
// that differs was changed by one of the bars from L on, so at least
// L - i later bars were needed to fix it: the horizon is the largest such
// L - i over every prefix.
std::vector<Measured> MeasureOnPrefixes(const PrefixRun& run, const Security& security,
                                        const std::vector<Output>& whole,
                                        const std::vector<size_t>& prefixes);

// The first `count` bars of a security, with its code, flags and reader's
// facts.
Security PrefixOf(const Security& security, size_t count);

}  // namespace velt::host
