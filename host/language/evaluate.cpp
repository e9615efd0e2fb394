#include "host/language/evaluate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "frame/integer.h"

#include "host/core/text.h"

namespace velt::host {

namespace {

float FieldOf(const Bar& b, BarField f) {
  switch (f) {
    case BarField::Open:
      return b.open;
    case BarField::High:
      return b.high;
    case BarField::Low:
      return b.low;
    case BarField::Close:
      return b.close;
    case BarField::Volume:
      return b.volume;
    case BarField::Amount:
      return b.amount;
  }
  return 0.0f;
}

const Function& FunctionOf(const Library& library, const CatalogueEntry* entry) {
  for (const Function& f : library.functions) {
    if (f.entry == entry) return f;
  }
  return library.functions.front();  // not reached: the library resolved every entry
}

}  // namespace

std::vector<Output> Evaluate(const Library& library, const std::vector<Statement>& statements,
                             const Security& security) {
  const auto count = static_cast<int32_t>(security.bars.size());
  std::array<std::vector<float>, 6> columns;  // bar fields, made when first used
  std::vector<Output> outputs;
  outputs.reserve(statements.size());

  for (const Statement& st : statements) {
    Output out;
    out.values.assign(static_cast<size_t>(count), UntouchedMarker());

    CalcRecord r{};
    r.codeText = security.code.c_str();
    r.indexFlag = security.index ? 1 : 0;
    r.barCount = count;
    r.bars = security.bars.data();
    r.extBars = security.ext.data();
    r.result = out.values.data();
    r.seriesType = security.seriesType;

    // A constant first argument is passed as a whole array of its value, so
    // that a function reading the series' last element finds it too.
    std::vector<float> constant;
    std::array<float, 4> numbers{};
    const float* params[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t k = 0; k < st.arguments.size(); ++k) {
      const Argument& a = st.arguments[k];
      numbers[k] = a.number;
      if (a.kind == Argument::Number) {
        if (k == 0) {
          constant.assign(static_cast<size_t>(std::max(count, 1)), a.number);
          params[0] = constant.data();
          r.param1Start = -1;
        } else {
          params[k] = &numbers[k];
        }
      } else if (a.kind == Argument::Field) {
        auto& column = columns[static_cast<size_t>(a.field)];
        if (column.empty() && count > 0) {
          column.reserve(static_cast<size_t>(count));
          for (const Bar& b : security.bars) column.push_back(FieldOf(b, a.field));
        }
        params[0] = column.data();
        r.param1Start = 0;
      } else {
        const Output& earlier = outputs[a.statement];
        params[0] = earlier.values.data();
        r.param1Start = std::clamp(earlier.result, 0, count);
      }
    }
    r.param1 = params[0];
    r.param2 = params[1];
    r.param3 = params[2];
    r.param4 = params[3];

    const Function& f = FunctionOf(library, st.entry);
    out.result = f.call(&r);
    out.lookback = f.lookback(&r);
    outputs.push_back(std::move(out));
  }
  return outputs;
}

namespace {

// What a refused call's numbers became under the record's integer rule,
// where the catalogue's condition names one of them with a bound ("N below
// 1", "P of 100 or more", "code outside 1-4"): "N = 1e+20 is taken as 0:
// N must be 1 or more"; "" where no such bound explains the refusal.
std::string WhatTheCallSaw(const Statement& st) {
  const std::string refused = Lower(st.entry->refused);
  std::string_view names = st.entry->arguments;
  for (size_t k = 0; k < st.arguments.size() && !names.empty(); ++k) {
    const size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    name = name.substr(0, name.find('='));
    if (st.arguments[k].kind != Argument::Number || name == "series") continue;
    const float number = st.arguments[k].number;
    const int64_t value = IntegerValue(number);
    // An integral number as its exact integer (2147483647 is the float
    // 2147483648), others as their shortest text.
    const std::string shown = std::trunc(number) == number && std::fabs(number) < 1e18f
                                  ? std::to_string(static_cast<int64_t>(number))
                                  : FormatFloat(number);
    const std::string label =
        refused.find(Lower(name) + " ") == 0 ||
                refused.find(", " + Lower(name) + " ") != std::string::npos
            ? std::string(st.entry->refused).substr(refused.find(Lower(name)), name.size())
            : std::string(name);
    const std::string seen =
        label + " = " + shown +
        (shown == std::to_string(value) ? "" : " is taken as " + std::to_string(value));
    auto bound_after = [&](const std::string& words, long long* bound) {
      const size_t at = refused.find(Lower(name) + words);
      if (at == std::string::npos || (at > 0 && refused[at - 1] != ' ')) return false;
      const char* from = refused.c_str() + at + name.size() + words.size();
      char* end = nullptr;
      *bound = std::strtoll(from, &end, 10);
      return end != from;
    };
    long long low = 0, high = 0;
    if (bound_after(" below ", &low) && value < low) {
      return seen + ": " + label + " must be " + std::to_string(low) + " or more";
    }
    if (bound_after(" of ", &high) &&
        refused.find(" or more", refused.find(Lower(name) + " of ")) != std::string::npos &&
        value >= high) {
      return seen + ": " + label + " must be below " + std::to_string(high);
    }
    if (bound_after(" outside ", &low)) {
      const size_t dash = refused.find('-', refused.find(Lower(name) + " outside "));
      if (dash != std::string::npos) {
        high = std::strtoll(refused.c_str() + dash + 1, nullptr, 10);
        if (value < low || value > high) {
          return seen + ": " + label + " must be " + std::to_string(low) + " to " +
                 std::to_string(high);
        }
      }
    }
  }
  return "";
}

}  // namespace

std::string RefusalNote(const Statement& st, const std::string& how_often) {
  const std::string name = st.entry->name;
  std::string note = st.source + ":" + std::to_string(st.line) + ":" + std::to_string(st.column) +
                     ": note: " + (st.name.empty() ? st.label : st.name + " = " + st.call) +
                     " returned -1" + how_often;
  const std::string saw = WhatTheCallSaw(st);
  if (!saw.empty()) {
    note += ": " + saw;
  } else if (*st.entry->refused != '\0') {
    note += ": " + name + " refuses a call when " + st.entry->refused;
  } else {
    note += ": the call was refused";
  }
  return note + " (velt-host describe " + name + " tells what it takes)";
}

}  // namespace velt::host
