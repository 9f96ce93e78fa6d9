// The database, layer and layout protocol extensions the graphics layer
// reads through.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbLayoutHelperHook.h"
#include "graphics/gs/QeGsView.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/text/QeDbTextIteratorObject.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

// Answers the graphics layer's questions about a database, a layer or a layout. A method that
// receives its subject as a plain QeRxObject first checks the class through databaseOf, layerOf or
// layoutOf, which throw on null or a wrong class, and then forwards to the database's own API.
// Lookups that may miss go through openForRead and give a null result, while objects the drawing
// cannot do without are opened with openObjectOrThrow. The three static extension objects at the
// end become reachable once qedbGraphicsPEInitClasses registers their classes and attaches them to
// the database, layer and layout descriptors; qedbGraphicsPEUninitClasses undoes this.
QE_RX_DEFINE_MEMBERS(QeDbBaseDatabasePE, QeRxObject, u"QeDbBaseDatabasePE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDatabasePE, QeDbBaseDatabasePE, u"QeDbDatabasePE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBaseLayerPE, QeRxObject, u"QeDbBaseLayerPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBaseLayerPEImpl, QeDbBaseLayerPE, u"QeDbBaseLayerPEImpl", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBaseLayoutPE, QeRxObject, u"QeDbBaseLayoutPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBaseLayoutPEImpl, QeDbBaseLayoutPE, u"QeDbBaseLayoutPEImpl", QE_RX_NO_CONS)

namespace {

// Null throws eQeInvalidInput and another class throws an error naming both the actual and the
// wanted class. The result is therefore never null, and callers use it without a test. It is a
// plain pointer into the caller's object, so it must not outlive that object.
template <class T>
T* mustBe(QeRxObject* object) {
  if (!object) throw QeError(eQeInvalidInput);
  auto* typed = dynamic_cast<T*>(object);
  if (!typed) throw QeError_NotThatKindOfClass(object->classDescriptor(), T::desc());
  return typed;
}

QeDbDatabase* databaseOf(QeRxObject* db) { return mustBe<QeDbDatabase>(db); }

QeDbLayout* layoutOf(QeRxObject* layout) { return mustBe<QeDbLayout>(layout); }

// Two casts, because the accessors used here belong to the concrete QeDbLayerRecord and not to the
// QeDbLayerTableRecord that callers know. Both failures name QeDbLayerTableRecord as the expected
// class.
QeDbLayerRecord* layerOf(QeRxObject* layer) {
  QeDbLayerTableRecord* record = mustBe<QeDbLayerTableRecord>(layer);
  auto* concrete = dynamic_cast<QeDbLayerRecord*>(record);
  if (!concrete) throw QeError_NotThatKindOfClass(layer->classDescriptor(), QeDbLayerTableRecord::desc());
  return concrete;
}

// A null id and a failed open both come back as a null pointer, and the error code is dropped. Use
// openObjectOrThrow instead where a missing object has to be an error.
QeDbObjectPtr openForRead(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return QeDbObjectPtr();
  return object;
}

// Iterators handed to the graphics layer.
class SymbolTableIteratorWrapper : public QeRxIterator {
public:
  // The cast to QeDbSymbolTable is unchecked, so the caller must have verified the class, as
  // newLayerIterator does. The iterator is built from m_table, not from the moved-from parameter,
  // which works only because m_table is declared before m_iterator and so is initialized first.
  explicit SymbolTableIteratorWrapper(QeDbObjectPtr table)
      : m_table(std::move(table)),
        m_iterator(qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(m_table.get()), true, true)) {}
  QeRxClass* classDescriptor() const override { return QeRxIterator::desc(); }
  bool atEnd() const override { return m_iterator->done(); }
  // The result tells whether a record is there after the step, so false means the end was reached
  // and current would throw.
  bool advance() override {
    m_iterator->step(true, true);
    return !m_iterator->done();
  }
  // Past the end this throws, but a record that fails to open gives a null pointer. A caller
  // walking the table has to test each result and not take null for the end.
  QeRxObjectPtr current() const override {
    if (m_iterator->done()) throw QeError_InvalidIndex();
    return QeRxObjectPtr(openForRead(m_iterator->getRecordId()).get());
  }

private:
  QeDbObjectPtr m_table;  // kept open while the iterator lives
  QeDbSymbolTableIteratorPtr m_iterator;
};

