#pragma once

// Each Part's header is added here as it lands; one line per header.
#include "lookahead/field_code.h"
#include "lookahead/suffix_extremes.h"
#include "lookahead/window_extremes.h"
#include "lookahead/forward_reference.h"
#include "lookahead/extreme_markers.h"
