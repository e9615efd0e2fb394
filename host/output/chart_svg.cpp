// The SVG chart: the bars fit the width given, one candle per bar, or per
// pixel column when there are more bars than columns (the group's open,
// high, low and close; each output through its last value there), so that
// any number of bars makes a small, readable picture.
//
// SvgChart runs named steps over one SvgState: group the bars into
// columns, fit the scales, lay out the time axis, the title and the
// legend, then write the panes in turn.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "host/core/text.h"
#include "host/output/chart_model.h"

namespace velt::host::chart {

namespace {

// Heights in pixels; rows of the legend are kLegendRow apart.
constexpr double kLegendTop = 34, kLegendRow = 18, kPriceHeight = 380, kVolumeHeight = 100,
                 kPaneHeight = 130, kGap = 20, kCharWidth = 6.5, kTickGap = 6;

// A value's height in a pane: straight, or by its logarithm.
struct Scale {
  double low = 0, high = 1, top = 0, height = 1;
  bool log = false;
  double At(double v) const { return log ? std::log(v) : v; }
  double Y(double v) const {
    return top + height - (At(v) - At(low)) / (At(high) - At(low)) * height;
  }
  bool Shows(double v) const { return std::isfinite(v) && (!log || v > 0); }
};

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `target` parts.
double NiceStep(double span, double target) {
  const double raw = span / target;
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  double m = 1;
  while (m * 10 <= raw) m *= 10;
  while (m > raw) m /= 10;
  double best = m;
  for (double f : {2.0, 5.0, 10.0}) {
    if (std::fabs(span / (f * m) - target) < std::fabs(span / best - target)) best = f * m;
  }
  return best;
}

int DecimalsOf(double step) {
  int d = 0;
  while (step < 0.999999 && d < 9) {
    step *= 10;
    ++d;
  }
  return d;
}

// v in scientific notation with `digits` after the point, no trailing
// zeros: 3.4e38, 1.5e-9.
std::string Scientific(double v, int digits) {
  double unit = 1;
  int exponent = 0;
  const double a = std::fabs(v);
  while (unit * 10 <= a) unit *= 10, ++exponent;
  while (unit > a) unit /= 10, --exponent;
  std::string label;
  AppendFixed(&label, v / unit, digits);
  if (label.find('.') != std::string::npos) {
    while (label.back() == '0') label.pop_back();
    if (label.back() == '.') label.pop_back();
  }
  return label + "e" + std::to_string(exponent);
}

struct Tick {
  double value;
  std::string label;
};

// Labels for tick values `step` apart that are short (1250.5, 250K, 1.25M,
// 3.4e38) and all different: the unit is the largest of K, M, G, T that
// still shows the step in two decimals, and any labels that would still
// coincide get more digits.
std::vector<Tick> LabelTicks(const std::vector<double>& values, double step, double magnitude) {
  const bool scientific = magnitude >= 1e15 || (step < 1e-6 && magnitude > 0);
  static const char* const kSuffixes[] = {"", "K", "M", "G", "T"};
  int k = 0;
  double unit = 1;
  if (magnitude >= 1e5) {
    while (k < 4 && magnitude >= unit * 1e3) unit *= 1e3, ++k;
  }
  while (k > 0 && DecimalsOf(step / unit) > 2) unit /= 1e3, --k;
  int decimals = scientific ? 0 : DecimalsOf(step / unit);
  std::vector<Tick> ticks;
  for (;; ++decimals) {
    ticks.clear();
    std::set<std::string> seen;
    for (double v : values) {
      std::string label;
      if (v == 0) {
        label = "0";
      } else if (scientific) {
        label = Scientific(v, decimals);
      } else {
        AppendFixed(&label, v / unit, decimals);
        label += kSuffixes[k];
      }
      seen.insert(label);
      ticks.push_back({v, label});
    }
    if (seen.size() == ticks.size() || decimals >= 12) break;
  }
  return ticks;
}

// The labels of an output that is always a whole number (a date, a code,
// a count): every digit, thousands grouped (1,270,102, not 1.27M), up to
// seven digits; larger ones (a mean of volumes) keep their short labels,
// which take less of the width on either side.
void LabelWhole(std::vector<Tick>* ticks) {
  for (Tick& t : *ticks) {
    if (!(std::fabs(t.value) < 1e7)) return;
  }
  for (Tick& t : *ticks) {
    std::string digits;
    AppendFixed(&digits, std::fabs(t.value), 0);
    t.label = t.value < 0 && digits != "0" ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) t.label += ',';
      t.label += digits[i];
    }
  }
}

