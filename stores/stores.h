#pragma once

#include "frame/record.h"
#include "stores/hold_registers.h"
#include "stores/price_stores.h"
#include "stores/security_change.h"
#include "stores/store_forward.h"
