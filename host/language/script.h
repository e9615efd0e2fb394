// The script language: statements `[name =] expression`, one per line or
// separated by ';', '#' starting a comment. An expression is built of
// numbers, bar fields, names of earlier statements, entry calls, the
// operators + - * / < <= > >= == != and or not, and the series operations
// (operations.h). The parser gives each statement its expression tree; every
// entry call is a statement of its own, made just before the statement that
// uses it, so that each call of the library is one record with its result.
//
// A parsed script is a std::vector<Statement> in the order the statements
// run. To walk it: for each statement, `entry` is set for a call (its
// `arguments` say what each parameter gets) and `expression` holds the tree
// of any other statement; every Expr and Argument of kind Earlier points at an earlier statement by
// index. StatementsUsed() and EntriesReached() give the statements a statement names and the
// entries it reaches through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "host/language/operations.h"

namespace velt::host {

enum class BarField { Open, High, Low, Close, Volume, Amount };

// A node of an expression tree.
struct Expr {
  enum Kind {
    Number,     // `number`
    Field,      // `field` of each bar
    Earlier,    // the output of the earlier statement `statement`
    Negate,     // -operands[0]
    Not,        // not operands[0]
    Binary,     // operands[0] `binary` operands[1]
    Operation,  // `operation` (operands...), with `window` where it takes one
    Text,       // --where only: a quoted text, `text`
    RowValue,   // --where only: a value of the screen's row, `row`
  };
  enum BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or
  };

  Kind kind = Number;
  float number = 0.0f;
  BarField field = BarField::Close;
  size_t statement = 0;
  BinaryOp binary = Add;
  SeriesOp operation = SeriesOp::Abs;
  int32_t window = 0;    // n of the operations that take a window or a distance
  std::string text;      // Text; for RowValue the column's name
  int row = 0;           // RowValue: which value of the row (screen.cpp's)
  bool is_text = false;  // RowValue: a text column (code, date)
  std::vector<Expr> operands;
  long line = 0, column = 0;  // where it begins in the script
};

// What a parameter of an entry call gets.
struct Argument {
  enum Kind { Number, Field, Earlier } kind = Number;
  float number = 0.0f;               // Number (an expression of numbers, evaluated)
  BarField field = BarField::Close;  // Field
  size_t statement = 0;              // Earlier: the statement whose output it is
};

struct Statement {
  std::string name;           // empty when unnamed
  std::string call;           // the statement's expression as text: FUNC(arg, ...), C * V
  std::string label;          // the name, or the text when unnamed (HH(1)_2 for a second HH(1))
  std::string source;         // the script: "-e" or its file
  long line = 0, column = 0;  // where the statement begins in it
  const CatalogueEntry* entry = nullptr;  // a call of this entry, or null
  std::vector<Argument> arguments;        // the call's parameters
  Expr expression;                        // when `entry` is null
};

// Parses a script; `source` names it in messages ("-e" or the file). A fault
// is an InputError "source:line:column: statement: what was found, what was
// expected".
std::vector<Statement> ParseScript(const std::string& text, const std::string& source);

// The earlier statements that statement `k` names directly (its arguments
// or the Earlier nodes of its tree), in ascending order, each once.
std::vector<size_t> StatementsUsed(const std::vector<Statement>& statements, size_t k);

// The entries statement `k` calls itself or through the statements it names,
// directly or through theirs, in catalogue order, each once.
std::vector<const CatalogueEntry*> EntriesReached(const std::vector<Statement>& statements,
                                                  size_t k);

// The statements `keep` (indices in ascending order) as a script of their
// own, their references renumbered. A kept statement must name only kept
// ones (an InputError otherwise).
std::vector<Statement> SelectStatements(const std::vector<Statement>& statements,
                                        const std::vector<size_t>& keep);

// How --where names what it compares: `Resolve` turns a name into an
// expression (an Earlier, Number or RowValue node) or returns false.
struct RowNames {
  virtual ~RowNames() = default;
  virtual bool Resolve(const std::string& name, Expr* out) const = 0;
  virtual std::string Hint() const = 0;  // what a name may be, for the message
};

// Parses a condition over one row (--where): the same expressions, with the
// names `names` resolves and quoted texts for the text columns; no entry
// calls and no operation that looks at earlier bars. `source` names it.
Expr ParseCondition(const std::string& text, const std::string& source, const RowNames& names);

// The text of an expression as a label shows it.
std::string ExpressionText(const Expr& e, const std::vector<Statement>& statements);

// How many arguments an entry of this shape takes, and whether its first
// argument is a series.
struct Arity {
  size_t least, most;
  enum First { Constant, Series, Either } first;
};
Arity ArityOf(ParamShape shape);

const char* ShapeName(ParamShape shape);

}  // namespace velt::host
