// The C interface of the bar reader (velt_bars.h): ReadBars behind plain
// functions that never throw.
#include "host/bars/velt_bars.h"

#include <exception>
#include <new>
#include <string>

#include "host/bars/bars.h"
#include "host/bars/local_clock.h"
#include "host/core/c_interface.h"

// Owns the Security that ReadBars returned. The pointers handed out by velt_bars_bars,
// velt_bars_ext, velt_bars_code and velt_bars_note point into it, so they are good until
// velt_bars_free.
struct VeltBars {
  velt::host::Security security;
};

namespace {

using velt::host::TellCaller;

// The reader's options from the C ones; false (with the message) for a
// value no option of velt-host's takes.
bool OptionsOf(const VeltBarsOptions* in, velt::host::ReadOptions* out, std::string* message) {
  using velt::host::DateOrder;
  using velt::host::Missing;
  using velt::host::Thousands;
  // Without options *out stays as the caller made it, with the defaults of ReadOptions.
  if (in == nullptr) return true;
  if (in->code != nullptr) out->code = std::string(in->code);
  out->index = in->index != 0;
  out->seriesType = in->series_type;
  // Tested as the full int32_t, before the cast to char: 300 would narrow to 44, a comma, where
  // char has eight bits.
  if (in->separator != 0 && in->separator != ',' && in->separator != ';' && in->separator != '\t') {
    *message = "the separator is a comma, a semicolon or a tab";
    return false;
  }
  out->separator = static_cast<char>(in->separator);
  // The position in each table is the value of the C enum: VELT_DATE_ORDER_DMY is 1 and picks
  // DayFirst.
  static constexpr DateOrder kOrders[] = {DateOrder::Unknown, DateOrder::DayFirst,
                                          DateOrder::MonthFirst};
  static constexpr Thousands kThousands[] = {Thousands::Unknown, Thousands::Dot, Thousands::None};
  static constexpr Missing kMissing[] = {Missing::Skip, Missing::NaN, Missing::Refuse};
  // The three values index the tables below, so the range test has to come first.
  if (in->date_order < 0 || in->date_order > 2 || in->thousands < 0 || in->thousands > 2 ||
      in->missing < 0 || in->missing > 2) {
    *message = "date_order, thousands and missing each take one of three values (0, 1, 2)";
    return false;
  }
  out->dateOrder = kOrders[in->date_order];
  out->thousands = kThousands[in->thousands];
  out->missing = kMissing[in->missing];
  if (in->close != nullptr) out->close = in->close;
  if (in->as_of != 0) {
    const int32_t d = in->as_of;
    // The month is d / 100 % 100 and the day d % 100: 20240315 gives 3 and 15. The lowest value
    // taken, 10101, is 1 January of year 1.
    if (d < 10101 || d > 99991231 || d / 100 % 100 < 1 || d / 100 % 100 > 12 || d % 100 < 1 ||
        d % 100 > 31) {
      *message = "as_of is a day as YYYYMMDD, not " + std::to_string(d);
      return false;
    }
    out->asOf = d;
  }
  return true;
}

}  // namespace

extern "C" {

VeltBars* velt_bars_read(const char* path, const VeltBarsOptions* options, char* error,
                         size_t error_size) {
  if (path == nullptr) {
    TellCaller(error, error_size, "velt_bars_read: a path is needed");
    return nullptr;
  }
  // No exception may cross into a C caller, so what is thrown from here on ends as a message in
  // error and a NULL result.
  try {
    velt::host::ReadOptions read;
    std::string message;
    if (!OptionsOf(options, &read, &message)) {
      TellCaller(error, error_size, message);
      return nullptr;
    }
    velt::host::FollowZone();
    auto* bars = new VeltBars;
    // The handle is a plain pointer, so a failed read has to delete it here before the exception
    // goes on to the outer handlers, which write the message.
    try {
      bars->security = velt::host::ReadBars(path, read);
    } catch (...) {
      delete bars;
      throw;
    }
    // From here the caller owns the handle and gives it back through velt_bars_free.
    return bars;
  } catch (const std::bad_alloc&) {
    // Has to stand before the std::exception handler: bad_alloc derives from it, and its what()
    // would not name the file.
    TellCaller(error, error_size, std::string(path) + ": not enough memory to read the bars");
  } catch (const std::exception& e) {
    TellCaller(error, error_size, e.what());
  } catch (...) {
    TellCaller(error, error_size, std::string(path) + ": the bar file could not be read");
  }
  return nullptr;
}

// NULL is allowed, as delete does nothing with it.
void velt_bars_free(VeltBars* bars) { delete bars; }

// -1 means no handle, which keeps it apart from 0, a file read without bars.
int32_t velt_bars_count(const VeltBars* bars) {
  return bars ? static_cast<int32_t>(bars->security.bars.size()) : -1;
}

// The test for empty is needed because data() of an empty vector need not be null.
const Bar* velt_bars_bars(const VeltBars* bars) {
  return bars && !bars->security.bars.empty() ? bars->security.bars.data() : nullptr;
}

const ExtBar* velt_bars_ext(const VeltBars* bars) {
  return bars && !bars->security.ext.empty() ? bars->security.ext.data() : nullptr;
}

const char* velt_bars_code(const VeltBars* bars) {
  return bars ? bars->security.code.c_str() : nullptr;
}

int32_t velt_bars_index(const VeltBars* bars) {
  if (bars == nullptr) return -1;
  // indexFromName is asked first, so an index known by its name gives 2 whatever the index flag
  // holds.
  return bars->security.indexFromName ? 2 : bars->security.index ? 1 : 0;
}

int32_t velt_bars_series_type(const VeltBars* bars) { return bars ? bars->security.seriesType : 0; }

int32_t velt_bars_clock_times(const VeltBars* bars) {
  return bars ? (bars->security.clockTimes ? 1 : 0) : -1;
}

int32_t velt_bars_note_count(const VeltBars* bars) {
  return bars ? static_cast<int32_t>(bars->security.notes.size()) : -1;
}

const char* velt_bars_note(const VeltBars* bars, int32_t k) {
  // A negative k is turned away before the cast to size_t, which would make it a huge number.
  if (bars == nullptr || k < 0 || static_cast<size_t>(k) >= bars->security.notes.size()) {
    return nullptr;
  }
  return bars->security.notes[static_cast<size_t>(k)].c_str();
}

}  // extern "C"
