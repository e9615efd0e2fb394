/*
 * Turns the text of a script into a flat list of statements, and the text of a one-row condition
 * into a single expression tree. A recursive-descent parser holds one token at a time, joins
 * operands from the loosest operator to the tightest, and folds constant parts as it builds. Entry
 * calls inside an expression become statements of their own, and the tree refers to them by index,
 * so a reference points to an earlier place in the list. The functions after the parser follow
 * these indices to find what a statement needs, to cut the list down and renumber it, and to write
 * a tree back as text.
 */
#include "host/language/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "host/core/error.h"
#include "host/core/library.h"
#include "host/core/text.h"
#include "host/language/lexer.h"

namespace velt::host {

// Gives the least and most number of arguments and what the first one must be. EntryCall checks a
// call against it before it looks at the values, and itself requires numbers after the first
// argument.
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

// Each shape but None gives its enumerator's spelling; None ends in the words after the switch, as
// its entry checks its own parameters.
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

// Bounds two things: the parser's own recursion (depth_) and the height of the tree it builds
// (Parsed::depth). The second matters to functions that walk a tree by recursion, such as AddUses,
// Renumber and ExpressionText.
constexpr int kDeepest = 200;  // levels of an expression tree

const char* const kFieldsHint = "a bar field (OPEN HIGH LOW CLOSE VOLUME AMOUNT, O H L C V)";

// The caller passes the name already in upper case; nothing is converted here, so "close" would
// find nothing.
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
    // AMOUNT has no one-letter form, and comparing a string with a null pointer is undefined,
    // hence the test before the second comparison.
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
  // What is left is ext0 to ext11: three letters and one or two digits. The length is checked
  // first, so stoi below sees at most two digits and cannot overflow.
  if (lower.size() < 4 || lower.size() > 5 || lower.compare(0, 3, "ext") != 0) return false;
  const std::string digits = lower.substr(3);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  // A leading zero makes another name: ext5 is a column, ext05 is not and stays free for a
  // statement.
  if (digits.size() == 2 && digits[0] == '0') return false;
  return std::stoi(digits) < 12;
}

// The words count in any case, so AND and Not are taken too, as Keyword does when it reads an
// operator.
bool IsKeyword(const std::string& name) {
  const std::string lower = Lower(name);
  return lower == "and" || lower == "or" || lower == "not";
}

// The power of ten of a number's first significant digit: 2 for "123.4",
// -3 for "0.00125", -48 for "1e-48". The number is digits[.digits][e[-]digits]
// with a digit that is not 0.
long DecimalOrder(const char* p, const char* end) {
  // For "0.00125" the two zeros after the point bring order to -2 and the 1 makes it -3; the
  // digits after it change nothing, being behind the point. For "123.4" the 1 sets 0, and 2 and 3
  // raise it to 2.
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
      // Zeros before the first significant digit count only behind the point; "007" is of order 0.
      --order;
    }
  }
  long exponent = 0;
  if (p < end) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    // The exponent is capped at a million at each digit, so a very long one cannot overflow a
    // long, and its sign still decides the result for a number of ordinary length.
    for (; p < end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000L);
    if (negative) exponent = -exponent;
  }
  return order + exponent;
}

// The line on which `upper` is given to a statement, or 0.
long LineDefining(const std::string& text, const std::string& source, const std::string& upper) {
  // A lexer of its own reads the text from the start, so the parser's place is not disturbed. Only
  // the message for an unknown name needs this second pass.
  Lexer lex(text, source);
  Token previous{Token::End, "", 0, 0};
  try {
    for (Token t = lex.Next(); t.kind != Token::Eof; t = lex.Next()) {
      // The name is compared in upper case, as names are everywhere in the parser, and the line is
      // that of the name, not of the '='.
      if (t.kind == Token::Op && t.text == "=" && previous.kind == Token::Name &&
          Upper(previous.text) == upper) {
        return previous.line;
      }
      previous = t;
    }
  } catch (const InputError&) {
    // A fault further on is found when the parser gets there.
  }
  return 0;
}

bool IsOp(const Token& t, const char* op) { return t.kind == Token::Op && t.text == op; }

// The precedence of a node's text: or 1, and 2, not 3, comparison 4, + - 5,
// * / 6, unary minus 7, anything else 8.
int PrecedenceOf(const Expr& e) {
  switch (e.kind) {
    case Expr::Binary:
      switch (e.binary) {
        case Expr::Or:
          return 1;
        case Expr::And:
          return 2;
        case Expr::Add:
        case Expr::Subtract:
          return 5;
        case Expr::Multiply:
        case Expr::Divide:
          return 6;
        // The six comparisons share one level.
        default:
          return 4;
      }
    case Expr::Not:
      return 3;
    case Expr::Negate:
      return 7;
    default:
      return 8;
  }
}

const char* BinarySpelling(Expr::BinaryOp op) {
  static const char* const kSpelling[] = {
      "+", "-", "*", "/", "<", "<=", ">", ">=", "==", "!=", "and", "or"};
  // The table is indexed by the operator's value, so it must keep the order of Expr::BinaryOp:
  // arithmetic, comparisons, and, or.
  return kSpelling[op];
}

