/*
 * Implements the tolerance frame entity: its text is split into rows and cells, measured, and then
 * drawn, bounded and filed. qedimFrameRuns() parses the text, layoutAt() turns the runs into a
 * layout cached per annotation scale, and the drawing and bounding methods work from that layout.
 * An annotative frame can hold its own location and direction for a scale, which currentLayout()
 * and drawViewportImpl() select. The cache is shared state: setters clear it, and layoutAt()
 * clears it when the style's change counter differs. Row boundaries are cached unrotated, so
 * whoever uses a layout must apply placementMatrix() to them.
 */
#include "database/dimensions/QeDbFcf.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/dimensions/QeDbDimStyleNames.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextLayoutEngine.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"

namespace {

// Factory given to the class definition below, building the entity together with its
// implementation.
QeRxObjectPtr makeFcf() { return QeRxObjectPtr(QeObjectWithImpl<QeDbFcf, QeDbFcfImpl>::createInstance()); }

// The cast is unchecked, so this is for the field table, whose objects are frames already. It
// yields a writable implementation even from a const object, which the readers of the table need.
QeDbFcfImpl* fcfOf(const QeDbObject* o) { return static_cast<const QeDbFcf*>(o)->fcfImpl(); }

}  // namespace

// The result nests rows, cells and runs and starts with one row holding one empty cell, so
// rows.back().back() is valid throughout. Fragments "A" with a separator, "B", a line break and
// "C" give the rows {A, B} and {C}. Empty text gives a single row with a single empty cell.
std::vector<std::vector<QeDimFrameCell>> qedimFrameRuns(const QeString& text, const QeMTextStyleState& base) {
  std::vector<std::vector<QeDimFrameCell>> rows(1);
  rows.back().emplace_back();
  QeMTextIterator it(text.c_str(), text.length());
  // Has to be set before the parse, since the loop below relies on fragments being marked at the
  // separators.
  it.frameSeparators = true;
  it.baseHeight = base.textHeight;
  TextPropsList fragments;
  TextPropsStack stack;
  TextProps initial;
  // Replaces just the style part of the properties; the remaining members keep their defaults.
  static_cast<QeMTextStyleState&>(initial) = base;
  stack.push_back(initial);
  ParagraphPropsArray paragraphs;
  parseMTextFragments(it, fragments, stack, paragraphs, false);
  const std::u16string_view source = it.source();
  for (const TextProps& f : fragments) {
    // A break contributes no run. It opens a row, again with one empty cell ready to receive text.
    if (f.lineBreak) {
      rows.emplace_back();
      rows.back().emplace_back();
      continue;
    }
    std::u16string run;
    // Stacked text is flattened onto one line: 1 over 2 becomes "1/2", while the '^' kind keeps
    // its '^'. A negative stackBottom means there is no lower part, and the upper part stands
    // alone.
    if (f.stacked) {
      run = f.stackTopView();
      if (f.stackBottom >= 0) {
        run += f.stackKind == u'^' ? u'^' : u'/';
        run += f.stackBottomView();
      }
    } else if (f.tab) {
      run = u"\t";
    } else if (f.hasText() && f.length > 0) {
      resolveSpanInto(run, f.textView(source));
    }
    // Dropping empty runs leaves a cell without text truly empty, which is what layoutAt() tests
    // when it skips cells.
    if (!run.empty()) rows.back().back().push_back({QeString(std::u16string_view(run)), f});
    // The text before a separator is the end of its cell.
    if (f.frameSeparator) rows.back().emplace_back();
  }
  return rows;
}

// Same split with the formatting dropped, so a default style is enough. The runs of a cell are
// joined, and an empty cell stays in its place as an empty string, keeping the column positions.
std::vector<std::vector<QeString>> qedimFrameCells(const QeString& text) {
  std::vector<std::vector<QeString>> rows;
  for (const auto& row : qedimFrameRuns(text, QeMTextStyleState())) {
    rows.emplace_back();
    for (const QeDimFrameCell& cell : row) {
      QeString joined;
      for (const QeDimFrameRun& run : cell) joined += run.text;
      rows.back().push_back(joined);
    }
  }
  return rows;
}

QEDB_DEFINE_MEMBERS(QeDbFcf, QeDbEntity, u"AcDbFcf", makeFcf)

