// What the host's readers owe the user when they refuse an input: one line
// "source:line:column: message", its position inside the input (a line
// past the last one at most), and some words after it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velt::fuzz {

[[noreturn]] inline void Unclear(const std::string& why, const std::string& message) {
  std::fprintf(stderr, "\n*** the host refused an input without a clear message (%s):\n%s\n",
               why.c_str(), message.c_str());
  std::abort();
}

// The number of lines of `text`, counting a last line without its end; a
// line ends in LF, CR LF or a lone CR. (For UTF-16 bytes this is at least
// the count of their text's lines.)
inline long LineCount(const std::string& text) {
  long lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  }
  return lines;
}

inline void CheckMessage(const std::string& message, const std::string& source, long lines) {
  if (message.find('\n') != std::string::npos) Unclear("more than one line", message);
  if (message.compare(0, source.size() + 1, source + ":") != 0)
    Unclear("no source in front", message);
  const char* p = message.c_str() + source.size() + 1;
  char* end = nullptr;
  const long line = std::strtol(p, &end, 10);
  if (end == p || *end != ':') Unclear("no line number", message);
  p = end + 1;
  const long column = std::strtol(p, &end, 10);
  if (end == p || *end != ':') Unclear("no column number", message);
  if (line < 1 || line > lines + 1 || column < 1) Unclear("a position outside the input", message);
  const std::string words(end + 1);
  if (words.size() < 3 || words[0] != ' ' || words.find_first_not_of(' ') == std::string::npos) {
    Unclear("no words after the position", message);
  }
}

}  // namespace velt::fuzz
