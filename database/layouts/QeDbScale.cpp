/*
 * Stores an annotation scale as a name plus two unit values, moves it through DWG and DXF, and
 * settles name clashes when a cloned scale enters a scale list. The accessors and both file
 * formats work on the same data block: accessors reach it directly after an open check, file reads
 * and writes through one shared field table. Cloning runs through adoptClone, which asks
 * qedbUniqueScaleName for a free name and for an equal scale already in the list. It then either
 * points the clone's id pair at that scale or renames the clone if needed and adds it.
 */
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbIdMapping.h"
#include "database/layouts/QeDbScale.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

#include <string>

namespace {

// Pairs the scale with a QeDbScaleImpl at creation; scaleImpl() relies on this pairing, because
// its static_cast checks nothing.
QeRxObjectPtr makeScale() {
  QeSmartPtr<QeDbScale> scale = QeObjectWithImpl<QeDbScale, QeDbScaleImpl>::createInstance();
  return QeRxObjectPtr(scale.get());
}

// Gives writable data even from a const object, because scaleImpl() is const but returns a
// non-const pointer. The cast is unchecked, so pass only a QeDbScale.
QeDbAnnotationScaleData& dataOf(const QeDbObject* o) { return static_cast<const QeDbScale*>(o)->scaleImpl()->m_data; }

// The limit itself counts as within. Written with negations so that NaN also passes, which makes
// qedbScaleFactorOf return 0 for NaN drawing units.
bool withinTolerance(double d) { return !(d > 1e-10) && !(d < -1e-10); }

#define QESC_MEMBER(member) QEFW_MEMBER(QeDbScale, scaleImpl, m_data.member)

// The flag: in DWG 1 marks a temporary scale; it is always written as 0.
// DXF carries it as 0 and never sets it.
const QeDbFieldHook kFlagHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { dataOf(o).isTemporary = f->rdInt16() == 1; },
    [](const QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt16(0); },
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt16(); },
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrInt16(70, 0); }};

const QeDbDescribedFields& scaleFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // One table feeds both the DWG and the DXF step lists, so a field added to the data block is
  // saved only once it has a row here. DWG data carries no group codes, so moving a row changes
  // the stored layout.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbScale"),
      qefw::hook("flag", kFlagHook, 70),
      qefw::value("name", T::kString, K::kTV, 300, QESC_MEMBER(name)),
      qefw::value("paper units", T::kDouble, K::kBD, 140, QESC_MEMBER(paperUnits)),
      qefw::value("drawing units", T::kDouble, K::kBD, 141, QESC_MEMBER(drawingUnits)),
      qefw::value("unit scale", T::kBool, K::kB, 290, QESC_MEMBER(isUnitScale)),
  };
  static const QeDbDescribedFields fields({"AcDbScale", "SCALE", entries});
  return fields;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbScale, QeDbObject, u"AcDbScale", makeScale)

double qedbScaleFactorOf(double paperUnits, double drawingUnits) {
  // Paper 1 and drawing 50 give 0.02; paper 1 and drawing 0 give 0.0 instead of a division by
  // zero.
  return withinTolerance(drawingUnits) ? 0.0 : paperUnits / drawingUnits;
}

