// Drawing entry points of the entity base: traits, the world draw from
// stored graphics, extents by drawing, highlight, the graphics saved for
// DXF output, and explode by drawing.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityOverrules.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "graphics/gi/QeGiTraits.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/QeGrData.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbDictionary.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include <array>
#include <memory>
#include "graphics/gs/QeGsModel.h"

// Entity graphics take two routes here. Stored bytes are handed on or measured without drawing;
// otherwise the entity is drawn into a receiver, which may be a saver that builds a blob, an
// extents calculator, or an explode receiver that builds new entities. The explode methods append
// those new entities to a block record given by the caller, while the decomposition for older
// versions passes the entity's identity to a single piece or to a reference to a new block.
// Integer results are 0 on success; a wrong block record or a table that does not open raises
// QeError.
std::uint32_t QeDbEntity::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  std::uint32_t flags = 1;
  QeDbEntityImpl* impl = entityImpl();
  if (qedbEntityGetVisibility(this) == QeDb::kInvisible) flags |= 0x10;
  // The flags are complete before this test, so a caller may pass null just to learn whether the
  // entity is invisible.
  if (!traits) return flags;
  traits->setLayer(impl->layerId());
  traits->setTrueColor(impl->color);
  traits->setLineType(impl->linetypeIdField);
  // Material, mapper, shadow and plot style values are set only when the traits ask for them; the
  // other properties are set unconditionally.
  const std::uint32_t wanted = traits->setupFlags();
  if (wanted & QeGiSubEntityTraits::kMaterials) {
    traits->setMaterial(impl->materialId());
    traits->setMapper(impl->mapper());
    // The traits keep the two shadow bits the other way round.
    const std::uint8_t shadows = impl->entityFlags & QeDbEntityFlags::kShadowMask;
    // Swaps bits 0 and 1: 1 becomes 2, 2 becomes 1, while 0 and 3 stay as they are.
    traits->setShadowFlags(static_cast<std::uint8_t>(((shadows & 1) << 1) | ((shadows & 2) >> 1)));
  }
  traits->setLineWeight(impl->lineWeight);
  traits->setLineTypeScale(impl->linetypeScale);
  traits->setThickness(impl->thickness());
  traits->setTransparency(impl->transparency);
  // The plot style id is looked up only for the by-id type; for the other types a null id goes
  // with the type.
  if (wanted & QeGiSubEntityTraits::kPlotStyles)
    traits->setPlotStyleName(impl->plotStyleType,
                             impl->plotStyleType == QeDbPlotStyleType::kById ? impl->plotStyleId() : QeDbObjectId());
  return flags;
}

bool QeDbEntity::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  if (QeDbEntityWithGrDataPE::desc()) {
    // cast asks the protocol itself: the extension comes back with one reference, ours.
    const QeSmartPtr<QeDbEntityWithGrDataPE> pe = QeSmartPtr<QeDbEntityWithGrDataPE>::cast(this);
    if (pe) return pe->draw(this, worldDraw);
  }
  // Without the extension there is nothing to draw, and that counts as done.
  return true;
}

// Explode and the graphics saver enter here rather than through drawWorld, so a class that draws
// differently for them can do so; the base ignores the version number.
void QeDbEntity::drawForExplode(QeGiWorldDraw* worldDraw, int) const {
  if (worldDraw) drawWorld(worldDraw);
}

QeGsCache* QeDbEntity::gsNode() const { return entityImpl()->gsCache(); }

void QeDbEntity::setGsNode(QeGsCache* node) {
  entityImpl()->setObjectGsNode(node);
}

// The subentity defaults from here on refuse with eQeNotApplicable and leave their output
// arguments untouched, which highlightImpl relies on.
int QeDbEntity::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath&, std::vector<std::int32_t>&) const {
  return eQeNotApplicable;
}

