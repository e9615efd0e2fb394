// The windowed extremes' two kernels over lanes of floats, written once for
// every lane width. Deliberately without an include guard: the fast path
// (window_extremes_fast.cpp) includes it once per lane type, each time in a
// namespace of its own, with
//   Lanes              the lane type (Load, Store, Splat, First, Pick,
//                      ScanUp, ScanDown, FirstLane, LastLane, Unordered,
//                      AnyUnordered, kWidth),
//   VELT_LANES_TARGET  the instruction set its functions are compiled for.
// Both kernels take a work of at least one bar and windows of k bars,
// 2 <= k <= count, and return false, their outputs half written, where the
// series holds a NaN (see window_extremes_fast.cpp).

// The scalar rule between lanes' work: the extreme of an earlier and a later
// part, a tie to the later one (maxss and minss keep their second operand).
template <Extreme kExtreme>
VELT_LANES_TARGET VELT_FORCE_INLINE float PickOne(float earlier, float later) {
  if constexpr (kExtreme == Extreme::Highest) {
    return earlier > later ? earlier : later;
  } else {
    return earlier < later ? earlier : later;
  }
}

// Bars [from, from + count) of the column copied to `to` (one strided read).
VELT_LANES_TARGET VELT_FORCE_INLINE void Gather(const FloatColumn& column, ptrdiff_t from,
                                                ptrdiff_t count, float* to) {
  const unsigned char* p = column.base + from * column.stride;
  const ptrdiff_t stride = column.stride;
  for (ptrdiff_t i = 0; i < count; ++i, p += stride) std::memcpy(to + i, p, sizeof(float));
}

// Short windows (k <= kDoublingLongest): the extremes of 2, 4, 8 ... bars
// from each bar, each level from the one before in place (bars i and i + h),
// then the window as the two overlapping runs of the largest power of two,
// from its first bar and ending at its last. In chunks of kDoublingChunk
// windows on the stack, each with the k - 1 bars after it; every run is cut
// at the chunk's last bar, which is the series' last bar in the last chunk
// and lies beyond every run a window needs in the others.
template <Extreme kExtreme>
VELT_LANES_TARGET bool ByDoubling(const WindowWork& w, ptrdiff_t k) {
  using V = typename Lanes::V;
  constexpr ptrdiff_t kW = Lanes::kWidth;
  const ptrdiff_t count = static_cast<ptrdiff_t>(w.count);
  ptrdiff_t top = 2;  // k >= 2: at least the first level runs
  while (top * 2 <= k) top *= 2;
  const ptrdiff_t rest = k - top;  // 0 <= rest < top
  DoublingRuns runs;
  float* const buf = runs.run;
  for (ptrdiff_t c = 0; c < count; c += kDoublingChunk) {
    const ptrdiff_t outs = count - c < kDoublingChunk ? count - c : kDoublingChunk;
    const ptrdiff_t d = count - c < kDoublingChunk + k - 1 ? count - c : kDoublingChunk + k - 1;
    Gather(w.column, c, d, buf);

    // The first level (h = 1) also looks for a NaN among all d bars.
    V bad = Lanes::Splat(0.0f);
    bool badOne = buf[d - 1] != buf[d - 1];
    for (ptrdiff_t h = 1; h < top; h *= 2) {
      const ptrdiff_t n = d - h;
      ptrdiff_t i = 0;
      for (; i + kW <= n; i += kW) {
        const V a = Lanes::Load(buf + i);
        if (h == 1) bad = Lanes::Unordered(bad, a);
        Lanes::Store(buf + i, Lanes::template Pick<kExtreme>(a, Lanes::Load(buf + i + h)));
      }
      for (; i < n; ++i) {
        if (h == 1) badOne |= buf[i] != buf[i];
        buf[i] = PickOne<kExtreme>(buf[i], buf[i + h]);
      }
    }
    if (badOne || Lanes::AnyUnordered(bad)) return false;

    float* out = w.out + c;
    ptrdiff_t i = 0;
    if (rest == 0) {
      for (; i + kW <= outs; i += kW) Lanes::Store(out + i, Lanes::Load(buf + i));
      for (; i < outs; ++i) out[i] = buf[i];
    } else {
      const ptrdiff_t paired = d - rest < outs ? d - rest : outs;  // i + rest < d
      for (; i + kW <= paired; i += kW) {
        Lanes::Store(out + i, Lanes::template Pick<kExtreme>(Lanes::Load(buf + i),
                                                             Lanes::Load(buf + i + rest)));
      }
      for (; i < paired; ++i) out[i] = PickOne<kExtreme>(buf[i], buf[i + rest]);
      for (; i < outs; ++i) out[i] = buf[i];  // the run from bar i reaches the last bar
    }
  }
  return true;
}

