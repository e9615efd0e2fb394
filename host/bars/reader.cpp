// ReadBars in named steps over one BarFile, the state they share: the
// header is found, then each row becomes a bar as it streams past, and what
// only the whole file can settle (the order of day and month, what the dots
// of a column are, a repeated hour, the direction of time) is settled at
// its end. Of
//
//   Date;Open;High;Low;Close;Volume
//   02.01.2020;1,5;1,6;1,4;1,5;1.310.151
//   03.01.2020;1,5;1,6;1,4;1,5;310.151
//
// the volumes are 1310151 and 310151 (the first shows that dots group
// thousands, so the second's dot does too), the days are 2 and 3 January
// (neither date settles the order of day and month, but --date-order dmy
// does; a 13.01.2020 further down would have settled it, with a note).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "frame/civil_date.h"
#include "host/bars/bars.h"
#include "host/bars/columns.h"
#include "host/bars/dates.h"
#include "host/bars/fields.h"
#include "host/bars/local_clock.h"
#include "host/bars/numbers.h"
#include "host/bars/records.h"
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

namespace {

// Lines before the header, or after the last bar, that are passed over.
constexpr int kMostSkippedLines = 20;

// A place in the file and the text found there, for a message.
struct Sighting {
  long line = 0, column = 0;
  std::string text;  // at most what a message quotes
  bool seen() const { return line > 0; }
};

// What may be wrong with a bar that is still read: counted per kind, the
// first line kept.
struct Doubt {
  const char* what;
  long first_line = 0;
  size_t bars = 0;
};

// A stamp as the row writes it, before the zone makes it an instant.
struct Stamp {
  Day day;               // Good or YearLast; unused for an instant
  int32_t second = -1;   // of the day; -1: a date only
  bool instant = false;  // `time` is already the instant (an offset, Z, or since 1970)
  int64_t time = 0;
};

class BarFile {
 public:
  BarFile(const std::string& path, const ReadOptions& options)
      : path_(path), options_(options), records_(path) {}

  Security Read() {
    NameTheSecurity();
    FindHeader();
    MapColumns();
    ReadRows();
    SettleDateOrder();
    SettleNumberForms();
    if (s_.bars.empty()) {
      if (options_.asOf && past_as_of_) return std::move(s_);
      FailAt(path_, header_.line + 1, 1, "no bars after the header row");
    }
    ResolveRepeatedHours();
    CheckTimeOrder();
    DailyFromMidnights();
    CutAfterAsOf();
    WarnOfDoubts();
    if (options_.asOf == std::nullopt || !s_.bars.empty()) FillExt();
    return std::move(s_);
  }

 private:
  // --- The security ----------------------------------------------------------------

  void NameTheSecurity() {
    s_.file = path_;
    s_.code = options_.code ? *options_.code : FileStem(path_);
    s_.index = options_.index || !AllDigits(s_.code);
    s_.indexFromName = s_.index && !options_.index;
    s_.seriesType = options_.seriesType;
    if (!s_.index && !CodeFits(s_.code)) {
      Fail(path_ + ": the code " + Found(s_.code) +
           (options_.code ? " (--code)" : " (the file's name)") +
           " does not fit the 32-bit number the functions read (at most 2147483647)");
    }
  }

  void Note(long line, long column, const std::string& text) {
    // One line whatever the file put in what it quotes.
    s_.notes.push_back(OneLine(path_ + ":" + std::to_string(line) + ":" + std::to_string(column) +
                               ": note: " + text));
  }

  // --- The header ------------------------------------------------------------------

  // The first line that can be a header; lines before it that cannot be
  // one (a title) are passed over, a few at most.
  void FindHeader() {
    Record record;
    Sighting first;
    int passed = 0;
    long last_passed = 0;
    close_key_ = options_.close.empty() ? std::string() : HeaderKey(options_.close);
    while (records_.Next(&record)) {
      if (Blank(record.text)) continue;
      const char separator =
          options_.separator != 0 ? options_.separator : FindSeparator(path_, record, close_key_);
      if (CouldBeHeader(path_, record, separator, close_key_)) {
        header_text_.assign(record.text);
        header_ = Record{header_text_, record.line};
        separator_ = separator;
        if (passed > 0) {
          Note(first.line, 1,
               (passed == 1 ? std::string("a line") : std::to_string(passed) + " lines") +
                   " before the header (" + Found(first.text) +
                   (passed == 1 ? "" : " ... line " + std::to_string(last_passed)) +
                   ") cannot be a header: passed over");
        }
        return;
      }
      if (passed++ == 0) {
        first.line = record.line;
        first.text.assign(record.text.substr(0, 240));
        first_text_.assign(record.text);
        first_line_ = record.line;
      }
      last_passed = record.line;
      if (passed > kMostSkippedLines) break;
    }
    if (passed == 0) FailAt(path_, 1, 1, "the file is empty: a header row and bars are needed");
    // No header: the first line, read as one, tells what it lacks.
    header_text_ = first_text_;
    header_ = Record{header_text_, first_line_};
    separator_ =
        options_.separator != 0 ? options_.separator : FindSeparator(path_, header_, close_key_);
  }

