// --fields: every field object of the drawing with its evaluator, code,
// format, status and cached value; child fields below their parent. With
// --evaluate each top field is evaluated first (a load never evaluates).
// A field's hyperlinks, when it has any, come before its data.

#include <string>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "database/text/fields/QeFieldValueImpl.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

namespace {

std::string utf8(const QeString& s) { return s.toUtf8(); }

// Quotes, backslashes and line breaks are escaped so that a text stays on its line and its end can
// be told: 5" wide becomes "5\" wide". Going byte by byte is fine for UTF-8, since no byte of a
// longer character equals one of these three.
std::string quoted(const QeString& s) {
  std::string out = "\"";
  for (char c : s.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Tells an id that was never set ("null") from one that leads to no object that opens
// ("unresolved").
std::string className(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull()) return "null";
  if (id.openObject(object, QeDb::kForRead) != 0 || !object) return "unresolved";
  return utf8(object->classDescriptor()->className());
}

// The data type decides which member of the implementation is read; the others mean nothing for
// that type. A value of unknown type returns before the implementation is touched.
std::string valueText(const QeValue& v) {
  QeValueImpl* impl = v.valueImpl();
  std::string type;
  switch (v.dataType()) {
    case QeValue::kUnknown: return "none";
    case QeValue::kLong: return "long " + std::to_string(impl->longValue);
    case QeValue::kDouble: return "double " + qedumpReal(impl->doubleValue);
    case QeValue::kString: return "string " + quoted(impl->stringValue);
    case QeValue::kDate: {
      // The date is kept as a count of seconds and is split into calendar parts for printing,
      // without any shift to local time.
      const QeFieldCivilTime t = qeFieldCivilFromSeconds(impl->dateValue);
      return QeFormatNarrow("date %04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day, t.hour, t.minute,
                            t.second);
    }
    case QeValue::kPoint: return "point2d " + qedumpReal(impl->point[0]) + " " + qedumpReal(impl->point[1]);
    case QeValue::kPoint3d:
      return "point3d " + qedumpReal(impl->point[0]) + " " + qedumpReal(impl->point[1]) + " " +
             qedumpReal(impl->point[2]);
    // An id is shown by the class of the object it leads to, so the output does not depend on
    // handles.
    case QeValue::kObjectId: return "id " + className(impl->idValue);
    default: return "type " + std::to_string(v.dataType());
  }
}

// Where a field sits: the object holding its "ACAD_FIELD" dictionary and
// its key there, or its parent field.
std::string placeOf(QeDbField* field) {
  // For a field in a dictionary the holder is two owners up: field, "ACAD_FIELD" dictionary,
  // extension dictionary, object. An owner that is no dictionary is named by its class alone.
  QeDbObjectPtr owner;
  if (field->ownerId().isNull() || field->ownerId().openObject(owner, QeDb::kForRead) != 0) return "no owner";
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(owner.get());
  if (!dictionary) return "in " + utf8(owner->classDescriptor()->className());
  const QeString key = dictionary->nameAt(field->objectId());
  QeDbObjectPtr extension;
  // The question mark stays when the extension dictionary does not open; the key is printed even
  // then.
  std::string holder = "?";
  if (owner->ownerId().openObject(extension, QeDb::kForRead) == 0 && extension)
    holder = className(extension->ownerId());
  return "in " + holder + " key " + quoted(key);
}

// The field written through the DWG filer in memory, read into a new
// field and written again: both writes must be alike.
bool dwgCopyEqual(QeDbField* field) {
  // Comparing two writes needs no knowledge of the format: whatever the reader drops or alters
  // shows as a difference in the second one. Something the writer leaves out of both cannot show.
  QeDbCopyFiler first(field->database());
  field->writeDwgFields(&first);
  // After writing, the filer stands at the end of its data; it has to go back to the start before
  // the copy can read.
  first.rewind();
  QeDbFieldPtr copy = QeDbField::createObject();
  copy->readDwgFields(&first);
  QeDbCopyFiler second(field->database());
  copy->writeDwgFields(&second);
  return first.bytes() == second.bytes();
}

// Prints one field and then, two blanks further in, its children by calling itself, so a parent
// always stands above what it is made of. The field is only read here; evaluation, when wanted,
// has to come first.
void dumpField(QeDbField* field, std::ostream& out, const std::string& indent) {
  out << indent << "evaluator " << quoted(field->evaluatorId()) << "\n";
  out << indent << "code " << quoted(field->fieldImpl()->fieldCode) << "\n";
  out << indent << "format " << quoted(field->getFormat()) << "\n";
  out << indent << "state " << field->state() << " status " << field->evaluationStatus() << " error "
      << field->errorCode() << " " << quoted(field->errorMessage()) << "\n";
  QeFieldValue value;
  if (field->getValue(value) == 0) out << indent << "value " << valueText(value) << "\n";
  else out << indent << "value none\n";
  out << indent << "text " << quoted(field->getFieldCode(FieldCodeFlags::kFcValueText)) << "\n";
  out << indent << "dwg copy " << (dwgCopyEqual(field) ? "equal" : "differs") << "\n";
  // The cast gives null when nothing for hyperlinks is attached to the class of the field, and the
  // part is then left out.
  if (QeSmartPtr<QeDbEntityHyperlinkPE> pe = QeSmartPtr<QeDbEntityHyperlinkPE>::cast(field)) {
    QeDbHyperlinkCollectionPtr links = pe->getHyperlinkCollection(field, false, false);
    for (int i = 0; i < links->count(); ++i) {
      const QeDbHyperlink* link = links->item(i);
      out << indent << "hyperlink " << quoted(link->name()) << " " << quoted(link->description()) << " "
          << quoted(link->subLocation()) << "\n";
    }
  }
  for (int i = 0; i < field->dataCount(); ++i) {
    const QeString key = field->dataKey(i);
    out << indent << "data " << quoted(key) << " " << valueText(field->getData(key)) << "\n";
  }
  for (int i = 0; i < field->childCount(); ++i) {
    QeDbObjectPtr child = field->getChild(i, QeDb::kForRead);
    auto* childField = dynamic_cast<QeDbField*>(child.get());
    out << indent << "child " << i;
    // The number is already written, so a child that is absent or no field ends the line as
    // "missing" and keeps its place in the count.
    if (!childField) {
      out << " missing\n";
      continue;
    }
    out << "\n";
    dumpField(childField, out, indent + "  ");
  }
}

}  // namespace

// Works in two passes: the first walks the handle tree and only collects the ids of top fields,
// the second opens and prints them. Evaluating during the walk could change the tree under the
// iterator.
void qedumpFields(QeDbDatabase* db, std::ostream& out, bool evaluate) {
  QeStubBTree* tree = db->handleTree();
  if (!tree) return;
  std::vector<QeDbObjectId> fields;
  for (QeStubBTree::Iterator it = tree->iterator(); !it.done(); it.step()) {
    const QeDbObjectId id(it.current());
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* field = dynamic_cast<QeDbField*>(object.get());
    if (!field) continue;
    // Children are shown below their parents.
    QeDbObjectPtr owner;
    // A field is left out only when its owner opens and is itself a field. One without an owner,
    // or with an owner that does not open, counts as a top field, so it is not lost from the
    // listing.
    if (!field->ownerId().isNull() && field->ownerId().openObject(owner, QeDb::kForRead) == 0 &&
        dynamic_cast<QeDbField*>(owner.get()))
      continue;
    fields.push_back(id);
  }
  int n = 0;
  for (const QeDbObjectId& id : fields) {
    QeDbObjectPtr object;
    // Evaluation stores its result in the field, so it has to be open for writing; a plain listing
    // asks for no more than reading.
    if (id.openObject(object, evaluate ? QeDb::kForWrite : QeDb::kForRead) != 0) continue;
    // The first pass kept only ids whose object passed the dynamic cast, so the static cast is
    // enough.
    auto* field = static_cast<QeDbField*>(object.get());
    out << "FIELD " << n++ << " " << placeOf(field) << "\n";
    if (evaluate) {
      // The status is printed but not acted on: the dump follows in either case and shows the
      // field as the evaluation left it.
      const int status = qeFieldEvaluate(field);
      out << "  evaluated status " << status << "\n";
    }
    dumpField(field, out, "  ");
  }
}
