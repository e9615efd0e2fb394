#include "host/bars.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/text.h"

namespace velt::host {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FileStem(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

namespace {

bool ToLocal(int64_t t, std::tm* out) {
#if defined(_WIN32)
  const __time64_t v = t;
  return _localtime64_s(out, &v) == 0;
#else
  const std::time_t v = static_cast<std::time_t>(t);
  return localtime_r(&v, out) != nullptr;
#endif
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsNoonOf(int64_t t, int year, int month, int day) {
  std::tm tm{};
  return ToLocal(t, &tm) && tm.tm_year == year - 1900 && tm.tm_mon == month - 1 &&
         tm.tm_mday == day && tm.tm_hour == 12 && tm.tm_min == 0 && tm.tm_sec == 0;
}

// The time value of local noon on a day, as LocalNoon gives it.
bool ComputeLocalNoon(int year, int month, int day, int32_t* time) {
  // The zone's offset rarely changes from one bar to the next: try the last
  // one first, and ask mktime only when it does not give noon.
  static thread_local int64_t last_offset = 0;
  const int64_t utc_noon = DaysFromCivil(year, month, day) * 86400 + 43200;
  int64_t t = utc_noon - last_offset;
  if (!IsNoonOf(t, year, month, day)) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
#if defined(_WIN32)
    const __time64_t made = _mktime64(&tm);
#else
    const std::time_t made = std::mktime(&tm);
#endif
    if (made == -1 || !IsNoonOf(made, year, month, day)) return false;
    t = made;
    last_offset = utc_noon - t;
  }
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *time = static_cast<int32_t>(t);
  return true;
}

}  // namespace

bool LocalNoon(int year, int month, int day, int32_t* time) {
  // A screen asks for the same days in every file: each day's answer is
  // kept, for the days whose noon can fit 32 bits (the zone's rules stay as
  // they are while the host runs). Other days are not kept.
  constexpr int64_t kFirstDay = -24860, kDays = 2 * 24860 + 1;  // 1901-12-09 ... 2038-01-23
  constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min(), kNone = kUnknown + 1;
  static thread_local std::vector<int64_t> noons;
  const int64_t days = DaysFromCivil(year, month, day);
  if (days < kFirstDay || days >= kFirstDay + kDays) return ComputeLocalNoon(year, month, day, time);
  if (noons.empty()) noons.assign(kDays, kUnknown);
  int64_t& noon = noons[static_cast<size_t>(days - kFirstDay)];
  if (noon == kUnknown) {
    int32_t t = 0;
    noon = ComputeLocalNoon(year, month, day, &t) ? t : kNone;
  }
  if (noon == kNone) return false;
  *time = static_cast<int32_t>(noon);
  return true;
}

namespace {

enum Column : int {
  kDate, kTime, kOpen, kHigh, kLow, kClose, kVolume, kAmount, kExt0,
  kColumnCount = kExt0 + 12,
};

std::string ColumnName(int c) {
  static const char* const names[] = {"date", "time", "open", "high", "low",
                                      "close", "volume", "amount"};
  return c < kExt0 ? names[c] : "ext" + std::to_string(c - kExt0);
}

int ColumnOf(std::string_view header) {
  const std::string name = Lower(header);
  for (int c = 0; c < kColumnCount; ++c) {
    if (name == ColumnName(c)) return c;
  }
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

struct Field {
  std::string_view text;
  long column;  // 1-based
};

// Splits a line at commas into `fields` (reused from line to line).
void Split(std::string_view line, std::vector<Field>* fields) {
  fields->clear();
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* start = begin;
  for (const char* p = begin;; ++p) {
    if (p == end || *p == ',') {
      fields->push_back({Trim(std::string_view(start, static_cast<size_t>(p - start))),
                         static_cast<long>(start - begin + 1)});
      if (p == end) break;
      start = p + 1;
    }
  }
}

bool Blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

bool ParseInt(std::string_view s, int* out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

// A part of a date, two or four characters, read as ParseInt reads it (an
// optional '-', then digits only), without its general machinery.
bool ParseDatePart(std::string_view s, int* out) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return false;
  int v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = negative ? -v : v;
  return true;
}

// YYYY-MM-DD or YYYYMMDD.
bool ParseDate(std::string_view s, int* y, int* m, int* d) {
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    if (!ParseDatePart(s.substr(0, 4), y) || !ParseDatePart(s.substr(5, 2), m) ||
        !ParseDatePart(s.substr(8, 2), d)) {
      return false;
    }
  } else if (s.size() == 8) {
    if (!ParseDatePart(s.substr(0, 4), y) || !ParseDatePart(s.substr(4, 2), m) ||
        !ParseDatePart(s.substr(6, 2), d)) {
      return false;
    }
  } else {
    return false;
  }
  if (*m < 1 || *m > 12 || *d < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  return *d <= (*m == 2 && !leap ? 28 : kDays[*m - 1]);
}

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
  auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
  uint64_t m = 0;
  const char* const digitsFrom = p;
  for (; p != last && isDigit(*p); ++p) m = m * 10 + static_cast<uint32_t>(*p - '0');
  const long whole = p - digitsFrom;
  if (whole == 0 || whole > 15) return false;
  int decimals = 0;
  if (p != last && *p == '.') {
    const char* const fractionFrom = ++p;
    for (; p != last && isDigit(*p) && p - digitsFrom <= 16; ++p) {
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

// Reads a file in large blocks and hands out its lines one at a time.
class LineReader {
 public:
  // The buffer is kept from file to file (a screen reads thousands).
  explicit LineReader(std::FILE* f) : file_(f), buffer_(Buffer()) {
    if (buffer_.size() < kBlock) buffer_.resize(kBlock);
  }

  bool Next(std::string_view* line) {
    while (true) {
      const char* begin = buffer_.data() + pos_;
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
      if (nl != nullptr) {
        *line = std::string_view(begin, static_cast<size_t>(nl - begin));
        pos_ = static_cast<size_t>(nl - buffer_.data()) + 1;
        return true;
      }
      if (eof_) {
        if (pos_ == end_) return false;
        *line = std::string_view(begin, end_ - pos_);
        pos_ = end_;
        return true;
      }
      // Keep the partial line, grow only for a line longer than a block.
      const size_t rest = end_ - pos_;
      std::memmove(buffer_.data(), begin, rest);
      pos_ = 0;
      end_ = rest;
      if (buffer_.size() - end_ < kBlock / 2) buffer_.resize(buffer_.size() * 2);
      const size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      end_ += n;
      if (n == 0) eof_ = true;
    }
  }

 private:
  static std::vector<char>& Buffer() {
    static thread_local std::vector<char> buffer;
    return buffer;
  }
  static constexpr size_t kBlock = 1 << 20;
  std::FILE* file_;
  std::vector<char>& buffer_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Security ReadBars(const std::string& path, const ReadOptions& options) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail(path + ": cannot open the bar file: " + std::strerror(errno));

  Security s;
  s.file = path;
  s.code = options.code ? *options.code : FileStem(path);
  s.index = options.index || !AllDigits(s.code);
  s.seriesType = options.seriesType;

  LineReader reader(file.get());
  std::string_view line;
  long line_number = 0;
  std::vector<Field> fields;

  // The header: the first line that is not blank.
  bool have_header = false;
  while (reader.Next(&line)) {
    ++line_number;
    if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!Blank(line)) {
      have_header = true;
      break;
    }
  }
  if (!have_header) FailAt(path, 1, 1, "the file is empty: a header row and bars are needed");

  int where[kColumnCount];
  for (int& w : where) w = -1;
  Split(line, &fields);
  const size_t width = fields.size();
  for (size_t k = 0; k < width; ++k) {
    const int c = ColumnOf(fields[k].text);
    if (c < 0) continue;  // a column the host does not use
    if (where[c] >= 0) {
      FailAt(path, line_number, fields[k].column, "column \"" + ColumnName(c) + "\" appears twice");
    }
    where[c] = static_cast<int>(k);
  }
  if (where[kDate] >= 0 && where[kTime] >= 0) {
    FailAt(path, line_number, fields[static_cast<size_t>(where[kTime])].column,
           "the header has both a date and a time column; keep one");
  }
  if (where[kDate] < 0 && where[kTime] < 0) {
    FailAt(path, line_number, 1, "missing column \"date\" (or \"time\") in the header");
  }
  for (int c : {kOpen, kHigh, kLow, kClose, kVolume}) {
    if (where[c] < 0) FailAt(path, line_number, 1, "missing column \"" + ColumnName(c) + "\" in the header");
  }
  s.clockTimes = where[kTime] >= 0;
  s.hasAmount = where[kAmount] >= 0;
  bool any_ext = false;
  for (int c = kExt0; c < kColumnCount; ++c) any_ext = any_ext || where[c] >= 0;

  const long header_line = line_number;
  int64_t previous_time = std::numeric_limits<int64_t>::min();
  while (reader.Next(&line)) {
    ++line_number;
    if (Blank(line)) continue;
    Split(line, &fields);
    if (fields.size() != width) {
      const long column = fields.size() > width ? fields[width].column - 1
                                                : static_cast<long>(Trim(line).size() + 1);
      FailAt(path, line_number, column,
             "ragged row: " + std::to_string(fields.size()) + " fields where the header has " +
                 std::to_string(width));
    }
    auto field = [&](int c) -> const Field& { return fields[static_cast<size_t>(where[c])]; };
    auto number = [&](int c) -> float {
      if (where[c] < 0) return 0.0f;
      const Field& f = field(c);
      if (f.text.empty()) FailAt(path, line_number, f.column, "empty value in column \"" + ColumnName(c) + "\"");
      float v = 0.0f;
      const char* first = f.text.data();
      const char* last = first + f.text.size();
      if (*first == '+') ++first;
      if (ParseShortDecimal(first, last, &v)) return v;
      const auto [p, ec] = std::from_chars(first, last, v);
      // Prices are finite numbers: "nan" and "inf" are not.
      if (p != last || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
          (ec == std::errc() && !std::isfinite(v))) {
        FailAt(path, line_number, f.column,
               "bad number \"" + std::string(f.text) + "\" in column \"" + ColumnName(c) + "\"");
      }
      if (ec == std::errc::result_out_of_range) {
        FailAt(path, line_number, f.column,
               "number \"" + std::string(f.text) + "\" in column \"" + ColumnName(c) +
                   "\" is out of the range of a float");
      }
      return v;
    };

    Bar bar{};
    if (where[kDate] >= 0) {
      const Field& f = field(kDate);
      int y = 0, m = 0, d = 0;
      if (!ParseDate(f.text, &y, &m, &d)) {
        FailAt(path, line_number, f.column,
               "bad date \"" + std::string(f.text) + "\" (YYYY-MM-DD or YYYYMMDD)");
      }
      if (!LocalNoon(y, m, d, &bar.time)) {
        FailAt(path, line_number, f.column,
               "date \"" + std::string(f.text) + "\" has no 32-bit time value on this system");
      }
    } else {
      const Field& f = field(kTime);
      int t = 0;
      if (!ParseInt(f.text.substr(f.text.empty() || f.text[0] != '+' ? 0 : 1), &t)) {
        FailAt(path, line_number, f.column,
               "bad time \"" + std::string(f.text) +
                   "\" (whole seconds since 1970-01-01 00:00 UTC, 32 bits)");
      }
      bar.time = t;
    }
    if (bar.time <= previous_time) {
      const Field& f = field(where[kDate] >= 0 ? kDate : kTime);
      FailAt(path, line_number, f.column, "bar is not later than the bar before it");
    }
    previous_time = bar.time;
    bar.open = number(kOpen);
    bar.high = number(kHigh);
    bar.low = number(kLow);
    bar.close = number(kClose);
    bar.volume = number(kVolume);
    bar.amount = number(kAmount);
    s.bars.push_back(bar);
    ExtBar ext{};
    if (any_ext) {
      for (int c = kExt0; c < kColumnCount; ++c) ext.word[c - kExt0] = number(c);
    }
    s.ext.push_back(ext);
    if (s.bars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) {
      FailAt(path, line_number, 1, "too many bars for one call record");
    }
  }
  if (s.bars.empty()) FailAt(path, header_line + 1, 1, "no bars after the header row");
  return s;
}

}  // namespace velt::host