// A folded constant: the operators' kernels on one element.
float Fold(const Expr& e) {
  // The caller makes sure that the operands are numbers. A missing operand reads as 0, which the
  // kernel of a one-operand node is not given or does not need.
  float a = e.operands.size() > 0 ? e.operands[0].number : 0.0f;
  float b = e.operands.size() > 1 ? e.operands[1].number : 0.0f;
  float out = 0.0f;
  switch (e.kind) {
    case Expr::Negate:
      NegateKernel(&a, &out, 1);
      break;
    case Expr::Not:
      NotKernel(&a, &out, 1);
      break;
    case Expr::Binary:
      // The subtraction maps one enumeration onto another: Arith and Compare must list their
      // members in the same order as the matching runs of Expr::BinaryOp, or a constant would fold
      // with the wrong operator.
      if (e.binary <= Expr::Divide) {
        ArithKernel(static_cast<Arith>(e.binary - Expr::Add), &a, &b, &out, 1);
      } else if (e.binary <= Expr::NotEqual) {
        CompareKernel(static_cast<Compare>(e.binary - Expr::Less), &a, &b, &out, 1);
      } else {
        LogicKernel(e.binary == Expr::And, &a, &b, &out, 1);
      }
      break;
    case Expr::Operation: {
      float c = e.operands.size() > 2 ? e.operands[2].number : 0.0f;
      const float* in[3] = {&a, &b, &c};
      // One element is enough because FoldIfConstant keeps out the operations that read earlier
      // bars.
      OperationKernel(e.operation, in, e.window, &out, 1);
      break;
    }
    default:
      out = e.number;
  }
  return out;
}

// True for a node without operands as well, so FoldIfConstant is called only after the operands
// are in place.
bool AllNumbers(const Expr& e) {
  return std::all_of(e.operands.begin(), e.operands.end(),
                     [](const Expr& o) { return o.kind == Expr::Number; });
}

int Depth(const Expr& e) {
  int d = 0;
  for (const Expr& o : e.operands) d = std::max(d, Depth(o));
  return d + 1;
}

// An expression as it is parsed: its tree and its text.
struct Parsed {
  Expr e;
  // Built from the tokens as they were spelled, with uniform spacing, and not touched by folding:
  // "1+2" has the text "1 + 2" while its tree is the number 3. It becomes the statement's call
  // and, without a name, its label.
  std::string text;
  // The height of the tree before folding, so a long sum of constants is limited like one of
  // series.
  int depth = 1;
};

// Each level method parses its left operand with the next tighter level, then joins operators of
// its own. They leave token_ on the first token they did not use. `what` is passed down unchanged
// to Primary, which puts it in the message when no operand is found.
class Parser {
 public:
  // `names` set: a condition over one row (--where).
  Parser(const std::string& text, const std::string& source, std::vector<Statement>* statements,
         const RowNames* names)
      : text_(text),
        source_(source),
        lex_(text, source, names != nullptr),
        statements_(statements),
        names_(names) {
    // The first token is read here, so a fault in it already throws from the constructor.
    token_ = lex_.Next();
  }

  void ParseStatements() {
    while (token_.kind != Token::Eof) {
      // Empty statements, such as blank lines, are skipped before number_ is raised and so do not
      // count in messages.
      if (token_.kind == Token::End) {
        Take();
        continue;
      }
      ParseStatement();
    }
    // The free function is called with a fixed position, as there is no statement to name in the
    // message.
    if (statements_->empty()) host::FailAt(source_, 1, 1, "the script has no statements");
  }

  // The whole text must be one expression: whatever follows it, a statement's end included, is a
  // fault.
  Expr ParseWhole() {
    Parsed p = Expression("the condition");
    if (token_.kind != Token::Eof) {
      Fail(token_, "expected an operator, and or or, found " + Describe(token_));
    }
    return std::move(p.e);
  }

 private:
  // --- Statements ------------------------------------------------------------

  void ParseStatement() {
    // Counts the statements as written. The list can grow faster, since one written statement may
    // add several through EntryCall.
    ++number_;
    name_.clear();
    const Token first = token_;
    // One token of look-ahead tells a definition from an expression that starts with a name: in "x
    // == 1" the next token is "==", not "=".
    if (first.kind == Token::Name && IsOp(lex_.Peek(), "=")) {
      // The check comes before name_ is set, so its message names the statement by number and not
      // by the name being refused.
      CheckName(first);
      name_ = first.text;
      Take();
      Take();
    }
    // Parsing the expression may append statements for its entry calls; the old size tells these
    // from the ones already there.
    const size_t before = statements_->size();
    Parsed p = Expression("the statement");
    if (token_.kind != Token::End && token_.kind != Token::Eof) {
      Fail(token_, "expected an operator, a new line or ';' after the statement, found " +
                       Describe(token_));
    }
    Statement st;
    // A statement that is one entry call is that call.
    if (p.e.kind == Expr::Earlier && p.e.statement + 1 == statements_->size() &&
        statements_->size() > before && statements_->back().entry != nullptr) {
      st = std::move(statements_->back());
      statements_->pop_back();
    } else {
      st.expression = std::move(p.e);
      st.call = p.text;
      st.source = source_;
      st.line = first.line;
      st.column = first.column;
    }
    // A named statement is placed at its name; an unnamed entry call keeps the place of its
    // function.
    if (!name_.empty()) {
      st.name = name_;
      st.line = first.line;
      st.column = first.column;
    }
    // Labelled only now, after a removed call has left the list; otherwise the call would find its
    // own label taken and become HH(1)_2.
    Label(&st);
    statements_->push_back(std::move(st));
  }

