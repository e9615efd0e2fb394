#pragma once

#include "frame/record.h"
#include "handoff/code_handoff.h"
#include "handoff/record_files.h"
