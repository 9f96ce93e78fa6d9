// Drawing and extents of block references: the block under the block
// transform (clipped by the reference's spatial filter), then the
// attributes, which are stored in world coordinates.

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbScale.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/entities/QeDbText.h"
#include "graphics/gi/QeGiInvertedClipBoundary.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Blocks being drawn on this thread. A block that holds a reference to
// itself, directly or through other blocks, would otherwise be drawn
// without end: the inner reference draws nothing of the block again.
thread_local std::vector<const QeDbStub*> t_drawing;
// Blocks being measured by explosion, for the same reason.
thread_local std::vector<const QeDbStub*> t_measuring;
// One flag serves both stacks of the thread; a guard that enters while its own stack is empty
// clears it, so the next drawing or measure can warn again.
thread_local bool t_nestingWarned = false;

// Each nesting level costs the thread's stack several frames: past this
// depth the inner blocks are left out (and that is said once per drawing
// or measure), so that a chain of thousands of blocks cannot exhaust it.
constexpr std::size_t kMaxBlockNesting = 128;

// Lists a block on one of the stacks for the life of a scope. The constructor can refuse without
// throwing, so the caller has to test entered before it descends into the block.
struct NestingGuard {
  std::vector<const QeDbStub*>& stack;
  const QeDbStub* stub;
  bool entered = false;
  NestingGuard(std::vector<const QeDbStub*>& s, const QeDbStub* block, QeDbDatabase* db) : stack(s), stub(block) {
    // A null block is not taken for a repeat of another null one, but it still takes up a level
    // once pushed.
    if (block && std::find(stack.begin(), stack.end(), block) != stack.end()) return;
    // With 128 blocks on the stack the next one is refused: levels 1 to 128 are handled, level 129
    // is left out.
    if (stack.size() >= kMaxBlockNesting) {
      if (!t_nestingWarned && db && db->appServices()) {
        t_nestingWarned = true;
        // What is drawn is cut, not the drawing's objects.
        qedbLoadWarning(db->appServices(),
                        QeString().format(u"Blocks nested more than %d levels deep: the deeper levels are left out",
                                          int(kMaxBlockNesting)),
                        QeDbWarningLoss::kNothingLost);
      }
      return;
    }
    if (stack.empty()) t_nestingWarned = false;
    stack.push_back(block);
    entered = true;
  }
  ~NestingGuard() {
    // A refused guard pushed nothing. Removing here would take out the entry of the outer guard
    // that holds the same block, and the recursion check would stop working for it.
    if (!entered) return;
    auto it = std::find(stack.rbegin(), stack.rend(), stub);
    // The reverse iterator has to become a forward one on the same element: with [A, B] and it at
    // B, std::next(it).base() points at index 1, which is B.
    if (it != stack.rend()) stack.erase(std::next(it).base());
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// A copy of a grid moved by its offset for as long as it is drawn (nothing
// for the copy at the origin).
class CellTransform {
public:
  CellTransform(QeGiGeometry& geometry, const QeGeVector3d& offset)
      : m_geometry(geometry), m_moved(offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0) {
    // m_moved also decides whether the destructor pops, so pushes and pops stay paired even when
    // drawing the cell throws.
    if (m_moved) m_geometry.pushModelTransformMatrix(QeGeMatrix3d::translation(offset));
  }
  ~CellTransform() {
    if (m_moved) m_geometry.popModelTransform();
  }
  CellTransform(const CellTransform&) = delete;
  CellTransform& operator=(const CellTransform&) = delete;

private:
  QeGiGeometry& m_geometry;
  bool m_moved;
};

// "AcadAnnoPO" 1070 = 1 on the block record: the block keeps facing the view.
bool keepsOrientation(const QeDbBlockTableRecord* record) {
  QeResBufPtr rb = record->xdataFor(QeString(u"AcadAnnoPO"));
  if (!rb) return false;
  // The first buffer of the chain is stepped over and the one right after it has to be the 1070
  // value; later values are not looked at.
  rb = rb->next();
  return rb && rb->restype() == 1070 && rb->getInt16() == 1;
}

// Clears in place entries too small to matter. The limit is absolute and very low: 1e-25 becomes
// 0, while the 6e-17 that floating point gives for the cosine of a right angle stays.
void zeroTinyEntries(QeGeMatrix3d& m) {
  for (auto& row : m.entry)
    for (double& v : row)
      if (std::fabs(v) <= 1e-20) v = 0.0;
}

// The database of the drawing context wins over the reference's own, which serves when there is no
// context or the context has no database.
QeDbDatabase* drawDatabase(QeGiCommonDraw* drawContext, QeDbDatabase* own) {
  QeGiContext* context = drawContext ? drawContext->context() : nullptr;
  QeDbDatabase* db = context ? context->database() : nullptr;
  return db ? db : own;
}

bool tileMode(const QeDbDatabase* db) {
  const QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  // Without an implementation object the answer is true, the branch of draw that does not go
  // through eye space.
  return impl ? impl->m_header.m_TILEMODE : true;
}

}  // namespace

// Returns true exactly when a boundary was pushed; the caller then owes the geometry one
// popClipBoundary. On false there is nothing to pop.
bool QeDbBlockReferenceImpl::pushClipBoundary(const QeDbBlockReference* self, QeGiCommonDraw* drawContext,
                                              QeGiGeometry& geometry) const {
  if (extensionDictionary().isNull() || !stub()) return false;
  QeDbSpatialFilterPtr filter = qedbSpatialFilterOf(self);
  if (!filter || !filter->isEnabled()) return false;
  QeGiClipBoundary boundary;
  bool enabled = true;
  QeGiContext* context = drawContext ? drawContext->context() : nullptr;
  filter->getClipBoundary(boundary, enabled, context && context->isPlotGeneration());
  try {
    if (filter->isInverted()) {
      std::vector<QeGePoint2d> points;
      QeGeVector3d normal;
      double elevation = 0.0, front = 0.0, back = 0.0;
      bool on = true;
      // Of this definition just the points are used, for the inverted boundary; the plane and
      // depths come with the call, and boundary was already filled above.
      filter->getDefinition(points, normal, elevation, front, back, on);
      QeGiInvertedClipBoundary inverted;
      inverted.setPoints(std::make_shared<const QeGiInvertedClipBoundary::Points>(std::move(points)));
      geometry.pushClipBoundaryEx(&boundary, &inverted);
    } else {
      geometry.pushClipBoundary(&boundary);
    }
  } catch (const QeError&) {
    // A QeError while the boundary is built or pushed does not stop the drawing: the block is
    // drawn without the clip.
    return false;
  }
  return true;
}

// Draws the block contents under the block transform, then the attributes without it. Both the
// world and the viewport pass come here; scaleData is null in the world pass. The clip stays
// pushed until the attributes are done.
void QeDbBlockReferenceImpl::draw(const QeDbBlockReference* self, QeGiCommonDraw* drawContext, QeGiGeometry& geometry,
                                  bool viewportDraw, const QeDbObjectContextData* scaleData) const {
  QeSmartPtr<QeDbBlockTableRecord> record = openBlockTableRecord();
  if (!record) return;
  int status = qedbblock::xrefStatus(record.get());
  if (status > 1) {
    qedbblock::resolveIfNeeded(record.get());
    // Resolving can change the status, and the branches below depend on it, so it is read again.
    status = qedbblock::xrefStatus(record.get());
  }
  QeDbDatabase* db = drawDatabase(drawContext, database());
  QeGeMatrix3d m = blockTransform(scaleData);
  zeroTinyEntries(m);
  if (viewportDraw && db && keepsOrientation(record.get())) {
    // The cast holds because viewportDraw is true just when drawViewportImpl makes the call, with
    // a QeGiViewportDraw.
    const QeGiViewport& viewport = static_cast<QeGiViewportDraw*>(drawContext)->viewport();
    const bool tile = tileMode(db);
    const QeGeMatrix3d eye = viewport.getModelToEyeTransform();
    const QeGeMatrix3d v = tile ? m : eye * m;
    QeGeVector3d x(1.0, 0.0, 0.0);
    x.transformBy(v);
    // An x axis that ends up along Z has no direction in the XY plane to measure an angle from, so
    // the transform is left as it is.
    if (!x.isParallelTo(QeGeVector3d::kZAxis)) {
      const double alpha = std::atan2(x.y, x.x);
      QeGePoint3d q = QeGePoint3d::kOrigin;
      q.transformBy(v);
      // Turning about the image of the block origin keeps the insertion point in place. If the
      // block's x axis lands at 30 degrees, alpha is 30 and the turn of -30 brings it back along
      // X.
      const QeGeMatrix3d turn = QeGeMatrix3d::rotation(-alpha, QeGeVector3d::kZAxis, q);
      // Outside tile mode the angle was measured in eye space, so the turn is applied there and
      // the result brought back to model space.
      m = tile ? turn * m : viewport.getEyeToModelTransform() * turn * eye * m;
    }
  }

  geometry.pushModelTransformMatrix(m);
  bool transformed = true;
  bool clipped = false;
  try {
    if (status == 0 || status == 1) clipped = pushClipBoundary(self, drawContext, geometry);
    if (status < 4) {
      NestingGuard guard(t_drawing, record->impl()->stub(), record->database());
      // A refused guard skips just the contents; the attributes of the reference are still drawn
      // below.
      if (guard.entered) {
        const auto* contents = dynamic_cast<const QeGiDrawable*>(record.get());
        for (const QeGeVector3d& offset : cellOffsets(self)) {
          if (!contents) break;
          CellTransform cell(geometry, offset);
          geometry.draw(contents);
        }
      }
    } else {
      const QeGiRegenType regen = drawContext->regenType();
      if (db && (regen == kQeGiStandardDisplay || regen == kQeGiHideOrShadeCommand || regen == kQeGiShadedDisplay ||
                 regen == kQeGiForExtents)) {
        QeDbObjectId styleId = qedbCurrentTextStyle(db);
        // Without a current style: the first of the table.
        if (styleId.isNull()) {
          try {
            styleId = db->firstTextStyleId();
          } catch (const QeError&) {
          }
        }
        QeGiTextStyle style = qedbGiTextStyleOf(styleId);
        const QeString text = QeString(u"Xref ") + qedbblock::xrefPath(record.get());
        geometry.textStyled(QeGePoint3d::kOrigin, QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, text, -1, false, style);
      }
    }
    // Cleared before the pop, so that an exception from here on does not make the handler pop the
    // transform a second time.
    transformed = false;
    geometry.popModelTransform();

    if (drawContext->regenType() != kQeGiForExplode) {
      QeDbObjectIteratorPtr it = newIterator(true, true);
      if (!viewportDraw && !it->done()) {
        if (QeGiWorldGeometry* world = dynamic_cast<QeGiWorldGeometry*>(&geometry)) world->startAttributesSegment();
      }
      // Every copy of a grid carries the attributes, moved with it.
      for (QeGeVector3d offset : cellOffsets(self)) {
        // The offset is in block coordinates but the attributes are in world coordinates. As a
        // vector it takes the scale and rotation of m, not its translation: (10, 0, 0) under scale
        // 2 and a 90 degree turn becomes (0, 20, 0).
        offset.transformBy(m);
        CellTransform cell(geometry, offset);
        // The iterator is shared by all copies of the grid, so it is restarted for each; an
        // aborted regeneration stops between two attributes.
        for (it->start(); !it->done() && !drawContext->regenAbort(); it->step()) {
          QeDbObjectPtr object = it->entity();
          QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::cast(object.get());
          if (!attribute) continue;
          QeDbAttributeImpl* a = attribute->attributeImpl();
          // The flag sits on the attribute object itself and outlives this call, so it is set back
          // to 0 on both the normal and the failing way out.
          a->m_drawSuppressed = viewportDraw ? 1 : 0;
          try {
            geometry.draw(attribute.get());
          } catch (...) {
            a->m_drawSuppressed = 0;
            throw;
          }
          a->m_drawSuppressed = 0;
        }
      }
    }
  } catch (...) {
    // The geometry is left as it was found, whatever failed.
    if (transformed) geometry.popModelTransform();
    if (clipped) geometry.popClipBoundary();
    throw;
  }
  if (clipped) geometry.popClipBoundary();
}

bool QeDbBlockReference::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbBlockReferenceImpl* r = referenceImpl();
  // For regeneration types below kQeGiForExtents an annotative reference draws nothing here, since
  // its placement depends on the scale drawViewportImpl looks up. Other types draw it without
  // scale data.
  if (worldDraw->regenType() < kQeGiForExtents && r->isAnnotative()) return false;
  r->draw(this, worldDraw, worldDraw->geometry(), false);
  return true;
}

