#include "database/entities/images/QeDbUnderlay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbPasswordStore.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntityOverrules.h"
#include "database/entities/QeDbText.h"
#include "database/entities/clip/QeDbInvertedOutline.h"
#include "database/text/QeDbMTextSupport.h"
#include "geometry/QeGeScale3d.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiInvertedClipBoundary.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {

QeRxObjectPtr makeNothing() { return QeRxObjectPtr(); }

// A new PDF reference shows its page at full contrast, unfaded.
class QeDbPdfReferenceImpl : public QeDbUnderlayReferenceImpl {
public:
  QeDbPdfReferenceImpl() {
    m_contrast = 100;
    m_fade = 0;
  }
};

QeDbUnderlayReferenceImpl* refOf(const QeDbObject* o) { return static_cast<QeDbUnderlayReferenceImpl*>(o->impl()); }

std::atomic<bool> g_moduleTried[3];
std::atomic<int> g_moduleLookups[3];

// The kind's module, looked for once per process.
bool tryModuleOnce(int kind, const char16_t* name) {
  if (g_moduleTried[kind].exchange(true)) return false;
  ++g_moduleLookups[kind];
  if (QeRxDynamicLinker* linker = GetDynamicLinker()) {
    try {
      QeRxModulePtr module = linker->obtainModule(QeString(name), true);
    } catch (const QeError&) {
    }
  }
  return true;
}

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;

// Reference: the clip boundary's points, counted in DWG, one group each in
// DXF; the inverted boundary travels only in copies and undo.
bool carriesInverted(const QeDbObject* o, const QeDbFiler* filer) {
  return (refOf(o)->m_flags & QeDbUnderlayReferenceImpl::kClipInverted) && filer->filerType() != QeDbFilerType::kFile;
}

void dwgInClip(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbUnderlayReferenceImpl* r = refOf(o);
  r->m_clip.clear();
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 16);
  r->m_clip.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) r->m_clip.push_back(filer->rdPoint2d());
  if (!carriesInverted(o, filer)) return;
  r->m_invertedClip.clear();
  const int inverted = qedbFieldCheckedCount(static_cast<std::uint16_t>(filer->rdInt16()), filer->bytesRemaining(), 16);
  r->m_invertedClip.reserve(static_cast<std::size_t>(inverted));
  for (int i = 0; i < inverted; ++i) r->m_invertedClip.push_back(filer->rdPoint2d());
}
void dwgOutClip(const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  const QeDbUnderlayReferenceImpl* r = refOf(o);
  filer->wrInt32(static_cast<std::int32_t>(r->m_clip.size()));
  for (const QeGePoint2d& p : r->m_clip) filer->wrPoint2d(p);
  if (!carriesInverted(o, filer)) return;
  filer->wrInt16(static_cast<std::int16_t>(r->m_invertedClip.size()));
  for (const QeGePoint2d& p : r->m_invertedClip) filer->wrPoint2d(p);
}
const QeDbFieldHook kDwgClipHook{dwgInClip, dwgOutClip, nullptr, nullptr};

