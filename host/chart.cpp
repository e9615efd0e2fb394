/*
 * Draws the last bars of a security, with the outputs computed over them, as one SVG picture.
 * WriteChart first measures: the range of the prices, a Placement for each output, then the
 * legend's rows, because these fix the height that the root element states before anything is
 * drawn. It then appends elements to a single Svg string, later ones covering earlier ones, with a
 * Scale turning values into pixels for each pane, and writes the string out at the end. Index k
 * ties everything together: statement k, output k, its placement and its colour belong to each
 * other.
 */
#include "host/chart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/error.h"
#include "host/text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace velt::host {

namespace {

// Margins and heights in pixels; the price pane starts below the title and
// the legend, whose rows are kLegendRow apart.
constexpr double kLeft = 76, kRight = 24, kLegendTop = 34, kLegendRow = 18, kPriceHeight = 380,
                 kPaneHeight = 130, kGap = 18, kAxis = 34, kCharWidth = 6.5;
// Taken by index modulo the size, so an eleventh statement gets the first colour again. Swatch,
// line, markers and pane title use the same k and so agree.
const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                                "#17becf", "#bcbd22", "#7f7f7f", "#d62728", "#2ca02c"};

// Maps a value to a pixel row. SVG's y grows downwards, so high lands on top and low on top +
// height: with low 10, high 20, top 100 and height 200, Y(15) is 200. high must be above low, or Y
// divides by zero; WriteChart pads its ranges to make sure of it.
struct Scale {
  double low, high, top, height;
  double Y(double v) const { return top + height - (v - low) / (high - low) * height; }
};

// A step of 1, 2 or 5 times a power of ten, about `raw` long.
double NiceStep(double raw) {
  // Written as !(raw > 0) to catch NaN too. An infinite raw would keep the first loop below
  // running for ever, and zero would end in a step of zero.
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  double m = 1;
  while (m * 10 <= raw) m *= 10;
  while (m > raw) m /= 10;
  // m is now the power of ten at or below raw, and the first multiple not below raw wins: 3.7
  // gives 5, 0.37 gives 0.5 and 70 gives 100.
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    if (f * m >= raw) return f * m;
  }
  return 10 * m;
}

// Digits after the point needed to tell neighbouring labels apart, at most 9: 0.05 becomes 0.5,
// then 5, so 2. The limit is a little below 1 because repeated multiplying may leave 0.001 just
// short of 1, which would add a digit.
int DecimalsOf(double step) {
  int d = 0;
  while (step < 0.999999 && d < 9) {
    step *= 10;
    ++d;
  }
  return d;
}

// Works byte by byte, so an ampersand it has written is not escaped again, and the bytes of UTF-8
// characters beyond ASCII pass unchanged.
std::string Xml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds the picture as text, in drawing order. Numbers go out with one decimal, a tenth of a
// pixel. Only the string given to Text is escaped; style is copied as it stands and must already
// be valid attributes.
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
  void Line(double x1, double y1, double x2, double y2, const char* style) {
    text += "<line";
    Attr("x1", x1);
    Attr("y1", y1);
    Attr("x2", x2);
    Attr("y2", y2);
    text += std::string(" ") + style + "/>\n";
  }
  void Text(double x, double y, const std::string& s, const char* style) {
    text += "<text";
    Attr("x", x);
    Attr("y", y);
    text += std::string(" ") + style + ">" + Xml(s) + "</text>\n";
  }
};

// Nothing: no finite value in view. Markers: only zeros and ones, with at least one 1. Price:
// close enough to the bars to share their scale. Pane: a scale of its own.
enum class Placement { Nothing, Markers, Price, Pane };

// How a scale's labels are written: value / unit with `decimals` digits
// after the point, then the suffix ("K", "M", ...); or each in scientific
// notation.
struct LabelStyle {
  double unit = 1;
  int decimals = 0;
  std::string suffix;
  bool scientific = false;
};

