/*
 * Cuts a script's text into tokens, one per call of Next, which skips blanks and comments and then
 * chooses the kind from the first character. Advance takes the characters one byte at a time and
 * keeps line and column in step with the position, so each token can be reported where it starts.
 * The text is held by reference: it must outlive the lexer and stay unchanged while tokens are
 * read.
 */
#include "host/language/lexer.h"

#include "host/core/error.h"
#include "host/core/text.h"

namespace velt::host {

namespace {

// Plain ranges make the answer independent of the locale and of whether char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

Lexer::Lexer(const std::string& text, const std::string& source, bool one_line)
    : s_(text), source_(source), one_line_(one_line) {
  // Set directly, not through Advance, so the mark takes no column.
  if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a byte-order mark
}

// Needs pos_ to be inside the text.
char Lexer::Advance() {
  const char c = s_[pos_++];
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
    ++column_;  // the bytes that continue a UTF-8 character take no column
  }
  return c;
}

// A comment is skipped up to its new line, which is left to end the statement unless one_line_
// makes it a blank.
Token Lexer::Next() {
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == ' ' || c == '\t' || c == '\r' || (one_line_ && c == '\n')) {
      Advance();
    } else if (c == '#') {
      while (pos_ < s_.size() && s_[pos_] != '\n') Advance();
    } else {
      break;
    }
  }
  Token t;
  t.line = line_;
  t.column = column_;
  // The token is still Eof by default, and further calls give Eof again.
  if (pos_ >= s_.size()) return t;
  const char c = s_[pos_];
  // A name: ASCII letters, digits and '_', or other UTF-8 characters, which
  // no name may hold but which are then named whole.
  auto name_part = [&](bool first) {
    // Gives the bytes of the name character at pos_, or 0 where the name ends.
    if (pos_ >= s_.size()) return size_t{0};
    const char x = s_[pos_];
    if (IsAsciiLetter(x) || (!first && IsDigit(x))) return size_t{1};
    return static_cast<unsigned char>(x) >= 0x80 ? Utf8Length(s_, pos_) : size_t{0};
  };
  if (c == '\n' || c == ';') {
    t.kind = Token::End;
    t.text = c == ';' ? ";" : "end of line";
    Advance();
    return t;
  }
  if (name_part(true) > 0) {
    t.kind = Token::Name;
    for (size_t k; (k = name_part(false)) > 0;) {
      if (k > 1) t.ascii = false;
      while (k-- > 0) t.text += Advance();
    }
    return t;
  }
  // The characters are only collected: a lone point or 1.2.3 is also one Number token.
  if (IsDigit(c) || c == '.') {
    t.kind = Token::Number;
    while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '.')) t.text += Advance();
    // A sign belongs to the number only straight after the exponent letter: 2e-3 is one token, 2-3
    // is three.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      t.text += Advance();
      if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) t.text += Advance();
      while (pos_ < s_.size() && IsDigit(s_[pos_])) t.text += Advance();
    }
    // A number runs into letters only by mistake: 5x, 1.2.3.
    while (name_part(false) > 0) {
      for (size_t k = name_part(false); k > 0; --k) t.text += Advance();
    }
    return t;
  }
  if (c == '\'' || c == '"') {
    t.kind = Token::Text;
    // There are no escapes, but the other kind of quote may stand inside.
    Advance();
    while (pos_ < s_.size() && s_[pos_] != c && s_[pos_] != '\n') t.text += Advance();
    if (pos_ >= s_.size() || s_[pos_] != c) {
      FailAt(t, std::string("the text starting here has no closing ") + c);
    }
    Advance();
    return t;
  }
  t.kind = Token::Op;
  static const char* const kTwo[] = {"==", "!=", "<=", ">="};
  for (const char* two : kTwo) {
    // Tried before single characters, or <= would come out as < and =.
    if (s_.compare(pos_, 2, two) == 0) {
      t.text += Advance();
      t.text += Advance();
      return t;
    }
  }
  const size_t length = Utf8Length(s_, pos_);
  if (length == 0) {  // not UTF-8: shown by its code
    static const char kHex[] = "0123456789ABCDEF";
    // One byte is taken, so reading moves on: a byte FF becomes the text \xFF.
    const auto b = static_cast<unsigned char>(Advance());
    t.text = std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    return t;
  }
  for (size_t k = 0; k < length; ++k) t.text += Advance();
  return t;
}

Token Lexer::Peek() const {
  // The copy moves and this lexer does not, but an unclosed text ahead fails here too.
  Lexer ahead = *this;
  return ahead.Next();
}

void Lexer::FailAt(const Token& t, const std::string& message) const {
  host::FailAt(source_, t.line, t.column, message);
}

std::string Describe(const Token& t) {
  // At most about 60 characters of what was found.
  std::string text = t.text;
  if (text.size() > 60) {
    // 57 bytes and three dots make 60; the cut moves back to avoid splitting a UTF-8 character.
    size_t cut = 57;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  switch (t.kind) {
    case Token::Eof:
      return "the end of the script";
    case Token::End:
      return t.text == ";" ? "';'" : "the end of the line";
    case Token::Text:
      return "the text '" + text + "'";
    default:
      return "'" + text + "'";
  }
}

}  // namespace velt::host