int QeDbEntity::subentPathsAtGsMarkerImpl(int, std::int32_t, const QeGePoint3d&, const QeGeMatrix3d&,
                                          std::vector<QeDbFullSubentPath>&, const std::vector<QeDbObjectId>*) const {
  return eQeNotApplicable;
}

QeDbEntityPtr QeDbEntity::subentityAtImpl(const QeDbFullSubentPath&) const { return QeDbEntityPtr(); }

int QeDbEntity::deleteSubentPathsImpl(const std::vector<QeDbFullSubentPath>&) { return eQeNotApplicable; }

int QeDbEntity::addSubentPathsImpl(const std::vector<QeDbFullSubentPath>&) { return eQeNotApplicable; }

int QeDbEntity::transformSubentPathsByImpl(const std::vector<QeDbFullSubentPath>&, const QeGeMatrix3d&) {
  return eQeNotApplicable;
}

int QeDbEntity::subentPathGeomExtentsImpl(const QeDbFullSubentPath&, QeGeExtents3d&) const {
  return eQeNotApplicable;
}

int QeDbEntity::subentClassIdImpl(const QeDbFullSubentPath&, const QeRxClass*&) const { return eQeNotApplicable; }

int QeDbEntity::highlightImpl(bool on, const QeDbFullSubentPath* path) const {
  // The graphics-system link is the host's: without a node nothing is shown.
  QeGsCache* node = gsNode();
  QeGsModel* model = node ? node->model() : nullptr;
  if (!model) return 0;
  if (path) {
    std::vector<std::int32_t> markers;
    // The result code is not looked at: a class that keeps the default leaves the list empty, and
    // the path is then highlighted once with marker 0. With markers 3 and 5 the model is called
    // twice, once for each.
    gsMarkersAtSubentPathImpl(*path, markers);
    if (markers.empty()) markers.push_back(0);
    for (const std::int32_t marker : markers) {
      QeDbGsPath gsPath(*path, marker);
      model->highlight(*gsPath.head(), on, 0);
    }
    return 0;
  }
  // With no subentity path the whole entity is meant: the path runs from the owner to the entity,
  // both with marker 0. An entity outside the database has no id to name it by, so its drawable
  // pointer stands in the path.
  QeDbGsPath gsPath;
  gsPath.addNode(ownerId(), 0);
  if (isPersistent())
    gsPath.addNode(objectId(), 0);
  else
    gsPath.addNode(static_cast<const QeGiDrawable*>(this), 0);
  model->highlight(*gsPath.head(), on, 0);
  return 0;
}

int qedbEntityExtentsByDrawing(const QeDbEntity* entity, QeGeExtents3d& extents) {
  QeGiFastExtCalc calc;
  QeGiContextForDbDatabase context;
  // The context has to be in the calculator before drawTopLevel, since drawing may ask it for the
  // database. The caller's extents are written only when something was drawn.
  context.setDatabase(entity->database());
  calc.setContext(&context);
  calc.drawTopLevel(entity);
  if (!calc.hasExtents()) return eQeNullExtents;
  extents = calc.extents();
  return 0;
}

namespace {

// The name drawn in the placeholder: the class name, or the class a proxy
// stands for.
QeString placeholderName(const QeDbEntity* entity) {
  if (const auto* proxy = dynamic_cast<const QeDbProxyEntity*>(entity)) return proxy->originalClassName();
  const QeRxClass* cls = entity->classDescriptor();
  return cls ? cls->className() : QeString(u"AcDbEntity");
}

}  // namespace

