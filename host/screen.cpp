#include "host/screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "host/core/error.h"
#include "host/core/system.h"
#include "host/core/text.h"
#include "host/language/evaluate.h"
#include "host/language/operations.h"

namespace velt::host {

namespace {

// Code order: stems of digits by their number (2 before 10), then the
// others; equal numbers and the others by name.
bool InCodeOrder(const std::string& a, const std::string& b) {
  const bool a_number = AllDigits(a), b_number = AllDigits(b);
  if (a_number != b_number) return a_number;
  if (a_number) {
    const std::string_view x =
        std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view y =
        std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
  }
  return a < b;
}

// --- What a row holds, by name ----------------------------------------------------

// A value of a screen row: a statement's last element (k >= 0) or a column.
enum RowValue : int {
  kOpen = -1,
  kHigh = -2,
  kLow = -3,
  kClose = -4,
  kVolume = -5,
  kAmount = -6,
  kBars = -7,
  kCode = -8,
  kDate = -9,
  kIndex = -10,
  kNone = -100
};

// The value called `name` (a statement's name or label, a bar field of the
// last bar, bars; code and date where `texts`), or kNone.
int ValueNamed(const std::string& name, const std::vector<Statement>& statements, bool texts) {
  const std::string upper = Upper(name);
  for (size_t k = 0; k < statements.size(); ++k) {
    if ((!statements[k].name.empty() && Upper(statements[k].name) == upper) ||
        statements[k].label == name) {
      return static_cast<int>(k);
    }
  }
  static const struct {
    const char* full;
    const char* brief;
    RowValue value;
  } kColumns[] = {{"OPEN", "O", kOpen},      {"HIGH", "H", kHigh},     {"LOW", "L", kLow},
                  {"CLOSE", "C", kClose},    {"VOLUME", "V", kVolume}, {"AMOUNT", nullptr, kAmount},
                  {"BARS", nullptr, kBars},  {"CODE", nullptr, kCode}, {"DATE", nullptr, kDate},
                  {"INDEX", nullptr, kIndex}};
  for (const auto& c : kColumns) {
    if (upper == c.full || (c.brief != nullptr && upper == c.brief)) {
      return !texts && (c.value == kCode || c.value == kDate || c.value == kIndex) ? kNone
                                                                                   : c.value;
    }
  }
  return kNone;
}

double NumberOf(const ScreenRow& row, int v) {
  if (v >= 0) {
    const float x = row.last[static_cast<size_t>(v)];
    return IsUntouched(x) ? std::numeric_limits<double>::quiet_NaN() : x;
  }
  switch (v) {
    case kOpen:
      return row.last_bar.open;
    case kHigh:
      return row.last_bar.high;
    case kLow:
      return row.last_bar.low;
    case kClose:
      return row.last_bar.close;
    case kVolume:
      return row.last_bar.volume;
    case kAmount:
      return row.last_bar.amount;
    case kBars:
      return static_cast<double>(row.bars);
    case kIndex:
      return row.index ? 1 : 0;
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// Shared by the messages for --where and --sort. With statements named A and B it begins "a
// statement's name (A B), open high low".
std::string NamesHint(const std::vector<Statement>& statements) {
  std::string names;
  for (const Statement& st : statements) {
    if (!st.name.empty()) names += (names.empty() ? "" : " ") + st.name;
  }
  return "a statement's name (" + (names.empty() ? std::string("the script names none") : names) +
         "), open high low close volume amount (O H L C V) or bars";
}

// --- --where ----------------------------------------------------------------------

// The names of --where: the statements (by name or label), the last bar's
// fields, bars, index, and the text columns code and date.
class WhereNames : public RowNames {
 public:
  explicit WhereNames(const std::vector<Statement>& statements) : statements_(statements) {}

  bool Resolve(const std::string& name, Expr* out) const override {
    const std::string lower = Lower(name);
    if (lower == "index") {
      out->kind = Expr::RowValue;
      out->row = kIndex;
      out->text = name;
      return true;
    }
    const int v = ValueNamed(name, statements_, true);
    if (v == kNone) return false;
    if (v >= 0) {
      out->kind = Expr::Earlier;
      out->statement = static_cast<size_t>(v);
    } else {
      out->kind = Expr::RowValue;
      out->row = v;
      out->is_text = v == kCode || v == kDate;
    }
    out->text = name;
    return true;
  }

  std::string Hint() const override {
    std::string names;
    for (const Statement& st : statements_) {
      if (!st.name.empty()) names += (names.empty() ? "" : " ") + st.name;
    }
    return "a statement's name (" + (names.empty() ? std::string("the script names none") : names) +
           "), open high low close volume amount (O H L C V), bars, index, code or date";
  }

 private:
  const std::vector<Statement>& statements_;
};

// One row's values as the leaves of the condition: a series of one element.
class RowLeaves : public Leaves {
 public:
  explicit RowLeaves(const ScreenRow& row) : row_(row) {}
  const float* Field(BarField) const override { return nullptr; }  // a row has no bar fields
  const float* Earlier(size_t statement) const override { return &row_.last[statement]; }
  float Row(int value) const override {
    if (value == kIndex) return row_.index ? 1.0f : 0.0f;
    if (value == kBars) return static_cast<float>(row_.bars);
    return static_cast<float>(NumberOf(row_, value));
  }
  std::string RowText(int value) const override { return value == kCode ? row_.code : row_.date; }

 private:
  const ScreenRow& row_;
};

// --where: the script's expressions over the row. It holds where its value
// is true: neither blank, 0 nor NaN.
class Condition {
 public:
  Condition(const std::string& text, const std::vector<Statement>& statements)
      : expr_(ParseCondition(text, "--where", WhereNames(statements))) {}

  bool Holds(const ScreenRow& row) const {
    float v = 0.0f;
    EvaluateExpression(expr_, RowLeaves(row), 1, &v);
    return !IsUntouched(v) && Truth(v);
  }

 private:
  Expr expr_;
};

// --- The securities one by one --------------------------------------------------

// What screening one file gives, for the thread that prints.
struct Item {
  // Empty in two cases: the file failed, with `skipped` set, or it has no bars up to the chosen
  // day, which is no failure and leaves `skipped` false.
  std::optional<ScreenRow> row;
  std::vector<std::string> messages;  // notes, warnings, or why it was skipped
  bool skipped = false;
};

Item ScreenOne(const Library& library, const std::vector<Statement>& statements,
               const ScreenOptions& options, const std::string& file) {
  Item item;
  try {
    // Only a regular file is read: a FIFO would stall the screen.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path where = PathOf(file);
    const fs::file_status status = fs::status(where, ec);
    if (status.type() != fs::file_type::regular) {
      const bool link = fs::is_symlink(fs::symlink_status(where, ec));
      const bool missing = status.type() == fs::file_type::not_found;
      const std::string what = missing && link ? "a link to nothing"
                               : missing       ? "gone since the folder was listed"
                               : status.type() == fs::file_type::directory ? "a folder"
                               : status.type() == fs::file_type::fifo      ? "a FIFO"
                                                                           : "not a regular file";
      item.messages.push_back(file + ": " + what + (link && !missing ? " (through a link)" : "") +
                              ", not a bar file (skipped)");
      item.skipped = true;
      return item;
    }
    ReadOptions read = options.read;
    read.code.reset();
    read.index = false;
    read.asOf = options.as_of;
    Security security = ReadBars(file, read);
    item.messages = std::move(security.notes);
    if (options.as_of) {
      CutAfter(&security, *options.as_of);
      if (security.bars.empty()) {
        item.messages.push_back(file + ": note: no bars up to --as-of, left out");
        return item;
      }
    }
    item.row = ScreenRowOf(security, Evaluate(library, statements, security));
  } catch (const InputError& e) {
    item.messages.push_back(std::string(e.what()) + " (skipped)");
    item.skipped = true;
  } catch (const std::exception& e) {
    item.messages.push_back(file + ": error: " + e.what() + " (skipped)");
    item.skipped = true;
  }
  return item;
}

void Progress(size_t done, size_t total, const std::string& code) {
  constexpr size_t kWidth = 30;
  const size_t filled = total == 0 ? kWidth : done * kWidth / total;
  // The code padded to 12 columns as a terminal shows them, to cover the last one.
  const std::string padding(12 - std::min<size_t>(12, DisplayWidth(code)), ' ');
  std::fprintf(stderr, "\r[%s%s] %zu/%zu %s%s", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, '.').c_str(), done, total, code.c_str(),
               padding.c_str());
  std::fflush(stderr);
}

}  // namespace

std::vector<std::string> SecurityFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(PathOf(dir), ec);
  if (ec) Fail(dir + ": cannot read the folder: " + ec.message());
  std::vector<std::pair<std::string, std::string>> files;  // stem, path
  // Every name *.csv, whatever it is: one that is no regular file is named
  // as skipped when it comes to be read.
  for (const fs::directory_entry& entry : it) {
    const fs::path& p = entry.path();
    if (Lower(Utf8Of(p.extension())) != ".csv") continue;
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += Utf8Of(p.filename());
    files.emplace_back(Utf8Of(p.stem()), path);
  }
  if (files.empty()) Fail(dir + ": no bar files (*.csv) in the folder");
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return InCodeOrder(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  std::vector<std::string> paths;
  for (auto& f : files) paths.push_back(std::move(f.second));
  return paths;
}

// Bars must be in time order, as the search goes back from the end and stops at the first bar not
// after `day`. Bars of that day itself stay; if all are later, none is left. The ext vector is cut
// to the same length to stay in step with the bars.
void CutAfter(Security* security, int32_t day) {
  size_t keep = security->bars.size();
  while (keep > 0 && LocalDayOf(security->bars[keep - 1].time) > day) --keep;
  security->bars.resize(keep);
  security->ext.resize(keep);
}

int RunScreen(const Library& library, const std::vector<Statement>& statements,
              const ScreenOptions& options) {
  // Everything the user gave is checked before the first file is read.
  std::optional<Condition> where;
  if (!options.where.empty()) where.emplace(options.where, statements);
  int sort_key = kNone;
  if (!options.sort.empty()) {
    sort_key = ValueNamed(options.sort, statements, true);
    if (sort_key == kNone) {
      Fail("--sort " + options.sort + ": unknown name; a name here is " + NamesHint(statements) +
           ", code, index or date");
    }
  }
  const std::vector<std::string> files = SecurityFiles(options.dir);

  // Every core unless a statement keeps state between calls (the order of
  // the securities then decides what it gives): one thread in code order.
  const Statement* stateful = nullptr;
  for (const Statement& st : statements) {
    if (stateful == nullptr && st.entry != nullptr && KeepsStateBetweenCalls(st.entry->uses)) {
      stateful = &st;
    }
  }
  unsigned threads =
      options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (stateful != nullptr && threads > 1) {
    if (options.jobs > 1) {
      std::fprintf(stderr,
                   "velt-host: note: one thread: %s keeps state from one call to the next, "
                   "so the securities go one after the other in code order\n",
                   stateful->entry->name);
    }
    threads = 1;
  }
  threads = static_cast<unsigned>(std::min<size_t>(threads, files.size()));

  const size_t n = files.size();
  std::vector<Item> items(n);
  std::vector<char> ready(n, 0);
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      Item item = ScreenOne(library, statements, options, files[i]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        items[i] = std::move(item);
        ready[i] = 1;
      }
      done.notify_all();
    }
  };
  std::vector<std::thread> workers;
  if (threads > 1) {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }

