/*
 * Transforms geometry on its way through a conveyor and takes itself out of the path when there is
 * nothing to do. setTransform sorts the matrix into a class, and linkTarget uses that class to
 * tell sources where to send: straight to the destination for an identity, to a lighter
 * translation node for a pure move, otherwise to the transform node. The curve methods keep
 * circles and arcs as such under a conformal matrix, turn them into ellipses under other affine
 * ones and sample them under perspective. Mapped arcs, curves and face lists sit in member buffers
 * that the next call reuses.
 */
#include "graphics/gi/QeGiXform.h"

#include <cmath>
#include <numbers>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeCircArc3d.h"
#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiXform, QeGiConveyorNode, kQeGiClassXform)
QE_GI_DEFINE_MEMBERS(QeGiXformOptimizer, QeGiConveyorNode, kQeGiClassXformOptimizer)

namespace {

// So tight that numbers near 1 have to be equal to the last bit, as neighbouring doubles there lie
// about 1e-16 apart. In effect it only forgives tiny residues beside zero.
constexpr double kIdentityTol = 1e-25;
constexpr double kPi = std::numbers::pi;

bool nearly(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// Tells whether two axes lie on one line, whichever way they point. classifyGeneral passes axes
// already brought to unit length, so length plays no part.
bool sameOrOpposite(const QeGeVector3d& a, const QeGeVector3d& b) {
  const auto equal = [](const QeGeVector3d& u, const QeGeVector3d& v) {
    return nearly(u.x, v.x, kIdentityTol) && nearly(u.y, v.y, kIdentityTol) && nearly(u.z, v.z, kIdentityTol);
  };
  return equal(a, b) || equal(a, -b);
}

struct Classified {
  // The defaults describe an identity, which lets setTransform fill in only the kind for an
  // identity or a translation.
  std::int32_t kind = kQeGiXformIdentity;
  double scale = 1.0;
  bool mirror = false;
  bool perspective = false;
  bool diagonal = false;
};

// The class of a matrix other than the identity and a pure translation.
Classified classifyGeneral(const QeGeMatrix3d& m, bool perspective) {
  Classified c;
  c.perspective = perspective;
  QeGeVector3d axes[3] = {m.getCsXAxis(), m.getCsYAxis(), m.getCsZAxis()};
  QeGeVector3d det3 = axes[0].crossProduct(axes[1]);
  // A negative triple product means the matrix turns right-handed into left-handed. It is taken
  // before the first return so that every class carries the flag; scaling the axes later would not
  // change its sign.
  c.mirror = det3.dotProduct(axes[2]) < 0.0;
  double scales[3] = {1.0, 1.0, 1.0};
  bool unit = true;
  for (int i = 0; i < 3; ++i) {
    const double squared = axes[i].lengthSqrd();
    // An axis of no length flattens space. This has to be caught before the division below.
    if (squared <= kIdentityTol * kIdentityTol) {
      c.kind = kQeGiXformDegenerate;
      return c;
    }
    // An exact test: an axis already of unit length skips the root and the division and so picks
    // up no rounding.
    if (squared != 1.0) {
      scales[i] = std::sqrt(squared);
      axes[i] /= scales[i];
      unit = false;
    }
  }
  if (sameOrOpposite(axes[0], axes[1]) || sameOrOpposite(axes[1], axes[2]) || sameOrOpposite(axes[2], axes[0])) {
    c.kind = kQeGiXformDegenerate;
    return c;
  }
  const double xy = axes[0].dotProduct(axes[1]);
  const double yz = axes[1].dotProduct(axes[2]);
  const double zx = axes[2].dotProduct(axes[0]);
  if (std::fabs(xy) > 1e-14 || std::fabs(yz) > 1e-14) {
    c.kind = kQeGiXformSkewed;
    return c;
  }
  double scale = 1.0;
  if (!unit) {
    scale = std::max(scales[0], std::max(scales[1], scales[2]));
    // Scales 2, 2, 2 pass and give a scale of 2; scales 2, 1, 1 end here as non-uniform. On that
    // return c.scale stays 1, so the scale has a meaning only for a conformal matrix.
    if (!nearly(scales[0], scales[1], 1e-10) || !nearly(scales[0], scales[2], 1e-10)) {
      c.kind = kQeGiXformNonUniform;
      return c;
    }
  }
  if (scale < 1.0 && (std::fabs(xy) > 1e-10 || std::fabs(yz) > 1e-10 || std::fabs(zx) > 1e-10)) {
    c.kind = kQeGiXformNonUniform;
    return c;
  }
  c.kind = kQeGiXformConformal;
  c.scale = scale;
  c.diagonal = std::fabs(m(0, 1)) <= 1e-10 && std::fabs(m(0, 2)) <= 1e-10 && std::fabs(m(1, 2)) <= 1e-10;
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Translation node

QeRxClass* QeGiTranslationXformImpl::classDescriptor() const { return qegiClassAt(kQeGiClassTranslationXform); }

// Answers for its own class first and leaves all other requests to the base class.
QeRxObject* QeGiTranslationXformImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassTranslationXform), pClass)) return answer;
  return QeGiXformOptimizer::queryProtocol(pClass);
}

