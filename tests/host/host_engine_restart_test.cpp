// The whole engine taken down and brought up again, twice, in one process:
// every start registers its classes afresh (no 312), every stop removes
// them (no 254), and a drawing read after a restart loads and draws.

#include "host_test_support.h"

#include <sstream>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "graphics/gi/QeGiModule.h"
#include "host/ExHostAppServices.h"
#include "kernel/QeRxClass.h"

namespace
{

// Reads one corpus drawing and draws model space through the conveyor;
// answers the number of primitives that reached the end of the chain.
std::size_t drawnPrimitives(const std::string& path)
{
  QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  if (!db)
    return 0;
  std::ostringstream out;
  QeGiConveyorWorldDraw draw(db.get());
  QeGiDrawPrinter printer(out, draw);
  draw.output().setDestGeometry(printer);
  QeDbObjectPtr space;
  if (db->modelSpaceId().openObject(space, QeDb::kForRead, false) != 0 || !space)
    return 0;
  for (const QeDbObjectId& id : qedbDrawOrderOfBlock(space.get()))
  {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead, false) != 0)
      continue;
    if (auto* entity = dynamic_cast<QeDbEntity*>(object.get()))
      draw.drawEntity(entity);
  }
  return printer.count();
}

} // namespace

TEST(EngineRestart, StartsAndStopsTwiceWithoutRegistrationErrors)
{
  const std::string drawing = std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_AC1015.dwg";
  const bool haveDrawing = std::filesystem::exists(drawing);
  std::size_t firstCount = 0;
  // The run's own start goes first, so that each round is a whole start.
  ASSERT_EQ(raisedCode([] { UninitEngine(); }), 0);
  ASSERT_EQ(FindRxClass(u"AcDbLine"), nullptr) << "something still holds the engine";
  for (int round = 0; round < 2; ++round)
  {
    SCOPED_TRACE(round);
    ASSERT_EQ(raisedCode([] { InitEngine(&testServices()); }), 0);
    EXPECT_NE(GetDbModule(), nullptr);
    EXPECT_NE(FindRxClass(u"AcDbLine"), nullptr);
    EXPECT_NE(FindRxClass(u"QeGiXform"), nullptr);
    EXPECT_NE(qegiCurrentModule(), nullptr);
    if (haveDrawing)
    {
      const std::size_t count = drawnPrimitives(drawing);
      EXPECT_GT(count, 0u);
      if (round == 0)
        firstCount = count;
      else
        EXPECT_EQ(count, firstCount);
    }
    ASSERT_EQ(raisedCode([] { UninitEngine(); }), 0);
    EXPECT_EQ(GetDbModule(), nullptr);
    EXPECT_EQ(FindRxClass(u"AcDbLine"), nullptr);
    EXPECT_EQ(FindRxClass(u"QeGiXform"), nullptr);
  }
  // Up again for the run's own stop.
  InitEngine(&testServices());
}