  void CheckName(const Token& t) {
    const std::string upper = Upper(t.text);
    if (!t.ascii) {
      Fail(t, "'" + t.text + "' cannot name a statement: a name is ASCII letters, digits and '_'");
    }
    // Refuses the one-letter fields as well as the full names; the column test after it adds date,
    // time and the ext columns.
    if (FieldNamed(upper)) Fail(t, "'" + t.text + "' is a bar field and cannot name a statement");
    if (IsBarColumn(t.text)) {
      Fail(t, "'" + t.text +
                  "' is a column of the bars (date time open high low close volume amount ext0 "
                  "... ext11) and cannot name a statement");
    }
    if (IsKeyword(t.text))
      Fail(t, "'" + t.text + "' is a word of the language and cannot name a statement");
    // Names are unique whatever their case, so NameNode finds at most one match. Unnamed
    // statements have no name to clash with.
    for (const Statement& earlier : *statements_) {
      if (!earlier.name.empty() && Upper(earlier.name) == upper) {
        Fail(t, "'" + t.text + "' is already defined on line " + std::to_string(earlier.line));
      }
    }
  }

  // An unnamed statement is keyed by its text; the same text again by
  // HH(1)_2, HH(1)_3, ... (and so is one that would take an earlier key).
  void Label(Statement* st) const {
    st->label = st->name.empty() ? st->call : st->name;
    if (!st->name.empty()) return;
    auto taken = [&](const std::string& label) {
      return std::any_of(statements_->begin(), statements_->end(),
                         [&](const Statement& s) { return s.label == label; });
    };
    // Series computed for an entry's argument are labelled here too: C + 1 used in two unnamed
    // calls gives two statements, "C + 1" and "C + 1_2".
    for (size_t same = 2; taken(st->label); ++same) {
      st->label = st->call + "_" + std::to_string(same);
    }
  }

  // --- Expressions -------------------------------------------------------------

  // `what` says in a message what needs the expression.
  Parsed Expression(const std::string& what) { return Or(what); }

  // The loosest level. Each operand after an "or" is parsed at the "and" level, so a or b and c
  // groups as a or (b and c).
  Parsed Or(const std::string& what) {
    Parsed left = And(what);
    while (Keyword("or")) left = BinaryNode(std::move(left), Expr::Or, &Parser::And);
    return left;
  }

  Parsed And(const std::string& what) {
    Parsed left = NotLevel(what);
    while (Keyword("and")) left = BinaryNode(std::move(left), Expr::And, &Parser::NotLevel);
    return left;
  }

  Parsed NotLevel(const std::string& what) {
    // Stands above the comparisons, so not a < b negates the comparison, not a. The operand is
    // parsed at this same level, which admits not not a.
    if (Keyword("not")) {
      const Token op = Take();
      Parsed inner = NeedOperand(op, "after it", &Parser::NotLevel);
      return Unary(op, Expr::Not, std::move(inner), "not ");
    }
    Parsed left = Comparison(what);
    return left;
  }

  Parsed Comparison(const std::string& what) {
    Parsed left = Sum(what);
    // An if and not a loop: one comparison at most. A second operator is refused with advice
    // rather than comparing the 1 or 0 of the first.
    if (const auto op = CompareOp()) {
      left = BinaryNode(std::move(left), *op, &Parser::Sum);
      if (CompareOp()) {
        Fail(token_, "comparisons do not chain: write a < b and b < c, found " + Describe(token_));
      }
    }
    return left;
  }

  Parsed Sum(const std::string& what) {
    Parsed left = Product(what);
    // Looping, with the right operand one level tighter, groups from the left: 10 - 4 - 3 is (10 -
    // 4) - 3, that is 3.
    while (IsOp(token_, "+") || IsOp(token_, "-")) {
      left = BinaryNode(std::move(left), token_.text == "+" ? Expr::Add : Expr::Subtract,
                        &Parser::Product);
    }
    return left;
  }

  Parsed Product(const std::string& what) {
    Parsed left = Signed(what);
    while (IsOp(token_, "*") || IsOp(token_, "/")) {
      left = BinaryNode(std::move(left), token_.text == "*" ? Expr::Multiply : Expr::Divide,
                        &Parser::Signed);
    }
    return left;
  }

  Parsed Signed(const std::string& what) {
    if (IsOp(token_, "-") || IsOp(token_, "+")) {
      const Token op = Take();
      Parsed inner = NeedOperand(op, "after it", &Parser::Signed);
      // A plus sign leaves no node and shows only in the text. A minus makes a Negate node, which
      // folds over a number, so -2 is a constant wherever one is required.
      if (op.text == "+") {
        inner.text = "+" + inner.text;
        return inner;
      }
      return Unary(op, Expr::Negate, std::move(inner), "-");
    }
    return Primary(what);
  }

  using Level = Parsed (Parser::*)(const std::string&);

