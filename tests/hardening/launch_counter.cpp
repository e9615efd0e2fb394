// A stand-in for the companion program: every start adds one line to
// "launches.txt" in the program's own folder, and the program exits at once.
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int, char** argv) {
  std::string path;
#if defined(_WIN32)
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  path.assign(buffer, n);
#else
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv[0]);
#endif
  static_cast<void>(argv);
  const size_t slash = path.find_last_of("/\\");
  const std::string log =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "launches.txt";
  if (std::FILE* f = std::fopen(log.c_str(), "ab")) {
    std::fputs("launch\n", f);
    std::fclose(f);
  }
  return 0;
}
