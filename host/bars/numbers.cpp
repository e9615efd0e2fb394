// Invariant: a field gives the float nearest its decimal value, whatever
// its form, and one form per column. "1.310.151" with a decimal comma is
// 1310151 (dots group); "1,5" is 1.5; "310.151" is kDotEither, 310.151 or
// 310151, until another value of its column settles which.
#include "host/bars/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velt::host {

namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A number written as digits with an optional point and more digits (and
// an optional '-'), read exactly as from_chars reads it where that is cheap:
// where the digits make an integer M below 2^24 and there are k <= 10 digits
// after the point, M and 10^k are both exact floats, so M / 10^k in single
// precision is the float nearest the decimal. Where there are at most 15
// digits, M is below 2^53 and k at most 14, so M and 10^k are exact doubles
// and M / 10^k in double precision is the double nearest the decimal,
// within half a step of a double of it, and rounds to the float nearest the
// decimal unless it lies exactly halfway between two floats (a double, so
// the only one that close), where this gives up. False for any other form
// and that case, which from_chars reads.
bool ParseShortDecimal(const char* first, const char* last, float* out) {
  static const float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  static const double kWidePowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  const bool negative = first != last && *first == '-';
  const char* p = first + (negative ? 1 : 0);
  // (At most 15 digits, so that M stays below 2^53 and never overflows.)
  uint64_t m = 0;
  const char* const digitsFrom = p;
  for (; p != last && IsDigit(*p) && p - digitsFrom < 16; ++p)
    m = m * 10 + static_cast<uint32_t>(*p - '0');
  const long whole = p - digitsFrom;
  if (whole == 0 || whole > 15) return false;
  int decimals = 0;
  if (p != last && *p == '.') {
    const char* const fractionFrom = ++p;
    for (; p != last && IsDigit(*p) && p - digitsFrom <= 16; ++p) {
      m = m * 10 + static_cast<uint32_t>(*p - '0');
    }
    decimals = static_cast<int>(p - fractionFrom);
    if (decimals == 0 || whole + decimals > 15) return false;
  }
  if (p != last) return false;
  float v;
  if (m < (1u << 24) && decimals <= 10) {
    v = static_cast<float>(static_cast<uint32_t>(m)) / kPowers[decimals];
  } else {
    const double wide = static_cast<double>(m) / kWidePowers[decimals];
    // From 2^-126 up (it is 0 or at least 10^-14), a double that
    // lies halfway between two normal floats has its 29 bits below a
    // float's precision exactly 1 followed by zeros.
    uint64_t bits;
    std::memcpy(&bits, &wide, sizeof bits);
    if ((bits & ((uint64_t{1} << 29) - 1)) == (uint64_t{1} << 28)) return false;
    v = static_cast<float>(wide);
  }
  *out = negative ? -v : v;
  return true;
}

// Removes the thousands separators `group` (0: none) from digits[.fraction]
// (after an optional sign) into `out`, with `point` read as the decimal
// point; false unless every group after the first has exactly three digits.
bool Ungroup(std::string_view s, char group, char point, std::string* out) {
  out->clear();
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) *out += s[i++];
  size_t run = 0;
  bool grouped = false;
  for (; i < s.size() && s[i] != point; ++i) {
    if (group != 0 && s[i] == group) {
      if (run == 0 || run > 3 || (grouped && run != 3)) return false;
      grouped = true;
      run = 0;
    } else if (IsDigit(s[i])) {
      *out += s[i];
      ++run;
    } else {
      return false;
    }
  }
  if (grouped && run != 3) return false;
  if (i < s.size()) {
    *out += '.';
    for (++i; i < s.size(); ++i) {
      if (!IsDigit(s[i]) && s[i] != 'e' && s[i] != 'E' && s[i] != '-' && s[i] != '+') return false;
      *out += s[i];
    }
  }
  return true;
}

// The float of plain digits with a '.' point (an exponent allowed).
NumberIs Plain(std::string_view s, float* out) {
  const char* first = s.data();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;
  if (ParseShortDecimal(first, last, out)) return NumberIs::Good;
  const auto [p, ec] = std::from_chars(first, last, *out);
  if (p != last || first == last) return NumberIs::Bad;
  if (ec == std::errc::result_out_of_range) return NumberIs::OutOfRange;
  // Prices are finite numbers: "inf" is not.
  return ec == std::errc() && std::isfinite(*out) ? NumberIs::Good : NumberIs::Bad;
}

