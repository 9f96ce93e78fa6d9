/*
 * Holds a multiline style's state, guards access to it, files it to DWG and DXF, and repairs what
 * an audit finds wrong. The public object checks the open state and then works on the
 * implementation object, which owns the data. Both file formats run from one table of field
 * descriptions, with hooks taking over for the DXF name and for the element list. Elements keep
 * their linetypes as ids in memory, so filing translates between ids and table indexes or names.
 * The name repair changes the style's name and its key in the owning dictionary together.
 */
#include "database/tables/QeDbMlineStyle.h"

#include <functional>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbMlineStyle, QeDbObject, u"AcDbMlineStyle", QE_RX_NO_CONS)

namespace {
// Formats in the printf manner. The arguments are variadic, so nothing converts them to what the
// format expects: %d needs an int and %f or %g a double, which is why callers cast a size_t index
// to int first.
QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

// Turns a lookup that throws QeError into a null id, so a database that cannot give one of its
// fixed linetypes does not stop an audit or a read. Other exceptions pass through.
QeDbObjectId lookupOrNull(const std::function<QeDbObjectId()>& lookup) {
  try {
    return lookup();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

constexpr int kMaxNameLength = 31;

// The linetype table of a database, opened for read (null without one).
QeDbLinetypeSlotTable* linetypeTableOf(QeDbDatabase* db, QeDbObjectPtr& holder) {
  if (!db) return nullptr;
  // The holder keeps the table open. The returned pointer is good only while the caller's holder
  // lives, so callers declare it outside their element loops.
  holder = qedbTablesOpen(db->linetypeTableId());
  return qedbLinetypeTable(holder.get());
}
}  // namespace

// An empty name passes, since length and blanks are all that is tested here.
bool qedbIsValidMlineStyleName(const QeString& name) {
  return name.length() <= kMaxNameLength && name.find(u' ') < 0;
}

// Blanks are swapped one for one after the cut, so the result satisfies qedbIsValidMlineStyleName:
// "MY STYLE" becomes "MY_STYLE". Different names can end up equal ("A B" and "A_B"), and no
// dictionary is searched for a free one here.
QeString qedbMakeValidMlineStyleName(const QeString& name) {
  QeString result = name.length() > kMaxNameLength ? name.left(kMaxNameLength) : name;
  result.replace(u' ', u'_');
  return result;
}

// Lets the base class adopt the clone first, then asks the owner for the key it holds this id
// under. Anything but a bind with a context object keeps the cloned name.
void QeDbMlineStyle::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbObject::adoptClone(pair, owner, idMap);
  if (idMap.contextObjectId().isNull() || idMap.cloneContext() != QeDbCloneContext::kBind) return;
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(owner);
  if (!dictionary) return;
  const QeString key = dictionary->nameAt(objectId());
  if (key.isEmpty() || key == name()) return;
  if (!isWriteEnabled()) upgradeToWrite();
  checkOpenForWrite(true, true);
  // Stored straight into the implementation, as setName would throw on a key with a blank or more
  // than 31 units. The key "XR$0$MY STYLE" gives the name "XR$0$MY_STYLE".
  static_cast<QeDbMlineStyleImpl*>(impl())->name = qedbMakeValidMlineStyleName(key);
}

// ---------------------------------------------------------------------------
// Implementation

QeDbMlineStyleImpl::QeDbMlineStyleImpl()
    : startAngle(std::numbers::pi / 2.0), endAngle(std::numbers::pi / 2.0) {}

// Checks fill colour, angles, elements and name in turn, and changes a value only when the audit
// is fixing. Colour faults stay out of the local count because the colour check counts them, and
// name faults because the name repair does; adding them here would count them twice.
void QeDbMlineStyleImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  // A colour a damaged file left (the full-colour form keeps any index) is
  // counted by the colour check itself and, when fixing, becomes ByLayer.
  const auto report = [&](const QeString& value, const QeString& validation, const QeString& fix) {
    auditInfo->printErrorForObject(self.get(), value, validation, fix);
  };
  // Answers whether the colour was faulty, and the caller then prints which colour it was. It
  // takes a reference because a fix overwrites the style's own value.
  auto colorFails = [&](QeCmColor& color) {
    if (!qedbAuditColorIndexFault(color.color(), auditInfo, db, report)) return false;
    if (fixing) color = QeCmColor(QeCm::kByLayer);
    return true;
  };
  // A bad fill colour goes unreported while the kFillOn bit is clear.
  if ((flags & QeDbMlineStyleFlags::kFillOn) && colorFails(fillColor))
    auditInfo->printErrorForObject(self.get(), QeString(u"Fill color"), QeString(), QeString());
  // Angles are kept in radians and judged in degrees. 0.1 radian is about 5.7 degrees, below 10,
  // so it is reported and, when fixing, becomes pi / 2. The test asks whether the angle is inside
  // the range, so a NaN fails it and is reported too.
  auto checkAngle = [&](double& angle, const char16_t* text) {
    const double degrees = angle / std::numbers::pi * 180.0;
    if (degrees >= 10.0 && degrees <= 170.0) return;
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(text, degrees), fmt(u"Not %f..%f degrees", 10.0, 170.0),
                                   fmt(u"Set to %f degrees", 90.0));
    if (fixing) angle = std::numbers::pi / 2.0;
  };
  checkAngle(startAngle, u"Start angle %g");
  checkAngle(endAngle, u"End angle %g");
  const QeDbObjectId byLayer = db ? lookupOrNull([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
  // This comes before the element loop, so an element added here passes the same linetype and
  // colour checks as the others. Its offset is the struct's default, 0.
  if (elements.empty()) {
    ++count;
    auditInfo->printErrorForObject(self.get(), fmt(u"Segments amount %d", 0), fmt(u"Not %d..%d", 1, 16),
                                   fmt(u"Set to %d", 1));
    if (fixing) {
      QeDbMlineStyleElement element;
      element.color = QeCmColor(QeCm::kByLayer);
      element.linetype = byLayer;
      elements.push_back(element);
    }
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    QeDbMlineStyleElement& element = elements[i];
    // The linetype is judged by opening it: an id that yields no object is reported and, when
    // fixing, replaced.
    if (!qedbTablesOpen(element.linetype)) {
      ++count;
      auditInfo->printErrorForObject(self.get(),
                                     fmt(u"Element(%d) lineType Id %ls", static_cast<int>(i),
                                         auditIdText(element.linetype).c_str()),
                                     QeString(u"Invalid"), QeString(u"ByLayer"));
      if (fixing) element.linetype = byLayer;
    }
    if (colorFails(element.color))
      auditInfo->printErrorForObject(self.get(), fmt(u"Element(%d) has invalid color", static_cast<int>(i)),
                                     QeString(), QeString());
  }
  // Each fault counted above has its fix, so when fixing the two totals are equal.
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
  if (QeDbMlineStyle* style = dynamic_cast<QeDbMlineStyle*>(self.get())) qedbRepairMlineStyleName(style, auditInfo);
}

// ---------------------------------------------------------------------------
// Public style

QeDbMlineStyleImpl* QeDbMlineStyle::styleImpl() const { return dynamic_cast<QeDbMlineStyleImpl*>(impl()); }

namespace {
// Throws when the object carries another kind of implementation, so the accessors can use the
// result without a test of their own.
QeDbMlineStyleImpl* mustImpl(const QeDbMlineStyle* style) {
  QeDbMlineStyleImpl* impl = style->styleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

// The accessors below share one order: check the open state, then reach the implementation through
// mustImpl. The getters return copies, so changing a returned value leaves the style as it was.
QeString QeDbMlineStyle::name() const {
  checkOpenForRead();
  return mustImpl(this)->name;
}

// Changes the style's name alone; the key in the owning dictionary stays. qedbRepairMlineStyleName
// is what changes both.
void QeDbMlineStyle::setName(const QeString& name) {
  if (!qedbIsValidMlineStyleName(name)) throw QeError(eQeInvalidInput);
  checkOpenForWrite(true, true);
  mustImpl(this)->name = name;
}

QeString QeDbMlineStyle::description() const {
  checkOpenForRead();
  return mustImpl(this)->description;
}

void QeDbMlineStyle::setDescription(const QeString& text) {
  checkOpenForWrite(true, true);
  mustImpl(this)->description = text;
}

QeCmColor QeDbMlineStyle::fillColor() const {
  checkOpenForRead();
  return mustImpl(this)->fillColor;
}

void QeDbMlineStyle::setFillColor(const QeCmColor& color) {
  checkOpenForWrite(true, true);
  mustImpl(this)->fillColor = color;
}

double QeDbMlineStyle::startAngle() const {
  checkOpenForRead();
  return mustImpl(this)->startAngle;
}

// Takes radians without a range check. An angle of 0, for example, is stored and stands until a
// fixing audit resets it to pi / 2.
void QeDbMlineStyle::setStartAngle(double angle) {
  checkOpenForWrite(true, true);
  mustImpl(this)->startAngle = angle;
}

double QeDbMlineStyle::endAngle() const {
  checkOpenForRead();
  return mustImpl(this)->endAngle;
}

void QeDbMlineStyle::setEndAngle(double angle) {
  checkOpenForWrite(true, true);
  mustImpl(this)->endAngle = angle;
}

std::uint16_t QeDbMlineStyle::flags() const {
  checkOpenForRead();
  return mustImpl(this)->flags;
}

// Replaces the whole word, so a caller that wants to change one bit must combine it with flags()
// first.
void QeDbMlineStyle::setFlags(std::uint16_t flags) {
  checkOpenForWrite(true, true);
  mustImpl(this)->flags = flags;
}

int QeDbMlineStyle::numElements() const {
  checkOpenForRead();
  return static_cast<int>(mustImpl(this)->elements.size());
}

// Keeps a list with descending offsets in that order. With 0.5 and -0.5 present, 0 goes in at
// index 1, while another 0.5 goes in at index 0, ahead of its equal. Elements from the returned
// index on move up by one. Lists filled by appendElement or by reading are not sorted, and there
// the place depends on the order found.
int QeDbMlineStyle::addElement(double offset, const QeCmColor& color, const QeDbObjectId& linetype) {
  checkOpenForWrite(true, true);
  std::vector<QeDbMlineStyleElement>& elements = mustImpl(this)->elements;
  std::size_t at = 0;
  while (at < elements.size() && elements[at].offset > offset) ++at;
  QeDbMlineStyleElement element;
  element.offset = offset;
  element.color = color;
  element.linetype = linetype;
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(at), element);
  return static_cast<int>(at);
}

QeDbMlineStyleElement QeDbMlineStyle::elementAt(int index) const {
  checkOpenForRead();
  const std::vector<QeDbMlineStyleElement>& elements = mustImpl(this)->elements;
  if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) throw QeError(eQeInvalidIndex);
  return elements[static_cast<std::size_t>(index)];
}

void QeDbMlineStyle::appendElement(const QeDbMlineStyleElement& element) {
  checkOpenForWrite(true, true);
  mustImpl(this)->elements.push_back(element);
}

// A null auditInfo leads to a repair without a report. mustImpl comes first, so a foreign
// implementation throws before anything is reported or changed.
void qedbRepairMlineStyleName(QeDbMlineStyle* style, QeAuditInfo* auditInfo) {
  QeDbMlineStyleImpl* impl = mustImpl(style);
  if (qedbIsValidMlineStyleName(impl->name)) return;
  QeDbDatabase* db = style->database();
  if (auditInfo) {
    auditInfo->addErrorsFound(1);
    if (auditInfo->isFixing()) auditInfo->addErrorsFixed(1);
    auditInfo->printErrorForObject(style, qedbFormatMessage(db, 581, impl->name.c_str()), QeString(u"Invalid"),
                                   QeString(u"Repaired"));
    if (!auditInfo->isFixing()) return;
  }
  const QeString repaired = qedbMakeValidMlineStyleName(impl->name);
  QeString result = repaired;
  // Opened for write because the key changes with the name. With no owner, or one that is not a
  // dictionary, only the style's own name is repaired and no free name is searched for.
  QeDbObjectPtr owner = qedbTablesOpen(style->ownerId(), QeDb::kForWrite);
  QeDbDictionary* dictionary = owner ? QeDbDictionary::cast(owner.get()).get() : nullptr;
  if (dictionary && dictionary->has(repaired)) {
    // Tries 0, 1, 2 and on until the dictionary lacks the name: "MY_STYLE0", then "MY_STYLE1".
    // Once the lengths together pass 30, the number replaces the tail and the length stays: a name
    // of 31 units keeps 30 of its own before "0" and 29 before "10", so the result remains within
    // the limit.
    for (int n = 0;; ++n) {
      const QeString number = fmt(u"%d", n);
      const int length = repaired.length();
      if (length + number.length() > 30)
        result = repaired.left(length - number.length()) + number;
      else
        result = repaired + number;
      if (!dictionary->has(result)) break;
    }
  }
  // The key goes first, as the entry is named by the old name, which the next line overwrites.
  if (dictionary) qedbDictionarySetName(dictionary, impl->name, result);
  impl->name = result;
}

// ---------------------------------------------------------------------------
// DWG

namespace {

QeDbMlineStyleImpl* styleImpl(const QeDbObject* o) { return mustImpl(static_cast<const QeDbMlineStyle*>(o)); }

// The filer's database comes first, since a linetype index has meaning only in the table of the
// database being filed.
QeDbDatabase* databaseOf(const QeDbObject* o, const QeDbFiler* filer) {
  return filer->database() ? filer->database() : o->database();
}

// DXF names the style as read, trimmed, and repaired where it cannot stand.
const QeDbFieldHook kDxfNameHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
      // Leading blanks go before the repair, which would turn them into "_": "  MY STYLE" ends as
      // "MY_STYLE". The name is stored first because the repair reads it from the implementation.
      QeString name = filer->rdStringValue();
      name.trimLeft(u' ');
      styleImpl(o)->name = name;
      qedbRepairMlineStyleName(static_cast<QeDbMlineStyle*>(o), filer->auditInfo());
    },
    [](const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) { filer->wrString(2, styleImpl(o)->name); }};

