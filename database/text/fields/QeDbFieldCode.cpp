// Field codes and field text: taking codes apart, and building a field's
// code or text for the flags asked.

#include <cstdint>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldCode.h"
#include "kernel/QeFormat.h"

namespace {

// The in-memory number of an id, as its references write it.
std::uint64_t idNumber(const QeDbObjectId& id) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
}

QeString text(const std::u16string& s) { return QeString(std::u16string_view(s)); }

// End of the quoted text that opens at `open`: the next quote not preceded
// by a backslash; -1 when there is none.
int closingQuote(const QeString& s, int open) {
  for (int i = open + 1; i < s.length(); ++i)
    if (s[i] == u'"' && s[i - 1] != u'\\') return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Codes as text

bool qeParseFieldCode(const QeString& code, QeFieldCode& out) {
  // Clearing first keeps an earlier parse from showing through. After false, `out` may still hold
  // the evaluator id, so callers must go by the return value.
  out = QeFieldCode();
  if (code.isEmpty() || code[0] != u'\\') return false;
  const int blank = code.find(u' ');
  out.evaluatorId = blank < 0 ? code.mid(1) : code.mid(1, blank - 1);
  if (blank < 0) return true;
  QeString rest = code.mid(blank + 1);
  // The option counts only with a blank before and after it, or at the very start of the rest.
  // Found at its leading blank, it leaves that blank out of the expression; found at 0, it means
  // there is no expression.
  const int option = rest.find(u" \\f ");
  const int leading = rest.find(u"\\f ") == 0 ? 0 : -1;
  const int at = leading == 0 ? 0 : option;
  if (at < 0) {
    out.expression = rest;
    return true;
  }
  const int open = rest.find(u'"', at);
  const int close = open < 0 ? -1 : closingQuote(rest, open);
  if (close < 0 || close != rest.length() - 1) return false;
  out.expression = rest.left(at);
  out.format = rest.mid(open + 1, close - open - 1);
  out.hasFormat = true;
  return true;
}

QeString qeBuildFieldCode(const QeFieldCode& code) {
  QeString out = QeString(u"\\") + code.evaluatorId;
  // An id alone gets no blank after it. "\Ab " with a trailing blank therefore builds back as
  // "\Ab", and qeSplitFieldText sees the difference and keeps the field unparsed.
  if (!code.expression.isEmpty() || code.hasFormat) out += u" ";
  out += code.expression;
  if (code.hasFormat) {
    if (!code.expression.isEmpty()) out += u" ";
    out += u"\\f \"";
    out += code.format;
    out += u"\"";
  }
  return out;
}

std::vector<QeFieldTextPart> qeSplitFieldText(const QeString& whole) {
  std::vector<QeFieldTextPart> parts;
  const std::u16string_view s = whole.view();
  std::u16string literal;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, u"%<") == 0) {
      // The matching close, counting nested fields.
      int depth = 0;
      std::size_t j = i;
      std::size_t close = std::u16string_view::npos;
      // In "a%<x%<y>%z>%b" the scan from 1 counts up at 1 and 4 and down at 7 and 10, so the close
      // is 10. The field's text is the 7 characters from 3, "x%<y>%z", and the outer loop goes on
      // at 12.
      while (j + 1 < s.size()) {
        if (s.compare(j, 2, u"%<") == 0) {
          ++depth;
          j += 2;
        } else if (s.compare(j, 2, u">%") == 0) {
          if (--depth == 0) {
            close = j;
            break;
          }
          j += 2;
        } else {
          ++j;
        }
      }
      if (close != std::u16string_view::npos) {
        if (!literal.empty()) {
          QeFieldTextPart part;
          part.text = text(literal);
          parts.push_back(part);
          literal.clear();
        }
        QeFieldTextPart field;
        field.isField = true;
        field.text = QeString(s.substr(i + 2, close - i - 2));
        field.parsed = qeParseFieldCode(field.text, field.code);
        // Only a form that builds back the same counts as parsed.
        if (field.parsed && qeBuildFieldCode(field.code) != field.text) field.parsed = false;
        parts.push_back(field);
        i = close + 2;
        continue;
      }
    }
    // An opening marker that found no close is copied one character at a time, so a complete field
    // after it is still found: "%<a %<b>%" gives the literal "%<a " and the field "b".
    literal += s[i++];
  }
  if (!literal.empty()) {
    QeFieldTextPart part;
    part.text = text(literal);
    parts.push_back(part);
  }
  return parts;
}

QeString qeJoinFieldText(const std::vector<QeFieldTextPart>& parts) {
  QeString out;
  for (const QeFieldTextPart& part : parts) {
    if (!part.isField) {
      out += part.text;
      continue;
    }
    out += u"%<";
    // For a parsed field a change to `code` reaches the joined text and a change to `text` does
    // not; for an unparsed one it is the reverse.
    out += part.parsed ? qeBuildFieldCode(part.code) : part.text;
    out += u">%";
  }
  return out;
}

// ---------------------------------------------------------------------------
// The field's code and text

void QeDbFieldImpl::takeFormatFromCode() {
  const int option = fieldCode.find(u"\\f");
  if (option < 0) return;
  const int open = fieldCode.find(u'"', option);
  if (open < 0) return;
  const int close = closingQuote(fieldCode, open);
  if (close < 0) return;
  format = fieldCode.mid(open + 1, close - open - 1);
}