  [[noreturn]] void MissingColumn(const std::string& what) {
    std::string found;
    for (size_t k = 0; k < names_.size() && k < 8; ++k)
      found += (k == 0 ? "" : ", ") + Found(names_[k]);
    if (names_.size() > 8) found += ", ...";
    FailAt(path_, header_.line, 1,
           "missing column " + what + " in the header (read with a " + SeparatorName(separator_) +
               " between fields: " + found +
               "; --sep names another separator, --close another close column)");
  }

  void MapColumns() {
    fields_ = std::make_unique<FieldReader>(path_, separator_);
    for (int& w : where_) w = -1;
    for (const std::string_view name : fields_->Split(header_)) names_.emplace_back(name);
    width_ = names_.size();
    for (size_t k = 0; k < width_; ++k) {
      const int c = ColumnOf(names_[k], close_key_);
      if (c < 0) continue;  // a column the host does not use
      if (where_[c] >= 0) {
        long line, column;
        fields_->Where(header_, k, &line, &column);
        FailAt(path_, line, column, "column \"" + ColumnName(c) + "\" appears twice");
      }
      where_[c] = static_cast<int>(k);
    }
    if (where_[kDate] < 0 && where_[kTime] < 0 && where_[kDateTime] < 0) {
      MissingColumn("\"date\" (or \"time\" or \"datetime\")");
    }
    if (where_[kDateTime] >= 0 && (where_[kDate] >= 0 || where_[kTime] >= 0)) {
      long line, column;
      fields_->Where(header_, static_cast<size_t>(where_[kDateTime]), &line, &column);
      FailAt(path_, line, column,
             "a date-time column beside a date or time column: which gives the bar's time is "
             "not clear (rename the one not meant)");
    }
    if (!close_key_.empty() && where_[kClose] < 0) {
      MissingColumn(Found(options_.close) + " (--close)");
    }
    for (int c : {kOpen, kHigh, kLow, kClose}) {
      if (where_[c] < 0) MissingColumn(Found(ColumnName(c)));
    }
    if (where_[kVolume] < 0) {
      Note(header_.line, 1, "the file has no volume column: every bar's volume is 0");
    }
    if (!close_key_.empty()) {
      Note(header_.line, 1, "the close is column " + Found(options_.close) + " (--close)");
    }
    s_.hasAmount = where_[kAmount] >= 0;
    for (int c = kExt0; c < kColumnCount; ++c) any_ext_ = any_ext_ || where_[c] >= 0;
    stamp_column_ = where_[kDate] >= 0 ? kDate : where_[kDateTime] >= 0 ? kDateTime : kTime;
    time_of_day_ = where_[kDate] >= 0 && where_[kTime] >= 0;
  }

  // --- The rows --------------------------------------------------------------------

  [[noreturn]] void RefuseField(const Record& record, int c, const std::string& message) {
    long line, column;
    fields_->Where(record, static_cast<size_t>(where_[c]), &line, &column);
    FailAt(path_, line, column, message);
  }

  Sighting At(const Record& record, int c, std::string_view text) {
    Sighting at;
    fields_->Where(record, static_cast<size_t>(where_[c]), &at.line, &at.column);
    at.text.assign(text.substr(0, 240));
    return at;
  }

  // A line that cannot be a bar: where bars were read before, it may be
  // the first line of a footer, passed over if only such lines follow.
  void CannotBeABar(const Record& record, size_t at, const std::string& message) {
    if (s_.bars.empty() && !past_as_of_) fields_->Refuse(record, at, message);
    if (footer_lines_ == 0) {
      long line, column;
      PositionIn(record, at, &line, &column);
      footer_error_ =
          path_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
      footer_first_ = Sighting{record.line, 1, std::string(record.text.substr(0, 240))};
    }
    not_a_bar_ = true;
    if (++footer_lines_ > kMostSkippedLines) throw InputError(footer_error_);
  }

