// The host's script parser over any text: it gives statements that either
// call a catalogue entry with an allowed number of arguments or hold an
// expression tree whose operations have their operands and windows of 1 or
// more, each naming only earlier statements, each under a key of its own
// and a position inside the script; or it refuses the script with one
// clear, positioned message. The same text as a --where condition parses
// or is refused the same way. It never crashes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/language/script.h"
#include "host_message.h"

namespace {

using velt::host::Expr;

[[noreturn]] void Wrong(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "\n*** the parser accepted a script wrongly: %s\nscript: %s\n", what.c_str(),
               text.c_str());
  std::abort();
}

// A tree as the evaluator needs it: operands by kind, windows of 1 or more,
// earlier statements only, no texts or row values in a script.
void CheckTree(const Expr& e, size_t k, bool condition, const std::string& text, int depth) {
  if (depth > 1000) Wrong("a tree deeper than the parser allows", text);
  size_t wanted = 0;
  switch (e.kind) {
    case Expr::Number:
    case Expr::Field:
      break;
    case Expr::Earlier:
      if (!condition && e.statement >= k)
        Wrong("a statement that names itself or a later one", text);
      break;
    case Expr::Text:
    case Expr::RowValue:
      if (!condition) Wrong("a row value in a script", text);
      break;
    case Expr::Negate:
    case Expr::Not:
      wanted = 1;
      break;
    case Expr::Binary:
      wanted = 2;
      break;
    case Expr::Operation: {
      const velt::host::OperationInfo& op = velt::host::InfoOf(e.operation);
      wanted = static_cast<size_t>(op.series);
      if (op.window && e.window < 1) Wrong("a window below 1", text);
      if (condition && op.earlier_bars) Wrong("an operation over earlier bars in --where", text);
      break;
    }
  }
  if (e.operands.size() != wanted) Wrong("an operator with the wrong number of operands", text);
  for (const Expr& o : e.operands) CheckTree(o, k, condition, text, depth + 1);
}

// --where's names: one statement, a column of numbers and one of text.
struct Names : velt::host::RowNames {
  bool Resolve(const std::string& name, Expr* out) const override {
    if (name == "ma") {
      out->kind = Expr::Earlier;
      out->statement = 0;
    } else if (name == "close" || name == "code") {
      out->kind = Expr::RowValue;
      out->is_text = name == "code";
      out->text = name;
    } else {
      return false;
    }
    return true;
  }
  std::string Hint() const override { return "ma, close or code"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = "-e";
  const long lines = velt::fuzz::LineCount(text);
  try {
    const std::vector<velt::host::Statement> script = velt::host::ParseScript(text, source);
    std::set<std::string> labels;
    for (size_t k = 0; k < script.size(); ++k) {
      const velt::host::Statement& st = script[k];
      if (st.entry != nullptr) {
        const velt::host::Arity arity = velt::host::ArityOf(st.entry->shape);
        if (st.arguments.size() < arity.least || st.arguments.size() > arity.most) {
          Wrong(std::string(st.entry->name) + " with " + std::to_string(st.arguments.size()) +
                    " arguments",
                text);
        }
        for (const velt::host::Argument& a : st.arguments) {
          if (a.kind == velt::host::Argument::Earlier && a.statement >= k) {
            Wrong("a statement that names itself or a later one", text);
          }
        }
      } else {
        CheckTree(st.expression, k, false, text, 0);
      }
      for (size_t used : velt::host::StatementsUsed(script, k)) {
        if (used >= k) Wrong("a use of a later statement", text);
      }
      if (st.label.empty()) Wrong("a statement without a label", text);
      if (!labels.insert(st.label).second) Wrong("two statements keyed " + st.label, text);
      if (st.line < 1 || st.line > lines || st.column < 1)
        Wrong("a statement outside the script", text);
    }
  } catch (const velt::host::InputError& e) {
    velt::fuzz::CheckMessage(e.what(), source, lines);
  } catch (const std::exception& e) {
    velt::fuzz::Unclear("an exception of another kind", e.what());
  }
  try {
    const Expr condition = velt::host::ParseCondition(text, "--where", Names());
    CheckTree(condition, 1, true, text, 0);
  } catch (const velt::host::InputError& e) {
    velt::fuzz::CheckMessage(e.what(), "--where", lines);
  } catch (const std::exception& e) {
    velt::fuzz::Unclear("an exception of another kind", e.what());
  }
  return 0;
}
