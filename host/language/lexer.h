// The tokens of the script language: names, numbers, quoted texts,
// operators and punctuation, the ends of statements; comments from '#' to
// the end of the line are skipped. Positions are lines and columns of
// characters (a UTF-8 character is one column).
#pragma once

#include <string>

namespace velt::host {

struct Token {
  enum Kind {
    Name,    // letters, digits and '_', not starting with a digit; also any
             // other UTF-8 letters, so that a name is reported whole
    Number,  // digits, a point, an exponent, and whatever letters follow by mistake
    Text,    // '...' or "...", without the quotes
    Op,      // ( ) , = == != < <= > >= + - * / and a character that is none
    End,     // a new line or ';'
    Eof,
  };
  Kind kind = Eof;
  std::string text;
  long line = 1, column = 1;
  bool ascii = true;  // a Name of ASCII characters only
};

class Lexer {
 public:
  Lexer(const std::string& text, const std::string& source, bool one_line = false);

  Token Next();
  // The token after the next, without taking either.
  Token Peek() const;

  [[noreturn]] void FailAt(const Token& t, const std::string& message) const;
  const std::string& source() const { return source_; }

 private:
  char Advance();

  const std::string& s_;
  std::string source_;
  bool one_line_;  // a new line is a blank, not the end of a statement
  size_t pos_ = 0;
  long line_ = 1, column_ = 1;
};

// How a message names a token: 'x', the end of the line, the end of the script.
std::string Describe(const Token& t);

}  // namespace velt::host
