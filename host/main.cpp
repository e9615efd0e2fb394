// velt-host: calls velt's functions on bar files as the charting program
// does, to see what a formula gives before the library goes into it.
//
//   velt-host run BARS.csv -e 'ma = MYMACLOSE(5)'    a table of bars and outputs
//   velt-host screen DIR -f script.velt              one row per security of DIR
//   velt-host chart BARS.csv -f script.velt -o x.html   a page to zoom, pan and read (or x.svg)
//   velt-host audit BARS.csv -f script.velt          which statements look ahead, how far
//   velt-host list | describe NAME                   the functions of the library
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/audit.h"
#include "host/bars/bars.h"
#include "host/core/error.h"
#include "host/core/library.h"
#include "host/core/system.h"
#include "host/core/text.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"
#include "host/output/chart.h"
#include "host/output/report.h"
#include "host/reference.h"
#include "host/screen.h"

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#include <time.h>
#else
#include <unistd.h>
#endif

namespace velt::host {
namespace {

// The script as given to run, screen, chart or audit: the text itself or a file's path. Both stay
// empty when neither option is given, which ReadScript turns into an error.
struct ScriptSource {
  std::string expression;
  std::string file;
};

// CLI11 keeps references to the two strings and writes them during the parse, so script has to
// live until then. The excludes at the end makes -e together with -f a parse error, so ReadScript
// never has to choose between two scripts.
void AddScriptOptions(CLI::App* command, ScriptSource* script) {
  auto* e = command->add_option("-e,--expression", script->expression,
                                "the script itself, e.g. 'ma = MYMACLOSE(5); MYMVAR(ma, 3)'");
  auto* f = command->add_option("-f,--file", script->file, "a file holding the script");
  e->excludes(f);
}

// The error_code overload does not throw: a path that is missing or cannot be examined gives
// false. Such a path then goes on to be opened, and that failure supplies the message.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(PathOf(path), ec);
}

// Gives the parsed statements from whichever source was filled, and hands ParseScript the source's
// name, "-e" or the file's path, along with the text. The code after a Fail relies on Fail leaving
// by exception: nothing here returns after it.
std::vector<Statement> ReadScript(const ScriptSource& script) {
  // The test is on emptiness, not on whether an option was typed, so -e '' is refused in the same
  // way as no script at all.
  if (script.file.empty() && script.expression.empty()) {
    Fail("a script is needed: -e 'STATEMENTS' or -f FILE");
  }
  if (script.file.empty()) return ParseScript(script.expression, "-e");
  // This has to come before the open: on POSIX systems fopen can open a folder for reading, and
  // the trouble would show only at the first read, with a less clear message.
  if (IsFolder(script.file)) Fail(script.file + ": is a folder, not a script file");
  std::FILE* in = OpenFile(script.file, "rb");
  if (in == nullptr) Fail(script.file + ": cannot open the script: " + std::strerror(errno));
  std::string text;
  char buffer[1 << 14];
  // fread gives 0 both at the end of the file and on an error, so the loop stops for either. A
  // last short block is appended with its own length n, not the buffer's size.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  // The error flag is taken while the stream is still open, since a FILE must not be used after
  // fclose. Keeping it in a variable lets the file be closed before Fail leaves the function.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) Fail(script.file + ": cannot read the script");
  return ParseScript(text, script.file);
}

// JSON would win if both flags were set, but AddFormatOptions makes them exclude each other.
// describe offers --json alone, so there the answer is Table or Json.
Format FormatOf(bool csv, bool json) {
  return json ? Format::Json : csv ? Format::Csv : Format::Table;
}

void AddFormatOptions(CLI::App* command, bool* csv, bool* json) {
  auto* c = command->add_flag("--csv", *csv, "comma-separated values");
  auto* j = command->add_flag("--json", *json, "JSON");
  c->excludes(j);
}

// Asks about standard error, not standard output: a screen whose table is redirected to a file can
// still show its progress on the terminal.
bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// Messages go to standard error so that CSV, JSON or an SVG on standard output can be piped on
// without notes mixed into it.
void Tell(const std::string& message) { std::fprintf(stderr, "velt-host: %s\n", message.c_str()); }

// The reader's options, which every command that reads bar files takes,
// as given; ApplyReadOptions puts them into the reader's options.
struct ReadTexts {
  // An empty text means that the option was not given.
  std::string separator, date_order, thousands, missing, close;
};

// The checks accept a word in any letter case, which is why ApplyReadOptions lowers each text
// before comparing it. A new word has to be added in both functions: one known only to the check
// would pass the parse and change nothing.
void AddReadOptions(CLI::App* command, ReadTexts* texts) {
  command
      ->add_option("--sep", texts->separator,
                   "the separator between fields (default: found from the header)")
      ->check(CLI::IsMember({"comma", "semicolon", "tab", ",", ";"}, CLI::ignore_case))
      ->option_text("comma|semicolon|tab");
  command
      ->add_option("--date-order", texts->date_order,
                   "how dates with the year last (3/2/2015) order day and month")
      ->check(CLI::IsMember({"dmy", "mdy"}, CLI::ignore_case))
      ->option_text("dmy|mdy");
  command
      ->add_option("--thousands", texts->thousands,
                   "where a comma is the decimal point, what a dot is: dot (it groups "
                   "thousands, 1.310.151) or none (a decimal point); default: found from each "
                   "column")
      ->check(CLI::IsMember({"dot", "none"}, CLI::ignore_case))
      ->option_text("dot|none");
  command
      ->add_option("--missing", texts->missing,
                   "a bar with a missing value (empty, null, NaN, -, N/A): skip (left out, "
                   "the default), nan (kept, NaN there) or refuse (the file is refused)")
      ->check(CLI::IsMember({"skip", "nan", "refuse"}, CLI::ignore_case))
      ->option_text("skip|nan|refuse");
  command->add_option("--close", texts->close,
                      "the column read as the close, e.g. 'Adj Close' (default: close)");
}

// A field other than close is written only when its text matches, so an option not given leaves
// the default in ReadOptions standing. The word skip matches no line here: it relies on the
// default being skip, as the help says. close is copied as it is, empty when not given.
void ApplyReadOptions(const ReadTexts& texts, ReadOptions* read) {
  const std::string sep = Lower(texts.separator);
  if (sep == "comma" || sep == ",") read->separator = ',';
  if (sep == "semicolon" || sep == ";") read->separator = ';';
  if (sep == "tab") read->separator = '\t';
  const std::string order = Lower(texts.date_order);
  if (order == "dmy") read->dateOrder = DateOrder::DayFirst;
  if (order == "mdy") read->dateOrder = DateOrder::MonthFirst;
  const std::string thousands = Lower(texts.thousands);
  if (thousands == "dot") read->thousands = Thousands::Dot;
  if (thousands == "none") read->thousands = Thousands::None;
  const std::string missing = Lower(texts.missing);
  if (missing == "nan") read->missing = Missing::NaN;
  if (missing == "refuse") read->missing = Missing::Refuse;
  read->close = texts.close;
}

// The reader's notes and warnings, and whether the file is an index only
// because of its name.
void TellAboutBars(const Security& security) {
  for (const std::string& note : security.notes) Tell(note);
  if (security.indexFromName) {
    Tell(security.file +
         ": note: taken as an index (indexFlag 1), its name not being all digits; "
         "--code CODE gives it a security's code");
  }
}

// The rows of a run that are printed: those dated from --from to --to, the
// last N of them with --last.
RowRange ChooseRows(const Security& security, std::optional<int32_t> from,
                    std::optional<int32_t> to, std::optional<size_t> last) {
  // The range is half-open, first included and end not. The dates cut it before --last does: of 10
  // bars, with 3 before --from and 2 after --to, the range is 3 to 8, and --last 2 then makes it 6
  // to 8.
  RowRange rows{0, security.bars.size()};
  if (from) {
    // The scan stops at the first bar that is not too early, so it relies on days rising through
    // the bars. The bound is tested before the bar is read, and a --from after the last bar ends
    // with first equal to end, an empty range.
    while (rows.first < rows.end && LocalDayOf(security.bars[rows.first].time) < *from)
      ++rows.first;
  }
  if (to) {
    while (rows.end > rows.first && LocalDayOf(security.bars[rows.end - 1].time) > *to) --rows.end;
  }
  // Comparing the length first keeps the unsigned subtraction from wrapping when N is larger than
  // the range. With --last 0 first moves up to end and no row is left.
  if (last && rows.end - rows.first > *last) rows.first = rows.end - *last;
  return rows;
}

// Shared by the footers of the program, run, screen, chart and audit. It restates the reader's
// rules by hand, so a change to what ReadBars accepts has to be made here too.
const char* const kBarFileHelp =
    "Bar files are CSV as RFC 4180 has it (a field may be quoted; a quote inside one is\n"
    "written twice; separators and line ends inside quotes belong to the field), in UTF-8\n"
    "(with or without a byte-order mark) or UTF-16 with a byte-order mark, read as they\n"
    "stream (a line longer than 64 KB is refused). The separator, comma, semicolon or tab,\n"
    "is found from the header row (--sep names it); with a semicolon a comma is the decimal\n"
    "point and each column's dots group thousands or are points as its values show\n"
    "(--thousands dot|none names it), otherwise a comma groups thousands (\"1,187,300.5\").\n"
    "The header names date and time or one datetime/timestamp column, open, high, low,\n"
    "close and optionally volume (vol), amount and ext0 ... ext11, in any order and case,\n"
    "<IN BRACKETS> or not; other columns are left alone (--close NAME takes another close).\n"
    "A date is YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, YYYY.MM.DD or Jan 02, 2023, local noon of\n"
    "that day; with a time (09:31[:SS], 0931, 093100, after a blank or T or in a time\n"
    "column), that local time, or with Z or +hh:mm that instant; a whole number in a time\n"
    "column is seconds or milliseconds since 1970 UTC. Dates with the year last (3/2/2015)\n"
    "take the order a day above 12 shows, else --date-order dmy or mdy. A bar with a missing\n"
    "value (empty, null, NaN, -, N/A) is left out with a note (--missing nan|refuse). Bars\n"
    "run oldest first, or wholly newest first. The security's code is the file name's stem\n"
    "(600000.csv); a stem that is not all digits marks an index.\n";

// The 2 is what main returns after an exception. For screen and audit the status is the return
// value of RunScreen and RunAudit, which Main passes on unchanged, so a new status there needs a
// line here.
const char* const kExitHelp =
    "Exit status: 0 done; 1 a screen skipped a file it could not read (the others are in\n"
    "its table), or an audit found a statement that looks ahead; 2 a bad bar file,\n"
    "script, option or library (one message says where), or a screen of which no file\n"
    "could be read.\n";

// This program's version, the library it loads and the version that library
// reports (HVER).
void PrintVersion(const std::string& library_file) {
  std::printf("velt-host %s\nlibrary: %s\n", VELT_VERSION_STRING, library_file.c_str());
  // Flushed before the library is loaded, so that the file being tried is already on the screen if
  // OpenLibrary fails.
  std::fflush(stdout);
  const Library library = OpenLibrary(library_file);
  // The library's version is had by calling one of its functions, which needs a security to run
  // over. One default bar is enough, with one ExtBar beside it so that bars and ext have the same
  // length.
  Security one;
  one.code = "000000";
  one.bars.push_back(Bar{});
  one.ext.push_back(ExtBar{});
  const std::vector<Output> outputs = Evaluate(library, ParseScript("HVER(1)", "--version"), one);
  // One statement gives one output and one bar gives one value, so the two front() calls pick the
  // only element there is.
  const float reported = outputs.front().values.front();
  std::printf("velt %s\n", FormatFloat(reported).c_str());
  // A different version is no error: the note goes to standard error, and the exit status stays 0.
  if (reported != VELT_VERSION_NUMBER) {
    std::fprintf(stderr, "velt-host: note: the library is not velt %s, which this program is\n",
                 FormatFloat(VELT_VERSION_NUMBER).c_str());
  }
}

// Declares the commands, parses, checks the options that need more than CLI11's checks, and then
// runs one command. The declarations only bind variables; the work starts after the parse. The
// order of the later steps matters: --version, list and describe come before ReadScript because
// they have no script, and refusals that need no bars come before bars are read. Returns the exit
// status; a refusal leaves by exception, for which main gives 2.
int Main(int argc, char** argv) {
  CLI::App app{
      "velt-host: runs velt's functions over bar files as the charting program calls them.\n"
      "A script is a list of statements, one per line or separated by ';', each\n"
      "[name =] expression, '#' starting a comment. An expression holds numbers, bar fields\n"
      "(OPEN HIGH LOW CLOSE VOLUME AMOUNT, or O H L C V), earlier statements' names, entry\n"
      "calls FUNC(arg, ...), + - * /, < <= > >= == != (1 or 0), and, or, not, and the\n"
      "series operations back(x, n) cross(a, b) cross_down(a, b) since(c) held(c, n)\n"
      "sum(x, n) highest(x, n) lowest(x, n) total(x) abs(x) max(a, b) min(a, b)\n"
      "choose(c, a, b). A blank stays blank: C > ma is blank where ma is."};
  app.footer(
      "\nExamples (velt-host COMMAND --help tells more):\n"
      "  velt-host run samples/market/600000.csv -e 'ma = MYMACLOSE(5); MYMVAR(ma, 3)'\n"
      "  velt-host screen samples/market -f samples/averages.velt --sort trend --desc\n"
      "  velt-host describe MYMVAR\n\n" +
      std::string(kBarFileHelp) + "\n" + kExitHelp);
  // "/path/bars.csv" is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  // Zero commands are allowed so that --version can stand alone. A call with neither is refused
  // further down, after --version has been handled.
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version,
               "print this program's version, the library it loads and that library's version");
  std::string library_path;
  // VELT_LIBRARY is read after the parse, in UTF-8 (CLI11 would read it
  // through the code page on Windows).
  app.add_option("--library", library_path,
                 "the velt library to load (default: VELT_LIBRARY if set, else the one beside "
                 "this program)");

