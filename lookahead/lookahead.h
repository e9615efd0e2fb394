#pragma once

// Each Part's header is added here as it lands; one line per header.
#include "lookahead/field_code.h"