void QeDbBlockReference::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  // An annotative reference is placed as the drawn scale's data says.
  bool shown = true;
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(this, viewportDraw, shown);
  if (!shown) return;
  referenceImpl()->draw(this, viewportDraw, viewportDraw->geometry(), true, data.get());
}

// Measures by exploding the reference and joining the boxes of the pieces, going down into nested
// references. When the explosion gives no usable box, extents is left untouched and
// eQeInvalidExtents comes back.
int QeDbBlockReference::extentsByExplode(QeGeExtents3d& extents) const {
  checkOpenForRead();
  QeSmartPtr<QeDbBlockTableRecord> record = referenceImpl()->openBlockTableRecord();
  if (!record) return eQeInvalidExtents;
  // From status 4 on, draw shows a text in place of the contents, so there are no contents to
  // explode and the ordinary extents are asked for.
  if (qedbblock::xrefStatus(record.get()) >= 4) return getGeomExtents(extents);
  NestingGuard guard(t_measuring, record->impl()->stub(), record->database());
  if (!guard.entered) return eQeInvalidExtents;
  std::vector<QeDbEntityPtr> pieces;
  if (explode(pieces) != 0) return eQeInvalidExtents;
  bool any = false;
  QeGeExtents3d result;
  for (const QeDbEntityPtr& piece : pieces) {
    QeGeExtents3d box;
    int rc;
    if (QeDbBlockReferencePtr nested = QeDbBlockReference::cast(piece.get()))
      rc = nested->extentsByExplode(box);
    else
      rc = piece->getGeomExtents(box);
    // A piece without a box is left out instead of failing the whole measure. This is also how a
    // nested reference refused by the guard drops out.
    if (rc != 0 || !box.isValidExtents()) continue;
    if (any)
      result.addExt(box);
    else
      result = box;
    // The first good box replaces result and later ones extend it, so what a default-made extents
    // holds does not matter.
    any = true;
  }
  if (!any) return eQeInvalidExtents;
  extents = result;
  return 0;
}

