/*
 * Evaluates a script's statements in order over one security and words the note for a call that
 * was refused. Evaluate computes a statement without a catalogue entry itself, through
 * EvaluateExpression, and sends any other to the library in a CalcRecord. Each finished Output
 * joins a list that later statements read, through ScriptLeaves or directly, so an operand must
 * refer to an earlier statement. EvaluateExpression recurses through SeriesOf, and one Workspace
 * lends its buffers to the whole run. RefusalNote works from the statement and the catalogue's
 * text alone, without calling the function again.
 */
#include "host/language/evaluate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "frame/integer.h"

#include "host/core/text.h"
#include "host/language/operations.h"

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

// Matches by address, not by name, so the statement's entry must point into the same table the
// library was resolved from.
const Function& FunctionOf(const Library& library, const CatalogueEntry* entry) {
  for (const Function& f : library.functions) {
    if (f.entry == entry) return f;
  }
  return library.functions.front();  // not reached: the library resolved every entry
}

// The bar fields (made when first used) and the outputs so far.
class ScriptLeaves : public Leaves {
 public:
  // Keeps references only: both objects must outlive it, and outputs added later become visible
  // through it.
  ScriptLeaves(const Security& security, const std::vector<Output>& outputs)
      : security_(security), outputs_(outputs) {}

  const float* Field(BarField field) const override {
    auto& column = columns_[static_cast<size_t>(field)];
    // A column is filled once and not changed again, so pointers already handed out stay valid.
    // The enum value is the index, which ties the array's size to the six bar fields.
    if (column.empty() && !security_.bars.empty()) {
      column.reserve(security_.bars.size());
      for (const Bar& b : security_.bars) column.push_back(FieldOf(b, field));
    }
    return column.data();
  }
  const float* Earlier(size_t statement) const override {
    return outputs_[statement].values.data();
  }
  // A script run has no table rows, so a row value reads as untouched and its text as empty.
  float Row(int) const override { return UntouchedMarker(); }
  std::string RowText(int) const override { return ""; }

 private:
  const Security& security_;
  const std::vector<Output>& outputs_;
  mutable std::array<std::vector<float>, 6> columns_;
};

// A series for an operand, taken from the workspace's free ones and given
// back when done.
class Scratch {
 public:
  // With no free series it starts empty and grows on use; the destructor then gives the allocation
  // to the workspace for the next taker.
  explicit Scratch(Workspace* room) : room_(room) {
    if (!room_->series.empty()) {
      v_ = std::move(room_->series.back());
      room_->series.pop_back();
    }
  }
  ~Scratch() { room_->series.push_back(std::move(v_)); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<float>* get() { return &v_; }

 private:
  Workspace* room_;
  std::vector<float> v_;
};

// A series an operand gives: the leaf's own values where it is one,
// otherwise computed into `scratch`.
const float* SeriesOf(const Expr& e, const Leaves& leaves, size_t count,
                      std::vector<float>* scratch, Workspace* room) {
  switch (e.kind) {
    case Expr::Field:
      // This pointer leads straight into the leaf's storage, so callers may read the series but
      // must not write to it.
      return leaves.Field(e.field);
    case Expr::Earlier:
      return leaves.Earlier(e.statement);
    default:
      scratch->resize(count);
      EvaluateExpression(e, leaves, count, scratch->data(), room);
      return scratch->data();
  }
}

std::string TextOf(const Expr& e, const Leaves& leaves) {
  return e.kind == Expr::Text ? e.text : leaves.RowText(e.row);
}

bool IsText(const Expr& e) {
  return e.kind == Expr::Text || (e.kind == Expr::RowValue && e.is_text);
}

}  // namespace

