/*
 * Stores a multiline as vertices, each with a direction, a miter and parameters per style element,
 * and derives all but the positions from the style, justification, scale and normal. Setters drop
 * whatever their change makes stale and leave the rest to recompute(), which runs when a changed
 * object closes and before a transformation. It finds a style, rebuilds directions and miters,
 * then fills in the missing element parameters. Filing stores the derived values as they are, so
 * loading and cloning do not recompute them. A missing style is replaced at the end of a read, by
 * a resolver after a DXF load, or by the audit.
 */
#include "database/entities/simple/QeDbMline.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/tables/QeDbMlineStyle.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

QeRxObjectPtr makeMline() { return QeRxObjectPtr(QeObjectWithImpl<QeDbMline, QeDbMlineImpl>::createInstance()); }

// An unchecked cast: the object must be a multiline. No open state is tested, which the field
// readers and writers below depend on.
QeDbMlineImpl* mlineOf(const QeDbObject* object) { return static_cast<const QeDbMline*>(object)->mlineImpl(); }

// A count of values that take at least `bitsEach` bits, against the bytes
// left (unknown when negative).
int checkedCount(std::int64_t count, std::int64_t bytesLeft, int bitsEach) {
  // Guards the allocation that follows a count read from a file. Five vertices of at least 18 bits
  // need 90 bits, rounded up to 12 bytes, and that is compared with what the filer has left. The
  // 64-bit product cannot overflow for a 32-bit count.
  if (count < 0) throw QeError(eQeEndOfFile);
  const std::int64_t bytes = (count * bitsEach + 7) / 8;
  qedbFieldCheckedCount(bytes, bytesLeft, 1);
  return static_cast<int>(count);
}

QeString idText(const QeDbObjectId& id) { return auditIdText(id); }

// One recover report about a missing style, counted as found and fixed.
void reportMissingStyle(QeAuditInfo* audit, const QeDbObject* mline, QeDbDatabase* db) {
  audit->printErrorForObject(mline, qedbFormatMessage(db, 573, idText(QeDbObjectId()).c_str()),
                             qedbFormatMessage(db, 497), QeString(u"Standard"));
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbMline, QeDbEntity, u"AcDbMline", makeMline)

QeDbMline::QeDbMline(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbMline::~QeDbMline() = default;
QeSmartPtr<QeDbMline> QeDbMline::createObject() { return qedbCreateObject<QeDbMline>(); }

// A null id and an object that does not open both give a null pointer, which callers take as "no
// style". An object of another class raises an error instead, so code that must survive a wrong id
// has to catch it or cast for itself.
QeSmartPtr<QeDbMlineStyle> qedbOpenMlineStyle(const QeDbObjectId& styleId) {
  QeDbObjectPtr object;
  if (styleId.isNull() || styleId.openObject(object, QeDb::kForRead) != 0 || !object) return {};
  QeSmartPtr<QeDbMlineStyle> style;
  style = object;  // eQeNotThatKindOfClass for another class
  return style;
}

// ---------------------------------------------------------------------------
// Accessors

QeDbObjectId QeDbMline::style() const {
  checkOpenForRead();
  return mlineImpl()->m_styleId;
}

// A new style can change the number of elements and their offsets, so the cached offset and the
// parameters of all vertices go. The line count follows if the style opens; for a null id it is
// set once recompute() has resolved a style.
void QeDbMline::setStyle(const QeDbObjectId& style) {
  checkOpenForWrite();
  QeDbMlineImpl* m = mlineImpl();
  m->m_styleId = style;
  m->invalidateOffset();
  if (QeSmartPtr<QeDbMlineStyle> s = qedbOpenMlineStyle(style)) m->m_lineCount = static_cast<std::uint8_t>(s->numElements());
  for (QeDbMlineVertex& v : m->m_vertices) v.elements.clear();
}

std::uint8_t QeDbMline::justification() const {
  checkOpenForRead();
  return mlineImpl()->m_justification;
}

// 0 aligns on the largest element offset, 1 on zero, 2 on the smallest. The value is stored
// without a range check; audit() reports anything above 2.
void QeDbMline::setJustification(std::uint8_t justification) {
  checkOpenForWrite();
  QeDbMlineImpl* m = mlineImpl();
  m->m_justification = justification;
  m->invalidateOffset();
  for (QeDbMlineVertex& v : m->m_vertices) v.elements.clear();
}

double QeDbMline::scale() const {
  checkOpenForRead();
  return mlineImpl()->m_scale;
}

// The cached justification offset stays valid because it is held in the style's unscaled units;
// fillDefaultElementParams() applies the scale afterwards.
void QeDbMline::setScale(double scale) {
  checkOpenForWrite();
  QeDbMlineImpl* m = mlineImpl();
  m->m_scale = scale;
  for (QeDbMlineVertex& v : m->m_vertices) v.elements.clear();
}

QeGeVector3d QeDbMline::normal() const {
  checkOpenForRead();
  return mlineImpl()->m_normal;
}

// Element parameters are not cleared here. The miters depend on the normal, and recomputeMiters()
// drops the parameters of each vertex whose miter really moves.
void QeDbMline::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  mlineImpl()->m_normal = qedbNormalizeSafe(normal);
}

