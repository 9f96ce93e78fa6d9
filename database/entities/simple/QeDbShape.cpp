/*
 * Keeps one shape of a shape file as a drawing entity: edits, transforms, draws and audits it, and
 * files it as DWG, DXF and release 12. Number and text style decide what is drawn; the name is a
 * cached answer of the style's shape file. Where a style lacks a name, setName searches the
 * drawing's other styles. Position, rotation and oblique angle are kept in the plane of the
 * normal, so drawing and transforming go through planeToWorld. Filing follows one table of fields
 * near the end, whose hooks call back into setName, setShapeNumber and name.
 */
#include "database/entities/simple/QeDbShape.h"

#include <cmath>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbText.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "fonts/QeGiDefaultContext.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeFormat.h"

namespace {

// Object and impl are created as a pair here; shapeImpl() casts without a check and relies on the
// impl being a QeDbShapeImpl.
QeRxObjectPtr makeShape() { return QeRxObjectPtr(QeObjectWithImpl<QeDbShape, QeDbShapeImpl>::createInstance()); }

// The cast is unchecked, so the object must be a QeDbShape. A const object still yields a writable
// impl, which the field hooks use to fill members while reading.
QeDbShapeImpl* shapeOf(const QeDbObject* o) { return static_cast<const QeDbShape*>(o)->shapeImpl(); }

// The format must hold exactly one string placeholder, since the value is the single argument
// passed.
QeString formatted(const char16_t* format, const QeString& value) {
  return QeString(std::u16string_view(QeFormatWide(format, value.c_str())));
}

// An object outside a database, or a database without host services, drops the message silently.
void warn(const QeDbObject* object, const QeString& text) {
  QeDbDatabase* db = object->database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->objectWarningText(text, object);
}

// Each text style record of the drawing, in table order, until `step` answers true.
template <class Step>
void forEachTextStyle(QeDbDatabase* db, Step step) {
  // Each early return means step is never called, so a caller must set its "not found" state
  // before the walk, as setName does with number 0.
  if (!db || db->textStyleTableId().isNull()) return;
  QeDbObjectPtr tableObject;
  if (db->textStyleTableId().openObject(tableObject, QeDb::kForRead) != 0) return;
  // A plain pointer into tableObject, which therefore has to stay in scope for the whole loop.
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); it && !it->done(); it->step())
    if (step(it->getRecordId())) return;
}

// Lifts the negative half of atan2 by a full turn, so angles are stored without a minus sign: (0,
// -1) gives 3π/2 rather than -π/2.
double angleOf(double x, double y) {
  const double a = std::atan2(y, x);
  return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

}  // namespace

// makeShape is handed over as the factory of the class, registered under the name "AcDbShape".
QEDB_DEFINE_MEMBERS(QeDbShape, QeDbEntity, u"AcDbShape", makeShape)

QeDbShape::QeDbShape(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbShape::~QeDbShape() = default;
QeSmartPtr<QeDbShape> QeDbShape::createObject() { return qedbCreateObject<QeDbShape>(); }

// Each getter checks for read access and each setter for write access before the impl is touched.
// Values are stored as given; a negative width factor is meaningful and stands for a shape drawn
// backward.
#define QESHAPE_ACCESSORS(Type, get, set, member) \
  Type QeDbShape::get() const {                    \
    checkOpenForRead();                            \
    return shapeImpl()->member;                    \
  }                                                \
  void QeDbShape::set(Type value) {                \
    checkOpenForWrite();                           \
    shapeImpl()->member = value;                   \
  }
QESHAPE_ACCESSORS(double, size, setSize, m_size)
QESHAPE_ACCESSORS(double, rotation, setRotation, m_rotation)
QESHAPE_ACCESSORS(double, widthFactor, setWidthFactor, m_widthFactor)
QESHAPE_ACCESSORS(double, oblique, setOblique, m_obliqueAngle)
QESHAPE_ACCESSORS(double, thickness, setThickness, m_thickness)
#undef QESHAPE_ACCESSORS

QeGePoint3d QeDbShape::position() const {
  // These are coordinates in the plane of the normal; worldPosition() gives the point in world
  // space.
  checkOpenForRead();
  return shapeImpl()->m_position;
}

void QeDbShape::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  shapeImpl()->m_position = position;
}

