/*
 * Turns the text of a layer filter into a tree, tests layers against that tree, and composes such
 * text from lists of values and flag bits. The parser reduces the text to alternatives (OR) of
 * relations that must hold together (AND), using plain values, and builds the owning tree only
 * when the whole text has parsed. Evaluation goes down from the alternatives to the single
 * relations, each of which matches one layer property, spelled as text, against a wildcard
 * pattern. The composing functions write the quotes and parentheses that the parser depends on.
 */
#include "database/entities/objects/QeLyFilterExpression.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "fonts/QeWildcard.h"
#include "kernel/QeError.h"

namespace {

using Text = std::u16string;

Text textOf(const QeString& s) { return Text(s.view()); }
// A view need not end in a null character, so the text is copied first to give the constructor a
// terminated string.
QeString stringOf(std::u16string_view s) { return QeString(Text(s).c_str()); }

void trimBlanks(Text& s) {
  const auto first = s.find_first_not_of(u' ');
  if (first == Text::npos) {
    s.clear();
    return;
  }
  s = s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

// The word must be given in capitals, as only the text's letters a to z are raised. A match at the
// front is enough, so "and(" is recognized without a blank after it.
bool startsNoCase(const Text& s, std::u16string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char16_t c = s[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != word[i]) return false;
  }
  return true;
}

// The matching ")" of the "(" at the start; npos when none.
std::size_t matchingParenthesis(const Text& s) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Parentheses inside quotes belong to a value and are not counted. In (NAME=="a)b") the one at
    // index 9 is passed over and 12 is returned.
    const char16_t c = s[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (c == u'(') {
      if (!quoted) ++depth;
    } else if (c == u')') {
      if ((!quoted && depth == 1) || (quoted && depth == 0)) return i;
      if (!quoted) --depth;
    }
  }
  return Text::npos;
}

// The parse works on plain values; the tree is made from them at its end.
struct Relation {
  QeString valuePattern;
  QeString propertyName;
};
// Relations that must all hold. A list of terms stands for their alternatives, so any nesting of
// groups ends up in these two levels.
struct Term {
  std::vector<Relation> relations;
};

Relation relationOf(const Text& text) {
  Relation relation;
  const std::size_t eq = text.find(u"==");
  // Text without "==" becomes a pattern with an empty property name, which evaluate lets pass for
  // every layer.
  Text name = eq == Text::npos ? Text() : text.substr(0, eq);
  trimBlanks(name);
  Text value = eq == Text::npos ? text : text.substr(eq + 2);
  const auto first = value.find_first_not_of(u" \"");
  // Blanks and quotes go from both ends only: NAME == "A B*" gives the name NAME and the pattern A
  // B*, with the inner blank kept.
  value = first == Text::npos ? Text() : value.substr(first, value.find_last_not_of(u" \"") - first + 1);
  relation.propertyName = stringOf(name);
  relation.valuePattern = stringOf(value);
  return relation;
}

std::size_t relationCount(const std::vector<Term>& terms) {
  std::size_t n = 0;
  for (const Term& t : terms) n += t.relations.size();
  return n;
}

// Declared ahead because the two parse functions call each other: a group in parentheses is itself
// a whole expression.
bool parseExpression(Text text, std::vector<Term>& out, int depth);

// One relation or group from the front of the text.
bool parsePrimary(Text& text, std::vector<Term>& out, int depth) {
  const auto first = text.find_first_not_of(u' ');
  text = first == Text::npos ? Text() : text.substr(first);
  if (!text.empty() && text[0] == u'(') {
    // Each group nests a parse: the text decides how deep.
    if (depth >= kQeLyMaxDepth) return false;
    const std::size_t close = matchingParenthesis(text);
    if (close == Text::npos) return false;
    // The inner parse succeeds only when it has used up all the text between the parentheses.
    if (!parseExpression(text.substr(1, close - 1), out, depth + 1)) return false;
    text = text.substr(close + 1);
  } else {
    const std::size_t open = text.find(u'"');
    if (open == Text::npos) return false;
    const std::size_t close = text.find(u'"', open + 1);
    if (close == Text::npos) return false;
    // A relation reaches from the front of the text to its second quote, so a value must be quoted
    // to be found at all.
    out.assign(1, Term{{relationOf(text.substr(0, close + 1))}});
    text = text.substr(close + 1);
  }
  // Leaves either nothing or the next operator at the very front, which is where parseExpression
  // looks for it.
  trimBlanks(text);
  return true;
}

