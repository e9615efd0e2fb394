// Days and clock times read from text, each distinct text once: the files of
// a market share their days and clock times. "2024-01-02", "20240102",
// "Jan 02, 2024" and "02-Jan-2024" are the same Day {2024, 1, 2}; "3/2/2015"
// is YearLast {first 3, second 2, year 2015}, 3 February day first and
// 2 March month first; "09:31", "0931" and "093100.5Z" are the clock's
// second 34260 (the last at UTC).
#include "host/bars/dates.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "host/bars/thread_own.h"
#include "host/core/error.h"
#include "host/core/text.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace velt::host {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A real day of the years 1 to 9999, checked with the date library.
bool MakeDay(int year, int month, int day, Day* out) {
  // Checked before the date library sees the values, because it keeps month and day in one byte
  // each, where 257 would wrap to 1. The library then refuses days such as 30 February. out is
  // written only on success, so a caller's Day keeps its defaults otherwise.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return false;
  out->status = Day::Good;
  out->year = static_cast<int16_t>(year);
  out->month = static_cast<uint8_t>(month);
  out->day = static_cast<uint8_t>(day);
  return true;
}

// Does not check its input: callers pass digits only, at most four of them, so the sum cannot
// overflow. Empty text gives 0.
int Number(std::string_view digits) {
  int v = 0;
  for (const char c : digits) v = v * 10 + (c - '0');
  return v;
}

// January is 1, by its English name or the name's first three letters or
// more ("Sept"); 0 for any other word.
int MonthNamed(std::string_view word) {
  static const char* const kMonths[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
  // Three letters are the fewest that tell all months apart: "ju" fits both June and July, "ma"
  // both March and May.
  if (word.size() < 3) return 0;
  const std::string lower = Lower(word);
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kMonths[m];
    if (lower.size() <= name.size() && name.substr(0, lower.size()) == lower) return m + 1;
  }
  return 0;
}

// Depends on the text alone, which is what lets ReadDay cache it: a day whose order is open comes
// back as YearLast and is settled later by Day::In. Every early return hands back the default Day,
// meaning not a date.
Day Parse(std::string_view text) {
  Day day;
  // Taken first because eight digits in a row would be a single word below and fail the count of
  // three.
  if (text.size() == 8 && std::all_of(text.begin(), text.end(), IsDigit)) {
    MakeDay(Number(text.substr(0, 4)), Number(text.substr(4, 2)), Number(text.substr(6, 2)), &day);
    return day;
  }
  // Up to three words of digits or letters and what joins them.
  std::array<std::string_view, 3> words;
  std::array<char, 2> joints{};
  size_t count = 0, i = 0;
  while (i < text.size()) {
    if (count == 3) return day;
    const size_t from = i;
    const bool letters = IsLetter(text[i]);
    while (i < text.size() && (letters ? IsLetter(text[i]) : IsDigit(text[i]))) ++i;
    // An empty word means a character that is neither letter nor digit where a word should start,
    // such as a leading blank or the second '-' in "2024--01".
    if (i == from) return day;
    words[count++] = text.substr(from, i - from);
    if (i == text.size()) break;
    // The joint: one of - / . or blanks and commas.
    const size_t joint_from = i;
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    if (i == joint_from) {
      if (text[i] != '-' && text[i] != '/' && text[i] != '.') return day;
      ++i;
    }
    // Only the first character of a joint is kept: "Jan 02, 2024" gives ' ' and ','. The
    // digits-only forms compare these; the named-month form does not.
    if (count <= 2) joints[count - 1] = text[joint_from];
    // Text that ends in a joint, such as "2024-01-02-", is refused.
    if (i == text.size()) return day;
  }
  if (count != 3) return day;
  int named = -1;
  for (size_t k = 0; k < 3; ++k) {
    if (IsLetter(words[k][0])) {
      if (named >= 0) return day;
      named = static_cast<int>(k);
    }
  }
  if (named >= 0) {
    // A month by name: the year is the word of four digits, the day the
    // other, one or two digits.
    const int month = MonthNamed(words[static_cast<size_t>(named)]);
    if (month == 0) return day;
    std::string_view year, day_of_month;
    // The length of a word decides its role, not its place, so "2024 Jan 02" and "02-Jan-2024"
    // both work. Two words of the same kind, or one of three digits, are refused.
    for (size_t k = 0; k < 3; ++k) {
      if (static_cast<int>(k) == named) continue;
      if (words[k].size() == 4 && year.empty()) {
        year = words[k];
      } else if (words[k].size() <= 2 && day_of_month.empty()) {
        day_of_month = words[k];
      } else {
        return day;
      }
    }
    if (year.empty() || day_of_month.empty()) return day;
    MakeDay(Number(year), month, Number(day_of_month), &day);
    return day;
  }
  // Digits joined by the same '-', '/' or '.'.
  if (joints[0] != joints[1] || (joints[0] != '-' && joints[0] != '/' && joints[0] != '.')) {
    return day;
  }
  if (words[0].size() == 4 && words[1].size() <= 2 && words[2].size() <= 2) {
    MakeDay(Number(words[0]), Number(words[1]), Number(words[2]), &day);
  } else if (words[0].size() <= 2 && words[1].size() <= 2 && words[2].size() == 4) {
    Day probe;
    const int a = Number(words[0]), b = Number(words[1]), year = Number(words[2]);
    // At least one order must give a real day: 13/2/2015 passes as 13 February, while 31/4/2015
    // fails both ways. YearLastMessage relies on this.
    if (MakeDay(year, b, a, &probe) || MakeDay(year, a, b, &probe)) {
      day.status = Day::YearLast;
      day.year = static_cast<int16_t>(year);
      day.first = static_cast<uint8_t>(a);
      day.second = static_cast<uint8_t>(b);
    }
  }
  return day;
}

