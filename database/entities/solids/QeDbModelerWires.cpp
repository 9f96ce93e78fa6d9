/*
 * Keeps the wires and per-view silhouettes a body was last drawn with, files them and draws them
 * again. A silhouette is read with an ordinal only; relinkViewports turns it into a viewport id
 * through the list from qedbCurrentSpaceViewports, and prepareForSave turns ids back into ordinals
 * before writing. The order of that list is thus the meaning of an ordinal on both ways. The read
 * and write functions mirror each other field by field, so a change to one needs the same change
 * in the other. Drawing uses the stored points, and asks for edge curves only when an edge wire
 * turns up.
 */
#include "database/entities/solids/QeDbModelerWires.h"

#include <cmath>

#include "database/core/QeDbFiler.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"

wrWire::wrWire() { color.setColorMethod(QeEntityColor::kNone); }

// The frame is held by a unique pointer, so a copy gets a frame of its own and changing one wire
// never moves another.
wrWire::wrWire(const wrWire& other)
    : kind(other.kind), marker(other.marker), color(other.color), index(other.index), points(other.points),
      transform(other.transform ? std::make_unique<wrWireTransform>(*other.transform) : nullptr) {}

wrWire& wrWire::operator=(const wrWire& other) {
  // The temporary is meant for the move assignment; were there none, this line would call itself
  // without end.
  if (this != &other) *this = wrWire(other);
  return *this;
}

// With nothing left to renumber, prepareForSave returns at once after this, and silhouettes read
// later are linked afresh.
void wrSilhouetteCache::clear() {
  silhouettes.clear();
  unchangedSinceReset = 1;
  needsRelink = 1;
}

int wrSilhouetteCache::persistentCount() const {
  int n = 0;
  for (const wrSilhouette& s : silhouettes) n += s.persistent ? 1 : 0;
  return n;
}

void wrSilhouetteCache::setWireColors(const QeEntityColor& color) {
  for (wrSilhouette& s : silhouettes) {
    for (wrWire& w : s.wires) w.color = color;
    s.colorsChecked = 1;
  }
}

// The points stay as stored; successive moves gather in each silhouette's transform.
void wrSilhouetteCache::transformBy(const QeGeMatrix3d& matrix) {
  for (wrSilhouette& s : silhouettes) s.transform = matrix * s.transform;
}

wrSilhouette* wrSilhouetteCache::findByViewport(const QeDbObjectId& viewportId) {
  // Silhouettes not linked yet hold a null id, so a null argument would otherwise find one of
  // them.
  if (viewportId.isNull()) return nullptr;
  for (wrSilhouette& s : silhouettes)
    if (s.viewportId == viewportId) return &s;
  return nullptr;
}

wrSilhouette* wrSilhouetteCache::findByOrdinal(std::int32_t ordinal) {
  for (wrSilhouette& s : silhouettes)
    if (s.ordinal == ordinal) return &s;
  return nullptr;
}

// Both arguments must be unit vectors, since the stored ones are normalised before comparing. Only
// the direction counts, not the distance: a camera at (0, 0, 5) or (0, 0, 50) looking at the
// origin gives (0, 0, 1) both times. A camera standing on its target has no direction and matches
// no view.
bool wrSilhouette::matchesView(const QeGeVector3d& direction, const QeGeVector3d& up, bool inPerspective) const {
  QeGeVector3d d = cameraLocation - cameraTarget;
  if (d.isZeroLength()) return false;
  d.normalize();
  QeGeVector3d u = upVector;
  if (!u.isZeroLength()) u.normalize();
  const QeGeTolerance tol(1e-7, 1e-7);
  return direction.isEqualTo(d, tol) && u.isEqualTo(up, tol) && perspective == inPerspective;
}

namespace {

// Opens without raising: a damaged drawing only loses its silhouettes.
QeDbObjectPtr openQuietly(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isErasedOrNull() || id.openObject(object, QeDb::kForRead) != 0) return QeDbObjectPtr();
  return object;
}

}  // namespace

