#include "host/language/script.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "host/core/error.h"
#include "host/core/library.h"
#include "host/core/text.h"

namespace velt::host {

Arity ArityOf(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant:
      return {1, 1, Arity::Constant};
    case ParamShape::ConstantAndNumber:
      return {2, 2, Arity::Constant};
    case ParamShape::SeriesAndNumber:
      return {2, 2, Arity::Series};
    case ParamShape::SeriesAndTwoNumbers:
      return {3, 3, Arity::Series};
    case ParamShape::None:
      break;
  }
  // The one entry that checks its own parameters takes what it reads: a
  // series or a constant, then two numbers.
  return {3, 3, Arity::Either};
}

const char* ShapeName(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant:
      return "Constant";
    case ParamShape::ConstantAndNumber:
      return "ConstantAndNumber";
    case ParamShape::SeriesAndNumber:
      return "SeriesAndNumber";
    case ParamShape::SeriesAndTwoNumbers:
      return "SeriesAndTwoNumbers";
    case ParamShape::None:
      break;
  }
  return "own checks";
}

namespace {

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
    if (upper == f.full || (f.brief != nullptr && upper == f.brief)) return f.field;
  }
  return std::nullopt;
}

// The columns of a bar file, which the outputs sit beside in every format.
bool IsBarColumn(const std::string& name) {
  static const char* const kColumns[] = {"date", "time",  "open",   "high",
                                         "low",  "close", "volume", "amount"};
  const std::string lower = Lower(name);
  for (const char* c : kColumns) {
    if (lower == c) return true;
  }
  if (lower.size() < 4 || lower.size() > 5 || lower.compare(0, 3, "ext") != 0) return false;
  const std::string digits = lower.substr(3);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (digits.size() == 2 && digits[0] == '0') return false;
  return std::stoi(digits) < 12;
}

// The power of ten of a number's first significant digit: 2 for "123.4",
// -3 for "0.00125", -48 for "1e-48". The number is [-]digits[.digits][e[-]digits]
// with a digit that is not 0.
long DecimalOrder(const char* p, const char* end) {
  if (p < end && (*p == '-' || *p == '+')) ++p;
  long order = 0;
  bool significant = false, point = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (significant) {
      order += point ? 0 : 1;
    } else if (*p != '0') {
      significant = true;
      order = point ? order - 1 : 0;
    } else if (point) {
      --order;
    }
  }
  long exponent = 0;
  if (p < end) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000L);
    if (negative) exponent = -exponent;
  }
  return order + exponent;
}

struct Token {
  enum Kind { Identifier, Number, Punct, End, Eof } kind;
  std::string text;
  long line, column;
};

class Lexer {
 public:
  Lexer(const std::string& text, const std::string& source) : s_(text), source_(source) {
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a byte-order mark
  }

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
      if (c == '-' || c == '+') {
        t.text += Advance();
        if (pos_ >= s_.size() || !(IsDigit(s_[pos_]) || s_[pos_] == '.')) {
          std::string found = "the end of the script";
          if (pos_ < s_.size() && s_[pos_] == '\n') {
            found = "the end of the line";
          } else if (pos_ < s_.size()) {
            found.assign(1, '\'');
            found.append(s_, pos_, std::max<size_t>(1, Utf8Length(s_, pos_)));
            found += '\'';
          }
          FailAt(source_, line_, column_,
                 std::string("expected a number after '") + c + "', found " + found);
        }
      }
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
    const size_t length = Utf8Length(s_, pos_);
    if (length == 0) {  // not UTF-8: shown by its code
      static const char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(Advance());
      t.text = std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
      return t;
    }
    for (size_t k = 0; k < length; ++k) t.text += Advance();
    return t;
  }

  // Whether the next token is '(' (a call follows a name), without taking it.
  bool PeekIsOpen() const {
    Lexer ahead = *this;
    const Token t = ahead.Next();
    return t.kind == Token::Punct && t.text == "(";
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
  // A column is a character: the bytes that continue a UTF-8 character do
  // not count.
  char Advance() {
    const char c = s_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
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
    case Token::Eof:
      return "the end of the script";
    case Token::End:
      return t.text == ";" ? "';'" : "the end of the line";
    default:
      return "'" + t.text + "'";
  }
}