  // The operand after an operator: a message naming the operator when there
  // is none.
  Parsed NeedOperand(const Token& op, const std::string& where, Level level) {
    // Looking before descending lets the message name the operator that lacks its operand.
    if (!StartsOperand(token_)) {
      Fail(token_,
           "'" + op.text + "' needs a series or a number " + where + ", found " + Describe(token_));
    }
    // Bounds the recursion of chains such as - - - a, which use no parentheses. The count goes
    // down again once the operand is read, so operators side by side do not add up.
    if (++depth_ > kDeepest) Fail(op, "the expression is nested too deeply");
    Parsed p = (this->*level)("'" + op.text + "'");
    --depth_;
    return p;
  }

  bool StartsOperand(const Token& t) const {
    if (t.kind == Token::Name || t.kind == Token::Number || t.kind == Token::Text) {
      // "and" and "or" cannot begin an operand but "not" can. Where "not" stands too deep, as in a
      // + not b, Primary refuses it.
      return !(t.kind == Token::Name && (Lower(t.text) == "and" || Lower(t.text) == "or"));
    }
    return IsOp(t, "(") || IsOp(t, "-") || IsOp(t, "+");
  }

  // Called with the operator still in token_ and its left operand done; `level` is the next
  // tighter level for the right one.
  Parsed BinaryNode(Parsed left, Expr::BinaryOp op, Level level) {
    const Token at = Take();
    Parsed right = NeedOperand(at, "on its right", level);
    CheckTexts(at, left.e, right.e, op);
    Parsed p;
    p.text = left.text + " " + BinarySpelling(op) + " " + right.text;
    // A chain without parentheses grows to the left while depth_ stays low, so the height needs
    // its own limit: C + C + ... with 200 terms has depth 200 and passes, and one more term fails.
    p.depth = std::max(left.depth, right.depth) + 1;
    if (p.depth > kDeepest) Fail(at, "the expression is nested too deeply");
    p.e.kind = Expr::Binary;
    p.e.binary = op;
    // The node is placed where its left operand starts. This and the text check come before the
    // operands are moved away.
    p.e.line = left.e.line;
    p.e.column = left.e.column;
    p.e.operands.push_back(std::move(left.e));
    p.e.operands.push_back(std::move(right.e));
    FoldIfConstant(&p.e);
    return p;
  }

  Parsed Unary(const Token& op, Expr::Kind kind, Parsed inner, const std::string& spelling) {
    NotText(op, inner.e);
    Parsed p;
    p.text = spelling + inner.text;
    p.depth = inner.depth + 1;
    if (p.depth > kDeepest) Fail(op, "the expression is nested too deeply");
    p.e.kind = kind;
    p.e.line = op.line;
    p.e.column = op.column;
    p.e.operands.push_back(std::move(inner.e));
    FoldIfConstant(&p.e);
    return p;
  }

  void FoldIfConstant(Expr* e) const {
    if (!AllNumbers(*e)) return;
    // Over a constant these may still differ from bar to bar: total(1) runs 1, 2, 3, which no
    // single number can stand for.
    if (e->kind == Expr::Operation && InfoOf(e->operation).earlier_bars) return;
    // Using the kernels keeps their rounding and blank rules for constants. Folding goes from the
    // inside out: in 1 + 2 * 3 the product becomes 6 first, then the sum 7.
    const float v = Fold(*e);
    e->operands.clear();
    e->kind = Expr::Number;
    e->number = v;
  }

  Parsed Primary(const std::string& what) {
    // A copy, because Take replaces token_ while the messages below still need this token.
    const Token t = token_;
    Parsed p;
    p.e.line = t.line;
    p.e.column = t.column;
    if (IsOp(t, "(")) {
      Take();
      if (++depth_ > kDeepest) Fail(t, "the expression is nested too deeply");
      if (!StartsOperand(token_)) {
        Fail(token_, "expected an expression after '(', found " + Describe(token_));
      }
      // Inside parentheses parsing starts again at the loosest level. They leave no node in the
      // tree, only their marks in the text.
      Parsed inner = Expression("'('");
      --depth_;
      if (!IsOp(token_, ")")) {
        Fail(token_, "expected ')' to close the '(' of line " + std::to_string(t.line) +
                         " column " + std::to_string(t.column) + ", found " + Describe(token_));
      }
      Take();
      inner.text = "(" + inner.text + ")";
      return inner;
    }
    if (t.kind == Token::Number) {
      Take();
      p.e.kind = Expr::Number;
      p.e.number = NumberOf(t);
      p.text = t.text;
      return p;
    }
    if (t.kind == Token::Text) {
      if (names_ == nullptr) {
        Fail(t, "a quoted text has no place in a script (only --where compares texts: code, date)");
      }
      Take();
      p.e.kind = Expr::Text;
      p.e.text = t.text;
      p.text = "'" + t.text + "'";
      return p;
    }
    if (t.kind == Token::Name && !IsKeyword(t.text)) {
      Take();
      // A '(' after a name makes it a call, even if an earlier statement has that name.
      if (IsOp(token_, "(")) return Call(t);
      return NameNode(t);
    }
    if (IsOp(t, "!")) Fail(t, "'!' is not an operator: write not, or != to compare");
    Fail(t, "expected a number, a bar field, a name, a call or '(' for " + what + ", found " +
                Describe(t));
  }