QeGiTranslationXformImpl::~QeGiTranslationXformImpl() = default;

// The offset is copied from the owner's matrix at this moment, so the owner has to call again
// after each change. With null the old offset stays but the node becomes inactive, and linkTarget
// then passes it by.
void QeGiTranslationXformImpl::setOwnerXform(QeGiXformImpl* owner) {
  m_owner = owner;
  if (owner) m_translation = owner->matrix().translation();
  m_active = owner != nullptr;
}

QeGiConveyorGeometry* QeGiTranslationXformImpl::optimizedGeometry() {
  // Sources linked here skip the owner, so the owner's destination is taken over before the node
  // is handed out.
  if (m_owner) storeDestGeometry(m_owner->destGeometry());
  return this;
}

// For use without an owner: the link to one is dropped and the offset is given directly. An offset
// such as (1e-12, 0, 0) counts as zero under the 1e-10 tolerance and leaves the node inactive.
void QeGiTranslationXformImpl::setTranslation(const QeGeVector3d& translation) {
  m_owner = nullptr;
  m_translation = translation;
  m_active = !translation.isZeroLength(QeGeTolerance(1e-10, 1e-10));
}

QeGiConveyorGeometry& QeGiTranslationXformImpl::linkTarget() {
  // The owner decides, since its matrix may no longer be a translation. This does not loop: for a
  // translation the owner asks optimizedGeometry, which returns this node directly.
  if (m_owner) return m_owner->linkTarget();
  if (m_active) return *this;
  return destGeometry();
}

void QeGiTranslationXformImpl::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                             const QeGeVector3d* extrusion) {
  dest().circle3ptProc(mapPoint(a), mapPoint(b), mapPoint(c), extrusion);
}

void QeGiTranslationXformImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                          const QeGeVector3d* extrusion) {
  // Only points move. Radius, normal and extrusion are the same after a translation and pass
  // unchanged, here and in the other curve methods of this node.
  dest().circleProc(mapPoint(center), radius, normal, extrusion);
}

void QeGiTranslationXformImpl::circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                                  std::int32_t arcType, const QeGeVector3d* extrusion) {
  dest().circularArc3ptProc(mapPoint(a), mapPoint(b), mapPoint(c), arcType, extrusion);
}

void QeGiTranslationXformImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                               const QeGeVector3d& start, double sweep, std::int32_t arcType,
                                               const QeGeVector3d* extrusion) {
  dest().circularArcProc(mapPoint(center), radius, normal, start, sweep, arcType, extrusion);
}

void QeGiTranslationXformImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                            std::int32_t arcType, const QeGeVector3d* extrusion) {
  // The incoming arc is const, so a member copy is moved and sent on.
  m_arc = arc;
  m_arc.setCenter(mapPoint(arc.center()));
  QeGePoint3d ends[2];
  if (endPoints) {
    ends[0] = mapPoint(endPoints[0]);
    ends[1] = mapPoint(endPoints[1]);
  }
  // Absent end points stay absent: the local array is passed only if the caller gave one.
  dest().ellipArcProc(m_arc, endPoints ? ends : nullptr, arcType, extrusion);
}

void QeGiTranslationXformImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  m_nurbs = curve;
  m_nurbs.transformBy(matrix());
  dest().nurbsProc(m_nurbs);
}

// ---------------------------------------------------------------------------
// Transform node

QeRxClass* QeGiXformImpl::classDescriptor() const { return qegiClassAt(kQeGiClassXform); }

QeRxObject* QeGiXformImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassXform), pClass)) return answer;
  return QeGiXform::queryProtocol(pClass);
}

QeGiXformImpl::~QeGiXformImpl() {
  // The optimizer holds a plain pointer back to this node and may outlive it through another
  // reference, so the pointer is cleared here.
  if (m_optimizer) m_optimizer->setOwnerXform(nullptr);
}

// The choice depends on m_kind alone, which is why setTransform calls this again after it has
// stored the new class.
QeGiConveyorGeometry& QeGiXformImpl::linkTarget() {
  if (m_kind == kQeGiXformIdentity) return destGeometry();
  if (m_kind == kQeGiXformTranslation) {
    QeGiConveyorGeometry* optimized = m_optimizer ? m_optimizer->optimizedGeometry() : nullptr;
    return optimized ? *optimized : destGeometry();
  }
  return *this;
}

void QeGiXformImpl::setTransform(const QeGeMatrix3d& m) {
  const bool wasIdentity = m_kind == kQeGiXformIdentity;
  const bool wasOptimized = m_kind >= kQeGiXformTranslation;
  Classified c;
  bool square = true;
  // Stops at the first entry that differs from the identity. Together with the plain bottom row
  // this leaves only the last column to tell a move from an identity: (5, 0, 0) is a translation,
  // (0, 0, 0) an identity.
  for (int r = 0; r < 3 && square; ++r)
    for (int col = 0; col < 3 && square; ++col) square = nearly(m(r, col), r == col ? 1.0 : 0.0, kIdentityTol);
  // Any other bottom row counts as perspective, even 0, 0, 0, 2, because mapPoint then has to
  // divide by w.
  const bool plainRow = m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
  if (square && plainRow) {
    const bool moves = !nearly(m(0, 3), 0.0, kIdentityTol) || !nearly(m(1, 3), 0.0, kIdentityTol) ||
                       !nearly(m(2, 3), 0.0, kIdentityTol);
    c.kind = moves ? kQeGiXformTranslation : kQeGiXformIdentity;
  } else {
    c = classifyGeneral(m, !plainRow);
  }
  if (c.kind == kQeGiXformTranslation) {
    QeSmartPtr<QeGiXformOptimizer> optimizer = m_optimizer;
    // An optimizer made for an earlier translation is used again, so moving back and forth between
    // classes creates it once.
    if (!optimizer || m_optimizerKind != kQeGiXformTranslation) {
      QeRxClass* cls = qegiClassAt(kQeGiClassTranslationXform);
      if (!cls) throw QeError(eQeNotInitializedYet);
      QeRxObjectPtr object = cls->newInstance();
      optimizer = QeGiXformOptimizer::cast(object.get());
      if (!optimizer) throw QeError(eQeNotThatKindOfClass);
    }
    // Everything that can fail is done: commit.
    m_optimizer = optimizer;
    m_optimizerKind = kQeGiXformTranslation;
  }
  // Nothing was changed before the commit, so a throw above leaves the old matrix, class and links
  // in force.
  m_xform = m;
  m_kind = c.kind;
  m_scale = c.scale;
  m_mirror = c.mirror;
  m_perspective = c.perspective;
  m_diagonal = c.diagonal;
  // Has to follow the storing of the matrix, because the optimizer reads its offset from it.
  if (m_kind == kQeGiXformTranslation) m_optimizer->setOwnerXform(this);
  const bool isIdentity = m_kind == kQeGiXformIdentity;
  const bool isOptimized = m_kind >= kQeGiXformTranslation;
  // Sources keep the target they were given, so they are linked anew when one of the two tests
  // changes. Replacing one translation by another leaves the links alone; the new offset reached
  // the optimizer above.
  if (wasIdentity != isIdentity || wasOptimized != isOptimized) setSourcesDest(linkTarget());
}

