// HZQDMFX against the real record files. The cases run under TZ=UTC and
// stamp their bars at noon UTC, so the local date is the UTC date.
#include <cmath>
#include <limits>
#include <map>

#include "support/drive.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

const float U = kUntouched;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Three bars, the last at `time`; the closes do not matter.
std::vector<Bar> BarsEndingAt(int32_t time) {
  return {MakeBar(1, 1, 1, 1, 0, 0, time - 2 * 86400), MakeBar(2, 2, 2, 2, 0, 0, time - 86400),
          MakeBar(3, 3, 3, 3, 0, 0, time)};
}

TestRecord RecordCall(const char* code, float value, float file_number, float prefix,
                      int32_t last_time = UtcNoon(2002, 12, 27)) {
  TestRecord r(BarsEndingAt(last_time));
  if (code != nullptr)
    r.WithCode(code);
  else
    r.WithNullCode().AsIndex();
  r.Series(0, {-1.0f, -2.0f, value}).Param2(file_number).Param3(prefix);
  return r;
}

class RecordFiles : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    MakeFolder("kqout");
  }
};

// Every line format, the padding at each of its bounds, and the value text
// of large, halfway, tiny and non-finite values. Each row is a new code.
TEST_F(RecordFiles, EveryLineFormatByteForByte) {
  const struct {
    const char* code;  // nullptr: an index
    float prefix;
    float file;
    float value;
    int32_t time;
    const char* line;
  } rows[] = {
      {"600000", 1, 0, 4.25f, UtcNoon(2002, 12, 27), "SH600000\t2002-12-27\t4.250000\r\n"},
      {"000001", 0, 3, 10.0f, UtcNoon(2003, 1, 6), "SZ000001\t2003-1-6\t10.000000\r\n"},
      {"012345", 0, 1, 1e20f, UtcNoon(1999, 12, 31),
       "SZ012345\t1999-12-31\t100000002004087734272.000000\r\n"},
      {"001234", 0, 1, 3.4e38f, UtcNoon(2000, 1, 1),
       "SZ001234\t2000-1-1\t339999995214436424907732413799364296704.000000\r\n"},
      {"000123", 2, 1, 0.0078125f, UtcNoon(2038, 1, 18), "SZ000123\t2038-1-18\t0.007812\r\n"},
      {"000012", 0, 2, 0.0234375f, UtcNoon(1970, 1, 1), "SZ000012\t1970-1-1\t0.023438\r\n"},
      {"1234567", 0, 2, -0.0078125f, UtcNoon(2002, 12, 27), "SZ1234567\t2002-12-27\t-0.007812\r\n"},
      {"100000", 0, 2, kInf, UtcNoon(2002, 12, 27), "SZ100000\t2002-12-27\tinf\r\n"},
      {"99999", 0, 4, -kInf, UtcNoon(2002, 12, 27), "SZ099999\t2002-12-27\t-inf\r\n"},
      {"10000", 0, 4, kNaN, UtcNoon(2002, 12, 27), "SZ010000\t2002-12-27\tnan\r\n"},
      {"9999", 0, 4, -kNaN, UtcNoon(2002, 12, 27), "SZ009999\t2002-12-27\tnan\r\n"},
      {"1000", 0, 5, -0.0f, UtcNoon(2002, 12, 27), "SZ001000\t2002-12-27\t-0.000000\r\n"},
      {"999", 0, 5, 1e-7f, UtcNoon(2002, 12, 27), "SZ000999\t2002-12-27\t0.000000\r\n"},
      {"100", 0, 6, 123456.789f, UtcNoon(2002, 12, 27), "SZ000100\t2002-12-27\t123456.789062\r\n"},
      {"99", 0, 6, 1.5e-6f, UtcNoon(2002, 12, 27), "SZ000099\t2002-12-27\t0.000002\r\n"},
      {"10", 0, 7, 1234.5234375f, UtcNoon(2002, 12, 27), "SZ000010\t2002-12-27\t1234.523438\r\n"},
      {"9", 0, 7, std::numeric_limits<float>::max(), UtcNoon(2002, 12, 27),
       "SZ000009\t2002-12-27\t340282346638528859811704183484516925440.000000\r\n"},
      {"1", 1.9f, 8.99f, 0.1f, UtcNoon(2002, 12, 27), "SH1\t2002-12-27\t0.100000\r\n"},
      {nullptr, 0, 9, 2.5f, UtcNoon(2003, 1, 6), "SZ000000\t2003-1-6\t2.500000\r\n"},
      {"-5", 0, 9, 16777215.0f, UtcNoon(2002, 12, 27),
       "SZ00000-5\t2002-12-27\t16777215.000000\r\n"},
      {nullptr, 1, 9, -std::numeric_limits<float>::max(), UtcNoon(2002, 12, 27),
       "SH0\t2002-12-27\t-340282346638528859811704183484516925440.000000\r\n"},
      {"600000", kNaN, -0.5f, 1.0078125f, UtcNoon(2002, 12, 27),
       "SZ600000\t2002-12-27\t1.007812\r\n"},
      {" 12abc", 1, 0, std::numeric_limits<float>::denorm_min(), UtcNoon(2002, 12, 27),
       "SH12\t2002-12-27\t0.000000\r\n"},
  };
  std::map<int, std::string> files;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TestRecord r = RecordCall(row.code, row.value, row.file, row.prefix, row.time);
    EXPECT_EQ(1, r.Call("HZQDMFX"));
    // The last value goes to the last element, for a security with a code.
    EXPECT_SAME_BITS(r.Out(), {U, U, row.code != nullptr ? row.value : U});
    files[static_cast<int>(row.file)] += row.line;
  }
  for (int n = 0; n <= 9; ++n) {
    const std::string name = "kqout/kq" + std::to_string(n) + ".txt";
    if (files.count(n) != 0)
      EXPECT_EQ(files[n], Read(name)) << name;
    else
      EXPECT_FALSE(Exists(name)) << name;
  }
}

