#pragma once

#include "frame/record.h"
