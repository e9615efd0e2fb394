// Field codes: the small integer parameter that chooses which value of a bar
// a function reads (a price, the volume or amount, an extended word, or the
// bar's date), in six code sets.
#pragma once

#include <cstdint>

#include "frame/record.h"

namespace velt {

enum class Field : uint8_t {
  None,  // inside a set's range but selects nothing
  Open,
  High,
  Low,
  Close,
  Volume,
  Amount,
  Ext0,  // ExtBar word at byte offset 0, and so on
  Ext4,
  Ext8,
  Ext12,
  Ext24,
  Ext28,
  Ext32,
  Ext36,
  Date,  // the DateNumber of the bar's time, as a float
};

enum class CodeSet { Basic, PriceVolume, Ext, ShiftedExt, Match, Picker };

// Code from parameter: the first float truncated toward zero, taken as `top`
// when above it. False for a negative code, which the function refuses (its
// own refusal result) before writing anything.
bool CodeFromParam(const float* param, int32_t top, int32_t* code);

// The field that `code` selects in `set`; None for a code that selects no
// field, including any code outside 0 ... 15.
Field FieldOfCode(CodeSet set, int32_t code);

// Field of a bar: the value of `field` for bar i (not None).
float FieldOfBar(const CalcRecord& r, Field field, int32_t i);

}  // namespace velt
