// Small text helpers shared by the host's readers and writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velt::host {

std::string Lower(std::string_view s);

// The length of the UTF-8 character starting at s[pos], or 0 when the bytes
// there are not one.
size_t Utf8Length(std::string_view s, size_t pos);
std::string Upper(std::string_view s);

// What an input held, for a message: in double quotes, at most 60
// characters of it, "..." where it goes on.
std::string Found(std::string_view s);

// The columns a terminal gives a UTF-8 text: two for a wide character (CJK,
// full-width forms), none for a combining mark, one for the others.
size_t DisplayWidth(std::string_view s);

// Every output array is prefilled with this quiet NaN; an element that still
// holds it was left untouched by the function and is shown blank.
inline constexpr uint32_t kUntouchedBits = 0x7FC0FEEDu;
float UntouchedMarker();
bool IsUntouched(float v);

// The shortest text that reads back as the same float, in fixed notation
// from 1e-5 up to 1e15 ("600000", "0.00001", "-0") and with an exponent
// beyond ("1e+20", "1.5e-07"); "nan", "inf"; the same on every build.
std::string FormatFloat(float v);
void AppendFloat(std::string* out, float v);

// Fixed-point with `decimals` digits, for drawing coordinates.
void AppendFixed(std::string* out, double v, int decimals);

// The local calendar date of a bar time, YYYY-MM-DD, and with the clock
// (YYYY-MM-DD HH:MM:SS) for bars read from a time column.
std::string FormatDate(int32_t time, bool with_clock);

// Output to a stdio stream through one large buffer.
class Writer {
 public:
  explicit Writer(std::FILE* f) : file_(f) { text_.reserve(kFlushAt + 4096); }
  ~Writer() { Flush(); }
  std::string& text() { return text_; }
  void Line() {
    text_ += '\n';
    if (text_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), file_);
    text_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  std::FILE* file_;
  std::string text_;
};

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvText(const std::string& s);

}  // namespace velt::host
