/*
 * Takes model and eye geometry to the output, through a nested chain of clip stages when there are
 * any. The two entry nodes do the first transform: straight to the output without a stage,
 * otherwise into the innermost stage's clip space. Each stage clips and then passes its result on
 * to the enclosing stage's clip space, and the outermost one delivers to the destination. Changes
 * of the eye, the model stack or the stages end in update(), which recomputes the entry
 * transforms, while inverse matrices are computed only when asked for and are marked invalid by
 * whatever changes their source.
 */
#include "graphics/gi/QeGiModelToViewProc.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiModelToViewProc, QeRxObject, kQeGiClassModelToViewProc)

namespace {

// The largest length of the three axis columns.
double scaleOf(const QeGeMatrix3d& m) {
  // Squared lengths are compared so that one root is enough: axes of lengths 1, 2 and 3 give the
  // root of 9, which is 3. The result is never negative, even for a mirroring matrix.
  return std::sqrt(std::max({m.getCsXAxis().lengthSqrd(), m.getCsYAxis().lengthSqrd(), m.getCsZAxis().lengthSqrd()}));
}

bool isIdentity(const QeGeMatrix3d& m) {
  // The comparison is exact. A matrix that differs from identity only by rounding counts as a real
  // transform, which costs a multiplication but loses nothing.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m(r, c) != (r == c ? 1.0 : 0.0)) return false;
  return true;
}

// With the fourth-row division.
QeGePoint3d mapped(const QeGeMatrix3d& m, const QeGePoint3d& p) {
  const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
  const QeGePoint3d q = m * p;
  // A w of 1 needs no division and a w of 0 allows none, so in both cases the product is returned
  // as it is. With w = 2 a product of (4, 6, 8) becomes (2, 3, 4).
  return w != 0.0 && w != 1.0 ? QeGePoint3d(q.x / w, q.y / w, q.z / w) : q;
}

}  // namespace

// ---------------------------------------------------------------------------
// Deviation objects

double QeGiDeviationImpl::value(std::int32_t type) const {
  // The sign is tested before the cast, which would turn a negative type into a huge index. With
  // no values set, any type throws.
  if (type < 0 || static_cast<std::size_t>(type) >= m_values.size()) throw QeError(eQeInvalidIndex);
  return m_values[static_cast<std::size_t>(type)];
}

double QeGiDeviationImpl::deviation(std::int32_t type, const QeGePoint3d& point) const {
  return m_source ? m_source->deviation(type, point) : value(type);
}

double QeGiModelDeviationImpl::deviation(std::int32_t type, const QeGePoint3d& point) const {
  const QeGeMatrix3d* top = m_owner.modelToWorld();
  if (m_source) return top ? scaleOf(*top) * m_source->deviation(type, mapped(*top, point)) : m_source->deviation(type, point);
  return top ? value(type) * scaleOf(*top) : value(type);
}

double QeGiEyeDeviationImpl::deviation(std::int32_t type, const QeGePoint3d& point) const {
  // The source expects world points, so the eye point is carried there first; its answer is
  // returned unchanged.
  if (m_source) return m_source->deviation(type, mapped(m_owner.eyeToWorldTransform(), point));
  return value(type);
}

// ---------------------------------------------------------------------------
// Clip stages

QeGiClipStage::QeGiClipStage() : m_clipper(new QeStaticRxObject<QeGiOrthoClipperImpl>()) {
  // Inside a stage the order is fixed: sources feed the clipper, and the clipper feeds the onward
  // transform.
  onward.input().addSourceNode(m_clipper->output());
}

// Runs before the members are destroyed, so both ends of the link still exist.
QeGiClipStage::~QeGiClipStage() { onward.input().removeSourceNode(m_clipper->output()); }

void QeGiClipStage::addSourceNode(QeGiConveyorOutput& source) { m_clipper->input().addSourceNode(source); }

void QeGiClipStage::removeSourceNode(QeGiConveyorOutput& source) { m_clipper->input().removeSourceNode(source); }

