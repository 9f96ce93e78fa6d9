/*
 * Puts regions, 3D solids and bodies on top of a modeler geometry object that holds the actual
 * shape. The public classes check the open state and pass their work to an implementation object,
 * which owns the modeler, the wireframe, silhouettes and edges cached from it, and the change
 * identifier. Loading and saving move body and caches through DWG and DXF filers, and the
 * round-trip steps carry what a file version has no field for. Drawing prefers the caches while
 * they still fit the settings and view, and captures them again from the modeler otherwise. A
 * successful change to the shape must drop the caches and raise the change count.
 */
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeGeomGrabber.h"
#include "database/entities/solids/QeDbSubDMesh.h"
#include "database/entities/solids/QeDbSurface.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeGiHostSettings.h"
#include "database/entities/proxies/QeDbProxy.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>
#include "database/core/QeObjectWithImpl.h"
#include "graphics/gi/QeGiMapper.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Regions and bodies share the plain geometry implementation; they add no state of their own in
// it.
QeRxObjectPtr makeRegion() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbRegion, QeDbModelerGeometryImpl>::createInstance());
}
// A solid must be paired with QeDb3dSolidImpl: the field table further down casts its
// implementation to that type without a check to reach the history link.
QeRxObjectPtr make3dSolid() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb3dSolid, QeDb3dSolidImpl>::createInstance());
}
QeRxObjectPtr makeBody() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBody, QeDbModelerGeometryImpl>::createInstance());
}

// The settings a draw uses are those of the drawing being drawn, which an
// entity of another database (or of none) may be drawn into.
QeDbDatabase* contextDatabase(const QeGiCommonDraw* draw) {
  // The result may be null when the draw has no context. Callers test it before they ask for
  // ISOLINES, FACETRES or host settings, and fall back to a default or leave the modeler's setting
  // alone.
  const QeGiContext* context = draw->context();
  return context ? context->database() : nullptr;
}

// Filers that carry no geometry (id translation, id collection, purge).
bool carriesNoGeometry(const QeDbFiler* filer) {
  // The DWG reader and writer both ask this before the geometry part. The two sides have to agree,
  // since a field skipped on one side alone would shift every value after it.
  const int type = filer->filerType();
  return type == 4 || type == 7 || type == 8;
}

// Newer files keep bodies in their data-storage section, not in the record.
// A filer with no file around it (the data of a proxy) has no such section:
// there the body stays in the record.
bool bodyInDataStorage(const QeDbFiler* filer) {
  // Used on both the reading and the writing side. Filers of another type, such as those behind
  // copies and undo, get the body in the stream itself whatever the version.
  return filer->filerType() == 0 && filer->dwgVersion() > QeDbVersion::kAC1024 && filer->controller() != nullptr;
}

// Callback in the shape qedbReadModelerData expects. The void pointer must have been made from a
// QeDbModelerGeometryImpl pointer, because a cast back from void does not adjust between base and
// derived classes; readDwgModeler passes its own this.
QeModelerGeometry* acquireOf(void* impl) { return static_cast<QeDbModelerGeometryImpl*>(impl)->acquireModeler(); }
// The same for the exact edges, so an edges body comes into being only when its block holds data.
QeModelerGeometry* acquireEdgesOf(void* impl) {
  return static_cast<QeDbModelerGeometryImpl*>(impl)->acquireEdgesBody();
}

// Shared by the saving and restoring steps, so the name the identifier is filed under is also the
// one it is looked up by.
const QeString kChangeGuidApp(u"ACAD_OBJECT_CHANGE_GUID");

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbRegion, QeDbEntity, u"AcDbRegion", makeRegion)
QEDB_DEFINE_MEMBERS(QeDb3dSolid, QeDbEntity, u"AcDb3dSolid", make3dSolid)
QEDB_DEFINE_MEMBERS(QeDbBody, QeDbEntity, u"AcDbBody", makeBody)

// ---------------------------------------------------------------------------
// The modeler geometry object.

QeDbModelerGeometryImpl::~QeDbModelerGeometryImpl() = default;

// Forgets what was derived from the body but leaves the body and the change count alone. An
// isoline count of -1 means that no wireframe was captured, which differs from a valid count with
// an empty wire list: that one says the body was drawn and gave no wires.
void QeDbModelerGeometryImpl::invalidateCache() {
  wireIsolineCount = -1;
  cachedWires.clear();
  wireTransform = QeGeMatrix3d();
  wireColorsChecked = false;
  silhouetteCache.clear();
  edgesBody = QeModelerGeometryPtr();
  edgeCurves.clear();
  hasCachedPoint = false;
}

// Gives a new entity colour to everything already cached instead of dropping it, so a wireframe
// that came with the file survives a recolouring. The wires now hold exactly this colour, hence
// the checked mark, which spares the next draw from testing them.
void QeDbModelerGeometryImpl::recolorCaches(const QeEntityColor& color) {
  // Only a body that exists has faces to clear; loading builds none.
  if (QeModelerGeometryPtr real = realModeler()) real->clearSubentColors();
  for (wrWire& w : cachedWires) w.color = color;
  wireColorsChecked = true;
  silhouetteCache.setWireColors(color);
  ++changeCount;
}

// The index is turned into a packed colour first, because the cached wires and silhouettes store
// that form and not the bare index.
void QeDbModelerGeometryImpl::setColorIndex(std::uint16_t index, bool subentities) {
  QeDbEntityImpl::setColorIndex(index, subentities);
  QeEntityColor color;
  color.setPaletteIndex(index);
  recolorCaches(color);
}

void QeDbModelerGeometryImpl::setColor(QeDbEntity* entity, const QeCmColor& color, bool subentities) {
  QeDbEntityImpl::setColor(entity, color, subentities);
  recolorCaches(color.entityColor());
}

// The base call has to come first: the colour passed on is the entity's own member, which is read
// after that call.
void QeDbModelerGeometryImpl::setColorId(const QeDbObjectId& id, bool subentities) {
  QeDbEntityImpl::setColorId(id, subentities);
  recolorCaches(color);
}

// With no modeler object there are no face materials to clear, and the change count stays as it
// was.
void QeDbModelerGeometryImpl::setMaterialId(const QeDbObjectId& id, bool subentities) {
  QeDbEntityImpl::setMaterialId(id, subentities);
  if (!modeler) return;
  modeler->clearSubentMaterials();
  ++changeCount;
}

// Unlike the material, the mapper reaches a body not made yet.
void QeDbModelerGeometryImpl::setMaterialMapper(const QeGiMapper* mapper, bool subentities) {
  // Because acquireModeler makes the object when the field is empty, the clearing and the count
  // below happen on each call.
  QeDbEntityImpl::setMaterialMapper(mapper, subentities);
  acquireModeler()->clearSubentMaterialMappers();
  ++changeCount;
}

// The history tells how the present body was made, so it goes with the caches whenever the body
// changes. Loading calls this too, which is why the history field has to be read after the modeler
// data, as readDwgFields and readDxfFields of the solid do.
void QeDb3dSolidImpl::invalidateCache() {
  QeDbModelerGeometryImpl::invalidateCache();
  historyId = QeDbObjectId();
}

// Readers on several threads share one modeler: the first one makes it.
QeModelerGeometry* QeDbModelerGeometryImpl::acquireModeler() {
  // The lock is keyed by the address of the field. Callers may hold it already, as drawWorldImpl
  // does when it goes on to realModeler, so it must allow the same thread to enter again.
  QeMutexPoolGuard guard(&modeler, database());
  // The placeholder gets the address of this field so that it can put the real modeler there once
  // it is built, and the body counter that audit later reads. The field keeps ownership; the raw
  // pointer returned holds only while the field does, so code that calls into the modeler usually
  // takes a counted pointer of its own.
  if (!modeler) modeler = QeModelerGeometryPtr(QeModelerGeometryOnDemand::createFor(&modeler, &bodiesInData).get());
  return modeler.get();
}

// Works like acquireModeler with a lock of its own, but passes no body counter, so edges data does
// not affect what audit reports about the number of bodies.
QeModelerGeometry* QeDbModelerGeometryImpl::acquireEdgesBody() {
  QeMutexPoolGuard guard(&edgesBody, database());
  if (!edgesBody) edgesBody = QeModelerGeometryPtr(QeModelerGeometryOnDemand::createFor(&edgesBody).get());
  return edgesBody.get();
}

// An empty list means that the question has not been asked yet, and a single null entry means it
// was asked and there are no curves. Without the null entry each redraw would ask the edges body
// again. invalidateCache empties the list, so a new body is asked afresh.
const wrEdgeCurves& QeDbModelerGeometryImpl::edgeCurvesForDrawing() {
  QeMutexPoolGuard guard(&edgeCurves, database());
  if (edgeCurves.empty() && edgesBody) {
    QeModelerArgs args = QeModelerArgs::of(&edgeCurves);
    // Asked once: a body without curves leaves a null entry.
    if (edgesBody->collectEdgeCurves(args) != 0 || edgeCurves.empty()) edgeCurves.assign(1, nullptr);
  }
  // This is a reference to the field itself, so it holds only until the caches are next dropped.
  return edgeCurves;
}

// A null pointer empties the entity, which booleanOper uses for the operand it has consumed. The
// caches are dropped even when the same object is set again, since its contents may have changed
// in the meantime.
void QeDbModelerGeometryImpl::setModelerObject(const QeModelerGeometryPtr& m) {
  if (m.get() != modeler.get()) modeler = m;
  invalidateCache();
}

// Returns a modeler that can draw and answer, or null when the entity has none or just a dummy.
// Drawing code calls this to choose between the modeler and the cached wires.
QeModelerGeometryPtr QeDbModelerGeometryImpl::realModeler() {
  // Building puts the real modeler in the field.
  QeMutexPoolGuard guard(&modeler, database());
  if (!modeler) return QeModelerGeometryPtr();
  if (auto* onDemand = dynamic_cast<QeModelerGeometryOnDemand*>(modeler.get())) {
    // Building replaces the field's content and with it the field's hold on the placeholder.
    // Without this extra reference the placeholder could be destroyed in the middle of its own
    // call.
    QeModelerGeometryPtr keep(onDemand);
    return onDemand->built();
  }
  // The dummy itself, however made, only answers fixed values; a class built
  // on it answers for itself.
  const QeModelerGeometry& object = *modeler;
  const std::type_info& kind = typeid(object);
  // The exact type is compared, not tested with a dynamic cast, because a cast would also catch
  // classes derived from the dummy, and those are meant to be returned.
  if (kind == typeid(QeDummyModelerGeometry) || kind == typeid(QeRxObjectImpl<QeDummyModelerGeometry>))
    return QeModelerGeometryPtr();
  return modeler;
}