Clock ParseClock(std::string_view text) {
  Clock clock;
  size_t i = 0;
  // Takes up to `most` digits and moves the shared position i past them. It may return fewer, even
  // none, so callers check the length.
  auto digits = [&](size_t most) {
    const size_t from = i;
    while (i < text.size() && IsDigit(text[i]) && i - from < most) ++i;
    return text.substr(from, i - from);
  };
  int hour = 0, minute = 0, second = 0;
  const std::string_view first = digits(6);
  if (first.empty()) return clock;
  if (i < text.size() && text[i] == ':') {
    // "9:31" is accepted, but three or more digits before a colon are not an hour.
    if (first.size() > 2) return clock;
    hour = Number(first);
    ++i;
    const std::string_view m = digits(2);
    if (m.size() != 2) return clock;
    minute = Number(m);
    if (i < text.size() && text[i] == ':') {
      ++i;
      const std::string_view s = digits(2);
      if (s.size() != 2) return clock;
      second = Number(s);
    }
  } else if (first.size() >= 3) {
    // HHMMSS, HMMSS, HHMM, HMM.
    const bool seconds = first.size() >= 5;
    // Minutes and seconds have two digits each and the hour gets the rest: "93100" has h = 1 and
    // reads 9, 31, 00, which is second 34260; "931" reads 9 and 31.
    const size_t h = first.size() - (seconds ? 4 : 2);
    hour = Number(first.substr(0, h));
    minute = Number(first.substr(h, 2));
    second = seconds ? Number(first.substr(h + 2, 2)) : 0;
    clock.digits_form = seconds ? 6 : 4;
  } else {
    return clock;
  }
  if (i < text.size() && text[i] == '.' && clock.digits_form == 0 && i + 1 < text.size() &&
      IsDigit(text[i + 1])) {
    ++i;
    digits(12);  // a fraction of a second, dropped
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size()) {
    if (text[i] == 'Z' || text[i] == 'z') {
      clock.zoned = true;
      ++i;
    } else if (text[i] == '+' || text[i] == '-') {
      const int sign = text[i] == '-' ? -1 : 1;
      ++i;
      const std::string_view hh = digits(2);
      // Returns a fresh Clock because digits_form may already be set on this one.
      if (hh.size() != 2) return Clock{};
      int mm = 0;
      if (i < text.size() && text[i] == ':') ++i;
      if (i < text.size()) {
        const std::string_view m = digits(2);
        if (m.size() != 2) return Clock{};
        mm = Number(m);
      }
      if (Number(hh) > 14 || mm > 59) return Clock{};
      clock.zoned = true;
      // The offset is stored beside the time and not applied to it: "+05:30" gives 19800, "-0330"
      // gives -12600.
      clock.offset = sign * (Number(hh) * 3600 + mm * 60);
    }
  }
  // Leftover text fails the whole reading, such as the seventh digit of "0931001". Ranges are
  // checked only here, for both forms; 24:00 and a second of 60 are refused.
  if (i != text.size() || hour > 23 || minute > 59 || second > 59) return Clock{};
  clock.second = hour * 3600 + minute * 60 + second;
  return clock;
}

