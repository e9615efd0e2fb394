// The host's bar-file reader over any bytes: it reads the bars in time order
// (telling each note and warning with its position) or refuses the file with
// one clear, positioned message, and never crashes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/bars/bars.h"
#include "host/core/error.h"
#include "host_message.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ec;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velt-csv-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  Folder() = pattern;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the file's name and the options; the rest is
  // the file.
  const uint8_t pick = data[0], more = data[1];
  const char* stems[] = {"600000", "000001", "sh000001", "x"};
  const std::string path = Folder() + "/" + stems[pick & 3] + ".csv";
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } else {
    std::perror(path.c_str());
    std::abort();
  }
  velt::host::ReadOptions options;
  if (pick & 4) options.code = (pick & 8) ? "600036" : " 12ab";
  options.index = (pick & 16) != 0;
  options.seriesType = (pick & 32) ? -2 : 0;
  static const char kSeparators[] = {0, ',', ';', '\t'};
  options.separator = kSeparators[more & 3];
  options.dateOrder = static_cast<velt::host::DateOrder>(((more >> 2) & 3) % 3);
  options.thousands = static_cast<velt::host::Thousands>(((more >> 4) & 3) % 3);
  options.missing = static_cast<velt::host::Missing>(((more >> 6) & 3) % 3);
  if (pick & 64) options.asOf = 20240103;
  if (pick & 128) options.close = "adj close";
  try {
    const velt::host::Security s = velt::host::ReadBars(path, options);
    // (With --as-of a file may have no bars up to the day.)
    if (s.ext.size() != s.bars.size() || (s.bars.empty() && !options.asOf)) {
      std::fprintf(stderr, "\n*** %zu bars but %zu extended records\n", s.bars.size(),
                   s.ext.size());
      std::abort();
    }
    for (size_t i = 1; i < s.bars.size(); ++i) {
      if (s.bars[i].time <= s.bars[i - 1].time) {
        std::fprintf(stderr, "\n*** bar %zu is not later than the bar before it\n", i);
        std::abort();
      }
    }
    for (const std::string& note : s.notes) {
      velt::fuzz::CheckMessage(note, path, velt::fuzz::LineCount(text));
    }
  } catch (const velt::host::InputError& e) {
    velt::fuzz::CheckMessage(e.what(), path, velt::fuzz::LineCount(text));
  } catch (const std::exception& e) {
    velt::fuzz::Unclear("an exception of another kind", e.what());
  }
  return 0;
}