void dxfClearClip(QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  refOf(o)->m_clip.clear();
  refOf(o)->m_invertedClip.clear();
}
void dxfInClipPoint(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  const QeGePoint3d p = filer->rdPoint3d();
  refOf(o)->m_clip.emplace_back(p.x, p.y);
}
void dxfOutClip(const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
  const QeDbUnderlayReferenceImpl* r = refOf(o);
  for (const QeGePoint2d& p : r->m_clip) filer->wrPoint2d(11, p);
  if (!carriesInverted(o, filer)) return;
  filer->wrInt16(170, static_cast<std::int16_t>(r->m_invertedClip.size()));
  for (const QeGePoint2d& p : r->m_invertedClip) filer->wrPoint2d(12, p);
}
void dxfInInvertedCount(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  // Room for the points that follow; the count itself is not trusted.
  const int count = static_cast<std::uint16_t>(filer->rdInt16());
  refOf(o)->m_invertedClip.reserve(static_cast<std::size_t>(count));
}
void dxfInInvertedPoint(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  const QeGePoint3d p = filer->rdPoint3d();
  refOf(o)->m_invertedClip.emplace_back(p.x, p.y);
}
const QeDbFieldHook kClearClipHook{nullptr, nullptr, dxfClearClip, nullptr};
const QeDbFieldHook kClipPointHook{nullptr, nullptr, dxfInClipPoint, dxfOutClip};
const QeDbFieldHook kInvertedCountHook{nullptr, nullptr, dxfInInvertedCount, nullptr};
const QeDbFieldHook kInvertedPointHook{nullptr, nullptr, dxfInInvertedPoint, nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// Classes

QEDB_DEFINE_MEMBERS(QeDbUnderlayItem, QeRxObject, u"QeDbUnderlayItem", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDgnUnderlayItem, QeDbUnderlayItem, u"QeDbDgnUnderlayItem", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbUnderlayFile, QeRxObject, u"QeDbUnderlayFile", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbUnderlayHostPE, QeRxObject, u"QeDbUnderlayHostPE", QE_RX_NO_CONS)

QEDB_DEFINE_MEMBERS(QeDbUnderlayDefinition, QeDbObject, u"AcDbUnderlayDefinition", makeNothing)
QEDB_DEFINE_MEMBERS(QeDbDwfDefinition, QeDbUnderlayDefinition, u"AcDbDwfDefinition", (qedbMakeWithImpl<QeDbDwfDefinition, QeDbUnderlayDefinitionImpl>))
QEDB_DEFINE_MEMBERS(QeDbDgnDefinition, QeDbUnderlayDefinition, u"AcDbDgnDefinition", (qedbMakeWithImpl<QeDbDgnDefinition, QeDbUnderlayDefinitionImpl>))
QEDB_DEFINE_MEMBERS(QeDbPdfDefinition, QeDbUnderlayDefinition, u"AcDbPdfDefinition", (qedbMakeWithImpl<QeDbPdfDefinition, QeDbUnderlayDefinitionImpl>))
QEDB_DEFINE_MEMBERS(QeDbUnderlayReference, QeDbEntity, u"AcDbUnderlayReference", makeNothing)
QEDB_DEFINE_MEMBERS(QeDbPdfReference, QeDbUnderlayReference, u"AcDbPdfReference", (qedbMakeWithImpl<QeDbPdfReference, QeDbPdfReferenceImpl>))
QEDB_DEFINE_MEMBERS(QeDbDwfReference, QeDbUnderlayReference, u"AcDbDwfReference", (qedbMakeWithImpl<QeDbDwfReference, QeDbUnderlayReferenceImpl>))
QEDB_DEFINE_MEMBERS(QeDbDgnReference, QeDbUnderlayReference, u"AcDbDgnReference", (qedbMakeWithImpl<QeDbDgnReference, QeDbUnderlayReferenceImpl>))

// ---------------------------------------------------------------------------
// Definitions

QeDbUnderlayDefinition::QeDbUnderlayDefinition(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbUnderlayDefinition::~QeDbUnderlayDefinition() = default;

#define QEDB_UNDERLAY_DEFINITION(Name, Kind, Module)                                       \
  Name::Name(QeDbObjectImpl* impl) : QeDbUnderlayDefinition(impl) {}                       \
  Name::~Name() = default;                                                                 \
  QeSmartPtr<Name> Name::createObject() { return qedbCreateObject<Name>(); }               \
  bool Name::loadUnderlayModule() const { return tryModuleOnce(Kind, Module); }
QEDB_UNDERLAY_DEFINITION(QeDbDwfDefinition, 0, u"Vessk_DwfUnderlay")
QEDB_UNDERLAY_DEFINITION(QeDbDgnDefinition, 1, u"Vessk_DgnUnderlay")
QEDB_UNDERLAY_DEFINITION(QeDbPdfDefinition, 2, u"PdfModuleVI.tx")
#undef QEDB_UNDERLAY_DEFINITION

int QeDbUnderlayDefinition::moduleLookups(int kind) { return kind >= 0 && kind < 3 ? g_moduleLookups[kind].load() : 0; }

QeString QeDbUnderlayDefinition::sourceFileName() const {
  checkOpenForRead();
  return defImpl()->m_sourceFileName;
}

void QeDbUnderlayDefinition::setSourceFileName(const QeString& name) {
  checkOpenForWrite();
  defImpl()->m_sourceFileName = name;
  defImpl()->m_activeFileName = QeString();
}

QeString QeDbUnderlayDefinition::itemName() const {
  checkOpenForRead();
  return defImpl()->m_itemName;
}

void QeDbUnderlayDefinition::setItemName(const QeString& name) {
  checkOpenForWrite();
  defImpl()->m_itemName = name;
}

QeString QeDbUnderlayDefinition::activeFileName() const {
  checkOpenForRead();
  QeDbUnderlayDefinitionImpl* d = defImpl();
  if (d->m_activeFileName.isEmpty()) {
    QeDbDatabase* db = database();
    if (!db) throw QeError(eQeNoDatabase);
    if (QeDbHostAppServices* host = db->appServices())
      d->m_activeFileName = host->locateFile(d->m_sourceFileName, db, QeFindFileHint::UnderlayFile);
  }
  return d->m_activeFileName;
}

namespace {

// The first "NOLOAD" text of the definition's "ACAD" extended data leaves it.
void removeNoLoadMark(QeDbUnderlayDefinition* def) {
  QeResBufPtr chain = def->xdataFor(QeString(u"ACAD"));
  QeResBuf* before = nullptr;
  for (QeResBuf* at = chain.get(); at; before = at, at = at->nextPtr()) {
    if (!before || at->restype() != 1000 || at->getString() != QeString(u"NOLOAD")) continue;
    before->setNext(at->nextPtr());
    const bool wasWrite = def->isWriteEnabled();
    if (!wasWrite && def->upgradeToWrite() != 0) return;
    def->setExtendedData(chain.get());
    if (!wasWrite) def->downgradeFromWrite();
    return;
  }
}

}  // namespace

int QeDbUnderlayDefinition::load(const QeString& password) {
  checkOpenForRead();
  QeDbUnderlayDefinitionImpl* d = defImpl();
  // A load asked for explicitly is the one the first query would make.
  d->m_loadPending = false;
  const QeRxClass* peClass = QeDbUnderlayHostPE::desc();
  // queryProtocol answers with a reference of its own, which is adopted.
  auto extension = [&] {
    QeRxObject* found = peClass ? queryProtocol(peClass) : nullptr;
    return QeSmartPtr<QeDbUnderlayHostPE>(static_cast<QeDbUnderlayHostPE*>(found), kQeAdoptRef);
  };
  QeSmartPtr<QeDbUnderlayHostPE> pe = extension();
  if (!pe) {
    if (!loadUnderlayModule()) return eQeProtocolExtensionBad;
    pe = extension();
    if (!pe) return eQeProtocolExtensionBad;
  }
  const QeString path = activeFileName();
  QeDbUnderlayFilePtr file;
  int err = pe->load(path, password, file);
  if (err == eQeIncorrectPassword) {
    QeDbDatabase* db = database();
    if (!db) return eQeNoDatabase;
    QeDbHostAppServices* host = db->appServices();
    if (QeDbPasswordStore* store = host ? host->passwordStore() : nullptr) {
      for (QePwdIteratorPtr it = store->newIterator(); it && !it->done() && err == eQeIncorrectPassword; it->next()) {
        QeString stored;
        it->get(stored);
        err = pe->load(path, stored, file);
      }
    }
    if (err == eQeIncorrectPassword) {
      QeString asked;
      if (!host || !host->askPassword(path, false, asked)) return eQeIncorrectPassword;
      err = pe->load(path, asked, file);
      if (err == 0)
        if (QeDbPasswordStore* store = host->passwordStore()) store->add(asked);
    }
  }
  if (err != 0) {
    d->m_loadFailed = true;
    return err;
  }
  d->m_item = file ? file->getItem(d->m_itemName) : QeDbUnderlayItemPtr();
  d->m_loaded = !d->m_item.isNull();
  if (!d->m_loaded) return eQeKeyNotFound;
  d->m_loadFailed = false;
  removeNoLoadMark(this);
  return 0;
}

bool QeDbUnderlayDefinition::isLoaded() const {
  checkOpenForRead();
  QeDbUnderlayDefinitionImpl* d = defImpl();
  if (d->m_loadPending) {
    d->m_loadPending = false;
    if (!d->m_noLoad) const_cast<QeDbUnderlayDefinition*>(this)->load();
  }
  return d->m_loaded;
}

bool QeDbUnderlayDefinition::loadFailed() const {
  checkOpenForRead();
  return defImpl()->m_loadFailed;
}

bool QeDbUnderlayDefinition::isNoLoad() const {
  checkOpenForRead();
  return defImpl()->m_noLoad;
}

QeDbUnderlayItemPtr QeDbUnderlayDefinition::underlayItem() const {
  checkOpenForRead();
  return defImpl()->m_item;
}

QeDbObjectId QeDbUnderlayDefinition::addToDictionary(QeDbDatabase* db, const QeString& name) {
  if (name.isEmpty()) throw QeError(eQeInvalidInput);
  if (!objectId().isNull()) return objectId();
  if (!db) throw QeError(eQeNoDatabase);
  const QeString key = dictionaryKey(classDescriptor());
  QeDbObjectPtr opened;
  if (db->namedObjectsDictionaryId().openObject(opened, QeDb::kForRead) != 0) throw QeError(eQeNotThatKindOfClass);
  auto* root = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!root) throw QeError(eQeNotThatKindOfClass);
  QeDbObjectId kindId = root->getIdAt(key);
  if (kindId.isNull()) {
    if (opened->upgradeToWrite() != 0) throw QeError(eQeNotOpenForWrite);
    QeSmartPtr<QeDbDictionary> made = QeDbDictionary::createObject();
    kindId = root->putByName(key, made.get());
  }
  opened = nullptr;
  QeDbObjectPtr kindObject;
  if (kindId.openObject(kindObject, QeDb::kForWrite) != 0) throw QeError(eQeNotThatKindOfClass);
  auto* kindDictionary = dynamic_cast<QeDbDictionary*>(kindObject.get());
  if (!kindDictionary) throw QeError(eQeNotThatKindOfClass);
  if (kindDictionary->has(name)) throw QeError(eQeDuplicateKey);
  return kindDictionary->putByName(name, this);
}

void QeDbUnderlayDefinitionImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  QeResBufPtr chain = object->xdataFor(QeString(u"ACAD"));
  for (QeResBuf* at = chain.get(); at; at = at->nextPtr()) {
    if (at->restype() != 1000) continue;
    m_noLoad = at->getString() == QeString(u"NOLOAD");
    break;
  }
}

