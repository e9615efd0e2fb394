// The forward volume sums' kernel over lanes of floats, written once for
// every instruction set. Deliberately without an include guard:
// forward_volume_fast.cpp includes it once per instruction set, each time in
// a namespace of its own, with
//   Lanes              the lane type (V, kWidth, kGroup: bars a group,
//                      Load, Store, Splat, Zero, LaneNumbers, NotGreater,
//                      NotLess, Less, And, Add, Leave),
//   VELT_LANES_TARGET  the instruction set its functions are built for.

// Groups of Lanes::kGroup bars, one bar per lane, each lane adding the later
// bars' volumes in index order from the group's first bar on; the bars left
// over one at a time.
VELT_LANES_TARGET void SumInLanes(const VolumeWork& w) {
  using V = typename Lanes::V;
  constexpr int kW = Lanes::kWidth;
  constexpr int kVectors = Lanes::kGroup / kW;
  const int32_t count = w.count;
  int32_t i0 = 0;
  for (; i0 + Lanes::kGroup <= count; i0 += Lanes::kGroup) {
    V value[kVectors], sum[kVectors], lane[kVectors];
    for (int u = 0; u < kVectors; ++u) {
      alignas(32) float v[kW];
      for (int l = 0; l < kW; ++l) v[l] = ValueAt(w.column, i0 + kW * u + l);
      value[u] = Lanes::Load(v);
      sum[u] = Lanes::Zero();
      lane[u] = Lanes::LaneNumbers(kW * u);
    }
    for (int32_t j = i0 + 1; j < count; ++j) {
      const V close = Lanes::Splat(w.bars[j].close);
      const V volume = Lanes::Splat(w.bars[j].volume);
      const V step = Lanes::Splat(static_cast<float>(j - i0));
      for (int u = 0; u < kVectors; ++u) {
        V counts = w.below ? Lanes::NotGreater(close, value[u]) : Lanes::NotLess(close, value[u]);
        if (j < i0 + Lanes::kGroup) counts = Lanes::And(counts, Lanes::Less(lane[u], step));
        sum[u] = Lanes::Add(sum[u], Lanes::And(counts, volume));
      }
    }
    for (int u = 0; u < kVectors; ++u) Lanes::Store(w.out + i0 + kW * u, sum[u]);
  }
  Lanes::Leave();
  RemainingBars(w, i0);
}