void QeGiClipStage::setClipBoundary(const QeGiClipBoundary& clip, const QeGiAbstractClipBoundary* extra,
                                    QeGiConveyorContext* context) {
  m_clipper->setDrawContext(context);
  // Front is towards the viewer: the upper limit along the clip space's Z.
  const auto* several = dynamic_cast<const QeGiClipLoops*>(extra);
  // A single loop needs no special treatment and goes to setBoundary with the boundary's own
  // points. The cast gives null when there is no extra boundary.
  if (several && several->type() == QeGiClipLoops::kType && several->counts.size() > 1) {
    std::vector<std::vector<QeGePoint2d>> loops;
    std::size_t at = 0;
    for (const int count : several->counts) {
      // Only the size of a count matters here, so -3 takes three points just as 3 does.
      const std::size_t n = static_cast<std::size_t>(count < 0 ? -static_cast<long>(count) : count);
      // Compared with the points that remain, so the ranges below cannot run past the end. Counts
      // 4 and -3 over 7 points give loops of points 0 to 3 and 4 to 6; counts 4 and 4 stop here at
      // the second, as only 3 points remain.
      if (n > several->points.size() - at) break;
      loops.emplace_back(several->points.begin() + static_cast<std::ptrdiff_t>(at),
                         several->points.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    // Counts that do not add up to the points: the boundary's own points
    // clip instead.
    if (at == several->points.size() && loops.size() == several->counts.size()) {
      // Both tests above are needed: counts 4, 3 and 5 over 7 points use up the points after two
      // loops, and only the loop count shows that the third is missing.
      m_clipper->setBoundaryLoops(loops, clip.clippingBack, clip.backClipZ, clip.clippingFront, clip.frontClipZ);
      return;
    }
  }
  m_clipper->setBoundary(clip.points, clip.clippingBack, clip.backClipZ, clip.clippingFront, clip.frontClipZ);
}

namespace {

// Fixed deviations are world lengths; the clipper measures in its clip
// space, where a scaled boundary makes them larger or smaller.
std::vector<double> valuesInClipSpace(const std::vector<double>& values, const QeGeMatrix3d& clipToWorld) {
  const double scale = clipToWorld.scale();
  // A scale of zero, below zero or NaN cannot be divided by usefully, so the values stay as they
  // are. With a scale of 2, where one clip unit is two world units, a deviation of 0.5 becomes
  // 0.25.
  if (scale == 1.0 || !(scale > 0.0)) return values;
  std::vector<double> scaled(values);
  for (double& v : scaled) v /= scale;
  return scaled;
}

}  // namespace

// The clipper asks in its own clip space while the source answers in world space, so the point
// goes out to the world and the length comes back divided by the scale.
double QeGiClipStage::deviation(std::int32_t type, const QeGePoint3d& point) const {
  if (!deviationSource) return 0.0;
  return deviationSource->deviation(type, mapped(clipToWorld, point)) / scaleOf(clipToWorld);
}

// ---------------------------------------------------------------------------
// Processor

QeRxClass* QeGiModelToViewProcImpl::classDescriptor() const { return qegiClassAt(kQeGiClassModelToViewProc); }

QeRxObject* QeGiModelToViewProcImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassModelToViewProc), pClass)) return answer;
  return QeGiModelToViewProc::queryProtocol(pClass);
}

// The object's own address in m_deviationInEffect means that fixed values apply; any other address
// is a deviation object given by the caller.
QeGiModelToViewProcImpl::QeGiModelToViewProcImpl()
    : m_modelDeviation(*this), m_deviationInEffect(this), m_eyeDeviation(*this) {}

QeGiModelToViewProcImpl::~QeGiModelToViewProcImpl() {
  while (m_clipStage) {
    QeGiClipStage* stage = m_clipStage;
    // Read before the stage is deleted, because the link to the enclosing stage lives in it.
    m_clipStage = stage->previous;
    // An empty stage was never connected to the entries, so it has no links to undo.
    if (stage->emptyCount == 0) {
      stage->removeSourceNode(m_modelEntry.output());
      stage->removeSourceNode(m_eyeEntry.output());
    }
    delete stage;
  }
}

std::size_t QeGiModelToViewProcImpl::clipStageCount() const {
  std::size_t count = 0;
  // Pushes made inside an empty stage only raise its emptyCount, so they do not add to this
  // number.
  for (const QeGiClipStage* stage = m_clipStage; stage; stage = stage->previous) ++count;
  return count;
}

void QeGiModelToViewProcImpl::setDrawContext(QeGiConveyorContext* context) {
  m_drawContext = context;
  m_modelEntry.setDrawContext(context);
  m_eyeEntry.setDrawContext(context);
}

void QeGiModelToViewProcImpl::setDestGeometry(QeGiConveyorGeometry& geometry) {
  // Remembered because pushing the first stage and popping the last one connect to it again. Only
  // the address is kept, so the geometry must outlive its use here.
  m_dest = &geometry;
  if (m_outermostClipStage) {
    m_outermostClipStage->setDestGeometry(geometry);
    return;
  }
  m_modelEntry.output().setDestGeometry(geometry);
  m_eyeEntry.output().setDestGeometry(geometry);
}

