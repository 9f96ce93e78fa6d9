/*
 * Lets a graphics view be read and set through the same protocol as a database view. Calls arrive
 * with a QeGsViewObject wrapper, which mustObject and mustView unwrap or refuse, and then go to
 * the QeGsViewImpl behind it. setViewFromObject copies a source view in, choosing render mode and
 * visual style before the camera. The wrapper holds the visual style id, while the graphics view
 * gets only the style's parts. qedbLiveView makes such a wrapper when a viewport has a graphics
 * view that is no run-time object.
 */
#include "database/layouts/QeDbGsViewData.h"

#include <cmath>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbAbstractPlotData.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/render/QeDbVisualStyle.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeAbstractViewPeForGsView, QeAbstractViewPE, u"QeAbstractViewPeForGsView", QE_RX_NO_CONS)

namespace {

QeRxClass* gsViewClass() { return qedbClassByName(QeString(u"QeGsView")); }

// The const is cast away so that one helper serves both the readers and the setters. A null
// pointer, another kind of object and a wrapper around no view are all refused with an exception.
// The error that names both classes needs a view and a registered class; otherwise the plain code
// is thrown.
QeGsViewObject* mustObject(const QeRxObject* view) {
  auto* object = dynamic_cast<QeGsViewObject*>(const_cast<QeRxObject*>(view));
  if (!object || !object->view()) {
    if (view && gsViewClass()) QeThrowNotThatKindOfClass(view->classDescriptor(), gsViewClass());
    throw QeError(eQeNotThatKindOfClass);
  }
  return object;
}

QeGsViewImpl* mustView(const QeRxObject* view) { return mustObject(view)->view(); }

}  // namespace

QeRxClass* QeGsViewObject::classDescriptor() const {
  QeRxClass* cls = gsViewClass();
  return cls ? cls : QeRxObject::classDescriptor();
}

// Asks first with the class found by name, then falls back to the answer of the base class.
QeRxObject* QeGsViewObject::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, gsViewClass(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

QeGePoint2d QeAbstractViewPeForGsView::lowerLeftCorner(const QeRxObject* view) const {
  QeGePoint2d lo, hi;
  mustView(view)->getViewportPoints(lo, hi);
  return lo;
}
QeGePoint2d QeAbstractViewPeForGsView::upperRightCorner(const QeRxObject* view) const {
  QeGePoint2d lo, hi;
  mustView(view)->getViewportPoints(lo, hi);
  return hi;
}
void QeAbstractViewPeForGsView::setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft,
                                                     const QeGePoint2d& upperRight) const {
  mustView(view)->setViewportPoints(lowerLeft, upperRight);
}
QeGePoint3d QeAbstractViewPeForGsView::target(const QeRxObject* view) const { return mustView(view)->target(); }
// The exact counterpart of setView, which gets the camera position back as target plus direction.
QeGeVector3d QeAbstractViewPeForGsView::direction(const QeRxObject* view) const {
  const QeGsViewImpl* v = mustView(view);
  return v->position() - v->target();
}
QeGeVector3d QeAbstractViewPeForGsView::upVector(const QeRxObject* view) const { return mustView(view)->upVector(); }
double QeAbstractViewPeForGsView::fieldWidth(const QeRxObject* view) const { return mustView(view)->fieldWidth(); }
double QeAbstractViewPeForGsView::fieldHeight(const QeRxObject* view) const { return mustView(view)->fieldHeight(); }
bool QeAbstractViewPeForGsView::isPerspective(const QeRxObject* view) const { return mustView(view)->isPerspective(); }

// The twist is worked out from the direction and the up vector, so it follows any change of
// either.
double QeAbstractViewPeForGsView::viewTwist(const QeRxObject* view) const {
  const QeGeVector3d d = direction(view);
  return qedbViewTwist(d, upVector(view));
}

void QeAbstractViewPeForGsView::setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction,
                                        const QeGeVector3d& upVector, double fieldWidth, double fieldHeight,
                                        bool perspective, const QeGeVector2d&) const {
  QeGsViewImpl* v = mustView(view);
  QeGePoint3d position = target + direction;
  const double t = target.asVector().length();
  const double d = direction.length();
  // Adding a very short direction to a far target would lose digits of the direction. With a
  // target 1e9 from the origin and a direction of length 1, the ratio 1e-9 is under the limit, so
  // the direction is stretched to length 1e9. The test d > 0 keeps a zero direction out of the
  // division; the camera then sits on the target.
  if (t > 1.0 && std::fabs(d / t) <= 1e-7 && d > 0.0) position = target + direction * (t / d);
  v->setView(position, target, upVector, fieldWidth, fieldHeight,
             perspective ? QeGsView::kPerspective : QeGsView::kParallel);
}

