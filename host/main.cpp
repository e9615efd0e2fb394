// velt-host: calls velt's functions on bar files as the charting program
// does, to see what a formula gives before the library goes into it.
//
//   velt-host run BARS.csv -e 'ma = MYMACLOSE(5)'    a table of bars and outputs
//   velt-host screen DIR -f script.velt              one row per security of DIR
//   velt-host chart BARS.csv -f script.velt -o x.svg
//   velt-host list | describe NAME                   the functions of the library
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/bars.h"
#include "host/chart.h"
#include "host/error.h"
#include "host/evaluate.h"
#include "host/library.h"
#include "host/report.h"
#include "host/script.h"
#include "host/text.h"

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#include <time.h>
#else
#include <unistd.h>
#endif

namespace velt::host {
namespace {

struct ScriptSource {
  std::string expression;
  std::string file;
};

void AddScriptOptions(CLI::App* command, ScriptSource* script) {
  auto* e = command->add_option("-e,--expression", script->expression,
                                "the script itself, e.g. 'ma = MYMACLOSE(5); MYMVAR(ma, 3)'");
  auto* f = command->add_option("-f,--file", script->file, "a file holding the script");
  e->excludes(f);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::vector<Statement> ReadScript(const ScriptSource& script) {
  if (script.file.empty() && script.expression.empty()) {
    Fail("a script is needed: -e 'STATEMENTS' or -f FILE");
  }
  if (script.file.empty()) return ParseScript(script.expression, "-e");
  if (IsFolder(script.file)) Fail(script.file + ": is a folder, not a script file");
  std::ifstream in(script.file, std::ios::binary);
  if (!in) Fail(script.file + ": cannot open the script: " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  return ParseScript(text.str(), script.file);
}

Format FormatOf(bool csv, bool json) { return json ? Format::Json : csv ? Format::Csv : Format::Table; }

void AddFormatOptions(CLI::App* command, bool* csv, bool* json) {
  auto* c = command->add_flag("--csv", *csv, "comma-separated values");
  auto* j = command->add_flag("--json", *json, "JSON");
  c->excludes(j);
}

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

void Progress(size_t done, size_t total, const std::string& code) {
  constexpr size_t kWidth = 30;
  const size_t filled = total == 0 ? kWidth : done * kWidth / total;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu %-12s", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, '.').c_str(), done, total, code.c_str());
  std::fflush(stderr);
}

// Code order: stems of digits by their number (2 before 10), then the
// others; equal numbers and the others by name.
bool InCodeOrder(const std::string& a, const std::string& b) {
  const bool a_number = AllDigits(a), b_number = AllDigits(b);
  if (a_number != b_number) return a_number;
  if (a_number) {
    const std::string_view x = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view y = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
  }
  return a < b;
}

// The bar files of a folder in code order: every *.csv, by file stem.
std::vector<std::string> SecurityFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) Fail(dir + ": cannot read the folder: " + ec.message());
  std::vector<std::pair<std::string, std::string>> files;  // stem, path
  for (const fs::directory_entry& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    const fs::path& p = entry.path();
    if (Lower(p.extension().string()) != ".csv") continue;
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += p.filename().string();
    files.emplace_back(p.stem().string(), path);
  }
  if (files.empty()) Fail(dir + ": no bar files (*.csv) in the folder");
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return InCodeOrder(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  std::vector<std::string> paths;
  for (auto& f : files) paths.push_back(std::move(f.second));
  return paths;
}

// The library this program loads, and the version it reports (HVER).
void PrintVersion(const std::string& library_file) {
  std::printf("library: %s\n", library_file.c_str());
  std::fflush(stdout);
  const Library library = OpenLibrary(library_file);
  Security one;
  one.code = "000000";
  one.bars.push_back(Bar{});
  one.ext.push_back(ExtBar{});
  const std::vector<Output> outputs = Evaluate(library, ParseScript("HVER(1)", "--version"), one);
  std::printf("velt %s\n", FormatFloat(outputs.front().values.front()).c_str());
}

int Main(int argc, char** argv) {
  CLI::App app{
      "velt-host: runs velt's functions over bar files as the charting program calls them.\n"
      "A script is a list of calls, one per line or separated by ';', each\n"
      "[name =] FUNC(arg, ...); an argument is a number, a bar field (OPEN HIGH LOW CLOSE\n"
      "VOLUME AMOUNT, or O H L C V) or the name of an earlier statement; '#' starts a comment."};
  // "/path/bars.csv" is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "print the velt version and the library this program loads");
  std::string library_path;
  app.add_option("--library", library_path,
                 "the velt library to load (default: the one beside this program)")
      ->envname("VELT_LIBRARY");

  std::string bars_path, dir, svg_path, name;
  ScriptSource script;
  ReadOptions read;
  std::string code;
  bool csv = false, json = false;
  size_t last = 0;
  bool all = false;

  auto add_security_options = [&](CLI::App* c) {
    c->add_option("--code", code, "the security's code (default: the file name's stem)");
    c->add_flag("--index", read.index, "the file is an index (sets indexFlag)");
    c->add_option("--series-type", read.seriesType, "the record's seriesType word (default 0)");
  };

  CLI::App* run = app.add_subcommand("run", "run a script over one bar file and print the bars and outputs");
  run->add_option("bars", bars_path, "the bar file (CSV)")->required();
  AddScriptOptions(run, &script);
  add_security_options(run);
  AddFormatOptions(run, &csv, &json);

  CLI::App* screen = app.add_subcommand(
      "screen", "run a script over every bar file of a folder in code order; one row per security");
  screen->add_option("dir", dir, "the folder of bar files")->required();
  AddScriptOptions(screen, &script);
  screen->add_option("--series-type", read.seriesType, "the record's seriesType word (default 0)");
  AddFormatOptions(screen, &csv, &json);

  CLI::App* chart = app.add_subcommand("chart", "draw the bars and the outputs of a script as SVG");
  chart->add_option("bars", bars_path, "the bar file (CSV)")->required();
  AddScriptOptions(chart, &script);
  chart->add_option("-o,--output", svg_path, "the SVG file to write, - for standard output")->required();
  auto* last_option = chart->add_option(
      "--last", last,
      "draw only the last N bars (default " + std::to_string(kChartBars) +
          "; the outputs use them all)");
  chart->add_flag("--all", all, "draw every bar")->excludes(last_option);
  add_security_options(chart);

  CLI::App* list = app.add_subcommand("list", "list the functions of the catalogue");
  AddFormatOptions(list, &csv, &json);

  CLI::App* describe = app.add_subcommand("describe", "describe one function");
  describe->add_option("name", name, "the function's name")->required();
  describe->add_flag("--json", json, "JSON");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Fail(std::string(e.what()) + " (velt-host --help shows the commands and options)");
  }
  if (!code.empty()) read.code = code;
  const Format format = FormatOf(csv, json);
  const std::string library_file = library_path.empty() ? DefaultLibraryPath() : library_path;

  if (version) {
    PrintVersion(library_file);
    return 0;
  }
  if (app.get_subcommands().empty()) {
    Fail("a command is needed: run, screen, chart, list or describe (velt-host --help shows them)");
  }

  if (*list) {
    PrintList(format);
    return 0;
  }
  if (*describe) {
    const CatalogueEntry* entry = FindEntry(name);
    if (entry == nullptr) Fail("unknown function '" + name + "' (velt-host list shows them all)");
    PrintDescription(*entry, format);
    return 0;
  }

  const std::vector<Statement> statements = ReadScript(script);
  const Library library = OpenLibrary(library_file);

  if (*run || *chart) {
    if (IsFolder(bars_path)) Fail(bars_path + ": is a folder, not a bar file");
    const Security security = ReadBars(bars_path, read);
    const std::vector<Output> outputs = Evaluate(library, statements, security);
    if (*run) {
      PrintRun(security, statements, outputs, format);
    } else {
      const size_t shown = all ? 0 : last_option->count() > 0 ? last : kChartBars;
      WriteChart(svg_path, security, statements, outputs, shown);
    }
    return 0;
  }

  // screen: one security after the other, the library's state carrying over.
  const std::vector<std::string> files = SecurityFiles(dir);
  const bool progress = StderrIsTerminal();
  ScreenPrinter printer(statements, format);
  for (size_t k = 0; k < files.size(); ++k) {
    ReadOptions options;
    options.seriesType = read.seriesType;
    const Security security = ReadBars(files[k], options);
    if (progress) Progress(k, files.size(), security.code);
    printer.Add(ScreenRowOf(security, Evaluate(library, statements, security)));
  }
  if (progress) {
    Progress(files.size(), files.size(), "");
    std::fputs("\n", stderr);
  }
  printer.Finish();
  return 0;
}

}  // namespace
}  // namespace velt::host

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The C run time reads TZ in its own format and misreads a zone name;
  // without TZ it follows the system's zone, as a Windows host does.
  _putenv("TZ=");
  _tzset();
#endif
  try {
    return velt::host::Main(argc, argv);
  } catch (const velt::host::InputError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "velt-host: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "velt-host: error: %s\n", e.what());
  }
  return 2;
}