// Short labels for every magnitude: 1250.5, 250K, 1.2M, 3.4G, 3.4e38, 1.5e-9.
LabelStyle StyleOf(double magnitude, double step) {
  LabelStyle style;
  // magnitude is the larger absolute end of the scale, so one axis has one style. Beyond these
  // limits a suffix or plain decimals would make labels too long.
  if (magnitude >= 1e15 || (step < 1e-6 && magnitude > 0)) {
    style.scientific = true;
    return style;
  }
  if (magnitude >= 1e5) {
    static const char* const kSuffixes[] = {"K", "M", "G", "T"};
    int k = 0;
    // For 3.4e9 the unit grows from 1e3 to 1e9 and k to 2, "G". k stops at 3, the last suffix.
    style.unit = 1e3;
    while (k < 3 && magnitude >= style.unit * 1e3) style.unit *= 1e3, ++k;
    style.suffix = kSuffixes[k];
  }
  // Counted in the unit shown: a step of 50000 under "M" is 0.05 and needs 2 decimals.
  style.decimals = std::min(DecimalsOf(step / style.unit), style.suffix.empty() ? 9 : 3);
  return style;
}

// The y-axis of a scale: grid lines across the plot and labels at the left.
void Ticks(Svg* svg, const Scale& s, double plot_width) {
  const double step = NiceStep((s.high - s.low) / 6);
  const LabelStyle style = StyleOf(std::max(std::fabs(s.low), std::fabs(s.high)), step);
  // The first multiple of step at or above low: low 9.6 with step 2 starts at 10.
  double v = std::ceil(s.low / step) * step;
  // The small tolerance keeps a line at the very top that added-up rounding has pushed just past
  // high. The limit on k ends the loop even where step is too small to change v.
  for (int k = 0; k < 100 && v <= s.high + step * 1e-9; ++k, v += step) {
    const double y = s.Y(v);
    svg->Line(kLeft, y, kLeft + plot_width, y, "stroke=\"#e4e4e4\"");
    std::string label;
    // Rounding can leave a tiny remainder where zero is meant. This also keeps zero out of the
    // scientific branch, where unit would shrink to nothing and then divide.
    if (std::fabs(v) < step * 1e-9) {
      label = "0";
    } else if (style.scientific) {
      // m.me[-]x with the digits the step needs, no trailing zeros.
      double unit = 1;
      int exponent = 0;
      while (unit * 10 <= std::fabs(v)) unit *= 10, ++exponent;
      while (unit > std::fabs(v)) unit /= 10, --exponent;
      // With v 2.5e-7 and step 5e-8, unit is 1e-7 and step / unit 0.5, so one decimal: "2.5", and
      // "2.5e-7" in the end.
      AppendFixed(&label, v / unit, std::min(DecimalsOf(step / unit), 3));
      // Zeros are dropped only behind a point; without one they belong to the number, as in "10".
      if (label.find('.') != std::string::npos) {
        while (label.back() == '0') label.pop_back();
        if (label.back() == '.') label.pop_back();
      }
      label += 'e';
      label += std::to_string(exponent);
    } else {
      AppendFixed(&label, v / style.unit, style.decimals);
      label += style.suffix;
    }
    svg->Text(kLeft - 6, y + 4, label, "text-anchor=\"end\"");
  }
}

// Called after a pane's contents, so that the border lies over lines and candles that touch it.
void Frame(Svg* svg, double top, double height, double plot_width) {
  svg->text += "<rect";
  svg->Attr("x", kLeft);
  svg->Attr("y", top);
  svg->Attr("width", plot_width);
  svg->Attr("height", height);
  svg->text += " fill=\"none\" stroke=\"#999\"/>\n";
}

// Where the legend puts each statement: its row and its x.
struct LegendItem {
  std::string text;
  size_t row;
  double x;
};

// Places the texts from left to right and wraps at `right`. Widths are estimates, kCharWidth for
// each byte, as no font is at hand to measure with.
std::vector<LegendItem> LayOutLegend(const std::vector<std::string>& texts, double right) {
  std::vector<LegendItem> items;
  // At least 8, so that fits - 3 below cannot wrap around. A plot 640 wide gives 96.
  const size_t fits = static_cast<size_t>(std::max(8.0, (right - kLeft - 16) / kCharWidth));
  double x = kLeft;
  size_t row = 0;
  for (std::string text : texts) {
    if (text.size() > fits) text = text.substr(0, fits - 3) + "...";
    const double width = 16 + kCharWidth * static_cast<double>(text.size());
    // The first item of a row stays there even if too wide; wrapping it would only leave an empty
    // row.
    if (x > kLeft && x + width > right) {
      x = kLeft;
      ++row;
    }
    items.push_back({text, row, x});
    x += width + 18;
  }
  return items;
}

}  // namespace

