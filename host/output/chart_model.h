// What both kinds of chart share: where each output goes, its colour, the
// title, and the bars' local wall-clock times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "host/bars/bars.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"
#include "host/output/chart.h"

namespace velt::host::chart {

enum class Placement {
  Nothing,  // no finite value to draw
  Markers,  // every written value 0 or 1: a marker at each bar of 1, if any
  Price,    // values in the range of the prices: a line over the candles
  Pane,     // a line in a pane of its own
};

struct SeriesPlan {
  Placement place = Placement::Nothing;
  const char* note = "";     // why nothing is drawn, for the legend
  double low = 0, high = 0;  // the finite values' range over the bars judged
  bool above = false;        // markers: above the high, else below the low
  const char* colour = "";
  // How many of the last bars can still change as bars are added (the
  // catalogue's horizon of the statement): shaded, and told in the legend.
  Reach ahead;
};

// The last bars whose values can still change: the whole series for a
// reach to the last bar.
size_t BarsAhead(const Reach& ahead, size_t total);
// " (looks ahead 19 bars)", " (looks ahead to the last bar)", or "".
std::string AheadNote(const Reach& ahead);

struct ChartPlan {
  size_t first = 0;  // the first bar in view
  size_t total = 0;
  std::vector<SeriesPlan> series;  // one per statement
};

// Plans a chart of bars [first, total): an output goes on the price scale
// when its values in view lie within half the prices' span of them, and
// half of them or more within the prices' range. A 0/1
// series (judged over every bar, so that no view moves it to a pane) is
// markers, even where it has no 1 yet; their sides alternate, below the
// low first. `anywhere`: an output with no finite value in view is
// judged over every bar instead of being left out.
ChartPlan PlanChart(const Security& security, const std::vector<Output>& outputs, size_t first,
                    bool anywhere);

// "600519 (index): 1997-01-02 to 2006-12-29, 2571 bars"
std::string TitleOf(const Security& security, size_t first);

// A bar's local date and time of day as the seconds of that wall-clock
// time in UTC (what the tables print), so that both builds and any browser
// show the same day and hour.
int64_t WallClock(int32_t time);

std::string Xml(const std::string& text);

// Writes `text` to `path`, "-" being standard output.
void WriteText(const std::string& path, const std::string& text);

std::string SvgChart(const ChartPlan& plan, const Security& security,
                     const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                     const ChartOptions& options);
// Whether this program was built with the page's charting library.
bool PageBuiltIn();
std::string PageChart(const ChartPlan& plan, const Security& security,
                      const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                      const ChartOptions& options);

}  // namespace velt::host::chart
