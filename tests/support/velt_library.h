// The built velt library, loaded at run time and called by exported name
// (with the host's loader, host/core/library.h): libvelt.so through
// dlopen/dlsym, velt.dll through LoadLibraryA and GetProcAddress of the
// decorated name (_HH@4).
#pragma once

#include <cstdint>
#include <string>

#include "frame/record.h"

namespace velt::test {

using EntryFn = int32_t(VELT_CALL*)(CalcRecord*);

// The function exported under `name` (an entry or a NAME_CALC_PREV
// companion); null when the library does not export it.
EntryFn FindExport(const std::string& name);

// As FindExport, but a missing name fails the running test and returns a
// stand-in that reports -999.
EntryFn Export(const std::string& name);

// The decorated name under which `name` is exported on this build.
std::string ExportedSymbol(const std::string& name);

}  // namespace velt::test
