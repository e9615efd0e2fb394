#include "lookahead/field_code.h"

#include "calendar/date_number.h"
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

float FieldOfBar(const CalcRecord& r, Field field, int32_t i) {
  const Bar& b = r.bars[i];
  switch (field) {
    case Field::Open: return b.open;
    case Field::High: return b.high;
    case Field::Low: return b.low;
    case Field::Close: return b.close;
    case Field::Volume: return b.volume;
    case Field::Amount: return b.amount;
    case Field::Ext0: return r.extBars[i].word[0];
    case Field::Ext4: return r.extBars[i].word[1];
    case Field::Ext8: return r.extBars[i].word[2];
    case Field::Ext12: return r.extBars[i].word[3];
    case Field::Ext24: return r.extBars[i].word[6];
    case Field::Ext28: return r.extBars[i].word[7];
    case Field::Ext32: return r.extBars[i].word[8];
    case Field::Ext36: return r.extBars[i].word[9];
    case Field::Date: return static_cast<float>(DateNumberOf(b.time));
    case Field::None: break;
  }
  return 0.0f;
}

}  // namespace velt