// Grid values from low to high about `target` apart in count; for a whole
// output, whole numbers only.
std::vector<Tick> TicksOf(double low, double high, double target, bool whole = false) {
  double step = 1;
  std::vector<double> values;
  for (int tries = 0; tries < 4 && values.size() < 2; ++tries, target *= 2) {
    step = NiceStep(high - low, std::max(1.0, target));
    if (whole) step = std::max(step, 1.0);
    values.clear();
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9 && values.size() < 100;
         v += step) {
      values.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
  }
  std::vector<Tick> ticks = LabelTicks(values, step, std::max(std::fabs(low), std::fabs(high)));
  if (whole) LabelWhole(&ticks);
  return ticks;
}

// Grid values of a logarithmic scale: 1, 2 and 5 times the powers of ten
// that fall between low and high (only the powers where they are many),
// or where the range is under a decade the straight ticks.
std::vector<Tick> LogTicksOf(double low, double high, double target) {
  if (high / low < 10) return TicksOf(low, high, target);
  std::vector<double> values;
  const double first = std::pow(10.0, std::floor(std::log10(low)));
  const bool powers_only = std::log10(high / low) > target / 2;
  for (double p = first; p <= high * 1.000001; p *= 10) {
    for (double f : {1.0, 2.0, 5.0}) {
      if (powers_only && f != 1.0) continue;
      const double v = p * f;
      if (v >= low * 0.999999 && v <= high * 1.000001) values.push_back(v);
    }
  }
  if (values.size() < 2) return TicksOf(low, high, target);
  std::vector<Tick> ticks;
  for (double v : values) {
    // Each label on its own step: 0.05, 20, 500, 10K.
    std::vector<Tick> one = LabelTicks({v}, v / 2, v);
    ticks.push_back(one[0]);
  }
  return ticks;
}

// The last digit of a float's shortest decimals, as a power of ten, where
// seven digits or fewer write it: 0.01 for 2.16, 1 for 0 and 1030619,
// 1e-7 for 1e-7; 0 for 1/3.
double LastDigitOf(double v) {
  const double a = std::fabs(v);
  if (a == 0) return 1;
  int before = 0;
  for (double p = 1; p <= a && before < 40; p *= 10) ++before;
  double unit = 1;
  for (int d = 0; d <= std::max(0, 7 - before); ++d, unit /= 10) {
    if (static_cast<float>(std::round(v / unit) * unit) == static_cast<float>(v)) return unit;
  }
  return 0;
}

// The axis of a pane whose output holds one value in view: that value
// labelled at the middle of the pane, with a tick five of its last digits
// above and below (2.11, 2.16, 2.21), or where no short decimals write it,
// ticks about it as for any range.
std::vector<Tick> OneValueTicks(double v, bool whole, double* pad) {
  const double unit = LastDigitOf(v);
  if (unit == 0) {
    *pad = std::max(std::fabs(v), 1.0) * 0.08;
    return TicksOf(v - *pad, v + *pad, kPaneHeight / 45, whole);
  }
  *pad = 6 * unit;
  std::vector<Tick> ticks =
      LabelTicks({v - 5 * unit, v, v + 5 * unit}, 5 * unit, std::fabs(v) + 5 * unit);
  if (whole) LabelWhole(&ticks);
  return ticks;
}

class Svg {
 public:
  std::string text;
  void Num(double v) { AppendFixed(&text, v, 1); }
  void Attr(const char* name, double v) {
    text += ' ';
    text += name;
    text += "=\"";
    Num(v);
    text += '"';
  }
  // <tag a="v" ... style/> with the coordinates to a tenth of a pixel.
  void Element(const char* tag, std::initializer_list<std::pair<const char*, double>> attributes,
               std::string_view style) {
    text += '<';
    text += tag;
    for (const auto& [name, v] : attributes) Attr(name, v);
    text += ' ';
    text += style;
    text += "/>\n";
  }
  void Line(double x1, double y1, double x2, double y2, std::string_view style) {
    Element("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}, style);
  }
  void Rect(double x, double y, double w, double h, std::string_view style) {
    Element("rect", {{"x", x}, {"y", y}, {"width", w}, {"height", h}}, style);
  }
  void Text(double x, double y, const std::string& s, const std::string& style) {
    text += "<text";
    Attr("x", x);
    Attr("y", y);
    if (!style.empty()) {
      text += ' ';
      text += style;
    }
    text += '>';
    text += Xml(s);
    text += "</text>\n";
  }
};

// Where the legend puts each statement: its row and its x.
struct LegendItem {
  std::string text;
  size_t row;
  double x;
};

std::vector<LegendItem> LayOutLegend(const std::vector<std::string>& texts, double left,
                                     double right) {
  std::vector<LegendItem> items;
  const size_t fits = static_cast<size_t>(std::max(8.0, (right - left - 16) / kCharWidth));
  double x = left;
  size_t row = 0;
  for (std::string text : texts) {
    if (text.size() > fits) text = text.substr(0, fits - 3) + "...";
    const double width = 16 + kCharWidth * static_cast<double>(text.size());
    if (x > left && x + width > right) {
      x = left;
      ++row;
    }
    items.push_back({text, row, x});
    x += width + 18;
  }
  return items;
}

// One candle of the picture: a bar, or the bars of one pixel column.
struct Group {
  size_t begin, end;  // bars [begin, end)
  bool priced = false;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// A label of the time axis: at column `column`, the time of day (or the
// date), and the date under it where a new day begins.
struct TimeLabel {
  size_t column;
  std::string text;
  std::string date;
};

// What the steps share.
struct SvgState {
  const ChartPlan& plan;
  const Security& security;
  const std::vector<Statement>& statements;
  const std::vector<Output>& outputs;
  const ChartOptions& options;