QeGeVector3d QeDbShape::normal() const {
  checkOpenForRead();
  return shapeImpl()->m_normal;
}

// The vector is stored as given, and m_position keeps its numbers, which are then read in the
// plane of the new normal.
void QeDbShape::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  shapeImpl()->m_normal = normal;
}

QeDbObjectId QeDbShape::styleId() const {
  checkOpenForRead();
  return shapeImpl()->m_styleId;
}

void QeDbShape::setStyleId(const QeDbObjectId& styleId) {
  checkOpenForWrite();
  shapeImpl()->m_styleId = styleId;
}

std::uint16_t QeDbShape::shapeNumber() const {
  checkOpenForRead();
  return shapeImpl()->m_shapeNumber;
}

void QeDbShape::setShapeNumber(std::uint16_t number) {
  checkOpenForWrite();
  QeDbShapeImpl* s = shapeImpl();
  s->m_shapeNumber = number;
  // name() looks the name up only when the cache is empty, so a name left here would go on
  // describing the old number.
  s->m_name = QeString();
}

QeString QeDbShape::name() const {
  checkOpenForRead();
  const QeDbShapeImpl* s = shapeImpl();
  // The cache is mutable, so a const read may fill it. An empty answer is not remembered: the
  // lookup runs again on the next call.
  if (s->m_name.isEmpty()) s->m_name = qedbShapeNameFromNumber(s->m_styleId, s->m_shapeNumber);
  return s->m_name;
}

int QeDbShape::setName(const QeString& name) {
  checkOpenForWrite();
  QeDbShapeImpl* s = shapeImpl();
  // Number 0 means "not found" throughout this method. It is set first so that a shape without a
  // style goes straight to the search below.
  s->m_shapeNumber = 0;
  s->m_name = name;
  if (!s->m_styleId.isNull()) s->m_shapeNumber = qedbShapeNumberFromName(s->m_styleId, name);
  if (s->m_shapeNumber == 0) {
    // The shape's own style did not give a number, so the drawing's styles are tried in table
    // order and the first one with a match wins. Without a database nothing is tried.
    forEachTextStyle(database(), [&](const QeDbObjectId& style) {
      const std::uint16_t number = qedbShapeNumberFromName(style, name);
      if (number == 0) return false;
      // A match replaces the style of the shape too, because a number has meaning only together
      // with the shape file it came from. The name is then taken from that file instead of the
      // spelling asked for.
      s->m_styleId = style;
      s->m_shapeNumber = number;
      s->m_name = qedbShapeNameFromNumber(style, number);
      return true;
    });
  }
  // On failure the number stays 0, while the style is unchanged and the requested name remains in
  // the cache.
  return s->m_shapeNumber != 0 ? 0 : eQeRecordNotInTable;
}

QeGePoint3d QeDbShape::worldPosition() const {
  checkOpenForRead();
  // A copy is transformed; the stored position stays in plane coordinates.
  QeGePoint3d p = shapeImpl()->m_position;
  p.transformBy(QeGeMatrix3d::planeToWorld(shapeImpl()->m_normal));
  return p;
}

int QeDbShape::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  // worldPosition() also does the check for read access, so it comes before the direct read of the
  // normal.
  origin = worldPosition();
  normal = shapeImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbShape::getEcs() const {
  checkOpenForRead();
  // Built from the normal alone: neither the position nor the rotation of the shape is part of
  // this matrix.
  return QeGeMatrix3d::planeToWorld(shapeImpl()->m_normal);
}

