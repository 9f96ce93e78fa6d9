/*
 * Carries what the dimension types share: plane data, style reference, per-annotation-scale
 * variants, a picture block and its filing. The picture is not computed here: recomputeBlock hands
 * the dimension to a protocol extension, and drawing and exploding play the resulting block
 * through blockTransform. Text and block points are kept as plane coordinates with one common
 * elevation, so a change of the normal or elevation has to be carried through them. Accessors look
 * at the current annotation scale's data before the dimension's own members. onClose ties these
 * together: it repairs the scale variable, rebuilds the block and keeps the style's reactor list.
 * Filing walks one ordered table of field entries, and hooks at the end convert points that need
 * the normal.
 */
#include "database/dimensions/QeDbDimension.h"

#include <cmath>
#include <span>
#include <string_view>
#include <type_traits>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/dimensions/QeDbDimStyleNames.h"
#include "database/dimensions/QeGiDrawObjectForExplodeDimension.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbBlockNames.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbText.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/text/fields/QeDbField.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

QEDB_DEFINE_MEMBERS(QeDbDimension, QeDbEntity, u"AcDbDimension", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDimensionRecomputePE, QeRxObject, u"QeDbDimensionRecomputePE", QE_RX_NO_CONS)

namespace {


// Compares exactly, without a tolerance: a normal of (0, 1e-17, 1) does not pass, so the release
// 12 writer still files it as group 210 rather than dropping the tiny tilt.
bool isWorldZ(const QeGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }

// Pops a pushed transform also when drawing raises.
class PushedTransform {
public:
  // An identity matrix is not pushed, and m_pushed remembers that, so the destructor pops exactly
  // what was pushed.
  PushedTransform(QeGiGeometry& geometry, const QeGeMatrix3d& matrix)
      : m_geometry(geometry), m_pushed(!matrix.isEqualTo(QeGeMatrix3d())) {
    // If this push raises, the object was never constructed and its destructor does not run, so
    // nothing is popped that was not pushed.
    if (m_pushed) m_geometry.pushModelTransformMatrix(matrix);
  }
  ~PushedTransform() {
    if (m_pushed) m_geometry.popModelTransform();
  }
  // A copy would pop the same transform a second time and unbalance the geometry's stack.
  PushedTransform(const PushedTransform&) = delete;
  PushedTransform& operator=(const PushedTransform&) = delete;

private:
  QeGiGeometry& m_geometry;
  bool m_pushed;
};

// The dimension's data of one annotation scale; another class raises.
const QeDbDimensionObjectContextData* dimContext(const QeDbObjectContextData* data) {
  // Null passes through and means that there is no data for the scale; callers then fall back to
  // the dimension's own members.
  if (!data) return nullptr;
  const auto* context = dynamic_cast<const QeDbDimensionObjectContextData*>(data);
  if (!context) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbDimensionObjectContextData::desc());
  return context;
}

// The data came in non-const, so removing the const that dimContext adds is legal. The dimension's
// open mode is not checked here: callers run checkOpenForWrite first.
QeDbDimensionObjectContextData* writableContext(QeDbObjectContextData* data) {
  return const_cast<QeDbDimensionObjectContextData*>(dimContext(data));
}

// The context must not be null. The default scale's data mirrors the dimension's own members: the
// text and variable readers skip it and read the dimension, while the setters write both. Another
// scale's data stands on its own, and its changes leave the dimension's members alone.
bool isDefaultScale(const QeDbDimensionObjectContextData* context) { return context->dataImpl()->m_isDefault; }

// The five variables an annotation scale may keep: their override bits.
constexpr std::uint8_t scaleBit(std::string_view name) {
  using namespace QeDbDimContextOverride;
  // Evaluated at compile time from the stringized variable name. Every other variable gives 0,
  // which lets the accessor macro drop the scale handling for it with if constexpr.
  return name == "DIMTOFL"    ? kDimtofl
         : name == "DIMSOXD"  ? kDimsoxd
         : name == "DIMATFIT" ? kDimatfit
         : name == "DIMTIX"   ? kDimtix
         : name == "DIMTMOVE" ? kDimtmove
                              : 0;
}

// Takes exactly one of the five bits. The default branch stands for kDimtmove, so a new bit needs
// its own case here, in scaleBit and in keepInScale; otherwise it would read and write DIMTMOVE.
std::int16_t scaleValue(const QeDbDimensionObjectContextDataImpl* c, std::uint8_t bit) {
  using namespace QeDbDimContextOverride;
  switch (bit) {
    case kDimtofl: return c->m_dimtofl;
    case kDimsoxd: return c->m_dimsoxd;
    case kDimatfit: return c->m_dimatfit;
    case kDimtix: return c->m_dimtix;
    default: return c->m_dimtmove;
  }
}

// The scale's own value when the current scale (not the default one)
// overrides the variable; false otherwise.
template <class T>
bool scaleKeeps(const QeDbDimension* dimension, std::uint8_t bit, T& value) {
  // Types that are not numbers, such as ids or colours, cannot go through the casts below. The
  // branch is discarded for them at compile time, and the answer is that no scale keeps the value.
  if constexpr (kQeDimIsNumber<T>) {
    const QeSmartPtr<QeDbObjectContextData> data = dimension->currentContextData();
    const QeDbDimensionObjectContextData* context = dimContext(data.get());
    // Three cases answer false and leave value untouched: no data for the current scale, the
    // default scale, and a scale whose override bit is clear. The getter then takes the value from
    // the dimension's overrides and style.
    if (!context || isDefaultScale(context) || !(context->dimImpl()->m_overrides & bit)) return false;
    value = static_cast<T>(scaleValue(context->dimImpl(), bit));
    return true;
  } else {
    return false;
  }
}

// Stores a value in the current scale (the default one too) and marks it
// overridden there; false without a current scale. The range is checked
// before anything changes, except while a change is undone.
template <class T>
bool keepInScale(QeDbDimension* dimension, std::uint8_t bit, const T& value) {
  // Works only on the current scale's data; writing the dimension's own override is left to the
  // setter that calls this.
  if constexpr (kQeDimIsNumber<T>) {
    using namespace QeDbDimContextOverride;
    const QeSmartPtr<QeDbObjectContextData> data = dimension->currentContextData();
    QeDbDimensionObjectContextData* context = writableContext(data.get());
    if (!context) return false;
    const int v = static_cast<int>(value);
    // Undo puts back a value that was stored before, so it is not refused for its range. Otherwise
    // DIMATFIT takes 0 to 3 and DIMTMOVE 0 to 2: a DIMATFIT of 4 raises with the bounds 0 and 3,
    // and the scale's data is still as it was.
    if (!dimension->isBeingUndone()) {
      if (bit == kDimatfit && (v < 0 || v > 3)) throw QeError_InvalidSysvarValue(QeString(u"Dimatfit"), 0, 3);
      if (bit == kDimtmove && (v < 0 || v > 2)) throw QeError_InvalidSysvarValue(QeString(u"Dimtmove"), 0, 2);
    }
    QeDbDimensionObjectContextDataImpl* c = context->dimImpl();
    // The on/off variables are reduced to a bool, so a value of 5 is kept as true and scaleValue
    // later gives it back as 1. DIMATFIT and DIMTMOVE keep their number, which fits 16 bits after
    // the range check.
    switch (bit) {
      case kDimtofl: c->m_dimtofl = v != 0; break;
      case kDimsoxd: c->m_dimsoxd = v != 0; break;
      case kDimatfit: c->m_dimatfit = static_cast<std::int16_t>(v); break;
      case kDimtix: c->m_dimtix = v != 0; break;
      default: c->m_dimtmove = static_cast<std::int16_t>(v); break;
    }
    // Set for every value: a scale's false DIMTOFL overrides as a true one does.
    c->m_overrides |= bit;
    return true;
  } else {
    return false;
  }
}

// The dimension's annotation-scale data, or null when it keeps none.
QeDbContextDataSet* scaleSetOf(const QeDbDimensionImpl* d) {
  // No manager, no set for annotation scales and an empty set all become null, so callers test one
  // pointer and may then rely on at least one entry.
  const QeDbContextDataManager* manager = d->contextData();
  QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  return set && set->count() > 0 ? set : nullptr;
}

// Puts the annotation-scale collection's current scale back however the
// rebuilds made current in between ended.
class CurrentScaleRestorer {
public:
  // m_saved holds a reference, so the scale that was current stays alive until it is put back,
  // whatever the rebuilds release. The collection itself is held by a plain pointer: the caller
  // must keep it alive longer than this object, which recomputeBlock does by declaring its smart
  // pointer first.
  explicit CurrentScaleRestorer(QeDbAnnotationScaleCollectionImpl* scales)
      : m_scales(scales), m_saved(scales->currentContext()) {}
  // Runs on a normal exit and during unwinding alike, so a rebuild that raises cannot leave the
  // drawing on another scale.
  ~CurrentScaleRestorer() { m_scales->lendCurrentContext(m_saved.get()); }
  // A second copy would put the saved scale back a second time, possibly after someone else had
  // changed it.
  CurrentScaleRestorer(const CurrentScaleRestorer&) = delete;
  CurrentScaleRestorer& operator=(const CurrentScaleRestorer&) = delete;

private:
  QeDbAnnotationScaleCollectionImpl* m_scales;
  QeDbObjectContextPtr m_saved;
};

}  // namespace

// Gives null when the dimension is null, the protocol class is not registered, no extension
// answers for it, or the answer is of another class. recomputeBlock takes null as "no rebuild
// possible" and returns quietly.
QeSmartPtr<QeDbDimensionRecomputePE> qedimRecomputePE(const QeDbDimension* dimension) {
  QeRxClass* protocol = QeDbDimensionRecomputePE::desc();
  QeRxObject* found = dimension && protocol ? dimension->queryProtocol(protocol) : nullptr;
  // Adopts the reference that came with the query, so it is released on return. The returned
  // pointer is built before this one is destroyed, so the extension does not vanish in between.
  QeSmartPtr<QeRxObject> hold(found, kQeAdoptRef);
  return QeSmartPtr<QeDbDimensionRecomputePE>(dynamic_cast<QeDbDimensionRecomputePE*>(found));
}

// ---------------------------------------------------------------------------
// Style reference

QeDbObjectId dimStyleIdFromName(const QeString& name, QeDbDatabase* database) {
  // Raises without a database, because there is then no table to look in. A missing style table is
  // treated differently and gives the null id.
  if (!database) throw QeError(eQeNoDatabase);
  // A file whose tables come without the styles' (or without tables) names
  // a style that is not there: the null id, which the load's repair fills.
  const QeDbObjectId tableId = database->dimStyleTableId();
  if (tableId.isNull()) return QeDbObjectId();
  QeDbObjectPtr object = tableId.openObjectOrThrow(QeDb::kForRead);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
  // The table id was there, so an object of another class behind it is an error and not a missing
  // style.
  if (!table) throw QeError(eQeNotThatKindOfClass);
  return table->getIdAt(name);
}