// Files name an element's linetype by its index in the linetype table,
// copies by its id; DXF by its name.
void readElementsDwg(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  // The filer type decides whether an index or an id is read. writeElementsDwg must choose by the
  // same test, or reader and writer would disagree on what the stream holds.
  QeDbMlineStyleImpl* impl = styleImpl(o);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  const int count = filer->rdUInt8();
  impl->elements.clear();
  QeDbObjectPtr holder;
  QeDbLinetypeSlotTable* table = file ? linetypeTableOf(databaseOf(o, filer), holder) : nullptr;
  for (int i = 0; i < count; ++i) {
    QeDbMlineStyleElement element;
    element.offset = filer->rdDouble();
    element.color.dwgIn(filer);
    if (file) {
      const int index = filer->rdInt16();
      QeDbObjectId id;
      if (table) {
        try {
          // An index the table refuses by throwing gives a null id, which is then replaced by
          // Continuous. One bad index thus costs an element its linetype but not the style its
          // remaining elements.
          id = table->linetypeTableImpl()->idAt(index);
        } catch (const QeError&) {
          id = QeDbObjectId();
        }
      }
      if (id.isNull()) {
        QeDbDatabase* db = databaseOf(o, filer);
        if (db) id = lookupOrNull([&] { return db->continuousLinetypeId(); });
      }
      element.linetype = id;
    } else {
      element.linetype = filer->rdHardPointerId();
    }
    impl->elements.push_back(element);
  }
}

