/*
 * Text work shared by the readers and writers: ASCII case, UTF-8 measuring, and the printing of
 * floats, dates and CSV fields. Utf8Length is the base for Found and, through CodePoint, for
 * DisplayWidth; each steps over an invalid byte as one character, so malformed input cannot stall
 * them. Numbers go through std::to_chars, which ignores the locale, while FormatDate depends on
 * the local time zone.
 */
#include "host/core/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace velt::host {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale, so the bytes of a multi-byte character pass
    // through and the length stays the same.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Requires pos < s.size(), since the lead byte is read before any bounds check.
size_t Utf8Length(std::string_view s, size_t pos) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte rules out overlong forms (after E0 and F0), surrogates (after ED)
    // and values above U+10FFFF (after F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A character cut off by the end of the text counts as invalid, which also keeps the loop below
  // in bounds.
  if (pos + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(k);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Found(std::string_view s) {
  constexpr size_t kMost = 60;
  size_t end = 0, characters = 0;
  while (end < s.size() && characters < kMost) {
    const size_t length = Utf8Length(s, end);
    end += length == 0 ? 1 : length;
    ++characters;
  }
  std::string out(1, '"');
  out.append(s.substr(0, end));
  out += '"';
  if (end < s.size()) out += "...";
  return out;
}

namespace {

// The code point of the UTF-8 character at s[pos] (its length in *length),
// or the byte itself where it is none.
uint32_t CodePoint(std::string_view s, size_t pos, size_t* length) {
  *length = Utf8Length(s, pos);
  const auto b = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[pos + k]));
  };
  switch (*length) {
    case 2:
      // The lead byte's payload goes above six bits from each following byte: C3 A9 gives 0x03 <<
      // 6 | 0x29 = 0xE9.
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default:
      *length = 1;
      return b(0);
  }
}

bool IsWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Besides combining marks this takes the zero-width space, non-joiner and joiner (U+200B to
// U+200D), which occupy no column either.
bool IsCombining(uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C || c == 0x200D;
}

}  // namespace

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++width;
      ++i;
      continue;
    }
    size_t length;
    const uint32_t c = CodePoint(s, i, &length);
    width += IsCombining(c) ? 0 : IsWide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

float UntouchedMarker() {
  float v;
  std::memcpy(&v, &kUntouchedBits, sizeof v);
  return v;
}

// Compares bits because a NaN never equals itself, and because an ordinary NaN that a function
// computed must not pass for the marker.
bool IsUntouched(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == kUntouchedBits;
}

void AppendFloat(std::string* out, float v) {
  // The marker is a NaN too and prints as "nan" here, so a caller that wants a blank has to ask
  // IsUntouched first.
  if (std::isnan(v)) {
    *out += "nan";
    return;
  }
  char buffer[64];
  // Fixed notation reads naturally for the magnitudes of prices, volumes and
  // counts (600000, 0.00125); only the very large and very small get an
  // exponent. Either way the digits are the fewest that read back as v: the
  // shortest digits in scientific notation, laid out in fixed notation with
  // zeros where they end before the point (68226704 is the float of
  // 68226700, which prints as 68226700).
  const float magnitude = std::fabs(v);
  // Infinity fails the upper bound and takes this branch, where to_chars writes "inf" or "-inf".
  if (!(magnitude == 0.0f || (magnitude >= 1e-5f && magnitude < 1e15f))) {
    const auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out->append(buffer, ec == std::errc() ? static_cast<size_t>(p - buffer) : 0);
    return;
  }
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  if (ec != std::errc()) return;
  // [-]d[.ddd]e±XX
  const char* p = buffer;
  if (*p == '-') *out += *p++;
  char digits[16];
  int count = 0;
  for (; p != end && *p != 'e'; ++p) {
    // The point is dropped and its place kept by the exponent. The shortest form of a float has at
    // most 9 digits, so 16 are ample.
    if (*p != '.' && count < 16) digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  if (exponent >= 0) {
    // 1234.5 arrives as 1.2345e+03: digits 12345 and exponent 3 give "1234", then "." and "5".
    // 600000 is the single digit 6 with exponent 5, so five zeros are filled in.
    for (int k = 0; k <= exponent; ++k) *out += k < count ? digits[k] : '0';
    if (count > exponent + 1) {
      *out += '.';
      out->append(digits + exponent + 1, static_cast<size_t>(count - exponent - 1));
    }
  } else {
    *out += "0.";
    // 0.00125 is 1.25e-03: two zeros after the point, then 125.
    out->append(static_cast<size_t>(-exponent - 1), '0');
    out->append(digits, static_cast<size_t>(count));
  }
}

std::string FormatFloat(float v) {
  std::string out;
  AppendFloat(&out, v);
  return out;
}

void AppendFixed(std::string* out, double v, int decimals) {
  char buffer[64];
  const auto [p, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  // If the text does not fit the buffer, nothing is appended.
  out->append(buffer, ec == std::errc() ? static_cast<size_t>(p - buffer) : 0);
}

std::string FormatDate(int32_t time, bool with_clock) {
  std::tm tm{};
#if defined(_WIN32)
  const __time64_t t = time;
  const bool ok = _localtime64_s(&tm, &t) == 0;
#else
  const std::time_t t = time;
  const bool ok = localtime_r(&t, &tm) != nullptr;
#endif
  // A time the system cannot convert is shown as its plain number rather than as a wrong date.
  if (!ok) return std::to_string(time);
  char buffer[20];
  // Fills a fixed-width field from its last digit backwards, so 7 in two digits becomes "07".
  auto put = [&](int at, int value, int digits) {
    for (int k = digits - 1; k >= 0; --k, value /= 10)
      buffer[at + k] = static_cast<char>('0' + value % 10);
  };
  const int year = tm.tm_year + 1900;
  if (year < 0 || year > 9999) return std::to_string(time);
  put(0, year, 4);
  buffer[4] = '-';
  put(5, tm.tm_mon + 1, 2);
  buffer[7] = '-';
  put(8, tm.tm_mday, 2);
  // The buffer is never NUL-terminated; the explicit lengths 10 and 19 mark the end of the text.
  if (!with_clock) return std::string(buffer, 10);
  buffer[10] = ' ';
  put(11, tm.tm_hour, 2);
  buffer[13] = ':';
  put(14, tm.tm_min, 2);
  buffer[16] = ':';
  put(17, tm.tm_sec, 2);
  return std::string(buffer, 19);
}

std::string CsvText(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace velt::host