void QeGiModelToViewProcImpl::setEyeToOutputTransform(const QeGeMatrix3d& matrix) {
  m_worldOutput = false;
  m_eyeToOutput = matrix;
  update();
}

void QeGiModelToViewProcImpl::setWorldOutput(bool on) {
  m_worldOutput = on;
  // Turning world output off leaves the last matrix in place until setEyeToOutputTransform gives
  // another.
  if (on) m_eyeToOutput = eyeToWorldTransform();
  update();
}

void QeGiModelToViewProcImpl::setEyeCoordinateSystem(const QeGePoint3d& origin, const QeGeVector3d& xAxis,
                                                     const QeGeVector3d& yAxis, const QeGeVector3d& zAxis) {
  // Read before afterWorldToEye overwrites the flag: it needs the old state to tell whether
  // anything changed.
  const bool wasSet = m_worldToEyeSet;
  m_eyeToWorld.setCoordSystem(origin, xAxis, yAxis, zAxis);
  m_eyeToWorldValid = true;
  m_worldToEye = m_eyeToWorld.inverse();
  afterWorldToEye(wasSet, true);
}

void QeGiModelToViewProcImpl::setWorldToEyeTransform(const QeGeMatrix3d& matrix) {
  const bool wasSet = m_worldToEyeSet;
  m_worldToEye = matrix;
  afterWorldToEye(wasSet, false);
}

void QeGiModelToViewProcImpl::afterWorldToEye(bool wasSet, bool inverseGiven) {
  m_worldToEyeSet = !isIdentity(m_worldToEye);
  // Identity before and after means that no result can differ, so the update is skipped.
  if (!m_worldToEyeSet && !wasSet) return;
  if (!m_stack.empty() || !inverseGiven) {
    m_eyeToModelValid = false;
  } else {
    // With no model transform, model and world space are the same, so the inverse already at hand
    // serves for both.
    m_eyeToModel = m_eyeToWorld;
    m_eyeToModelValid = true;
  }
  if (!inverseGiven) {
    // The inverse of identity is known at once; any other matrix is inverted when
    // eyeToWorldTransform is first asked for it.
    m_eyeToWorldValid = !m_worldToEyeSet;
    if (m_eyeToWorldValid) m_eyeToWorld.setToIdentity();
  }
  // Comes after the validity flags are settled, since it may compute the inverse, and before
  // update(), which uses the result.
  if (m_worldOutput) m_eyeToOutput = eyeToWorldTransform();
  update();
}

const QeGeMatrix3d& QeGiModelToViewProcImpl::eyeToWorldTransform() const {
  // Computed on first use and then kept. The reference returned is to the kept matrix, so its
  // contents change when the eye does.
  if (!m_eyeToWorldValid) {
    m_eyeToWorld = m_worldToEye.inverse();
    m_eyeToWorldValid = true;
  }
  return m_eyeToWorld;
}

const QeGeMatrix3d& QeGiModelToViewProcImpl::eyeToModelTransform() const {
  if (!m_eyeToModelValid) {
    m_eyeToModel = m_modelToEye.inverse();
    m_eyeToModelValid = true;
  }
  return m_eyeToModel;
}

void QeGiModelToViewProcImpl::pushModelTransform(const QeGeMatrix3d& matrix) {
  // Each entry is the full product down to the world, so the top alone is the model-to-world
  // matrix and a pop needs no inverse. After pushing A and then B the top is A * B, and a point
  // goes through B first.
  m_stack.push_back(m_stack.empty() ? matrix : m_stack.back() * matrix);
  m_worldToModelValid = false;
  m_eyeToModelValid = false;
  update();
}

void QeGiModelToViewProcImpl::popModelTransform() {
  // A pop without a matching push throws before anything has changed.
  if (m_stack.empty()) throw QeError(eQeInvalidIndex);
  m_stack.pop_back();
  m_worldToModelValid = false;
  m_eyeToModelValid = false;
  update();
}

QeGeMatrix3d QeGiModelToViewProcImpl::modelToWorldTransform() const {
  return m_stack.empty() ? QeGeMatrix3d() : m_stack.back();
}

const QeGeMatrix3d& QeGiModelToViewProcImpl::worldToModelTransform() const {
  if (!m_worldToModelValid) {
    m_worldToModel = m_stack.empty() ? QeGeMatrix3d() : m_stack.back().inverse();
    m_worldToModelValid = true;
  }
  return m_worldToModel;
}

