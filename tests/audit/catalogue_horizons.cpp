// The catalogue never says less than the library does: for every entry,
// with parameters around its window edges and code ranges, on walks, trends,
// plateaus, a series that turns negative and one with NaN gaps, running the
// call on every prefix of the bars shows no value changed by more later
// bars than the catalogue's horizon. And the fixtures are sharp enough to
// show it: every entry that looks ahead is seen to, a bounded horizon is met
// exactly by some case, and a reach to the last bar is seen far back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/core/library.h"
#include "host/core/text.h"
#include "host/language/evaluate.h"
#include "host/language/horizon.h"
#include "host/language/script.h"

namespace velt::host {
namespace {

constexpr int kBars = 80;

const Library& TheLibrary() {
  static const Library library = OpenLibrary(VELT_AUDIT_LIBRARY);
  return library;
}

// Daily bars at noon UTC from 2015-01-05, close `close(i)`; the open is the
// close before, high and low half a unit outside them, the extended words
// the close plus a quarter per word. The code is 1, the hand-off's code at
// load, so that no call hands anything off.
template <typename Close>
Security Made(const char* name, Close close, bool gaps = false) {
  Security s;
  s.file = name;
  s.code = "000001";
  for (int i = 0; i < kBars; ++i) {
    Bar b{};
    b.time = 1420459200 + i * 86400;
    b.close = static_cast<float>(close(i));
    b.open = i == 0 ? b.close : s.bars.back().close;
    b.high = std::max(b.open, b.close) + 0.5f;
    b.low = std::min(b.open, b.close) - 0.5f;
    b.volume = static_cast<float>(1000 + (i * 37) % 500);
    b.amount = b.volume * b.close;
    if (gaps && i % 7 == 3) b.close = b.high = std::nanf("");
    if (gaps && i % 11 == 5) b.volume = std::nanf("");
    ExtBar x{};
    for (int k = 0; k < 12; ++k) x.word[k] = b.close + 0.25f * static_cast<float>(k);
    s.bars.push_back(b);
    s.ext.push_back(x);
  }
  return s;
}

const std::vector<Security>& Fixtures() {
  static const std::vector<Security> fixtures = [] {
    std::vector<double> walk(kBars);
    uint32_t state = 12345;
    double v = 10;
    for (double& w : walk) {
      state = state * 1103515245u + 12345u;
      v += ((state >> 16) % 61 - 30) / 100.0;
      w = v;
    }
    return std::vector<Security>{
        Made("walk", [&](int i) { return walk[static_cast<size_t>(i)]; }),
        Made("rising", [](int i) { return 10 + 0.125 * i; }),
        Made("falling", [](int i) { return 20 - 0.125 * i; }),
        Made("plateaus", [](int i) { return 10 + i / 12; }),
        Made("turning negative", [](int i) { return 2 - 0.0625 * i; }),
        Made(
            "NaN gaps", [&](int i) { return walk[static_cast<size_t>(i)]; }, true),
    };
  }();
  return fixtures;
}

// The numbers tried for a parameter, by its name: around window edges, over
// and beyond code ranges, slots, modes, and the fixtures' dates.
std::vector<std::string> Candidates(const std::string& entry, const std::string& name) {
  if (name.rfind("code", 0) == 0) return {"-1", "0", "2", "3", "5", "6", "10", "13", "15", "99"};
  if (name == "n") return {"-1", "0", "1", "2", "3", "5", "8", "11", "30", "79", "80", "81", "200"};
  if (name == "t" && (entry == "HDD" || entry == "HMM"))
    return {"1", "1150201", "1150302", "2000000"};
  if (name == "t") return {"-1", "0", "0.5", "2"};
  if (name == "p" && entry == "HA") return {"-10", "80", "90", "97", "99", "100"};
  if (name == "slot") return {"0", "1", "2", "3", "49", "50"};
  if (name == "store") return {"0", "1", "4", "5", "6"};
  if (name == "mode") return {"0", "1", "2", "3"};
  if (name == "w") return {"-1", "0", "2"};
  if (name == "y") return {"10", "100"};
  if (name == "value") return {"5", "-2"};
  if (name == "file") return {"0", "3"};
  if (name == "prefix") return {"1", "0"};
  return {"-1", "0", "1", "250"};
}

std::vector<std::string> ArgumentNames(const CatalogueEntry& e) {
  std::vector<std::string> names;
  std::string a = e.arguments;
  size_t from = 0;
  while (from <= a.size()) {
    const size_t comma = std::min(a.find(',', from), a.size());
    std::string part = a.substr(from, comma - from);
    part = part.substr(part.find_first_not_of(' '));
    names.push_back(part.substr(0, part.find('=')));
    from = comma + 1;
  }
  return names;
}

// Every script tried for an entry: its series from a bar field, from a causal
// statement and from one that looks 3 bars ahead, with each combination of
// its numbers' candidates.
std::vector<std::string> ScriptsFor(const CatalogueEntry& e) {
  const std::vector<std::string> names = ArgumentNames(e);
  const bool series = names.front() == "series";
  std::vector<std::vector<std::string>> lists;
  for (size_t k = series ? 1 : 0; k < names.size(); ++k)
    lists.push_back(Candidates(e.name, names[k]));
  std::vector<std::string> calls = {""};
  for (const auto& list : lists) {
    std::vector<std::string> longer;
    for (const std::string& head : calls) {
      for (const std::string& v : list) longer.push_back(head + (head.empty() ? "" : ", ") + v);
    }
    calls = longer;
  }
  std::vector<std::string> scripts;
  for (const std::string& numbers : calls) {
    const std::string rest = numbers.empty() ? "" : ", " + numbers;
    if (!series) {
      scripts.push_back(std::string(e.name) + "(" + numbers + ")");
      continue;
    }
    scripts.push_back(std::string(e.name) + "(C" + rest + ")");
    scripts.push_back("s = MYMACLOSE(3); " + std::string(e.name) + "(s" + rest + ")");
    scripts.push_back("f = HB(0, 4); " + std::string(e.name) + "(f" + rest + ")");
  }
  return scripts;
}

// Calls that put the module-wide state back as it is at load: every store
// slot and hold slot 0.0 (HDECVAR over 1, 0, 0 ends its slot at 0), the
// last code 0 (an index's).
void ResetState() {
  static const std::vector<Statement> reset = [] {
    std::string text;
    for (const char* w : {"HIO", "HIH", "HIL", "HIC", "HIV"}) {
      for (int k = 1; k <= 49; ++k) text += std::string(w) + "(" + std::to_string(k) + ", 0); ";
    }
    for (int s = 1; s <= 5; ++s) text += "HINVAR(C, " + std::to_string(s) + ", 0); ";
    for (int s = 0; s <= 49; ++s) text += "HDECVAR(C, 100, " + std::to_string(s) + "); ";
    text += "HBH(1)";
    return ParseScript(text, "reset");
  }();
  static const Security index = [] {
    Security s;
    s.code = "000000";
    s.index = true;
    for (float c : {1.0f, 0.0f, 0.0f}) {
      Bar b{};
      b.time = 1420459200;
      b.close = c;
      s.bars.push_back(b);
      s.ext.push_back(ExtBar{});
    }
    return s;
  }();
  Evaluate(TheLibrary(), reset, index);
}

struct Seen {
  int64_t most = 0;     // the largest horizon measured over the cases
  bool met = false;     // a case measured exactly its predicted bounded horizon
  std::string example;  // where the largest was seen
};

// Runs `text` on every prefix of every fixture and checks each statement's
// measured horizon against its prediction; what the statement called last
// showed goes into `seen` (when given).
void Check(const std::string& text, Seen* seen) {
  const std::vector<Statement> statements = ParseScript(text, "case");
  const std::vector<Prediction> predicted = Predict(CallSitesOf(statements));
  bool stateful = false, random = false;
  std::vector<bool> clock(statements.size());
  for (size_t k = 0; k < statements.size(); ++k) {
    stateful = stateful || KeepsStateBetweenCalls(statements[k].entry->uses);
    random = random || statements[k].entry->uses == Uses::Random;
    clock[k] = !predicted[k].clock.empty();
  }
  const PrefixRun run = [&](const Security& bars) {
    if (stateful) ResetState();
    std::vector<Output> out;
    if (random) {
      // The generator starts afresh on each thread.
      std::thread fresh([&] { out = Evaluate(TheLibrary(), statements, bars); });
      fresh.join();
    } else {
      out = Evaluate(TheLibrary(), statements, bars);
    }
    // The clock's reading is no bar's: only which elements are written counts.
    for (size_t k = 0; k < out.size(); ++k) {
      if (!clock[k]) continue;
      for (float& v : out[k].values) v = IsUntouched(v) ? v : 0.0f;
    }
    return out;
  };
  for (const Security& bars : Fixtures()) {
    const std::vector<Output> whole = run(bars);
    const std::vector<Measured> measured =
        MeasureOnPrefixes(run, bars, whole, PrefixLengths(bars.bars.size(), kBars, 0));
    for (size_t k = 0; k < statements.size(); ++k) {
      const Measured& m = measured[k];
      const Reach& p = predicted[k].values;
      EXPECT_TRUE(Reach::Bars(m.horizon).Within(p))
          << statements[k].label << " in `" << text << "` on " << bars.file << ": a value at bar "
          << m.bar << " changed after " << m.prefix << " bars, a horizon of " << m.horizon
          << ", beyond the catalogue's " << ReachText(p);
    }
    if (seen == nullptr) continue;
    const size_t k = statements.size() - 1;
    const Reach& p = predicted[k].values;
    if (measured[k].horizon > seen->most) {
      seen->most = measured[k].horizon;
      seen->example = "`" + text + "` on " + bars.file;
    }
    seen->met = seen->met || (!p.to_last && p.bars > 0 && measured[k].horizon == p.bars);
  }
}

class CatalogueHorizon : public testing::TestWithParam<const CatalogueEntry*> {};

TEST_P(CatalogueHorizon, NoValueChangesWithMoreLaterBarsThanTheCatalogueSays) {
  const CatalogueEntry& e = *GetParam();
  Seen seen;
  for (const std::string& script : ScriptsFor(e)) {
    // A series that looks ahead itself widens the horizon: such a call
    // shows no sharp one of the entry's own.
    Check(script, script.rfind("f = ", 0) == 0 ? nullptr : &seen);
  }
  switch (e.horizon) {
    case Horizon::None:
    case Horizon::ResultToLast:
      break;
    case Horizon::LastBar:
    case Horizon::FirstBar:
      EXPECT_EQ(seen.most, 1) << e.name << " never seen to change its one bar";
      break;
    case Horizon::ParamMinusOne:
    case Horizon::ParamThenStores:
      EXPECT_TRUE(seen.met) << e.name << ": no case measured its whole horizon";
      break;
    case Horizon::ToLast:
    case Horizon::ToLastAbove10:
      EXPECT_GE(seen.most, 10) << e.name << " seen to reach only " << seen.most << " bars ("
                               << seen.example << ")";
      break;
  }
}

std::vector<const CatalogueEntry*> Entries() {
  std::vector<const CatalogueEntry*> all;
  for (const CatalogueEntry& e : kCatalogue) all.push_back(&e);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Every, CatalogueHorizon, testing::ValuesIn(Entries()),
                         [](const testing::TestParamInfo<const CatalogueEntry*>& info) {
                           return std::string(info.param->name);
                         });

// Horizons through the statements a call reads: a causal average of a
// forward reference, a result that moves a reader's start, a suffix extreme
// as the start of an average.
TEST(CatalogueHorizonChains, ThroughTheStatementsACallReads) {
  struct Case {
    const char* script;
    Reach predicted;  // of the last statement
  };
  const Case cases[] = {
      {"f = HB(0, 4); MYMVAR(f, 3)", Reach::Bars(3)},
      {"f = HHH(2, 6); g = MYMVAR(f, 2); HSSVAR(g, 0)", Reach::Bars(5)},
      {"s = MYMACLOSE(3); r = HBSVAR(s, 0); MYMVAR(r, 2)", Reach::ToLast()},
      {"top = HH(2); MYMAVAR(top, 3)", Reach::ToLast()},
      {"m = MYMACLOSE(5); MYMVAR(m, 4)", Reach::Bars(0)},
  };
  for (const Case& c : cases) {
    const std::vector<Prediction> p = Predict(CallSitesOf(ParseScript(c.script, "case")));
    EXPECT_EQ(p.back().values, c.predicted) << c.script << ": " << ReachText(p.back().values);
    Check(c.script, nullptr);
  }
}

}  // namespace
}  // namespace velt::host
