#include "database/dimensions/QeDbFcf.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/dimensions/QeDbDimStyleNames.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextLayoutEngine.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"

namespace {

QeRxObjectPtr makeFcf() { return QeRxObjectPtr(QeObjectWithImpl<QeDbFcf, QeDbFcfImpl>::createInstance()); }

QeDbFcfImpl* fcfOf(const QeDbObject* o) { return static_cast<const QeDbFcf*>(o)->fcfImpl(); }

// The visible characters of a cell: format groups give their text, codes
// are dropped ("\Fgdt;j" and the braces around it leave "j").
QeString visibleText(const QeString& cell) {
  std::u16string out;
  const std::u16string_view s(cell.c_str(), static_cast<std::size_t>(cell.length()));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'{' || c == u'}') continue;
    if (c == u'\\' && i + 1 < s.size()) {
      const char16_t code = s[i + 1];
      if (code == u'\\' || code == u'{' || code == u'}') {
        out += code;
        ++i;
        continue;
      }
      // A code with an argument runs to its semicolon.
      const std::size_t end = s.find(u';', i);
      if (end == std::u16string_view::npos) break;
      i = end;
      continue;
    }
    out += c;
  }
  return QeString(out);
}

bool separatorAt(const std::u16string_view& s, std::size_t i) {
  return i + 2 < s.size() && s[i] == u'%' && s[i + 1] == u'%' && (s[i + 2] == u'v' || s[i + 2] == u'V');
}

}  // namespace

std::vector<std::vector<QeString>> qedimFrameCells(const QeString& text) {
  std::vector<std::vector<QeString>> rows(1);
  std::u16string cell;
  const std::u16string_view s(text.c_str(), static_cast<std::size_t>(text.length()));
  auto endCell = [&] {
    rows.back().push_back(visibleText(QeString(cell)));
    cell.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (separatorAt(s, i)) {
      endCell();
      i += 2;
      continue;
    }
    const bool paragraph = s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'P' || s[i + 1] == u'p');
    if (s[i] == u'\n' || paragraph) {
      endCell();
      rows.emplace_back();
      if (paragraph) ++i;
      continue;
    }
    cell += s[i];
  }
  endCell();
  return rows;
}

QEDB_DEFINE_MEMBERS(QeDbFcf, QeDbEntity, u"AcDbFcf", makeFcf)

QeDbFcf::QeDbFcf(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbFcf::~QeDbFcf() = default;

QeSmartPtr<QeDbFcf> QeDbFcf::createObject() { return qedbCreateObject<QeDbFcf>(); }

void QeDbFcf::setFrameText(const QeString& text) {
  checkOpenForWrite();
  fcfImpl()->m_layout = QeDbFcfLayout();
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
  if (!placement) QeThrowNotThatKindOfClass(data->classDescriptor(), QeDbFcfObjectContextData::desc());
  return QeSmartPtr<QeDbFcfObjectContextData>(placement);
}
}  // namespace

// Another scale than the default one keeps its own location and direction;
// the default scale's are the frame's own too.
void QeDbFcf::setLocation(const QeGePoint3d& point) {
  checkOpenForWrite();
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  fcfImpl()->m_layout = QeDbFcfLayout();
  if (placement) placement->fcfImpl()->m_location = point;
  if (!placement || placement->isDefault()) fcfImpl()->m_location = point;
}

QeGePoint3d QeDbFcf::location() const {
  checkOpenForRead();
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  return placement && !placement->isDefault() ? placement->fcfImpl()->m_location : fcfImpl()->m_location;
}

void QeDbFcf::setOrientation(const QeGeVector3d& normal, const QeGeVector3d& direction) {
  checkOpenForWrite();
  if (!(normal.length() > 1e-10) || !(direction.length() > 1e-10)) throw QeError(eQeInvalidInput);
  const QeSmartPtr<QeDbFcfObjectContextData> placement = currentPlacement(this);
  fcfImpl()->m_layout = QeDbFcfLayout();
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
  checkOpenForWrite();
  fcfImpl()->m_layout = QeDbFcfLayout();
  fcfImpl()->m_dimStyleId = id;
}

QeDbObjectId QeDbFcf::dimensionStyle() const {
  checkOpenForRead();
  return fcfImpl()->m_dimStyleId;
}

void QeDbFcf::subSetDatabaseDefaults(QeDbDatabase* db, bool) {
  if (db && !db->getDIMSTYLE().isNull()) setDimensionStyle(db->getDIMSTYLE());
}

QeGeMatrix3d QeDbFcf::frameMatrix() const {
  const QeDbFcfImpl* f = fcfImpl();
  QeGeVector3d x = f->m_xDirection;
  const QeGeVector3d z = f->m_normal;
  if (x.isZeroLength() || z.isZeroLength()) return QeGeMatrix3d();
  x.normalize();
  QeGeVector3d y = z.crossProduct(x);
  if (y.isZeroLength()) return QeGeMatrix3d();
  y.normalize();
  const QeGeVector3d toOrigin = f->m_location - QeGePoint3d::kOrigin;
  return QeGeMatrix3d::translation(toOrigin) *
         QeGeMatrix3d::alignCoordSys(QeGePoint3d::kOrigin, QeGeVector3d(1.0, 0.0, 0.0), QeGeVector3d(0.0, 1.0, 0.0),
                                     QeGeVector3d(0.0, 0.0, 1.0), QeGePoint3d::kOrigin, x, y, z.normal()) *
         QeGeMatrix3d::translation(-toOrigin);
}