  size_t first = 0, total = 0, n = 0;
  double width = 0;
  // The price scale's range (prices and the outputs drawn on it), the
  // volume's top, each pane's ticks.
  double low = 0, high = 1, pad = 0, volume_top = 0;
  // A volume pane unless the file has no volume (0 on every bar, as read
  // from a file without a volume column), and the room it takes.
  bool has_volume = true;
  double volume_room = kGap + kVolumeHeight;
  bool log = false;
  size_t markers_above = 0, markers_below = 0, panes = 0;
  std::vector<Tick> price_ticks, volume_ticks;
  std::vector<std::vector<Tick>> pane_ticks;
  std::vector<double> pane_pad;
  // Columns.
  double left = 0, right = 0, plot_width = 0, step = 1;
  bool grouped = false;
  std::vector<Group> groups;
  // Rows.
  std::vector<TimeLabel> time_labels;
  bool intraday = false;
  double time_axis = 34;
  std::vector<std::string> title_lines;
  double title_x = 0, title_size = 14;
  std::vector<LegendItem> legend;
  double plot_top = 0, height = 0;
  double marker_radius = 3.5, marker_stack = 9;
  Scale price;

  Svg svg;

  SvgState(const ChartPlan& p, const Security& s, const std::vector<Statement>& st,
           const std::vector<Output>& o, const ChartOptions& opt)
      : plan(p), security(s), statements(st), outputs(o), options(opt) {}
  const std::vector<SeriesPlan>& series() const { return plan.series; }
  size_t count() const { return groups.size(); }
  double X(size_t c) const { return left + (static_cast<double>(c) + 0.5) * step; }
};

// Whether output k marks a bar in view: a 0/1 series that is 0 on every
// bar shown takes no room above or below the candles.
bool MarksInView(const SvgState& s, size_t k) {
  const std::vector<float>& values = s.outputs[k].values;
  const size_t from = std::min(s.first, values.size());
  return std::find(values.begin() + static_cast<std::ptrdiff_t>(from), values.end(), 1.0f) !=
         values.end();
}

bool Priced(const Bar& b) {
  return std::isfinite(b.low) && std::isfinite(b.high) && std::isfinite(b.open) &&
         std::isfinite(b.close);
}

// The price scale holds the prices and the outputs drawn on it; a
// logarithmic one needs them all above zero.
void FitPriceScale(SvgState& s) {
  double low = std::numeric_limits<double>::infinity(), high = -low, volume_top = 0;
  for (size_t i = s.first; i < s.total; ++i) {
    const Bar& b = s.security.bars[i];
    if (Priced(b)) {
      low = std::min({low, static_cast<double>(b.low), static_cast<double>(b.open),
                      static_cast<double>(b.close)});
      high = std::max({high, static_cast<double>(b.high), static_cast<double>(b.open),
                       static_cast<double>(b.close)});
    }
    if (std::isfinite(b.volume)) volume_top = std::max(volume_top, static_cast<double>(b.volume));
  }
  if (!(low <= high)) low = 0, high = 1;
  for (size_t k = 0; k < s.series().size(); ++k) {
    const SeriesPlan& p = s.series()[k];
    if (p.place == Placement::Price) low = std::min(low, p.low), high = std::max(high, p.high);
    const bool marks = p.place == Placement::Markers && MarksInView(s, k);
    s.markers_above += marks && p.above;
    s.markers_below += marks && !p.above;
    s.panes += p.place == Placement::Pane;
  }
  s.log = s.options.look.log && low > 0;
  if (s.options.look.log && !s.log) {
    std::fprintf(stderr,
                 "velt-host: note: --log: prices or outputs on the price scale reach zero or "
                 "below; the price scale is straight\n");
  }
  if (s.log) {
    // A twentieth of the range as a ratio on either side.
    s.pad = std::pow(high / low, 0.04);
    s.low = low / s.pad;
    s.high = high * s.pad;
    s.price_ticks = LogTicksOf(s.low, s.high, kPriceHeight / 55);
  } else {
    s.pad = (high > low ? high - low : std::max(std::fabs(high), 1.0)) * 0.04;
    s.low = low - s.pad;
    s.high = high + s.pad;
    s.price_ticks = TicksOf(s.low, s.high, kPriceHeight / 55);
  }
  s.volume_top = volume_top;
  s.has_volume = std::any_of(s.security.bars.begin(), s.security.bars.end(),
                             [](const Bar& b) { return std::isfinite(b.volume) && b.volume != 0; });
  s.volume_room = s.has_volume ? kGap + kVolumeHeight : 0;
  if (s.has_volume) s.volume_ticks = TicksOf(0, volume_top > 0 ? volume_top : 1, 3);
  s.pane_ticks.assign(s.series().size(), {});
  s.pane_pad.assign(s.series().size(), 0);
  for (size_t k = 0; k < s.series().size(); ++k) {
    const SeriesPlan& p = s.series()[k];
    if (p.place != Placement::Pane) continue;
    const std::vector<float>& values = s.outputs[k].values;
    const bool whole = std::all_of(values.begin(), values.end(),
                                   [](float v) { return !std::isfinite(v) || std::trunc(v) == v; });
    if (p.high > p.low) {
      s.pane_pad[k] = (p.high - p.low) * 0.08;
      s.pane_ticks[k] =
          TicksOf(p.low - s.pane_pad[k], p.high + s.pane_pad[k], kPaneHeight / 45, whole);
    } else {
      s.pane_ticks[k] = OneValueTicks(p.low, whole, &s.pane_pad[k]);
    }
  }
}

// Both price axes as wide as the longest label; the bars fit between, one
// candle a bar or a pixel column.
void GroupColumns(SvgState& s) {
  size_t label_chars = 4;
  for (const Tick& t : s.price_ticks) label_chars = std::max(label_chars, t.label.size());
  for (const Tick& t : s.volume_ticks) label_chars = std::max(label_chars, t.label.size());
  for (const std::vector<Tick>& ticks : s.pane_ticks) {
    for (const Tick& t : ticks) label_chars = std::max(label_chars, t.label.size());
  }
  const double axis = 2 * kTickGap + kCharWidth * static_cast<double>(label_chars);
  s.left = axis;
  s.plot_width = std::max(40.0, s.width - 2 * axis);
  s.right = s.left + s.plot_width;
  const size_t columns = static_cast<size_t>(s.plot_width);
  s.grouped = s.n > columns;
  const size_t count = s.grouped ? columns : s.n;
  s.groups.reserve(count);
  for (size_t c = 0; c < count; ++c) {
    Group g;
    g.begin = s.first + static_cast<size_t>(static_cast<uint64_t>(c) * s.n / count);
    g.end = s.first + static_cast<size_t>(static_cast<uint64_t>(c + 1) * s.n / count);
    double volume = 0;
    for (size_t i = g.begin; i < g.end; ++i) {
      const Bar& b = s.security.bars[i];
      if (std::isfinite(b.volume)) volume += b.volume;
      if (!Priced(b)) continue;
      if (!g.priced) g.open = b.open, g.high = b.high, g.low = b.low;
      g.priced = true;
      g.high = std::max(g.high, static_cast<double>(b.high));
      g.low = std::min(g.low, static_cast<double>(b.low));
      g.close = b.close;
    }
    g.volume = volume / static_cast<double>(g.end - g.begin);  // per bar
    s.groups.push_back(g);
  }
  if (s.grouped && s.has_volume) {
    s.volume_top = 0;
    for (const Group& g : s.groups) s.volume_top = std::max(s.volume_top, g.volume);
    s.volume_ticks = TicksOf(0, s.volume_top > 0 ? s.volume_top : 1, 3);
  }
  s.step = s.plot_width / static_cast<double>(std::max<size_t>(1, count));
}

// The time axis: ticks where a round period begins (a day, an hour, half
// an hour, ... for bars with times of day; a month, a quarter, a year, a
// decade for days), the shortest period whose labels keep apart; intraday
// labels name the round time passed and, where a day begins, its date.
void LayOutTimeAxis(SvgState& s) {
  const size_t count = s.count();
  std::vector<int64_t> wall(count);
  for (size_t c = 0; c < count; ++c) wall[c] = WallClock(s.security.bars[s.groups[c].begin].time);
  auto day_of = [](int64_t t) { return t >= 0 ? t / 86400 : (t - 86399) / 86400; };
  for (size_t c = 1; c < count && s.security.clockTimes; ++c) {
    s.intraday = s.intraday || day_of(wall[c]) == day_of(wall[c - 1]);
  }
  s.time_axis = s.intraday ? 46 : 34;
  const double label_width = (s.intraday ? 5 : 10) * kCharWidth + 30;
  const size_t most = static_cast<size_t>(std::max(2.0, s.plot_width / label_width));

  // A period's number for each column: days, seconds / unit, or months.
  auto month_of = [&](int64_t t) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day_of(t)}}};
    return int64_t{static_cast<int>(ymd.year())} * 12 + static_cast<unsigned>(ymd.month()) - 1;
  };
  struct Period {
    bool months;  // else seconds
    int64_t size;
  };
  std::vector<Period> periods;
  if (s.intraday) {
    for (int64_t minutes : {1, 5, 10, 15, 30, 60, 120, 240})
      periods.push_back({false, minutes * 60});
  }
  for (int64_t days : {1, 7}) periods.push_back({false, days * 86400});
  for (int64_t months : {1, 3, 6, 12, 24, 60, 120, 240, 600}) periods.push_back({true, months});

  std::vector<size_t> chosen;
  Period period = periods.back();
  for (const Period& p : periods) {
    auto number = [&](int64_t t) {
      if (p.months) return month_of(t) / p.size;
      // Weeks from a Monday (1970-01-05), other periods from midnight.
      return p.size == 7 * 86400 ? (day_of(t) - 4) / 7
                                 : (t >= 0 ? t / p.size : (t - p.size + 1) / p.size);
    };
    std::vector<size_t> ticks;
    for (size_t c = 0; c < count; ++c) {
      const bool new_day = s.intraday && c > 0 && day_of(wall[c]) != day_of(wall[c - 1]);
      if (c == 0 || new_day || number(wall[c]) != number(wall[c - 1])) ticks.push_back(c);
    }
    // Dropping those too close to the one before.
    std::vector<size_t> kept;
    for (size_t c : ticks) {
      if (kept.empty() || (static_cast<double>(c - kept.back()) * s.step >= label_width)) {
        kept.push_back(c);
      }
    }
    if (ticks.size() <= most || &p == &periods.back()) {
      chosen = kept;
      period = p;
      break;
    }
  }

  std::string shown_date;
  for (size_t c : chosen) {
    const int64_t t = wall[c];
    const int64_t day = day_of(t);
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    TimeLabel label{c, "", ""};
    if (s.intraday) {
      // The round time the column passed: its own where it opens a day.
      const bool opens_day = c == 0 || day != day_of(wall[c - 1]);
      int64_t at = t - day * 86400;
      if (!opens_day && !period.months && period.size < 86400) {
        const int64_t boundary = (t / period.size) * period.size;
        if (boundary > wall[c - 1]) at = boundary - day * 86400;
      }
      char clock[8];
      std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(at / 3600),
                    static_cast<int>(at / 60 % 60));
      label.text = clock;
      if (date != shown_date) label.date = shown_date = date;
    } else if (period.months && period.size % 12 == 0) {
      label.text = std::string(date, 4);
    } else if (period.months) {
      label.text = std::string(date, 7);
    } else {
      label.text = date;
    }
    s.time_labels.push_back(label);
  }
}

