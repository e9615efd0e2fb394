/*
 * Judges each statement of a script twice: by the reach the catalogue predicts and, where the
 * statement neither keeps state nor reads the clock, by running it on prefixes of the bars.
 * AuditScript joins both findings into one AuditLine per statement, in script order. RunAudit
 * takes those lines, warns where a measurement exceeds its prediction, prints JSON, CSV or a
 * table, and turns the findings into the exit status. LookAheadStatements uses the predictions
 * alone and runs nothing. The small text helpers are shared, so the formats word verdicts and
 * reasons alike.
 */
#include "host/audit.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/core/text.h"
#include "host/language/evaluate.h"

namespace velt::host {

// The defaults quoted here must be kept in step by hand with kAuditDense and kAuditSpread, and the
// exit statuses 0 and 1 with what RunAudit returns.
const char* const kAuditHelp =
    "For each statement the catalogue's horizon (how many later bars can change a value,\n"
    "from the entries it calls and the statements it reads) and the measured one: the\n"
    "script runs on prefixes of the bars (every prefix of the last --dense bars, 300\n"
    "unless given, and --spread more, 100 unless given, spaced evenly over the bars\n"
    "before, the first bar alone included), and each prefix's values are compared, bit\n"
    "for bit, with those the whole file gives at the same bars. A value at bar i of a\n"
    "prefix of L bars that differs was changed by a later bar, so at least L - i later\n"
    "bars were needed to fix it: the measured horizon is the largest such L - i.\n"
    "\n"
    "Cost: one run of the script per prefix, about dense + spread runs whatever the\n"
    "length, so it grows as one run does: in proportion to the bars for most functions,\n"
    "faster for HHHV (10 times the bars, about 80 times the time) and HMPA (about 20\n"
    "times). 10 statements over 2,500 bars take about 20 ms on one core.\n"
    "\n"
    "What it can miss: a change the bars do not show (a forward extreme over flat\n"
    "prices, a forward reference to an equal value), and one that happens only on\n"
    "prefix lengths the spread skips; a measured horizon is a lower bound, the\n"
    "catalogue's an upper one.\n"
    "\n"
    "Each prefix must start from a fresh library state, which a loaded library cannot\n"
    "be returned to. So a statement whose values depend on earlier calls or on calls\n"
    "for other securities (the price stores, the hold bank, HBH's last code, the\n"
    "hand-off, HRAND's generator), or on the clock (HD, HT), and every statement that\n"
    "reads one, is named as such and not called at all: nothing is stored, handed off\n"
    "or drawn. Its verdict is the catalogue's.\n"
    "\n"
    "Exit status: 0 when every statement looks only at its bar and earlier ones; 1 when\n"
    "one looks ahead (by the catalogue or as measured); 2 for a bad bar file, script,\n"
    "option or library.\n";

namespace {

using nlohmann::json;

// The order of the tests is the precedence: looking ahead hides kept state, and kept state hides
// the clock. A change seen on the prefixes is enough for "looks ahead", even where the catalogue
// predicts none.
std::string Verdict(const AuditLine& line) {
  if (line.LooksAhead()) return "looks ahead";
  if (!line.predicted.state.empty()) return "keeps state";
  if (!line.predicted.clock.empty()) return "reads the clock";
  return "causal";
}

// A one-word form for JSON and CSV, derived from Verdict so the two cannot drift apart: "reads the
// clock" becomes "reads_the_clock".
std::string VerdictKey(const AuditLine& line) {
  std::string v = Verdict(line);
  std::replace(v.begin(), v.end(), ' ', '_');
  return v;
}

// The separator depends on whether any text has been gathered yet, not on the position, so {"a",
// "b"} with ", " gives "a, b", but an empty first part leaves no separator behind it.
std::string Join(const std::vector<std::string>& parts, const char* between) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : between) + p;
  return s;
}

std::string CatalogueText(const Prediction& p) {
  std::string s = ReachText(p.values);
  if (!p.reasons.empty()) s += " (" + Join(p.reasons, "; ") + ")";
  return s;
}

// Meant for a line that was not measured, where at least one of the two lists has entries. With
// both filled, the state reasons come first and "keeps state: " heads the clock reasons too.
std::string WhyNotMeasured(const Prediction& p) {
  std::vector<std::string> why = p.state;
  for (const std::string& c : p.clock) why.push_back(c);
  return (p.state.empty() ? "reads the clock: " : "keeps state: ") + Join(why, ", ");
}

// The bar, date and prefix are read only once a change is known. The bar number counts from 0, as
// it indexes security.bars. By the help text's L - i rule, a change at bar 7 on the first 10 bars
// means a horizon of 3: bars 8 and 9 were present and had not settled the value.
std::string MeasuredText(const AuditLine& line, const Security& security) {
  if (!line.measured) return "not measured, " + WhyNotMeasured(line.predicted);
  if (!line.seen.changed) return "none";
  return ReachText(Reach::Bars(line.seen.horizon)) + " (bar " + std::to_string(line.seen.bar) +
         ", " + FormatDate(security.bars[line.seen.bar].time, security.clockTimes) +
         (line.seen.prefix == 1 ? std::string(", on the first bar alone)")
                                : ", on the first " + std::to_string(line.seen.prefix) + " bars)");
}

