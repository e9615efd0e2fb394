// The bar reader's C interface (velt_bars.h) from many threads at once, as
// the Python package calls it with the GIL released: each thread keeps its
// own caches of dates and of the zone's days, and follows the zone before
// each file, while the others convert local times.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/bars/velt_bars.h"

namespace {

// The bytes of every bar and extended word of a file, or its refusal.
std::string Read(const std::string& path) {
  char error[512];
  VeltBarsOptions options{};
  VeltBars* bars = velt_bars_read(path.c_str(), &options, error, sizeof error);
  if (bars == nullptr) return std::string("refused: ") + error;
  const int32_t n = velt_bars_count(bars);
  std::string bytes;
  if (n > 0) {
    bytes.append(reinterpret_cast<const char*>(velt_bars_bars(bars)), n * sizeof(Bar));
    bytes.append(reinterpret_cast<const char*>(velt_bars_ext(bars)), n * sizeof(ExtBar));
  }
  for (int32_t k = 0; k < velt_bars_note_count(bars); ++k) bytes += velt_bars_note(bars, k);
  velt_bars_free(bars);
  return bytes;
}

TEST(BarReader, ThreadsReadingAtOnceGetWhatOneThreadGets) {
  const std::string data = VELT_BAR_DATA;
  const std::vector<std::string> files = {
      data + "/market/600000.csv",          data + "/market/000002.csv",
      data + "/bars/repeated-hour.csv",     data + "/bars/date-and-time.csv",
      data + "/bars/day-first-settled.csv", data + "/bars/missing.csv",
      data + "/bars/out-of-order.csv"};
  std::vector<std::string> want;
  for (const std::string& f : files) want.push_back(Read(f));
  ASSERT_NE(want[0].rfind("refused", 0), 0u) << want[0];
  ASSERT_EQ(want[6].rfind("refused", 0), 0u);

  constexpr int kThreads = 8, kRounds = 20;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        for (size_t k = 0; k < files.size(); ++k) {
          const size_t f = (k + static_cast<size_t>(t)) % files.size();
          const std::string bytes = Read(files[f]);
          if (r == kRounds - 1 || bytes != want[f]) got[t].push_back(bytes);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), files.size()) << "thread " << t << " read otherwise";
    for (size_t k = 0; k < files.size(); ++k) {
      EXPECT_EQ(got[t][k], want[(k + static_cast<size_t>(t)) % files.size()]);
    }
  }
}

}  // namespace