// What is drawn instead of the entity when PROXYGRAPHICS is 0, or when
// PROXYSHOW asks for boxes: its name and the box of its extents.
int qedbDrawProxyBoundingBox(const QeDbEntity* entity, QeGiWorldDraw* worldDraw) {
  QeGeExtents3d extents;
  // The extents come first, so an entity without them returns its error code before anything
  // reaches the drawing.
  const int rc = entity->getGeomExtents(extents);
  if (rc != 0) return rc;
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  const QeGePoint3d lo = extents.minPoint();
  const QeGePoint3d hi = extents.maxPoint();
  QeGiTextStyle style;
  if (QeDbDatabase* db = entity->database()) {
    // An empty table keeps the default style.
    try {
      const QeDbObjectId first = db->firstTextStyleId();
      if (!first.isNull()) qedbTextStyleFromId(first, style);
    } catch (const QeError&) {
    }
  }
  // The name starts at the lower corner and runs along X in the plane facing +Z.
  geometry.textStyled(lo, QeGeVector3d(0.0, 0.0, 1.0), QeGeVector3d(1.0, 0.0, 0.0), placeholderName(entity), -1,
                      false, style);
  // Five points close the outline by repeating the first corner.
  auto rectangle = [&](double z) {
    const QeGePoint3d points[5] = {QeGePoint3d(lo.x, lo.y, z), QeGePoint3d(hi.x, lo.y, z), QeGePoint3d(hi.x, hi.y, z),
                                   QeGePoint3d(lo.x, hi.y, z), QeGePoint3d(lo.x, lo.y, z)};
    geometry.polyline(5, points, nullptr, -1);
  };
  rectangle(lo.z);
  // A flat box is one rectangle. With lo.z 0 and hi.z 2 there are rectangles at both heights and
  // four upright edges, six polylines in all; drawing the second part for a flat box would give a
  // duplicate rectangle and edges of zero length.
  if (lo.z != hi.z) {
    rectangle(hi.z);
    const double xs[4] = {lo.x, hi.x, hi.x, lo.x};
    const double ys[4] = {lo.y, lo.y, hi.y, hi.y};
    for (int i = 0; i < 4; ++i) {
      const QeGePoint3d edge[2] = {QeGePoint3d(xs[i], ys[i], lo.z), QeGePoint3d(xs[i], ys[i], hi.z)};
      geometry.polyline(2, edge, nullptr, -1);
    }
  }
  return 0;
}

namespace {

bool proxyGraphicsOn(QeDbDatabase* db) {
  // An entity with no database has no variable to ask and is drawn in full.
  if (!db) return true;
  return db->getPROXYGRAPHICS() != 0;
}

}  // namespace

int qedbDrawEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version) {
  QeDbDatabase* db = entity->database();
  std::unique_ptr<QeGrDataSaver> saver;
  // The boundary belongs to the older format: kAC1014 itself gets the R14 saver.
  if (version <= QeDbVersion::kAC1014)
    saver = std::make_unique<QeGrDataSaverR14>(version);
  else
    saver = std::make_unique<QeGrDataSaver>(version);
  saver->attach(db, version);
  if (proxyGraphicsOn(db)) {
    // The traits go to the recorder before any geometry, so that what is drawn next comes after
    // the properties it is drawn with.
    entity->setTraits(&saver->traitsRecorder());
    // When the saver answers that it has taken the entity as a lightweight polyline, the general
    // drawing is skipped; doing both would record the shape twice.
    if (!saver->lwPolyline(entity)) entity->drawForExplode(saver.get(), version);
  } else if (const int rc = qedbDrawProxyBoundingBox(entity, saver.get())) {
    return rc;
  }
  // Reached only on success; a failed placeholder returns earlier and leaves the caller's data as
  // it was.
  out = saver->blob();
  return 0;
}

bool qedbSaveEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version) {
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  // Missing and zero-length graphics are treated alike, and false tells the caller to draw
  // instead.
  if (!bytes || size == 0) return false;
  out.assign(bytes, size);
  return true;
}

bool qedbSaveOrDrawEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version) {
  // Graphics kept with the entity (a proxy's, or read from a file) are
  // handed on as they are: replaying them through the saver could only
  // lose records it does not draw.
  if (qedbSaveEntityGraphics(entity, out, version)) return true;
  QeBinaryData drawn;
  if (qedbDrawEntityGraphics(entity, drawn, version) != 0) return false;
  // An entity that draws nothing has a blob of no records.
  out = drawn;
  return true;
}

