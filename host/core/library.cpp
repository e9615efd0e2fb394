/*
 * Locates the velt library beside the running program, loads it, and turns catalogue names into
 * callable pointers. OpenLibrary drives the work: LoadLibraryFile yields a raw handle, and
 * ResolveExport looks up two exports per catalogue entry through it, spelled by ExportedSymbol for
 * the platform. The returned Library holds the path and the pointers but not the handle, and
 * nothing here unloads the library, so the pointers stay callable after OpenLibrary returns.
 */
#include "host/core/library.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "host/core/error.h"
#include "host/core/system.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#endif

namespace velt::host {

std::string ExportedSymbol(const std::string& name) {
#if defined(_WIN32)
  // The stdcall decoration: @4 counts the argument bytes, here one 32-bit pointer, so ABC becomes
  // _ABC@4.
  return "_" + name + "@4";
#else
  return name;
#endif
}

std::string DefaultLibraryPath() {
#if defined(_WIN32)
  // In UTF-8 like every path of the host, whatever folder it lies in.
  std::wstring buffer(32768, L'\0');
  // A truncated path returns the full buffer size, so only n below it is a success; otherwise self
  // is empty and the result is the bare velt.dll.
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n < buffer.size() ? n : 0);
  const std::string self = Utf8Of(std::filesystem::path(buffer));
  const auto slash = self.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "velt.dll";
#else
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the text is built from n; a failure (-1) leaves self
  // empty and the folder falls back to "./".
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  const auto slash = self.find_last_of('/');
  const std::string dir =
      slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
#if defined(VELT_INSTALLED_LIBRARY)
  // Installed, the program is in bin/ and the library in lib/.
  if (access((dir + "libvelt.so").c_str(), F_OK) != 0) {
    return std::filesystem::path(dir + VELT_INSTALLED_LIBRARY).lexically_normal().string();
  }
#endif
  return dir + "libvelt.so";
#endif
}

#if defined(_WIN32)
void* LoadLibraryFile(const std::string& path, std::string* why) {
  HMODULE h = LoadLibraryW(PathOf(path).c_str());
  if (h == nullptr) *why = "Windows error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
}
EntryFn ResolveExport(void* library, const std::string& name) {
  return reinterpret_cast<EntryFn>(reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), ExportedSymbol(name).c_str())));
}
#else
void* LoadLibraryFile(const std::string& path, std::string* why) {
  // A bare file name would make dlopen search the system's folders.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function symbol fail here, with a reason, rather than at a first
  // call; RTLD_LOCAL keeps the library's names out of the lookups of libraries loaded later.
  void* h = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = dlerror();
    *why = e != nullptr ? e : "unknown reason";
  }
  return h;
}
EntryFn ResolveExport(void* library, const std::string& name) {
  return reinterpret_cast<EntryFn>(dlsym(library, ExportedSymbol(name).c_str()));
}
#endif

Library OpenLibrary(const std::string& path) {
  std::string why;
  void* handle = LoadLibraryFile(path, &why);
  if (handle == nullptr) Fail(path + ": the velt library does not load: " + why);

  Library library{path, {}};
  std::string missing;
  size_t missing_count = 0;
  for (const CatalogueEntry& entry : kCatalogue) {
    Function f{&entry, nullptr, nullptr};
    // names and slots run in parallel: index 0 is the function itself, index 1 its companion.
    const std::string names[2] = {entry.name, std::string(entry.name) + "_CALC_PREV"};
    EntryFn* slots[2] = {&f.call, &f.lookback};
    for (int k = 0; k < 2; ++k) {
      *slots[k] = ResolveExport(handle, names[k]);
      if (*slots[k] == nullptr) {
        // Missing names are gathered over the whole catalogue, so one error lists them all.
        missing += (missing_count++ == 0 ? "" : ", ") + ExportedSymbol(names[k]);
      }
    }
    library.functions.push_back(f);
  }
  if (missing_count > 0) {
    Fail(path + ": the library lacks " + std::to_string(missing_count) + " of the " +
         std::to_string(2 * library.functions.size()) + " exports the host needs: " + missing);
  }
  return library;
}

const CatalogueEntry* FindEntry(const std::string& name) {
  for (const CatalogueEntry& entry : kCatalogue) {
    const std::string_view e = entry.name;
    if (e.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < e.size() && same; ++i) {
      // Only the caller's letters are folded, so this relies on upper-case catalogue names: "abc"
      // finds "ABC".
      same = std::toupper(static_cast<unsigned char>(name[i])) == e[i];
    }
    if (same) return &entry;
  }
  return nullptr;
}

}  // namespace velt::host
