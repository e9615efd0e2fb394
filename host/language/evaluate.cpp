#include "host/language/evaluate.h"

#include <algorithm>
#include <array>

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

std::string RefusalNote(const Statement& st, const std::string& how_often) {
  const std::string name = st.entry->name;
  std::string note = st.source + ":" + std::to_string(st.line) + ":" + std::to_string(st.column) +
                     ": note: " + (st.name.empty() ? st.label : st.name + " = " + st.call) +
                     " returned -1" + how_often;
  if (*st.entry->refused != '\0') {
    note += ": " + name + " refuses a call when " + st.entry->refused;
  } else {
    note += ": the call was refused";
  }
  return note + " (velt-host describe " + name + " tells what it takes)";
}

}  // namespace velt::host