QeString qedimStyleName(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }

void qedimReportDimVarReferences(QeDbDwgFiler* filer, const QeDbObject* object, int first, int last) {
  // The overrides live in the extended data; without any, or with a filer that does not collect
  // references, there is nothing to report.
  if (!filer->usesReferences() || !object->xdataFor()) return;
  // Both ends are included: a call with 340 and 347 makes eight lookups. The try block lies inside
  // the loop, so an error in one code does not end the others.
  for (int code = first; code <= last; ++code) {
    try {
      QeResBufPtr value = findDimVarOverride(object, code);
      if (!value) continue;
      const QeDbObjectId id = value->getObjectId(object->database());
      if (!id.isNull()) filer->addReference(id, 1);
    } catch (const QeError&) {
      // A damaged override names nothing; the next one is still reported.
    }
  }
}

// ---------------------------------------------------------------------------
// Implementation

QeDbDimensionImpl::QeDbDimensionImpl() = default;
QeDbDimensionImpl::~QeDbDimensionImpl() = default;

// Moves a point along the plane's normal to the given elevation while its place within the plane
// stays. The two matrices must be inverses of each other for the same normal. With the normal (0,
// 0, 1), the point (3, 4, 5) and elevation 2 the result is (3, 4, 2).
QeGePoint3d qedimPointAtElevation(const QeGePoint3d& point, double elevation, const QeGeMatrix3d& toPlane,
                                  const QeGeMatrix3d& toWorld) {
  QeGePoint3d p = point;
  p.transformBy(toPlane);
  p.z = elevation;
  p.transformBy(toWorld);
  return p;
}

// Returns an error code instead of raising. Everything up to the normal's check works on local
// copies, so a refused matrix leaves the dimension as it was.
int QeDbDimensionImpl::transformPoints(const QeGeMatrix3d& matrix, bool) {
  // The text and block points live in the plane: carry them through world
  // coordinates into the new plane.
  const QeGeVector3d oldNormal = m_normal;
  // The old elevation and normal are kept because transformContextData needs them after the
  // members have taken their new values.
  const double oldElevation = m_elevation;
  const QeGeMatrix3d oldToWorld = QeGeMatrix3d::planeToWorld(m_normal);
  QeGePoint3d text(m_textPosition.x, m_textPosition.y, m_elevation);
  QeGePoint3d insertion(m_blockInsertionPoint.x, m_blockInsertionPoint.y, m_elevation);
  text.transformBy(oldToWorld);
  insertion.transformBy(oldToWorld);
  QeGeVector3d normal = m_normal;
  normal.transformBy(matrix);
  // A matrix that flattens the normal to nothing leaves no plane to place the text and block in.
  if (normal.isZeroLength()) return eQeInvalidInput;
  normal.normalize();
  text.transformBy(matrix);
  insertion.transformBy(matrix);
  // The definition point is stored in world coordinates, so unlike the text and block points it
  // takes the matrix directly.
  m_definitionPoint.transformBy(matrix);
  // Built from the new normal: the points are in world coordinates by now and have to land in the
  // plane the dimension will have afterwards.
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
  text.transformBy(toPlane);
  insertion.transformBy(toPlane);
  m_normal = normal;
  m_textPosition = QeGePoint2d(text.x, text.y);
  // Text and block point started at the same elevation, so under a uniformly scaling matrix they
  // still share one and the text's z serves both. Scaling by 2 about the origin, with a world Z
  // normal, turns a text at (1, 2) with elevation 3 into (2, 4) with elevation 6.
  m_elevation = text.z;
  m_blockInsertionPoint = QeGePoint2d(insertion.x, insertion.y);
  // The block grows with the dimension.
  const double scale = matrix.scale();
  // The tolerance keeps plain moves and rotations, whose scale is 1 but for rounding, from
  // altering the block scale a little each time. A scale of 2 turns a block scale of (1, 1, 1)
  // into (2, 2, 2).
  if (scale > 0.0 && std::fabs(scale - 1.0) > 1e-12) {
    m_blockScale.x *= scale;
    m_blockScale.y *= scale;
    m_blockScale.z *= scale;
  }
  // Has to come after m_normal is replaced: it goes from the old plane, given by its arguments, to
  // the new one, read from the member.
  transformContextData(matrix, oldNormal, oldElevation);
  return 0;
}

// Overwrites the dimension's own state with one scale's. The block id, text state and arrow flips
// are copied whatever they hold; the five variables only where the scale overrides them. A null
// context changes nothing.
void QeDbDimensionImpl::applyContextData(QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) {
  if (!context) return;
  const QeDbDimensionObjectContextDataImpl* c = context->dimImpl();
  m_blockId = c->m_blockId;
  // The two flags have opposite senses: the scale notes that the text is at its default place, the
  // dimension that the user placed it.
  m_textUserPositioned = !c->m_defaultTextPosition;
  m_textRotation = c->m_textRotation;
  m_textPosition = c->m_textLocation;
  m_flipArrow1 = c->m_firstArrowFlipped;
  m_flipArrow2 = c->m_secondArrowFlipped;
  using namespace QeDbDimContextOverride;
  // Goes straight to QeDimOverrides, not through the dimension's own setters: those would store
  // the value in the current scale when that is not the default one, and the dimension's override
  // would stay unchanged.
  if (c->m_overrides & kDimtofl) QeDimOverrides::setDimtofl(dimension, c->m_dimtofl, true);
  if (c->m_overrides & kDimsoxd) QeDimOverrides::setDimsoxd(dimension, c->m_dimsoxd, true);
  if (c->m_overrides & kDimatfit) QeDimOverrides::setDimatfit(dimension, c->m_dimatfit, true);
  if (c->m_overrides & kDimtix) QeDimOverrides::setDimtix(dimension, c->m_dimtix, true);
  if (c->m_overrides & kDimtmove) QeDimOverrides::setDimtmove(dimension, c->m_dimtmove, true);
}

void QeDbDimensionImpl::transformContextData(const QeGeMatrix3d& matrix, const QeGeVector3d& oldNormal,
                                             double oldElevation) {
  QeDbContextDataSet* set = scaleSetOf(this);
  if (!set) return;
  // Each scale's text point lives in the plane, its points in the world.
  const QeGeMatrix3d inPlane =
      QeGeMatrix3d::worldToPlane(m_normal) * matrix * QeGeMatrix3d::planeToWorld(oldNormal);
  // The matrix above reads from right to left: old plane to world, the transformation, world to
  // new plane. It therefore depends on m_normal already holding the new normal.
  for (int i = 0; i < set->count(); ++i) {
    QeDbObjectContextData* data = set->entryAt(i).data.get();
    if (!data) continue;
    // Data of another class in the set raises here; it is not skipped.
    auto* context = const_cast<QeDbDimensionObjectContextData*>(dimContext(data));
    QeDbDimensionObjectContextDataImpl* c = context->dimImpl();
    // The scales store no elevation of their own, so the dimension's old one completes the point.
    // The z that comes out is dropped, since transformPoints has already set the new elevation
    // from the dimension's text.
    QeGePoint3d text(c->m_textLocation.x, c->m_textLocation.y, oldElevation);
    text.transformBy(inPlane);
    c->m_textLocation = QeGePoint2d(text.x, text.y);
    QeGePoint3d* points[] = {&c->m_point1, &c->m_point2, &c->m_point3};
    // pointCount says how many of the three points this data uses. The extra limit of 3 keeps the
    // loop inside the array whatever it answers.
    const int kept = context->pointCount();
    for (int k = 0; k < kept && k < 3; ++k) points[k]->transformBy(matrix);
  }
}

// Only the definition point needs moving, as it is a world point. Text and block points store just
// x and y, so they follow through m_elevation.
void QeDbDimensionImpl::setPointsElevation(double elevation, const QeGeMatrix3d& toPlane, const QeGeMatrix3d& toWorld) {
  m_definitionPoint = qedimPointAtElevation(m_definitionPoint, elevation, toPlane, toWorld);
  m_elevation = elevation;
}

// ---------------------------------------------------------------------------
// Public class

QeDbDimension::QeDbDimension(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbDimension::~QeDbDimension() = default;

QeGeVector3d QeDbDimension::normal() const {
  checkOpenForRead();
  return dimensionImpl()->m_normal;
}

void QeDbDimension::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // Written as a negated comparison so that a length that is not a number is refused too. A normal
  // of (0, 0, 5) is accepted and stored as (0, 0, 1), which the plane matrices rely on.
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  // Text and block points keep their plane coordinates, so they turn in the world with the new
  // normal. A caller that wants them to stay where they are must read them before this call and
  // set them again afterwards.
  dimensionImpl()->m_normal = normal / length;
}

double QeDbDimension::elevation() const {
  checkOpenForRead();
  return dimensionImpl()->m_elevation;
}

// Both matrices come from the same normal, so they undo each other and the definition point moves
// along the normal alone.
void QeDbDimension::setElevation(double elevation) {
  checkOpenForWrite();
  QeDbDimensionImpl* d = dimensionImpl();
  d->setPointsElevation(elevation, QeGeMatrix3d::worldToPlane(d->m_normal), QeGeMatrix3d::planeToWorld(d->m_normal));
}

QeString QeDbDimension::dimensionText() const {
  checkOpenForRead();
  return dimensionImpl()->m_userText;
}

void QeDbDimension::setDimensionText(const QeString& text) {
  checkOpenForWrite();
  dimensionImpl()->m_userText = text;
}

double QeDbDimension::textRotation() const {
  checkOpenForRead();
  return dimensionImpl()->m_textRotation;
}

void QeDbDimension::setTextRotation(double rotation) {
  checkOpenForWrite();
  dimensionImpl()->m_textRotation = rotation;
}

double QeDbDimension::horizontalRotation() const {
  checkOpenForRead();
  return dimensionImpl()->m_horizontalDirection;
}

void QeDbDimension::setHorizontalRotation(double rotation) {
  checkOpenForWrite();
  dimensionImpl()->m_horizontalDirection = rotation;
}

std::int32_t QeDbDimension::textAttachment() const {
  checkOpenForRead();
  return dimensionImpl()->m_attachmentPoint;
}

void QeDbDimension::setTextAttachment(std::int32_t attachment) {
  checkOpenForWrite();
  dimensionImpl()->m_attachmentPoint = attachment;
}

std::int32_t QeDbDimension::textLineSpacingStyle() const {
  checkOpenForRead();
  return dimensionImpl()->m_lineSpacingStyle;
}

double QeDbDimension::textLineSpacingFactor() const {
  checkOpenForRead();
  return dimensionImpl()->m_lineSpacingFactor;
}

bool QeDbDimension::isArrowFlipped1() const {
  checkOpenForRead();
  return dimensionImpl()->m_flipArrow1;
}