  // These variables are bound to options of several commands, such as bars_path for run, chart and
  // audit. That works because at most one command is parsed in a call. CLI11 holds references to
  // them, so they must stay in scope until the parse is done.
  std::string bars_path, dir, svg_path;
  std::vector<std::string> names;
  ScriptSource script;
  ReadOptions read;
  std::string code;
  bool csv = false, json = false;
  long long last = 0;
  bool all = false;
  int width = 0;
  ChartLookTexts look;
  ScreenOptions screening;
  ReadTexts read_texts;
  std::string from_text, to_text, as_of_text, top_text;
  // Empty means that run got no --last, and ChooseRows then keeps the whole range. A 0 that was
  // typed is a value and prints no rows.
  std::optional<size_t> run_last;

  // Used by run, chart and audit, which read one file. screen adds --series-type by itself and
  // leaves out the other two, since one code or index mark cannot fit a whole folder of
  // securities.
  auto add_security_options = [&](CLI::App* c) {
    c->add_option("--code", code, "the security's code (default: the file name's stem)");
    c->add_flag("--index", read.index, "the file is an index (sets indexFlag)");
    c->add_option("--series-type", read.seriesType, "the record's seriesType word (default 0)");
  };

  CLI::App* run =
      app.add_subcommand("run", "run a script over one bar file and print the bars and outputs");
  run->add_option("bars", bars_path, "the bar file (CSV)")->required();
  AddScriptOptions(run, &script);
  add_security_options(run);
  AddReadOptions(run, &read_texts);
  AddFormatOptions(run, &csv, &json);
  run->add_option("--last", run_last,
                  "print only the last N of the rows (the functions see every bar)");
  run->add_option("--from", from_text, "print the rows from this day on (YYYY-MM-DD)");
  run->add_option("--to", to_text, "print the rows up to this day");
  run->footer(
      "Examples:\n"
      "  velt-host run samples/market/600000.csv -e 'ma = MYMACLOSE(5); MYMVAR(ma, 3)'\n"
      "  velt-host run samples/msft-2000.csv -f samples/averages.velt --csv --last 20 > "
      "last20.csv\n"
      "  velt-host run samples/msft-2000.csv --code 1 -e 'ma = MYMACLOSE(20)' --json\n"
      "\n"
      "The table shows each statement's result (the first valid bar, -1 for a refused call)\n"
      "and look-back, then one row per bar; --csv prints only the rows (the results and\n"
      "look-backs go to standard error), --json everything. A blank cell (JSON null) is an\n"
      "element the function left untouched; NaN prints as nan (JSON \"NaN\").\n\n" +
      std::string(kBarFileHelp) + "\n" + kExitHelp);