QeString QeDbUnderlayDefinition::dictionaryKey(const QeRxClass* cls) {
  return QeString(u"ACAD_") + (cls ? cls->dxfClassName() : QeString()) + QeString(u"S");
}

const QeDbFieldStepList& QeDbUnderlayDefinition::fieldList() {
#define QEUD_MEMBER(member) QEFW_MEMBER(QeDbUnderlayDefinition, defImpl, member)
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbUnderlayDefinition"),
      qefw::value("file name", T::kString, K::kTV, 1, QEUD_MEMBER(m_sourceFileName)),
      qefw::value("item name", T::kString, K::kTV, 2, QEUD_MEMBER(m_itemName)),
  };
#undef QEUD_MEMBER
  static const QeDbFieldStepList list{"AcDbUnderlayDefinition", steps};
  return list;
}

QEDB_DEFINE_FIELD_LIST_FILING(QeDbUnderlayDefinition, qedbReadFieldListDxf)

// ---------------------------------------------------------------------------
// References

QeDbUnderlayReference::QeDbUnderlayReference(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbUnderlayReference::~QeDbUnderlayReference() = default;

#define QEDB_UNDERLAY_REFERENCE(Name, Flags)                                           \
  Name::Name(QeDbObjectImpl* impl) : QeDbUnderlayReference(impl) {}                    \
  Name::~Name() = default;                                                             \
  QeSmartPtr<Name> Name::createObject() { return qedbCreateObject<Name>(); }           \
  std::uint32_t Name::setTraitsImpl(QeGiSubEntityTraits* traits) const {               \
    return QeDbUnderlayReference::setTraitsImpl(traits) | (Flags);                     \
  }
QEDB_UNDERLAY_REFERENCE(QeDbDwfReference, 0)
QEDB_UNDERLAY_REFERENCE(QeDbDgnReference, 0)
// A page's content depends on how it is drawn.
QEDB_UNDERLAY_REFERENCE(QeDbPdfReference, 0x100u)
#undef QEDB_UNDERLAY_REFERENCE

QeDbObjectId QeDbUnderlayReference::definitionId() const {
  checkOpenForRead();
  return refImpl()->m_definition;
}

void QeDbUnderlayReference::setDefinitionId(const QeDbObjectId& id) {
  checkOpenForWrite();
  refImpl()->m_definition = id;
}

QeGePoint3d QeDbUnderlayReference::position() const {
  checkOpenForRead();
  return refImpl()->m_position;
}

QeGeVector3d QeDbUnderlayReference::scaleFactors() const {
  checkOpenForRead();
  return refImpl()->m_scale;
}

double QeDbUnderlayReference::rotation() const {
  checkOpenForRead();
  return refImpl()->m_rotation;
}

QeGeVector3d QeDbUnderlayReference::normal() const {
  checkOpenForRead();
  return refImpl()->m_normal;
}

std::uint8_t QeDbUnderlayReference::flags() const {
  checkOpenForRead();
  return refImpl()->m_flags;
}

std::uint8_t QeDbUnderlayReference::contrast() const {
  checkOpenForRead();
  return refImpl()->m_contrast;
}

std::uint8_t QeDbUnderlayReference::fade() const {
  checkOpenForRead();
  return refImpl()->m_fade;
}

const std::vector<QeGePoint2d>& QeDbUnderlayReference::clipBoundary() const {
  checkOpenForRead();
  return refImpl()->m_clip;
}

QeGeMatrix3d QeDbUnderlayReference::transform() const {
  checkOpenForRead();
  const QeDbUnderlayReferenceImpl* r = refImpl();
  QeGeMatrix3d scaling;
  scaling.setToScaling(QeGeScale3d(r->m_scale.x, r->m_scale.y, r->m_scale.z));
  return QeGeMatrix3d::planeToWorld(r->m_normal) * QeGeMatrix3d::translation(r->m_position.asVector()) *
         QeGeMatrix3d::rotation(r->m_rotation, QeGeVector3d::kZAxis) * scaling;
}

int QeDbUnderlayReference::setTransform(const QeGeMatrix3d& matrix) {
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  matrix.getCoordSystem(origin, x, y, z);
  if (!x.isPerpendicularTo(y) || !y.isPerpendicularTo(z) || !x.isPerpendicularTo(z)) return eQeCannotTransformNonOrtho;
  if (z.isZeroLength()) return eQeCannotTransformNonOrtho;
  checkOpenForWrite();
  QeDbUnderlayReferenceImpl* r = refImpl();
  r->m_normal = z.normal();
  const QeGeMatrix3d local = QeGeMatrix3d::worldToPlane(r->m_normal) * matrix;
  QeGePoint3d o;
  QeGeVector3d ax, ay, az;
  local.getCoordSystem(o, ax, ay, az);
  QeGeVector3d scale(ax.length(), ay.length(), az.length());
  if (!(local.det() > 0.0)) scale.x = -scale.x;
  const QeGeVector3d xAxis = ax / scale.x;
  double rotation = std::atan2(xAxis.y, xAxis.x);
  if (rotation < 0.0) rotation += 2.0 * M_PI;
  r->m_scale = scale;
  r->m_rotation = rotation;
  r->m_position = o;
  return 0;
}

QeGeMatrix3d QeDbUnderlayReference::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(refImpl()->m_normal);
}

