/*
 * Turns the catalogue of library entries into text for people and data for programs. For a
 * description, an entry's text is parsed into fields, possibly borrowed from another entry, then
 * joined with the catalogue's own columns and flowed into wrapped lines. The numbers of its worked
 * example are not stored: the script is parsed and evaluated through the library on bars built
 * from the description, and the table shows what came back. A mistake in a description ends the
 * work through Bad, naming the entry. The plain list needs no library, since it uses the catalogue
 * and picks an example call out of the text without running it.
 */
#include "host/reference.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/error.h"
#include "host/core/text.h"
#include "host/language/evaluate.h"
#include "host/language/script.h"

namespace velt::host {

namespace {

// The descriptions, one text per entry, and "_codes" with the code sets; the
// build makes this file from exports/descriptions/*.txt.
struct DescriptionText {
  const char* name;
  const char* text;
};
constexpr DescriptionText kDescriptions[] = {
#include "descriptions.inc"
};

// Compared with std::string::size, so it counts bytes. A longer single word is not split and gets
// a line of its own.
constexpr size_t kWidth = 100;

// A name without a text gives an empty view, which ParseFields turns into no fields; in
// ReferenceSection that ends as a missing 'gives' field. The view points at static text, so it may
// outlive the call.
std::string_view DescriptionOf(std::string_view name) {
  for (const DescriptionText& d : kDescriptions) {
    if (name == d.name) return d.text;
  }
  return {};
}

// ASCII alone, whatever the locale. The underscore counts as part of a word, so a name followed by
// _CALC_PREV is not a whole-word match for ReplaceWord.
bool WordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Every whole-word `from` in `text` replaced by `to`.
std::string ReplaceWord(const std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` would be found at `at` without moving it on, and the loop would not end.
  if (from.empty()) return text;
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t hit = text.find(from, at);
    if (hit == std::string::npos) break;
    const bool starts = hit == 0 || !WordChar(text[hit - 1]);
    const size_t end = hit + from.size();
    const bool ends = end == text.size() || !WordChar(text[end]);
    // `at` moves past the hit whether or not it was replaced, so inserted text is not searched
    // again. Replacing N by N1 in "N+NX" gives "N1+NX": the second N is followed by a word
    // character and is copied as it was.
    out.append(text, at, hit - at);
    out += starts && ends ? to : from;
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // For a blank string both searches give npos, and substr from npos would throw.
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// The parts come back trimmed, and there is always at least one: "" gives one empty string, and
// "a,,b" gives three with an empty middle. Callers either skip empty parts or rely on the first
// one being there.
std::vector<std::string> Split(std::string_view s, char at) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t hit = s.find(at, from);
    parts.push_back(Trim(s.substr(from, hit == std::string_view::npos ? hit : hit - from)));
    if (hit == std::string_view::npos) break;
    from = hit + 1;
  }
  return parts;
}

// A description: "key: text" fields, a field running to the next key.
using Fields = std::map<std::string, std::string>;

// A line opens a field only if the text before its first colon is exactly one of these words, in
// lower case. Other lines with a colon stay in the field they stand in, so a new key must be added
// here before descriptions can use it.
const char* const kKeys[] = {"like",    "replace", "gives", "parameters", "result",
                             "refused", "writes",  "state", "example",    "code",
                             "index",   "bars",    "mask",  "note"};

// Goes line by line with `current` on the field being filled. Text before the first key is
// dropped, and a key given twice keeps its later text. Blank lines inside a field are kept as
// newlines, which Flow later reads as paragraph breaks.
Fields ParseFields(std::string_view text) {
  Fields fields;
  std::string* current = nullptr;
  for (const std::string& line : Split(text, '\n')) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos &&
        std::find(std::begin(kKeys), std::end(kKeys), line.substr(0, colon)) != std::end(kKeys)) {
      // The pointer stays good while more keys are added, because inserting into a std::map does
      // not move its elements.
      current = &fields[line.substr(0, colon)];
      *current = Trim(line.substr(colon + 1));
    } else if (current != nullptr) {
      // No newline goes in while the field is empty, so text may start on the line below its key.
      if (!current->empty()) *current += '\n';
      *current += line;
    }
  }
  // Takes off the blank lines that stood between the end of a field and the next key.
  for (auto& [key, value] : fields) value = Trim(value);
  return fields;
}

// The fields of an entry's description: its own, or those of the entry it is
// like with the words it names replaced (its own fields win).
Fields DescriptionFields(const std::string& name) {
  Fields own = ParseFields(DescriptionOf(name));
  const auto like = own.find("like");
  if (like == own.end()) return own;
  // The borrowing goes one level deep: a `like` within the borrowed text is parsed as an ordinary
  // field and not followed, so the entry named here needs the full text itself.
  std::string text(DescriptionOf(like->second));
  text = ReplaceWord(text, like->second, name);
  // Without a `replace` field, operator[] adds an empty one, whose single empty part has no '>'
  // and is skipped. The pairs run in order on the same text, so "A>B, B>C" turns A into C.
  for (const std::string& pair : Split(own["replace"], ',')) {
    const size_t arrow = pair.find('>');
    if (arrow != std::string::npos) {
      text = ReplaceWord(text, Trim(pair.substr(0, arrow)), Trim(pair.substr(arrow + 1)));
    }
  }
  Fields fields = ParseFields(text);
  // An own field replaces the borrowed one whole, even when it is empty; what the entry does not
  // give stays borrowed.
  for (auto& [key, value] : own) {
    if (key != "like" && key != "replace") fields[key] = value;
  }
  return fields;
}

// {Basic}, {Ext}, ...: the code sets of _codes.txt written out.
std::string ExpandCodes(std::string text) {
  // Built on the first call and kept, since the descriptions are compiled in and cannot change.
  // The braces are made part of the key, so a line "Basic: ..." is stored under "{Basic}".
  static const Fields sets = [] {
    Fields f;
    for (const std::string& line : Split(DescriptionOf("_codes"), '\n')) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos)
        f["{" + line.substr(0, colon) + "}"] = Trim(line.substr(colon + 1));
    }
    return f;
  }();
  for (const auto& [key, value] : sets) {
    // The search goes on behind the inserted value, so a value that contains its own key does not
    // loop. The sets are taken in key order, and a value that names a later set is expanded in its
    // turn.
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Lines of at most kWidth characters: `first` before the first, `next` before
// the others.
std::string Wrap(const std::string& text, const std::string& first, const std::string& next) {
  // A line must not begin with a word that Markdown reads as a list or a
  // heading ("- 1", "+ 3"): such a word stays with the one before.
  std::vector<std::string> words;
  for (const std::string& word : Split(text, ' ')) {
    if (word.empty()) continue;
    // The very first word has none before it to join, so it stays as it is.
    const bool marker = word == "-" || word == "+" || word == "*" || word[0] == '#';
    if (marker && !words.empty()) {
      // The pair now counts as one word and cannot be broken: "x - 1" is placed as "x -" and "1".
      words.back() += ' ' + word;
    } else {
      words.push_back(word);
    }
  }
  std::string out, line = first;
  bool empty = true;
  for (const std::string& word : words) {
    // The 1 is the joining space: a line of 95 takes a word of 4, which makes 100, but not one of
    // 5. `empty` keeps a line that holds just its lead from being written out, so an overlong word
    // does not leave a bare line before it.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out += line + '\n';
      line = next;
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // Text without words still gives one line, the `first` lead alone, which the callers' layout can
  // count on.
  return out + line + '\n';
}

// A block of Markdown-like text, paragraphs and "- " list items (indented
// for a nested list), flowed into lines of at most kWidth characters.
std::string Flow(const std::string& text) {
  // `item` gathers the source lines of one paragraph or list item, `lead` is what its first output
  // line starts with, and `open` says that there is something to write. `blank` is a paragraph
  // break waiting for the next block.
  std::string out, item, lead;
  bool open = false, blank = false;
  auto flush = [&] {
    // Later lines are indented by the length of the lead, so an item's text lines up behind its "-
    // ".
    if (open) out += Wrap(item, lead, std::string(lead.size(), ' '));
    open = false;
  };
  // Code sets are expanded before the lines are measured, otherwise a long set would be inserted
  // into lines already wrapped.
  for (const std::string& raw : Split(ExpandCodes(text), '\n')) {
    const std::string line = Trim(raw);
    if (line.empty()) {
      flush();
      // Several blank lines become one, and none is written before the first block. One at the end
      // is dropped too, since the break is written only when another block follows.
      blank = !out.empty();
      continue;
    }
    const bool starts_item = line.rfind("- ", 0) == 0;
    // A line that neither follows a blank nor starts an item continues the open block: "- a" and
    // then "b" give the item "- a b".
    if (open && !blank && !starts_item) {
      item += ' ' + line;
      continue;
    }
    flush();
    if (blank) out += '\n';
    blank = false;
    lead = starts_item ? std::string(raw.find_first_not_of(' '), ' ') + "- " : "";
    item = starts_item ? line.substr(2) : line;
    open = true;
  }
  flush();
  return out;
}

// "n=5" gives "n", and a part without '=' is taken whole. An empty argument list gives one empty
// name, so the result has a front element, which LookbackText reads unchecked.
std::vector<std::string> ArgumentNames(const CatalogueEntry& e) {
  std::vector<std::string> names;
  for (const std::string& a : Split(e.arguments, ',')) names.push_back(a.substr(0, a.find('=')));
  return names;
}

// The call with its parameters by name, MYMACLOSE(n): a parameter has no
// default (the library refuses MYMACLOSE()).
std::string Signature(const CatalogueEntry& e) {
  std::string names;
  for (const std::string& a : ArgumentNames(e)) {
    names += (names.empty() ? "" : ", ") + a;
  }
  return std::string(e.name) + "(" + names + ")";
}

// An example call: the entry's first call in its description's example
// (which runs on the bars shown there), else its usual values, MYMACLOSE(5).
std::string ExampleCall(const CatalogueEntry& e) {
  const Fields d = DescriptionFields(e.name);
  const auto it = d.find("example");
  const std::string name = e.name;
  if (it != d.end()) {
    const std::string& script = it->second;
    // Starting again at `at + 1` also looks inside a rejected call. In NAME(NAME(C,5),3) the outer
    // text is cut at the first ')' and its argument "NAME(C" is refused; the next hit is
    // NAME(C,5), which is returned.
    for (size_t at = script.find(name + "("); at != std::string::npos;
         at = script.find(name + "(", at + 1)) {
      // A letter, digit or underscore in front means that the hit is the tail of a longer name.
      const bool whole = at == 0 || !(std::isalnum(static_cast<unsigned char>(script[at - 1])) ||
                                      script[at - 1] == '_');
      const size_t close = script.find(')', at);
      if (!whole || close == std::string::npos) continue;
      // Only a call that stands alone: numbers and bar fields, no names.
      const std::string call = script.substr(at, close - at + 1);
      // Empty parentheses give one empty argument, which is neither field nor number, so such a
      // call is passed over.
      bool alone = true;
      for (const std::string& arg :
           Split(call.substr(name.size() + 1, call.size() - name.size() - 2), ',')) {
        const std::string upper = Upper(arg);
        const bool field = upper == "C" || upper == "O" || upper == "H" || upper == "L" ||
                           upper == "V" || upper == "CLOSE" || upper == "OPEN" || upper == "HIGH" ||
                           upper == "LOW" || upper == "VOLUME" || upper == "AMOUNT";
        // Looks at the first character alone. The cast is needed because isdigit is undefined for
        // a negative char.
        const bool number = !arg.empty() && (std::isdigit(static_cast<unsigned char>(arg[0])) ||
                                             arg[0] == '-' || arg[0] == '.');
        alone = alone && (field || number);
      }
      if (alone) return call;
    }
  }
  std::string values;
  for (const std::string& a : Split(e.arguments, ',')) {
    const std::string& arg = a;
    const size_t eq = arg.find('=');
    // The word `series` becomes C, a name with a usual value gives that value, and a name without
    // one gives 1: "series, n=5" becomes NAME(C, 5).
    values += (values.empty() ? "" : ", ") + (arg == "series"           ? std::string("C")
                                              : eq == std::string::npos ? "1"
                                                                        : arg.substr(eq + 1));
  }
  return name + "(" + values + ")";
}

// There is no default case, so a compiler that warns about switches can point at a shape added to
// the enum but not here. The last return is for a value outside the enum.
const char* ShapeWords(ParamShape shape) {
  switch (shape) {
    case ParamShape::Constant:
      return "`Constant`: one number";
    case ParamShape::ConstantAndNumber:
      return "`ConstantAndNumber`: a number, then a number";
    case ParamShape::SeriesAndNumber:
      return "`SeriesAndNumber`: a series, then a number";
    case ParamShape::SeriesAndTwoNumbers:
      return "`SeriesAndTwoNumbers`: a series, then two numbers";
    case ParamShape::None:
      return "no shape: the entry checks its own";
  }
  return "";
}

// These words go out as the `uses` column of the JSON and CSV, so changing one changes what
// programs reading that output see.
const char* UsesName(Uses uses) {
  switch (uses) {
    case Uses::None:
      return "none";
    case Uses::Clock:
      return "clock";
    case Uses::Random:
      return "random";
    case Uses::PriceStores:
      return "price stores";
    case Uses::HoldBank:
      return "hold bank";
    case Uses::LastCode:
      return "last code";
    case Uses::Handoff:
      return "hand-off";
  }
  return "";
}

// The same cases as UsesName, as prose. The texts end with a full stop because ReferenceSection
// may append the description's own `state` text after a space.
std::string StateText(Uses uses) {
  switch (uses) {
    case Uses::None:
      return "none: the output depends on the record alone.";
    case Uses::Clock:
      return "reads the clock and the machine's time zone when called; keeps nothing between "
             "calls.";
    case Uses::Random:
      return "draws from the calling thread's generator, which starts at 1 on each thread and goes "
             "on from call to call.";
    case Uses::PriceStores:
      return "the price stores: five module-wide stores (open, high, low, close, volume) of 50 "
             "slots each, 0.0 when the library loads, kept from call to call and from security to "
             "security.";
    case Uses::HoldBank:
      return "the hold bank: 50 module-wide slots shared by HINNVAR, HINCVAR and HDECVAR, 0.0 when "
             "the library loads, kept from call to call and from security to security.";
    case Uses::LastCode:
      return "the last code seen, one module-wide number used by HBH alone, 0 when the library "
             "loads.";
    case Uses::Handoff:
      return "the last code handed off, one module-wide number shared by HZQDMF and HZQDMFX, 1 "
             "when the library loads. Files are on the machine's drive c: in velt.dll; in "
             "libvelt.so drive c: is the folder named by the environment variable VELT_DRIVE_C, "
             "and "
             "with it unset or empty nothing is written or started.";
  }
  return "";
}

// `args` must not be empty, which ArgumentNames ensures. The wording depends on which parameter
// the companion reads and, for the first, on whether the catalogue calls it `series`. By the rule
// stated, a parameter of 5 gives a look-back of 4.
std::string LookbackText(const CatalogueEntry& e, const std::vector<std::string>& args) {
  const std::string companion = "`" + std::string(e.name) + "_CALC_PREV`";
  if (e.companion == Companion::Param1 && args.front() == "series") {
    return companion +
           " gives 0, the first parameter being a series (for a constant one, its "
           "integer value minus 1).";
  }
  if (e.companion == Companion::Param1) {
    return companion + " gives the integer value of the first parameter (`" + args.front() +
           "`) minus 1, or 0 when that parameter is a series or absent.";
  }
  return companion + " gives the integer value of the second parameter (`" +
         (args.size() > 1 ? args[1] : std::string("param2")) +
         "`) minus 1, or 0 when it is absent.";
}

// The horizon as the reference says it: how many later bars can change a
// value.
std::string LooksText(const CatalogueEntry& e) {
  // Needs a `looks` that is not empty, because back() on an empty string is undefined.
  const std::string text = e.looks;
  return text + (text.back() == '.' ? "" : ".");
}

// The horizon as data: its kind, the parameter it is measured in, the text.
nlohmann::json HorizonJson(const CatalogueEntry& e) {
  // `horizon_param` counts from 1, so 2 picks names[1], and it must not exceed the number of
  // arguments. Zero or less means no parameter: "parameter" is then null and "parameter_name" is
  // left out.
  nlohmann::json h = {{"kind", HorizonName(e.horizon)}, {"text", e.looks}};
  if (e.horizon_param > 0) {
    const std::vector<std::string> names = ArgumentNames(e);
    h["parameter"] = e.horizon_param;
    h["parameter_name"] = names[static_cast<size_t>(e.horizon_param - 1)];
  } else {
    h["parameter"] = nullptr;
  }
  return h;
}

// --- The worked example.

struct Example {
  std::string script;
  Security security;
  // The cells stay as written, so that dates can be shown unchanged.
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;  // shown bar columns
  std::string mask;                                                    // "D meaning", or ""
};

// Callers go on as if a failed check cannot pass this point, and the `field` lambda dereferences
// its iterator right after it, so this must not return.
[[noreturn]] void Bad(const std::string& name, const std::string& what) {
  Fail("the description of " + name + ": " + what);
}

// The whole text has to be a number: "5x" and "" are refused. from_chars ignores the locale and
// accepts neither a leading space nor a leading plus sign.
float ReadNumber(const std::string& name, const std::string& text) {
  float v = 0.0f;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) Bad(name, "bad number '" + text + "'");
  return v;
}