  CLI::App* screen = app.add_subcommand(
      "screen", "run a script over every bar file of a folder: one row per security");
  screen->add_option("dir", dir, "the folder of bar files")->required();
  AddScriptOptions(screen, &script);
  screen->add_option("--series-type", read.seriesType, "the record's seriesType word (default 0)");
  AddReadOptions(screen, &read_texts);
  AddFormatOptions(screen, &csv, &json);
  screen->add_option(
      "--where", screening.where,
      "keep the securities whose last row satisfies this, e.g. 'up and close > ma20'");
  screen->add_option("--sort", screening.sort, "sort the rows by a statement's name or a column");
  screen->add_flag("--desc", screening.descending, "sort from the largest value down");
  // Bound to a text, not a number, so that the check after the parse sees just what was typed and
  // can quote it in its message.
  screen
      ->add_option("--top", top_text,
                   "print at most N rows, N 1 or more (after --where and --sort)")
      ->option_text("N");
  screen->add_option("--as-of", as_of_text,
                     "run the script on the bars up to this day only (YYYY-MM-DD)");
  screen->add_flag("--results", screening.results, "also print each call's result");
  // Kept outside ScreenOptions because Main acts on it itself, before RunScreen is called.
  bool causal = false;
  screen->add_flag("--causal", causal,
                   "refuse a script with a statement that looks ahead (velt-host audit tells "
                   "which and how far)");
  screen
      ->add_option("-j,--jobs", screening.jobs,
                   "threads (default: one per core, or one when a function keeps state)")
      ->check(CLI::PositiveNumber);
  screen->footer(
      "Examples:\n"
      "  velt-host screen samples/market -f samples/averages.velt\n"
      "  velt-host screen samples/market -e 'm = MYMACLOSE(20)' --where 'close > m' --sort close "
      "--desc --top 3\n"
      "  velt-host screen samples/market -f samples/averages.velt --as-of 2006-01-31 --csv > "
      "january.csv\n"
      "\n"
      "One row per security, in code order unless --sort: code, whether it is an index,\n"
      "its bars, the last bar's date and close, and each statement's last value. --where\n"
      "holds an expression of the script's language over the last row: the statements'\n"
      "names, open high low close volume amount (O H L C V), bars, index (1 or 0), and\n"
      "code and date compared with a quoted text (code == '600000'); a typed number is the\n"
      "float of the value it meets, and a blank or NaN satisfies no comparison, != too.\n"
      "A file that cannot be read is skipped with its message. Securities are screened on\n"
      "every core unless a function keeps state from call to call (the price stores, the\n"
      "hold bank, HBH, the hand-off, HRAND): then one after the other in code order, as\n"
      "the charting program does. The output is the same either way.\n"
      "\n"
      "A statement that looks ahead (HH, HHH, HB, HV, ... or one that reads them) has last\n"
      "values that change as bars are added: such a screen says so once on standard error;\n"
      "--causal refuses it instead (exit status 2), and --as-of DATE screens as of a day.\n\n" +
      std::string(kBarFileHelp) + "\n" + kExitHelp);