// The legend: one swatch per statement with where it is drawn, in as many
// rows as it takes; the title on one line, or where the width is too small
// on two: the security and its dates, then how many bars.
void LayOutTitleAndLegend(SvgState& s) {
  std::vector<std::string> texts;
  for (size_t k = 0; k < s.statements.size(); ++k) {
    const SeriesPlan& p = s.series()[k];
    std::string text = s.statements[k].label;
    if (p.place == Placement::Nothing) {
      text += p.note;
    } else if (p.place == Placement::Markers) {
      text += p.above ? " (markers above" : " (markers below";
      text += MarksInView(s, k) ? ")" : ", none in view)";
    } else if (p.place == Placement::Pane) {
      text += s.grouped ? " (pane below, last per column)" : " (pane below)";
    } else if (s.grouped) {
      text += " (last per column)";
    }
    text += AheadNote(p.ahead);
    texts.push_back(text);
  }
  s.legend = LayOutLegend(texts, s.left, s.right);
  const size_t legend_rows = s.legend.empty() ? 1 : s.legend.back().row + 1;
  const size_t count = s.count();
  std::string title = TitleOf(s.security, s.first);
  if (s.grouped) {
    title += ", " + std::to_string(s.n / count) +
             (s.n % count ? " to " + std::to_string(s.n / count + 1) : "") + " per column";
  }
  s.title_lines = {title};
  if (static_cast<double>(title.size()) * 8.2 > s.width - s.left - 8 &&
      title.find(", ") != std::string::npos) {
    const size_t cut = title.find(", ");
    s.title_lines = {title.substr(0, cut + 1), title.substr(cut + 2)};
  }
  size_t title_chars = 0;
  for (const std::string& line : s.title_lines) title_chars = std::max(title_chars, line.size());
  s.title_x = static_cast<double>(title_chars) * 8.2 > s.width - s.left - 8 ? 6 : s.left;
  s.title_size =
      std::clamp((s.width - s.title_x - 8) / (0.6 * static_cast<double>(title_chars)), 9.0, 14.0);
  const double legend_top = kLegendTop + static_cast<double>(s.title_lines.size() - 1) * 17;
  s.plot_top = legend_top + static_cast<double>(legend_rows) * kLegendRow + 12;

  // Room inside the price pane for the markers over the highest bar and
  // under the lowest.
  s.marker_radius = std::clamp(s.step * 0.5, 3.5, 7.0);
  s.marker_stack = 2 * s.marker_radius + 2;
  const double room_above = 4 + static_cast<double>(s.markers_above) * s.marker_stack;
  const double room_below = 4 + static_cast<double>(s.markers_below) * s.marker_stack;
  s.price = {s.low, s.high, s.plot_top + room_above, kPriceHeight - room_above - room_below, s.log};
  const double panes_top = s.plot_top + kPriceHeight + s.volume_room;
  s.height = panes_top + static_cast<double>(s.panes) * (kGap + kPaneHeight) + s.time_axis;
}

