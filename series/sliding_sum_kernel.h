// The sliding sum's kernel over lanes of 64-bit units, written once for
// every instruction set. Deliberately without an include guard:
// window_average_sliding.cpp includes it once per instruction set, each time
// in a namespace of its own, with
//   Lanes              the lane type (kWidth W; F: W floats, D: W doubles,
//                      U: W 64-bit integers, Most: the floats a largest
//                      magnitude is kept in, Mask: which lanes were not
//                      whole; the operations on them),
//   VELT_LANES_TARGET  the instruction set its functions are built for.
// See window_average_sliding.cpp for why the sums are exact.

constexpr int kW = Lanes::kWidth;
using F = typename Lanes::F;
using D = typename Lanes::D;
using U = typename Lanes::U;

// The bits of x / 2^E + 1.5 * 2^52 for W floats: k + kMagicBits.
VELT_LANES_TARGET VELT_FORCE_INLINE U UnitBits(F f, D scale) {
  return Lanes::Bits(Lanes::Add(Lanes::Mul(Lanes::Widen(f), scale), Lanes::Splat(kMagic)));
}

// Over `len` floats at v (a multiple of W): the largest magnitude, and
// whether every value is an integer in units of 1 / scale.
VELT_LANES_TARGET bool WholeUnits(const float* v, int len, double scale, uint32_t* largest) {
  typename Lanes::Most most = Lanes::NoMost();
  typename Lanes::Mask off = Lanes::NoMask();
  const D s = Lanes::Splat(scale), magic = Lanes::Splat(kMagic);
  for (int t = 0; t < len; t += kW) {
    const F f = Lanes::template LoadFloats<true>(reinterpret_cast<const unsigned char*>(v + t),
                                                 sizeof(float), kW);
    most = Lanes::MaxMagnitude(most, f);
    const D y = Lanes::Mul(Lanes::Widen(f), s);
    off = Lanes::OrNotEqual(off, Lanes::Sub(Lanes::Add(y, magic), magic), y);
  }
  *largest = Lanes::Largest(most);
  return !Lanes::Any(off);
}

// Takes the values v[0..len) (zeros from len to the next multiple of W) into
// the units: returns by how many bits E fell, or a refusal.
VELT_LANES_TARGET int Admit(const float* v, int len, Units* u, int32_t n, SumPrecision p,
                            Refusal* refusal) {
  uint32_t largest = 0;
  const int padded = (len + kW - 1) / kW * kW;
  const bool whole = WholeUnits(v, padded, PowerOfTwo(-u->exponent), &largest);
  if (largest > u->largest) u->largest = largest;
  int fell = 0;
  if (!whole || u->largest >= kInfinityBits) {
    const BlockScan s = ScanValues(v, len);
    if (s.last_nonfinite >= 0) {
      refusal->refused = true;
      refusal->last_nonfinite = s.last_nonfinite;
      return 0;
    }
    if (s.lowest < u->exponent) {
      fell = u->exponent - s.lowest;
      u->exponent = s.lowest;
    }
  }
  if (!UnitsHold(u->largest, u->exponent, n, p)) refusal->refused = true;
  return fell;
}

// What every step of a block's pass uses, set up once a block.
struct StepConstants {
  D scale, magic, divisor;
  U magicBits;
  typename Lanes::Pairing pairing;
};

// The running state of a block's pass.
struct Pass {
  typename Lanes::Most most;  // the largest magnitude
  typename Lanes::Mask off;   // lanes that met a value not whole in the units
  U last;                     // the last window sum, in every lane
};