QeDbScale::QeDbScale(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbScale::~QeDbScale() = default;

QeSmartPtr<QeDbScale> QeDbScale::createObject() { return qedbCreateObject<QeDbScale>(); }

QeString QeDbScale::name() const {
  checkOpenForRead();
  return scaleImpl()->m_data.name;
}
// Takes the name without looking for duplicates in the scale list; adoptClone finds a free name
// before it calls this.
void QeDbScale::setName(const QeString& name) {
  checkOpenForWrite();
  scaleImpl()->m_data.name = name;
}
double QeDbScale::paperUnits() const {
  checkOpenForRead();
  return scaleImpl()->m_data.paperUnits;
}
void QeDbScale::setPaperUnits(double units) {
  checkOpenForWrite();
  scaleImpl()->m_data.paperUnits = units;
}
double QeDbScale::drawingUnits() const {
  checkOpenForRead();
  return scaleImpl()->m_data.drawingUnits;
}
void QeDbScale::setDrawingUnits(double units) {
  checkOpenForWrite();
  scaleImpl()->m_data.drawingUnits = units;
}
bool QeDbScale::isUnitScale() const {
  checkOpenForRead();
  return scaleImpl()->m_data.isUnitScale;
}
// A stored flag of its own: it is not derived from the units, and changing the units does not
// update it.
void QeDbScale::setIsUnitScale(bool unit) {
  checkOpenForWrite();
  scaleImpl()->m_data.isUnitScale = unit;
}
bool QeDbScale::isTemporary() const {
  checkOpenForRead();
  return scaleImpl()->m_data.isTemporary;
}
// Computed from the units on each call, so it follows setPaperUnits and setDrawingUnits at once.
double QeDbScale::scale() const {
  checkOpenForRead();
  return qedbScaleFactorOf(scaleImpl()->m_data.paperUnits, scaleImpl()->m_data.drawingUnits);
}

const QeDbFieldStepList& QeDbScale::dwgFieldList() { return scaleFields().dwg(); }
const QeDbFieldStepList& QeDbScale::dxfFieldList() { return scaleFields().dxf(); }

// The base class fields come first, in the same order as writeDwgFields puts them; the two must
// stay in step.
void QeDbScale::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbScale::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbScale::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A non-zero status from the base class ends the read before any scale field is touched.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbScale::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// Compares the names stored in the scales, not their dictionary keys. Pass different strings for
// baseName and outName: candidates are built from baseName after outName has been overwritten.
// With a null list or scale the base name comes back as free.
bool qedbUniqueScaleName(const QeString& baseName, const QeDbDictionary* scaleList, const QeDbScale* scale,
                         QeString& outName, QeDbObjectId& outEqualId) {
  outName = baseName;
  outEqualId = QeDbObjectId();
  if (!scaleList || !scale) return false;
  const QeDbAnnotationScaleData& own = scale->scaleImpl()->m_data;
  int counter = 2;
  bool found = false;
  // Each new candidate is checked from the start of the list, since an entry already passed may
  // hold it. With "A" and "A(2)" in the list, "A" becomes "A(2)", then "A(3)", and the third pass
  // finds no match.
  for (bool restart = true; restart;) {
    restart = false;
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(scaleList, 1); it && !it->done(); it->next()) {
      QeSmartPtr<QeDbScale> entry = QeSmartPtr<QeDbScale>::cast(it->getObject(QeDb::kForRead).get());
      if (!entry) throw QeError(eQeNotThatKindOfClass);
      const QeDbAnnotationScaleData& other = entry->scaleImpl()->m_data;
      if (!(other.name == outName)) continue;
      found = true;
      outName = baseName + QeString(u"(") + QeString::fromUtf8(std::to_string(counter++)) + QeString(u")");
      // Keeps just the first equal scale, and the search for a free name still goes on. The
      // unit-scale flag plays no part in the comparison.
      if (outEqualId.isNull() && withinTolerance(other.drawingUnits - own.drawingUnits) &&
          withinTolerance(other.paperUnits - own.paperUnits))
        outEqualId = it->objectId();
      restart = true;
      break;
    }
  }
  return found;
}

// Needs a dictionary as owner and throws otherwise. Ends in one of two ways: an equal scale exists
// and the id pair is redirected to it, or the clone joins the list under a free name.
void QeDbScale::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbDictionaryPtr list = QeDbDictionaryPtr::cast(owner);
  if (!list) throw QeError(eQeInvalidOwnerObject);
  const QeDbObjectId currentOwner = ownerId();
  // Drops the reactor link to the previous owner before the clone gets its new place.
  if (!currentOwner.isNull() && impl()->persistentReactors().contains(currentOwner))
    removePersistentReactor(currentOwner);
  const QeString name = scaleImpl()->m_data.name;
  QeString newName;
  QeDbObjectId equalId;
  const bool collided = qedbUniqueScaleName(name, list.get(), this, newName, equalId);
  // Only a real collision while binding retries with the "_XREF" name; a
  // free name stays as it is.
  static const QeString kXref(u"_XREF");
  const bool binding = !idMap.contextObjectId().isNull() && (idMap.cloneContext() & 0xE) == 0;
  // The length test comes first so that mid() never gets a negative start.
  const bool endsInXref = name.length() >= kXref.length() &&
                          name.mid(name.length() - kXref.length(), kXref.length()) == kXref;
  // Starts over with the suffixed name and resets both results. If "A" is taken with other units,
  // "A_XREF" is tried, then "A_XREF(2)"; an "A_XREF" with equal units sets equalId, so the block
  // below reuses it.
  if (collided && equalId.isNull() && binding && !endsInXref)
    qedbUniqueScaleName(name + kXref, list.get(), this, newName, equalId);
  if (!equalId.isNull()) {
    // References to the clone go to the scale already there.
    pair.setValue(equalId);
    const QeDbObjectId listId(list->impl()->stub());
    if (idMap.duplicateRecordCloning() == 2) {
      swapIdentityWith(equalId, false, false);
      QeDbObjectPtr other;
      if (equalId.openObject(other, QeDb::kForWrite, true) == 0) other->removePersistentReactor(listId);
      addPersistentReactor(listId);
    } else {
      // The clone stays out of the list here: the destination database, if there is one, becomes
      // its owner, and the pair is marked as not cloned.
      if (QeDbDatabase* dest = idMap.destDb()) setOwnerId(QeDbObjectId(QeDbDatabase::getImpl(dest)->stub()));
      pair.setCloned(false);
    }
    // Comes after the changes to the pair, so that the map receives the final value and cloned
    // flag.
    idMap.assign(pair);
    return;
  }
  if (!(newName == name)) setName(newName);
  // The key is not the scale's name, so the name must be settled by setName beforehand.
  list->putByName(QeString(u"*A"), this);
  if (list->isUntranslatedClone()) setOwnerId(QeDbObjectId(list->impl()->stub()));
}
