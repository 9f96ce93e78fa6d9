// OLE frames and the VBA project: the item data both file formats carry,
// the item numbers the database gives out, the outline, and the VBA bytes
// inline or in their own file section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeResBuf.h"
#include "database/entities/ole/QeDbOleFrame.h"
#include "database/entities/ole/QeDbVbaProject.h"
#include "fonts/QeOleItemHandler.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A DXF filer over memory that also carries binary chunks (one group per
// chunk written).
class OleDxfFiler : public BlkDxfFiler {
public:
  // Holds the bytes behind the binary groups. A group's own value is only an index into this
  // vector, so entries must never be removed or reordered while groups refer to them.
  std::vector<Bytes> chunks;
  QeBinaryData rdBinaryChunk() override {
    // The current group's integer is the chunk's index; at() throws if a record was built with an
    // index that has no chunk.
    const Bytes& b = chunks.at(static_cast<std::size_t>(integer()));
    return QeBinaryData(b.data(), b.size());
  }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    // The group has to be added before the bytes: the size of the vector at this moment is the
    // index the new chunk is about to take.
    add(code, static_cast<std::int64_t>(chunks.size()));
    chunks.emplace_back(bytes, bytes + count);
  }
  void addChunk(const Bytes& bytes) { wrBinaryChunk(310, bytes.data(), bytes.size()); }
  // Walks the groups rather than the chunks, so sizes come out in record order and only for code
  // 310.
  std::vector<std::size_t> chunkSizes() const {
    std::vector<std::size_t> sizes;
    for (const DxfGroup& g : groups)
      if (g.code == 310) sizes.push_back(chunks[static_cast<std::size_t>(std::get<std::int64_t>(g.value))].size());
    return sizes;
  }
  // Concatenates the 310 chunks in record order, which gives back the item data regardless of
  // where it was cut.
  Bytes joined() const {
    Bytes all;
    for (const DxfGroup& g : groups)
      if (g.code == 310) {
        const Bytes& b = chunks[static_cast<std::size_t>(std::get<std::int64_t>(g.value))];
        all.insert(all.end(), b.begin(), b.end());
      }
    return all;
  }
  // Returns the first group with the code, or -1 if there is none, so -1 in an expectation means
  // "not written". The group must hold an integer, as std::get throws for another type.
  std::int64_t intOf(int code) const {
    for (const DxfGroup& g : groups)
      if (g.code == code) return std::get<std::int64_t>(g.value);
    return -1;
  }
};

// Reads the VBA section of a later file.
class VbaController : public QeDbFilerController {
public:
  Bytes section;
  std::uint32_t asked = 0;
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  void loadVbaProject(std::uint32_t size, std::vector<std::uint8_t>& bytes) override {
    asked = size;
    // Clipped to the section's length, so a request for more than is there yields fewer bytes
    // instead of reading past the end.
    bytes.assign(section.begin(), section.begin() + std::min<std::size_t>(size, section.size()));
  }
};

class ControlledDwgFiler : public BlkDwgFiler {
public:
  using BlkDwgFiler::BlkDwgFiler;
  // Not owned; the controller must outlive each read made through this filer.
  QeDbFilerController* owner = nullptr;
  QeDbFilerController* controller() const override { return owner; }
};

std::uint32_t le32(const Bytes& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
  // 24 would not fit a signed int. The caller makes sure that four bytes exist at the offset.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  // Lowest byte first, the inverse of le32: 138 is stored as 8A 00 00 00. It overwrites in place,
  // so the vector must already reach at + 4.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Copies the bit pattern unchanged, which lets a test plant a NaN, an infinity or a denormal.
void putDouble(Bytes& b, std::size_t at, double d) { std::memcpy(b.data() + at, &d, 8); }

class OutlineRecorder : public BlkViewportRecorder {
public:
  // -1: the context's own answer (a plot).
  int modeFlag = -1;
  // A negative flag defers to the base recorder; 0 and 1 force the answer independently of whether
  // the context is plotting.
  bool contextFlag1() const override { return modeFlag < 0 ? BlkViewportRecorder::contextFlag1() : modeFlag != 0; }
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<std::int32_t> markers;
  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t marker) override {
    // The points are copied, because the array belongs to the caller and is only sure to exist
    // during the call.
    polylines.emplace_back(points, points + n);
    markers.push_back(marker);
  }
  // What is asked to draw itself, and where.
  struct OwnerDraw {
    QeGePoint3d origin;
    QeGeVector3d u, v;
    // Kept for comparing identity only; the recorder neither owns nor calls it.
    const QeGiOwnerDrawn* drawn;
    bool dcAligned, allowClipping;
  };
  std::vector<OwnerDraw> ownerDraws;
  bool reduced = false;
  bool reducedDrawing() const override { return reduced; }
  void ownerDrawDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v, const QeGiOwnerDrawn* drawn,
                   bool dcAligned, bool allowClipping) override {
    ownerDraws.push_back({origin, u, v, drawn, dcAligned, allowClipping});
  }
};