  void ReadRows() {
    Record record;
    while (records_.Next(&record)) {
      if (Blank(record.text)) continue;
      const std::span<const std::string_view> fields = fields_->Split(record);
      if (fields_->AllBlank()) continue;  // a row of empty fields, as some programs end a file
      if (footer_lines_ > 0) {
        // A bar after lines that are not: those were no footer.
        not_a_bar_ = false;
        ReadRow(record, fields, /*probe=*/true);
        if (!not_a_bar_) throw InputError(footer_error_);
        continue;
      }
      if (!ReadRow(record, fields, /*probe=*/false)) break;
    }
    if (repeated_headers_ > 0) {
      Note(first_repeat_, 1,
           repeated_headers_ == 1
               ? std::string("the header is repeated here, among the bars: passed over")
               : "the header is repeated " + std::to_string(repeated_headers_) +
                     " times among the bars, the first here: passed over");
    }
    if (footer_lines_ > 0) {
      Note(footer_first_.line, 1,
           (footer_lines_ == 1 ? std::string("a line") : std::to_string(footer_lines_) + " lines") +
               " after the last bar cannot be " + (footer_lines_ == 1 ? "a bar" : "bars") + " (" +
               Found(footer_first_.text) + "): passed over");
    }
    if (missing_bars_ > 0) {
      Note(first_missing_.line, first_missing_.column,
           (missing_bars_ == 1 ? std::string("a bar has")
                               : std::to_string(missing_bars_) + " bars have") +
               " a missing value (" +
               (Blank(first_missing_.text) ? std::string("an empty field")
                                           : Found(Trimmed(first_missing_.text))) +
               (missing_bars_ == 1 ? ", here" : ", the first here") +
               (options_.missing == Missing::NaN
                    ? "): kept, with NaN there (--missing nan)"
                    : "): left out (--missing nan keeps such bars with NaN there)"));
    }
  }

  bool IsHeaderAgain(std::span<const std::string_view> fields) const {
    // (A bar's first field is most often a date or a number.)
    if (fields.size() != width_ || fields.empty() ||
        (!fields[0].empty() && fields[0][0] >= '0' && fields[0][0] <= '9')) {
      return false;
    }
    for (size_t k = 0; k < width_; ++k) {
      if (HeaderKey(fields[k]) != HeaderKey(names_[k])) return false;
    }
    return true;
  }

  // Reads one row into a bar; false once the rows are past --as-of in a
  // file that runs oldest first (nothing after them is read). With `probe`
  // only whether it is a bar matters: it throws if it is a bad one.
  bool ReadRow(const Record& record, std::span<const std::string_view> fields, bool probe) {
    if (IsHeaderAgain(fields)) {
      if (repeated_headers_++ == 0) first_repeat_ = record.line;
      return true;
    }
    // A line whose date field cannot start a date is no bar (a title, a
    // footer); one that can is a bar, and its faults are the file's.
    const size_t stamp_field = static_cast<size_t>(where_[stamp_column_]);
    const std::string_view stamp_text =
        stamp_field < fields.size() ? Trimmed(fields[stamp_field]) : std::string_view();
    if (!CanStartAStamp(stamp_text)) {
      CannotBeABar(record, FieldStart(record.text, separator_, stamp_field),
                   (stamp_text.empty() ? std::string("no date") : "bad date " + Found(stamp_text)) +
                       " (" + kDayForms + ", with a time HH:MM[:SS] after a space or T)");
      return true;
    }
    size_t count = fields.size();
    // A trailing separator on the row, or on the header alone.
    if (count == width_ + 1 && Blank(fields[width_])) count = width_;
    if (count + 1 == width_ && Blank(names_.back())) count = width_;
    if (count != width_) {
      const size_t at =
          count > width_ ? FieldStart(record.text, separator_, width_) - 1 : record.text.size();
      fields_->Refuse(record, at,
                      "ragged row: " + std::to_string(fields.size()) +
                          " fields where the header has " + std::to_string(width_));
    }
    const Stamp stamp = ReadStamp(record, fields);
    if (probe) return true;

    // Rows after --as-of: only their date is read.
    if (options_.asOf) {
      const int32_t day = DayOfStamp(stamp);
      if (day > *options_.asOf) {
        past_as_of_ = true;
        // Oldest first: nothing later is wanted.
        return !(bars_before_as_of_ && !s_.bars.empty() && Earlier(LastStampDay(), day));
      }
      if (day != 0) bars_before_as_of_ = true;
      last_day_ = day;
    }

    std::array<float, kNumberColumns> values{};
    bool missing = false;
    for (int c = kOpen; c < kColumnCount; ++c) {
      if (where_[c] < 0) continue;
      const std::string_view text = fields[static_cast<size_t>(where_[c])];
      const int slot = c - kOpen;
      const Number n = ReadNumber(text, separator_ == ';', options_.thousands, &scratch_);
      if (n.is == NumberIs::Missing) {
        if (options_.missing == Missing::Refuse) {
          RefuseField(record, c,
                      (Blank(text) ? std::string("empty value") : "missing value " + Found(text)) +
                          " in column \"" + ColumnName(c) + "\"");
        }
        if (!missing && missing_bars_ == 0) first_missing_ = At(record, c, text);
        missing = true;
        values[static_cast<size_t>(slot)] = std::numeric_limits<float>::quiet_NaN();
        continue;
      }
      if (n.is == NumberIs::OutOfRange) {
        RefuseField(record, c,
                    "number " + Found(Trimmed(text)) + " in column \"" + ColumnName(c) +
                        "\" is out of the range of a float");
      }
      if (n.is != NumberIs::Good) {
        RefuseField(record, c,
                    "bad number " + Found(Trimmed(text)) + " in column \"" + ColumnName(c) + "\"" +
                        (text.find(',') != std::string_view::npos && separator_ != ';'
                             ? " (a comma groups thousands here, a decimal comma needs --sep "
                               "semicolon)"
                             : ""));
      }
      values[static_cast<size_t>(slot)] = n.value;
      NumberColumn& column = numbers_[static_cast<size_t>(slot)];
      if (n.dots == kDotsGroup && !column.groups.seen()) column.groups = At(record, c, text);
      if (n.dots == kDecimalComma && !column.comma.seen()) column.comma = At(record, c, text);
      if (n.dots == kDotIsPoint && !column.point.seen()) column.point = At(record, c, text);
      if (n.dots == kDotEither) {
        if (!column.either.seen()) column.either = At(record, c, text);
        column.alternates.emplace_back(static_cast<uint32_t>(s_.bars.size()), n.grouped);
      }
    }
    if (missing) {
      if (options_.missing == Missing::Skip) {
        ++missing_bars_;
        // What the row's numbers showed of its columns' dots stays, but
        // the bar does not.
        for (NumberColumn& column : numbers_) {
          if (!column.alternates.empty() && column.alternates.back().first == s_.bars.size()) {
            column.alternates.pop_back();
          }
        }
        return true;
      }
      ++missing_bars_;
    }
    StoreBar(record, stamp, values);
    return true;
  }

