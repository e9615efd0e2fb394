/*
 * Gives a test a folder that plays drive c:, with file access by relative path and launch counts
 * read from the companion's own log. The waiting methods poll that log until a count is reached or
 * stands still, each under a deadline so that a missing launch cannot hang the run. The destructor
 * waits for quiet only if the constructor installed the companion; a test that calls
 * InstallCompanion itself gets no such wait.
 */
#include "support/drive.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// A companion that is still on its way out may keep its folder busy a moment.
void RemoveAll(const fs::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::error_code ec;
  // remove_all runs before the condition is tested, so `ec` belongs to the latest attempt and is
  // the one reported. ADD_FAILURE marks the test as failed without throwing, which lets this run
  // from a destructor.
  while (fs::remove_all(path, ec), ec || fs::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "cannot remove " << path.string() << ": " << ec.message();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

Drive::Drive(Companion companion) {
#if defined(_WIN32)
  root_ = "c:/";
  // Clears what an earlier user of the shared drive left, so that old launch lines are not counted
  // here.
  Remove();
#else
  std::string pattern = (fs::temp_directory_path() / "velt-drive-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  root_ = pattern;
  // The final 1 overwrites an earlier value, so a second drive in the same process is the one
  // named from then on.
  setenv("VELT_DRIVE_C", pattern.c_str(), 1);
#endif
  if (companion == Companion::Installed) {
    InstallCompanion();
    MakeFolder("kqout");
    waits_ = true;
  }
}

Drive::~Drive() {
  if (waits_) WaitForQuiet();
  Remove();
}

bool Drive::Exists(const std::string& relative) const { return fs::exists(At(relative)); }

// Creates missing parents too and accepts a folder that already exists.
void Drive::MakeFolder(const std::string& relative) { fs::create_directories(At(relative)); }

void Drive::InstallCompanion() {
  MakeFolder("velt");
  const fs::path program = At("velt/mrb.exe");
  fs::copy_file(VELT_COMPANION_PATH, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
}

std::optional<std::string> Drive::Read(const std::string& relative) const {
  std::ifstream in(At(relative), std::ios::binary);
  // Keeps a missing file apart from an empty one, which gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Drive::Write(const std::string& relative, const std::string& bytes) {
  // Replaces the old content. The temporary stream closes at the end of the statement, so the
  // bytes are handed over before a companion can be launched to read them. The folder must exist,
  // since a stream does not create it.
  std::ofstream(At(relative), std::ios::binary) << bytes;
}

std::vector<std::string> Drive::Lines(const std::string& relative) const {
  std::vector<std::string> lines;
  std::istringstream in(Read(relative).value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Drive::AwaitLaunches(size_t count) const {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  size_t seen;
  // `seen` is assigned before either test, so the value returned is the last count read: below
  // `count` after a timeout, above it if more starts came in.
  while ((seen = Launches().size()) < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return seen;
}

std::vector<std::string> Drive::LaunchesAfter(size_t count) const {
  AwaitLaunches(count);
  std::this_thread::sleep_for(kSettle);
  return Launches();
}

// Must spell bytes exactly as the companion does, or no entry would match. A file holding A, CR,
// LF gives "1 A\r\n" with the backslashes as real characters; the 1 is the program name alone.
std::string Drive::LaunchWith(const std::string& file) {
  std::string spelled;
  for (char c : file) {
    if (c == '\r')
      spelled += "\\r";
    else if (c == '\n')
      spelled += "\\n";
    else
      spelled += c;
  }
  return "1 " + spelled;
}

// Launched companions may still be on their way: wait until the count stops
// moving before the folders go.
void Drive::WaitForQuiet() const {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  size_t seen = Launches().size();
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kSettle);
    const size_t now = Launches().size();
    // A count that moved from 1 to 2 needs one more settle at 2 before this returns.
    if (now == seen) return;
    seen = now;
  }
}

void Drive::Remove() const {
#if defined(_WIN32)
  // Here root_ is the whole drive, so only the two folders are removed; the native root was made
  // for this object and goes entirely.
  RemoveAll(At("velt"));
  RemoveAll(At("kqout"));
#else
  RemoveAll(root_);
#endif
}

}  // namespace velt::test