int QeDbUnderlayReference::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  return setTransform(matrix * transform());
}

int QeDbUnderlayReference::kind() const {
  if (dynamic_cast<const QeDbDwfReference*>(this)) return 0;
  if (dynamic_cast<const QeDbDgnReference*>(this)) return 1;
  return 2;
}

namespace {

QeSmartPtr<QeDbUnderlayDefinition> openDefinition(const QeDbObjectId& id) {
  if (id.isNull()) return QeSmartPtr<QeDbUnderlayDefinition>();
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return QeSmartPtr<QeDbUnderlayDefinition>();
  auto* def = dynamic_cast<QeDbUnderlayDefinition*>(object.get());
  if (!def) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeDbUnderlayDefinition>(def);
}

// The loaded item of a reference's definition: eQeNullObjectId without a
// definition, eQeFileNotFound when it is not loaded.
int loadedItem(const QeDbObjectId& id, QeDbUnderlayItemPtr& item) {
  QeSmartPtr<QeDbUnderlayDefinition> def = openDefinition(id);
  if (!def) return eQeNullObjectId;
  if (!def->isLoaded()) return eQeFileNotFound;
  item = def->underlayItem();
  return item ? 0 : eQeFileNotFound;
}

// Two points are a rectangle: corners ordered lower left, upper right.
std::vector<QeGePoint2d> ordered(std::vector<QeGePoint2d> points) {
  if (points.size() == 2) {
    const QeGePoint2d a = points[0], b = points[1];
    points[0] = QeGePoint2d(std::min(a.x, b.x), std::min(a.y, b.y));
    points[1] = QeGePoint2d(std::max(a.x, b.x), std::max(a.y, b.y));
  }
  return points;
}

std::vector<QeGePoint2d> extentsCorners(const QeDbUnderlayItem* item) {
  QeGePoint2d min, max;
  if (!item || !item->extents(min, max)) return {};
  return ordered({min, max});
}

// The outline of a boundary, closed, at z 0 in the underlay's coordinates.
std::vector<QeGePoint3d> framePoints(const std::vector<QeGePoint2d>& points) {
  std::vector<QeGePoint3d> out;
  if (points.size() == 2) {
    const QeGePoint2d& a = points[0];
    const QeGePoint2d& b = points[1];
    out = {{a.x, a.y, 0.0}, {a.x, b.y, 0.0}, {b.x, b.y, 0.0}, {b.x, a.y, 0.0}, {a.x, a.y, 0.0}};
    return out;
  }
  for (const QeGePoint2d& p : points) out.emplace_back(p.x, p.y, 0.0);
  if (out.size() > 1 && !out.back().isEqualTo(out.front())) out.push_back(out.front());
  return out;
}

void drawOutline(QeGiGeometry& geometry, const std::vector<QeGePoint2d>& points) {
  const std::vector<QeGePoint3d> frame = framePoints(points);
  if (frame.size() > 1) geometry.polyline(static_cast<std::int32_t>(frame.size()), frame.data(), nullptr, -1);
}

QeDbUnderlayDrawContext drawContextOf(const QeDbUnderlayReferenceImpl* r) {
  QeDbUnderlayDrawContext context;
  context.contrast = r->m_contrast;
  context.fade = r->m_fade;
  context.monochrome = (r->m_flags & QeDbUnderlayReferenceImpl::kMonochrome) != 0;
  context.adjustColorForBackground = (r->m_flags & QeDbUnderlayReferenceImpl::kAdjustForBackground) != 0;
  return context;
}

// The kind's frame setting; -1 without a database.
int frameSetting(const QeDbDatabase* db, int kind) {
  if (!db) return -1;
  return kind == 0 ? db->getDWFFRAME() : kind == 1 ? db->getDGNFRAME() : db->getPDFFRAME();
}

// Pushes the clip of the points, inverted when the reference says so.
void pushClip(const QeDbUnderlayReference* ref, QeGiGeometry& geometry, const std::vector<QeGePoint2d>& points,
              const QeGeMatrix3d& back) {
  const QeDbUnderlayReferenceImpl* r = ref->refImpl();
  QeGiClipBoundary boundary;
  boundary.normal = r->m_normal;
  boundary.point = r->m_position;
  boundary.inverseBlockRefXForm = back;
  if (r->m_flags & QeDbUnderlayReferenceImpl::kClipInverted) {
    boundary.points = ref->invertedClipBoundary();
    QeGiInvertedClipBoundary inverted;
    inverted.setPoints(std::make_shared<const QeGiInvertedClipBoundary::Points>(points));
    geometry.pushClipBoundaryEx(&boundary, &inverted);
    return;
  }
  boundary.points = points;
  geometry.pushClipBoundary(&boundary);
}

constexpr double kFailureTextHeight = 0.2;
const QeGeVector3d kUp(0.0, 0.0, 1.0), kAlong(1.0, 0.0, 0.0);

// Only the wire-frame style shows underlays: a notice fitted across the
// document's width, as a single-line text aligned between its sides lays it.
void drawNotice(QeGiViewportDraw* viewportDraw, const QeDbUnderlayItem* item, QeDbDatabase* db) {
  QeGePoint2d min, max;
  if (!db || !item->extents(min, max)) return;
  const QeGePoint3d left(min.x, (min.y + max.y) / 2.0, 0.0), right(max.x, left.y, 0.0);
  const QeDbObjectId styleId = db->firstTextStyleId();
  QeSmartPtr<QeDbText> notice = QeDbText::createObject();
  notice->setTextString(QeString(u"Underlays can only be viewed in the 2D wireframe visual style."));
  notice->setDatabaseDefaults(db);
  if (!styleId.isNull()) notice->setTextStyle(styleId);
  notice->setPosition(left);
  notice->setAlignmentPoint(right);
  notice->setHorizontalMode(QeDbTextMode::kAligned);
  notice->setVerticalMode(QeDbTextMode::kVMiddle);
  notice->adjustAlignment(db);
  QeGiTextStyle style = qedbGiTextStyleOf(styleId);
  style.textSize = notice->height();
  QeGiSubEntityTraits& traits = viewportDraw->subEntityTraits();
  const std::int32_t fill = traits.fillType();
  traits.setFillType(kQeGiFillAlways);
  viewportDraw->geometry().textStyled(left, kUp, kAlong, notice->textString(), -1, false, style);
  traits.setFillType(fill);
}

}  // namespace