bool QeDbMline::closed() const {
  checkOpenForRead();
  return (mlineImpl()->m_flags & QeDbMlineFlags::kClosed) != 0;
}

// Closing or opening changes the miters at the two ends; the next recompute finds that out by
// comparison, so nothing needs clearing here.
void QeDbMline::setClosed(bool closed) {
  checkOpenForWrite();
  QeDbMlineImpl* m = mlineImpl();
  m->m_flags = static_cast<std::uint16_t>(closed ? (m->m_flags | QeDbMlineFlags::kClosed)
                                                 : (m->m_flags & ~QeDbMlineFlags::kClosed));
}

// Bit 0, for vertices present, may lag behind the vertex list: appendVertex() does not set it, and
// the writers work it out from the list.
std::uint16_t QeDbMline::flags() const {
  checkOpenForRead();
  return mlineImpl()->m_flags;
}

int QeDbMline::numVertices() const {
  checkOpenForRead();
  return static_cast<int>(mlineImpl()->m_vertices.size());
}

// The reference points into the vertex vector and goes stale as soon as a vertex is appended or
// the list is otherwise resized.
const QeDbMlineVertex& QeDbMline::vertexAt(int index) const {
  checkOpenForRead();
  const auto& vertices = mlineImpl()->m_vertices;
  if (index < 0 || index >= static_cast<int>(vertices.size())) throw QeError(eQeInvalidIndex);
  return vertices[static_cast<std::size_t>(index)];
}

// Just the position is set. The direction, miter and element parameters come with the next
// recompute, which also adjusts the former last vertex.
void QeDbMline::appendVertex(const QeGePoint3d& position) {
  checkOpenForWrite();
  QeDbMlineVertex v;
  v.position = position;
  mlineImpl()->m_vertices.push_back(v);
}

// Gives direct access to the list, so nothing is invalidated on the caller's behalf. Parameters
// put in by hand survive a recompute as long as the vertex's miter stays equal within tolerance.
std::vector<QeDbMlineVertex>& QeDbMline::vertices() {
  checkOpenForWrite();
  return mlineImpl()->m_vertices;
}

std::uint8_t QeDbMline::lineCount() const {
  checkOpenForRead();
  return mlineImpl()->m_lineCount;
}

// ---------------------------------------------------------------------------
// Style and recomputation

void QeDbMlineImpl::resolveStyle() {
  // Tries the standard style first, then falls back on the dictionary. The fallback uses the
  // database pointer unchecked, so the multiline must belong to a database by then.
  QeDbDatabase* db = database();
  qedbStandardMlineStyleId(m_styleId, db);
  if (!m_styleId.isNull()) return;
  QeDbObjectPtr object = db->mlineStyleDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
  QeDbDictionaryPtr dictionary;
  dictionary = object;
  // Storage order: the first style the drawing holds.
  QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get(), 1);
  // An empty dictionary leaves the id null; callers have to reopen the style and allow for none.
  if (!it->atEnd()) m_styleId = it->objectId();
}

// The offset of the element that runs along the vertices. For elements at 0.5 and -0.5,
// justification 0 gives 0.5, 1 gives 0.0 and 2 gives -0.5. The result is cached, so whatever
// changes the style or the justification must call invalidateOffset().
double QeDbMlineImpl::justificationOffset() {
  if (m_justificationOffsetCache != kNoOffset) return m_justificationOffsetCache;
  if (m_styleId.isNull()) resolveStyle();
  QeSmartPtr<QeDbMlineStyle> style = qedbOpenMlineStyle(m_styleId);
  // Not cached: a later call looks for the style again.
  if (!style) return 0.0;
  double offset = 0.0;
  const int n = style->numElements();
  if (m_justification != 1 && n > 0) {
    offset = style->elementAt(0).offset;
    for (int i = 1; i < n; ++i) {
      const double o = style->elementAt(i).offset;
      offset = m_justification == 0 ? std::max(offset, o) : std::min(offset, o);
    }
  }
  m_justificationOffsetCache = offset;
  return offset;
}

// The steps depend on their order: the style decides the end angles, the miters decide which
// parameters are dropped, and the fill works on vertices left without any. With no style to open,
// or no vertices, the stored geometry stays as it is.
void QeDbMlineImpl::recompute() {
  if (m_styleId.isNull()) {
    resolveStyle();
    if (QeSmartPtr<QeDbMlineStyle> s = qedbOpenMlineStyle(m_styleId))
      m_lineCount = static_cast<std::uint8_t>(s->numElements());
    // The cache may hold an offset that belongs to no style or to an earlier one.
    invalidateOffset();
  }
  QeSmartPtr<QeDbMlineStyle> style = qedbOpenMlineStyle(m_styleId);
  if (!style) return;
  if (recomputeMiters(style.get())) fillDefaultElementParams(style.get());
}

