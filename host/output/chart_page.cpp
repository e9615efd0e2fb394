// The interactive chart: one HTML page that needs nothing else, holding
// the charting library, the page's script, and every bar with every output
// as JSON. The library and the page's sources are built into the program
// (host/output/chart_page/).
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "host/core/text.h"
#include "host/language/horizon.h"
#include "host/output/chart_model.h"
#include "host/output/chart_page_assets.h"

namespace velt::host::chart {

namespace {

// JSON text of a string, with '<' written as \u003c so that nothing in it
// can end the script element that holds it.
std::string JsonString(const std::string& s) {
  const std::string text =
      nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// A value as `run --json` gives it: null where the function wrote nothing,
// a string for NaN and the infinities.
void AppendValue(std::string* out, float v) {
  if (IsUntouched(v)) {
    *out += "null";
  } else if (!std::isfinite(v)) {
    *out += '"';
    AppendFloat(out, v);
    *out += '"';
  } else {
    AppendFloat(out, v);
  }
}

template <typename Field>
void AppendColumn(std::string* out, const char* name, size_t n, Field field) {
  *out += ",\n\"";
  *out += name;
  *out += "\": [";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) *out += ',';
    field(out, i);
  }
  *out += ']';
}

const char* PlaceName(Placement p) {
  switch (p) {
    case Placement::Markers:
      return "markers";
    case Placement::Price:
      return "price";
    case Placement::Pane:
      return "pane";
    case Placement::Nothing:
      break;
  }
  return "nothing";
}

// The template split at a marker: what comes before it, and the rest.
std::string_view Take(std::string_view* rest, std::string_view marker) {
  const size_t at = rest->find(marker);
  const std::string_view before = rest->substr(0, at);
  rest->remove_prefix(at == std::string_view::npos ? rest->size() : at + marker.size());
  return before;
}

}  // namespace

bool PageBuiltIn() { return !page_assets::kLibrary.empty(); }

std::string PageChart(const ChartPlan& plan, const Security& security,
                      const std::vector<Statement>& statements,
                      const std::vector<Output>& outputs) {
  const size_t n = plan.total;
  std::string data;
  data.reserve(n * (48 + 10 * outputs.size()) + 4096);
  data += "{\"code\": " + JsonString(security.code);
  data += ", \"index\": ";
  data += security.index ? "true" : "false";
  data += ", \"clock\": ";
  data += security.clockTimes ? "true" : "false";
  data += ", \"view\": " + std::to_string(plan.total - plan.first);
  AppendColumn(&data, "time", n, [&](std::string* out, size_t i) {
    *out += std::to_string(WallClock(security.bars[i].time));
  });
  const std::pair<const char*, float Bar::*> prices[] = {{"open", &Bar::open},
                                                         {"high", &Bar::high},
                                                         {"low", &Bar::low},
                                                         {"close", &Bar::close},
                                                         {"volume", &Bar::volume}};
  for (const auto& [name, member] : prices) {
    AppendColumn(&data, name, n,
                 [&](std::string* out, size_t i) { AppendValue(out, security.bars[i].*member); });
  }
  data += ",\n\"series\": [";
  for (size_t k = 0; k < outputs.size(); ++k) {
    const SeriesPlan& s = plan.series[k];
    data += k == 0 ? "\n{" : ",\n{";
    data += "\"name\": " + JsonString(statements[k].label);
    data += ", \"call\": " + JsonString(statements[k].call);
    data += ", \"place\": \"";
    data += PlaceName(s.place);
    data += "\", \"side\": \"";
    data += s.above ? "above" : "below";
    data += "\", \"colour\": \"";
    data += s.colour;
    data += "\", \"note\": " +
            JsonString(std::string(s.note).substr(std::string(s.note).empty() ? 0 : 1));
    // How many of the last bars can still change, and in words.
    data += ", \"ahead\": " + std::to_string(BarsAhead(s.ahead, n));
    const bool ahead = s.ahead.to_last || s.ahead.bars > 0;
    data += ", \"aheadText\": " + JsonString(ahead ? ReachText(s.ahead) : std::string());
    AppendColumn(&data, "values", n,
                 [&](std::string* out, size_t i) { AppendValue(out, outputs[k].values[i]); });
    data += '}';
  }
  data += "]}";

  const std::string title = Xml(TitleOf(security, 0));
  std::string_view rest = page_assets::kTemplate;
  std::string page;
  page.reserve(page_assets::kTemplate.size() + page_assets::kLibrary.size() +
               page_assets::kScript.size() + data.size() + 2 * title.size());
  page += Take(&rest, "<!--velt:title-->");
  page += title;
  page += Take(&rest, "<!--velt:title-->");
  page += title;
  page += Take(&rest, "<!--velt:library-->");
  page += page_assets::kLibrary;
  page += Take(&rest, "<!--velt:data-->");
  page += data;
  page += Take(&rest, "<!--velt:script-->");
  page += page_assets::kScript;
  page += rest;
  return page;
}

}  // namespace velt::host::chart
