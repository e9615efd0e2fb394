// Runs a program with its address space limited, on a file made for it:
//   bounded_run MEGABYTES nul|field FILE PROGRAM ARGS...
// nul: FILE is 2 GB of NUL bytes (a sparse file: no disk is used); field:
// FILE is a header and a bar whose volume is 10 MB of digits. Then PROGRAM
// runs under RLIMIT_AS = MEGABYTES, so that a reader that holds the file or
// the line in memory fails where one that streams does not.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bounded_run MEGABYTES nul|field FILE PROGRAM ARGS...\n");
    return 3;
  }
  const long megabytes = std::strtol(argv[1], nullptr, 10);
  const std::string kind = argv[2];
  const char* path = argv[3];
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path);
    return 3;
  }
  bool made = false;
  if (kind == "nul") {
    made = ftruncate(fd, off_t{2} << 30) == 0;
  } else if (kind == "field") {
    const std::string head = "date,open,high,low,close,volume\n2024-01-02,1,2,0.5,1.5,";
    const std::string digits(10 << 20, '9');
    made = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
           write(fd, digits.data(), digits.size()) == static_cast<ssize_t>(digits.size()) &&
           write(fd, "\n", 1) == 1;
  }
  close(fd);
  if (!made) {
    std::fprintf(stderr, "bounded_run: cannot make %s (%s)\n", path, kind.c_str());
    return 3;
  }
  const rlim_t bytes = static_cast<rlim_t>(megabytes) << 20;
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::perror("setrlimit");
    return 3;
  }
  execv(argv[4], argv + 4);
  std::perror(argv[4]);
  return 3;
}