namespace {

// The miter between the previous and the current direction, on the left of
// the current one.
QeGeVector3d miterOf(const QeGeVector3d& previous, const QeGeVector3d& current, const QeGeVector3d& normal) {
  // For unit directions this difference lies on the bisector of the corner. Going along x and then
  // along y, with the normal along z, it is (1, -1, 0); that is right of the current direction, so
  // it is negated and normalized to about (-0.707, 0.707, 0).
  QeGeVector3d m = previous - current;
  // Straight on there is no corner to bisect, and the perpendicular on the left serves: a line
  // along x with normal z gets the miter (0, 1, 0).
  if (m.isZeroLength()) {
    m = normal.crossProduct(current);
  } else {
    // The cross product with the current direction tells the side by its sign against the normal.
    // It vanishes when the path turns right back on itself; then the miter is kept pointing
    // against the current direction.
    const QeGeVector3d cm = current.crossProduct(m);
    const bool left = cm.isZeroLength() ? current.dotProduct(m) < 0.0 : normal.dotProduct(cm) > 0.0;
    if (!left) m.negate();
  }
  // A direction along the normal leaves no miter; kept zero rather than
  // failing the whole drawing.
  int status = 0;
  m.normalize(QeGeContext::gTol, status);
  return m;
}

// Gives the miter at an open end. With an angle of half pi and the normal along z, direction (1,
// 0, 0) becomes (0, 1, 0), the same side miterOf() chooses.
QeGeVector3d rotated(QeGeVector3d v, double angle, const QeGeVector3d& axis) {
  v.rotateBy(angle, axis);
  int status = 0;
  v.normalize(QeGeContext::gTol, status);
  return v;
}

}  // namespace

bool QeDbMlineImpl::recomputeMiters(const QeDbMlineStyle* style) {
  auto& vs = m_vertices;
  const std::size_t n = vs.size();
  if (n == 0) return false;
  // The miters are saved before anything is overwritten, as the comparison at the end decides from
  // them which element parameters still hold.
  std::vector<QeGeVector3d> oldMiters;
  oldMiters.reserve(n);
  for (const QeDbMlineVertex& v : vs) oldMiters.push_back(v.miter);
  const bool closed = (m_flags & QeDbMlineFlags::kClosed) != 0;
  // A single vertex has no segment to take a direction from, so fixed vectors stand in.
  if (n == 1) {
    vs[0].direction = QeGeVector3d(0.0, 1.0, 0.0);
    vs[0].miter = QeGeVector3d(0.0, -1.0, 0.0);
  } else {
    m_basePoint = vs[0].position;
    int status = 0;
    // Each direction runs to the next vertex. Coincident vertices have none; with a status
    // argument that does not stop the loop, and the gap is filled further down.
    for (std::size_t i = 0; i + 1 < n; ++i)
      vs[i].direction = (vs[i + 1].position - vs[i].position).normalize(QeGeContext::gTol, status);
    // The last vertex looks back to the first when closed; otherwise it repeats the direction of
    // the last segment.
    vs[n - 1].direction = closed ? (vs[0].position - vs[n - 1].position).normalize(QeGeContext::gTol, status)
                                 : vs[n - 2].direction;
    // A usable direction to start the backward fill with: the last vertex's own if it has one,
    // else the first in the list that is not zero.
    QeGeVector3d reference;
    if (!vs[n - 1].direction.isZeroLength()) {
      reference = vs[n - 1].direction;
    } else {
      for (QeDbMlineVertex& v : vs)
        if (!v.direction.isZeroLength()) {
          v.direction.normalize(QeGeContext::gTol, status);
          reference = v.direction;
          break;
        }
    }
    // All vertices coincide, so any direction would do; the x axis is used for all of them.
    if (reference.isZeroLength()) {
      for (QeDbMlineVertex& v : vs) v.direction = QeGeVector3d(1.0, 0.0, 0.0);
    } else {
      // Walking backwards gives a vertex without a direction that of the next real segment. For
      // positions (0,0), (0,0), (5,0) the first direction is zero and takes (1, 0, 0) from the
      // second. A zero left in place would distort the miters on both sides.
      QeGeVector3d carried = reference;
      for (std::size_t i = n; i-- > 0;) {
        if (vs[i].direction.isZeroLength())
          vs[i].direction = carried;
        else
          carried = vs[i].direction;
      }
    }
    const double startAngle = style->startAngle();
    const double endAngle = style->endAngle();
    for (std::size_t i = 0; i < n; ++i) {
      QeDbMlineVertex& v = vs[i];
      // An open path cuts its two ends at the style's angles. A closed one treats every vertex as
      // a corner, and the first takes the last vertex's direction as its previous one.
      if (i == 0)
        v.miter = closed ? miterOf(vs[n - 1].direction, v.direction, m_normal)
                         : rotated(v.direction, startAngle, m_normal);
      else if (i + 1 < n || closed)
        v.miter = miterOf(vs[i - 1].direction, v.direction, m_normal);
      else
        v.miter = rotated(v.direction, endAngle, m_normal);
    }
  }
  // Parameters measured along an old miter no longer hold.
  for (std::size_t i = 0; i < n; ++i)
    if (!vs[i].elements.empty() && !vs[i].miter.isEqualTo(oldMiters[i])) vs[i].elements.clear();
  return true;
}