int QeDbShape::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbShapeImpl* s = shapeImpl();
  // Taken before the 2D base is transformed, because worldToPlane below reads m_normal again
  // afterwards. Together they lead from the old plane through the world into the new plane.
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(s->m_normal);
  s->QeDb2dEntityImpl::transformBy(matrix);
  const QeGeMatrix3d t = QeGeMatrix3d::worldToPlane(s->m_normal) * matrix * toWorld;
  // The vectors carry lengths only, which would lose the sign of the factor, so it is remembered
  // here and put back at the end.
  const bool backward = s->m_widthFactor < -1e-10;
  const double r = s->m_rotation;
  // The height direction leans away from the perpendicular by the oblique angle. Its vector is
  // (-sin up, cos up), which is why passing (y.y, -y.x) to angleOf below gives this angle back.
  const double up = r - s->m_obliqueAngle;
  QeGeVector3d x(std::cos(r), std::sin(r), 0.0);
  x *= std::fabs(s->m_widthFactor) * s->m_size;
  QeGeVector3d y(-std::sin(up), std::cos(up), 0.0);
  y *= s->m_size;
  x.transformBy(t);
  y.transformBy(t);
  s->m_position.transformBy(t);
  s->m_rotation = angleOf(x.x, x.y);
  double oblique = s->m_rotation - angleOf(y.y, -y.x);
  // Both angles start from 0, so their difference can be a full turn off; these two lines bring it
  // into the range above -π up to π. With rotation 0 and oblique 0.3, the height angle comes back
  // as 2π - 0.3, the difference is 0.3 - 2π, and adding 2π restores 0.3.
  if (oblique > std::numbers::pi) oblique -= 2.0 * std::numbers::pi;
  if (oblique <= -std::numbers::pi) oblique += 2.0 * std::numbers::pi;
  s->m_obliqueAngle = oblique;
  s->m_size = y.length();
  // A shape scaled to nothing keeps the proportions it had.
  if (s->m_size > 0.0) s->m_widthFactor = (backward ? -1.0 : 1.0) * x.length() / s->m_size;
  // The extended data gets the world matrix, not the plane matrix t used for the members.
  transformXData(matrix);
  return 0;
}

// Draws through the shape file of the text style. A missing style, an unopened record or fonts
// that cannot be loaded end the call with true and nothing drawn; only a style id that leads to
// another kind of object throws here.
bool QeDbShape::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbShapeImpl* s = shapeImpl();
  if (s->m_styleId.isNull()) return true;
  QeGiTextStyle style;
  {
    // The record is held only for this block, until its settings have been passed on to style.
    QeDbObjectPtr object;
    if (s->m_styleId.openObject(object, QeDb::kForRead) != 0 || !object) return true;
    QeDbTextStyleRecord* record = qedbTextStyle(object.get());
    if (!record) throw QeError(eQeNotThatKindOfClass);
    qedbFillGiTextStyle(record, style);
  }
  // May be null when neither the shape nor the draw context has a database.
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  try {
    style.loadFonts(db);
  } catch (const QeError&) {
    // No font services or host to find the file with: nothing to draw.
    return true;
  }
  // Tested only after loadFonts. An ordinary text font, or a style without the found flag, draws
  // nothing.
  if (!style.isShapeFile() || !(style.styleFlags & QeGiTextStyle::kShapeFound)) return true;
  // The shape's own values override those filled in from the text style. The width factor is
  // split: -0.8 becomes the backward flag and a scale of 0.8.
  style.setStyleFlag(QeGiTextStyle::kBackward, s->m_widthFactor < -1e-10);
  style.setStyleFlag(QeGiTextStyle::kUpsideDown, false);
  style.textSize = s->m_size;
  style.setXScale(std::fabs(s->m_widthFactor));
  style.setObliquingAngle(s->m_obliqueAngle);
  // Stands in when the draw context is null or of another type. It is a local of the whole
  // function because context may point to it until the drawing is done.
  const QeGiDefaultContext fallback(db);
  const auto* context = dynamic_cast<const QeGiDefaultContext*>(worldDraw->context());
  if (!context) context = &fallback;
  QeGiGeometry& geometry = worldDraw->geometry();
  // Read from right to left: the shape is turned about Z in its plane, the plane is placed in the
  // world, and the result is moved to the world position. The translation must come last, since
  // worldPosition() is already in world coordinates.
  geometry.pushModelTransformMatrix(QeGeMatrix3d::translation(worldPosition() - QeGePoint3d::kOrigin) *
                                    QeGeMatrix3d::planeToWorld(s->m_normal) *
                                    QeGeMatrix3d::rotation(s->m_rotation, QeGeVector3d(0.0, 0.0, 1.0)));
  QeGePoint3d end;
  context->drawShapeWd(geometry, end, s->m_shapeNumber, style);
  // Balances the push above, so that later geometry does not inherit the placement of this shape.
  geometry.popModelTransform();
  return true;
}