const QeDbFcfLayout& QeDbFcf::layout() const {
  checkOpenForRead();
  QeDbFcfImpl* f = fcfImpl();
  // A style edited since the last layout lays the frame out anew.
  std::uint32_t stamp = 0;
  QeDbObjectPtr style;
  if (!f->m_dimStyleId.isNull() && f->m_dimStyleId.openObject(style, QeDb::kForRead) == 0)
    if (QeDbDimStyleRecord* record = qedbDimStyle(style.get())) stamp = record->changeCounter();
  if (stamp != f->m_styleStamp) {
    f->m_layout = QeDbFcfLayout();
    f->m_styleStamp = stamp;
  }
  if (f->m_layout.computed()) return f->m_layout;
  QeDbFcfLayout result;
  double scale = QeDimOverrides::dimscale(f->m_dimStyleId, this);
  if (std::fabs(scale) <= 1e-10) scale = 1.0;
  const double t = QeDimOverrides::dimtxt(f->m_dimStyleId, this);
  const double margin = 0.5 * t * scale;
  const double half = t * scale;
  const double textHeight = t != 0.0 ? t * scale : scale;
  std::vector<std::vector<QeString>> rows = qedimFrameCells(f->m_frameText);
  // A trailing row without text is no row.
  auto empty = [](const std::vector<QeString>& row) {
    return std::all_of(row.begin(), row.end(), [](const QeString& c) { return c.isEmpty(); });
  };
  if (rows.size() > 1 && empty(rows.back())) rows.pop_back();
  if (f->m_frameText.isEmpty()) {
    f->m_layout = result;
    return f->m_layout;
  }
  result.rowHalfHeights.assign(rows.size(), half);
  // Cells are measured with the fonts of the frame's text style, as the
  // multiline text measures its fragments.
  QeGiTextStyle gi;
  QeDbObjectId textStyle = QeDimOverrides::dimtxsty(f->m_dimStyleId, this);
  if (textStyle.isNull()) textStyle = qedbMTextFirstTextStyle(database());
  if (!textStyle.isNull()) qedbTextStyleFromId(textStyle, gi);
  gi.textSize = textHeight;
  QeMTextStyleState cellStyle;
  qeMTextStyleFromGi(gi, cellStyle);
  cellStyle.setFlag(QeMTextStyleState::kVertical, false);
  QeMTextMeasure measure(database());
  const QeGePoint3d& at = f->m_location;
  double y = at.y;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<double> bounds;
    double x = at.x;
    for (const QeString& cell : rows[r]) {
      if (cell.isEmpty()) continue;
      if (bounds.empty()) bounds.push_back(x);
      const QeMTextMeasure::Extents e =
          measure.extents(cellStyle, std::u16string_view(cell.c_str(), static_cast<std::size_t>(cell.length())));
      // The ink sits a margin inside each boundary.
      const double leading = e.ink ? std::max(0.0, e.min.x) : 0.0;
      const double trailing = e.ink ? std::max(0.0, e.end.x - e.max.x) : 0.0;
      x += margin - leading;
      result.texts.push_back({QeGePoint3d(x, y - textHeight * 0.5, at.z), textHeight, cell, gi});
      x += e.end.x + margin - trailing;
      bounds.push_back(x);
    }
    if (bounds.empty()) bounds = {x, x + textHeight};
    result.rows.push_back(bounds);
    y -= 2.0 * half;
  }
  const QeGeMatrix3d matrix = frameMatrix();
  if (!matrix.isEqualTo(QeGeMatrix3d()))
    for (QeDbFcfLayout::Text& text : result.texts) text.position.transformBy(matrix);
  f->m_layout = result;
  return f->m_layout;
}

