// The interactive chart: one HTML page that needs nothing else, holding
// the charting library, the page's script, and every bar with every output.
// The library and the page's sources are built into the program
// (host/output/chart_page/).
//
// The bars and outputs travel as columns, compressed (zlib) and in base64,
// so that half a million bars make a page of a few megabytes:
//
//   time     each bar's wall-clock seconds (or, with a zone, its seconds since
//            1970), as varints of the zigzagged difference from the bar before
//   ticks d  a float column whose finite values all lie on a grid of 10^-d
//            (d from -4 to 8: the prices' cents, volume in lots of 100, whole
//            numbers): each value the varint of 1 + the zigzagged change in
//            grid steps; 0 escapes a value off the grid (NaN, infinity, the
//            untouched marker, -0), whose four bytes follow
//   bits     any other float column, or one whose grid is so fine that this
//            is shorter: the varint of the zigzagged change of its bits
//            read as a 32-bit integer
//
// Worked example, the closes 20.01, 20.02, NaN, 19.98 on the grid 0.01
// (d = 2): steps 2001, 2002, -, 1998 give the bytes a3 1f (1 + 2 * 2001 =
// 4003), 03 (1 + 2 * 1), 00 00 00 c0 7f (the escape, NaN's bits), 08 (1 +
// 2 * 4 - 1 = 8: four steps down). The page reads a value back as the
// float nearest k / 10^d (k * 10^-d below zero decimals), which the writer
// checked gives every value's own bits.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "host/core/error.h"
#include "host/core/text.h"
#include "host/language/horizon.h"
#include "host/output/chart_model.h"
#include "host/output/chart_page_assets.h"

namespace velt::host::chart {

namespace {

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

void AppendVarint(std::string* out, uint64_t v) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}

uint64_t Zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ (v < 0 ? ~uint64_t{0} : 0); }

uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// A grid of 10^-decimals: a value from its step count as the page
// computes it, k / 10^d, or k * 10^-d for fewer than no decimals.
struct Grid {
  int decimals;
  double scale = 1;  // 10^|decimals|, exact
  explicit Grid(int d) : decimals(d) {
    for (int i = 0; i < (d < 0 ? -d : d); ++i) scale *= 10;
  }
  float Value(int64_t k) const {
    return static_cast<float>(decimals >= 0 ? static_cast<double>(k) / scale
                                            : static_cast<double>(k) * scale);
  }
  // The step count of v, when v is exactly on the grid.
  bool Steps(float v, int64_t* k) const {
    if (!std::isfinite(v) || (std::signbit(v) && v == 0)) return false;
    const double scaled = decimals >= 0 ? v * scale : v / scale;
    if (!(std::fabs(scaled) < 9.0e15)) return false;
    *k = static_cast<int64_t>(std::llround(scaled));
    return BitsOf(Value(*k)) == BitsOf(v);
  }
};

constexpr int kLeastDecimals = -4, kMostDecimals = 8;

// The coarsest grid every finite value of a column lies on, or none; whole
// numbers for a column whose finite values are all zero, which says
// nothing of a coarser one (the page scales an axis by it).
std::optional<int> GridOf(const std::vector<float>& values) {
  for (int d = kLeastDecimals; d <= kMostDecimals; ++d) {
    const Grid grid(d);
    bool fits = true, any = false, nonzero = false;
    for (size_t i = 0; i < values.size() && fits; ++i) {
      const float v = values[i];
      if (!std::isfinite(v) || (v == 0 && std::signbit(v))) continue;
      int64_t k;
      fits = grid.Steps(v, &k);
      any = true;
      nonzero = nonzero || v != 0;
    }
    if (fits && any) return nonzero ? d : std::max(d, 0);
  }
  return std::nullopt;
}

struct Columns {
  std::string bytes;  // every column's stream, one after the other
  nlohmann::json list = nlohmann::json::array();

  // A float column: on its grid, or by its bits where that is shorter
  // (a float off any short grid, such as an average). Returns the grid's
  // decimals, or null.
  nlohmann::json Add(const std::string& name, const std::vector<float>& values) {
    const std::optional<int> grid = GridOf(values);
    std::string by_bits = ByBits(values);
    std::string on_grid = grid ? OnGridOf(values, *grid) : std::string();
    const bool use_grid = grid && on_grid.size() <= by_bits.size();
    const size_t start = bytes.size();
    bytes += use_grid ? on_grid : by_bits;
    nlohmann::json decimals = grid ? nlohmann::json(*grid) : nlohmann::json();
    list.push_back({{"name", name},
                    {"kind", use_grid ? "ticks" : "bits"},
                    {"decimals", decimals},
                    {"start", start},
                    {"end", bytes.size()}});
    return decimals;
  }