// False means the space could not be listed; true with an empty list means it has no usable
// viewport. Callers rely on the difference: after false they leave the silhouettes alone.
bool qedbCurrentSpaceViewports(QeDbDatabase* db, std::vector<QeDbObjectId>& viewports) {
  viewports.clear();
  if (!db) return false;
  try {
    const QeDbObjectId space = qedblayout::currentSpaceId(db);
    if (space.isNull()) return false;
    if (space == db->modelSpaceId()) {
      QeDbObjectPtr table = openQuietly(db->viewportTableId());
      const QeDbSymbolTableImpl* impl = table ? qedbTableImpl(table.get()) : nullptr;
      if (!impl) return false;
      for (const QeDbObjectId& id : impl->items())
        if (!id.isErasedOrNull()) viewports.push_back(id);
      return true;
    }
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(openQuietly(space).get());
    QeDbLayoutPtr layout =
        block ? QeDbLayout::cast(openQuietly(qedbblock::layoutId(block.get())).get()) : QeDbLayoutPtr();
    if (!layout) return false;
    // Viewports that are off or have no positive number take no position. Of A, B and C with B
    // off, A is 0 and C is 1, so switching one off shifts the ordinals after it.
    for (const QeDbObjectId& id : layout->viewportIds()) {
      QeDbObjectPtr object = openQuietly(id);
      const QeDbViewport* viewport = object ? qedbViewport(object.get()) : nullptr;
      if (viewport && !(viewport->statusFlags() & QeVpStatus::kOff) && viewport->number() > 0)
        viewports.push_back(id);
    }
    return true;
  } catch (const QeError&) {
    // An error midway would leave a partial list, whose positions could be taken for ordinals.
    viewports.clear();
    return false;
  }
}

void wrSilhouetteCache::relinkViewports(QeDbDatabase* db) {
  if (!needsRelink) return;
  std::vector<QeDbObjectId> viewports;
  // Tried again at the next draw while the space cannot be listed.
  if (!qedbCurrentSpaceViewports(db, viewports)) return;
  needsRelink = 0;
  // An ordinal outside the list keeps the id the silhouette had: with two viewports, ordinal 2
  // links to nothing.
  for (wrSilhouette& s : silhouettes)
    if (s.ordinal >= 0 && static_cast<std::size_t>(s.ordinal) < viewports.size()) s.viewportId = viewports[s.ordinal];
}

void wrSilhouetteCache::prepareForSave(QeDbDatabase* db) {
  if (unchangedSinceReset) return;
  // Silhouettes read but never drawn still have null ids; without linking them first they would
  // all be dropped below.
  relinkViewports(db);
  std::vector<QeDbObjectId> viewports;
  // Viewports that cannot be listed leave the views as they are.
  if (!qedbCurrentSpaceViewports(db, viewports)) return;
  for (wrSilhouette& s : silhouettes) {
    s.ordinal = -1;
    if (s.viewportId.isNull()) continue;
    for (std::size_t i = 0; i < viewports.size(); ++i)
      if (s.viewportId == viewports[i]) {
        s.ordinal = static_cast<std::int32_t>(i);
        break;
      }
  }
  // Those still at -1 have no viewport in the current space's list. They leave the cache itself,
  // not just the saved data.
  std::erase_if(silhouettes, [](const wrSilhouette& s) { return s.ordinal == -1; });
}

// Thins a long wire to at most 255 points, keeping the first and the last. For n = 300 the step is
// ceil(301 / 255) = 2: indexes 0 to 298 by twos make 150, and 299 makes 151. Up to 255 points all
// are kept.
std::vector<std::uint32_t> qedbWirePointsWritten(std::uint32_t n) {
  std::vector<std::uint32_t> indexes;
  // Must come before the loop, where n - 1 would wrap round for zero.
  if (n == 0) return indexes;
  const std::uint32_t step = n <= 255 ? 1 : static_cast<std::uint32_t>(std::ceil((n + 1) / 255.0));
  for (std::uint32_t i = 0; i < n - 1; i += step) indexes.push_back(i);
  indexes.push_back(n - 1);
  return indexes;
}

// Checks a count from the data before memory is reserved for it. At 4 bytes each, 1000 items with
// 3999 bytes left raise the error. The product is taken in 64 bits so that it cannot overflow, and
// a negative remainder skips the size test.
std::uint32_t qedbBoundedWireCount(QeDbDwgFiler* filer, std::int32_t count, int minBytes) {
  const std::int64_t left = filer->bytesRemaining();
  if (count < 0 || (left >= 0 && static_cast<std::int64_t>(count) * minBytes > left))
    throw QeError(eQeObjectImproperlyRead);
  return static_cast<std::uint32_t>(count);
}