QeDbFcf::QeDbFcf(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbFcf::~QeDbFcf() = default;

QeSmartPtr<QeDbFcf> QeDbFcf::createObject() { return qedbCreateObject<QeDbFcf>(); }

void QeDbFcf::setFrameText(const QeString& text) {
  checkOpenForWrite();
  // The cache isn't keyed on the text, so an old layout would otherwise go on being drawn.
  fcfImpl()->clearLayouts();
  fcfImpl()->m_frameText = text;
}

QeString QeDbFcf::frameText() const {
  checkOpenForRead();
  return fcfImpl()->m_frameText;
}

namespace {
// The frame's placement at the current annotation scale; null without one.
QeSmartPtr<QeDbFcfObjectContextData> currentPlacement(const QeDbFcf* frame) {
  const QeSmartPtr<QeDbObjectContextData> data = frame->currentContextData();
  if (!data) return QeSmartPtr<QeDbFcfObjectContextData>();
  auto* placement = dynamic_cast<QeDbFcfObjectContextData*>(data.get());
  // Context data of a foreign class raises an error instead of passing for a missing placement,
  // which would make the setters write to the frame itself.
  if (!placement) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbFcfObjectContextData::desc());
  return QeSmartPtr<QeDbFcfObjectContextData>(placement);
}
}  // namespace

// Another scale than the default one keeps its own location and direction;
// the default scale's are the frame's own too.
void QeDbFcf::setLocation(const QeGePoint3d& point) {
  checkOpenForWrite();
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  fcfImpl()->clearLayouts();
  if (placement) placement->fcfImpl()->m_location = point;
  // With no placement the frame alone changes, with the default scale's placement both change, and
  // with another scale's placement the frame keeps its own location.
  if (!placement || placement->isDefault()) fcfImpl()->m_location = point;
}

QeGePoint3d QeDbFcf::location() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  // Mirrors setLocation(): the default scale reads the frame's own value, so the frame's copy
  // decides there.
  return placement && !placement->isDefault() ? placement->fcfImpl()->m_location : fcfImpl()->m_location;
}

void QeDbFcf::setOrientation(const QeGeVector3d& normal, const QeGeVector3d& direction) {
  checkOpenForWrite();
  // Written as negated comparisons so that a NaN length fails too. Both vectors are checked before
  // anything changes, because normalizing needs a real length.
  if (!(normal.length() > 1e-10) || !(direction.length() > 1e-10)) throw QeError(eQeInvalidInput);
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  fcfImpl()->clearLayouts();
  // The normal is common to all scales; the direction alone is kept per placement.
  fcfImpl()->m_normal = normal.normal();
  if (placement) placement->fcfImpl()->m_direction = direction.normal();
  if (!placement || placement->isDefault()) fcfImpl()->m_xDirection = direction.normal();
}

QeGeVector3d QeDbFcf::normal() const {
  checkOpenForRead();
  return fcfImpl()->m_normal;
}

QeGeVector3d QeDbFcf::xDirection() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  return placement && !placement->isDefault() ? placement->fcfImpl()->m_direction : fcfImpl()->m_xDirection;
}

void QeDbFcf::setDimensionStyle(const QeDbObjectId& id) {
  // Read access is enough to find that the style is unchanged; write access is asked for further
  // down, so setting the same style again modifies nothing.
  checkOpenForRead();
  QeDbFcfImpl* f = fcfImpl();
  if (id == f->m_dimStyleId) return;
  // The style tells its frames of its changes; a frame being handed over
  // joins its style when it closes.
  if (!objectId().isNull() && !f->isFlagSet(QeDbObjectFlags::kNew)) {
    // Leaves the old style before joining the new one, otherwise the frame would still hear of
    // changes to a style it no longer uses.
    qedimFollowStyle(this, f->m_dimStyleId, false);
    qedimFollowStyle(this, id, true);
  }
  checkOpenForWrite();
  f->clearLayouts();
  f->m_dimStyleId = id;
  // Zero is also the stamp layoutAt() computes when no style can be opened. With a style, its
  // current counter is stored, so the next layout doesn't take the style for edited.
  f->m_styleStamp = 0;
  QeDbObjectPtr style;
  if (!id.isNull() && id.openObject(style, QeDb::kForRead) == 0 && style) {
    QeDbDimStyleRecord* record = qedbDimStyle(style.get());
    if (!record) QeThrowNotThatKindOfClass(style->classDescriptor(), QeDbDimStyleTableRecord::desc());
    f->m_styleStamp = record->changeCounter();
  }
}

