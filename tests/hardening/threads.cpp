// Eight threads calling the library at once, as a host with a pool of
// threads may:
//  - the functions that share module-wide state: the price-store writers
//    and readers, the store-backed forward reference, the hold registers,
//    the security change flag, the random series and the two hand-off
//    functions. Under ThreadSanitizer this shows the state free of data
//    races; in every build it checks what each thread sees where no other
//    thread interferes, that every value read is one some call wrote, that
//    every thread draws the random sequence a lone thread draws, and that a
//    new code is handed off (and seen as a change) exactly once however many
//    threads race on it;
//  - every fast path, all inside at once, so that calls find the scratch
//    areas taken: every result the literal reference's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exports/catalogue.h"
#include "support/drive.h"
#include "support/fast_calls.h"
#include "support/fast_paths.h"
#include "support/shaped_bars.h"
#include "support/test_record.h"
#include "support/thread_stack.h"
#include "support/velt_library.h"

namespace velt::test {
namespace {

constexpr int kThreads = 8;
constexpr auto kRunFor = std::chrono::milliseconds(1500);
constexpr int kMaxIterations = 200000;
#if defined(_WIN32)
// Starting a program under Wine takes a good deal longer.
constexpr int kRounds = 4;
#else
constexpr int kRounds = 10;
#endif

constexpr float kHostValue = -12345.0f;

// A record over `count` bars that owns its arrays. Bar i has all four prices
// i + 1 and a time in 2001, so every date conversion succeeds.
class Record {
 public:
  explicit Record(int32_t count)
      : bars_(static_cast<size_t>(count)),
        ext_(static_cast<size_t>(count)),
        series_(static_cast<size_t>(count), 0.0f),
        out_(static_cast<size_t>(count)) {
    for (int32_t i = 0; i < count; ++i) {
      Bar& b = bars_[static_cast<size_t>(i)];
      b.time = static_cast<int32_t>(1000000000u + static_cast<uint32_t>(i) * 86400u);
      b.open = b.high = b.low = b.close = static_cast<float>(i + 1);
      b.volume = b.amount = 100.0f * static_cast<float>(i + 1);
    }
    r_.barCount = count;
    r_.bars = bars_.data();
    r_.extBars = ext_.data();
    r_.result = out_.data();
    r_.codeText = "";
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  Record& Constant(float v) {
    p1_ = v;
    r_.param1 = &p1_;
    r_.param1Start = -1;
    return *this;
  }
  Record& Series(int32_t start, const std::vector<float>& values) {
    series_ = values;
    series_.resize(bars_.size(), 0.0f);
    r_.param1 = series_.data();
    r_.param1Start = start;
    return *this;
  }
  Record& Number2(float v) {
    p2_ = v;
    r_.param2 = &p2_;
    return *this;
  }
  Record& NoNumbers() {
    r_.param2 = r_.param3 = nullptr;
    return *this;
  }
  Record& Number3(float v) {
    p3_ = v;
    r_.param3 = &p3_;
    return *this;
  }
  Record& Code(const std::string& text) {
    code_ = text;
    r_.codeText = code_.c_str();
    return *this;
  }

  Record& Bars(const std::vector<Bar>& bars, const std::vector<ExtBar>& ext) {
    bars_ = bars;
    ext_ = ext;
    r_.bars = bars_.data();
    r_.extBars = ext_.data();
    return *this;
  }
  // The literal reference of the record's call, on an output that starts
  // with the host's values as a call's does.
  int32_t Expected(int32_t (*literal)(const CalcRecord&, uint32_t&), uint32_t& state,
                   std::vector<float>* expected) const {
    expected->assign(out_.size(), kHostValue);
    CalcRecord copy = r_;
    copy.result = expected->data();
    return literal(copy, state);
  }
  int32_t Expected(int32_t (*literal)(const CalcRecord&), std::vector<float>* expected) const {
    expected->assign(out_.size(), kHostValue);
    CalcRecord copy = r_;
    copy.result = expected->data();
    return literal(copy);
  }

  int32_t Call(EntryFn fn) {
    std::fill(out_.begin(), out_.end(), kHostValue);
    CalcRecord copy = r_;
    return fn(&copy);
  }
  float Out(size_t i) const { return out_.at(i); }
  const std::vector<float>& Out() const { return out_; }
  size_t Count() const { return out_.size(); }

 private:
  std::vector<Bar> bars_;
  std::vector<ExtBar> ext_;
  std::vector<float> series_;
  std::vector<float> out_;
  std::string code_;
  float p1_ = 0.0f, p2_ = 0.0f, p3_ = 0.0f;
  CalcRecord r_{};
};

// The exports this program calls, resolved once before any thread starts; a
// name the library does not export yet is null and its part is left out.
struct Exports {
  EntryFn writer[5], reader[5];
  EntryFn hinvar, hbb, hinnvar, hincvar, hdecvar, hbh, hrand, hzqdmf, hzqdmfx;
  std::vector<std::string> missing;