bool QeDbUnderlayReference::isFrameVisible() const {
  checkOpenForRead();
  const int setting = frameSetting(database(), kind());
  if (setting < 0) throw QeError(eQeNoDatabase);
  return setting != 0;
}

bool QeDbUnderlayReference::isFramePlottable() const {
  checkOpenForRead();
  const int setting = frameSetting(database(), kind());
  if (setting < 0) throw QeError(eQeNoDatabase);
  return setting == 1;
}

bool QeDbUnderlayReference::isContentSnappableImpl() const {
  checkOpenForRead();
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  static const char16_t* const kNames[] = {u"DWFOSNAP", u"DGNOSNAP", u"PDFOSNAP"};
  try {
    QeResBufPtr value = db->getSysVar(QeString(kNames[kind()]));
    return !value || value->getInt16() != 0;
  } catch (const QeError&) {
    // A host that keeps no such setting has it at its default, on.
    return true;
  }
}

int QeDbUnderlayReference::snapPointsImpl(int mode, std::int32_t marker, const QeGePoint3d& pick,
                                          const QeGePoint3d& last, const QeGeMatrix3d& view,
                                          std::vector<QeGePoint3d>& points) const {
  if (QeDbGripPointsPE::desc()) {
    QeRxObject* found = queryProtocol(QeDbGripPointsPE::desc());
    if (QeSmartPtr<QeDbGripPointsPE> pe{static_cast<QeDbGripPointsPE*>(found), kQeAdoptRef})
      return pe->getOsnapPoints(this, mode, pick, points);
  }
  checkOpenForRead();
  QeDbUnderlayItemPtr item;
  if (const int rc = loadedItem(refImpl()->m_definition, item)) return rc;
  std::vector<std::int32_t> geometryIds;
  return item->snapPoints(transform(), mode, marker, pick, last, QeGeMatrix3d(), view, points, geometryIds);
}

