#include "handoff/code_handoff.h"

#include <cstdio>

#include "frame/integer.h"
#include "frame/security_code.h"
#include "frame/shape.h"
#include "handoff/last_exported_code.h"
#include "platform/handoff_io.h"

namespace velt {

namespace {

constexpr const char* kHandoffFile = "c:\\velt\\tlsw.txt";
constexpr const char* kCompanionProgram = "c:\\velt\\mrb.exe";

// The file holds the code alone, and is complete and closed before the
// companion starts. A file that cannot be opened launches nothing.
void HandOff(float code) {
  char line[24];
  std::snprintf(line, sizeof line, "%d \n", static_cast<int>(IntegerValue(code)));
  if (!WriteDriveFile(kHandoffFile, FileMode::Rewrite, line)) return;
  LaunchProgram(kCompanionProgram);
}

}  // namespace

int32_t HandOffCode(const CalcRecord& r) {
  // The hand-off comes before any check of the parameters.
  const float code = static_cast<float>(SecurityCode(r));
  if (TakeNewCode(code)) HandOff(code);

  if (!HasShape(r, ParamShape::Constant)) return -1;
  const int32_t n = IntegerValueOf(r.param1);
  if (n <= 0) return -1;
  const int32_t count = BarCount(r);
  for (int32_t i = n - 1; i < count; ++i) r.result[i] = code;
  return n - 1;
}

}  // namespace velt