double QeAbstractViewPeForGsView::lensLength(const QeRxObject* view) const { return mustView(view)->lensLength(); }
void QeAbstractViewPeForGsView::setLensLength(QeRxObject* view, double length) const {
  mustView(view)->setLensLength(length);
}
bool QeAbstractViewPeForGsView::isFrontClipped(const QeRxObject* view) const { return mustView(view)->isFrontClipped(); }
void QeAbstractViewPeForGsView::setFrontClipped(QeRxObject* view, bool on) const {
  mustView(view)->setEnableFrontClip(on);
}
bool QeAbstractViewPeForGsView::isBackClipped(const QeRxObject* view) const { return mustView(view)->isBackClipped(); }
void QeAbstractViewPeForGsView::setBackClipped(QeRxObject* view, bool on) const { mustView(view)->setEnableBackClip(on); }
double QeAbstractViewPeForGsView::frontClipDistance(const QeRxObject* view) const { return mustView(view)->frontClip(); }
void QeAbstractViewPeForGsView::setFrontClipDistance(QeRxObject* view, double distance) const {
  mustView(view)->setFrontClip(distance);
}
double QeAbstractViewPeForGsView::backClipDistance(const QeRxObject* view) const { return mustView(view)->backClip(); }
void QeAbstractViewPeForGsView::setBackClipDistance(QeRxObject* view, double distance) const {
  mustView(view)->setBackClip(distance);
}

int QeAbstractViewPeForGsView::renderMode(const QeRxObject* view) const {
  const int mode = mustView(view)->mode();
  return mode >= 1 && mode <= 6 ? mode : 0;
}
void QeAbstractViewPeForGsView::setRenderMode(QeRxObject* view, int mode) const {
  QeGsViewImpl* v = mustView(view);
  if (mode >= 0 && mode <= 6) v->setMode(mode);
}
QeDbObjectId QeAbstractViewPeForGsView::visualStyle(const QeRxObject* view) const { return mustObject(view)->visualStyle; }
void QeAbstractViewPeForGsView::setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const {
  QeGsViewObject* object = mustObject(view);
  // Stored before the style is opened, so visualStyle() answers with this id even when the style
  // does not open.
  object->visualStyle = id;
  // The graphics view draws with the style's parts: a style that does not
  // open leaves it drawing by its render mode alone.
  QeDbObjectPtr opened;
  if (!id.isNull()) {
    try {
      opened = qedbTablesOpen(id, QeDb::kForRead, false);
    } catch (const QeError&) {
      opened = QeDbObjectPtr();
    }
  }
  const auto* style = dynamic_cast<const QeDbVisualStyle*>(opened.get());
  // The pointer reaches into the opened style, so that object has to stay held until this call is
  // done.
  object->view()->setVisualStyle(style ? &style->visualStyle() : nullptr);
}
void QeAbstractViewPeForGsView::setFrozenLayers(QeRxObject* view, const std::vector<QeDbObjectId>& ids) const {
  mustView(view)->setFrozenLayers(std::vector<QeOpaqueId>(ids.begin(), ids.end()));
}

bool QeAbstractViewPeForGsView::worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  // Collected into a local box, so the caller's extents stay as they were when there is nothing to
  // collect.
  QeGeExtents3d collected;
  if (!mustView(view)->collectExtents(collected)) return false;
  extents = collected;
  return true;
}

bool QeAbstractViewPeForGsView::viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeGsViewImpl* v = mustView(view);
  QeGeExtents3d collected;
  if (!v->collectExtents(collected)) return false;
  extents = qedbTransformedExtents(collected, v->viewingMatrix());
  return true;
}

bool QeAbstractViewPeForGsView::plotExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  // The frames are an extra on top of the view extents. Once those are known, a null viewport id,
  // a viewport that does not open or an object of another kind still gives true with the plain
  // view extents.
  if (!viewExtents(view, extents)) return false;
  QeGsViewInfo info;
  mustView(view)->getViewInfo(info);
  const QeDbObjectId viewportId(info.viewportObjectId);
  if (viewportId.isNull()) return true;
  QeDbObjectPtr opened;
  try {
    opened = qedbTablesOpen(viewportId, QeDb::kForRead, false);
  } catch (const QeError&) {
    return true;
  }
  const auto* viewport = dynamic_cast<const QeDbViewport*>(opened.get());
  if (!viewport) return true;
  return qedbAddViewportFrames(viewport, worldToEye(view), extents);
}