class DictionaryIteratorWrapper : public QeRxIterator {
public:
  // As in the symbol table wrapper, m_dictionary must stay declared before m_iterator, since the
  // iterator is made from the member after the parameter has been moved away.
  explicit DictionaryIteratorWrapper(QeDbDictionaryPtr dictionary)
      : m_dictionary(std::move(dictionary)), m_iterator(qedbDictionaryMakeIterator(m_dictionary.get(), 1)) {}
  QeRxClass* classDescriptor() const override { return QeRxIterator::desc(); }
  bool atEnd() const override { return m_iterator->done(); }
  bool advance() override { return m_iterator->advance(); }
  QeRxObjectPtr current() const override {
    if (m_iterator->done()) throw QeError_InvalidIndex();
    return QeRxObjectPtr(openForRead(m_iterator->objectId()).get());
  }

private:
  QeDbDictionaryPtr m_dictionary;
  QeDbDictionaryIteratorPtr m_iterator;
};

// The pattern of a linetype record divided by d (false when it does not open).
bool describeLinetype(const QeDbObjectId& id, double d, QeDbLinetypeDescription& description) {
  // Cleared before the record is opened, so the flag is off whether or not the open succeeds.
  description.flags &= ~QeDbLinetypeDescription::kGraphicsOwned;
  QeDbObjectPtr object = openForRead(id);
  auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(object.get());
  // Null after a failed open or for an object of another class. The pattern is emptied so that a
  // description reused by the caller does not keep the dashes of an earlier linetype.
  if (!linetype) {
    description.flags &= ~QeDbLinetypeDescription::kByLayer;
    description.patternLength = 0.0;
    description.dashes = QeArray<QeLinetypeDash>();
    return false;
  }
  QeArray<QeLinetypeDash> dashes;
  for (int i = 0; i < linetype->numDashes(); ++i) {
    QeLinetypeDash dash;
    // Lengths, offsets and the shape scale are divided by d; rotation, style, shape number and
    // text are not sizes and stay as they are. With d = 0.5 a dash of 0.25 becomes 0.5. d must not
    // be zero: callers pass 1.0 or a factor already checked against 1e-10.
    dash.length = linetype->dashLengthAt(i) / d;
    dash.style = linetype->shapeStyleAt(i);
    dash.shapeNumber = linetype->shapeNumberAt(i);
    const QeGeVector2d offset = linetype->shapeOffsetAt(i);
    dash.offset = QeGeVector2d(offset.x / d, offset.y / d);
    dash.shapeRotation = linetype->shapeRotationAt(i);
    dash.shapeScale = linetype->shapeScaleAt(i) / d;
    dash.text = linetype->textAt(i);
    dash.flags = linetype->isRotationAbsoluteAt(i) ? 1 : 0;
    dashes.append(dash);
  }
  // A linetype without dashes gets pattern length 0.0 whatever the record stores, and still counts
  // as success. Length and dash list thus agree: a caller never sees a length with no dashes to
  // fill it.
  if (dashes.length() > 0) {
    description.patternLength = linetype->patternLength() / d;
    description.dashes = dashes;
  } else {
    description.patternLength = 0.0;
    description.dashes = QeArray<QeLinetypeDash>();
  }
  return true;
}

}  // namespace


// ---------------------------------------------------------------------------
// Database

QeDbHostAppServices* QeDbDatabasePE::appServices(QeRxObject* db) const { return databaseOf(db)->appServices(); }
QeString QeDbDatabasePE::fileName(QeRxObject* db) const { return databaseOf(db)->fileName(); }
void QeDbDatabasePE::startTransaction(QeRxObject* db) const { databaseOf(db)->startTransaction(); }
void QeDbDatabasePE::abortTransaction(QeRxObject* db) const { databaseOf(db)->abortTransaction(); }

