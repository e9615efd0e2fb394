// A chart of one security as an SVG picture: candlesticks with dates, the
// outputs on the price scale drawn over them, the others in panes below, and
// 0/1 series as markers above the bars.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/bars.h"
#include "host/evaluate.h"
#include "host/script.h"

namespace velt::host {

// How many bars a chart shows unless told otherwise.
inline constexpr size_t kChartBars = 500;

// Writes the chart of the last `last` bars (all when 0) to `path`, or to
// standard output when `path` is "-".
void WriteChart(const std::string& path, const Security& security,
                const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                size_t last);

}  // namespace velt::host
