// Invariant: a local clock time maps to the instants whose local calendar
// shows it. Around a change of offset those are found from the offsets just
// before and just after the day: with New York's zone, 2024-11-03 01:30 is
// 1730611800 (EDT, -4 h) and 1730615400 (EST, -5 h), in that order;
// 2024-03-10 02:30 is neither offset's and does not exist.
#include "host/bars/local_clock.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "frame/civil_date.h"
#include "host/bars/thread_own.h"

namespace velt::host {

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

// The local clock's lead over UTC at instant t, in seconds; false when the
// system cannot convert t.
bool OffsetAt(int64_t t, int64_t* offset) {
  std::tm tm{};
  if (!ToLocal(t, &tm)) return false;
  const int64_t civil =
      velt::DaysFromCivil({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}) * 86400 +
      tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  *offset = civil - t;
  return true;
}

// The offsets before and after a calendar day (its days since 1970), kept
// for the last day asked: the bars of a day share it.
struct DayOffsets {
  int64_t days = std::numeric_limits<int64_t>::min();
  bool ok = false;
  int64_t before = 0, after = 0;
};

bool Fits(int64_t t) {
  return t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max();
}

}  // namespace

int LocalInstants(int year, int month, int day, int32_t second_of_day, int32_t instants[2]) {
  DayOffsets& cached = ThreadOwn<DayOffsets>();
  const int64_t days = velt::DaysFromCivil({year, month, day});
  if (cached.days != days) {
    // Every zone's local midnight lies between 14 hours before and 12
    // hours after UTC's; an hour more either way stays clear of the day.
    cached.days = days;
    cached.ok = OffsetAt(days * 86400 - 15 * 3600, &cached.before) &&
                OffsetAt(days * 86400 + 86400 + 13 * 3600, &cached.after);
  }
  if (!cached.ok) return 0;
  const int64_t naive = days * 86400 + second_of_day;
  if (cached.before == cached.after) {
    const int64_t t = naive - cached.before;
    if (!Fits(t)) return 0;
    instants[0] = static_cast<int32_t>(t);
    return 1;
  }
  // The day changes offset: each offset's instant, if the clock shows it.
  int count = 0;
  int64_t found[2];
  for (const int64_t offset : {cached.before, cached.after}) {
    const int64_t t = naive - offset;
    int64_t at = 0;
    if (OffsetAt(t, &at) && at == offset && Fits(t) && (count == 0 || found[0] != t)) {
      found[count++] = t;
    }
  }
  if (count == 2 && found[1] < found[0]) std::swap(found[0], found[1]);
  for (int k = 0; k < count; ++k) instants[k] = static_cast<int32_t>(found[k]);
  return count;
}

bool LocalNoon(int year, int month, int day, int32_t* time) {
  // A screen asks for the same days in every file: each day's answer is
  // kept, for the days whose noon can fit 32 bits (the zone's rules stay as
  // they are while the host runs). Other days are not kept.
  constexpr int64_t kFirstDay = -24860, kDays = 2 * 24860 + 1;  // 1901-12-09 ... 2038-01-23
  constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min(), kNone = kUnknown + 1;
  if (year < -30000 || year > 30000) return false;
  const int64_t days = velt::DaysFromCivil({year, month, day});
  auto compute = [&](int32_t* t) {
    int32_t instants[2];
    // Noon is never skipped nor repeated in practice; where it is, the
    // earlier of two instants.
    if (LocalInstants(year, month, day, 43200, instants) == 0) return false;
    *t = instants[0];
    return true;
  };
  if (days < kFirstDay || days >= kFirstDay + kDays) return compute(time);
  std::vector<int64_t>& noons = ThreadOwn<std::vector<int64_t>>();
  if (noons.empty()) noons.assign(kDays, kUnknown);
  int64_t& noon = noons[static_cast<size_t>(days - kFirstDay)];
  if (noon == kUnknown) {
    int32_t t = 0;
    noon = compute(&t) ? t : kNone;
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

std::string ZoneName(int64_t near) {
#if !defined(_WIN32)
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    return *tz == ':' ? std::string(tz + 1) : std::string(tz);
  }
#endif
  std::string names;
  for (const int64_t t : {near - 86400, near + 86400}) {
    std::tm tm{};
    char buffer[64];
    if (!ToLocal(t, &tm) || std::strftime(buffer, sizeof buffer, "%Z", &tm) == 0) continue;
    if (names == buffer) continue;
    if (!names.empty()) names += '/';
    names += buffer;
  }
  return names.empty() ? "of this system" : names;
}

}  // namespace velt::host