  float NumberOf(const Token& t) const {
    float v = 0.0f;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    const auto [p, ec] = std::from_chars(first, last, v);
    if (p != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
      Fail(t, "bad number '" + t.text + "'");
    }
    // Out of range can mean too large or too small, and the order of the first digit tells which:
    // 1e39 has order 39 and fails, 1e-50 has order -50 and becomes 0.
    if (ec == std::errc::result_out_of_range) {
      // Too small for a float rounds to zero; too large has no float.
      if (DecimalOrder(first, last) >= 0) {
        Fail(t, "number '" + t.text + "' is out of the range of a float");
      }
      v = 0.0f;
    }
    return v;
  }

  Parsed NameNode(const Token& t) {
    Parsed p;
    p.e.line = t.line;
    p.e.column = t.column;
    p.text = t.text;
    if (names_ != nullptr) {
      if (!names_->Resolve(t.text, &p.e)) {
        Fail(t, "unknown name '" + t.text + "': a name here is " + names_->Hint());
      }
      // Resolve is given the whole node to fill, so the place is set again after it.
      p.e.line = t.line;
      p.e.column = t.column;
      return p;
    }
    // Earlier statements come first, then fields; CheckName keeps the two apart. What follows only
    // picks the most helpful message, since the name has no value here.
    const std::string upper = Upper(t.text);
    size_t found = statements_->size();
    for (size_t j = 0; j < statements_->size(); ++j) {
      const Statement& s = (*statements_)[j];
      if (!s.name.empty() && Upper(s.name) == upper) found = j;
    }
    if (found < statements_->size()) {
      p.e.kind = Expr::Earlier;
      p.e.statement = found;
      return p;
    }
    if (const auto f = FieldNamed(upper)) {
      p.e.kind = Expr::Field;
      p.e.field = *f;
      return p;
    }
    if (!name_.empty() && Upper(name_) == upper) {
      Fail(t, "'" + t.text +
                  "' is the statement being defined: a statement can use only earlier ones");
    }
    // The statement being defined was ruled out just before, so a definition found now is one the
    // parser has not reached.
    if (const long later = LineDefining(text_, source_, upper); later > 0) {
      Fail(t,
           "'" + t.text + "' is used before it is defined (on line " + std::to_string(later) + ")");
    }
    if (const CatalogueEntry* e = FindEntry(t.text)) {
      Fail(t, "'" + t.text + "' is an entry: call it with its arguments, " + e->name + "(" +
                  e->arguments + ")");
    }
    if (const OperationInfo* o = FindOperation(Lower(t.text))) {
      Fail(t, "'" + t.text + "' is a series operation: " + o->form);
    }
    Fail(t, "'" + t.text + "' is not the name of an earlier statement, " + kFieldsHint +
                " or an entry");
  }

  // --- Calls ----------------------------------------------------------------------

  // The arguments of a call, up to and with its ')'.
  std::vector<Parsed> Arguments(const Token& func, const std::string& shown) {
    const Token open = Take();
    std::vector<Parsed> args;
    // An empty list is no fault here; the callers compare the count with what they need.
    if (IsOp(token_, ")")) {
      Take();
      return args;
    }
    // Each open call counts once, however many arguments it has, and its count is given back at
    // the ')'.
    if (++depth_ > kDeepest) Fail(func, "calls nested too deeply");
    while (true) {
      if (!StartsOperand(token_)) {
        Fail(token_, "expected an argument of " + shown +
                         " (a number, a bar field, a name, a call or an expression), found " +
                         Describe(token_));
      }
      args.push_back(Expression("an argument of " + shown));
      if (IsOp(token_, ")")) break;
      if (!IsOp(token_, ",")) {
        Fail(token_, "expected ',' or ')' in the call of " + shown + ", found " + Describe(token_));
      }
      Take();
    }
    Take();
    --depth_;
    (void)open;
    return args;
  }

  Parsed Call(const Token& func) {
    const OperationInfo* op = FindOperation(func.text);
    if (op == nullptr) {
      // Operation names match only in lower case. Other spellings get a hint, unless an entry
      // answers to the name, in which case the call goes on to it.
      if (const OperationInfo* other = FindOperation(Lower(func.text))) {
        if (FindEntry(func.text) == nullptr) {
          Fail(func, "series operations are written in lower case: " + std::string(other->form));
        }
      }
    }
    if (op != nullptr) return OperationCall(func, *op);
    const CatalogueEntry* entry = FindEntry(func.text);
    if (entry == nullptr) {
      if (!func.ascii)
        Fail(func, "unknown function '" + func.text + "': a name is ASCII letters, digits and '_'");
      Fail(func, "unknown function '" + func.text +
                     "' (velt-host list shows the entries; the series operations are " +
                     OperationNames() + ")");
    }
    // This keeps a condition from adding statements, as EntryCall would append to the list.
    if (names_ != nullptr) {
      Fail(func, std::string("--where compares the row's values: call ") + entry->name +
                     " in the script, name it and compare the name");
    }
    return EntryCall(func, *entry);
  }

