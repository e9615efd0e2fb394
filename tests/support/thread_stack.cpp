#include "support/thread_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace velt::test {

namespace {

constexpr size_t kPainted = 512 * 1024;
constexpr size_t kLeftAlone = 512;  // bytes next to the measuring frame
constexpr uint32_t kPaint = 0x5ca1ab1eu;

#if defined(_WIN32)
DWORD WINAPI ThreadBody(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}
#else
void* ThreadBody(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
#endif

}  // namespace

void RunOnThread(size_t bytes, const std::function<void()>& body) {
#if defined(_WIN32)
  HANDLE thread =
      CreateThread(nullptr, bytes, ThreadBody, const_cast<std::function<void()>*>(&body),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    ADD_FAILURE() << "CreateThread with a stack of " << bytes << " bytes failed";
    return;
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (pthread_attr_setstacksize(&attributes, bytes) != 0) {
    ADD_FAILURE() << "no thread stack of " << bytes << " bytes";
    pthread_attr_destroy(&attributes);
    return;
  }
  pthread_t thread;
  const int failed =
      pthread_create(&thread, &attributes, ThreadBody, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    ADD_FAILURE() << "pthread_create with a stack of " << bytes << " bytes failed";
    return;
  }
  pthread_join(thread, nullptr);
#endif
}

// The pattern is written from the frame downwards (Windows commits a stack
// page by page as it is first touched from above) and read back from the
// bottom. Nothing here calls a function between the painting and the call,
// and the painted words lie below everything this frame uses.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((noinline, no_sanitize("address")))
#endif
size_t
PeakStackUse(EntryFn fn, CalcRecord* r, int32_t* result) {
  auto* const frame = static_cast<unsigned char*>(__builtin_frame_address(0));
  const uintptr_t topAddress = (reinterpret_cast<uintptr_t>(frame) - kLeftAlone) & ~uintptr_t{15};
  volatile uint32_t* const top = reinterpret_cast<volatile uint32_t*>(topAddress);
  volatile uint32_t* const bottom = top - kPainted / sizeof(uint32_t);
  for (volatile uint32_t* p = top; p != bottom;) *--p = kPaint;
  *result = fn(r);
  volatile uint32_t* p = bottom;
  while (p != top && *p == kPaint) ++p;
  return static_cast<size_t>(reinterpret_cast<uintptr_t>(frame) - reinterpret_cast<uintptr_t>(p));
}

}  // namespace velt::test