// W windows (`valid` of them written) whose newest values are at lead and
// the values n bars back at trail, or, where kKept, their unit bits (k plus
// the bits of 1.5 * 2^52) at kept[0..W) (those of the newest values are then
// kept at kept[n..n + W)).
template <bool kContiguous, bool kKept, bool kNarrow>
VELT_LANES_TARGET VELT_FORCE_INLINE void SlideStep(const unsigned char* lead,
                                                   const unsigned char* trail, uint64_t* kept,
                                                   int32_t n, ptrdiff_t stride, int valid,
                                                   const StepConstants& c, Pass* s, float* o) {
  const F f = Lanes::template LoadFloats<kContiguous>(lead, stride, valid);
  // (The largest magnitude as a float maximum, which keeps the larger of
  // two magnitudes, as the float bits order them, and passes over a NaN: a
  // NaN is found as a value that is not whole.)
  s->most = Lanes::MaxMagnitude(s->most, f);
  const D y = Lanes::Mul(Lanes::Widen(f), c.scale);
  const D units = Lanes::Add(y, c.magic);
  s->off = Lanes::OrNotEqual(s->off, Lanes::Sub(units, c.magic), y);
  const U k = Lanes::Bits(units);
  U d;
  if constexpr (kKept) {
    d = Lanes::Sub(k, Lanes::KeptBack(kept, n, c.pairing));
    Lanes::StoreUnits(kept + n, k);
  } else {
    d = Lanes::Sub(
        k, UnitBits(Lanes::template LoadFloats<kContiguous>(trail, stride, valid), c.scale));
  }
  // The running totals of the W differences, then the window sums.
  d = Lanes::RunningTotals(d);
  const U sums = Lanes::Add(s->last, d);
  s->last = Lanes::Add(s->last, Lanes::LastEverywhere(d));
  D sum;
  if constexpr (kNarrow) {
    sum = Lanes::Sub(Lanes::AsDoubles(Lanes::Add(sums, c.magicBits)), c.magic);
  } else {
    sum = Lanes::ExactDoubles(sums);
  }
  Lanes::StoreQuotients(o, Lanes::Div(sum, c.divisor), valid);
}

// The windows start .. start + len - 1 in one pass: each newest value read
// (and checked) once and the value n bars back beside it (kept from the
// pass before where kKept), their difference in units of 1 / scale, the W
// differences' running totals added to the last window sum (carried in
// every lane of `carry`), each sum divided and written to out. Exact only
// where the block is then found whole and within the bound; the caller
// writes the windows again otherwise. kNarrow: every sum has at most 2^51
// units, so its bits plus those of 1.5 * 2^52 are the double
// 1.5 * 2^52 + S, exactly.
template <bool kContiguous, bool kKept, bool kNarrow>
VELT_LANES_TARGET VELT_FORCE_INLINE BlockSeen SlideBlock(FloatColumn c, int64_t start, int len,
                                                         int32_t n, double scale, uint64_t* kept,
                                                         U* carry, float* out) {
  const StepConstants k = {Lanes::Splat(scale), Lanes::Splat(kMagic),
                           Lanes::Splat(static_cast<double>(n) * scale),
                           Lanes::SplatUnits(kMagicBits), Lanes::PairingFor(n)};
  Pass s{Lanes::NoMost(), Lanes::NoMask(), *carry};
  const unsigned char* lead = c.base + start * c.stride;
  const unsigned char* trail = c.base + (start - n) * c.stride;
  const ptrdiff_t step = kW * c.stride;
  int t = 0;
  for (; t + kW <= len; t += kW, lead += step, trail += step) {
    SlideStep<kContiguous, kKept, kNarrow>(lead, trail, kept + t, n, c.stride, kW, k, &s, out + t);
  }
  if (t < len) {
    SlideStep<kContiguous, kKept, kNarrow>(lead, trail, kept + t, n, c.stride, len - t, k, &s,
                                           out + t);
  }
  *carry = s.last;
  return {Lanes::Largest(s.most), !Lanes::Any(s.off)};
}

// The working memory of one call, on the stack: a chunk of values (for the
// first window, and for a block looked at value by value) and the kept
// units.
struct SlidingWork {
  alignas(32) float chunk[kAverageBlock + kW];
  KeptUnits<kW> kept;
  Units u;
  Refusal refusal;
};

