// Writers, readers, the hold registers and the security change flag called
// from several threads at once: every value a call reads is one that some
// call wrote (or the zero of a fresh load), and of several calls that race
// on one new security exactly one sees the change.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/velt_library.h"

namespace velt::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3000;
constexpr int kSlots = 8;  // slots 1 ... 8 of every store
constexpr int kStores = 5;

const char* const kWriters[kStores] = {"HIO", "HIH", "HIL", "HIC", "HIV"};
const char* const kReaders[kStores] = {"HOO", "HOH", "HOL", "HOC", "HOV"};
const float kForwardCode[kStores] = {1, 2, 3, 0, 5};  // HBB's code for each store
constexpr float kHoldSlot = 10;
constexpr float kStepSlot = 11;

// A value that says where it was written: store s (0 ... 4), slot k
// (1 ... 8), thread t, round i. Exact in a float (below 2^24).
float Tagged(int s, int k, int t, int i) {
  return static_cast<float>((s + 1) * 1000000 + k * 100000 + t * 10000 + i % 10000);
}
int StoreOfTag(float v) { return static_cast<int>(v) / 1000000 - 1; }
int SlotOfTag(float v) { return static_cast<int>(v) / 100000 % 10; }

// One thread's record: its own bars, parameters and output.
struct Call {
  std::vector<Bar> bars;
  std::vector<float> p1;
  float p2 = 0, p3 = 0;
  std::vector<float> out;
  std::string code = "1";
  CalcRecord rec{};

  explicit Call(int count) : bars(count), out(count) {}

  // param1 a constant (start -1) or a series (start 0 and up).
  int32_t Run(EntryFn f, std::vector<float> param1, int32_t start, const float* param2 = nullptr,
              const float* param3 = nullptr) {
    p1 = std::move(param1);
    rec = CalcRecord{};
    rec.codeText = code.c_str();
    rec.barCount = static_cast<int32_t>(bars.size());
    rec.bars = bars.data();
    rec.param1Start = start;
    rec.param1 = p1.data();
    rec.param2 = param2;
    rec.param3 = param3;
    rec.result = out.data();
    return f(&rec);
  }
};

struct Seen {
  std::vector<float> written[kStores];  // values written into each store
  std::vector<float> read[kStores];     // values read from each store
  std::vector<float> held_written, held_read, stepped;
  std::vector<float> codes_read;
  int bad_results = 0;
};

void Mixed(int t, const std::vector<EntryFn>& fn, Seen& seen) {
  enum { kHinvar = 2 * kStores, kHbb, kHinnvar, kHincvar, kHdecvar, kHbh };
  Call one(1), forward(kSlots), hold(3), step(4), flag(3);
  flag.code = std::to_string(100 + t);
  for (int i = 0; i < kRounds; ++i) {
    const int s = i % kStores;
    const int k = 1 + (i / kStores + t) % kSlots;
    const float v = Tagged(s, k, t, i);
    const float slot = static_cast<float>(k);
    // Write through the store's writer or through HINVAR.
    if (i % 2 == 0) {
      seen.bad_results += one.Run(fn[s], {slot}, -1, &v) != 0;
    } else {
      const float store_code = static_cast<float>(s + 1);
      seen.bad_results += one.Run(fn[kHinvar], {v}, 0, &store_code, &slot) != -1;
    }
    seen.written[s].push_back(v);

    // Read one slot of every store, and slots 1 ... 8 of one store ahead.
    for (int r = 0; r < kStores; ++r) {
      seen.bad_results += one.Run(fn[kStores + r], {slot}, -1) != 0;
      seen.read[r].push_back(one.out[0]);
    }
    const float n = kSlots;
    seen.bad_results += forward.Run(fn[kHbb], {kForwardCode[s]}, -1, &n) != 0;
    seen.read[s].insert(seen.read[s].end(), forward.out.begin(), forward.out.end());

    // Hold a value, then show what the slot holds at bar 2.
    const float held = 6000000.0f + static_cast<float>(t * 10000 + i);
    const float y = -1;
    seen.bad_results += hold.Run(fn[kHinnvar], {held, 0, 0}, 0, &y, &kHoldSlot) != 0;
    seen.held_written.push_back(held);
    seen.held_read.push_back(hold.out[2]);

    // Count up or down from a held value on a slot of their own.
    const float base = 7000000.0f + static_cast<float>(t * 10000 + i);
    seen.bad_results += step.Run(fn[i % 2 ? kHincvar : kHdecvar], {base, 0, 0, 0}, 0, &y,
                                 &kStepSlot) != 0;
    seen.stepped.push_back(step.out[2]);
    seen.stepped.push_back(step.out[3]);

    // The change flag, and the code it remembers.
    seen.bad_results += flag.Run(fn[kHbh], {1}, -1) != 0;
    if (flag.out[0] != flag.out[2] || (flag.out[0] != 0 && flag.out[0] != 1)) ++seen.bad_results;
    seen.bad_results += flag.Run(fn[kHbh], {2}, -1) != 1;
    seen.codes_read.push_back(flag.out[1]);
  }
}