class ExtentsRecorder : public BlkWorldRecorder {
public:
  std::vector<QeGePoint3d> extents;
  // Takes exactly two points, the lower and the upper corner. An empty vector afterwards means
  // that no extents were given.
  void setExtents(const QeGePoint3d* corners) override { extents.assign(corners, corners + 2); }
};

class OleFrameTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // Remembers whether the handler classes were already registered, so that TearDown undoes only
    // what this fixture did.
    handlersStartedHere = !QeOleItemHandler::desc();
    if (handlersStartedHere) qeOleInitClasses();
    qedbOleInitClasses();
  }
  // Item handlers left registered would let later tests write frames that
  // have no item (as the registry check does).
  void TearDown() override {
    // The base fixture goes down first, while the handler classes are still registered.
    BlockReferenceTest::TearDown();
    if (handlersStartedHere) qeOleUninitClasses();
  }
  bool handlersStartedHere = false;

  // A frame in model space, closed once (so that it has its number), then
  // opened again for write.
  QeDbOle2FramePtr addFrame() {
    QeDbOle2FramePtr frame = QeDbOle2Frame::createObject();
    // The id is kept because the frame is closed on the next line and has to be reached again
    // through the database.
    const QeDbObjectId id = db->addObject(frame.get(), modelSpace->objectId());
    frame->closeObject();
    return open<QeDbOle2Frame>(id, QeDb::kForWrite);
  }
  // Unlike addFrame, hands the frame back still open from its creation, so it has not yet passed
  // through the close that gives it a number.
  QeDbOle2FramePtr newFrame() {
    QeDbOle2FramePtr frame = QeDbOle2Frame::createObject();
    db->addObject(frame.get(), modelSpace->objectId());
    return frame;
  }
  static QeOleItemHandlerBase* base(const QeDbOle2Frame* frame) {
    // Gives access to the item number, which the tests read and set through this base class. The
    // result is null for a handler not derived from it.
    return dynamic_cast<QeOleItemHandlerBase*>(frame->itemHandler());
  }
  // The item data a frame writes to DXF.
  static Bytes itemOf(const QeDbOle2Frame* frame, OleDxfFiler* out = nullptr) {
    // Stands in when the caller wants only the joined bytes; passing a filer keeps the groups
    // around for inspection.
    OleDxfFiler local;
    OleDxfFiler& dxf = out ? *out : local;
    frame->writeDxfFields(&dxf);
    return dxf.joined();
  }
  // A record of the frame's subclass with the item data given.
  static void frameRecord(OleDxfFiler& in, const Bytes& item, std::int64_t declared) {
    in.addText(100, u"AcDbEntity");
    in.addText(100, u"AcDbOle2Frame");
    in.addInt(70, 2);
    in.point(10, 99, 99, 0);  // the corners of the item data win
    in.point(11, -99, -99, 0);
    // Written as given, without checking it against the item's size, so that a test can make the
    // two disagree.
    in.addInt(90, declared);
    // Cuts the item into pieces of 32 bytes as the writer does, the last one taking the rest: 132
    // bytes become four chunks of 32 and one of 4.
    for (std::size_t at = 0; at < item.size(); at += 32)
      in.addChunk(Bytes(item.begin() + at, item.begin() + std::min(item.size(), at + 32)));
    in.addText(1, u"OLE");
  }
  // Null while the database has no extended data under "ACAD".
  QeResBufPtr acadData() { return QeDbObjectImpl::getImpl(db.get())->xdataFor(db.get(), QeString(u"ACAD")); }
};

}  // namespace

