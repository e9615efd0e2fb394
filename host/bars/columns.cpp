/*
 * Turns header text into column numbers, and judges separators by how many columns they bring out.
 * HeaderKey normalizes a name, ColumnOf matches it to a column, and Named splits a whole line with
 * one separator and tallies what ColumnOf recognizes. FindSeparator and CouldBeHeader both rest on
 * that tally, so a name added to ColumnOf can change which separator wins and which line passes
 * for a header. No state is kept between calls.
 */
#include "host/bars/columns.h"

#include <algorithm>

#include "host/bars/fields.h"
#include "host/core/error.h"
#include "host/core/text.h"

namespace velt::host {

std::string ColumnName(int c) {
  // Indexed by c directly, so the order must follow Column up to kAmount, and c must not be -1.
  // From kExt0 (9) on the name is computed: 11 gives "ext2".
  static const char* const names[] = {"date", "time",  "datetime", "open",  "high",
                                      "low",  "close", "volume",   "amount"};
  return c < kExt0 ? names[c] : "ext" + std::to_string(c - kExt0);
}

std::string HeaderKey(std::string_view header) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  };
  header = trim(header);
  if (header.size() >= 2 && header.front() == '<' && header.back() == '>') {
    // Trimmed again inside the brackets, so "< Close >" also becomes "close".
    header = trim(header.substr(1, header.size() - 2));
  }
  return Lower(header);
}

int ColumnOf(std::string_view header, const std::string& close) {
  const std::string name = HeaderKey(header);
  if (!close.empty()) {
    if (name == close) return kClose;
    // The chosen column has taken the close's place; without this the loop below would map a
    // second column to kClose.
    if (name == "close") return -1;
  }
  static const struct {
    const char* name;
    int column;
  } kSynonyms[] = {{"vol", kVolume},
                   {"timestamp", kDateTime},
                   {"date time", kDateTime},
                   {"date_time", kDateTime}};
  for (const auto& s : kSynonyms) {
    if (name == s.name) return s.column;
  }
  for (int c = 0; c < kColumnCount; ++c) {
    if (name == ColumnName(c)) return c;
  }
  return -1;
}

const char* SeparatorName(char c) { return c == ',' ? "comma" : c == ';' ? "semicolon" : "tab"; }

namespace {

// The columns a line names when read with `separator` (-1 when libcsv
// cannot split it so), and how many of them are prices.
int Named(const std::string& path, const Record& line, char separator, const std::string& close,
          int* prices, bool* stamp) {
  int named = 0;
  *prices = 0;
  *stamp = false;
  try {
    FieldReader reader(path, separator);
    for (const std::string_view f : reader.Split(line)) {
      const int c = ColumnOf(f, close);
      if (c < 0) continue;
      ++named;
      *prices += c >= kOpen && c <= kVolume;
      *stamp = *stamp || c <= kDateTime;
    }
  } catch (const InputError&) {
    // A failed split must differ from 0, a line that splits but names nothing: FindSeparator skips
    // the first and still weighs the second.
    return -1;
  }
  return named;
}

}  // namespace

char FindSeparator(const std::string& path, const Record& header, const std::string& close) {
  char best = ',';
  int best_named = 0;
  size_t best_count = 0;
  for (const char candidate : {',', ';', '\t'}) {
    int prices;
    bool stamp;
    const int named = Named(path, header, candidate, close, &prices, &stamp);
    if (named < 0) continue;
    const auto count =
        static_cast<size_t>(std::count(header.text.begin(), header.text.end(), candidate));
    // On a full tie the earlier candidate stays, so a line with none of the three yields a comma.
    if (named > best_named || (named == best_named && count > best_count)) {
      best = candidate;
      best_named = named;
      best_count = count;
    }
  }
  return best;
}

bool CouldBeHeader(const std::string& path, const Record& line, char separator,
                   const std::string& close) {
  int prices;
  bool stamp;
  return Named(path, line, separator, close, &prices, &stamp) > 0 && (stamp || prices >= 2);
}

}  // namespace velt::host