  // Whether a text can begin a bar's date or time: a digit or a sign first,
  // or a month's name.
  static bool CanStartAStamp(std::string_view text) {
    if (text.empty()) return false;
    const char c = text[0];
    return (c >= '0' && c <= '9') || ((c == '-' || c == '+') && text.size() > 1) ||
           BeginsWithMonth(text);
  }

  static std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  // --- Stamps ----------------------------------------------------------------------

  [[noreturn]] void BadDate(const Record& record, int c, std::string_view text) {
    RefuseField(record, c,
                "bad date " + Found(text) + " (" + kDayForms +
                    ", with a time HH:MM[:SS] after a space or T, or seconds since 1970 in a "
                    "time column)");
  }

  // A row's stamp: a day (with the time of day from its own text or the
  // time column), a date and time with an offset, or seconds or
  // milliseconds since 1970.
  Stamp ReadStamp(const Record& record, std::span<const std::string_view> fields) {
    Stamp stamp;
    const int c = stamp_column_;
    const std::string_view text = Trimmed(fields[static_cast<size_t>(where_[c])]);
    if (c != kDate && ReadSinceEpoch(record, c, text, &stamp)) return stamp;
    std::string_view day_text = text, clock_text;
    int clock_column = -1;
    if (time_of_day_) {
      clock_text = Trimmed(fields[static_cast<size_t>(where_[kTime])]);
      clock_column = kTime;
    }
    // (Days by value: a later ReadDay may empty the thread's table of them.)
    std::optional<Day> day;
    if (clock_column < 0) {
      // A date with a time after a blank or a T (2024-01-02 09:31), read
      // at the first of them where the text before is a day, or the day
      // alone (Jan 02, 2024).
      const size_t split = text.find_first_of(" T");
      if (split != std::string_view::npos && split > 0) {
        const Day before = ReadDay(text.substr(0, split));
        if (before.status != Day::Bad) {
          day_text = text.substr(0, split);
          clock_text = Trimmed(text.substr(split + 1));
          clock_column = c;
          day = before;
        }
      }
    }
    if (!day) day = ReadDay(day_text);
    if (day->status == Day::Bad && clock_column < 0) {
      for (size_t k = 1; k < text.size(); ++k) {
        if (text[k] != ' ' && text[k] != 'T') continue;
        const Day before = ReadDay(Trimmed(text.substr(0, k)));
        if (before.status == Day::Bad) continue;
        day_text = Trimmed(text.substr(0, k));
        clock_text = Trimmed(text.substr(k + 1));
        clock_column = c;
        day = before;
        break;
      }
    }
    if (day->status == Day::Bad) BadDate(record, c, day_text);
    stamp.day = *day;
    if (clock_column >= 0) {
      const Clock clock = ReadClock(clock_text);
      if (clock.second < 0) {
        RefuseField(record, clock_column,
                    "bad time of day " + Found(clock_text) +
                        " (HH:MM or HH:MM:SS, HHMMSS or HHMM, optionally with Z or +hh:mm)");
      }
      if (clock.digits_form != 0) {
        if (!clock_form_.seen()) {
          clock_form_ = At(record, clock_column, clock_text);
          clock_digits_ = clock.digits_form;
        } else if (clock_digits_ != clock.digits_form) {
          RefuseField(record, clock_column,
                      "time " + Found(clock_text) + " reads as " +
                          (clock.digits_form == 6 ? "HHMMSS" : "HHMM") + " where " +
                          Found(clock_form_.text) + " on line " + std::to_string(clock_form_.line) +
                          " reads as " + (clock_digits_ == 6 ? "HHMMSS" : "HHMM") +
                          ": a column's times are written one way");
        }
      }
      stamp.second = clock.second;
      s_.clockTimes = true;
      if (clock.zoned) {
        // An instant once its day is known: the offset is kept until then.
        stamp.instant = true;
        stamp.time = -static_cast<int64_t>(clock.offset);  // the day is added when known
      }
      if (clock.second != 0 || clock.zoned) all_midnight_ = false;
    } else {
      all_midnight_ = false;
    }
    if (stamp.day.status == Day::YearLast) SettleFrom(record, c, day_text, stamp.day);
    return stamp;
  }