TEST_F(OleFrameTest, DefaultItemDataInDxf) {
  QeDbOle2FramePtr frame = newFrame();
  OleDxfFiler dxf;
  const Bytes item = itemOf(frame.get(), &dxf);
  // The fixed header alone: 2 leading bytes, 100 bytes holding the corners and zeros, then 26
  // bytes of integers, with no data after it.
  ASSERT_EQ(item.size(), 128u);
  EXPECT_EQ(dxf.chunkSizes(), (std::vector<std::size_t>{32, 32, 32, 32}));
  EXPECT_EQ(dxf.intOf(90), 128);
  EXPECT_EQ(dxf.intOf(72), 0);  // owned by model space
  EXPECT_EQ(dxf.intOf(73), 1);
  EXPECT_EQ(dxf.intOf(71), -1);  // type 0: left out
  EXPECT_EQ(dxf.textAt(dxf.groups.size() - 1), QeString(u"OLE"));
  EXPECT_EQ(item[0], 0x80);
  EXPECT_EQ(item[1], 0x55);
  // Four corners of three doubles start at byte 2 and end at byte 98. A new frame has them all at
  // 0.0, whose bytes are zeros.
  for (std::size_t at = 2; at < 102; ++at) ASSERT_EQ(item[at], 0) << at;
  EXPECT_EQ(le32(item, 102), 1u);
  EXPECT_EQ(le32(item, 106), 256u);
  EXPECT_EQ(le32(item, 110), 1u);
  EXPECT_EQ(le32(item, 114), 1u);
  EXPECT_EQ(item[118] | (item[119] << 8), 0);
  EXPECT_EQ(le32(item, 120), 4u);
  // The integer at 124 counts the data bytes after the header, so the whole item is 128 plus this
  // value.
  EXPECT_EQ(le32(item, 124), 0u);

  // Four bytes of data more: a last chunk of four.
  Bytes withData = item;
  // The count has to agree with the four bytes appended next, which bring the item to 132.
  put32(withData, 124, 4);
  withData.insert(withData.end(), {1, 2, 3, 4});
  OleDxfFiler in;
  frameRecord(in, withData, static_cast<std::int64_t>(withData.size()));
  ASSERT_EQ(frame->readDxfFields(&in), 0);
  OleDxfFiler again;
  EXPECT_EQ(itemOf(frame.get(), &again), withData);
  EXPECT_EQ(again.chunkSizes(), (std::vector<std::size_t>{32, 32, 32, 32, 4}));

  // R12 has no such entity: saving for it erases the frame.
  const QeDbObjectId id = frame->objectId();
  // The id was taken beforehand, since the erasure is checked through it.
  frame->frameImpl()->saveRoundTripData(frame.get(), 0, 16);
  EXPECT_TRUE(id.isErased());
}

