// Lightweight polylines in stored graphics: from version 24 one record of
// the polyline's own DWG fields, which replays as the polyline draws
// itself; older versions get its pieces. Recorded again through a matrix
// (a proxy transformed), the record stays one and moves.

#include "DwgLoadSupport.h"

#include "tests/database/entities/EntityGraphicsDataSupport.h"
#include "database/entities/curves/QeDbPolyline.h"

namespace
{

class LwPolylineGraphics : public DwgLoadTest
{
};

// Counts pushes and pops of transforms and clips, and what is drawn.
class Drawn : public EntDrawLog
{
public:
  int pushes = 0;
  int pops = 0;
  int arcs = 0;
  void pushModelTransformMatrix(const QeGeMatrix3d& m) override
  {
    ++pushes;
    EntDrawLog::pushModelTransformMatrix(m);
  }
  void popModelTransform() override
  {
    ++pops;
    EntDrawLog::popModelTransform();
  }
  void circularArc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& s, double sweep,
                   std::int32_t type) override
  {
    ++arcs;
    points.push_back(toWorld(c));
    EntDrawLog::circularArc(c, r, n, s, sweep, type);
  }
};

// A square of side 2 whose last side bulges into a half circle.
QeSmartPtr<QeDbPolyline> bulgedSquare()
{
  QeSmartPtr<QeDbPolyline> polyline = QeDbPolyline::createObject();
  polyline->addVertexAt(0, QeGePoint2d(0, 0));
  polyline->addVertexAt(1, QeGePoint2d(2, 0));
  polyline->addVertexAt(2, QeGePoint2d(2, 2));
  polyline->addVertexAt(3, QeGePoint2d(0, 2), 1.0);
  polyline->setClosed(true);
  return polyline;
}

std::vector<std::int32_t> typesOf(const QeBinaryData& blob)
{
  std::vector<std::int32_t> types;
  for (const EntDrawRecord& r : entDrawRecords(blob))
    types.push_back(r.type);
  return types;
}

} // namespace

TEST_F(LwPolylineGraphics, OneRecordFromVersion24ThatReplaysAsThePolyline)
{
  QeSmartPtr<QeDbPolyline> polyline = bulgedSquare();
  Drawn direct;
  polyline->drawWorld(&direct);
  ASSERT_EQ(direct.arcs, 1);

  for (int version : {23, 24, 27, 31})
  {
    SCOPED_TRACE(version);
    QeGrDataSaver saver(version);
    ASSERT_EQ(saver.lwPolyline(polyline.get()), version >= 24);
    if (version < 24)
      continue;
    // The lines push transforms to draw, as the polyline itself does.
    saver.pushModelTransformMatrix(QeGeMatrix3d());
    saver.popModelTransform();
    const QeBinaryData blob = saver.blob();
    std::vector<EntDrawRecord> records;
    for (const EntDrawRecord& r : entDrawRecords(blob))
      if (r.type == QeGrRecord::kLwPolyline)
        records.push_back(r);
    ASSERT_EQ(records.size(), 1u);
    // Byte count, the bytes, three zero bytes; no further padding.
    const std::int32_t count = entDrawInt32(blob, records[0].offset + 8);
    EXPECT_EQ(records[0].size, std::size_t(15 + count));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(blob.data()[records[0].offset + 12 + std::size_t(count) + std::size_t(i)], 0);

    Drawn replayed;
    EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &replayed, version));
    EXPECT_EQ(replayed.calls, direct.calls);
    EXPECT_EQ(replayed.points, direct.points);
    EXPECT_EQ(replayed.arcs, direct.arcs);
    EXPECT_EQ(replayed.pushes, replayed.pops);

    // Recorded again through a matrix: still one record, moved.
    QeGrDataTransformer moved(version);
    moved.setMatrix(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
    EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &moved, version));
    const QeBinaryData again = moved.blob();
    const std::vector<std::int32_t> types = typesOf(again);
    ASSERT_EQ(std::count(types.begin(), types.end(), QeGrRecord::kLwPolyline), 1);
    Drawn there;
    EXPECT_TRUE(qeGrDataDraw(again.data(), again.size(), &there, version));
    ASSERT_EQ(there.points.size(), direct.points.size());
    for (std::size_t i = 0; i < direct.points.size(); ++i)
      EXPECT_TRUE(there.points[i].isEqualTo(direct.points[i] + QeGeVector3d(10, 0, 0))) << i;
  }
  // The polyline drawn is left where it was.
  QeGePoint2d first;
  polyline->getPointAt(0, first);
  EXPECT_EQ(first, QeGePoint2d(0, 0));
}

// Graphics saved for an entity: a lightweight polyline of a file of
// version 24 or later is its one record; older files get its pieces.
TEST_F(LwPolylineGraphics, SavedGraphicsOfAPolylineFollowTheVersion)
{
  QeSmartPtr<QeDbPolyline> polyline = bulgedSquare();
  for (int version : {21, 23, 27, 31})
  {
    SCOPED_TRACE(version);
    QeBinaryData blob;
    ASSERT_TRUE(polyline->entityImpl()->saveGraphicsData(polyline.get(), blob, version));
    const std::vector<std::int32_t> types = typesOf(blob);
    const bool whole = std::find(types.begin(), types.end(), QeGrRecord::kLwPolyline) != types.end();
    EXPECT_EQ(whole, version >= 24);
    Drawn replayed;
    EXPECT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &replayed, version));
    EXPECT_FALSE(replayed.points.empty());
    EXPECT_EQ(replayed.pushes, replayed.pops);
  }
}