  CLI::App* chart = app.add_subcommand(
      "chart", "chart the bars and the outputs of a script: an interactive page or an SVG");
  chart->add_option("bars", bars_path, "the bar file (CSV)")->required();
  AddScriptOptions(chart, &script);
  chart
      ->add_option("-o,--output", svg_path,
                   "the chart to write: FILE.html (an interactive page) or FILE.svg (a picture), "
                   "- for the SVG on standard output")
      ->required();
  auto* last_option =
      chart->add_option("--last", last,
                        "show the last N bars (default " + std::to_string(kChartBars) +
                            "; the outputs use every bar, and the page can pan to all of them)");
  chart->add_flag("--all", all, "show every bar")->excludes(last_option);
  auto* width_option = chart->add_option(
      "--width", width, "the SVG's width in pixels (default " + std::to_string(kChartWidth) + ")");
  chart->add_option("--up-colour", look.up, "the colour of rising bars (#rrggbb or a name)");
  chart->add_option("--down-colour", look.down, "the colour of falling bars");
  chart->add_flag("--red-up", look.red_up, "rising bars red, falling bars green");
  chart->add_flag("--log", look.log, "a logarithmic price scale (the page can switch it)");
  chart->add_option("--tz", look.zone,
                    "the page: show the times of a time column in this zone (Asia/Shanghai, UTC; "
                    "default: this machine's)");
  add_security_options(chart);
  AddReadOptions(chart, &read_texts);
  chart->footer(
      "Examples:\n"
      "  velt-host chart samples/market/600519.csv -f samples/averages.velt -o 600519.html\n"
      "  velt-host chart samples/market/600519.csv -e 'ma = MYMACLOSE(20); up = HII(3)' --all -o "
      "600519.svg\n"
      "\n"
      "Candlesticks and volume, the outputs whose values lie among the prices as lines over\n"
      "them, the others in panes below, a 0/1 series as markers at its bars of 1. FILE.html\n"
      "is one page that works offline in any browser: it holds every bar, the last N in\n"
      "view when it opens; the wheel zooms, dragging pans, and the legend shows the bar\n"
      "under the pointer with every output's value there. FILE.svg is a picture that the\n"
      "bars fit, one candle per pixel column when there are more bars than columns.\n\n" +
      std::string(kBarFileHelp) + "\n" + kExitHelp);

