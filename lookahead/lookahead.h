#pragma once

#include "frame/field_code.h"
#include "lookahead/extreme_markers.h"
#include "lookahead/field_picker.h"
#include "lookahead/forward_reference.h"
#include "lookahead/forward_volume.h"
#include "lookahead/match_distance.h"
#include "lookahead/suffix_extremes.h"
#include "lookahead/window_extremes.h"
#include "lookahead/zone_counts.h"
