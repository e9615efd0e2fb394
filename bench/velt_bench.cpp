// Benchmarks of every velt entry, called by exported name through the built
// library, at several bar counts; beside them a memory baseline (copying each
// bar's close into the output) and, for every entry with a faster path, its
// literal algorithm on the same record. Each row reports the time per bar;
// a summary table at the end gives every row against the baseline and every
// fast path against its literal algorithm.
//
//   velt_bench [--velt_bars=250,2500,25000] [--velt_windows=1,5,20,250]
//              [--velt_series=prices,drift,rising,falling,sixteenths,gaps]
//              [--velt_table=FILE] [--velt_busy] [Google Benchmark flags]
// --velt_series runs every entry on each series named (see Data below); without
// it, every entry runs on `prices`, those with a faster path also on `gaps`,
// and HMPA also on `rising` and `plateaus`. --velt_busy adds, for every entry
// with a faster path, the entry's function run with every scratch area taken
// (as a call that finds them all busy). Every entry with a faster path also
// runs, on prices at the last window, after many calls of every entry
// (`NAME_after_calls`), which shows a scratch area a call failed to give
// back as time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/parameters.h"
#include "bench/references.h"
#include "exports/catalogue.h"
#include "frame/record.h"
#include "frame/scratch.h"
#include "host/core/library.h"
#include "platform/cpu_features.h"

namespace velt::bench {
namespace {

using host::EntryFn;

// --- The library --------------------------------------------------------------

const char* LibraryPath() {
  const char* path = std::getenv("VELT_LIBRARY");
  return path != nullptr && *path != '\0' ? path : VELT_LIBRARY_PATH;
}

EntryFn FindEntry(const std::string& name) {
  static void* library = [] {
    std::string why;
    void* h = host::LoadLibraryFile(LibraryPath(), &why);
    if (h == nullptr) {
      std::fprintf(stderr, "cannot load the velt library %s: %s\n", LibraryPath(), why.c_str());
      std::exit(2);
    }
    return h;
  }();
  return host::ResolveExport(library, name);
}

// --- Options ------------------------------------------------------------------

struct Options {
  std::vector<int> bars = {250, 2500, 25000};
  std::vector<int> windows = {1, 5, 20, 250};
  std::vector<std::string> series;  // empty: each entry's default series
  std::string table;
  bool busy = false;
};

std::vector<std::string> NameList(const char* text) {
  std::vector<std::string> v;
  for (const char* p = text; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    if (end != p) v.emplace_back(p, end);
    p = *end == ',' ? end + 1 : end;
  }
  return v;
}

std::vector<int> NumberList(const char* text) {
  std::vector<int> v;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n <= 0) {
      std::fprintf(stderr, "not a list of positive numbers: %s\n", text);
      std::exit(2);
    }
    v.push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
  }
  return v;
}

// Takes velt's own flags out of argv.
Options ReadOptions(int* argc, char** argv) {
  Options o;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--velt_bars=", 0) == 0) {
      o.bars = NumberList(argv[i] + 12);
    } else if (arg.rfind("--velt_windows=", 0) == 0) {
      o.windows = NumberList(argv[i] + 15);
    } else if (arg.rfind("--velt_series=", 0) == 0) {
      o.series = NameList(argv[i] + 14);
    } else if (arg.rfind("--velt_table=", 0) == 0) {
      o.table = arg.substr(13);
    } else if (arg == "--velt_busy") {
      o.busy = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return o;
}

// --- Market data ----------------------------------------------------------------

// Daily bars, as a host stores them, in one of these series:
//  - `prices`: a random walk in cents (steps of -20 to 20 cents, from 20.00);
//  - `gaps`: the same walk with a NaN in every price of one bar in a thousand
//    (a series that no exact shortcut may take);
//  - `drift`: a walk in cents with an upward drift (steps of -19 to 21 cents,
//    a cent a bar on average), so that the series keeps reaching new highs;
//  - `rising`: every price rises by a cent a bar from 10.00, so that no bar
//    equals an earlier one; `falling` the same downwards, ending at 10.00;
//  - `sixteenths`: a walk in sixteenths of a unit, as older quotes were;
//  - `plateaus` (for the match distance): the first half of the bars at one
//    price and the rest rising, back at that price every 16th bar (each of
//    those matches only the far run of equal earlier prices).
enum class Data { Prices, Gaps, Drift, Rising, Falling, Sixteenths, Plateaus };
constexpr std::pair<Data, const char*> kDataNames[] = {
    {Data::Prices, "prices"},    {Data::Gaps, "gaps"},       {Data::Drift, "drift"},
    {Data::Rising, "rising"},    {Data::Falling, "falling"}, {Data::Sixteenths, "sixteenths"},
    {Data::Plateaus, "plateaus"}};

