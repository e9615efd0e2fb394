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

// How a chart looks, as the command line gives it: the candles' colours
// (#rgb, #rrggbb or a colour's name; --red-up swaps the usual two), the
// price scale, and the zone the times of day of a `time` column are shown in.
struct ChartLookTexts {
  std::string up, down;
  bool red_up = false;
  bool log = false;
  std::string zone;
};

struct ChartLook {
  std::string up = "#26a269", down = "#c01c28";  // #rrggbb
  bool log = false;                              // a logarithmic price scale
  std::string zone;  // an IANA zone for times of day, empty: this machine's
};

struct ChartOptions {
  std::string path;  // the file to write, "-" for standard output
  ChartKind kind = ChartKind::Svg;
  size_t last = kChartBars;  // the bars in view (the page holds every bar); 0: all
  bool last_given = false;   // else the page shows as many as its width holds well
  int width = kChartWidth;   // the SVG's width in pixels
  ChartLook look;
};

// The options of a chart from the command line: the output path, --last N
// (1 or more) or --all, --width (SVG only) and the look (--tz: page only).
// A bad one is an InputError.
ChartOptions ChartOptionsOf(const std::string& path, std::optional<long long> last, bool all,
                            std::optional<int> width, const ChartLookTexts& look);

// A colour as #rrggbb from #rgb, #rrggbb or a colour's name ("red",
// "teal"); an InputError naming `option` otherwise.
std::string ColourOption(const std::string& text, const std::string& option);

void WriteChart(const ChartOptions& options, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs);

}  // namespace velt::host