int QeDbUnderlayReference::underlayLayerCount() const {
  checkOpenForRead();
  QeSmartPtr<QeDbUnderlayDefinition> def = openDefinition(refImpl()->m_definition);
  if (!def || !def->isLoaded()) return 0;
  QeDbUnderlayItemPtr item = def->underlayItem();
  return item ? item->layerCount() : 0;
}

int QeDbUnderlayReference::getUnderlayLayer(int index, QeDbUnderlayLayer& layer) const {
  checkOpenForRead();
  QeDbUnderlayItemPtr item;
  if (const int rc = loadedItem(refImpl()->m_definition, item)) return rc;
  if (const int rc = item->getLayer(index, layer)) return rc;
  layer.state = 1;
  QeResBufPtr overrides = xdataFor(QeString(u"AdeskUnderlayLayerOverrideData"));
  for (QeResBuf* at = overrides ? overrides->nextPtr() : nullptr; at; at = at->nextPtr()) {
    if (!isStringValueType(groupCodeValueType(at->restype())) && at->restype() != 1000) continue;
    if (at->getString() == layer.name) {
      layer.state = 0;
      break;
    }
  }
  return 0;
}

std::vector<QeGePoint2d> QeDbUnderlayReference::invertedClipBoundary() const {
  const QeDbUnderlayReferenceImpl* r = refImpl();
  if (!r->m_invertedClip.empty()) return r->m_invertedClip;
  if (r->m_clip.size() < 2) return r->m_clip;
  QeSmartPtr<QeDbUnderlayDefinition> def = openDefinition(r->m_definition);
  if (!def || !def->isLoaded()) return r->m_clip;
  QeDbUnderlayItemPtr item = def->underlayItem();
  QeGePoint2d itemMin, itemMax;
  auto* cache = &const_cast<QeDbUnderlayReferenceImpl*>(r)->m_invertedClip;
  if (!item) return r->m_clip;
  if (!item->extents(itemMin, itemMax) || !(itemMin.x <= itemMax.x && itemMin.y <= itemMax.y)) {
    *cache = r->m_clip;
    return *cache;
  }
  std::vector<QeGePoint2d> work = r->m_clip.size() == 2 ? ordered(r->m_clip) : std::vector<QeGePoint2d>();
  QeDbClipFrame clip{1e300, 1e300, -1e300, -1e300};
  for (const QeGePoint2d& p : work.empty() ? r->m_clip : work) {
    clip.minX = std::min(clip.minX, p.x);
    clip.minY = std::min(clip.minY, p.y);
    clip.maxX = std::max(clip.maxX, p.x);
    clip.maxY = std::max(clip.maxY, p.y);
  }
  const QeDbClipFrame outer{std::min(itemMin.x, clip.minX), std::min(itemMin.y, clip.minY),
                            std::max(itemMax.x, clip.maxX), std::max(itemMax.y, clip.maxY)};
  // A boundary on the document's edge is moved inside it, so that the
  // outline keeps a strip to go round.
  constexpr double kSame = 1e-10, kInward = 0.0004;
  const bool touches = std::fabs(outer.minX - clip.minX) <= kSame || std::fabs(outer.minY - clip.minY) <= kSame ||
                       std::fabs(outer.maxX - clip.maxX) <= kSame || std::fabs(outer.maxY - clip.maxY) <= kSame;
  if (touches) {
    work = r->m_clip;
    for (QeGePoint2d& p : work) {
      if (std::fabs(p.x - outer.minX) <= kSame) p.x = outer.minX + kInward;
      if (std::fabs(p.y - outer.minY) <= kSame) p.y = outer.minY + kInward;
      if (std::fabs(p.x - outer.maxX) <= kSame) p.x = outer.maxX - kInward;
      if (std::fabs(p.y - outer.maxY) <= kSame) p.y = outer.maxY - kInward;
    }
  }
  std::vector<QeGePoint2d> outline;
  if (qedbBuildInvertedOutline(work.empty() ? r->m_clip : work, outer, outline)) {
    *cache = outline;
    return *cache;
  }
  *cache = r->m_clip;
  return *cache;
}