// Works out where each element crosses the miter. Vertices that already have parameters, from a
// file or from an earlier recompute, are skipped, so a caller wanting fresh values must clear the
// old ones first.
void QeDbMlineImpl::fillDefaultElementParams(const QeDbMlineStyle* style) {
  const int count = style->numElements();
  for (QeDbMlineVertex& v : m_vertices) {
    if (!v.elements.empty()) continue;
    // Both vectors are of unit length, so this is the sine of the angle between them. Dividing by
    // it turns a distance square to the line into one along the miter: at a right-angled corner it
    // is about 0.707, and an element at 0.5 with scale 1 and no justification offset lies about
    // 0.707 along the miter.
    double s = v.direction.crossProduct(v.miter).length();
    // A miter almost parallel to the line would send the elements towards infinity, or divide by
    // zero. The substitute limits the distance to 1000 times the scaled offset.
    if (s <= 1e-10) s = s > 0.0 ? 0.001 : -0.001;
    v.elements.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double d = m_scale * (style->elementAt(i).offset - justificationOffset()) / s;
      // The first value is the distance along the miter, the second where the line starts from
      // there; 0.0 means at once, without a gap.
      v.elements[static_cast<std::size_t>(i)].segmentParams = {d, 0.0};
    }
  }
}

// Stored miters are kept in several cases: nothing graphic changed, an undo is putting old values
// back, the file is still loading, or the object is a copy that should match its source to the
// last digit. A database is needed as well, since finding a style depends on it.
bool QeDbMlineImpl::recomputesOnChange() const {
  QeDbDatabase* db = database();
  return isFlagSet(QeDbObjectFlags::kGraphicsModified) && !isFlagSet(QeDbObjectFlags::kBeingUndone) && db &&
         !db->isBeingLoaded() && !m_clonedMiters;
}

void QeDbMline::onClose() {
  QeDbEntity::onClose();
  QeDbMlineImpl* m = mlineImpl();
  // Only a change made through this opening recomputes: a reader must never
  // move the miters, or each close would shift them by rounding.
  if (!isErased() && isWriteEnabled() && m->recomputesOnChange()) m->recompute();
  // The copy's protection lasts until the first close after its ids have been translated; from
  // then on edits recompute it like any other multiline.
  if (!isUntranslatedClone()) m->m_clonedMiters = false;
}

// Takes over the drawing's current multiline settings. The line count has to follow the new style
// id, and the cached offset goes because both of its inputs may have changed.
void QeDbMline::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  if (!db) return;
  QeDbMlineImpl* m = mlineImpl();
  m->m_styleId = db->getCMLSTYLE();
  m->m_justification = static_cast<std::uint8_t>(db->getCMLJUST());
  m->m_scale = db->getCMLSCALE();
  if (QeSmartPtr<QeDbMlineStyle> s = qedbOpenMlineStyle(m->m_styleId))
    m->m_lineCount = static_cast<std::uint8_t>(s->numElements());
  m->invalidateOffset();
}

// ---------------------------------------------------------------------------
// Transformation and explode

int QeDbMline::transformByImpl(const QeGeMatrix3d& matrix) {
  // One factor scales all parameters along lines and miters, and unequal scales would also change
  // the angles between them, so such a matrix is refused before anything is modified.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  QeDbMlineImpl* m = mlineImpl();
  // Pending edits are worked in first. Otherwise parameters that no longer fit the moved vertices
  // would be scaled along with them.
  if (!isErased() && m->recomputesOnChange()) m->recompute();
  checkOpenForWrite();
  m->m_basePoint.transformBy(matrix);
  int status = 0;
  m->m_normal.transformBy(matrix).normalize(QeGeContext::gTol, status);
  // The magnitude is the uniform scale, the sign tells a mirroring matrix. A mirror that doubles
  // the size gives -2, so a multiline scale of 1 becomes -2; later fills then put the elements on
  // the other side of the line.
  double d = matrix.scale();
  if (matrix.det() < 0.0) d = -d;
  m->m_scale *= d;
  for (QeDbMlineVertex& v : m->m_vertices) {
    v.position.transformBy(matrix);
    // Direction and miter must stay of unit length, because the size is carried by the scale and
    // the parameters; left scaled, it would be counted twice.
    v.direction.transformBy(matrix).normalize(QeGeContext::gTol, status);
    v.miter.transformBy(matrix).normalize(QeGeContext::gTol, status);
    for (QeDbMlineElementParams& e : v.elements) {
      for (double& p : e.segmentParams) p *= d;
      for (double& p : e.areaFillParams) p *= d;
    }
  }
  transformXData(matrix);
  return 0;
}

