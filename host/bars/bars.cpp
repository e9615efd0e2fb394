#include "host/bars/bars.h"

#include <csv.h>
// (What the compiler cannot see through in the library's parser is not ours
// to mend.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <unordered_map>

#include "host/core/error.h"
#include "host/core/text.h"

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

// --- Local time ---------------------------------------------------------------

namespace {

// A T of the calling thread's own, made when the thread first asks. A
// thread_local object with a destructor is not safe at thread exit in the
// MinGW run time, so each is made on the heap and kept, for every thread,
// until the program ends.
template <typename T>
T& ThreadOwn() {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<T>> all;
  static thread_local T* mine = nullptr;
  if (mine == nullptr) {
    auto made = std::make_unique<T>();
    mine = made.get();
    std::lock_guard<std::mutex> lock(mutex);
    all.push_back(std::move(made));
  }
  return *mine;
}

bool ToLocal(int64_t t, std::tm* out) {
#if defined(_WIN32)
  const __time64_t v = t;
  return _localtime64_s(out, &v) == 0;
#else
  const std::time_t v = static_cast<std::time_t>(t);
  return localtime_r(&v, out) != nullptr;
#endif
}

int64_t DaysFromCivil(int year, int month, int day) {
  const date::sys_days d = date::year{year} / date::month{static_cast<unsigned>(month)} /
                           date::day{static_cast<unsigned>(day)};
  return d.time_since_epoch().count();
}

bool IsLocal(int64_t t, int year, int month, int day, int64_t second_of_day) {
  std::tm tm{};
  return ToLocal(t, &tm) && tm.tm_year == year - 1900 && tm.tm_mon == month - 1 &&
         tm.tm_mday == day && tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec == second_of_day;
}

// The time value of a local clock time on a calendar day; false when the
// zone has no such time that day (the clocks skipped it) or its value does
// not fit 32 bits.
bool ComputeLocalTime(int year, int month, int day, int64_t second_of_day, int32_t* time) {
  // The zone's offset rarely changes from one bar to the next: try the last
  // one first, and ask mktime only when it does not give the clock time.
  static thread_local int64_t last_offset = 0;
  const int64_t utc = DaysFromCivil(year, month, day) * 86400 + second_of_day;
  int64_t t = utc - last_offset;
  if (!IsLocal(t, year, month, day, second_of_day)) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = static_cast<int>(second_of_day / 3600);
    tm.tm_min = static_cast<int>(second_of_day / 60 % 60);
    tm.tm_sec = static_cast<int>(second_of_day % 60);
    tm.tm_isdst = -1;
#if defined(_WIN32)
    const __time64_t made = _mktime64(&tm);
#else
    const std::time_t made = std::mktime(&tm);
#endif
    if (made == -1 || !IsLocal(made, year, month, day, second_of_day)) return false;
    t = made;
    last_offset = utc - t;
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
  std::vector<int64_t>& noons = ThreadOwn<std::vector<int64_t>>();
  if (year < -30000 || year > 30000) return false;
  const int64_t days = DaysFromCivil(year, month, day);
  if (days < kFirstDay || days >= kFirstDay + kDays) {
    return ComputeLocalTime(year, month, day, 43200, time);
  }
  if (noons.empty()) noons.assign(kDays, kUnknown);
  int64_t& noon = noons[static_cast<size_t>(days - kFirstDay)];
  if (noon == kUnknown) {
    int32_t t = 0;
    noon = ComputeLocalTime(year, month, day, 43200, &t) ? t : kNone;
  }
  if (noon == kNone) return false;
  *time = static_cast<int32_t>(noon);
  return true;
}

int32_t LocalDayOf(int32_t time) {
  std::tm tm{};
  if (!ToLocal(time, &tm)) return 0;
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// --- Dates and clock times as text ------------------------------------------------

namespace {

struct Day {
  enum Status : uint8_t { Good, Bad, Ambiguous } status = Bad;
  int16_t year = 0;
  uint8_t month = 0, day = 0;
};

// Reads `text` with the date library's parser in one format; true when the
// format takes the whole text and gives a real day.
bool ParseDayAs(std::string_view text, const char* format, Day* out) {
  std::istringstream in{std::string(text)};
  date::year_month_day ymd{};
  in >> date::parse(format, ymd);
  if (in.fail() || in.peek() != std::char_traits<char>::eof() || !ymd.ok()) return false;
  const int year = static_cast<int>(ymd.year());
  if (year < 1 || year > 9999) return false;
  out->status = Day::Good;
  out->year = static_cast<int16_t>(year);
  out->month = static_cast<uint8_t>(static_cast<unsigned>(ymd.month()));
  out->day = static_cast<uint8_t>(static_cast<unsigned>(ymd.day()));
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A day as text: YYYYMMDD, or three groups of digits joined by the same '-',
// '/' or '.': the year first (YYYY-MM-DD), or last when the order of day
// and month is named (3/2/2015 as day first or month first).
Day ReadDay(std::string_view text, DateOrder order) {
  Day day;
  if (text.size() == 8 && std::all_of(text.begin(), text.end(), IsDigit)) {
    ParseDayAs(text, "%Y%m%d", &day);
    return day;
  }
  // The lengths of the three groups of digits and the joining character.
  size_t groups[3] = {0, 0, 0};
  int group = 0;
  char joint = 0;
  for (const char c : text) {
    if (IsDigit(c)) {
      ++groups[group];
    } else if ((c == '-' || c == '/' || c == '.') && group < 2 && groups[group] > 0 &&
               (joint == 0 || c == joint)) {
      joint = c;
      ++group;
    } else {
      return day;
    }
  }
  if (group != 2 || groups[2] == 0) return day;
  const std::string j(1, joint);
  if (groups[0] == 4 && groups[1] <= 2 && groups[2] <= 2) {
    ParseDayAs(text, ("%Y" + j + "%m" + j + "%d").c_str(), &day);
  } else if (groups[0] <= 2 && groups[1] <= 2 && groups[2] == 4) {
    if (order == DateOrder::Unknown) {
      // Which orders would read it, for the message: 1 day first, 2 month first.
      Day as;
      const int readable = (ParseDayAs(text, ("%d" + j + "%m" + j + "%Y").c_str(), &as) ? 1 : 0) |
                           (ParseDayAs(text, ("%m" + j + "%d" + j + "%Y").c_str(), &as) ? 2 : 0);
      if (readable != 0) {
        day.status = Day::Ambiguous;
        day.day = static_cast<uint8_t>(readable);
      }
    } else {
      ParseDayAs(
          text,
          (order == DateOrder::DayFirst ? "%d" + j + "%m" + j + "%Y" : "%m" + j + "%d" + j + "%Y")
              .c_str(),
          &day);
    }
  }
  return day;
}

// A clock time HH:MM or HH:MM:SS as seconds of the day, or -1.
int32_t ReadClock(std::string_view text) {
  // Two or three groups of one or two digits between colons, and nothing
  // else: the parser reads seconds through a floating point value, and a
  // stray sign, star or second colon there ("15:00::0") gives it a NaN to
  // convert.
  size_t groups = 1, digits = 0;
  for (const char c : text) {
    if (c == ':' && digits >= 1 && digits <= 2) {
      ++groups;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return -1;
    }
  }
  if (digits < 1 || digits > 2 || groups < 2 || groups > 3) return -1;
  for (const char* format : {"%H:%M:%S", "%H:%M"}) {
    std::istringstream in{std::string(text)};
    std::chrono::seconds s{};
    in >> date::parse(format, s);
    if (!in.fail() && in.peek() == std::char_traits<char>::eof() && s.count() >= 0 &&
        s.count() < 86400) {
      return static_cast<int32_t>(s.count());
    }
  }
  return -1;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Each distinct text is read once: the files of a market share their days
// and clock times. The tables are the calling thread's and forget all once
// they grow large (a file of many minutes).
template <typename Value>
class TextCache {
 public:
  template <typename Read>
  const Value& Get(std::string_view text, Read read) {
    const auto found = table_.find(text);
    if (found != table_.end()) return found->second;
    if (table_.size() > 100000) table_.clear();
    return table_.emplace(std::string(text), read(text)).first->second;
  }

 private:
  std::unordered_map<std::string, Value, TextHash, std::equal_to<>> table_;
};

const Day& CachedDay(std::string_view text, DateOrder order) {
  TextCache<Day>* caches = ThreadOwn<std::array<TextCache<Day>, 3>>().data();
  return caches[static_cast<int>(order)].Get(
      text, [order](std::string_view t) { return ReadDay(t, order); });
}

int32_t CachedClock(std::string_view text) {
  return ThreadOwn<TextCache<int32_t>>().Get(text, ReadClock);
}

constexpr const char* kDayForms = "YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD or YYYY.MM.DD";
// Why a date with the year last is not read without --date-order.
std::string YearLast(std::string_view text, const Day& day) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  if (day.day == 3) {
    return "ambiguous date " + quoted +
           ": day and month could be either way round: name the "
           "order with --date-order dmy or --date-order mdy";
  }
  return "date " + quoted + " puts the year last: name the order of day and month with " +
         (day.day == 1 ? "--date-order dmy (it can only be day first)"
                       : "--date-order mdy (it can only be month first)");
}

}  // namespace

int32_t DayOption(const std::string& text, DateOrder order, const std::string& option) {
  const Day day = ReadDay(text, order);
  if (day.status == Day::Ambiguous) Fail(option + ": " + YearLast(text, day));
  if (day.status != Day::Good) Fail(option + " " + text + ": not a date (" + kDayForms + ")");
  return day.year * 10000 + day.month * 100 + day.day;
}

// --- Text of the file -------------------------------------------------------------

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail(path + ": cannot open the bar file: " + std::strerror(errno));
  std::string bytes;
  // Read in one go where the size is known, in blocks after it.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) bytes.resize(static_cast<size_t>(size));
    std::rewind(file.get());
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  }
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) bytes.append(block, n);
  if (std::ferror(file.get())) Fail(path + ": cannot read the bar file: " + std::strerror(errno));
  return bytes;
}

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Line and column (1-based; a column counts characters, CR LF and a lone CR
// end a line as LF does) of byte `offset` of `text`.
void PositionOf(std::string_view text, size_t offset, long* line, long* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++*line;
      *column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++*column;
    }
  }
}