QeGePoint3d QeGiXformImpl::mapPoint(const QeGePoint3d& p) const {
  const QeGeMatrix3d& m = m_xform;
  if (m_perspective) {
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    const QeGePoint3d q(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                        m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                        m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
    // With an identity above a bottom row of 0, 0, 0, 2, the point (4, 0, 0) gives w = 2 and
    // becomes (2, 0, 0). Where w is 0 the undivided point is returned to avoid a division by zero.
    return w != 0.0 ? QeGePoint3d(q.x / w, q.y / w, q.z / w) : q;
  }
  // Shortcut that leaves out the six off-diagonal products. Scale 2 with a move of (1, 0, 0) takes
  // (1, 1, 1) to (3, 2, 2).
  if (m_diagonal && m_kind == kQeGiXformConformal)
    return QeGePoint3d(m(0, 0) * p.x + m(0, 3), m(1, 1) * p.y + m(1, 3), m(2, 2) * p.z + m(2, 3));
  return QeGePoint3d(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                     m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                     m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

// The bits add up: a plain conformal matrix gives 1, and the same with a perspective row gives 1 +
// 4 = 5.
std::uint32_t QeGiXformImpl::boundsFlags() const {
  if (m_kind == kQeGiXformIdentity) return 0;
  std::uint32_t flags = 1;
  if (m_kind > kQeGiXformConformal) flags |= 2;
  if (m_kind == kQeGiXformDegenerate || m_perspective) flags |= 4;
  return flags;
}

// A mirror turns every loop round: the first index stays, the rest reverse,
// and the per-edge arrays of each loop with them.
void QeGiXformImpl::reorderLoops(std::int32_t size, const std::int32_t*& list, const QeGiEdgeData*& edges) {
  // Without a mirror both pointers stay on the caller's arrays and nothing is copied.
  if (!m_mirror || !list || size <= 0) return;
  m_faceList.assign(list, list + size);
  const QeGiEdgeData* in = edges;
  if (in) {
    std::size_t edgeCount = 0;
    for (std::int32_t i = 0; i < size;) {
      // Each loop is a count followed by that many indices. The count may be negative, so its size
      // is taken with abs, and the sign stays in the copied list.
      const std::int32_t n = std::abs(list[i]);
      edgeCount += static_cast<std::size_t>(n);
      i += 1 + n;
    }
    auto copy = [edgeCount](auto* from, auto& to) {
      if (from) to.assign(from, from + edgeCount);
    };
    copy(in->colors, m_edges.colors);
    copy(in->trueColors, m_edges.trueColors);
    copy(in->layers, m_edges.layers);
    copy(in->linetypes, m_edges.linetypes);
    copy(in->selectionMarkers, m_edges.markers);
    copy(in->visibility, m_edges.visibility);
  }
  std::size_t edge = 0;
  for (std::int32_t i = 0; i < size;) {
    const std::int32_t n = std::abs(m_faceList[i]);
    if (i + 1 + n > size) break;
    std::int32_t* loop = m_faceList.data() + i + 1;
    // The list 4, 0, 1, 2, 3 becomes 4, 0, 3, 2, 1. Its edges a, b, c, d become d, c, b, a, since
    // the first edge now runs from 0 to 3, which was the last one before.
    if (n > 1) std::reverse(loop + 1, loop + n);
    if (in && n > 0) {
      // Edge k runs from vertex k to k + 1; reversed, the edges of the
      // loop come in reverse order.
      auto flip = [&](auto* from, auto& to) {
        if (from) std::reverse(to.begin() + static_cast<std::ptrdiff_t>(edge),
                               to.begin() + static_cast<std::ptrdiff_t>(edge + n));
      };
      flip(in->colors, m_edges.colors);
      flip(in->trueColors, m_edges.trueColors);
      flip(in->layers, m_edges.layers);
      flip(in->linetypes, m_edges.linetypes);
      flip(in->selectionMarkers, m_edges.markers);
      flip(in->visibility, m_edges.visibility);
    }
    edge += static_cast<std::size_t>(n);
    i += 1 + n;
  }
  list = m_faceList.data();
  if (in) {
    // The caller's pointer is tested and not the vector, because the vector may still hold values
    // from an earlier call. The result points into this node and lasts until the next call that
    // fills these buffers.
    m_edgeData.colors = in->colors ? m_edges.colors.data() : nullptr;
    m_edgeData.trueColors = in->trueColors ? m_edges.trueColors.data() : nullptr;
    m_edgeData.layers = in->layers ? m_edges.layers.data() : nullptr;
    m_edgeData.linetypes = in->linetypes ? m_edges.linetypes.data() : nullptr;
    m_edgeData.selectionMarkers = in->selectionMarkers ? m_edges.markers.data() : nullptr;
    m_edgeData.visibility = in->visibility ? m_edges.visibility.data() : nullptr;
    edges = &m_edgeData;
  }
}

void QeGiXformImpl::sendSampled(const QeGeCurve3d& curve, double from, double to, const QeGeVector3d* normal,
                                const QeGeVector3d* extrusion, bool close) {
  QeGePoint3dArray samples;
  QeGeDoubleArray params;
  curve.getSamplePoints(from, to, 0.0, samples, params);
  std::vector<QeGePoint3d> points(samples.begin(), samples.end());
  // Rounding at an angle of 2 pi can leave the last sample a hair away from the first, so it is
  // overwritten to close the curve exactly.
  if (close && !points.empty()) points.back() = points.front();
  // The samples lie on the curve before the transform and go to this node's own polylineProc, not
  // to dest(). Mapping them here as well would apply the matrix twice.
  polylineProc(static_cast<std::int32_t>(points.size()), points.data(), normal, extrusion, -1);
}

// Not for perspective, which may turn an ellipse into another curve; each caller samples the curve
// in that case before it gets here. End points come in unmapped and are mapped here.
void QeGiXformImpl::sendEllipse(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                const QeGeVector3d* extrusion) {
  m_arc = arc;
  m_arc.transformBy(m_xform);
  QeGePoint3d ends[2];
  if (endPoints) {
    ends[0] = mapPoint(endPoints[0]);
    ends[1] = mapPoint(endPoints[1]);
  }
  dest().ellipArcProc(m_arc, endPoints ? ends : nullptr, arcType, mapExtrusion(extrusion));
}

void QeGiXformImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                               const QeGeVector3d* extrusion) {
  // Tested before the class, because a matrix with a perspective row can still be classed as
  // conformal.
  if (m_perspective) {
    const QeGeCircArc3d circle(center, normal, radius);
    sendSampled(circle, 0.0, 2.0 * kPi, &normal, extrusion, true);
    return;
  }
  if (m_kind == kQeGiXformConformal) {
    QeGeVector3d n = mapVector(normal);
    // Mapping scales the normal too, so it is brought back to unit length, and the scale goes into
    // the radius alone: radius 3 at scale 2 is sent as 6.
    if (n.lengthSqrd() > 0.0) n /= n.length();
    dest().circleProc(mapPoint(center), radius * m_scale, n, mapExtrusion(extrusion));
    return;
  }
  // A circle without radius has no axes to build an ellipse from, so it goes out as a single
  // point.
  if (radius == 0.0) {
    const QeGePoint3d point = mapPoint(center);
    dest().polylineProc(1, &point, nullptr, mapExtrusion(extrusion), -1);
    return;
  }
  const QeGeEllipArc3d ellipse{QeGeCircArc3d(center, normal, radius)};
  // The full circle, closed at its own start point.
  QeGeEllipArc3d mapped = ellipse;
  mapped.transformBy(m_xform);
  const QeGePoint3d start = mapped.startPoint();
  const QeGePoint3d ends[2] = {start, start};
  m_arc = mapped;
  dest().ellipArcProc(m_arc, ends, kQeGiArcChord, mapExtrusion(extrusion));
}

void QeGiXformImpl::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                  const QeGeVector3d* extrusion) {
  if (m_kind == kQeGiXformConformal && !m_perspective) {
    dest().circle3ptProc(mapPoint(a), mapPoint(b), mapPoint(c), mapExtrusion(extrusion));
    return;
  }
  // The circle is found before the transform, since a circle through the mapped points would be
  // wrong. With x doubled, (1, 0), (0, 1), (-1, 0) map to points on a circle of radius 2.5, while
  // the true image is an ellipse with half axes 2 and 1.
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(a, b, c, status);
  // No circle could be built. Status 8 sends all three mapped points, any other failure only the
  // first.
  if (status != 0) {
    const QeGePoint3d points[3] = {mapPoint(a), mapPoint(b), mapPoint(c)};
    dest().polylineProc(status == 8 ? 3 : 1, points, nullptr, mapExtrusion(extrusion), -1);
    return;
  }
  // An arc set from three points covers just the stretch between them, so it is opened to a full
  // turn.
  arc.setAngles(0.0, 2.0 * kPi);
  if (m_perspective) {
    const QeGeVector3d normal = arc.normal();
    sendSampled(arc, 0.0, 2.0 * kPi, &normal, extrusion, true);
    return;
  }
  sendEllipse(QeGeEllipArc3d(arc), nullptr, kQeGiArcChord, extrusion);
}

void QeGiXformImpl::circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                       std::int32_t arcType, const QeGeVector3d* extrusion) {
  if (m_kind == kQeGiXformConformal && !m_perspective) {
    dest().circularArc3ptProc(mapPoint(a), mapPoint(b), mapPoint(c), arcType, mapExtrusion(extrusion));
    return;
  }
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(a, b, c, status);
  if (status != 0) {
    const QeGePoint3d points[3] = {mapPoint(a), mapPoint(b), mapPoint(c)};
    // When no arc fits the points, a simple arc becomes an open line and the other arc types a
    // closed polygon.
    if (arcType == kQeGiArcSimple)
      dest().polylineProc(3, points, nullptr, mapExtrusion(extrusion), -1);
    else
      dest().polygonProc(3, points, nullptr, mapExtrusion(extrusion));
    return;
  }
  if (m_perspective) {
    const QeGeVector3d normal = arc.normal();
    sendSampled(arc, arc.startAng(), arc.endAng(), &normal, extrusion, false);
    return;
  }
  // The given first and last points are passed along, so the ends are mapped from them and not
  // worked out from angles.
  const QeGePoint3d ends[2] = {a, c};
  sendEllipse(QeGeEllipArc3d(arc), ends, arcType, extrusion);
}

void QeGiXformImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                    const QeGeVector3d& start, double sweep, std::int32_t arcType,
                                    const QeGeVector3d* extrusion) {
  if (m_kind == kQeGiXformConformal && !m_perspective) {
    const QeGeVector3d s = mapVector(start);
    // The normal is rebuilt from the mapped start and the mapped direction of travel, so a
    // positive sweep still runs the right way after a mirror. With x negated, start (1, 0, 0) and
    // normal (0, 0, 1) give (-1, 0, 0) and (0, 0, -1).
    const QeGeVector3d n = s.crossProduct(mapVector(normal.crossProduct(start)));
    dest().circularArcProc(mapPoint(center), radius * m_scale, n, s, sweep, arcType, mapExtrusion(extrusion));
    return;
  }
  // Angles are measured from the start vector, so the arc runs from 0 to sweep.
  const QeGeCircArc3d arc(center, normal, start, radius, 0.0, sweep);
  if (m_perspective) {
    sendSampled(arc, 0.0, sweep, &normal, extrusion, false);
    return;
  }
  sendEllipse(QeGeEllipArc3d(arc), nullptr, arcType, extrusion);
}

void QeGiXformImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                 const QeGeVector3d* extrusion) {
  if (m_perspective) {
    const QeGeVector3d normal = arc.normal();
    sendSampled(arc, arc.startAng(), arc.endAng(), &normal, extrusion, false);
    return;
  }
  sendEllipse(arc, endPoints, arcType, extrusion);
}

// There is no branch on the matrix class here: the whole matrix is applied to a member copy, and
// the result stays a NURBS curve.
void QeGiXformImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  m_nurbs = curve;
  m_nurbs.transformBy(m_xform);
  dest().nurbsProc(m_nurbs);
}