// Refuses the same matrices as transformByImpl() but with another code, which tells the caller
// that exploding first is the way to get such a copy.
int QeDbMline::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  if (!matrix.isUniScaledOrtho()) return eQeExplodeBeforeTransform;
  return QeDbEntity::transformedCopyImpl(matrix, copy);
}

// The pieces come from drawing the multiline into a receiver that collects entities, so the result
// follows the drawing code and the multiline itself stays unchanged.
int QeDbMline::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeGiDrawObjectForExplode receiver;
  return explodeWithReceiver(receiver, this, entities);
}

// ---------------------------------------------------------------------------
// Audit

void QeDbMlineImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbDatabase* db = database();
  QeDbObjectPtr self;
  // Reported on the object when it opens (it may be open for write).
  if (objectId().openObject(self, QeDb::kForRead, true) != 0) self = QeDbObjectPtr();
  const bool fixing = auditInfo->isFixing();
  int problems = 0;
  // Each way out after this point goes through here, so the counts match the reports printed.
  // Without fixing, problems count as found and not as fixed.
  auto finish = [&] {
    auditInfo->addErrorsFound(problems);
    if (fixing) auditInfo->addErrorsFixed(problems);
  };
  if (m_justification > 2) {
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 571, static_cast<int>(m_justification)),
                                   qedbFormatMessage(db, 492, 0, 2), qedbFormatMessage(db, 503, 0));
    ++problems;
    if (fixing) m_justification = 0;
  }
  QeDbObjectPtr styleObject;
  QeSmartPtr<QeDbMlineStyle> style;
  // A cast, where qedbOpenMlineStyle() would raise an error: an id that leads to an object of
  // another class must be reported and must not end the audit.
  if (!m_styleId.isNull() && m_styleId.openObject(styleObject, QeDb::kForRead) == 0 && styleObject)
    style = QeSmartPtr<QeDbMlineStyle>::cast(styleObject.get());
  if (!style) {
    const QeString text = styleObject ? auditObjectText(styleObject.get()) : idText(m_styleId);
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 573, text.c_str()), qedbFormatMessage(db, 497),
                                   QeString(u"Standard"));
    ++problems;
    // With no style there is nothing to compare the line count with, so a check without fixing
    // ends here.
    if (!fixing) return finish();
    // The id must be null before resolving: resolveStyle() takes any id left in place as found and
    // would not try the dictionary.
    m_styleId = QeDbObjectId();
    resolveStyle();
    invalidateOffset();
    style = qedbOpenMlineStyle(m_styleId);
    if (!style) return finish();
  }
  const int count = style->numElements();
  // This also runs for a style just put in above, so a replacement with another number of elements
  // is reported as a second problem and adjusted in the same pass.
  if (count != m_lineCount) {
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 574, static_cast<int>(m_lineCount)),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 503, count));
    ++problems;
    if (fixing) {
      m_lineCount = static_cast<std::uint8_t>(count);
      // Cleared first because the fill skips vertices that have elements, and these hold the wrong
      // number of them.
      for (QeDbMlineVertex& v : m_vertices) v.elements.clear();
      recompute();
    }
  }
  finish();
}

// ---------------------------------------------------------------------------
// Resolver

namespace {

// The "Standard" style and its element count.
void takeStandardStyle(QeDbMlineImpl* m, QeDbDatabase* db) {
  // Unlike resolveStyle() this does not fall back on another style; when the standard one cannot
  // be opened it raises an error.
  qedbStandardMlineStyleId(m->m_styleId, db);
  QeSmartPtr<QeDbMlineStyle> style;
  style = m->m_styleId.openObjectOrThrow(QeDb::kForRead);
  m->m_lineCount = static_cast<std::uint8_t>(style->numElements());
  m->invalidateOffset();
}

}  // namespace

// Works from an id and opens the multiline anew, as it runs when the read that queued it is long
// over. A multiline erased in the meantime is passed over.
void QeDbMlStyleDxfLoadResolver::resolve() {
  if (m_mlineId.isErasedOrNull()) return;
  QeDbObjectPtr object = m_mlineId.openObjectOrThrow(QeDb::kForWrite);
  QeDbMlinePtr mline;
  mline = object;  // eQeNotThatKindOfClass for another class
  takeStandardStyle(mline->mlineImpl(), mline->database());
}

// ---------------------------------------------------------------------------
// Field lists