bool QeDbUnderlayReference::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbUnderlayReferenceImpl* r = refImpl();
  if (!(r->m_flags & QeDbUnderlayReferenceImpl::kShown)) return false;
  QeSmartPtr<QeDbUnderlayDefinition> def = openDefinition(r->m_definition);
  if (!def) return true;
  const QeGiRegenType regen = worldDraw->regenType();
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  bool loaded = def->isLoaded();
  if (!loaded && def->loadFailed()) {
    if (regen == kQeGiStandardDisplay || regen == kQeGiHideOrShadeCommand || regen == kQeGiShadedDisplay) {
      // The document was refused: say so where it would stand.
      geometry.pushModelTransformMatrix(transform());
      QeGiTextStyle style = qedbGiTextStyleOf(database() ? database()->firstTextStyleId() : QeDbObjectId());
      style.textSize = kFailureTextHeight;
      const double step = 0.3333333333333333;
      const QeString lines[] = {QeString(u"Sheet: ") + def->itemName(), QeString(u"File: ") + def->sourceFileName(),
                                QeString(u"Missing or invalid reference")};
      double y = 0.0;
      for (const QeString& line : lines) {
        geometry.textStyled(QeGePoint3d(0.0, y, 0.0), kUp, kAlong, line, -1, false, style);
        y += step;
      }
      geometry.popModelTransform();
    }
    return true;
  }
  if (!loaded && !def->isLoaded()) return false;
  QeDbUnderlayItemPtr item = def->underlayItem();
  if (!item) return false;
  const QeDbUnderlayDrawContext context = drawContextOf(r);
  const QeGeMatrix3d placement = transform();
  geometry.pushModelTransformMatrix(placement);
  const bool clipped = (r->m_flags & QeDbUnderlayReferenceImpl::kClipOn) && !r->m_clip.empty();
  if (regen == kQeGiForExtents) {
    const std::vector<QeGePoint2d> points = clipped ? ordered(r->m_clip) : extentsCorners(item.get());
    QeGiContext* giContext = worldDraw->context();
    const int setting = frameSetting(database(), kind());
    const bool frameOn =
        setting < 0 || (giContext && giContext->isPlotGeneration() ? setting == 1 : setting != 0);
    if (frameOn) drawOutline(geometry, points);
    geometry.popModelTransform();
    return true;
  }
  if (clipped) pushClip(this, geometry, ordered(r->m_clip), placement.inverse());
  item->worldDraw(worldDraw, context);
  if (clipped) geometry.popClipBoundary();
  geometry.popModelTransform();
  return false;
}

void QeDbUnderlayReference::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbUnderlayReferenceImpl* r = refImpl();
  QeSmartPtr<QeDbUnderlayDefinition> def = openDefinition(r->m_definition);
  if (!def || !def->isLoaded()) return;
  QeDbUnderlayItemPtr item = def->underlayItem();
  if (!item) return;
  QeDbUnderlayDrawContext context = drawContextOf(r);
  const int layers = underlayLayerCount();
  for (int i = 0; i < layers; ++i) {
    QeDbUnderlayLayer layer;
    if (getUnderlayLayer(i, layer) == 0) context.layers.push_back(layer);
  }
  QeGiViewportGeometry& geometry = viewportDraw->geometry();
  geometry.pushModelTransformMatrix(transform());
  const bool clipped = (r->m_flags & QeDbUnderlayReferenceImpl::kClipOn) && !r->m_clip.empty();
  const std::vector<QeGePoint2d> points = clipped ? ordered(r->m_clip) : extentsCorners(item.get());
  const QeGiRegenType regen = viewportDraw->regenType();
  if (r->m_flags & QeDbUnderlayReferenceImpl::kShown) {
    pushClip(this, geometry, points, QeGeMatrix3d());
    if (regen == kQeGiHideOrShadeCommand || regen == kQeGiShadedDisplay) {
      drawNotice(viewportDraw, item.get(), database());
    } else {
      item->viewportDraw(viewportDraw, context);
    }
    geometry.popClipBoundary();
  }
  // The frame is always there to be picked; it shows only when the setting
  // says so.
  QeGiContext* giContext = viewportDraw->context();
  const int setting = frameSetting(database(), kind());
  const bool frameOn = setting < 0 || (giContext && giContext->isPlotGeneration() ? setting == 1 : setting != 0);
  QeGiSubEntityTraits& traits = viewportDraw->subEntityTraits();
  setTraitsImpl(&traits);
  if (!frameOn) {
    traits.setTransparency(0x2000000u);
    traits.setSelectionGeom(true);
  }
  drawOutline(geometry, points);
  if (!frameOn) {
    traits.setTransparency(transparency());
    traits.setSelectionGeom(false);
  }
  geometry.popModelTransform();
}

void QeDbUnderlayReferenceImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1009) {
    object->erase(true);
    return;
  }
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (version > QeDbVersion::kAC1021 || !(m_flags & kClipInverted) || !qedbSaveRoundTrip(object->database())) return;
  const std::vector<QeGePoint2d> outline = static_cast<QeDbUnderlayReference*>(object)->invertedClipBoundary();
  qedbWriteInvertedClipRoundTrip(object, m_clip, outline);
  object->checkOpenForWrite();
  m_clip = outline;
}

void QeDbUnderlayReferenceImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  std::vector<QeGePoint2d> restored;
  if (!qedbTakeInvertedClipRoundTrip(object, m_clip, restored)) return;
  m_invertedClip = m_clip;
  m_clip = restored;
}

namespace {
// Contrast (281) and fade (282) in DXF, left out at the value a record
// without them stands for. A PDF reference starts at other values, so it
// always writes them: left out, its 75 or 25 would read back as 100 or 0.
template <int kDxfDefault>
struct ShownLevel {
  using Member = std::uint8_t;
  static constexpr const char* kName = "underlay shown level";
  static void dxfIn(std::uint8_t& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    v = static_cast<std::uint8_t>(f->rdInt8());
  }
  static void dxfOut(const std::uint8_t& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt8(s.dxf, static_cast<std::int8_t>(v));
  }
  static bool atDefault(const std::uint8_t& v, const QeDbFieldStep&, const QeDbObject* o) {
    return v == kDxfDefault && !dynamic_cast<const QeDbPdfReference*>(o);
  }
  static void setDefault(std::uint8_t& v, const QeDbFieldStep&) { v = kDxfDefault; }
};
}  // namespace

