// --dimensions: each dimension with its type, style, stored measurement,
// the text the recompute protocol formats for it and the text its stored
// block shows; each is also rebuilt in memory (nothing is written back)
// and compared with its stored block.
// --classes: every registered class with its parent, DXF name and the
// protocol extensions attached to it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxClassProtocols.h"
#include "kernel/QeRxDictionary.h"

namespace {

// The UTF-8 bytes are walked one at a time. Both escaped characters are ASCII, so neither can
// match inside a multi-byte sequence. A text holding a"b comes out as "a\"b", which keeps the end
// of each quoted field unambiguous in the dump.
std::string quoted(const QeString& s) {
  std::string out = "\"";
  for (char c : s.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One spelling of the special characters: the text codes of single-line
// text and the \U+XXXX escapes become the characters they stand for.
QeString normalised(const QeString& text) {
  // Works on a copy that changes length as codes are replaced, so each search below resumes from a
  // position inside the current string, just past the character that was put in.
  std::u16string s(text.view());
  const std::pair<const char16_t*, char16_t> codes[] = {
      {u"%%d", u'\u00B0'}, {u"%%D", u'\u00B0'}, {u"%%c", u'\u2205'}, {u"%%C", u'\u2205'},
      {u"%%p", u'\u00B1'}, {u"%%P", u'\u00B1'}, {u"\u2300", u'\u2205'}};
  for (const auto& [code, ch] : codes)
    for (size_t at = s.find(code); at != std::u16string::npos; at = s.find(code, at + 1))
      s.replace(at, std::char_traits<char16_t>::length(code), 1, ch);
  // Seven characters become one: for \U+00B0 the four characters from at + 3 give 0xB0, the same
  // degree sign that %%d gives. An escape cut short by the end of the text is left as it stands.
  for (size_t at = s.find(u"\\U+"); at != std::u16string::npos && at + 7 <= s.size(); at = s.find(u"\\U+", at + 1)) {
    const std::string hex(s.begin() + at + 3, s.begin() + at + 7);
    char* end = nullptr;
    const long code = std::strtol(hex.c_str(), &end, 16);
    // Replaces only when strtol consumed all four characters. \U+00G0 stops at the G and stays
    // unchanged.
    if (end == hex.c_str() + 4) s.replace(at, 7, 1, static_cast<char16_t>(code));
  }
  // A height factor is one number however it is spelt ("1x" or "1.000000x").
  for (size_t at = s.find(u"\\H"); at != std::u16string::npos; at = s.find(u"\\H", at + 2)) {
    size_t end = at + 2;
    while (end < s.size() && ((s[end] >= u'0' && s[end] <= u'9') || s[end] == u'.')) ++end;
    // No digits after \H means there is no number to respell. Without this skip an empty string
    // would be parsed as 0 and a zero inserted into the text.
    if (end == at + 2) continue;
    const std::string number(s.begin() + at + 2, s.begin() + end);
    // Goes through the dump's own rounding, so 1 and 1.000000 both become 1, and heights that
    // differ only beyond the dump's digits compare equal too.
    const QeString canonical = QeString::fromUtf8(qedumpReal(std::strtod(number.c_str(), nullptr)).c_str());
    s.replace(at + 2, end - at - 2, canonical.view());
  }
  return QeString(s.c_str(), static_cast<int>(s.size()));
}

// Gives a null pointer both for a null id and for an object that does not open, so callers have
// one case to test.
QeDbObjectPtr open(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return QeDbObjectPtr();
  return object;
}

// The text a stored block shows: its first multiline text, else its first
// text, looking into the blocks it references.
bool storedText(const QeDbObjectId& blockId, QeString& text, int depth = 0) {
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(open(blockId).get());
  // The outermost block is depth 0, so blocks down to depth 4 are searched. The limit also ends
  // the recursion when blocks refer to each other in a circle.
  if (!block || depth > 4) return false;
  // Entities are taken in stored order and a reference is searched at the moment it is met, so the
  // first text reached ends the walk. The output parameter is set only when the answer is true.
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done(); it->step()) {
    QeDbObjectPtr entity = it->entity();
    if (auto* mtext = dynamic_cast<QeDbMText*>(entity.get())) {
      text = mtext->contents();
      return true;
    }
    if (auto* single = dynamic_cast<QeDbText*>(entity.get())) {
      text = single->textString();
      return true;
    }
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(entity.get()))
      if (storedText(reference->blockTableRecord(), text, depth + 1)) return true;
  }
  return false;
}

// Points an entity of a dimension block is placed by.
std::vector<QeGePoint3d> placement(const QeDbEntity* entity) {
  if (auto* line = dynamic_cast<const QeDbLine*>(entity)) return {line->startPoint(), line->endPoint()};
  if (auto* text = dynamic_cast<const QeDbMText*>(entity)) return {text->location()};
  if (auto* point = dynamic_cast<const QeDbPoint*>(entity)) return {point->position()};
  if (auto* solid = dynamic_cast<const QeDbSolid*>(entity))
    return {solid->getPointAt(0), solid->getPointAt(1), solid->getPointAt(2), solid->getPointAt(3)};
  if (auto* reference = dynamic_cast<const QeDbBlockReference*>(entity)) return {reference->position()};
  if (auto* arc = dynamic_cast<const QeDbArc*>(entity)) {
    QeGePoint3d start, end;
    arc->startPointOfCurve(start);
    arc->endPointOfCurve(end);
    return {start, end};
  }
  // A kind not handled above has no points, so compareBlocks checks such an entity by its class
  // name alone.
  return {};
}

// The rebuilt entities against the stored ones: kinds in order, texts, and
// how far the points lie apart. Points that follow the width of the text
// may lie apart by the difference of our glyph widths from those of the
// drawing's program (4.2 % of the width at most, as measured).
std::string compareBlocks(const QeDbObjectId& blockId, const QeDimEntityList& rebuilt, double tolerance) {
  // The smart pointer holds the record for the whole comparison; the one open returned is gone at
  // the end of this statement.
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(open(blockId).get());
  if (!block) return "mismatch: no stored block";
  std::vector<QeDbObjectPtr> stored;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block.get()); !it->done(); it->step())
    stored.push_back(it->entity());
  std::string kinds, storedKinds;
  for (const QeDbEntityPtr& e : rebuilt) kinds += (kinds.empty() ? "" : ",") + e->classDescriptor()->className().toUtf8();
  for (const QeDbObjectPtr& e : stored)
    storedKinds += (storedKinds.empty() ? "" : ",") + e->classDescriptor()->className().toUtf8();
  // The loops below depend on this test: equal lists mean equal counts and the same class at each
  // index, which is why stored[i] is indexed, and oldText used, without further checks.
  if (kinds != storedKinds) return "mismatch: entities " + kinds + " stored " + storedKinds;
  double width = 0.0;
  for (size_t i = 0; i < rebuilt.size(); ++i) {
    auto* text = dynamic_cast<QeDbMText*>(rebuilt[i].get());
    if (!text) continue;
    auto* oldText = dynamic_cast<const QeDbMText*>(stored[i].get());
    if (normalised(text->contents()) != normalised(oldText->contents()))
      return "mismatch: text " + quoted(text->contents()) + " stored " + quoted(oldText->contents());
    const QeGeExtents3d extents = qedimTextExtents(text);
    // The widest rebuilt text sets the allowance for the whole block. With no multiline text the
    // width stays 0 and only the plain tolerance applies.
    width = std::max(width, extents.maxPoint().x - extents.minPoint().x);
  }
  double widthDeviation = 0.0;
  int widthPoints = 0;
  for (size_t i = 0; i < rebuilt.size(); ++i) {
    const std::vector<QeGePoint3d> ours = placement(rebuilt[i].get());
    const std::vector<QeGePoint3d> theirs = placement(dynamic_cast<const QeDbEntity*>(stored[i].get()));
    for (size_t k = 0; k < ours.size() && k < theirs.size(); ++k) {
      const double apart = ours[k].distanceTo(theirs[k]);
      if (apart <= tolerance) continue;
      char text[240];
      // With a text 10 wide the limit is 0.42 plus the tolerance: a point 0.3 off is counted as
      // following the text width, one 0.5 off is a mismatch and ends the comparison.
      if (apart > 0.042 * width + tolerance) {
        std::snprintf(text, sizeof text, "mismatch: point %d of entity %d is %.6g apart (%.6g,%.6g against %.6g,%.6g)",
                      static_cast<int>(k) + 1, static_cast<int>(i) + 1, apart, ours[k].x, ours[k].y, theirs[k].x,
                      theirs[k].y);
        return text;
      }
      ++widthPoints;
      widthDeviation = std::max(widthDeviation, apart);
    }
  }
  if (!widthPoints) return "match";
  char text[160];
  // The width is above zero here, since a point is counted only when it lies beyond the tolerance
  // yet within the width allowance. A deviation of 0.3 on a width of 10 prints as 3 %.
  std::snprintf(text, sizeof text, "match (%d points follow the text width: %.3g %% of it at most)", widthPoints,
                100.0 * widthDeviation / width);
  return text;
}

