// The function reference: one section of text per catalogue entry, made from
// its row of the export table, its description (exports/descriptions/) and a
// worked example run through the library. `velt-host describe NAME` prints
// the section; docs/functions.md holds every section in table order.
#pragma once

#include <string>
#include <vector>

#include "host/core/library.h"
#include "host/output/report.h"

namespace velt::host {

// The entry's section, Markdown that reads as plain text, lines of at most
// 100 characters (a wide example table aside).
std::string ReferenceSection(const CatalogueEntry& entry, const Library& library);

// The sections of the entries in turn, a blank line between two; in JSON one
// object, or an array of them for several entries.
void PrintDescriptions(const std::vector<const CatalogueEntry*>& entries, const Library& library,
                       Format format);

// One line per entry (name, arguments, what it gives), 100 columns wide.
void PrintList(Format format);

}  // namespace velt::host