  Exports() {
    const char* writers[5] = {"HIO", "HIH", "HIL", "HIC", "HIV"};
    const char* readers[5] = {"HOO", "HOH", "HOL", "HOC", "HOV"};
    for (int s = 0; s < 5; ++s) {
      writer[s] = Find(writers[s]);
      reader[s] = Find(readers[s]);
    }
    hinvar = Find("HINVAR");
    hbb = Find("HBB");
    hinnvar = Find("HINNVAR");
    hincvar = Find("HINCVAR");
    hdecvar = Find("HDECVAR");
    hbh = Find("HBH");
    hrand = Find("HRAND");
    hzqdmf = Find("HZQDMF");
    hzqdmfx = Find("HZQDMFX");
  }
  bool Stores() const {
    for (int s = 0; s < 5; ++s) {
      if (writer[s] == nullptr || reader[s] == nullptr) return false;
    }
    return hinvar != nullptr;
  }
  bool Hold() const { return hinnvar != nullptr && hincvar != nullptr && hdecvar != nullptr; }
  bool Handoff() const { return hzqdmf != nullptr && hzqdmfx != nullptr; }

 private:
  EntryFn Find(const char* name) {
    EntryFn fn = FindExport(name);
    if (fn == nullptr) missing.push_back(name);
    return fn;
  }
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

// What one worker saw that it should not have; kept short.
class Faults {
 public:
  void Add(const std::string& what) {
    if (list_.size() < 8) list_.push_back(what);
    ++count_;
  }
  bool Empty() const { return count_ == 0; }
  std::string Text() const {
    std::ostringstream s;
    s << count_ << " faults:";
    for (const std::string& f : list_) s << "\n  " << f;
    return s.str();
  }

