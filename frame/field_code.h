// Field codes: the small integer parameter that chooses which value of a bar
// a function reads (a price, the volume or amount, an extended word, or the
// bar's date), in six code sets.
#pragma once

#include <cstdint>

#include "frame/date_number.h"
#include "frame/record.h"
#include "platform/compiler.h"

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

// Field of a bar: the value of `field` for bar i (not None). Always inlined:
// on 32-bit x86 a float returned from a call passes through the x87 stack,
// which would quiet a signalling NaN, so the value is copied in place.
VELT_FORCE_INLINE float FieldOfBar(const CalcRecord& r, Field field, int32_t i) {
  const Bar& b = r.bars[i];
  switch (field) {
    case Field::Open:
      return b.open;
    case Field::High:
      return b.high;
    case Field::Low:
      return b.low;
    case Field::Close:
      return b.close;
    case Field::Volume:
      return b.volume;
    case Field::Amount:
      return b.amount;
    case Field::Ext0:
      return r.extBars[i].word[0];
    case Field::Ext4:
      return r.extBars[i].word[1];
    case Field::Ext8:
      return r.extBars[i].word[2];
    case Field::Ext12:
      return r.extBars[i].word[3];
    case Field::Ext24:
      return r.extBars[i].word[6];
    case Field::Ext28:
      return r.extBars[i].word[7];
    case Field::Ext32:
      return r.extBars[i].word[8];
    case Field::Ext36:
      return r.extBars[i].word[9];
    case Field::Date:
      return static_cast<float>(DateNumberOf(b.time));
    case Field::None:
      break;
  }
  return 0.0f;
}

}  // namespace velt
