/*
 * Finds the concrete class of an ambiguous DXF record by reading it twice. A probe reduces the
 * record to a small flag word, createReal turns that word into a class name, and the filer is
 * rewound so that the new entity reads the same groups itself. Records with subclass markers are
 * told by them, and records without are probed again by their group 70 or 71. A polyline's probe
 * also sets the class the loader uses for the vertices that follow, so it must run before they are
 * read. The class table and creators work only after qedxfPlaceholdersInitClasses has run.
 */
#include "fileio/dxf/QeDbDxfPlaceholders.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/curves/QePolylineBase.h"
#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClassAnswers.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// The creator given to the class definitions below: it builds the placeholder together with a
// plain entity implementation.
template <class T>
QeRxObjectPtr makePlaceholder() {
  return QeRxObjectPtr(QeObjectWithImpl<T, QeDbEntityImpl>::createInstance());
}

// Every stand-in asks for one of a handful of classes, by a literal name.
QeRxClass* registeredClass(const char16_t* name) {
  QeRxDictionary* classes = RootClassDictionary();
  if (!classes) return nullptr;
  // The answers are keyed by the pointer passed, not by its text, and each thread has its own set,
  // so no lock is needed around them.
  thread_local QeRxClassAnswers<const char16_t*, 16> answers;
  return answers.find(classes, name, [&] {
    QeRxObjectPtr found = classes->objectByKey(QeStaticString(name));
    return qeCachedCast<QeRxClass>(found.get());
  });
}

// The quiet way to make an object: an unregistered class or a product that is no database object
// gives null, which createReal reports as false.
QeDbObjectPtr newOfClass(const char16_t* name) {
  QeRxClass* cls = registeredClass(name);
  if (!cls) return QeDbObjectPtr();
  QeRxObjectPtr made = cls->newInstance();
  return QeDbObjectPtr(qeCachedCast<QeDbObject>(made.get()));
}

// The strict counterpart of newOfClass: each failure throws, so callers never get null.
QeDbObjectPtr newOrThrow(const char16_t* name) {
  QeRxClass* cls = registeredClass(name);
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  // A class whose creator was replaced may make another kind of object.
  if (!made || !made->classDescriptor() || !made->classDescriptor()->inheritsFrom(cls))
    QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, cls);
  // Inheriting from the named class does not yet prove a database object, so the cast is checked
  // separately.
  QeDbObjectPtr object(qeCachedCast<QeDbObject>(made.get()));
  if (!object) QeThrowNotThatKindOfClass(made->classDescriptor(), QeDbObject::desc());
  return object;
}

QeDbCommonDxfFilerImpl* commonFiler(QeDbDxfFiler* filer) { return qeCachedCast<QeDbCommonDxfFilerImpl>(filer); }

// Null when the filer is driven by something other than a DXF loader; the filer itself must not be
// null.
QeDbDxfLoader* loaderOf(QeDbDxfFiler* filer) { return dynamic_cast<QeDbDxfLoader*>(filer->controller()); }

// The value of a subclass marker group just read.
QeString markerValue(QeDbDxfFiler* filer) { return filer->rdStringValue(); }

// Reads the rest of the record (up to the next 0 group or the extended
// data); the first marker of the list decides, else group 70.
template <std::size_t N>
std::int16_t scanMarkersOr70(QeDbDxfFiler* filer, const std::pair<const char16_t*, std::int16_t> (&markers)[N],
                             bool* decidedByMarker = nullptr) {
  // A listed marker wins even over a group 70 already read: 70 = 1 followed by
  // AcDbPolygonMeshVertex gives 64, not 1. Without a listed marker the first 70 stands, and
  // without that the result is 0.
  std::int16_t flags = 0;
  bool have70 = false;
  while (!filer->atEndOfObject()) {
    const int code = filer->nextItem();
    // Extended data cannot tell the kind, so the scan ends where it begins.
    if (code == 1001) break;
    if (code == 100) {
      const QeString value = markerValue(filer);
      for (const auto& m : markers)
        if (value == m.first) {
          if (decidedByMarker) *decidedByMarker = true;
          return m.second;
        }
    } else if (code == 70 && !have70) {
      flags = filer->rdInt16();
      have70 = true;
    }
  }
  return flags;
}