 private:
  std::vector<std::string> list_;
  int count_ = 0;
};

// The random series calls of iteration i, the same on every thread.
uint64_t RandomCall(EntryFn hrand, int i) {
  Record r(4 + i % 5);
  r.Constant(static_cast<float>(1 + i % 3));
  const int32_t result = r.Call(hrand);
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(result);
  for (float v : r.Out()) h = (h ^ Bits(v)) * 1099511628211ull;
  return h;
}

// One worker of the mixed run. Thread t owns store slot t + 1, HINVAR slot
// 20 + t and hold slot 10 + t, and shares store slot 40 and hold slot 45 with
// the others; it hands off the code of the current epoch.
void Work(const Exports& x, int t, const std::atomic<bool>& stop, const std::atomic<int>& epoch,
          std::vector<uint64_t>& draws, Faults& faults) {
  Record store(12), hold(8), shared_hold(4), flag(4), handoff(4), record_line(4), forward(12);
  const std::vector<float> signal = {3, -1, 0, 2, 0, -5, 7, 0};
  const std::vector<float> held[3] = {
      {3, 0, 3, 2, 2, 2, 7, 7}, {3, 0, 4, 2, 3, 4, 7, 8}, {3, 0, 2, 2, 1, 0, 7, 6}};
  const char* codes[3] = {"600000", "000001", "300001"};
  const int32_t own = t + 1;

  for (int i = 0; i < kMaxIterations && !stop.load(std::memory_order_relaxed); ++i) {
    if (x.Stores()) {
      for (int s = 0; s < 5; ++s) {
        const float v = static_cast<float>(own * 1000 + i % 1000) + 0.25f * static_cast<float>(s);
        store.Constant(static_cast<float>(own)).Number2(v);
        if (store.Call(x.writer[s]) != 0 || Bits(store.Out(own)) != Bits(v)) {
          faults.Add("writer " + std::to_string(s) + " of the own slot");
        }
        Record read(12);
        read.Constant(static_cast<float>(own));
        if (read.Call(x.reader[s]) != 0 || Bits(read.Out(11)) != Bits(v)) {
          faults.Add("reader " + std::to_string(s) + " saw another value in the own slot");
        }
        // Slot 40 holds 0 or one of the values 1 ... 8 the threads write.
        store.Constant(40.0f).Number2(static_cast<float>(own));
        store.Call(x.writer[s]);
        read.Constant(40.0f);
        read.Call(x.reader[s]);
        const float seen = read.Out(11);
        if (!(seen >= 0.0f && seen <= kThreads &&
              seen == static_cast<float>(static_cast<int>(seen)))) {
          faults.Add("shared slot holds " + std::to_string(seen));
        }
      }
      // HINVAR into slot 20 + t of store code 1 ... 5, read back by that store's reader.
      const int code = 1 + i % 5;
      const float v = static_cast<float>(own * 7 + i % 100);
      Record series(12);
      series.Series(0, std::vector<float>(12, v))
          .Number2(static_cast<float>(code))
          .Number3(static_cast<float>(20 + t));
      if (series.Call(x.hinvar) != -1) faults.Add("HINVAR result");
      Record read(12);
      read.Constant(static_cast<float>(20 + t));
      if (read.Call(x.reader[code - 1]) != 0 || Bits(read.Out(11)) != Bits(v)) {
        faults.Add("HINVAR's slot read back another value");
      }
    }
    if (x.hbb != nullptr) {
      // Bars 0 ... 8 read bars 3 ... 11; the last three read the close store.
      forward.Constant(4.0f).Number2(3.0f);
      if (forward.Call(x.hbb) != 0) faults.Add("HBB result");
      for (size_t b = 0; b + 3 < forward.Count(); ++b) {
        if (forward.Out(b) != static_cast<float>(b + 4)) faults.Add("HBB inside the bars");
      }
    }
    if (x.Hold()) {
      const EntryFn fns[3] = {x.hinnvar, x.hincvar, x.hdecvar};
      for (int k = 0; k < 3; ++k) {
        hold.Series(0, signal).Number2(100.0f).Number3(static_cast<float>(10 + t));
        if (hold.Call(fns[k]) != 0 || hold.Out() != held[k])
          faults.Add("hold register " + std::to_string(k));
      }
      shared_hold.Series(0, {-1, -1, -1, -1}).Number2(100.0f).Number3(45.0f);
      if (shared_hold.Call(fns[1 + i % 2]) != 0) faults.Add("shared hold register result");
    }
    if (x.hbh != nullptr) {
      flag.Code(codes[(t + i) % 3]).Constant(1.0f);
      const int32_t result = flag.Call(x.hbh);
      const float f = flag.Out(0);
      if (result != 0 || !(f == 0.0f || f == 1.0f) || flag.Out(3) != f) faults.Add("HBH mode 1");
      flag.Constant(2.0f);
      if (flag.Call(x.hbh) != 1 || Bits(flag.Out(0)) != Bits(kHostValue) ||
          flag.Out(1) != flag.Out(3)) {
        faults.Add("HBH mode 2");
      }
    }
    if (x.hrand != nullptr) draws.push_back(RandomCall(x.hrand, i));
    if (x.Handoff()) {
      const int code = 200000 + epoch.load(std::memory_order_relaxed);
      handoff.Code(std::to_string(code)).Constant(1.0f);
      if (handoff.Call(x.hzqdmf) != 0 || handoff.Out(3) != static_cast<float>(code))
        faults.Add("HZQDMF");
      const float v = static_cast<float>(t) + 0.5f;
      record_line.Code(std::to_string(code))
          .Series(0, {0, 0, 0, v})
          .Number2(static_cast<float>(t))
          .Number3(1.0f);
      if (record_line.Call(x.hzqdmfx) != 1 || record_line.Out(3) != v) faults.Add("HZQDMFX");
    }
  }
}

TEST(Concurrency, ThreadsShareTheModuleStateWithoutInterfering) {
  const Exports x;
  Drive drive(Drive::Companion::Installed);
  std::atomic<bool> stop{false};
  std::atomic<int> epoch{0};
  std::vector<std::vector<uint64_t>> draws(kThreads);
  std::vector<Faults> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(Work, std::cref(x), t, std::cref(stop), std::cref(epoch),
                         std::ref(draws[t]), std::ref(faults[t]));
  }
  // The hand-off code changes now and then while the threads run.
  const auto until = std::chrono::steady_clock::now() + kRunFor;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    epoch.fetch_add(1, std::memory_order_relaxed);
  }
  stop = true;
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(faults[t].Empty()) << "thread " << t << ": " << faults[t].Text();