// Reads the body, then the cached drawing data, the file references and the change identifier, in
// the order writeDwgModeler writes them. The two halves fail differently: an error in the body
// normally leaves this method, while an improperly read tail costs just the caches.
void QeDbModelerGeometryImpl::readDwgModeler(QeDbObject* owner, QeDbDwgFiler* filer) {
  if (!carriesNoGeometry(filer)) {
    invalidateCache();
    missingEndMarker = false;
    // Makes sure the field is filled, since the data-storage branch below uses it directly.
    acquireModeler();
    if (bodyInDataStorage(filer)) {
      if (QeDbDatabase* db = filer->database()) {
        // The stream is handed out once. When there is none for this handle the placeholder stays,
        // and the rest of the record is still read.
        if (QeStreamBufPtr stream = qedbTakeModelerStream(db, owner->objectId().handle().value())) {
          stream->rewind();
          modeler->in(stream.get(), nullptr, saveFlag != 0);
        }
      }
    } else {
      try {
        qedbReadModelerData(filer, &acquireOf, this, saveFlag != 0);
      } catch (const QeError& error) {
        // The error is swallowed only when the modeler itself confirms that it kept bytes running
        // to the end of the record's data. In that case the wires, references and identifier are
        // somewhere inside those bytes, so reading on from here would read past them.
        auto* dummy = dynamic_cast<QeDummyModelerGeometry*>(modeler.get());
        if (error.code() != eQeObjectImproperlyRead || !dummy || !dummy->missingEndMarker()) throw;
        // Everything to the end of the data is body: keep it, read nothing more.
        missingEndMarker = true;
        fileReferences.clear();
        return;
      }
    }
  }
  try {
    // The flag is in the stream just for filers that carry geometry, so the test order matters:
    // with the read first, an id-translating filer would consume a value that was not written.
    if (!carriesNoGeometry(filer) && filer->rdBool()) {
      hasCachedPoint = filer->rdBool();
      cachedPoint = hasCachedPoint ? filer->rdPoint3d() : QeGePoint3d();
      // The isoline count the wires were captured for. Drawing compares it with the current
      // setting before it reuses them.
      wireIsolineCount = filer->rdInt32();
      cachedWires.clear();
      wireTransform = QeGeMatrix3d();
      wireColorsChecked = false;
      if (filer->rdBool()) {
        // The number comes from the file, so it goes through qedbBoundedWireCount before memory is
        // set aside for that many wires.
        cachedWires.resize(qedbBoundedWireCount(filer, filer->rdInt32(), 4));
        for (wrWire& w : cachedWires) qedbReadWire(filer, w);
      }
      // Cleared before the resize so that each entry is read into a fresh one; resize alone would
      // keep the fields of old entries.
      silhouetteCache.silhouettes.clear();
      silhouetteCache.silhouettes.resize(qedbBoundedWireCount(filer, filer->rdInt32(), 4));
      for (wrSilhouette& s : silhouetteCache.silhouettes) qedbReadSilhouette(filer, s);
      // The pointer stays null when the edges block is empty. edgeCurvesForDrawing relies on that
      // to tell whether there is anything to ask.
      edgesBody = QeModelerGeometryPtr();
      qedbReadModelerData(filer, &acquireEdgesOf, this, true);
    }
    fileReferences.clear();
    // This part stands outside the geometry test, so filers that translate or collect ids still
    // meet the hard pointers in it.
    if (filer->dwgVersion() > QeDbVersion::kAC1018) {
      fileReferences.resize(qedbBoundedWireCount(filer, filer->rdInt32(), 2));
      for (FileReference& r : fileReferences) {
        r.first = filer->rdInt32();
        r.second = filer->rdInt32();
        r.id = filer->rdHardPointerId();
      }
    }
    // Reset for records too old to hold an identifier. restoreRoundTripData may fill these fields
    // afterwards from extended data.
    changeGuidFlag = false;
    changeGuid = QeDbModelerGuid();
    changeGuidExtra = 0;
    if (filer->dwgVersion() > QeDbVersion::kAC1024) {
      changeGuidFlag = filer->rdBool();
      changeGuid.data1 = static_cast<std::uint32_t>(filer->rdInt32());
      changeGuid.data2 = static_cast<std::uint16_t>(filer->rdInt16());
      changeGuid.data3 = static_cast<std::uint16_t>(filer->rdInt16());
      // Eight single bytes follow the 32-bit and the two 16-bit parts, which makes up the 128
      // bits. They go one by one, so their order does not depend on the byte order of the machine.
      for (std::uint8_t& b : changeGuid.data4) b = filer->rdUInt8();
      changeGuidExtra = filer->rdInt32();
    }
  } catch (const QeError& error) {
    if (error.code() != eQeObjectImproperlyRead) throw;
    // The body stays; the drawing data that could not be read goes.
    invalidateCache();
  }
}

// The counterpart of readDwgModeler, field for field. A change to the order, a type or a version
// test here needs the same change there.
void QeDbModelerGeometryImpl::writeDwgModeler(QeDbDwgFiler* filer) {
  if (!carriesNoGeometry(filer)) {
    // Drawing captures the wires again under the modeler's lock. Holding that lock through the
    // geometry part keeps the counts written and the items after them in step.
    QeMutexPoolGuard body(&modeler, database()), wires(&wireTransform, database()),
        silhouettes(&silhouetteCache, database());
    // Done before the silhouettes are counted, so that the count and the entries written below see
    // the same list.
    if (QeDbDatabase* db = filer->database()) silhouetteCache.prepareForSave(db);
    if (missingEndMarker) {
      // The kept bytes hold the rest of the record as it came.
      filer->wrBool(false);
      filer->wrBool(false);
      filer->wrInt16(2);
      const std::vector<std::uint8_t> bytes = static_cast<QeDummyModelerGeometry*>(modeler.get())->keptBytes();
      // In a file the bytes run to the end of the record's data, which is how the reader takes
      // them, so no length is written. Other filers get the byte count first.
      if (filer->filerType() != 0) filer->wrInt32(static_cast<std::int32_t>(bytes.size()));
      if (!bytes.empty()) filer->wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      return;
    }
    // A body kept in data storage counts as written, and its wires still go into the record. If
    // the block turns out empty, n and m stay 0 and no wires or silhouettes are written for it.
    const bool ok = bodyInDataStorage(filer) ? true : qedbWriteModelerData(filer, modeler.get(), saveFlag != 0);
    std::uint32_t n = 0, m = 0;
    if (ok) {
      n = static_cast<std::uint32_t>(cachedWires.size());
      m = static_cast<std::uint32_t>(silhouetteCache.persistentCount());
    }
    // With no cached point, 3 wires and no silhouette to keep, the record gets true, false, the
    // isoline count, true, 3, the three wires, 0 and then the edges block. With nothing cached it
    // gets a single false, and the reader skips straight to the file references.
    const bool present = hasCachedPoint || n != 0 || m != 0;
    filer->wrBool(present);
    if (present) {
      filer->wrBool(hasCachedPoint);
      if (hasCachedPoint) filer->wrPoint3d(cachedPoint);
      filer->wrInt32(wireIsolineCount);
      filer->wrBool(n != 0);
      // A null transform tells qedbWriteWire that there is none to apply. The reader starts again
      // from an identity wireTransform.
      const bool moved = !wireTransform.isEqualTo(QeGeMatrix3d::kIdentity);
      if (n != 0) {
        filer->wrInt32(static_cast<std::int32_t>(n));
        for (const wrWire& w : cachedWires) qedbWriteWire(filer, w, moved ? &wireTransform : nullptr);
      }
      filer->wrInt32(static_cast<std::int32_t>(m));
      for (const wrSilhouette& s : silhouetteCache.silhouettes) {
        // The count m written above has to equal the number of entries that pass this test, or
        // everything after them would be read from the wrong place.
        if (!s.persistent) continue;
        const bool own = !s.transform.isEqualTo(QeGeMatrix3d::kIdentity);
        qedbWriteSilhouette(filer, s, own ? &s.transform : nullptr);
      }
      // The edges have their own lock because acquireEdgesBody and the DXF writer guard them by
      // this field, apart from the body.
      QeMutexPoolGuard edges(&edgesBody, database());
      qedbWriteModelerData(filer, edgesBody.get(), true);
    }
  }
  if (filer->dwgVersion() > QeDbVersion::kAC1018) {
    filer->wrInt32(static_cast<std::int32_t>(fileReferences.size()));
    for (const FileReference& r : fileReferences) {
      filer->wrInt32(r.first);
      filer->wrInt32(r.second);
      filer->wrHardPointerId(r.id);
    }
  }
  if (filer->dwgVersion() > QeDbVersion::kAC1024) {
    filer->wrBool(changeGuidFlag);
    filer->wrInt32(static_cast<std::int32_t>(changeGuid.data1));
    filer->wrInt16(static_cast<std::int16_t>(changeGuid.data2));
    filer->wrInt16(static_cast<std::int16_t>(changeGuid.data3));
    for (std::uint8_t b : changeGuid.data4) filer->wrUInt8(b);
    filer->wrInt32(changeGuidExtra);
  }
}

// A missing marker is not an error here; the method returns 0 and reads nothing.
int QeDbModelerGeometryImpl::readDxfModeler(QeDbDxfFiler* filer) {
  if (!filer->atSubclassData(QeString(u"AcDbModelerGeometry"))) return 0;
  return readDxfModelerGroups(filer);
}

// Expects the filer to stand just after the marker, or on the first modeler group when a file left
// the marker out. Both callers rely on it to stop in front of the first group it does not know.
int QeDbModelerGeometryImpl::readDxfModelerGroups(QeDbDxfFiler* filer) {
  invalidateCache();
  changeGuid = QeDbModelerGuid();
  changeGuidFlag = false;
  changeGuidExtra = 0;
  int result = 0;
  // Files of the newer versions carry no SAT text in the entity; their body arrives later through
  // restoreRoundTripData. Filers of type 3 have the text inline for any version. writeDxfModeler
  // makes the same test.
  if (filer->dwgVersion() <= QeDbVersion::kAC1024 || filer->filerType() == 3) {
    QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
    qedbReadDxfSat(filer, stream.get());
    stream->rewind();
    acquireModeler();
    invalidateCache();
    // The result is kept until the identifier groups have been read, so a body the modeler refuses
    // does not leave those groups behind in the stream.
    result = modeler->in(stream.get(), nullptr, true);
  }
  while (!filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    if (code == 2) {
      QeString text;
      filer->rdString(text);
      try {
        // The parser raises an error before the assignment, so unreadable text leaves the
        // identifier zero and the load goes on. The writer puts group 290 ahead of group 2, so in
        // its files the flag has already been read when it is cleared here.
        changeGuid = qedbParseGuid(text);
      } catch (const QeError&) {
        changeGuidFlag = false;
      }
    } else if (code == 290) {
      changeGuidFlag = filer->rdBool();
    } else {
      // The group belongs to whoever reads next, for instance the solid's own part, so it is put
      // back, not consumed.
      filer->pushBackItem();
      break;
    }
  }
  return result;
}