// Appends one name and two corners for each matching view and does not clear the arrays first. If
// both start empty, names[i] goes with corners[2i], the upper right, and corners[2i + 1], the
// lower left.
void QeDbDatabasePE::namedViews(QeRxObject* db, const QeDbObjectId& layoutId, QeArray<QeString>& names,
                                QeArray<QeGePoint3d>& corners) const {
  QeDbDatabase* database = databaseOf(db);
  QeDbObjectPtr table = database->viewTableId().openObjectOrThrow(QeDb::kForRead);
  if (!QeDbSymbolTable::cast(table.get()))
    throw QeError_NotThatKindOfClass(table->classDescriptor(), QeDbSymbolTable::desc());
  QeDbObjectId modelLayout;
  {
    // The inner scope lets go of the model space block before the view table is walked; only its
    // layout id is needed afterwards.
    QeDbObjectPtr model = database->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(model.get())) modelLayout = qedbblock::layoutId(block);
  }
  // A view names its layout in its view-information record (files keep it
  // there); a model-space view belongs to the model layout whatever it names.
  const bool forModel = layoutId == modelLayout;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(table.get()), true, true);
       !it->done(); it->step(true, true)) {
    QeDbObjectPtr record = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
    auto* view = dynamic_cast<QeDbViewTableRecord*>(record.get());
    // An entry that is not a view record is passed over, while one that cannot be opened has
    // already thrown above.
    if (!view) continue;
    const bool belongs =
        qedbViewInfoReferenceId(view) == layoutId || (forModel && !view->viewImpl()->isPaperSpaceView());
    if (!belongs) continue;
    const QeAbstractViewPE* pe = QeAbstractViewPE::of(record.get());
    // The offset is taken as the centre of the view. Centre (10, 5) with width 4 and height 2
    // gives the corners (12, 6) and (8, 4), with z set to 0.
    const QeGeVector2d c = pe->viewOffset(record.get());
    const double w = pe->fieldWidth(record.get()), h = pe->fieldHeight(record.get());
    names.append(view->getName());
    corners.append(QeGePoint3d(c.x + w / 2.0, c.y + h / 2.0, 0.0));
    corners.append(QeGePoint3d(c.x - w / 2.0, c.y - h / 2.0, 0.0));
  }
}

QeRxIteratorPtr QeDbDatabasePE::newLayerIterator(QeRxObject* db) const {
  QeDbObjectPtr table = databaseOf(db)->layerTableId().openObjectOrThrow(QeDb::kForRead);
  // The class check belongs here because SymbolTableIteratorWrapper casts the table without
  // testing it.
  if (!QeDbSymbolTable::cast(table.get())) throw QeError_NotThatKindOfClass(table->classDescriptor(), QeDbSymbolTable::desc());
  return QeRxIteratorPtr(new QeRxObjectImpl<SymbolTableIteratorWrapper>(table), kQeAdoptRef);
}

// Null when the current layout does not open, unlike modelLayout, which throws in that case.
QeRxObjectPtr QeDbDatabasePE::currentLayout(QeRxObject* db) const {
  return QeRxObjectPtr(openForRead(qedblayout::currentLayoutId(databaseOf(db))).get());
}

void QeDbDatabasePE::setCurrentLayoutByName(QeRxObject* db, const QeString& name) const {
  qedblayout::setCurrentLayoutByName(databaseOf(db), name);
}

QeRxIteratorPtr QeDbDatabasePE::newLayoutIterator(QeRxObject* db) const {
  QeDbDictionaryPtr layouts;
  // Assigning the untyped result to the dictionary pointer checks the class, so the wrapper can
  // take the pointer as it is. The wrapper holds it for as long as the iterator lives.
  layouts = databaseOf(db)->layoutDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
  return QeRxIteratorPtr(new QeRxObjectImpl<DictionaryIteratorWrapper>(layouts), kQeAdoptRef);
}

QeRxObjectPtr QeDbDatabasePE::openLayoutNamed(QeRxObject* db, const QeString& name) const {
  return QeRxObjectPtr(openForRead(qedblayout::findLayoutNamed(databaseOf(db), name)).get());
}

QeDbObjectId QeDbDatabasePE::findLayoutNamed(QeRxObject* db, const QeString& name) const {
  return qedblayout::findLayoutNamed(databaseOf(db), name);
}

// The model layout is reached through the model space block, which records the id of its layout. A
// failure to open either object throws, so the caller gets no null result.
QeRxObjectPtr QeDbDatabasePE::modelLayout(QeRxObject* db) const {
  QeDbObjectPtr block = databaseOf(db)->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> record;
  record = block;
  return QeRxObjectPtr(qedbblock::layoutId(record.get()).openObjectOrThrow(QeDb::kForRead).get());
}

