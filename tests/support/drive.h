// Drive c: for the tests that let the library write its files and launch its
// companion: the real folder the library writes into, and the stand-in
// companion (support/companion/fake_companion.cpp) as c:\velt\mrb.exe.
//
// Natively each drive is a fresh temporary folder, named to the library by
// VELT_DRIVE_C (make it before any thread that calls the library starts).
// Under Wine it is the prefix's own c:\, which its users share (CTest keeps
// them apart with the lock velt_drive_c); it starts without c:\velt and
// c:\kqout and they are removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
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

class Drive {
 public:
  // With Companion::Installed, c:\velt holds the companion from the start,
  // and the end waits until its launches have stopped.
  enum class Companion { None, Installed };
  explicit Drive(Companion companion = Companion::None);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // A path on the drive, from its root ("velt/tlsw.txt").
  std::filesystem::path At(const std::string& relative) const { return root_ / relative; }
  const std::filesystem::path& Root() const { return root_; }
  bool Exists(const std::string& relative) const;
  void MakeFolder(const std::string& relative);
  // c:\velt with the companion as c:\velt\mrb.exe.
  void InstallCompanion();
  // The whole file, byte for byte; nullopt when there is none.
  std::optional<std::string> Read(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& bytes);
  std::vector<std::string> Lines(const std::string& relative) const;

  // One entry per start of the companion: "1 " (its argument count) and the
  // hand-off file it found, CR and LF spelled out as \r and \n.
  std::vector<std::string> Launches() const { return Lines("velt/launches.txt"); }
  // Waits only until the companion has started `count` times in all (so
  // that it has read the hand-off file before the next one is written).
  size_t AwaitLaunches(size_t count) const;
  // Waits until the companion has started `count` times in all, then a
  // little longer so that a start too many would show too.
  std::vector<std::string> LaunchesAfter(size_t count) const;
  // The entry of a start that found `file` as the hand-off file.
  static std::string LaunchWith(const std::string& file);

 private:
  void WaitForQuiet() const;
  void Remove() const;

  std::filesystem::path root_;
  bool waits_ = false;
};

// A fresh drive for every case of the hand-off tests.
class DriveTest : public ::testing::Test, public Drive {};

}  // namespace velt::test