void WriteHead(SvgState& s) {
  Svg& svg = s.svg;
  std::string& o = svg.text;
  o.reserve(64 * 1024 + s.count() * 400);
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  svg.Attr("width", s.width);
  svg.Attr("height", s.height);
  o += " viewBox=\"0 0 ";
  svg.Num(s.width);
  o += ' ';
  svg.Num(s.height);
  o += "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (size_t k = 0; k < s.title_lines.size(); ++k) {
    std::string style = "class=\"title\" font-size=\"";
    AppendFixed(&style, s.title_size, 1);
    style += "\" font-weight=\"bold\"";
    svg.Text(s.title_x, 20 + 17 * static_cast<double>(k), s.title_lines[k], style);
  }
  const double legend_top = kLegendTop + static_cast<double>(s.title_lines.size() - 1) * 17;
  for (size_t k = 0; k < s.legend.size(); ++k) {
    const double y = legend_top + static_cast<double>(s.legend[k].row) * kLegendRow;
    svg.Rect(s.legend[k].x, y, 12, 12, std::string("fill=\"") + s.series()[k].colour + "\"");
    svg.Text(s.legend[k].x + 16, y + 10, s.legend[k].text, "class=\"legend\"");
  }
  // Grid lines at the labelled columns, through every pane.
  for (const TimeLabel& label : s.time_labels) {
    svg.Line(s.X(label.column), s.plot_top, s.X(label.column), s.height - s.time_axis,
             "stroke=\"#eeeeee\"");
  }
}