void QeDbShape::writeDxf(QeDbDxfFiler* filer) const {
  // A reader could not place a shape it cannot name: the record stays out
  // of the file (a bag keeps everything, for copies and proxies).
  if (filer->filerType() != QeDbFilerType::kBag && name().isEmpty()) {
    // The message depends on what can be told: with a readable text style it names the style's
    // file, otherwise a message without a file name is used. A null id is tested first so that it
    // is never opened.
    const QeDbObjectId styleId = shapeImpl()->m_styleId;
    QeDbObjectPtr object;
    const QeDbTextStyleRecord* record =
        !styleId.isNull() && styleId.openObject(object, QeDb::kForRead) == 0 ? qedbTextStyle(object.get()) : nullptr;
    QeDbDatabase* db = database();
    warn(this, record ? qedbFormatMessage(db, 704, record->fileName().c_str()) : qedbFormatMessage(db, 702));
    return;
  }
  QeDbEntity::writeDxf(filer);
}

// Each missing item counts as an error of its own: a shape with neither style nor number adds two
// found and, when fixing, two fixed, though it is erased once. A null auditInfo ends after the
// base class part.
void QeDbShape::audit(QeAuditInfo* auditInfo) {
  QeDbEntity::audit(auditInfo);
  if (!auditInfo) return;
  const QeDbShapeImpl* s = shapeImpl();
  int found = 0;
  if (s->m_styleId.isNull()) {
    auditInfo->printErrorForObject(this, QeString(u"Shape Style (font file) is not set"), QeString(u"Invalid"),
                                   QeString(u"Removed"));
    ++found;
  }
  if (s->m_shapeNumber == 0) {
    auditInfo->printErrorForObject(this, QeString(u"Shape number is not set"), QeString(u"Invalid"),
                                   QeString(u"Removed"));
    ++found;
  }
  if (found == 0) return;
  auditInfo->addErrorsFound(found);
  if (!auditInfo->isFixing()) return;
  auditInfo->addErrorsFixed(found);
  // Comes last, after the members have been read and the errors counted.
  erase();
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QESH_MEMBER(member) QEFW_MEMBER(QeDbShape, shapeImpl, member)

// Normalizes the normal once it has been read. DXF reading passes on the filer's audit info, DWG
// reading has none to pass. There is nothing to do on writing.
const QeDbFieldHook kNormalCheckHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { qedbNormalizeInPlace(shapeOf(o)->m_normal, nullptr, o); },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      qedbNormalizeInPlace(shapeOf(o)->m_normal, f->auditInfo(), o);
    }};

// Goes through setName because the style has no DXF group code in the table below; the search by
// name is what gives the shape its style. During an audit the warning is left out, and the number
// 0 that remains is what audit() reports.
void readName(QeDbObject* o, QeDbDxfFiler* f) {
  const QeString name = f->rdStringValue();
  if (static_cast<QeDbShape*>(o)->setName(name) != 0 && !f->auditInfo())
    warn(o, formatted(u"Can't resolve Shape name \"%ls\"", name));
}