// Together with std::equal_to<>, is_transparent lets find take a string_view, so a text already in
// the table costs no std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The calling thread's table of texts read; it forgets all once it grows
// large (a file of many minutes).
template <typename Value>
class TextCache {
 public:
  // The reference stays good until a later call clears the table; ReadDay and ReadClock copy the
  // value out at once. Texts that failed to parse are cached too.
  template <typename Read>
  const Value& Get(std::string_view text, Read read) {
    const auto found = table_.find(text);
    if (found != table_.end()) return found->second;
    // Cleared before the insert, so the entry about to be returned survives.
    if (table_.size() > 100000) table_.clear();
    return table_.emplace(std::string(text), read(text)).first->second;
  }

 private:
  std::unordered_map<std::string, Value, TextHash, std::equal_to<>> table_;
};

}  // namespace

// Settles a YearLast day with the given order: 3/2/2015 is 3 February under DayFirst and 2 March
// under MonthFirst. It returns false when the order is Unknown and the two numbers differ, or when
// that order gives no real day. Any other status is copied to out even when it is not Good, so
// callers must check the result.
bool Day::In(DateOrder order, Day* out) const {
  if (status != YearLast) {
    *out = *this;
    return status == Good;
  }
  if (first == second) return MakeDay(year, first, first, out);  // either way the same
  return order == DateOrder::DayFirst     ? MakeDay(year, second, first, out)
         : order == DateOrder::MonthFirst ? MakeDay(year, first, second, out)
                                          : false;
}

bool BeginsWithMonth(std::string_view text) {
  // The cap of 12 exceeds the longest month name, nine letters, so a longer word cut short still
  // cannot match.
  size_t letters = 0;
  while (letters < text.size() && letters < 12 && IsLetter(text[letters])) ++letters;
  return MonthNamed(text.substr(0, letters)) != 0;
}

Day ReadDay(std::string_view text) { return ThreadOwn<TextCache<Day>>().Get(text, Parse); }

Clock ReadClock(std::string_view text) {
  return ThreadOwn<TextCache<Clock>>().Get(text, ParseClock);
}

// Expects a day that is YearLast. As Parse made sure one order works, failing day first leaves
// month first: 2/13/2015 gets the mdy advice.
std::string YearLastMessage(std::string_view text, const Day& day) {
  Day probe;
  const bool day_first = day.In(DateOrder::DayFirst, &probe);
  const bool month_first = day.In(DateOrder::MonthFirst, &probe);
  const std::string quoted = Found(text);
  if (day_first && month_first) {
    return "ambiguous date " + quoted +
           ": day and month could be either way round: name the "
           "order with --date-order dmy or --date-order mdy";
  }
  return "date " + quoted + " puts the year last: name the order of day and month with " +
         (day_first ? "--date-order dmy (it can only be day first)"
                    : "--date-order mdy (it can only be month first)");
}

int32_t DayOption(const std::string& text, DateOrder order, const std::string& option) {
  const Day read = ReadDay(text);
  Day day;
  if (read.status == Day::YearLast && order == DateOrder::Unknown) {
    Fail(option + ": " + YearLastMessage(text, read));
  }
  if (!read.In(order, &day)) Fail(option + " " + text + ": not a date (" + kDayForms + ")");
  // 2024-01-02 becomes 20240102. Years stop at 9999, so the result fits 32 bits, and such values
  // compare in calendar order.
  return day.year * 10000 + day.month * 100 + day.day;
}

}  // namespace velt::host