TEST_F(OleFrameTest, DxfReadTakesTheCornersOfTheItemData) {
  QeDbOle2FramePtr source = newFrame();
  const QeGePoint3d rect[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0), QeGePoint3d(4, 3, 0),
                               QeGePoint3d(0, 3, 0)};
  // The setter takes the corners in order around the rectangle, while the item data swaps the last
  // two: slot 2 holds (0, 3, 0) and slot 3 holds (4, 3, 0).
  source->setFrameRectangle(rect);
  base(source.get())->setItemNumber(40);
  Bytes item = itemOf(source.get());
  // Corners stored as rectangle 0, 1, 3, 2.
  double x;
  std::memcpy(&x, item.data() + 2 + 24 * 2, 8);
  EXPECT_EQ(x, 0.0);
  std::memcpy(&x, item.data() + 2 + 24 * 3, 8);
  EXPECT_EQ(x, 4.0);
  // Coordinates whose exponent is all zeros or all ones read as 0.0.
  const double odd[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  // Slot 1 starts at byte 26, so these two replace the x and y of corner (4, 0, 0); the next one
  // replaces the z of slot 2, at byte 66.
  putDouble(item, 2 + 24 * 1, odd[0]);
  putDouble(item, 2 + 24 * 1 + 8, odd[1]);
  putDouble(item, 2 + 24 * 2 + 16, odd[2]);

  QeDbOle2FramePtr back = newFrame();
  OleDxfFiler in;
  in.db = db.get();
  frameRecord(in, item, static_cast<std::int64_t>(item.size()));
  ASSERT_EQ(back->readDxfFields(&in), 0);
  QeGePoint3d got[4];
  back->frameRectangle(got);
  EXPECT_EQ(got[0], rect[0]);
  // The x was 4 before the denormal went in, so 0 shows that the value was replaced and not kept.
  // The infinity in y would show up here as well.
  EXPECT_EQ(got[1], QeGePoint3d(0, 0, 0));
  EXPECT_EQ(got[2], rect[2]);
  // Comes from slot 2, whose z held the NaN; it matches because that z reads as 0.0.
  EXPECT_EQ(got[3], rect[3]);
  EXPECT_EQ(base(back.get())->itemNumber(), 40u);
  // A file read raises the counter to the frame's number, never lowers it.
  EXPECT_EQ(qedbOleCounter(db.get()), 40);
  // Changes the handler's number only; the counter is touched by the call after it, where 7 is
  // below 40 and has no effect.
  base(back.get())->setItemNumber(7);
  qedbRaiseOleCounter(db.get(), 7);
  EXPECT_EQ(qedbOleCounter(db.get()), 40);
  EXPECT_EQ(qedbNextOleItemNumber(db.get()), 41);
}

TEST_F(OleFrameTest, ItemDataShortOfItsSizeFailsTheFrameAlone) {
  QeDbOle2FramePtr source = newFrame();
  Bytes item = itemOf(source.get());
  // Announces ten data bytes and appends them, giving a consistent item of 128 + 10 = 138 bytes.
  // Each case then spoils either the declared size or the number of bytes supplied.
  put32(item, 124, 10);
  item.resize(138, 0xEE);
  struct Case {
    const char* what;
    std::int64_t declared;
    std::size_t given;
  } cases[] = {
      {"chunks end early", 138, 128},
      {"cut inside the header", 138, 60},
      {"size short of the data", 100, 138},
      {"negative size", -5, 138},
  };
  for (const Case& c : cases) {
    // A fresh frame for each case, because the failed read erases the one it was given.
    QeDbOle2FramePtr frame = newFrame();
    const QeDbObjectId id = frame->objectId();
    OleDxfFiler in;
    frameRecord(in, Bytes(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(c.given)), c.declared);
    EXPECT_EQ(frame->readDxfFields(&in), eQeExtendedError) << c.what;
    EXPECT_TRUE(id.isErased()) << c.what;
  }
  // A recover gets the error itself.
  QeDbOle2FramePtr frame = newFrame();
  OleDxfFiler in;
  BlkAudit audit;
  // An audit on the filer marks the read as a recover. The record is that of the first case, 128
  // of 138 bytes, but now the error is thrown and the frame stays unerased.
  in.audit = &audit;
  frameRecord(in, Bytes(item.begin(), item.begin() + 128), 138);
  EXPECT_EQ(blkErrorCode([&] { frame->readDxfFields(&in); }), eQeEndOfFile);
  EXPECT_FALSE(frame->isErased());

  // DWG: a length beyond the record's data.
  struct Long : BlkDwgFiler {
    using BlkDwgFiler::BlkDwgFiler;
    // Finds the item length by its position among the 32-bit integers: the write notes which call
    // carried 128, and the read changes the result of the call with the same ordinal. This relies
    // on the reader asking for these integers in the order they were written.
    int writes = 0, reads = 0, lengthAt = -1;
    void wrInt32(std::int32_t v) override {
      ++writes;
      if (v == 128 && lengthAt < 0) lengthAt = writes;
      BlkDwgFiler::wrInt32(v);
    }
    std::int32_t rdInt32() override {
      // The real value is still consumed, so the stream position stays right and only the length
      // is false.
      const std::int32_t v = BlkDwgFiler::rdInt32();
      return ++reads == lengthAt ? 100000 : v;
    }
  };
  Long dwg(db.get(), QeDbFilerType::kFile, 21);
  newFrame()->writeDwgFields(&dwg);
  // Without this check, a length that was never found would leave the read unaltered and the
  // expectation below would fail for a misleading reason.
  ASSERT_GT(dwg.lengthAt, 0);
  dwg.rewind();
  QeDbOle2FramePtr read = newFrame();
  const QeDbObjectId readId = read->objectId();
  // In DWG the error is thrown, where the DXF read returns it; the frame ends up erased either
  // way.
  EXPECT_EQ(blkErrorCode([&] { read->readDwgFields(&dwg); }), eQeExtendedError);
  EXPECT_TRUE(readId.isErased());
}