bool QeDbDimension::isArrowFlipped2() const {
  checkOpenForRead();
  return dimensionImpl()->m_flipArrow2;
}

void QeDbDimension::setArrowFlipped1(bool flipped) {
  checkOpenForWrite();
  dimensionImpl()->m_flipArrow1 = flipped;
}

void QeDbDimension::setArrowFlipped2(bool flipped) {
  checkOpenForWrite();
  dimensionImpl()->m_flipArrow2 = flipped;
}

double QeDbDimension::measurement() const {
  checkOpenForRead();
  return dimensionImpl()->m_measurement;
}

void QeDbDimension::setMeasurement(double value) {
  checkOpenForWrite();
  dimensionImpl()->m_measurement = value;
}

QeGePoint3d QeDbDimension::definitionPoint() const {
  checkOpenForRead();
  return dimensionImpl()->m_definitionPoint;
}

void QeDbDimension::setDefinitionPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  dimensionImpl()->m_definitionPoint = point;
}

// Returns a world point. Only x and y may come from a scale other than the default; elevation and
// normal are the dimension's for every scale.
QeGePoint3d QeDbDimension::textPosition() const {
  checkOpenForRead();
  const QeDbDimensionImpl* d = dimensionImpl();
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  const QeDbDimensionObjectContextData* context = dimContext(data.get());
  const QeGePoint2d at = context && !isDefaultScale(context) ? context->dimImpl()->m_textLocation : d->m_textPosition;
  QeGePoint3d p(at.x, at.y, d->m_elevation);
  p.transformBy(QeGeMatrix3d::planeToWorld(d->m_normal));
  return p;
}

void QeDbDimension::setTextPosition(const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbDimensionImpl* d = dimensionImpl();
  QeGePoint3d p = point;
  // The normal must already be the final one: the world point is split here into plane coordinates
  // and elevation, and only those are stored.
  p.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  QeDbDimensionObjectContextData* context = writableContext(data.get());
  // Without scale data the dimension alone is written, for the default scale both it and the data,
  // and for another scale the data alone.
  if (!context || isDefaultScale(context)) d->m_textPosition = QeGePoint2d(p.x, p.y);
  if (context) context->dimImpl()->m_textLocation = QeGePoint2d(p.x, p.y);
  // The elevation is common to all scales and to the block point. Placing the text off the present
  // plane therefore shifts the drawn block along the normal as well.
  d->m_elevation = p.z;
}

bool QeDbDimension::isUsingDefaultTextPosition() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  const QeDbDimensionObjectContextData* context = dimContext(data.get());
  // The scale's flag means "at the default place" and is returned as it is; the dimension's means
  // the opposite and is negated below. useSetTextPosition and useDefaultTextPosition write the
  // pair in the same opposite senses.
  if (context && !isDefaultScale(context)) return context->dimImpl()->m_defaultTextPosition;
  return !dimensionImpl()->m_textUserPositioned;
}

void QeDbDimension::useSetTextPosition() {
  checkOpenForWrite();
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  QeDbDimensionObjectContextData* context = writableContext(data.get());
  if (!context || isDefaultScale(context)) dimensionImpl()->m_textUserPositioned = true;
  if (context) context->dimImpl()->m_defaultTextPosition = false;
}

void QeDbDimension::useDefaultTextPosition() {
  checkOpenForWrite();
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  QeDbDimensionObjectContextData* context = writableContext(data.get());
  if (!context || isDefaultScale(context)) dimensionImpl()->m_textUserPositioned = false;
  if (context) context->dimImpl()->m_defaultTextPosition = true;
}

// Puts the block back at the plane's origin, unscaled and unturned, so that blockTransform is left
// with the plane and the elevation. For a world Z normal at elevation 0 that is the identity, and
// drawing pushes no transform at all.
void QeDbDimension::resetBlockPlacement() {
  checkOpenForWrite();
  QeDbDimensionImpl* d = dimensionImpl();
  d->m_blockInsertionPoint = QeGePoint2d();
  d->m_blockScale = QeGeVector3d(1.0, 1.0, 1.0);
  d->m_blockRotation = 0.0;
}

void QeDbDimension::setBlockInsertionPointFromWorld(const QeGePoint3d& point) {
  checkOpenForWrite();
  QeDbDimensionImpl* d = dimensionImpl();
  QeGePoint3d p = point;
  p.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
  // The point's own z in the plane is dropped; blockTransform places the block at m_elevation, so
  // the elevation must be set separately if it differs.
  d->m_blockInsertionPoint = QeGePoint2d(p.x, p.y);
}

QeGePoint2d QeDbDimension::blockInsertionPoint() const {
  checkOpenForRead();
  return dimensionImpl()->m_blockInsertionPoint;
}

QeDbObjectId QeDbDimension::dimensionStyle() const {
  checkOpenForRead();
  return dimensionImpl()->m_dimStyleId;
}

// Needs only read access at first, because naming the present style again is no change and returns
// before the write check and before any reactor is touched.
void QeDbDimension::setDimensionStyle(const QeDbObjectId& id) {
  checkOpenForRead();
  QeDbDimensionImpl* d = dimensionImpl();
  if (id == d->m_dimStyleId) return;
  // The style tells its dimensions of its changes.
  if (!objectId().isNull()) {
    // Styles list their dimensions by object id, so a dimension without an id cannot be listed
    // yet; onClose enters it once it closes as a new object.
    followStyle(d->m_dimStyleId, false);
    followStyle(id, true);
  }
  checkOpenForWrite();
  d->m_dimStyleId = id;
}

QeString QeDbDimension::dimStyleName() const {
  checkOpenForRead();
  return qedimStyleName(dimensionImpl()->m_dimStyleId);
}

void QeDbDimension::setDimStyleByName(const QeString& name) {
  checkOpenForWrite();
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  dimensionImpl()->m_dimStyleId = dimStyleIdFromName(name, db);
}

void QeDbDimension::getEffectiveDimVars(QeDbDimStyleTableRecord* record) const {
  checkOpenForRead();
  resolveDimStyleData(dimensionImpl()->m_dimStyleId, this, record);
}

// Dimensions on this layer get a separate treatment: drawn at a fixed screen size, not rebuilt on
// close and refused by explode. A layer that is null, cannot be opened or is no table record
// counts as an ordinary one.
bool QeDbDimension::isOnConstraintsLayer() const {
  checkOpenForRead();
  const QeDbObjectId layer = entityImpl()->layerId();
  if (layer.isNull()) return false;
  QeDbObjectPtr object;
  if (layer.openObject(object, QeDb::kForRead) != 0 || !object) return false;
  QeDbSymbolTableRecord* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
  return record && record->getName() == QeString(u"*ADSK_CONSTRAINTS");
}

// Gives two answers at once: the fill colour through the reference and the kind of fill as the
// result.
QeDimVarType::DIMTFILL QeDbDimension::textFillSettings(QeCmColor& color) const {
  color = dimtfillclr();
  return dimtfill();
}

QeDimVarType::DIMFXLON QeDbDimension::dimfxlOn() const { return dimfxlon(); }
QeDimVarType::DIMFXL QeDbDimension::dimfxlValue() const { return dimfxl(); }

namespace {
QeDbObjectId styleLinetypeOr(const QeDbDimension* d, const QeDbObjectId& value,
                             QeDbObjectId (QeDbDimStyleRecord::*stored)() const) {
  // A linetype the dimension's own variable names wins. Only a null one sends the question to the
  // style, through the member given. A style that cannot be opened, or an object that is no
  // dimension style, yields the null id instead of an error.
  if (!value.isNull()) return value;
  QeDbObjectPtr object;
  if (d->dimensionStyle().openObject(object, QeDb::kForRead) != 0) return QeDbObjectId();
  const QeDbDimStyleRecord* style = qedbDimStyle(object.get());
  return style ? (style->*stored)() : QeDbObjectId();
}
}  // namespace

QeDbObjectId QeDbDimension::effectiveDimltype() const {
  return styleLinetypeOr(this, dimltype(), &QeDbDimStyleRecord::dimltypeUnchecked);
}
QeDbObjectId QeDbDimension::effectiveDimltex1() const {
  return styleLinetypeOr(this, dimltex1(), &QeDbDimStyleRecord::dimltex1Unchecked);
}
QeDbObjectId QeDbDimension::effectiveDimltex2() const {
  return styleLinetypeOr(this, dimltex2(), &QeDbDimStyleRecord::dimltex2Unchecked);
}

bool QeDbDimension::hasAssocDependencyReactor() const {
  checkOpenForRead();
  for (const QeDbObjectId& id : getPersistentReactors()) {
    QeDbObjectPtr reactor;
    // A reactor that no longer opens is passed over, so one stale id does not hide a dependency
    // later in the list.
    if (id.openObject(reactor, QeDb::kForRead) != 0 || !reactor) continue;
    // When the class of a dependency is not loaded, a proxy stands in for the object and its own
    // class name would not match. The proxy's original class name is compared instead.
    const auto* proxy = dynamic_cast<const QeDbProxyObject*>(reactor.get());
    const QeString name = proxy ? proxy->originalClassName() : reactor->classDescriptor()->className();
    if (name == QeString(u"AcDbAssocDependency")) return true;
  }
  return false;
}

void QeDbDimension::copyTextFieldTo(QeDbObject* object) {
  checkOpenForWrite();
  const QeString key(u"TEXT");
  // Found and checked before the target is touched: without a text field, or with an object of
  // another class there, this raises while the target still has its old field.
  QeDbObjectPtr found = getField(key, QeDb::kForWrite);
  if (!found) throw QeError(eQeInvalidInput);
  QeDbField* field = dynamic_cast<QeDbField*>(found.get());
  if (!field) QeThrowNotThatKindOfClass(found->classDescriptor(), QeDbField::desc());
  object->removeFieldByName(key);
  const auto copyOf = [](const QeDbObject* source) {
    // duplicate() may give nothing or another class; either way the cast is null and this raises,
    // with a null class descriptor when nothing was made.
    QeRxObjectPtr made = source->duplicate();
    QeSmartPtr<QeDbField> copy = QeDbField::cast(made.get());
    if (!copy) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbField::desc());
    // The children are copied one by one below: the copy holds none of
    // the original's.
    copy->childFieldIds().setLogicalLength(0);
    return copy;
  };
  QeSmartPtr<QeDbField> copy = copyOf(field);
  object->setField(key, copy.get());
  // The parent copy is already attached to the target at this point. The children are read from
  // the original field, because the copy's own list was emptied, and each copied child is then
  // hung below the parent copy. Children that do not open are left out.
  for (int i = 0; i < field->childCount(); ++i) {
    QeDbObjectPtr child = field->getChild(i, QeDb::kForWrite);
    if (!child) continue;
    QeSmartPtr<QeDbField> childCopy = copyOf(child.get());
    copy->setField(QeString(), childCopy.get());
  }
}

