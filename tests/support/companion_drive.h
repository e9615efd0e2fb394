// Drive c: of the hand-off with its two folders (velt and kqout) and a
// companion program that counts its launches: a fresh temporary folder
// named by VELT_DRIVE_C natively (set before any thread starts), the Wine
// prefix's own drive c: under Wine. Removed again at the end, once launched
// companions are done.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velt::test {

class CompanionDrive {
 public:
  // `companion`: the program that becomes c:\velt\mrb.exe.
  explicit CompanionDrive(const std::string& companion);
  ~CompanionDrive();
  CompanionDrive(const CompanionDrive&) = delete;
  CompanionDrive& operator=(const CompanionDrive&) = delete;

  size_t Launches() const { return Lines("velt/launches.txt").size(); }
  // The launch count once it has reached `count` (or patience ran out) and
  // stayed put a while, so a late extra launch shows too.
  size_t LaunchesAfter(size_t count) const;

  std::vector<std::string> Lines(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  void WaitForQuiet() const;
  void Remove() const;

  std::filesystem::path root_;
};

}  // namespace velt::test