  if (x.hrand != nullptr) {
    // A fresh thread draws alone: every worker's sequence is a prefix of it.
    size_t longest = 0;
    for (const auto& d : draws) longest = std::max(longest, d.size());
    std::vector<uint64_t> alone;
    std::thread([&] {
      for (size_t i = 0; i < longest; ++i)
        alone.push_back(RandomCall(x.hrand, static_cast<int>(i)));
    }).join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_FALSE(draws[t].empty());
      EXPECT_TRUE(std::equal(draws[t].begin(), draws[t].end(), alone.begin()))
          << "thread " << t << " drew another random sequence than a lone thread";
    }
  }
  if (!x.missing.empty()) GTEST_SKIP() << "not exported yet, left out: " << Joined(x.missing);
}

// Round after round the eight threads meet on one new code: half of them hand
// it off with HZQDMF, the others with HZQDMFX, and all ask HBH whether the
// security changed. One call per round hands the code off (one record line,
// or one hand-off file and one launch) and one HBH call sees the change.
TEST(Concurrency, ANewCodeIsHandedOffOnceAmongRacingThreads) {
  const Exports x;
  if (!x.Handoff() || x.hbh == nullptr) GTEST_SKIP() << "not exported yet: " << Joined(x.missing);
  Drive drive(Drive::Companion::Installed);
  const size_t launches_before = drive.Launches().size();
  std::vector<int> changes(kRounds, 0);
  for (int round = 0; round < kRounds; ++round) {
    const std::string code = std::to_string(700000 + round);
    std::atomic<int> ready{0};
    std::atomic<int> seen_change{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Record flag(4), call(4);
        flag.Code(code).Constant(1.0f);
        if (t % 2 == 0) {
          call.Code(code).Constant(1.0f);
        } else {
          call.Code(code)
              .Series(0, {0, 0, 0, static_cast<float>(t)})
              .Number2(static_cast<float>(t / 2))
              .Number3(1.0f);
        }
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        const int32_t result = call.Call(t % 2 == 0 ? x.hzqdmf : x.hzqdmfx);
        if (result != (t % 2 == 0 ? 0 : 1)) wrong.fetch_add(1);
        if (flag.Call(x.hbh) != 0) wrong.fetch_add(1);
        if (flag.Out(0) == 1.0f) seen_change.fetch_add(1);
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, wrong.load()) << "round " << round;
    changes[round] = seen_change.load();
  }
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(1, changes[round]) << "HBH calls that saw round " << round << "'s new code";
  }

  // Record lines per code, over the four files the odd threads name.
  std::map<std::string, int> lines;
  for (int file = 0; file < kThreads / 2; ++file) {
    for (const std::string& line : drive.Lines("kqout/kq" + std::to_string(file) + ".txt")) {
      ++lines[line.substr(0, line.find('\t'))];
    }
  }
  size_t by_handoff_file = 0;
  int last_by_file = -1;
  for (int round = 0; round < kRounds; ++round) {
    const int n = lines["SH" + std::to_string(700000 + round)];
    EXPECT_LE(n, 1) << "record lines for round " << round << "'s code";
    if (n == 0) {
      ++by_handoff_file;
      last_by_file = round;
    }
  }
  size_t total_lines = 0;
  for (const auto& [code, n] : lines) total_lines += static_cast<size_t>(n);
  EXPECT_EQ(static_cast<size_t>(kRounds) - by_handoff_file, total_lines) << "record lines in all";