void QeDbModelerGeometryImpl::writeDxfModeler(QeDbDxfFiler* filer) {
  filer->wrString(100, QeString(u"AcDbModelerGeometry"));
  QeMutexPoolGuard body(&modeler, database()), edges(&edgesBody, database());
  if (filer->dwgVersion() <= QeDbVersion::kAC1024 || filer->filerType() == 3) qedbWriteDxfSat(filer, modeler.get());
  if (filer->dwgVersion() > QeDbVersion::kAC1024) {
    // The flag goes before the text. The reader takes the two in either order, but clearing the
    // flag for unreadable text lasts only when the flag came first.
    filer->wrBool(290, changeGuidFlag);
    filer->wrString(2, qedbFormatGuid(changeGuid));
  }
  // Copies and undo keep the exact edges; files do not carry them.
  if (filer->filerType() == 0 || !edgesBody) return;
  filer->wrString(1, QeString(u"EDGES CACHED DATA"));
  qedbWriteDxfSatText(filer, edgesBody.get(), QeAcisWord::kSat);
}

// Completes an entity after loading. Newer versions fetch the body of a DXF file here; older ones
// rebuild the change identifier from extended data.
void QeDbModelerGeometryImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  if (version > QeDbVersion::kAC1024) {
    // A DXF file of these versions carries the body in its data-storage
    // section, read after the entities.
    QeDbDatabase* db = object->database();
    // A DWG load has taken its stream already, in readDwgModeler, and streams are handed out once,
    // so this is limited to the DXF case.
    if (loadArg == 1 && db) {
      if (QeStreamBufPtr stream = qedbTakeModelerStream(db, object->objectId().handle().value())) {
        stream->rewind();
        acquireModeler()->in(stream.get(), nullptr, saveFlag != 0);
      }
    }
    return;
  }
  // Versions up to kAC1024 have no field for the identifier, so it travels as extended data under
  // kChangeGuidApp.
  QeResBufPtr chain = object->xdataFor(kChangeGuidApp);
  if (!chain) {
    changeGuid = QeDbModelerGuid();
    changeGuidFlag = false;
    return;
  }
  // 1001 name, 1070 flag, 1071 Data1, 1070 Data2, 1070 Data3, 8 x 1070 Data4.
  static const int kCodes[] = {1070, 1071, 1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070, 1070};
  // The first item is the application name, so the check against kCodes begins at the one after
  // it.
  const QeResBuf* item = chain->nextPtr();
  std::int32_t values[12] = {};
  bool wellFormed = true;
  for (int i = 0; i < 12; ++i, item = item ? item->nextPtr() : nullptr) {
    // A chain that ends early fails here as well, because the item is then null. Items after the
    // twelfth are not looked at.
    if (!item || item->restype() != kCodes[i]) {
      wellFormed = false;
      break;
    }
    // Only the 1071 item is 32 bits wide; the others hold signed 16-bit values, including the
    // eight that carry one byte each.
    values[i] = kCodes[i] == 1071 ? item->getInt32() : item->getInt16();
  }
  if (!wellFormed) {
    // Left as read; the audit reports it.
    malformedChangeGuid = true;
    return;
  }
  changeGuidFlag = values[0] != 0;
  changeGuid.data1 = static_cast<std::uint32_t>(values[1]);
  // The 16-bit parts come back from signed numbers by a cast: 0xABCD is stored as -21555 and turns
  // into 0xABCD again here.
  changeGuid.data2 = static_cast<std::uint16_t>(values[2]);
  changeGuid.data3 = static_cast<std::uint16_t>(values[3]);
  for (int i = 0; i < 8; ++i) changeGuid.data4[i] = static_cast<std::uint8_t>(values[4 + i]);
  // A chain with just the application name removes that application's extended data. From here on
  // the identifier lives in the fields alone, and the entity does not show data that exists only
  // for the file.
  QeResBufPtr nameOnly = QeResBuf::newString(1001, kChangeGuidApp);
  object->setExtendedData(nameOnly.get());
}

// The opposite of restoreRoundTripData: before writing, newer versions file the body for the
// data-storage section and older ones put the change identifier into extended data.
void QeDbModelerGeometryImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = object->database();
  if (version < QeDbVersion::kAC1012 || !db) return;
  if (version > QeDbVersion::kAC1024) {
    // The body goes to the data-storage section, by the entity's handle.
    const std::uint64_t handle = object->objectId().handle().value();
    // A stream already filed under this handle is left in place, so a second call during the same
    // save does not write the body again.
    if (modeler && !qedbHasModelerStream(db, handle)) {
      QeMemoryStreamPtr stream = QeMemoryStream::createNew(2048);
      // The stream is filed only if the modeler reports success and wrote something. A failed or
      // empty body therefore leaves no entry under the handle.
      if (modeler->out(stream.get(), QeAcisWord::kSab | 21800, saveFlag != 0) == 0 && stream->length() > 0) {
        // Writing leaves the position at the end, so the stream is set back for whoever reads it
        // next.
        stream->rewind();
        qedbPutModelerStream(db, handle, QeStreamBufPtr(stream.get()));
      }
    }
    return;
  }
  // Extended data refers to its application by a registered name, so the name must be in the
  // drawing's table before the data is attached.
  db->addRegAppName(kChangeGuidApp);
  QeResBufPtr head = object->xdataFor(kChangeGuidApp);
  if (!head) head = QeResBuf::newString(1001, kChangeGuidApp);
  QeResBuf* last = head.get();
  while (last->nextPtr()) last = last->nextPtr();
  // The chain hangs together from its head, each item holding the next, so a plain pointer to the
  // last item is enough for appending.
  const auto add = [&](QeResBufPtr rb) {
    last->setNext(rb.get());
    last = rb.get();
  };
  // The order and group codes must match kCodes in restoreRoundTripData, which rejects the whole
  // chain at the first difference.
  add(QeResBuf::newInt16(1070, changeGuidFlag ? 1 : 0));
  add(QeResBuf::newInt32(1071, static_cast<std::int32_t>(changeGuid.data1)));
  add(QeResBuf::newInt16(1070, static_cast<std::int16_t>(changeGuid.data2)));
  add(QeResBuf::newInt16(1070, static_cast<std::int16_t>(changeGuid.data3)));
  for (std::uint8_t b : changeGuid.data4) add(QeResBuf::newInt16(1070, b));
  object->setExtendedData(head.get());
}

// ---------------------------------------------------------------------------
// The solid's history link.

namespace {

const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");

// Gives null when there is no extension dictionary, when it is erased or cannot be opened, or when
// the id leads to another kind of object. No dictionary is created here.
QeDbDictionaryPtr openExtension(const QeDbObject* object, QeDb::OpenMode mode) {
  const QeDbObjectId id = object->extensionDictionaryId();
  QeDbObjectPtr opened;
  if (id.isErasedOrNull() || id.openObject(opened, mode) != 0) return QeDbDictionaryPtr();
  return QeDbDictionary::cast(opened.get());
}

}  // namespace

// Brings back the history link that saveRoundTripData put into a record of the extension
// dictionary. The record is removed afterwards whether or not its contents were accepted.
void QeDb3dSolidImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbModelerGeometryImpl::restoreRoundTripData(object, loadArg, version);
  QeDbDictionaryPtr dictionary = openExtension(object, QeDb::kForWrite);
  if (!dictionary) return;
  const QeDbObjectId entryId = dictionary->getIdAt(kRoundTripKey);
  QeDbObjectPtr entry;
  if (entryId.isErasedOrNull() || entryId.openObject(entry, QeDb::kForWrite) != 0) return;
  QeDbXrecordPtr xrecord = QeDbXrecord::cast(entry.get());
  if (!xrecord) return;
  QeResBufPtr chain = xrecord->rbChain();
  const QeResBuf* item = chain.get();
  // Steps forward only on a match. The chained calls below stop at the first item that differs, so
  // handle is set only if the whole sequence was there in order.
  const auto take = [&](int code, const char16_t* text) -> const QeResBuf* {
    if (!item || item->restype() != code || (text && item->getString() != QeString(text))) return nullptr;
    const QeResBuf* here = item;
    item = item->nextPtr();
    return here;
  };
  const QeResBuf* history = nullptr;
  const QeResBuf* handle = nullptr;
  if (take(102, u"ACAD_SOLID_HIST") && (history = take(360, nullptr)) && take(102, u"ACAD_SOLID_HIST1") &&
      take(90, nullptr) && take(102, u"ACAD_SOLID_HIST2"))
    handle = take(90, nullptr);
  const std::uint64_t own = object->handle().value();
  // The record names the solid it was written for. One that came along with a copy carries another
  // handle and is not used, so two solids do not claim one history. For handle 0x2A3 the stored
  // value must be 675. Solids whose handle needs more than 32 bits are not matched, since only the
  // low half is stored.
  if (handle && (own >> 32) == 0 && static_cast<std::uint32_t>(handle->getInt32()) == static_cast<std::uint32_t>(own)) {
    historyId = history->getObjectId(object->database());
    // A DWG load still reading resolves and owns the history like any
    // object the solid owns.
    QeDbFilerController* controller = loadArg == 0 ? qedbCurrentController(object->database()) : nullptr;
    if (controller && !historyId.isErasedOrNull())
      controller->addReference(historyId, QeDbReferenceKind::kHardOwnership);
  }
  xrecord->erase(true);
  dictionary->remove(kRoundTripKey);
  // The entry and the dictionary are still open for writing. They are let go before the owner
  // checks whether that dictionary is now empty and can be released.
  xrecord.release();
  entry.release();
  dictionary.release();
  object->releaseEmptyExtensionDictionary();
}

