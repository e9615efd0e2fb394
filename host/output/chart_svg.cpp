// The SVG chart: the bars fit the width given, one candle per bar, or per
// pixel column when there are more bars than columns (the group's open,
// high, low and close; each output's range), so that any number of bars
// makes a small, readable picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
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
                 kPaneHeight = 130, kGap = 18, kCharWidth = 6.5, kTickGap = 6;
constexpr const char* kUp = "#26a269";
constexpr const char* kDown = "#c01c28";

struct Scale {
  double low, high, top, height;
  double Y(double v) const { return top + height - (v - low) / (high - low) * height; }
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

// Grid values from low to high about `target` apart in count, with labels
// that are short (1250.5, 250K, 1.25M, 3.4e38) and all different: the unit
// is the largest of K, M, G, T that still shows the step in two decimals,
// and any labels that would still coincide get more digits.
std::vector<Tick> TicksOf(double low, double high, double target) {
  double step = 1;
  std::vector<double> values;
  for (int tries = 0; tries < 4 && values.size() < 2; ++tries, target *= 2) {
    step = NiceStep(high - low, std::max(1.0, target));
    values.clear();
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9 && values.size() < 100;
         v += step) {
      values.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
  }
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  const bool scientific = magnitude >= 1e15 || (step < 1e-6 && magnitude > 0);
  // Plain numbers below 100000, else in the largest unit the magnitude
  // reaches (250K, 40M, 1.2G).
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

}  // namespace

std::string SvgChart(const ChartPlan& plan, const Security& security,
                     const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                     int width_px) {
  const size_t first = plan.first, total = plan.total, n = total - first;
  const std::vector<SeriesPlan>& series = plan.series;
  const double width = width_px;

  // The scales: prices (with the outputs drawn on them), volume, panes.
  double low = std::numeric_limits<double>::infinity(), high = -low, volume_top = 0;
  for (size_t i = first; i < total; ++i) {
    const Bar& b = security.bars[i];
    if (std::isfinite(b.low) && std::isfinite(b.high) && std::isfinite(b.open) &&
        std::isfinite(b.close)) {
      low = std::min({low, static_cast<double>(b.low), static_cast<double>(b.open),
                      static_cast<double>(b.close)});
      high = std::max({high, static_cast<double>(b.high), static_cast<double>(b.open),
                       static_cast<double>(b.close)});
    }
    if (std::isfinite(b.volume)) volume_top = std::max(volume_top, static_cast<double>(b.volume));
  }
  if (!(low <= high)) low = 0, high = 1;
  size_t markers_above = 0, markers_below = 0, panes = 0;
  for (const SeriesPlan& s : series) {
    if (s.place == Placement::Price) low = std::min(low, s.low), high = std::max(high, s.high);
    markers_above += s.place == Placement::Markers && s.above;
    markers_below += s.place == Placement::Markers && !s.above;
    panes += s.place == Placement::Pane;
  }
  const double pad = (high > low ? high - low : std::max(std::fabs(high), 1.0)) * 0.04;
  const std::vector<Tick> price_ticks = TicksOf(low - pad, high + pad, kPriceHeight / 55);
  // The axes are as wide as these labels; the volume's own come below,
  // from the bars as drawn.
  std::vector<Tick> volume_ticks = TicksOf(0, volume_top > 0 ? volume_top : 1, 3);
  std::vector<std::vector<Tick>> pane_ticks(series.size());
  std::vector<double> pane_pad(series.size());
  size_t label_chars = 4;
  for (const Tick& t : price_ticks) label_chars = std::max(label_chars, t.label.size());
  for (const Tick& t : volume_ticks) label_chars = std::max(label_chars, t.label.size());
  for (size_t k = 0; k < series.size(); ++k) {
    if (series[k].place != Placement::Pane) continue;
    const double lo = series[k].low, hi = series[k].high;
    pane_pad[k] = (hi > lo ? hi - lo : std::max(std::fabs(hi), 1.0)) * 0.08;
    pane_ticks[k] = TicksOf(lo - pane_pad[k], hi + pane_pad[k], kPaneHeight / 45);
    for (const Tick& t : pane_ticks[k]) label_chars = std::max(label_chars, t.label.size());
  }

  // Both price axes as wide as the longest label; the bars fit between.
  const double axis = 2 * kTickGap + kCharWidth * static_cast<double>(label_chars);
  const double left = axis, plot_width = std::max(40.0, width - 2 * axis),
               right = left + plot_width;
  const size_t columns = static_cast<size_t>(plot_width);
  const bool grouped = n > columns;
  std::vector<Group> groups;
  const size_t count = grouped ? columns : n;
  groups.reserve(count);
  for (size_t c = 0; c < count; ++c) {
    Group g;
    g.begin = first + static_cast<size_t>(static_cast<uint64_t>(c) * n / count);
    g.end = first + static_cast<size_t>(static_cast<uint64_t>(c + 1) * n / count);
    double volume = 0;
    for (size_t i = g.begin; i < g.end; ++i) {
      const Bar& b = security.bars[i];
      if (std::isfinite(b.volume)) volume += b.volume;
      if (!std::isfinite(b.open) || !std::isfinite(b.close) || !std::isfinite(b.high) ||
          !std::isfinite(b.low)) {
        continue;
      }
      if (!g.priced) g.open = b.open, g.high = b.high, g.low = b.low;
      g.priced = true;
      g.high = std::max(g.high, static_cast<double>(b.high));
      g.low = std::min(g.low, static_cast<double>(b.low));
      g.close = b.close;
    }
    g.volume = volume / static_cast<double>(g.end - g.begin);  // per bar
    groups.push_back(g);
  }
  if (grouped) {
    volume_top = 0;
    for (const Group& g : groups) volume_top = std::max(volume_top, g.volume);
    volume_ticks = TicksOf(0, volume_top > 0 ? volume_top : 1, 3);
  }
  const double step = plot_width / static_cast<double>(count);
  auto x_of = [&](size_t c) { return left + (static_cast<double>(c) + 0.5) * step; };

  // The time axis: dates, or times of day with the date where it changes.
  bool intraday = false, seconds = false;
  std::vector<std::string> stamps(count);  // each group's first bar, YYYY-MM-DD HH:MM:SS
  for (size_t c = 0; c < count; ++c) {
    stamps[c] = FormatDate(security.bars[groups[c].begin].time, true);
    if (stamps[c].size() != 19) stamps[c] = FormatDate(security.bars[groups[c].begin].time, false);
    if (security.clockTimes && c > 0 && stamps[c].compare(0, 10, stamps[c - 1], 0, 10) == 0) {
      intraday = true;
    }
    seconds = seconds || (stamps[c].size() == 19 && stamps[c].compare(17, 2, "00") != 0);
  }
  const double time_axis = intraday ? 46 : 34;
  const double label_width = (intraday ? (seconds ? 8 : 5) : 10) * kCharWidth + 40;
  const size_t every =
      std::max<size_t>(1, static_cast<size_t>(std::ceil(static_cast<double>(count) /
                                                        std::max(1.0, plot_width / label_width))));

  // The legend: one swatch per statement with where it is drawn, in as many
  // rows as it takes; the price pane starts below it.
  std::vector<std::string> legend_texts;
  for (size_t k = 0; k < statements.size(); ++k) {
    const SeriesPlan& s = series[k];
    std::string text = statements[k].label;
    if (s.place == Placement::Nothing) {
      text += s.note;
    } else if (s.place == Placement::Markers) {
      text += s.above ? " (markers above)" : " (markers below)";
    } else if (s.place == Placement::Pane) {
      text += grouped ? " (pane below, range per column)" : " (pane below)";
    } else if (grouped) {
      text += " (range per column)";
    }
    text += AheadNote(s.ahead);
    legend_texts.push_back(text);
  }
  const std::vector<LegendItem> legend = LayOutLegend(legend_texts, left, right);
  const size_t legend_rows = legend.empty() ? 1 : legend.back().row + 1;
  // The title on one line, or where the width is too small on two: the
  // security and its dates, then how many bars.
  std::string title = TitleOf(security, first);
  if (grouped) {
    title += ", " + std::to_string(n / count) +
             (n % count ? " to " + std::to_string(n / count + 1) : "") + " per column";
  }
  std::vector<std::string> title_lines{title};
  if (static_cast<double>(title.size()) * 8.2 > width - left - 8 &&
      title.find(", ") != std::string::npos) {
    const size_t cut = title.find(", ");
    title_lines = {title.substr(0, cut + 1), title.substr(cut + 2)};
  }
  size_t title_chars = 0;
  for (const std::string& line : title_lines) title_chars = std::max(title_chars, line.size());
  const double title_x = static_cast<double>(title_chars) * 8.2 > width - left - 8 ? 6 : left;
  const double title_size =
      std::clamp((width - title_x - 8) / (0.6 * static_cast<double>(title_chars)), 9.0, 14.0);
  const double legend_top = kLegendTop + static_cast<double>(title_lines.size() - 1) * 17;
  const double plot_top = legend_top + static_cast<double>(legend_rows) * kLegendRow + 12;

  // Room inside the price pane for the markers over the highest bar and
  // under the lowest.
  const double r = std::clamp(step * 0.5, 3.5, 7.0), stack = 2 * r + 2;
  const double room_above = 4 + static_cast<double>(markers_above) * stack;
  const double room_below = 4 + static_cast<double>(markers_below) * stack;
  const Scale price{low - pad, high + pad, plot_top + room_above,
                    kPriceHeight - room_above - room_below};
  const double volume_pane = plot_top + kPriceHeight + kGap;
  const double panes_top = volume_pane + kVolumeHeight;
  const double height = panes_top + static_cast<double>(panes) * (kGap + kPaneHeight) + time_axis;
  const double plot_bottom = height - time_axis;

  Svg svg;
  std::string& o = svg.text;
  o.reserve(64 * 1024 + count * 400);
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  svg.Attr("width", width);
  svg.Attr("height", height);
  o += " viewBox=\"0 0 ";
  svg.Num(width);
  o += ' ';
  svg.Num(height);
  o += "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  for (size_t k = 0; k < title_lines.size(); ++k) {
    std::string style = "class=\"title\" font-size=\"";
    AppendFixed(&style, title_size, 1);
    style += "\" font-weight=\"bold\"";
    svg.Text(title_x, 20 + 17 * static_cast<double>(k), title_lines[k], style);
  }
  for (size_t k = 0; k < legend.size(); ++k) {
    const double y = legend_top + static_cast<double>(legend[k].row) * kLegendRow;
    svg.Rect(legend[k].x, y, 12, 12, std::string("fill=\"") + series[k].colour + "\"");
    svg.Text(legend[k].x + 16, y + 10, legend[k].text, "class=\"legend\"");
  }