// Needs at least one bar, a value in each output for every bar of the security (not just those in
// view), and an output for each statement at the same index. A failed write ends in Fail.
void WriteChart(const std::string& path, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                size_t last) {
  const size_t total = security.bars.size();
  // With 250 bars and last 60, first is 190 and n 60; a last of 0, or one not below total, shows
  // all.
  const size_t first = last == 0 || last >= total ? 0 : total - last;
  const size_t n = total - first;
  // Eight pixels a bar within limits: 60 bars are stretched to 640, 500 are squeezed into 2400,
  // 4.8 each.
  const double plot_width = std::clamp(static_cast<double>(n) * 8.0, 640.0, 2400.0);
  const double step = plot_width / static_cast<double>(n);
  // The middle of a bar's slot; i counts from the start of the security, not of the view.
  auto x_of = [&](size_t i) { return kLeft + (static_cast<double>(i - first) + 0.5) * step; };

  // The price scale and where each output goes.
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (size_t i = first; i < total; ++i) {
    const Bar& b = security.bars[i];
    for (float v : {b.low, b.high, b.open, b.close}) {
      if (std::isfinite(v)) {
        low = std::min(low, static_cast<double>(v));
        high = std::max(high, static_cast<double>(v));
      }
    }
  }
  // True when no price in view is finite, as low is then still infinite; the scale becomes 0 to 1.
  if (!(low <= high)) low = 0, high = 1;
  const double span = high > low ? high - low : std::max(std::fabs(high), 1.0);

  std::vector<Placement> place(outputs.size(), Placement::Nothing);
  std::vector<double> out_low(outputs.size()), out_high(outputs.size());
  // The reason shown in the legend for an output that is not drawn. As i ascends, a reason from
  // the bars in view replaces one from before them.
  std::vector<const char*> nothing(outputs.size(), " (nothing written)");
  for (size_t k = 0; k < outputs.size(); ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool binary = true, any_one = false;
    for (size_t i = 0; i < total; ++i) {
      const float v = outputs[k].values[i];
      // Asked before isfinite, so that a value never written and a written one that is not finite
      // lead to different reasons.
      if (IsUntouched(v)) continue;
      if (i < first) {
        nothing[k] = " (nothing in view)";
        continue;
      }
      if (!std::isfinite(v)) {
        nothing[k] = " (no finite value in view)";
        continue;
      }
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
      binary = binary && (v == 0.0f || v == 1.0f);
      any_one = any_one || v == 1.0f;
    }
    out_low[k] = lo;
    out_high[k] = hi;
    if (!(lo <= hi)) continue;
    if (binary && any_one) {  // all 0 shows no marker: it is drawn as a line
      place[k] = Placement::Markers;
    } else if (lo >= low - span / 2 && hi <= high + span / 2) {
      place[k] = Placement::Price;
    } else {
      place[k] = Placement::Pane;
    }
  }
  // A loop of its own: widening low and high while still placing would make an output's place
  // depend on those before it.
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (place[k] == Placement::Price) {
      low = std::min(low, out_low[k]);
      high = std::max(high, out_high[k]);
    }
  }
  size_t markers = 0, panes = 0;
  for (Placement p : place) {
    markers += p == Placement::Markers;
    panes += p == Placement::Pane;
  }
  const double width = kLeft + plot_width + kRight;

  // The legend: one swatch per statement, with where it is drawn, in as
  // many rows as it takes; the price pane starts below it.
  std::vector<std::string> legend_texts;
  for (size_t k = 0; k < statements.size(); ++k) {
    const char* where = place[k] == Placement::Nothing ? nothing[k]
                        : place[k] == Placement::Markers ? " (markers at 1)"
                        : place[k] == Placement::Pane    ? " (pane below)"
                                                         : "";
    legend_texts.push_back(statements[k].label + where);
  }
  const std::vector<LegendItem> legend = LayOutLegend(legend_texts, width - kRight);
  const size_t legend_rows = legend.empty() ? 1 : legend.back().row + 1;
  const double plot_top = kLegendTop + static_cast<double>(legend_rows) * kLegendRow + 12;

  // Room above the highest bar for the marker rows.
  const double marker_room = static_cast<double>(markers) * 12.0;
  // For flat prices the pad is also what keeps the scale from being empty: all at 50 gives 48 to
  // 52.
  const double pad = (high > low ? high - low : std::max(std::fabs(high), 1.0)) * 0.04;
  // Marker rows come out of the pane's own height: two of them move the scale's top down by 24 and
  // leave 356, so the bottom stays put.
  Scale price{low - pad, high + pad, plot_top + marker_room, kPriceHeight - marker_room};

  const double height = plot_top + kPriceHeight + static_cast<double>(panes) * (kGap + kPaneHeight) +
                        kAxis;

  Svg svg;
  // The same string as svg.text, so direct appends and the Svg methods keep one order.
  std::string& o = svg.text;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  svg.Attr("width", width);
  svg.Attr("height", height);
  o += " viewBox=\"0 0 ";
  svg.Num(width);
  o += ' ';
  svg.Num(height);
  o += "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  const Bar& final_bar = security.bars.back();
  svg.Text(kLeft, 20,
           security.code + (security.index ? " (index)" : "") + "  " +
               FormatDate(security.bars[first].time, security.clockTimes) + " to " +
               FormatDate(final_bar.time, security.clockTimes) + "  " + std::to_string(n) +
               " bars",
           "font-size=\"14\" font-weight=\"bold\"");

  for (size_t k = 0; k < legend.size(); ++k) {
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    const double y = kLegendTop + static_cast<double>(legend[k].row) * kLegendRow;
    o += "<rect";
    svg.Attr("x", legend[k].x);
    svg.Attr("y", y);
    o += " width=\"12\" height=\"12\" fill=\"" + std::string(colour) + "\"/>\n";
    svg.Text(legend[k].x + 16, y + 10, legend[k].text, "");
  }

  // Grid lines at the dated bars, through every pane.
  const size_t every = std::max<size_t>(
      1, static_cast<size_t>(std::ceil(static_cast<double>(n) / std::max(1.0, plot_width / 110.0))));
  const double plot_bottom = height - kAxis;
  for (size_t i = first; i < total; i += every) {
    svg.Line(x_of(i), plot_top, x_of(i), plot_bottom, "stroke=\"#eeeeee\"");
  }

  // The price pane: grid, candles, overlaid outputs, markers.
  Ticks(&svg, price, plot_width);
  const double body = std::max(1.0, step * 0.65);
  for (size_t i = first; i < total; ++i) {
    const Bar& b = security.bars[i];
    if (!std::isfinite(b.open) || !std::isfinite(b.close) || !std::isfinite(b.high) ||
        !std::isfinite(b.low)) {
      continue;
    }
    const bool up = b.close >= b.open;
    const char* colour = up ? "#26a269" : "#c01c28";
    const double x = x_of(i);
    o += "<line";
    svg.Attr("x1", x);
    svg.Attr("y1", price.Y(b.high));
    svg.Attr("x2", x);
    svg.Attr("y2", price.Y(b.low));
    o += " stroke=\"" + std::string(colour) + "\"/>\n";
    // The larger price has the smaller y, so it gives the rectangle's upper edge.
    const double top = price.Y(std::max(b.open, b.close));
    const double bottom = price.Y(std::min(b.open, b.close));
    o += "<rect class=\"candle\"";
    svg.Attr("x", x - body / 2);
    svg.Attr("y", top);
    svg.Attr("width", body);
    // At least one pixel, so that a bar with open equal to close still shows.
    svg.Attr("height", std::max(1.0, bottom - top));
    o += std::string(" fill=\"") + (up ? "white" : colour) + "\" stroke=\"" + colour + "\"/>\n";
  }

  // An output as a line through its finite values; a value with no finite
  // neighbour is a dot, as a line of one point shows nothing.
  auto draw_line = [&](size_t k, const Scale& s) {
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    const std::vector<float>& values = outputs[k].values;
    // Checks the bounds as well, so asking for the bar after the last one is allowed and gives
    // false.
    auto finite = [&](size_t i) { return i >= first && i < total && std::isfinite(values[i]); };
    std::string d;
    Svg dots;
    for (size_t i = first; i < total; ++i) {
      if (!finite(i)) continue;
      const bool before = i > first && finite(i - 1), after = finite(i + 1);
      if (!before && !after) {
        dots.text += "<circle";
        dots.Attr("cx", x_of(i));
        dots.Attr("cy", s.Y(values[i]));
        dots.Attr("r", std::clamp(step * 0.4, 2.0, 4.0));
        dots.text += " fill=\"" + std::string(colour) + "\"/>\n";
        continue;
      }
      // A gap starts a new stretch with M instead of being bridged: two values, a NaN and two more
      // give M L M L.
      d += before ? " L" : (d.empty() ? "M" : " M");
      AppendFixed(&d, x_of(i), 1);
      d += ' ';
      AppendFixed(&d, s.Y(values[i]), 1);
    }
    if (!d.empty()) {
      o += "<path fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.5\" d=\"" +
           d + "\"/>\n";
    }
    o += dots.text;
  };
  size_t marker_row = 0;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (place[k] == Placement::Price) draw_line(k, price);
    if (place[k] != Placement::Markers) continue;
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    // Each marker output has its own row above the scale, 12 apart; r is at most 5, so rows do not
    // touch.
    const double y = plot_top + 6 + static_cast<double>(marker_row++) * 12.0;
    const double r = std::clamp(step * 0.4, 2.0, 5.0);
    for (size_t i = first; i < total; ++i) {
      if (outputs[k].values[i] != 1.0f) continue;
      const double x = x_of(i);
      o += "<path fill=\"" + std::string(colour) + "\" d=\"M";
      svg.Num(x - r);
      o += ' ';
      svg.Num(y - r);
      o += " L";
      svg.Num(x + r);
      o += ' ';
      svg.Num(y - r);
      o += " L";
      svg.Num(x);
      o += ' ';
      svg.Num(y + r);
      o += " Z\"/>\n";
    }
  }
  Frame(&svg, plot_top, kPriceHeight, plot_width);

  // A pane of its own for each output off the price scale.
  double pane_top = plot_top + kPriceHeight;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (place[k] != Placement::Pane) continue;
    pane_top += kGap;
    double lo = out_low[k], hi = out_high[k];
    // Keeps a constant output drawable: all zeros gives a scale from -0.06 to 0.06, with the line
    // in the middle.
    const double p = (hi > lo ? hi - lo : std::max(std::fabs(hi), 1.0)) * 0.06;
    Scale s{lo - p, hi + p, pane_top, kPaneHeight};
    Ticks(&svg, s, plot_width);
    draw_line(k, s);
    Frame(&svg, pane_top, kPaneHeight, plot_width);
    svg.Text(kLeft + 6, pane_top + 14, statements[k].label,
             ("fill=\"" + std::string(kColours[k % (sizeof kColours / sizeof kColours[0])]) + "\"")
                 .c_str());
    pane_top += kPaneHeight;
  }

  // The date axis under the last pane, every label inside the picture.
  const double half_label = 5 * kCharWidth;
  for (size_t i = first; i < total; i += every) {
    const double x = x_of(i);
    // pane_top is now the bottom of the last pane, and the same `every` puts the ticks under the
    // grid lines.
    svg.Line(x, pane_top, x, pane_top + 5, "stroke=\"#999\"");
    // Only the label is moved inwards near an edge; its tick stays at the bar.
    svg.Text(std::clamp(x, half_label + 2, width - half_label - 2), pane_top + 18,
             FormatDate(security.bars[i].time, false), "text-anchor=\"middle\"");
  }
  o += "</svg>\n";

  if (path == "-") {
#if defined(_WIN32)
    // In text mode Windows would write each LF as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(o.data(), 1, o.size(), stdout);
    // Output may still sit in the buffer, so an error can first show when it is flushed.
    if (std::fflush(stdout) != 0) Fail("cannot write the chart to standard output");
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(path + ": cannot write the chart: " + std::strerror(errno));
  const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
  // fclose stands first so that the file is closed even after a short write; it can also report an
  // error in data still buffered.
  if (std::fclose(f) != 0 || !ok) Fail(path + ": cannot write the chart");
}

}  // namespace velt::host
