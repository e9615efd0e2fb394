/*
 * Turns a function's numeric parameter into a value of a bar in three steps: the parameter becomes
 * a bounded code, the code picks a field from one row of a constant table, and the field is read
 * from the record as raw bits. The first step's result must be checked before the code is used,
 * since a refusal leaves it unset.
 */
#include "lookahead/field_code.h"

#include <cstring>

#include "calendar/date_number.h"
#include "frame/integer.h"

namespace velt {

namespace {

using F = Field;
// Shorter rows are filled up with zero, which is Field::None as long as None stays the first
// enumerator.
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
  // With top 4, a parameter of 7.9 becomes 7 and then 4; -0.5 becomes 0 and is accepted, while -1
  // is refused.
  if (c > top) c = top;
  if (c < 0) return false;
  *code = c;
  return true;
}

Field FieldOfCode(CodeSet set, int32_t code) {
  if (code < 0 || code >= kCodes) return Field::None;
  // The set's enumerator value is the row number, so the rows must keep the order of CodeSet.
  return kCodeSets[static_cast<int>(set)][code];
}

uint32_t FieldBitsOfBar(const CalcRecord& r, Field field, int32_t i) {
  const Bar& b = r.bars[i];
  float date = 0.0f;
  // None leaves the source here and yields the bits of 0.0f.
  const float* source = &date;
  switch (field) {
    case Field::Open: source = &b.open; break;
    case Field::High: source = &b.high; break;
    case Field::Low: source = &b.low; break;
    case Field::Close: source = &b.close; break;
    case Field::Volume: source = &b.volume; break;
    case Field::Amount: source = &b.amount; break;
    // The word index is the byte offset divided by 4, so Ext24 reads word[6]; extBars is touched
    // only for these fields.
    case Field::Ext0: source = &r.extBars[i].word[0]; break;
    case Field::Ext4: source = &r.extBars[i].word[1]; break;
    case Field::Ext8: source = &r.extBars[i].word[2]; break;
    case Field::Ext12: source = &r.extBars[i].word[3]; break;
    case Field::Ext24: source = &r.extBars[i].word[6]; break;
    case Field::Ext28: source = &r.extBars[i].word[7]; break;
    case Field::Ext32: source = &r.extBars[i].word[8]; break;
    case Field::Ext36: source = &r.extBars[i].word[9]; break;
    case Field::Date: date = static_cast<float>(DateNumberOf(b.time)); break;
    case Field::None: break;
  }
  uint32_t bits;
  std::memcpy(&bits, source, sizeof bits);
  return bits;
}

}  // namespace velt
