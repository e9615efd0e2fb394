/*
 * Turns a script's statements into call sites, predicts from the catalogue how far ahead each
 * one's values reach, and measures the same by running prefixes of the bars. CallSitesOf gives one
 * site per statement, in order, and Predict walks them in that order, so the predictions a site
 * builds on are ready when it is reached. Measuring is independent of predicting: PrefixLengths
 * picks lengths, and MeasureOnPrefixes cuts each prefix with PrefixOf, runs it and compares the
 * bits with the whole run's.
 */
#include "host/language/horizon.h"

#include <algorithm>
#include <cstring>

namespace velt::host {

// Site j must stand for statement j: the indexes kept in `reads` and `from` are statement numbers,
// which Predict uses to index its own results.
std::vector<CallSite> CallSitesOf(const std::vector<Statement>& statements) {
  std::vector<CallSite> sites;
  sites.reserve(statements.size());
  for (size_t j = 0; j < statements.size(); ++j) {
    const Statement& st = statements[j];
    CallSite site;
    site.entry = st.entry;
    if (st.entry == nullptr) site.reads = StatementsUsed(statements, j);
    for (size_t k = 0; k < st.arguments.size() && k < site.numbers.size(); ++k) {
      const Argument& a = st.arguments[k];
      switch (a.kind) {
        case Argument::Number:
          // Slot k holds parameter k + 1. A slot left without a value means "not a number", which
          // Predict can tell from a number that is 0.
          site.numbers[k] = a.number;
          break;
        case Argument::Field:
          site.series = CallSite::Series::Field;
          break;
        case Argument::Earlier:
          site.series = CallSite::Series::Call;
          site.from = a.statement;
          break;
      }
    }
    sites.push_back(site);
  }
  return sites;
}

std::string ReachText(const Reach& reach) {
  if (reach.to_last) return "to the last bar";
  if (reach.bars == 0) return "none";
  return std::to_string(reach.bars) + (reach.bars == 1 ? " bar" : " bars");
}

namespace {

// None and Clock give an empty text. Predict reports the clock in a list of its own.
const char* StateWords(Uses uses) {
  switch (uses) {
    case Uses::Random:
      return "the random generator";
    case Uses::PriceStores:
      return "the price stores";
    case Uses::HoldBank:
      return "the hold bank";
    case Uses::LastCode:
      return "the last code";
    case Uses::Handoff:
      return "the hand-off";
    case Uses::None:
    case Uses::Clock:
      break;
  }
  return "";
}

// "HHH: N - 1 = 19 bars", "HH: to the last bar".
std::string Reason(const CatalogueEntry& e, const float* param, const Reach& reach) {
  std::string text = std::string(e.name) + ": ";
  // The formula is shown only when the parameter is a known number; otherwise both of these
  // horizons fall to the default below, which gives the reach alone.
  if (param != nullptr && e.horizon == Horizon::ParamMinusOne) {
    return text + "N - 1 = " + ReachText(reach);
  }
  if (param != nullptr && e.horizon == Horizon::ParamThenStores) {
    return text + "N = " + ReachText(reach) + ", then the stored prices";
  }
  switch (e.horizon) {
    case Horizon::ResultToLast:
      return text + "none, but its result depends on every later bar";
    case Horizon::FirstBar:
      return text + "1 bar, at the first bar";
    case Horizon::LastBar:
      return text + "1 bar, at the last bar";
    default:
      return text + ReachText(reach);
  }
}

// Keeps the order of first appearance and drops repeats, so an expression that reads two series
// built on the same call lists its reason once.
void Append(std::vector<std::string>* to, const std::vector<std::string>& from) {
  for (const std::string& s : from) {
    if (std::find(to->begin(), to->end(), s) == to->end()) to->push_back(s);
  }
}

}  // namespace

std::vector<Prediction> Predict(const std::vector<CallSite>& sites) {
  std::vector<Prediction> out;
  out.reserve(sites.size());
  for (const CallSite& site : sites) {
    Prediction p;
    if (site.entry == nullptr) {
      // Its values at a bar read the values up to that bar of what it
      // names: final when those are; its first value moves with theirs.
      for (size_t from : site.reads) {
        // Only sites before this one have a prediction; any other index adds nothing.
        if (from >= out.size()) continue;
        const Prediction& source = out[from];
        // The largest reach is taken, not the sum, since an expression looks no further ahead
        // itself: sources of 19 and 4 bars give 19.
        p.values = p.values.Max(source.result_moves ? Reach::ToLast() : source.values);
        p.result_moves = p.result_moves || source.result_moves;
        Append(&p.reasons, source.reasons);
        Append(&p.state, source.state);
        Append(&p.clock, source.clock);
      }
      out.push_back(std::move(p));
      continue;
    }
    const CatalogueEntry& e = *site.entry;
    const float* param = nullptr;
    // The parameter's number counts from 1, and 0 means the horizon depends on none. `param` stays
    // null when the argument is not a number.
    if (e.horizon_param > 0) {
      const auto& n = site.numbers[static_cast<size_t>(e.horizon_param - 1)];
      if (n) param = &*n;
    }
    const Reach own = ValuesReach(e.horizon, param);
    p.values = own;
    p.result_moves = ResultReachesLast(e.horizon);
    if (site.series == CallSite::Series::Call && site.from < out.size()) {
      const Prediction& source = out[site.from];
      // Its values read the series' values, each final `source.values` bars
      // after its own bar, up to `own` bars ahead; a series whose start can
      // move moves every value that starts from it.
      p.values = source.result_moves ? Reach::ToLast() : own.Plus(source.values);
      Append(&p.reasons, source.reasons);
      Append(&p.state, source.state);
      Append(&p.clock, source.clock);
    }
    if (own.to_last || own.bars > 0 || p.result_moves) {
      // Added after the source's reasons, which keeps the outermost call last. A call that looks
      // at no later bar gives a reason only when its result can move.
      Append(&p.reasons, {Reason(e, param, own)});
    }
    if (KeepsStateBetweenCalls(e.uses)) {
      Append(&p.state, {std::string(e.name) + " (" + StateWords(e.uses) + ")"});
    }
    if (e.uses == Uses::Clock) Append(&p.clock, {std::string(e.name) + " (the clock)"});
    out.push_back(std::move(p));
  }
  return out;
}

// Example: 10 bars, dense 3, spread 3. The dense part is 7, 8, 9, and the three spread over 1 to 6
// are 1, 4, 6.
std::vector<size_t> PrefixLengths(size_t bars, size_t dense, size_t spread) {
  std::vector<size_t> lengths;
  if (bars < 2) return lengths;
  const size_t whole = bars - 1;  // the longest prefix
  // When `dense` covers every prefix the dense part starts at 1 and nothing is left to spread; the
  // test also keeps the unsigned subtraction from wrapping.
  const size_t dense_from = whole > dense ? whole - dense + 1 : 1;
  const size_t rest = dense_from - 1;  // lengths 1 ... rest are spread over
  if (rest > 0 && spread > 0) {
    const size_t n = std::min(spread, rest);
    for (size_t k = 0; k < n; ++k) {
      // 1 first, rest last when there are two or more, evenly between.
      const size_t at = n == 1 ? 1 : 1 + (k * (rest - 1) + (n - 1) / 2) / (n - 1);
      if (lengths.empty() || lengths.back() != at) lengths.push_back(at);
    }
  }
  for (size_t length = dense_from; length <= whole; ++length) lengths.push_back(length);
  return lengths;
}

Security PrefixOf(const Security& security, size_t count) {
  Security s;
  s.file = security.file;
  s.code = security.code;
  s.index = security.index;
  s.indexFromName = security.indexFromName;
  s.seriesType = security.seriesType;
  s.clockTimes = security.clockTimes;
  s.hasAmount = security.hasAmount;
  // A count beyond the last bar takes the whole series.
  count = std::min(count, security.bars.size());
  s.bars.assign(security.bars.begin(), security.bars.begin() + static_cast<ptrdiff_t>(count));
  // Limited by its own size, since `ext` may hold fewer elements than `bars`.
  s.ext.assign(security.ext.begin(),
               security.ext.begin() + static_cast<ptrdiff_t>(std::min(count, security.ext.size())));
  return s;
}

std::vector<Measured> MeasureOnPrefixes(const PrefixRun& run, const Security& security,
                                        const std::vector<Output>& whole,
                                        const std::vector<size_t>& prefixes) {
  // Outputs are paired by position. One that a prefix run does not return keeps what the other
  // prefixes showed, or `changed` false.
  std::vector<Measured> measured(whole.size());
  for (const size_t length : prefixes) {
    // An empty prefix has no bar to compare, and one as long as the series would only repeat the
    // whole run.
    if (length == 0 || length >= security.bars.size()) continue;
    const std::vector<Output> part = run(PrefixOf(security, length));
    for (size_t k = 0; k < whole.size() && k < part.size(); ++k) {
      const std::vector<float>& a = part[k].values;
      const std::vector<float>& b = whole[k].values;
      // The earliest bar that differs gives the largest L - i of this prefix.
      for (size_t i = 0; i < length && i < a.size() && i < b.size(); ++i) {
        // Bits are compared because a float comparison would call a NaN different from itself, and
        // -0 the same as +0.
        if (std::memcmp(&a[i], &b[i], sizeof(float)) == 0) continue;
        const auto horizon = static_cast<int64_t>(length - i);
        Measured& m = measured[k];
        // The strict comparison keeps the first prefix tried among those that show the same
        // horizon.
        if (!m.changed || horizon > m.horizon) {
          m.changed = true;
          m.horizon = horizon;
          m.bar = i;
          m.prefix = length;
        }
        break;
      }
    }
  }
  return measured;
}

}  // namespace velt::host