namespace {

// A point of three bit doubles takes at least 6 bits; a wire at least 4 bytes.
constexpr int kMinPointBytes = 1;
constexpr int kMinWireBytes = 4;

QeGeMatrix3d frameMatrix(const wrWireTransform& t) {
  QeGeMatrix3d m;
  m.setCoordSystem(t.origin, t.xAxis, t.yAxis, t.zAxis);
  return m;
}

}  // namespace

void qedbWriteWire(QeDbDwgFiler* filer, const wrWire& wire, const QeGeMatrix3d* transform) {
  const bool file = filer->filerType() == 0;
  filer->wrUInt8(wire.kind);
  filer->wrInt32(wire.marker);
  // A file gets the 16-bit palette index; other filers get the whole raw colour.
  if (file)
    filer->wrInt16(static_cast<std::int16_t>(wire.color.paletteIndex()));
  else
    filer->wrInt32(static_cast<std::int32_t>(wire.color.rawColor()));
  filer->wrInt32(wire.index);
  const std::vector<std::uint32_t> written = qedbWirePointsWritten(static_cast<std::uint32_t>(wire.points.size()));
  filer->wrInt32(static_cast<std::int32_t>(written.size()));
  for (std::uint32_t i : written) {
    QeGePoint3d p = wire.points.at(i);
    if (transform) p.transformBy(*transform);
    filer->wrPoint3d(p);
  }
  // An edge wire is drawn from its curve, not its points, so a transform can reach it only through
  // a frame; one is written even if the wire had none.
  const bool hasFrame = wire.transform || (transform && wire.kind == wrWire::kEdge);
  filer->wrBool(hasFrame);
  if (!hasFrame) return;
  wrWireTransform t = wire.transform ? *wire.transform : wrWireTransform();
  if (transform) {
    const QeGeMatrix3d m = wire.transform ? frameMatrix(t) * *transform : *transform;
    m.getCoordSystem(t.origin, t.xAxis, t.yAxis, t.zAxis);
    t.scale = 1.0;
    t.flags[0] = t.flags[1] = t.flags[2] = 0;
  }
  filer->wrVector3d(t.xAxis);
  filer->wrVector3d(t.yAxis);
  filer->wrVector3d(t.zAxis);
  filer->wrPoint3d(t.origin);
  filer->wrDouble(t.scale);
  for (std::uint8_t f : t.flags) filer->wrBool(f != 0);
}

void qedbReadWire(QeDbDwgFiler* filer, wrWire& wire) {
  wire.kind = filer->rdUInt8();
  wire.marker = filer->rdInt32();
  // Markers are held as zero or negative, which keeps the selection marker computed in
  // qedbDrawWires positive.
  if (wire.marker > 0) wire.marker = -wire.marker;
  if (filer->filerType() == 0) {
    int index = filer->rdInt16();
    if (index > 256) index = 256;
    wire.color.setPaletteIndex(index);
  } else {
    wire.color.setRawColor(static_cast<std::uint32_t>(filer->rdInt32()));
  }
  wire.index = filer->rdInt32();
  const std::uint32_t n = qedbBoundedWireCount(filer, filer->rdInt32(), kMinPointBytes);
  wire.points.clear();
  wire.points.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) wire.points.push_back(filer->rdPoint3d());
  wire.transform.reset();
  if (filer->rdBool()) {
    auto t = std::make_unique<wrWireTransform>();
    t->xAxis = filer->rdVector3d();
    t->yAxis = filer->rdVector3d();
    t->zAxis = filer->rdVector3d();
    t->origin = filer->rdPoint3d();
    t->scale = filer->rdDouble();
    for (std::uint8_t& f : t->flags) f = filer->rdBool() ? 1 : 0;
    wire.transform = std::move(t);
  }
}

void qedbWriteSilhouette(QeDbDwgFiler* filer, const wrSilhouette& s, const QeGeMatrix3d* transform) {
  // The wide form goes through an unsigned 32-bit value, so -1 is written as 4294967295 and the
  // reader's narrowing gives -1 back.
  if (filer->dwgVersion() <= QeDbVersion::kAC1021)
    filer->wrInt32(s.ordinal);
  else
    filer->wrInt64(static_cast<std::int64_t>(static_cast<std::uint32_t>(s.ordinal)));
  filer->wrPoint3d(s.cameraLocation);
  filer->wrPoint3d(s.cameraTarget);
  filer->wrVector3d(s.upVector);
  filer->wrBool(s.perspective);
  filer->wrBool(!s.wires.empty());
  if (s.wires.empty()) return;
  filer->wrInt32(static_cast<std::int32_t>(s.wires.size()));
  for (const wrWire& w : s.wires) qedbWriteWire(filer, w, transform);
}