void dumpDimension(QeDbDimension* dimension, std::ostream& out) {
  const int type = dimension->dimensionImpl()->dimensionType();
  out << "  DIMENSION type=" << type << " style=" << quoted(dimension->dimStyleName())
      << " block=" << quoted(qedbSymbolTableRecordName(dimension->dimBlockId()));
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(dimension);
  if (!pe) {
    out << " no recompute protocol\n";
    return;
  }
  // The holder receives the style variables in effect for this dimension. The record is a raw
  // pointer obtained from it, so the holder has to live until buildBlock and the comparison are
  // done.
  QeSmartPtr<QeDbDimStyleTableRecord> holder = qedbNewDimStyleContainer();
  dimension->getEffectiveDimVars(holder.get());
  const QeDbDimStyleRecord* record = qedbDimStyle(holder.get());

  // Files without a stored measurement (release 12) measure again, in memory.
  double value = dimension->measurement();
  // A negative measurement stands for none, here and in the recomputor.
  const bool stored = value >= 0.0;
  QeDimRecomputorPtr recomputor = pe->createRecomputor();
  std::string measured;
  try {
    recomputor->getDimParams(dimension, nullptr);
    // Cleared after the parameters are read, so that a value of zero or more afterwards is one
    // measured by the steps below.
    recomputor->measurement = -1.0;
    recomputor->adjustDefinitionPoints(record);
    recomputor->updateMeasurement(record);
    measured = qedumpReal(recomputor->measurement);
    // Formatting below then uses the fresh measurement. If an earlier step raised an error, the
    // value stays negative.
    if (!stored) value = recomputor->measurement;
  } catch (const QeError& error) {
    // The error text takes the place of the number and the dump goes on, so one failing dimension
    // does not stop the rest.
    measured = "(" + error.description().toUtf8() + ")";
  }
  // Printed reals are rounded but the check that follows uses the full values. At six digits 2500
  // and 2500.00001 both print as 2500, yet they differ by 1e-5 against an allowance of 2.5e-6 and
  // are reported.
  out << " measurement=" << (stored ? qedumpReal(value) : std::string("none")) << " measured=" << measured;
  // Measuring again gives the stored value (within 1e-9 of it).
  if (stored && recomputor->measurement >= 0.0 &&
      std::fabs(recomputor->measurement - value) > 1e-9 * std::max(1.0, std::fabs(value)))
    out << " mismatch: the stored measurement differs";
  out << "\n";

  QeString formatted;
  try {
    formatted = pe->formatMeasurement(dimension, value, dimension->dimensionText());
  } catch (const QeError& error) {
    // An error text in parentheses becomes the formatted text and is compared with the stored one
    // like any other.
    formatted = QeString(u"(") + error.description() + u")";
  }
  QeString shown;
  const bool hasText = storedText(dimension->dimBlockId(), shown);
  // Both texts are printed as they are; only the verdict uses their normalised spelling, so %%d
  // against a degree sign is a match. A block without text, or a dimension that gave no
  // measurement, is reported before any comparison.
  out << "    text formatted=" << quoted(formatted) << " stored=" << (hasText ? quoted(shown) : std::string("none"));
  if (!hasText)
    out << " mismatch: the block shows no text\n";
  else if (!stored && recomputor->measurement < 0.0)
    out << " mismatch: type " << type << " gave no measurement\n";
  else
    out << (normalised(formatted) == normalised(shown) ? " match\n" : " mismatch\n");

  out << "    recompute ";
  try {
    QeDimEntityList entities;
    // Uses the same recomputor as the measuring above, so it builds on the parameters and adjusted
    // points already in it. The entities go into a local list and are dropped after the
    // comparison.
    recomputor->buildBlock(entities, record);
    // The tolerance grows with the overall dimension scale: at a dimscale of 50 points may lie
    // 5e-5 apart.
    out << compareBlocks(dimension->dimBlockId(), entities, 1e-6 * record->dimscale()) << "\n";
  } catch (const QeError& error) {
    out << "mismatch: " << error.description().toUtf8() << "\n";
  }
}

}  // namespace