  AuditOptions auditing;
  CLI::App* audit = app.add_subcommand(
      "audit",
      "tell which statements of a script look ahead: how far the catalogue says, and how far "
      "running the script on prefixes of the bars shows");
  audit->add_option("bars", bars_path, "the bar file (CSV)")->required();
  AddScriptOptions(audit, &script);
  add_security_options(audit);
  AddReadOptions(audit, &read_texts);
  AddFormatOptions(audit, &csv, &json);
  audit
      ->add_option(
          "--dense", auditing.dense,
          "run every prefix of the last N bars (default " + std::to_string(kAuditDense) + ")")
      ->check(CLI::NonNegativeNumber);
  audit
      ->add_option("--spread", auditing.spread,
                   "and N prefixes spread over the bars before (default " +
                       std::to_string(kAuditSpread) + ")")
      ->check(CLI::NonNegativeNumber);
  audit->footer(
      "Examples:\n"
      "  velt-host audit 600000.csv -e 'ma = MYMACLOSE(20); top = HHH(2, 20)'\n"
      "  velt-host audit 600519.csv -f signals.velt --json > audit.json\n"
      "\n" +
      std::string(kAuditHelp) + "\n" + kBarFileHelp);

  CLI::App* list =
      app.add_subcommand("list", "list the functions: name, arguments, what each gives");
  AddFormatOptions(list, &csv, &json);

