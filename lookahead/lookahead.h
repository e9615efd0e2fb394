#pragma once

// Each Part's header is added here as it lands; one line per header.
#include "lookahead/field_code.h"
#include "lookahead/match_distance.h"
#include "lookahead/field_picker.h"
#include "lookahead/zone_counts.h"
