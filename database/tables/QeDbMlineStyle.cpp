#include "database/tables/QeDbMlineStyle.h"

#include <functional>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS_EX(QeDbMlineStyle, QeDbObject, u"AcDbMlineStyle", QE_RX_NO_CONS, 19, 0, 0, u"MLINESTYLE",
                        u"ObjectDBX Classes", 0x3)

namespace {
QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}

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
  holder = qedbTablesOpen(db->linetypeTableId());
  return qedbLinetypeTable(holder.get());
}
}  // namespace

namespace QeDbMlineStyleFlags {
std::uint16_t toDwg(std::uint16_t flags) {
  std::uint16_t out = flags & (kStartSquareCap | kEndSquareCap);
  auto swap = [&](std::uint16_t a, std::uint16_t b) {
    if (flags & a) out |= b;
    if (flags & b) out |= a;
  };
  swap(kFillOn, kDisplayMiters);
  swap(kStartInnerArcs, kStartRoundCap);
  swap(kEndInnerArcs, kEndRoundCap);
  return out;
}
std::uint16_t fromDwg(std::uint16_t dwgFlags) { return toDwg(dwgFlags); }
}  // namespace QeDbMlineStyleFlags

bool qedbIsValidMlineStyleName(const QeString& name) {
  return name.length() <= kMaxNameLength && name.find(u' ') < 0;
}

QeString qedbMakeValidMlineStyleName(const QeString& name) {
  QeString result = name.length() > kMaxNameLength ? name.left(kMaxNameLength) : name;
  result.replace(u' ', u'_');
  return result;
}

// ---------------------------------------------------------------------------
// Implementation

QeDbMlineStyleImpl::QeDbMlineStyleImpl()
    : startAngle(std::numbers::pi / 2.0), endAngle(std::numbers::pi / 2.0) {}

void QeDbMlineStyleImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  auto badIndexColor = [](const QeCmColor& color) {
    return color.isByAci() && color.colorIndex() > 256;
  };
  if ((flags & QeDbMlineStyleFlags::kFillOn) && badIndexColor(fillColor))
    auditInfo->printErrorForObject(self.get(), QeString(u"Fill color"), QeString(), QeString());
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
    if (!qedbTablesOpen(element.linetype)) {
      ++count;
      auditInfo->printErrorForObject(self.get(),
                                     fmt(u"Element(%d) lineType Id %ls", static_cast<int>(i),
                                         auditIdText(element.linetype).c_str()),
                                     QeString(u"Invalid"), QeString(u"ByLayer"));
      if (fixing) element.linetype = byLayer;
    }
    if (badIndexColor(element.color))
      auditInfo->printErrorForObject(self.get(), fmt(u"Element(%d) has invalid color", static_cast<int>(i)),
                                     QeString(), QeString());
  }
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
QeDbMlineStyleImpl* mustImpl(const QeDbMlineStyle* style) {
  QeDbMlineStyleImpl* impl = style->styleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

QeString QeDbMlineStyle::name() const {
  checkOpenForRead();
  return mustImpl(this)->name;
}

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

void QeDbMlineStyle::setFlags(std::uint16_t flags) {
  checkOpenForWrite(true, true);
  mustImpl(this)->flags = flags;
}

int QeDbMlineStyle::numElements() const {
  checkOpenForRead();
  return static_cast<int>(mustImpl(this)->elements.size());
}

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
  QeDbObjectPtr owner = qedbTablesOpen(style->ownerId(), QeDb::kForWrite);
  QeDbDictionary* dictionary = owner ? QeDbDictionary::cast(owner.get()).get() : nullptr;
  if (dictionary && dictionary->has(repaired)) {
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
  if (dictionary) qedbDictionarySetName(dictionary, impl->name, result);
  impl->name = result;
}

// ---------------------------------------------------------------------------
// DWG

void QeDbMlineStyle::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbObject::readDwgFields(filer);
  QeDbMlineStyleImpl* impl = mustImpl(this);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  impl->name = filer->rdString();
  impl->description = filer->rdString();
  impl->flags = QeDbMlineStyleFlags::fromDwg(static_cast<std::uint16_t>(filer->rdInt16()));
  impl->fillColor.dwgIn(filer);
  impl->startAngle = filer->rdDouble();
  impl->endAngle = filer->rdDouble();
  const int count = filer->rdUInt8();
  impl->elements.clear();
  QeDbObjectPtr holder;
  QeDbLinetypeSlotTable* table = file ? linetypeTableOf(filer->database() ? filer->database() : database(), holder)
                                      : nullptr;
  for (int i = 0; i < count; ++i) {
    QeDbMlineStyleElement element;
    element.offset = filer->rdDouble();
    element.color.dwgIn(filer);
    if (file) {
      const int index = filer->rdInt16();
      QeDbObjectId id;
      if (table) {
        try {
          id = table->linetypeTableImpl()->idAt(index);
        } catch (const QeError&) {
          id = QeDbObjectId();
        }
      }
      if (id.isNull()) {
        QeDbDatabase* db = filer->database() ? filer->database() : database();
        if (db) id = lookupOrNull([&] { return db->continuousLinetypeId(); });
      }
      element.linetype = id;
    } else {
      element.linetype = filer->rdHardPointerId();
    }
    impl->elements.push_back(element);
  }
}

