// Faults in what the user gave the host: a bar file, a script, a library.
// Each carries one line of text that says where and what; the program prints
// it and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace velt::host {

struct InputError : std::runtime_error {
  explicit InputError(const std::string& text) : std::runtime_error(text) {}
};

// "file:line:column: message", the position 1-based.
[[noreturn]] inline void FailAt(const std::string& file, long line, long column,
                                const std::string& message) {
  throw InputError(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                   message);
}

[[noreturn]] inline void Fail(const std::string& message) { throw InputError(message); }

}  // namespace velt::host