TEST_F(OleFrameTest, DwgKeepsTheItemDataAtEveryVersion) {
  QeDbOle2FramePtr source = newFrame();
  const QeGePoint3d rect[4] = {QeGePoint3d(1, 2, 3), QeGePoint3d(5, 2, 3), QeGePoint3d(5, 7, 3),
                               QeGePoint3d(1, 7, 3)};
  source->setFrameRectangle(rect);
  // Both values differ from the 0 and 1 expected after a version 21 read, so the later versions
  // show that the record really carried them.
  source->frameImpl()->dwgMode = 3;
  source->frameImpl()->trailerFlag = 0;
  base(source.get())->setItemNumber(12);
  // Taken once as the reference. Comparing through DXF output covers the corners, the item number
  // and the rest of the item in one go.
  const Bytes item = itemOf(source.get());
  for (int version : {21, 23, 31}) {
    SCOPED_TRACE(version);
    BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, version);
    source->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbOle2FramePtr back = newFrame();
    back->readDwgFields(&dwg);
    // The reader must use up exactly what the writer produced, which catches a field that only one
    // of them handles at a given version.
    EXPECT_EQ(dwg.bytesRemaining(), 0);
    EXPECT_EQ(itemOf(back.get()), item);
    EXPECT_EQ(back->frameImpl()->dwgMode, version > 21 ? 3 : 0);
    EXPECT_EQ(back->frameImpl()->trailerFlag, version > 21 ? 0 : 1);
    // Raised by the first read; new frames closed since take numbers after it.
    if (version == 21) {
      EXPECT_EQ(qedbOleCounter(db.get()), 12);
    }
  }
}

TEST_F(OleFrameTest, NewFramesTakeConsecutiveNumbersFromTheDatabase) {
  EXPECT_FALSE(acadData());
  QeDbOle2FramePtr first = addFrame();
  // The chain expected is the application name, then the label "OLE COUNTER", then the count as a
  // 1071 integer.
  QeResBufPtr chain = acadData();
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->getString(), QeString(u"ACAD"));
  ASSERT_TRUE(chain->next());
  EXPECT_EQ(chain->next()->restype(), 1000);
  EXPECT_EQ(chain->next()->getString(), QeString(u"OLE COUNTER"));
  ASSERT_TRUE(chain->next()->next());
  EXPECT_EQ(chain->next()->next()->restype(), 1071);
  EXPECT_EQ(chain->next()->next()->getInt32(), 1);
  QeDbOle2FramePtr second = addFrame();
  EXPECT_EQ(base(first.get())->itemNumber(), 1u);
  EXPECT_EQ(base(second.get())->itemNumber(), 2u);
  EXPECT_EQ(qedbOleCounter(db.get()), 2);

  // Other "ACAD" data stays, the counter goes after it.
  QeResBufPtr other = QeResBuf::newString(1001, QeString(u"ACAD"));
  other->setNext(QeResBuf::newString(1000, QeString(u"KEPT")).get());
  // Puts in a list without a counter. The number asked for next is therefore 1 again, even though
  // two frames exist: the count lives in this data and is not worked out from the frames.
  QeDbObjectImpl::getImpl(db.get())->setExtendedData(db.get(), other.get(), 0x4000, false);
  EXPECT_EQ(qedbNextOleItemNumber(db.get()), 1);
  chain = acadData();
  ASSERT_TRUE(chain && chain->next());
  EXPECT_EQ(chain->next()->getString(), QeString(u"KEPT"));
  ASSERT_TRUE(chain->next()->next() && chain->next()->next()->next());
  EXPECT_EQ(chain->next()->next()->getString(), QeString(u"OLE COUNTER"));
  EXPECT_EQ(chain->next()->next()->next()->getInt32(), 1);
}

