#include "database/entities/objects/QeDbColor.h"

#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/objects/QeDbAcadItems.h"
#include "kernel/QeString.h"

namespace {

// The value of a group whose code is read already.
void skipValue(QeDbDxfFiler* f) {
  f->pushBackItem();
  f->readRb();
}

const QeString kAcad(u"ACAD");

QeDbColorImpl* colorOf(const QeDbObject* o) { return static_cast<const QeDbColor*>(o)->colorImpl(); }

using Items = QeDbAcadItems;

Items itemsOf(const QeResBufPtr& chain) { return qedbAcadItems(chain); }
QeResBufPtr chainOf(const Items& items) { return qedbAcadChain(items); }

bool isColorMarker(const QeResBufPtr& rb) {
  return rb->restype() == 1000 && QeEqualNoCase(rb->getString().c_str(), kQeDbColorXDataMarker);
}

std::size_t findMarker(const Items& items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (isColorMarker(items[i])) return i;
  return items.size();
}

// The three items behind the marker, in the types they must have.
bool wellFormedAt(const Items& items, std::size_t marker) {
  return marker + 3 < items.size() && items[marker + 1]->restype() == 1070 && items[marker + 2]->restype() == 1071 &&
         items[marker + 3]->restype() == 1000;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbColor, QeDbObject, u"AcDbColor", (qedbMakeWithImpl<QeDbColor, QeDbColorImpl>))

// ---------------------------------------------------------------------------
// Round trip through older files

void QeDbColorImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  if (saveArg != 0 || version > QeDbVersion::kAC1015) return;
  Items items = itemsOf(xdataFor(object, kAcad));
  const Items full = {QeResBuf::newString(1000, QeString(kQeDbColorXDataMarker)),
                      QeResBuf::newInt16(1070, static_cast<std::int16_t>(
                                                   qeCmNearestColorIndex(m_color.red(), m_color.green(), m_color.blue()))),
                      QeResBuf::newInt32(1071, static_cast<std::int32_t>(m_color.color())),
                      QeResBuf::newString(1000, m_color.qualifiedName())};
  items.insert(items.begin(), full.begin(), full.end());
  if (QeDbDatabase* db = database()) db->addRegAppName(kAcad);
  QeDbObjectImpl::setExtendedData(object, chainOf(items).get(), 16383, false);
}

void QeDbColorImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  Items items = itemsOf(xdataFor(object, kAcad));
  const std::size_t marker = findMarker(items);
  if (marker == items.size() || !wellFormedAt(items, marker)) return;
  QeCmColor color;
  color.setColor(static_cast<std::uint32_t>(items[marker + 2]->getInt32()));
  color.setNamesFromQualifiedName(items[marker + 3]->getString());
  m_color = color;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(marker), items.begin() + static_cast<std::ptrdiff_t>(marker + 4));
  QeDbObjectImpl::setExtendedData(object, chainOf(items).get(), 16383, false);
}

void QeDbColorImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0 || !self) return;
  Items items = itemsOf(xdataFor(self.get(), kAcad));
  const std::size_t marker = findMarker(items);
  // A well-formed sequence is gone after loading; one still here is damage.
  if (marker == items.size()) return;
  QeDbDatabase* db = database();
  auditInfo->printErrorForObject(self.get(), QeString(kQeDbColorXDataMarker), qedbFormatMessage(db, 497),
                                 qedbFormatMessage(db, 516));
  auditInfo->addErrorsFound(1);
  if (!auditInfo->isFixing()) return;
  // The marker goes, with those of the three items behind it that have
  // their types.
  static const int kTypes[3] = {1070, 1071, 1000};
  std::size_t end = marker + 1;
  while (end < items.size() && end - marker <= 3 && items[end]->restype() == kTypes[end - marker - 1]) ++end;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(marker), items.begin() + static_cast<std::ptrdiff_t>(end));
  QeDbObjectImpl::setExtendedData(self.get(), chainOf(items).get(), 16383, false);
  auditInfo->addErrorsFixed(1);
}

// ---------------------------------------------------------------------------
// Public class

QeDbColor::QeDbColor(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbColor::~QeDbColor() = default;
QeSmartPtr<QeDbColor> QeDbColor::createObject() { return qedbCreateObject<QeDbColor>(); }

const QeCmColor& QeDbColor::cmColor() const {
  checkOpenForRead();
  return colorImpl()->m_color;
}

void QeDbColor::setColor(const QeCmColor& color) {
  checkOpenForWrite();
  QeCmColor& stored = colorImpl()->m_color;
  stored.setColor(color.color());
  stored.setNames(color.colorName(), color.bookName());
}

QeEntityColor QeDbColor::entityColor() const {
  checkOpenForRead();
  return colorImpl()->m_color.entityColor();
}

// ---------------------------------------------------------------------------
// Fields

namespace {

#define QECO_COLOUR qefw::ref([](const QeDbObject* o, int) { return &colorOf(o)->m_color; })


// The marker alone reads as ByLayer.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  colorOf(o)->m_color.setColorMethod(QeCm::kByLayer);
}};

void skipGroup(QeDbObject*, QeDbDxfFiler* f, int) { skipValue(f); }

}  // namespace

const QeDbDescribedFields& qedbColorFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbColor"),
      qefw::start("by layer", kDxfStartHook),
      // The colour groups come as one run: 62, then 420 and 430 when present.
      qefw::value<qefwkind::ColorAfterAC1015>("colour", 62, QECO_COLOUR),
  };
  static const QeDbDescribedFields fields({"AcDbColor", "DBCOLOR", entries, skipGroup});
  return fields;
}

void qedbColorInitClasses() {
  if (QeDbColor::desc()) return;
  QeDbColor::rxInit();
}

void qedbColorUninitClasses() {
  if (!QeDbColor::desc()) return;
  QeDbColor::rxUninit();
}
