// The ordered sums' kernel over lanes of doubles or floats, written once for
// every instruction set. Deliberately without an include guard:
// window_average_ordered.cpp includes it once per instruction set, each
// time in a namespace of its own, with
//   DoubleLanes, FloatLanes  the lane types of the sums in double and in
//                            single precision (T, V, kWidth, Load, Store,
//                            Splat, Add, AddOne; DoubleLanes also
//                            StoreQuotients: the W quotients rounded to float)
//   VELT_LANES_TARGET        the instruction set its functions are built for.

// acc[l] += buf[o + l] for o = steps - 1 down to 0, for every l < count:
// four vectors of lanes at a time, then one, then lane by lane, every
// addition with the lane's sum as its first operand.
template <typename L>
VELT_LANES_TARGET void AddSteps(typename L::T* acc, const typename L::T* buf, int count,
                                int steps) {
  using V = typename L::V;
  constexpr int kW = L::kWidth;
  int l = 0;
  for (; l + 4 * kW <= count; l += 4 * kW) {
    V a0 = L::Load(acc + l), a1 = L::Load(acc + l + kW);
    V a2 = L::Load(acc + l + 2 * kW), a3 = L::Load(acc + l + 3 * kW);
    for (int o = steps - 1; o >= 0; --o) {
      const typename L::T* v = buf + o + l;
      a0 = L::Add(a0, L::Load(v));
      a1 = L::Add(a1, L::Load(v + kW));
      a2 = L::Add(a2, L::Load(v + 2 * kW));
      a3 = L::Add(a3, L::Load(v + 3 * kW));
    }
    L::Store(acc + l, a0);
    L::Store(acc + l + kW, a1);
    L::Store(acc + l + 2 * kW, a2);
    L::Store(acc + l + 3 * kW, a3);
  }
  for (; l + kW <= count; l += kW) {
    V a = L::Load(acc + l);
    for (int o = steps - 1; o >= 0; --o) a = L::Add(a, L::Load(buf + o + l));
    L::Store(acc + l, a);
  }
  for (; l < count; ++l) {
    typename L::T a = acc[l];
    for (int o = steps - 1; o >= 0; --o) a = L::AddOne(a, buf[o + l]);
    acc[l] = a;
  }
}

// out[l] = sums[l] / n rounded to float, for l < count.
VELT_LANES_TARGET void Divide(const double* sums, int count, int32_t n, float* out) {
  constexpr int kW = DoubleLanes::kWidth;
  const typename DoubleLanes::V divisor = DoubleLanes::Splat(static_cast<double>(n));
  int l = 0;
  for (; l + kW <= count; l += kW) {
    DoubleLanes::StoreQuotients(out + l, DoubleLanes::Load(sums + l), divisor);
  }
  for (; l < count; ++l) out[l] = static_cast<float>(sums[l] / static_cast<double>(n));
}

// The windows of `w` in blocks of kAverageBlock, each window's values in
// chunks of kAverageChunk steps (see window_average_ordered.cpp).
template <typename L>
VELT_LANES_TARGET void OrderedAverages(FloatColumn values, WindowRange w, float* out) {
  using T = typename L::T;
  OrderedWork<T> work;
  for (int32_t block = w.first; block < w.count;) {
    const int count =
        w.count - block < kAverageBlock ? static_cast<int>(w.count - block) : kAverageBlock;
    for (int l = 0; l < count; ++l) work.acc[l] = T(0);
    for (int32_t step = 0; step < w.n;) {
      const int steps = w.n - step < kAverageChunk ? static_cast<int>(w.n - step) : kAverageChunk;
      // Steps step .. step + steps - 1 of lanes 0 .. count - 1 read the
      // values from block - step - steps + 1 up to block + count - 1 - step.
      const int64_t low = static_cast<int64_t>(block) - step - steps + 1;
      for (int t = 0; t < count + steps - 1; ++t) {
        work.values[t] = static_cast<T>(ValueAt(values, low + t));
      }
      AddSteps<L>(work.acc, work.values, count, steps);
      step += steps;
    }
    if constexpr (sizeof(T) == sizeof(double)) {
      Divide(work.acc, count, w.n, out + block);
    } else {
      for (int l = 0; l < count; ++l) work.widened[l] = static_cast<double>(work.acc[l]);
      Divide(work.widened, count, w.n, out + block);
    }
    block += count;
  }
}