  static std::string OperationNames() {
    size_t count = 0;
    const OperationInfo* ops = Operations(&count);
    std::string names;
    for (size_t k = 0; k < count; ++k) names += (k == 0 ? "" : " ") + std::string(ops[k].name);
    return names;
  }

  Parsed OperationCall(const Token& func, const OperationInfo& op) {
    // A condition has a single row, so only operations on the current element, such as abs or max,
    // are allowed in it.
    if (names_ != nullptr && op.earlier_bars) {
      Fail(func, std::string("--where sees the last row only: compute ") + op.form +
                     " in the script, name it and compare the name");
    }
    std::vector<Parsed> args = Arguments(func, op.name);
    const size_t wanted = static_cast<size_t>(op.series) + (op.window ? 1 : 0);
    if (args.size() != wanted) {
      Fail(func, std::string(op.form) + " takes " + std::to_string(wanted) + " argument" +
                     (wanted == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
    }
    Parsed p;
    p.e.kind = Expr::Operation;
    p.e.operation = op.op;
    p.e.line = func.line;
    p.e.column = func.column;
    p.text = std::string(op.name) + "(";
    for (size_t k = 0; k < args.size(); ++k) {
      p.text += (k == 0 ? "" : ", ") + args[k].text;
      p.depth = std::max(p.depth, args[k].depth + 1);
      NotText(func, args[k].e);
    }
    p.text += ")";
    if (op.window) {
      const Expr& n = args.back().e;
      const Token at{Token::Name, "", n.line, n.column};
      const std::string which = std::string("n of ") + op.form;
      // Thanks to folding, 2 * 5 has become the number 10 by now and is accepted as a window.
      if (n.kind != Expr::Number) {
        Fail(at,
             which +
                 " must be a constant (a number or an expression of numbers), found the series " +
                 args.back().text);
      }
      // The negated test also refuses NaN, for which no comparison holds.
      if (!(n.number >= 1.0f) || n.number > 2147483647.0f || n.number != std::trunc(n.number)) {
        Fail(at, which + " must be a whole number from 1 to 2147483647, found " +
                     FormatFloat(n.number));
      }
      // A float cannot hold 2147483647: the literal above and a window written so both become
      // 2147483648. That passes the test and is brought back here, through 64 bits, to the largest
      // int32_t.
      p.e.window =
          static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(n.number), 2147483647));
      // The window lives in its own field, so only the series remain as operands, and a constant
      // window alone never makes the node foldable.
      args.pop_back();
    }
    for (Parsed& a : args) p.e.operands.push_back(std::move(a.e));
    if (p.depth > kDeepest) Fail(func, "the expression is nested too deeply");
    FoldIfConstant(&p.e);
    return p;
  }

  Parsed EntryCall(const Token& func, const CatalogueEntry& entry) {
    const std::string name = entry.name;
    std::vector<Parsed> args = Arguments(func, name);
    const Arity arity = ArityOf(entry.shape);
    if (args.size() < arity.least || args.size() > arity.most) {
      const std::string wanted = arity.least == arity.most ? std::to_string(arity.least)
                                                           : std::to_string(arity.least) + " to " +
                                                                 std::to_string(arity.most);
      Fail(func, name + " takes " + wanted + " argument" + (arity.most == 1 ? "" : "s") + " (" +
                     entry.parameters + "), got " + std::to_string(args.size()));
    }
    // Held aside while the loop appends the computed arguments, so the call comes after the
    // statements it refers to.
    Statement st;
    st.source = source_;
    st.line = func.line;
    st.column = func.column;
    st.entry = &entry;
    st.call = name + "(";
    for (size_t k = 0; k < args.size(); ++k) {
      Expr& e = args[k].e;
      const Token at{Token::Name, "", e.line, e.column};
      NotText(at, e);
      Argument arg;
      // Whatever did not fold to a number counts as a series, even if it is built from one field
      // and many constants.
      const bool series = e.kind != Expr::Number;
      if (k == 0 && arity.first == Arity::Constant && series) {
        Fail(at, name + " takes a number as its first argument, not a series");
      }
      if (k == 0 && arity.first == Arity::Series && !series) {
        Fail(at, name +
                     " takes a series as its first argument (a bar field, an earlier name, a call "
                     "or an expression of them), not a number");
      }
      if (k > 0 && series) {
        Fail(at, "argument " + std::to_string(k + 1) + " of " + name +
                     " must be a number (or an expression of numbers), not a series");
      }
      if (e.kind == Expr::Number) {
        arg.kind = Argument::Number;
        arg.number = e.number;
      } else if (e.kind == Expr::Field) {
        arg.kind = Argument::Field;
        arg.field = e.field;
      } else if (e.kind == Expr::Earlier) {
        arg.kind = Argument::Earlier;
        arg.statement = e.statement;
      } else {
        // A computed series is a statement of its own, made first.
        Statement inner;
        inner.source = source_;
        inner.line = e.line;
        inner.column = e.column;
        inner.call = args[k].text;
        inner.expression = std::move(e);
        // Labelled before it is appended, or it would find its own label taken.
        Label(&inner);
        statements_->push_back(std::move(inner));
        arg.kind = Argument::Earlier;
        arg.statement = statements_->size() - 1;
      }
      st.arguments.push_back(arg);
      st.call += (k == 0 ? "" : ", ") + args[k].text;
    }
    st.call += ")";
    // The text of the whole call is the label for now; ParseStatement labels the call anew if it
    // turns out to be the entire statement.
    Label(&st);
    statements_->push_back(std::move(st));
    Parsed p;
    // To the expression around it the call is a leaf of depth 1 that refers to its statement.
    // Calls within calls are limited by depth_ alone.
    p.e.kind = Expr::Earlier;
    p.e.statement = statements_->size() - 1;
    p.e.line = func.line;
    p.e.column = func.column;
    p.text = statements_->back().call;
    return p;
  }

