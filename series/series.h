#pragma once

#include "series/counters.h"
#include "series/moving_average.h"
#include "series/price_blend.h"
#include "series/random.h"
#include "series/runs.h"