  CLI::App* describe = app.add_subcommand(
      "describe",
      "describe one function: parameters and field codes, result, what it writes, its state, and "
      "an example run through the library (the text of its section in the function reference)");
  describe->add_option("names", names, "the function's name (several: their sections in turn)")
      ->required();
  describe->add_flag("--json", json, "JSON");

  try {
    // In UTF-8 on every build (on Windows argv is in the code page).
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    // The pointers lead into the strings of arguments, so that vector must not change until the
    // parse is over. The first one is the program's name, as in argv.
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Going through Fail gives exit status 2, as kExitHelp promises, where app.exit would return
    // CLI11's own code for the error.
    Fail(std::string(e.what()) + " (velt-host --help shows the commands and options)");
  }
  if (!code.empty()) read.code = code;
  ApplyReadOptions(read_texts, &read);
  // These days are read after ApplyReadOptions because DayOption is given the date order it sets:
  // one --date-order serves both the file's dates and the days typed here.
  std::optional<int32_t> from, to;
  if (!from_text.empty()) from = DayOption(from_text, read.dateOrder, "--from");
  if (!to_text.empty()) to = DayOption(to_text, read.dateOrder, "--to");
  if (!as_of_text.empty()) screening.as_of = DayOption(as_of_text, read.dateOrder, "--as-of");
  if (!top_text.empty()) {
    // A count: digits only, so that -1 is no "every row".
    size_t top = 0;
    const char* end = top_text.data() + top_text.size();
    // For an unsigned type from_chars takes no blank and no minus sign, and stops at the first
    // character that is not a digit. So "12x" leaves p at the x and is refused, "-1" gives an
    // error in ec, and so does a number too large for size_t.
    const auto [p, ec] = std::from_chars(top_text.data(), end, top);
    if (ec != std::errc() || p != end || top == 0 || top_text[0] == '+') {
      Fail("--top " + top_text + ": the number of rows must be a whole number, 1 or more");
    }
    screening.top = top;
  }
  // Equal days pass and print the rows of that one day. The test needs both ends, as an open range
  // cannot be reversed.
  if (from && to && *from > *to) {
    Fail("--from " + from_text + " is after --to " + to_text + ": no row lies between them");
  }
  if (screening.descending && screening.sort.empty()) {
    Fail("--desc orders what --sort names: name a column with --sort (e.g. --sort close --desc)");
  }
  const Format format = FormatOf(csv, json);
  // --library goes before VELT_LIBRARY, and that before DefaultLibraryPath. A step that gives an
  // empty text falls through to the next.
  if (library_path.empty()) library_path = EnvironmentText("VELT_LIBRARY");
  const std::string library_file = library_path.empty() ? DefaultLibraryPath() : library_path;

