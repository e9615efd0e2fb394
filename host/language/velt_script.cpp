// The C interface of the script language (velt_script.h): velt-host's own
// parser and evaluator behind plain functions that never throw.
#include "host/language/velt_script.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/library.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

// Puts a C interface over the parser and evaluator: handles go out as raw pointers, and results go
// into arrays the caller supplies. A script handle comes from parsing text or from selecting
// statements of another script, and both routes pass through one helper that also stores the entry
// names. The query functions check the handle and index together, then read the parsed statements
// without changing them. A run needs two handles, a script and a library, the latter built by
// matching the caller's function pointers against the catalogue. The caller releases each handle
// with the free function for its type.
struct VeltScript {
  std::vector<velt::host::Statement> statements;
  std::vector<std::string> entry_names;
};

struct VeltScriptLibrary {
  velt::host::Library library;
};

namespace {

using velt::host::TellCaller;

// The sign is tested before the cast, since a negative k would turn into a huge size_t.
bool Valid(const VeltScript* s, int32_t k) {
  return s != nullptr && k >= 0 && static_cast<size_t>(k) < s->statements.size();
}

// A parsed script as the caller holds it, with its statements' entry names.
VeltScript* Held(std::vector<velt::host::Statement> statements) {
  // The unique_ptr frees the half-built script if copying a name throws; release() then passes
  // ownership to the caller, who ends it with velt_script_free.
  auto s = std::make_unique<VeltScript>();
  s->statements = std::move(statements);
  // One name per statement, "" where there is no entry, so entry_names shares its index with
  // statements.
  for (const auto& st : s->statements) s->entry_names.push_back(st.entry ? st.entry->name : "");
  return s.release();
}

}  // namespace