// Builds the security that the example runs on. The `example` field must be there, as at() throws
// without it; the other fields read here are optional. Each line of `bars` is a column name
// followed by one value per bar.
Example ReadExample(const std::string& name, const Fields& d) {
  Example ex;
  ex.script = d.at("example");
  ex.security.code = d.count("code") ? d.at("code") : "600000";
  // The field's presence decides, not its text.
  ex.security.index = d.count("index") > 0;
  ex.security.file = "example";
  ex.mask = d.count("mask") ? d.at("mask") : "";
  std::vector<std::pair<std::string, std::vector<float>>> columns;
  std::vector<std::string> dates;
  size_t count = 0;
  for (const std::string& line : Split(d.count("bars") ? d.at("bars") : "", '\n')) {
    std::vector<std::string> words;
    for (const std::string& w : Split(line, ' ')) {
      if (!w.empty()) words.push_back(w);
    }
    if (words.empty()) continue;
    // A line with one word is a number of bars, for an example that needs bars but shows no
    // columns.
    if (words.size() == 1) {
      count = static_cast<size_t>(ReadNumber(name, words[0]));
      continue;
    }
    const std::string column = words[0];
    words.erase(words.begin());
    // The loops below index the columns by bar up to `count` without a check of their own, so
    // columns of different lengths are refused here.
    if (count != 0 && words.size() != count) Bad(name, "the bar columns differ in length");
    count = words.size();
    ex.rows.emplace_back(column, words);
    if (column == "date") {
      dates = words;
    } else {
      std::vector<float> values;
      for (const std::string& w : words) values.push_back(ReadNumber(name, w));
      columns.emplace_back(column, values);
    }
  }
  ex.security.bars.assign(count, Bar{});
  ex.security.ext.assign(count, ExtBar{});
  for (size_t i = 0; i < count; ++i) {
    // Without a date column the bars fall on successive days from 1 January 2024: bar 0 on the
    // 1st, bar 4 on the 5th.
    int year = 2024, month = 1, day = static_cast<int>(i) + 1;
    if (!dates.empty() && std::sscanf(dates[i].c_str(), "%d-%d-%d", &year, &month, &day) != 3) {
      Bad(name, "bad date '" + dates[i] + "'");
    }
    if (!LocalNoon(year, month, day, &ex.security.bars[i].time)) Bad(name, "bad date");
  }
  // Gives null for a column that the example leaves out. The pointers go into `columns`, which
  // must not grow after this.
  auto column = [&](const char* key) -> const std::vector<float>* {
    for (const auto& c : columns) {
      if (c.first == key) return &c.second;
    }
    return nullptr;
  };
  const std::vector<float>* close = column("close");
  for (size_t i = 0; i < count; ++i) {
    Bar& b = ex.security.bars[i];
    // A price without a column takes the close, and a missing close counts as 0. With just "close
    // 10 11", bar 1 has 11 as open, high, low and close.
    const float c = close ? (*close)[i] : 0.0f;
    const std::pair<const char*, float*> prices[] = {
        {"open", &b.open}, {"high", &b.high}, {"low", &b.low}, {"close", &b.close}};
    for (const auto& [key, field] : prices) {
      const std::vector<float>* v = column(key);
      *field = v ? (*v)[i] : c;
    }
    if (const auto* v = column("volume")) b.volume = (*v)[i];
    if (const auto* v = column("amount")) b.amount = (*v)[i];
    // Column ext3 fills word[3]; words without a column keep their initial value.
    for (int k = 0; k < 12; ++k) {
      if (const auto* v = column(("ext" + std::to_string(k)).c_str()))
        ex.security.ext[i].word[k] = (*v)[i];
    }
  }
  // The loops above simply pass over a name they do not ask for, so a misspelt column has to be
  // caught here. "date" is not in the list because it went into `dates`, not `columns`.
  static const char* const kColumns[] = {"open", "high", "low",  "close", "volume", "amount",
                                         "ext0", "ext1", "ext2", "ext3",  "ext4",   "ext5",
                                         "ext6", "ext7", "ext8", "ext9",  "ext10",  "ext11"};
  for (const auto& c : columns) {
    if (std::find(std::begin(kColumns), std::end(kColumns), c.first) == std::end(kColumns)) {
      Bad(name, "unknown bar column '" + c.first + "'");
    }
  }
  return ex;
}