void QeDb3dSolidImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbModelerGeometryImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = object->database();
  // Nothing is to be done without a history, and release 12 has no place for the link.
  if (!db || version <= QeDbVersion::kAC1009 || historyId.isErasedOrNull()) return;
  if (version < QeDbVersion::kAC1024) {
    // A history kept as a proxy of data newer than the target cannot go
    // with the solid: the link is dropped.
    QeDbObjectPtr history;
    if (historyId.openObject(history, QeDb::kForRead) != 0) return;
    const QeProxyStuff* stuff = qedbProxyStuff(history.get());
    // Only the low 16 bits of the data version take part in the comparison.
    if (stuff && (stuff->dataVersion & 0xFFFF) > QeDbVersion::kAC1021) {
      // Closed before the link to it is cleared, and the solid must be open for writing because
      // saving changes it here.
      history.release();
      object->checkOpenForWrite();
      historyId = QeDbObjectId();
      return;
    }
  }
  // The solid's own history field is written only for versions after kAC1018. For older targets
  // the link goes into the extension record, provided the database keeps round-trip data.
  if (version <= QeDbVersion::kAC1018 && qedbSaveRoundTrip(db)) {
    if (QeDbXrecordPtr xrecord = object->openExtensionXrecord(kRoundTripKey)) {
      QeResBufPtr head = QeResBuf::newString(102, QeString(u"ACAD_SOLID_HIST"));
      QeResBuf* last = head.get();
      const auto add = [&](QeResBufPtr rb) {
        last->setNext(rb.get());
        last = rb.get();
      };
      // The sequence is 102 with a name, 360 with the history, 102 and 90, then 102 and 90 with
      // the handle. restoreRoundTripData expects exactly this order.
      QeResBufPtr link = QeResBuf::newWithRestype(360);
      link->setObjectId(historyId);
      add(link);
      add(QeResBuf::newString(102, QeString(u"ACAD_SOLID_HIST1")));
      add(QeResBuf::newInt32(90, 0));
      add(QeResBuf::newString(102, QeString(u"ACAD_SOLID_HIST2")));
      // The solid's own handle, cut to 32 bits. Restoring compares it to tell the original solid
      // from a copy.
      add(QeResBuf::newInt32(90, static_cast<std::int32_t>(static_cast<std::uint32_t>(object->handle().value()))));
      xrecord->setFromRbChain(head.get());
    }
  }
  // No table or dictionary holds the history: it is prepared for the file
  // only here, with its solid.
  QeDbObjectPtr history;
  if (historyId.openObject(history, QeDb::kForWrite) == 0) history->impl()->saveRoundTripData(history.get(), saveArg, version);
}

// ---------------------------------------------------------------------------
// The public classes.

