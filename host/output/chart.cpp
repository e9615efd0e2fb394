/*
 * Turns a script's outputs into a chart, a picture or an interactive page, and checks the options
 * that ask for it. ChartOptionsOf comes first and refuses bad arguments before bars are needed.
 * WriteChart then finds the first bar in view, lets PlanChart decide where and on what scale an
 * output is drawn, adds how far it looks ahead, and hands the plan to SvgChart or PageChart, whose
 * text it writes out. The functions keep no state between calls.
 */
#include "host/output/chart.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "host/core/error.h"
#include "host/core/system.h"
#include "host/core/text.h"
#include "host/language/horizon.h"
#include "host/output/chart_model.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace velt::host {

namespace chart {

namespace {

// Taken by an output's position and reused in turn: the eleventh output (k = 10) has the first
// colour again.
const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                                "#17becf", "#bcbd22", "#7f7f7f", "#d62728", "#2ca02c"};

// Starts inside out, low above high, so the first Add sets both ends. Until then Empty is true; a
// single value gives low equal to high, which is not empty.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool Empty() const { return !(low <= high); }
};

// All four prices are added, so a bar whose open or close lies outside its low and high is still
// covered. Bars kept with NaN values add nothing.
Range PricesOf(const Security& security, size_t from) {
  Range r;
  for (size_t i = from; i < security.bars.size(); ++i) {
    const Bar& b = security.bars[i];
    for (float v : {b.low, b.high, b.open, b.close}) {
      if (std::isfinite(v)) r.Add(v);
    }
  }
  return r;
}

Range ValuesOf(const std::vector<float>& values, size_t from) {
  Range r;
  for (size_t i = from; i < values.size(); ++i) {
    if (std::isfinite(values[i])) r.Add(values[i]);
  }
  return r;
}

}  // namespace

// Tries the cases in order: nothing written, markers, nothing finite to show, then a line over the
// prices or in a pane. With anywhere set, as for the page, which can pan, an output without finite
// values in view is judged on its whole length.
ChartPlan PlanChart(const Security& security, const std::vector<Output>& outputs, size_t first,
                    bool anywhere) {
  ChartPlan plan;
  plan.first = first;
  plan.total = security.bars.size();
  Range prices = PricesOf(security, first);
  // Without a finite price the range would still hold infinities, and the span below could not be
  // worked out.
  if (prices.Empty()) prices = {0, 1};
  size_t markers = 0;
  for (size_t k = 0; k < outputs.size(); ++k) {
    const std::vector<float>& values = outputs[k].values;
    SeriesPlan s;
    s.colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    // Judged over the whole output, not just the view, so panning cannot change what counts as
    // 0/1. A NaN that was written makes binary false, and a series of zeros alone is no marker
    // series, since any_one stays false.
    bool touched = false, touched_in_view = false, binary = true, any_one = false;
    for (size_t i = 0; i < values.size(); ++i) {
      const float v = values[i];
      if (IsUntouched(v)) continue;
      touched = true;
      touched_in_view = touched_in_view || i >= first;
      binary = binary && (v == 0.0f || v == 1.0f);
      any_one = any_one || v == 1.0f;
    }
    Range view = ValuesOf(values, first);
    Range judged = prices;
    if (view.Empty() && anywhere) {
      view = ValuesOf(values, 0);
      // The prices are widened along with the values, so that both ranges cover the same bars when
      // compared.
      judged = PricesOf(security, 0);
    }
    if (!touched) {
      s.note = " (nothing written)";
    } else if (binary && any_one) {
      s.place = Placement::Markers;
      // Marker series alternate: the first gets false, the second true.
      s.above = markers++ % 2 == 1;
      s.low = 0;
      s.high = 1;
    } else if (view.Empty()) {
      s.note = ValuesOf(values, 0).Empty() ? " (no finite value)"
               : touched_in_view           ? " (no finite value in view)"
                                           : " (nothing in view)";
    } else {
      // An output may pass the prices by half their span. With prices from 10 to 20 the limits are
      // 5 and 25, so values reaching 80 get a pane. Flat prices have no span, so their own size
      // stands in, at least 1: at 8 the limits are 4 and 12.
      const double span = judged.high > judged.low ? judged.high - judged.low
                                                   : std::max(std::fabs(judged.high), 1.0);
      s.low = view.low;
      s.high = view.high;
      s.place = view.low >= judged.low - span / 2 && view.high <= judged.high + span / 2
                    ? Placement::Price
                    : Placement::Pane;
    }
    plan.series.push_back(s);
  }
  return plan;
}

