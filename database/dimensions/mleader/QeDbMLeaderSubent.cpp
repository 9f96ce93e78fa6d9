// The pieces of a multileader as sub-entities: each graphics marker the
// drawing sets names one piece (arrowhead, leader line, dog-leg, content).

#include <algorithm>

#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

namespace {

// Turns the graphics markers of a multileader into its pieces and back, and deletes leaders chosen
// by a leader line's marker. The marker itself is the index stored in a sub-entity path:
// subentPathsAtGsMarkerImpl checks it with isValidMarker, and the other methods read it from the
// path. Leader markers are not looked up in a table but recomputed with markerOf from the indices
// in the current context, then compared. Leader pieces are built by lineThrough or as a spline.
constexpr std::int32_t kLineMarker = QeDbMLeaderImpl::kLineMarker;
constexpr std::int32_t kDoglegMarker = QeDbMLeaderImpl::kDoglegMarker;
constexpr std::int32_t kContentMarker = QeDbMLeaderImpl::kTextMarker;
constexpr std::int32_t kSubentType = 5;

// What a leader piece takes: the entity's properties where overridden,
// else the style's; the entity's layer.
struct LeaderProperties {
  QeDbObjectId linetypeId;
  std::int32_t lineWeight = -2;
  QeCmColor color;
  QeDbObjectId layerId;

  void applyTo(QeDbEntity* piece) const {
    piece->setLayer(layerId, false);
    piece->setColor(color, false);
    if (!linetypeId.isNull()) piece->setLinetype(linetypeId, false);
    piece->setLineWeight(static_cast<std::int16_t>(lineWeight), false);
  }
};


// Picks the simplest entity that fits: a line for two points, a 2D polyline for points with a
// common normal, else a 3D polyline. Only the line takes the normal passed in; a 2D polyline uses
// the one computed from its points.
QeDbEntityPtr lineThrough(const std::vector<QeGePoint3d>& points, const LeaderProperties& shown,
                          const QeDbMLeader* entity, const QeGeVector3d& normal) {
  if (points.size() == 2) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(points[0]);
    line->setEndPoint(points[1]);
    line->setNormal(normal);
    shown.applyTo(line.get());
    return line;
  }
  std::vector<QeGePoint3d> p = points;
  // A repeated first point becomes a closed flag: A, B, C, A is stored as A, B, C and closed, with
  // no doubled vertex.
  const bool closed = p.size() > 2 && p.back().isEqualTo(p.front());
  if (closed) p.pop_back();
  if (p.size() < 2) return QeDbEntityPtr();
  QeGeVector3d n;
  if (qeGeCalculateNormal(p.data(), static_cast<int>(p.size()), &n) == 0) {
    // A normal pointing down Z is turned up as well, so flat leaders keep their world X and Y as
    // plane coordinates.
    if (n.isParallelTo(QeGeVector3d(0.0, 0.0, 1.0))) n = QeGeVector3d(0.0, 0.0, 1.0);
    const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(n);
    QeSmartPtr<QeDb2dPolyline> polyline = QeDb2dPolyline::createObject();
    polyline->setNormal(n);
    shown.applyTo(polyline.get());
    QeGePoint3d first = p[0];
    first.transformBy(toPlane);
    // The height goes into the elevation and the vertices keep only what differs from it: points
    // at z 5 with normal Z give elevation 5 and vertex z 0.
    polyline->setElevation(first.z);
    for (QeGePoint3d point : p) {
      point.transformBy(toPlane);
      point.z -= first.z;
      QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
      // Vertices copy the multileader's own properties; the leader overrides are set on the
      // polyline alone.
      vertex->setPropertiesFrom(entity, false);
      vertex->setPosition(point);
      polyline->appendVertex(vertex.get());
    }
    if (closed) polyline->setClosedFlag();
    return polyline;
  }
  QeSmartPtr<QeDb3dPolyline> polyline = QeDb3dPolyline::createObject();
  shown.applyTo(polyline.get());
  for (const QeGePoint3d& point : p) {
    QeSmartPtr<QeDb3dPolylineVertex> vertex = QeDb3dPolylineVertex::createObject();
    vertex->setPropertiesFrom(entity, false);
    vertex->setPosition(point);
    polyline->appendVertex(vertex.get());
  }
  if (closed) polyline->setClosed(true);
  return polyline;
}

}  // namespace