std::string StatementText(const Statement& st) {
  return st.name.empty() ? st.label : st.name + " = " + st.call;
}

std::string MethodText(const Security& security, const std::vector<size_t>& prefixes,
                       const AuditOptions& options) {
  const size_t n = security.bars.size();
  // A proper prefix is at most n - 1 bars long, so 200 bars with a dense setting of 300 count as
  // 199. The test for n > 0 keeps the unsigned subtraction from wrapping. The spread count below
  // is the remainder, so prefixes must hold at least this many lengths.
  const size_t dense = std::min(options.dense, n > 0 ? n - 1 : 0);
  return std::to_string(n) + " bars, " + std::to_string(prefixes.size()) +
         " prefixes (every one of the last " + std::to_string(dense) + ", " +
         std::to_string(prefixes.size() - dense) +
         " spread over the bars before), each compared with the whole file";
}

}  // namespace

std::vector<AuditLine> AuditScript(const Library& library, const std::vector<Statement>& statements,
                                   const Security& security, const AuditOptions& options) {
  // Predictions are made for the whole script at once, because a statement takes on the reach,
  // state and clock of the statements it reads.
  const std::vector<Prediction> predicted = Predict(CallSitesOf(statements));
  std::vector<AuditLine> lines(statements.size());
  // The statements measured, their references to earlier ones renumbered:
  // a statement that reads a stateful one is stateful itself, so every
  // statement it reads is among them.
  std::vector<size_t> measured_at;
  for (size_t k = 0; k < statements.size(); ++k) {
    lines[k].predicted = predicted[k];
    lines[k].measured = predicted[k].state.empty() && predicted[k].clock.empty();
    if (lines[k].measured) measured_at.push_back(k);
  }
  const std::vector<Statement> measured = SelectStatements(statements, measured_at);
  // With nothing to measure, the script is not evaluated at all, and the lines keep their
  // predictions with measured false.
  if (measured.empty()) return lines;
  const auto run = [&](const Security& prefix) { return Evaluate(library, measured, prefix); };
  // The run over all bars is the reference that every prefix run is compared with.
  const std::vector<Output> whole = run(security);
  const std::vector<Measured> seen = MeasureOnPrefixes(
      run, security, whole, PrefixLengths(security.bars.size(), options.dense, options.spread));
  // Results are numbered by measured statement, not by script position. If statements 0 and 2 were
  // measured, measured_at is {0, 2} and seen[1] belongs to lines[2].
  for (size_t j = 0; j < measured_at.size(); ++j) lines[measured_at[j]].seen = seen[j];
  return lines;
}