// `out` must have room for `count` floats. A null `room` is allowed and costs a workspace for this
// call alone; passing one on lets nested operands reuse buffers.
void EvaluateExpression(const Expr& e, const Leaves& leaves, size_t count, float* out,
                        Workspace* room) {
  if (count == 0) return;
  // Declared before the scratches on purpose: locals are destroyed in reverse order, and each
  // Scratch pushes its series back into the workspace as it goes.
  Workspace own;
  if (room == nullptr) room = &own;
  // Held until this call returns, so a nested evaluation sharing the workspace gets other series
  // and cannot overwrite these operands.
  Scratch scratch_a(room), scratch_b(room), scratch_c(room);
  std::vector<float>& a = *scratch_a.get();
  std::vector<float>& b = *scratch_b.get();
  std::vector<float>& c = *scratch_c.get();
  switch (e.kind) {
    case Expr::Number:
      std::fill(out, out + count, e.number);
      return;
    case Expr::Field:
    case Expr::Earlier: {
      const float* x = SeriesOf(e, leaves, count, &a, room);
      std::copy(x, x + count, out);
      return;
    }
    case Expr::RowValue:
      std::fill(out, out + count, leaves.Row(e.row));
      return;
    case Expr::Text:
      std::fill(out, out + count, UntouchedMarker());  // a text stands only in a comparison
      return;
    case Expr::Negate:
      NegateKernel(SeriesOf(e.operands[0], leaves, count, &a, room), out, count);
      return;
    case Expr::Not:
      NotKernel(SeriesOf(e.operands[0], leaves, count, &a, room), out, count);
      return;
    case Expr::Binary: {
      const Expr& l = e.operands[0];
      const Expr& r = e.operands[1];
      // One text side makes the whole comparison textual. Strings compare byte by byte, not as
      // numbers, so "10" < "9" holds, and the single answer is repeated for every bar.
      if (IsText(l) || IsText(r)) {
        const std::string x = TextOf(l, leaves), y = TextOf(r, leaves);
        bool holds = false;
        switch (e.binary) {
          case Expr::Less:
            holds = x < y;
            break;
          case Expr::LessEqual:
            holds = x <= y;
            break;
          case Expr::Greater:
            holds = x > y;
            break;
          case Expr::GreaterEqual:
            holds = x >= y;
            break;
          case Expr::Equal:
            holds = x == y;
            break;
          case Expr::NotEqual:
            holds = x != y;
            break;
          // An operator that is no comparison leaves `holds` false, so the series is all 0.
          default:
            break;
        }
        std::fill(out, out + count, holds ? 1.0f : 0.0f);
        return;
      }
      const float* x = SeriesOf(l, leaves, count, &a, room);
      const float* y = SeriesOf(r, leaves, count, &b, room);
      // Relies on the order of the enum: arithmetic up to Divide, then comparisons up to NotEqual,
      // then logic. The subtraction turns Add or Less into 0, so Arith and Compare must list their
      // operators in the same order as Expr.
      if (e.binary <= Expr::Divide) {
        ArithKernel(static_cast<Arith>(e.binary - Expr::Add), x, y, out, count);
      } else if (e.binary <= Expr::NotEqual) {
        CompareKernel(static_cast<Compare>(e.binary - Expr::Less), x, y, out, count);
      } else {
        LogicKernel(e.binary == Expr::And, x, y, out, count);
      }
      return;
    }
    case Expr::Operation: {
      std::vector<float>* scratch[3] = {&a, &b, &c};
      const float* in[3] = {nullptr, nullptr, nullptr};
      // Up to three operand series are alive at once, hence a scratch for each; operands that are
      // not there stay null for the kernel.
      for (size_t k = 0; k < e.operands.size() && k < 3; ++k) {
        in[k] = SeriesOf(e.operands[k], leaves, count, scratch[k], room);
      }
      OperationKernel(e.operation, in, e.window, out, count, room);
      return;
    }
  }
}

