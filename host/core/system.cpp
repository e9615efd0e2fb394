/*
 * Converts between the system's text and the host's UTF-8, with one set of functions for Windows
 * and one for the rest. The Windows set goes through Utf8OfWide and WideOf, which every other
 * function there uses at its boundary; the other set hands the bytes through unchanged. No state
 * is kept between calls.
 */
#include "host/core/system.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace velt::host {

#if defined(_WIN32)

namespace {

// UTF-16 and UTF-8 into each other. A unit that is no character (an
// unpaired surrogate, which a Windows file name may hold; a byte that is no
// UTF-8) becomes U+FFFD, never an exception.
std::string Utf8OfWide(std::wstring_view w) {
  // The conversion calls treat a zero length as an error, so empty text returns early here and in
  // WideOf.
  if (w.empty()) return {};
  const int size = static_cast<int>(w.size());
  // The first call only measures and the second fills the string; as the length is explicit, no
  // NUL is counted or written.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WideOf(std::string_view s) {
  if (s.empty()) return {};
  const int size = static_cast<int>(s.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), size, out.data(), n);
  return out;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // Should the wide command line not split, the narrow arguments are better than none.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(Utf8OfWide(wide[i]));
  // The pointers and their strings are one block, so a single LocalFree after the copies releases
  // everything.
  LocalFree(wide);
  return out;
}

std::filesystem::path PathOf(std::string_view utf8) { return std::filesystem::path(WideOf(utf8)); }

std::string Utf8Of(const std::filesystem::path& path) { return Utf8OfWide(path.native()); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(WideOf(path).c_str(), WideOf(mode).c_str());
}

std::string EnvironmentText(const char* name) {
  const std::wstring key = WideOf(name);
  // The measuring call counts the final NUL and the reading call does not: a value of 3 units
  // gives n = 4, then got = 3. If got is not below n, the value grew between the calls and the
  // result is empty.
  const DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  value.resize(got < n ? got : 0);
  return Utf8OfWide(value);
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path PathOf(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

#endif

}  // namespace velt::host