// The line on which `upper` is given to a statement, or 0.
long LineDefining(const std::string& text, const std::string& source, const std::string& upper) {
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

namespace {

// Parses one call, FUNC(arg, ...), whose function name is `func`: an
// argument that is itself a call becomes an unnamed statement of its own,
// added to `statements` before the call that uses it.
class CallParser {
 public:
  CallParser(Lexer& lex, const std::string& text, const std::string& source,
             std::vector<Statement>& statements)
      : lex_(lex), text_(text), source_(source), statements_(statements) {}

  Statement Parse(const Token& func) {
    Statement st;
    st.source = source_;
    st.line = func.line;
    st.column = func.column;
    st.entry = FindEntry(func.text);
    if (st.entry == nullptr) {
      lex_.FailAtToken(func,
                       "unknown function '" + func.text + "' (velt-host list shows them all)");
    }
    const Token open = lex_.Next();
    if (!(open.kind == Token::Punct && open.text == "(")) {
      lex_.FailAtToken(
          open, "expected '(' after " + std::string(st.entry->name) + ", found " + Describe(open));
    }
    st.call = std::string(st.entry->name) + "(";

    // The arguments: each a token, or for a call the statement made of it.
    struct Given {
      Token token;
      std::optional<size_t> call;  // the statement of an argument that is a call
      std::string text;
    };
    std::vector<Given> args;
    Token a = lex_.Next();
    if (!(a.kind == Token::Punct && a.text == ")")) {
      while (true) {
        if (a.kind != Token::Identifier && a.kind != Token::Number) {
          lex_.FailAtToken(a,
                           "expected an argument (a number, a bar field, an earlier name or a "
                           "call), found " +
                               Describe(a));
        }
        Given given{a, std::nullopt, a.text};
        if (a.kind == Token::Identifier && lex_.PeekIsOpen()) {
          if (++depth_ > kDeepest) lex_.FailAtToken(a, "calls nested too deeply");
          Statement inner = Parse(a);
          --depth_;
          Label(&inner);
          given.text = inner.call;
          statements_.push_back(std::move(inner));
          given.call = statements_.size() - 1;
        }
        args.push_back(std::move(given));
        const Token sep = lex_.Next();
        if (sep.kind == Token::Punct && sep.text == ")") break;
        if (!(sep.kind == Token::Punct && sep.text == ",")) {
          lex_.FailAtToken(sep, "expected ',' or ')' in the call of " +
                                    std::string(st.entry->name) + ", found " + Describe(sep));
        }
        a = lex_.Next();
      }
    }

    const Arity arity = ArityOf(st.entry->shape);
    if (args.size() < arity.least || args.size() > arity.most) {
      const std::string wanted = arity.least == arity.most ? std::to_string(arity.least)
                                                           : std::to_string(arity.least) + " to " +
                                                                 std::to_string(arity.most);
      lex_.FailAtToken(func, std::string(st.entry->name) + " takes " + wanted + " argument" +
                                 (arity.most == 1 ? "" : "s") + " (" + st.entry->parameters +
                                 "), got " + std::to_string(args.size()));
    }

    for (size_t k = 0; k < args.size(); ++k) {
      const Token& at = args[k].token;
      Argument arg;
      if (args[k].call) {
        arg.kind = Argument::Earlier;
        arg.statement = *args[k].call;
      } else if (at.kind == Token::Number) {
        arg = NumberArgument(at);
      } else {
        arg = NameArgument(at);
      }
      const bool series = arg.kind != Argument::Number;
      if (k == 0 && arity.first == Arity::Constant && series) {
        lex_.FailAtToken(at, std::string(st.entry->name) +
                                 " takes a number as its first argument, not a series");
      }
      if (k == 0 && arity.first == Arity::Series && !series) {
        lex_.FailAtToken(at,
                         std::string(st.entry->name) +
                             " takes a series as its first argument (a bar field, an earlier name "
                             "or a call), not a number");
      }
      if (k > 0 && series) {
        lex_.FailAtToken(at, "argument " + std::to_string(k + 1) + " of " + st.entry->name +
                                 " must be a number");
      }
      st.call += (k == 0 ? "" : ", ") + args[k].text;
      st.arguments.push_back(arg);
    }
    st.call += ")";
    return st;
  }

  // An unnamed statement is keyed by its call; the same call again by
  // HH(1)_2, HH(1)_3, ...
  void Label(Statement* st) const {
    st->label = st->name.empty() ? st->call : st->name;
    if (!st->name.empty()) return;
    size_t same = 1;
    for (const Statement& earlier : statements_)
      same += earlier.name.empty() && earlier.call == st->call;
    if (same > 1) {
      st->label += '_';
      st->label += std::to_string(same);
    }
  }

 private:
  static constexpr int kDeepest = 64;

  Argument NumberArgument(const Token& at) const {
    Argument arg;
    const char* first = at.text.data();
    const char* last = first + at.text.size();
    if (*first == '+') ++first;
    const auto [p, ec] = std::from_chars(first, last, arg.number);
    if (p != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
      lex_.FailAtToken(at, "bad number '" + at.text + "'");
    }
    if (ec == std::errc::result_out_of_range) {
      // Too small for a float rounds to zero; too large has no float.
      if (DecimalOrder(first, last) >= 0) {
        lex_.FailAtToken(at, "number '" + at.text + "' is out of the range of a float");
      }
      arg.number = *first == '-' ? -0.0f : 0.0f;
    }
    arg.kind = Argument::Number;
    return arg;
  }

  Argument NameArgument(const Token& at) const {
    Argument arg;
    const std::string upper = Upper(at.text);
    if (auto f = FieldNamed(upper)) {
      arg.kind = Argument::Field;
      arg.field = *f;
      return arg;
    }
    size_t found = statements_.size();
    for (size_t j = 0; j < statements_.size(); ++j) {
      if (!statements_[j].name.empty() && Upper(statements_[j].name) == upper) found = j;
    }
    if (found == statements_.size()) {
      if (const long later = LineDefining(text_, source_, upper); later > 0) {
        lex_.FailAtToken(at, "'" + at.text + "' is used before it is defined (on line " +
                                 std::to_string(later) + ")");
      }
      lex_.FailAtToken(at, "unknown name '" + at.text +
                               "': an argument is a number, a bar field (OPEN HIGH LOW "
                               "CLOSE VOLUME AMOUNT, O H L C V), the name of an earlier "
                               "statement or a call");
    }
    arg.kind = Argument::Earlier;
    arg.statement = found;
    return arg;
  }

  Lexer& lex_;
  const std::string& text_;
  const std::string& source_;
  std::vector<Statement>& statements_;
  int depth_ = 0;
};

}  // namespace

std::vector<Statement> ParseScript(const std::string& text, const std::string& source) {
  Lexer lex(text, source);
  std::vector<Statement> statements;
  CallParser calls(lex, text, source, statements);

  Token t = lex.Next();
  while (t.kind != Token::Eof) {
    if (t.kind == Token::End) {
      t = lex.Next();
      continue;
    }
    if (t.kind != Token::Identifier)
      lex.FailAtToken(t, "expected a call such as MYMACLOSE(5), found " + Describe(t));

    std::string name;
    Token func = t;
    if (!lex.PeekIsOpen()) {
      const Token equals = lex.Next();
      if (!(equals.kind == Token::Punct && equals.text == "=")) {
        if (FindEntry(t.text) == nullptr) {
          lex.FailAtToken(t, "unknown function '" + t.text + "' (velt-host list shows them all)");
        }
        lex.FailAtToken(equals,
                        "expected '(' after " + Upper(t.text) + ", found " + Describe(equals));
      }
      const std::string upper = Upper(t.text);
      if (FieldNamed(upper))
        lex.FailAtToken(t, "'" + t.text + "' is a bar field and cannot name a statement");
      if (IsBarColumn(t.text)) {
        lex.FailAtToken(t, "'" + t.text +
                               "' is a column of the bars (date time open high low close volume "
                               "amount ext0 ... ext11) and cannot name a statement");
      }
      for (const Statement& earlier : statements) {
        if (!earlier.name.empty() && Upper(earlier.name) == upper) {
          lex.FailAtToken(
              t, "'" + t.text + "' is already defined on line " + std::to_string(earlier.line));
        }
      }
      name = t.text;
      func = lex.Next();
      if (func.kind != Token::Identifier)
        lex.FailAtToken(func, "expected a function name after '=', found " + Describe(func));
    }

    Statement st = calls.Parse(func);
    if (!name.empty()) {
      st.name = name;
      st.line = t.line;
      st.column = t.column;
    }
    calls.Label(&st);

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