TEST_F(OleFrameTest, RectangleTransformsAndOutline) {
  QeDbOle2FramePtr frame = newFrame();
  const QeGePoint3d rect[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0), QeGePoint3d(4, 3, 0),
                               QeGePoint3d(0, 3, 0)};
  frame->setFrameRectangle(rect);
  // The stored order swaps the last two corners, and frameRectangle swaps them back.
  EXPECT_EQ(frame->frameImpl()->corners[2], rect[3]);
  EXPECT_EQ(frame->frameImpl()->corners[3], rect[2]);

  // Any matrix moves the corners; a copy refuses non-uniform scaling.
  QeGeMatrix3d stretch;
  // Doubles x only, which makes the scaling non-uniform.
  stretch(0, 0) = 2.0;
  QeDbEntityPtr copy;
  EXPECT_EQ(frame->transformedCopyImpl(stretch, copy), eQeCannotScaleNonUniformly);
  EXPECT_EQ(frame->transformedCopyImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 1, 0)), copy), 0);
  ASSERT_TRUE(copy);
  // The same matrix the copy refused is accepted in place; corner (4, 3, 0) becomes (8, 3, 0).
  EXPECT_EQ(frame->transformByImpl(stretch), 0);
  QeGePoint3d got[4];
  frame->frameRectangle(got);
  EXPECT_EQ(got[2], QeGePoint3d(8, 3, 0));

  ExtentsRecorder world;
  world.db = db.get();
  EXPECT_FALSE(frame->drawWorldImpl(&world));
  ASSERT_EQ(world.extents.size(), 2u);
  EXPECT_EQ(world.extents[1], QeGePoint3d(8, 3, 0));
  // During a pass for extents the world draw reports itself complete; in the ordinary pass above
  // it returned false, leaving the outline and the item to drawViewportImpl.
  world.regen = kQeGiForExtents;
  EXPECT_TRUE(frame->drawWorldImpl(&world));

  // 2, also when the variable is absent, leaves the outline out while the
  // context's mode flag is on: a plot, or whatever a context sets it for.
  struct Case {
    int value;  // OLEFRAME; -1: no variable
    bool plotting;
    bool outline;
    int modeFlag = -1;
  } cases[] = {{-1, false, true}, {-1, true, false}, {1, false, true}, {1, true, true},
               {2, false, true},  {2, true, false},  {0, false, false}, {2, false, false, 1},
               {2, true, true, 0}, {1, false, true, 1}};
  for (const Case& c : cases) {
    // The variable stays in the database from one case to the next, so the cases with -1 must come
    // first, before any other case creates it.
    if (c.value >= 0) {
      QeSmartPtr<QeDbDictionaryVar> var = getDictionaryVar(db.get(), QeString(u"OLEFRAME"), QeDb::kForWrite);
      ASSERT_TRUE(var);
      var->setValue(c.value);
    }
    OutlineRecorder viewport;
    viewport.db = db.get();
    viewport.plotting = c.plotting;
    // Set apart from plotting to show which one decides: with the value 2, a flag of 1 hides the
    // outline without a plot, and a flag of 0 shows it during one.
    viewport.modeFlag = c.modeFlag;
    frame->drawViewportImpl(&viewport);
    // The item is asked to draw itself in the frame whatever the outline.
    ASSERT_EQ(viewport.ownerDraws.size(), 1u);
    const OutlineRecorder::OwnerDraw& item = viewport.ownerDraws[0];
    EXPECT_EQ(item.origin, got[2]);
    EXPECT_EQ(item.u, got[3] - got[2]);
    EXPECT_EQ(item.v, got[0] - got[2]);
    // The cast converts to the base class the recorder stored, so that both sides compare as the
    // same pointer type.
    EXPECT_EQ(item.drawn, static_cast<const QeGiOwnerDrawn*>(frame->itemHandler()));
    EXPECT_TRUE(item.dcAligned);
    EXPECT_FALSE(item.allowClipping);
    ASSERT_EQ(viewport.polylines.size(), c.outline ? 1u : 0u) << c.value << (c.plotting ? " plotting" : "");
    if (!c.outline) continue;
    const std::vector<QeGePoint3d> expected{got[2], got[0], got[1], got[3], got[2]};
    EXPECT_EQ(viewport.polylines[0], expected);
    EXPECT_EQ(viewport.markers[0], 1);
  }
  // A draw that wants less leaves the item out, not the outline.
  OutlineRecorder reduced;
  reduced.db = db.get();
  // OLEFRAME is still 1 from the last case, so the outline is expected whatever the mode flag
  // says.
  reduced.reduced = true;
  frame->drawViewportImpl(&reduced);
  EXPECT_TRUE(reduced.ownerDraws.empty());
  EXPECT_EQ(reduced.polylines.size(), 1u);
}