std::string ExampleText(const std::string& name, const Fields& d, const Library& library) {
  Example ex = ReadExample(name, d);
  const std::vector<Statement> statements = ParseScript(ex.script, "the example of " + name);
  const std::vector<Output> outputs = Evaluate(library, statements, ex.security);
  const size_t n = ex.security.bars.size();
  std::string mask_symbol, mask_meaning;
  if (!ex.mask.empty()) {
    // "D the date" gives the symbol D and the meaning "the date"; without a space the whole field
    // is the symbol and the meaning is empty.
    mask_symbol = ex.mask.substr(0, ex.mask.find(' '));
    mask_meaning = Trim(ex.mask.substr(mask_symbol.size()));
  }

  std::vector<std::vector<std::string>> table;
  std::vector<std::string> head = {"bar"};
  for (size_t i = 0; i < n; ++i) head.push_back(std::to_string(i));
  table.push_back(head);
  for (const auto& [column, cells] : ex.rows) {
    std::vector<std::string> row = {column};
    // Numbers are read and formatted again so that inputs are printed in the same form as the
    // outputs below them.
    for (const std::string& cell : cells)
      row.push_back(column == "date" ? cell : FormatFloat(ReadNumber(name, cell)));
    table.push_back(row);
  }
  bool untouched = false;
  // Pairs statements with outputs by position, and expects no more values than bars, since `width`
  // has n + 1 places.
  for (size_t k = 0; k < statements.size(); ++k) {
    std::vector<std::string> row = {"`" + statements[k].label + "`"};
    for (float v : outputs[k].values) {
      untouched = untouched || IsUntouched(v);
      // An untouched element stays blank even under a mask; the mask symbol stands in for the
      // values that were written.
      row.push_back(IsUntouched(v) ? "" : !mask_symbol.empty() ? mask_symbol : FormatFloat(v));
    }
    table.push_back(row);
  }
  // At least 3 wide, so that the rule below the head has two dashes and a colon even over
  // one-digit columns.
  std::vector<size_t> width(n + 1, 3);
  for (const auto& row : table) {
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  auto line = [&](const std::vector<std::string>& row) {
    std::string s = "|";
    for (size_t i = 0; i < row.size(); ++i) {
      // Cannot go below zero, because `width` is the largest size found over these same rows.
      const size_t gap = width[i] - row[i].size();
      s += ' ';
      if (i == 0)
        s += row[i] + std::string(gap, ' ');
      else
        s += std::string(gap, ' ') + row[i];
      s += " |";
    }
    return s + '\n';
  };

  // The code is named only when the description gives one; the default code is not mentioned.
  std::string where = "on " + std::to_string(n) + " bars";
  if (ex.security.index) {
    where += " of an index";
  } else if (d.count("code")) {
    where += " of the security " + ex.security.code;
  }
  std::string out = Wrap("Example: the script `" + ex.script + "` " + where + ":", "", "");
  out += '\n' + line(table[0]);
  std::string rule = "|";
  // The colon takes the place of one dash, so the rule is as wide as its column: "---" for the
  // first and "--:" for the others at width 3. It marks them right-aligned, as `line` sets them.
  for (size_t i = 0; i <= n; ++i)
    rule += ' ' + std::string(i == 0 ? width[i] : width[i] - 1, '-') + (i == 0 ? "" : ":") + " |";
  out += rule + '\n';
  for (size_t r = 1; r < table.size(); ++r) out += line(table[r]);
  out += '\n';
  for (size_t k = 0; k < statements.size(); ++k) {
    out += Wrap("`" + statements[k].label + "`: result " + std::to_string(outputs[k].result) +
                    ", look-back " + std::to_string(outputs[k].lookback) + ".",
                "- ", "  ");
  }
  // The parts are joined with spaces and trimmed, so that Flow sets them as one paragraph unless
  // the note has breaks of its own.
  std::string notes;
  if (untouched) notes += "A blank cell is an element that the call left as the host filled it. ";
  if (!mask_symbol.empty()) notes += mask_symbol + ": " + mask_meaning + ". ";
  if (d.count("note")) notes += d.at("note");
  if (!Trim(notes).empty()) out += '\n' + Flow(Trim(notes));
  return out;
}

}  // namespace

