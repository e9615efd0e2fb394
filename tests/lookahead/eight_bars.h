// Small bar series shared by the look-back and forward-sum tests.
#pragma once

#include <vector>

#include "support/test_record.h"

namespace velt::test {

// Eight daily bars (noon UTC): closes 10, 12, 11, 12, 9, 11.5, 12, 10,
// opens 11, 10, 12, 13, 10, 11, 12.002, 9, volumes 100, 200, ... 800.
inline std::vector<Bar> EightBars() {
  const float closes[] = {10, 12, 11, 12, 9, 11.5f, 12, 10};
  const float opens[] = {11, 10, 12, 13, 10, 11, 12.002f, 9};
  std::vector<Bar> bars;
  for (int i = 0; i < 8; ++i) {
    bars.push_back(MakeBar(opens[i], 20.0f, 1.0f, closes[i], 100.0f * static_cast<float>(i + 1),
                           1000.0f, i * 86400 + 43200));
  }
  return bars;
}

// n bars in which every field of bar i is a base plus i, each field its own
// base: open 10, high 20, low 30, close 40, volume 50, amount 60, and the
// extended word at byte offset 4k the base 100 (k + 1).
inline std::vector<Bar> ProbeBars(int n) {
  std::vector<Bar> bars;
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(i);
    bars.push_back(MakeBar(10 + f, 20 + f, 30 + f, 40 + f, 50 + f, 60 + f, i * 86400 + 43200));
  }
  return bars;
}
inline std::vector<ExtBar> ProbeExtBars(int n) {
  std::vector<ExtBar> ext(n);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 12; ++k) ext[i].word[k] = static_cast<float>(100 * (k + 1) + i);
  }
  return ext;
}
// The values ProbeBars gives the field with this base.
inline std::vector<float> ProbeSeries(float base, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(base + static_cast<float>(i));
  return v;
}

}  // namespace velt::test