QeTimeStamp QeDbDatabasePE::creationDate(QeRxObject* db) const {
  // The conversion to local time works on this local variable, so the time stamp kept by the
  // database stays in universal time.
  QeTimeStamp date = databaseOf(db)->getTDUCREATE();
  date.universalToLocal();
  return date;
}

QeTimeStamp QeDbDatabasePE::updateDate(QeRxObject* db) const {
  QeTimeStamp date = databaseOf(db)->getTDUUPDATE();
  date.universalToLocal();
  return date;
}

QeString QeDbDatabasePE::fingerprintGuid(QeRxObject* db) const { return databaseOf(db)->getFINGERPRINTGUID(); }
QeString QeDbDatabasePE::versionGuid(QeRxObject* db) const { return databaseOf(db)->getVERSIONGUID(); }
int QeDbDatabasePE::insUnits(QeRxObject* db) const { return databaseOf(db)->getINSUNITS(); }
QeDbUnitsFormatter& QeDbDatabasePE::unitsFormatter(QeRxObject* db) const { return databaseOf(db)->unitsFormatter(); }
int QeDbDatabasePE::measurement(QeRxObject* db) const { return databaseOf(db)->getMEASUREMENT(); }
int QeDbDatabasePE::codePage(QeRxObject* db) const { return databaseOf(db)->getDWGCODEPAGE(); }

QeRxObjectPtr QeDbDatabasePE::openObject(const QeDbObjectId& id) const { return QeRxObjectPtr(openForRead(id).get()); }

QeRxObjectPtr QeDbDatabasePE::viewportTableInterface(QeRxObject* db) const {
  // The table is opened only for the error: a database whose viewport table cannot be opened
  // throws here instead of answering null.
  const QeDbObjectPtr table = databaseOf(db)->viewportTableId().openObjectOrThrow(QeDb::kForRead);
  // The interface asked for has no class here: the table answers none.
  (void)table;
  return QeRxObjectPtr();
}

std::unique_ptr<QeGiDefaultContext> QeDbDatabasePE::newGiContext(QeRxObject* db) const {
  QeDbDatabase* database = databaseOf(db);
  auto context = std::make_unique<QeGiContextForDbDatabase>();
  context->setDatabase(database, true);
  return context;
}

QeRxObjectPtr QeDbDatabasePE::newTextIterator(QeRxObject* db, const char16_t* text, int length, bool raw,
                                              const QeGiTextStyle& style) const {
  QeDbDatabase* database = databaseOf(db);
  // Code page 0 in the style means that it names none, and the drawing's own code page is used to
  // read the text.
  const int codePage = style.codePage != 0 ? style.codePage : database->getDWGCODEPAGE();
  return QeRxObjectPtr(newTextIteratorObject(text, length, raw, codePage, style, database).get());
}

// Leaves the context as it was unless every condition holds: the current layout opens and plots
// with plot styles, the context is generating a plot, a style sheet is named, and the host finds
// its file. A missing sheet is not reported, so plotting goes on without one.
void QeDbDatabasePE::loadPlotStyleTable(QeGiContextForDbDatabase& context, QeRxObject* db) const {
  QeDbDatabase* database = databaseOf(db);
  QeDbObjectPtr object = openForRead(qedblayout::currentLayoutId(database));
  auto* layout = dynamic_cast<QeDbLayout*>(object.get());
  if (!layout || !layout->plotPlotStyles() || !context.isPlotGeneration()) return;
  const QeString sheet = layout->currentStyleSheet();
  QeDbHostAppServices* host = database->appServices();
  if (sheet.isEmpty() || !host) return;
  const QeString path = host->locateFile(sheet, database);
  QeRxSystemServices* system = GetSystemServices();
  if (path.isEmpty() || !system) return;
  QeRxObjectPtr opened = system->openStream(path, 0x80000000u, 64, 3);
  // The cast covers both a null result and an object that is not a stream; in either case nothing
  // is loaded.
  if (auto* stream = dynamic_cast<QeStreamBuf*>(opened.get())) context.loadPlotStyleTable(*stream);
}