// UTF-16 text with a byte-order mark as UTF-8.
std::string FromUtf16(const std::string& path, std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) {
    FailAt(path, 1, 1,
           "the file is UTF-16 (it starts with the byte-order mark) but has an odd "
           "number of bytes");
  }
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 8);
  auto unit = [&](size_t k) {
    const auto a = static_cast<unsigned char>(bytes[k]),
               b = static_cast<unsigned char>(bytes[k + 1]);
    return static_cast<uint32_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  };
  for (size_t k = 0; k < bytes.size(); k += 2) {
    uint32_t c = unit(k);
    if (c >= 0xD800 && c <= 0xDBFF && k + 3 < bytes.size() && unit(k + 2) >= 0xDC00 &&
        unit(k + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 2) - 0xDC00);
      k += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      long line, column;
      PositionOf(out, out.size(), &line, &column);
      FailAt(path, line, column, "the UTF-16 text has a broken surrogate pair here");
    }
    AppendUtf8(&out, c);
  }
  return out;
}

// The file's text as UTF-8, without a byte-order mark. Other encodings are
// refused with what they look like.
std::string TextOf(const std::string& path, std::string bytes) {
  const std::string_view b = bytes;
  if (b.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      b.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
    FailAt(path, 1, 1, "the file is UTF-32 text; save it as UTF-8 (or UTF-16)");
  }
  if (b.substr(0, 2) == "\xFF\xFE") return FromUtf16(path, b.substr(2), false);
  if (b.substr(0, 2) == "\xFE\xFF") return FromUtf16(path, b.substr(2), true);
  if (b.size() >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                        (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0))) {
    FailAt(path, 1, 1,
           "the file looks like UTF-16 text without a byte-order mark; save it as "
           "UTF-8 or as UTF-16 with one");
  }
  if (b.substr(0, 3) == "\xEF\xBB\xBF") bytes.erase(0, 3);
  const std::string_view text = bytes;
  for (size_t i = 0; i < text.size();) {
    // Plain ASCII eight bytes at a time.
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      static const char kHex[] = "0123456789ABCDEF";
      const auto c = static_cast<unsigned char>(text[i]);
      long line, column;
      PositionOf(text, i, &line, &column);
      FailAt(path, line, column,
             std::string("the file is not UTF-8: byte 0x") + kHex[c >> 4] + kHex[c & 15] +
                 " is no UTF-8 character (Latin-1, Windows-1252 or another 8-bit code page?); "
                 "save it as UTF-8");
    }
    i += length;
  }
  return bytes;
}

