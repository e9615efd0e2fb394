#include "frame/field_code.h"

#include "frame/integer.h"

namespace velt {

namespace {

using F = Field;
constexpr int kCodes = 16;

// Codes 0 ... 15 of every set; codes above a set's top are never looked up.
constexpr Field kCodeSets[6][kCodes] = {
    // Basic
    {F::Close, F::Open, F::High, F::Low, F::Close},
    // PriceVolume
    {F::Close, F::Open, F::High, F::Low, F::Close, F::Volume, F::Amount, F::None, F::None, F::None,
     F::None, F::None, F::None, F::None, F::None, F::Date},
    // Ext
    {F::Close, F::Open, F::High, F::Low, F::Close, F::Ext0, F::Ext4, F::Ext8, F::Ext24, F::Ext28,
     F::Ext32},
    // ShiftedExt: each word four bytes further on than in Ext
    {F::Close, F::Open, F::High, F::Low, F::Close, F::Ext4, F::Ext8, F::Ext12, F::Ext28, F::Ext32,
     F::Ext36},
    // Match: 11 volume, 12 amount
    {F::Close, F::Open, F::High, F::Low, F::Close, F::Ext0, F::Ext4, F::Ext8, F::Ext24, F::Ext28,
     F::Ext32, F::Volume, F::Amount},
    // Picker: 11 amount, 12 volume, 13 date
    {F::Close, F::Open, F::High, F::Low, F::Close, F::Ext0, F::Ext4, F::Ext8, F::Ext24, F::Ext28,
     F::Ext32, F::Amount, F::Volume, F::Date},
};

}  // namespace

bool CodeFromParam(const float* param, int32_t top, int32_t* code) {
  int32_t c = IntegerValueOf(param);
  if (c > top) c = top;
  if (c < 0) return false;
  *code = c;
  return true;
}

Field FieldOfCode(CodeSet set, int32_t code) {
  if (code < 0 || code >= kCodes) return Field::None;
  return kCodeSets[static_cast<int>(set)][code];
}

}  // namespace velt