void QeDbFcf::onClose() {
  QeDbFcfImpl* f = fcfImpl();
  QeDbDatabase* db = database();
  if (f->isFlagSet(QeDbObjectFlags::kNew) && db && !db->isBeingLoaded() &&
      !f->isFlagSet(QeDbObjectFlags::kUntranslatedClone))
    qedimFollowStyle(this, f->m_dimStyleId, true);
  // Taken before the base class closes the object, so that the decision to clear the layouts rests
  // on the state at entry.
  const bool graphics = f->isFlagSet(QeDbObjectFlags::kGraphicsModified);
  QeDbEntity::onClose();
  if (graphics) f->clearLayouts();
}

// Ignores notices while the database loads, while recomputing is suppressed and while the sender
// is being undone. What remains counts only if it comes from the frame's own style and that style
// really changed.
void QeDbFcf::modified(const QeDbObject* object) {
  checkOpenForNotify();
  QeDbDatabase* db = database();
  if ((db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) || !object || object->isBeingUndone()) return;
  if (object->objectId() != fcfImpl()->m_dimStyleId || !isDimStyleChanged(object)) return;
  // No layout is cleared here: layoutAt() sees the new change counter by itself the next time a
  // layout is asked for.
  QeDbEvalWatcherPE::notifyChanged(this, object);
}

QeDbObjectId QeDbFcf::dimensionStyle() const {
  checkOpenForRead();
  return fcfImpl()->m_dimStyleId;
}

void QeDbFcf::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  // Without a database or a current dimension style the frame keeps the style it has.
  if (db && !db->getDIMSTYLE().isNull()) setDimensionStyle(db->getDIMSTYLE());
}

namespace {
// From a placement at `location` with rows along x into the frame's plane
// and direction.
QeGeMatrix3d placementMatrix(const QeGePoint3d& location, QeGeVector3d x, const QeGeVector3d& z) {
  // A zero vector spans no plane, so the frame is left unrotated; the same holds below when x and
  // z are parallel and their cross product vanishes.
  if (x.isZeroLength() || z.isZeroLength()) return QeGeMatrix3d();
  x.normalize();
  // The order of the product makes the axes right-handed. For x = (0,1,0) and z = (0,0,1) it gives
  // y = (-1,0,0), a quarter turn: with the location at (10,5), the point (12,5) lands on (10,7).
  QeGeVector3d y = z.crossProduct(x);
  if (y.isZeroLength()) return QeGeMatrix3d();
  y.normalize();
  const QeGeVector3d toOrigin = location - QeGePoint3d::kOrigin;
  // Applied from right to left: the location goes to the origin, the axes are turned, and the
  // location goes back. The location itself therefore never moves.
  return QeGeMatrix3d::translation(toOrigin) *
         QeGeMatrix3d::alignCoordSys(QeGePoint3d::kOrigin, QeGeVector3d(1.0, 0.0, 0.0), QeGeVector3d(0.0, 1.0, 0.0),
                                     QeGeVector3d(0.0, 0.0, 1.0), QeGePoint3d::kOrigin, x, y, z.normal()) *
         QeGeMatrix3d::translation(-toOrigin);
}
}  // namespace

// Built from the frame's own location and direction, not from those of an annotation scale's
// placement.
QeGeMatrix3d QeDbFcf::frameMatrix() const {
  const QeDbFcfImpl* f = fcfImpl();
  return placementMatrix(f->m_location, f->m_xDirection, f->m_normal);
}

const QeDbFcfLayout& QeDbFcf::layout() const {
  checkOpenForRead();
  return layoutAt(fcfImpl()->m_location, fcfImpl()->m_xDirection, 1.0);
}

