#pragma once

#include "series/moving_average.h"
#include "series/counters.h"
#include "series/random.h"
#include "series/runs.h"
#include "series/price_blend.h"
