// The script language's operators and series operations over a long series,
// against the least work any of them can do: a copy of the series. Each
// benchmark evaluates one expression of the language (parsed as velt-host
// parses it) over bar fields already laid out as series, into an output of
// one float a bar.
//
//   build/bench/bin/velt_language_bench --velt_bars=500000
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace {

using velt::host::BarField;

size_t g_bars = 500000;

// A daily random walk in cents: open and close of each bar, a volume, and
// the earlier statement `up = C > O` (1 or 0).
struct Columns : velt::host::Leaves {
  std::vector<float> open, close, volume, up;
  explicit Columns(size_t n) : open(n), close(n), volume(n), up(n) {
    std::mt19937 g(29);
    std::uniform_int_distribution<int> step(-50, 50), vol(1000, 900000);
    int cents = 1000;
    for (size_t i = 0; i < n; ++i) {
      open[i] = static_cast<float>(cents) / 100.0f;
      cents = std::max(1, cents + step(g));
      close[i] = static_cast<float>(cents) / 100.0f;
      volume[i] = static_cast<float>(vol(g));
      up[i] = close[i] > open[i] ? 1.0f : 0.0f;
    }
  }
  const float* Field(BarField f) const override {
    return f == BarField::Open ? open.data() : f == BarField::Volume ? volume.data() : close.data();
  }
  const float* Earlier(size_t) const override { return up.data(); }
  float Row(int) const override { return 0.0f; }
  std::string RowText(int) const override { return ""; }
};

const Columns& Data() {
  static const Columns columns(g_bars);
  return columns;
}

void Copy(benchmark::State& state) {
  const Columns& c = Data();
  std::vector<float> out(g_bars);
  for (auto _ : state) {
    std::copy(c.close.begin(), c.close.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_bar"] = benchmark::Counter(
      static_cast<double>(g_bars),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Expression(benchmark::State& state, std::string text) {
  const Columns& c = Data();
  const std::vector<velt::host::Statement> script =
      velt::host::ParseScript("up = C > O\nx = " + text, "bench");
  const velt::host::Expr& e = script.back().expression;
  std::vector<float> out(g_bars);
  velt::host::Workspace room;  // kept from one evaluation to the next, as velt-host keeps it
  for (auto _ : state) {
    velt::host::EvaluateExpression(e, c, g_bars, out.data(), &room);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_bar"] = benchmark::Counter(
      static_cast<double>(g_bars),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char* const kExpressions[] = {
    "C * V",
    "C - O",
    "C / V",
    "-C",
    "C > O",
    "C != O",
    "up and V > 5e5",
    "not up",
    "back(C, 5)",
    "cross(C, O)",
    "cross_down(C, O)",
    "since(up)",
    "held(up, 20)",
    "sum(C, 20)",
    "sum(C, 250)",
    "highest(C, 20)",
    "lowest(C, 250)",
    "total(C)",
    "abs(C)",
    "max(C, O)",
    "min(C, O)",
    "choose(up, C, O)",
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--velt_bars=", 12) == 0) {
      g_bars = std::strtoul(argv[i] + 12, nullptr, 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::RegisterBenchmark("copy", Copy)->Unit(benchmark::kMicrosecond);
  for (const char* e : kExpressions) {
    benchmark::RegisterBenchmark(e, [e](benchmark::State& s) {
      Expression(s, e);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
