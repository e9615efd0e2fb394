// The one stand-in for the companion program that velt launches, for every
// test that lets the library launch it (the hand-off, the threads, the stack
// budget). Each start adds one line to "launches.txt" beside the program:
// the argument count and the hand-off file "tlsw.txt" as the program found
// it, CR and LF spelled out.
// While a file "hold" lies beside it, it waits (up to a minute) before it
// adds "finished" to "finished.txt" and exits.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string OwnFolder(const char* argv0) {
  std::string path;
#if defined(_WIN32)
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  path.assign(buffer, n);
  static_cast<void>(argv0);
#else
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
#endif
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Spelled(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  } else {
    bytes = "(none)";
  }
  return bytes;
}

// Without opening the file: an open handle would keep the test from
// removing it on Windows.
bool Exists(const std::string& path) {
#if defined(_WIN32)
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return access(path.c_str(), F_OK) == 0;
#endif
}

void AppendLine(const std::string& path, const std::string& line) {
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = OwnFolder(argv[0]);
  AppendLine(folder + "launches.txt",
             std::to_string(argc) + " " + Spelled(ReadAll(folder + "tlsw.txt")) + "\n");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Exists(folder + "hold") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  AppendLine(folder + "finished.txt", "finished\n");
  return 0;
}
