/*
 * Builds the folder tree a launch needs, copies the companion into it and learns of launches by
 * re-reading the text file that the companion appends to. No process is tracked, so each wait is a
 * polling loop over that file with a deadline, and root_ is the only state. The destructor waits
 * for the count to stand still before it deletes, because a companion that starts late still
 * writes beside itself.
 */
#include "support/companion_drive.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace velt::test {

namespace {
#if defined(_WIN32)
// Starting a program under Wine takes a good deal longer.
constexpr auto kSettle = std::chrono::milliseconds(1500);
#else
constexpr auto kSettle = std::chrono::milliseconds(300);
#endif
constexpr auto kPatience = std::chrono::seconds(60);
}  // namespace

CompanionDrive::CompanionDrive(const std::string& companion) {
#if defined(_WIN32)
  root_ = "c:/";
  // The root is a drive that outlives the test, so launch lines left by an earlier run would be
  // counted as this one's.
  Remove();
#else
  std::string pattern = (fs::temp_directory_path() / "velt-drive-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so `pattern` holds the real folder from
  // here on.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  root_ = pattern;
  setenv("VELT_DRIVE_C", pattern.c_str(), 1);
#endif
  fs::create_directories(root_ / "velt");
  fs::create_directories(root_ / "kqout");
  const fs::path program = root_ / "velt" / "mrb.exe";
  fs::copy_file(companion, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
}

CompanionDrive::~CompanionDrive() {
  WaitForQuiet();
  Remove();
}

size_t CompanionDrive::LaunchesAfter(size_t count) const {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (Launches() < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A third launch that comes just after the second is still counted: LaunchesAfter(2) then gives
  // 3. After a timeout the result is below `count`.
  std::this_thread::sleep_for(kSettle);
  return Launches();
}

std::vector<std::string> CompanionDrive::Lines(const std::string& relative) const {
  std::vector<std::string> lines;
  // A file that does not exist yet gives no lines, so the launch count is 0 before the first
  // start.
  std::ifstream in(root_ / relative, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool CompanionDrive::Exists(const std::string& relative) const {
  return fs::exists(root_ / relative);
}

// Launched companions may still be on their way: wait until the count stops
// moving before the folders go.
void CompanionDrive::WaitForQuiet() const {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  size_t seen = Launches();
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kSettle);
    const size_t now = Launches();
    // Two equal counts one settle apart end the wait: counts of 1, 2, 2 take two sleeps, and even
    // an idle drive costs one.
    if (now == seen) return;
    seen = now;
  }
}

void CompanionDrive::Remove() const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
#if defined(_WIN32)
  const fs::path paths[] = {root_ / "velt", root_ / "kqout"};
#else
  const fs::path paths[] = {root_};
#endif
  for (const fs::path& p : paths) {
    std::error_code ec;
    // The comma runs remove_all first and then tests its outcome. A path that was never there
    // gives no error and ends the loop at once. All paths share one deadline.
    while (fs::remove_all(p, ec), ec || fs::exists(p)) {
      if (std::chrono::steady_clock::now() > give_up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

}  // namespace velt::test