QeDbObjectId QeDbDimension::dimBlockId() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  // Unlike the text position, the data wins here for the default scale too, and even when its
  // block id is null. The dimension's own id is the answer only when the current scale has no
  // data.
  if (const QeDbDimensionObjectContextData* context = dimContext(data.get())) return context->dimImpl()->m_blockId;
  return dimensionImpl()->m_blockId;
}

// Writes both the dimension and the current scale's data, whichever scale that is. A rebuild for
// one scale can thus change the dimension's own id, which is why recomputeBlock saves and restores
// it.
void QeDbDimension::setDimBlockId(const QeDbObjectId& id, bool singleReference) {
  checkOpenForWrite();
  QeDbDimensionImpl* d = dimensionImpl();
  d->m_blockId = id;
  d->m_singleReferenceBlock = singleReference;
  // A block in the drawing replaces the one held in memory. A null id leaves the memory block in
  // place, and blockForDrawing then falls back to it.
  if (!id.isNull()) d->m_inMemoryBlock = nullptr;
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  if (QeDbDimensionObjectContextData* context = writableContext(data.get())) context->dimImpl()->m_blockId = id;
}

// Holds the first error of the last rebuild that ran, as a number; recomputeBlock resets it to 0
// when it starts. A failed rebuild does not raise the library's errors, so this is where a caller
// learns of it.
int QeDbDimension::lastRecomputeError() const {
  checkOpenForRead();
  return dimensionImpl()->m_recomputeError;
}

bool QeDbDimension::isSingleReferenceBlock() const {
  checkOpenForRead();
  return dimensionImpl()->m_singleReferenceBlock;
}

QeGeMatrix3d QeDbDimension::blockTransform() const {
  checkOpenForRead();
  const QeDbDimensionImpl* d = dimensionImpl();
  double r = d->m_blockRotation;
  // A rotation beyond 1e10 in either direction is treated as none, so such a value in the data
  // still gives a usable matrix.
  if (std::fabs(r) > 1e10) r = 0.0;
  const QeGeMatrix3d scale = QeGeMatrix3d::scaling(QeGeScale3d(d->m_blockScale.x, d->m_blockScale.y, d->m_blockScale.z));
  const QeGeMatrix3d rotation = QeGeMatrix3d::rotation(r, QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeMatrix3d move =
      QeGeMatrix3d::translation(QeGeVector3d(d->m_blockInsertionPoint.x, d->m_blockInsertionPoint.y, d->m_elevation));
  // Applied from right to left: turn, scale, move within the plane, then plane to world. With a
  // world Z normal, a quarter turn, a scale of 2 and the insertion point (10, 0) at elevation 0,
  // the block's point (1, 0, 0) becomes (0, 1, 0), then (0, 2, 0), then (10, 2, 0). As the scale
  // follows the turn, unequal factors act along the plane's axes and not the block's.
  return QeGeMatrix3d::planeToWorld(d->m_normal) * move * scale * rotation;
}

QeSmartPtr<QeDbBlockTableRecord> QeDbDimension::blockForDrawing(bool recompute,
                                                                 const QeDbDimensionObjectContextData* context) const {
  checkOpenForRead();
  // A lambda because the same search runs twice, before and after a rebuild. It reads the members
  // anew each time, so the second run sees what the rebuild stored.
  auto held = [this, context]() -> QeSmartPtr<QeDbBlockTableRecord> {
    const QeDbDimensionImpl* d = dimensionImpl();
    const QeDbObjectId id = context ? context->blockId() : d->m_blockId;
    // The block id counts only for a dimension that is itself in a drawing. A dimension without an
    // id, a null block id and a block that no longer opens all end at the block held in memory,
    // which may be null as well.
    if (!objectId().isNull() && !id.isNull()) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) == 0 && object) {
        QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
        if (!record) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbBlockTableRecord::desc());
        return record;
      }
    }
    return context ? QeDbBlockTableRecord::cast(context->inMemoryBlock().get()) : d->m_inMemoryBlock;
  };
  QeSmartPtr<QeDbBlockTableRecord> block = held();
  // Only a loaded drawing with no block asks the recompute, and only when
  // a recompute module is there; a load itself never gets here.
  if (!block && recompute && !(database() && (database()->isBeingLoaded() || qedbIsRecomputeSuppressed(database()))) &&
      isWriteEnabled()) {
    // Drawing reaches this through const methods, while a rebuild changes the dimension; hence the
    // cast, and the test of isWriteEnabled before it.
    const_cast<QeDbDimension*>(this)->recomputeBlock();
    block = held();
  }
  // May still be null, when no rebuild was allowed or it produced nothing; drawBlock takes that as
  // nothing to draw.
  return block;
}

// Rebuilds the block for each annotation scale the dimension keeps, lending that scale to the
// drawing in turn. If the current scale was among them, the dimension adopts its block. Otherwise
// the dimension's own block id is restored and one more rebuild runs without scale data. Library
// errors from the rebuilds are recorded, not passed on.
void QeDbDimension::recomputeBlock() {
  QeDbDimensionImpl* d = dimensionImpl();
  const QeSmartPtr<QeDbDimensionRecomputePE> pe = qedimRecomputePE(this);
  // Besides a missing extension this stops recursion: closing or drawing the dimension from inside
  // its own rebuild comes back here and returns at once. The previous error is left standing in
  // both cases.
  if (!pe || d->m_recomputing) return;
  // A failed rebuild is this dimension's: it is kept with it and the
  // caller (a close, a draw, an explode) goes on with the block it has.
  struct Recomputing {
    bool& flag;
    explicit Recomputing(bool& f) : flag(f) { flag = true; }
    // Cleared by a destructor so that no way out, an exception included, leaves the flag set; a
    // flag left on would block every later rebuild of this dimension.
    ~Recomputing() { flag = false; }
  } recomputing(d->m_recomputing);
  // From here on the first failure wins: if two scales fail, the code of the earlier one is kept
  // and the remaining scales are still tried.
  d->m_recomputeError = 0;
  auto rebuild = [&](QeDbDimensionObjectContextData* context) {
    try {
      const int rc = pe->recomputeDimBlock(this, context);
      // The extension can report trouble in two ways, by a non-zero result or by raising; both end
      // in m_recomputeError.
      if (rc && !d->m_recomputeError) d->m_recomputeError = rc;
    } catch (const QeError& error) {
      if (!d->m_recomputeError) d->m_recomputeError = static_cast<int>(error.code());
    }
  };
  // Means that the current scale's turn came, not that its rebuild succeeded.
  bool currentRebuilt = false;
  // The scales' rebuilds may name their new blocks through the dimension;
  // without data for the current scale the dimension's own block stays.
  const QeDbObjectId ownBlock = d->m_blockId;
  const bool ownSingle = d->m_singleReferenceBlock;
  try {
    QeDbContextDataSet* set = scaleSetOf(d);
    QeDbDatabase* db = database();
    // Without scale data or without a database the manager stays null, and so does the collection.
    // The cast of null below then gives null, the scales are skipped and the plain rebuild at the
    // end does the work.
    const QeSmartPtr<QeDbObjectContextManager> manager = set && db ? db->objectContextManager() : nullptr;
    const QeDbObjectContextCollectionPtr collection =
        manager ? manager->contextCollection(QeString(kQeDbAnnotationScales)) : QeDbObjectContextCollectionPtr();
    if (auto* scales = dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(collection.get())) {
      // Taken before the loop lends other scales to the collection, so that it is the data of the
      // drawing's real current scale.
      const QeSmartPtr<QeDbObjectContextData> current = currentContextData();
      // Whatever a rebuild does, the drawing's current scale comes back.
      CurrentScaleRestorer restore(scales);
      // The set may change under a rebuild: its entries are taken first.
      std::vector<QeSmartPtr<QeDbObjectContextData>> entries;
      for (int i = 0; i < set->count(); ++i)
        if (set->entryAt(i).data) entries.push_back(set->entryAt(i).data);
      for (const QeSmartPtr<QeDbObjectContextData>& data : entries) {
        auto* context = const_cast<QeDbDimensionObjectContextData*>(dimContext(data.get()));
        if (QeDbObjectContext* scale = context->context()) scales->lendCurrentContext(scale);
        rebuild(context);
        // Compares the objects themselves: the entry is current only if it is the very data object
        // fetched above.
        if (data == current) {
          currentRebuilt = true;
          d->m_blockId = context->blockId();
        }
      }
    }
  } catch (const QeError& error) {
    // Catches what fails outside a single rebuild, such as scale data of another class. The plain
    // rebuild below still follows unless the current scale has already had its turn.
    if (!d->m_recomputeError) d->m_recomputeError = static_cast<int>(error.code());
  }
  if (currentRebuilt) {
    d->m_singleReferenceBlock = true;
  } else {
    // Undoes what the other scales' rebuilds may have stored in the dimension before its own block
    // is made.
    d->m_blockId = ownBlock;
    d->m_singleReferenceBlock = ownSingle;
    rebuild(nullptr);
  }
}

// Adds the entity to the style's persistent reactors or takes it off. The style is opened for
// writing because the list belongs to it. A null or unopenable style is passed over, but an object
// that opens and is no dimension style raises.
void qedimFollowStyle(const QeDbObject* entity, const QeDbObjectId& styleId, bool add) {
  QeDbObjectPtr style;
  if (styleId.isNull() || styleId.openObject(style, QeDb::kForWrite) != 0 || !style) return;
  if (!qedbDimStyle(style.get())) QeThrowNotThatKindOfClass(style->classDescriptor(), QeDbDimStyleTableRecord::desc());
  if (add)
    style->addPersistentReactor(entity->objectId());
  else
    style->removePersistentReactor(entity->objectId());
}

void QeDbDimension::followStyle(const QeDbObjectId& styleId, bool add) const { qedimFollowStyle(this, styleId, add); }