std::string NameOf(Data d) {
  for (const auto& [data, name] : kDataNames) {
    if (data == d) return name;
  }
  return "";
}

Data DataNamed(const std::string& text) {
  for (const auto& [data, name] : kDataNames) {
    if (text == name) return data;
  }
  std::fprintf(stderr,
               "no series named %s (prices, gaps, drift, rising, falling, sixteenths, plateaus)\n",
               text.c_str());
  std::exit(2);
}

struct Market {
  std::vector<Bar> bars;
  std::vector<ExtBar> ext;
  std::vector<float> closes;
};

std::shared_ptr<const Market> MakeMarket(int count, Data data) {
  auto m = std::make_shared<Market>();
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> step(-20, 20), spread(0, 30), volume(1000, 900000);
  std::uniform_int_distribution<int> drift(-19, 21), sixteenths(-4, 4), sixteenthsSpread(0, 6);
  // Walks in `units` of a unit.
  int units = data == Data::Sixteenths ? 20 * 16 : 2000;
  const float unit = data == Data::Sixteenths ? 16.0f : 100.0f;
  int32_t time = 946738800;  // 2000-01-01 15:00 UTC
  for (int i = 0; i < count; ++i) {
    Bar b{};
    if (data == Data::Sixteenths) {
      units = std::max(16, units + sixteenths(rng));
      b.open = static_cast<float>(units - sixteenthsSpread(rng) + 3) / unit;
      b.high = static_cast<float>(units + sixteenthsSpread(rng)) / unit;
      b.low = static_cast<float>(units - sixteenthsSpread(rng)) / unit;
    } else {
      units = std::max(100, units + (data == Data::Drift ? drift(rng) : step(rng)));
      b.open = static_cast<float>(units - spread(rng) + 15) / unit;
      b.high = static_cast<float>(units + spread(rng)) / unit;
      b.low = static_cast<float>(units - spread(rng)) / unit;
    }
    b.time = time;
    b.close = static_cast<float>(units) / unit;
    b.volume = static_cast<float>(volume(rng)) * 100.0f;
    b.amount = b.volume * b.close;
    if (data == Data::Gaps && i % 1000 == 500) {
      b.open = b.high = b.low = b.close = std::numeric_limits<float>::quiet_NaN();
    }
    if (data == Data::Rising || data == Data::Falling || data == Data::Plateaus) {
      float level = static_cast<float>(1000 + (data == Data::Falling ? count - 1 - i : i)) / 100.0f;
      if (data == Data::Plateaus && (i < count / 2 || i % 16 == 0)) level = 7.5f;
      b.open = b.high = b.low = b.close = level;
    }
    ExtBar e{};
    for (int k = 0; k < 12; ++k) e.word[k] = static_cast<float>(spread(rng)) / 10.0f;
    m->bars.push_back(b);
    m->ext.push_back(e);
    m->closes.push_back(b.close);
    time += 86400;
  }
  return m;
}

// Each market made once, when a benchmark first needs it.
std::shared_ptr<const Market> MarketOf(int count, Data data) {
  static std::map<std::pair<int, Data>, std::shared_ptr<const Market>> markets;
  auto& m = markets[{count, data}];
  if (!m) m = MakeMarket(count, data);
  return m;
}

// --- Calls --------------------------------------------------------------------

// A record for one entry: the market, the parameters and the output.
struct Call {
  std::shared_ptr<const Market> market;
  std::vector<float> p1, p2, p3;
  std::vector<float> result;
  CalcRecord record{};
};

std::vector<float> ParamValues(const Param& p, int window, const Market& m, int32_t* start) {
  switch (p.role) {
    case Role::Absent:
      return {};
    case Role::Number:
      return {p.value};
    case Role::Window:
      return {static_cast<float>(window)};
    case Role::HundredMinusWindow:
      return {static_cast<float>(100 - window)};
    case Role::Series:
      *start = 0;
      return m.closes;
    case Role::SeriesEndingInWindow: {
      *start = 0;
      std::vector<float> v(m.closes.size(), 0.0f);
      if (!v.empty()) v.back() = static_cast<float>(window);
      return v;
    }
  }
  return {};
}

