/*
 * Reads and writes plot settings on a paper viewport or a page setup through one protocol, so plot
 * data can pass from one kind to the other. A caller gets the protocol from the object itself with
 * of(), then passes that same object into each call, since the protocol classes hold no state. The
 * viewport side derives its scale from two heights and matches it against a ratio table, while the
 * page setup side forwards to the settings object. An object of the wrong kind raises an error
 * before anything on it is read or changed.
 */
#include "database/layouts/QeDbAbstractPlotData.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbAbstractPlotData, QeRxObject, u"QeDbAbstractPlotData", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractPlotDataForDbViewport, QeDbAbstractPlotData, u"QeDbAbstractPlotDataForDbViewport", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractPlotDataForDbPlotSettings, QeDbAbstractPlotData, u"QeDbAbstractPlotDataForDbPlotSettings", QE_RX_NO_CONS)

namespace {

// Paper units per drawing unit of types 0 to 34; 33 has none.
constexpr double kRatios[35] = {
    0.0,        1.0 / 1536, 1.0 / 768, 1.0 / 384, 1.0 / 192, 1.0 / 128, 1.0 / 96, 1.0 / 64, 1.0 / 48,
    1.0 / 32,   1.0 / 24,   1.0 / 16,  1.0 / 12,  1.0 / 4,   1.0 / 2,   1.0,      1.0,      1.0 / 2,
    1.0 / 4,    1.0 / 5,    1.0 / 8,   1.0 / 10,  1.0 / 16,  1.0 / 20,  1.0 / 30, 1.0 / 40, 1.0 / 50,
    1.0 / 100,  2.0,        4.0,       8.0,       10.0,      100.0,     0.0,      1.0 / 8};

// The order in which a viewport's ratio is matched: the metric types
// first, then the inch-to-foot ones; 11, 13, 14, 15 and 34 repeat earlier
// ratios and so never answer.
constexpr int kMatchOrder[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                               32, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15};

// Takes a const object yet hands back a mutable viewport, so getters and setters share it. A null
// object skips the detailed error, which needs a class descriptor, and gets the plain one.
QeDbViewport* mustViewport(const QeRxObject* object) {
  QeDbViewport* viewport = qedbViewport(object);
  if (!viewport) {
    if (object) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbViewport::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return viewport;
}

QeDbPlotSettings* mustSettings(const QeRxObject* object) {
  auto* settings = dynamic_cast<QeDbPlotSettings*>(const_cast<QeRxObject*>(object));
  if (!settings) {
    if (object) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbPlotSettings::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return settings;
}

double viewportRatio(const QeDbViewport* vp) { return safeDivide(vp->height(), vp->viewHeight()); }

// An erased id counts as dead here, so a deleted visual style or preset is treated like no id.
bool isLiveId(const QeDbObjectId& id) { return !id.isNull() && id.isValid() && !id.isErased(); }

}  // namespace

double qedbStandardScaleRatio(int type) { return type >= 0 && type <= 34 ? kRatios[type] : 0.0; }

// The first match in kMatchOrder wins, so a type need not survive a round trip: type 14 has ratio
// 1/2, and 1/2 answers 17. Types 0 and 33 are left out of the order, so a ratio of 0 gives -1
// instead of matching their 0.0 entries.
int qedbStandardScaleTypeOf(double ratio) {
  for (int type : kMatchOrder)
    if (std::fabs(kRatios[type] - ratio) <= 1e-10) return type;
  return -1;
}

QeDbAbstractPlotData* QeDbAbstractPlotData::of(const QeRxObject* object) {
  if (!object || !desc()) throw QeError(eQeNotThatKindOfClass);
  auto* found = dynamic_cast<QeDbAbstractPlotData*>(object->queryProtocol(desc()));
  if (!found) QeThrowNotThatKindOfClass(object->classDescriptor(), desc());
  return found;
}

// Getters run on the source's protocol and setters on this one, so this object must be the
// protocol of target. The scale goes first: if a viewport target refuses a custom scale, the
// exception leaves the style sheet, shade plot and hidden flag uncopied. A page setup target
// ignores the scale and style sheet calls.
void QeDbAbstractPlotData::copyPlotData(QeRxObject* target, const QeRxObject* source) const {
  const QeDbAbstractPlotData* from = of(source);
  if (from->useStandardScale(source))
    setStandardScaleType(target, from->standardScaleType(source));
  else
    setCustomScale(target, from->customScale(source));
  setPlotStyleSheet(target, from->plotStyleSheet(source));
  setShadePlot(target, from->shadePlot(source), from->shadePlotId(source));
  setPlotHidden(target, from->isPlotHidden(source));
}

// ---------------------------------------------------------------------------
// Viewports

bool QeDbAbstractPlotDataForDbViewport::useStandardScale(const QeRxObject* object) const {
  return qedbStandardScaleTypeOf(viewportRatio(mustViewport(object))) >= 0;
}

double QeDbAbstractPlotDataForDbViewport::customScale(const QeRxObject* object) const {
  return viewportRatio(mustViewport(object));
}

// The paper height stays and the view height is solved from it: height 200 at scale 0.5 gives a
// view height of 400. The negated test also refuses NaN, which a plain "scale <= 1e-10" would let
// through.
void QeDbAbstractPlotDataForDbViewport::setCustomScale(QeRxObject* object, double scale) const {
  QeDbViewport* vp = mustViewport(object);
  if (!(scale > 1e-10)) throw QeError(eQeInvalidInput);
  vp->setViewHeight(vp->height() / scale);
}

int QeDbAbstractPlotDataForDbViewport::standardScaleType(const QeRxObject* object) const {
  const int type = qedbStandardScaleTypeOf(viewportRatio(mustViewport(object)));
  return type < 0 ? 16 : type;
}

void QeDbAbstractPlotDataForDbViewport::setStandardScaleType(QeRxObject* object, int type) const {
  QeDbViewport* vp = mustViewport(object);
  // Fitting has no fixed ratio, so the view protocol zooms to the world extents with a 2% margin.
  // The ratio read back afterwards is whatever the fit produced, so type 0 is not reported later.
  if (type == 0) {
    QeAbstractViewPE::of(vp)->zoomExtents(vp, nullptr, 1.02);
    return;
  }
  // Type 33 stands for a custom scale and has no ratio: it is held as 1:1,
  // as a type past the table is.
  const double ratio = type >= 1 && type <= 34 && type != 33 ? kRatios[type] : 1.0;
  vp->setViewHeight(vp->height() / ratio);
}

QeString QeDbAbstractPlotDataForDbViewport::plotStyleSheet(const QeRxObject* object) const {
  return mustViewport(object)->plotStyleSheet();
}
void QeDbAbstractPlotDataForDbViewport::setPlotStyleSheet(QeRxObject* object, const QeString& name) const {
  mustViewport(object)->setPlotStyleSheet(name);
}
int QeDbAbstractPlotDataForDbViewport::shadePlot(const QeRxObject* object) const {
  return mustViewport(object)->shadePlot();
}
// The mode goes through the viewport's setter, narrowed to 16 bits, while the id is written
// straight into the implementation object.
void QeDbAbstractPlotDataForDbViewport::setShadePlot(QeRxObject* object, int mode, const QeDbObjectId& id) const {
  QeDbViewport* vp = mustViewport(object);
  vp->setShadePlot(static_cast<std::int16_t>(mode));
  vp->viewportImpl()->shadePlotId = id;
}
void QeDbAbstractPlotDataForDbViewport::setShadePlotMode(QeRxObject* object, int mode) const {
  mustViewport(object)->setShadePlot(static_cast<std::int16_t>(mode));
}
QeDbObjectId QeDbAbstractPlotDataForDbViewport::shadePlotId(const QeRxObject* object) const {
  QeDbViewport* vp = mustViewport(object);
  // The id is read from the implementation object directly, so the open check has to be made here.
  vp->checkOpenForRead();
  return vp->viewportImpl()->shadePlotId;
}
bool QeDbAbstractPlotDataForDbViewport::isPlotHidden(const QeRxObject* object) const {
  return mustViewport(object)->hiddenLinesRemoved();
}
void QeDbAbstractPlotDataForDbViewport::setPlotHidden(QeRxObject* object, bool on) const {
  QeDbViewport* vp = mustViewport(object);
  vp->checkOpenForWrite();
  on ? vp->removeHiddenLines() : vp->showHiddenLines();
}
// A live shade plot object decides the answer. Without one the render mode does, and modes 0 and 1
// count as wireframe.
bool QeDbAbstractPlotDataForDbViewport::isWireframePlot(const QeRxObject* object) const {
  QeDbViewport* vp = mustViewport(object);
  const QeDbObjectId id = shadePlotId(object);
  if (!isLiveId(id)) return vp->renderMode() <= 1;
  return qedbIsWireframeShadePlotObject(id);
}

// ---------------------------------------------------------------------------
// Page setups

bool QeDbAbstractPlotDataForDbPlotSettings::useStandardScale(const QeRxObject* object) const {
  return mustSettings(object)->useStandardScale();
}
// The print scale is kept as a pair, so 1 paper unit to 50 drawing units comes back as 0.02, the
// same form a viewport's ratio has.
double QeDbAbstractPlotDataForDbPlotSettings::customScale(const QeRxObject* object) const {
  double numerator = 1.0, denominator = 1.0;
  mustSettings(object)->customPrintScale(numerator, denominator);
  return safeDivide(numerator, denominator);
}
int QeDbAbstractPlotDataForDbPlotSettings::standardScaleType(const QeRxObject* object) const {
  return mustSettings(object)->standardScaleType();
}
QeString QeDbAbstractPlotDataForDbPlotSettings::plotStyleSheet(const QeRxObject* object) const {
  return mustSettings(object)->currentStyleSheet();
}
int QeDbAbstractPlotDataForDbPlotSettings::shadePlot(const QeRxObject* object) const {
  return mustSettings(object)->shadePlot();
}
// The settings object reports a refusal as a nonzero code, turned into an exception here so
// callers handle both kinds of object alike.
void QeDbAbstractPlotDataForDbPlotSettings::setShadePlot(QeRxObject* object, int mode, const QeDbObjectId& id) const {
  if (const int rc = mustSettings(object)->setShadePlot(mode, id)) throw QeError(rc);
}
void QeDbAbstractPlotDataForDbPlotSettings::setShadePlotMode(QeRxObject* object, int mode) const {
  if (const int rc = mustSettings(object)->setShadePlot(mode)) throw QeError(rc);
}
QeDbObjectId QeDbAbstractPlotDataForDbPlotSettings::shadePlotId(const QeRxObject* object) const {
  return mustSettings(object)->shadePlotId();
}
bool QeDbAbstractPlotDataForDbPlotSettings::isPlotHidden(const QeRxObject* object) const {
  return mustSettings(object)->plotHidden();
}
void QeDbAbstractPlotDataForDbPlotSettings::setPlotHidden(QeRxObject* object, bool on) const {
  mustSettings(object)->setPlotHidden(on);
}
// The page setup answers for itself; the id and render mode test of the viewport side is not used.
bool QeDbAbstractPlotDataForDbPlotSettings::isWireframePlot(const QeRxObject* object) const {
  return mustSettings(object)->isShadePlotWireframe();
}
bool QeDbAbstractPlotDataForDbPlotSettings::isModelType(const QeRxObject* object) const {
  return mustSettings(object)->modelType();
}
void QeDbAbstractPlotDataForDbPlotSettings::setModelType(QeRxObject* object, bool on) const {
  mustSettings(object)->setModelType(on);
}
