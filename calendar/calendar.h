#pragma once

#include "frame/record.h"

#include "calendar/clock_and_dates.h"
#include "calendar/fixed_windows.h"
#include "calendar/security_windows.h"