// A new entity (in no database) standing for the piece a marker names;
// null for arrowheads, the text frame, attribute values alone and any
// piece the current record does not hold.
QeDbEntityPtr QeDbMLeader::subentityAtImpl(const QeDbFullSubentPath& path) const {
  const QeDbMLeaderImpl* m = mleaderImpl();
  const std::int32_t marker = path.subentIndex;
  // style is a raw pointer read down to the text colour at the end, so holder and effective live
  // at function scope to keep its object alive.
  QeDbObjectPtr holder;
  const QeDbMLeaderStyleImpl* style = m->openStyle(holder);
  QeSmartPtr<QeDbMLeaderStyle> effective;
  if (!style) {
    effective = QeDbMLeaderImpl::effectiveStyle(this);
    style = effective->styleImpl();
  }
  const QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  const std::uint32_t bits = m->overrideFlags;
  LeaderProperties shown;
  // Each property is decided by its own bit: with just the colour bit set, colour comes from the
  // multileader, linetype and weight from the style.
  shown.linetypeId = (bits & kMLeaderLinetype) ? m->leaderLinetypeId : style->leaderLinetypeId;
  shown.lineWeight = (bits & kMLeaderLineWeight) ? m->leaderLineWeight : style->leaderLineWeight;
  shown.color = (bits & kMLeaderLineColor) ? m->leaderLineColor : style->leaderLineColor;
  shown.layerId = layerId();
  const QeGeVector3d normal = qedbMLeaderPlaneNormal(c);

  if (marker >= kDoglegMarker && marker < kContentMarker) {
    if (!m->enableDogleg) return QeDbEntityPtr();
    for (const MLLeader& leader : c.leaders) {
      if (!m->doglegDrawn(leader) || marker != QeDbMLeaderImpl::markerOf(kDoglegMarker, leader.leaderIndex)) continue;
      // Connection point (10,0,0), vector (1,0,0) and length 2 give a line from there to (12,0,0).
      return lineThrough({leader.connectionPoint, leader.connectionPoint + leader.doglegVector * leader.doglegLength},
                         shown, this, normal);
    }
    return QeDbEntityPtr();
  }
  if (marker >= kLineMarker && marker < kDoglegMarker) {
    for (const MLLeader& leader : c.leaders)
      for (const MLLeaderLine& line : leader.lines) {
        if (marker != QeDbMLeaderImpl::markerOf(kLineMarker, line.lineIndex)) continue;
        std::vector<QeGePoint3d> points = line.vertices;
        // Where the dog-leg is drawn, the leader line stops at its start; where it is not, the
        // line runs straight to the dog-leg's far end, (12,0,0) for the numbers above.
        points.push_back(m->doglegDrawn(leader) ? leader.connectionPoint
                                                : leader.connectionPoint + leader.doglegVector * leader.doglegLength);
        if (m->leaderLineType == 1) return lineThrough(points, shown, this, normal);
        if (m->leaderLineType != 2) return QeDbEntityPtr();
        // The tangents below are differences of neighbouring points, and two equal points would
        // give a vector with no direction.
        if (!QeDbMLeaderImpl::hasNoConsecutiveDuplicates(points)) return QeDbEntityPtr();
        // With attachment direction 0 the curve ends along the dog-leg; otherwise it follows its
        // last chord.
        const QeGeVector3d end = leader.attachmentDirection == 0 ? leader.doglegVector
                                                                 : points.back() - points[points.size() - 2];
        QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
        spline->setFitData(points, 3, 1e-10, points[1] - points[0], end);
        shown.applyTo(spline.get());
        return spline;
      }
    return QeDbEntityPtr();
  }
  if (marker == QeDbMLeaderImpl::kBlockMarker) {
    const MLContent_Block* b = c.blockContent();
    if (!b) return QeDbEntityPtr();
    QeSmartPtr<QeDbBlockReference> reference = blockContentWithAttributes(*b, style, false);
    return reference;
  }
  if (marker == kContentMarker) {
    QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(m, c);
    if (!text) return QeDbEntityPtr();
    text->setLayer(layerId(), false);
    text->setColor((bits & kMLeaderTextColor) ? c.textContent()->color : style->textColor, false);
    return text;
  }
  return QeDbEntityPtr();
}