QeString QeDbField::getFieldCode(int flags) const {
  checkOpenForRead();
  return fieldImpl()->buildFieldCode(this, flags);
}

QeString QeDbFieldImpl::buildFieldCode(const QeDbField* field, int flags) {
  using namespace FieldCodeFlags;
  int childFlags = flags;
  if (flags & kFcChildrenAsReference) {
    // The children are asked for references to themselves, while this field must give its own code
    // and not a reference. The children flag stays set in `flags`, where the object ids and the
    // wrapping below still look at it.
    childFlags = (flags & ~kFcChildrenAsReference) | kFcSelfReference;
    flags &= ~kFcSelfReference;
  }
  if ((flags & kFcChildrenAsValue) && !(flags & (kFcSelfReference | kFcChildrenAsReference)))
    childFlags = (childFlags & ~kFcChildrenAsValue) | kFcValueText;

  auto substituteChildren = [&](QeString& result) {
    // Placeholders are numbered by position in childIds(), so a child that is erased, cannot be
    // opened or is no field keeps its number, and its placeholder stays in the text.
    const QeDbObjectIdArray& ids = childIds();
    for (std::uint32_t i = 0; i < ids.length(); ++i) {
      if (ids[i].isErasedOrNull()) continue;
      QeDbObjectPtr object;
      if (ids[i].openObject(object, QeDb::kForRead) != 0) continue;
      auto* child = dynamic_cast<QeDbField*>(object.get());
      if (!child) continue;
      const QeString childText = child->getFieldCode(childFlags);
      result.replace(text(QeFormatWide(u"%%<\\_FldIdx %d>%%", static_cast<int>(i))).c_str(), childText.c_str());
    }
  };

  QeString result = fieldCode;
  // A text field is its code with the children filled in, whatever the flags say of value,
  // reference or wrapping for the field itself; the flags still shape the children.
  if (evaluatorId == u"_text") {
    substituteChildren(result);
    return result;
  }
  if (flags & kFcValueText) {
    // Status 4 is kEvaluatorNotFound: the stored text is given as it is, even when empty.
    if (evaluationStatus == 4) {
      result = valueString;
    } else if (flags & kFcExpressionValue) {
      QeFieldValue copy(value);
      result = copy.formattedTextFor(QeValue::kForExpression);
    } else {
      // The text is made once and kept in valueString; a later call formats again only after it
      // was emptied. For a double with the format "%lu2" and a luprec of 4 the value gets
      // "%lu2%pr4", and that format stays with it.
      if (valueString.isEmpty()) {
        if (value.format().isEmpty()) {
          if (format.isEmpty() && fieldCode.find(u"\\f") >= 0) takeFormatFromCode();
          QeString made = format;
          const std::int32_t type = value.dataType();
          QeDbDatabase* db = database();
          if ((type == QeValue::kDouble || type == QeValue::kPoint || type == QeValue::kPoint3d) &&
              made.find(u"%pr") < 0 && db) {
            const int precision =
                value.unitType() == QeValue::kAngle ? db->headerUnits().auprec : db->headerUnits().luprec;
            made += text(QeFormatWide(u"%%pr%d", precision));
          }
          value.setFormat(made);
        }
        valueString = value.formattedText();
      }
      result = valueString;
      // The dashes are only returned, not stored, so the next call formats again.
      if (result.isEmpty()) result = u"----";
    }
  } else if (flags & kFcSelfReference) {
    result = text(QeFormatWide(u"%%<\\_FldId %lld>%%", static_cast<long long>(idNumber(QeDbObjectId(stub())))));
  } else {
    // The option is cut before the children go in, because a child's own " \f " would otherwise be
    // taken for this field's. `\Ab a+b \f "%lu2"` becomes "a+b".
    if (flags & kFcBareExpression) {
      const QeString prefix = QeString(u"\\") + evaluatorId + QeString(u" ");
      result.replace(prefix.c_str(), u"");
      const int option = result.find(u" \\f ");
      if (option >= 0) result = result.left(option);
      result.trimLeft();
      result.trimRight();
    }
    // Object placeholders are filled before the children's text is inserted, so this loop cannot
    // touch placeholders inside that text.
    for (std::uint32_t n = 0; n < objectIds.length(); ++n) {
      const std::uint64_t number = idNumber(objectIds[n]);
      const QeString place = text(QeFormatWide(u"%%<\\_ObjIdx %d>%%", static_cast<int>(n)));
      const QeString replacement = (flags & (kFcObjectIdMarkers | kFcChildrenAsReference))
                                       ? text(QeFormatWide(u"%%<\\_ObjId %llu>%%", static_cast<unsigned long long>(number)))
                                       : text(QeFormatWide(u"%llu", static_cast<unsigned long long>(number)));
      result.replace(place.c_str(), replacement.c_str());
    }
    substituteChildren(result);
  }
  if ((flags & kFcWrap) && ((flags & kFcValueText) || !(flags & kFcChildrenAsReference))) {
    const bool marked = result.length() >= 2 && (result[0] == u'%' || result[1] == u'<');
    if (!marked) result = QeString(u"%<") + result + QeString(u">%");
  }
  return result;
}
