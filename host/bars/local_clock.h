// Local clock times as the platform's zone has them (LocalNoon and
// LocalDayOf are in bars.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/bars/bars.h"  // LocalNoon, LocalDayOf

namespace velt::host {

// The instants (32-bit time values, earlier first) at which the local clock
// shows `second_of_day` on a calendar day: none where the clocks skipped it,
// two in the hour they repeat, else one. Instants that do not fit 32 bits
// are left out.
int LocalInstants(int year, int month, int day, int32_t second_of_day, int32_t instants[2]);

// The zone the local times are read in, as the user would name it: TZ where
// it is set, else the zone's own abbreviations at that instant.
std::string ZoneName(int64_t near);

}  // namespace velt::host
