// Layer filter expressions: AND and OR of equal precedence from left to
// right, keywords in capitals only, lineweight spellings, the viewport rule
// in model space, the limits of a parse and the texts of older filters.

#include "database/entities/objects/QeLyFilterExpression.h"
#include "tests/database/tables/RecordsTestSupport.h"

namespace {

class LayerFilterExpressionTest : public RecordsTest {};

TEST_F(LayerFilterExpressionTest, ExpressionsAcceptTheLayersTheyName) {
  QeDbLayerRecord* a1 = layer(addLayer(u"A1"));
  QeDbLayerRecord* b1 = layer(addLayer(u"B1"));
  QeDbLayerRecord* x = layer(addLayer(u"x"));
  b1->setLocked(true);
  QeCmColor red;
  red.setColorIndex(1);
  x->setColor(red);
  x->setLineWeight(20);
  a1->setLineWeight(25);

  struct Case {
    const char16_t* expression;
    std::vector<QeDbLayerRecord*> accepted;
  };
  const Case cases[] = {
      // Left to right: (A* OR B*) AND LOCKED.
      {u"NAME==\"A*\" OR NAME==\"B*\" AND LOCKED==\"True\"", {b1}},
      {u"NAME==\"A*\" OR (NAME==\"B*\" AND LOCKED==\"True\")", {a1, b1}},
      // Keywords in capitals only; values without regard to case.
      {u"name==\"x\"", {a1, b1, x}},
      {u"NAME==\"X\"", {x}},
      {u"LOCKED==\"true\"", {b1}},
      {u"COLOR==\"1\"", {x}},
      {u"COLOR==\"red\"", {}},
      // Lineweight spellings: 0.20 also as 0.2; 0.25 by a wildcard, never 0.250.
      {u"LINEWEIGHT==\"0.2\"", {x}},
      {u"LINEWEIGHT==\"0.20\"", {x}},
      {u"LINEWEIGHT==\"0.2*\"", {a1, x}},
      {u"LINEWEIGHT==\"0.250\"", {}},
      // Viewport properties hold in model space.
      {u"VPCOLOR==\"nothing\" AND NAME==\"B1\"", {b1}},
      {u"XYZ AND NAME==\"A1\"", {a1, b1, x}},
      {u"NAME==\"A1\" OR(NAME==\"x\")", {a1, x}},
      {u"NAME==\"A1\" and(NAME==\"A*\")", {a1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.expression).toUtf8());
    QeLyBoolExprImpl expression;
    ASSERT_EQ(qelyParseFilterExpression(QeString(c.expression), expression), 0);
    std::vector<QeDbLayerRecord*> accepted;
    for (QeDbLayerRecord* l : {a1, b1, x})
      if (expression.evaluate(l, db.get())) accepted.push_back(l);
    EXPECT_EQ(accepted, c.accepted);
  }
}

// The tree as its interface shows it: an AND after an OR multiplies out,
// each term holding the relations of both sides in order.
TEST_F(LayerFilterExpressionTest, TheTreeIsAnOrOfAndTermsOfRelations) {
  QeLyBoolExprImpl parsed;
  ASSERT_EQ(qelyParseFilterExpression(QeString(u"(NAME==\"A*\" OR COLOR==\"1\") and LOCKED == \"True\""), parsed), 0);
  const QeLyBoolExpr& tree = parsed;
  std::vector<std::string> terms;
  for (const QeLyAndExpr* term : tree.andTerms()) {
    std::string text;
    for (const QeLyRelExpr* relation : term->relations())
      text += relation->propertyName().toUtf8() + "=" + relation->valuePattern().toUtf8() + ";";
    terms.push_back(text);
  }
  EXPECT_EQ(terms, (std::vector<std::string>{"NAME=A*;LOCKED=True;", "COLOR=1;LOCKED=True;"}));
}

TEST_F(LayerFilterExpressionTest, BadTextAndTextBeyondTheLimitsLeaveTheOldTerms) {
  QeLyBoolExprImpl terms;
  ASSERT_EQ(qelyParseFilterExpression(QeString(u"NAME==\"A\""), terms), 0);
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "(";
  deep += "NAME==\"A\"";
  for (int i = 0; i < 300; ++i) deep += ")";
  // Each (A OR B) doubles the expanded product.
  std::string wide = "NAME==\"A\"";
  for (int i = 0; i < 20; ++i) wide += " AND (NAME==\"A\" OR NAME==\"B\")";
  for (const std::string& text : {std::string("NAME==\"A\" XOR NAME==\"B\""), std::string("   "),
                                  std::string("(NAME==\"A\""), std::string("()"), std::string("NAME==\"A"), deep,
                                  wide}) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(qelyParseFilterExpression(QeString::fromUtf8(text), terms), eQeInvalidInput);
    ASSERT_EQ(terms.andTerms().size(), 1u);
    EXPECT_EQ(terms.andTerms()[0]->relations()[0]->valuePattern(), QeString(u"A"));
  }
  // Nesting within the limit parses.
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "(";
  nested += "NAME==\"B\"";
  for (int i = 0; i < 200; ++i) nested += ")";
  EXPECT_EQ(qelyParseFilterExpression(QeString::fromUtf8(nested), terms), 0);
}

TEST_F(LayerFilterExpressionTest, TextsOfOlderFilters) {
  const QeString name(u"NAME==");
  EXPECT_EQ(qelyComposeOrList(QeString(u"A,B"), name), QeString(u"(NAME==\"A\" OR NAME==\"B\")"));
  EXPECT_EQ(qelyComposeOrList(QeString(u"A"), name), QeString(u"NAME==\"A\""));
  EXPECT_EQ(qelyComposeOrList(QeString(u"*"), name), QeString());
  // Single-quoted items are left as they are (and so do not parse); a
  // double-quoted one only gets its missing closing quote.
  EXPECT_EQ(qelyComposeOrList(QeString(u"'A'"), name), QeString(u"NAME=='A'"));
  EXPECT_EQ(qelyComposeOrList(QeString(u"'A',B"), name), QeString(u"(NAME=='A' OR NAME==\"B\")"));
  EXPECT_EQ(qelyComposeOrList(QeString(u"\"A"), name), QeString(u"NAME==\"A\""));
  // OFF's value bit means off; the others' means false.
  EXPECT_EQ(qelyComposeFlagTerms(0x0003 | 0x0004), QeString(u"OFF==\"True\" AND FROZEN==\"True\""));
  EXPECT_EQ(qelyComposeFlagTerms(0x0100 | 0x0200), QeString(u"LOCKED==\"False\""));
  QeString text;
  qelyAppendAndTerm(text, QeString());
  qelyAppendAndTerm(text, QeString(u"A"));
  qelyAppendAndTerm(text, QeString(u"B"));
  EXPECT_EQ(text, QeString(u"A AND B"));
}

}  // namespace
