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
  float number = 0.0f;            // Number
  BarField field = BarField::Close;  // Field
  size_t statement = 0;           // Earlier: index of the statement named
};

struct Statement {
  std::string name;   // empty when unnamed
  std::string call;   // the call as text, FUNC(arg, ...)
  std::string label;  // the name, or the call when unnamed
  const CatalogueEntry* entry = nullptr;
  std::vector<Argument> arguments;
};

// Parses a script; `source` names it in messages ("-e" or the file). A
// syntax error, an unknown function or name, a wrong number or kind of
// arguments is an InputError with line and column.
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