void QeDbFcf::boundingCorners(std::vector<QeGePoint3d>& points) const {
  points.clear();
  const QeDbFcfLayout& l = layout();
  if (!l.computed()) return;
  const QeDbFcfImpl* f = fcfImpl();
  const double top = f->m_location.y + l.rowHalfHeights.front();
  double bottom = top;
  for (double h : l.rowHalfHeights) bottom -= 2.0 * h;
  double right = l.rows.front().back();
  for (const auto& row : l.rows) right = std::max(right, row.back());
  const double left = l.rows.front().front();
  const double z = f->m_location.z;
  points = {QeGePoint3d(left, top, z), QeGePoint3d(right, top, z), QeGePoint3d(right, bottom, z),
            QeGePoint3d(left, bottom, z)};
  const QeGeMatrix3d matrix = frameMatrix();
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
  const QeDbFcfLayout& l = layout();
  if (!l.computed()) return true;
  const QeDbFcfImpl* f = fcfImpl();
  QeGiGeometry& geometry = worldDraw->geometry();
  const QeGeMatrix3d matrix = frameMatrix();
  // In the font the cells were measured with, so each fills its cell.
  for (const QeDbFcfLayout::Text& text : l.texts)
    geometry.textStyled(text.position, f->m_normal, f->m_xDirection, text.string, -1, true, text.style);
  auto line = [&](double x0, double y0, double x1, double y1) {
    QeGePoint3d points[2] = {QeGePoint3d(x0, y0, f->m_location.z), QeGePoint3d(x1, y1, f->m_location.z)};
    points[0].transformBy(matrix);
    points[1].transformBy(matrix);
    geometry.polyline(2, points, &f->m_normal);
  };
  double top = f->m_location.y + l.rowHalfHeights.front();
  if (l.texts.empty()) {
    line(l.rows.front()[0], top, l.rows.front()[1], top);
    return true;
  }
  for (std::size_t r = 0; r < l.rows.size(); ++r) {
    const double bottom = top - 2.0 * l.rowHalfHeights[r];
    const auto& bounds = l.rows[r];
    for (double x : bounds) line(x, top, x, bottom);
    line(bounds.front(), top, bounds.back(), top);
    line(bounds.front(), bottom, bounds.back(), bottom);
    top = bottom;
  }
  return true;
}

int QeDbFcf::transformByImpl(const QeGeMatrix3d& matrix) {
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbFcfImpl* f = fcfImpl();
  const double gap = QeDimOverrides::dimgap(f->m_dimStyleId, this);
  const double height = QeDimOverrides::dimtxt(f->m_dimStyleId, this);
  f->m_layout = QeDbFcfLayout();
  f->m_location.transformBy(matrix);
  f->m_xDirection.transformBy(matrix);
  f->m_normal.transformBy(matrix);
  if (!f->m_xDirection.isZeroLength()) f->m_xDirection.normalize();
  if (!f->m_normal.isZeroLength()) f->m_normal.normalize();
  // The frame's boxes grow with it.
  const double scale = matrix.scale();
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
  if (!box.isValidExtents()) return eQeInvalidExtents;
  extents = box;
  return 0;
}

// ---------------------------------------------------------------------------
// Filing

namespace {

#define QEFCF_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &fcfOf(o)->member; })

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;


const QeDbFieldHook kClearLayoutHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
  fcfOf(o)->m_layout = QeDbFcfLayout();
}};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    fcfOf(o)->m_layout = QeDbFcfLayout();
                                  }};

void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

}  // namespace

const QeDbFieldStepList& QeDbFcf::dwgFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::hook("clear layout", kClearLayoutHook),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("unused")),
      qefw::in(qefwband::kUpToAC1014, qefw::value("height", T::kDouble, K::kBD, -1, QEFCF_MEMBER(m_legacyHeight))),
      qefw::in(qefwband::kUpToAC1014, qefw::constant<qefwkind::Unused<QeDwgKind::kBD>>("unused")),
      qefw::value("location", T::kPoint3d, K::k3BD, -1, QEFCF_MEMBER(m_location)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QEFCF_MEMBER(m_xDirection)),
      qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QEFCF_MEMBER(m_normal)),
      qefw::value("text", T::kString, K::kTV, -1, QEFCF_MEMBER(m_frameText)),
      qefw::handles(),
      qefw::value("style", T::kId, K::kHardPointer, -1, QEFCF_MEMBER(m_dimStyleId)),
  };
  static const QeDbFieldStepList list{"AcDbFcf", steps};
  return list;
}

const QeDbFieldStepList& QeDbFcf::dxfFieldList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbFcf"),
      qefw::start("clear layout", kDxfStartHook),
      qefw::value<qefwkind::RecordByName<QeDbDimStyleNames, QeDbNoDatabase::kFail>>("style", 3,
                                                                              QEFCF_MEMBER(m_dimStyleId)),
      qefw::value("location", T::kPoint3d, K::kNone, 10, QEFCF_MEMBER(m_location)),
      qefw::value("text", T::kString, K::kNone, 1, QEFCF_MEMBER(m_frameText)),
      qefw::value("normal", T::kVector3d, K::kNone, 210, QEFCF_MEMBER(m_normal), W::kNotDefaultOrBag, 0.0, 0.0, 1.0),
      qefw::value("direction", T::kVector3d, K::kNone, 11, QEFCF_MEMBER(m_xDirection), W::kNotDefaultOrBag, 1.0),
  };
  static const QeDbFieldStepList list{"AcDbFcf", steps, otherGroup};
  return list;
}

#undef QEFCF_MEMBER

void QeDbFcf::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbFcf::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbFcf::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbFcf::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  // Release 12 has no frames: nothing of the frame's own is written.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

void qedbFcfInitClasses() { QeDbFcf::rxInit(); }
void qedbFcfUninitClasses() { QeDbFcf::rxUninit(); }
