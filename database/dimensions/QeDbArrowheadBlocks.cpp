// The standard arrowhead blocks a drawing may name without holding them.
// Geometry for an arrowhead of size 1: tip at the origin, tail along -X.

#include <vector>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGePoint3d.h"

namespace {

struct Segment {
  double x0, y0, x1, y1;
};

// The blocks drawn with lines only. Those with circles, arcs, polylines or
// solids ("_Dot", "_DotSmall", "_DotBlank", "_ArchTick", "_Origin",
// "_Origin2", "_Small", "_BoxFilled", "_DatumFilled", "_Integral") wait for
// their entity classes and stay the default arrowhead until then.
struct Shape {
  const char16_t* name;
  std::vector<Segment> lines;
};

const std::vector<Shape>& shapes() {
  constexpr double s = 0.166667;
  constexpr double t = 0.267949;
  constexpr double d = 0.57735;
  static const std::vector<Shape> list = {
      {u"_None", {}},
      {u"_Closed", {{-1, s, 0, 0}, {0, 0, -1, -s}, {-1, s, -1, -s}, {0, 0, -1, 0}}},
      {u"_ClosedBlank", {{-1, s, 0, 0}, {0, 0, -1, -s}, {-1, s, -1, -s}}},
      {u"_Oblique", {{-0.5, -0.5, 0.5, 0.5}}},
      {u"_Open", {{-1, s, 0, 0}, {-1, -s, 0, 0}, {0, 0, -1, 0}}},
      {u"_Open90", {{-0.5, 0.5, 0, 0}, {0, 0, -0.5, -0.5}, {0, 0, -1, 0}}},
      {u"_Open30", {{-1, t, 0, 0}, {0, 0, -1, -t}, {0, 0, -1, 0}}},
      {u"_BoxBlank",
       {{-0.5, -0.5, 0.5, -0.5}, {0.5, -0.5, 0.5, 0.5}, {0.5, 0.5, -0.5, 0.5}, {-0.5, 0.5, -0.5, -0.5},
        {-0.5, 0, -1, 0}}},
      {u"_DatumBlank", {{0, d, -1, 0}, {-1, 0, 0, -d}, {0, -d, 0, d}}},
  };
  return list;
}

}  // namespace

QeDbObjectId qedbBuildArrowheadBlock(QeDbDatabase* database, const QeString& blockName) {
  if (!database) throw QeError(eQeNoDatabase);
  const Shape* shape = nullptr;
  for (const Shape& candidate : shapes())
    if (blockName == QeString(candidate.name)) shape = &candidate;
  if (!shape || (!shape->lines.empty() && !QeDbLine::desc())) return QeDbObjectId();

  // Everything is made before the drawing is touched: a failure here adds
  // nothing.
  const QeDbObjectId byBlock = database->byBlockLinetypeId();
  std::vector<QeSmartPtr<QeDbLine>> lines;
  for (const Segment& seg : shape->lines) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(QeGePoint3d(seg.x0, seg.y0, 0.0));
    line->setEndPoint(QeGePoint3d(seg.x1, seg.y1, 0.0));
    line->setColorIndex(0);
    if (!byBlock.isNull()) line->setLinetype(byBlock);
    line->setLineWeight(-2);
    lines.push_back(line);
  }
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(blockName);

  QeDbObjectPtr object = qedbTablesOpen(database->blockTableId(), QeDb::kForWrite, false);
  auto* table = dynamic_cast<QeDbBlockTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId id = table->add(record.get());
  // The block's begin and end markers are made when the record closes.
  try {
    for (const QeSmartPtr<QeDbLine>& line : lines) qedbblock::appendEntity(record.get(), line.get());
  } catch (...) {
    // Half a block is no arrowhead: it leaves again.
    record->erase(true);
    throw;
  }
  return id;
}