  // --- Texts (--where) ---------------------------------------------------------------

  static bool IsText(const Expr& e) {
    return e.kind == Expr::Text || (e.kind == Expr::RowValue && e.is_text);
  }

  void NotText(const Token& at, const Expr& e) const {
    if (IsText(e)) {
      Fail(at, "'" + e.text + "' is a text: compare it with a quoted text (code == '600000')");
    }
  }

  void CheckTexts(const Token& at, const Expr& a, const Expr& b, Expr::BinaryOp op) const {
    // Two texts may be compared with any of the six comparisons; a text with a number, or a text
    // under another operator, is refused here and not at evaluation.
    const bool ta = IsText(a), tb = IsText(b);
    if (!ta && !tb) return;
    // Relies on the comparisons standing together in Expr::BinaryOp, from Less to NotEqual.
    const bool compare = op >= Expr::Less && op <= Expr::NotEqual;
    const Expr& text = ta ? a : b;
    if (!compare) {
      Fail(at, "'" + text.text + "' is a text: '" + BinarySpelling(op) + "' takes numbers");
    }
    if (ta != tb) {
      Fail(at, "'" + text.text +
                   "' is a text: compare it with a quoted text (code == '600000', date >= "
                   "'2024-01-05')");
    }
  }

  // --- Tokens --------------------------------------------------------------------------

  Token Take() {
    Token t = token_;
    token_ = lex_.Next();
    return t;
  }

  bool Keyword(const char* word) const {
    return token_.kind == Token::Name && Lower(token_.text) == word;
  }

  // Looks without taking the token, since BinaryNode takes it. A lone '=' or '!' throws at once,
  // as neither can continue an expression.
  std::optional<Expr::BinaryOp> CompareOp() const {
    if (token_.kind != Token::Op) return std::nullopt;
    static const struct {
      const char* spelling;
      Expr::BinaryOp op;
    } kOps[] = {{"<", Expr::Less},          {"<=", Expr::LessEqual}, {">", Expr::Greater},
                {">=", Expr::GreaterEqual}, {"==", Expr::Equal},     {"!=", Expr::NotEqual}};
    for (const auto& o : kOps) {
      if (token_.text == o.spelling) return o.op;
    }
    if (token_.text == "=") {
      Fail(token_, "'=' names a statement at its start; to compare, write '=='");
    }
    if (token_.text == "!") Fail(token_, "'!' is not an operator: write not, or != to compare");
    return std::nullopt;
  }

  [[noreturn]] void Fail(const Token& t, const std::string& message) const {
    std::string who;
    // Scripts get the statement's name or number before the message; a condition has no
    // statements, so the message stands alone.
    if (names_ == nullptr)
      who = name_.empty() ? "statement " + std::to_string(number_) + ": " : name_ + ": ";
    lex_.FailAt(t, who + message);
  }

  // A reference, read again by LineDefining: the caller's string must outlive the parser.
  const std::string& text_;
  std::string source_;
  Lexer lex_;
  // The caller's list, not owned. References are indices into it, so only the last statement is
  // ever removed, and only while nothing kept refers to it.
  std::vector<Statement>* statements_;
  // Null for a script; when set, it supplies the names of the row and switches on the rules for
  // conditions.
  const RowNames* names_;
  // The next token not yet used; Take is what moves it on.
  Token token_;
  std::string name_;  // of the statement being parsed
  int number_ = 0;    // its place in the script
  // Operands, parentheses and calls now open. A fault leaves it raised, which does no harm as the
  // exception ends the parse.
  int depth_ = 0;
};

// Adds an index once for each place it occurs; StatementsUsed removes the repeats.
void AddUses(const Expr& e, std::vector<size_t>* out) {
  if (e.kind == Expr::Earlier) out->push_back(e.statement);
  for (const Expr& o : e.operands) AddUses(o, out);
}

}  // namespace

// The list can be longer than the script: entry calls inside expressions and computed arguments
// stand in it before the statement that uses them.
std::vector<Statement> ParseScript(const std::string& text, const std::string& source) {
  std::vector<Statement> statements;
  Parser parser(text, source, &statements, nullptr);
  parser.ParseStatements();
  return statements;
}

Expr ParseCondition(const std::string& text, const std::string& source, const RowNames& names) {
  // Stays empty, since conditions refuse entry calls; the parser only needs a list to look at.
  std::vector<Statement> none;
  Parser parser(text, source, &none, &names);
  return parser.ParseWhole();
}