#define QEMLINE_MEMBER(member) QEFW_MEMBER(QeDbMline, mlineImpl, member)

namespace {

// The flags as read; written, the closed and cap bits with bit 0 for
// vertices present (the bits above 3 go).
struct MlineFlagBits {
  // A value of 50 in a file is kept whole in memory. Written again it becomes 50 & 14 = 2, plus
  // bit 0 when there are vertices, so 3.
  static constexpr qefw::FileBit kBits[] = {
      qefw::field(0xFFFF, QEMLINE_MEMBER(m_flags), 0xE),
      qefw::present(QeDbMlineFlags::kHasVertices, QEMLINE_MEMBER(m_vertices)),
  };
};

// Where a DXF read is: the current vertex, the current element record of
// a vertex's list and the vertex owning that record (-1: none).
struct MlinePlace {
  // Indices and not pointers, since appending a vertex or an element may move the whole vector.
  int vertex = -1;
  int element = -1;
  int elementVertex = -1;
};

// The values of a 74 or 75 list: only groups of `code`, at most `count`,
// never past the end of the record's data (what comes next is left to be
// read as itself).
void readParams(QeDbDxfFiler* filer, int count, int code, std::vector<double>& out) {
  out.clear();
  // The cap keeps a wrong count from reserving much memory; a longer list that really is there
  // still grows as needed.
  out.reserve(static_cast<std::size_t>(std::min(count, 64)));
  for (int i = 0; i < count && !filer->atEOF(); ++i) {
    // With a count of 3 but just two 41 groups before a 75, two values are returned and the 75
    // goes back to be read as the next list.
    if (filer->nextItem() != code) {
      filer->pushBackItem();
      break;
    }
    out.push_back(filer->rdDouble());
  }
}

// A negative count is taken as an empty list, so the reading goes on with the next group.
int readListCount(QeDbDxfFiler* filer) {
  const int count = filer->rdInt16();
  return count < 0 ? 0 : count;
}

// The vertices, each with its direction and miter and, for each line of
// the style, an element of segment and area fill parameters. DWG: their
// count, then each vertex whole, each list after its count (checked
// against the data left). DXF: a vertex at each 11, its direction and miter
// at 12 and 13, an element at each 74 with its segment parameters (41) and
// its area fill's at 75 (42).
struct Vertices {
  using Member = std::vector<QeDbMlineVertex>;
  static constexpr const char* kName = "multiline vertices";
  // Codes 41 and 42 are not listed because readParams() uses them up right behind the 74 or 75
  // they belong to.
  static constexpr int kMoreCodes[] = {12, 13, 74, 75};

  static void dwgIn(Member& vertices, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk& w) {
    QeDbMlineImpl* m = mlineOf(w.object);
    // Each vertex takes nine bit-doubles, two bits at the least.
    const int n = checkedCount(filer->rdInt32(), filer->bytesRemaining(), 18);
    // Recomputed, the directions of a copy would differ from its source's in
    // their last digits.
    const int type = filer->filerType();
    // The id translation pass of a clone must not touch the mark the copying pass has set; any
    // other kind of read sets or clears it.
    if (type != QeDbFilerType::kIdXlate)
      m->m_clonedMiters = type == QeDbFilerType::kDeepClone || type == QeDbFilerType::kWblockClone;
    vertices.assign(static_cast<std::size_t>(n), QeDbMlineVertex());
    for (QeDbMlineVertex& v : vertices) {
      v.position = filer->rdPoint3d();
      v.direction = filer->rdVector3d();
      v.miter = filer->rdVector3d();
      // The file holds no element count per vertex; the line count decides. Its field must
      // therefore stand ahead of the vertices in the list, or everything after the first vertex
      // would be read out of step.
      v.elements.resize(m->m_lineCount);
      for (QeDbMlineElementParams& e : v.elements) {
        readDwgParams(filer, e.segmentParams);
        readDwgParams(filer, e.areaFillParams);
      }
    }
  }
  static void dwgOut(const Member& vertices, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    filer->wrInt32(static_cast<std::int32_t>(vertices.size()));
    for (const QeDbMlineVertex& v : vertices) {
      filer->wrPoint3d(v.position);
      filer->wrVector3d(v.direction);
      filer->wrVector3d(v.miter);
      // The number of elements is not written, so each vertex has to hold exactly as many as the
      // line count says for the reader to find its way.
      for (const QeDbMlineElementParams& e : v.elements) {
        filer->wrInt16(static_cast<std::int16_t>(e.segmentParams.size()));
        for (double p : e.segmentParams) filer->wrDouble(p);
        filer->wrInt16(static_cast<std::int16_t>(e.areaFillParams.size()));
        for (double p : e.areaFillParams) filer->wrDouble(p);
      }
    }
  }

