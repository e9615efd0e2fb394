// HZQDMF and HZQDMFX share the last handed-off code: a code handed off by
// either one is not handed off again by the other until the code changes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "support/drive.h"
#include "support/test_record.h"
#include "support/velt_library.h"

namespace velt::test {
namespace {

// Marks the output elements that a call is expected to leave unwritten.
const float U = kUntouched;

// Sets up both destinations, the companion that HZQDMF launches and the folder HZQDMFX writes to,
// so a hand-off by either export leaves something to check.
class SharedCode : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    InstallCompanion();
    MakeFolder("kqout");
  }
};

// The rows form one sequence: each expectation rests on the code the row before left behind, so a
// row can't be moved or removed alone.
TEST_F(SharedCode, OneHandOffPerChangeOfCodeAcrossBothExports) {
  enum Export { F, X };
  const struct {
    Export via;
    const char* code;  // nullptr: an index
    bool hands_off;
  } steps[] = {
      {F, "600000", true},
      {X, "600000", false},
      {X, "600001", true},
      {F, "600001", false},
      {F, "600000", true},
      {X, "600000", false},
      // A -> B -> A hands off three times, on either export.
      {F, "000001", true},
      {F, "600000", true},
      {F, "000001", true},
      {X, "000002", true},
      {X, "000003", true},
      {X, "000002", true},
      {F, "000002", false},
      {X, nullptr, true},
      {F, nullptr, false},
      {X, nullptr, false},
      {F, "000003", true},
  };
  // Both histories grow over the whole run, so a hand-off on a row that expects none shows up as
  // an extra entry.
  std::vector<std::string> launches;
  std::string lines;
  for (const auto& step : steps) {
    const std::string code = step.code != nullptr ? step.code : "index";
    SCOPED_TRACE((step.via == F ? "HZQDMF " : "HZQDMFX ") + code);
    TestRecord r(BarsWithCloses({1, 2, 3}));
    if (step.code != nullptr)
      r.WithCode(step.code);
    else
      r.AsIndex();
    // HZQDMF fills every element with the code as a number: "000001" gives 1, an index 0.
    const float value = step.code != nullptr ? static_cast<float>(std::atoi(step.code)) : 0.0f;
    if (step.via == F) {
      EXPECT_EQ(0, r.Constant(1.0f).Call("HZQDMF"));
      EXPECT_SAME_BITS(r.Out(), {value, value, value});
      if (step.hands_off)
        launches.push_back(LaunchWith(std::to_string(static_cast<int>(value)) + " \r\n"));
      // This is only a lower bound, so the launch is seen before the next step. Surplus launches
      // are caught by the exact comparison after the loop.
      EXPECT_LE(launches.size(), AwaitLaunches(launches.size()));
    } else {
      EXPECT_EQ(1, r.Series(0, {0, 0, 0.5f}).Param2(0.0f).Param3(0.0f).Call("HZQDMFX"));
      EXPECT_SAME_BITS(r.Out(), {U, U, step.code != nullptr ? 0.5f : U});
      if (step.hands_off) {
        char head[16];
        // Param3 of 0 selects SZ, and the number is padded to six digits: 2 gives SZ000002, an
        // index SZ000000.
        std::snprintf(head, sizeof head, "SZ%06d", static_cast<int>(value));
        lines += std::string(head) + "\t1970-1-3\t0.500000\r\n";
      }
      // Until the first line is recorded the file may not exist, which counts as empty.
      EXPECT_EQ(lines, Read("kqout/kq0.txt").value_or(""));
    }
  }
  EXPECT_EQ(launches, LaunchesAfter(launches.size()));
}

// Threads that meet the same new code at once hand it off once between them,
// whichever export each one calls.
TEST_F(SharedCode, RacingThreadsHandANewCodeOffOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  const EntryFn handoff = Export("HZQDMF");
  const EntryFn record = Export("HZQDMFX");
  const std::vector<Bar> bars = BarsWithCloses({1, 2, 3});
  const float one = 1.0f, zero = 0.0f;
  const float series[3] = {0, 0, 0.5f};

  for (int round = 0; round < kRounds; ++round) {
    // Codes run from 700000 to 700011, so each round brings a new one, always six digits long.
    const std::string code = std::to_string(700000 + round);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        float out[3];
        CalcRecord r{};
        r.codeText = code.c_str();
        r.barCount = 3;
        r.bars = bars.data();
        r.result = out;
        // Even threads make the HZQDMF call with a constant, odd ones the HZQDMFX call with a
        // series, file 0 and prefix 0.
        r.param1Start = t % 2 == 0 ? -1 : 0;
        r.param1 = t % 2 == 0 ? &one : series;
        if (t % 2 == 1) {
          r.param2 = &zero;
          r.param3 = &zero;
        }
        // The record is complete before the thread reports ready, leaving only the call itself to
        // race.
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        (t % 2 == 0 ? handoff : record)(&r);
      });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go.store(true);
    // Joining keeps rounds apart: a late call with 700000 after 700001 would count as another
    // change and hand off again.
    for (auto& th : threads) th.join();
  }

  // Each code either went to a line or to a launch, once.
  std::vector<std::string> lines;
  {
    std::istringstream in(Read("kqout/kq0.txt").value_or(""));
    // Skips the two-letter prefix: "SZ700003" followed by a tab yields "700003".
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(2, 6));
  }
  // The split between exports varies by run; with 5 lines, 7 launches are due.
  const std::vector<std::string> launches = LaunchesAfter(kRounds - lines.size());
  EXPECT_EQ(static_cast<size_t>(kRounds), lines.size() + launches.size());
  const std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(lines.size(), distinct.size());
}

}  // namespace
}  // namespace velt::test