// Looks up the current layout at the time of the call and then does the same as setupLayoutHelper.
// The returned device belongs to the caller.
std::unique_ptr<QeGsDevice> QeDbDatabasePE::setupActiveLayoutHelper(QeGsDevice* device, QeRxObject* db) const {
  QeDbDatabase* database = databaseOf(db);
  return qedbLayoutHelperService().setupLayoutHelper(device, qedblayout::currentLayoutId(database), database);
}

std::unique_ptr<QeGsDevice> QeDbDatabasePE::setupLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId,
                                                              QeRxObject* db) const {
  return qedbLayoutHelperService().setupLayoutHelper(device, layoutId, databaseOf(db));
}

void QeDbBaseDatabasePE::reservedSlot() const { throw QeError(eQeNotImplementedYet); }

void QeDbDatabasePE::setupPlot(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db) const {
  qedbLayoutHelperService().setupPlot(viewSource, helper, databaseOf(db));
}

void QeDbDatabasePE::zoomActiveViewToExtents(QeRxObject* viewSource, QeGsDevice* helper, QeRxObject* db,
                                             bool exact) const {
  qedbLayoutHelperService().zoomActiveViewToExtents(viewSource, helper, databaseOf(db), exact);
}

// False means only that the id is null or does not open, and the style is then left untouched. An
// object that opens but is not a text style throws instead, so a wrong id is not mistaken for a
// missing one.
bool QeDbDatabasePE::textStyle(const QeDbObjectId& textStyleId, QeGiTextStyle& style) const {
  QeDbObjectPtr object = openForRead(textStyleId);
  if (!object) return false;
  QeDbTextStyleRecord* record = qedbTextStyle(object.get());
  if (!record) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbTextStyleTableRecord::desc());
  qedbFillGiTextStyle(record, style);
  return true;
}