void QeGiModelToViewProcImpl::update() {
  const QeGeMatrix3d* top = modelToWorld();
  // Multiplies only when both matrices are present, so a missing one adds no rounding.
  if (m_worldToEyeSet && top)
    m_modelToEye = m_worldToEye * *top;
  else if (top)
    m_modelToEye = *top;
  else if (m_worldToEyeSet)
    m_modelToEye = m_worldToEye;
  else
    m_modelToEye.setToIdentity();
  if (!m_clipStage) {
    // Through the eye and back would only add rounding.
    if (m_worldOutput)
      m_modelEntry.setTransform(top ? *top : QeGeMatrix3d());
    else
      m_modelEntry.setTransform(m_eyeToOutput * m_modelToEye);
    m_eyeEntry.setTransform(m_eyeToOutput);
    return;
  }
  // Inside a stage the entries go only as far as the innermost clip space; the stages' onward
  // transforms do the rest of the way.
  const QeGeMatrix3d& toClip = m_clipStage->worldToClip;
  m_modelEntry.setTransform(top ? toClip * *top : toClip);
  m_eyeEntry.setTransform(toClip * eyeToWorldTransform());
}

void QeGiModelToViewProcImpl::setStageDeviation(QeGiClipStage& stage) {
  // Null when fixed values apply, because the clipper then holds its own numbers and the stage has
  // no source to ask.
  stage.deviationSource = m_deviationInEffect != this ? m_deviationInEffect : nullptr;
}

void QeGiModelToViewProcImpl::pushClipStage(QeGiClipBoundary* boundary) { pushClipStageEx(boundary, nullptr); }

void QeGiModelToViewProcImpl::pushClipStageEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  // Nothing is pushed for a null boundary, so the caller must not pop for it either.
  if (!boundary) return;
  // Whatever is nested in an empty stage is empty too, so it is only counted. After one empty push
  // and two more the count is 3; two pops lower it to 1 and the third removes the stage.
  if (m_clipStage && m_clipStage->emptyCount > 0) {
    ++m_clipStage->emptyCount;
    return;
  }
  // Owned here until release() below, so an exception from the clipper destroys the new stage and
  // leaves the existing chain as it was.
  auto stage = std::make_unique<QeGiClipStage>();
  QeGiClipStage* previous = m_clipStage;
  stage->previous = previous;
  stage->boundary = *boundary;
  const QeGeMatrix3d& toClip = boundary->xToClipSpace;
  // The boundary's second matrix takes its own space into model space.
  const QeGeMatrix3d& blockTransform = boundary->inverseBlockRefXForm;
  const QeGeMatrix3d blockInverse = blockTransform.inverse();
  const QeGeMatrix3d* top = modelToWorld();
  // Reads from right to left: world to model, model to the boundary's own space, then to clip
  // space. clipToWorld is the same path backwards, starting with the inverse of toClip.
  stage->worldToClip = toClip * blockInverse * worldToModelTransform();
  stage->clipToWorld = (top ? *top : QeGeMatrix3d()) * blockTransform * toClip.inverse();

  // A boundary whose box cannot overlap the enclosing one's leaves nothing.
  const std::vector<QeGePoint2d>& points = boundary->points;
  if (previous && points.size() > 1 && previous->boundary.points.size() > 1) {
    const QeGeMatrix3d k = previous->worldToClip * stage->clipToWorld;
    QeGeVector3d axis = k * QeGeVector3d(0, 0, 1);
    // The outlines can be compared in x and y only if both prisms run along the same direction,
    // either way round. For tilted prisms the test is skipped and the stage is built normally.
    if (axis.length() > 1e-10 && std::fabs(std::fabs(axis.z / axis.length()) - 1.0) <= 1e-10) {
      double box1[4] = {1e300, 1e300, -1e300, -1e300};
      double box2[4] = {1e300, 1e300, -1e300, -1e300};
      auto add = [](double* box, double x, double y) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      };
      for (const QeGePoint2d& p : previous->boundary.points) add(box1, p.x, p.y);
      std::vector<QeGePoint2d> own(points);
      // Two points are opposite corners of a rectangle, and once rotated they no longer give its
      // extent. Turned by 45 degrees, (0, 0) and (2, 2) span a box of no width, while the added
      // corners (0, 2) and (2, 0) widen it to about 2.83.
      if (own.size() == 2) {
        own.emplace_back(points[0].x, points[1].y);
        own.emplace_back(points[1].x, points[0].y);
      }
      for (const QeGePoint2d& p : own) {
        const QeGePoint3d q = mapped(k, QeGePoint3d(p.x, p.y, 0.0));
        add(box2, q.x, q.y);
      }
      // Boxes that merely touch are not taken as empty: against an enclosing range of 0 to 10 in
      // x, a box starting at 12 is empty and one starting at 10 is not.
      if (box1[2] < box2[0] || box1[3] < box2[1] || box2[2] < box1[0] || box2[3] < box1[1]) {
        // Only recorded, with no links made, which popClipStage recognises by the count. An
        // enclosing stage exists here, so the outermost pointer stays valid.
        stage->emptyCount = 1;
        m_clipStage = stage.release();
        return;
      }
    }
  }
  // A boundary the clipper refuses (a single point) fails the push whole.
  stage->setClipBoundary(*boundary, extra, m_drawContext);
  // With a deviation object the clipper asks the stage, which converts between spaces for each
  // point; fixed values are converted once, here.
  if (m_deviationInEffect != this)
    stage->clipper().setDeviation(stage.get());
  else
    stage->clipper().setDeviationValues(valuesInClipSpace(m_deviationValues, stage->clipToWorld));
  QeGiClipStage* pushed = stage.release();
  m_clipStage = pushed;
  if (!m_outermostClipStage) m_outermostClipStage = pushed;
  // For the current model transform the world steps cancel out, so the short product is enough.
  m_modelEntry.setTransform(toClip * blockInverse);
  m_eyeEntry.setTransform(pushed->worldToClip * eyeToWorldTransform());
  if (previous) {
    // The entries move from the enclosing stage to the new one, which then becomes a source of the
    // enclosing stage. Left connected to both, geometry would reach the enclosing clipper without
    // passing the new one.
    previous->removeSourceNode(m_modelEntry.output());
    previous->removeSourceNode(m_eyeEntry.output());
    pushed->addSourceNode(m_modelEntry.output());
    pushed->addSourceNode(m_eyeEntry.output());
    pushed->onward.setTransform(previous->worldToClip * pushed->clipToWorld);
    previous->addSourceNode(*pushed);
  } else {
    pushed->addSourceNode(m_modelEntry.output());
    pushed->addSourceNode(m_eyeEntry.output());
    // For world output the path ends at the world; going through the eye and back would only add
    // rounding.
    pushed->onward.setTransform(m_worldOutput ? pushed->clipToWorld : m_eyeToOutput * m_worldToEye * pushed->clipToWorld);
    pushed->setDestGeometry(*m_dest);
  }
  setStageDeviation(*pushed);
  update();
}