// The number alone: the styles of the drawing are asked for its name.
const QeDbFieldHook kNumberHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                  // The number must be set before the search, as setShapeNumber
                                  // empties the name that the search fills. The search stops at
                                  // the first style that names the number; it sets the name only
                                  // and leaves m_styleId alone.
                                  auto* shape = static_cast<QeDbShape*>(o);
                                  shape->setShapeNumber(static_cast<std::uint16_t>(f->rdInt16()));
                                  QeDbShapeImpl* s = shapeOf(o);
                                  forEachTextStyle(o->database(), [&](const QeDbObjectId& style) {
                                    s->m_name = qedbShapeNameFromNumber(style, s->m_shapeNumber);
                                    return !s->m_name.isEmpty();
                                  });
                                }};

// The name when the shape file gives one, else the number.
const QeDbFieldHook kNameHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { readName(o, f); },
                              [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                // The fallback writes the 16 bits of the number as a signed value:
                                // 40000 goes out as -25536, and the cast in kNumberHook turns it
                                // back into 40000.
                                const QeString name = static_cast<const QeDbShape*>(o)->name();
                                if (!name.isEmpty())
                                  f->wrString(qedxfcode::kName, name);
                                else
                                  f->wrInt16(qedxfcode::kFlags, static_cast<std::int16_t>(shapeOf(o)->m_shapeNumber));
                              }};

// Points into the impl and serves as a "point array" of one element, so only index 0 may be used
// with it.
QeGePoint3d* positionOf(QeDbObject* o) { return &shapeOf(o)->m_position; }

QeGeVector3d* normalOf(QeDbObject* o) { return &shapeOf(o)->m_normal; }
// Start sets the position to the origin and clears the gathered coordinates; finish applies the
// normal and the elevation once the groups are in.
constexpr const QeDbFieldHook& kR12StartHook = qedbsimple::kR12Start<&positionOf>;
constexpr const QeDbFieldHook& kR12FinishHook = qedbsimple::kR12Finish<&positionOf, &normalOf>;
// Release 12: the position 2D before AC1005, the name always.
const QeDbFieldHook kR12PositionHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                       // Writing only: on reading, the coordinates arrive one at a
                                       // time through the loose point entries of the table.
                                       const QeGePoint3d& p = shapeOf(o)->m_position;
                                       if (f->dwgVersion() < QeDbVersion::kAC1005)
                                         f->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d(p.x, p.y));
                                       else
                                         f->wrPoint3d(qedxfcode::kFirstPoint, p);
                                     }};
// Reads like kNameHook, but on writing it has no number to fall back on.
const QeDbFieldHook kR12NameHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { readName(o, f); },
                                 [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                   f->wrString(qedxfcode::kName, static_cast<const QeDbShape*>(o)->name());
                                 }};
const QeDbFieldHook kR12NormalHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     // The normal is left out when it is exactly (0, 0, 1) and for
                                     // versions up to AC1004.
                                     const QeGeVector3d& n = shapeOf(o)->m_normal;
                                     if (f->dwgVersion() > QeDbVersion::kAC1004 && !qedbsimple::isDefaultNormal(n))
                                       f->wrVector3d(qedxfcode::kNormal, n, 16);
                                   }};