// The reference has no paths of its own to give: the request goes to the entity at the front of
// insertStack, with all arguments passed on unchanged.
int QeDbBlockReference::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick,
                                                  const QeGeMatrix3d& view, std::vector<QeDbFullSubentPath>& paths,
                                                  const std::vector<QeDbObjectId>* insertStack) const {
  if (!insertStack) return eQeInvalidInput;
  // An absent stack is answered with an error code, an empty one with an exception; callers have
  // to be ready for both.
  if (insertStack->empty()) throw QeError(eQeInvalidIndex);
  const QeDbObjectId first = insertStack->front();
  if (first.isNull()) return eQeNullObjectId;
  QeDbObjectPtr object;
  if (first.openObject(object) != 0 || !object) return eQeInvalidInput;
  QeDbEntityPtr entity = QeDbEntity::cast(object.get());
  // A reference at the front is refused, so this method does not hand the request on to another
  // block reference.
  if (!entity || QeDbBlockReference::cast(object.get())) return eQeInvalidInput;
  return entity->getSubentPathsAtGsMarker(type, marker, pick, view, paths, insertStack);
}

// The reverse lookup goes by the last id of the path, where the marker lookup above goes by the
// first id of its stack.
int QeDbBlockReference::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                                  std::vector<std::int32_t>& markers) const {
  if (path.objectIds.empty()) return eQeInvalidInput;
  const QeDbObjectId last = path.objectIds.back();
  if (last.isNull()) return eQeNullObjectId;
  if (last == objectId()) {
    // For a path that ends at this reference, the index itself is the marker: type 0 with index 5
    // appends 5. Index 0 or another type is refused.
    if (path.subentType != 0 || path.subentIndex == 0) return eQeIllegalEntityType;
    markers.push_back(path.subentIndex);
    return 0;
  }
  QeDbObjectPtr object;
  if (last.openObject(object) != 0 || !object) return eQeNullObjectId;
  if (QeDbBlockReference::cast(object.get())) return eQeIllegalEntityType;
  QeDbEntityPtr entity = QeDbEntity::cast(object.get());
  if (!entity) return eQeIllegalEntityType;
  return entity->getGsMarkersAtSubentPath(path, markers);
}