// Operators apply from left to right with equal rank: a OR b AND c is read as (a OR b) AND c and
// gives the terms ac and bc. The result goes to the output only on success, and empty text fails.
bool parseExpression(Text text, std::vector<Term>& out, int depth) {
  std::vector<Term> terms;
  if (!parsePrimary(text, terms, depth)) return false;
  while (!text.empty()) {
    std::vector<Term> right;
    if (startsNoCase(text, u"AND")) {
      text = text.substr(3);
      if (!parsePrimary(text, right, depth)) return false;
      // The product grows as the product of the sizes: bounded before it
      // is built.
      const std::size_t built = relationCount(terms) * right.size() + relationCount(right) * terms.size();
      if (terms.size() * right.size() > kQeLyMaxRelations || built > kQeLyMaxRelations) return false;
      std::vector<Term> product;
      product.reserve(terms.size() * right.size());
      for (const Term& l : terms)
        for (const Term& r : right) {
          Term term = l;
          term.relations.insert(term.relations.end(), r.relations.begin(), r.relations.end());
          product.push_back(std::move(term));
        }
      terms = std::move(product);
    } else if (startsNoCase(text, u"OR")) {
      text = text.substr(2);
      if (!parsePrimary(text, right, depth)) return false;
      if (relationCount(terms) + relationCount(right) > kQeLyMaxRelations) return false;
      terms.insert(terms.end(), right.begin(), right.end());
    } else {
      return false;
    }
  }
  out = std::move(terms);
  return true;
}

QeString trueFalse(bool value) { return QeString(value ? u"True" : u"False"); }

bool matchAnyLineweight(int weight, const QeString& pattern) {
  // Weights are hundredths, with negative values for the named settings. Whole numbers are tried
  // in each usual spelling, so 100 matches the pattern 1 as well as 1.00.
  std::vector<const char16_t*> spellings;
  switch (weight) {
    case 0: spellings = {u"0", u"0.0", u"0.00"}; break;
    case 100: spellings = {u"1.0", u"1", u"1.00"}; break;
    case 200: spellings = {u"2", u"2.0", u"2.00"}; break;
    case -1: spellings = {u"ByLayer"}; break;
    case -2: spellings = {u"ByBlock"}; break;
    case -3: spellings = {u"Default"}; break;
    default: break;
  }
  if (!spellings.empty()) {
    for (const char16_t* s : spellings)
      if (matchWildcard(QeString(s), pattern)) return true;
    return false;
  }
  static constexpr int kTwoDecimals[] = {5, 9, 13, 15, 18, 25, 35, 53, 106, 158, 211};
  static constexpr int kAlsoOneDecimal[] = {20, 30, 40, 50, 60, 70, 80, 90, 120, 140};
  // Weight 25 is tried as 0.25 only, while 50 is tried as 0.50 and 0.5. A weight in neither list
  // is matched as empty text.
  auto decimals = [weight](int places) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, weight / 100.0);
    return QeString::fromUtf8(buffer);
  };
  for (int w : kTwoDecimals)
    if (w == weight) return matchWildcard(decimals(2), pattern);
  for (int w : kAlsoOneDecimal)
    if (w == weight) return matchWildcard(decimals(2), pattern) || matchWildcard(decimals(1), pattern);
  return matchWildcard(QeString(), pattern);
}

QeString linetypeName(const QeDbObjectId& id, bool& found) {
  // Tells a missing linetype from one with an empty name: without a linetype the callers report no
  // match, whatever the pattern.
  found = false;
  if (id.isNull()) return QeString();
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  found = true;
  return record->getName();
}

// The display form of a viewport colour: index colours 1 to 7 by name.
QeString displayColorText(const QeCmColor& color) {
  static const char16_t* const kNames[] = {u"red", u"yellow", u"green", u"cyan", u"blue", u"magenta", u"white"};
  const int method = color.colorMethod();
  if (color.colorName().length() == 0 && (method == QeCm::kByACI || method == QeCm::kForeground)) {
    // The foreground colour counts as index 7 and reads "white". Index 1 reads "red" here, whereas
    // the layer's own COLOR property gives "1"; index 8 is "8" in both.
    const int index = method == QeCm::kForeground ? 7 : color.colorIndex();
    if (index >= 1 && index <= 7) return QeString(kNames[index - 1]);
  }
  return qelyLayerColorText(color);
}

// The current viewport of a drawing whose paper space is current; null in
// model space or without one.
QeDbObjectId currentViewport(QeDbDatabase* db) {
  // The way leads from the paper space block to its layout and on to the layout's viewport.
  // TILEMODE is not asked here; evaluate tests it before the call.
  QeDbObjectPtr spaceObject = db->paperSpaceId().openObjectOrThrow(QeDb::kForRead);
  auto* space = dynamic_cast<QeDbBlockTableRecord*>(spaceObject.get());
  if (!space) return QeDbObjectId();
  const QeDbObjectId layoutId = qedbblock::layoutId(space);
  if (layoutId.isNull()) return QeDbObjectId();
  QeDbObjectPtr layoutObject = layoutId.openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  return layout ? layout->currentViewportId() : QeDbObjectId();
}

}  // namespace

