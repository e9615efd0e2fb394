// Faults in what the user gave the host: a bar file, a script, a library.
// Each carries one line of text that says where and what; the program prints
// it and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace velt::host {

// A message on one line whatever bytes the input put in it: a NUL shows as
// \0, another control character as \xNN.
inline std::string OneLine(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) {
      out += "\\0";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

struct InputError : std::runtime_error {
  explicit InputError(const std::string& text) : std::runtime_error(OneLine(text)) {}
};

// "file:line:column: message", the position 1-based.
[[noreturn]] inline void FailAt(const std::string& file, long line, long column,
                                const std::string& message) {
  throw InputError(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                   message);
}

[[noreturn]] inline void Fail(const std::string& message) { throw InputError(message); }

}  // namespace velt::host
