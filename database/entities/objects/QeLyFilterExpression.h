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

// The tree of a parsed expression: an OR of AND terms of relations.
class QeLyRelExpr {
public:
  virtual ~QeLyRelExpr() = default;
  virtual QeString valuePattern() const = 0;
  virtual QeString propertyName() const = 0;
};

class QeLyAndExpr {
public:
  virtual ~QeLyAndExpr() = default;
  virtual const std::vector<QeLyRelExpr*>& relations() const = 0;
};

class QeLyBoolExpr {
public:
  virtual ~QeLyBoolExpr() = default;
  virtual const std::vector<QeLyAndExpr*>& andTerms() const = 0;
};

class QeLyRelExprImpl final : public QeLyRelExpr {
public:
  QeLyRelExprImpl(const QeString& valuePattern, const QeString& propertyName)
      : m_valuePattern(valuePattern), m_propertyName(propertyName) {}
  QeString valuePattern() const override { return m_valuePattern; }
  QeString propertyName() const override { return m_propertyName; }
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;

private:
  QeString m_valuePattern;
  QeString m_propertyName;
};

// Owns its relations.
class QeLyAndExprImpl final : public QeLyAndExpr {
public:
  QeLyAndExprImpl() = default;
  QeLyAndExprImpl(const QeLyAndExprImpl&) = delete;
  QeLyAndExprImpl& operator=(const QeLyAndExprImpl&) = delete;
  ~QeLyAndExprImpl() override;
  const std::vector<QeLyRelExpr*>& relations() const override { return m_relations; }
  void append(const QeString& valuePattern, const QeString& propertyName);
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;

private:
  std::vector<QeLyRelExpr*> m_relations;
};

// Owns its terms, destroyed in index order.
class QeLyBoolExprImpl final : public QeLyBoolExpr {
public:
  QeLyBoolExprImpl() = default;
  QeLyBoolExprImpl(const QeLyBoolExprImpl&) = delete;
  QeLyBoolExprImpl& operator=(const QeLyBoolExprImpl&) = delete;
  ~QeLyBoolExprImpl() override;
  const std::vector<QeLyAndExpr*>& andTerms() const override { return m_terms; }
  // Takes the terms of the other, which is left with none.
  void takeTerms(QeLyBoolExprImpl& other);
  QeLyAndExprImpl& appendTerm();
  // No terms: every layer passes.
  bool evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const;

private:
  std::vector<QeLyAndExpr*> m_terms;
};

// Limits of a parse: nesting of parentheses, and the relations of the
// expanded AND product.
inline constexpr int kQeLyMaxDepth = 256;
inline constexpr std::size_t kQeLyMaxRelations = 1u << 16;

// 0 and the terms replaced, or eQeInvalidInput with the terms untouched
// (syntax errors, and expressions beyond the limits above).
int qelyParseFilterExpression(const QeString& text, QeLyBoolExprImpl& expression);

// The text the COLOR property compares.
QeString qelyLayerColorText(const QeCmColor& color);
// Texts of the older stored filters: "(NAME==\"A\" OR NAME==\"B\")" from
// "A,B"; a term appended with " AND "; the relations of a flag word.
QeString qelyComposeOrList(const QeString& values, const QeString& prefix);
void qelyAppendAndTerm(QeString& text, const QeString& term);
QeString qelyComposeFlagTerms(std::uint16_t flags);