QeDbModelerEntity::QeDbModelerEntity(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbRegion::QeDbRegion(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDbRegion::~QeDbRegion() = default;
QeDb3dSolid::QeDb3dSolid(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDb3dSolid::~QeDb3dSolid() = default;
QeDbBody::QeDbBody(QeDbObjectImpl* impl) : QeDbModelerEntity(impl) {}
QeDbBody::~QeDbBody() = default;

QeSmartPtr<QeDbRegion> QeDbRegion::createObject() { return qedbCreateObject<QeDbRegion>(); }
QeSmartPtr<QeDb3dSolid> QeDb3dSolid::createObject() { return qedbCreateObject<QeDb3dSolid>(); }
QeSmartPtr<QeDbBody> QeDbBody::createObject() { return qedbCreateObject<QeDbBody>(); }

// Passing no stream asks the modeler just for the version of the data it holds. The field is read
// directly, so the question does not create a placeholder. The all-ones answer, which stands for
// no version, is turned into 0.
std::uint32_t QeDbModelerEntity::acisFormat() const {
  checkOpenForRead();
  QeModelerGeometry* m = modelerImpl()->modeler.get();
  if (!m) return 0;
  std::uint32_t word = 0;
  m->in(nullptr, &word, true);
  return word == 0xFFFFFFFFu ? 0 : word;
}

// An empty result covers both an entity without a modeler and a modeler that could not write this
// version; callers cannot tell the two apart.
std::vector<std::uint8_t> QeDbModelerEntity::acisData(std::uint32_t version) const {
  checkOpenForRead();
  std::vector<std::uint8_t> bytes;
  QeModelerGeometry* m = modelerImpl()->modeler.get();
  if (!m) return bytes;
  QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
  if (m->out(stream.get(), version, modelerImpl()->saveFlag != 0) != 0) return bytes;
  bytes.resize(static_cast<std::size_t>(stream->length()));
  stream->rewind();
  if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
  return bytes;
}

int QeDbModelerEntity::cachedWireCount() const {
  checkOpenForRead();
  return static_cast<int>(modelerImpl()->cachedWires.size());
}

std::int32_t QeDbModelerEntity::changeCount() const { return modelerImpl()->changeCount; }

bool QeDbModelerEntity::missingEndMarker() const {
  checkOpenForRead();
  return modelerImpl()->missingEndMarker;
}

int QeDbModelerEntity::setModelerObject(const QeModelerGeometryPtr& modeler) {
  checkOpenForWrite();
  modelerImpl()->setModelerObject(modeler);
  return 0;
}

// Fills an empty field with a placeholder, so the result can be asked at once. The entity still
// owns the object, and the caller gets no reference of its own.
QeModelerGeometry* QeDbModelerEntity::modelerObject() const {
  checkOpenForRead();
  return modelerImpl()->acquireModeler();
}

namespace {
// The cached wireframe is drawn only while its colours stand for what the
// body would draw: not under an entity or sub-entity true colour.
bool wireColorsUsable(const QeDbModelerEntity& e, QeModelerGeometry* real) {
  // The cheap test of the entity's own colour comes first. Without a real modeler there are no
  // face colours to look for, and the wires are usable.
  if (e.entityColor().colorMethod() == 0xC2) return false;
  return !real || !real->hasSubentTrueColors();
}

// The wires stay in the coordinates they were captured in and are placed by wireTransform while
// they are drawn. The edge curves are passed as a function, so they are not collected before the
// drawing code asks for them.
void drawCachedWires(QeGiWorldDraw* draw, QeDbModelerGeometryImpl* d, const QeEntityColor& color) {
  const bool moved = !d->wireTransform.isEqualTo(QeGeMatrix3d::kIdentity);
  if (moved) draw->geometry().pushModelTransform(d->wireTransform);
  qedbDrawWires(draw, d->cachedWires, color, [d]() -> const wrEdgeCurves& { return d->edgeCurvesForDrawing(); });
  if (moved) draw->geometry().popModelTransform();
}
} // namespace

// With the wire cache the isolines come from the wireframe the file cached
// (or the one captured last); a cache captured for another isoline count,
// or whose colours no longer hold, is captured again from the modeler's own
// wireframe as it is drawn, except for an exact count (extents), which asks
// for at least 4 isolines and never changes the cache. Then the modeler
// draws with the flags given.
void QeDbModelerEntity::drawWithModeler(QeGiWorldDraw* worldDraw, std::uint32_t drawFlags, bool useWireCache,
                                        bool exactCount) const {
  // The caller must hold the modeler's lock and have checked that a real modeler exists: it is
  // used below without a test, and the wire cache is rewritten in place.
  QeDbModelerGeometryImpl* d = modelerImpl();
  QeModelerGeometryPtr real = d->realModeler();
  const std::uint32_t* pair = d->isolinePair();
  if (useWireCache) {
    QeDbDatabase* db = contextDatabase(worldDraw);
    const std::uint32_t kind = d->wireframeDrawFlags();
    std::uint32_t atLeast4[2] = {0, 0};
    std::int32_t n = 0;
    if (kind == 16 && pair) {
      // With a pair of 3 and 6, an exact count draws 4 and 6 isolines and compares 10 with the
      // cache, while a normal draw compares 9.
      atLeast4[0] = std::max<std::uint32_t>(pair[0], 4);
      atLeast4[1] = std::max<std::uint32_t>(pair[1], 4);
      n = static_cast<std::int32_t>(exactCount ? atLeast4[0] + atLeast4[1] : pair[0] + pair[1]);
    } else {
      // A drawing with ISOLINES 2 gives 2 for a normal draw and 4 for an exact one. Without a
      // drawing the count is 4.
      n = db ? db->getISOLINES() : 4;
      if (exactCount && n <= 4) n = 4;
    }
    bool drawn = false;
    if (d->wireIsolineCount != -1 && n == d->wireIsolineCount) {
      // An empty cache with the right count is a valid answer: the body has no wires at this
      // setting, so there is nothing to draw or to capture again.
      if (d->cachedWires.empty()) {
        drawn = true;
      } else if (d->wireColorsChecked || wireColorsUsable(*this, real.get())) {
        d->wireColorsChecked = true;
        drawCachedWires(worldDraw, d, entityColor());
        drawn = true;
      }
    }
    if (!drawn && exactCount) {
      // The captured wires go into a list that is thrown away, so an extents calculation leaves
      // both the cache and its isoline count as they were.
      std::vector<wrWire> scratch;
      QeGeomGrabber grabber(scratch, *worldDraw);
      real->worldDraw(&grabber, kind, pair ? atLeast4 : nullptr);
    } else if (!drawn) {
      // The old capture is forgotten completely before the new one begins, because the grabber
      // fills the same list while the modeler draws into it.
      d->wireIsolineCount = n;
      d->cachedWires.clear();
      d->wireTransform = QeGeMatrix3d();
      d->wireColorsChecked = false;
      QeGeomGrabber grabber(d->cachedWires, *worldDraw);
      real->worldDraw(&grabber, kind, pair);
      d->cachedWires.shrink_to_fit();
      QeGeMatrix3d placed;
      // wireTransform is identity at this point, so the product is just the body's own placement.
      // If the modeler reports none, identity stays.
      if (real->getBrepTransform(placed)) d->wireTransform = placed * d->wireTransform;
    }
  }
  // Runs in every case, whether the isolines came from the cache or from the modeler, since the
  // cache replaces only the isoline pass.
  real->worldDraw(worldDraw, drawFlags, pair);
}

void QeDbModelerEntity::drawShaded(QeGiWorldDraw* worldDraw) const {
  QeModelerGeometryPtr real = modelerImpl()->realModeler();
  if (!real) return;
  // The facet tolerance has to be set before the draw that makes the facets. Without a drawing the
  // modeler keeps the one it had.
  if (QeDbDatabase* db = contextDatabase(worldDraw)) real->setDeviation(db->getFACETRES());
  real->worldDraw(worldDraw, 4, nullptr);
}

// Standard display draws the wireframe the file cached and then lets the
// modeler draw the edges. Without a modeler the cached wires are all there
// is, whatever isoline count they were captured with, and they are never
// recaptured from a modeler that cannot draw.
bool QeDbModelerEntity::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  // Every path returns false, so the pass for single viewports follows, and that is where solids
  // and bodies add their silhouettes.
  checkOpenForRead();
  QeDbModelerGeometryImpl* d = modelerImpl();
  if (!d->acquireModeler()) return false;
  // Held for the whole draw, because a draw may capture the wires again while another thread wants
  // to draw or save the same entity.
  QeMutexPoolGuard guard(&d->modeler, database());
  const QeGiRegenType regen = worldDraw->regenType();
  if (regen != kQeGiStandardDisplay && regen != kQeGiForExtents && regen != kQeGiForExplode &&
      regen != kQeGiSaveWorldDrawForProxy && regen != kQeGiHideOrShadeCommand && regen != kQeGiShadedDisplay)
    return false;
  // Explode and proxy graphics take the faces or the wires as the host's
  // settings say (faces for an explode, wires for proxies by default).
  QeDbDatabase* host = contextDatabase(worldDraw);
  // With no host drawing the two settings cannot be asked, and both explode and proxy graphics
  // take the wires.
  const bool shaded = regen == kQeGiHideOrShadeCommand || regen == kQeGiShadedDisplay ||
                      (regen == kQeGiForExplode && host && qeGiHostValue(host, u"AcisSaveAsMode", 0) == 0) ||
                      (regen == kQeGiSaveWorldDrawForProxy && host && qeGiHostValue(host, u"AcisProxyMode", 1) == 0);
  if (shaded) {
    drawShaded(worldDraw);
    return false;
  }
  if (!d->realModeler()) {
    // With no modeler and a count of -1 there is no captured wireframe either, and nothing is
    // drawn.
    if (d->wireIsolineCount != -1) drawCachedWires(worldDraw, d, entityColor());
    return false;
  }
  const bool edges = regen == kQeGiStandardDisplay || regen == kQeGiForExtents;
  drawWithModeler(worldDraw, edges ? 2 : 8, true, regen == kQeGiForExtents);
  return false;
}

// The release-12 explode draws no isolines unless the caller's hint asks
// for more than the receiver's 16.
bool QeDbModelerEntity::worldDrawForExplode(QeGiWorldDraw* worldDraw, int hint) const {
  // False tells the caller that this is another kind of modeler entity and nothing was drawn. For
  // the three kinds handled here the answer is true, even if they had nothing to draw.
  if (!dynamic_cast<const QeDbRegion*>(this) && !dynamic_cast<const QeDb3dSolid*>(this) &&
      !dynamic_cast<const QeDbBody*>(this))
    return false;
  checkOpenForRead();
  QeDbModelerGeometryImpl* d = modelerImpl();
  if (!d->acquireModeler()) return true;
  QeMutexPoolGuard guard(&d->modeler, database());
  QeDbDatabase* host = contextDatabase(worldDraw);
  if (host && qeGiHostValue(host, u"AcisSaveAsMode", 0) == 0) {
    drawShaded(worldDraw);
    return true;
  }
  if (d->realModeler()) drawWithModeler(worldDraw, 8, hint > 16, false);
  return true;
}

// Standard display of a region: the modeler's face-by-face pass, no cache.
bool QeDbRegion::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  // The result of the general pass is ignored and true returned: this class has no silhouettes to
  // add for single viewports.
  if (worldDraw->regenType() != kQeGiStandardDisplay) {
    QeDbModelerEntity::drawWorldImpl(worldDraw);
    return true;
  }
  checkOpenForRead();
  QeDbModelerGeometryImpl* d = modelerImpl();
  if (!d->acquireModeler()) return true;
  QeMutexPoolGuard guard(&d->modeler, database());
  if (QeModelerGeometryPtr real = d->realModeler()) real->worldDraw(worldDraw, 8, nullptr);
  return true;
}

// Silhouettes are kept per view while the view's direction, up vector and
// projection stay; a view whose model transform turns the body is drawn
// by the modeler each time. Without a modeler only the cached views draw.
void QeDbModelerEntity::drawSilhouettes(QeGiViewportDraw* viewportDraw) const {
  // Draws the outline of the body for one viewport, from the cached entry while it fits and from
  // the modeler otherwise. A new capture is stored under the viewport's id, at most one entry for
  // each viewport.
  checkOpenForRead();
  QeDbModelerGeometryImpl* d = modelerImpl();
  if (!d->acquireModeler()) return;
  QeMutexPoolGuard guard(&d->modeler, database());
  const QeGiRegenType regen = viewportDraw->regenType();
  if (regen != kQeGiStandardDisplay && regen != kQeGiHideOrShadeCommand) return;
  QeDbDatabase* db = contextDatabase(viewportDraw);
  if (!db || !db->getDISPSILH()) return;
  QeModelerGeometryPtr real = d->realModeler();
  if (real) real->setDeviation(db->getFACETRES());
  const QeGeMatrix3d toModel = viewportDraw->geometry().getWorldToModelTransform();
  const bool persistent = toModel.isEqualTo(QeGeMatrix3d::kIdentity);
  if (!persistent) {
    // The axes are normalised before the comparison, so a pure move or a uniform scale by 2 still
    // counts as unturned and may use the cache. A mirrored X axis becomes (-1, 0, 0) and goes to
    // the modeler.
    QeGeVector3d x = toModel.getCsXAxis(), y = toModel.getCsYAxis(), z = toModel.getCsZAxis();
    x.normalize();
    y.normalize();
    z.normalize();
    if (!x.isEqualTo(QeGeVector3d::kXAxis) || !y.isEqualTo(QeGeVector3d::kYAxis) ||
        !z.isEqualTo(QeGeVector3d::kZAxis)) {
      if (real) real->drawSilhouettes(viewportDraw);
      return;
    }
  }
  wrSilhouetteCache& cache = d->silhouetteCache;
  cache.relinkViewports(db);
  const QeDbObjectId key(viewportDraw->viewportObjectId());
  const QeGiViewport& view = viewportDraw->viewport();
  if (wrSilhouette* cached = cache.findByViewport(key)) {
    // Only the direction from target to camera is compared, not the distance. Panning, or moving
    // the camera along its line of sight, therefore keeps the cached silhouette.
    QeGeVector3d direction = view.getCameraLocation() - view.getCameraTarget();
    QeGeVector3d up = view.getCameraUpVector();
    if (!direction.isZeroLength()) direction.normalize();
    if (!up.isZeroLength()) up.normalize();
    if (cached->matchesView(direction, up, view.isPerspective()) &&
        (cached->colorsChecked || wireColorsUsable(*this, real.get()))) {
      cached->colorsChecked = 1;
      const bool moved = !cached->transform.isEqualTo(QeGeMatrix3d::kIdentity);
      if (moved) viewportDraw->geometry().pushModelTransform(cached->transform);
      qedbDrawWires(viewportDraw, cached->wires, entityColor(),
                    [d]() -> const wrEdgeCurves& { return d->edgeCurvesForDrawing(); });
      if (moved) viewportDraw->geometry().popModelTransform();
      return;
    }
  }
  if (!real) return;
  cache.markChanged();
  // An entry that exists but no longer fits the view is filled again in place; adding a second one
  // would leave the old silhouette to be found first.
  wrSilhouette* entry = cache.findByViewport(key);
  if (!entry) {
    if (key.isNull()) return;
    entry = &cache.silhouettes.emplace_back();
  }
  entry->colorsChecked = 1;
  entry->wires.clear();
  entry->viewportId = key;
  entry->cameraTarget = view.getCameraTarget();
  entry->cameraLocation = view.getCameraLocation();
  entry->upVector = view.getCameraUpVector();
  entry->perspective = view.isPerspective();
  // Silhouettes captured under a moved or scaled model transform can be reused while drawing, but
  // writeDwgModeler leaves them out of the file.
  entry->persistent = persistent ? 1 : 0;
  // The entry may be one used before, so its old placement must be overwritten even if the modeler
  // reports none.
  if (!real->getBrepTransform(entry->transform)) entry->transform = QeGeMatrix3d();
  QeGeomGrabber grabber(entry->wires, *viewportDraw);
  real->drawSilhouettes(&grabber);
  entry->wires.shrink_to_fit();
}

void QeDb3dSolid::drawViewportImpl(QeGiViewportDraw* viewportDraw) const { drawSilhouettes(viewportDraw); }
void QeDbBody::drawViewportImpl(QeGiViewportDraw* viewportDraw) const { drawSilhouettes(viewportDraw); }

int QeDbModelerEntity::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                                 std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  // The counted pointer keeps the object alive through the call. The placeholder may put the built
  // modeler into the field while it answers, and would lose its last reference without it.
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  return m->getGsMarkersAtSubentPath(path.subentType, path.subentIndex, markers);
}

int QeDbModelerEntity::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick,
                                                 const QeGeMatrix3d& view, std::vector<QeDbFullSubentPath>& paths,
                                                 const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  const std::vector<QeDbObjectId> ids{objectId()};
  // The argument list holds plain addresses and cannot take const objects here, so copies are
  // passed and the caller's values stay untouched. The order of the addresses is the whole
  // agreement with the modeler; a swapped pair would still compile.
  QeGePoint3d at = pick;
  QeGeMatrix3d seen = view;
  QeModelerArgs args = QeModelerArgs::of(&type, &marker, &at, &seen, &paths, &ids);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  return m->getSubentPathsAtGsMarker(args);
}

QeDbEntityPtr QeDbModelerEntity::subentityAtImpl(const QeDbFullSubentPath& path) const {
  checkOpenForRead();
  QeDbEntityPtr entity;
  int type = path.subentType, index = path.subentIndex;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &entity);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  // A failure gives null even if the modeler had already put something into the pointer.
  return m->subentityAt(args) == 0 ? entity : QeDbEntityPtr();
}

int QeDbModelerEntity::setSubentColor(const QeDbSubentId& id, const QeCmColor& color) {
  // Type 1 is a face and type 2 an edge, as faceSubentity and edgeSubentity test them.
  if (id.type != 1 && id.type != 2) return eQeInvalidInput;
  checkOpenForWrite();
  QeDbModelerGeometryImpl* d = modelerImpl();
  const QeEntityColor packed = color.entityColor();
  QeModelerGeometryPtr m(d->acquireModeler());
  // The modeler goes first, so a refusal leaves the cached wires and the change count alone. On
  // success the wires are recoloured, not dropped: for index 7 those with marker -7. A solid keeps
  // its history link, since the shape is the same.
  if (const int r = m->setSubentColor(id.type, id.index, packed)) return r;
  // Wires keep the index they were drawn for as a negative marker, whatever
  // the kind of subentity.
  for (wrWire& w : d->cachedWires)
    if (w.marker == -id.index) w.color = packed;
  ++d->changeCount;
  return 0;
}

