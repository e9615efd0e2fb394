// The call script: the formula calls the host makes, one statement after the
// other, each `[name =] FUNC(arg, ...)`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exports/catalogue.h"

namespace velt::host {

enum class BarField { Open, High, Low, Close, Volume, Amount };

struct Argument {
  enum Kind { Number, Field, Earlier } kind = Number;
  float number = 0.0f;               // Number
  BarField field = BarField::Close;  // Field
  size_t statement = 0;              // Earlier: index of the statement named
};

struct Statement {
  std::string name;           // empty when unnamed
  std::string call;           // the call as text, FUNC(arg, ...)
  std::string label;          // the name, or the call when unnamed (HH(1)_2 for a second HH(1))
  std::string source;         // the script: "-e" or its file
  long line = 0, column = 0;  // where the statement begins in it
  const CatalogueEntry* entry = nullptr;
  std::vector<Argument> arguments;
};

// Parses a script; `source` names it in messages ("-e" or the file). A call
// given as an argument, MYMVAR(MYMACLOSE(5), 3), becomes an unnamed
// statement of its own just before the one that uses it. A syntax error, an
// unknown function or name, a wrong number or kind of arguments is an
// InputError with line and column.
std::vector<Statement> ParseScript(const std::string& text, const std::string& source);

// How many arguments an entry of this shape takes, and whether its first
// argument is a series.
struct Arity {
  size_t least, most;
  enum First { Constant, Series, Either } first;
};
Arity ArityOf(ParamShape shape);

const char* ShapeName(ParamShape shape);

}  // namespace velt::host
