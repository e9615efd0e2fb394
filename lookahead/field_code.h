// Field codes: the small integer parameter that chooses which value of a bar
// a function reads (a price, the volume or amount, an extended word, or the
// bar's date), in six code sets.
#pragma once

#include <cstdint>
#include <cstring>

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

// The bits of the value of `field` for bar i (not None). The value travels
// as an integer: on 32-bit x86 a returned float passes through the x87
// stack, which would turn a signaling NaN into a quiet one.
uint32_t FieldBitsOfBar(const CalcRecord& r, Field field, int32_t i);

// Field of a bar: the value of `field` for bar i (not None), bit for bit.
// Always inlined, so the float itself is never a return value.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float FieldOfBar(const CalcRecord& r, Field field, int32_t i) {
  const uint32_t bits = FieldBitsOfBar(r, field, i);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace velt
