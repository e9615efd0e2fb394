// The price stores: one call sets a number aside in a slot of the open,
// high, low, close or volume store, a later call (of any formula, for any
// security) reads it back.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

// Writers: slot param1 (1 ... 49) of the store = param2; also result[slot].
int32_t WriteOpenStore(const CalcRecord& r);    // HIO
int32_t WriteHighStore(const CalcRecord& r);    // HIH
int32_t WriteLowStore(const CalcRecord& r);     // HIL
int32_t WriteCloseStore(const CalcRecord& r);   // HIC
int32_t WriteVolumeStore(const CalcRecord& r);  // HIV

// Readers: slot param1 (1 ... 49) of the store into the last element.
int32_t ReadOpenStore(const CalcRecord& r);    // HOO
int32_t ReadHighStore(const CalcRecord& r);    // HOH
int32_t ReadLowStore(const CalcRecord& r);     // HOL
int32_t ReadCloseStore(const CalcRecord& r);   // HOC
int32_t ReadVolumeStore(const CalcRecord& r);  // HOV

// The series' last element into slot param3 (0 ... 49) of the store that
// param2 picks (1 open ... 5 volume, 6 or more none), and into result[slot].
int32_t StoreSeriesLast(const CalcRecord& r);  // HINVAR

}  // namespace velt
