/*
 * Loads the library on the first lookup, keeps that one handle for all later ones, and resolves
 * entry names through the host's loader.
 */
#include "support/velt_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "host/core/library.h"

namespace velt::test {

namespace {

// The library file: VELT_LIBRARY when set, else the one built beside the tests.
const char* LibraryPath() {
  const char* path = std::getenv("VELT_LIBRARY");
  // An empty VELT_LIBRARY counts as unset.
  return path != nullptr && *path != '\0' ? path : VELT_LIBRARY_PATH;
}

void* Library() {
  // The static initializer runs once, even with several threads; a failed load aborts the whole
  // test program.
  static void* handle = [] {
    std::string why;
    void* h = host::LoadLibraryFile(LibraryPath(), &why);
    if (h == nullptr) {
      std::fprintf(stderr, "cannot load the velt library %s: %s\n", LibraryPath(), why.c_str());
      std::abort();
    }
    return h;
  }();
  return handle;
}

// Has the type of a real entry, so callers can call Export's result without a null check.
int32_t VELT_CALL Missing(CalcRecord*) { return -999; }

}  // namespace

std::string ExportedSymbol(const std::string& name) { return host::ExportedSymbol(name); }

EntryFn FindExport(const std::string& name) { return host::ResolveExport(Library(), name); }

EntryFn Export(const std::string& name) {
  EntryFn fn = FindExport(name);
  if (fn == nullptr) {
    ADD_FAILURE() << "the library does not export " << ExportedSymbol(name);
    return &Missing;
  }
  return fn;
}

}  // namespace velt::test
