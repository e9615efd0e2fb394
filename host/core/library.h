// The velt library as the host sees it: loaded by path, every catalogue
// entry and its NAME_CALC_PREV companion resolved by exported name (the plain
// name from libvelt.so, _NAME@4 from velt.dll). The one loader: the tests and
// the benchmarks load the library with it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports/catalogue.h"
#include "frame/record.h"

namespace velt::host {

using EntryFn = int32_t(VELT_CALL*)(CalcRecord*);

struct Function {
  const CatalogueEntry* entry;
  EntryFn call;
  EntryFn lookback;  // NAME_CALC_PREV
};

struct Library {
  std::string path;
  std::vector<Function> functions;  // in catalogue order
};

// The name under which this build's library exports `name`.
std::string ExportedSymbol(const std::string& name);

// The library file at `path` loaded (a bare file name as one in the current
// folder, never one of the system's), or null with the reason in *why.
void* LoadLibraryFile(const std::string& path, std::string* why);

// The export `name` (an entry or its NAME_CALC_PREV companion, as the table
// names them) of a loaded library, or null where it has none.
EntryFn ResolveExport(void* library, const std::string& name);

// The library built beside this program (libvelt.so or velt.dll).
std::string DefaultLibraryPath();

// Loads the library and resolves the whole catalogue; a library that does not
// load or lacks a name is an InputError naming what is missing.
Library OpenLibrary(const std::string& path);

// The catalogue entry called `name` (matched without regard to case), or null.
const CatalogueEntry* FindEntry(const std::string& name);

}  // namespace velt::host