// The last bars whose values can still change, shaded from the column
// that holds the first of them to the right edge: once for each horizon in
// a pane, so that the shade deepens toward the last bar.
void WriteShade(SvgState& s, size_t bars_ahead, double top, double h) {
  if (bars_ahead == 0 || s.count() == 0) return;
  const size_t from = s.total - std::min(bars_ahead, s.total);
  size_t c = 0;
  while (c + 1 < s.count() && s.groups[c].end <= from) ++c;
  const double x = std::max(s.left, s.X(c) - s.step / 2);
  s.svg.Rect(x, top, s.right - x, h, "class=\"ahead\" fill=\"#f0a020\" fill-opacity=\"0.14\"");
}

// A pane's frame, its grid and labels on both sides, and its name in the
// gap above it, where it covers nothing.
void WriteAxes(SvgState& s, const std::vector<Tick>& ticks, const Scale& scale) {
  for (const Tick& t : ticks) {
    const double y = scale.Y(t.value);
    s.svg.Line(s.left, y, s.right, y, "stroke=\"#e4e4e4\"");
    s.svg.Text(s.left - kTickGap, y + 4, t.label, "class=\"tick\" text-anchor=\"end\"");
    s.svg.Text(s.right + kTickGap, y + 4, t.label, "class=\"tick\"");
  }
}
void WriteFrame(SvgState& s, double top, double h, const std::string& name, const char* colour) {
  s.svg.Rect(s.left, top, s.plot_width, h, "fill=\"none\" stroke=\"#999\"");
  if (!name.empty()) {
    s.svg.Text(s.left + 2, top - 5, name,
               std::string("class=\"pane-title\" fill=\"") + colour + "\"");
  }
}

