#include "host/script.h"

#include <charconv>
#include <optional>

#include "host/error.h"
#include "host/library.h"
#include "host/text.h"

namespace velt::host {

Arity ArityOf(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant: return {1, 1, Arity::Constant};
    case ParamShape::ConstantAndNumber: return {2, 2, Arity::Constant};
    case ParamShape::SeriesAndNumber: return {2, 2, Arity::Series};
    case ParamShape::SeriesAndTwoNumbers: return {3, 3, Arity::Series};
    case ParamShape::None: break;
  }
  return {1, 4, Arity::Either};  // the entry checks its own parameters
}

const char* ShapeName(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant: return "Constant";
    case ParamShape::ConstantAndNumber: return "ConstantAndNumber";
    case ParamShape::SeriesAndNumber: return "SeriesAndNumber";
    case ParamShape::SeriesAndTwoNumbers: return "SeriesAndTwoNumbers";
    case ParamShape::None: break;
  }
  return "own checks";
}

namespace {

// The comparison is exact, so the caller upper-cases first: "CLOSE" and "C" both give Close,
// "close" gives nothing.
std::optional<BarField> FieldNamed(const std::string& upper) {
  static const struct {
    const char* full;
    const char* brief;
    BarField field;
  } kFields[] = {
      {"OPEN", "O", BarField::Open},     {"HIGH", "H", BarField::High},
      {"LOW", "L", BarField::Low},       {"CLOSE", "C", BarField::Close},
      {"VOLUME", "V", BarField::Volume}, {"AMOUNT", nullptr, BarField::Amount},
  };
  for (const auto& f : kFields) {
    // AMOUNT has no short form, and comparing a std::string with a null pointer is undefined,
    // hence the test before the second comparison.
    if (upper == f.full || (f.brief != nullptr && upper == f.brief)) return f.field;
  }
  return std::nullopt;
}

// End is a newline or ';', Eof the end of the text, which Next returns again however often it is
// asked. The position is that of the token's first character, counted from 1.
struct Token {
  enum Kind { Identifier, Number, Punct, End, Eof } kind;
  std::string text;
  long line, column;
};

class Lexer {
 public:
  Lexer(const std::string& text, const std::string& source) : s_(text), source_(source) {}

  Token Next() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r') {
        Advance();
      } else if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') Advance();
      } else {
        break;
      }
    }
    Token t{Token::Eof, "", line_, column_};
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (c == '\n' || c == ';') {
      t.kind = Token::End;
      t.text = c == ';' ? ";" : "end of line";
      Advance();
      return t;
    }
    if (IsIdentStart(c)) {
      t.kind = Token::Identifier;
      while (pos_ < s_.size() && IsIdentPart(s_[pos_])) t.text += Advance();
      return t;
    }
    if (IsDigit(c) || c == '.' || c == '-' || c == '+') {
      t.kind = Token::Number;
      if (c == '-' || c == '+') t.text += Advance();
      while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '.')) t.text += Advance();
      if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        t.text += Advance();
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) t.text += Advance();
        while (pos_ < s_.size() && IsDigit(s_[pos_])) t.text += Advance();
      }
      // A number runs into letters only by mistake: 5x, 1.2.3.
      while (pos_ < s_.size() && IsIdentPart(s_[pos_])) t.text += Advance();
      return t;
    }
    t.kind = Token::Punct;
    t.text = std::string(1, Advance());
    return t;
  }

  [[noreturn]] void FailAtToken(const Token& t, const std::string& message) const {
    FailAt(source_, t.line, t.column, message);
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool IsIdentPart(char c) { return IsIdentStart(c) || IsDigit(c); }
  char Advance() {
    const char c = s_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  const std::string& s_;
  const std::string& source_;
  size_t pos_ = 0;
  long line_ = 1, column_ = 1;
};

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Token::Eof: return "the end of the script";
    case Token::End: return t.text == ";" ? "';'" : "the end of the line";
    default: return "'" + t.text + "'";
  }
}

// The line on which `upper` is given to a statement, or 0.
long LineDefining(const std::string& text, const std::string& source, const std::string& upper) {
  // A separate lexer reads the script again from its start, so the position of the running parse
  // is not disturbed.
  Lexer lex(text, source);
  Token previous{Token::End, "", 0, 0};
  for (Token t = lex.Next(); t.kind != Token::Eof; t = lex.Next()) {
    if (t.kind == Token::Punct && t.text == "=" && previous.kind == Token::Identifier &&
        Upper(previous.text) == upper) {
      return previous.line;
    }
    previous = t;
  }
  return 0;
}

}  // namespace