// The first window's sum in units (*sum), a chunk at a time; false where it
// cannot be taken (work.refusal says why).
VELT_LANES_TARGET VELT_FORCE_INLINE bool FirstWindow(FloatColumn values, WindowRange w,
                                                     SumPrecision p, SlidingWork& work,
                                                     uint64_t* sum) {
  const int64_t oldest = static_cast<int64_t>(w.first) - w.n + 1;
  float* vals = work.chunk;
  *sum = 0;
  for (int64_t from = oldest; from <= w.first;) {
    const int len =
        static_cast<int>(w.first + 1 - from < kAverageBlock ? w.first + 1 - from : kAverageBlock);
    const int padded = (len + kW - 1) / kW * kW;
    Gather(values, from, len, vals);
    ZeroTo(vals, len, padded);
    const int fell = Admit(vals, len, &work.u, w.n, p, &work.refusal);
    if (work.refusal.refused) {
      work.refusal.block_start = from;
      return false;
    }
    *sum = Finer(*sum, fell);
    const D scale = Lanes::Splat(PowerOfTwo(-work.u.exponent));
    U acc = Lanes::SplatUnits(0);
    for (int t = 0; t < len; t += kW) {
      acc = Lanes::Add(
          acc, UnitBits(Lanes::template LoadFloats<true>(
                            reinterpret_cast<const unsigned char*>(vals + t), sizeof(float), kW),
                        scale));
    }
    *sum += Lanes::SumOfLanes(acc) - kMagicBits * static_cast<uint64_t>(padded);
    from += len;
  }
  return true;
}

// One block of windows in the units found so far, as exact as they are.
template <bool kContiguous, bool kKept>
VELT_LANES_TARGET VELT_FORCE_INLINE BlockSeen SlideOneBlock(FloatColumn values, int64_t start,
                                                            int len, int32_t n, bool narrow,
                                                            SlidingWork& work, uint64_t* kept,
                                                            U* carry, float* out) {
  const double scale = PowerOfTwo(-work.u.exponent);
  return narrow
             ? SlideBlock<kContiguous, kKept, true>(values, start, len, n, scale, kept, carry, out)
             : SlideBlock<kContiguous, kKept, false>(values, start, len, n, scale, kept, carry,
                                                     out);
}

// The windows of `w` as far as the sliding sum is exact: the first window's
// sum, then every later window a block at a time. A block that is not whole
// in the units, or holds a NaN or an infinity, is looked at value by value
// (BlockLookedAt) and, with finer units, taken once more.
template <bool kContiguous>
VELT_LANES_TARGET SlidingStop Slide(FloatColumn values, WindowRange w, SumPrecision p, float* out) {
  const int32_t n = w.n;
  SlidingWork work;
  const bool keep = n >= kSlidingKeptFrom && n <= kSlidingKept;
  uint64_t* const kept = keep ? work.kept.Before(n) : work.kept.room;

  uint64_t sum = 0;
  if (!FirstWindow(values, w, p, work, &sum)) return StopAt(work.refusal, w.first, w);
  if (keep) {
    // (One chunk: the values are still there.)
    const double scale = PowerOfTwo(-work.u.exponent);
    for (int t = 0; t < n; ++t) {
      kept[t] = std::bit_cast<uint64_t>(static_cast<double>(work.chunk[t]) * scale + kMagic);
    }
  }
  out[w.first] = static_cast<float>(static_cast<double>(static_cast<int64_t>(sum)) /
                                    (static_cast<double>(n) * PowerOfTwo(-work.u.exponent)));

  U carry = Lanes::SplatUnits(sum);
  for (int64_t start = static_cast<int64_t>(w.first) + 1; start < w.count;) {
    const int len =
        static_cast<int>(w.count - start < kSlidingBlock ? w.count - start : kSlidingBlock);
    for (bool second = false;; second = true) {
      const U before = carry;
      const uint32_t held = work.u.largest;
      const bool narrow = NarrowSums(work.u, n);
      const BlockSeen seen =
          keep ? SlideOneBlock<kContiguous, true>(values, start, len, n, narrow, work, kept, &carry,
                                                  out + start)
               : SlideOneBlock<kContiguous, false>(values, start, len, n, narrow, work, kept,
                                                   &carry, out + start);
      if (BlockHolds(seen, narrow, n, p, &work.u)) break;
      carry = before;
      const BlockLook look = second ? BlockLook{false, start, 0}
                                    : BlockLookedAt(values, start, len, n, p, held, narrow,
                                                    work.chunk, &work.u, &work.refusal);
      if (!look.again) return StopAt(work.refusal, look.written, w);
      carry = Lanes::Finer(carry, look.fell);
      if (keep) {
        for (int t = 0; t < n; ++t) kept[t] = Finer(kept[t] - kMagicBits, look.fell) + kMagicBits;
      }
    }
    if (keep) std::memmove(kept, kept + len, static_cast<size_t>(n) * sizeof(uint64_t));
    start += len;
  }
  return {w.count, -1};
}
