// HZQDMF against the real hand-off file and the real launch of the
// companion. Every case starts with the library freshly loaded.
#include <limits>

#include "support/drive.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;

class CodeHandoff : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    InstallCompanion();
  }
};

TEST_F(CodeHandoff, ANewCodeRewritesTheFileAndLaunchesOnce) {
  TestRecord r(BarsWithCloses({5, 6, 7, 8}));
  // The last code starts as 1: the first security with code 1 is no change.
  EXPECT_EQ(1, r.WithCode("000001").Constant(2.0f).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {U, 1, 1, 1});
  EXPECT_FALSE(Exists("velt/tlsw.txt"));

  Write("velt/tlsw.txt", "left over\r\nfrom before\r\n");
  EXPECT_EQ(1, r.WithCode("600000").Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {U, 600000, 600000, 600000});
  EXPECT_EQ("600000 \r\n", Read("velt/tlsw.txt"));
  // The companion found the file complete, and was started with no argument.
  EXPECT_EQ(std::vector<std::string>{LaunchWith("600000 \r\n")}, LaunchesAfter(1));

  // The same security again fills the output and hands off nothing.
  Write("velt/tlsw.txt", "seen");
  EXPECT_EQ(1, r.HostOutput({9, 9, 9, 9}).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {9, 600000, 600000, 600000});
  EXPECT_EQ(2, r.Constant(3.0f).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {9, 9, 600000, 600000});
  EXPECT_EQ("seen", Read("velt/tlsw.txt"));
  EXPECT_EQ(1u, LaunchesAfter(1).size());
}

// Each code as the file shows it: its integer value, as a float holds it.
TEST_F(CodeHandoff, TheFileHoldsTheCodesIntegerValue) {
  const struct {
    const char* code;  // nullptr: an index
    const char* file;
  } cases[] = {
      {"600000", "600000 \r\n"},
      {nullptr, "0 \r\n"},  // an index has the code 0
      {"000012", "12 \r\n"},
      {" \t+42xyz", "42 \r\n"},
      {"-7", "-7 \r\n"},
      {"16777217", "16777216 \r\n"},       // rounded to the nearest float
      {"2147483647", "-2147483648 \r\n"},  // 2^31 as a float, cut to 32 bits
      {"abc", "0 \r\n"},                   // no digits: code 0
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code != nullptr ? c.code : "index");
    TestRecord r(BarsWithCloses({1, 2}));
    if (c.code != nullptr)
      r.WithCode(c.code);
    else
      r.WithNullCode().AsIndex(7);
    r.Constant(1.0f);
    EXPECT_EQ(0, r.Call("HZQDMF"));
    EXPECT_EQ(c.file, Read("velt/tlsw.txt"));
    expected.push_back(LaunchWith(c.file));
    // Wait for each start, so each companion reads its own file.
    EXPECT_EQ(expected.size(), AwaitLaunches(expected.size()));
    // A further call for the same code hands off nothing.
    EXPECT_EQ(0, r.Call("HZQDMF"));
  }
  EXPECT_EQ(expected, LaunchesAfter(expected.size()));
}

TEST_F(CodeHandoff, AnIndexGetsTheCodeZero) {
  TestRecord stock(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(0, stock.WithCode("600000").Constant(1.0f).Call("HZQDMF"));
  EXPECT_EQ(1u, AwaitLaunches(1));
  TestRecord index(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(1, index.WithCode("600001").AsIndex().Constant(2.0f).Call("HZQDMF"));
  EXPECT_SAME_BITS(index.Out(), {U, 0, 0});
  EXPECT_EQ("0 \r\n", Read("velt/tlsw.txt"));
  EXPECT_EQ(1, index.Call("HZQDMF"));
  EXPECT_EQ((std::vector<std::string>{LaunchWith("600000 \r\n"), LaunchWith("0 \r\n")}),
            LaunchesAfter(2));
}

// The hand-off comes before the parameters are looked at, so a malformed
// call still hands off a new code.
TEST_F(CodeHandoff, MalformedCallsStillHandOff) {
  const struct {
    const char* what;
    const char* code;
    void (*shape)(TestRecord&);
  } cases[] = {
      {"N 0", "600001", [](TestRecord& r) { r.Constant(0.0f); }},
      {"N -3", "600002", [](TestRecord& r) { r.Constant(-3.0f); }},
      {"N NaN", "600003",
       [](TestRecord& r) { r.Constant(std::numeric_limits<float>::quiet_NaN()); }},
      {"param2 present", "600004", [](TestRecord& r) { r.Constant(2.0f).Param2(1.0f); }},
      {"param1 a series", "600005",
       [](TestRecord& r) {
         r.Series(0, {2, 2, 2});
       }},
      {"no param1", "600006", [](TestRecord& r) { r.NoParam1(); }},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord r(BarsWithCloses({1, 2, 3}));
    r.WithCode(c.code);
    c.shape(r);
    EXPECT_EQ(-1, r.Call("HZQDMF"));
    EXPECT_SAME_BITS(r.Out(), {U, U, U});
    EXPECT_EQ(std::string(c.code) + " \r\n", Read("velt/tlsw.txt"));
    expected.push_back(LaunchWith(std::string(c.code) + " \r\n"));
    EXPECT_EQ(expected.size(), AwaitLaunches(expected.size()));
  }
  EXPECT_EQ(expected, LaunchesAfter(expected.size()));
}

TEST_F(CodeHandoff, OutputBeyondTheBarsIsNotWritten) {
  TestRecord r(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(4, r.WithCode("1").Constant(5.9f).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U});
  EXPECT_EQ(2, r.Constant(3.0f).WithBarCount(-2).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {U, U, U});
  EXPECT_EQ(0u, LaunchesAfter(0).size());
}

// A file that cannot be opened writes nothing, launches nothing, and is
// not tried again for the same code.
TEST_F(CodeHandoff, AFailedOpenNeitherLaunchesNorRetries) {
  const std::filesystem::path block = At("velt/tlsw.txt");
  std::filesystem::create_directory(block);  // a folder where the file goes
  TestRecord r(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(0, r.WithCode("600000").Constant(1.0f).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {600000, 600000, 600000});

  std::filesystem::remove(block);
  EXPECT_EQ(0, r.Call("HZQDMF"));
  EXPECT_FALSE(Exists("velt/tlsw.txt"));
  EXPECT_EQ(0u, LaunchesAfter(0).size());

  // The next security is handed off as usual.
  EXPECT_EQ(0, r.WithCode("600001").Call("HZQDMF"));
  EXPECT_EQ(std::vector<std::string>{LaunchWith("600001 \r\n")}, LaunchesAfter(1));
}

class MissingFolder : public DriveTest {};

TEST_F(MissingFolder, NoFileNoFolderNoLaunch) {
  TestRecord r(BarsWithCloses({1, 2, 3}));
  EXPECT_EQ(1, r.WithCode("600000").Constant(2.0f).Call("HZQDMF"));
  EXPECT_SAME_BITS(r.Out(), {U, 600000, 600000});
  EXPECT_FALSE(Exists("velt"));

  // With the folder and the program in place, the same code is not retried.
  InstallCompanion();
  EXPECT_EQ(1, r.Call("HZQDMF"));
  EXPECT_FALSE(Exists("velt/tlsw.txt"));
  EXPECT_EQ(0u, LaunchesAfter(0).size());
  EXPECT_EQ(1, r.WithCode("000002").Call("HZQDMF"));
  EXPECT_EQ(std::vector<std::string>{LaunchWith("2 \r\n")}, LaunchesAfter(1));
}

}  // namespace
}  // namespace velt::test