TEST_F(RecordFiles, OneLinePerNewCodeAppendedToWhatIsThere) {
  Write("kqout/kq0.txt", "kept\r\n");
  TestRecord r = RecordCall("600000", 4.25f, 0, 1);
  EXPECT_EQ(1, r.Call("HZQDMFX"));
  EXPECT_EQ(1, r.Call("HZQDMFX"));  // the same code again: no line
  EXPECT_SAME_BITS(r.Out(), {U, U, 4.25f});
  // The file number plays no part in the test for a new code.
  TestRecord elsewhere = RecordCall("600000", 5.0f, 4, 1);
  EXPECT_EQ(1, elsewhere.Call("HZQDMFX"));
  EXPECT_SAME_BITS(elsewhere.Out(), {U, U, 5.0f});
  EXPECT_EQ("kept\r\nSH600000\t2002-12-27\t4.250000\r\n", Read("kqout/kq0.txt"));
  EXPECT_FALSE(Exists("kqout/kq4.txt"));

  // An index is the code 0: its line carries the last bar's date, and its
  // output is not written.
  TestRecord index = RecordCall(nullptr, 7.0f, 0, 0);
  EXPECT_EQ(1, index.Call("HZQDMFX"));
  EXPECT_EQ(1, index.Call("HZQDMFX"));
  EXPECT_SAME_BITS(index.Out(), {U, U, U});
  EXPECT_EQ("kept\r\nSH600000\t2002-12-27\t4.250000\r\nSZ000000\t2002-12-27\t7.000000\r\n",
            Read("kqout/kq0.txt"));
}

TEST_F(RecordFiles, TheFirstCallForCodeOneRecordsNothing) {
  TestRecord r = RecordCall("000001", 3.0f, 0, 0);
  EXPECT_EQ(1, r.Call("HZQDMFX"));
  EXPECT_SAME_BITS(r.Out(), {U, U, 3.0f});
  EXPECT_FALSE(Exists("kqout/kq0.txt"));
}

// Refused calls return -1 and change nothing: no output, no file, and the
// last code stays 1, so the code 600000 that they carried is still new.
TEST_F(RecordFiles, RefusalsChangeNothing) {
  const struct {
    const char* what;
    void (*change)(TestRecord&);
  } cases[] = {
      {"no param1", [](TestRecord& r) { r.NoParam1(); }},
      {"no param2", [](TestRecord& r) { r.NoParam2(); }},
      {"no param3", [](TestRecord& r) { r.NoParam3(); }},
      {"no bars", [](TestRecord& r) { r.WithBarCount(0); }},
      {"negative bar count", [](TestRecord& r) { r.WithBarCount(-3); }},
      {"file 10", [](TestRecord& r) { r.Param2(10.0f); }},
      {"file -1", [](TestRecord& r) { r.Param2(-1.0f); }},
      {"file 255 ('/')", [](TestRecord& r) { r.Param2(255.0f); }},
      {"file 2^32 + 512", [](TestRecord& r) { r.Param2(4294967808.0f); }},
      {"file 2^31", [](TestRecord& r) { r.Param2(2147483648.0f); }},
      {"last bar before 1970", [](TestRecord& r) { r.WithBars(BarsEndingAt(-1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord r = RecordCall("600000", 4.25f, 0, 1);
    c.change(r);
    EXPECT_EQ(-1, r.Call("HZQDMFX"));
    EXPECT_SAME_BITS(r.Out(), std::vector<float>(r.Out().size(), U));
    TestRecord index = RecordCall(nullptr, 4.25f, 0, 1);
    c.change(index);
    EXPECT_EQ(-1, index.Call("HZQDMFX"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(At("kqout")));

  TestRecord r = RecordCall("000001", 4.25f, 0, 1);  // still no change from 1
  EXPECT_EQ(1, r.Call("HZQDMFX"));
  TestRecord next = RecordCall("600000", 4.25f, 0, 1);
  EXPECT_EQ(1, next.Call("HZQDMFX"));
  EXPECT_EQ("SH600000\t2002-12-27\t4.250000\r\n", Read("kqout/kq0.txt"));
}

class RecordFolderMissing : public DriveTest {};

TEST_F(RecordFolderMissing, TheOutputIsWrittenAndTheCodeIsNotTriedAgain) {
  TestRecord r = RecordCall("600000", 4.25f, 3, 0);
  EXPECT_EQ(1, r.Call("HZQDMFX"));
  EXPECT_SAME_BITS(r.Out(), {U, U, 4.25f});
  EXPECT_FALSE(Exists("kqout"));

  MakeFolder("kqout");
  EXPECT_EQ(1, r.Call("HZQDMFX"));
  EXPECT_TRUE(std::filesystem::is_empty(At("kqout")));
  TestRecord next = RecordCall("600001", 4.5f, 3, 0);
  EXPECT_EQ(1, next.Call("HZQDMFX"));
  EXPECT_EQ("SZ600001\t2002-12-27\t4.500000\r\n", Read("kqout/kq3.txt"));
}

}  // namespace
}  // namespace velt::test