int qelyParseFilterExpression(const QeString& text, QeLyBoolExprImpl& expression) {
  std::vector<Term> parsed;
  if (!parseExpression(textOf(text), parsed, 0)) return eQeInvalidInput;
  // The tree is built aside and handed over at the end, so a text that does not parse leaves the
  // caller's expression unchanged.
  QeLyBoolExprImpl tree;
  for (const Term& t : parsed) {
    QeLyAndExprImpl& term = tree.appendTerm();
    for (const Relation& r : t.relations) term.append(r.valuePattern, r.propertyName);
  }
  expression.takeTerms(tree);
  return 0;
}

QeLyAndExprImpl::~QeLyAndExprImpl() {
  // The term owns its relations, which append creates.
  for (QeLyRelExpr* r : m_relations) delete r;
}

void QeLyAndExprImpl::append(const QeString& valuePattern, const QeString& propertyName) {
  // Room is made before the object is created. If the vector had to grow after the new and failed,
  // nothing would own the relation.
  m_relations.reserve(m_relations.size() + 1);
  m_relations.push_back(new QeLyRelExprImpl(valuePattern, propertyName));
}

QeLyBoolExprImpl::~QeLyBoolExprImpl() {
  for (QeLyAndExpr* t : m_terms) delete t;
}

void QeLyBoolExprImpl::takeTerms(QeLyBoolExprImpl& other) {
  // The old terms are freed before the others move in, so the argument must be a different object.
  // Emptying its list keeps its destructor from deleting the terms now owned here.
  for (QeLyAndExpr* t : m_terms) delete t;
  m_terms = std::move(other.m_terms);
  other.m_terms.clear();
}

QeLyAndExprImpl& QeLyBoolExprImpl::appendTerm() {
  m_terms.reserve(m_terms.size() + 1);
  auto* term = new QeLyAndExprImpl;
  m_terms.push_back(term);
  // The term stays owned by the expression. The reference remains valid as more terms are added,
  // since the vector holds pointers and the term itself does not move.
  return *term;
}

bool QeLyRelExprImpl::evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const {
  const QeString& p = m_propertyName;
  const QeString& valuePattern = m_valuePattern;
  if (p == u"NAME") return matchWildcard(layer->getName(), valuePattern);
  if (p == u"COLOR") return matchWildcard(qelyLayerColorText(layer->color()), valuePattern);
  if (p == u"LINETYPE") {
    bool found = false;
    const QeString name = linetypeName(layer->linetypeId(), found);
    return found && matchWildcard(name, valuePattern);
  }
  if (p == u"LINEWEIGHT") return matchAnyLineweight(layer->lineWeight(), valuePattern);
  if (p == u"PLOTSTYLENAME") return matchWildcard(layer->plotStyleName(), valuePattern);
  if (p == u"OFF") return matchWildcard(trueFalse(layer->isOff()), valuePattern);
  if (p == u"FROZEN") return matchWildcard(trueFalse(layer->isFrozen()), valuePattern);
  if (p == u"LOCKED") return matchWildcard(trueFalse(layer->isLocked()), valuePattern);
  if (p == u"PLOTTABLE") return matchWildcard(trueFalse(layer->isPlottable()), valuePattern);
  if (p == u"NEWVPFROZEN") return matchWildcard(trueFalse(layer->isFrozenInNewViewports()), valuePattern);
  // A property name that is not known and does not begin with VP lets the layer pass, so such a
  // relation puts no limit on the result.
  if (p.length() < 2 || p[0] != u'V' || p[1] != u'P') return true;
  // Viewport properties: only with a drawing whose paper space is current
  // and has a viewport.
  if (!db || db->getTILEMODE()) return true;
  const QeDbObjectId viewport = currentViewport(db);
  if (viewport.isNull()) return true;
  if (p == u"VPFROZEN") {
    QeDbObjectPtr object = viewport.openObjectOrThrow(QeDb::kForRead);
    auto* vp = dynamic_cast<QeDbViewport*>(object.get());
    // An object that is no viewport counts as not frozen, and the pattern is then matched against
    // "False".
    const bool frozen = vp && vp->isLayerFrozenInViewport(layer->objectId());
    return matchWildcard(trueFalse(frozen), valuePattern);
  }
  if (p == u"VPCOLOR") return matchWildcard(displayColorText(layer->colorForViewport(viewport)), valuePattern);
  if (p == u"VPLINETYPE") {
    bool found = false;
    const QeString name = linetypeName(layer->linetypeForViewport(viewport), found);
    return found && matchWildcard(name, valuePattern);
  }
  if (p == u"VPLINEWEIGHT") return matchAnyLineweight(layer->lineWeightForViewport(viewport), valuePattern);
  // An unknown VP name is matched as empty text, unlike other unknown names, which pass.
  return matchWildcard(QeString(), valuePattern);
}