  // Comes before the test for a command so that --version works alone. Given together with a
  // command it wins, and the command is not run.
  if (version) {
    PrintVersion(library_file);
    return 0;
  }
  if (app.get_subcommands().empty()) {
    Fail(
        "a command is needed: run, screen, chart, audit, list or describe (velt-host --help shows "
        "them)");
  }

  // A subcommand converts to true when it was the one parsed; the tests below use the same.
  if (*list) {
    PrintList(format);
    return 0;
  }
  if (*describe) {
    // All names are looked up before the library is opened or anything is printed, so one misspelt
    // name among several gives just the error. PrintDescriptions therefore gets no null entry.
    std::vector<const CatalogueEntry*> entries;
    for (const std::string& name : names) {
      entries.push_back(FindEntry(name));
      if (entries.back() == nullptr)
        Fail("unknown function '" + name + "' (velt-host list shows them all)");
    }
    PrintDescriptions(entries, OpenLibrary(library_file), format);
    return 0;
  }

  // A bad chart argument is refused before any work.
  ChartOptions chart_options;
  if (*chart) {
    // The variable last is 0 both for no --last and for --last 0, and only count() tells them
    // apart: the first becomes nullopt and gets the default, the second reaches ChartOptionsOf as
    // 0 and is refused. width is handled in the same way.
    chart_options =
        ChartOptionsOf(svg_path, last_option->count() > 0 ? std::optional(last) : std::nullopt, all,
                       width_option->count() > 0 ? std::optional(width) : std::nullopt, look);
  }

