#pragma once

#include "series/moving_average.h"