void QeGiModelToViewProcImpl::popClipStage() {
  QeGiClipStage* stage = m_clipStage;
  if (!stage) throw QeError(eQeNotApplicable);
  // Undoes one push that was only counted; the stage and its transforms stay.
  if (stage->emptyCount > 1) {
    --stage->emptyCount;
    return;
  }
  if (stage->emptyCount == 0) {
    stage->removeSourceNode(m_modelEntry.output());
    stage->removeSourceNode(m_eyeEntry.output());
    if (QeGiClipStage* previous = stage->previous) {
      // Done in the reverse of the push: the stage is taken out of the enclosing one before the
      // entries feed that one directly again.
      previous->removeSourceNode(*stage);
      previous->addSourceNode(m_modelEntry.output());
      previous->addSourceNode(m_eyeEntry.output());
    } else {
      m_modelEntry.output().setDestGeometry(*m_dest);
      m_eyeEntry.output().setDestGeometry(*m_dest);
    }
  }
  // Must precede update(), which chooses the entries' target space by m_clipStage; with none left
  // they go straight to the output again.
  m_clipStage = stage->previous;
  if (!m_clipStage) m_outermostClipStage = nullptr;
  delete stage;
  update();
}

void QeGiModelToViewProcImpl::setDeviationValues(const std::vector<double>& values) {
  m_modelDeviation.setValues(values);
  m_eyeDeviation.setValues(values);
  // Kept as world lengths, since each later stage converts them by its own scale when it is
  // pushed.
  m_deviationValues = values;
  m_deviationInEffect = this;
}

void QeGiModelToViewProcImpl::setDeviation(const QeGiDeviation* deviation) {
  m_modelDeviation.setSource(deviation);
  m_eyeDeviation.setSource(deviation);
  // Null goes back to the fixed values. The pointer is kept as given, so the deviation object must
  // live as long as it is in effect.
  m_deviationInEffect = deviation ? deviation : this;
}
