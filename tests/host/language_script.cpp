// The parsed script as other tools walk it: each statement's tree, the
// statements it names and the entries it reaches through them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/language/script.h"

namespace velt::host {
namespace {

std::vector<std::string> Names(const std::vector<const CatalogueEntry*>& entries) {
  std::vector<std::string> out;
  for (const CatalogueEntry* e : entries) out.push_back(e->name);
  return out;
}

TEST(LanguageScript, StatementsNameTheirUsesAndReachEntriesThroughThem) {
  const std::vector<Statement> s = ParseScript(
      "ma = MYMACLOSE(20)\n"
      "buy = cross(C, ma) and V > MYMVAR(V * 2, 5)\n"
      "late = since(buy) + HH(2)\n",
      "-e");
  // Every entry call is a statement of its own, before the one that uses it;
  // so is the series handed to an entry.
  std::vector<std::string> labels;
  for (const Statement& st : s) labels.push_back(st.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"ma", "V * 2", "MYMVAR(V * 2, 5)", "buy", "HH(2)", "late"}));
  EXPECT_EQ(s[1].entry, nullptr);
  ASSERT_NE(s[2].entry, nullptr);
  EXPECT_EQ(s[2].arguments[0].kind, Argument::Earlier);
  EXPECT_EQ(s[2].arguments[0].statement, 1u);
  EXPECT_EQ(s[2].arguments[1].kind, Argument::Number);
  EXPECT_EQ(s[2].arguments[1].number, 5.0f);

  // buy = (cross(C, ma)) and (V > [MYMVAR]): the tree as written.
  const Expr& buy = s[3].expression;
  ASSERT_EQ(buy.kind, Expr::Binary);
  EXPECT_EQ(buy.binary, Expr::And);
  EXPECT_EQ(buy.operands[0].kind, Expr::Operation);
  EXPECT_EQ(buy.operands[0].operation, SeriesOp::Cross);
  EXPECT_EQ(buy.operands[0].operands[1].kind, Expr::Earlier);
  EXPECT_EQ(buy.operands[1].operands[1].statement, 2u);
  EXPECT_EQ(buy.line, 2);
  EXPECT_EQ(buy.column, 7);

  EXPECT_EQ(StatementsUsed(s, 3), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(StatementsUsed(s, 5), (std::vector<size_t>{3, 4}));
  // In catalogue order.
  EXPECT_EQ(Names(EntriesReached(s, 5)), (std::vector<std::string>{"MYMACLOSE", "MYMVAR", "HH"}));
  EXPECT_EQ(Names(EntriesReached(s, 1)), std::vector<std::string>{});
}

TEST(LanguageScript, NumbersAreFoldedWhereANumberGoes) {
  const std::vector<Statement> s = ParseScript("x = MYMACLOSE(2 * 10) + sum(C, 4 - 1)", "-e");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].call, "MYMACLOSE(2 * 10)");
  EXPECT_EQ(s[0].arguments[0].number, 20.0f);
  EXPECT_EQ(s[1].expression.operands[1].window, 3);
  EXPECT_EQ(ParseScript("y = -(1 / 0)", "-e")[0].expression.number,
            -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace velt::host
