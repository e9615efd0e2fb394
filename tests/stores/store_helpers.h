// Reading and setting the price stores and the hold bank through the
// library's own exports, for tests that need a known state first.
#pragma once

#include <string>
#include <vector>

#include "support/test_record.h"

namespace velt::test {

struct StoreExports {
  const char* writer;
  const char* reader;
  float store_code;  // HINVAR's code for the store
};
inline const StoreExports kStoreExports[] = {
    {"HIO", "HOO", 1}, {"HIH", "HOH", 2}, {"HIL", "HOL", 3}, {"HIC", "HOC", 4}, {"HIV", "HOV", 5}};

// Slot `slot` of the reader's store, read on a one-bar record.
inline float ReadSlot(const std::string& reader, float slot) {
  TestRecord r(BarsWithCloses({0}));
  EXPECT_EQ(0, r.Constant(slot).Call(reader)) << reader << " " << slot;
  return r.Out()[0];
}

inline void WriteSlot(const std::string& writer, float slot, float value) {
  TestRecord r;
  EXPECT_EQ(0, r.Constant(slot).Param2(value).Call(writer)) << writer << " " << slot;
}

// Slots 1 ... 49 of all five stores, in store order.
inline std::vector<float> EveryReadableSlot() {
  std::vector<float> all;
  for (const auto& s : kStoreExports) {
    for (int k = 1; k < 50; ++k) all.push_back(ReadSlot(s.reader, static_cast<float>(k)));
  }
  return all;
}

// The value held in hold-bank slot `slot`: what HINNVAR shows at bar 2 of
// a series that is never positive (it leaves the slot as it is).
inline float HeldValue(float slot) {
  TestRecord r(BarsWithCloses({0, 0, 0}));
  EXPECT_EQ(0, r.Series(0, {0, 0, 0}).Param2(100).Param3(slot).Call("HINNVAR"));
  return r.Out()[2];
}

// Sets hold-bank slot `slot` to a positive value.
inline void Hold(float slot, float value) {
  TestRecord r(BarsWithCloses({0}));
  EXPECT_EQ(0, r.Series(0, {value}).Param2(-100).Param3(slot).Call("HINNVAR"));
}

// Sets hold-bank slot `slot` back to 0: 1 is held, then stepped down once.
inline void ClearHeld(float slot) {
  TestRecord r(BarsWithCloses({0, 0, 0}));
  EXPECT_EQ(0, r.Series(0, {1, 0, 0}).Param2(100).Param3(slot).Call("HDECVAR"));
}

}  // namespace velt::test
