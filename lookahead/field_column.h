// A field of the bars seen as a column: the address of bar 0's value and the
// distance in bytes between consecutive bars, resolved once per call so that
// a walk over the bars loads each value directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/field_code.h"
#include "frame/record.h"
#include "platform/compiler.h"

namespace velt {

struct FieldColumn {
  const unsigned char* base;
  ptrdiff_t stride;
};

// The column of a Bar field or an ExtBar word; false for the date and for a
// code that selects no field, which have no column.
inline bool ColumnOfField(const CalcRecord& r, Field field, FieldColumn* column) {
  *column = FieldColumn{nullptr, 0};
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

// The value of bar i in the column, bit for bit (always inlined: on 32-bit
// x86 a float returned from a call passes through the x87 stack).
VELT_FORCE_INLINE float ColumnAt(const FieldColumn& column, int64_t i) {
  float value;
  std::memcpy(&value, column.base + i * column.stride, sizeof value);
  return value;
}

}  // namespace velt