// The order matters. The zero-scale repair comes first so that a rebuild does not see a zero
// scale. The base class closes next, then the block is rebuilt if the graphics changed, and the
// style's reactor list is brought up to date last. An early return for loads, undo and
// untranslated clones protects that last step alone, as the rebuild has its own tests.
void QeDbDimension::onClose() {
  QeDbDimensionImpl* d = dimensionImpl();
  QeDbDatabase* db = database();
  // Loads, undo and clones not yet translated bring their own state.
  const bool bookkeeping = db && !db->isBeingLoaded() && !d->isFlagSet(QeDbObjectFlags::kBeingUndone) &&
                           !d->isFlagSet(QeDbObjectFlags::kUntranslatedClone);
  // Read before the base class closes the object and used after it, so the answer is the one from
  // the start of the close.
  const bool handedOver = d->isFlagSet(QeDbObjectFlags::kNew);
  // Anything within 1e-10 of zero counts as zero: a DIMSCALE of 0 or 1e-11 becomes 1, one of 0.01
  // stays. Unchanged dimensions are left alone, so merely opening one for writing does not alter
  // it.
  if (bookkeeping && !isErased() && (handedOver || isModifiedAny()) && std::fabs(dimscale()) <= 1e-10) {
    // A zero overall scale would collapse the block; the repair is no
    // change of the drawn dimension.
    const bool graphics = d->isFlagSet(QeDbObjectFlags::kGraphicsModified);
    setDimscale(1.0);
    // Puts the flag back to what it was before the repair, so the repair by itself does not set
    // off the rebuild below.
    d->setFlag(QeDbObjectFlags::kGraphicsModified, graphics);
  }
  QeDbEntity::onClose();
  // The test of m_recomputing covers a close that happens while a rebuild is under way: the
  // rebuild itself touches the dimension's graphics and must not start another.
  if (!d->m_recomputing && !isErased() && db && !db->isBeingLoaded() && !qedbIsRecomputeSuppressed(db) &&
      d->isFlagSet(QeDbObjectFlags::kGraphicsModified) && !d->isFlagSet(QeDbObjectFlags::kBeingUndone) &&
      !isOnConstraintsLayer())
    recomputeBlock();
  // The style lists its live dimensions among its reactors: a dimension
  // joins when added or unerased, leaves when erased.
  if (!bookkeeping) return;
  // Only a change of the erase state matters here. An erased dimension closed again without such a
  // change has already left the list.
  if (isErased()) {
    if (eraseStateChanged()) followStyle(d->m_dimStyleId, false);
  } else if (handedOver || eraseStateChanged()) {
    followStyle(d->m_dimStyleId, true);
  }
}

// Called for objects the dimension reacts to. Only a real change of its own style counts; loads,
// suppressed rebuilds and objects being undone are ignored. The dimension is not rebuilt here but
// passed on to the evaluation watcher.
void QeDbDimension::modified(const QeDbObject* object) {
  checkOpenForNotify();
  QeDbDatabase* db = database();
  if ((db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) || !object || object->isBeingUndone()) return;
  if (object->objectId() != dimensionImpl()->m_dimStyleId || !isDimStyleChanged(object)) return;
  QeDbEvalWatcherPE::notifyChanged(this, object);
}

// ---- The variable family.

// DIMTOFL, DIMSOXD, DIMATFIT, DIMTIX and DIMTMOVE are kept per annotation
// scale as well.
#define QEDIM_X_BODY(NAME, getter, setter)                                            \
  QeDimVarType::NAME QeDbDimension::getter() const {                                  \
    checkOpenForRead();                                                               \
    if constexpr (scaleBit(#NAME) != 0) {                                             \
      QeDimVarType::NAME kept{};                                                      \
      if (scaleKeeps(this, scaleBit(#NAME), kept)) return kept;                       \
    }                                                                                 \
    return QeDimOverrides::getter(dimensionImpl()->m_dimStyleId, this);               \
  }                                                                                   \
  void QeDbDimension::setter(const QeDimVarType::NAME& value) {                       \
    checkOpenForWrite();                                                              \
    if constexpr (scaleBit(#NAME) != 0) {                                             \
      const QeSmartPtr<QeDbObjectContextData> data = currentContextData();            \
      const QeDbDimensionObjectContextData* context = dimContext(data.get());         \
      if (context && !isDefaultScale(context)) {                                      \
        keepInScale(this, scaleBit(#NAME), value);                                    \
        return;                                                                       \
      }                                                                               \
      QeDimOverrides::setter(this, value, true);                                      \
      if (context) keepInScale(this, scaleBit(#NAME), value);                         \
      return;                                                                         \
    }                                                                                 \
    QeDimOverrides::setter(this, value, true);                                        \
  }
// Expands the body above once for each dimension variable. For the five kept per scale, a setter
// under a non-default scale writes that scale alone: turning DIMTIX on there sets the scale's
// value and its override bit, and the dimension's own override stays. Under the default scale both
// are written. For the rest the scale code drops out at compile time.
QEDIM_ACCESSOR_NAMES(QEDIM_X_BODY)
#undef QEDIM_X_BODY

// ---- Geometry.

int QeDbDimension::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = dimensionImpl()->m_definitionPoint;
  normal = dimensionImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbDimension::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(dimensionImpl()->m_normal);
}

std::uint32_t QeDbDimension::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  // Nested drawing tests these three bits together.
  return QeDbEntity::setTraitsImpl(traits) | 0x85u;
}

namespace {

void drawBlock(QeGiGeometry& geometry, const QeDbBlockTableRecord* block, const QeGeMatrix3d& transform) {
  if (!block) return;
  // Has to be a named object: it keeps the transform pushed until the function returns, after the
  // record has been drawn.
  PushedTransform pushed(geometry, transform);
  // The record draws itself, guarded against a block inside itself.
  if (const auto* contents = dynamic_cast<const QeGiDrawable*>(block)) geometry.draw(contents);
}

// Constraint displays: a fixed screen size in a fixed grey.
constexpr double kConstraintTextPixels = 12.0;
constexpr std::uint8_t kConstraintGrey = 186;

}  // namespace

// Null has two meanings, not annotative or no data for the current scale, so a caller that must
// tell them apart asks isAnnotative as well, as drawViewportImpl does.
const QeDbDimensionObjectContextData* QeDbDimension::drawnScale() const {
  if (!isAnnotative()) return nullptr;
  const QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  // The set holds the data: the pointer outlives this reference.
  return dimContext(data.get());
}

// Returning false leaves the drawing to drawViewportImpl, which is then asked for each viewport.
// True means the world draw has done everything.
bool QeDbDimension::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const bool annotative = isAnnotative();
  // Annotative dimensions draw per viewport, each at its scale; constraint
  // displays at a fixed screen size.
  if (annotative && worldDraw->regenType() < kQeGiForExtents) return false;
  if (isOnConstraintsLayer()) return false;
  // An annotative dimension gets this far only for the regeneration types from extents on, and
  // then uses the drawing's current scale. Without data for it the null context selects the
  // dimension's own block.
  const QeDbDimensionObjectContextData* context = annotative ? drawnScale() : nullptr;
  drawBlock(worldDraw->geometry(), blockForDrawing(true, context).get(), blockTransform());
  return true;
}


// The three ways a dimension is shown per viewport: a constraint display at screen size, an
// annotative dimension at the scale of the viewport, and any other through its own block with a
// null context.
void QeDbDimension::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  if (isOnConstraintsLayer()) {
    drawConstraintDisplay(viewportDraw);
    return;
  }
  const bool annotative = isAnnotative();
  // A viewport entity draws at its own scale; other views at the drawing's.
  QeSmartPtr<QeDbObjectContextData> viewportData;
  const QeDbDimensionObjectContextData* context = nullptr;
  if (annotative) {
    if (QeSmartPtr<QeDbAnnotationScale> scale = qedbScaleOfDrawnViewport(viewportDraw)) {
      // Held by the variable declared outside the branches: context is a bare pointer into this
      // data and is used after the branch ends.
      viewportData = contextDataForDraw(scale.get());
      context = dimContext(viewportData.get());
    } else {
      context = drawnScale();
    }
  }
  // An annotative dimension without data for the scale shows nothing here.
  if (annotative && !context) return;
  drawBlock(viewportDraw->geometry(), blockForDrawing(true, context).get(), blockTransform());
}

// Draws the dimension at a fixed screen size by styling a throwaway copy, building its block in
// memory and drawing that. The dimension itself keeps its variables, its block and its text
// position.
void QeDbDimension::drawConstraintDisplay(QeGiViewportDraw* viewportDraw) const {
  double pixels[2] = {0.0, 0.0};
  // Tells how many pixels a drawing unit covers in this view; the copy's overall scale is derived
  // from it, so the block has to be made anew for each draw.
  viewportDraw->viewport().getNumPixelsInUnitSquare(QeGePoint3d(), pixels, true);
  const double px = pixels[0];
  // The style changes and the rebuild below would otherwise alter the stored dimension on every
  // redraw.
  QeRxObjectPtr made = duplicate();
  QeDbDimensionPtr copy = QeDbDimension::cast(made.get());
  if (!copy) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbDimension::desc());
  QeSmartPtr<QeDbDimStyleTableRecord> record = qedbNewDimStyleContainer();
  QeDbDimStyleRecord* style = qedbDimStyle(record.get());
  if (!style) throw QeError(eQeNotThatKindOfClass);
  QeCmColor grey;
  grey.setRgb(kConstraintGrey, kConstraintGrey, kConstraintGrey);
  style->setDimclrd(grey);
  style->setDimclre(grey);
  style->setDimclrt(grey);
  style->setDimtad(1);
  style->setDimsah(false);
  // Only a block the drawing has: a draw makes none.
  if (QeDbDatabase* db = database()) style->setDimblk(findArrowheadBlock(db, QeString(u"_ClosedBlank")));
  style->setDimatfit(2);
  // Turns the values gathered in the container into overrides on the copy, measured against its
  // style, so the shared style record is not changed.
  writeDimStyleOverrides(copy->dimensionStyle(), copy.get(), record.get());
  copy->useDefaultTextPosition();
  const QeString userText = copy->dimensionText();
  // An empty user text stands for the measured value. Putting the font code in front would make it
  // a text of its own, so it is left empty.
  if (!userText.isEmpty()) copy->setDimensionText(QeString(u"\\Fsimplex.shx;") + userText);
  // Without a pixel size or a text height there is no screen size to keep:
  // the dimension's own block is shown.
  const double height = copy->dimtxt();
  // The negated comparisons also catch values that are not numbers, and isfinite catches
  // infinities; both values are divisors below.
  if (!(px > 1e-10) || !(height > 1e-10) || !std::isfinite(px) || !std::isfinite(height)) {
    drawBlock(viewportDraw->geometry(), blockForDrawing(true).get(), blockTransform());
    return;
  }
  // With 4 pixels to a unit and a text height of 2.5, twelve pixels are 3 units, and 3 / 2.5 gives
  // a scale of 1.2. The text then comes out at 2.5 * 1.2 = 3 units, which is 12 pixels again.
  copy->setDimscale((kConstraintTextPixels / px) / height);
  QeDbDimensionImpl* c = copy->dimensionImpl();
  // All four are set before the rebuild: the copy must let go of the original's block and ask for
  // one in memory, so that what is read back below was made for the copy and the drawing gains no
  // block.
  c->m_blockInMemory = true;
  c->m_blockId = QeDbObjectId();
  c->m_singleReferenceBlock = false;
  c->m_inMemoryBlock = nullptr;
  copy->recomputeBlock();
  // Stays null if the rebuild failed or no extension is there; nothing is drawn then. The smart
  // pointer keeps the block alive through the draw.
  QeSmartPtr<QeDbBlockTableRecord> block = c->m_inMemoryBlock;
  drawBlock(viewportDraw->geometry(), block.get(), blockTransform());
}

namespace {
// The definition points, the jog point and the extended data. The jog
// point is kept as a position (group 1010), which the extended data
// transform leaves where it is.
int transformDimension(QeDbDimension* dimension, const QeGeMatrix3d& matrix, bool copy) {
  // An error here ends the work before the jog point and the extended data are touched, so a
  // refused matrix changes none of them.
  if (int rc = dimension->dimensionImpl()->transformPoints(matrix, copy)) return rc;
  if (dimension->jagPositionFlags()) dimension->setJagPosition(dimension->jagPosition().transformBy(matrix));
  dimension->transformXData(matrix);
  return 0;
}
}  // namespace

// Reports the same matrix the block is drawn with, so positions inside the block can be related to
// what is on the screen.
int QeDbDimension::compoundObjectTransformImpl(QeGeMatrix3d& transform) const {
  transform = blockTransform();
  return 0;
}

int QeDbDimension::transformByImpl(const QeGeMatrix3d& matrix) {
  // Refused before the write check, so a stretch or shear leaves the dimension untouched. A
  // dimension has one block scale factor to grow by, taken from the matrix as a whole.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  return transformDimension(this, matrix, false);
}

int QeDbDimension::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  QeRxObjectPtr made = duplicate();
  QeDbDimensionPtr dimension = QeDbDimension::cast(made.get());
  if (!dimension) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbDimension::desc());
  if (int rc = transformDimension(dimension.get(), matrix, true)) return rc;
  // Handed out only after the transformation succeeded; on an error the caller's pointer keeps
  // what it held.
  copy = dimension;
  return 0;
}

// Entities are taken as transformed copies and not broken down into their geometry. Drawables that
// are no entities, such as the block record itself, go to the base receiver. The matrix is the one
// in force at this moment, with the block transform that drawBlock pushed.
bool QeGiDrawObjectForExplodeDimension::draw(const QeGiDrawable* drawable) {
  const auto* entity = dynamic_cast<const QeDbEntity*>(drawable);
  if (!entity) return QeGiDrawObjectForExplode::draw(drawable);
  takeCopy(entity, getModelToWorldTransform());
  return true;
}

void QeGiDrawObjectForExplodeDimension::takeCopy(const QeDbEntity* entity, const QeGeMatrix3d& toWorld) {
  // Point entities in the block are left out of the result. The class descriptor is tested first,
  // because without it there is no point class to cast to.
  if (QeDbPoint::desc() && QeDbPoint::cast(entity).get()) return;
  QeDbEntityPtr copy;
  const int rc = entity->getTransformedCopy(toWorld, copy);
  if (rc == 0 && copy) {
    // The copy keeps its own properties: no traits of the drawing are laid on it.
    entities().push_back(copy);
    return;
  }
  // This one code means that the entity can be taken only in pieces: it is exploded untransformed,
  // and each piece goes through the same steps. With any other error the entity is left out and
  // the rest of the explode goes on.
  if (rc != eQeExplodeBeforeTransform) return;
  std::vector<QeDbEntityPtr> parts;
  if (entity->explode(parts) != 0) return;
  // The parts are still in the entity's own coordinates, so they need the same matrix, applied
  // once.
  for (const QeDbEntityPtr& part : parts) takeCopy(part.get(), toWorld);
}

void QeGiDrawObjectForExplodeDimension::drawEntity(const QeDbEntity* entity) {
  const auto* dimension = dynamic_cast<const QeDbDimension*>(entity);
  if (!dimension) {
    QeGiDrawObjectForExplode::drawEntity(entity);
    return;
  }
  // Gets the block the same way a draw does, rebuilding it if there is none. Kept in a variable so
  // that the record stays open while its contents are collected.
  const QeSmartPtr<QeDbBlockTableRecord> block = dimension->blockForDrawing(true, dimension->drawnScale());
  drawBlock(*this, block.get(), dimension->blockTransform());
}

int QeDbDimension::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  // Constraint displays are drawn from a temporary block at screen size, so there is no fixed
  // geometry to hand out.
  if (isOnConstraintsLayer()) return eQeInvalidInput;
  QeGiDrawObjectForExplodeDimension receiver;
  return explodeWithReceiver(receiver, this, entities);
}

void QeDbDimension::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  if (!db) return;
  const QeDbObjectId style = db->getDIMSTYLE();
  if (style.isNull()) return;
  // The style has to be in place before the overrides are written, as they are measured against
  // it. With a style text height of 2.5 and a drawing variable of 3.5, the dimension ends up with
  // an override of 3.5.
  setDimensionStyle(style);
  // The drawing's current variables win over the style's where they differ.
  QeSmartPtr<QeDbDimStyleTableRecord> variables = qedbNewDimStyleContainer();
  qedbCopyDimensionVariablesTo(db, variables.get());
  writeDimStyleOverrides(dimensionImpl()->m_dimStyleId, this, variables.get());
}