// R12: groups up to the extended data or the end of the record; `all`
// takes every 70 (else the first ends the probe).
std::int16_t scanR12Flags(QeDbDxfFiler* filer, bool all) {
  // With `all` each 70 overwrites the one before, so for 70 = 0 and a later 70 = 16 the result is
  // 16; without it the scan stops at 0. A record with no 70 also gives 0.
  std::int16_t flags = 0;
  while (!filer->atEndOfObject()) {
    const int code = filer->nextItem();
    if (code == 1001) break;
    if (code == 70) {
      flags = filer->rdInt16();
      if (!all) break;
    }
  }
  return flags;
}

// Borrowed class descriptors, null outside the time between init and uninit.
QeRxClass* g_placeholders[4] = {};
}  // namespace

// The base has no creator because createReal is pure virtual; only the four kinds below can be
// made by name.
QE_RX_DEFINE_MEMBERS(QeDbDxfBase, QeDbEntity, u"QeDbDxfBase", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDxfVertex, QeDbDxfBase, u"QeDbDxfVertex", makePlaceholder<QeDbDxfVertex>)
QE_RX_DEFINE_MEMBERS(QeDbDxfPolyline, QeDbDxfBase, u"QeDbDxfPolyline", makePlaceholder<QeDbDxfPolyline>)
QE_RX_DEFINE_MEMBERS(QeDbDxfInsert, QeDbDxfBase, u"QeDbDxfInsert", makePlaceholder<QeDbDxfInsert>)
QE_RX_DEFINE_MEMBERS(QeDbDxfDimension, QeDbDxfBase, u"QeDbDxfDimension", makePlaceholder<QeDbDxfDimension>)

QeDbDxfBase::~QeDbDxfBase() = default;

// The order is fixed: probe, make the real entity, move the id to it, rewind, read. Each failure
// up to the making of the entity returns while the placeholder still owns its id.
int QeDbDxfBase::readThroughReal(QeDbDxfFiler* filer, bool r12) {
  checkOpenForWrite(true, true);
  QeDbCommonDxfFilerImpl* common = commonFiler(filer);
  if (!common) return eQeBadDxfSequence;
  // Position and line number are saved as a pair and restored together at each rewind, so that
  // reported lines keep matching the data.
  const std::int64_t position = common->tell();
  const std::int64_t line = common->lineNumber();
  m_unmarked = false;
  int rc = r12 ? probeR12Fields(filer) : probeFields(filer);
  // The marker-based probe has already consumed groups by the time it finds the record unmarked,
  // so the release 12 probe has to start again from the top.
  if (rc == 0 && m_unmarked) {
    common->seek(position, kQeSeekFromStart);
    common->setLineNumber(line);
    rc = probeR12Fields(filer);
  }
  if (rc != 0) return rc;
  // No entity means the class is not registered or the flags name no kind; both end as a bad
  // sequence.
  if (!createReal(m_real) || !m_real) return eQeBadDxfSequence;

  // The stub now holds the real entity; this placeholder loses its id.
  QeDbStub* stub = impl()->stub();
  if (!stub) return eQeBadDxfSequence;
  QeDbObjectImpl* own = impl();
  // The placeholder gives up its id and database before the stub is bound, so two objects never
  // claim the same id.
  own->setId(nullptr);
  own->setDatabase(nullptr);
  stub->bindObject(m_real.get());

  // The probe's reading is thrown away: the real entity starts at the record's first group,
  // including those already seen.
  common->seek(position, kQeSeekFromStart);
  common->setLineNumber(line);
  const int realRc = m_real->readDxf(filer);
  // An owner of a vertex chain reads its records (they follow its own).
  if (realRc == 0) {
    // Tried only after a good read, since the filer must stand behind the owner's own record for
    // the vertex records to come next.
    if (QePolylineBaseImpl* chain = qedbVertexChainOf(m_real.get()))
      qedbReadVertexChainDxf(static_cast<QeDbEntity*>(m_real.get()), chain, filer);
  }
  // Nothing is left for the placeholder's own extended-data step.
  return realRc;
}