  // Grid lines at the labelled bars, through every pane.
  for (size_t c = 0; c < count; c += every) {
    svg.Line(x_of(c), plot_top, x_of(c), plot_bottom, "stroke=\"#eeeeee\"");
  }

  // A pane's frame, grid and labels on both sides.
  auto axes = [&](const std::vector<Tick>& ticks, const Scale& s) {
    for (const Tick& t : ticks) {
      const double y = s.Y(t.value);
      svg.Line(left, y, right, y, "stroke=\"#e4e4e4\"");
      svg.Text(left - kTickGap, y + 4, t.label, "class=\"tick\" text-anchor=\"end\"");
      svg.Text(right + kTickGap, y + 4, t.label, "class=\"tick\"");
    }
  };
  auto frame = [&](double top, double h) {
    svg.Rect(left, top, plot_width, h, "fill=\"none\" stroke=\"#999\"");
  };

  // The last bars whose values can still change, shaded from the column
  // that holds the first of them to the right edge: once for each horizon
  // in a pane, so that the shade deepens toward the last bar.
  auto shade = [&](size_t bars_ahead, double top, double h) {
    if (bars_ahead == 0 || count == 0) return;
    const size_t from = total - std::min(bars_ahead, total);
    size_t c = 0;
    while (c + 1 < count && groups[c].end <= from) ++c;
    const double x = std::max(left, x_of(c) - step / 2);
    svg.Rect(x, top, right - x, h, "class=\"ahead\" fill=\"#f0a020\" fill-opacity=\"0.14\"");
  };
  std::vector<size_t> price_ahead;
  for (const SeriesPlan& s : series) {
    const size_t bars = BarsAhead(s.ahead, total);
    if ((s.place == Placement::Price || s.place == Placement::Markers) && bars > 0 &&
        std::find(price_ahead.begin(), price_ahead.end(), bars) == price_ahead.end()) {
      price_ahead.push_back(bars);
    }
  }
  std::sort(price_ahead.rbegin(), price_ahead.rend());