int QeDbModelerEntity::getSubentColor(const QeDbSubentId& id, QeCmColor& color) const {
  if (id.type != 1 && id.type != 2) return eQeInvalidInput;
  checkOpenForRead();
  int type = id.type, index = id.index;
  QeEntityColor packed;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &packed);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  const int r = m->getSubentColor(args);
  // The caller's colour is written only on success.
  if (r == 0) color.setColor(packed.rawColor());
  return r;
}

int QeDbModelerEntity::setSubentMaterial(const QeDbSubentId& id, const QeDbObjectId& material) {
  if (id.type != 1) return eQeInvalidInput;
  checkOpenForWrite();
  int type = id.type, index = id.index;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &material);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  const int r = m->setSubentMaterial(args);
  if (r == 0) ++modelerImpl()->changeCount;
  return r;
}

int QeDbModelerEntity::getSubentMaterial(const QeDbSubentId& id, QeDbObjectId& material) const {
  checkOpenForRead();
  QeDbDatabase* db = database();
  // The database is required because the modeler answers with a handle, which only the database
  // can turn into an object id.
  if (id.type != 1 || !db) return eQeInvalidInput;
  int type = id.type, index = id.index;
  std::uint64_t handle = 0;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &handle);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  const int r = m->getSubentMaterial(args);
  if (r == 0) material = db->objectIdOfHandle(QeDbHandle(handle));
  return r;
}

int QeDbModelerEntity::setSubentMaterialMapper(const QeDbSubentId& id, const QeGiMapper& mapper) {
  if (id.type != 1) return eQeInvalidInput;
  checkOpenForWrite();
  int type = id.type, index = id.index;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &mapper);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  const int r = m->setSubentMaterialMapper(args);
  if (r == 0) ++modelerImpl()->changeCount;
  return r;
}

int QeDbModelerEntity::getSubentMaterialMapper(const QeDbSubentId& id, QeGiMapper& mapper) const {
  if (id.type != 1) return eQeInvalidInput;
  checkOpenForRead();
  int type = id.type, index = id.index;
  // The modeler fills a copy, so a call that fails half way leaves the caller's mapper as it was.
  QeGiMapper got = mapper;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &got);
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  const int r = m->getSubentMaterialMapper(args);
  if (r == 0) mapper = got;
  return r;
}

int QeDbModelerEntity::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeGeVector3d x = matrix.getCsXAxis(), y = matrix.getCsYAxis(), z = matrix.getCsZAxis();
  // Axes that vanish or fall together are sorted out first because they have an error code of
  // their own. A scale of (1, 1, 0) is reported as degenerate, while (1, 1, 2) passes here and is
  // refused below as non-uniform.
  if (x.isZeroLength() || y.isZeroLength() || z.isZeroLength() || x.isParallelTo(y) || y.isParallelTo(z) ||
      x.isParallelTo(z))
    return eQeDegenerateGeometry;
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  QeDbModelerGeometryImpl* d = modelerImpl();
  // A body the modeler could not move must not be reported as moved, nor
  // its cached wires moved without it.
  try {
    d->acquireModeler()->transformBy(matrix);
  } catch (const QeError& error) {
    return error.code();
  } catch (const std::bad_alloc&) {
    return eQeOutOfMemory;
  } catch (...) {
    return eQeGeneralModelingFailure;
  }
  // The cached wires are not touched one by one: the new matrix goes on the left, so it acts after
  // the placement they already had. The silhouettes are moved as well, which is why a transform
  // need not drop the caches.
  d->wireTransform = matrix * d->wireTransform;
  d->silhouetteCache.transformBy(matrix);
  ++d->changeCount;
  transformXData(matrix);
  return 0;
}

// Only reports: each condition found while loading counts as one error, and the data is kept as it
// is. The base class runs even without an info object, but the checks below need one.
void QeDbModelerEntity::audit(QeAuditInfo* info) {
  QeDbEntity::audit(info);
  if (!info) return;
  QeDbModelerGeometryImpl* d = modelerImpl();
  if (d->missingEndMarker) {
    info->printErrorForObject(this, QeString(u"ACIS data"), QeString(u"Invalid"), QeString(u"Kept"));
    info->addErrorsFound(1);
  }
  if (d->bodiesInData > 1) {
    info->printErrorForObject(this, QeString(u"ACIS data"), QeString(u"Several bodies"), QeString(u"First kept"));
    info->addErrorsFound(1);
  }
  if (d->malformedChangeGuid) {
    info->printErrorForObject(this, QeString(u"ACAD_OBJECT_CHANGE_GUID"), QeString(u"Invalid"),
                              QeString(u"Left as read"));
    info->addErrorsFound(1);
  }
}

// Only a change the modeler made drops the caches (and a solid's history
// link): a refused one must not lose the wires saved with the body.
int QeDbModelerEntity::forwardChange(int (QeModelerGeometry::*call)(QeModelerArgs&), QeModelerArgs args) {
  checkOpenForWrite();
  QeDbModelerGeometryImpl* d = modelerImpl();
  QeModelerGeometryPtr m(d->acquireModeler());
  const int r = (m.get()->*call)(args);
  if (r == 0) {
    d->invalidateCache();
    ++d->changeCount;
  }
  return r;
}

// Does not check the open state, so each caller has to do it first. Caches and change count stay
// as they are.
int QeDbModelerEntity::forwardQuery(int (QeModelerGeometry::*call)(QeModelerArgs&), QeModelerArgs& args) const {
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  return (m.get()->*call)(args);
}

int QeDbModelerEntity::modelerCall27(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall27, args);
}

int QeDbModelerEntity::modelerCall28(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall28, args);
}

int QeDbModelerEntity::booleanOperWithModeler(int operation, const QeModelerGeometryPtr& other, int value) {
  // Operation 0 unites, 1 intersects and 2 subtracts, which shows in how booleanOper treats an
  // empty operand.
  if (operation < 0 || operation > 2 || !other) return eQeInvalidInput;
  QeDbModelerGeometryImpl* d = modelerImpl();
  QeModelerGeometryPtr m(d->acquireModeler());
  QeModelerArgs args = QeModelerArgs::of(&value);
  const int r = m->booleanOperWithModeler(operation, other, args);
  // A refusal keeps the cached wires and history link the body still matches.
  if (r == 0) {
    d->invalidateCache();
    ++d->changeCount;
  }
  return r;
}

// Merges another entity's body into this one and leaves the other empty on success. Empty operands
// are settled without the modeler; otherwise both bodies first get their entity's colour, material
// and mapper, so that each face looks the same after the merge.
int QeDbModelerEntity::booleanOper(int operation, QeDbModelerEntity* other) {
  if (!other) return eQeInvalidInput;
  checkOpenForWrite();
  other->checkOpenForWrite();
  if (operation < 0 || operation > 2) return eQeInvalidInput;
  QeDbModelerGeometryImpl* self = modelerImpl();
  QeDbModelerGeometryImpl* that = other->modelerImpl();
  // With nothing on the other side, uniting and subtracting leave this body as it is, and
  // intersecting leaves nothing.
  if (!that->modeler) {
    if (operation == 1) self->setModelerObject(QeModelerGeometryPtr());
    return 0;
  }
  if (!self->modeler) {
    // An empty entity takes over the other body when uniting; the other results are empty anyway.
    // The body must be taken before the other entity lets go of it on the next line.
    if (operation == 0) self->setModelerObject(that->modeler);
    that->setModelerObject(QeModelerGeometryPtr());
    return 0;
  }
  QeModelerGeometryPtr mine(self->acquireModeler());
  QeModelerGeometryPtr theirs(that->acquireModeler());
  // The bodies take their entities' looks before they merge; the entity
  // gives its own up only once the modeler has merged them, so a refusal
  // loses nothing of it.
  if (mine->setBodyColor(entityColor()) != 0 || theirs->setBodyColor(other->entityColor()) != 0)
    return eQeInvalidInput;
  QeDbDatabase* db = database();
  const QeDbObjectId byLayer = db ? db->byLayerMaterialId() : QeDbObjectId();
  // ByBlock and Global name no material of their own to put on the faces.
  auto explicitMaterial = [&](const QeDbModelerEntity* entity) {
    const QeDbObjectId id = entity->materialId();
    if (id.isNull() || entity->modelerImpl()->materialMode() != QeDbMaterialMode::kExplicit) return false;
    // Without a database there are no ids to compare with, so the explicit mode alone decides.
    return !db || (id != byLayer && id != db->byBlockMaterialId() && id != db->globalMaterialId());
  };
  const bool myMaterial = explicitMaterial(this);
  if (myMaterial && mine->setBodyMaterial(materialId()) != 0) return eQeInvalidInput;
  if (explicitMaterial(other) && theirs->setBodyMaterial(other->materialId()) != 0) return eQeInvalidInput;
  auto applyMapper = [](const QeDbEntity* entity, QeModelerGeometry* body) {
    QeGiMapper copy = *entity->materialMapper();
    QeModelerArgs args = QeModelerArgs::of(&copy);
    return body->setBodyMaterialMapper(args) == 0;
  };
  const bool myMapper = materialMapper() != nullptr;
  if (myMapper && !applyMapper(this, mine.get())) return eQeInvalidInput;
  if (other->materialMapper() && !applyMapper(other, theirs.get())) return eQeInvalidInput;
  const int r = mine->booleanOper(operation, theirs);
  // On a refusal the entities keep their own colour, material and mapper, their caches and their
  // change counts.
  if (r != 0) return r;
  // Past the solid's own setters: they would clear the faces just coloured.
  self->QeDbEntityImpl::setColorIndex(256, true);
  // The setter of the geometry class would call clearSubentMaterials and wipe out the material
  // just put on the faces. The entity goes to ByLayer since the faces now carry the material
  // themselves.
  if (myMaterial) self->QeDbEntityImpl::setMaterialId(byLayer, true);
  if (myMapper) {
    qedbStoreMaterialMapper(this, nullptr);
    self->QeDbEntityImpl::setMaterialMapper(nullptr, true);
  }
  // Nothing cached fits the merged body. For a solid this also cuts the link to the history of the
  // body it had before.
  self->invalidateCache();
  ++self->changeCount;
  that->setModelerObject(QeModelerGeometryPtr());
  return 0;
}

int QeDbRegion::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  QeModelerGeometryPtr real = modelerImpl()->realModeler();
  // Two different failures: no modeler object at all is a modeling failure, while an object that
  // cannot answer geometry questions gives not implemented.
  if (!modelerImpl()->modeler) return eQeGeneralModelingFailure;
  return real ? real->getPlane(origin, normal) : eQeNotImplementedYet;
}