int qedbExtentsFromGraphics(const QeDbEntity* entity, QeGeExtents3d& extents) {
  std::size_t size = 0;
  const std::uint8_t* bytes = entity->entityImpl()->graphicsBytes(&size);
  QeGeExtents3d found;
  // Only stored bytes are read here, with no fallback to drawing. The result is gathered in a
  // local box, so a failure leaves the caller's extents unchanged.
  if (!bytes || !qeGrDataExtents(bytes, size, found)) return eQeNullExtents;
  extents = found;
  return 0;
}

// ---------------------------------------------------------------------------
// Explode into blocks

#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

// Returns a plain pointer with no reference of its own, so the caller must keep the object alive
// while using it. Null and an object of another class raise the same error.
QeDbBlockTableRecord* asBlockRecord(QeDbObject* object) {
  QeDbBlockTableRecord* record = object ? QeSmartPtr<QeDbBlockTableRecord>::cast(object).get() : nullptr;
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

void appendPieces(QeDbBlockTableRecord* record, const std::vector<QeDbEntityPtr>& pieces,
                  std::vector<QeDbObjectId>* ids) {
  for (const QeDbEntityPtr& piece : pieces) {
    const QeDbObjectId id = qedbblock::appendEntity(record, piece.get());
    // Ids are added after whatever the list already holds, in the order of the pieces; a null list
    // means the caller does not want them.
    if (ids) ids->push_back(id);
  }
}

}  // namespace

int QeDbEntity::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  return qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kGeometry)->explode(this, entities);
}

int QeDbEntity::explodeGeometryToBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids) const {
  // The target is checked before exploding, so a wrong object raises before any piece is made. A
  // failed explode returns its code with nothing appended.
  QeDbBlockTableRecord* record = asBlockRecord(blockRecord);
  std::vector<QeDbEntityPtr> pieces;
  const int rc = explodeGeometry(pieces);
  if (rc != 0) return rc;
  appendPieces(record, pieces, ids);
  return 0;
}

int QeDbEntity::explodeIntoOwnerBlock(QeDbObject* blockRecord, std::vector<QeDbObjectId>* ids) const {
  QeDbBlockTableRecord* record = asBlockRecord(blockRecord);
  std::vector<QeDbEntityPtr> pieces;
  // Uses the entity's own explode, where explodeGeometryToBlock uses the geometry receiver.
  const int rc = explode(pieces);
  if (rc != 0) return rc;
  // The whole extended data goes to every piece.
  const QeResBufPtr xdata = xdataFor(QeString());
  for (const QeDbEntityPtr& piece : pieces) {
    // All pieces are checked and given their data before the first append, so a null piece raises
    // while the block is still unchanged.
    if (!piece) throw QeError(eQeNotThatKindOfClass);
    if (xdata) piece->setExtendedData(xdata.get());
  }
  appendPieces(record, pieces, ids);
  return 0;
}

// ---------------------------------------------------------------------------
// Decomposing for older files

namespace {

void removeContextDataEntry(QeDbObject* object) {
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  QeDbObjectPtr opened;
  // A dictionary that does not open is passed over in silence; the clean-up is not allowed to fail
  // the decomposition.
  if (dictionaryId.openObject(opened, QeDb::kForWrite, false) != 0) return;
  if (QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(opened.get())) {
    // Looked up first so that remove is called only for an entry that exists.
    if (!dictionary->getIdAt(QeString(u"AcDbContextDataManager")).isNull())
      dictionary->remove(QeString(u"AcDbContextDataManager"));
  }
}

}  // namespace