// Direct uses only, in ascending order and each once; EntriesReached follows them further. `k`
// must be a valid index.
std::vector<size_t> StatementsUsed(const std::vector<Statement>& statements, size_t k) {
  std::vector<size_t> out;
  const Statement& st = statements[k];
  // An entry call keeps its references in its arguments, and any other statement in its expression
  // tree.
  if (st.entry != nullptr) {
    for (const Argument& a : st.arguments) {
      if (a.kind == Argument::Earlier) out.push_back(a.statement);
    }
  } else {
    AddUses(st.expression, &out);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<const CatalogueEntry*> EntriesReached(const std::vector<Statement>& statements,
                                                  size_t k) {
  std::vector<char> seen(statements.size(), 0);
  // A work list instead of recursion, so a long chain of statements uses no call stack. A
  // statement may be put on it more than once, and `seen` lets it through only the first time.
  std::vector<size_t> todo{k};
  while (!todo.empty()) {
    const size_t j = todo.back();
    todo.pop_back();
    if (seen[j]) continue;
    seen[j] = 1;
    for (size_t u : StatementsUsed(statements, j)) todo.push_back(u);
  }
  std::vector<const CatalogueEntry*> out;
  // Going through the catalogue on the outside gives its order and lists an entry once, however
  // many statements call it. Entries are compared by address, so a statement's entry must point
  // into kCatalogue.
  for (const CatalogueEntry& e : kCatalogue) {
    for (size_t j = 0; j < statements.size(); ++j) {
      if (seen[j] && statements[j].entry == &e) {
        out.push_back(&e);
        break;
      }
    }
  }
  return out;
}

namespace {

// `to` maps old indices to new ones, with SIZE_MAX for a statement not kept so far.
void Renumber(Expr* e, const std::vector<size_t>& to, const std::string& who) {
  if (e->kind == Expr::Earlier) {
    if (to[e->statement] == SIZE_MAX) Fail(who + " names a statement that is left out");
    e->statement = to[e->statement];
  }
  for (Expr& o : e->operands) Renumber(&o, to, who);
}

}  // namespace

std::vector<Statement> SelectStatements(const std::vector<Statement>& statements,
                                        const std::vector<size_t>& keep) {
  // Filled as statements are copied, so a statement must come after those it uses in `keep`. If 2
  // uses 0, keeping 0 and 2 maps them to 0 and 1, while keeping 2 before 0 fails.
  std::vector<size_t> to(statements.size(), SIZE_MAX);
  std::vector<Statement> out;
  for (size_t k : keep) {
    // Refuses an index beyond the list and one given twice.
    if (k >= statements.size() || (!out.empty() && to[k] != SIZE_MAX)) {
      Fail("statement " + std::to_string(k) + " cannot be kept");
    }
    // A copy is renumbered, so the caller's list stays as it was.
    Statement st = statements[k];
    for (Argument& a : st.arguments) {
      if (a.kind != Argument::Earlier) continue;
      if (to[a.statement] == SIZE_MAX) Fail(st.label + " names a statement that is left out");
      a.statement = to[a.statement];
    }
    if (st.entry == nullptr) Renumber(&st.expression, to, st.label);
    to[k] = out.size();
    out.push_back(std::move(st));
  }
  return out;
}

std::string ExpressionText(const Expr& e, const std::vector<Statement>& statements) {
  // Adds parentheses only where the operand binds looser than its place requires: under a product
  // (6) a sum (5) gets them, a name (8) does not.
  auto wrap = [&](const Expr& o, int level) {
    const std::string t = ExpressionText(o, statements);
    return PrecedenceOf(o) < level ? "(" + t + ")" : t;
  };
  switch (e.kind) {
    case Expr::Number:
      return FormatFloat(e.number);
    case Expr::Field: {
      // Indexed by the field's value, so the order must be that of BarField.
      static const char* const kNames[] = {"O", "H", "L", "C", "V", "AMOUNT"};
      return kNames[static_cast<int>(e.field)];
    }
    case Expr::Earlier:
      // `statements` must be the list the indices were made for; after SelectStatements that is
      // the new one.
      return statements[e.statement].label;
    case Expr::Negate:
      return "-" + wrap(e.operands[0], 7);
    case Expr::Not:
      return "not " + wrap(e.operands[0], 3);
    case Expr::Binary: {
      // The right operand must bind tighter than the operator, the left only as tightly: C - (O -
      // L) keeps its parentheses, as 5 is below 6, and (C - O) - L is written C - O - L.
      const int level = PrecedenceOf(e);
      return wrap(e.operands[0], level) + " " + BinarySpelling(e.binary) + " " +
             wrap(e.operands[1], level + 1);
    }
    case Expr::Operation: {
      const OperationInfo& op = InfoOf(e.operation);
      std::string t = std::string(op.name) + "(";
      for (size_t k = 0; k < e.operands.size(); ++k) {
        t += (k == 0 ? "" : ", ") + ExpressionText(e.operands[k], statements);
      }
      // The window is not among the operands and is written after them, where the call had it.
      if (op.window) t += ", " + std::to_string(e.window);
      return t + ")";
    }
    case Expr::Text:
      return "'" + e.text + "'";
    case Expr::RowValue:
      return e.text;
  }
  return "";
}

}  // namespace velt::host
