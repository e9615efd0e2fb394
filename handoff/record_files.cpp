#include "handoff/record_files.h"

#include <cstdio>

#include "frame/integer.h"
#include "frame/security_code.h"
#include "handoff/last_exported_code.h"
#include "handoff/value_text.h"
#include "platform/handoff_io.h"
#include "platform/local_time.h"

namespace velt {

namespace {

// "SH" codes unpadded; "SZ" codes padded to six digits.
const char* LineFormat(int32_t prefix_selector, int32_t code) {
  if (prefix_selector == 1) return "SH%d\t%d-%d-%d\t%s\n";
  if (code > 99999) return "SZ%d\t%d-%d-%d\t%s\n";
  if (code > 9999) return "SZ0%d\t%d-%d-%d\t%s\n";
  if (code > 999) return "SZ00%d\t%d-%d-%d\t%s\n";
  if (code > 99) return "SZ000%d\t%d-%d-%d\t%s\n";
  if (code > 9) return "SZ0000%d\t%d-%d-%d\t%s\n";
  return "SZ00000%d\t%d-%d-%d\t%s\n";
}

void AppendLine(int32_t file_number, int32_t prefix_selector, float code, const LocalCalendar& date,
                float value) {
  // Only the ten names kq0.txt ... kq9.txt are ever built.
  constexpr char kName[] = "c:\\kqout\\kq?.txt";
  constexpr size_t kDigitAt = 11;
  static_assert(kName[kDigitAt] == '?');
  char path[sizeof kName];
  for (size_t i = 0; i < sizeof kName; ++i) path[i] = kName[i];
  path[kDigitAt] = static_cast<char>('0' + file_number);

  char value_text[kFloatFixedSixSize];
  FixedSixText(static_cast<double>(value), value_text, sizeof value_text);
  const int32_t code_value = IntegerValue(code);
  char line[128];
  std::snprintf(line, sizeof line, LineFormat(prefix_selector, code_value),
                static_cast<int>(code_value), static_cast<int>(date.year),
                static_cast<int>(date.month), static_cast<int>(date.day), value_text);
  WriteDriveFile(path, FileMode::Append, line);
}

}  // namespace

int32_t AppendRecordLine(const CalcRecord& r) {
  // Every refusal comes before anything is written or handed off.
  if (r.param1 == nullptr || r.param2 == nullptr || r.param3 == nullptr) return -1;
  const int32_t count = BarCount(r);
  if (count == 0) return -1;
  const int32_t file_number = IntegerValueOf(r.param2);
  if (file_number < 0 || file_number > 9) return -1;
  LocalCalendar date;
  if (!ToLocalCalendar(r.bars[count - 1].time, &date)) return -1;  // negative times too

  const int32_t prefix_selector = IntegerValueOf(r.param3);
  const float value = r.param1[count - 1];
  // An index has the code 0 and gets no output; its line still carries the
  // last bar's date.
  const float code = static_cast<float>(SecurityCode(r));
  if (r.indexFlag == 0) r.result[count - 1] = value;

  if (TakeNewCode(code)) AppendLine(file_number, prefix_selector, code, date, value);
  return 1;
}

}  // namespace velt