// Runs first for each kind: it reads the groups before the first marker, then the AcDbEntity
// subclass if there is one, and leaves the filer at what follows. It returns 0 in all cases, so
// the derived probes ignore the result.
int QeDbDxfBase::probeFields(QeDbDxfFiler* filer) {
  QeDbObjectId owner;
  bool paper = false;
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    if (code == 330)
      owner = filer->rdObjectId();
    else if (code == 67)
      paper = filer->rdInt16() != 0;
  }
  // The end of the file counts as unmarked. Otherwise the next group is looked at and pushed back,
  // so that atSubclassData can still match it.
  m_unmarked = true;
  if (!filer->atEOF()) {
    m_unmarked = filer->nextItem() != 100;
    filer->pushBackItem();
  }
  static const QeStaticString kEntityMarker(u"AcDbEntity");
  if (filer->atSubclassData(kEntityMarker)) {
    // A 70 or 71 inside AcDbEntity suggests that the class's own groups were written there without
    // a marker. For AcDbEntity, 70 = 8 and then the next record, the kind must come from the 8; if
    // another 100 follows, the record counts as marked.
    bool classGroups = false;
    while (!filer->atSubclassDataEnd()) {
      // The paper-space flag lives in this subclass in later files.
      const int code = filer->nextItem();
      if (code == 67)
        paper = filer->rdInt16() != 0;
      else if (code == 70 || code == 71)
        classGroups = true;
    }
    // The class's groups after this marker with none of their own: the
    // kind is told as release 12 tells it.
    if (classGroups && !m_unmarked && !filer->atEOF()) {
      m_unmarked = filer->nextItem() != 100;
      filer->pushBackItem();
    }
  }
  // A record that names no owner goes to paper or model space by its group 67. Vertices opt out
  // through ownerDefaults, as they belong to their polyline and not to a space.
  if (owner.isNull() && ownerDefaults()) {
    QeDbStub* stub = impl()->stub();
    QeDbDatabase* db = stub ? stub->database() : nullptr;
    if (db) stub->setOwnerId(paper ? db->paperSpaceId() : db->modelSpaceId());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// VERTEX

int QeDbDxfVertex::probeFields(QeDbDxfFiler* filer) {
  QeDbDxfBase::probeFields(filer);
  // The groups of the general vertex subclass are passed over, so a 70 in there does not count;
  // the marker after it is to decide.
  if (filer->atSubclassData(QeString(u"AcDbVertex")))
    while (!filer->atSubclassDataEnd()) filer->nextItem();
  // Each marker maps to the bits createReal tests, so marked and unmarked records share one
  // decision: 192 is 128 + 64, a mesh vertex that belongs to a polyface.
  static const std::pair<const char16_t*, std::int16_t> kMarkers[] = {
      {u"AcDbPolygonMeshVertex", 64}, {u"AcDbPolyFaceMeshVertex", 192}, {u"AcDb3dPolylineVertex", 32},
      {u"AcDbFaceRecord", 128},       {u"AcDb2dVertex", 0},
  };
  m_flags = scanMarkersOr70(filer, kMarkers);
  return 0;
}

int QeDbDxfVertex::probeR12Fields(QeDbDxfFiler* filer) {
  m_flags = scanR12Flags(filer, false);
  return 0;
}

bool QeDbDxfVertex::createReal(QeDbObjectPtr& real) {
  const char16_t* name;
  // Bit 128 must be tested first because 64 changes its meaning: 192 is a polyface vertex, 128
  // alone a face record, 64 alone a polygon mesh vertex. Bits not tested here do not matter, so 48
  // (32 + 16) is a 3D vertex and 16 a 2D one.
  if (m_flags & 128)
    name = (m_flags & 64) ? u"AcDbPolyFaceMeshVertex" : u"AcDbFaceRecord";
  else if (m_flags & 64)
    name = u"AcDbPolygonMeshVertex";
  else if (m_flags & 32)
    name = u"AcDb3dPolylineVertex";
  else
    name = u"AcDb2dVertex";
  real = newOfClass(name);
  return !real.isNull();
}

// ---------------------------------------------------------------------------
// POLYLINE

int QeDbDxfPolyline::probeFields(QeDbDxfFiler* filer) {
  QeDbDxfBase::probeFields(filer);
  static const std::pair<const char16_t*, std::int16_t> kMarkers[] = {
      {u"AcDb2dPolyline", 0}, {u"AcDb3dPolyline", 8}, {u"AcDbPolyFaceMesh", 64}, {u"AcDbPolygonMesh", 16}};
  m_flags = scanMarkersOr70(filer, kMarkers);
  // Must follow the flags. If the record proves unmarked, the second probe calls it again and its
  // choice replaces this one.
  setVertexClass(filer);
  return 0;
}

int QeDbDxfPolyline::probeR12Fields(QeDbDxfFiler* filer) {
  m_flags = scanR12Flags(filer, true);
  setVertexClass(filer);
  return 0;
}

// The choice holds for the name VERTEX until it is set again, so each polyline sets it, plain 2D
// ones included. Without a loader nothing is changed.
void QeDbDxfPolyline::setVertexClass(QeDbDxfFiler* filer) {
  QeDbDxfLoader* loader = loaderOf(filer);
  if (!loader) return;
  QeRxClass* cls;
  // A polyface mesh mixes location vertices and face records, so its vertices keep the
  // placeholder, which decides record by record.
  if (m_flags & 64)
    cls = QeDbDxfVertex::desc();
  else if (m_flags & 16)
    cls = registeredClass(u"AcDbPolygonMeshVertex");
  else if (m_flags & 8)
    cls = registeredClass(u"AcDb3dPolylineVertex");
  else
    cls = registeredClass(u"AcDb2dVertex");
  // A kind this program has no class for keeps the vertex placeholder.
  loader->setClassForName(QeString(u"VERTEX"), cls ? cls : QeDbDxfVertex::desc());
}

// Tests the bits in the same order as setVertexClass, so a polyline and its vertices agree: 80 (64
// + 16) is a polyface mesh in both.
bool QeDbDxfPolyline::createReal(QeDbObjectPtr& real) {
  const char16_t* name;
  if (m_flags & 64)
    name = u"AcDbPolyFaceMesh";
  else if (m_flags & 16)
    name = u"AcDbPolygonMesh";
  else if (m_flags & 8)
    name = u"AcDb3dPolyline";
  else
    name = u"AcDb2dPolyline";
  real = newOfClass(name);
  return !real.isNull();
}

// ---------------------------------------------------------------------------
// INSERT

int QeDbDxfInsert::probeFields(QeDbDxfFiler* filer) {
  QeDbDxfBase::probeFields(filer);
  static const QeStaticString kMultipleMarker(u"AcDbMInsertBlock");
  static const QeStaticString kMarker(u"AcDbBlockReference");
  // Here the flag word is just 1 for a multiple insert and 0 for a single one, as the release 12
  // probe also sets it.
  m_flags = filer->atSubclassData(kMultipleMarker) ? 1 : 0;
  if (!m_flags) filer->atSubclassData(kMarker);
  return 0;
}

int QeDbDxfInsert::probeR12Fields(QeDbDxfFiler* filer) {
  m_flags = 0;
  while (!filer->atEndOfObject()) {
    const int code = filer->nextItem();
    if (code == 1001) break;
    // A column or row count makes a multiple insert, whatever it holds.
    if (code == 70 || code == 71) {
      m_flags = 1;
      break;
    }
  }
  return 0;
}

QeDbObjectPtr qedxfInsertOfKind(bool multiple) {
  QeDbObjectPtr real;
  if (multiple) real = newOfClass(u"AcDbMInsertBlock");
  // Without a multiple-insert class the reference itself keeps the block
  // and its attributes.
  if (!real) real = newOfClass(u"AcDbBlockReference");
  return real;
}

bool QeDbDxfInsert::createReal(QeDbObjectPtr& real) {
  real = qedxfInsertOfKind(m_flags == 1);
  return !real.isNull();
}

// ---------------------------------------------------------------------------
// DIMENSION

int QeDbDxfDimension::probeFields(QeDbDxfFiler* filer) {
  QeDbDxfBase::probeFields(filer);
  // Without an AcDbDimension subclass the flags stay 0, which createReal takes as a rotated
  // dimension.
  m_flags = 0;
  if (!filer->atSubclassData(QeString(u"AcDbDimension"))) return 0;
  // Only the first 70 inside this subclass counts; one in a later subclass is never reached.
  while (!filer->atSubclassDataEnd()) {
    if (filer->nextItem() == 70) {
      m_flags = filer->rdInt16();
      break;
    }
  }
  return 0;
}

int QeDbDxfDimension::probeR12Fields(QeDbDxfFiler* filer) {
  m_flags = scanR12Flags(filer, false);
  return 0;
}

bool QeDbDxfDimension::createReal(QeDbObjectPtr& real) {
  static const char16_t* const kClasses[] = {
      u"AcDbRotatedDimension",   u"AcDbAlignedDimension",       u"AcDb2LineAngularDimension",
      u"AcDbDiametricDimension", u"AcDbRadialDimension",        u"AcDb3PointAngularDimension",
      u"AcDbOrdinateDimension",
  };
  // The low four bits index the table and the higher ones are dropped: 38 (32 + 6) makes an
  // ordinate dimension, 160 (128 + 32) a rotated one. The mask also rules out a negative index, as
  // -1 becomes 15, and 7 to 15 are refused.
  m_flags = static_cast<std::int16_t>(m_flags & 15);
  if (m_flags > 6) return false;
  real = newOfClass(kClasses[m_flags]);
  return !real.isNull();
}

// ---------------------------------------------------------------------------

QeDbObjectPtr createMInsertBlock() { return newOrThrow(u"AcDbMInsertBlock"); }
QeDbObjectPtr createRotatedDimension() { return newOrThrow(u"AcDbRotatedDimension"); }
QeDbObjectPtr createAlignedDimension() { return newOrThrow(u"AcDbAlignedDimension"); }
QeDbObjectPtr create2LineAngularDimension() { return newOrThrow(u"AcDb2LineAngularDimension"); }
QeDbObjectPtr createDiametricDimension() { return newOrThrow(u"AcDbDiametricDimension"); }
QeDbObjectPtr create3PointAngularDimension() { return newOrThrow(u"AcDb3PointAngularDimension"); }
QeDbObjectPtr createOrdinateDimension() { return newOrThrow(u"AcDbOrdinateDimension"); }
QeDbObjectPtr createRadialDimension() { return newOrThrow(u"AcDbRadialDimension"); }

QeRxClass* qedxfPlaceholderClass(int which) {
  return which >= 0 && which < 4 ? g_placeholders[which] : nullptr;
}

void qedxfPlaceholdersInitClasses() {
  // The base comes before the kinds derived from it, and the table is filled last, once the
  // descriptors exist.
  QeDbDxfBase::rxInit();
  QeDbDxfVertex::rxInit();
  QeDbDxfPolyline::rxInit();
  QeDbDxfInsert::rxInit();
  QeDbDxfDimension::rxInit();
  // Order of the loader's table: DIMENSION, INSERT, VERTEX, POLYLINE.
  g_placeholders[0] = QeDbDxfDimension::desc();
  g_placeholders[1] = QeDbDxfInsert::desc();
  g_placeholders[2] = QeDbDxfVertex::desc();
  g_placeholders[3] = QeDbDxfPolyline::desc();
}

void qedxfPlaceholdersUninitClasses() {
  // The table is emptied first so that qedxfPlaceholderClass cannot hand out a descriptor being
  // unregistered. The base goes last, after the classes derived from it.
  for (QeRxClass*& cls : g_placeholders) cls = nullptr;
  QeDbDxfDimension::rxUninit();
  QeDbDxfInsert::rxUninit();
  QeDbDxfPolyline::rxUninit();
  QeDbDxfVertex::rxUninit();
  QeDbDxfBase::rxUninit();
}