NumberIs Grouped(std::string_view s, char group, char point, std::string* scratch, float* out) {
  if (!Ungroup(s, group, point, scratch)) return NumberIs::Bad;
  return Plain(*scratch, out);
}

}  // namespace

bool IsMissing(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty() || s == "-") return true;
  if (s.size() > 4 || IsDigit(s[0])) return false;
  char lower[4];
  for (size_t k = 0; k < s.size(); ++k) {
    lower[k] = s[k] >= 'A' && s[k] <= 'Z' ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
  }
  const std::string_view word(lower, s.size());
  return word == "null" || word == "nan" || word == "n/a";
}

Number ReadNumber(std::string_view s, bool decimal_comma, Thousands dots, std::string* scratch) {
  Number n;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Most numbers are plain digits with a point, where a dot can be nothing
  // else: read at once.
  if (!s.empty() && dots != Thousands::Dot &&
      (!decimal_comma || std::memchr(s.data(), '.', s.size()) == nullptr) &&
      ParseShortDecimal(s.data() + (s[0] == '+' ? 1 : 0), s.data() + s.size(), &n.value)) {
    n.is = NumberIs::Good;
    return n;
  }
  if (IsMissing(s)) {
    n.is = NumberIs::Missing;
    return n;
  }
  const size_t first_dot = s.find('.');
  const bool comma = s.find(',') != std::string_view::npos;
  if (first_dot == std::string_view::npos) {
    // No dot: plain digits, or a comma as the point or grouping.
    if (!comma) {
      n.is = Plain(s, &n.value);
    } else {
      const bool comma_is_point = decimal_comma || dots == Thousands::Dot;
      n.is = comma_is_point ? Grouped(s, 0, ',', scratch, &n.value)
                            : Grouped(s, dots == Thousands::None ? 0 : ',', '.', scratch, &n.value);
      if (comma_is_point && dots == Thousands::Unknown) n.dots = kDecimalComma;
    }
    return n;
  }
  if (dots == Thousands::Dot) {
    n.is = Grouped(s, '.', ',', scratch, &n.value);
    return n;
  }
  if (!decimal_comma) {
    // A dot is the point, a comma groups (none with --thousands none).
    n.is = comma ? Grouped(s, dots == Thousands::None ? 0 : ',', '.', scratch, &n.value)
                 : Plain(s, &n.value);
    return n;
  }
  if (dots == Thousands::None) {
    n.is = comma ? NumberIs::Bad : Plain(s, &n.value);
    return n;
  }
  // A decimal comma: what the dots are shows in the number, or not.
  const size_t last_dot = s.rfind('.');
  if (last_dot != first_dot || comma) {
    n.dots = kDotsGroup;
    n.is = Grouped(s, '.', ',', scratch, &n.value);
    return n;
  }
  const size_t lead = s[0] == '-' || s[0] == '+' ? 1 : 0;
  const size_t before = first_dot - lead, after = s.size() - first_dot - 1;
  const bool could_group = before >= 1 && before <= 3 && after == 3 &&
                           std::all_of(s.begin() + static_cast<long>(lead), s.end(),
                                       [](char c) { return IsDigit(c) || c == '.'; });
  n.is = Plain(s, &n.value);
  if (n.is != NumberIs::Good) return n;
  if (!could_group) {
    n.dots = kDotIsPoint;
    return n;
  }
  n.dots = kDotEither;
  if (Grouped(s, '.', ',', scratch, &n.grouped) != NumberIs::Good) n.dots = kDotIsPoint;
  return n;
}

bool ParseInt64(std::string_view s, int64_t* out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool CodeFits(const std::string& code) {
  size_t i = 0;
  while (i < code.size() && (code[i] == ' ' || (code[i] >= '\t' && code[i] <= '\r'))) ++i;
  const bool negative = i < code.size() && code[i] == '-';
  if (i < code.size() && (code[i] == '-' || code[i] == '+')) ++i;
  int64_t value = 0;
  for (; i < code.size() && IsDigit(code[i]); ++i) {
    value = value * 10 + (code[i] - '0');
    if (value > int64_t{1} << 31) return false;
  }
  return negative ? value <= int64_t{1} << 31 : value < int64_t{1} << 31;
}

}  // namespace velt::host
