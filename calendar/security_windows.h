// The per-security date windows: inside the span of dates they cover, a bar
// dated in one of the windows listed for the current security gives 1, any
// other bar 0; every bar outside the span gives 1.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// A run of days from one DateNumber to another, both belonging to it.
struct DateWindow {
  int32_t first;
  int32_t last;
};

inline constexpr int kMostWindowsPerList = 9;

// The windows of one list; a list ends at its first empty window (first 0).
struct WindowList {
  DateWindow windows[kMostWindowsPerList];
};

struct SecurityWindows {
  int32_t code;
  WindowList list;
};

// Days outside this span give 1 for every security.
inline constexpr DateWindow kWindowSpan = {990531, 1021208};

// The list of every security without one of its own, and of an index.
extern const WindowList kDefaultWindowList;

inline constexpr int kSecurityWindowCount = 41;
// The securities with lists of their own, by ascending code.
extern const SecurityWindows kSecurityWindowTable[kSecurityWindowCount];

// The list that a security code selects.
const WindowList& WindowListOf(int32_t code);

int32_t SecurityWindowFlags(const CalcRecord& r);  // HI1A

}  // namespace velt
