// The bag filer: groups written become a chain of result buffers that reads
// back in order, with item positions, look-ahead and push-back.

#include "DwgLoadSupport.h"

#include <functional>

#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QePolylineBase.h"
#include "fileio/dxf/QeBagFiler.h"
#include "kernel/QeStreamBuf.h"

namespace {

// Result buffers need the engine running.
class BagFiler : public DwgLoadTest {};

int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

TEST_F(BagFiler, WritesReadBackInOrder) {
  QeBagFilerPtr bag = QeBagFiler::createObject();
  EXPECT_EQ(bag->filerType(), 3);
  EXPECT_EQ(bag->nextItem(), -9999);
  EXPECT_TRUE(bag->atEOF());
  // Reads of an empty bag: an error, or the output left as it was.
  EXPECT_EQ(errorOf([&] { bag->rdInt16(); }), eQeNullObjectPointer);
  QeString text(u"kept");
  bag->rdString(text);
  EXPECT_EQ(text, QeString(u"kept"));
  EXPECT_EQ(errorOf([&] { bag->seek(0, kQeSeekFromEnd); }), eQeNullObjectPointer);

  bag->wrString(1, QeString(u"one"));
  bag->wrInt16(70, 7);
  bag->wrPoint3d(10, QeGePoint3d(1, 2, 3));
  bag->wrAngle(50, 1.5);
  EXPECT_EQ(bag->tell(), 3);
  bag->seek(0, kQeSeekFromStart);
  EXPECT_EQ(bag->nextItem(), 1);
  bag->rdString(text);
  EXPECT_EQ(text, QeString(u"one"));
  EXPECT_EQ(bag->nextItem(), 70);
  EXPECT_EQ(bag->rdInt16(), 7);
  EXPECT_EQ(bag->nextItem(), 10);
  EXPECT_EQ(bag->rdPoint3d(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(bag->nextItem(), 50);
  EXPECT_EQ(bag->rdAngle(), 1.5);  // radians, unconverted
  EXPECT_EQ(bag->nextItem(), -9999);
  // After the end, push-back gives the last item again, and stepping on
  // reaches the end once more.
  bag->pushBackItem();
  EXPECT_EQ(bag->nextItem(), -9999);
  bag->pushBackItem();
  bag->pushBackItem();
  EXPECT_EQ(bag->nextItem(), 50);

  EXPECT_EQ(errorOf([&] { bag->seek(-1, kQeSeekFromStart); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { bag->seek(0, kQeSeekFromCurrent); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { bag->seek(1, kQeSeekFromEnd); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { bag->setPrecision(3); }), eQeNotApplicable);
}

TEST_F(BagFiler, AWriteAfterASeekCutsTheRest) {
  QeBagFilerPtr bag = QeBagFiler::createObject();
  bag->wrInt16(70, 1);
  bag->wrInt16(71, 2);
  bag->wrInt16(72, 3);
  bag->seek(1, kQeSeekFromStart);
  bag->wrInt16(74, 4);
  std::vector<int> codes;
  for (QeResBufPtr rb = bag->head(); !rb.isNull(); rb = rb->next()) codes.push_back(rb->restype());
  EXPECT_EQ(codes, (std::vector<int>{70, 71, 74}));

  // writeRb leaves the bag past its start: the first step moves on.
  QeBagFilerPtr copied = QeBagFiler::createObject();
  copied->wrInt16(70, 1);
  copied->writeRb(QeResBuf::newInt16(71, 2).get());
  copied->seek(0, kQeSeekFromStart);
  EXPECT_EQ(copied->nextItem(), 71);
}

TEST_F(BagFiler, LookAheadAtMarkersAndExtendedData) {
  QeBagFilerPtr bag = QeBagFiler::createObject();
  bag->wrString(100, QeString(u"AcDbThing"));
  bag->wrInt16(70, 1);
  bag->writeXDataStart();
  bag->wrString(1001, QeString(u"APP"));
  bag->wrString(1000, QeString(u"x"));
  bag->seek(0, kQeSeekFromStart);
  EXPECT_EQ(bag->nextItem(), 100);
  EXPECT_FALSE(bag->atSubclassDataEnd());
  EXPECT_EQ(bag->nextItem(), 70);
  EXPECT_TRUE(bag->atSubclassDataEnd());
  EXPECT_FALSE(bag->atEndOfObject());
  EXPECT_TRUE(bag->atExtendedData());  // the start marker is consumed
  EXPECT_EQ(bag->nextItem(), 1001);
  EXPECT_EQ(bag->nextItem(), 1000);
  EXPECT_TRUE(bag->atEndOfObject());

  bag->seek(0, kQeSeekFromStart);
  bag->nextItem();
  bag->pushBackItem();  // at the first item the position stays
  EXPECT_FALSE(bag->atSubclassData(QeString(u"AcDbOther")));
  EXPECT_EQ(bag->nextItem(), 70);
}

// A polyline read from a bag has no records after its own groups: its
// vertex chain ends where the bag's groups for the polyline end, and
// anything else left there is a bad sequence.
TEST_F(BagFiler, AVertexChainReadFromABagEndsWithThePolylinesGroups) {
  const struct {
    const char* name;
    std::function<void(QeBagFiler*)> rest;
    int code;
  } cases[] = {
      {"nothing", [](QeBagFiler*) {}, 0},
      {"a subclass marker", [](QeBagFiler* b) { b->wrString(100, QeString(u"AcDbThing")); }, 0},
      {"extended data",
       [](QeBagFiler* b) {
         b->writeXDataStart();
         b->wrString(1001, QeString(u"APP"));
       },
       0},
      {"a stray group", [](QeBagFiler* b) { b->wrPoint3d(10, QeGePoint3d(1, 2, 3)); }, eQeBadDxfSequence},
      {"a record no loader reads", [](QeBagFiler* b) { b->wrString(0, QeString(u"VERTEX")); }, eQeBadDxfSequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeBagFilerPtr bag = QeBagFiler::createObject();
    bag->wrInt16(70, 0);
    c.rest(bag.get());
    bag->seek(0, kQeSeekFromStart);
    ASSERT_EQ(bag->nextItem(), 70);  // the polyline's own groups are read
    QeDb2dPolylinePtr polyline = QeDb2dPolyline::createObject();
    QePolylineBaseImpl* chain = qedbVertexChainOf(polyline.get());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(errorOf([&] { qedbReadVertexChainDxf(polyline.get(), chain, bag.get()); }), c.code);
    EXPECT_EQ(chain->count(), 0u);
  }
}

// A chain in memory cannot say how much is left, so a vertex count no
// chain could hold sizes nothing: the vertices read are the vertices kept.
TEST_F(BagFiler, ALightweightPolylinesVertexCountIsNotTakenOnTrust) {
  QeDbPolylinePtr source = QeDbPolyline::createObject();
  source->addVertexAt(0, QeGePoint2d(1, 2));
  source->addVertexAt(1, QeGePoint2d(3, 4));
  QeBagFilerPtr bag = QeBagFiler::createObject();
  source->writeDxfFields(bag.get());
  bool claimed = false;
  for (QeResBufPtr rb = bag->head(); rb; rb = rb->next()) {
    if (rb->restype() == 90) {
      rb->setInt32(0x7fffffff);
      claimed = true;
    }
  }
  ASSERT_TRUE(claimed);
  bag->seek(0, kQeSeekFromStart);
  QeDbPolylinePtr read = QeDbPolyline::createObject();
  EXPECT_EQ(errorOf([&] { EXPECT_EQ(read->readDxfFields(bag.get()), 0); }), 0);
  ASSERT_EQ(read->vertexCount(), 2u);
  QeGePoint2d second;
  read->getPointAt(1, second);
  EXPECT_EQ(second, QeGePoint2d(3, 4));
}
}  // namespace