std::vector<Output> Evaluate(const Library& library, const std::vector<Statement>& statements,
                             const Security& security) {
  const auto count = static_cast<int32_t>(security.bars.size());
  std::vector<Output> outputs;
  // There is one output per statement, so the vector does not reallocate while pointers into
  // earlier results are in use.
  outputs.reserve(statements.size());
  ScriptLeaves leaves(security, outputs);
  Workspace room;

  for (const Statement& st : statements) {
    Output out;
    // Filled with the marker beforehand, so bars that the function or expression does not write
    // can be told apart from computed ones.
    out.values.assign(static_cast<size_t>(count), UntouchedMarker());

    // No catalogue entry means a plain expression, which needs no library call.
    if (st.entry == nullptr) {
      EvaluateExpression(st.expression, leaves, out.values.size(), out.values.data(), &room);
      int32_t first = 0;
      while (first < count && IsUntouched(out.values[static_cast<size_t>(first)])) ++first;
      // The number of leading untouched bars serves as both results: four of them give 4, and a
      // series with no value at all gives `count`. A later call that takes this series starts from
      // that bar.
      out.result = out.lookback = first;
      outputs.push_back(std::move(out));
      continue;
    }

    // Zeroed first, then filled with borrowed pointers; the security, `out`, `constant` and
    // `numbers` all have to live until both calls below are done.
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
          // Has at least one element even without bars, so the pointer always leads to a real
          // value.
          constant.assign(static_cast<size_t>(std::max(count, 1)), a.number);
          params[0] = constant.data();
          // -1 marks a constant; a series carries its first valid bar instead, which is 0 or more.
          r.param1Start = -1;
        } else {
          // Later numbers go in as a pointer to a single float, which is why `numbers` is declared
          // outside the loop.
          params[k] = &numbers[k];
        }
      } else if (a.kind == Argument::Field) {
        params[0] = leaves.Field(a.field);
        r.param1Start = 0;
      } else {
        const Output& earlier = outputs[a.statement];
        params[0] = earlier.values.data();
        // The earlier return value tells where its series begins. Clamping turns a refusal's -1
        // into 0, which would otherwise read as the mark of a constant, and limits a larger value
        // to the bar count.
        r.param1Start = std::clamp(earlier.result, 0, count);
      }
    }
    r.param1 = params[0];
    r.param2 = params[1];
    r.param3 = params[2];
    r.param4 = params[3];

    const Function& f = FunctionOf(library, st.entry);
    out.result = f.call(&r);
    // The companion gets the same record, after the main call has used it.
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
  // Matching is done in lower case; lowering keeps every length, so an offset found here also fits
  // the original text.
  const std::string refused = Lower(st.entry->refused);
  // The argument names are a comma-separated list, read in step with the statement's arguments.
  // Blanks in front and anything from "=" on are cut off.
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
    // Takes the spelling of the refusal text where the name opens a condition, at the start or
    // after a comma; otherwise the one from the argument list.
    const std::string label =
        refused.find(Lower(name) + " ") == 0 ||
                refused.find(", " + Lower(name) + " ") != std::string::npos
            ? std::string(st.entry->refused).substr(refused.find(Lower(name)), name.size())
            : std::string(name);
    // The conversion is mentioned only if it changed something: 5 taken as 5 reads "N = 5", while
    // 1e+20 reads "N = 1e+20 is taken as 0".
    const std::string seen =
        label + " = " + shown +
        (shown == std::to_string(value) ? "" : " is taken as " + std::to_string(value));
    // Reads the number that follows the name and the given words. The name must stand at the start
    // or after a space, so a short one does not match the end of a longer one; without digits
    // there is no bound.
    auto bound_after = [&](const std::string& words, long long* bound) {
      const size_t at = refused.find(Lower(name) + words);
      if (at == std::string::npos || (at > 0 && refused[at - 1] != ' ')) return false;
      const char* from = refused.c_str() + at + name.size() + words.size();
      char* end = nullptr;
      *bound = std::strtoll(from, &end, 10);
      return end != from;
    };
    long long low = 0, high = 0;
    // With "N below 1" and a value of 0, the bound is 1 and the note says N must be 1 or more.
    if (bound_after(" below ", &low) && value < low) {
      return seen + ": " + label + " must be " + std::to_string(low) + " or more";
    }
    // "P of 100 or more" refuses 100 itself, so the note asks for a value below 100.
    if (bound_after(" of ", &high) &&
        refused.find(" or more", refused.find(Lower(name) + " of ")) != std::string::npos &&
        value >= high) {
      return seen + ": " + label + " must be below " + std::to_string(high);
    }
    if (bound_after(" outside ", &low)) {
      // In "code outside 1-4" strtoll stops at the dash after 1, and the upper bound 4 is read
      // behind it. The search starts at this name, so a dash in an earlier condition is not picked
      // up.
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

// Only for statements that call the library, as st.entry is used unchecked. A statement without a
// name is shown by its label.
std::string RefusalNote(const Statement& st, const std::string& how_often) {
  const std::string name = st.entry->name;
  std::string note = st.source + ":" + std::to_string(st.line) + ":" + std::to_string(st.column) +
                     ": note: " + (st.name.empty() ? st.label : st.name + " = " + st.call) +
                     " returned -1" + how_often;
  const std::string saw = WhatTheCallSaw(st);
  // The most specific reason wins: the number that broke a bound, then the catalogue's whole
  // condition, then the bare fact of the refusal.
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