// Returns the cached layout for a scale or computes it. The cache is looked up by scale key alone,
// not by location or direction, so code that changes either, or the normal or text, has to clear
// the layouts first.
const QeDbFcfLayout& QeDbFcf::layoutAt(const QeGePoint3d& at, const QeGeVector3d& direction, double scaleKey) const {
  QeDbFcfImpl* f = fcfImpl();
  // Draws on several threads fill the cache one at a time.
  QeMutexPoolGuard guard(&f->m_layout, database());
  // A style edited since the last layout lays the frame out anew.
  std::uint32_t stamp = 0;
  QeDbObjectPtr style;
  if (!f->m_dimStyleId.isNull() && f->m_dimStyleId.openObject(style, QeDb::kForRead) == 0)
    if (QeDbDimStyleRecord* record = qedbDimStyle(style.get())) stamp = record->changeCounter();
  // All scales are dropped together, since they were measured with the same style.
  if (stamp != f->m_styleStamp) {
    f->clearLayouts();
    f->m_styleStamp = stamp;
  }
  QeDbFcfLayout* entry = &f->m_layout;
  // Key 1.0 has its own entry, the one layout() uses. Other keys are searched for with a
  // tolerance, because factors that come from a division seldom match bit for bit.
  if (std::fabs(scaleKey - 1.0) > 1e-10) {
    auto found = std::find_if(f->m_scaledLayouts.begin(), f->m_scaledLayouts.end(),
                              [&](const auto& e) { return std::fabs(e.first - scaleKey) <= 1e-10; });
    if (found == f->m_scaledLayouts.end()) {
      f->m_scaledLayouts.emplace_back(scaleKey, QeDbFcfLayout());
      found = std::prev(f->m_scaledLayouts.end());
    }
    entry = &found->second;
  }
  if (entry->computed()) return *entry;
  QeDbFcfLayout result;
  double scale = QeDimOverrides::dimscale(f->m_dimStyleId, this);
  // A zero scale would shrink the frame to nothing, so it counts as 1.
  if (std::fabs(scale) <= 1e-10) scale = 1.0;
  // At another annotation scale the frame keeps its size on paper.
  if (std::fabs(scaleKey) > 1e-10) scale /= scaleKey;
  const double t = QeDimOverrides::dimtxt(f->m_dimStyleId, this);
  // A row is two text heights high and leaves half a text height beside the text. With DIMTXT 2.5
  // and scale 2 the margin is 2.5, the half height 5 and the row 10. A scale key of 0.5 doubles
  // all of these.
  const double margin = 0.5 * t * scale;
  const double half = t * scale;
  const double textHeight = t != 0.0 ? t * scale : scale;
  if (f->m_frameText.isEmpty()) {
    *entry = result;
    return *entry;
  }
  // Cells are measured with the fonts of the frame's text style, as the
  // multiline text measures its fragments; a font code changes the font of
  // its run only.
  QeGiTextStyle gi;
  QeDbObjectId textStyle = QeDimOverrides::dimtxsty(f->m_dimStyleId, this);
  // A dimension style without a text style falls back on the database's first one, so the cells
  // still have a font to be measured with.
  if (textStyle.isNull() && database()) textStyle = database()->firstTextStyleId();
  if (!textStyle.isNull()) qedbTextStyleFromId(textStyle, gi);
  // A style of fixed height keeps it.
  if (std::fabs(gi.textSize) <= 1e-10) gi.textSize = textHeight;
  QeMTextStyleState cellStyle;
  qeMTextStyleFromGi(gi, cellStyle);
  // Cells are laid out along the row, so a vertical text style is measured as horizontal.
  cellStyle.setFlag(QeMTextStyleState::kVertical, false);
  std::vector<std::vector<QeDimFrameCell>> rows = qedimFrameRuns(f->m_frameText, cellStyle);
  // A trailing row without text is no row.
  auto empty = [](const std::vector<QeDimFrameCell>& row) {
    return std::all_of(row.begin(), row.end(), [](const QeDimFrameCell& c) { return c.empty(); });
  };
  // At most one row is dropped, and never the sole one: "A" followed by a break is one row, while
  // an empty row in the middle stays.
  if (rows.size() > 1 && empty(rows.back())) rows.pop_back();
  result.rowHalfHeights.assign(rows.size(), half);
  QeMTextMeasure measure(database());
  // Everything is placed in an unrotated plane first, with at.y as the middle of the first row and
  // later rows going down from it.
  double y = at.y;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<double> bounds;
    double x = at.x;
    for (const QeDimFrameCell& cell : rows[r]) {
      // Empty cells get no box: A, two separators in a row and B make two boxes. A row with n
      // filled cells has n + 1 boundaries, the first of them pushed with the first filled cell.
      if (cell.empty()) continue;
      if (bounds.empty()) bounds.push_back(x);
      double trailing = 0.0;
      for (std::size_t i = 0; i < cell.size(); ++i) {
        const QeDimFrameRun& run = cell[i];
        // A run in the style's font is measured and drawn as the style;
        // one in a font of its own code gets that font by its names.
        const bool ownFont = run.style.fontFileName != cellStyle.fontFileName ||
                             run.style.typeface != cellStyle.typeface ||
                             run.style.bigFontFileName != cellStyle.bigFontFileName ||
                             run.style.fontDescriptor != cellStyle.fontDescriptor;
        QeMTextStyleState measured = ownFont ? run.style : cellStyle;
        // The font pointers are cleared, and for a run with its own font the loaded flags too, so
        // that the font is found from the names in the style and not from what the parse left
        // behind.
        measured.font = nullptr;
        measured.bigFont = nullptr;
        if (ownFont) measured.flags &= static_cast<std::uint16_t>(~(QeMTextStyleState::kFontsLoaded | QeMTextStyleState::kShapeFont));
        measured.textHeight = run.style.textHeight;
        measured.widthFactor = run.style.widthFactor;
        measured.obliquingAngle = run.style.obliquingAngle;
        measured.trackingFactor = run.style.trackingFactor;
        const QeMTextMeasure::Extents e = measure.extents(
            measured, std::u16string_view(run.text.c_str(), static_cast<std::size_t>(run.text.length())));
        // The ink of a cell sits a margin inside each boundary.
        if (i == 0) x += margin - (e.ink ? std::max(0.0, e.min.x) : 0.0);
        const double height = run.style.textHeight;
        QeGiTextStyle drawn = ownFont ? qeMTextGiStyle(measured) : gi;
        if (!ownFont) {
          drawn.textSize = height;
          // A width factor of zero or less would collapse the text, so it is drawn at normal
          // width.
          drawn.widthFactor = measured.widthFactor > 0.0 ? measured.widthFactor : 1.0;
          drawn.obliquingAngle = measured.obliquingAngle;
          drawn.tracking = measured.trackingFactor;
        }
        // The text starts half its height below the middle of the row, which centres it
        // vertically.
        result.texts.push_back({QeGePoint3d(x, y - height * 0.5, at.z), height, run.text, drawn});
        // Overwritten by each run, so after the loop it holds the gap behind the last run's ink.
        trailing = e.ink ? std::max(0.0, e.end.x - e.max.x) : 0.0;
        x += e.end.x;
      }
      // Completes the example above: the pen stands at 4.8, the trailing gap is 0.2, and the
      // boundary falls at 5.6, one margin past the ink's end at 4.6.
      x += margin - trailing;
      bounds.push_back(x);
    }
    // A row without filled cells still gets two boundaries, one text height apart. The methods
    // that read front(), back() or the second entry of a row depend on it.
    if (bounds.empty()) bounds = {x, x + textHeight};
    result.rows.push_back(bounds);
    y -= 2.0 * half;
  }
  // Moves the text positions alone into the frame's plane. The row boundaries stay unrotated, and
  // drawFrame() and the bounding methods transform them when they use them.
  const QeGeMatrix3d matrix = placementMatrix(at, direction, f->m_normal);
  if (!matrix.isEqualTo(QeGeMatrix3d()))
    for (QeDbFcfLayout::Text& text : result.texts) text.position.transformBy(matrix);
  *entry = result;
  return *entry;
}