  static void dxfIn(Member& vertices, const QeDbFieldStep&, QeDbDxfFiler* filer, int code, QeDbFieldWalk& w) {
    // Each call brings a single group, so the position within the vertex list has to survive from
    // one call to the next.
    MlinePlace& place = qefw::kindState<MlinePlace>(w);
    QeDbMlineVertex* current = place.vertex >= 0 && place.vertex < static_cast<int>(vertices.size())
                                   ? &vertices[static_cast<std::size_t>(place.vertex)]
                                   : nullptr;
    switch (code) {
      case 11: {
        QeDbMlineVertex v;
        v.position = filer->rdPoint3d();
        v.elements.reserve(mlineOf(w.object)->m_lineCount);
        vertices.push_back(std::move(v));
        place.vertex = static_cast<int>(vertices.size()) - 1;
        break;
      }
      case 12:
      case 13: {
        const QeGeVector3d value = filer->rdVector3d();
        // A direction or miter ahead of the first vertex is read, to keep the filer in step, and
        // then dropped.
        if (current) (code == 12 ? current->direction : current->miter) = value;
        break;
      }
      case 74: {
        const int count = readListCount(filer);
        // Without a vertex the list has no owner, but its values must still be consumed or they
        // would turn up as stray groups.
        if (!current) {
          std::vector<double> dropped;
          readParams(filer, count, 41, dropped);
          break;
        }
        // Each 74 opens a new element, so in DXF the number of elements comes from the groups
        // themselves and not from the line count.
        current->elements.emplace_back();
        place.element = static_cast<int>(current->elements.size()) - 1;
        place.elementVertex = place.vertex;
        readParams(filer, count, 41, current->elements.back().segmentParams);
        break;
      }
      default: {
        const int count = readListCount(filer);
        std::vector<double> values;
        // Read before the owner is checked, for the same reason: the 42 groups have to be used up
        // even when no element can take them.
        readParams(filer, count, 42, values);
        if (place.elementVertex < 0 || place.elementVertex >= static_cast<int>(vertices.size())) break;
        auto& elements = vertices[static_cast<std::size_t>(place.elementVertex)].elements;
        if (place.element < 0 || place.element >= static_cast<int>(elements.size())) break;
        elements[static_cast<std::size_t>(place.element)].areaFillParams = std::move(values);
        break;
      }
    }
  }
  static void dxfOut(const Member& vertices, const QeDbFieldStep&, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    for (const QeDbMlineVertex& v : vertices) {
      filer->wrPoint3d(11, v.position, 16);
      filer->wrVector3d(12, v.direction, 16);
      filer->wrVector3d(13, v.miter, 16);
      // The 74 list must come before the 75 list of the same element, as the reader attaches area
      // fill values to the element opened last.
      for (const QeDbMlineElementParams& e : v.elements) {
        filer->wrInt16(74, static_cast<std::int16_t>(e.segmentParams.size()));
        for (double p : e.segmentParams) filer->wrDouble(41, p, 16);
        filer->wrInt16(75, static_cast<std::int16_t>(e.areaFillParams.size()));
        for (double p : e.areaFillParams) filer->wrDouble(42, p);
      }
    }
  }

private:
  // A stored double takes at least two bits, which bounds the count against the data left before
  // the vector is resized.
  static void readDwgParams(QeDbDwgFiler* filer, std::vector<double>& params) {
    params.resize(static_cast<std::size_t>(checkedCount(filer->rdInt16(), filer->bytesRemaining(), 2)));
    for (double& p : params) p = filer->rdDouble();
  }
};

// DXF: the count of vertices ahead of them; read, room only: the count is
// not kept, and a wrong one must not allocate.
struct VertexRoom {
  using Member = std::vector<QeDbMlineVertex>;
  static constexpr const char* kName = "multiline vertex room";
  static void dxfIn(Member& vertices, const QeDbFieldStep&, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
    const int count = filer->rdInt16();
    // Vertices beyond the cap are still read, since each is appended as its own group arrives.
    if (count > 0) vertices.reserve(static_cast<std::size_t>(std::min(count, 1024)));
  }
  static void dxfOut(const Member& vertices, const QeDbFieldStep& s, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    filer->wrInt16(s.dxf, static_cast<std::int16_t>(vertices.size()));
  }
};

// DXF: a normal made safe on reading, written where not zero.
struct Normal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "multiline normal";
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* filer, int, QeDbFieldWalk& w) {
    n = qedbNormalizeSafe(filer->rdVector3d(), filer->auditInfo(), qefwkind::readObject(w));
  }
  static void dxfOut(const QeGeVector3d& n, const QeDbFieldStep& s, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    if (!qedbsimple::isZero(n)) filer->wrVector3d(s.dxf, n);
  }
};