// Holds each thread until all have arrived, then lets them go together.
struct StartLine {
  std::atomic<int> arrived{0};
  std::atomic<int> generation{0};
};
void ArriveAndWait(StartLine& line) {
  const int generation = line.generation.load(std::memory_order_acquire);
  if (line.arrived.fetch_add(1, std::memory_order_acq_rel) == kThreads - 1) {
    line.arrived.store(0, std::memory_order_relaxed);
    line.generation.fetch_add(1, std::memory_order_release);
    return;
  }
  while (line.generation.load(std::memory_order_acquire) == generation) std::this_thread::yield();
}

std::vector<EntryFn> Resolve(const std::vector<std::string>& names) {
  std::vector<EntryFn> fns;
  for (const auto& name : names) {
    fns.push_back(FindExport(name));
    EXPECT_NE(nullptr, fns.back()) << name;
  }
  return fns;
}

TEST(StoreThreads, EveryValueReadIsOneThatSomeCallWrote) {
  std::vector<std::string> names(kWriters, kWriters + kStores);
  names.insert(names.end(), kReaders, kReaders + kStores);
  for (const char* n : {"HINVAR", "HBB", "HINNVAR", "HINCVAR", "HDECVAR", "HBH"}) names.push_back(n);
  const std::vector<EntryFn> fn = Resolve(names);
  ASSERT_FALSE(::testing::Test::HasFailure());

  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Mixed, t, std::cref(fn), std::ref(seen[t]));
  for (auto& th : threads) th.join();

  std::set<float> written[kStores];
  std::set<float> held{0.0f};
  for (const Seen& s : seen) {
    EXPECT_EQ(0, s.bad_results);
    for (int r = 0; r < kStores; ++r) written[r].insert(s.written[r].begin(), s.written[r].end());
    held.insert(s.held_written.begin(), s.held_written.end());
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kStores; ++r) {
      for (float v : seen[t].read[r]) {
        if (v == 0.0f) continue;  // a slot not written yet
        ASSERT_TRUE(written[r].count(v)) << "store " << r << " gave " << v;
        ASSERT_EQ(r, StoreOfTag(v));
        ASSERT_TRUE(SlotOfTag(v) >= 1 && SlotOfTag(v) <= kSlots) << v;
      }
    }
    for (float v : seen[t].held_read) ASSERT_TRUE(held.count(v)) << "hold slot gave " << v;
    // A stepped value is a held base moved by at most every step taken.
    for (float v : seen[t].stepped) {
      ASSERT_EQ(v, std::trunc(v));
      ASSERT_LE(std::fabs(v - 7040000.0f), 40000.0f + 2.0f * kThreads * kRounds) << v;
    }
    for (float c : seen[t].codes_read) ASSERT_TRUE(c >= 100 && c < 100 + kThreads) << c;
  }
}

// Every thread asks about the same new security at the same moment, race
// after race: the one exchange lets exactly one of them see the change.
TEST(StoreThreads, OfSeveralCallsRacingOnOneNewSecurityOneSeesTheChange) {
  const EntryFn hbh = FindExport("HBH");
  ASSERT_NE(nullptr, hbh);
  constexpr int kRaces = 400;
  StartLine start;
  std::vector<std::vector<int>> changes(kThreads, std::vector<int>(kRaces));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Call flag(2);
      for (int race = 0; race < kRaces; ++race) {
        flag.code = std::to_string(500000 + race);
        ArriveAndWait(start);
        flag.Run(hbh, {1}, -1);
        changes[t][race] = flag.out[0] == 1.0f;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int race = 0; race < kRaces; ++race) {
    int seen = 0;
    for (int t = 0; t < kThreads; ++t) seen += changes[t][race];
    ASSERT_EQ(1, seen) << "race " << race;
  }
}

}  // namespace
}  // namespace velt::test