void QeDbMlineStyle::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  QeDbMlineStyleImpl* impl = mustImpl(this);
  const bool file = filer->filerType() == QeDbFilerType::kFile;
  filer->wrString(impl->name);
  filer->wrString(impl->description);
  filer->wrInt16(static_cast<std::int16_t>(QeDbMlineStyleFlags::toDwg(impl->flags)));
  impl->fillColor.dwgOut(filer);
  filer->wrDouble(impl->startAngle);
  filer->wrDouble(impl->endAngle);
  const std::size_t count = impl->elements.size() > 255 ? 255 : impl->elements.size();
  filer->wrUInt8(static_cast<std::uint8_t>(count));
  QeDbObjectPtr holder;
  QeDbLinetypeSlotTable* table = file ? linetypeTableOf(filer->database() ? filer->database() : database(), holder)
                                      : nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const QeDbMlineStyleElement& element = impl->elements[i];
    filer->wrDouble(element.offset);
    element.color.dwgOut(filer);
    if (file) {
      const int index = table ? table->linetypeTableImpl()->indexOfId(element.linetype) : -1;
      if (index < 0) throw QeError(eQeInvalidKey);
      filer->wrInt16(static_cast<std::int16_t>(index));
    } else {
      filer->wrHardPointerId(element.linetype);
    }
  }
}

// ---------------------------------------------------------------------------
// DXF

int QeDbMlineStyle::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  if (filer->nextItem() != 100) {
    filer->pushBackItem();
    return 0;
  }
  const QeString marker = filer->rdStringValue();
  QeRxClass* cls = classDescriptor();
  if (marker != u"AcDbMlineStyle" && !(cls && marker == cls->className())) {
    filer->pushBackItem();
    return 0;
  }
  QeDbMlineStyleImpl* impl = mustImpl(this);
  QeDbDatabase* db = database() ? database() : filer->database();
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    switch (filer->nextItem()) {
      case 2: {
        QeString name = filer->rdStringValue();
        name.trimLeft(u' ');
        impl->name = name;
        qedbRepairMlineStyleName(this, filer->auditInfo());
        break;
      }
      case 3:
        impl->description = filer->rdStringValue();
        break;
      case 51:
        impl->startAngle = filer->rdAngle();
        break;
      case 52:
        impl->endAngle = filer->rdAngle();
        break;
      case 62:
        filer->pushBackItem();
        impl->fillColor.readDxfFields(filer, 0);
        break;
      case 70:
        impl->flags = static_cast<std::uint16_t>(filer->rdInt16());
        break;
      case 71: {
        const int count = filer->rdInt16();
        QeDbObjectPtr holder;
        QeDbLinetypeSlotTable* table = linetypeTableOf(db, holder);
        // The groups give the whole list: a style read again (a DXF edit of
        // a live style) must not keep its old elements as well.
        impl->elements.clear();
        // Each element: 49 offset, the colour groups, 6 linetype name. A
        // group out of place ends the elements.
        for (int i = 0; i < count && !filer->atSubclassDataEnd(); ++i) {
          QeDbMlineStyleElement element;
          if (filer->nextItem() != 49) {
            filer->pushBackItem();
            break;
          }
          element.offset = filer->rdDouble();
          if (!filer->atSubclassDataEnd()) element.color.readDxfFields(filer, 0);
          if (!filer->atSubclassDataEnd()) {
            if (filer->nextItem() == 6) {
              const QeString name = filer->rdStringValue();
              QeDbObjectId id = table ? table->getIdAt(name) : QeDbObjectId();
              if (id.isNull() && table) id = table->getIdAt(QeString(u"CONTINUOUS"));
              element.linetype = id;
            } else {
              filer->pushBackItem();
            }
          }
          impl->elements.push_back(element);
        }
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

void QeDbMlineStyle::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  QeDbMlineStyleImpl* impl = mustImpl(this);
  QeDbDatabase* db = database() ? database() : filer->database();
  filer->wrSubclassMarker(QeString(u"AcDbMlineStyle"));
  filer->wrString(2, impl->name);
  filer->wrInt16(70, static_cast<std::int16_t>(impl->flags));
  filer->wrString(3, impl->description);
  impl->fillColor.writeDxfFields(filer, 0);
  filer->wrAngle(51, impl->startAngle);
  filer->wrAngle(52, impl->endAngle);
  filer->wrInt16(71, static_cast<std::int16_t>(impl->elements.size()));
  const QeDbObjectId byLayer = db ? lookupOrNull([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
  const QeDbObjectId byBlock = db ? lookupOrNull([&] { return db->byBlockLinetypeId(); }) : QeDbObjectId();
  for (const QeDbMlineStyleElement& element : impl->elements) {
    filer->wrDouble(49, element.offset);
    element.color.writeDxfFields(filer, 0);
    QeString name;
    if (!element.linetype.isNull() && element.linetype == byLayer)
      name = u"BYLAYER";
    else if (!element.linetype.isNull() && element.linetype == byBlock)
      name = u"BYBLOCK";
    else
      name = qedbSymbolTableRecordName(element.linetype);
    filer->wrString(6, name);
  }
}