int QeDbRegion::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick,
                                          const QeGeMatrix3d& view, std::vector<QeDbFullSubentPath>& paths,
                                          const std::vector<QeDbObjectId>* insertStack) const {
  checkOpenForRead();
  // A kind of sub-entity the geometry class does not support is turned away before the modeler is
  // asked.
  if (!QeDbModelerGeometryImpl::supportsSubentQuery(type)) return eQeNotImplementedYet;
  return QeDbModelerEntity::subentPathsAtGsMarkerImpl(type, marker, pick, view, paths, insertStack);
}

int QeDbRegion::normal(QeGeVector3d& normal) const {
  QeGePoint3d origin;
  const int rc = getPlane(origin, normal);
  // A failed query still leaves a usable direction, the positive Z axis, next to the error code.
  if (rc != 0) normal = QeGeVector3d(0.0, 0.0, 1.0);
  return rc;
}

bool QeDbRegion::isNull() const {
  checkOpenForRead();
  // Looks just at whether a modeler object exists, not at what it contains. Anything that calls
  // acquireModeler, such as getPerimeter, puts one there and turns the answer to false.
  return !modelerImpl()->modeler;
}

int QeDbRegion::getPerimeter(double& perimeter) const {
  checkOpenForRead();
  return modelerImpl()->acquireModeler()->getPerimeter(perimeter);
}

int QeDbRegion::modelerCall01(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall01, args);
}

int QeDbRegion::modelerCall02(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall02, args);
}

QeDbObjectId QeDb3dSolid::historyId() const {
  checkOpenForRead();
  return solidImpl()->historyId;
}

// A primitive counts as a change whatever the modeler answers, but only a
// body it built drops the caches and history link of the one it replaced.
int QeDb3dSolid::buildPrimitive(QeModelerPrimitive build, const double* sizes) {
  checkOpenForWrite();
  QeDb3dSolidImpl* d = solidImpl();
  QeModelerGeometryPtr m(d->acquireModeler());
  const int r = build(*m, sizes);
  if (r == 0) d->invalidateCache();
  ++d->changeCount;
  return r;
}

int QeDb3dSolid::createBox(double x, double y, double z) {
  const double sizes[] = {x, y, z};
  return buildPrimitive(&qedbBuildBox, sizes);
}

int QeDb3dSolid::createFrustum(double height, double xRadius, double yRadius, double topXRadius) {
  const double sizes[] = {height, xRadius, yRadius, topXRadius};
  return buildPrimitive(&qedbBuildFrustum, sizes);
}

int QeDb3dSolid::createSphere(double radius) { return buildPrimitive(&qedbBuildSphere, &radius); }

int QeDb3dSolid::createTorus(double majorRadius, double minorRadius) {
  const double sizes[] = {majorRadius, minorRadius};
  return buildPrimitive(&qedbBuildTorus, sizes);
}

int QeDb3dSolid::createWedge(double x, double y, double z) {
  const double sizes[] = {x, y, z};
  return buildPrimitive(&qedbBuildWedge, sizes);
}

int QeDb3dSolid::extrudeAlongPath(const QeDbRegion* region, const QeDbEntity* path, double taper) {
  // The open check for this solid follows in forwardChange, after the arguments were accepted.
  if (!region || region->isNull() || !path) return eQeInvalidInput;
  bool flag = true;
  return forwardChange(&QeModelerGeometry::extrudeAlongPath, QeModelerArgs::of(region, path, &taper, &flag));
}

int QeDb3dSolid::extrude(const QeDbRegion* region, double height, double taper) {
  if (!region || region->isNull()) return eQeInvalidInput;
  // The comparisons are written as negations so that a NaN is refused too. A height of -5 is fine
  // and 0.0000001 is not; the taper must stay below a quarter turn less one millionth of a radian,
  // on either side.
  if (!(std::fabs(height) > 1e-6) || !(std::fabs(taper) < 1.5707953267948966)) return eQeOutOfRange;
  bool flag = true;
  return forwardChange(&QeModelerGeometry::extrude, QeModelerArgs::of(region, &height, &taper, &flag));
}

int QeDb3dSolid::revolve(const QeDbRegion* region, const QeGePoint3d& axisPoint, const QeGeVector3d& axisDirection,
                         double angle) {
  if (!region || region->isNull()) return eQeInvalidInput;
  bool flag = true;
  // The angle is handed on unchecked; the modeler decides which values it accepts.
  return forwardChange(&QeModelerGeometry::revolve,
                       QeModelerArgs::of(region, &axisPoint, &axisDirection, &angle, &flag));
}

namespace {

// The face a solid gives for a face id, for the operations that take one.
int faceOfSolid(const QeDbEntity* solid, const QeDbSubentId& id, QeDbEntityPtr& face) {
  // A null pointer, an entity that is not a solid, an id that is not a face and a face the modeler
  // cannot give all end in the same error code.
  const auto* s = dynamic_cast<const QeDb3dSolid*>(solid);
  if (!s || id.type != 1) return eQeInvalidInput;
  if (s->faceSubentity(id, face) != 0 || !face) return eQeInvalidInput;
  return 0;
}

}  // namespace

int QeDb3dSolid::modelerCall01(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall01, args);
}

int QeDb3dSolid::modelerCall03(QeRxObjectPtr object) {
  checkOpenForWrite();
  if (!object) return eQeInvalidInput;
  return forwardChange(&QeModelerGeometry::modelerCall03, QeModelerArgs::of(object.get()));
}

int QeDb3dSolid::modelerCall04(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall04, args);
}

int QeDb3dSolid::modelerCall05(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall05, args);
}

int QeDb3dSolid::modelerCall06(QeModelerArgs args) const {
  checkOpenForRead();
  return forwardQuery(&QeModelerGeometry::modelerCall06, args);
}

// The short calls from here on leave the write check, the dropping of caches and the change count
// to forwardChange.
int QeDb3dSolid::modelerCall07(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall07, args); }

int QeDb3dSolid::modelerCall08(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall08, args); }

int QeDb3dSolid::modelerCall09() { return forwardChange(&QeModelerGeometry::modelerCall09, QeModelerArgs()); }

int QeDb3dSolid::modelerCall10(double value) {
  return forwardChange(&QeModelerGeometry::modelerCall10, QeModelerArgs::of(&value));
}

int QeDb3dSolid::modelerCall11(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall11, args); }

int QeDb3dSolid::modelerCall12(const QeDbEntity* entity, const QeGeVector3d& vector, bool flag) {
  // Passed by address as the last argument; the modeler finds its arguments by position, so
  // nothing may be added after it.
  const bool trailing = true;
  return forwardChange(&QeModelerGeometry::modelerCall12, QeModelerArgs::of(entity, &vector, &flag, &trailing));
}

int QeDb3dSolid::modelerCall12Face(const QeDbEntity* solid, const QeDbSubentId& face, const QeGeVector3d& vector,
                                   bool flag) {
  checkOpenForWrite();
  // Owns the face while the modeler works on it, since the argument list holds just its address.
  QeDbEntityPtr entity;
  if (const int rc = faceOfSolid(solid, face, entity)) return rc;
  return modelerCall12(entity.get(), vector, flag);
}

int QeDb3dSolid::modelerCall12FaceByDistance(const QeDbEntity* solid, const QeDbSubentId& face, double distance,
                                             bool flag) {
  checkOpenForWrite();
  QeDbEntityPtr entity;
  if (const int rc = faceOfSolid(solid, face, entity)) return rc;
  QeGePoint3d origin;
  QeGeVector3d normal;
  entity->getPlane(origin, normal);
  // The distance becomes a vector along the face's normal: with normal (0, 0, 1) and distance -2
  // the call gets (0, 0, -2).
  return modelerCall12(entity.get(), normal * distance, flag);
}

int QeDb3dSolid::modelerCall13(QeModelerArgs args) {
  const bool trailing = true;
  return forwardChange(&QeModelerGeometry::modelerCall13, args.appended(&trailing));
}

int QeDb3dSolid::modelerCall14(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall14, args); }

int QeDb3dSolid::modelerCall15(const QeDbEntity* entity, QeModelerArgs args) {
  const bool trailing = true;
  // Arguments can only be added at the end, so the list is built again to get the entity in front.
  // Two arguments from the caller become four: the entity, the two, and the trailing flag.
  QeModelerArgs all = QeModelerArgs::of(entity);
  for (int i = 0; i < args.count; ++i) all = all.appended(args.values[i]);
  return forwardChange(&QeModelerGeometry::modelerCall15, all.appended(&trailing));
}

int QeDb3dSolid::modelerCall15Face(const QeDbEntity* solid, const QeDbSubentId& face, QeModelerArgs args) {
  checkOpenForWrite();
  QeDbEntityPtr entity;
  if (const int rc = faceOfSolid(solid, face, entity)) return rc;
  return modelerCall15(entity.get(), args);
}

int QeDb3dSolid::modelerCall16(const QeDbEntity* entity, QeModelerArgs args, QeDbModelerMark& object) {
  checkOpenForWrite();
  // Set before the modeler is called, so the caller finds it set even when the call fails.
  object.flag = 1;
  const bool trailing = true;
  QeModelerArgs all = QeModelerArgs::of(entity);
  for (int i = 0; i < args.count; ++i) all = all.appended(args.values[i]);
  return forwardChange(&QeModelerGeometry::modelerCall16, all.appended(&object).appended(&trailing));
}

int QeDb3dSolid::modelerCall16Face(const QeDbEntity* solid, const QeDbSubentId& face, QeModelerArgs args,
                                   QeDbModelerMark& object) {
  checkOpenForWrite();
  QeDbEntityPtr entity;
  if (const int rc = faceOfSolid(solid, face, entity)) return rc;
  return modelerCall16(entity.get(), args, object);
}

int QeDb3dSolid::modelerCall17(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall17, args); }

int QeDb3dSolid::modelerCall22(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall22, args); }

int QeDb3dSolid::modelerCall23(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall23, args); }

int QeDb3dSolid::modelerCall24(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall24, args); }

int QeDb3dSolid::modelerCall25(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall25, args); }

int QeDb3dSolid::modelerCall26(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall26, args); }

int QeDb3dSolid::modelerCall29(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall29, args); }

int QeDb3dSolid::modelerCall30(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall30, args); }

int QeDb3dSolid::modelerCall35(QeModelerArgs args, double first, double second) {
  // Written as a negation so that a NaN is refused along with values too close to zero. The second
  // number is not checked here.
  if (!(std::fabs(first) > 1e-10)) return eQeInvalidInput;
  return forwardChange(&QeModelerGeometry::modelerCall35, args.appended(&first).appended(&second));
}

int QeDb3dSolid::modelerCall36(QeModelerArgs args) { return forwardChange(&QeModelerGeometry::modelerCall36, args); }