// Long windows: blocks of k bars [b, b + k - 1], each copied into its place
// in the output, then its prefix extremes (the later part of each window
// that starts in the block before) combined into that block's windows, then
// its suffix extremes (the earlier part of each window that starts in it)
// written over it in place. Each block's scans take a lane-wide scan per
// load and carry the extreme so far from one load to the next.
template <Extreme kExtreme>
VELT_LANES_TARGET bool ByBlocks(const WindowWork& w, ptrdiff_t k) {
  using V = typename Lanes::V;
  constexpr ptrdiff_t kW = Lanes::kWidth;
  const ptrdiff_t count = static_cast<ptrdiff_t>(w.count);
  for (ptrdiff_t b = 0; b < count; b += k) {
    const ptrdiff_t length = count - b < k ? count - b : k;
    float* x = w.out + b;
    Gather(w.column, b, length, x);

    if (b > 0) {
      // Window b - k + 1 + j ends at bar b + j, or at the last bar.
      float* earlier = x - k + 1;
      const ptrdiff_t reach = length < k - 1 ? length : k - 1;
      V carry = Lanes::Splat(x[0]);
      ptrdiff_t j = 0;
      for (; j + kW <= reach; j += kW) {
        const V s = Lanes::template ScanUp<kExtreme>(Lanes::Load(x + j));
        const V p = Lanes::template Pick<kExtreme>(carry, s);
        carry = Lanes::template Pick<kExtreme>(carry, Lanes::LastLane(s));
        Lanes::Store(earlier + j, Lanes::template Pick<kExtreme>(Lanes::Load(earlier + j), p));
      }
      float p = Lanes::First(carry);
      for (; j < reach; ++j) {
        p = PickOne<kExtreme>(p, x[j]);
        earlier[j] = PickOne<kExtreme>(earlier[j], p);
      }
      // A last block shorter than k: the remaining windows end at the last
      // bar and take the whole block.
      if (length < k) {
        const V all = Lanes::Splat(p);
        for (; j + kW <= k - 1; j += kW) {
          Lanes::Store(earlier + j, Lanes::template Pick<kExtreme>(Lanes::Load(earlier + j), all));
        }
        for (; j < k - 1; ++j) earlier[j] = PickOne<kExtreme>(earlier[j], p);
      }
    }

    // The suffix extremes from the block's last bar down, looking for a NaN.
    V bad = Lanes::Splat(0.0f);
    bool badOne = false;
    V carry = Lanes::Splat(x[length - 1]);
    ptrdiff_t i = length;
    for (; i >= kW; i -= kW) {
      const V v = Lanes::Load(x + i - kW);
      bad = Lanes::Unordered(bad, v);
      const V s = Lanes::template ScanDown<kExtreme>(v);
      Lanes::Store(x + i - kW, Lanes::template Pick<kExtreme>(s, carry));
      carry = Lanes::template Pick<kExtreme>(Lanes::FirstLane(s), carry);
    }
    float s = Lanes::First(carry);
    for (; i > 0; --i) {
      const float v = x[i - 1];
      badOne |= v != v;
      s = PickOne<kExtreme>(v, s);
      x[i - 1] = s;
    }
    if (badOne || Lanes::AnyUnordered(bad)) return false;
  }
  return true;
}
