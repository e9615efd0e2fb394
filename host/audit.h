// velt-host audit: which statements of a script look ahead, how far the
// catalogue says and how far running the script on prefixes of the bars
// shows; and the checks a screen makes with the same predictions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/bars/bars.h"
#include "host/core/library.h"
#include "host/language/horizon.h"
#include "host/language/script.h"
#include "host/output/report.h"

namespace velt::host {

struct AuditOptions {
  size_t dense = kAuditDense;    // every prefix of the last this many bars
  size_t spread = kAuditSpread;  // and this many spread over the rest
  Format format = Format::Table;
};

// One statement's verdict, as the audit prints it.
struct AuditLine {
  Prediction predicted;
  bool measured = false;  // false: it keeps state or reads the clock
  Measured seen;
  bool LooksAhead() const { return predicted.LooksAhead() || (measured && seen.changed); }
};

// Measures every statement that neither keeps state nor reads the clock on
// the prefixes of `security`; the others are named, not called, so that
// nothing the library keeps (and no hand-off) is touched.
std::vector<AuditLine> AuditScript(const Library& library, const std::vector<Statement>& statements,
                                   const Security& security, const AuditOptions& options);

// Audits and prints; returns the exit status: 0 when every statement looks
// only at its bar and earlier ones, 1 when one looks ahead.
int RunAudit(const Library& library, const std::vector<Statement>& statements,
             const Security& security, const AuditOptions& options);

// The statements a screen should know look ahead, by the catalogue, as one
// text ("hi = HHH(2, 20): 19 bars (HHH: N - 1 = 19 bars); ..."), or "".
std::string LookAheadStatements(const std::vector<Statement>& statements);

extern const char* const kAuditHelp;

}  // namespace velt::host
