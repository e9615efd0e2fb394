// Drive c: for the hand-off tests: the real folder the library writes into
// and the companion program it launches.
//
// Natively each case gets a fresh folder of its own, named to the library by
// VELT_DRIVE_C. Under Wine it is the prefix's own c:\, which the cases share
// (they never run at the same time); each case starts without c:\velt and
// c:\kqout and removes them when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/civil_date.h"

namespace velt::test {

// The time value of noon UTC on a day of the Gregorian calendar.
inline int32_t UtcNoon(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil({year, month, day}) * 86400 + 43200);
}

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path on the drive, from its root ("velt/tlsw.txt").
  std::filesystem::path At(const std::string& relative) const { return root_ / relative; }
  bool Exists(const std::string& relative) const;
  void MakeFolder(const std::string& relative);
  // c:\velt with the test companion as c:\velt\mrb.exe.
  void InstallCompanion();
  // The whole file, byte for byte; nullopt when there is none.
  std::optional<std::string> Read(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& bytes);

  // One entry per start of the companion: "1 " (its argument count) and the
  // hand-off file it found, CR and LF spelled out as \r and \n.
  std::vector<std::string> Launches() const;
  // Waits until the companion has started `count` times in all, then a
  // little longer so that a start too many would show too.
  std::vector<std::string> LaunchesAfter(size_t count) const;
  // Waits only until the companion has started `count` times in all (so
  // that it has read the hand-off file before the next one is written).
  size_t AwaitLaunches(size_t count) const;
  // The entry of a start that found `file` as the hand-off file.
  static std::string LaunchWith(const std::string& file);

  std::filesystem::path root_;
};

}  // namespace velt::test