TEST_F(OleFrameTest, HandlerComesFromItsRegisteredClass) {
  EXPECT_TRUE(QeDbOle2Frame::createItemHandler());
  // Takes the registration away in mid-test. It is restored at the end, since TearDown and later
  // tests count on the state SetUp left.
  qeOleUninitClasses();
  EXPECT_EQ(blkErrorCode([] { QeDbOle2Frame::createItemHandler(); }), eQeNotInitializedYet);
  qeOleInitClasses();
}

// ---------------------------------------------------------------------------
// VBA project

TEST_F(OleFrameTest, VbaProjectKeepsItsBytes) {
  QeDbVbaProjectPtr project = QeDbVbaProject::createObject();
  db->addObject(project.get(), root->objectId());
  Bytes bytes(300);
  // Steps of 7 wrap at 256 (index 37 gives 259, stored as 3) and do not repeat within 256 bytes,
  // so lost or shifted bytes show up in a comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);

  // DXF: the chunks are the data, whatever 90 says.
  OleDxfFiler in;
  in.addText(100, u"AcDbVbaProject");
  // Deliberately wrong: the chunks below add up to 127 + 173 = 300 bytes, and all of them must be
  // kept.
  in.addInt(90, 5);
  in.addChunk(Bytes(bytes.begin(), bytes.begin() + 127));
  in.addChunk(Bytes(bytes.begin() + 127, bytes.end()));
  ASSERT_EQ(project->readDxfFields(&in), 0);
  EXPECT_EQ(project->data(), bytes);
  OleDxfFiler out;
  project->writeDxfFields(&out);
  // The count is written from the data held, not from the 5 that was read.
  EXPECT_EQ(out.intOf(90), 300);
  EXPECT_EQ(out.joined(), bytes);
  EXPECT_GE(out.findGroup(100, QeString(u"AcDbVbaProject")), 0);
  // Release 14 files have no VBA project: not even the object's groups.
  OleDxfFiler r14;
  r14.version = 21;
  project->writeDxfFields(&r14);
  EXPECT_TRUE(r14.groups.empty());

  // DWG: inline up to 2000 and for every filer that is not a file's.
  for (auto [type, version] : {std::pair{QeDbFilerType::kFile, 23}, std::pair{QeDbFilerType::kCopy, 31}}) {
    // The first pair is a file of an early version; the second has a late version but is a copy,
    // so the version alone does not send the bytes elsewhere.
    BlkDwgFiler dwg(db.get(), type, version);
    project->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbVbaProjectPtr back = QeDbVbaProject::createObject();
    db->addObject(back.get(), root->objectId());
    back->readDwgFields(&dwg);
    EXPECT_EQ(back->data(), bytes) << version;
  }
  // From 2004 the file keeps the count only; the bytes come from its section.
  QeStaticRxObject<VbaController> controller;
  // Filled by hand, because the write below puts only the count into the record and the controller
  // has to supply the bytes.
  controller.section = bytes;
  ControlledDwgFiler later(db.get(), QeDbFilerType::kFile, 25);
  // Must be set before the read, which reaches the section through the filer's controller.
  later.owner = &controller;
  project->writeDwgFields(&later);
  later.rewind();
  QeDbVbaProjectPtr back = QeDbVbaProject::createObject();
  db->addObject(back.get(), root->objectId());
  back->readDwgFields(&later);
  EXPECT_EQ(later.bytesRemaining(), 0);  // the count only
  // The size requested is the count read back from the record, which ties the two halves together.
  EXPECT_EQ(controller.asked, 300u);
  EXPECT_EQ(back->data(), bytes);
}