extern "C" {

VeltScript* velt_script_parse(const char* text, const char* source, char* error,
                              size_t error_size) {
  try {
    // A null text is parsed as an empty one, and a null source appears in messages as "script".
    return Held(velt::host::ParseScript(text ? text : "", source ? source : "script"));
  } catch (const std::exception& e) {
    TellCaller(error, error_size, e.what());
  } catch (...) {
    TellCaller(error, error_size, "the script could not be parsed");
  }
  return nullptr;
}

void velt_script_free(VeltScript* script) { delete script; }

int32_t velt_script_count(const VeltScript* script) {
  // -1 marks a null handle, which keeps it apart from a script with 0 statements.
  return script ? static_cast<int32_t>(script->statements.size()) : -1;
}

// The returned pointer belongs to the script's own strings, so it is good only until the script is
// freed; copy the text to keep it longer.
const char* velt_script_text(const VeltScript* script, int32_t k, int32_t what) {
  if (!Valid(script, k)) return nullptr;
  const auto& st = script->statements[static_cast<size_t>(k)];
  switch (what) {
    case 0:
      return st.name.c_str();
    case 1:
      return st.call.c_str();
    case 2:
      return st.label.c_str();
    case 3:
      return script->entry_names[static_cast<size_t>(k)].c_str();
    default:
      return nullptr;
  }
}

int32_t velt_script_position(const VeltScript* script, int32_t k, int32_t* line, int32_t* column) {
  if (!Valid(script, k)) return -1;
  const auto& st = script->statements[static_cast<size_t>(k)];
  if (line) *line = static_cast<int32_t>(st.line);
  if (column) *column = static_cast<int32_t>(st.column);
  return 0;
}

int32_t velt_script_keeps_state(const VeltScript* script, int32_t k) {
  if (!Valid(script, k)) return -1;
  const auto* entry = script->statements[static_cast<size_t>(k)].entry;
  // 0 covers both an entry without state and a statement that calls no entry; -1 is kept for a bad
  // handle or index.
  return entry != nullptr && velt::KeepsStateBetweenCalls(entry->uses) ? 1 : 0;
}

int32_t velt_script_uses(const VeltScript* script, int32_t k, int32_t* used, int32_t room) {
  if (!Valid(script, k)) return -1;
  try {
    const std::vector<size_t> u =
        velt::host::StatementsUsed(script->statements, static_cast<size_t>(k));
    // Writing stops at `room`, but the full count is returned, so a caller can ask with a null
    // `used` first and then size its array.
    for (size_t j = 0; j < u.size() && used != nullptr && static_cast<int32_t>(j) < room; ++j) {
      used[j] = static_cast<int32_t>(u[j]);
    }
    return static_cast<int32_t>(u.size());
  } catch (...) {
    return -1;
  }
}

namespace {

// Sets one bit per field found anywhere in the tree: C * V gives 1<<3 | 1<<4 = 24. An Earlier node
// adds nothing, so fields read by the named statement are not included.
void AddFields(const velt::host::Expr& e, int32_t* mask) {
  if (e.kind == velt::host::Expr::Field) *mask |= 1 << static_cast<int>(e.field);
  for (const auto& o : e.operands) AddFields(o, mask);
}

}  // namespace

int32_t velt_script_reads(const VeltScript* script, int32_t k, int32_t* fields, float* numbers,
                          int32_t room) {
  if (!Valid(script, k)) return -1;
  const auto& st = script->statements[static_cast<size_t>(k)];
  int32_t mask = 0;
  int32_t count = 0;
  if (st.entry != nullptr) {
    for (const auto& a : st.arguments) {
      if (a.kind == velt::host::Argument::Field) mask |= 1 << static_cast<int>(a.field);
      // A series argument still takes a slot, filled with 0, so numbers[j] stays in step with
      // parameter j. For arguments (C, 5) the mask is 8, the numbers are 0 and 5, and 2 is
      // returned even when `room` is smaller.
      if (numbers != nullptr && count < room) {
        numbers[count] = a.kind == velt::host::Argument::Number ? a.number : 0.0f;
      }
      ++count;
    }
  } else {
    AddFields(st.expression, &mask);
  }
  if (fields != nullptr) *fields = mask;
  return count;
}

int32_t velt_script_arguments(const VeltScript* script, int32_t k, int32_t* kinds, float* numbers,
                              int32_t* values, int32_t room) {
  if (!Valid(script, k)) return -1;
  const auto& args = script->statements[static_cast<size_t>(k)].arguments;
  for (size_t j = 0; j < args.size() && static_cast<int32_t>(j) < room; ++j) {
    const auto& a = args[j];
    if (kinds) kinds[j] = static_cast<int32_t>(a.kind);
    if (numbers) numbers[j] = a.number;
    if (values) {
      // A plain number gets 0 here, which is also the code for open and the index of the first
      // statement, so read `values` only together with `kinds`.
      values[j] = a.kind == velt::host::Argument::Field     ? static_cast<int32_t>(a.field)
                  : a.kind == velt::host::Argument::Earlier ? static_cast<int32_t>(a.statement)
                                                            : 0;
    }
  }
  return static_cast<int32_t>(args.size());
}

VeltScript* velt_script_select(const VeltScript* script, const int32_t* keep, int32_t count,
                               char* error, size_t error_size) {
  // A null `keep` is accepted when count is 0.
  if (script == nullptr || count < 0 || (count > 0 && keep == nullptr)) {
    TellCaller(error, error_size,
               "velt_script_select: a script and the statements to keep are needed");
    return nullptr;
  }
  try {
    std::vector<size_t> kept;
    for (int32_t j = 0; j < count; ++j) {
      // Must come before the cast, which would turn -1 into a very large index.
      if (keep[j] < 0) throw std::invalid_argument("a negative statement index");
      kept.push_back(static_cast<size_t>(keep[j]));
    }
    return Held(velt::host::SelectStatements(script->statements, kept));
  } catch (const std::exception& e) {
    TellCaller(error, error_size, e.what());
  }
  return nullptr;
}

VeltScriptLibrary* velt_script_library(const char* const* names, const VeltScriptFunction* entries,
                                       const VeltScriptFunction* companions, int32_t count,
                                       char* error, size_t error_size) {
  try {
    auto* lib = new VeltScriptLibrary;
    lib->library.path = "the caller's library";
    std::vector<std::string> missing;
    // Walking the catalogue rather than the caller's list puts the functions in catalogue order
    // whatever order the names came in. Names the catalogue does not have are ignored, and the
    // first of two equal names wins.
    for (const velt::CatalogueEntry& e : velt::kCatalogue) {
      int32_t at = -1;
      for (int32_t k = 0; k < count && at < 0; ++k) {
        if (names[k] != nullptr && std::strcmp(names[k], e.name) == 0) at = k;
      }
      // An entry counts as missing if either its function or its companion is null. The loop
      // carries on so that the message can list all of them at once.
      if (at < 0 || entries[at] == nullptr || companions[at] == nullptr) {
        missing.push_back(e.name);
        continue;
      }
      lib->library.functions.push_back({&e, entries[at], companions[at]});
    }
    if (!missing.empty()) {
      delete lib;
      std::string list;
      for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
      TellCaller(error, error_size,
                 "the library lacks " + std::to_string(missing.size()) + " entries: " + list);
      return nullptr;
    }
    return lib;
  } catch (const std::exception& e) {
    TellCaller(error, error_size, e.what());
  }
  return nullptr;
}

void velt_script_library_free(VeltScriptLibrary* library) { delete library; }

int32_t velt_script_run(const VeltScript* script, const VeltScriptLibrary* library,
                        const char* code, int32_t index_flag, int32_t series_type, const Bar* bars,
                        const ExtBar* ext, int32_t count, float* values, int32_t* results,
                        int32_t* lookbacks, int32_t* starts, char* error, size_t error_size) {
  if (script == nullptr || library == nullptr || count < 0 || (count > 0 && (!bars || !ext))) {
    TellCaller(error, error_size, "velt_script_run: a script, a library and the bars are needed");
    return -1;
  }
  try {
    velt::host::Security security;
    security.code = code ? code : "";
    security.index = index_flag != 0;
    security.seriesType = series_type;
    // The bars are copied into the Security, so the evaluation works on its own copy.
    security.bars.assign(bars, bars + count);
    security.ext.assign(ext, ext + count);
    const std::vector<velt::host::Output> outputs =
        velt::host::Evaluate(library->library, script->statements, security);
    const auto n = static_cast<size_t>(count);
    for (size_t k = 0; k < outputs.size(); ++k) {
      const auto& st = script->statements[k];
      // Statement k's block begins at k * count: with 100 bars, statement 2 fills values[200] to
      // values[299].
      if (values) std::copy(outputs[k].values.begin(), outputs[k].values.end(), values + k * n);
      if (results) results[k] = outputs[k].result;
      if (lookbacks) lookbacks[k] = outputs[k].lookback;
      if (starts) {
        // Stays -1 for an expression, a call without arguments, or a call whose first argument is
        // a number.
        int32_t start = -1;
        if (st.entry != nullptr && !st.arguments.empty()) {
          const auto& a = st.arguments[0];
          if (a.kind == velt::host::Argument::Field) start = 0;
          if (a.kind == velt::host::Argument::Earlier) {
            // The earlier statement's result becomes the start, held within 0..count: with 100
            // bars, 19 stays 19, -1 becomes 0 and 120 becomes 100.
            start = std::clamp(outputs[a.statement].result, 0, count);
          }
        }
        starts[k] = start;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    TellCaller(error, error_size, e.what());
  } catch (...) {
    TellCaller(error, error_size, "the script could not be run");
  }
  return -1;
}

}  // extern "C"