// Every relation and term is evaluated, without stopping early.
bool QeLyAndExprImpl::evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const {
  bool all = true;
  // The call stands left of the && so that it runs even after a relation has failed. A term
  // without relations holds.
  for (const QeLyRelExpr* r : m_relations) all = static_cast<const QeLyRelExprImpl*>(r)->evaluate(layer, db) && all;
  return all;
}

bool QeLyBoolExprImpl::evaluate(const QeDbLayerRecord* layer, QeDbDatabase* db) const {
  // An expression without terms sets no condition, so the layer passes; the loop alone would give
  // false.
  if (m_terms.empty()) return true;
  bool any = false;
  for (const QeLyAndExpr* t : m_terms) any = static_cast<const QeLyAndExprImpl*>(t)->evaluate(layer, db) || any;
  return any;
}

QeString qelyLayerColorText(const QeCmColor& color) {
  // A colour's own name goes before any number. Unnamed colours read as "255,0,0" when given by
  // components and as the plain index, such as "3", in the default case.
  if (color.colorName().length() > 0) return color.colorName();
  char buffer[32] = "";
  switch (color.colorMethod()) {
    case QeCm::kByLayer: return QeString(u"BYLAYER");
    case QeCm::kByBlock: return QeString(u"BYBLOCK");
    case QeCm::kByColor:
      std::snprintf(buffer, sizeof buffer, "%d,%d,%d", color.red(), color.green(), color.blue());
      return QeString::fromUtf8(buffer);
    case QeCm::kNone: return QeString(u"None");
    case QeCm::kLayerOff: return QeString();
    default:
      std::snprintf(buffer, sizeof buffer, "%d", color.colorIndex());
      return QeString::fromUtf8(buffer);
  }
}

QeString qelyComposeOrList(const QeString& values, const QeString& prefix) {
  const Text list = textOf(values);
  // An empty list or a lone * sets no condition. The empty result is left out again by
  // qelyAppendAndTerm.
  if (list.empty() || list == u"*") return QeString();
  std::vector<Text> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(u',', start);
    Text item = list.substr(start, comma == Text::npos ? Text::npos : comma - start);
    if (!item.empty()) {
      // An item in single quotes is the old filter's own text: left as it is.
      if (item[0] != u'\'') {
        // The quotes are needed because the parser finds the end of a relation by them. Empty
        // items, as in A,,B, add nothing.
        if (item[0] != u'"') item.insert(item.begin(), u'"');
        if (item.back() != u'"') item.push_back(u'"');
      }
      items.push_back(textOf(prefix) + item);
    }
    if (comma == Text::npos) break;
    start = comma + 1;
  }
  Text out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? u" OR " : u"") + items[i];
  // With the prefix NAME== the list A,B becomes (NAME=="A" OR NAME=="B"). Without the parentheses,
  // a term joined in front by AND would bind to the first item only, as the parser goes from left
  // to right.
  if (items.size() >= 2) out = u"(" + out + u")";
  return stringOf(out);
}

void qelyAppendAndTerm(QeString& text, const QeString& term) {
  if (term.isEmpty()) return;
  Text out = textOf(text);
  if (!out.empty()) out += u" AND ";
  out += textOf(term);
  text = stringOf(out);
}

QeString qelyComposeFlagTerms(std::uint16_t flags) {
  struct Pair {
    std::uint16_t present, value;
    const char16_t* name;
    bool inverted;
  };
  // Each property has two bits: one says that the filter asks for it, the other gives the value. A
  // value bit that is set means True for OFF but False for the other properties.
  static constexpr Pair kPairs[] = {{0x0001, 0x0002, u"OFF", true},          {0x0004, 0x0008, u"FROZEN", false},
                                    {0x0010, 0x0020, u"VPFROZEN", false},    {0x0040, 0x0080, u"NEWVPFROZEN", false},
                                    {0x0100, 0x0200, u"LOCKED", false},      {0x0400, 0x0800, u"PLOTTABLE", false}};
  QeString text;
  for (const Pair& pair : kPairs) {
    if (!(flags & pair.present)) continue;
    const bool set = (flags & pair.value) != 0;
    // Flags 0x0003 give OFF=="True" and 0x000C give FROZEN=="False". With 0x0005 both value bits
    // are clear, which gives OFF=="False" AND FROZEN=="True".
    const bool isTrue = pair.inverted ? set : !set;
    qelyAppendAndTerm(text, stringOf(Text(pair.name) + u"==\"" + (isTrue ? u"True" : u"False") + u"\""));
  }
  return text;
}