// An output as a line through its finite values, a value with no finite
// neighbour as a dot; with bars grouped, through each column's last finite
// value.
void WriteValues(SvgState& s, size_t k, const Scale& scale) {
  const char* colour = s.series()[k].colour;
  const std::vector<float>& values = s.outputs[k].values;
  std::vector<double> points(s.count(), std::numeric_limits<double>::quiet_NaN());
  for (size_t c = 0; c < s.count(); ++c) {
    for (size_t i = s.groups[c].end; i-- > s.groups[c].begin;) {
      if (scale.Shows(values[i])) {
        points[c] = values[i];
        break;
      }
    }
  }
  std::string d;
  Svg dots;
  auto shown = [&](size_t c) { return c < points.size() && std::isfinite(points[c]); };
  for (size_t c = 0; c < points.size(); ++c) {
    if (!shown(c)) continue;
    const bool before = c > 0 && shown(c - 1), after = shown(c + 1);
    if (!before && !after) {
      dots.text += "<circle";
      dots.Attr("cx", s.X(c));
      dots.Attr("cy", scale.Y(points[c]));
      dots.Attr("r", std::clamp(s.step * 0.4, 2.0, 4.0));
      dots.text += " fill=\"";
      dots.text += colour;
      dots.text += "\"/>\n";
      continue;
    }
    d += before ? " L" : (d.empty() ? "M" : " M");
    AppendFixed(&d, s.X(c), 1);
    d += ' ';
    AppendFixed(&d, scale.Y(points[c]), 1);
  }
  std::string& o = s.svg.text;
  if (!d.empty()) {
    o += "<path class=\"line\" fill=\"none\" stroke=\"";
    o += colour;
    // Over columns of many bars, thin and a little clear: the candles show through.
    o += s.grouped ? "\" stroke-width=\"1\" stroke-opacity=\"0.8" : "\" stroke-width=\"1.5";
    o += "\" d=\"" + d + "\"/>\n";
  }
  o += dots.text;
}

// The price pane: grid, candles, outputs on its scale, markers at their
// bars (a triangle pointing down above the high, or up under the low,
// stacked where several series mark one bar).
void WritePricePane(SvgState& s) {
  Svg& svg = s.svg;
  std::string& o = svg.text;
  const std::string& up_colour = s.options.look.up;
  const std::string& down_colour = s.options.look.down;
  std::vector<size_t> price_ahead;
  for (const SeriesPlan& p : s.series()) {
    const size_t bars = BarsAhead(p.ahead, s.total);
    if ((p.place == Placement::Price || p.place == Placement::Markers) && bars > 0 &&
        std::find(price_ahead.begin(), price_ahead.end(), bars) == price_ahead.end()) {
      price_ahead.push_back(bars);
    }
  }
  std::sort(price_ahead.rbegin(), price_ahead.rend());
  o += "<g class=\"pane\" data-name=\"price\">\n";
  for (const size_t bars : price_ahead) WriteShade(s, bars, s.plot_top, kPriceHeight);
  WriteAxes(s, s.price_ticks, s.price);
  const double body = std::clamp(s.step * 0.65, 1.0, 30.0);
  for (size_t c = 0; c < s.count(); ++c) {
    const Group& g = s.groups[c];
    if (!g.priced || (s.log && !(g.low > 0))) continue;
    const bool up = g.close >= g.open;
    const std::string& colour = up ? up_colour : down_colour;
    const double x = s.X(c);
    const std::string stroke = "stroke=\"" + colour + "\"";
    svg.Line(x, s.price.Y(g.high), x, s.price.Y(g.low), "class=\"wick\" " + stroke);
    const double top = s.price.Y(std::max(g.open, g.close));
    const double bottom = s.price.Y(std::min(g.open, g.close));
    svg.Rect(x - body / 2, top, body, std::max(1.0, bottom - top),
             "class=\"candle\" fill=\"" + (up && body > 2 ? std::string("white") : colour) + "\" " +
                 stroke);
  }
  for (size_t k = 0; k < s.outputs.size(); ++k) {
    if (s.series()[k].place == Placement::Price) WriteValues(s, k, s.price);
  }
  std::vector<unsigned char> stacked_above(s.count()), stacked_below(s.count());
  const double r = s.marker_radius;
  for (size_t k = 0; k < s.outputs.size(); ++k) {
    if (s.series()[k].place != Placement::Markers) continue;
    const bool above = s.series()[k].above;
    for (size_t c = 0; c < s.count(); ++c) {
      const Group& g = s.groups[c];
      if (!g.priced || (s.log && !(g.low > 0))) continue;
      bool marked = false;
      for (size_t i = g.begin; i < g.end && !marked; ++i) marked = s.outputs[k].values[i] == 1.0f;
      if (!marked) continue;
      unsigned char& level = above ? stacked_above[c] : stacked_below[c];
      const double x = s.X(c);
      const double apex = above ? s.price.Y(g.high) - 3 - level * s.marker_stack
                                : s.price.Y(g.low) + 3 + level * s.marker_stack;
      const double base = above ? apex - 2 * r : apex + 2 * r;
      ++level;
      o += "<path class=\"marker\" fill=\"";
      o += s.series()[k].colour;
      o += "\" d=\"M";
      svg.Num(x);
      o += ' ';
      svg.Num(apex);
      o += " L";
      svg.Num(x - r);
      o += ' ';
      svg.Num(base);
      o += " L";
      svg.Num(x + r);
      o += ' ';
      svg.Num(base);
      o += " Z\"/>\n";
    }
  }
  WriteFrame(s, s.plot_top, kPriceHeight, s.log ? "price (log scale)" : "", "#555");
  o += "</g>\n";
}