// ---------------------------------------------------------------------------
// Filing

namespace {

// An unchecked cast: the field table must be walked only for objects that are dimensions. It also
// gives writable access from a const object, which the read steps use.
QeDbDimensionImpl* dimOf(const QeDbObject* o) { return static_cast<const QeDbDimension*>(o)->dimensionImpl(); }

#define QEDIM_MEMBER(member) QEFW_MEMBER(QeDbDimension, dimensionImpl, member)

// ---- DWG

// The flag byte: 0x01 the text where the dimension puts it, 0x02 the block
// the dimension's own, 0x08 always set.
struct DwgFlags {
  // The text bit is inverted against the member: it is set while m_textUserPositioned is false. A
  // dimension with its text at the default place and a block of its own gives 0x01 + 0x02 + 0x08 =
  // 0x0B. The DXF flags use the opposite sense for the text.
  static constexpr qefw::FileBit kBits[] = {
      qefw::clearBit(0x01, QEDIM_MEMBER(m_textUserPositioned)),
      qefw::bit(0x02, QEDIM_MEMBER(m_singleReferenceBlock)),
      qefw::alwaysSet(0x08),
      qefw::bit(0x40, QEDIM_MEMBER(m_dwgFlag40)),
  };
};

// Files before 2007 hold the user text in the 8-bit form the fonts of the
// dimension's text style give (the load widens it back); a drawing file's
// DWG form only, DXF in every form.
QeString userTextFor(const QeDbObject* o, const QeDbFiler* f, bool anyFiler) {
  const QeString& text = dimOf(o)->m_userText;
  if (text.isEmpty() || f->dwgVersion() >= QeDbVersion::kAC1021) return text;
  if (!anyFiler && f->filerType() != QeDbFilerType::kFile) return text;
  // A dimension not yet in a database borrows the filer's, since the text style that decides the
  // 8-bit form has to be looked up somewhere.
  QeDbDatabase* db = o->database() ? o->database() : f->database();
  return QeString(qedimNarrowText(db, static_cast<const QeDbDimension*>(o)->dimtxsty(), text));
}

// The user text: read as it comes; written in the 8-bit form where the
// file wants it, DXF where there is one (and for a bag or every value).
struct UserText {
  using Member = QeString;
  static constexpr const char* kName = "user text";
  static void dwgIn(QeString& text, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { text = f->rdString(); }
  static void dwgOut(const QeString&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrString(userTextFor(w.object, f, false));
  }
  static void dxfIn(QeString& text, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    text = f->rdStringValue();
  }
  static void dxfOut(const QeString& text, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    if (!text.isEmpty() || f->filerType() == QeDbFilerType::kBag || f->includesDefaultValues())
      f->wrString(s.dxf, userTextFor(w.object, f, true));
  }
};

// The references the dimension's variables make, reported to the filer. A
// copy gets a block of its own at its next recompute; a deep clone's block
// is never its own until then.
struct References {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "references";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // The id read a moment ago still names the original's block. Two dimensions sharing it would
    // overwrite each other's picture, so the copy starts without one.
    if (f->filerType() == QeDbFilerType::kCopy) dimOf(w.object)->m_blockId = QeDbObjectId();
    if (f->filerType() == QeDbFilerType::kDeepClone) dimOf(w.object)->m_singleReferenceBlock = false;
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    qedimReportDimVarReferences(f, w.object, 340, 347);
  }
};

// ---- DXF

// The text position in the plane, filed with the elevation as its z.
struct TextPoint {
  using Member = QeGePoint2d;
  static constexpr const char* kName = "text point";
  static void dxfIn(QeGePoint2d& p, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    const QeGePoint3d read = f->rdPoint3d();
    p = QeGePoint2d(read.x, read.y);
    // Reading the text point sets the elevation too, as DXF has no elevation group of its own
    // here. The writer below puts it back as the z.
    dimOf(w.object)->m_elevation = read.z;
  }
  static void dxfOut(const QeGePoint2d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrPoint3d(s.dxf, QeGePoint3d(p.x, p.y, dimOf(w.object)->m_elevation));
  }
};

// The counterpart of setBlockInsertionPointFromWorld: plane coordinates and elevation become a
// world point, which the DXF reads turn back once the normal is known.
QeGePoint3d worldInsertion(const QeDbDimensionImpl* d) {
  QeGePoint3d p(d->m_blockInsertionPoint.x, d->m_blockInsertionPoint.y, d->m_elevation);
  p.transformBy(QeGeMatrix3d::planeToWorld(d->m_normal));
  return p;
}

bool insertionAtOrigin(const QeDbDimensionImpl* d) {
  // Compares within the library's tolerance and with z set to 0, so an elevated dimension whose
  // block sits at the plane's origin still counts as being at the origin and leaves the group out.
  return QeGePoint3d(d->m_blockInsertionPoint.x, d->m_blockInsertionPoint.y, 0.0).isEqualTo(QeGePoint3d::kOrigin);
}

// Switches the DXF reads turn on for a later step: the second arrow's flip
// is read inverted; a style was named.
constexpr std::uint32_t kFlipInvertedSwitch = 1u << 30;
constexpr std::uint32_t kStyleNamedSwitch = 1u << 31;

// The block insertion point is read in world coordinates and held in the
// walk (point 2) until the normal is known.
constexpr int kInsertionPoint = 2;

// The block insertion point in world coordinates: held in the walk while
// read, until the normal is known; written where it is not at the origin,
// and always to a bag.
struct InsertionPoint : qefwkind::HeldPoint<kInsertionPoint> {
  static constexpr const char* kName = "block insertion";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbDimensionImpl* d = dimOf(w.object);
    if (!insertionAtOrigin(d) || f->filerType() == QeDbFilerType::kBag) f->wrPoint3d(s.dxf, worldInsertion(d));
  }
};

