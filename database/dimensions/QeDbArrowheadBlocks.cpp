// The standard arrowhead blocks a drawing may name without holding them.
// Geometry for an arrowhead of size 1: tip at the origin, tail along -X.
// The decimal constants are the ones drawings carry, not 1/6, tan 15 degrees
// or 1/sqrt 3: blocks built here must match blocks read from files.

#include <vector>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"

namespace {

// One element of an arrowhead, held as plain data so the table below can exist before any drawing
// does. Which members count depends on the kind, and make reads them without checking sizes: two
// points for a line, four for a solid, one for a circle or arc.
struct Item {
  enum Kind { kLine, kCircle, kArc, kPolyline, kSolid } kind;
  // Line ends, circle or arc centre, polyline vertices, solid corners.
  std::vector<QeGePoint2d> points;
  // One bulge per vertex for a polyline and empty for the other kinds; make indexes it with the
  // same i as points, so the two must be equally long.
  std::vector<double> bulges{};
  double radius = 0.0;
  // Angles are in radians; circles leave both at 0.
  double startAngle = 0.0;
  double endAngle = 0.0;
  double width = 0.0;
  bool closed = false;
};

Item line(double x0, double y0, double x1, double y1) { return {Item::kLine, {{x0, y0}, {x1, y1}}}; }

Item circle(double x, double y, double r) {
  Item item{Item::kCircle, {{x, y}}};
  item.radius = r;
  return item;
}

Item arc(double x, double y, double r, double start, double end) {
  Item item = circle(x, y, r);
  item.kind = Item::kArc;
  item.startAngle = start;
  item.endAngle = end;
  return item;
}

// Two vertices of constant width; bulge b on each.
Item polyline(bool closed, double width, QeGePoint2d a, QeGePoint2d b, double bulge) {
  // The braces fill the members in declaration order, so moving kind, points or bulges breaks
  // this. A closed pair with bulge 1 is two half circles: for _Dot the vertices at -0.25 and 0.25
  // give a radius of 0.25, and the width of 0.5 covers radius 0 to 0.5, a filled disc.
  Item item{Item::kPolyline, {a, b}, {bulge, bulge}};
  item.width = width;
  item.closed = closed;
  return item;
}

// The corners run in rows, not around the outline: the third lies below the first and the fourth
// below the second, as in _BoxFilled. Repeating the last corner, as _DatumFilled does, gives a
// triangle.
Item solid(QeGePoint2d c0, QeGePoint2d c1, QeGePoint2d c2, QeGePoint2d c3) {
  return {Item::kSolid, {c0, c1, c2, c3}};
}

struct Shape {
  const char16_t* name;
  std::vector<Item> items;
};

// Built on the first call and kept until the program ends, so a pointer to one of its shapes stays
// valid for the caller. An empty item list, as for _None, is a real arrowhead and yields a block
// without entities.
const std::vector<Shape>& shapes() {
  constexpr double s = 0.166667;
  constexpr double t = 0.267949;
  constexpr double d = 0.57735;
  // Centre and radius of the _Integral arcs. ix squared plus iy squared is about ir squared
  // (0.2063), so both circles pass through the origin. The second arc is the first turned by half
  // a circle: its centre is negated and pi is added to both angles, 1.7802 becoming 4.9218.
  constexpr double ix = 0.444888;
  constexpr double iy = 0.091335;
  constexpr double ir = 0.4541666700000001;
  static const std::vector<Shape> list = {
      {u"_None", {}},
      {u"_Closed", {line(-1, s, 0, 0), line(0, 0, -1, -s), line(-1, s, -1, -s), line(0, 0, -1, 0)}},
      {u"_Dot", {polyline(true, 0.5, {-0.25, 0}, {0.25, 0}, 1.0), line(-0.5, 0, -1, 0)}},
      {u"_ClosedBlank", {line(-1, s, 0, 0), line(0, 0, -1, -s), line(-1, s, -1, -s)}},
      {u"_Oblique", {line(-0.5, -0.5, 0.5, 0.5)}},
      {u"_ArchTick", {polyline(false, 0.15, {-0.5, -0.5}, {0.5, 0.5}, 0.0)}},
      {u"_Open", {line(-1, s, 0, 0), line(-1, -s, 0, 0), line(0, 0, -1, 0)}},
      {u"_Origin", {circle(0, 0, 0.5), line(0, 0, -1, 0)}},
      {u"_Origin2", {circle(0, 0, 0.5), circle(0, 0, 0.25), line(-0.5, 0, -1, 0)}},
      {u"_Open90", {line(-0.5, 0.5, 0, 0), line(0, 0, -0.5, -0.5), line(0, 0, -1, 0)}},
      {u"_Open30", {line(-1, t, 0, 0), line(0, 0, -1, -t), line(0, 0, -1, 0)}},
      {u"_DotBlank", {circle(0, 0, 0.5), line(-0.5, 0, -1, 0)}},
      {u"_DotSmall", {polyline(true, 0.5, {-0.0625, 0}, {0.0625, 0}, 1.0)}},
      {u"_BoxFilled", {solid({-0.5, 0.5}, {0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}), line(-0.5, 0, -1, 0)}},
      {u"_BoxBlank",
       {line(-0.5, -0.5, 0.5, -0.5), line(0.5, -0.5, 0.5, 0.5), line(0.5, 0.5, -0.5, 0.5), line(-0.5, 0.5, -0.5, -0.5),
        line(-0.5, 0, -1, 0)}},
      {u"_DatumFilled", {solid({0, d}, {-1, 0}, {0, -d}, {0, -d})}},
      {u"_DatumBlank", {line(0, d, -1, 0), line(-1, 0, 0, -d), line(0, -d, 0, d)}},
      {u"_Integral",
       {arc(ix, -iy, ir, 1.780235837034216, 2.9321531433504737),
        arc(-ix, iy, ir, 4.921828490624009, 6.073745796940266)}},
      {u"_Small", {circle(0, 0, 0.25)}},
  };
  return list;
}

// Tells whether the entity's run-time class is there to create from; the builder asks this for
// each item before it creates anything.
bool registered(Item::Kind kind) {
  switch (kind) {
    case Item::kLine: return QeDbLine::desc() != nullptr;
    case Item::kCircle: return QeDbCircle::desc() != nullptr;
    case Item::kArc: return QeDbArc::desc() != nullptr;
    case Item::kPolyline: return QeDbPolyline::desc() != nullptr;
    case Item::kSolid: return QeDbSolid::desc() != nullptr;
  }
  // Reached only for a value outside the enumeration, since each listed kind returns above.
  return false;
}

QeGePoint3d at(const QeGePoint2d& p) { return QeGePoint3d(p.x, p.y, 0.0); }

// Turns an item into an entity that belongs to no drawing yet. It takes its look from the block
// reference: colour index 0 means by block, and so does the linetype passed in.
QeDbEntityPtr make(const Item& item, const QeDbObjectId& byBlock) {
  QeDbEntityPtr entity;
  // Polylines and solids keep their own lineweight.
  bool byBlockWeight = true;
  switch (item.kind) {
    case Item::kLine: {
      QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
      line->setStartPoint(at(item.points[0]));
      line->setEndPoint(at(item.points[1]));
      entity = line.get();
      break;
    }
    case Item::kCircle: {
      QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
      circle->setCenter(at(item.points[0]));
      circle->setRadius(item.radius);
      entity = circle.get();
      break;
    }
    case Item::kArc: {
      QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
      arc->setCenter(at(item.points[0]));
      arc->setRadius(item.radius);
      arc->setStartAngle(item.startAngle);
      arc->setEndAngle(item.endAngle);
      entity = arc.get();
      break;
    }
    case Item::kPolyline: {
      QeSmartPtr<QeDbPolyline> polyline = QeDbPolyline::createObject();
      // Vertices go in at index i, in order, each with its own bulge; width and closure are set
      // once all of them are there.
      for (unsigned i = 0; i < item.points.size(); ++i) polyline->addVertexAt(i, item.points[i], item.bulges[i]);
      polyline->setConstantWidth(item.width);
      polyline->setClosed(item.closed);
      entity = polyline.get();
      byBlockWeight = false;
      break;
    }
    case Item::kSolid: {
      QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
      for (std::uint16_t i = 0; i < 4; ++i) solid->setPointAt(i, at(item.points[i]));
      entity = solid.get();
      byBlockWeight = false;
      break;
    }
  }
  entity->setColorIndex(0);
  // A null id leaves the new entity's linetype as it was created.
  if (!byBlock.isNull()) entity->setLinetype(byBlock);
  if (byBlockWeight) entity->setLineWeight(-2);
  return entity;
}

}  // namespace

