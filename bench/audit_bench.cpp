// The look-ahead audit of a 10-statement script, against one run of the
// same script over the same bars (the baseline: the audit runs the script
// once per prefix, about 400 times), at 250, 2,500 and 25,000 bars of a
// daily random walk in cents.
//
//   velt_audit_bench [--velt_bars=250,2500,25000] [Google Benchmark flags]
//
// Each row reports the wall time of one audit (or one run) and its time per
// bar; `audit / run` in the label's counters is how many runs an audit costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/audit.h"
#include "host/core/library.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace velt::host {
namespace {

// Averages and their trend, the forward extremes and reference, a suffix
// extreme, a marker, a zone count: what a study of signals holds.
const char* const kScript =
    "ma5 = MYMACLOSE(5); ma20 = MYMACLOSE(20); trend = MYMVAR(ma5, 10); top = HHH(2, 20); "
    "bottom = HLL(3, 20); ahead = HB(0, 5); peak = HH(2); vol = MYMVAR(V, 5); zone = HXD(5, 0.5); "
    "mark = HV(0)";

Security Walk(size_t count) {
  Security s;
  s.file = "walk";
  s.code = "600000";
  uint32_t state = 12345;
  int64_t cents = 2000;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const int64_t open = cents;
    cents = std::max<int64_t>(100, cents + static_cast<int64_t>((state >> 16) % 41) - 20);
    Bar b{};
    b.time = 852076800 + static_cast<int32_t>(i) * 86400;
    b.open = static_cast<float>(open) / 100;
    b.close = static_cast<float>(cents) / 100;
    b.high = std::max(b.open, b.close) + 0.05f;
    b.low = std::min(b.open, b.close) - 0.05f;
    b.volume = static_cast<float>(100000 + (state >> 8) % 50000);
    b.amount = b.volume * b.close;
    s.bars.push_back(b);
    s.ext.push_back(ExtBar{});
  }
  return s;
}

const Library& TheLibrary() {
  static const Library library = OpenLibrary(VELT_LIBRARY_PATH);
  return library;
}

const std::vector<Statement>& Script() {
  static const std::vector<Statement> statements = ParseScript(kScript, "bench");
  return statements;
}

void Run(benchmark::State& state) {
  const Security bars = Walk(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(TheLibrary(), Script(), bars));
  state.counters["per_bar"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["prefixes"] = 0;  // the whole file only
}

void Audit(benchmark::State& state) {
  const Security bars = Walk(static_cast<size_t>(state.range(0)));
  const AuditOptions options;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AuditScript(TheLibrary(), Script(), bars, options));
  }
  state.counters["per_bar"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["prefixes"] =
      static_cast<double>(PrefixLengths(bars.bars.size(), options.dense, options.spread).size());
}

}  // namespace
}  // namespace velt::host

int main(int argc, char** argv) {
  std::vector<int64_t> counts = {250, 2500, 25000};
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg.rfind("--velt_bars=", 0) == 0) {
      counts.clear();
      for (size_t at = 12; at < arg.size();) {
        const size_t comma = std::min(arg.find(',', at), arg.size());
        counts.push_back(std::atoll(arg.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else {
      rest.push_back(argv[k]);
    }
  }
  for (const int64_t n : counts) {
    benchmark::RegisterBenchmark("run", velt::host::Run)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("audit", velt::host::Audit)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