  // Whole seconds or milliseconds since 1970 in a time or date-time
  // column, told apart by their size and the same for the whole column.
  bool ReadSinceEpoch(const Record& record, int c, std::string_view text, Stamp* stamp) {
    int64_t value = 0;
    if (!ParseInt64(text, &value)) {
      if (!text.empty() &&
          std::all_of(text.begin(), text.end(),
                      [](char x) { return (x >= '0' && x <= '9') || x == '-' || x == '+'; }) &&
          text.find_first_of("-+", 1) == std::string_view::npos) {
        BadDate(record, c, text);
      }
      return false;
    }
    if (text.size() == 8 && value >= 10000101) return false;  // YYYYMMDD
    const int unit = value >= 100000000000LL || value <= -100000000000LL ? 1000 : 1;
    if (epoch_unit_ == 0) {
      epoch_unit_ = unit;
      Note(record.line, 1,
           "column " + Found(HeaderKey(names_[static_cast<size_t>(where_[c])])) + " holds " +
               (unit == 1 ? std::string("seconds") : std::string("milliseconds")) +
               " since 1970-01-01 00:00 UTC" + (unit == 1 ? "" : ", read to the second"));
    } else if (unit != epoch_unit_) {
      RefuseField(record, c,
                  "time " + Found(text) + " is " + (unit == 1 ? "seconds" : "milliseconds") +
                      " since 1970 where the column's first time is " +
                      (epoch_unit_ == 1 ? "seconds" : "milliseconds"));
    }
    const int64_t seconds =
        unit == 1 ? value : (value >= 0 ? value / 1000 : -((-value + 999) / 1000));
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max()) {
      RefuseField(record, c,
                  "time " + Found(text) + " does not fit the 32-bit time of a bar (1901 to 2038)");
    }
    stamp->instant = true;
    stamp->time = seconds;
    stamp->day.status = Day::Good;
    s_.clockTimes = true;
    all_midnight_ = false;
    return true;
  }

  // A date with the year last that only one order reads settles the order
  // of the whole file.
  void SettleFrom(const Record& record, int c, std::string_view text, const Day& day) {
    if (order_ != DateOrder::Unknown) return;
    Day probe;
    const bool day_first = day.In(DateOrder::DayFirst, &probe);
    const bool month_first = day.In(DateOrder::MonthFirst, &probe);
    if (day_first && month_first) {
      if (day.first != day.second && !first_unsettled_.seen()) {
        first_unsettled_ = At(record, c, text);
        unsettled_day_ = day;
      }
      return;
    }
    order_ = day_first ? DateOrder::DayFirst : DateOrder::MonthFirst;
    const Sighting at = At(record, c, text);
    Note(at.line, at.column,
         "the dates put the year last, and " + Found(text) + " can only be " +
             (day_first ? "day first: every date is read day first (dd.mm.yyyy)"
                        : "month first: every date is read month first (mm/dd/yyyy)"));
  }