std::string ReferenceSection(const CatalogueEntry& e, const Library& library) {
  const std::string name = e.name;
  const Fields d = DescriptionFields(name);
  const std::vector<std::string> args = ArgumentNames(e);
  // A field that is missing or empty stops the section with the entry's name, instead of leaving a
  // heading with nothing below it.
  auto field = [&](const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || it->second.empty()) Bad(name, std::string("no '") + key + "' field");
    return it->second;
  };

  std::string s = "## " + name + "\n\n";
  s += Wrap("`" + Signature(e) + "`: " + e.gives + ". For example `" + ExampleCall(e) + "`.", "",
            "") +
       '\n';
  s += Flow(field("gives")) + '\n';
  s += std::string("Parameters (") + ShapeWords(e.shape) + "):\n\n" + Flow(field("parameters")) +
       '\n';

  // The table's column; a description's own only where the column is empty.
  std::string refused = e.refused;
  if (refused.empty() && d.count("refused")) refused = d.at("refused");
  if (!refused.empty() && refused.back() != '.') refused += '.';
  std::string refused_line = "- Refused (result -1): ";
  // An entry without a shape has no shape rule to break, so an empty text means "never." here,
  // while for the others the shape is the first reason given.
  if (e.shape == ParamShape::None) {
    refused_line += refused.empty() ? "never." : refused;
  } else {
    refused_line += refused.empty() ? "a record that breaks the parameter shape, and nothing else."
                                    : "a record that breaks the parameter shape; " + refused;
  }
  // One "- " item per line, because Flow starts a new item at each such line. A field of several
  // plain lines is joined into its own item.
  std::string facts = "- Result: " + field("result") + "\n" + refused_line + "\n" +
                      "- Writes: " + field("writes") + "\n" +
                      "- Look-back: " + LookbackText(e, args) + "\n" +
                      "- Look-ahead: " + LooksText(e) + "\n" + "- State: " + StateText(e.uses) +
                      (d.count("state") ? " " + d.at("state") : std::string()) + "\n";
  s += "Behaviour:\n\n" + Flow(facts) + '\n';
  s += ExampleText(name, d, library);
  return s;
}