#define QEUR_MEMBER(member) QEFW_MEMBER(QeDbUnderlayReference, refImpl, member)

const QeDbFieldStepList& QeDbUnderlayReference::dwgFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::value("normal", T::kVector3d, K::k3BD, -1, QEUR_MEMBER(m_normal)),
      qefw::value("position", T::kPoint3d, K::k3BD, -1, QEUR_MEMBER(m_position)),
      qefw::value("rotation", T::kDouble, K::kBD, -1, QEUR_MEMBER(m_rotation)),
      qefw::value("scale x", T::kDouble, K::kBD, -1, QEUR_MEMBER(m_scale.x)),
      qefw::value("scale y", T::kDouble, K::kBD, -1, QEUR_MEMBER(m_scale.y)),
      qefw::value("scale z", T::kDouble, K::kBD, -1, QEUR_MEMBER(m_scale.z)),
      qefw::handles(),
      qefw::value("definition", T::kId, K::kHardPointer, -1, QEUR_MEMBER(m_definition)),
      qefw::value("flags", T::kUInt8, K::kRC, -1, QEUR_MEMBER(m_flags)),
      qefw::value("contrast", T::kUInt8, K::kRC, -1, QEUR_MEMBER(m_contrast)),
      qefw::value("fade", T::kUInt8, K::kRC, -1, QEUR_MEMBER(m_fade)),
      qefw::hook("clip boundary", kDwgClipHook),
  };
  static const QeDbFieldStepList list{"AcDbUnderlayReference", steps};
  return list;
}

const QeDbFieldStepList& QeDbUnderlayReference::dxfFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbUnderlayReference"),
      qefw::start("empty boundary", kClearClipHook),
      qefw::value("definition", T::kId, K::kNone, 340, QEUR_MEMBER(m_definition)),
      qefw::value("position", T::kPoint3d, K::kNone, 10, QEUR_MEMBER(m_position)),
      qefw::value("scale x", T::kDouble, K::kNone, 41, QEUR_MEMBER(m_scale.x), W::kNotDefault, 1.0),
      qefw::value("scale y", T::kDouble, K::kNone, 42, QEUR_MEMBER(m_scale.y), W::kNotDefault, 1.0),
      qefw::value("scale z", T::kDouble, K::kNone, 43, QEUR_MEMBER(m_scale.z), W::kNotDefault, 1.0),
      qefw::value("rotation", T::kAngle, K::kNone, 50, QEUR_MEMBER(m_rotation), W::kNotDefault),
      qefw::value("normal", T::kVector3d, K::kNone, 210, QEUR_MEMBER(m_normal), W::kNotDefaultOrBag, 0.0, 0.0, 1.0),
      qefw::value("flags", T::kUInt8, K::kNone, 280, QEUR_MEMBER(m_flags), W::kNotDefault, 11),
      qefw::value<ShownLevel<75>>("contrast", 281, QEUR_MEMBER(m_contrast), W::kNotDefault),
      qefw::value<ShownLevel<25>>("fade", 282, QEUR_MEMBER(m_fade), W::kNotDefault),
      qefw::hook("clip point", kClipPointHook, 11),
      qefw::hook("inverted count", kInvertedCountHook, 170),
      qefw::hook("inverted point", kInvertedPointHook, 12),
  };
  static const QeDbFieldStepList list{"AcDbUnderlayReference", steps};
  return list;
}

#undef QEUR_MEMBER

void QeDbUnderlayReference::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbUnderlayReference::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbUnderlayReference::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // The entity draws itself: graphics the saving program recorded are not
  // kept (nor are they from drawing files).
  entityImpl()->resizeGraphicsData(0);
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbUnderlayReference::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

void qedbUnderlaysInitClasses() {
  if (QeDbUnderlayDefinition::desc()) return;
  QeDbUnderlayItem::rxInit();
  QeDbDgnUnderlayItem::rxInit();
  QeDbUnderlayFile::rxInit();
  QeDbUnderlayHostPE::rxInit();
  QeDbUnderlayDefinition::rxInit();
  QeDbDwfDefinition::rxInit();
  QeDbDgnDefinition::rxInit();
  QeDbPdfDefinition::rxInit();
  QeDbUnderlayReference::rxInit();
  QeDbPdfReference::rxInit();
  QeDbDwfReference::rxInit();
  QeDbDgnReference::rxInit();
}

void qedbUnderlaysUninitClasses() {
  if (!QeDbUnderlayDefinition::desc()) return;
  QeDbDgnReference::rxUninit();
  QeDbDwfReference::rxUninit();
  QeDbPdfReference::rxUninit();
  QeDbUnderlayReference::rxUninit();
  QeDbPdfDefinition::rxUninit();
  QeDbDgnDefinition::rxUninit();
  QeDbDwfDefinition::rxUninit();
  QeDbUnderlayDefinition::rxUninit();
  QeDbUnderlayHostPE::rxUninit();
  QeDbUnderlayFile::rxUninit();
  QeDbDgnUnderlayItem::rxUninit();
  QeDbUnderlayItem::rxUninit();
}