// Hands back the location and direction it chose along with the layout, because callers need the
// same pair to build the matrix for the row boundaries.
const QeDbFcfLayout& QeDbFcf::currentLayout(QeGePoint3d& location, QeGeVector3d& direction) const {
  checkOpenForRead();
  const QeDbFcfImpl* f = fcfImpl();
  location = f->m_location;
  direction = f->m_xDirection;
  double scaleKey = 1.0;
  if (isAnnotative())
    if (const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this)) {
      // The default placement leaves the frame's own location and direction in force, yet its
      // scale factor is still used below.
      if (!placement->isDefault()) {
        location = placement->fcfImpl()->m_location;
        direction = placement->fcfImpl()->m_direction;
      }
      double factor = 0.0;
      // A factor that can't be read or is practically zero leaves the key at 1.0, the frame's
      // plain size.
      if (placement->scaleFactor(factor) == 0 && std::fabs(factor) > 1e-10) scaleKey = factor;
    }
  return layoutAt(location, direction, scaleKey);
}

// One box around all rows: the corners run from upper left to upper right, lower right and lower
// left. A frame without a layout gives an empty list, which callers must expect.
void QeDbFcf::boundingCorners(std::vector<QeGePoint3d>& points) const {
  points.clear();
  QeGePoint3d at;
  QeGeVector3d direction;
  const QeDbFcfLayout& l = currentLayout(at, direction);
  if (!l.computed()) return;
  const double top = at.y + l.rowHalfHeights.front();
  // Each row takes off twice its half height: with the location at y = 0 and two rows of half
  // height 5, the top is 5 and the bottom -15.
  double bottom = top;
  for (double h : l.rowHalfHeights) bottom -= 2.0 * h;
  double right = l.rows.front().back();
  for (const auto& row : l.rows) right = std::max(right, row.back());
  const double left = l.rows.front().front();
  const double z = at.z;
  points = {QeGePoint3d(left, top, z), QeGePoint3d(right, top, z), QeGePoint3d(right, bottom, z),
            QeGePoint3d(left, bottom, z)};
  const QeGeMatrix3d matrix = placementMatrix(at, direction, fcfImpl()->m_normal);
  for (QeGePoint3d& p : points) p.transformBy(matrix);
}