bool QeDbDatabasePE::linetypeDescription(const QeDbObjectId& linetypeId,
                                         QeDbLinetypeDescription& description) const {
  QeDbDatabase* db = linetypeId.database();
  double d = 1.0;
  // ByLayer and ByBlock stand for a linetype taken from elsewhere, so no annotation scale is
  // applied to them.
  const bool fixed = db && (linetypeId == db->byLayerLinetypeId() || linetypeId == db->byBlockLinetypeId());
  // Patterns are scaled only while the model tab is active (TILEMODE) and MSLTSCALE is on. With a
  // factor of 0.02 a dash of 0.5 becomes 25. A factor of practically zero is ignored and d stays
  // 1.0, since describeLinetype divides by it.
  if (db && !fixed && db->getTILEMODE() && db->getMSLTSCALE()) {
    const double factor = qedbCurrentAnnotationScaleFactor(db);
    if (std::fabs(factor) > 1e-10) d = factor;
  }
  if (!describeLinetype(linetypeId, d, description)) return false;
  // Both flags are dropped before one is set again, so a description reused from an earlier call
  // ends up with at most one of them.
  description.flags &= ~(QeDbLinetypeDescription::kByBlock | QeDbLinetypeDescription::kByLayer);
  if (db && !linetypeId.isNull()) {
    if (linetypeId == db->byLayerLinetypeId())
      description.flags |= QeDbLinetypeDescription::kByLayer;
    else if (linetypeId == db->byBlockLinetypeId())
      description.flags |= QeDbLinetypeDescription::kByBlock;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Layer

QeString QeDbBaseLayerPEImpl::name(QeRxObject* layer) const { return layerOf(layer)->getName(); }
bool QeDbBaseLayerPEImpl::isOff(QeRxObject* layer) const { return layerOf(layer)->isOff(); }
bool QeDbBaseLayerPEImpl::isFrozen(QeRxObject* layer) const { return layerOf(layer)->isFrozen(); }

namespace {
// Undoes only its own upgrade. A record the caller already holds for write stays open for write
// afterwards, and one held for read goes back to read once the change is made.
void withWrite(QeDbLayerRecord* record, const std::function<void()>& change) {
  const bool wasRead = !record->isWriteEnabled();
  if (wasRead) record->upgradeToWrite();
  change();
  if (wasRead) record->downgradeFromWrite();
}
}  // namespace

void QeDbBaseLayerPEImpl::setIsOff(QeRxObject* layer, bool off) const {
  QeDbLayerRecord* record = layerOf(layer);
  // Capturing by reference is fine here because withWrite runs the change before it returns and
  // does not keep it.
  withWrite(record, [&] { record->setOff(off); });
}

void QeDbBaseLayerPEImpl::setIsFrozen(QeRxObject* layer, bool frozen) const {
  QeDbLayerRecord* record = layerOf(layer);
  withWrite(record, [&] { record->setFrozen(frozen); });
}

// A null layer answers false and leaves the description alone, where the other layer methods
// throw. The divisor 1.0 gives the pattern as stored, without the annotation scaling that
// linetypeDescription may apply.
bool QeDbBaseLayerPEImpl::layerLinetype(QeRxObject* layer, QeDbLinetypeDescription& description) const {
  if (!layer) return false;
  return describeLinetype(layerOf(layer)->linetypeId(), 1.0, description);
}

// ---------------------------------------------------------------------------
// Layout

QeString QeDbBaseLayoutPEImpl::name(QeRxObject* layout) const { return layoutOf(layout)->layoutName(); }

bool QeDbBaseLayoutPEImpl::isModelLayout(QeRxObject* layout) const {
  QeDbLayout* l = layoutOf(layout);
  QeDbDatabase* db = l->database();
  // A layout is the model layout when its block is the database's model space block; its name
  // plays no part. The null test keeps two null ids from comparing equal, and a layout outside a
  // database answers false.
  return db && !l->blockTableRecordId().isNull() && l->blockTableRecordId() == db->modelSpaceId();
}

// This, showPlotStyles and useStandardScale each test one bit of the same flag word. Flags of 0x92
// are 0x80 + 0x10 + 0x02 and answer true to all three; 0x80 alone answers true only here.
bool QeDbBaseLayoutPEImpl::printLineweights(QeRxObject* layout) const {
  return (layoutOf(layout)->plotLayoutFlags() & 0x80) != 0;
}
bool QeDbBaseLayoutPEImpl::showPlotStyles(QeRxObject* layout) const {
  return (layoutOf(layout)->plotLayoutFlags() & 0x2) != 0;
}
QeString QeDbBaseLayoutPEImpl::paperSizeName(QeRxObject* layout) const { return layoutOf(layout)->canonicalMediaName(); }
void QeDbBaseLayoutPEImpl::paperSize(QeRxObject* layout, double& width, double& height) const {
  layoutOf(layout)->paperSize(width, height);
}
int QeDbBaseLayoutPEImpl::plotRotation(QeRxObject* layout) const { return layoutOf(layout)->plotRotation(); }
double QeDbBaseLayoutPEImpl::topMargin(QeRxObject* layout) const { return layoutOf(layout)->topMargin(); }
double QeDbBaseLayoutPEImpl::rightMargin(QeRxObject* layout) const { return layoutOf(layout)->rightMargin(); }
double QeDbBaseLayoutPEImpl::bottomMargin(QeRxObject* layout) const { return layoutOf(layout)->bottomMargin(); }
double QeDbBaseLayoutPEImpl::leftMargin(QeRxObject* layout) const { return layoutOf(layout)->leftMargin(); }

// Goes from the layout to its block and returns the layout id recorded there, so the answer shows
// the block's side of the link. A block that does not open throws.
QeDbObjectId QeDbBaseLayoutPEImpl::blockLayoutId(QeRxObject* layout) const {
  QeDbObjectPtr block = layoutOf(layout)->blockTableRecordId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> record;
  record = block;
  return qedbblock::layoutId(record.get());
}

bool QeDbBaseLayoutPEImpl::overallViewportMissing(QeRxObject* layout) const {
  // An id that was never set and one whose viewport has been erased both count as missing.
  return layoutOf(layout)->overallViewportId().isErasedOrNull();
}

// Hands on the status of the extents calculation, which the caller should look at before using
// extents. A block that cannot be opened throws and gives no status.
int QeDbBaseLayoutPEImpl::blockExtents(QeRxObject* layout, QeGeExtents3d& extents) const {
  QeDbObjectPtr block = layoutOf(layout)->blockTableRecordId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> record;
  record = block;
  return qedbblock::getExtents(record.get(), extents);
}

bool QeDbBaseLayoutPEImpl::useStandardScale(QeRxObject* layout) const {
  // Only the flag is read here; standardScaleFactor and customScale return their values whether or
  // not this bit is set.
  return (layoutOf(layout)->plotLayoutFlags() & 0x10) != 0;
}
double QeDbBaseLayoutPEImpl::standardScaleFactor(QeRxObject* layout) const {
  return layoutOf(layout)->standardScaleFactor();
}
void QeDbBaseLayoutPEImpl::customScale(QeRxObject* layout, double& numerator, double& denominator) const {
  layoutOf(layout)->customPrintScale(numerator, denominator);
}
int QeDbBaseLayoutPEImpl::plotType(QeRxObject* layout) const { return layoutOf(layout)->plotType(); }
QeString QeDbBaseLayoutPEImpl::plotViewName(QeRxObject* layout) const { return layoutOf(layout)->plotViewName(); }
void QeDbBaseLayoutPEImpl::plotWindow(QeRxObject* layout, double& xmin, double& ymin, double& xmax,
                                      double& ymax) const {
  layoutOf(layout)->plotWindowArea(xmin, ymin, xmax, ymax);
}
void QeDbBaseLayoutPEImpl::plotOrigin(QeRxObject* layout, double& x, double& y) const {
  layoutOf(layout)->plotOrigin(x, y);
}
int QeDbBaseLayoutPEImpl::plotPaperUnits(QeRxObject* layout) const { return layoutOf(layout)->plotPaperUnits(); }
QeDbObjectId QeDbBaseLayoutPEImpl::blockTableRecordId(QeRxObject* layout) const {
  return layoutOf(layout)->blockTableRecordId();
}
bool QeDbBaseLayoutPEImpl::scaleLinetypesInPaperSpace(QeRxObject* layout) const {
  return layoutOf(layout)->psltscale();
}

// ---------------------------------------------------------------------------
// Registration

namespace {
// The class descriptors are given the plain addresses of these three objects, so the objects must
// exist for as long as the protocols are attached.
QeStaticRxObject<QeDbDatabasePE> g_databasePE;
QeStaticRxObject<QeDbBaseLayerPEImpl> g_layerPE;
QeStaticRxObject<QeDbBaseLayoutPEImpl> g_layoutPE;
bool g_peRegistered = false;
}  // namespace

void qedbGraphicsPEInitClasses() {
  // Makes a repeated call harmless: classes are registered and protocols attached once until the
  // uninit function resets the flag.
  if (g_peRegistered) return;
  // The base classes are the database-root module's (QeDbModule.cpp
  // installs their registration there).
  QeDbDatabasePE::rxInit();
  QeDbBaseLayerPEImpl::rxInit();
  QeDbBaseLayoutPEImpl::rxInit();
  // Must be set before the attach call, which returns at once while the flag is false.
  g_peRegistered = true;
  qedbGraphicsPEAttach();
}

// Each object is filed under its base extension class, so the graphics layer can ask for
// QeDbBaseDatabasePE without knowing the implementation. A class whose descriptor is still null is
// skipped without an error and has no extension until a later call finds the descriptor.
void qedbGraphicsPEAttach() {
  if (!g_peRegistered) return;
  if (QeRxClass* cls = QeDbDatabase::desc()) cls->addProtocol(QeDbBaseDatabasePE::desc(), &g_databasePE);
  if (QeRxClass* cls = QeDbLayerTableRecord::desc()) cls->addProtocol(QeDbBaseLayerPE::desc(), &g_layerPE);
  if (QeRxClass* cls = QeDbLayout::desc()) cls->addProtocol(QeDbBaseLayoutPE::desc(), &g_layoutPE);
}

// Runs in the reverse order of the setup. The protocols are detached while the extension classes
// are still registered, and the flag is cleared last so that the init function can run again.
void qedbGraphicsPEUninitClasses() {
  if (!g_peRegistered) return;
  if (QeRxClass* cls = QeDbLayout::desc()) cls->removeProtocol(QeDbBaseLayoutPE::desc());
  if (QeRxClass* cls = QeDbLayerTableRecord::desc()) cls->removeProtocol(QeDbBaseLayerPE::desc());
  if (QeRxClass* cls = QeDbDatabase::desc()) cls->removeProtocol(QeDbBaseDatabasePE::desc());
  QeDbBaseLayoutPEImpl::rxUninit();
  QeDbBaseLayerPEImpl::rxUninit();
  QeDbDatabasePE::rxUninit();
  g_peRegistered = false;
}