int RunAudit(const Library& library, const std::vector<Statement>& statements,
             const Security& security, const AuditOptions& options) {
  const std::vector<AuditLine> lines = AuditScript(library, statements, security, options);
  // AuditScript does not hand back the lengths it used, so they are worked out again for the
  // report. The arguments must stay the same as there, or the printed prefix counts would describe
  // another run.
  const std::vector<size_t> prefixes =
      PrefixLengths(security.bars.size(), options.dense, options.spread);
  bool ahead = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const AuditLine& line = lines[k];
    ahead = ahead || line.LooksAhead();
    // Prefixes give only a lower bound, so a measured horizon below the catalogue's is normal and
    // only one beyond it is worth a warning. It goes to stderr, which keeps the JSON or CSV on
    // stdout parseable, and it does not stop the report.
    if (line.measured && line.seen.changed &&
        !Reach::Bars(line.seen.horizon).Within(line.predicted.values)) {
      std::fprintf(stderr,
                   "velt-host: warning: %s changed with %lld later bars, more than the "
                   "catalogue's %s: the catalogue is wrong here, please report it\n",
                   StatementText(statements[k]).c_str(), static_cast<long long>(line.seen.horizon),
                   ReachText(line.predicted.values).c_str());
    }
  }

  Writer w(stdout);
  std::string& o = w.text();
  if (options.format == Format::Json) {
    json list = json::array();
    for (size_t k = 0; k < lines.size(); ++k) {
      const AuditLine& line = lines[k];
      const Statement& st = statements[k];
      const Prediction& p = line.predicted;
      // A reach to the last bar has no fixed count, so "bars" is null there and "to_last" carries
      // the answer.
      json catalogue = {{"looks_ahead", p.LooksAhead()},
                        {"to_last", p.values.to_last},
                        {"bars", p.values.to_last ? json(nullptr) : json(p.values.bars)},
                        {"result_moves", p.result_moves},
                        {"text", CatalogueText(p)},
                        {"reasons", p.reasons}};
      // Readers can tell three cases apart: null for a statement not measured, an object with
      // "changed" false for one that held still, and one that also has "bar", "date" and "prefix"
      // where a value moved.
      json seen = nullptr;
      if (line.measured) {
        seen = {{"changed", line.seen.changed}, {"horizon", line.seen.horizon}};
        if (line.seen.changed) {
          seen["bar"] = line.seen.bar;
          seen["date"] = FormatDate(security.bars[line.seen.bar].time, security.clockTimes);
          seen["prefix"] = line.seen.prefix;
        }
      }
      list.push_back({{"name", st.name},
                      {"label", st.label},
                      {"call", st.call},
                      {"line", st.line},
                      {"verdict", VerdictKey(line)},
                      {"looks_ahead", line.LooksAhead()},
                      {"catalogue", catalogue},
                      {"measured", seen},
                      {"state", p.state},
                      {"clock", p.clock}});
    }
    const size_t n = security.bars.size();
    // The dense and spread counts repeat the arithmetic of MethodText, so a change to either must
    // be made in both.
    json out = {{"security", security.code},
                {"file", security.file},
                {"bars", n},
                {"method",
                 {{"prefixes", prefixes.size()},
                  {"dense", std::min(options.dense, n > 0 ? n - 1 : 0)},
                  {"spread", prefixes.size() - std::min(options.dense, n > 0 ? n - 1 : 0)},
                  {"compared_with", "the whole file"}}},
                {"looks_ahead", ahead},
                {"statements", list}};
    o += out.dump(2);
    w.Line();
    return ahead ? 1 : 0;
  }

  std::vector<std::vector<std::string>> rows;
  for (size_t k = 0; k < lines.size(); ++k) {
    const AuditLine& line = lines[k];
    const Prediction& p = line.predicted;
    if (options.format == Format::Csv) {
      // The twelve cells must follow the order of the CSV header written further down.
      // catalogue_bars is "0" without look-ahead, the count for a bounded reach, and empty for a
      // reach to the last bar. Cells that do not apply stay empty, so the row keeps its width.
      rows.push_back(
          {statements[k].label, statements[k].call, VerdictKey(line), CatalogueText(p),
           p.LooksAhead() && !p.values.to_last ? std::to_string(p.values.bars)
           : p.LooksAhead()                    ? std::string()
                                               : "0",
           p.values.to_last ? "true" : "false", line.measured ? "true" : "false",
           line.measured ? std::to_string(line.seen.horizon) : std::string(),
           line.measured && line.seen.changed ? std::to_string(line.seen.bar) : std::string(),
           line.measured && line.seen.changed
               ? FormatDate(security.bars[line.seen.bar].time, security.clockTimes)
               : std::string(),
           line.measured && line.seen.changed ? std::to_string(line.seen.prefix) : std::string(),
           line.measured ? std::string() : WhyNotMeasured(p)});
    } else {
      rows.push_back({StatementText(statements[k]), Verdict(line), CatalogueText(p),
                      MeasuredText(line, security)});
    }
  }
  if (options.format == Format::Csv) {
    o += "statement,call,verdict,catalogue,catalogue_bars,catalogue_to_last,measured,"
         "measured_bars,bar,date,prefix,not_measured";
    w.Line();
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) o += ',';
        // Every cell goes through CsvText, since a call such as HHH(2, 20) holds a comma itself.
        o += CsvText(row[c]);
      }
      w.Line();
    }
    return ahead ? 1 : 0;
  }
  const std::vector<std::string> head = {"statement", "verdict", "catalogue", "measured"};
  std::vector<size_t> width(head.size());
  for (size_t c = 0; c < head.size(); ++c) width[c] = head[c].size();
  for (const auto& row : rows) {
    // The last column is left out because nothing is printed after it and its long texts need no
    // padding.
    for (size_t c = 0; c + 1 < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  // Padding is the column's width less the cell's, plus a gap of two: under a 15-character
  // statement column, the 9-character heading "statement" gets 8 spaces. The width is the largest
  // over the heading and all rows, so the subtraction cannot go below zero. Sizes are in bytes.
  auto line = [&](const std::vector<std::string>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
      o += row[c];
      if (c + 1 < row.size()) o += std::string(width[c] - row[c].size() + 2, ' ');
    }
    w.Line();
  };
  line(head);
  for (const auto& row : rows) line(row);
  o += '\n';
  o += MethodText(security, prefixes, options);
  o += '.';
  w.Line();
  return ahead ? 1 : 0;
}

// No library or bars are needed, so this costs no script run. A look-ahead that only measuring
// would reveal is therefore not listed.
std::string LookAheadStatements(const std::vector<Statement>& statements) {
  const std::vector<Prediction> predicted = Predict(CallSitesOf(statements));
  std::vector<std::string> ahead;
  for (size_t k = 0; k < statements.size(); ++k) {
    if (predicted[k].LooksAhead())
      ahead.push_back(StatementText(statements[k]) + ": " + CatalogueText(predicted[k]));
  }
  return Join(ahead, "; ");
}

}  // namespace velt::host