// DWG order; DXF writes the thickness first and the name (or the number),
// release 12 writes the thickness first, the position and the normal
// through hooks and every default only when it is not.
const QeDbDescribedFields& shapeFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  // Marks entries shared by DWG and DXF whose release 12 form is a separate entry. The pairs
  // differ in when a default is written, so a change to one usually concerns its twin as well.
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // Entry order is the order of the DWG data, so moving, adding or dropping a DWG entry changes
  // the format. Number and style have -1 in place of a DXF group code, leaving the name hooks to
  // carry them there. The thickness is moved for DXF by the label "position", which must keep
  // matching that entry. The finish entries need all values read first: the elevation may replace
  // z only when no z came.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbShape"),
      QESIMPLE_R12_ONLY(qefw::start("zero position", kR12StartHook)),
      QESIMPLE_R12_ONLY(qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QESH_MEMBER(m_thickness),
                                    W::kNotDefaultStrict)),
      QESIMPLE_R12_ONLY_POINT(&positionOf, 0),
      QESIMPLE_R12_ONLY_ELEVATION_NORMAL,
      QESIMPLE_R12_ONLY(qefw::hook("position", kR12PositionHook)),
      qefw::only(kDwgDxf, qefw::value("position", T::kPoint3d, K::k3BD, c::kFirstPoint, QESH_MEMBER(m_position))),
      qefw::value("size", T::kDouble, K::kBD, c::kHeight, QESH_MEMBER(m_size)),
      QESIMPLE_R12_ONLY(qefw::hook("name", kR12NameHook, c::kName)),
      qefw::only(kQeDbFieldDxf, qefw::hook("name or number", kNameHook, c::kName)),
      qefw::only(kQeDbFieldDxf, qefw::hook("number", kNumberHook, c::kFlags)),
      qefw::only(kDwgDxf, qefw::value("rotation", T::kAngle, K::kBD, c::kRotation, QESH_MEMBER(m_rotation),
                                      W::kNotDefaultOrBag)),
      QESIMPLE_R12_ONLY(qefw::value("rotation", T::kAngle, K::kNone, c::kRotation, QESH_MEMBER(m_rotation),
                                    W::kNotDefaultStrict)),
      qefw::only(kDwgDxf, qefw::value("width factor", T::kDouble, K::kBD, c::kWidthFactor, QESH_MEMBER(m_widthFactor),
                                      W::kNotDefaultOrBag, 1.0)),
      QESIMPLE_R12_ONLY(qefw::value("width factor", T::kDouble, K::kNone, c::kWidthFactor,
                                    QESH_MEMBER(m_widthFactor), W::kNotDefaultStrict, 1.0)),
      qefw::only(kDwgDxf, qefw::value("oblique", T::kAngle, K::kBD, c::kOblique, QESH_MEMBER(m_obliqueAngle),
                                      W::kNotDefaultOrBag)),
      QESIMPLE_R12_ONLY(qefw::value("oblique", T::kAngle, K::kNone, c::kOblique, QESH_MEMBER(m_obliqueAngle),
                                    W::kNotDefaultStrict)),
      qefw::only(kDwgDxf, qefw::dxfBefore("position", qefw::value("thickness", T::kDouble, K::kBD, c::kThickness,
                                                                  QESH_MEMBER(m_thickness), W::kNotDefaultOrBag))),
      qefw::value("number", T::kUInt16, K::kBS, -1, QESH_MEMBER(m_shapeNumber)),
      qefw::only(kDwgDxf, qefw::value("normal", T::kVector3d, K::kNormal3BD, c::kNormal, QESH_MEMBER(m_normal),
                                      W::kNotDefaultOrBag, 0.0, 0.0, 1.0)),
      QESIMPLE_R12_ONLY(qefw::hook("normal", kR12NormalHook)),
      qefw::only(kDwgDxf, qefw::finish("normal check", kNormalCheckHook)),
      qefw::handles(),
      qefw::value("style", T::kId, K::kHardPointer, -1, QESH_MEMBER(m_styleId)),
      QESIMPLE_R12_ONLY(qefw::finish("elevation and normal", kR12FinishHook)),
  };
  // The two functions at the end take the entity's common groups, for DXF and for release 12.
  static const QeDbDescribedFields fields(
      {"AcDbShape", "SHAPE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

// Gives code outside this file access to the table, which is built on the first call and then
// shared.
const QeDbDescribedFields& qedbShapeFields() { return shapeFields(); }

#undef QESH_MEMBER

