// The layout update of a multileader: after an edit, leader lines go to the
// leader on their side of the content, empty leaders go, every landing is
// placed against the content's box and a block content's matrix is rebuilt.

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeArrays.h"
#include "geometry/QeGeExtents3d.h"
#include "kernel/QeError.h"

namespace {

// Starts with the minimum above the maximum, so the first box passed to addExt replaces both
// corners and nothing of this start value is left in the result.
QeGeExtents3d emptyBox() {
  QeGeExtents3d box;
  box.set(QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(-1e20, -1e20, -1e20));
  return box;
}

QeGePoint3d midpoint(const QeGePoint3d& a, const QeGePoint3d& b) {
  return QeGePoint3d((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

// Takes out of the leaders every line whose end lies beyond the centre on
// the side away from its leader: towards -v into `before`, +v into `after`.
void splitCrossedLeaderLines(QeDbMLeaderAnnotContextImpl& c, const QeGeVector3d& v, const QeGePoint3d& centre,
                             std::vector<MLLeaderLine>& before, std::vector<MLLeaderLine>& after) {
  for (MLLeader& leader : c.leaders) {
    // Positive when the landing runs along +v towards the content, which puts the leader on the -v
    // side. With v = (1,0,0), the centre at x = 10, a dogleg of (-1,0,0) and a line ending at x =
    // 4, side is -1 and end is -6, so the line goes to `before`. A zero in either product leaves
    // the line where it is.
    const double side = leader.doglegVector.dotProduct(v);
    for (std::size_t i = 0; i < leader.lines.size();) {
      MLLeaderLine& line = leader.lines[i];
      // A line without vertices has no end to test and stays with its leader.
      if (line.vertices.empty()) {
        ++i;
        continue;
      }
      const double end = (line.vertices.back() - centre).dotProduct(v);
      std::vector<MLLeaderLine>* to = end < 0.0 && side < 0.0 ? &before : end > 0.0 && side > 0.0 ? &after : nullptr;
      if (!to) {
        ++i;
        continue;
      }
      to->push_back(std::move(line));
      // The next line slides into slot i after the erase, so i must not advance here; advancing
      // would skip that line.
      leader.lines.erase(leader.lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Must run after the lines have been handed out again: two leaders that swap all their lines are
// both empty for a moment, and removing them then would replace them with new ones that carry
// default settings.
void removeEmptyLeaderRoots(QeDbMLeaderAnnotContextImpl& c) {
  std::erase_if(c.leaders, [](const MLLeader& leader) { return leader.lines.empty(); });
}

// The kind is tested before the static_cast because the cast itself checks nothing. Null stands
// for both no content and content of another kind.
MLContent_Text* textOf(const QeDbMLeaderAnnotContextImpl& c) {
  return c.content && c.content->kind == 2 ? static_cast<MLContent_Text*>(c.content.get()) : nullptr;
}

MLContent_Block* blockOf(const QeDbMLeaderAnnotContextImpl& c) {
  return c.content && c.content->kind == 1 ? static_cast<MLContent_Block*>(c.content.get()) : nullptr;
}

}  // namespace

// Top left, top right, bottom right, bottom left of the text as laid out
// (the frame narrowed to the width the lines take).
std::array<QeGePoint3d, 4> QeDbMLeaderImpl::getTextBoxCorners(const QeDbMText* text) {
  QeGePoint3dArray points;
  text->boundingCorners(points);
  // The corners are read by fixed position below, so a shorter array is refused instead of being
  // read past its end.
  if (points.length() < 4) throw QeError(eQeInvalidIndex);
  std::array<QeGePoint3d, 4> c{points[0], points[1], points[2], points[3]};
  const double s = c[0].distanceTo(c[1]) - text->measuredWidth();
  const QeGeVector3d dir = text->direction();
  switch (text->attachment()) {
    case 2: case 5: case 8:
      c[1] -= dir * (s * 0.5);
      c[3] -= dir * (s * 0.5);
      c[0] += dir * (s * 0.5);
      c[2] += dir * (s * 0.5);
      break;
    case 3: case 6: case 9:
      c[0] += dir * s;
      c[2] += dir * s;
      break;
    default:
      c[1] -= dir * s;
      c[3] -= dir * s;
      break;
  }
  // boundingCorners gives the bottom left before the bottom right. The swap makes the order run
  // round the box, so that corners 0 and 2 are a diagonal; the layout takes its centre from those
  // two.
  std::swap(c[2], c[3]);
  return c;
}

// Moves a point at the height of the text's top edge down to the height the attachment type asks
// for. With a first ascent of 10, a last descent of 2 and a height of 40, type 1 moves it by 6,
// type 2 by 20, type 3 by 34, types 4 and 5 by 40 and types 6 to 8 by 12. Other types leave the
// point as it is.
QeGePoint3d qedbMLeaderOffsetByTextAttachment(const QeDbMText* text, const QeGePoint3d& point, const QeGeVector3d& up,
                                              int type) {
  const double h = text->firstLineAscent();
  const double g = std::fabs(text->lastLineDescent());
  const double height = text->measuredHeight();
  // Text whose last line reports no descent gets a fifth of the ascent in its place, so the middle
  // and the bottom of a line still allow for space under the baseline.
  const double c = g > 1e-10 ? g : 0.2 * h;
  double d = 0.0;
  switch (type) {
    case 1: d = (h + c) * 0.5; break;
    case 2: d = height * 0.5; break;
    case 3: d = height - (h + c) * 0.5; break;
    // The measured height is taken to hold a real descent already, so the substitute fifth is
    // added only when there was none.
    case 4: case 5: d = g > 1e-10 ? height : height + 0.2 * h; break;
    case 6: case 7: case 8: d = h + c; break;
    default: break;
  }
  return point - up * d;
}

QeGePoint3d qedbExtentsCenter(const QeGeExtents3d& e) { return midpoint(e.minPoint(), e.maxPoint()); }

// Picks the record to work on: the one for the current annotation scale, else the entity's default
// one, else the context stored in the multileader itself. The result is a reference, so changes
// made through it land in that record.
QeDbMLeaderAnnotContextImpl& QeDbMLeaderImpl::currentContext(const QeDbMLeader* entity) {
  QeDbMLeaderImpl* m = entity->mleaderImpl();
  if (!m->enableAnnotationScale) return m->defaultContext;
  QeSmartPtr<QeDbObjectContextData> data = entity->currentContextData();
  if (!data) data = entity->defaultContextData();
  if (!data) return m->defaultContext;
  auto* own = dynamic_cast<QeDbMLeaderObjectContextData*>(data.get());
  // Context data of a foreign class is an error and not a reason to fall back, unlike missing data
  // or a missing record.
  if (!own) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbMLeaderObjectContextData::desc());
  QeDbMLeaderAnnotContextImpl* record = own->mleaderImpl()->m_record.get();
  return record ? *record : m->defaultContext;
}

bool QeDbMLeaderImpl::isDefaultRecord(const QeDbMLeader* entity, const QeDbMLeaderAnnotContextImpl& record) {
  // The embedded context is not a record of any context data, so it is ruled out before the
  // lookup. Records are compared by address, which means a copy with equal values does not count.
  if (&record == &entity->mleaderImpl()->defaultContext) return false;
  QeSmartPtr<QeDbObjectContextData> data = entity->defaultContextData();
  auto* own = dynamic_cast<QeDbMLeaderObjectContextData*>(data.get());
  return own && own->mleaderImpl()->m_isDefault && own->mleaderImpl()->m_record.get() == &record;
}

std::pair<MLLeader*, int> QeDbMLeaderImpl::addLeaderRoot(QeDbMLeaderAnnotContextImpl& c) {
  int index = 0;
  // Finds the lowest index no leader uses: with 0, 1 and 3 taken the result is 2. Gaps left by
  // removed leaders are filled again, so an index says nothing about the position in the list. The
  // returned pointer leads into c.leaders and must not be kept while leaders are added or removed.
  for (bool taken = true; taken; ++index) {
    taken = false;
    for (const MLLeader& leader : c.leaders) taken = taken || leader.leaderIndex == index;
    if (!taken) break;
  }
  MLLeader& leader = c.leaders.emplace_back();
  leader.hasConnectionPoint = false;
  leader.hasDoglegVector = true;
  leader.doglegVector = QeGeVector3d(1.0, 0.0, 0.0);
  leader.leaderIndex = index;
  leader.attachmentDirection = textAttachmentDirection;
  leader.doglegLength = doglegLength;
  return {&leader, index};
}

// Here d points from the content to the side where the lines end. A landing runs towards the
// content, so the leader on that side is the first whose dogleg vector is opposed to d; if there
// is none, a new one is made. The lines are moved out and the caller's vector is left empty.
void QeDbMLeaderImpl::attachLeaderLines(std::vector<MLLeaderLine>& lines, QeDbMLeaderAnnotContextImpl& c,
                                        const QeGeVector3d& d) {
  if (lines.empty()) return;
  MLLeader* target = nullptr;
  for (MLLeader& leader : c.leaders)
    if (leader.doglegVector.dotProduct(d) < 0.0) {
      target = &leader;
      break;
    }
  if (!target) {
    target = addLeaderRoot(c).first;
    // Replaces the default direction set by addLeaderRoot, so that the new leader passes the test
    // above and its landing heads for the content.
    target->doglegVector = -d;
    target->hasConnectionPoint = true;
  }
  for (MLLeaderLine& line : lines) target->lines.push_back(std::move(line));
  lines.clear();
  // Runs over all lines of the target, as the moved ones still carry the index of the leader they
  // came from.
  for (MLLeaderLine& line : target->lines) line.leaderIndex = target->leaderIndex;
}

// Builds a temporary block reference that stands for the content. Colour, scale and rotation come
// from the style unless the matching override bit is set; without a style the content's own values
// are used in any case.
QeSmartPtr<QeDbBlockReference> QeDbMLeaderImpl::makeBlockContentReference(const MLContent_Block& b,
                                                                          const QeDbMLeaderStyleImpl* style) const {
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setBlockTableRecord(b.blockRecordId);
  reference->setColor(style && !(overrideFlags & kMLeaderBlockColor) ? style->blockColor : b.color, true);
  // A normal of almost no length cannot be normalized, so the Z axis takes its place.
  reference->setNormal(b.normal.length() > 1e-10 ? b.normal.normal() : QeGeVector3d(0.0, 0.0, 1.0));
  reference->setPosition(b.location);
  reference->setLayer(const_cast<QeDbMLeaderImpl*>(this)->layerId(), false);
  const QeGeVector3d s = style && !(overrideFlags & kMLeaderBlockScale) ? style->blockScale : b.scale;
  reference->referenceImpl()->m_scale = QeGeScale3d(s.x, s.y, s.z);
  reference->setRotation(style && !(overrideFlags & kMLeaderBlockRotation) ? style->blockRotation : b.rotation);
  return reference;
}

// The returned pointer belongs to the object that `holder` keeps open, so the caller has to keep
// the holder for as long as it uses the style. A null id or a failed open gives null; an object of
// another class throws.
const QeDbMLeaderStyleImpl* QeDbMLeaderImpl::openStyle(QeDbObjectPtr& holder) const {
  if (styleId.isNull() || styleId.openObject(holder, QeDb::kForRead) != 0 || !holder) return nullptr;
  const auto* style = dynamic_cast<const QeDbMLeaderStyle*>(holder.get());
  if (!style) QeThrowNotThatKindOfClass(holder->classDescriptor(), QeDbMLeaderStyle::desc());
  return style->styleImpl();
}

// Measures the content as it would be drawn, style values included, by asking a temporary
// reference for its extents. If those cannot be had, the box comes back inverted, with its minimum
// above its maximum.
QeGeExtents3d QeDbMLeaderImpl::blockContentExtents(const MLContent_Block& b) const {
  QeDbObjectPtr holder;
  const QeDbMLeaderStyleImpl* style = openStyle(holder);
  QeSmartPtr<QeDbBlockReference> reference = makeBlockContentReference(b, style);
  QeGeExtents3d box = emptyBox();
  QeGeExtents3d found;
  if (reference->getGeomExtents(found) == 0 && found.isValidExtents()) box.addExt(found);
  return box;
}

void QeDbMLeaderImpl::recomputeLayout(QeDbMLeaderAnnotContextImpl& c, bool fromDefaultData) {
  // The declared type, the context's kind and the content object all have to agree before a branch
  // runs. If they do not, no leader is touched, yet the copy into the default context at the end
  // still takes place.
  if (contentType == 2 && c.contentKind == 2 && textOf(c)) {
    const MLContent_Text& t = *textOf(c);
    QeSmartPtr<QeDbMText> text = qedbMLeaderContentText(this, c);
    QeGeVector3d up = text->normal().crossProduct(text->direction());
    // Left as it is when normal and direction are parallel, since a vector without length has no
    // unit form.
    if (up.length() > 1e-10) up = up.normal();
    const std::array<QeGePoint3d, 4> corners = QeDbMLeaderImpl::getTextBoxCorners(text.get());
    const QeGePoint3d centre = midpoint(corners[0], corners[2]);
    const bool horizontal = textAttachmentDirection == 0;
    const QeGeVector3d v = horizontal ? t.direction : up;
    std::vector<MLLeaderLine> before, after;
    splitCrossedLeaderLines(c, v, centre, before, after);
    if (horizontal) {
      attachLeaderLines(before, c, -v);
      attachLeaderLines(after, c, v);
    } else {
      attachLeaderLines(before, c, up);
      attachLeaderLines(after, c, -up);
    }
    removeEmptyLeaderRoots(c);
    for (MLLeader& leader : c.leaders) {
      const bool s = t.direction.dotProduct(leader.doglegVector) >= 0.0;
      if (horizontal) {
        // Steps back from the text edge by the gap and the landing. With the left edge at x = 100,
        // a gap of 2 and a landing of 8 the connection point lies at x = 90 and the landing ends
        // at 98. A leader whose dogleg runs along the text direction sits on the left, hence the
        // left corner and the left attachment. The height is still that of the top edge and is
        // corrected by the call below.
        const QeGePoint3d at =
            (s ? corners[0] : corners[1]) - leader.doglegVector * (leader.doglegLength + c.landingGap);
        leader.connectionPoint = qedbMLeaderOffsetByTextAttachment(
            text.get(), at, up, s ? c.textLeftAttachment : c.textRightAttachment);
      } else {
        leader.connectionPoint = s ? midpoint(corners[2], corners[3]) - up * c.landingGap
                                   : midpoint(corners[1], corners[0]) + up * c.landingGap;
      }
    }
  } else if (contentType == 1 && c.contentKind == 1 && blockOf(c)) {
    MLContent_Block& b = *blockOf(c);
    QeDbObjectPtr object;
    // Without a block definition there is nothing to measure: the function ends before any leader
    // changes, and the copy into the default context is skipped too.
    if (b.blockRecordId.isNull() || b.blockRecordId.openObject(object, QeDb::kForRead) != 0 || !object) return;
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
    if (!record) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbBlockTableRecord::desc());
    const QeGeExtents3d e = blockContentExtents(b);
    const double hw = (e.maxPoint().x - e.minPoint().x) * 0.5;
    const QeGeVector3d x = c.planeXAxis;
    const QeGePoint3d centre = c.blockConnectionType == 0 ? qedbExtentsCenter(e) : b.location + x * hw;
    std::vector<MLLeaderLine> before, after;
    splitCrossedLeaderLines(c, x, centre, before, after);
    attachLeaderLines(before, c, -x);
    attachLeaderLines(after, c, x);
    removeEmptyLeaderRoots(c);
    // Half the width is added to the landing length so that the landing ends at the side of the
    // box and not at its centre: for a box 4 wide and a landing of 8 the connection point lies 10
    // from the centre and the landing stops 2 short of it.
    for (MLLeader& leader : c.leaders) leader.connectionPoint = centre - leader.doglegVector * (leader.doglegLength + hw);

    const QeGePoint3d base = qedbblock::origin(record.get());
    // Axes as a block reference places them (scaled, turned in the plane,
    // then the plane): a mirrored or unevenly scaled content reads back
    // from the matrix as the fields it is drawn from.
    QeGeMatrix3d m =
        QeGeMatrix3d::translation(-base.asVector()) *
        QeGeMatrix3d::planeToWorld(b.normal.length() > 1e-10 ? b.normal.normal() : QeGeVector3d(0.0, 0.0, 1.0));
    m = m * QeGeMatrix3d::rotation(b.rotation, QeGeVector3d(0.0, 0.0, 1.0));
    m = m * QeGeMatrix3d::scaling(QeGeScale3d(b.scale.x, b.scale.y, b.scale.z));
    QeGeExtents3d f = emptyBox();
    QeGeExtents3d found;
    if (qedbblock::getExtents(record.get(), found) == 0 && found.isValidExtents()) f.addExt(found);
    f.set(f.minPoint() + base.asVector(), f.maxPoint() + base.asVector());
    const double hwb = (f.maxPoint().x - f.minPoint().x) * 0.5;
    const QeGePoint3d q = qedbExtentsCenter(f) - x * hwb;
    QeGeVector3d moved = q.asVector();
    moved.transformBy(m);
    b.transform = QeGeMatrix3d::translation(q.asVector() - moved) * m;
  }
  // The address test keeps the context from being assigned to itself when the layout already ran
  // on the default one.
  if (fromDefaultData && &c != &defaultContext) defaultContext = c;
}
