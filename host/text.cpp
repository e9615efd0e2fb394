#include "host/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace velt::host {

// Only A to Z change; the bytes of UTF-8 characters pass through as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

float UntouchedMarker() {
  float v;
  std::memcpy(&v, &kUntouchedBits, sizeof v);
  return v;
}

// Bits are compared because float equality would not do for every pattern: a NaN never equals
// itself, and 0 equals -0.
bool IsUntouched(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == kUntouchedBits;
}

void AppendFloat(std::string* out, float v) {
  if (std::isnan(v)) {
    *out += "nan";
    return;
  }
  // Fixed notation reads naturally for the magnitudes of prices, volumes and
  // counts (600000, 0.00125); only the very large and very small get an
  // exponent. Either way the digits are the fewest that read back as v.
  const float magnitude = std::fabs(v);
  const bool fixed = magnitude == 0.0f || (magnitude >= 1e-5f && magnitude < 1e15f);
  char buffer[64];
  const auto [p, ec] = fixed ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)
                             : std::to_chars(buffer, buffer + sizeof buffer, v);
  out->append(buffer, ec == std::errc() ? static_cast<size_t>(p - buffer) : 0);
}

std::string FormatFloat(float v) {
  std::string out;
  AppendFloat(&out, v);
  return out;
}

// When the text does not fit the buffer, nothing is appended.
void AppendFixed(std::string* out, double v, int decimals) {
  char buffer[64];
  const auto [p, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  out->append(buffer, ec == std::errc() ? static_cast<size_t>(p - buffer) : 0);
}

// `time` is in seconds since the epoch and is shown in the local time zone. A time that cannot be
// converted is printed as the plain number.
std::string FormatDate(int32_t time, bool with_clock) {
  std::tm tm{};
#if defined(_WIN32)
  // Both variants fill the caller's own tm, unlike std::localtime, whose shared result threads
  // could overwrite.
  const __time64_t t = time;
  const bool ok = _localtime64_s(&tm, &t) == 0;
#else
  const std::time_t t = time;
  const bool ok = localtime_r(&t, &tm) != nullptr;
#endif
  if (!ok) return std::to_string(time);
  char buffer[20];
  auto put = [&](int at, int value, int digits) {
    // Digits are written from the right, which pads with zeros: 3 in two places gives "03".
    for (int k = digits - 1; k >= 0; --k, value /= 10) buffer[at + k] = static_cast<char>('0' + value % 10);
  };
  const int year = tm.tm_year + 1900;
  if (year < 0 || year > 9999) return std::to_string(time);
  put(0, year, 4);
  buffer[4] = '-';
  put(5, tm.tm_mon + 1, 2);
  buffer[7] = '-';
  put(8, tm.tm_mday, 2);
  if (!with_clock) return std::string(buffer, 10);
  buffer[10] = ' ';
  put(11, tm.tm_hour, 2);
  buffer[13] = ':';
  put(14, tm.tm_min, 2);
  buffer[16] = ':';
  put(17, tm.tm_sec, 2);
  return std::string(buffer, 19);
}

}  // namespace velt::host
