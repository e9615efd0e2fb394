#include "support/velt_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velt::test {

namespace {

// The library file: VELT_LIBRARY when set, else the one built beside the tests.
const char* LibraryPath() {
  const char* path = std::getenv("VELT_LIBRARY");
  return path != nullptr && *path != '\0' ? path : VELT_LIBRARY_PATH;
}

void* Library() {
  static void* handle = [] {
#if defined(_WIN32)
    void* h = reinterpret_cast<void*>(LoadLibraryA(LibraryPath()));
#else
    void* h = dlopen(LibraryPath(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (h == nullptr) {
      std::fprintf(stderr, "cannot load the velt library %s\n", LibraryPath());
      std::abort();
    }
    return h;
  }();
  return handle;
}

int32_t VELT_CALL Missing(CalcRecord*) { return -999; }

}  // namespace

std::string ExportedSymbol(const std::string& name) {
#if defined(_WIN32)
  return "_" + name + "@4";
#else
  return name;
#endif
}

EntryFn FindExport(const std::string& name) {
  const std::string symbol = ExportedSymbol(name);
#if defined(_WIN32)
  // Through a generic function pointer type, which converts to any other.
  auto p =
      reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(Library()), symbol.c_str()));
#else
  void* p = dlsym(Library(), symbol.c_str());
#endif
  return reinterpret_cast<EntryFn>(p);
}

EntryFn Export(const std::string& name) {
  EntryFn fn = FindExport(name);
  if (fn == nullptr) {
    ADD_FAILURE() << "the library does not export " << ExportedSymbol(name);
    return &Missing;
  }
  return fn;
}

}  // namespace velt::test