void qedbReadSilhouette(QeDbDwgFiler* filer, wrSilhouette& s) {
  if (filer->dwgVersion() <= QeDbVersion::kAC1021)
    s.ordinal = filer->rdInt32();
  else
    s.ordinal = static_cast<std::int32_t>(static_cast<std::uint32_t>(filer->rdInt64()));
  s.cameraLocation = filer->rdPoint3d();
  s.cameraTarget = filer->rdPoint3d();
  s.upVector = filer->rdVector3d();
  s.perspective = filer->rdBool();
  // Returns without touching the wires, so the caller passes a silhouette that has none yet.
  if (!filer->rdBool()) return;
  const std::uint32_t n = qedbBoundedWireCount(filer, filer->rdInt32(), kMinWireBytes);
  s.wires.resize(n);
  for (wrWire& w : s.wires) qedbReadWire(filer, w);
}

namespace {

void drawEdgeCurve(QeGiGeometry* geometry, const wrWire& w, const wrEdgeCurves& curves) {
  // The index comes from the data and a slot may be empty; such a wire draws nothing. These
  // returns come before the push, which keeps the transform stack balanced.
  if (w.index < 0 || static_cast<std::size_t>(w.index) >= curves.size() || !curves[w.index]) return;
  const QeGeCurve3d& curve = *curves[w.index];
  const bool nurbs = curve.type() == QeGe::kNurbCurve3d;
  if (nurbs ? static_cast<const QeGeNurbCurve3d&>(curve).numControlPoints() < 1 : curve.type() != QeGe::kEllipArc3d)
    return;
  // The frame places the curve: its axes turned back, then moved to its origin.
  if (w.transform) {
    wrWireTransform axes = *w.transform;
    // With the origin left in, the inverse would undo the move as well as the turn.
    axes.origin = QeGePoint3d::kOrigin;
    geometry->pushModelTransform(QeGeMatrix3d::translation(w.transform->origin.asVector()) *
                                 frameMatrix(axes).inverse());
  }
  if (nurbs)
    geometry->nurbs(static_cast<const QeGeNurbCurve3d&>(curve));
  else
    geometry->ellipArc(static_cast<const QeGeEllipArc3d&>(curve), nullptr, kQeGiArcSimple);
  if (w.transform) geometry->popModelTransform();
}

}  // namespace

void qedbDrawWires(QeGiCommonDraw* draw, const std::vector<wrWire>& wires, const QeEntityColor& entityColor,
                   const std::function<const wrEdgeCurves&()>& edgeCurves) {
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  QeGiGeometry* geometry = draw->rawGeometry();
  for (const wrWire& w : wires) {
    traits.setTrueColor(w.color);
    // Marker -3 gives 13 and marker 0 gives 1.
    traits.setSelectionMarker(1 - 4 * w.marker);
    // drawEdgeCurve applies an edge's frame itself; pushing it here too would place the curve
    // twice.
    const bool framed = w.transform && w.kind != wrWire::kEdge;
    if (framed) geometry->pushModelTransform(frameMatrix(*w.transform));
    // A wire whose point count does not fit its kind is passed over.
    if (w.kind == wrWire::kPolyline && w.points.size() >= 2)
      geometry->polyline(static_cast<std::int32_t>(w.points.size()), w.points.data(), nullptr, -1);
    else if (w.kind == wrWire::kCircle && w.points.size() == 3)
      geometry->circle3p(w.points[0], w.points[1], w.points[2]);
    else if (w.kind == wrWire::kArc && w.points.size() == 3)
      geometry->circularArc3p(w.points[0], w.points[1], w.points[2], 0);
    else if (w.kind == wrWire::kEdge && edgeCurves)
      drawEdgeCurve(geometry, w, edgeCurves());
    if (framed) geometry->popModelTransform();
  }
  // Puts the entity's colour back so that what is drawn next does not take the last wire's.
  traits.setTrueColor(entityColor);
}
