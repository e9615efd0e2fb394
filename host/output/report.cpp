/*
 * Turns computed statement outputs into text in three forms: JSON, CSV and an aligned table for
 * the terminal. PrintRun reports one security bar by bar, while PrintScreen reports many
 * securities with one line each, taken from rows that ScreenRowOf builds beforehand. Both append
 * to the text buffer of a Writer on standard output and end lines through it. Statements and
 * outputs are parallel lists matched by index, so outputs[k] must belong to statements[k], and its
 * values are indexed by bar.
 */
#include "host/output/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "host/core/text.h"

namespace velt::host {

namespace {

using nlohmann::json;

// Gives the string quoted and escaped. With the library's default settings, dump() throws on text
// that is not valid UTF-8.
std::string JsonText(const std::string& s) { return json(s).dump(); }

// A float as JSON: null when untouched; "NaN", "Infinity" and "-Infinity"
// as strings (JSON has no such numbers; Python's float() and JavaScript's
// Number() read these texts); negative zero as -0.0, which readers that take
// -0 for the integer 0 still read as a float with its sign.
void AppendJsonFloat(std::string* out, float v) {
  // The untouched test comes first, so such a value becomes null whatever kind of float marks it.
  // The zero test needs signbit because -0.0 == 0 is true.
  if (IsUntouched(v)) {
    *out += "null";
  } else if (v == 0 && std::signbit(v)) {
    *out += "-0.0";
  } else if (std::isnan(v)) {
    *out += "\"NaN\"";
  } else if (std::isinf(v)) {
    *out += v < 0 ? "\"-Infinity\"" : "\"Infinity\"";
  } else {
    AppendFloat(out, v);
  }
}

std::string Cell(float v) { return IsUntouched(v) ? std::string() : FormatFloat(v); }

// A cell padded to `width` columns of the terminal (a wide character takes
// two, so that codes and names in CJK line up too).
void Pad(std::string* out, const std::string& cell, size_t width, bool left) {
  const size_t shown = DisplayWidth(cell);
  // A cell wider than the column gets no padding and is not cut; plain subtraction would wrap
  // around, since size_t is unsigned. For example, two wide characters in a width of 6 show as 4
  // columns and get 2 spaces.
  const size_t gap = width > shown ? width - shown : 0;
  if (!left) out->append(gap, ' ');
  *out += cell;
  if (left) out->append(gap, ' ');
}

// The order must match the array in PriceOf, since one index k picks both the name and the value.
// Amount stays last so that the readable table can drop it by counting to 5 instead of 6.
const char* const kPriceNames[] = {"open", "high", "low", "close", "volume", "amount"};

// k must be 0 to 5; it is not checked.
float PriceOf(const Bar& b, int k) {
  const float v[] = {b.open, b.high, b.low, b.close, b.volume, b.amount};
  return v[k];
}

}  // namespace

std::string StatementTable(const std::vector<Statement>& statements,
                           const std::vector<Output>& outputs) {
  std::string o;
  // The starting widths are the lengths of the headings "statement", "result" and "look-back", so
  // a column is at least as wide as its heading.
  size_t call_width = 9, result_width = 6, lookback_width = 9;
  for (size_t k = 0; k < statements.size(); ++k) {
    const Statement& st = statements[k];
    // The 3 is for " = ", which is written below only when the statement has a name. A label of 3
    // columns with a call of 7 needs 3 + 3 + 7 = 13.
    call_width = std::max(
        call_width, DisplayWidth(st.label) + (st.name.empty() ? 0 : 3 + DisplayWidth(st.call)));
    result_width = std::max(result_width, std::to_string(outputs[k].result).size());
    lookback_width = std::max(lookback_width, std::to_string(outputs[k].lookback).size());
  }
  Pad(&o, "statement", call_width, true);
  o += "  ";
  Pad(&o, "result", result_width, false);
  o += "  ";
  Pad(&o, "look-back", lookback_width, false);
  o += '\n';
  for (size_t k = 0; k < statements.size(); ++k) {
    std::string text = statements[k].label;
    if (!statements[k].name.empty()) text += " = " + statements[k].call;
    Pad(&o, text, call_width, true);
    o += "  ";
    Pad(&o, std::to_string(outputs[k].result), result_width, false);
    o += "  ";
    Pad(&o, std::to_string(outputs[k].lookback), lookback_width, false);
    o += '\n';
  }
  return o;
}

void PrintRun(const Security& security, const std::vector<Statement>& statements,
              const std::vector<Output>& outputs, Format format, RowRange rows) {
  Writer w(stdout);
  std::string& o = w.text();
  const size_t n = security.bars.size();
  // The end is clamped before the start, so first <= end <= n holds from here on. With 100 bars, a
  // range of 120 to 150 becomes 100 to 100, which is empty, and 50 to 20 becomes 20 to 20.
  rows.end = std::min(rows.end, n);
  rows.first = std::min(rows.first, rows.end);
  auto date = [&](size_t i) { return FormatDate(security.bars[i].time, security.clockTimes); };

  if (format == Format::Json) {
    json head = {
        {"file", security.file}, {"code", security.code}, {"index", security.index}, {"bars", n}};
    // Starts as an array so that an empty list of statements prints as [] and not as null.
    json list = json::array();
    for (size_t k = 0; k < statements.size(); ++k) {
      list.push_back({{"name", statements[k].label},
                      {"call", statements[k].call},
                      {"result", outputs[k].result},
                      {"lookback", outputs[k].lookback}});
    }
    o += "{\"security\": " + head.dump() + ",\n\"statements\": " + list.dump() + ",\n\"rows\": [";
    // The escaped labels are made once, ahead of the loop, since every row repeats them as keys.
    std::vector<std::string> keys;
    for (const Statement& st : statements) keys.push_back(JsonText(st.label));
    for (size_t i = rows.first; i < rows.end; ++i) {
      const Bar& b = security.bars[i];
      // The comma goes before each row but the first, and the first is rows.first, not necessarily
      // bar 0. The "bar" number written next is likewise the index in the whole series.
      o += i == rows.first ? "\n{" : ",\n{";
      o += "\"bar\": " + std::to_string(i) + ", \"date\": " + JsonText(date(i)) +
           ", \"time\": " + std::to_string(b.time);
      for (int k = 0; k < 6; ++k) {
        o += ", \"";
        o += kPriceNames[k];
        o += "\": ";
        AppendJsonFloat(&o, PriceOf(b, k));
      }
      for (size_t k = 0; k < statements.size(); ++k) {
        o += ", " + keys[k] + ": ";
        AppendJsonFloat(&o, outputs[k].values[i]);
      }
      o += '}';
      // Rows are written out whenever the buffer passes 65536 bytes, so a long series is not held
      // in memory as one text.
      if (o.size() > (1 << 16)) w.Flush();
    }
    o += "\n]}";
    w.Line();
    return;
  }

  if (format == Format::Csv) {
    // Standard output is the table alone; the results and look-backs are
    // told on standard error.
    std::fflush(stdout);
    std::fputs(StatementTable(statements, outputs).c_str(), stderr);
    o += "date,open,high,low,close,volume,amount";
    for (const Statement& st : statements) {
      o += ',';
      o += CsvText(st.label);
    }
    w.Line();
    for (size_t i = rows.first; i < rows.end; ++i) {
      const Bar& b = security.bars[i];
      o += date(i);
      // All six prices are written even when the file has no amount, so the columns agree with the
      // fixed header above.
      for (int k = 0; k < 6; ++k) {
        o += ',';
        AppendFloat(&o, PriceOf(b, k));
      }
      for (const Output& out : outputs) {
        o += ',';
        // An untouched value leaves an empty field, but its comma is still written, which keeps
        // later columns in place.
        if (!IsUntouched(out.values[i])) AppendFloat(&o, out.values[i]);
      }
      w.Line();
    }
    return;
  }

  // The readable table: the statements, then the bars with a column each.
  o += "security " + security.code + (security.index ? " (index)" : "") + ", " + std::to_string(n) +
       " bars, from " + security.file;
  // The chosen range is told only when it leaves bars out. The empty case is tested first because
  // rows.end - 1 would wrap around when the end is 0.
  if (rows.end - rows.first < n) {
    o += rows.first == rows.end ? "; no rows chosen"
                                : "; rows " + date(rows.first) + " to " + date(rows.end - 1);
  }
  w.Line();
  o += StatementTable(statements, outputs);
  w.Line();

  // Column widths from the widest cell of each column; amount only when the
  // file has it.
  const int prices = security.hasAmount ? 6 : 5;
  const size_t out0 = static_cast<size_t>(prices);  // the first output's column
  // Widths are stored with prices first and outputs after them. With 5 prices, the second output
  // (k = 1) is at index 6.
  const size_t columns = out0 + statements.size();
  std::vector<size_t> width(columns);
  // The width comes from the first bar's date alone, or is 4 for the heading when there are no
  // bars. A longer date later on would push its row to the right.
  const size_t date_width = n > 0 ? date(0).size() : 4;
  for (int k = 0; k < prices; ++k)
    width[static_cast<size_t>(k)] = std::string(kPriceNames[k]).size();
  for (size_t k = 0; k < statements.size(); ++k) {
    width[out0 + k] = DisplayWidth(statements[k].label);
  }
  std::string cell;
  // The first pass only measures the chosen rows; the second, below, formats the same values again
  // and prints them. Both must format alike or the columns would not line up.
  for (size_t i = rows.first; i < rows.end; ++i) {
    for (int k = 0; k < prices; ++k) {
      cell.clear();
      AppendFloat(&cell, PriceOf(security.bars[i], k));
      width[static_cast<size_t>(k)] = std::max(width[static_cast<size_t>(k)], cell.size());
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
      const float v = outputs[k].values[i];
      // Skipped because Cell prints it as blank, so it needs no width.
      if (IsUntouched(v)) continue;
      cell.clear();
      AppendFloat(&cell, v);
      width[out0 + k] = std::max(width[out0 + k], cell.size());
    }
  }
  Pad(&o, "date", date_width, true);
  for (int k = 0; k < prices; ++k) {
    o += "  ";
    Pad(&o, kPriceNames[k], width[static_cast<size_t>(k)], false);
  }
  for (size_t k = 0; k < statements.size(); ++k) {
    o += "  ";
    Pad(&o, statements[k].label, width[out0 + k], false);
  }
  w.Line();
  for (size_t i = rows.first; i < rows.end; ++i) {
    Pad(&o, date(i), date_width, true);
    for (int k = 0; k < prices; ++k) {
      o += "  ";
      cell.clear();
      AppendFloat(&cell, PriceOf(security.bars[i], k));
      Pad(&o, cell, width[static_cast<size_t>(k)], false);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
      o += "  ";
      // A blank cell here is all padding, so a row whose last outputs are untouched would end in
      // spaces; the loop below strips them.
      Pad(&o, Cell(outputs[k].values[i]), width[out0 + k], false);
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    w.Line();
  }
}

// Keeps just the last value of each output, in statement order, for PrintScreen. The security
// needs at least one bar and each output at least one value, since back() on an empty vector is
// undefined.
ScreenRow ScreenRowOf(const Security& security, const std::vector<Output>& outputs) {
  ScreenRow row;
  row.code = security.code;
  row.file = security.file;
  row.index = security.index;
  row.bars = security.bars.size();
  row.last_bar = security.bars.back();
  row.date = FormatDate(row.last_bar.time, security.clockTimes);
  for (const Output& out : outputs) {
    row.last.push_back(out.values.back());
    row.result.push_back(out.result);
  }
  return row;
}

void PrintScreen(const std::vector<ScreenRow>& rows, const std::vector<Statement>& statements,
                 Format format, bool results) {
  Writer w(stdout);
  std::string& o = w.text();
  if (format == Format::Json) {
    json list = json::array();
    for (const Statement& st : statements) list.push_back({{"name", st.label}, {"call", st.call}});
    o += "{\"statements\": " + list.dump() + ",\n\"securities\": [";
    for (size_t r = 0; r < rows.size(); ++r) {
      const ScreenRow& row = rows[r];
      o += r == 0 ? "\n{" : ",\n{";
      o += "\"code\": " + JsonText(row.code) + ", \"file\": " + JsonText(row.file) +
           ", \"index\": " + (row.index ? "true" : "false") +
           ", \"bars\": " + std::to_string(row.bars) + ", \"date\": " + JsonText(row.date) +
           ", \"close\": ";
      AppendJsonFloat(&o, row.last_bar.close);
      // Values sit in an object of their own, so a label such as "close" cannot clash with the
      // fixed keys of the row.
      o += ", \"values\": {";
      for (size_t k = 0; k < row.last.size(); ++k) {
        o += (k == 0 ? "" : ", ") + JsonText(statements[k].label) + ": ";
        AppendJsonFloat(&o, row.last[k]);
      }
      o += "}";
      if (results) {
        o += ", \"results\": {";
        for (size_t k = 0; k < row.result.size(); ++k) {
          o += (k == 0 ? "" : ", ") + JsonText(statements[k].label) + ": " +
               std::to_string(row.result[k]);
        }
        o += "}";
      }
      o += "}";
      if (o.size() > (1 << 16)) w.Flush();
    }
    o += "\n]}";
    w.Line();
    return;
  }

  // The order here must match that of cells() below: five fixed columns, then the values, then the
  // results if asked for.
  std::vector<std::string> headers = {"code", "index", "bars", "date", "close"};
  for (const Statement& st : statements) headers.push_back(st.label);
  if (results) {
    for (const Statement& st : statements) headers.push_back(st.label + " result");
  }
  auto cells = [&](const ScreenRow& row) {
    // Index is a true or false word in CSV, but "yes" or blank in the table, where the few that
    // are indexes then stand out.
    std::vector<std::string> c = {
        row.code, format == Format::Csv ? (row.index ? "true" : "false") : (row.index ? "yes" : ""),
        std::to_string(row.bars), row.date, FormatFloat(row.last_bar.close)};
    for (const float v : row.last) c.push_back(Cell(v));
    if (results) {
      for (const int32_t r : row.result) c.push_back(std::to_string(r));
    }
    return c;
  };
  if (format == Format::Csv) {
    auto line = [&](const std::vector<std::string>& c) {
      for (size_t k = 0; k < c.size(); ++k) {
        if (k > 0) o += ',';
        o += CsvText(c[k]);
      }
      w.Line();
    };
    line(headers);
    for (const ScreenRow& row : rows) line(cells(row));
    return;
  }

  // The cells of all rows are kept, because the widths must be known before the first line is
  // printed.
  std::vector<std::vector<std::string>> table;
  for (const ScreenRow& row : rows) table.push_back(cells(row));
  std::vector<size_t> width(headers.size());
  for (size_t k = 0; k < headers.size(); ++k) width[k] = DisplayWidth(headers[k]);
  for (const auto& c : table) {
    // Measured with DisplayWidth, as Pad does, because codes may hold wide characters.
    for (size_t k = 0; k < c.size(); ++k) width[k] = std::max(width[k], DisplayWidth(c[k]));
  }
  auto line = [&](const std::vector<std::string>& c) {
    for (size_t k = 0; k < c.size(); ++k) {
      if (k > 0) o += "  ";
      // Code, index and date (columns 0, 1 and 3) are aligned left; bars, close, values and
      // results are aligned right so that their digits line up.
      Pad(&o, c[k], width[k], k <= 1 || k == 3);
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    w.Line();
  };
  line(headers);
  for (const auto& c : table) line(c);
}

}  // namespace velt::host
