// A chart of one security: candlesticks and volume, the outputs on the price
// scale drawn over them, the others in panes below, 0/1 series as markers at
// their bars. Two kinds, by the output file's extension: an SVG picture for
// documents and e-mail, and a self-contained interactive HTML page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace velt::host {

// How many bars a chart shows unless told otherwise, and the SVG's width.
inline constexpr size_t kChartBars = 500;
inline constexpr int kChartWidth = 1400;
inline constexpr int kChartLeastWidth = 320, kChartMostWidth = 100000;

enum class ChartKind { Svg, Page };

// The kind an output path asks for: ".svg" (or "-", standard output) and
// ".html", in any case; anything else is an InputError.
ChartKind ChartKindOf(const std::string& path);

struct ChartOptions {
  std::string path;  // the file to write, "-" for standard output
  ChartKind kind = ChartKind::Svg;
  size_t last = kChartBars;  // the bars in view (the page holds every bar); 0: all
  int width = kChartWidth;   // the SVG's width in pixels
};

// The options of a chart from the command line: the output path, --last N
// (1 or more) or --all, and --width (SVG only). A bad one is an InputError.
ChartOptions ChartOptionsOf(const std::string& path, std::optional<long long> last, bool all,
                            std::optional<int> width);

void WriteChart(const ChartOptions& options, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs);

}  // namespace velt::host
