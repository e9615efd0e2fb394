#include "platform/handoff_io.h"

// windows.h before the headers that build on it.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

namespace velt {

bool WriteDriveFile(const char* path, FileMode mode, const char* text) {
  // "t" asks for text mode whatever default the host set for its streams.
  std::FILE* file = std::fopen(path, mode == FileMode::Rewrite ? "w+t" : "a+t");
  if (file == nullptr) return false;
  std::fputs(text, file);
  std::fclose(file);
  return true;
}

void LaunchProgram(const char* path) {
  static_cast<void>(ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
}

}  // namespace velt
