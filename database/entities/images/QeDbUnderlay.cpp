#include "database/entities/images/QeDbUnderlay.h"

#include <atomic>
#include <cmath>

#include "database/core/QeDbFieldListFiling.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "geometry/QeGeScale3d.h"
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

QE_RX_DEFINE_MEMBERS_EX(QeDbUnderlayDefinition, QeDbObject, u"AcDbUnderlayDefinition", makeNothing, 26, 0, 0x481,
                        u"UNDERLAYDEFINITION", u"ObjectDBX Classes", 128)
QE_RX_DEFINE_MEMBERS_EX(QeDbDwfDefinition, QeDbUnderlayDefinition, u"AcDbDwfDefinition",
                        (qedbMakeWithImpl<QeDbDwfDefinition, QeDbUnderlayDefinitionImpl>), 26, 0, 0x481, u"DWFDEFINITION",
                        u"ObjectDBX Classes", 128)
QE_RX_DEFINE_MEMBERS_EX(QeDbDgnDefinition, QeDbUnderlayDefinition, u"AcDbDgnDefinition",
                        (qedbMakeWithImpl<QeDbDgnDefinition, QeDbUnderlayDefinitionImpl>), 26, 0, 0x481, u"DGNDEFINITION",
                        u"ObjectDBX Classes", 128)
QE_RX_DEFINE_MEMBERS_EX(QeDbPdfDefinition, QeDbUnderlayDefinition, u"AcDbPdfDefinition",
                        (qedbMakeWithImpl<QeDbPdfDefinition, QeDbUnderlayDefinitionImpl>), 26, 0, 0x481, u"PDFDEFINITION",
                        u"ObjectDBX Classes", 128)
QE_RX_DEFINE_MEMBERS_EX(QeDbUnderlayReference, QeDbEntity, u"AcDbUnderlayReference", makeNothing, 26, 0, 0x481,
                        u"UNDERLAYREFERENCE", u"ObjectDBX Classes", 131)
QE_RX_DEFINE_MEMBERS_EX(QeDbPdfReference, QeDbUnderlayReference, u"AcDbPdfReference",
                        (qedbMakeWithImpl<QeDbPdfReference, QeDbPdfReferenceImpl>), 26, 0, 0x481, u"PDFREFERENCE",
                        u"ObjectDBX Classes", 131)
QE_RX_DEFINE_MEMBERS_EX(QeDbDwfReference, QeDbUnderlayReference, u"AcDbDwfReference",
                        (qedbMakeWithImpl<QeDbDwfReference, QeDbUnderlayReferenceImpl>), 26, 0, 0x481, u"DWFREFERENCE",
                        u"ObjectDBX Classes", 131)
QE_RX_DEFINE_MEMBERS_EX(QeDbDgnReference, QeDbUnderlayReference, u"AcDbDgnReference",
                        (qedbMakeWithImpl<QeDbDgnReference, QeDbUnderlayReferenceImpl>), 26, 0, 0x481, u"DGNREFERENCE",
                        u"ObjectDBX Classes", 131)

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

int QeDbUnderlayDefinition::load(const QeString&) {
  checkOpenForRead();
  // No module of this system registers the host extension that would open
  // the document: after the module look-up the answer stays 302.
  loadUnderlayModule();
  return eQeProtocolExtensionBad;
}

bool QeDbUnderlayDefinition::isLoaded() const {
  checkOpenForRead();
  QeDbUnderlayDefinitionImpl* d = defImpl();
  if (d->m_loadPending) {
    if (!d->m_noLoad) const_cast<QeDbUnderlayDefinition*>(this)->load();
    d->m_loadPending = false;
  }
  return d->m_loaded;
}

bool QeDbUnderlayDefinition::loadFailed() const {
  checkOpenForRead();
  return defImpl()->m_loadFailed;
}

QeString QeDbUnderlayDefinition::dictionaryKey(const QeRxClass* cls) {
  return QeString(u"ACAD_") + (cls ? cls->dxfClassName() : QeString()) + QeString(u"S");
}

const QeDbFieldList& QeDbUnderlayDefinition::fieldList() {
#define QEUD_MEMBER(member) QEFW_MEMBER(QeDbUnderlayDefinition, defImpl, member)
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbUnderlayDefinition"),
      qefw::value("file name", T::kString, K::kTV, 1, QEUD_MEMBER(m_sourceFileName)),
      qefw::value("item name", T::kString, K::kTV, 2, QEUD_MEMBER(m_itemName)),
  };
#undef QEUD_MEMBER
  static const QeDbFieldList list{"AcDbUnderlayDefinition", steps};
  return list;
}

QEDB_DEFINE_FIELD_LIST_FILING(QeDbUnderlayDefinition, qedbReadFieldListDxf)

// ---------------------------------------------------------------------------
// References

QeDbUnderlayReference::QeDbUnderlayReference(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbUnderlayReference::~QeDbUnderlayReference() = default;

#define QEDB_UNDERLAY_REFERENCE(Name)                                        \
  Name::Name(QeDbObjectImpl* impl) : QeDbUnderlayReference(impl) {}          \
  Name::~Name() = default;                                                   \
  QeSmartPtr<Name> Name::createObject() { return qedbCreateObject<Name>(); }
QEDB_UNDERLAY_REFERENCE(QeDbDwfReference)
QEDB_UNDERLAY_REFERENCE(QeDbDgnReference)
QEDB_UNDERLAY_REFERENCE(QeDbPdfReference)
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

bool QeDbUnderlayReference::drawWorldImpl(QeGiWorldDraw*) const {
  checkOpenForRead();
  const QeDbObjectId id = refImpl()->m_definition;
  if (id.isNull()) return true;
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0) return true;
  auto* def = dynamic_cast<QeDbUnderlayDefinition*>(object.get());
  if (!def) throw QeError(eQeNotThatKindOfClass);
  // Without the document the viewport drawing follows, and draws nothing.
  return def->isLoaded();
}

#define QEUR_MEMBER(member) QEFW_MEMBER(QeDbUnderlayReference, refImpl, member)

const QeDbFieldList& QeDbUnderlayReference::dwgFieldList() {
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
  static const QeDbFieldList list{"AcDbUnderlayReference", steps};
  return list;
}

const QeDbFieldList& QeDbUnderlayReference::dxfFieldList() {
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
      qefw::value("contrast", T::kUInt8, K::kNone, 281, QEUR_MEMBER(m_contrast), W::kNotDefault, 75),
      qefw::value("fade", T::kUInt8, K::kNone, 282, QEUR_MEMBER(m_fade), W::kNotDefault, 25),
      qefw::hook("clip point", kClipPointHook, 11),
      qefw::hook("inverted count", kInvertedCountHook, 170),
      qefw::hook("inverted point", kInvertedPointHook, 12),
  };
  static const QeDbFieldList list{"AcDbUnderlayReference", steps};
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
}
