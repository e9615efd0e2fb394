// Every export over records built from the fuzz input, several calls per
// input in any order, so the stores, the hold bank, the last code and the
// random generator carry state from call to call and from input to input.
// Entries and companions are found by exported name, as a host finds them,
// from the catalogue of the export table: a new row is fuzzed with no change
// here. Any sanitizer report, a write outside the output, a change to the
// record or its inputs, or a companion writing the output ends the run.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "exports/catalogue.h"
#include "fuzz_record.h"

namespace {

using velt::CalcRecord;
using velt::ParamShape;
using Fn = int32_t (*)(CalcRecord*);

struct Entry {
  const char* name;
  ParamShape shape;
  Fn entry;
  Fn companion;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

std::string& Drive() {
  static std::string drive;
  return drive;
}

void RemoveDrive() {
  std::error_code ec;
  if (!Drive().empty()) std::filesystem::remove_all(Drive(), ec);
}

// Record lines pile up in the drive's files; start them afresh now and then.
void TrimDrive() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(Drive()) / "kqout", ec);
  std::filesystem::create_directories(std::filesystem::path(Drive()) / "kqout", ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The hand-off writes to a drive of its own, with both folders and no
  // companion program (each launch fails, and nothing else starts).
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velt-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  Drive() = pattern;
  std::filesystem::create_directories(pattern + "/velt");
  std::filesystem::create_directories(pattern + "/kqout");
  setenv("VELT_DRIVE_C", pattern.c_str(), 1);
  std::atexit(RemoveDrive);

  for (const velt::CatalogueEntry& e : velt::kCatalogue) {
    const std::string companion = std::string(e.name) + "_CALC_PREV";
    Fn entry = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, e.name));
    Fn prev = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, companion.c_str()));
    if (entry == nullptr || prev == nullptr) velt::fuzz::Fail(e.name, "not exported");
    Entries().push_back({e.name, e.shape, entry, prev});
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned runs = 0;
  if (++runs % 8192 == 0) TrimDrive();

  FuzzedDataProvider in(data, size);
  const int calls = in.ConsumeIntegralInRange<int>(1, 8);
  const std::vector<Entry>& entries = Entries();
  for (int k = 0; k < calls; ++k) {
    const Entry& e = entries[in.ConsumeIntegralInRange<size_t>(0, entries.size() - 1)];
    const bool companion = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const bool shaped = in.ConsumeIntegralInRange<int>(0, 3) != 0;
    velt::fuzz::FuzzRecord record;
    record.Build(in, e.shape, shaped, e.shape == ParamShape::None);
    record.Keep();
    (companion ? e.companion : e.entry)(record.Record());
    record.CheckInputs(e.name);
    if (companion) record.CheckOutputUntouched(e.name);
    if (in.remaining_bytes() == 0) break;
  }
  return 0;
}