void PrintDescriptions(const std::vector<const CatalogueEntry*>& entries, const Library& library,
                       Format format) {
  Writer w(stdout);
  std::string& o = w.text();
  // CSV takes this path as well and gets the same text as Table.
  if (format != Format::Json) {
    for (size_t k = 0; k < entries.size(); ++k) {
      if (k > 0) o += '\n';
      o += ReferenceSection(*entries[k], library);
      // Passed on section by section, whereas the JSON below has to be complete before it can be
      // written.
      w.Flush();
    }
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const CatalogueEntry* e : entries) {
    const Arity arity = ArityOf(e->shape);
    // The nested pairs become one JSON object. nlohmann::json sorts keys by default, so the order
    // here is not the order printed.
    list.push_back({{"name", e->name},
                    {"shape", ShapeName(e->shape)},
                    {"arguments", e->arguments},
                    {"arguments_least", arity.least},
                    {"arguments_most", arity.most},
                    {"parameters", e->parameters},
                    {"gives", e->gives},
                    {"refused", e->refused},
                    {"uses", UsesName(e->uses)},
                    {"keeps_state", KeepsStateBetweenCalls(e->uses)},
                    {"horizon", HorizonJson(*e)},
                    {"companion", std::string(e->name) + "_CALC_PREV"},
                    {"lookback_from", e->companion == Companion::Param1 ? "param1" : "param2"},
                    {"text", ReferenceSection(*e, library)}});
  }
  // One entry is printed as a bare object; none or several are printed as an array.
  o += (list.size() == 1 ? list.front() : list).dump(2);
  w.Line();
}