std::shared_ptr<Call> MakeCall(std::shared_ptr<const Market> market, const Parameters& p,
                               int window) {
  static const char kCode[] = "600000";
  auto c = std::make_shared<Call>();
  c->market = std::move(market);
  const Market& m = *c->market;
  int32_t start = -1;
  c->p1 = ParamValues(p.p1, window, m, &start);
  int32_t unused = 0;
  c->p2 = ParamValues(p.p2, window, m, &unused);
  c->p3 = ParamValues(p.p3, window, m, &unused);
  c->result.assign(m.bars.size(), 0.0f);
  CalcRecord& r = c->record;
  r.codeText = kCode;
  r.barCount = static_cast<int32_t>(m.bars.size());
  r.bars = m.bars.data();
  r.extBars = m.ext.data();
  r.param1Start = start;
  r.param1 = c->p1.empty() ? nullptr : c->p1.data();
  r.param2 = c->p2.empty() ? nullptr : c->p2.data();
  r.param3 = c->p3.empty() ? nullptr : c->p3.data();
  r.result = c->result.data();
  return c;
}

void CountBars(benchmark::State& state, int bars) {
  state.counters["per_bar"] = benchmark::Counter(
      bars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- The summary ----------------------------------------------------------------

enum class Kind { Baseline, Entry, Literal, Busy, AfterCalls };

struct Row {
  Kind kind;
  std::string entry;   // for Entry and Literal
  std::string params;  // "N:5" or ""
  std::string data;
  int bars;
  std::string literal;  // an Entry's literal benchmark, if any
  std::string busy;     // an Entry's benchmark with every scratch area taken, if any
  std::string after;    // an Entry's benchmark after many calls of every entry, if any
};

std::map<std::string, Row>& Rows() {
  static std::map<std::string, Row> rows;
  return rows;
}
std::vector<std::string>& RowOrder() {
  static std::vector<std::string> order;
  return order;
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::string table) : table_(std::move(table)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const auto row = Rows().find(run.run_name.str());
      if (row == Rows().end()) continue;
      seconds_per_bar_[row->first].push_back(
          run.cpu_accumulated_time / static_cast<double>(run.iterations) / row->second.bars);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool busy = false, after = false;
    for (const auto& [name, row] : Rows()) {
      busy |= row.kind == Kind::Busy && Has(name);
      after |= row.kind == Kind::AfterCalls && Has(name);
    }
    std::string text = std::string(
                           "\n| entry | parameters | data | bars | ns per bar | x copy | literal "
                           "ns per bar | literal / fast |") +
                       (busy ? " scratch taken ns per bar | taken / fast |" : "") +
                       (after ? " after many calls ns per bar | after / fast |" : "") +
                       "\n|---|---|---|---:|---:|---:|---:|---:|" + (busy ? "---:|---:|" : "") +
                       (after ? "---:|---:|" : "") + "\n";
    for (const std::string& name : RowOrder()) {
      const Row& row = Rows().at(name);
      if (row.kind == Kind::Literal || row.kind == Kind::Busy || row.kind == Kind::AfterCalls ||
          !Has(name))
        continue;
      const double t = Median(name);
      char line[512];
      if (row.kind == Kind::Baseline) {
        std::snprintf(line, sizeof line, "| (copy close) | | %s | %d | %.3f | 1 | | |%s%s\n",
                      row.data.c_str(), row.bars, t * 1e9, busy ? " | |" : "", after ? " | |" : "");
      } else {
        const std::string copy = BaselineName(row.bars);
        const double base = Has(copy) ? Median(copy) : 0.0;
        char literal[64] = "", ratio[64] = "", times_copy[64] = "", taken[96] = "", later[96] = "";
        if (base > 0) std::snprintf(times_copy, sizeof times_copy, "%.2f", t / base);
        if (!row.literal.empty() && Has(row.literal)) {
          const double l = Median(row.literal);
          std::snprintf(literal, sizeof literal, "%.3f", l * 1e9);
          std::snprintf(ratio, sizeof ratio, "%.1f", l / t);
        }
        if (busy) {
          if (!row.busy.empty() && Has(row.busy)) {
            const double b = Median(row.busy);
            std::snprintf(taken, sizeof taken, " %.3f | %.1f |", b * 1e9, b / t);
          } else {
            std::snprintf(taken, sizeof taken, " | |");
          }
        }
        if (after) {
          if (!row.after.empty() && Has(row.after)) {
            const double a = Median(row.after);
            std::snprintf(later, sizeof later, " %.3f | %.2f |", a * 1e9, a / t);
          } else {
            std::snprintf(later, sizeof later, " | |");
          }
        }
        std::snprintf(line, sizeof line, "| %s | %s | %s | %d | %.3f | %s | %s | %s |%s%s\n",
                      row.entry.c_str(), row.params.c_str(), row.data.c_str(), row.bars, t * 1e9,
                      times_copy, literal, ratio, taken, later);
      }
      text += line;
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!table_.empty()) {
      if (FILE* f = std::fopen(table_.c_str(), "w")) {
        std::fputs(text.c_str() + 1, f);
        std::fclose(f);
      }
    }
  }

  static std::string BaselineName(int bars) { return "copy_close/bars:" + std::to_string(bars); }

 private:
  bool Has(const std::string& name) const { return seconds_per_bar_.count(name) != 0; }
  double Median(const std::string& name) const {
    std::vector<double> v = seconds_per_bar_.at(name);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  std::string table_;
  std::map<std::string, std::vector<double>> seconds_per_bar_;
};

// --- Registration -----------------------------------------------------------------

void Register(const std::string& name, Row row, std::function<void(benchmark::State&)> body) {
  Rows().emplace(name, std::move(row));
  RowOrder().push_back(name);
  benchmark::RegisterBenchmark(name.c_str(), std::move(body));
}

// The series an entry runs on: those of --velt_series, or by default
// `prices`, for an entry with a faster path `gaps` too, and for one whose
// literal reference scans back to the nearest match (HMPA) `rising` and
// `plateaus`.
std::vector<Data> SeriesFor(const Options& o, const std::string& entry, bool hasReference) {
  std::vector<Data> v;
  if (!o.series.empty()) {
    for (const std::string& name : o.series) v.push_back(DataNamed(name));
    return v;
  }
  v.push_back(Data::Prices);
  if (hasReference) v.push_back(Data::Gaps);
  const FastPath* path = FindFastPath(entry);
  if (path != nullptr && path->cost == LiteralCost::NearestMatch) {
    v.push_back(Data::Rising);
    v.push_back(Data::Plateaus);
  }
  return v;
}

// Many calls of every entry through the library, as a host makes them over a
// session: each with its benchmark parameters at a window of 20 bars and
// refused (no parameters), ten rounds, on 2,500 bars. A fast path that kept
// a scratch area would leave the calls after these to its busy way.
void ManyCalls() {
  std::vector<std::shared_ptr<Call>> calls;
  const auto market = MarketOf(2500, Data::Prices);
  for (const CatalogueEntry& e : kCatalogue) {
    calls.push_back(MakeCall(market, ParametersOf(e.name, e.shape), 20));
    calls.push_back(MakeCall(market, Params(), 0));
  }
  for (int round = 0; round < 10; ++round) {
    size_t k = 0;
    for (const CatalogueEntry& e : kCatalogue) {
      const EntryFn entry = FindEntry(e.name);
      benchmark::DoNotOptimize(entry(&calls[k++]->record));
      benchmark::DoNotOptimize(entry(&calls[k++]->record));
    }
  }
}

void RegisterAll(const Options& o) {
  for (const std::string& name : o.series) DataNamed(name);  // every name known
  std::vector<std::function<void()>> later;  // the rows after many calls, registered last
  for (int count : o.bars) {
    const std::string bars = "/bars:" + std::to_string(count);

    Register(SummaryReporter::BaselineName(count),
             {Kind::Baseline, "", "", "prices", count, "", "", ""},
             [count](benchmark::State& state) {
               auto copy = MakeCall(MarketOf(count, Data::Prices), Params(), 0);
               const Bar* b = copy->record.bars;
               float* out = copy->record.result;
               for (auto _ : state) {
                 for (int i = 0; i < count; ++i) out[i] = b[i].close;
                 benchmark::DoNotOptimize(out);
                 benchmark::ClobberMemory();
               }
               CountBars(state, count);
             });

    for (const CatalogueEntry& e : kCatalogue) {
      const EntryFn entry = FindEntry(e.name);
      if (entry == nullptr) {
        std::fprintf(stderr, "the library does not export %s\n", e.name);
        std::exit(2);
      }
      const Parameters p = ParametersOf(e.name, e.shape);
      const Reference* reference = FindReference(e.name);
      std::vector<int> windows = HasWindow(p) ? o.windows : std::vector<int>{0};
      for (int window : windows) {
        const std::string params = window > 0 ? "N:" + std::to_string(window) : "";
        for (const Data series : SeriesFor(o, e.name, reference != nullptr)) {
          const std::string data = NameOf(series);
          const std::string suffix = (params.empty() ? "" : "/" + params) + "/" + data + bars;
          const std::string fast = std::string(e.name) + suffix;
          const std::string literal = reference ? std::string(e.name) + "_literal" + suffix : "";
          const std::string busy =
              reference && o.busy ? std::string(e.name) + "_scratch_taken" + suffix : "";
          // After many calls: a fast path on prices at the last window.
          const bool lastWindow = window == windows.back();
          const std::string after = reference && series == Data::Prices && lastWindow
                                        ? std::string(e.name) + "_after_calls" + suffix
                                        : "";
          // The record is made when its benchmark runs (not timed), so that
          // only the markets stay in memory between benchmarks.
          const auto make = [count, series, p, window] {
            return MakeCall(MarketOf(count, series), p, window);
          };
          Register(fast, {Kind::Entry, e.name, params, data, count, literal, busy, after},
                   [make, entry, count](benchmark::State& state) {
                     const auto call = make();
                     for (auto _ : state) {
                       benchmark::DoNotOptimize(entry(&call->record));
                       benchmark::ClobberMemory();
                     }
                     CountBars(state, count);
                   });
          if (reference != nullptr) {
            const auto fn = [reference](const CalcRecord& r) { return reference->Literal(r); };
            Register(literal, {Kind::Literal, e.name, params, data, count, "", "", ""},
                     [make, fn, count](benchmark::State& state) {
                       const auto call = make();
                       for (auto _ : state) {
                         benchmark::DoNotOptimize(fn(call->record));
                         benchmark::ClobberMemory();
                       }
                       CountBars(state, count);
                     });
          }
          if (!busy.empty()) {
            // The entry's own function in this program, every scratch area
            // taken: the way of a call that finds them all busy.
            const auto fn = [reference](const CalcRecord& r) { return reference->Fast(r); };
            Register(busy, {Kind::Busy, e.name, params, data, count, "", "", ""},
                     [make, fn, count](benchmark::State& state) {
                       const auto call = make();
                       const EveryScratchAreaTaken taken;
                       for (auto _ : state) {
                         benchmark::DoNotOptimize(fn(call->record));
                         benchmark::ClobberMemory();
                       }
                       CountBars(state, count);
                     });
          }
          if (!after.empty()) {
            // The entry through the library once many calls of every entry
            // have returned (not timed): the same time as its ordinary row
            // unless a call kept a scratch area. Registered after every other
            // row, which a kept area would slow down too.
            later.push_back([after,
                             row = Row{Kind::AfterCalls, e.name, params, data, count, "", "", ""},
                             make, entry, count] {
              Register(after, row, [make, entry, count](benchmark::State& state) {
                const auto call = make();
                ManyCalls();
                for (auto _ : state) {
                  benchmark::DoNotOptimize(entry(&call->record));
                  benchmark::ClobberMemory();
                }
                CountBars(state, count);
              });
            });
          }
        }
      }
    }
  }
  for (const auto& r : later) r();
}

}  // namespace
}  // namespace velt::bench

int main(int argc, char** argv) {
  if (const char* cpu = std::getenv("VELT_CPU"); velt::VeltCpuMisnamed(cpu)) {
    std::fprintf(stderr, "VELT_CPU=%s names no way of the processor (baseline, avx2, avx512)\n",
                 cpu);
    return 2;
  }
  const velt::bench::Options options = velt::bench::ReadOptions(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velt::bench::RegisterAll(options);
  velt::bench::SummaryReporter reporter(options.table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