// Answers success without asking the modeler; the arguments are not looked at.
int QeDb3dSolid::readCheckOnly(QeModelerArgs) const {
  checkOpenForRead();
  return 0;
}

std::int32_t QeDb3dSolid::changeCount() const {
  // The base version reads the counter without checking the open state; for a solid the check
  // comes first.
  checkOpenForRead();
  return QeDbModelerEntity::changeCount();
}

int QeDb3dSolid::edgeSubentity(const QeDbSubentId& id, QeDbEntityPtr& entity) const {
  checkOpenForRead();
  if (id.type != 2) return eQeInvalidInput;
  int type = id.type, index = id.index;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &entity);
  // Passes the modeler's own code on, unlike subentityAtImpl, which turns a failure into a null
  // entity.
  return QeModelerGeometryPtr(modelerImpl()->acquireModeler())->subentityAt(args);
}

int QeDb3dSolid::faceSubentity(const QeDbSubentId& id, QeDbEntityPtr& entity) const {
  checkOpenForRead();
  if (id.type != 1) return eQeInvalidInput;
  int type = id.type, index = id.index;
  QeModelerArgs args = QeModelerArgs::of(&type, &index, &entity);
  return QeModelerGeometryPtr(modelerImpl()->acquireModeler())->subentityAt(args);
}

int QeDbModelerEntity::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeModelerGeometryPtr m(modelerImpl()->acquireModeler());
  if (!m) return eQeNotApplicable;
  std::vector<QeDbEntityPtr> pieces;
  // Explode answers true for success, unlike the calls that return 0. The pieces are gathered in a
  // separate list, so a failure leaves the caller's list as it was.
  if (!m->explode(pieces)) return eQeCannotExplodeEntity;
  entities.reserve(entities.size() + pieces.size());
  for (const QeDbEntityPtr& piece : pieces) {
    if (!piece) continue;
    // The pieces come from the modeler as bare geometry and take the look of the exploded entity
    // here.
    piece->setPropertiesFrom(this, true);
    entities.push_back(piece);
  }
  return 0;
}

int QeDbBody::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  const std::size_t before = entities.size();
  const int r = QeDbModelerEntity::explodeImpl(entities);
  // A body that yields just another body has not been taken apart, and exploding it again would go
  // on without end. If the list had 3 entries and now has 4 with a body last, that one is removed
  // and the explode is refused.
  if (r == 0 && entities.size() == before + 1 && dynamic_cast<QeDbBody*>(entities.back().get())) {
    entities.pop_back();
    return eQeNotApplicable;
  }
  return r;
}

QeDbObjectPtr qedbAnonymousBlockForRelease12(const QeDbEntity* entity, int version, QeDbObjectId& standInId,
                                             bool& exchangeXData) {
  standInId = QeDbObjectId();
  exchangeXData = false;
  // Null means that the entity is written as itself; only release 12 and older files need the
  // block.
  if (version > QeDbVersion::kAC1009) return QeDbObjectPtr();
  auto* self = const_cast<QeDbEntity*>(entity);
  try {
    return QeDbEntity::decomposeToAnonymousBlock(self, version, false);
  } catch (const QeError& error) {
    // A body that cannot be exploded (no modeler, no cached wires) still
    // keeps its place, layer and handle in the file, as an empty block.
    if (error.code() != eQeCannotExplodeEntity) throw;
    return qedbAnonymousBlockReference(self, {});
  }
}

QeDbObjectPtr QeDbModelerEntity::replacementForVersion(int version, QeDbObjectId& standInId,
                                                       bool& exchangeXData) const {
  return qedbAnonymousBlockForRelease12(this, version, standInId, exchangeXData);
}

int QeDb3dSolid::transformByImpl(const QeGeMatrix3d& matrix) {
  const int r = QeDbModelerEntity::transformByImpl(matrix);
  // The base call moves the caches with the body and does not go through invalidateCache, so the
  // history link has to be cleared here.
  solidImpl()->historyId = QeDbObjectId();
  return r;
}

// ---------------------------------------------------------------------------
// Filing: the entity's fields, then the modeler geometry's.

void QeDbModelerEntity::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  modelerImpl()->readDwgModeler(this, filer);
}

void QeDbModelerEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  modelerImpl()->writeDwgModeler(filer);
}

namespace {

// The modeler's groups where a file left out their marker: they stand among
// the entity's, from its first group that is not the entity's to the end of
// that part. Read as the marked part only when nothing else stands there;
// otherwise the load says the body is lost.
[[gnu::noinline, gnu::cold]] int readModelerGroupsWithoutMarker(QeDbModelerEntity* entity, QeDbDxfFiler* filer) {
  // A negative position means the record has no group that could belong to the modeler, so there
  // is nothing to read.
  const std::int64_t at = qedbDxfEntityClassGroup(entity);
  if (at < 0) return 0;
  // Without a later marker the record counts as one without markers.
  const bool unmarked = qedbDxfRecordClassData(entity) >= 0;
  std::int64_t back = -1;
  bool sound = true;
  try {
    // The place to return to in every case, so that the classes read after this one find the filer
    // where they expect it.
    back = filer->tell();
    filer->seek(at, kQeSeekFromStart);
    // A trial pass that consumes nothing for good: it checks that only codes the modeler part can
    // have stand here. Reading at once could fill the body from groups that belong to something
    // else.
    while (sound && !filer->atSubclassDataEnd() && !filer->atEOF()) {
      const int code = filer->nextItem();
      sound = code == 70 || code == 1 || code == 3 || code == 2 || code == 290;
    }
    // The part must also end exactly where the reader stood, or some of the groups would belong to
    // another part.
    sound = sound && filer->tell() == back;
    if (sound) {
      if (unmarked) qedbTakeDxfRecordWithoutMarkers(entity, filer);
      filer->seek(at, kQeSeekFromStart);
      const int rc = entity->modelerImpl()->readDxfModelerGroups(filer);
      if (rc != 0) return rc;
      // The real reader stops at the first group it does not expect, so the end position is
      // compared a second time.
      sound = filer->tell() == back;
    }
  } catch (const QeError&) {
    // If even the first position could not be had, there is nowhere to return to, and the error
    // goes on to the caller.
    if (back < 0) throw;
    sound = false;
  }
  filer->seek(back, kQeSeekFromStart);
  if (!sound && !unmarked) qedbNoteDxfPartWithoutMarker(entity, u"AcDbModelerGeometry");
  return 0;
}

}  // namespace

int QeDbModelerEntity::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  static const QeStaticString kMarker(u"AcDbModelerGeometry");
  if (filer->atSubclassData(kMarker)) return modelerImpl()->readDxfModelerGroups(filer);
  // Only files can have lost the marker. For other filers its absence means that there is no
  // modeler part.
  if (filer->filerType() != QeDbFilerType::kFile) return 0;
  return readModelerGroupsWithoutMarker(this, filer);
}

void QeDbModelerEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Release 12 has no such entities.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  QeDbEntity::writeDxfFields(filer);
  modelerImpl()->writeDxfModeler(filer);
}

namespace {

// Whether the modeler data the solid read or holds closed with its end
// marker: the history follows only then.
constexpr std::uint32_t kModelerClosed = 1;

// The solid's own field: the history of its making, from version 26.
const QeDbDescribedFields& solidFields() {
  // One table serves DWG and DXF, reading and writing, and is built once at first use. Its entries
  // are worked through in order, so the switch must stand before the field that depends on it.
  static const QeDbFieldEntry entries[] = {
      qefw::in(qefwband::kAfterAC1018, qefw::subclass(u"AcDb3dSolid")),
      qefw::switchOn("modeler data closed", QeDwgKind::kNone, kModelerClosed, QeDbFieldType::kInt32, nullptr,
                     [](const QeDbObject* o) {
                       // Evaluated after the modeler data was read, so the flag is up to date.
                       // When the end marker was missing, the kept bytes run to the end of the
                       // record's data, and a history read or written after them would not be
                       // there.
                       return static_cast<const QeDb3dSolid*>(o)->modelerImpl()->missingEndMarker ? 0 : 1;
                     }),
      qefw::in(qefwband::kAfterAC1018,
               qefw::onlyIf(kModelerClosed, qefw::value("history", QeDbFieldType::kId, QeDwgKind::kHardOwner, 350,
                                                        qefw::ref([](const QeDbObject* o, int) {
                                                          // Gives the address of the member, so reading stores
                                                          // directly into the link that the modeler part
                                                          // cleared beforehand.
                                                          return &static_cast<QeDb3dSolidImpl*>(o->impl())->historyId;
                                                        })))),
  };
  // Other groups of the solid's part are read and dropped.
  static const QeDbDescribedFields fields(
      {"AcDb3dSolid", "3DSOLID", entries, [](QeDbObject*, QeDbDxfFiler*, int) {}});
  return fields;
}

}  // namespace

void QeDb3dSolid::readDwgFields(QeDbDwgFiler* filer) {
  // The base must go first: reading the modeler data clears the history link and settles whether a
  // history field follows.
  QeDbModelerEntity::readDwgFields(filer);
  qedbFieldsReadDwg(solidFields().dwg(), this, filer);
}

void QeDb3dSolid::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbModelerEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(solidFields().dwg(), this, filer);
}

int QeDb3dSolid::readDxfFields(QeDbDxfFiler* filer) {
  // An error from the entity or modeler part ends the read, and the solid's own groups are not
  // touched.
  if (int rc = QeDbModelerEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(solidFields().dxf(), this, filer);
  return 0;
}

void QeDb3dSolid::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbModelerEntity::writeDxfFields(filer);
  // Release 12 has no solids.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  qedbFieldsWriteDxf(solidFields().dxf(), this, filer);
}

void qedbSolidsInitClasses() {
  qedbModelerInitClasses();
  qedbSubDMeshInitClass();
  // The region's descriptor serves as the mark that these classes are registered, so a second call
  // does not register them twice. It is tested after the two calls above, which therefore run each
  // time.
  if (QeDbRegion::desc()) return;
  QeDbRegion::rxInit();
  QeDb3dSolid::rxInit();
  QeDbBody::rxInit();
  qedbSurfaceInitClasses();
}

void qedbSolidsUninitClasses() {
  // Undoes the registration in reverse order, so that a class goes before those registered ahead
  // of it. The same descriptor is tested first, because it is gone once the region is
  // unregistered.
  if (QeDbRegion::desc()) {
    qedbSurfaceUninitClasses();
    QeDbBody::rxUninit();
    QeDb3dSolid::rxUninit();
    QeDbRegion::rxUninit();
  }
  qedbSubDMeshUninitClass();
  qedbModelerUninitClasses();
}