// Follows the right end of each row where boundingCorners() takes the widest. It starts at the
// upper left, steps down the right side and ends at the lower left.
void QeDbFcf::boundingOutline(std::vector<QeGePoint3d>& points) const {
  points.clear();
  QeGePoint3d at;
  QeGeVector3d direction;
  const QeDbFcfLayout& l = currentLayout(at, direction);
  if (!l.computed()) return;
  const double z = at.z;
  double top = at.y + l.rowHalfHeights.front();
  points.emplace_back(l.rows.front().front(), top, z);
  double bottom = top;
  for (std::size_t r = 0; r < l.rows.size(); ++r) {
    bottom = top - 2.0 * (r < l.rowHalfHeights.size() ? l.rowHalfHeights[r] : 0.0);
    const double right = l.rows[r].back();
    // Rows 10, 10 and 6 wide and 2 high, starting at y = 1, give (10,1) and (10,-1), then the
    // second row stretches the last point to (10,-3), and the third adds (6,-3) and (6,-5).
    const QeGePoint3d upper(right, top, z), lower(right, bottom, z);
    // A right end in line with the row above continues its side.
    if (upper.isEqualTo(points.back()))
      points.back() = lower;
    else {
      points.push_back(upper);
      points.push_back(lower);
    }
    top = bottom;
  }
  points.emplace_back(l.rows.back().front(), bottom, z);
  const QeGeMatrix3d matrix = placementMatrix(at, direction, fcfImpl()->m_normal);
  for (QeGePoint3d& p : points) p.transformBy(matrix);
}

int QeDbFcf::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = fcfImpl()->m_location;
  normal = fcfImpl()->m_normal;
  return 0;
}

bool QeDbFcf::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  // Annotative frames draw per viewport, each at its scale.
  if (isAnnotative() && worldDraw->regenType() < kQeGiForExtents) return false;
  const QeDbFcfImpl* f = fcfImpl();
  if (worldDraw->regenType() == kQeGiForExtents) {
    // Extents come from the outline alone.
    std::vector<QeGePoint3d> outline;
    boundingOutline(outline);
    if (outline.empty()) return true;
    // Starts inside out, so that the first point sets both corners.
    QeGePoint3d box[2] = {QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(-1e20, -1e20, -1e20)};
    for (const QeGePoint3d& p : outline) {
      box[0].set(std::min(box[0].x, p.x), std::min(box[0].y, p.y), std::min(box[0].z, p.z));
      box[1].set(std::max(box[1].x, p.x), std::max(box[1].y, p.y), std::max(box[1].z, p.z));
    }
    worldDraw->geometry().setExtents(box);
    return true;
  }
  // Reached by frames that aren't annotative, or when the regen type lies beyond extents; either
  // way the frame's own placement and plain size apply.
  drawFrame(worldDraw, worldDraw->geometry(), f->m_location, f->m_xDirection, 1.0);
  return true;
}