void qedumpDimensions(QeDbDatabase* db, std::ostream& out) {
  out << "DIMENSIONS\n";
  // Held in a variable of its own because table is a raw pointer into it and is used for the whole
  // walk.
  QeDbObjectPtr tableObject = open(db->blockTableId());
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (table)
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step()) {
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(open(it->getRecordId()).get());
      // A record that does not open is passed over, and the remaining blocks are still listed.
      if (!block) continue;
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(block.get()); !e->done(); e->step()) {
        QeDbObjectPtr entity = e->entity();
        if (auto* dimension = dynamic_cast<QeDbDimension*>(entity.get())) dumpDimension(dimension, out);
      }
    }
  // Printed even when the block table did not open or held no dimensions.
  out << "recomputes run: " << qedimRecomputeCount() << "\n";
}

void qedumpClasses(std::ostream& out) {
  QeRxDictionary* dictionary = RootClassDictionary();
  if (!dictionary) return;
  // One buffer reused for every class; it is resized to the exact count before each fill, so no
  // entry of the previous class is left in the list.
  std::vector<QeRxClass*> protocols;
  // Ids ascending: the order the classes were registered in.
  for (QeRxDictionaryIteratorPtr it = dictionary->makeIterator(kQeDictCollated); !it->atEnd(); it->advance()) {
    QeSmartPtr<QeRxClass> cls = QeRxClass::cast(it->current().get());
    if (!cls) continue;
    QeRxClass* parent = cls->parentClass();
    out << cls->className().toUtf8() << " parent=" << (parent ? parent->className().toUtf8() : std::string("-"));
    if (!cls->dxfClassName().isEmpty()) out << " dxf=" << cls->dxfClassName().toUtf8();
    if (cls->constructorFunction()) out << " creatable";
    // Called twice: first with no buffer, only for the count, then with a buffer of that size to
    // be filled.
    protocols.resize(static_cast<size_t>(QeRxClassProtocols(cls.get(), nullptr, 0)));
    QeRxClassProtocols(cls.get(), protocols.data(), static_cast<int>(protocols.size()));
    // The label is written with the first entry and commas with the later ones, giving
    // protocols=A,B; a class without extensions prints no such field.
    for (size_t i = 0; i < protocols.size(); ++i)
      out << (i ? "," : " protocols=") << (protocols[i] ? protocols[i]->className().toUtf8() : std::string("?"));
    out << "\n";
  }
}
