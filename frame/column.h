// A float of every bar, or of a series, at a fixed byte stride: a price field
// of the bars, an extended word, or the values of a series. Resolved once per
// call, so that a walk over the bars loads each value directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/field_code.h"
#include "frame/record.h"
#include "platform/compiler.h"

namespace velt {

struct FloatColumn {
  const unsigned char* base;
  ptrdiff_t stride;  // bytes from one value to the next
};

// The value at i, bit for bit (always inlined: on 32-bit x86 a float
// returned from a call passes through the x87 stack).
VELT_FORCE_INLINE float ValueAt(FloatColumn c, int64_t i) {
  float v;
  std::memcpy(&v, c.base + i * c.stride, sizeof v);
  return v;
}

// The column of a Bar field or an ExtBar word; false for the date and for a
// code that selects no field, which have no column.
inline bool ColumnOfField(const CalcRecord& r, Field field, FloatColumn* column) {
  *column = FloatColumn{nullptr, 0};
  const auto* bars = reinterpret_cast<const unsigned char*>(r.bars);
  const auto* ext = reinterpret_cast<const unsigned char*>(r.extBars);
  size_t offset = 0;
  bool inExt = false;
  switch (field) {
    case Field::Open:
      offset = offsetof(Bar, open);
      break;
    case Field::High:
      offset = offsetof(Bar, high);
      break;
    case Field::Low:
      offset = offsetof(Bar, low);
      break;
    case Field::Close:
      offset = offsetof(Bar, close);
      break;
    case Field::Volume:
      offset = offsetof(Bar, volume);
      break;
    case Field::Amount:
      offset = offsetof(Bar, amount);
      break;
    case Field::Ext0:
      inExt = true;
      offset = 0;
      break;
    case Field::Ext4:
      inExt = true;
      offset = 4;
      break;
    case Field::Ext8:
      inExt = true;
      offset = 8;
      break;
    case Field::Ext12:
      inExt = true;
      offset = 12;
      break;
    case Field::Ext24:
      inExt = true;
      offset = 24;
      break;
    case Field::Ext28:
      inExt = true;
      offset = 28;
      break;
    case Field::Ext32:
      inExt = true;
      offset = 32;
      break;
    case Field::Ext36:
      inExt = true;
      offset = 36;
      break;
    case Field::Date:
    case Field::None:
      return false;
  }
  // Without bars there is no array to point into (and no value is read).
  const unsigned char* array = inExt ? ext : bars;
  column->base = array != nullptr ? array + offset : nullptr;
  column->stride =
      inExt ? static_cast<ptrdiff_t>(sizeof(ExtBar)) : static_cast<ptrdiff_t>(sizeof(Bar));
  return true;
}

}  // namespace velt