// --- Numbers -----------------------------------------------------------------------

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
  for (; p != last && isDigit(*p) && p - digitsFrom < 16; ++p)
    m = m * 10 + static_cast<uint32_t>(*p - '0');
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

// Removes the thousands separators `group` from digits[.fraction] (after an
// optional sign) into `out`, with `point` read as the decimal point; false
// unless every group after the first has exactly three digits.
bool Ungroup(std::string_view s, char group, char point, std::string* out) {
  out->clear();
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) *out += s[i++];
  size_t run = 0;
  bool grouped = false;
  for (; i < s.size() && s[i] != point; ++i) {
    if (s[i] == group) {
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

enum class NumberIs : uint8_t { Good, Bad, OutOfRange, Empty };

// The float a field gives. With a semicolon separator a comma is the
// decimal point and a dot groups thousands (a dot alone is still a decimal
// point); otherwise a comma groups thousands.
NumberIs ReadNumber(std::string_view s, char separator, std::string* scratch, float* out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Most numbers are plain digits with a point: no grouping to look for.
  if (!s.empty() && ParseShortDecimal(s.data() + (s[0] == '+' ? 1 : 0), s.data() + s.size(), out)) {
    return NumberIs::Good;
  }
  if (separator == ';' && s.find(',') != std::string_view::npos) {
    if (!Ungroup(s, '.', ',', scratch)) return NumberIs::Bad;
    s = *scratch;
  } else if (s.find(',') != std::string_view::npos ||
             (separator == ';' && std::count(s.begin(), s.end(), '.') > 1)) {
    if (!Ungroup(s, separator == ';' ? '.' : ',', separator == ';' ? ',' : '.', scratch)) {
      return NumberIs::Bad;
    }
    s = *scratch;
  }
  const char* first = s.data();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;
  if (ParseShortDecimal(first, last, out)) return NumberIs::Good;
  const auto [p, ec] = std::from_chars(first, last, *out);
  if (p != last || first == last) return NumberIs::Bad;
  if (ec == std::errc::result_out_of_range) return NumberIs::OutOfRange;
  // Prices are finite numbers: "nan" and "inf" are not.
  return ec == std::errc() && std::isfinite(*out) ? NumberIs::Good : NumberIs::Bad;
}

bool ParseInt32(std::string_view s, int32_t* out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

// The value SecurityCode reads from a code text (leading blanks, a sign,
// digits), or false when the digits do not fit 32 bits.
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

// --- Records and fields ------------------------------------------------------------

// One record: the text of a row without its line end (more than one line
// when a quoted field holds a line end), and the line it starts on.
struct Record {
  std::string_view text;
  long line;
};

// Hands out the records of a text one at a time. A line ends in LF, CR LF
// or a lone CR; a line end inside quotes belongs to the field.
class Records {
 public:
  explicit Records(std::string_view text) : text_(text) {}

  bool Next(Record* record) {
    if (pos_ >= text_.size()) return false;
    record->line = line_;
    const size_t start = pos_;
    const char* const data = text_.data();
    bool quoted = false;
    while (true) {
      // The line's end: the next LF, or a CR before it.
      const char* from = data + pos_;
      const size_t rest = text_.size() - pos_;
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
      const size_t span = lf != nullptr ? static_cast<size_t>(lf - from) : rest;
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', span));
      const size_t end = pos_ + (cr != nullptr ? static_cast<size_t>(cr - from) : span);
      // Quotes before the line end decide whether it ends the record.
      for (const char* q = from;
           (q = static_cast<const char*>(std::memchr(q, '"', data + end - q))) != nullptr; ++q) {
        quoted = !quoted;
      }
      if (end >= text_.size()) {
        record->text = text_.substr(start);
        pos_ = text_.size();
        return true;
      }
      const size_t after =
          end + (data[end] == '\r' && end + 1 < text_.size() && data[end + 1] == '\n' ? 2 : 1);
      ++line_;
      pos_ = after;
      if (!quoted) {
        record->text = text_.substr(start, end - start);
        return true;
      }
    }
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  long line_ = 1;
};

bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The byte where field `k` of a record begins (the record's end for a
// field it does not have).
size_t FieldStart(std::string_view record, char separator, size_t k) {
  bool quoted = false;
  size_t field = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    if (field == k) return i;
    if (record[i] == '"') quoted = !quoted;
    if (record[i] == separator && !quoted) ++field;
  }
  return record.size();
}

// The quote that opens the field left open at the end of a record.
size_t OpeningQuote(std::string_view record) {
  bool quoted = false;
  size_t opened = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    if (record[i] != '"') continue;
    if (!quoted) opened = i;
    quoted = !quoted;
  }
  return opened;
}

// Splits records into fields with libcsv (RFC 4180, strictly). What it does
// with each field is planned by the field's place in the row: its text is
// kept, it is read as a number into a slot, or it is passed over; so that
// numbers are read as libcsv hands them out, without copying.
class FieldReader {
 public:
  static constexpr int kKeep = -1, kSkip = -2;

  FieldReader(const std::string& path, char separator) : path_(path), separator_(separator) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_delim(&parser_, static_cast<unsigned char>(separator));
    // A record comes without its line end (a line end inside quotes is part
    // of its field), so libcsv's own line ends and blanks are the right ones.
  }
  ~FieldReader() { csv_free(&parser_); }
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  // Field k of later records: kKeep, kSkip, or the slot its number goes to
  // (0 ... slots - 1); fields past the plan are passed over. Without a plan
  // every field's text is kept.
  void Plan(std::vector<int> plan, size_t slots) {
    plan_ = std::move(plan);
    values_.assign(slots, 0.0f);
    status_.assign(slots, NumberIs::Good);
    bad_.assign(slots, std::string_view());
  }

  // The fields of a record (valid until the next call): the text of those
  // kept, and of numbers that are not good; empty for the others.
  std::span<const std::string_view> Split(const Record& record) {
    text_.clear();
    ranges_.clear();
    all_blank_ = true;
    const size_t done =
        csv_parse(&parser_, record.text.data(), record.text.size(), &OnField, nullptr, this);
    if (done < record.text.size() || csv_error(&parser_) != CSV_SUCCESS) {
      const size_t at = done < record.text.size() ? done : record.text.size();
      csv_fini(&parser_, nullptr, nullptr, nullptr);
      if (csv_error(&parser_) == CSV_ENOMEM) Fail(path_ + ": out of memory");
      Refuse(record, at,
             "a quote inside a field that is not quoted, or after its closing quote "
             "(a quote in a field is written twice, inside quotes)");
    }
    if (csv_fini(&parser_, &OnField, nullptr, this) != 0 || csv_error(&parser_) != CSV_SUCCESS) {
      Refuse(record, OpeningQuote(record.text), "a quoted field is not closed");
    }
    views_.resize(ranges_.size());
    for (size_t k = 0; k < ranges_.size(); ++k) {
      views_[k] = std::string_view(text_.data() + ranges_[k].first, ranges_[k].second);
    }
    for (size_t slot = 0; slot < bad_.size(); ++slot) {
      if (status_[slot] != NumberIs::Good) bad_[slot] = views_[bad_field_[slot]];
    }
    return views_;
  }

  // Whether every field of the last record was blank.
  bool AllBlank() const { return all_blank_; }
  // The number in a slot, and its text when it is not good.
  NumberIs Number(size_t slot, float* value) const {
    *value = values_[slot];
    return status_[slot];
  }
  std::string_view BadText(size_t slot) const { return bad_[slot]; }

  // Where field k of a record begins, as line and column of the file.
  void Where(const Record& record, size_t k, long* line, long* column) const {
    PositionAt(record, FieldStart(record.text, separator_, k), line, column);
  }

  [[noreturn]] void Refuse(const Record& record, size_t offset, const std::string& message) const {
    long line, column;
    PositionAt(record, offset, &line, &column);
    FailAt(path_, line, column, message);
  }

 private:
  static void OnField(void* data, size_t length, void* self) {
    auto* reader = static_cast<FieldReader*>(self);
    const std::string_view field(static_cast<const char*>(data), length);
    const size_t k = reader->ranges_.size();
    const int what = reader->plan_.empty()      ? kKeep
                     : k < reader->plan_.size() ? reader->plan_[k]
                                                : kSkip;
    const bool blank = Blank(field);
    reader->all_blank_ = reader->all_blank_ && blank;
    bool keep = what == kKeep;
    if (what >= 0) {
      const auto slot = static_cast<size_t>(what);
      NumberIs& status = reader->status_[slot];
      status =
          blank ? NumberIs::Empty
                : ReadNumber(field, reader->separator_, &reader->scratch_, &reader->values_[slot]);
      if (status != NumberIs::Good) {
        keep = true;
        if (reader->bad_field_.size() < reader->status_.size())
          reader->bad_field_.resize(reader->status_.size());
        reader->bad_field_[slot] = k;
      }
    }
    const size_t start = reader->text_.size();
    if (keep) reader->text_.append(field);
    reader->ranges_.emplace_back(start, keep ? length : 0);
  }

  void PositionAt(const Record& record, size_t offset, long* line, long* column) const {
    PositionOf(record.text, std::min(offset, record.text.size()), line, column);
    *line += record.line - 1;
  }

  std::string path_;
  char separator_;
  csv_parser parser_{};
  std::vector<int> plan_;
  // The kept fields of the last record, one after the other in `text_`.
  std::string text_;
  std::vector<std::pair<size_t, size_t>> ranges_;  // each field's start and length in text_
  std::vector<std::string_view> views_;
  bool all_blank_ = true;
  // Each number slot's value and how it read, and the field of those not good.
  std::vector<float> values_;
  std::vector<NumberIs> status_;
  std::vector<size_t> bad_field_;
  std::vector<std::string_view> bad_;
  std::string scratch_;
};

// --- Columns -----------------------------------------------------------------------

enum Column : int {
  kDate,
  kTime,
  kOpen,
  kHigh,
  kLow,
  kClose,
  kVolume,
  kAmount,
  kExt0,
  kColumnCount = kExt0 + 12,
};

std::string ColumnName(int c) {
  static const char* const names[] = {"date", "time",  "open",   "high",
                                      "low",  "close", "volume", "amount"};
  return c < kExt0 ? names[c] : "ext" + std::to_string(c - kExt0);
}

int ColumnOf(std::string_view header) {
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
    header.remove_suffix(1);
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
    header.remove_prefix(1);
  const std::string name = Lower(header);
  for (int c = 0; c < kColumnCount; ++c) {
    if (name == ColumnName(c)) return c;
  }
  return -1;
}

const char* SeparatorName(char c) { return c == ',' ? "comma" : c == ';' ? "semicolon" : "tab"; }

// The separator of a header line: of comma, semicolon and tab, the one
// that makes the most fields name columns of the bars; with none, the one
// it holds most of.
char FindSeparator(const std::string& path, const Record& header) {
  char best = ',';
  size_t best_named = 0, best_count = 0;
  for (const char candidate : {',', ';', '\t'}) {
    size_t named = 0;
    try {
      FieldReader reader(path, candidate);
      for (const std::string_view f : reader.Split(header)) named += ColumnOf(f) >= 0;
    } catch (const InputError&) {
      continue;
    }
    const auto count =
        static_cast<size_t>(std::count(header.text.begin(), header.text.end(), candidate));
    if (named > best_named || (named == best_named && count > best_count)) {
      best = candidate;
      best_named = named;
      best_count = count;
    }
  }
  return best;
}

// --- The bars ----------------------------------------------------------------------

std::string Quoted(std::string_view s) {
  std::string q(1, '"');
  q.append(s);
  q += '"';
  return q;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What may be wrong with a bar that is still read: counted per kind, the
// first line kept.
struct Doubt {
  const char* what;
  long first_line = 0;
  size_t bars = 0;
};

}  // namespace

Security ReadBars(const std::string& path, const ReadOptions& options) {
  Security s;
  s.file = path;
  s.code = options.code ? *options.code : FileStem(path);
  s.index = options.index || !AllDigits(s.code);
  s.indexFromName = s.index && !options.index;
  s.seriesType = options.seriesType;
  if (!s.index && !CodeFits(s.code)) {
    Fail(path + ": the code " + Quoted(s.code) +
         (options.code ? " (--code)" : " (the file's name)") +
         " does not fit the 32-bit number the functions read (at most 2147483647)");
  }

  const std::string text = TextOf(path, ReadWholeFile(path));
  Records records(text);
  Record record{};

  // The header: the first record that is not blank.
  bool have_header = false;
  while (records.Next(&record)) {
    if (!Blank(record.text)) {
      have_header = true;
      break;
    }
  }
  if (!have_header) FailAt(path, 1, 1, "the file is empty: a header row and bars are needed");
  const Record header = record;
  const char separator = options.separator != 0 ? options.separator : FindSeparator(path, header);
  FieldReader reader(path, separator);

  int where[kColumnCount];
  for (int& w : where) w = -1;
  std::vector<std::string> names;
  for (const std::string_view name : reader.Split(header)) names.emplace_back(name);
  const size_t width = names.size();
  for (size_t k = 0; k < width; ++k) {
    const int c = ColumnOf(names[k]);
    if (c < 0) continue;  // a column the host does not use
    if (where[c] >= 0) {
      long line, column;
      reader.Where(header, k, &line, &column);
      FailAt(path, line, column, "column \"" + ColumnName(c) + "\" appears twice");
    }
    where[c] = static_cast<int>(k);
  }
  auto missing = [&](const std::string& what) {
    std::string found;
    for (size_t k = 0; k < names.size() && k < 8; ++k)
      found += (k == 0 ? "" : ", ") + Quoted(names[k]);
    if (names.size() > 8) found += ", ...";
    FailAt(path, header.line, 1,
           "missing column " + what + " in the header (read with a " + SeparatorName(separator) +
               " between fields: " + found + "; --sep names another separator)");
  };
  if (where[kDate] < 0 && where[kTime] < 0) missing("\"date\" (or \"time\")");
  {
    // Dates and times are kept as text, numbers read where libcsv gives them.
    std::vector<int> plan(width, FieldReader::kSkip);
    for (int c = 0; c < kColumnCount; ++c) {
      if (where[c] >= 0) plan[static_cast<size_t>(where[c])] = c <= kTime ? FieldReader::kKeep : c;
    }
    reader.Plan(std::move(plan), kColumnCount);
  }
  for (int c : {kOpen, kHigh, kLow, kClose, kVolume}) {
    if (where[c] < 0) missing(Quoted(ColumnName(c)));
  }
  // A time column beside a date column is the time of day; alone, seconds
  // since 1970 or a date with its time.
  const bool time_of_day = where[kDate] >= 0 && where[kTime] >= 0;
  s.hasAmount = where[kAmount] >= 0;
  bool any_ext = false;
  for (int c = kExt0; c < kColumnCount; ++c) any_ext = any_ext || where[c] >= 0;

  std::vector<long> lines;  // the line of each bar
  while (records.Next(&record)) {
    if (Blank(record.text)) continue;
    const std::span<const std::string_view> fields = reader.Split(record);
    if (reader.AllBlank()) {
      continue;  // a row of empty fields, as some programs end a file
    }
    if (fields.size() != width) {
      const size_t at = fields.size() > width ? FieldStart(record.text, separator, width) - 1
                                              : record.text.size();
      reader.Refuse(record, at,
                    "ragged row: " + std::to_string(fields.size()) +
                        " fields where the header has " + std::to_string(width));
    }
    auto refuse = [&](int c, const std::string& message) {
      long line, column;
      reader.Where(record, static_cast<size_t>(where[c]), &line, &column);
      FailAt(path, line, column, message);
    };
    auto number = [&](int c) -> float {
      if (where[c] < 0) return 0.0f;
      float v = 0.0f;
      const NumberIs is = reader.Number(static_cast<size_t>(c), &v);
      if (is == NumberIs::Empty) refuse(c, "empty value in column \"" + ColumnName(c) + "\"");
      if (is != NumberIs::Good) {
        const std::string_view f = reader.BadText(static_cast<size_t>(c));
        if (is == NumberIs::OutOfRange) {
          refuse(c, "number " + Quoted(f) + " in column \"" + ColumnName(c) +
                        "\" is out of the range of a float");
        }
        refuse(c,
               "bad number " + Quoted(f) + " in column \"" + ColumnName(c) + "\"" +
                   (f.find(',') != std::string_view::npos && separator != ';'
                        ? " (a comma groups thousands here, a decimal comma needs --sep semicolon)"
                        : ""));
      }
      return v;
    };

    Bar bar{};
    auto bad_date = [&](int c, std::string_view t, const Day& day) {
      if (day.status == Day::Ambiguous) refuse(c, YearLast(t, day));
      refuse(c, "bad date " + Quoted(t) + " (" + kDayForms + ", with a time HH:MM[:SS] after a " +
                    "space or T, or seconds since 1970 in a time column)");
    };
    // A day, with a clock time after a blank or a T or from the time column.
    auto read_date = [&](int c, std::string_view t, std::string_view clock_text, int clock_column) {
      t = Trimmed(t);
      clock_text = Trimmed(clock_text);
      std::string_view day_text = t;
      size_t split = 0;
      while (split < t.size() && t[split] != ' ' && t[split] != 'T') ++split;
      if (split == t.size()) split = std::string_view::npos;
      if (split != std::string_view::npos && clock_column < 0) {
        day_text = t.substr(0, split);
        clock_text = Trimmed(t.substr(split + 1));
        clock_column = c;
      }
      const Day& day = CachedDay(day_text, options.dateOrder);
      if (day.status != Day::Good) bad_date(c, day_text, day);
      if (clock_column < 0) {
        if (!LocalNoon(day.year, day.month, day.day, &bar.time)) {
          refuse(c, "date " + Quoted(t) + " has no 32-bit time value on this system");
        }
        return;
      }
      const int32_t second = CachedClock(clock_text);
      if (second < 0) {
        refuse(clock_column, "bad time of day " + Quoted(clock_text) + " (HH:MM or HH:MM:SS)");
      }
      s.clockTimes = true;
      if (!ComputeLocalTime(day.year, day.month, day.day, second, &bar.time)) {
        refuse(c, "the local time " + std::string(day_text) + " " + std::string(clock_text) +
                      " does not exist on this system (the clocks skipped it) or has no 32-bit "
                      "time value");
      }
    };
    if (where[kDate] >= 0) {
      read_date(kDate, fields[static_cast<size_t>(where[kDate])],
                time_of_day ? fields[static_cast<size_t>(where[kTime])] : std::string_view(),
                time_of_day ? kTime : -1);
    } else {
      const std::string_view f = fields[static_cast<size_t>(where[kTime])];
      int32_t t = 0;
      if (ParseInt32(f, &t)) {
        bar.time = t;
        s.clockTimes = true;
      } else if (std::all_of(f.begin(), f.end(),
                             [](char c) { return IsDigit(c) || c == '-' || c == '+'; })) {
        refuse(kTime,
               "bad time " + Quoted(f) +
                   " (whole seconds since 1970-01-01 00:00 UTC, 32 bits, or a date and time)");
      } else {
        read_date(kTime, f, "", -1);
      }
    }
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
    lines.push_back(record.line);
    if (s.bars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) {
      FailAt(path, record.line, 1, "too many bars for one call record");
    }
  }
  if (s.bars.empty()) FailAt(path, header.line + 1, 1, "no bars after the header row");

  // Oldest first, or wholly newest first (read in time order); anything
  // else is refused with both bars.
  const size_t n = s.bars.size();
  auto date_of = [&](size_t i) { return FormatDate(s.bars[i].time, s.clockTimes); };
  auto out_of_order = [&](size_t i, const char* how) {
    FailAt(
        path, lines[i], 1,
        std::string("bar is not ") + how + " than the one before it: line " +
            std::to_string(lines[i]) + " has " + date_of(i) + ", line " +
            std::to_string(lines[i - 1]) + " has " + date_of(i - 1) +
            (n > 2 && i > 1 && std::string(how) == "earlier" ? " (the bars before run newest first)"
                                                             : ""));
  };
  const bool newest_first = n >= 2 && s.bars[1].time < s.bars[0].time;
  for (size_t i = 1; i < n; ++i) {
    if (newest_first ? s.bars[i].time >= s.bars[i - 1].time
                     : s.bars[i].time <= s.bars[i - 1].time) {
      out_of_order(i, newest_first ? "earlier" : "later");
    }
  }
  if (newest_first) {
    s.notes.push_back(path + ":" + std::to_string(lines[0]) +
                      ":1: note: the bars run newest first (" + date_of(0) + " down to " +
                      date_of(n - 1) + "), read in time order");
    std::reverse(s.bars.begin(), s.bars.end());
    std::reverse(s.ext.begin(), s.ext.end());
    std::reverse(lines.begin(), lines.end());
  }

  // Bars that are probably wrong, once per kind with the first of them.
  Doubt doubts[] = {{"the high below the low"},
                    {"the open or the close outside the high-low range"},
                    {"a negative price"},
                    {"a negative volume or amount"}};
  for (size_t i = 0; i < n; ++i) {
    const Bar& b = s.bars[i];
    const bool wrong[] = {
        b.high < b.low,
        b.high >= b.low &&
            (b.open > b.high || b.open < b.low || b.close > b.high || b.close < b.low),
        b.open < 0 || b.high < 0 || b.low < 0 || b.close < 0, b.volume < 0 || b.amount < 0};
    for (size_t k = 0; k < std::size(doubts); ++k) {
      if (!wrong[k]) continue;
      if (doubts[k].bars++ == 0 || lines[i] < doubts[k].first_line) doubts[k].first_line = lines[i];
    }
  }
  for (const Doubt& d : doubts) {
    if (d.bars == 0) continue;
    s.notes.push_back(
        path + ":" + std::to_string(d.first_line) + ":1: warning: " +
        (d.bars == 1 ? std::string("a bar has ") : std::to_string(d.bars) + " bars have ") +
        d.what + (d.bars == 1 ? ", on this line" : ", the first on this line"));
  }
  return s;
}

}  // namespace velt::host