// Never more than total: 500 bars ahead in a file of 120 gives 120.
size_t BarsAhead(const Reach& ahead, size_t total) {
  if (ahead.to_last) return total;
  return static_cast<size_t>(std::min<int64_t>(ahead.bars, static_cast<int64_t>(total)));
}

std::string AheadNote(const Reach& ahead) {
  if (!ahead.to_last && ahead.bars == 0) return "";
  return " (looks ahead " + ReachText(ahead) + ")";
}

// Needs at least one bar, and first below the number of bars: it reads both ends unchecked.
std::string TitleOf(const Security& security, size_t first) {
  const size_t n = security.bars.size() - first;
  return security.code + (security.index ? " (index)" : "") + ": " +
         FormatDate(security.bars[first].time, security.clockTimes) + " to " +
         FormatDate(security.bars.back().time, security.clockTimes) + ", " + std::to_string(n) +
         (n == 1 ? " bar" : " bars");
}

// Gives the local clock reading as seconds, counted as if that clock were UTC. A time shown as
// 1970-01-02 00:01:00 gives 86400 + 60 = 86460 in whatever zone. A text of another shape returns
// the time unchanged.
int64_t WallClock(int32_t time) {
  const std::string text = FormatDate(time, true);  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[13] != ':') return time;
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t k = at; k < at + digits; ++k) v = v * 10 + (text[k] - '0');
    return v;
  };
  namespace chrono = std::chrono;
  const chrono::sys_days day = chrono::year(number(0, 4)) / number(5, 2) / number(8, 2);
  return int64_t{day.time_since_epoch().count()} * 86400 + number(11, 2) * 3600 +
         number(14, 2) * 60 + number(17, 2);
}

// Goes through the text once, so the ampersand of a replacement is not itself replaced.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void WriteText(const std::string& path, const std::string& text) {
  if (path == "-") {
#if defined(_WIN32)
    // In text mode Windows would turn line feeds into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) Fail("cannot write the chart to standard output");
    return;
  }
  std::FILE* f = OpenFile(path, "wb");
  if (f == nullptr) Fail(path + ": cannot write the chart: " + std::strerror(errno));
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes, so a
  // full disk may show only here.
  if (std::fclose(f) != 0 || !ok) Fail(path + ": cannot write the chart");
}

}  // namespace chart

ChartKind ChartKindOf(const std::string& path) {
  if (path == "-") return ChartKind::Svg;
  // Looks for the last dot or slash together: in "out.d/chart" the slash comes last, so the
  // folder's dot is not taken for an extension.
  const size_t dot = path.find_last_of("./\\");
  const std::string extension =
      dot == std::string::npos || path[dot] != '.' ? std::string() : Lower(path.substr(dot));
  if (extension == ".svg") return ChartKind::Svg;
  if (extension == ".html") return ChartKind::Page;
  Fail(path + ": a chart is written as .svg (a picture) or .html (an interactive page), not " +
       (extension.empty() ? std::string("a file without an extension") : "as " + extension));
}

// Gives #rrggbb in lower case whatever the spelling, so that ChartOptionsOf can compare two
// colours as texts: red and #F00 both give #ff0000.
std::string ColourOption(const std::string& text, const std::string& option) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"black", "#000000"},   {"white", "#ffffff"},  {"red", "#ff0000"},    {"green", "#008000"},
      {"blue", "#0000ff"},    {"yellow", "#ffff00"}, {"orange", "#ffa500"}, {"purple", "#800080"},
      {"teal", "#008080"},    {"navy", "#000080"},   {"maroon", "#800000"}, {"olive", "#808000"},
      {"lime", "#00ff00"},    {"aqua", "#00ffff"},   {"cyan", "#00ffff"},   {"fuchsia", "#ff00ff"},
      {"magenta", "#ff00ff"}, {"silver", "#c0c0c0"}, {"gray", "#808080"},   {"grey", "#808080"}};
  const std::string lower = Lower(text);
  for (const auto& [name, hex] : kNames) {
    if (lower == name) return hex;
  }
  const bool hex = (lower.size() == 4 || lower.size() == 7) && lower[0] == '#' &&
                   lower.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
  if (!hex) {
    Fail(option + " " + text + ": a colour is #rgb, #rrggbb or a name such as red, green, teal");
  }
  if (lower.size() == 7) return lower;
  // The short form doubles its digits: #1af becomes #11aaff.
  return std::string{'#', lower[1], lower[1], lower[2], lower[2], lower[3], lower[3]};
}

