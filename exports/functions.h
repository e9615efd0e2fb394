// Every function behind an export, by subsystem.
#pragma once

#include "series/series.h"
#include "lookahead/lookahead.h"
#include "stores/stores.h"
#include "calendar/calendar.h"
#include "handoff/handoff.h"