  // Every round the record files did not take went out through the hand-off
  // file and one launch.
  EXPECT_EQ(launches_before + by_handoff_file,
            drive.LaunchesAfter(launches_before + by_handoff_file).size());
  if (last_by_file >= 0) {
    const std::vector<std::string> file = drive.Lines("velt/tlsw.txt");
    ASSERT_EQ(1u, file.size());
    EXPECT_EQ(std::to_string(700000 + last_by_file) + " \r", file[0]);
  } else {
    EXPECT_FALSE(drive.Exists("velt/tlsw.txt"));
  }
}

constexpr int kStoreRounds = 3000;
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

struct Seen {
  std::vector<float> written[kStores];  // values written into each store
  std::vector<float> read[kStores];     // values read from each store
  std::vector<float> held_written, held_read, stepped;
  std::vector<float> codes_read;
  int bad_results = 0;
};

void Mixed(int t, const std::vector<EntryFn>& fn, Seen& seen) {
  enum { kHinvar = 2 * kStores, kHbb, kHinnvar, kHincvar, kHdecvar, kHbh };
  Record one(1), forward(kSlots), hold(3), step(4), flag(3);
  flag.Code(std::to_string(100 + t));
  for (int i = 0; i < kStoreRounds; ++i) {
    const int s = i % kStores;
    const int k = 1 + (i / kStores + t) % kSlots;
    const float v = Tagged(s, k, t, i);
    const float slot = static_cast<float>(k);
    // Write through the store's writer or through HINVAR.
    if (i % 2 == 0) {
      seen.bad_results += one.Constant(slot).NoNumbers().Number2(v).Call(fn[s]) != 0;
    } else {
      const float store_code = static_cast<float>(s + 1);
      seen.bad_results +=
          one.Series(0, {v}).NoNumbers().Number2(store_code).Number3(slot).Call(fn[kHinvar]) != -1;
    }
    seen.written[s].push_back(v);

    // Read one slot of every store, and slots 1 ... 8 of one store ahead.
    for (int r = 0; r < kStores; ++r) {
      seen.bad_results += one.Constant(slot).NoNumbers().Call(fn[kStores + r]) != 0;
      seen.read[r].push_back(one.Out(0));
    }
    seen.bad_results += forward.Constant(kForwardCode[s]).Number2(kSlots).Call(fn[kHbb]) != 0;
    seen.read[s].insert(seen.read[s].end(), forward.Out().begin(), forward.Out().end());

    // Hold a value, then show what the slot holds at bar 2.
    const float held = 6000000.0f + static_cast<float>(t * 10000 + i);
    seen.bad_results +=
        hold.Series(0, {held, 0, 0}).Number2(-1).Number3(kHoldSlot).Call(fn[kHinnvar]) != 0;
    seen.held_written.push_back(held);
    seen.held_read.push_back(hold.Out(2));

    // Count up or down from a held value on a slot of their own.
    const float base = 7000000.0f + static_cast<float>(t * 10000 + i);
    seen.bad_results += step.Series(0, {base, 0, 0, 0})
                            .Number2(-1)
                            .Number3(kStepSlot)
                            .Call(fn[i % 2 ? kHincvar : kHdecvar]) != 0;
    seen.stepped.push_back(step.Out(2));
    seen.stepped.push_back(step.Out(3));

    // The change flag, and the code it remembers.
    seen.bad_results += flag.Constant(1).NoNumbers().Call(fn[kHbh]) != 0;
    if (flag.Out(0) != flag.Out(2) || (flag.Out(0) != 0 && flag.Out(0) != 1)) ++seen.bad_results;
    seen.bad_results += flag.Constant(2).Call(fn[kHbh]) != 1;
    seen.codes_read.push_back(flag.Out(1));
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
  for (const char* n : {"HINVAR", "HBB", "HINNVAR", "HINCVAR", "HDECVAR", "HBH"})
    names.push_back(n);
  const std::vector<EntryFn> fn = Resolve(names);
  ASSERT_FALSE(::testing::Test::HasFailure());

  // Slots 1 ... 8 as a fresh load has them, whatever earlier cases of this
  // program stored there.
  Record clear(1);
  for (int s = 0; s < kStores; ++s) {
    for (int k = 1; k <= kSlots; ++k)
      clear.Constant(static_cast<float>(k)).NoNumbers().Number2(0).Call(fn[s]);
  }
  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(Mixed, t, std::cref(fn), std::ref(seen[t]));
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
      ASSERT_LE(std::fabs(v - 7040000.0f), 40000.0f + 2.0f * kThreads * kStoreRounds) << v;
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
      Record flag(2);
      flag.Constant(1);
      for (int race = 0; race < kRaces; ++race) {
        flag.Code(std::to_string(500000 + race));
        ArriveAndWait(start);
        flag.Call(hbh);
        changes[t][race] = flag.Out(0) == 1.0f;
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

// --- Every fast path at once ------------------------------------------------

// One call of a fast-path entry: its record and the literal reference's
// output and result for it.
struct FastCall {
  const FastPath* path;
  EntryFn entry;
  ShapedBars market;
  float p1, p2;
  bool lastIsP1;
  std::vector<float> expected;
  int32_t expectedResult = 0;
};

// The calls of support/fast_calls.h, on 25,000 bars (those whose literal
// reference is quadratic in the bars, on 2,000).
std::vector<FastCall> EveryFastCall() {
  std::vector<FastCall> calls;
  for (const FastCallParams& p : FastCalls()) {
    const FastPath& path = FastPathOf(p.entry);
    const int32_t bars = path.cost == LiteralCost::Bars ? 2000 : 25000;
    FastCall c{&path,
               FindExport(p.entry),
               MakeShapedBars(Shape::Walk, bars, calls.size() + 1),
               p.p1,
               p.p2,
               p.lastIsP1,
               {},
               0};
    calls.push_back(std::move(c));
  }
  return calls;
}

std::unique_ptr<Record> RecordOf(const FastCall& c) {
  auto r = std::make_unique<Record>(static_cast<int32_t>(c.market.bars.size()));
  r->Bars(c.market.bars, c.market.ext);
  switch (c.path->shape) {
    case ParamShape::SeriesAndNumber: {
      std::vector<float> series = c.market.closes;
      if (c.lastIsP1) series.back() = c.p1;
      r->Series(0, series).Number2(c.p2);
      break;
    }
    case ParamShape::ConstantAndNumber:
      r->Constant(c.p1).Number2(c.p2);
      break;
    default:
      r->Constant(c.p1);
      break;
  }
  return r;
}

// Each thread makes every call, round after round, starting at a call of
// its own, so that threads meet in the same fast path and in different
// ones (four scratch areas for eight threads: some calls find all taken);
// the random series' expectation follows the thread's own generator.
TEST(FastPathThreads, EveryResultIsTheLiteralReferencesWithEightThreadsInside) {
  std::vector<FastCall> calls = EveryFastCall();
  for (FastCall& c : calls) {
    ASSERT_NE(nullptr, c.entry) << c.path->entry;
    if (c.path->literal != nullptr)
      c.expectedResult = RecordOf(c)->Expected(c.path->literal, &c.expected);
  }
  const int rounds = kInstrumentedStack ? 1 : 3;
  StartLine start;
  std::vector<Faults> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<Record>> records;
      for (const FastCall& c : calls) records.push_back(RecordOf(c));
      uint32_t state = 1;  // this thread's generator, as the library starts it
      std::vector<float> drawn;
      ArriveAndWait(start);
      for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < calls.size(); ++k) {
          const size_t at = (k + static_cast<size_t>(t)) % calls.size();
          const FastCall& c = calls[at];
          Record& r = *records[at];
          const std::vector<float>* expected = &c.expected;
          int32_t expectedResult = c.expectedResult;
          if (c.path->literal == nullptr) {
            expectedResult = r.Expected(c.path->literalWithState, state, &drawn);
            expected = &drawn;
          }
          const int32_t result = r.Call(c.entry);
          if (result != expectedResult || !SameBits(r.Out(), *expected)) {
            faults[t].Add(std::string(c.path->entry) +
                          " differs from its literal reference in round " + std::to_string(round));
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(faults[t].Empty()) << "thread " << t << ": " << faults[t].Text();
}

}  // namespace
}  // namespace velt::test