ChartOptions ChartOptionsOf(const std::string& path, std::optional<long long> last, bool all,
                            std::optional<int> width, const ChartLookTexts& look) {
  ChartOptions options;
  options.path = path;
  options.kind = ChartKindOf(path);
  if (options.kind == ChartKind::Page && !chart::PageBuiltIn()) {
    Fail(path +
         ": this velt-host was built without the page's charting library (run npm ci in "
         "host/output/chart_page and configure again); it writes .svg charts");
  }
  if (last && *last <= 0) {
    Fail("--last " + std::to_string(*last) +
         ": the bars to show must be 1 or more (--all shows every bar)");
  }
  // 0 stands for every bar, which is why a typed 0 is refused above. The cap keeps the cast within
  // a 32-bit size_t.
  options.last = all    ? 0
                 : last ? static_cast<size_t>(std::min<long long>(*last, 1LL << 31))
                        : kChartBars;
  if (width && options.kind == ChartKind::Page) {
    Fail("--width " + std::to_string(*width) +
         ": the width is the SVG's; a page fits the browser's window");
  }
  if (width && (*width < kChartLeastWidth || *width > kChartMostWidth)) {
    Fail("--width " + std::to_string(*width) + ": the SVG's width must be " +
         std::to_string(kChartLeastWidth) + " to " + std::to_string(kChartMostWidth) + " pixels");
  }
  options.width = width ? *width : kChartWidth;
  options.last_given = last.has_value() || all;
  if (look.red_up && (!look.up.empty() || !look.down.empty())) {
    Fail("--red-up: it sets both colours; give it or --up-colour/--down-colour, not both");
  }
  if (look.red_up) std::swap(options.look.up, options.look.down);
  if (!look.up.empty()) options.look.up = ColourOption(look.up, "--up-colour");
  if (!look.down.empty()) options.look.down = ColourOption(look.down, "--down-colour");
  // Compared after the defaults are filled in, so one colour given alone is refused too if it
  // equals the other's default.
  if (options.look.up == options.look.down) {
    Fail("--up-colour " + options.look.up + ": rising and falling bars need different colours");
  }
  options.look.log = look.log;
  if (!look.zone.empty()) {
    if (options.kind != ChartKind::Page) {
      Fail("--tz " + look.zone +
           ": the page shows times in any zone; the SVG shows them in this machine's zone");
    }
    // A zone's name as the time-zone database spells it (Asia/Shanghai,
    // America/New_York, UTC, Etc/GMT+5): the browser that opens the page
    // knows the zones; nothing else may reach the page's script.
    const bool name = look.zone.size() <= 64 &&
                      std::isalpha(static_cast<unsigned char>(look.zone[0])) &&
                      look.zone.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                          "0123456789/_+-") == std::string::npos;
    if (!name) {
      Fail("--tz " + look.zone +
           ": a zone is named as in the time-zone database, such as "
           "Asia/Shanghai, America/New_York or UTC");
    }
    options.look.zone = look.zone;
  }
  return options;
}

void WriteChart(const ChartOptions& options, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs) {
  const size_t total = security.bars.size();
  // The test keeps the unsigned subtraction from wrapping. Of 300 bars with last 120, the view
  // starts at bar 180.
  const size_t first = options.last == 0 || options.last >= total ? 0 : total - options.last;
  const bool page = options.kind == ChartKind::Page;
  // Checked here because only the bars that were read tell whether they have times of day.
  if (!options.look.zone.empty() && !security.clockTimes) {
    Fail("--tz " + options.look.zone + ": " + security.file +
         " has days without a time of day, which no zone changes");
  }
  chart::ChartPlan plan = chart::PlanChart(security, outputs, first, page);
  const std::vector<Prediction> predicted = Predict(CallSitesOf(statements));
  // Series and predictions are paired by position; testing both lengths keeps the loop inside the
  // shorter.
  for (size_t k = 0; k < plan.series.size() && k < predicted.size(); ++k) {
    plan.series[k].ahead = predicted[k].values;
  }
  chart::WriteText(options.path,
                   page ? chart::PageChart(plan, security, statements, outputs, options)
                        : chart::SvgChart(plan, security, statements, outputs, options));
}

}  // namespace velt::host