void QeDbFcf::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbFcfImpl* f = fcfImpl();
  bool shown = true;
  const QeSmartPtr<QeDbObjectContextData> data = qedbContextDataForViewportDraw(this, viewportDraw, shown);
  if (!shown) return;
  QeGePoint3d location = f->m_location;
  QeGeVector3d direction = f->m_xDirection;
  double scaleKey = 1.0;
  // An annotative frame with no data for this viewport borrows the scale factor of its default
  // placement. Its location and direction are still the frame's own, as they are replaced only
  // when the viewport has data.
  const QeSmartPtr<QeDbObjectContextData> scaled = data ? data : (isAnnotative() ? defaultContextData() : data);
  if (scaled) {
    auto* placement = dynamic_cast<const QeDbFcfObjectContextData*>(scaled.get());
    if (!placement) QeThrowNotThatKindOfClass(scaled->classDescriptor(), QeDbFcfObjectContextData::desc());
    if (data) {
      location = placement->fcfImpl()->m_location;
      direction = placement->fcfImpl()->m_direction;
    }
    double factor = 0.0;
    if (placement->scaleFactor(factor) == 0 && std::fabs(factor) > 1e-10) scaleKey = factor;
  }
  drawFrame(viewportDraw, viewportDraw->geometry(), location, direction, scaleKey);
}

void QeDbFcf::drawFrame(QeGiCommonDraw* draw, QeGiGeometry& geometry, const QeGePoint3d& location,
                        const QeGeVector3d& direction, double scaleKey) const {
  const QeDbFcfLayout& l = layoutAt(location, direction, scaleKey);
  if (!l.computed()) return;
  const QeDbFcfImpl* f = fcfImpl();
  // Needed for the lines alone: the layout's texts already lie in the frame's plane, and
  // transforming them again would turn them twice.
  const QeGeMatrix3d matrix = placementMatrix(location, direction, f->m_normal);
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  // DIMCLRT for the text and DIMCLRD for the frame; ByBlock is the
  // frame's own colour.
  auto useColor = [&](const QeCmColor& color) {
    traits.setTrueColor(color.isByBlock() ? entityColor() : color.entityColor());
  };
  useColor(QeDimOverrides::dimclrt(f->m_dimStyleId, this));
  traits.setLineWeight(-3);
  // In the font the cells were measured with, so each fills its cell.
  for (const QeDbFcfLayout::Text& text : l.texts)
    geometry.textStyled(text.position, f->m_normal, direction, text.string, -1, true, text.style);
  useColor(QeDimOverrides::dimclrd(f->m_dimStyleId, this));
  traits.setLineWeight(-2);
  auto line = [&](double x0, double y0, double x1, double y1) {
    QeGePoint3d points[2] = {QeGePoint3d(x0, y0, location.z), QeGePoint3d(x1, y1, location.z)};
    points[0].transformBy(matrix);
    points[1].transformBy(matrix);
    geometry.polyline(2, points, &f->m_normal);
  };
  double top = location.y + l.rowHalfHeights.front();
  // Text that yields no visible run, such as formatting codes by themselves, is shown as a single
  // line one text height long, so the entity can still be seen. The two boundaries it reads come
  // from the fallback in layoutAt().
  if (l.texts.empty()) {
    line(l.rows.front()[0], top, l.rows.front()[1], top);
    return;
  }
  for (std::size_t r = 0; r < l.rows.size(); ++r) {
    const double bottom = top - 2.0 * l.rowHalfHeights[r];
    const auto& bounds = l.rows[r];
    // Each row draws its own top and bottom, so rows of different widths are closed. Where two
    // rows meet, the shared part is drawn twice.
    for (double x : bounds) line(x, top, x, bottom);
    line(bounds.front(), top, bounds.back(), top);
    line(bounds.front(), bottom, bounds.back(), bottom);
    top = bottom;
  }
}

int QeDbFcf::transformByImpl(const QeGeMatrix3d& matrix) {
  // Refused before write access is taken, so a stretching matrix leaves the frame as it was.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbFcfImpl* f = fcfImpl();
  // Gap and text height are read before anything changes, as they are the values the scaling
  // further down starts from.
  const double gap = QeDimOverrides::dimgap(f->m_dimStyleId, this);
  const double height = QeDimOverrides::dimtxt(f->m_dimStyleId, this);
  f->clearLayouts();
  f->m_location.transformBy(matrix);
  f->m_xDirection.transformBy(matrix);
  f->m_normal.transformBy(matrix);
  // A scaling matrix stretches the vectors too, so they are brought back to unit length.
  if (!f->m_xDirection.isZeroLength()) f->m_xDirection.normalize();
  if (!f->m_normal.isZeroLength()) f->m_normal.normalize();
  // The frame's boxes grow with it.
  const double scale = matrix.scale();
  // Moves and rotations set no overrides. A scale of 2 turns a text height of 2.5 into 5, set on
  // this frame while its style and the style's other frames stay unchanged.
  if (std::fabs(scale - 1.0) > 1e-12) {
    QeDimOverrides::setDimgap(this, gap * scale, false);
    QeDimOverrides::setDimtxt(this, height * scale, false);
  }
  // Each annotation scale's placement moves with the frame.
  if (QeDbContextDataSet* set = qedbContextDataSetOf(this, QeString(kQeDbAnnotationScales), false))
    for (int i = 0; i < set->count(); ++i)
      if (auto* data = dynamic_cast<QeDbFcfObjectContextData*>(set->entryAt(i).data.get())) data->transformBy(matrix);
  transformXData(matrix);
  return 0;
}