// Group 70: the type the class stands for (read past: the class says it)
// and the bits of the flags. Written always: a dimension starts with its
// block its own (0x20), so flags left out at 0 would read back with that bit.
struct Flags70Bits {
  static constexpr qefw::FileBit kBits[] = {
      qefw::bit(0x20, QEDIM_MEMBER(m_singleReferenceBlock)),
      qefw::bit(0x40, QEDIM_MEMBER(m_ordinateTypeFlag)),
      qefw::bit(0x80, QEDIM_MEMBER(m_textUserPositioned)),
  };
};
// Combines the type number with the flag bits. A rotated dimension is type 0; with its own block
// and user-placed text it is written as 0x20 + 0x80 = 160.
std::int16_t flags70(const QeDbObject* o) {
  const std::uint32_t bits = qefw::fileBitsWord(Flags70Bits::kBits, o, 0);
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(dimOf(o)->dimensionType()) | bits);
}
struct Flags70 : qefwkind::FileBits<Flags70Bits, QeDwgKind::kBS> {
  static constexpr const char* kName = "dimension flags";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrInt16(s.dxf, flags70(w.object));
  }
};

// The arrow flips: the second is filed inverted where the inversion is set
// (never written so); the read notes it for the second.
struct FlipInversion {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "flip inversion";
  // Clears the switch as well as setting it, so a plain record is not read with the inversion
  // noted for an earlier one.
  static void note(QeDbFieldWalk& w, bool inverted) {
    if (inverted)
      w.switches |= kFlipInvertedSwitch;
    else
      w.switches &= ~kFlipInvertedSwitch;
  }
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) { note(w, f->rdBool()); }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrBool(false); }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    note(w, f->rdInt16() != 0);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, 0);
  }
};
struct SecondFlip {
  using Member = bool;
  static constexpr const char* kName = "second arrow flip";
  // With the inversion noted, a stored 1 is read as not flipped and a stored 0 as flipped. In DWG
  // this relies on the inversion preceding the second flip in the field table, and in DXF on group
  // 73 coming before group 75.
  static bool read(bool value, const QeDbFieldWalk& w) { return (w.switches & kFlipInvertedSwitch) ? !value : value; }
  static void dwgIn(bool& flip, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) { flip = read(f->rdBool(), w); }
  static void dwgOut(const bool& flip, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrBool(flip); }
  static void dxfIn(bool& flip, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    flip = read(f->rdInt16() != 0, w);
  }
  static void dxfOut(const bool& flip, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, flip ? 1 : 0);
  }
};

// The oblique angle: a bag lists it for every type; files leave the
// rotated type's to its own subclass, and leave it out at 0.
struct Oblique {
  using Member = double;
  static constexpr const char* kName = "oblique";
  static void dxfIn(double& angle, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { angle = f->rdAngle(); }
  static void dxfOut(const double& angle, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // A file holds the angle only for types other than 0, and there only if it is not 0 or default
    // values are asked for. For a bag none of these tests apply.
    if (f->filerType() != QeDbFilerType::kBag &&
        (dimOf(w.object)->dimensionType() == 0 || (angle == 0.0 && !f->includesDefaultValues())))
      return;
    f->wrAngle(s.dxf, angle);
  }
};

const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
                                     QeDbDimensionImpl* d = dimOf(o);
                                     // Normalizing comes first because the matrix two steps below
                                     // is built from the stored normal. The groups for the point
                                     // and the normal may come in either order, which is why the
                                     // conversion waits for the end of the record.
                                     d->m_normal = qedbNormalizeSafe(d->m_normal, f->auditInfo(), o);
                                     QeGePoint3d p = walk.loose.held[kInsertionPoint];
                                     p.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
                                     d->m_blockInsertionPoint = QeGePoint2d(p.x, p.y);
                                   }};

// Takes the groups the field table does not name, so the common groups of an object are still read
// when they stand among the dimension's.
void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

void otherR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(object), filer, code);
}

// The block a release-12 record names may come later in the file: it is
// looked up once the whole file is read.
class BlockNameResolver : public QeDbEntityDxfLoadResolver {
public:
  // Keeps the id and a copy of the name, not a pointer to the dimension, which may have been
  // closed or erased by the time the file is finished.
  BlockNameResolver(const QeDbObjectId& id, const QeString& name) : m_id(id), m_name(name) {}
  void resolve() override {
    if (m_id.isErasedOrNull()) return;
    QeDbObjectPtr object = m_id.openObjectOrThrow(QeDb::kForWrite);
    QeDbDimensionPtr dimension = QeDbDimension::cast(object.get());
    if (!dimension) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbDimension::desc());
    QeDbDatabase* db = dimension->database();
    // By now every block of the file is defined. setDimBlockId also stores the id in the current
    // scale's data, and the block is marked as the dimension's own.
    dimension->setDimBlockId(db ? qedbBlockIdFromName(m_name, db) : QeDbObjectId(), true);
  }

private:
  QeDbObjectId m_id;
  QeString m_name;
};

void queueBlockName(QeDbDxfFiler* filer, QeDbDimension* dimension, const QeString& name) {
  const QeDbObjectId id = dimension->objectId();
  // Waiting needs both an id to find the dimension again and a queue to wait in. If either is
  // missing, the name is looked up at once and must already be defined.
  if (!id.isNull() && qedbEntityResolverSink()) {
    QeSmartPtr<BlockNameResolver> resolver = QeRxObjectImpl<BlockNameResolver>::createObject(id, name);
    qedbQueueEntityResolver(filer, resolver.get());
    return;
  }
  QeDbDatabase* db = dimension->database() ? dimension->database() : filer->database();
  dimension->dimensionImpl()->m_blockId = db ? qedbBlockIdFromName(name, db) : QeDbObjectId();
}

// ---- Release 12: coordinates one by one (a bag filer gives whole points),
// gathered in the walk; the text point's z is the elevation.

const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    // The object is saved first, because the reset clears the
                                    // whole walk and the steps that follow still need to know whom
                                    // they read for.
                                    const QeDbObject* object = walk.object;
                                    walk = QeDbFieldWalk();
                                    walk.object = object;
                                  }};

const QeDbFieldHook kR12FinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      QeDbDimensionImpl* d = dimOf(o);
      QeGeVector3d normal(walk.loose.normal[0], walk.loose.normal[1], walk.loose.normal[2]);
      // A zero normal leaves the dimension's own in place; a given one is normalized before the
      // block point is converted with it.
      if (!normal.isZeroLength()) {
        d->m_normal = qedbNormalizeSafe(normal, f->auditInfo(), o);
      }
      // The bit belongs to point 1, the text position: its z becomes the elevation only if the
      // record really gave one.
      if (walk.loose.zGiven & 2u) d->m_elevation = walk.loose.held[1].z;
      QeGePoint3d clonePoint = walk.loose.held[kInsertionPoint];
      const double elevation = walk.loose.elevation;
      // A separate elevation beyond 1e-10 overrides the z values. With a text z of 3 and a group
      // 38 of 5, the elevation ends as 5, and the definition point and the block point take 5 as
      // their z too.
      if (elevation > 1e-10 || elevation < -1e-10) {
        d->m_definitionPoint.z = elevation;
        d->m_elevation = elevation;
        clonePoint.z = elevation;
      }
      // Comes last of the geometry, as it needs both the final normal and the z that the elevation
      // may have replaced.
      clonePoint.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
      d->m_blockInsertionPoint = QeGePoint2d(clonePoint.x, clonePoint.y);
      // A file without a style name follows the drawing's first style.
      const int kind = f->filerType();
      // Applies to files and bags only. Other filers carry the object's state as it is, so a null
      // style stays null with them.
      if (!(walk.switches & kStyleNamedSwitch) && d->m_dimStyleId.isNull() && (kind == QeDbFilerType::kFile || kind == QeDbFilerType::kBag)) {
        QeDbDatabase* db = o->database() ? o->database() : f->database();
        if (db) d->m_dimStyleId = qedbFirstDimStyleId(db);
      }
    }};

void writeR12Point(QeDbDxfFiler* f, int code, const QeGePoint3d& p) {
  // The oldest versions hold plane points only: up to AC1004 the z is dropped, later versions get
  // all three coordinates.
  if (f->dwgVersion() <= QeDbVersion::kAC1004)
    f->wrPoint2d(code, QeGePoint2d(p.x, p.y));
  else
    f->wrPoint3d(code, p);
}

const QeDbFieldHook kR12WriteHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      // Writes the whole release 12 record in one go, which is why the table marks its release 12
      // value entries as read-only. The group order is therefore fixed here and not by the table.
      const QeDbDimensionImpl* d = dimOf(o);
      const bool old = f->dwgVersion() <= QeDbVersion::kAC1004;
      const bool defaults = f->includesDefaultValues();
      // The name group is written even without a live block, with an empty name in that case.
      f->wrString(2, d->m_blockId.isErasedOrNull() ? QeString() : qedbSymbolTableRecordName(d->m_blockId));
      writeR12Point(f, 10, d->m_definitionPoint);
      writeR12Point(f, 11, QeGePoint3d(d->m_textPosition.x, d->m_textPosition.y, d->m_elevation));
      // Later versions get the block point in world coordinates, matching the conversion the
      // finish hook does on reading. The older ones get the plain plane point, and also when it is
      // at the origin if default values are asked for.
      if (!old) {
        if (!insertionAtOrigin(d)) f->wrPoint3d(12, worldInsertion(d));
      } else if (!insertionAtOrigin(d) || defaults) {
        f->wrPoint2d(12, d->m_blockInsertionPoint);
      }
      f->wrInt16(70, flags70(o));
      if (!d->m_userText.isEmpty()) f->wrString(1, userTextFor(o, f, true));
      if (!old) {
        if (d->m_horizontalDirection != 0.0 || defaults) f->wrAngle(51, d->m_horizontalDirection);
        if (!isWorldZ(d->m_normal) || defaults) f->wrVector3d(210, d->m_normal);
      }
      if (d->m_textRotation != 0.0 || defaults) f->wrAngle(53, d->m_textRotation);
      if (d->m_blockRotation != 0.0 || defaults) f->wrAngle(54, d->m_blockRotation);
      // The style name goes out only for versions after AC1006. A record without one makes the
      // reader fall back to the drawing's first style.
      if (f->dwgVersion() > QeDbVersion::kAC1006) {
        const QeString style = qedimStyleName(d->m_dimStyleId);
        if (!style.isEmpty()) f->wrString(3, style);
      }
    }};

// Release 12 names the block; a name the file has not defined yet is
// resolved once the file is read.
struct R12BlockNames {
  static void byName(QeDbObjectId&, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    queueBlockName(f, static_cast<QeDbDimension*>(o), name);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
};

}  // namespace