  // The price pane: grid, candles, outputs on its scale, markers.
  o += "<g class=\"pane\" data-name=\"price\">\n";
  for (const size_t bars : price_ahead) shade(bars, plot_top, kPriceHeight);
  axes(price_ticks, price);
  const double body = std::clamp(step * 0.65, 1.0, 30.0);
  for (size_t c = 0; c < count; ++c) {
    const Group& g = groups[c];
    if (!g.priced) continue;
    const bool up = g.close >= g.open;
    const char* colour = up ? kUp : kDown;
    const double x = x_of(c);
    const std::string stroke = std::string("stroke=\"") + colour + "\"";
    svg.Line(x, price.Y(g.high), x, price.Y(g.low), "class=\"wick\" " + stroke);
    const double top = price.Y(std::max(g.open, g.close));
    const double bottom = price.Y(std::min(g.open, g.close));
    svg.Rect(x - body / 2, top, body, std::max(1.0, bottom - top),
             std::string("class=\"candle\" fill=\"") + (up && body > 2 ? "white" : colour) + "\" " +
                 stroke);
  }

  // An output as a line through its finite values, a value with no finite
  // neighbour as a dot; with bars grouped, as the range of its values in
  // each column, joined to the column before.
  auto draw_values = [&](size_t k, const Scale& s) {
    const char* colour = series[k].colour;
    const std::vector<float>& values = outputs[k].values;
    std::string d;
    Svg dots;
    if (grouped) {
      bool joined = false;
      double previous = 0;
      for (size_t c = 0; c < count; ++c) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo, last = 0;
        for (size_t i = groups[c].begin; i < groups[c].end; ++i) {
          if (!std::isfinite(values[i])) continue;
          lo = std::min(lo, static_cast<double>(values[i]));
          hi = std::max(hi, static_cast<double>(values[i]));
          last = values[i];
        }
        if (!(lo <= hi)) {
          joined = false;
          continue;
        }
        if (joined) lo = std::min(lo, previous), hi = std::max(hi, previous);
        double y1 = s.Y(hi), y2 = s.Y(lo);
        if (y2 - y1 < 1) y1 -= 0.5, y2 += 0.5;
        d += d.empty() ? "M" : " M";
        AppendFixed(&d, x_of(c), 1);
        d += ' ';
        AppendFixed(&d, y1, 1);
        d += 'V';
        AppendFixed(&d, y2, 1);
        previous = last;
        joined = true;
      }
      if (!d.empty()) {
        o += "<path class=\"range\" fill=\"none\" stroke=\"";
        o += colour;
        o += "\" stroke-width=\"";
        svg.Num(std::max(1.0, step));
        o += "\" d=\"" + d + "\"/>\n";
      }
      return;
    }
    auto finite = [&](size_t i) { return i >= first && i < total && std::isfinite(values[i]); };
    for (size_t i = first; i < total; ++i) {
      if (!finite(i)) continue;
      const bool before = i > first && finite(i - 1), after = finite(i + 1);
      if (!before && !after) {
        dots.text += "<circle";
        dots.Attr("cx", x_of(i - first));
        dots.Attr("cy", s.Y(values[i]));
        dots.Attr("r", std::clamp(step * 0.4, 2.0, 4.0));
        dots.text += " fill=\"";
        dots.text += colour;
        dots.text += "\"/>\n";
        continue;
      }
      d += before ? " L" : (d.empty() ? "M" : " M");
      AppendFixed(&d, x_of(i - first), 1);
      d += ' ';
      AppendFixed(&d, s.Y(values[i]), 1);
    }
    if (!d.empty()) {
      o += "<path class=\"line\" fill=\"none\" stroke=\"";
      o += colour;
      o += "\" stroke-width=\"1.5\" d=\"" + d + "\"/>\n";
    }
    o += dots.text;
  };
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (series[k].place == Placement::Price) draw_values(k, price);
  }

  // Markers at their bars: a triangle pointing down above the high, or up
  // under the low, stacked where several series mark one bar.
  std::vector<unsigned char> stacked_above(count), stacked_below(count);
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (series[k].place != Placement::Markers) continue;
    const bool above = series[k].above;
    for (size_t c = 0; c < count; ++c) {
      const Group& g = groups[c];
      if (!g.priced) continue;
      bool marked = false;
      for (size_t i = g.begin; i < g.end && !marked; ++i) marked = outputs[k].values[i] == 1.0f;
      if (!marked) continue;
      unsigned char& level = above ? stacked_above[c] : stacked_below[c];
      const double x = x_of(c);
      const double apex =
          above ? price.Y(g.high) - 3 - level * stack : price.Y(g.low) + 3 + level * stack;
      const double base = above ? apex - 2 * r : apex + 2 * r;
      ++level;
      o += "<path class=\"marker\" fill=\"";
      o += series[k].colour;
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
  frame(plot_top, kPriceHeight);
  o += "</g>\n";

  // Volume, per bar (the mean of a column's bars), coloured as its candle.
  const Scale volume{0, volume_top > 0 ? volume_top : 1, volume_pane, kVolumeHeight};
  o += "<g class=\"pane\" data-name=\"volume\">\n";
  for (const Tick& t : volume_ticks) {
    const double y = volume.Y(t.value);
    svg.Line(left, y, right, y, "stroke=\"#e4e4e4\"");
    svg.Text(left - kTickGap, y + 4, t.label, "class=\"tick\" text-anchor=\"end\"");
    svg.Text(right + kTickGap, y + 4, t.label, "class=\"tick\"");
  }
  const double volume_width = std::clamp(step * 0.8, 1.0, 36.0);
  for (size_t c = 0; c < count; ++c) {
    const Group& g = groups[c];
    if (!(g.volume > 0)) continue;
    const double y = volume.Y(g.volume);
    svg.Rect(x_of(c) - volume_width / 2, y, volume_width, volume_pane + kVolumeHeight - y,
             std::string("class=\"volume\" fill=\"") + (g.close >= g.open ? kUp : kDown) +
                 "\" fill-opacity=\"0.45\"");
  }
  frame(volume_pane, kVolumeHeight);
  svg.Text(left + 6, volume_pane + 14, grouped ? "volume (mean per bar)" : "volume",
           "class=\"pane-title\" fill=\"#555\"");
  o += "</g>\n";

  // A pane of its own for each output off the price scale.
  double pane_top = panes_top;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (series[k].place != Placement::Pane) continue;
    pane_top += kGap;
    const std::vector<Tick>& ticks = pane_ticks[k];
    const Scale s{series[k].low - pane_pad[k], series[k].high + pane_pad[k], pane_top, kPaneHeight};
    o += "<g class=\"pane\" data-name=\"" + Xml(statements[k].label) + "\">\n";
    shade(BarsAhead(series[k].ahead, total), pane_top, kPaneHeight);
    axes(ticks, s);
    draw_values(k, s);
    frame(pane_top, kPaneHeight);
    svg.Text(left + 6, pane_top + 14, statements[k].label,
             std::string("class=\"pane-title\" fill=\"") + series[k].colour + "\"");
    o += "</g>\n";
    pane_top += kPaneHeight;
  }

  // The time axis under the last pane, every label inside the picture.
  const double half_label = 5 * kCharWidth;
  std::string shown_date;
  for (size_t c = 0; c < count; c += every) {
    const double x = x_of(c);
    svg.Line(x, pane_top, x, pane_top + 5, "stroke=\"#999\"");
    const double at = std::clamp(x, half_label + 2, width - half_label - 2);
    const std::string& stamp = stamps[c];
    if (!intraday) {
      svg.Text(at, pane_top + 18, stamp.substr(0, 10), "class=\"time\" text-anchor=\"middle\"");
      continue;
    }
    o += "<text class=\"time\"";
    svg.Attr("x", at);
    svg.Attr("y", pane_top + 18);
    o += " text-anchor=\"middle\">";
    o += stamp.substr(11, seconds ? 8 : 5);
    if (stamp.compare(0, 10, shown_date) != 0) {
      shown_date = stamp.substr(0, 10);
      o += "<tspan class=\"date\"";
      svg.Attr("x", at);
      o += " dy=\"14\">" + shown_date + "</tspan>";
    }
    o += "</text>\n";
  }
  o += "</svg>\n";
  return o;
}

}  // namespace velt::host::chart