int QeDbFcf::geomExtentsImpl(QeGeExtents3d& extents) const {
  std::vector<QeGePoint3d> corners;
  boundingCorners(corners);
  QeGeExtents3d box;
  box.set(QeGePoint3d(1e20, 1e20, 1e20), QeGePoint3d(-1e20, -1e20, -1e20));
  for (const QeGePoint3d& p : corners) box.addPoint(p);
  // Without corners the box is still inside out. The error is returned and the caller's extents
  // are left untouched.
  if (!box.isValidExtents()) return eQeInvalidExtents;
  extents = box;
  return 0;
}

// ---------------------------------------------------------------------------
// Filing

namespace {

// Gives the field table the address of an implementation member, so one entry can serve both
// reading and writing.
#define QEFCF_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &fcfOf(o)->member; })

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;


// A read starts from no laid-out frame.
const QeDbFieldHook kClearLayoutHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { fcfOf(o)->clearLayouts(); }, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { fcfOf(o)->clearLayouts(); }};

// Named in the description below; passes a group on to the implementation's reader of common DXF
// groups.
void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

}  // namespace

// In DWG order; DXF names the style first and the normal before the
// direction. Release 12 has no frames: nothing of the frame's own is written.
const QeDbDescribedFields& qedbFcfFields() {
  // DWG has no names for its values, so the order of these entries is the file format and must not
  // change. The dxfBefore marks rearrange DXF to the groups 3, 10, 1, 210 and 11. The style
  // appears twice, as a hard pointer in DWG and by name in DXF. Of the three values present up to
  // AC1014, the height alone is kept.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbFcf"),
      qefw::start("clear layout", kClearLayoutHook),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("unused")),
      qefw::in(qefwband::kUpToAC1014, qefw::value("height", T::kDouble, K::kBD, -1, QEFCF_MEMBER(m_legacyHeight))),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kBD>>("unused")),
      qefw::value("location", T::kPoint3d, K::k3BD, 10, QEFCF_MEMBER(m_location)),
      qefw::value("direction", T::kVector3d, K::k3BD, 11, QEFCF_MEMBER(m_xDirection), W::kNotDefaultOrBag, 1.0),
      qefw::dxfBefore("direction", qefw::value("normal", T::kVector3d, K::kNormal3BD, 210, QEFCF_MEMBER(m_normal),
                                               W::kNotDefaultOrBag, 0.0, 0.0, 1.0)),
      qefw::dxfBefore("normal", qefw::value("text", T::kString, K::kTV, 1, QEFCF_MEMBER(m_frameText))),
      qefw::handles(),
      qefw::only(kQeDbFieldDwg, qefw::value("style", T::kId, K::kHardPointer, -1, QEFCF_MEMBER(m_dimStyleId))),
      qefw::only(kQeDbFieldDxf,
                 qefw::dxfBefore("location", qefw::value<qefwkind::RecordByName<QeDbDimStyleNames, QeDbNoDatabase::kFail>>(
                                                 "style", 3, QEFCF_MEMBER(m_dimStyleId)))),
  };
  // Built once, on the first call. It is given the entries array, which is static as well and so
  // lives as long as the description.
  static const QeDbDescribedFields fields(
      {"AcDbFcf", "TOLERANCE", entries, otherGroup, nullptr, false, QeDbVersion::kAC1010});
  return fields;
}

#undef QEFCF_MEMBER

void qedbFcfInitClasses() { QeDbFcf::rxInit(); }
void qedbFcfUninitClasses() { QeDbFcf::rxUninit(); }