namespace {

// The base's fields, each form marked where it is not all of DWG and DXF. A
// bag lists the angles and the normal first to last, always; release 12 has
// a record of its own, without markers.
std::span<const QeDbFieldEntry> dimensionEntries() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  const QeDbFieldBand& bag = qefwband::kBag;
  const QeDbFieldBand& plain = qefwband::kNotBag;
  // These wrappers limit an entry to the forms it is meant for. One member can therefore appear
  // several times, at the place and with the kind each form wants: the normal stands near the
  // start for DWG and far down for DXF.
  const auto dwg = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDwg, e); };
  const auto dxf = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDxf, e); };
  const auto both = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldDwg | kQeDbFieldDxf, e); };
  const auto r12 = [](QeDbFieldEntry e) { return qefw::only(kQeDbFieldR12, e); };
  // The order is part of the format. DWG data carries no group codes, so moving, adding or
  // removing an entry for it shifts everything read after it. The band on an entry decides which
  // versions or filers see it, and a reader and a writer must agree on it.
  static const QeDbFieldEntry entries[] = {
      dxf(qefw::subclass(u"AcDbDimension")),
      both(qefw::in(qefwband::kAfterAC1021,
                    qefw::value("class version", T::kUInt8, K::kRC, 280, QEDIM_MEMBER(m_classVersion)))),
      dxf(qefw::value<qefwkind::RecordByName<QeDbBlockNames, QeDbNoDatabase::kNullId, QeDbNameWrite::kLive>>(
          "block name", qedxfcode::kName, QEDIM_MEMBER(m_blockId))),
      dxf(qefw::value("definition point", T::kPoint3d, K::kNone, qedxfcode::kFirstPoint,
                      QEDIM_MEMBER(m_definitionPoint))),
      dxf(qefw::value<TextPoint>("text position", qedxfcode::kSecondPoint, QEDIM_MEMBER(m_textPosition))),
      dxf(qefw::gathered<InsertionPoint>("block insertion", 12)),
      dxf(qefw::dxfOnly(qefw::ofObject<Flags70>("flags", qedxfcode::kFlags))),
      dwg(qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QEDIM_MEMBER(m_normal))),
      dwg(qefw::value("text position", T::kPoint2d, K::k2RD, -1, QEDIM_MEMBER(m_textPosition))),
      dwg(qefw::value("elevation", T::kDouble, K::kBD, -1, QEDIM_MEMBER(m_elevation))),
      dwg(qefw::ofObject<qefwkind::FileBits<DwgFlags, K::kRC>>("flag byte")),
      both(qefw::value<UserText>("user text", qedxfcode::kText, QEDIM_MEMBER(m_userText))),
      dwg(qefw::value("text rotation", T::kAngle, K::kBD, -1, QEDIM_MEMBER(m_textRotation))),
      dwg(qefw::value("horizontal", T::kAngle, K::kBD, -1, QEDIM_MEMBER(m_horizontalDirection))),
      dwg(qefw::value("block scale", T::kVector3d, K::k3BD, -1, QEDIM_MEMBER(m_blockScale))),
      dwg(qefw::value("block rotation", T::kAngle, K::kBD, -1, QEDIM_MEMBER(m_blockRotation))),
      both(qefw::in(qefwband::kAfterAC1014,
                    qefw::value("attachment", T::kInt32, K::kBL, 71, QEDIM_MEMBER(m_attachmentPoint)))),
      both(qefw::in(qefwband::kAfterAC1014, qefw::value("line spacing style", T::kInt32, K::kBL, 72,
                                                        QEDIM_MEMBER(m_lineSpacingStyle), W::kNotDefaultOrBag, 1.0))),
      both(qefw::in(qefwband::kAfterAC1014, qefw::value("line spacing factor", T::kDouble, K::kBD, 41,
                                                        QEDIM_MEMBER(m_lineSpacingFactor), W::kNotDefaultOrBag, 1.0))),
      both(qefw::in(qefwband::kAfterAC1014,
                    qefw::value("measurement", T::kDouble, K::kBD, 42, QEDIM_MEMBER(m_measurement)))),
      both(qefw::in(qefwband::kAfterAC1018, qefw::ofObject<FlipInversion>("flip inversion", 73))),
      both(qefw::in(qefwband::kAfterAC1018, qefw::value("flip 1", T::kBool, K::kB, 74, QEDIM_MEMBER(m_flipArrow1)))),
      both(qefw::in(qefwband::kAfterAC1018, qefw::value<SecondFlip>("flip 2", 75, QEDIM_MEMBER(m_flipArrow2)))),
      dwg(qefw::value("block insertion", T::kPoint2d, K::k2RD, -1, QEDIM_MEMBER(m_blockInsertionPoint))),
      dxf(qefw::in(bag, qefw::value<Oblique>("oblique", 52, QEDIM_MEMBER(m_obliqueAngle)))),
      dxf(qefw::in(bag, qefw::value("text rotation", T::kAngle, K::kNone, 53, QEDIM_MEMBER(m_textRotation)))),
      dxf(qefw::in(bag, qefw::value("block rotation", T::kAngle, K::kNone, 54, QEDIM_MEMBER(m_blockRotation)))),
      dxf(qefw::in(bag, qefw::value("horizontal", T::kAngle, K::kNone, 51, QEDIM_MEMBER(m_horizontalDirection)))),
      dxf(qefw::in(bag, qefw::value("normal", T::kVector3d, K::kNone, qedxfcode::kNormal, QEDIM_MEMBER(m_normal)))),
      dxf(qefw::in(plain, qefw::value("block rotation", T::kAngle, K::kNone, 54, QEDIM_MEMBER(m_blockRotation),
                                      W::kNotDefault))),
      dxf(qefw::in(plain, qefw::value("horizontal", T::kAngle, K::kNone, 51, QEDIM_MEMBER(m_horizontalDirection),
                                      W::kNotDefault))),
      dxf(qefw::in(plain, qefw::value("normal", T::kVector3d, K::kNone, qedxfcode::kNormal, QEDIM_MEMBER(m_normal),
                                      W::kNotDefault, 0.0, 0.0, 1.0))),
      dxf(qefw::in(plain, qefw::value<Oblique>("oblique", 52, QEDIM_MEMBER(m_obliqueAngle)))),
      dxf(qefw::in(plain, qefw::value("text rotation", T::kAngle, K::kNone, 53, QEDIM_MEMBER(m_textRotation),
                                      W::kNotDefault))),
      dxf(qefw::value<qefwkind::RecordByName<QeDbDimStyleNames, QeDbNoDatabase::kNullId, QeDbNameWrite::kNamed>>(
          "style name", qedxfcode::kPrompt, QEDIM_MEMBER(m_dimStyleId))),
      dxf(qefw::finish("normal and insertion", kDxfFinishHook)),
      qefw::handles(),
      dwg(qefw::value("style name", T::kId, K::kHardPointer, -1, QEDIM_MEMBER(m_dimStyleId))),
      dwg(qefw::value("block name", T::kId, K::kHardPointer, -1, QEDIM_MEMBER(m_blockId))),
      dwg(qefw::ofObject<References>("references")),
      // Release 12: coordinates one by one, gathered in the walk.
      r12(qefw::start("reset", kR12StartHook)),
      r12(qefw::readOnly(qefw::value("user text", T::kString, K::kNone, 1, QEDIM_MEMBER(m_userText)))),
      r12(qefw::readOnly(qefw::value<qefwkind::ResolvedRecord<R12BlockNames>>("block name", 2,
                                                                              QEDIM_MEMBER(m_blockId)))),
      r12(qefw::noting(kStyleNamedSwitch,
                       qefw::readOnly(qefw::value<qefwkind::RecordByName<QeDbDimStyleNames, QeDbNoDatabase::kFail>>(
                           "style name", 3, QEDIM_MEMBER(m_dimStyleId))))),
      r12(qefw::value<qefwkind::LoosePoint<0>>("definition point", 10, QEDIM_MEMBER(m_definitionPoint))),
      r12(qefw::value<qefwkind::LoosePlanarPoint<1>>("text position", 11, QEDIM_MEMBER(m_textPosition))),
      r12(qefw::gathered<qefwkind::LooseHeldPoint<kInsertionPoint>>("block insertion", 12)),
      r12(qefw::gathered<qefwkind::LooseElevation>("elevation", 38)),
      r12(qefw::gathered<qefwkind::LooseNormal>("normal", 210)),
      r12(qefw::readOnly(qefw::value("horizontal", T::kAngle, K::kNone, 51, QEDIM_MEMBER(m_horizontalDirection)))),
      r12(qefw::readOnly(qefw::value("text rotation", T::kAngle, K::kNone, 53, QEDIM_MEMBER(m_textRotation)))),
      r12(qefw::readOnly(qefw::value("block rotation", T::kAngle, K::kNone, 54, QEDIM_MEMBER(m_blockRotation)))),
      r12(qefw::readOnly(qefw::dxfOnly(qefw::ofObject<Flags70>("flags", 70)))),
      r12(qefw::hook("base groups", kR12WriteHook)),
      r12(qefw::finish("normal, elevation and style", kR12FinishHook)),
  };
  // The array is static, so the span stays valid after the return and both field descriptions can
  // share it.
  return entries;
}

}  // namespace

// Built on the first call and shared from then on. Groups the table does not know go to
// otherGroup.
const QeDbDescribedFields& qedbDimensionFields() {
  static const QeDbDescribedFields fields({"AcDbDimension", "AcDbDimension", dimensionEntries(), otherGroup});
  return fields;
}

// Release 12 holds a type's groups among the base's, in one record without
// markers: each type walks this as the first part of its own record.
const QeDbDescribedFields& qedbDimensionR12Fields() {
  // Uses the same entries as the description above but hands unknown groups to the release 12
  // entity reader.
  static const QeDbDescribedFields fields(
      {"AcDbDimension", "AcDbDimension", dimensionEntries(), nullptr, otherR12Group});
  return fields;
}

#undef QEDIM_MEMBER

int QeDbDimension::readDxfR12Fields(QeDbDxfFiler* filer) {
  // A later file reads this form only for a record without markers: the
  // groups of its version release 12 lacks are read as that version's.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return QeDbEntity::readDxfR12Fields(filer);
  // Reached only for versions after AC1009, as the older ones have gone to the base class above.
  checkOpenForWrite();
  const QeDbRowDescriptions& d = qedbRowDescriptionsOf(classDescriptor());
  // Each part of the class adds at most one release 12 list and one DXF list, so twice the largest
  // number of parts is enough room.
  const QeDbFieldStepList* lists[2 * QeDbRowDescriptions::kMostParts];
  std::size_t n = 0;
  // All release 12 lists are placed ahead of all DXF lists, and empty ones are left out. Two parts
  // that both have release 12 steps give four lists: release 12, release 12, DXF, DXF.
  for (int i = 0; i < d.count; ++i)
    if (!d.parts[i]().r12().steps.empty()) lists[n++] = &d.parts[i]().r12();
  for (int i = 0; i < d.count; ++i) lists[n++] = &d.parts[i]().dxf();
  // Groups that none of the lists know go to the handler of the first list, or to none when there
  // are no lists at all.
  qedbFieldsReadDxfWithoutMarkers(std::span<const QeDbFieldStepList* const>(lists, n), this, filer,
                                  n ? lists[0]->otherGroup : nullptr);
  return 0;
}