// True for arrowhead markers too, for which subentityAtImpl gives null, so a valid marker does not
// promise an entity.
bool QeDbMLeaderImpl::isValidMarker(const QeDbMLeader* entity, std::int32_t marker) {
  const QeDbMLeaderImpl* m = entity->mleaderImpl();
  const QeDbMLeaderAnnotContextImpl& c = currentContext(entity);
  if (marker >= 1 && marker < kContentMarker) {
    for (const MLLeader& leader : c.leaders) {
      const bool dogleg = m->doglegDrawn(leader);
      if (dogleg && marker == markerOf(kDoglegMarker, leader.leaderIndex)) return true;
      for (const MLLeaderLine& line : leader.lines)
        if (marker == markerOf(kArrowMarker, line.lineIndex) || marker == markerOf(kLineMarker, line.lineIndex))
          return true;
    }
    return false;
  }
  // Zero and negative markers also skip the range above and are refused here.
  if (marker < kContentMarker) return false;
  if (c.contentKind == 3) return marker == 15003;
  if (c.textContent()) return marker == 15001 || marker == 15002;
  // Block content has one marker for itself and one for each attribute: with two attributes 15005
  // and 15006 pass and 15007 fails, as 2 is not below 2.
  if (c.blockContent())
    return marker == 15004 ||
           (marker >= 15005 && marker - 15005 < static_cast<std::int64_t>(m->blockAttributes.size()));
  return false;
}

int QeDbMLeader::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  markers.clear();
  if (path.objectIds.empty()) return eQeNotApplicable;
  markers.push_back(path.subentIndex);
  return 0;
}

int QeDbMLeader::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                           std::vector<QeDbFullSubentPath>& paths,
                                           const std::vector<QeDbObjectId>* insertStack) const {
  checkOpenForRead();
  paths.clear();
  // Marker 0 is no error but an empty result, whatever the type, because it is tested first.
  if (marker == 0) return 0;
  if (type != kSubentType) return eQeWrongSubentityType;
  if (!QeDbMLeaderImpl::isValidMarker(this, marker)) return eQeInvalidInput;
  QeDbFullSubentPath path;
  // The stack is reversed: entity, B, A becomes A, B, entity. The multileader's id must end up
  // last, since deleteSubentPathsImpl checks the back of the list; it is appended only when
  // missing there.
  if (insertStack) path.objectIds.assign(insertStack->rbegin(), insertStack->rend());
  if (path.objectIds.empty() || path.objectIds.back() != objectId()) path.objectIds.push_back(objectId());
  path.subentType = kSubentType;
  path.subentIndex = marker;
  paths.push_back(std::move(path));
  return 0;
}

// A leader line goes with its leader, found by the index the line carries
// (that of the leader that owns it); the layout follows at the next close.
int QeDbMLeader::deleteSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths) {
  QeDbMLeaderAnnotContextImpl& c = QeDbMLeaderImpl::currentContext(this);
  for (const QeDbFullSubentPath& path : paths) {
    // Leaders erased for earlier paths stay erased when this throws.
    if (path.objectIds.empty()) throw QeError(eQeInvalidIndex);
    if (path.objectIds.back() != objectId()) continue;
    const std::int32_t marker = path.subentIndex;
    // Markers of arrowheads, dog-legs and content are passed over without an error.
    if (marker < kLineMarker || marker >= kDoglegMarker) continue;
    const MLLeaderLine* found = nullptr;
    for (const MLLeader& leader : c.leaders)
      for (const MLLeaderLine& line : leader.lines)
        if (!found && QeDbMLeaderImpl::markerOf(kLineMarker, line.lineIndex) == marker) found = &line;
    // Two lines of one leader may both be listed: the first erases the leader with both, so the
    // second finds nothing.
    if (!found) continue;
    const std::int32_t owner = found->leaderIndex;
    const auto leader = std::find_if(c.leaders.begin(), c.leaders.end(),
                                     [owner](const MLLeader& l) { return l.leaderIndex == owner; });
    if (leader == c.leaders.end()) throw QeError(eQeInvalidIndex);
    c.leaders.erase(leader);
  }
  return 0;
}