// The three formats draw on the same catalogue but differ in columns: the JSON adds the signature
// and example, the CSV adds `looks`, and the table keeps to four columns.
void PrintList(Format format) {
  Writer w(stdout);
  std::string& o = w.text();
  auto lookback_from = [](const CatalogueEntry& e) {
    return e.companion == Companion::Param1 ? "param1" : "param2";
  };
  if (format == Format::Json) {
    nlohmann::json list = nlohmann::json::array();
    for (const CatalogueEntry& e : kCatalogue) {
      list.push_back({{"name", e.name},
                      {"shape", ShapeName(e.shape)},
                      {"arguments", e.arguments},
                      {"signature", Signature(e)},
                      {"example", ExampleCall(e)},
                      {"parameters", e.parameters},
                      {"companion", std::string(e.name) + "_CALC_PREV"},
                      {"lookback_from", lookback_from(e)},
                      {"uses", UsesName(e.uses)},
                      {"horizon", HorizonJson(e)},
                      {"gives", e.gives},
                      {"refused", e.refused}});
    }
    o += list.dump(2);
    w.Line();
    return;
  }
  if (format == Format::Csv) {
    // A value with a comma, quote or newline is put in quotes with its own quotes doubled: 1, "x"
    // becomes "1, ""x""". Other values go out bare.
    auto csv = [](const std::string& s) {
      if (s.find_first_of(",\"\n") == std::string::npos) return s;
      std::string q = "\"";
      for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      return q + "\"";
    };
    // These twelve names must stay in the order in which the loop below appends its values.
    o += "name,shape,arguments,parameters,companion,lookback_from,uses,horizon,horizon_parameter,"
         "gives,refused,looks";
    w.Line();
    for (const CatalogueEntry& e : kCatalogue) {
      o += csv(e.name) + "," + ShapeName(e.shape) + "," + csv(e.arguments) + "," +
           csv(e.parameters) + "," + e.name + "_CALC_PREV," + lookback_from(e) + "," +
           UsesName(e.uses) + "," + HorizonName(e.horizon) + "," +
           (e.horizon_param > 0 ? ArgumentNames(e)[static_cast<size_t>(e.horizon_param - 1)]
                                : std::string()) +
           "," + csv(e.gives) + "," + csv(e.refused) + "," + csv(e.looks);
      w.Line();
    }
    return;
  }
  // name, arguments, an example and what it gives wrapped into the rest of
  // the line.
  size_t name_width = 4, args_width = 9, example_width = 7;
  for (const CatalogueEntry& e : kCatalogue) {
    name_width = std::max(name_width, std::string_view(e.name).size());
    // The 2 is for the parentheses: MYMACLOSE(n) is 12 long, less 9 and 2 leaves 1 for "n".
    args_width = std::max(args_width, Signature(e).size() - std::string_view(e.name).size() - 2);
    example_width = std::max(example_width, ExampleCall(e).size());
  }
  // As long as the `first` that `row` builds, two spaces after each column included, so wrapped
  // text continues under the fourth column.
  const std::string lead(name_width + 2 + args_width + 2 + example_width + 2, ' ');
  auto row = [&](const std::string& name, const std::string& args, const std::string& example,
                 const std::string& gives) {
    // These subtractions are unsigned. They stay at 2 or more because the widths are the maxima
    // over the same strings; a new row must be measured above first.
    std::string first = name + std::string(name_width + 2 - name.size(), ' ') + args +
                        std::string(args_width + 2 - args.size(), ' ') + example +
                        std::string(example_width + 2 - example.size(), ' ');
    o += Wrap(gives, first, lead);
  };
  row("name", "arguments", "example", "gives");
  for (const CatalogueEntry& e : kCatalogue) {
    const std::string signature = Signature(e);
    row(e.name,
        signature.substr(std::string_view(e.name).size() + 1,
                         signature.size() - std::string_view(e.name).size() - 2),
        ExampleCall(e), e.gives);
  }
  o += "\nvelt-host describe NAME tells more of each.\n";
}

}  // namespace velt::host