  // Parsed before the library is loaded and the bars are read, so a mistake in the script is
  // reported first and costs no waiting.
  const std::vector<Statement> statements = ReadScript(script);
  const Library library = OpenLibrary(library_file);

  if (*audit) {
    if (IsFolder(bars_path)) Fail(bars_path + ": is a folder, not a bar file");
    const Security security = ReadBars(bars_path, read);
    TellAboutBars(security);
    auditing.format = format;
    // The result is the exit status, 1 when a statement looks ahead, so it must be passed on and
    // not replaced by 0.
    return RunAudit(library, statements, security, auditing);
  }

  if (*run || *chart) {
    if (IsFolder(bars_path)) Fail(bars_path + ": is a folder, not a bar file");
    const Security security = ReadBars(bars_path, read);
    TellAboutBars(security);
    // The script runs over all the bars. --from, --to and --last only choose among the finished
    // rows, so an average in the first printed row still rests on the bars before it.
    const std::vector<Output> outputs = Evaluate(library, statements, security);
    // Output k belongs to statement k. A refused call, marked by a result of -1, is told on
    // standard error, but the other outputs are still shown and the status stays 0.
    for (size_t k = 0; k < statements.size(); ++k) {
      if (outputs[k].result == -1) Tell(RefusalNote(statements[k], ""));
    }
    if (*run) {
      PrintRun(security, statements, outputs, format, ChooseRows(security, from, to, run_last));
    } else {
      WriteChart(chart_options, security, statements, outputs);
    }
    return 0;
  }

  // screen
  const std::string ahead = LookAheadStatements(statements);
  if (!ahead.empty() && causal) {
    Fail("--causal: the script looks ahead: " + ahead +
         " (velt-host audit measures it; --as-of DATE screens as of a day instead)");
  }
  screening.dir = dir;
  screening.read = read;
  screening.format = format;
  screening.progress = StderrIsTerminal();
  // Kept until after the warning below, which does not change it: a script that looks ahead leaves
  // a screen's status as it was.
  const int status = RunScreen(library, statements, screening);
  // Once, after the table, where a progress bar no longer writes.
  if (!ahead.empty()) {
    Tell("warning: the script looks ahead, so its last values can change as bars are added: " +
         ahead +
         (screening.as_of ? std::string("; --causal refuses such a script")
                          : "; --as-of DATE screens as of a day, --causal refuses such a script"));
  }
  return status;
}

}  // namespace
}  // namespace velt::host

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The C run time reads TZ in its own format and misreads a zone name;
  // without TZ it follows the system's zone, as a Windows host does.
  _putenv("TZ=");
  // The run time reads TZ again only when told to, so this follows the removal, and both come
  // before a time is converted.
  _tzset();
#endif
  // Main's refusals and unexpected errors such as bad_alloc both end here in a message and status
  // 2; the word "error:" marks the second kind.
  try {
    return velt::host::Main(argc, argv);
  } catch (const velt::host::InputError& e) {
    // Standard output is buffered and standard error is not, so what was already printed is
    // flushed to keep it ahead of the message.
    std::fflush(stdout);
    std::fprintf(stderr, "velt-host: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "velt-host: error: %s\n", e.what());
  }
  return 2;
}