void writeElementsDwg(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbMlineStyleImpl* impl = styleImpl(o);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  // The count is filed in one byte, so of 300 elements the first 255 are written. The loop uses
  // the same cut count; writing more than the count states would put a reader out of step.
  const std::size_t count = impl->elements.size() > 255 ? 255 : impl->elements.size();
  filer->wrUInt8(static_cast<std::uint8_t>(count));
  QeDbObjectPtr holder;
  QeDbLinetypeSlotTable* table = file ? linetypeTableOf(databaseOf(o, filer), holder) : nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const QeDbMlineStyleElement& element = impl->elements[i];
    filer->wrDouble(element.offset);
    element.color.dwgOut(filer);
    if (file) {
      const int index = table ? table->linetypeTableImpl()->indexOfId(element.linetype) : -1;
      // Unlike the reader, the writer has no fallback: a linetype without an index, or a missing
      // table, ends the write. The test precedes the cast, or -1 would be filed as an index.
      if (index < 0) throw QeError(eQeInvalidKey);
      filer->wrInt16(static_cast<std::int16_t>(index));
    } else {
      filer->wrHardPointerId(element.linetype);
    }
  }
}

// Reads the count (71) and the elements after it.
void readElementsDxf(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  QeDbMlineStyleImpl* impl = styleImpl(o);
  QeDbDatabase* db = o->database() ? o->database() : filer->database();
  // An upper bound for the loop: a count of 3 followed by two elements and the end of the subclass
  // data gives two, and a negative count gives none.
  const int count = filer->rdInt16();
  QeDbObjectPtr holder;
  QeDbLinetypeSlotTable* table = linetypeTableOf(db, holder);
  // The groups give the whole list: a style read again (a DXF edit of a
  // live style) must not keep its old elements as well.
  impl->elements.clear();
  // Each element: 49 offset, the colour groups, 6 linetype name. A group
  // out of place ends the elements.
  for (int i = 0; i < count && !filer->atSubclassDataEnd(); ++i) {
    QeDbMlineStyleElement element;
    if (filer->nextItem() != 49) {
      // Pushed back so that the next reader still gets the group that ended the list.
      filer->pushBackItem();
      break;
    }
    element.offset = filer->rdDouble();
    if (!filer->atSubclassDataEnd()) element.color.readDxfFields(filer, 0);
    if (!filer->atSubclassDataEnd()) {
      // Without a name group the linetype stays null. The group read in its place is pushed back,
      // and the next turn can take it as the 49 of another element.
      if (filer->nextItem() == 6) {
        const QeString name = filer->rdStringValue();
        // A name the table does not know falls back to CONTINUOUS; without a table the id stays
        // null.
        QeDbObjectId id = table ? table->getIdAt(name) : QeDbObjectId();
        if (id.isNull() && table) id = table->getIdAt(QeString(u"CONTINUOUS"));
        element.linetype = id;
      } else {
        filer->pushBackItem();
      }
    }
    impl->elements.push_back(element);
  }
}