// Volume, per bar (the mean of a column's bars), coloured as its candle.
void WriteVolumePane(SvgState& s) {
  const double top = s.plot_top + kPriceHeight + kGap;
  if (!s.has_volume) return;
  const Scale volume{0, s.volume_top > 0 ? s.volume_top : 1, top, kVolumeHeight};
  s.svg.text += "<g class=\"pane\" data-name=\"volume\">\n";
  WriteAxes(s, s.volume_ticks, volume);
  const double volume_width = std::clamp(s.step * 0.8, 1.0, 36.0);
  const std::string up =
      "class=\"volume\" fill=\"" + s.options.look.up + "\" fill-opacity=\"0.45\"";
  const std::string down =
      "class=\"volume\" fill=\"" + s.options.look.down + "\" fill-opacity=\"0.45\"";
  for (size_t c = 0; c < s.count(); ++c) {
    const Group& g = s.groups[c];
    if (!(g.volume > 0)) continue;
    const double y = volume.Y(g.volume);
    s.svg.Rect(s.X(c) - volume_width / 2, y, volume_width, top + kVolumeHeight - y,
               g.close >= g.open ? up : down);
  }
  WriteFrame(s, top, kVolumeHeight, s.grouped ? "volume (mean per bar)" : "volume", "#555");
  s.svg.text += "</g>\n";
}

// A pane of its own for each output off the price scale.
void WritePanes(SvgState& s) {
  double top = s.plot_top + kPriceHeight + s.volume_room;
  for (size_t k = 0; k < s.outputs.size(); ++k) {
    const SeriesPlan& p = s.series()[k];
    if (p.place != Placement::Pane) continue;
    top += kGap;
    const Scale scale{p.low - s.pane_pad[k], p.high + s.pane_pad[k], top, kPaneHeight};
    s.svg.text += "<g class=\"pane\" data-name=\"" + Xml(s.statements[k].label) + "\">\n";
    WriteShade(s, BarsAhead(p.ahead, s.total), top, kPaneHeight);
    WriteAxes(s, s.pane_ticks[k], scale);
    WriteValues(s, k, scale);
    WriteFrame(s, top, kPaneHeight, s.statements[k].label, p.colour);
    s.svg.text += "</g>\n";
    top += kPaneHeight;
  }
}

// The time axis under the last pane, every label inside the picture.
void WriteTimeAxis(SvgState& s) {
  Svg& svg = s.svg;
  std::string& o = svg.text;
  const double axis_top = s.height - s.time_axis;
  for (const TimeLabel& label : s.time_labels) {
    const double x = s.X(label.column);
    svg.Line(x, axis_top, x, axis_top + 5, "stroke=\"#999\"");
    const double half = std::max(label.text.size(), label.date.size()) * kCharWidth / 2;
    const double at = std::clamp(x, half + 2, s.width - half - 2);
    if (label.date.empty()) {
      svg.Text(at, axis_top + 18, label.text, "class=\"time\" text-anchor=\"middle\"");
      continue;
    }
    o += "<text class=\"time\"";
    svg.Attr("x", at);
    svg.Attr("y", axis_top + 18);
    o += " text-anchor=\"middle\">";
    o += label.text;
    o += "<tspan class=\"date\"";
    svg.Attr("x", at);
    o += " dy=\"14\">" + label.date + "</tspan>";
    o += "</text>\n";
  }
  o += "</svg>\n";
}

}  // namespace

std::string SvgChart(const ChartPlan& plan, const Security& security,
                     const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                     const ChartOptions& options) {
  SvgState s(plan, security, statements, outputs, options);
  s.first = plan.first;
  s.total = plan.total;
  s.n = plan.total - plan.first;
  s.width = options.width;
  FitPriceScale(s);
  GroupColumns(s);
  LayOutTimeAxis(s);
  LayOutTitleAndLegend(s);
  WriteHead(s);
  WritePricePane(s);
  WriteVolumePane(s);
  WritePanes(s);
  WriteTimeAxis(s);
  return std::move(s.svg.text);
}

}  // namespace velt::host::chart