// A returned object is a replacement the caller still has to place. Null means the work was done
// on the entity itself: it was erased, or its identity went to a piece or a reference.
QeDbObjectPtr QeDbEntity::decomposeToAnonymousBlock(QeDbEntity* entity, int version, bool inPlace) {
  if (!entity) throw QeError(eQeInvalidInput);
  std::vector<QeDbEntityPtr> pieces;
  int rc = 0;
  const QeGiExplodeReceiverFactory& factory = qeGiExplodeReceiverFactory();
  // kAC1009 itself falls on the release-12 side, in line with the deviation test below.
  const std::unique_ptr<QeGiDrawObjectForExplode> receiver =
      factory.newReceiver(version > QeDbVersion::kAC1009 ? QeGiExplodeKind::kPlain : QeGiExplodeKind::kAsR12);
  // Curves a release-12 file cannot hold are simplified within the host's
  // deviation for such saves.
  const QeDbDatabase* db = entity->database();
  if (const QeDbHostAppServices* host = version <= QeDbVersion::kAC1009 && db ? db->appServices() : nullptr) {
    std::array<double, 5> deviations;
    deviations.fill(host->getR12SaveDeviation());
    receiver->setSimplifyDeviations(deviations);
  }
  rc = receiver->explode(entity, pieces);
  // A failed explode leaves the entity as it is rather than erasing it;
  // one that drew nothing has nothing to keep.
  if (rc != 0 && !(pieces.empty() && receiver->drewNothing())) throw QeError(rc);

  // Also reached with a nonzero code when the receiver drew nothing. The entity is erased whatever
  // inPlace says.
  if (pieces.empty()) {
    entity->erase();
    return QeDbObjectPtr();
  }
  if (pieces.size() == 1) {
    QeDbEntityPtr piece = pieces.front();
    // A new piece with no id can be returned as it is, and the entity keeps its identity.
    if (!inPlace && piece->objectId().isNull()) return piece;
    // A piece that already has an id is in a database, so the two exchange identities; a new one
    // has none to give back and simply takes over the entity's.
    if (!piece->objectId().isNull()) {
      entity->swapIdentityWith(piece->objectId());
    } else {
      entity->handOverIdentity(piece.get());
      // Done after the hand-over, so that it looks at the extension dictionary the piece has by
      // then.
      removeContextDataEntry(piece.get());
    }
    return QeDbObjectPtr();
  }

  // Two or more pieces cannot share one identity, so they go into a block and a single reference
  // takes the entity's place.
  QeDbObjectPtr reference = qedbAnonymousBlockReference(entity, pieces);
  if (!inPlace) return reference;
  entity->handOverIdentity(reference.get());
  return QeDbObjectPtr();
}

QeDbObjectPtr QeDbEntity::decomposedForRelease12(const QeDbEntity* entity, int version, QeDbObjectId& standInId,
                                                 bool& exchangeXData) {
  // Both outputs are set before the version test, so they hold defined values even when nothing is
  // decomposed.
  standInId = QeDbObjectId();
  exchangeXData = true;
  if (version > QeDbVersion::kAC1009) return QeDbObjectPtr();
  // The entity must be one that may be changed in spite of the const: it is erased when no piece
  // comes out, and swaps identity with a single piece that already has an id.
  return decomposeToAnonymousBlock(const_cast<QeDbEntity*>(entity), version, false);
}

QeDbObjectPtr qedbAnonymousBlockReference(QeDbEntity* entity, const std::vector<QeDbEntityPtr>& pieces) {
  QeDbDatabase* db = entity->database();
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr tableObject;
  if (const int opened = db->blockTableId().openObject(tableObject, QeDb::kForWrite, false)) throw QeError(opened);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(u"*X"));
  // The record joins the table before it gets its entities, so they are appended to a block that
  // already belongs to the database and has the id the reference needs.
  const QeDbObjectId recordId = table->add(record.get());
  for (const QeDbEntityPtr& piece : pieces) qedbblock::appendEntity(record.get(), piece.get());
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  // The reference takes the entity's common properties, then its block. It is not appended
  // anywhere here; that is left to the caller.
  reference->setPropertiesFrom(entity, true);
  reference->setBlockTableRecord(recordId);
  return reference;
}