void writeElementsDxf(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  QeDbMlineStyleImpl* impl = styleImpl(o);
  QeDbDatabase* db = o->database() ? o->database() : filer->database();
  filer->wrInt16(71, static_cast<std::int16_t>(impl->elements.size()));
  const QeDbObjectId byLayer = db ? lookupOrNull([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
  const QeDbObjectId byBlock = db ? lookupOrNull([&] { return db->byBlockLinetypeId(); }) : QeDbObjectId();
  for (const QeDbMlineStyleElement& element : impl->elements) {
    filer->wrDouble(49, element.offset);
    element.color.writeDxfFields(filer, 0);
    QeString name;
    // The null tests matter when a lookup above failed: byLayer is then null, and an element with
    // a null linetype would compare equal and be written as BYLAYER.
    if (!element.linetype.isNull() && element.linetype == byLayer)
      name = u"BYLAYER";
    else if (!element.linetype.isNull() && element.linetype == byBlock)
      name = u"BYBLOCK";
    else
      name = qedbSymbolTableRecordName(element.linetype);
    filer->wrString(6, name);
  }
}

const QeDbFieldHook kElementsHook{&readElementsDwg, &writeElementsDwg, &readElementsDxf, &writeElementsDxf};

// Reaches the member through the object given at each call, so the static tables below hold no
// pointer into one particular style.
#define QEMS_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &styleImpl(o)->member; })

// DWG lays the flags' bits out otherwise: the fill, the start's arcs and
// the end's arcs exchanged with their neighbours; other bits dropped.
struct DwgFlags {
  // Each bit row pairs a file bit with a bit in memory. A filled style with a round start has 0x41
  // in memory (kFillOn and kStartRoundCap) and 0x2 plus 0x20, so 0x22, in DWG. A new flag needs a
  // row here, or DWG loses it.
  static constexpr qefw::FileBit kBits[] = {
      qefw::keepsOnly(QEMS_MEMBER(flags), 0),
      qefw::bit(0x1, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kDisplayMiters),
      qefw::bit(0x2, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kFillOn),
      qefw::bit(0x10, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kStartSquareCap),
      qefw::bit(0x20, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kStartRoundCap),
      qefw::bit(0x40, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kStartInnerArcs),
      qefw::bit(0x100, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kEndSquareCap),
      qefw::bit(0x200, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kEndRoundCap),
      qefw::bit(0x400, QEMS_MEMBER(flags), QeDbMlineStyleFlags::kEndInnerArcs),
  };
};

// DWG order; DXF states the flags before the description.
const QeDbDescribedFields& mlineStyleFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  // The entries follow the order of the DWG fields, so moving one changes what is read and
  // written. The name has two entries, since DXF passes it through the repairing hook while DWG
  // takes it as it stands.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbMlineStyle"),
      qefw::only(kDwg, qefw::value("name", T::kString, K::kTV, -1, QEMS_MEMBER(name))),
      qefw::only(kDxf, qefw::hook("name", kDxfNameHook, 2)),
      qefw::value("description", T::kString, K::kTV, 3, QEMS_MEMBER(description)),
      qefw::only(kDwg, qefw::ofObject<qefwkind::FileBits<DwgFlags, K::kBS>>("flags")),
      qefw::only(kDxf, qefw::dxfBefore("description", qefw::value("flags", T::kUInt16, K::kNone, 70, QEMS_MEMBER(flags)))),
      qefw::value<qefwkind::Color>("fill color", 62, QEMS_MEMBER(fillColor)),
      qefw::value("start angle", T::kAngle, K::kBD, 51, QEMS_MEMBER(startAngle)),
      qefw::value("end angle", T::kAngle, K::kBD, 52, QEMS_MEMBER(endAngle)),
      qefw::hook("elements", kElementsHook, 71),
  };
  static const QeDbDescribedFields fields({"AcDbMlineStyle", "AcDbMlineStyle", entries});
  return fields;
}

#undef QEMS_MEMBER

}  // namespace

void QeDbMlineStyle::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // The base class's fields precede the style's own in the stream; writeDwgFields keeps the same
  // order.
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(mlineStyleFields().dwg(), this, filer);
}

void QeDbMlineStyle::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(mlineStyleFields().dwg(), this, filer);
}

// ---------------------------------------------------------------------------
// DXF

int QeDbMlineStyle::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbObject::readDxfFields(filer);
  // A failure in the base class, or a file that ends there, returns before the style's own fields
  // are touched.
  if (rc != 0 || filer->atEOF()) return rc;
  qedbFieldsReadDxf(mlineStyleFields().dxf(), this, filer);
  return 0;
}

void QeDbMlineStyle::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(mlineStyleFields().dxf(), this, filer);
}
