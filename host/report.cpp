#include "host/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <nlohmann/json.hpp>

#include "host/text.h"

namespace velt::host {

namespace {

using nlohmann::json;

// The string with its quotes and escapes, ready to paste into hand-built JSON. The text must be
// valid UTF-8, since dump() throws on anything else.
std::string JsonText(const std::string& s) { return json(s).dump(); }

// A float as JSON: null when untouched, a string for NaN and the infinities.
void AppendJsonFloat(std::string* out, float v) {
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

// Only untouched elements are blank; a computed NaN still goes through FormatFloat and shows.
std::string Cell(float v) { return IsUntouched(v) ? std::string() : FormatFloat(v); }

// A CSV field, quoted when it holds a comma or a quote.
std::string CsvText(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Width counts bytes, not displayed characters. With width 5 the cell "ab" gets 3 spaces, before
// it or, when `left`, after it.
void Pad(std::string* out, const std::string& cell, size_t width, bool left) {
  // A cell wider than the column is written whole; without the test the unsigned subtraction would
  // wrap to a huge gap.
  const size_t gap = width > cell.size() ? width - cell.size() : 0;
  if (!left) out->append(gap, ' ');
  *out += cell;
  if (left) out->append(gap, ' ');
}

// Same order as the array in PriceOf, as one index k serves both. Amount stands last so that the
// readable table can drop it by stopping at 5.
const char* const kPriceNames[] = {"open", "high", "low", "close", "volume", "amount"};

// k must be 0 to 5; it is not checked.
float PriceOf(const Bar& b, int k) {
  const float v[] = {b.open, b.high, b.low, b.close, b.volume, b.amount};
  return v[k];
}

}  // namespace

void PrintRun(const Security& security, const std::vector<Statement>& statements,
              const std::vector<Output>& outputs, Format format) {
  Writer w(stdout);
  std::string& o = w.text();
  const size_t n = security.bars.size();
  auto date = [&](size_t i) { return FormatDate(security.bars[i].time, security.clockTimes); };

  if (format == Format::Json) {
    json head = {{"file", security.file},
                 {"code", security.code},
                 {"index", security.index},
                 {"bars", n}};
    json list = json::array();
    for (size_t k = 0; k < statements.size(); ++k) {
      list.push_back({{"name", statements[k].label},
                      {"call", statements[k].call},
                      {"result", outputs[k].result},
                      {"lookback", outputs[k].lookback}});
    }
    o += "{\"security\": " + head.dump() + ",\n\"statements\": " + list.dump() + ",\n\"rows\": [";
    std::vector<std::string> keys;
    for (const Statement& st : statements) keys.push_back(JsonText(st.label));
    for (size_t i = 0; i < n; ++i) {
      const Bar& b = security.bars[i];
      o += i == 0 ? "\n{" : ",\n{";
      o += "\"date\": " + JsonText(date(i)) + ", \"time\": " + std::to_string(b.time);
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
      if (o.size() > (1 << 16)) w.Flush();
    }
    o += "\n]}";
    w.Line();
    return;
  }

  if (format == Format::Csv) {
    for (size_t k = 0; k < statements.size(); ++k) {
      o += "# " + statements[k].label;
      if (!statements[k].name.empty()) o += " = " + statements[k].call;
      o += ": result " + std::to_string(outputs[k].result) + ", look-back " +
           std::to_string(outputs[k].lookback);
      w.Line();
    }
    o += "date,open,high,low,close,volume,amount";
    for (const Statement& st : statements) {
      o += ',';
      o += CsvText(st.label);
    }
    w.Line();
    for (size_t i = 0; i < n; ++i) {
      const Bar& b = security.bars[i];
      o += date(i);
      for (int k = 0; k < 6; ++k) {
        o += ',';
        AppendFloat(&o, PriceOf(b, k));
      }
      for (const Output& out : outputs) {
        o += ',';
        if (!IsUntouched(out.values[i])) AppendFloat(&o, out.values[i]);
      }
      w.Line();
    }
    return;
  }

  // The readable table: the statements, then the bars with a column each.
  o += "security " + security.code + (security.index ? " (index)" : "") + ", " +
       std::to_string(n) + " bars, from " + security.file;
  w.Line();
  size_t call_width = 9, result_width = 6, lookback_width = 9;
  for (size_t k = 0; k < statements.size(); ++k) {
    const Statement& st = statements[k];
    call_width = std::max(call_width, st.label.size() + (st.name.empty() ? 0 : 3 + st.call.size()));
    result_width = std::max(result_width, std::to_string(outputs[k].result).size());
    lookback_width = std::max(lookback_width, std::to_string(outputs[k].lookback).size());
  }
  Pad(&o, "statement", call_width, true);
  o += "  ";
  Pad(&o, "result", result_width, false);
  o += "  ";
  Pad(&o, "look-back", lookback_width, false);
  w.Line();
  for (size_t k = 0; k < statements.size(); ++k) {
    std::string text = statements[k].label;
    if (!statements[k].name.empty()) text += " = " + statements[k].call;
    Pad(&o, text, call_width, true);
    o += "  ";
    Pad(&o, std::to_string(outputs[k].result), result_width, false);
    o += "  ";
    Pad(&o, std::to_string(outputs[k].lookback), lookback_width, false);
    w.Line();
  }
  w.Line();

  // Column widths from the widest cell of each column; amount only when the
  // file has it.
  const int prices = security.hasAmount ? 6 : 5;
  const size_t out0 = static_cast<size_t>(prices);  // the first output's column
  const size_t columns = out0 + statements.size();
  std::vector<size_t> width(columns);
  const size_t date_width = n > 0 ? date(0).size() : 4;
  for (int k = 0; k < prices; ++k) width[static_cast<size_t>(k)] = std::string(kPriceNames[k]).size();
  for (size_t k = 0; k < statements.size(); ++k) width[out0 + k] = statements[k].label.size();
  std::string cell;
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < prices; ++k) {
      cell.clear();
      AppendFloat(&cell, PriceOf(security.bars[i], k));
      width[static_cast<size_t>(k)] = std::max(width[static_cast<size_t>(k)], cell.size());
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
      const float v = outputs[k].values[i];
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
  for (size_t i = 0; i < n; ++i) {
    Pad(&o, date(i), date_width, true);
    for (int k = 0; k < prices; ++k) {
      o += "  ";
      cell.clear();
      AppendFloat(&cell, PriceOf(security.bars[i], k));
      Pad(&o, cell, width[static_cast<size_t>(k)], false);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
      o += "  ";
      Pad(&o, Cell(outputs[k].values[i]), width[out0 + k], false);
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    w.Line();
  }
}

ScreenRow ScreenRowOf(const Security& security, const std::vector<Output>& outputs) {
  ScreenRow row;
  row.code = security.code;
  row.file = security.file;
  row.index = security.index;
  row.bars = security.bars.size();
  const Bar& last = security.bars.back();
  row.date = FormatDate(last.time, security.clockTimes);
  row.close = last.close;
  for (const Output& out : outputs) {
    row.last.push_back(out.values.back());
    row.result.push_back(out.result);
  }
  return row;
}

ScreenPrinter::ScreenPrinter(const std::vector<Statement>& statements, Format format)
    : statements_(statements), format_(format) {
  Writer w(stdout);
  std::string& o = w.text();
  if (format_ == Format::Csv) {
    o += "code,bars,date,close";
    for (const Statement& st : statements_) {
      o += ',';
      o += CsvText(st.label);
      o += ',';
      o += CsvText(st.label + " result");
    }
    w.Line();
  } else if (format_ == Format::Json) {
    json list = json::array();
    for (const Statement& st : statements_) list.push_back({{"name", st.label}, {"call", st.call}});
    o += "{\"statements\": " + list.dump() + ",\n\"securities\": [";
  }
}

void ScreenPrinter::Add(ScreenRow row) {
  if (format_ == Format::Table) {
    rows_.push_back(std::move(row));
    return;
  }
  Writer w(stdout);
  std::string& o = w.text();
  if (format_ == Format::Csv) {
    o += CsvText(row.code) + "," + std::to_string(row.bars) + "," + row.date + ",";
    AppendFloat(&o, row.close);
    for (size_t k = 0; k < row.last.size(); ++k) {
      o += ',';
      o += Cell(row.last[k]);
      o += ',';
      o += std::to_string(row.result[k]);
    }
    w.Line();
  } else {
    o += printed_ == 0 ? "\n{" : ",\n{";
    o += "\"code\": " + JsonText(row.code) + ", \"file\": " + JsonText(row.file) +
         ", \"index\": " + (row.index ? "true" : "false") + ", \"bars\": " +
         std::to_string(row.bars) + ", \"date\": " + JsonText(row.date) + ", \"close\": ";
    AppendJsonFloat(&o, row.close);
    o += ", \"values\": {";
    for (size_t k = 0; k < row.last.size(); ++k) {
      o += (k == 0 ? "" : ", ") + JsonText(statements_[k].label) + ": {\"value\": ";
      AppendJsonFloat(&o, row.last[k]);
      o += ", \"result\": " + std::to_string(row.result[k]) + "}";
    }
    o += "}}";
  }
  ++printed_;
}

void ScreenPrinter::Finish() {
  Writer w(stdout);
  std::string& o = w.text();
  if (format_ == Format::Json) {
    o += "\n]}";
    w.Line();
    return;
  }
  if (format_ == Format::Csv) return;

  std::vector<std::string> headers = {"code", "bars", "date", "close"};
  for (const Statement& st : statements_) {
    headers.push_back(st.label);
    headers.push_back(st.label + " result");
  }
  std::vector<std::vector<std::string>> cells;
  for (const ScreenRow& row : rows_) {
    std::vector<std::string> c = {row.code, std::to_string(row.bars), row.date, FormatFloat(row.close)};
    for (size_t k = 0; k < row.last.size(); ++k) {
      c.push_back(Cell(row.last[k]));
      c.push_back(std::to_string(row.result[k]));
    }
    cells.push_back(std::move(c));
  }
  std::vector<size_t> width(headers.size());
  for (size_t k = 0; k < headers.size(); ++k) width[k] = headers[k].size();
  for (const auto& c : cells) {
    for (size_t k = 0; k < c.size(); ++k) width[k] = std::max(width[k], c[k].size());
  }
  auto line = [&](const std::vector<std::string>& c) {
    for (size_t k = 0; k < c.size(); ++k) {
      if (k > 0) o += "  ";
      Pad(&o, c[k], width[k], k == 0 || k == 2);
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    w.Line();
  };
  line(headers);
  for (const auto& c : cells) line(c);
}

void PrintList(Format format) {
  Writer w(stdout);
  std::string& o = w.text();
  if (format == Format::Json) {
    json list = json::array();
    for (const CatalogueEntry& e : kCatalogue) {
      list.push_back({{"name", e.name},
                      {"shape", ShapeName(e.shape)},
                      {"parameters", e.parameters},
                      {"companion", std::string(e.name) + "_CALC_PREV"},
                      {"lookback_from", e.companion == Companion::Param1 ? "param1" : "param2"},
                      {"gives", e.gives}});
    }
    o += list.dump(2);
    w.Line();
    return;
  }
  if (format == Format::Csv) {
    o += "name,shape,parameters,companion,lookback_from,gives";
    w.Line();
    for (const CatalogueEntry& e : kCatalogue) {
      o += CsvText(e.name) + "," + ShapeName(e.shape) + "," + CsvText(e.parameters) + "," +
           e.name + "_CALC_PREV," + (e.companion == Companion::Param1 ? "param1" : "param2") +
           "," + CsvText(e.gives);
      w.Line();
    }
    return;
  }
  const std::vector<std::string> headers = {"name", "shape", "parameters", "look-back", "gives"};
  std::vector<std::vector<std::string>> rows;
  for (const CatalogueEntry& e : kCatalogue) {
    rows.push_back({e.name, ShapeName(e.shape), e.parameters,
                    e.companion == Companion::Param1 ? "param1" : "param2", e.gives});
  }
  std::vector<size_t> width(headers.size());
  for (size_t k = 0; k < headers.size(); ++k) width[k] = headers[k].size();
  for (const auto& row : rows) {
    for (size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
  }
  auto line = [&](const std::vector<std::string>& row) {
    for (size_t k = 0; k < row.size(); ++k) {
      if (k > 0) o += "  ";
      Pad(&o, row[k], k + 1 < row.size() ? width[k] : 0, true);
    }
    w.Line();
  };
  line(headers);
  for (const auto& row : rows) line(row);
}

void PrintDescription(const CatalogueEntry& e, Format format) {
  Writer w(stdout);
  std::string& o = w.text();
  const Arity arity = ArityOf(e.shape);
  const std::string companion = std::string(e.name) + "_CALC_PREV";
  const std::string lookback = e.companion == Companion::Param1
                                   ? "param1 - 1 when param1 is a constant, else 0"
                                   : "param2 - 1 (0 without param2)";
  // The functions that reach files on drive c:.
  const bool drive = std::string_view(e.gives).find("c:\\") != std::string_view::npos;
  const char* const drive_note =
      "in velt.dll the machine's c:; natively (libvelt.so) the folder named by the environment "
      "variable VELT_DRIVE_C, and with it unset or empty nothing is written or started";
  if (format == Format::Json) {
    json d = {{"name", e.name},
              {"shape", ShapeName(e.shape)},
              {"parameters", e.parameters},
              {"arguments_least", arity.least},
              {"arguments_most", arity.most},
              {"companion", companion},
              {"lookback", lookback},
              {"gives", e.gives}};
    if (drive) d["drive_c"] = drive_note;
    o += d.dump(2);
    w.Line();
    return;
  }
  const char* first = arity.first == Arity::Constant ? "a number"
                      : arity.first == Arity::Series ? "a series (a bar field or an earlier name)"
                                                     : "a number or a series";
  o += std::string(e.name) + ": " + e.gives;
  w.Line();
  o += std::string("  parameters: ") + e.parameters;
  w.Line();
  o += std::string("  shape:      ") + ShapeName(e.shape) + "; " +
       (arity.least == arity.most ? std::to_string(arity.least)
                                  : std::to_string(arity.least) + " to " + std::to_string(arity.most)) +
       " argument" + (arity.most == 1 ? "" : "s") + ", the first " + first +
       (arity.most > 1 ? ", the others numbers" : "");
  w.Line();
  o += "  look-back:  " + companion + " gives " + lookback;
  w.Line();
  if (drive) {
    o += std::string("  drive c:    ") + drive_note;
    w.Line();
  }
}

}  // namespace velt::host