std::vector<Statement> ParseScript(const std::string& text, const std::string& source) {
  Lexer lex(text, source);
  std::vector<Statement> statements;
  std::vector<Token> name_tokens;  // where each statement's name was given

  Token t = lex.Next();
  while (t.kind != Token::Eof) {
    if (t.kind == Token::End) {
      t = lex.Next();
      continue;
    }
    if (t.kind != Token::Identifier) lex.FailAtToken(t, "expected a call such as MYMACLOSE(5), found " + Describe(t));

    Statement st;
    Token func = t;
    Token next = lex.Next();
    if (next.kind == Token::Punct && next.text == "=") {
      const std::string upper = Upper(t.text);
      if (FieldNamed(upper)) lex.FailAtToken(t, "'" + t.text + "' is a bar field and cannot name a statement");
      for (size_t k = 0; k < statements.size(); ++k) {
        if (Upper(statements[k].name) == upper) {
          lex.FailAtToken(t, "'" + t.text + "' is already defined on line " +
                                 std::to_string(name_tokens[k].line));
        }
      }
      st.name = t.text;
      func = lex.Next();
      if (func.kind != Token::Identifier) lex.FailAtToken(func, "expected a function name after '=', found " + Describe(func));
      next = lex.Next();
    }
    name_tokens.push_back(t);

    st.entry = FindEntry(func.text);
    if (st.entry == nullptr) {
      lex.FailAtToken(func, "unknown function '" + func.text + "' (velt-host list shows them all)");
    }
    if (!(next.kind == Token::Punct && next.text == "(")) {
      lex.FailAtToken(next, "expected '(' after " + std::string(st.entry->name) + ", found " + Describe(next));
    }
    st.call = std::string(st.entry->name) + "(";

    // The arguments, as tokens first, then checked against the shape.
    std::vector<Token> args;
    Token a = lex.Next();
    if (!(a.kind == Token::Punct && a.text == ")")) {
      while (true) {
        if (a.kind != Token::Identifier && a.kind != Token::Number) {
          lex.FailAtToken(a, "expected an argument (a number, a bar field or an earlier name), found " + Describe(a));
        }
        args.push_back(a);
        const Token sep = lex.Next();
        if (sep.kind == Token::Punct && sep.text == ")") break;
        if (!(sep.kind == Token::Punct && sep.text == ",")) {
          lex.FailAtToken(sep, "expected ',' or ')' in the call of " + std::string(st.entry->name) + ", found " + Describe(sep));
        }
        a = lex.Next();
      }
    }

    const Arity arity = ArityOf(st.entry->shape);
    if (args.size() < arity.least || args.size() > arity.most) {
      const std::string wanted = arity.least == arity.most
                                     ? std::to_string(arity.least)
                                     : std::to_string(arity.least) + " to " + std::to_string(arity.most);
      lex.FailAtToken(func, std::string(st.entry->name) + " takes " + wanted + " argument" +
                                (arity.most == 1 ? "" : "s") + " (" + st.entry->parameters +
                                "), got " + std::to_string(args.size()));
    }

    for (size_t k = 0; k < args.size(); ++k) {
      const Token& at = args[k];
      Argument arg;
      if (at.kind == Token::Number) {
        const char* first = at.text.data();
        const char* last = first + at.text.size();
        if (*first == '+') ++first;
        const auto [p, ec] = std::from_chars(first, last, arg.number);
        if (p != last || ec != std::errc()) lex.FailAtToken(at, "bad number '" + at.text + "'");
        arg.kind = Argument::Number;
      } else {
        const std::string upper = Upper(at.text);
        if (auto f = FieldNamed(upper)) {
          arg.kind = Argument::Field;
          arg.field = *f;
        } else {
          size_t found = statements.size();
          for (size_t j = 0; j < statements.size(); ++j) {
            if (Upper(statements[j].name) == upper) found = j;
          }
          if (found == statements.size()) {
            if (const long later = LineDefining(text, source, upper); later > 0) {
              lex.FailAtToken(at, "'" + at.text + "' is used before it is defined (on line " +
                                      std::to_string(later) + ")");
            }
            lex.FailAtToken(at, "unknown name '" + at.text +
                                    "': an argument is a number, a bar field (OPEN HIGH LOW "
                                    "CLOSE VOLUME AMOUNT, O H L C V) or the name of an earlier "
                                    "statement");
          }
          arg.kind = Argument::Earlier;
          arg.statement = found;
        }
      }
      const bool series = arg.kind != Argument::Number;
      if (k == 0 && arity.first == Arity::Constant && series) {
        lex.FailAtToken(at, std::string(st.entry->name) + " takes a number as its first argument, not a series");
      }
      if (k == 0 && arity.first == Arity::Series && !series) {
        lex.FailAtToken(at, std::string(st.entry->name) +
                                " takes a series as its first argument (a bar field or an earlier name), not a number");
      }
      if (k > 0 && series) {
        lex.FailAtToken(at, "argument " + std::to_string(k + 1) + " of " + st.entry->name + " must be a number");
      }
      st.call += (k == 0 ? "" : ", ") + at.text;
      st.arguments.push_back(arg);
    }
    st.call += ")";
    st.label = st.name.empty() ? st.call : st.name;

    const Token end = lex.Next();
    if (end.kind != Token::End && end.kind != Token::Eof) {
      lex.FailAtToken(end, "expected a new line or ';' after the call, found " + Describe(end));
    }
    statements.push_back(std::move(st));
    t = end.kind == Token::Eof ? end : lex.Next();
  }
  if (statements.empty()) FailAt(source, 1, 1, "the script has no statements");
  return statements;
}

}  // namespace velt::host