// DXF names the style (its id comes among the handles); a style that does
// not open cannot be named.
struct StyleName {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "multiline style name";
  static void dxfOut(const QeDbObjectId& id, const QeDbFieldStep& s, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    QeSmartPtr<QeDbMlineStyle> style;
    // An id leading to an object of another class raises an error of its own; caught here, it ends
    // in the same invalid style error as a missing style.
    try {
      style = qedbOpenMlineStyle(id);
    } catch (const QeError&) {
    }
    if (!style) throw QeError(eQeInvalidMlineStyle);
    filer->wrString(s.dxf, style->name());
  }
};

// Reading appends a vertex for each 11, so without this a second read into the same object would
// add to the old vertices.
void startDxfIn(QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { mlineOf(o)->m_vertices.clear(); }
constexpr QeDbFieldHook kStartDxf{nullptr, nullptr, startDxfIn};

void finishDwgIn(QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
  QeDbMlineImpl* m = mlineOf(o);
  // Reported when an audited file is read, and not for other filers such as those of clones.
  // Without a database no style can be looked up, and the id stays null until a recompute.
  if (m->m_styleId.isNull() && m->database()) {
    QeAuditInfo* audit = filer->controller() ? filer->controller()->auditInfo() : nullptr;
    if (audit && filer->filerType() == QeDbFilerType::kFile) reportMissingStyle(audit, o, m->database());
    m->resolveStyle();
  }
  m->invalidateOffset();
}

void finishDxfIn(QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
  QeDbMlineImpl* m = mlineOf(o);
  if (m->m_styleId.isNull()) {
    QeDbDatabase* db = o->database();
    // While a file loads its styles may come later: resolved after the
    // file; otherwise the multiline being read takes the style now.
    if (db && db->isBeingLoaded() && qedbEntityResolverSink()) {
      // The resolver gets the object id and not a pointer, so nothing keeps the multiline open
      // while the rest of the file loads.
      QeDbEntityDxfLoadResolverPtr resolver(
          QeRxObjectImpl<QeDbMlStyleDxfLoadResolver>::createObject(o->objectId()).get());
      qedbQueueEntityResolver(filer, resolver.get());
    } else if (db) {
      takeStandardStyle(m, db);
    }
    if (QeAuditInfo* audit = filer->auditInfo()) reportMissingStyle(audit, o, o->database());
  }
  m->invalidateOffset();
}

constexpr QeDbFieldHook kFinishDwg{finishDwgIn};
constexpr QeDbFieldHook kFinishDxf{nullptr, nullptr, finishDxfIn};

// DWG order; DXF names the style first and writes the base point after the
// counts.
const QeDbDescribedFields& mlineFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order is part of the format. The line count has to precede the vertices, whose DWG reader
  // sizes its elements by it, and the style checks come last, once the style id has been read. The
  // normal has separate DWG and DXF entries because the DXF one is made safe on reading and left
  // out when zero.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbMline"),
      qefw::start("vertices cleared", kStartDxf),
      qefw::dxfOnly(qefw::value<StyleName>("style name", 2, QEMLINE_MEMBER(m_styleId))),
      qefw::value("scale", T::kDouble, K::kBD, 40, QEMLINE_MEMBER(m_scale)),
      qefw::value("justification", T::kUInt8, K::kRC, 70, QEMLINE_MEMBER(m_justification)),
      qefw::dxfBefore("normal", qefw::withPrecision(16, qefw::value("base point", T::kPoint3d, K::k3BD, 10,
                                                                    QEMLINE_MEMBER(m_basePoint)))),
      qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QEMLINE_MEMBER(m_normal)),
      qefw::ofObject<qefwkind::FileBits<MlineFlagBits, K::kBS>>("flags", 71),
      qefw::dxfOnly(qefw::value<VertexRoom>("vertex count", 72, QEMLINE_MEMBER(m_vertices))),
      qefw::value("line count", T::kUInt8, K::kRC, 73, QEMLINE_MEMBER(m_lineCount)),
      qefw::dxfOnly(qefw::value<Normal>("normal", 210, QEMLINE_MEMBER(m_normal))),
      qefw::value<Vertices>("vertices", 11, QEMLINE_MEMBER(m_vertices)),
      qefw::handles(),
      qefw::dxfBefore("scale", qefw::value("style", T::kId, K::kHardPointer, 340, QEMLINE_MEMBER(m_styleId))),
      qefw::finish("style check", kFinishDwg),
      qefw::finish("style check", kFinishDxf),
  };
  static const QeDbDescribedFields fields({"AcDbMline", "MLINE", entries, qedbsimple::otherGroup});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbMline::dwgFieldList() { return mlineFields().dwg(); }
const QeDbFieldStepList& QeDbMline::dxfFieldList() { return mlineFields().dxf(); }

#undef QEMLINE_MEMBER

int QeDbMline::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // The common entity groups come first; a nonzero result there stops the read before any
  // multiline field is touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbMline::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Formats up to AC1009 have no multiline entity. Returning ahead of the base class keeps a
  // half-written record out of the file.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

QESIMPLE_DEFINE_DWG_FILING(QeDbMline)
