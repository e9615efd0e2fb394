// The host's script parser over any text: it gives statements that call
// catalogue entries with an allowed number of arguments, each naming only
// earlier statements (a call given as an argument among them), each under a
// key of its own and a position inside the script, or refuses the script
// with one clear, positioned message; it never crashes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/language/script.h"
#include "host_message.h"

namespace {

[[noreturn]] void Wrong(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "\n*** the parser accepted a script wrongly: %s\nscript: %s\n", what.c_str(),
               text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = "-e";
  try {
    const std::vector<velt::host::Statement> script = velt::host::ParseScript(text, source);
    std::set<std::string> labels;
    const long lines = velt::fuzz::LineCount(text);
    for (size_t k = 0; k < script.size(); ++k) {
      const velt::host::Statement& st = script[k];
      if (st.entry == nullptr) Wrong("a statement without a function", text);
      const velt::host::Arity arity = velt::host::ArityOf(st.entry->shape);
      if (st.arguments.size() < arity.least || st.arguments.size() > arity.most) {
        Wrong(std::string(st.entry->name) + " with " + std::to_string(st.arguments.size()) +
                  " arguments",
              text);
      }
      for (const velt::host::Argument& a : st.arguments) {
        if (a.kind == velt::host::Argument::Earlier && a.statement >= k) {
          Wrong("a statement that names itself or a later one", text);
        }
      }
      if (st.label.empty()) Wrong("a statement without a label", text);
      if (!labels.insert(st.label).second) Wrong("two statements keyed " + st.label, text);
      if (st.line < 1 || st.line > lines || st.column < 1)
        Wrong("a statement outside the script", text);
    }
  } catch (const velt::host::InputError& e) {
    velt::fuzz::CheckMessage(e.what(), source, velt::fuzz::LineCount(text));
  } catch (const std::exception& e) {
    velt::fuzz::Unclear("an exception of another kind", e.what());
  }
  return 0;
}