  // The local day of a stamp (YYYYMMDD), 0 while the order of day and
  // month is not known.
  int32_t DayOfStamp(const Stamp& stamp) const {
    if (stamp.instant && stamp.day.status == Day::Good && stamp.second < 0) {
      return LocalDayOf(static_cast<int32_t>(stamp.time));
    }
    Day day;
    if (!stamp.day.In(order_, &day)) return 0;
    if (stamp.instant) {
      const int64_t t =
          velt::DaysFromCivil({day.year, day.month, day.day}) * 86400 + stamp.second + stamp.time;
      return LocalDayOf(static_cast<int32_t>(std::clamp<int64_t>(
          t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    }
    return day.year * 10000 + day.month * 100 + day.day;
  }

  int32_t LastStampDay() const { return last_day_; }
  static bool Earlier(int32_t a, int32_t b) { return a != 0 && b != 0 && a < b; }

  // The bar time of a stamp whose day is known; false where the local
  // clock skipped it.
  void TimeOf(const Stamp& stamp, const Day& day, size_t bar, long line, long column) {
    Bar& b = s_.bars[bar];
    if (stamp.instant && stamp.second < 0) {
      b.time = static_cast<int32_t>(stamp.time);
      return;
    }
    const int64_t naive = velt::DaysFromCivil({day.year, day.month, day.day}) * 86400 +
                          std::max<int32_t>(stamp.second, 0);
    auto no_time = [&] {
      FailAt(path_, line, column,
             "date " + FormatDay(day) + " has no 32-bit time value (1901 to 2038)");
    };
    if (naive < std::numeric_limits<int32_t>::min() - 86400LL ||
        naive > std::numeric_limits<int32_t>::max() + 86400LL) {
      no_time();
    }
    if (stamp.instant) {
      const int64_t t = naive + stamp.time;
      if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) {
        no_time();
      }
      b.time = static_cast<int32_t>(t);
      return;
    }
    if (stamp.second < 0) {
      if (!LocalNoon(day.year, day.month, day.day, &b.time)) no_time();
      return;
    }
    int32_t instants[2];
    const int count = LocalInstants(day.year, day.month, day.day, stamp.second, instants);
    if (count == 0) {
      const int64_t guess = naive;
      if (guess < std::numeric_limits<int32_t>::min() + 86400LL ||
          guess > std::numeric_limits<int32_t>::max() - 86400LL) {
        no_time();
      }
      FailAt(path_, line, column,
             "the local time " + FormatDay(day) + " " + FormatClock(stamp.second) +
                 " does not exist in the zone " + ZoneName(guess) +
                 " (the clocks skipped it that day)");
    }
    b.time = instants[0];
    if (count == 2) repeated_.emplace_back(static_cast<uint32_t>(bar), instants[1]);
  }

  static std::string FormatDay(const Day& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
  }
  static std::string FormatClock(int32_t second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                  second % 60);
    return text;
  }

  void StoreBar(const Record& record, const Stamp& stamp,
                const std::array<float, kNumberColumns>& values) {
    const size_t bar = s_.bars.size();
    if (bar >= static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) {
      FailAt(path_, record.line, 1, "too many bars for one call record");
    }
    Bar b{};
    b.open = values[kOpen - kOpen];
    b.high = values[kHigh - kOpen];
    b.low = values[kLow - kOpen];
    b.close = values[kClose - kOpen];
    b.volume = values[kVolume - kOpen];
    b.amount = values[kAmount - kOpen];
    s_.bars.push_back(b);
    if (any_ext_) {
      ExtBar ext{};
      for (int c = kExt0; c < kColumnCount; ++c)
        ext.word[c - kExt0] = values[static_cast<size_t>(c - kOpen)];
      s_.ext.push_back(ext);
    }
    lines_.push_back(record.line);
    long line, column;
    fields_->Where(record, static_cast<size_t>(where_[stamp_column_]), &line, &column);
    Day day;
    if (stamp.instant && stamp.second < 0) {
      TimeOf(stamp, stamp.day, bar, line, column);
    } else if (stamp.day.In(order_, &day)) {
      TimeOf(stamp, day, bar, line, column);
    } else {
      pending_.push_back(Pending{static_cast<uint32_t>(bar), stamp, column});
    }
    if (order_ != DateOrder::Unknown && !pending_.empty()) ResolvePending();
  }

  // --- What the whole file settles -------------------------------------------------

  void ResolvePending() {
    for (const Pending& p : pending_) {
      Day day;
      p.stamp.day.In(order_, &day);
      TimeOf(p.stamp, day, p.bar, lines_[p.bar], p.column);
    }
    pending_.clear();
    pending_.shrink_to_fit();
  }

  void SettleDateOrder() {
    if (pending_.empty()) return;
    // No date settled it: every one reads either way.
    if (options_.dateOrder == DateOrder::Unknown) {
      FailAt(path_, first_unsettled_.line, first_unsettled_.column,
             YearLastMessage(first_unsettled_.text, unsettled_day_));
    }
  }

  // A column's dots read one way: grouping thousands where any value shows
  // it (or a decimal comma is in the file), a decimal point where any value
  // shows that; both, or neither where a value reads either way, refuse.
  void SettleNumberForms() {
    bool comma_in_file = false;
    for (const NumberColumn& column : numbers_) {
      comma_in_file = comma_in_file || column.groups.seen() || column.comma.seen();
    }
    for (size_t slot = 0; slot < numbers_.size(); ++slot) {
      NumberColumn& column = numbers_[slot];
      const std::string name = ColumnName(static_cast<int>(slot) + kOpen);
      const Sighting& other = column.groups.seen() ? column.groups : column.comma;
      if (other.seen() && column.point.seen()) {
        const bool point_later = column.point.line > other.line;
        const Sighting& later = point_later ? column.point : other;
        FailAt(path_, later.line, later.column,
               "column \"" + name + "\" reads a dot two ways: " + Found(Trimmed(other.text)) +
                   " (line " + std::to_string(other.line) + ") " +
                   (column.groups.seen() ? "groups thousands with dots"
                                         : "has a decimal comma, so dots group thousands") +
                   ", " + Found(Trimmed(column.point.text)) + " (line " +
                   std::to_string(column.point.line) +
                   ") has a decimal point; --thousands dot or --thousands none names the form");
      }
      if (!column.either.seen() || column.point.seen()) continue;  // points, as read
      if (comma_in_file) {
        for (const auto& [bar, grouped] : column.alternates) {
          if (bar < s_.bars.size()) SetNumber(bar, static_cast<int>(slot), grouped);
        }
        continue;
      }
      const std::string text(Trimmed(column.either.text));
      std::string grouped = text;
      grouped.erase(std::remove(grouped.begin(), grouped.end(), '.'), grouped.end());
      FailAt(path_, column.either.line, column.either.column,
             "column \"" + name + "\" reads " + Found(text) + " as " + text + " or as " + grouped +
                 " (a dot grouping thousands), and no value of the file settles which: "
                 "--thousands dot or --thousands none names it");
    }
  }

  void SetNumber(size_t bar, int slot, float v) {
    Bar& b = s_.bars[bar];
    switch (slot + kOpen) {
      case kOpen:
        b.open = v;
        break;
      case kHigh:
        b.high = v;
        break;
      case kLow:
        b.low = v;
        break;
      case kClose:
        b.close = v;
        break;
      case kVolume:
        b.volume = v;
        break;
      case kAmount:
        b.amount = v;
        break;
      default:
        s_.ext[bar].word[slot + kOpen - kExt0] = v;
        break;
    }
  }

  // An hour the clocks repeat is read in time order: the earlier instant
  // first, the later once the bars have passed it.
  void ResolveRepeatedHours() {
    if (repeated_.empty()) return;
    const size_t n = s_.bars.size();
    const bool newest_first = n >= 2 && s_.bars[n - 1].time < s_.bars[0].time;
    int64_t previous = std::numeric_limits<int64_t>::min();
    auto step = [&](size_t i, const std::pair<uint32_t, int32_t>* later) {
      if (later != nullptr && s_.bars[i].time <= previous) s_.bars[i].time = later->second;
      previous = s_.bars[i].time;
    };
    if (!newest_first) {
      size_t r = 0;
      for (size_t i = 0; i < n; ++i) {
        const bool has = r < repeated_.size() && repeated_[r].first == i;
        step(i, has ? &repeated_[r++] : nullptr);
      }
    } else {
      size_t r = repeated_.size();
      for (size_t i = n; i-- > 0;) {
        const bool has = r > 0 && repeated_[r - 1].first == i;
        step(i, has ? &repeated_[--r] : nullptr);
      }
    }
  }

  // Oldest first, or wholly newest first (read in time order); anything
  // else is refused with both bars.
  void CheckTimeOrder() {
    const size_t n = s_.bars.size();
    auto date_of = [&](size_t i) { return FormatDate(s_.bars[i].time, s_.clockTimes); };
    auto out_of_order = [&](size_t i, const char* how) {
      FailAt(path_, lines_[i], 1,
             std::string("bar is not ") + how + " than the one before it: line " +
                 std::to_string(lines_[i]) + " has " + date_of(i) + ", line " +
                 std::to_string(lines_[i - 1]) + " has " + date_of(i - 1) +
                 (n > 2 && i > 1 && std::string(how) == "earlier"
                      ? " (the bars before run newest first)"
                      : ""));
    };
    const bool newest_first = n >= 2 && s_.bars[1].time < s_.bars[0].time;
    for (size_t i = 1; i < n; ++i) {
      if (newest_first ? s_.bars[i].time >= s_.bars[i - 1].time
                       : s_.bars[i].time <= s_.bars[i - 1].time) {
        out_of_order(i, newest_first ? "earlier" : "later");
      }
    }
    if (newest_first) {
      Note(lines_[0], 1,
           "the bars run newest first (" + date_of(0) + " down to " + date_of(n - 1) +
               "), read in time order");
      std::reverse(s_.bars.begin(), s_.bars.end());
      std::reverse(s_.ext.begin(), s_.ext.end());
      std::reverse(lines_.begin(), lines_.end());
    }
  }

  // Every bar at 00:00 local time: a daily file that writes a time, read
  // as days.
  void DailyFromMidnights() {
    if (!all_midnight_ || !s_.clockTimes) return;
    for (Bar& b : s_.bars) {
      const int32_t day = LocalDayOf(b.time);
      if (!LocalNoon(day / 10000, day / 100 % 100, day % 100, &b.time)) return;
    }
    s_.clockTimes = false;
    Note(header_.line, 1, "every bar's time of day is 00:00: read as daily bars");
  }

  void CutAfterAsOf() {
    if (!options_.asOf) return;
    size_t keep = s_.bars.size();
    while (keep > 0 && LocalDayOf(s_.bars[keep - 1].time) > *options_.asOf) --keep;
    s_.bars.resize(keep);
    if (any_ext_) s_.ext.resize(keep);
    lines_.resize(keep);
  }

  // Bars that are probably wrong, once per kind with the first of them.
  void WarnOfDoubts() {
    Doubt doubts[] = {{"the high below the low"},
                      {"the open or the close outside the high-low range"},
                      {"a negative price"},
                      {"a negative volume or amount"}};
    for (size_t i = 0; i < s_.bars.size(); ++i) {
      const Bar& b = s_.bars[i];
      const bool wrong[] = {
          b.high < b.low,
          b.high >= b.low &&
              (b.open > b.high || b.open < b.low || b.close > b.high || b.close < b.low),
          b.open < 0 || b.high < 0 || b.low < 0 || b.close < 0, b.volume < 0 || b.amount < 0};
      for (size_t k = 0; k < std::size(doubts); ++k) {
        if (!wrong[k]) continue;
        if (doubts[k].bars++ == 0 || lines_[i] < doubts[k].first_line) {
          doubts[k].first_line = lines_[i];
        }
      }
    }
    for (const Doubt& d : doubts) {
      if (d.bars == 0) continue;
      s_.notes.push_back(
          path_ + ":" + std::to_string(d.first_line) + ":1: warning: " +
          (d.bars == 1 ? std::string("a bar has ") : std::to_string(d.bars) + " bars have ") +
          d.what + (d.bars == 1 ? ", on this line" : ", the first on this line"));
    }
  }

  void FillExt() {
    if (!any_ext_) s_.ext.resize(s_.bars.size());  // zeros, untouched
  }

  struct NumberColumn {
    Sighting groups, comma, point, either;               // the first value of each form
    std::vector<std::pair<uint32_t, float>> alternates;  // bar, its value with dots grouping
  };
  struct Pending {
    uint32_t bar;
    Stamp stamp;
    long column;
  };

  const std::string& path_;
  const ReadOptions& options_;
  Security s_;
  RecordStream records_;
  std::unique_ptr<FieldReader> fields_;
  std::string scratch_;

  // The header.
  std::string header_text_, first_text_;
  long first_line_ = 1;
  Record header_;
  char separator_ = ',';
  std::string close_key_;
  std::vector<std::string> names_;
  size_t width_ = 0;
  int where_[kColumnCount];
  int stamp_column_ = kDate;
  bool time_of_day_ = false, any_ext_ = false;

  // The rows.
  std::vector<long> lines_;  // the line of each bar
  std::array<NumberColumn, kNumberColumns> numbers_;
  DateOrder order_ = options_.dateOrder;
  std::vector<Pending> pending_;  // bars whose day waits for the order of day and month
  Sighting first_unsettled_;
  Day unsettled_day_;
  Sighting clock_form_;
  uint8_t clock_digits_ = 0;
  int epoch_unit_ = 0;
  bool all_midnight_ = true;
  std::vector<std::pair<uint32_t, int32_t>> repeated_;  // bar, its later instant
  size_t missing_bars_ = 0;
  Sighting first_missing_;
  size_t repeated_headers_ = 0;
  long first_repeat_ = 0;
  int footer_lines_ = 0;
  bool not_a_bar_ = false;  // the last row read could not be a bar
  std::string footer_error_;
  Sighting footer_first_;
  bool past_as_of_ = false, bars_before_as_of_ = false;
  int32_t last_day_ = 0;
};

}  // namespace

Security ReadBars(const std::string& path, const ReadOptions& options) {
  return BarFile(path, options).Read();
}

}  // namespace velt::host