void QeAbstractViewPeForGsView::setViewFromObject(QeRxObject* view, const QeRxObject* source) const {
  QeAbstractViewPE* from = QeAbstractViewPE::of(source);
  QeGsViewImpl* v = mustView(view);
  // Stays true when the view does not draw for a plot or the source has no plot data; the source's
  // own mode and style are then copied.
  bool copyModes = true;
  if (v->contextFlag1()) {
    QeDbObjectPtr plotObject = from->plotDataObject(source, QeDb::kForRead);
    if (plotObject) {
      const QeDbAbstractPlotData* plot = QeDbAbstractPlotData::of(plotObject.get());
      int shade = plot->shadePlot(plotObject.get());
      // A hidden plot overrides the shade plot setting: even a setting of 0 then takes the Hidden
      // branch.
      if (plot->isPlotHidden(plotObject.get())) shade = 2;
      // Null when the source is no database object. The lookups by name then give a null id, and
      // the view draws by its render mode alone.
      const auto* dbSource = dynamic_cast<const QeDbObject*>(source);
      switch (shade) {
        case 0:
          break;
        case 1:
          setRenderMode(view, 1);
          setVisualStyle(view, qedbVisualStyleIdByName(dbSource, QeString(u"Wireframe")));
          break;
        case 2:
          setRenderMode(view, 2);
          setVisualStyle(view, qedbVisualStyleIdByName(dbSource, QeString(u"Hidden")));
          break;
        case 3:
        case 5:
          setRenderMode(view, 4);
          setVisualStyle(view, qedbVisualStyleIdByName(dbSource, QeString(u"Gouraud")));
          break;
        case 4: {
          // The style itself is named here, so the render mode is derived from it. A style of type
          // 5, for instance, sets mode 1 along with that style.
          const QeDbObjectId style = plot->shadePlotId(plotObject.get());
          setRenderMode(view, qedbRenderModeOfVisualStyle(style));
          setVisualStyle(view, style);
          break;
        }
        default:
          break;
      }
      // Only 0 falls back to the source's mode and style. A value without a case, such as 6, sets
      // nothing and copies nothing, so the view keeps what it had.
      copyModes = shade == 0;
    }
  }
  if (copyModes) {
    setRenderMode(view, from->renderMode(source));
    setVisualStyle(view, from->visualStyle(source));
  }
  QeAbstractViewPE::setView(view, source);
  // A graphics view has no clip-at-eye flag, so the clip is given as the distance from target to
  // camera: a direction of (0, 0, 10) gives 10. This comes after the base copy so that nothing set
  // there can replace it.
  if (from->isFrontClipped(source) && from->isFrontClipAtEye(source))
    setFrontClipDistance(view, from->direction(source).length());
}

int qedbRenderModeOfVisualStyle(const QeDbObjectId& id) {
  if (id.isNull()) return 0;
  QeDbObjectPtr object;
  try {
    object = qedbTablesOpen(id, QeDb::kForRead, false);
  } catch (const QeError&) {
    return 0;
  }
  auto* style = dynamic_cast<QeDbVisualStyle*>(object.get());
  if (!style) return 0;
  // The style types and the render modes are numbered differently, so each pair is spelled out.
  // Type 0 draws in mode 3 and type 4 in mode 0, while a type without a case, such as 3, gives
  // mode 6.
  switch (style->type()) {
    case 0: return 3;
    case 1: return 5;
    case 2: return 4;
    case 4: return 0;
    case 5: return 1;
    case 6: return 2;
    default: return 6;
  }
}

// A missing object, database or dictionary id gives a null id, but a dictionary that does not open
// or is of another kind throws.
QeDbObjectId qedbVisualStyleIdByName(const QeDbObject* object, const QeString& name) {
  QeDbDatabase* db = object ? object->database() : nullptr;
  if (!db) return QeDbObjectId();
  const QeDbObjectId dictionaryId = db->visualStyleDictionaryId();
  if (dictionaryId.isNull()) return QeDbObjectId();
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary->getIdAt(name);
}

QeRxObject* qedbLiveView(QeRxObject* viewport, std::optional<QeGsViewObject>& holder) {
  auto* data = dynamic_cast<QeDbAbstractViewportData*>(qedbAbstractViewPEOf(viewport));
  QeGsView* view = data ? data->gsView(viewport) : nullptr;
  if (!view) return viewport;
  if (auto* object = dynamic_cast<QeRxObject*>(view)) return object;
  if (auto* impl = dynamic_cast<QeGsViewImpl*>(view)) {
    // Filling the holder destroys the wrapper it held before, so an answer from an earlier call
    // with the same holder is no longer valid. The new wrapper starts with a default visual style
    // id, not with the style the view is drawing.
    holder.emplace(impl);
    return &*holder;
  }
  return viewport;
}
