// Every function behind an export, by subsystem, with the fast paths'
// literal references and regime edges beside them.
#pragma once

#include "calendar/calendar.h"
#include "handoff/handoff.h"
#include "lookahead/lookahead.h"
#include "series/series.h"
#include "stores/stores.h"
// The fast paths' own constants and regime edges.
#include "lookahead/match_distance_fast.h"
#include "lookahead/zone_counts_fast.h"