  // The rows in code order, whichever thread made them, so that the output
  // is the same on any number of threads.
  std::vector<ScreenRow> rows;
  struct Refusals {
    size_t count = 0;
    std::string first;
  };
  std::vector<Refusals> refusals(statements.size());
  bool skipped = false, progress_shown = false;
  size_t read = 0;  // files read, with or without bars up to --as-of
  for (size_t i = 0; i < n; ++i) {
    Item item;
    if (threads > 1) {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return ready[i] != 0; });
      item = std::move(items[i]);
    } else {
      item = ScreenOne(library, statements, options, files[i]);
    }
    if (!item.messages.empty() && progress_shown) std::fputs("\r\033[K", stderr);
    for (const std::string& m : item.messages) std::fprintf(stderr, "velt-host: %s\n", m.c_str());
    skipped = skipped || item.skipped;
    read += item.skipped ? 0 : 1;
    if (item.row) {
      for (size_t k = 0; k < statements.size(); ++k) {
        if (item.row->result[k] == -1 && refusals[k].count++ == 0)
          refusals[k].first = item.row->code;
      }
      if (where == std::nullopt || where->Holds(*item.row)) rows.push_back(std::move(*item.row));
    }
    if (options.progress) {
      Progress(i + 1, n, i + 1 < n ? FileStem(files[i + 1]) : "");
      progress_shown = true;
    }
  }
  for (std::thread& t : workers) t.join();
  if (progress_shown) std::fputs("\n", stderr);

  for (size_t k = 0; k < statements.size(); ++k) {
    if (refusals[k].count == 0) continue;
    const std::string how = " for " + std::to_string(refusals[k].count) + " of " +
                            std::to_string(n) + " securities (the first " + refusals[k].first + ")";
    std::fprintf(stderr, "velt-host: %s\n", RefusalNote(statements[k], how).c_str());
  }

  if (read == 0) {
    Fail(options.dir + ": no bar file of the folder could be read (" + std::to_string(n) +
         (n == 1 ? " file" : " files") + " skipped)");
  }

  if (sort_key != kNone) {
    // Blank and NaN values last either way; equal values in code order.
    std::stable_sort(rows.begin(), rows.end(), [&](const ScreenRow& a, const ScreenRow& b) {
      if (sort_key == kCode || sort_key == kDate) {
        const std::string& x = sort_key == kCode ? a.code : a.date;
        const std::string& y = sort_key == kCode ? b.code : b.date;
        const bool before = sort_key == kCode ? InCodeOrder(x, y) : x < y;
        const bool after = sort_key == kCode ? InCodeOrder(y, x) : y < x;
        return options.descending ? after : before;
      }
      const double x = NumberOf(a, sort_key), y = NumberOf(b, sort_key);
      if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
      return options.descending ? y < x : x < y;
    });
  }
  if (options.top && rows.size() > *options.top) rows.resize(*options.top);
  PrintScreen(rows, statements, options.format, options.results);
  return skipped ? 1 : 0;
}

}  // namespace velt::host
