#pragma once
// The layer list's filter expressions: relations of a layer property with a
// quoted wildcard value ("NAME==\"A*\""), joined by AND and OR of equal
// precedence from left to right, grouped by parentheses. The parsed form is
// an OR of AND terms.

#include <cstdint>
#include <vector>

#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbLayerRecord;
class QeCmColor;

struct QeLyRelExpr {
  QeString valuePattern;
  QeString propertyName;
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;
};

struct QeLyAndExpr {
  std::vector<QeLyRelExpr> relations;
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;
};

struct QeLyBoolExpr {
  std::vector<QeLyAndExpr> andTerms;
  // No terms: every layer passes.
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;
};

// Limits of a parse: nesting of parentheses, and the relations of the
// expanded AND product.
inline constexpr int kQeLyMaxDepth = 256;
inline constexpr std::size_t kQeLyMaxRelations = 1u << 16;

// 0 and the terms replaced, or eQeInvalidInput with the terms untouched
// (syntax errors, and expressions beyond the limits above).
int qelyParseFilterExpression(const QeString& text, std::vector<QeLyAndExpr>& terms);

// The text the COLOR property compares.
QeString qelyLayerColorText(const QeCmColor& color);
// Texts of the older stored filters: "(NAME==\"A\" OR NAME==\"B\")" from
// "A,B"; a term appended with " AND "; the relations of a flag word.
QeString qelyComposeOrList(const QeString& values, const QeString& prefix);
void qelyAppendAndTerm(QeString& text, const QeString& term);
QeString qelyComposeFlagTerms(std::uint16_t flags);
