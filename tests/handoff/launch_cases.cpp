// How the companion is started: without waiting for it, and natively
// without leaving a child process to the host or disturbing its signals.
#include <chrono>
#include <cstdlib>
#include <thread>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#endif

#include "support/drive.h"
#include "support/test_record.h"

namespace velt::test {
namespace {

class Launch : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    InstallCompanion();
  }

  bool FinishedWithin(std::chrono::seconds patience) const {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!Exists("velt/finished.txt") && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Exists("velt/finished.txt");
  }
};

#if !defined(_WIN32)
int chld_signals = 0;
void CountChild(int) { ++chld_signals; }
#endif

// The companion holds while velt/hold exists; the call returns regardless.
TEST_F(Launch, ReturnsWhileTheCompanionRuns) {
#if !defined(_WIN32)
  // A host with signal handling of its own: a SIGCHLD handler and a blocked
  // signal in the calling thread.
  struct sigaction handler {};
  handler.sa_handler = CountChild;
  sigemptyset(&handler.sa_mask);
  struct sigaction host_before {};
  ASSERT_EQ(0, sigaction(SIGCHLD, &handler, &host_before));
  sigset_t blocked, mask_before, mask_after;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask_before);
#endif
  Write("velt/hold", "");
  TestRecord r(BarsWithCloses({1, 2}));
  EXPECT_EQ(0, r.WithCode("600000").Constant(1.0f).Call("HZQDMF"));
  EXPECT_EQ(std::vector<std::string>{LaunchWith("600000 \r\n")}, LaunchesAfter(1));
  EXPECT_FALSE(Exists("velt/finished.txt"));
#if !defined(_WIN32)
  // The running companion is no child of the host, and no exited helper is
  // left for it to reap.
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask_after);
  EXPECT_EQ(1, sigismember(&mask_after, SIGUSR1));
  for (int sig = 1; sig < NSIG; ++sig)
    EXPECT_EQ(sigismember(&mask_before, sig), sigismember(&mask_after, sig)) << sig;
  struct sigaction host_after {};
  sigaction(SIGCHLD, nullptr, &host_after);
  EXPECT_EQ(reinterpret_cast<void*>(&CountChild), reinterpret_cast<void*>(host_after.sa_handler));
#endif
  std::filesystem::remove(At("velt/hold"));
  EXPECT_TRUE(FinishedWithin(std::chrono::seconds(60)));
#if !defined(_WIN32)
  sigaction(SIGCHLD, &host_before, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
#endif
}

#if !defined(_WIN32)
// A host that ignores SIGCHLD has its children reaped by the system; the
// launch neither hangs nor fails there.
TEST_F(Launch, UnderAHostThatIgnoresChildSignals) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(0, sigaction(SIGCHLD, &ignore, &before));
  TestRecord r(BarsWithCloses({1, 2}));
  EXPECT_EQ(0, r.WithCode("600000").Constant(1.0f).Call("HZQDMF"));
  EXPECT_EQ(std::vector<std::string>{LaunchWith("600000 \r\n")}, LaunchesAfter(1));
  sigaction(SIGCHLD, &before, nullptr);
}

// A program that cannot be run (not executable) changes nothing either.
TEST_F(Launch, AFailedStartIsIgnored) {
  std::filesystem::permissions(At("velt/mrb.exe"),
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::remove);
  TestRecord r(BarsWithCloses({1, 2}));
  EXPECT_EQ(0, r.WithCode("600000").Constant(1.0f).Call("HZQDMF"));
  EXPECT_EQ("600000 \r\n", Read("velt/tlsw.txt"));
  EXPECT_EQ(0u, LaunchesAfter(0).size());
  errno = 0;
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

// Drive c: is wherever VELT_DRIVE_C says at the moment of the hand-off;
// without it (unset or empty) nothing is written and nothing launched.
TEST_F(Launch, WithoutTheDriveVariableNothingIsReached) {
  MakeFolder("kqout");
  const std::string drive = Root().string();
  TestRecord f(BarsWithCloses({1, 2}));
  f.Constant(1.0f);
  TestRecord x(BarsWithCloses({1, 2}));
  x.Series(0, {0, 0.5f}).Param2(0.0f).Param3(0.0f);

  unsetenv("VELT_DRIVE_C");
  EXPECT_EQ(0, f.WithCode("600000").Call("HZQDMF"));
  EXPECT_EQ(1, x.WithCode("600001").Call("HZQDMFX"));
  setenv("VELT_DRIVE_C", "", 1);
  EXPECT_EQ(0, f.WithCode("600002").Call("HZQDMF"));
  EXPECT_EQ(1, x.WithCode("600003").Call("HZQDMFX"));
  EXPECT_SAME_BITS(x.Out(), {kUntouched, 0.5f});

  setenv("VELT_DRIVE_C", drive.c_str(), 1);
  EXPECT_EQ(1, x.Call("HZQDMFX"));  // the same code: not tried again
  EXPECT_FALSE(Exists("velt/tlsw.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(At("kqout")));
  EXPECT_EQ(0u, LaunchesAfter(0).size());

  EXPECT_EQ(1, x.WithCode("600004").Call("HZQDMFX"));
  EXPECT_EQ("SZ600004\t1970-1-2\t0.500000\r\n", Read("kqout/kq0.txt"));
  EXPECT_EQ(0, f.WithCode("600005").Call("HZQDMF"));
  EXPECT_EQ(std::vector<std::string>{LaunchWith("600005 \r\n")}, LaunchesAfter(1));
}
#endif

}  // namespace
}  // namespace velt::test