// Returns the id of the new block, or a null id when the name is not in the table or a needed
// entity class is not registered; a missing database or a wrong table object throws. The null id
// cases are decided before anything is added.
QeDbObjectId qedbBuildArrowheadBlock(QeDbDatabase* database, const QeString& blockName) {
  if (!database) throw QeError(eQeNoDatabase);
  const Shape* shape = nullptr;
  // The names in the table are distinct, so running on after a match cannot change the result.
  for (const Shape& candidate : shapes())
    if (blockName == QeString(candidate.name)) shape = &candidate;
  if (!shape) return QeDbObjectId();
  for (const Item& item : shape->items)
    if (!registered(item.kind)) return QeDbObjectId();

  // Everything is made before the drawing is touched: a failure here adds
  // nothing.
  const QeDbObjectId byBlock = database->byBlockLinetypeId();
  std::vector<QeDbEntityPtr> entities;
  for (const Item& item : shape->items) entities.push_back(make(item, byBlock));
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(blockName);

  // The drawing changes from here on: the record joins the block table first and then receives its
  // entities in table order, which is why a failure while appending has to take the record out
  // again.
  QeDbObjectPtr object = qedbTablesOpen(database->blockTableId(), QeDb::kForWrite, false);
  auto* table = dynamic_cast<QeDbBlockTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId id = table->add(record.get());
  // The block's begin and end markers are made when the record closes.
  try {
    for (const QeDbEntityPtr& entity : entities) qedbblock::appendEntity(record.get(), entity.get());
  } catch (...) {
    // Half a block is no arrowhead: it leaves again.
    record->erase(true);
    // The original error goes on to the caller, who gets no id for the erased record.
    throw;
  }
  return id;
}
