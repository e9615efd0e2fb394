#include "host/chart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/error.h"
#include "host/text.h"

namespace velt::host {

namespace {

constexpr double kLeft = 76, kRight = 24, kTop = 64, kPriceHeight = 380, kPaneHeight = 130,
                 kGap = 18, kAxis = 34;
const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                                "#17becf", "#bcbd22", "#7f7f7f", "#d62728", "#2ca02c"};

struct Scale {
  double low, high, top, height;
  double Y(double v) const { return top + height - (v - low) / (high - low) * height; }
};

// A step of 1, 2 or 5 times a power of ten, about `raw` long.
double NiceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  double m = 1;
  while (m * 10 <= raw) m *= 10;
  while (m > raw) m /= 10;
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    if (f * m >= raw) return f * m;
  }
  return 10 * m;
}

int DecimalsOf(double step) {
  int d = 0;
  while (step < 0.999999 && d < 9) {
    step *= 10;
    ++d;
  }
  return d;
}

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

enum class Placement { Nothing, Markers, Price, Pane };

// The y-axis of a scale: grid lines across the plot and labels at the left.
void Ticks(Svg* svg, const Scale& s, double plot_width) {
  const double step = NiceStep((s.high - s.low) / 6);
  const int decimals = DecimalsOf(step);
  for (double v = std::ceil(s.low / step) * step; v <= s.high + step * 1e-9; v += step) {
    const double y = s.Y(v);
    svg->Line(kLeft, y, kLeft + plot_width, y, "stroke=\"#e4e4e4\"");
    std::string label;
    AppendFixed(&label, std::fabs(v) < step * 1e-9 ? 0.0 : v, decimals);
    svg->Text(kLeft - 6, y + 4, label, "text-anchor=\"end\"");
  }
}

void Frame(Svg* svg, double top, double height, double plot_width) {
  svg->text += "<rect";
  svg->Attr("x", kLeft);
  svg->Attr("y", top);
  svg->Attr("width", plot_width);
  svg->Attr("height", height);
  svg->text += " fill=\"none\" stroke=\"#999\"/>\n";
}

}  // namespace

void WriteChart(const std::string& path, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                size_t last) {
  const size_t total = security.bars.size();
  const size_t first = last == 0 || last >= total ? 0 : total - last;
  const size_t n = total - first;
  const double plot_width = std::clamp(static_cast<double>(n) * 8.0, 640.0, 2400.0);
  const double step = plot_width / static_cast<double>(n);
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
  if (!(low <= high)) low = 0, high = 1;
  const double span = high > low ? high - low : std::max(std::fabs(high), 1.0);

  std::vector<Placement> place(outputs.size(), Placement::Nothing);
  std::vector<double> out_low(outputs.size()), out_high(outputs.size());
  for (size_t k = 0; k < outputs.size(); ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool binary = true;
    for (size_t i = first; i < total; ++i) {
      const float v = outputs[k].values[i];
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
      binary = binary && (v == 0.0f || v == 1.0f);
    }
    out_low[k] = lo;
    out_high[k] = hi;
    if (!(lo <= hi)) continue;
    if (binary) {
      place[k] = Placement::Markers;
    } else if (lo >= low - span / 2 && hi <= high + span / 2) {
      place[k] = Placement::Price;
    } else {
      place[k] = Placement::Pane;
    }
  }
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
  // Room above the highest bar for the marker rows.
  const double marker_room = static_cast<double>(markers) * 12.0;
  const double pad = (high > low ? high - low : std::max(std::fabs(high), 1.0)) * 0.04;
  Scale price{low - pad, high + pad, kTop + marker_room, kPriceHeight - marker_room};

  const double width = kLeft + plot_width + kRight;
  const double height = kTop + kPriceHeight + static_cast<double>(panes) * (kGap + kPaneHeight) +
                        kAxis;

  Svg svg;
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

  // The legend: one swatch per statement, with where it is drawn.
  double lx = kLeft;
  for (size_t k = 0; k < statements.size(); ++k) {
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    const char* where = place[k] == Placement::Nothing ? " (nothing written)"
                        : place[k] == Placement::Markers ? " (markers at 1)"
                        : place[k] == Placement::Pane    ? " (pane below)"
                                                         : "";
    o += "<rect";
    svg.Attr("x", lx);
    svg.Attr("y", 34);
    o += " width=\"12\" height=\"12\" fill=\"" + std::string(colour) + "\"/>\n";
    const std::string text = statements[k].label + where;
    svg.Text(lx + 16, 44, text, "");
    lx += 16 + 6.5 * static_cast<double>(text.size()) + 18;
  }

  // Grid lines at the dated bars, through every pane.
  const size_t every = std::max<size_t>(
      1, static_cast<size_t>(std::ceil(static_cast<double>(n) / std::max(1.0, plot_width / 110.0))));
  const double plot_bottom = height - kAxis;
  for (size_t i = first; i < total; i += every) {
    svg.Line(x_of(i), kTop, x_of(i), plot_bottom, "stroke=\"#eeeeee\"");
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
    const double top = price.Y(std::max(b.open, b.close));
    const double bottom = price.Y(std::min(b.open, b.close));
    o += "<rect class=\"candle\"";
    svg.Attr("x", x - body / 2);
    svg.Attr("y", top);
    svg.Attr("width", body);
    svg.Attr("height", std::max(1.0, bottom - top));
    o += std::string(" fill=\"") + (up ? "white" : colour) + "\" stroke=\"" + colour + "\"/>\n";
  }

  auto draw_line = [&](size_t k, const Scale& s) {
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    std::string d;
    bool pen = false;
    for (size_t i = first; i < total; ++i) {
      const float v = outputs[k].values[i];
      if (!std::isfinite(v)) {
        pen = false;
        continue;
      }
      d += pen ? " L" : (d.empty() ? "M" : " M");
      AppendFixed(&d, x_of(i), 1);
      d += ' ';
      AppendFixed(&d, s.Y(v), 1);
      pen = true;
    }
    o += "<path fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.5\" d=\"" +
         d + "\"/>\n";
  };
  size_t marker_row = 0;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (place[k] == Placement::Price) draw_line(k, price);
    if (place[k] != Placement::Markers) continue;
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    const double y = kTop + 6 + static_cast<double>(marker_row++) * 12.0;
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
  Frame(&svg, kTop, kPriceHeight, plot_width);

  // A pane of its own for each output off the price scale.
  double pane_top = kTop + kPriceHeight;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (place[k] != Placement::Pane) continue;
    pane_top += kGap;
    double lo = out_low[k], hi = out_high[k];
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

  // The date axis under the last pane.
  for (size_t i = first; i < total; i += every) {
    const double x = x_of(i);
    svg.Line(x, pane_top, x, pane_top + 5, "stroke=\"#999\"");
    svg.Text(x, pane_top + 18, FormatDate(security.bars[i].time, false), "text-anchor=\"middle\"");
  }
  o += "</svg>\n";

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(path + ": cannot write the chart: " + std::strerror(errno));
  const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
  if (std::fclose(f) != 0 || !ok) Fail(path + ": cannot write the chart");
}

}  // namespace velt::host