  static std::string OnGridOf(const std::vector<float>& values, int decimals) {
    std::string out;
    const Grid grid(decimals);
    int64_t previous = 0;
    for (float v : values) {
      int64_t k;
      if (grid.Steps(v, &k)) {
        AppendVarint(&out, Zigzag(k - previous) + 1);
        previous = k;
      } else {
        out.push_back(0);
        const uint32_t b = BitsOf(v);
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>((b >> s) & 0xFF));
      }
    }
    return out;
  }

  static std::string ByBits(const std::vector<float>& values) {
    std::string out;
    uint32_t previous = 0;
    for (float v : values) {
      const uint32_t b = BitsOf(v);
      AppendVarint(&out, Zigzag(static_cast<int32_t>(b - previous)) & 0xFFFFFFFFu);
      previous = b;
    }
    return out;
  }

  void AddTimes(const std::string& name, const std::vector<int64_t>& times) {
    const size_t start = bytes.size();
    int64_t previous = 0;
    for (int64_t t : times) {
      AppendVarint(&bytes, Zigzag(t - previous));
      previous = t;
    }
    list.push_back({{"name", name}, {"kind", "time"}, {"start", start}, {"end", bytes.size()}});
  }
};

std::string Deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                6) != Z_OK) {
    Fail("cannot compress the page's bars");
  }
  out.resize(size);
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint32_t v =
        static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        (left > 1 ? static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0) |
        (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += left > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += left > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace

bool PageBuiltIn() { return !page_assets::kLibrary.empty(); }

std::string PageChart(const ChartPlan& plan, const Security& security,
                      const std::vector<Statement>& statements, const std::vector<Output>& outputs,
                      const ChartOptions& options) {
  const size_t n = plan.total;
  Columns columns;
  std::vector<int64_t> times(n);
  const bool zoned = !options.look.zone.empty();
  for (size_t i = 0; i < n; ++i) {
    times[i] = zoned ? int64_t{security.bars[i].time} : WallClock(security.bars[i].time);
  }
  columns.AddTimes("time", times);
  const std::pair<const char*, float Bar::*> prices[] = {{"open", &Bar::open},
                                                         {"high", &Bar::high},
                                                         {"low", &Bar::low},
                                                         {"close", &Bar::close},
                                                         {"volume", &Bar::volume}};
  nlohmann::json price_decimals;
  std::vector<float> column(n);
  for (const auto& [name, member] : prices) {
    for (size_t i = 0; i < n; ++i) column[i] = security.bars[i].*member;
    nlohmann::json d = columns.Add(name, column);
    if (std::string_view(name) == "close") price_decimals = d;
  }

  nlohmann::json series = nlohmann::json::array();
  for (size_t k = 0; k < outputs.size(); ++k) {
    const SeriesPlan& s = plan.series[k];
    const nlohmann::json decimals = columns.Add("series " + std::to_string(k), outputs[k].values);
    const std::string note(s.note);
    series.push_back(
        {{"name", statements[k].label},
         {"call", statements[k].call},
         {"place", PlaceName(s.place)},
         {"side", s.above ? "above" : "below"},
         {"colour", s.colour},
         {"note", note.empty() ? note : note.substr(1)},
         {"decimals", decimals},
         {"column", columns.list.size() - 1},
         // How many of the last bars can still change, and in words.
         {"ahead", BarsAhead(s.ahead, n)},
         {"aheadText", s.ahead.to_last || s.ahead.bars > 0 ? ReachText(s.ahead) : ""}});
  }

  nlohmann::json data = {
      {"code", security.code},
      {"index", security.index},
      {"clock", security.clockTimes},
      {"zone", options.look.zone},
      {"view", plan.total - plan.first},
      {"viewGiven", options.last_given},
      {"priceDecimals", price_decimals},
      {"up", options.look.up},
      {"down", options.look.down},
      {"log", options.look.log},
      {"untouched", kUntouchedBits},
      {"bars", n},
      {"columns", columns.list},
      {"series", series},
      {"payload", Base64(Deflated(columns.bytes))},
  };
  // No '<' may end the script element early: the only strings that can
  // hold one are the code, the names and the calls, written as \u003c.
  std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      escaped += "\\u003c";
    } else {
      escaped += c;
    }
  }

  const std::string title = Xml(TitleOf(security, 0));
  std::string_view rest = page_assets::kTemplate;
  std::string page;
  page.reserve(page_assets::kTemplate.size() + page_assets::kLibrary.size() +
               page_assets::kScript.size() + escaped.size() + 2 * title.size());
  page += Take(&rest, "<!--velt:title-->");
  page += title;
  page += Take(&rest, "<!--velt:title-->");
  page += title;
  page += Take(&rest, "<!--velt:library-->");
  page += page_assets::kLibrary;
  page += Take(&rest, "<!--velt:data-->");
  page += escaped;
  page += Take(&rest, "<!--velt:script-->");
  page += page_assets::kScript;
  page += rest;
  return page;
}

}  // namespace velt::host::chart
