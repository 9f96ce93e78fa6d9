// Paper-space viewports: checked accessors, DWG, DXF and release-12 filing,
// the "MVIEW" group of older files, the round-trip record, the layout
// numbers and zooming to extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../entities/BlockReferenceTestSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/layouts/LayoutsDrawSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/solids/QeDbModelerWires.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayoutUpdater.h"
#include "database/layouts/QeDbLayoutViews.h"
#include "graphics/gs/QeGsView.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"

namespace {

// Returns the code of a thrown QeError and 0 when the call finishes, so comparing with 0 asserts
// success. An exception of another type is not caught here and ends the test itself.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

// Links the items into one chain in the order given and returns its first buffer, or null for an
// empty list. An item may itself be the head of a chain, as with a whole view group followed by a
// single string. The items must not be null, because the tail is followed right after it is set.
QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, tail;
  for (const QeResBufPtr& rb : items) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    // The tail must end on the last buffer of the item, not on its head. With a group of 32
    // buffers followed by one string, stopping at the head would make the next setNext replace the
    // other 31.
    tail = rb;
    while (tail->nextPtr()) tail = tail->next();
  }
  return head;
}

// Lists the group codes in chain order. A null chain gives an empty vector, so a comparison with
// the expected codes fails cleanly instead of crashing.
std::vector<int> codesOf(const QeResBuf* chain) {
  std::vector<int> codes;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) codes.push_back(rb->restype());
  return codes;
}

// Counts from 0 and returns null when the index is past the end. The tests dereference the result
// directly, so they ask for an index that the expected length of the chain covers.
const QeResBuf* itemAt(const QeResBuf* chain, int index) {
  for (int i = 0; chain && i < index; ++i) chain = chain->nextPtr();
  return chain;
}

// Code and text must match on the same buffer: the same text stored under another code does not
// count. A null chain holds nothing and gives false.
bool holdsText(const QeResBuf* chain, int code, const char16_t* text) {
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr())
    if (rb->restype() == code && rb->getString() == QeString(text)) return true;
  return false;
}

// Fixture of the viewport tests: it registers the classes they create, keeps the id of layer "0"
// as a ready object id, and offers a viewport that already sits in a block. Tests reach the raw
// fields through viewportImpl() when they need a value that the public setters refuse.
class ViewportTest : public LayoutsTest {
protected:
  // Declared first so that it goes after the database.
  std::optional<OwnAdapterProtocols> protocols;
  void SetUp() override {
    LayoutsTest::SetUp();
    qedbServicesInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbViewportInitClasses();
    qedbViewStylesInitClasses();
    qedbViewRecordsInitClasses();
    // The optional stays empty until this point, so the protocol object is built after the class
    // registrations above and not together with the fixture.
    protocols.emplace();
    layerZero = layerId(u"0");
  }

  // Creates a viewport, sizes it and appends it to the owner block, then returns it still open, so
  // that a test can go on setting it. The first viewport appended to a layout's block acts as the
  // sheet's own, which is why many tests add one before the viewport they study. Width and height
  // must be above 0, or the setters throw.
  QeDbViewportPtr addViewport(const QeDbObjectId& owner, double width = 10.0, double height = 4.0) {
    QeDbViewportPtr vp = QeDbViewport::createObject();
    vp->setWidth(width);
    vp->setHeight(height);
    // With the view height equal to the paper height the scale starts at 1 to 1: the default of 4
    // gives 4 / 4. Left alone, the view height would be the -1 of a new viewport.
    vp->setViewHeight(height);
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(owner);
    qedbblock::appendEntity(block.get(), vp.get());
    return vp;
  }
  // Gives the live header variables, not a copy. Assigning through it goes past the database
  // setters, so reactors are not told; a test that needs the notification calls the setter, as
  // with setPLIMMIN.
  QeDbHeaderVariables& header() { return QeDbDatabase::getImpl(db.get())->m_header; }

  QeDbObjectId layerZero;
};

// ---------------------------------------------------------------------------
// Data and accessors

TEST_F(ViewportTest, NewViewportDefaultsAndCheckedSetters) {
  QeDbViewportPtr vp = QeDbViewport::createObject();
  EXPECT_EQ(vp->width(), 0.0);
  // A new viewport holds a view height that its own setter would refuse. Code reading it before a
  // view is set must expect -1.
  EXPECT_EQ(vp->viewHeight(), -1.0);
  EXPECT_EQ(vp->snapIncrement(), QeGeVector2d(0.5, 0.5));
  EXPECT_EQ(vp->circleSides(), 100);
  EXPECT_EQ(vp->gridMajor(), 5);
  EXPECT_EQ(vp->lensLength(), 50.0);
  EXPECT_EQ(vp->statusFlags(), 0x88060u);
  EXPECT_TRUE(vp->isUcsIconVisible() && vp->isUcsIconAtOrigin() && vp->isGridAdaptive() && vp->isFrontClipAtEyeOn());

  // The last value is above zero and still refused, so the lower limit is a small tolerance and
  // not zero itself.
  for (double bad : {0.0, -1.0, 1e-11}) {
    EXPECT_EQ(errorOf([&] { vp->setWidth(bad); }), eQeInvalidInput) << bad;
    EXPECT_EQ(errorOf([&] { vp->setViewHeight(bad); }), eQeInvalidInput) << bad;
    EXPECT_EQ(errorOf([&] { vp->setCustomScale(bad); }), eQeInvalidInput) << bad;
  }
  // A snap spacing with a zero component is refused and changes nothing.
  EXPECT_EQ(errorOf([&] { vp->setSnapIncrement(QeGeVector2d(1.0, 0.0)); }), eQeInvalidInput);
  EXPECT_EQ(vp->snapIncrement(), QeGeVector2d(0.5, 0.5));

  // A render mode out of range raises no error: 7 reads back as 0, while 6 is stored as given.
  vp->setRenderMode(7);
  EXPECT_EQ(vp->renderMode(), 0);
  vp->setRenderMode(6);
  EXPECT_EQ(vp->renderMode(), 6);

  // The two axes are 45 degrees apart, and axes that are not perpendicular are refused with code
  // 148. The next call passes perpendicular axes of lengths 2 and 3, which are accepted and come
  // back as unit vectors.
  EXPECT_EQ(errorOf([&] { vp->setUcs(QeGePoint3d(), QeGeVector3d(1, 0, 0), QeGeVector3d(1, 1, 0)); }), 148);
  vp->setUcs(QeGePoint3d(1, 2, 3), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 3, 0));
  QeGePoint3d origin;
  QeGeVector3d x, y;
  vp->getUcs(origin, x, y);
  EXPECT_EQ(x, QeGeVector3d(1, 0, 0));
  EXPECT_EQ(y, QeGeVector3d(0, 1, 0));
  // A coordinate system given by origin and axes is unnamed, so no UCS record is referred to.
  EXPECT_TRUE(vp->ucsName().isNull());
}

// Shade plot, lighting and background are stored as given, each behind the
// open checks of every accessor.
TEST_F(ViewportTest, ShadePlotLightingAndBackgroundAreStoredAsGiven) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  EXPECT_TRUE(vp->isDefaultLightingOn());
  EXPECT_EQ(vp->defaultLightingType(), 1);
  EXPECT_TRUE(vp->shadePlotId().isNull() && vp->background().isNull());
  // The ids are stored without a check of their kind: a layer serves as the shade plot object here
  // and a block record as the background further down. The kind matters later, when something
  // opens the object.
  vp->setShadePlot(3, layerZero);
  vp->setBrightness(-20.5);
  vp->setContrast(30.0);
  QeCmColor color;
  color.setColorIndex(5);
  vp->setAmbientLightColor(color);
  vp->setDefaultLightingOn(false);
  vp->setDefaultLightingType(2);
  vp->setBackground(paperSpace);
  // The id is taken while the pointer is still held, because dropping the pointer closes the
  // viewport. Opening it again by id for read is what puts the setters below on an object without
  // write access.
  const QeDbObjectId id = vp->objectId();
  vp = nullptr;
  QeDbViewportPtr read = QeDbViewport::cast(id.openObjectOrThrow(QeDb::kForRead).get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->shadePlot(), 3);
  EXPECT_EQ(read->shadePlotId(), layerZero);
  EXPECT_EQ(read->brightness(), -20.5);
  EXPECT_EQ(read->contrast(), 30.0);
  EXPECT_EQ(read->ambientLightColor().colorIndex(), 5);
  EXPECT_FALSE(read->isDefaultLightingOn());
  EXPECT_EQ(read->defaultLightingType(), 2);
  EXPECT_EQ(read->background(), paperSpace);
  const std::function<void()> setters[] = {
      [&] { read->setShadePlot(1, QeDbObjectId()); }, [&] { read->setBrightness(1.0); },
      [&] { read->setContrast(1.0); },               [&] { read->setAmbientLightColor(QeCmColor()); },
      [&] { read->setDefaultLightingOn(true); },     [&] { read->setDefaultLightingType(1); },
      [&] { read->setBackground(QeDbObjectId()); },
  };
  // Every setter in the table has to throw before it touches its field. The brightness check after
  // the loop would show 1.0 instead of -20.5 if that setter had stored first.
  for (const auto& set : setters) EXPECT_EQ(errorOf(set), eQeNotOpenForWrite);
  EXPECT_EQ(read->brightness(), -20.5);
}

// The scale is not a field of its own in these checks but the ratio of paper height to view
// height: setting a scale changes the view height, and the standard scale is looked up again from
// the two heights.
TEST_F(ViewportTest, StandardAndCustomScales) {
  QeDbViewportPtr vp = QeDbViewport::createObject();
  vp->setHeight(10.0);
  vp->setViewHeight(20.0);
  // 10 / 20 is 0.5, which is number 3 in the list of standard scales.
  EXPECT_EQ(vp->standardScale(), 3);
  EXPECT_DOUBLE_EQ(vp->customScale(), 0.5);
  // Scale 29 stands for 1/16, so the view height becomes 10 * 16 = 160. The lookup goes back from
  // the ratio and returns 8, the number that has the same ratio, so a number set is not always the
  // number read.
  vp->setStandardScale(29);
  EXPECT_DOUBLE_EQ(vp->viewHeight(), 160.0);
  // 29 repeats the ratio of 8.
  EXPECT_EQ(vp->standardScale(), 8);
  // 1 can be read but not set: it is the answer for a ratio outside the list, as the last check of
  // this test shows. 35 lies beyond the numbers accepted.
  EXPECT_EQ(errorOf([&] { vp->setStandardScale(1); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { vp->setStandardScale(35); }), eQeInvalidInput);
  // The field is written directly because the setter refuses 0. The custom scale then gives a very
  // large finite number where a plain division would divide by zero.
  vp->viewportImpl()->viewHeight = 0.0;
  EXPECT_EQ(vp->customScale(), 1e300);
  // 10 / 7 is about 1.43 and matches no standard ratio, so the lookup reports 1.
  vp->setViewHeight(7.0);
  EXPECT_EQ(vp->standardScale(), 1);
}

// ---------------------------------------------------------------------------
// DWG

TEST_F(ViewportTest, DwgFormOfEachVersion) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  vp->setCenterPoint(QeGePoint3d(5, 2, 0));
  vp->setViewCenter(QeGePoint2d(3, 4));
  vp->setSnapAngle(0.25);
  vp->setSnapBasePoint(QeGePoint2d(1, 1));
  vp->setGridMajor(7);
  vp->setRenderMode(3);
  vp->setShadePlot(2);
  vp->setGridOn();
  // A true column means that the version carries the field and the value written must come back.
  // False means that it does not, and the reader's own value must survive. The snap angle goes out
  // at 23 and 24 but no longer at 26, whereas the number of major grid lines first appears at 26.
  const struct {
    int version;
    bool view, snapAngle, gridMajor, shadePlot;
  } cases[] = {
      {21, false, false, false, false}, {23, true, true, false, false}, {24, true, true, false, true},
      {26, true, false, true, true},    {27, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, c.version);
    ASSERT_EQ(errorOf([&] { vp->writeDwgFields(&filer); }), 0);
    // Writing and reading share one filer, so it has to go back to the start between the two.
    filer.rewind();
    // The reader leaves what older versions lack as it was.
    QeDbViewportPtr back = addViewport(paperSpace, 1.0, 1.0);
    ASSERT_EQ(errorOf([&] { back->readDwgFields(&filer); }), 0);
    EXPECT_EQ(back->centerPoint(), QeGePoint3d(5, 2, 0));
    EXPECT_EQ(back->width(), 10.0);
    EXPECT_EQ(back->viewCenter(), c.view ? QeGePoint2d(3, 4) : QeGePoint2d(0, 0));
    // The target viewport was made 1 by 1, which gave it a view height of 1. For version 21 that
    // value stays, while 4 arrives with the later versions; using another size than the written
    // one is what tells "kept" from "read".
    EXPECT_EQ(back->viewHeight(), c.view ? 4.0 : 1.0);
    EXPECT_EQ(back->isGridOn(), c.view);
    EXPECT_EQ(back->renderMode(), c.view ? 3 : 0);
    EXPECT_EQ(back->snapAngle(), c.snapAngle ? 0.25 : 0.0);
    EXPECT_EQ(back->snapBasePoint(), c.snapAngle ? QeGePoint2d(1, 1) : QeGePoint2d(0, 0));
    EXPECT_EQ(back->gridMajor(), c.gridMajor ? 7 : 5);
    EXPECT_EQ(back->shadePlot(), c.shadePlot ? 2 : 0);
  }
}

// The viewport-entity record goes out only up to version 23 and only with
// a viewport of paper space; the sun goes out before versions have a field
// of it; the graphics view and its link only to the page filer. A render
// mode the viewport does not know is read as none.
TEST_F(ViewportTest, DwgCarriesTheRecordTheSunAndTheViewWhereTheyBelong) {
  // Layers stand in for the record and the sun, because the test looks at which ids are written
  // and read and not at the objects behind them.
  const QeDbObjectId record = layerId(u"Record");
  const QeDbObjectId sun = layerId(u"Sun");
  // Paper space and version decide about the record: version 23 in paper space carries it, the
  // same version in model space does not, and neither does version 24. The link follows the kind
  // of filer, so the page row is the one where it survives.
  const struct {
    bool paper;
    int type;
    int version;
    bool record, link;
  } cases[] = {
      {true, QeDbFilerType::kFile, 23, true, false},   {false, QeDbFilerType::kFile, 23, false, false},
      {true, QeDbFilerType::kFile, 24, false, false},  {true, QeDbFilerType::kFile, 21, true, false},
      {true, QeDbFilerType::kPage, 27, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << " " << c.type << " " << c.version);
    QeDbViewportPtr vp = addViewport(c.paper ? db->paperSpaceId() : modelSpace);
    QeDbViewportImpl* v = vp->viewportImpl();
    // The fields are set past the setters. A render mode of 9 in particular could not be stored
    // through setRenderMode, and it has to reach the file for the reader's check to be exercised.
    v->vxTableRecordId = record;
    v->sunId = sun;
    v->viewLink = 7;
    v->renderMode = 9;
    BlkDwgFiler filer(db.get(), c.type, c.version);
    ASSERT_EQ(errorOf([&] { vp->writeDwgFields(&filer); }), 0);
    EXPECT_EQ(std::count(filer.handles.begin(), filer.handles.end(), record), c.record ? 1 : 0);
    // Each row expects the sun's handle exactly once, whatever the space or version. A second
    // occurrence would shift what the reader takes next.
    EXPECT_EQ(std::count(filer.handles.begin(), filer.handles.end(), sun), 1);
    filer.rewind();
    QeDbViewportPtr back = addViewport(c.paper ? db->paperSpaceId() : modelSpace);
    ASSERT_EQ(errorOf([&] { back->readDwgFields(&filer); }), 0);
    EXPECT_EQ(back->viewportImpl()->vxTableRecordId, c.record ? record : QeDbObjectId());
    EXPECT_EQ(back->viewportImpl()->viewLink, c.link ? 7 : 0);
    EXPECT_EQ(back->viewportImpl()->renderMode, 0);
  }
}

// Erasing a layer does not take its id out of the viewport's own list. The id is filtered on the
// way out instead: when the list is asked for and when a drawing file is written.
TEST_F(ViewportTest, FrozenLayersInDrawingFilesLeaveErasedLayersOut) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  const QeDbObjectId kept = layerId(u"Kept");
  const QeDbObjectId gone = layerId(u"Gone");
  // Three ids are given and two are stored, because freezing a layer that is already frozen adds
  // nothing.
  vp->freezeLayersInViewport({kept, gone, kept});
  ASSERT_EQ(vp->viewportImpl()->frozenLayers.size(), 2u);
  // The temporary pointer closes the layer at the end of this statement, so the erase is complete
  // before the list is asked for.
  gone.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  std::vector<QeDbObjectId> listed;
  vp->getFrozenLayerList(listed);
  EXPECT_EQ(listed, std::vector<QeDbObjectId>{kept});
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kUndo}) {
    SCOPED_TRACE(type);
    BlkDwgFiler filer(db.get(), type, 31);
    vp->writeDwgFields(&filer);
    filer.rewind();
    QeDbViewportPtr back = QeDbViewport::createObject();
    back->readDwgFields(&filer);
    // The file gets the one live layer, while the undo record keeps both ids, the erased one
    // included. Filtering the undo record as well would lose the erased layer from the state that
    // an undo brings back.
    EXPECT_EQ(back->viewportImpl()->frozenLayers.size(), type == QeDbFilerType::kFile ? 1u : 2u);
    EXPECT_TRUE(back->isLayerFrozenInViewport(kept));
  }
  // A count larger than the data is refused before anything is sized:
  // the frozen-layer count follows 25 reals and two shorts.
  BlkDwgFiler shortData(db.get(), QeDbFilerType::kFile, 31);
  // The qualified call writes the entity part alone. The viewport's own fields are then written by
  // hand, in the order the reader takes them, up to the count.
  vp->QeDbEntity::writeDwgFields(&shortData);
  for (int i = 0; i < 25; ++i) shortData.wrDouble(1.0);
  shortData.wrInt16(100);
  shortData.wrInt16(5);
  // The count claims 2147483632 layers while no data follows. The reader has to answer with the
  // end-of-file error; sizing a list by this number first would ask for many gigabytes.
  shortData.wrInt32(0x7FFFFFF0);
  shortData.rewind();
  QeDbViewportPtr back = QeDbViewport::createObject();
  EXPECT_EQ(errorOf([&] { back->readDwgFields(&shortData); }), eQeEndOfFile);
}

// ---------------------------------------------------------------------------
// DXF

namespace {
// Counts the groups with the given code. The comparison adds 1 for a match and 0 otherwise.
int viewportGroupsOf(const TablesDxfFiler& out, int code) {
  int n = 0;
  for (const auto& g : out.groups) n += g.code == code;
  return n;
}
}  // namespace

// Reads a hand-made group list and checks the raw fields, then writes the viewport for two
// versions to see under which code the frozen layer goes out.
TEST_F(ViewportTest, DxfReadsStatusFramesAndChecksRenderMode) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  BlkDxfFiler in;
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbViewport");
  in.point(10, 1, 2, 0);
  in.add(40, 8.0);
  in.add(41, 6.0);
  in.addInt(69, 2);
  // Render mode 9 is outside the known range, so it is read as 0 and does not make the file fail.
  in.addInt(281, 9);
  in.type = QeDbFilerType::kBag;
  in.db = db.get();
  // The handle "0" names no object and adds nothing to the frozen layers. Of the two 331 groups
  // just the second, with the handle of a real layer, ends up in the list.
  in.add(331, QeString(u"0"));
  in.add(331, layerZero.handle().toString());
  in.add(45, 12.0);
  ASSERT_EQ(vp->readDxfFields(&in), 0);
  QeDbViewportImpl* v = vp->viewportImpl();
  EXPECT_EQ(v->centerPoint, QeGePoint3d(1, 2, 0));
  EXPECT_EQ(v->renderMode, 0);
  // Group 69 was given without a group 68, so the id becomes 2 while the status stays at -1. This
  // differs from a status of 0, which a file has to state.
  EXPECT_EQ(v->r12Status, -1);
  EXPECT_EQ(v->r12Id, 2);
  EXPECT_EQ(v->frozenLayers, std::vector<QeDbObjectId>{layerZero});
  EXPECT_EQ(v->viewHeight, 12.0);
  EXPECT_FALSE(v->statusFlags & QeVpStatus::kOff);

  // Frozen layers go under 341 up to version 23, under 331 after.
  for (const auto& [version, code] : {std::pair{22, 341}, std::pair{24, 331}}) {
    SCOPED_TRACE(version);
    TablesDxfFiler out;
    out.version = version;
    out.db = db.get();
    vp->writeDxfFields(&out);
    EXPECT_EQ(viewportGroupsOf(out, code), 1);
  }
}

// Here the status is stated as 0 in group 68, and both the status and the id are kept as read. The
// value 0 must stay distinct from the -1 of a file that gives no status.
TEST_F(ViewportTest, InactiveViewportOfAFileIsOff) {
  QeDbViewportPtr vp = addViewport(db->paperSpaceId());
  BlkDxfFiler in;
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbViewport");
  in.addInt(68, 0);
  in.addInt(69, 3);
  ASSERT_EQ(vp->readDxfFields(&in), 0);
  EXPECT_EQ(vp->viewportImpl()->r12Status, 0);
  EXPECT_EQ(vp->viewportImpl()->r12Id, 3);
}

// ---------------------------------------------------------------------------
// The "MVIEW" group

TEST_F(ViewportTest, MviewGroupOfTheFields) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  QeResBufPtr chain = vp->viewportImpl()->buildMviewXData(false);
  // With no frozen layer the group has 32 buffers, the indexes 0 to 31, and the last two are
  // closing braces. Frozen layer names go in before those braces, so each name moves the braces by
  // one.
  ASSERT_EQ(codesOf(chain.get()).size(), 32u);
  EXPECT_EQ(itemAt(chain.get(), 13)->getInt16(), 0);  // view mode
  EXPECT_EQ(itemAt(chain.get(), 16)->getInt16(), 3);  // UCS icon visible, at origin
  EXPECT_EQ(itemAt(chain.get(), 31)->getString(), QeString(u"}"));

  vp->freezeLayersInViewport({layerZero});
  EXPECT_TRUE(holdsText(vp->viewportImpl()->buildMviewXData(false).get(), 1003, u"0"));
  // Asked for "acad" the group comes first; for another application not.
  QeResBufPtr acad = vp->xdataFor(QeString(u"acad"));
  // xdataFor finds the application without regard to case. Index 0 holds the application name, so
  // the group's own name is at index 1.
  ASSERT_TRUE(acad);
  EXPECT_EQ(itemAt(acad.get(), 1)->getString(), QeString(u"MVIEW"));
  EXPECT_FALSE(vp->xdataFor(QeString(u"OTHER")));
}

// A result-buffer chain always carries the view group, with layer names,
// stored extended data or not; a file at the current version gets the stored
// extended data only.
TEST_F(ViewportTest, ABagGetsTheViewGroupAndAFileOnlyWhatIsStored) {
  // The first two columns choose the filer and whether extended data is stored; the last two say
  // what must appear in the output. The view group follows the filer alone, and the stored string
  // follows the storage alone.
  struct Case {
    int filerType;
    bool stored;
    bool mview;
    bool other;
  } cases[] = {
      {QeDbFilerType::kBag, false, true, false},
      {QeDbFilerType::kBag, true, true, true},
      {QeDbFilerType::kFile, false, false, false},
      {QeDbFilerType::kFile, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filer " << c.filerType << (c.stored ? " with" : " without") << " stored data");
    QeDbViewportPtr vp = addViewport(paperSpace);
    vp->freezeLayersInViewport({layerZero});
    if (c.stored) {
      // The record stays in the table after this row, so the file row with stored data, which
      // comes later, runs with the application already registered. Moving the rows around would
      // change that.
      if (c.filerType == QeDbFilerType::kBag) addRecord<QeDbRegAppTableRecord>(regapps.get(), u"OTHER");
      ASSERT_EQ(errorOf([&] {
      vp->setExtendedData(chainOf({QeResBuf::newString(1001, QeString(u"OTHER")),
                                   QeResBuf::newString(1000, QeString(u"kept"))})
                              .get());
      }), 0);
    }
    // The writer asks the filer for its type to decide about the view group, so the memory filer
    // has to be able to answer as either kind.
    struct TypedFiler : MemoryDxfFiler {
      int type = QeDbFilerType::kFile;
      int filerType() const override { return type; }
    };
    QeStaticRxObject<TypedFiler> filer;
    filer.db = db.get();
    filer.type = c.filerType;
    // Written closed, as a save writes it.
    const QeDbObjectId id = vp->objectId();
    // This was the last pointer to the viewport, so clearing it closes the object. The object
    // opened for read afterwards is written through the general writeDxf, which includes the
    // extended data.
    vp = nullptr;
    QeDbObjectPtr closed = id.openObjectOrThrow(QeDb::kForRead);
    ASSERT_EQ(errorOf([&] { closed->writeDxf(&filer); }), 0);
    // The group value is a variant, and get_if gives null for a group that holds a number or a
    // point. Such a group is passed over even when its code matches.
    auto holds = [&](int code, const char16_t* text) {
      return std::any_of(filer.groups.begin(), filer.groups.end(), [&](const DxfGroup& g) {
        const QeString* s = std::get_if<QeString>(&g.value);
        return g.code == code && s && *s == QeString(text);
      });
    };
    EXPECT_EQ(holds(1000, u"MVIEW"), c.mview);
    EXPECT_EQ(holds(1003, u"0"), c.mview);
    EXPECT_EQ(holds(1000, u"kept"), c.other);
  }
}

// setExtendedData searches the ACAD data for the view group, copies its values into the viewport's
// fields and stores what remains. The checks look at the fields, at the list of frozen layers and
// at the leftover data in turn.
TEST_F(ViewportTest, SettingExtendedDataTakesTheGroupIntoTheFields) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  QeDbViewportPtr source = QeDbViewport::createObject();
  source->setViewHeight(33.0);
  source->setViewCenter(QeGePoint2d(7, 8));
  source->setGridIncrement(QeGeVector2d(0, 0));
  source->setSnapOn();
  // Written directly because setSnapIncrement refuses a zero component, while a file may well
  // contain one.
  source->viewportImpl()->snapIncrement = QeGePoint2d(0.0, 2.0);
  const QeDbObjectId other = layerId(u"Other");
  // Assigned past freezeLayersInViewport, which would have dropped the second "0". The group
  // therefore really carries a duplicate for the reader to deal with.
  source->viewportImpl()->frozenLayers = {layerZero, layerZero, other};
  // Three names make the group 35 buffers long: the names sit at 30 to 32 and the closing braces
  // at 33 and 34. Index 32 below is therefore the third name, the one of the layer "Other".
  QeResBufPtr group = source->viewportImpl()->buildMviewXData(false);
  // Frozen names: "0" twice, then a name nobody knows.
  const_cast<QeResBuf*>(itemAt(group.get(), 32))->setString(QeString(u"Nobody"));
  // This layer is frozen before the group arrives, and its name no longer occurs in the group.
  // Finding it in the list afterwards would mean that the group was merged and did not replace the
  // list.
  vp->freezeLayersInViewport({other});
  vp->setExtendedData(chainOf({group, QeResBuf::newString(1000, QeString(u"X"))}).get());
  QeDbViewportImpl* v = vp->viewportImpl();
  EXPECT_EQ(v->viewHeight, 33.0);
  EXPECT_EQ(v->viewCenter, QeGePoint2d(7, 8));
  EXPECT_TRUE(v->statusFlags & QeVpStatus::kSnap);
  // A zero snap component keeps the spacing; the grid takes zeros.
  EXPECT_EQ(v->snapIncrement, QeGePoint2d(0.5, 0.5));
  EXPECT_EQ(v->gridIncrement, QeGePoint2d(0, 0));
  // Layers frozen before are replaced, duplicates dropped.
  EXPECT_TRUE(vp->isLayerFrozenInViewport(layerZero));
  // The two "0" entries collapse into one, and the unknown name is skipped without an error.
  EXPECT_EQ(v->frozenLayers, std::vector<QeDbObjectId>{layerZero});
  // The qualified call reads the stored data of the base class. The viewport's own xdataFor would
  // add a freshly built view group and hide whether the old one had been taken out.
  QeResBufPtr stored = v->QeDbEntityImpl::xdataFor(vp.get(), QeString(u"ACAD"));
  EXPECT_EQ(codesOf(stored.get()), (std::vector<int>{1001, 1000}));
  EXPECT_EQ(itemAt(stored.get(), 1)->getString(), QeString(u"X"));

  // Lower case is not the group: stored as it is.
  vp->setExtendedData(chainOf({QeResBuf::newString(1001, QeString(u"ACAD")),
                               QeResBuf::newString(1000, QeString(u"mview"))})
                          .get());
  EXPECT_TRUE(holdsText(v->QeDbEntityImpl::xdataFor(vp.get(), QeString(u"ACAD")).get(), 1000, u"mview"));
}

// A group that cannot be read to its end is discarded as a whole from the stored data, but the
// data of other applications in the same chain is stored as usual.
TEST_F(ViewportTest, MalformedGroupDropsOnlyItself) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  addRecord<QeDbRegAppTableRecord>(regapps.get(), u"OTHERAPP");
  // The group ends after its first closing brace: malformed.
  QeResBufPtr group = QeDbViewport::createObject()->viewportImpl()->buildMviewXData(false);
  // Without frozen layers the closing braces are at 30 and 31. Cutting after index 30 leaves the
  // group without its final brace, and the other application's name follows where that brace
  // should be.
  QeResBuf* cut = const_cast<QeResBuf*>(itemAt(group.get(), 30));
  cut->setNext(nullptr);
  vp->setExtendedData(chainOf({group, QeResBuf::newString(1001, QeString(u"OTHERAPP")),
                               QeResBuf::newString(1000, QeString(u"kept"))})
                          .get());
  // Values read before the fault stay; the other application survives.
  EXPECT_EQ(vp->viewHeight(), -1.0);
  QeResBufPtr all = vp->viewportImpl()->QeDbEntityImpl::xdataFor(vp.get(), QeString());
  EXPECT_FALSE(holdsText(all.get(), 1000, u"MVIEW"));
  EXPECT_TRUE(holdsText(all.get(), 1000, u"kept"));

  // Without a database the group is kept for later.
  QeDbViewportPtr loose = QeDbViewport::createObject();
  // Layer names in the group can be resolved only against a database, and this viewport belongs to
  // none. The group is therefore stored whole, to be taken up once the viewport is in a drawing.
  loose->setExtendedData(QeDbViewport::createObject()->viewportImpl()->buildMviewXData(false).get());
  EXPECT_TRUE(holdsText(loose->viewportImpl()->QeDbEntityImpl::xdataFor(loose.get(), QeString()).get(), 1000,
                        u"MVIEW"));
}

// Covers the delayed path: the group first lies in the stored extended data and is moved into the
// fields by restoreAfterLoad.
TEST_F(ViewportTest, RestoreTakesTheStoredGroup) {
  QeDbViewportPtr vp = addViewport(paperSpace);
  vp->setViewHeight(6.0);
  QeDbViewportPtr source = QeDbViewport::createObject();
  // The setter refuses 0, so the field is written directly to get a group with a view height of 0.
  source->viewportImpl()->viewHeight = 0.0;
  source->viewportImpl()->viewTarget = QeGePoint3d(1, 2, 3);
  source->viewportImpl()->frozenLayers = {layerZero};
  // As a loader stores it: the base form, group included.
  vp->viewportImpl()->QeDbEntityImpl::setExtendedData(vp.get(), source->viewportImpl()->buildMviewXData(false).get(),
                                                      16384, false);
  // This step runs after loading, when the layer table can be searched by name. It resolves the
  // frozen layer, fills the view fields and removes the group from the stored data, so that the
  // group does not exist twice.
  ASSERT_EQ(errorOf([&] { vp->restoreAfterLoad(0, 21); }), 0);
  QeDbViewportImpl* v = vp->viewportImpl();
  EXPECT_EQ(v->viewTarget, QeGePoint3d(1, 2, 3));
  // A view height of 0 in the group keeps the viewport's own.
  EXPECT_EQ(v->viewHeight, 6.0);
  EXPECT_TRUE(vp->isLayerFrozenInViewport(layerZero));
  EXPECT_FALSE(holdsText(v->QeDbEntityImpl::xdataFor(vp.get(), QeString()).get(), 1000, u"MVIEW"));
}

// ---------------------------------------------------------------------------
// Behaviour

TEST_F(ViewportTest, ClipBoundaryExtentsTransformAndAudit) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  QeDbViewportPtr overall = addViewport(block);
  QeDbViewportPtr vp = addViewport(block, 4.0, 2.0);
  vp->setCenterPoint(QeGePoint3d(1, 1, 0));
  QeGeExtents3d extents;
  // getGeomExtents returns its error code and does not throw. The sheet's own viewport has no
  // extents to offer, so it does not count towards the extents of what is drawn on the sheet.
  EXPECT_EQ(overall->getGeomExtents(extents), eQeNullExtents);
  ASSERT_EQ(vp->getGeomExtents(extents), 0);
  // The viewport is 4 by 2 around (1, 1), which gives x from 1 - 2 = -1 to 3 and y from 1 - 1 = 0
  // to 2.
  EXPECT_EQ(extents.minPoint(), QeGePoint3d(-1, 0, 0));
  // Scaling by 2 about the origin moves the centre as well as the size: 4 becomes 8 and (1, 1)
  // becomes (2, 2). A scale of 0 would leave no size at all, so it is refused and the width of 8
  // stays.
  EXPECT_EQ(vp->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_EQ(vp->width(), 8.0);
  EXPECT_EQ(vp->centerPoint(), QeGePoint3d(2, 2, 0));
  EXPECT_EQ(vp->transformBy(QeGeMatrix3d::scaling(0.0)), eQeInvalidInput);
  EXPECT_EQ(vp->width(), 8.0);

  // Deleting the boundary deletes the viewport.
  QeDbLinePtr boundary = QeDbLine::createObject();
  qedbblock::appendEntity(openBlock(block).get(), boundary.get());
  vp->setNonRectClipEntityId(boundary->objectId());
  EXPECT_TRUE(vp->isNonRectClipOn());
  // The id is kept because the pointer is given up on the next line. The viewport is closed before
  // its boundary is erased, and its state is then asked of the id.
  const QeDbObjectId vpId = vp->objectId();
  vp.release();
  boundary->erase(true);
  boundary.release();
  EXPECT_TRUE(vpId.isErased());

  // Audit: a zero snap component takes the other.
  QeDbViewportPtr bad = addViewport(block);
  bad->viewportImpl()->snapIncrement = QeGePoint2d(0.0, 2.0);
  BlkAudit audit;
  bad->viewportImpl()->audit(&audit);
  // The zero component is replaced by the other one, so (0, 2) becomes (2, 2).
  EXPECT_EQ(bad->viewportImpl()->snapIncrement, QeGePoint2d(2.0, 2.0));

  // No shade plot object is set here, so the render mode decides: 1 plots as wireframe and 2 does
  // not.
  bad->setRenderMode(1);
  EXPECT_TRUE(bad->isWireframePlot());
  bad->setRenderMode(2);
  EXPECT_FALSE(bad->isWireframePlot());
}

// What an audit reports of the viewport's own values, as
// "value|validation|default" lines (the entity's common checks left out).
class ReportingAudit : public QeAuditInfo {
public:
  bool fix = true;
  std::vector<std::string> lines;
  bool isFixing() const override { return fix; }
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                           const QeString& defaultValue) override {
    // Searching backwards from position 0 makes this a prefix test. Findings that start this way
    // come from the entity's common checks and would disturb the exact comparison of the lines.
    if (value.toUtf8().rfind("LineType ", 0) == 0) return;
    lines.push_back(value.toUtf8() + "|" + validation.toUtf8() + "|" + defaultValue.toUtf8());
  }
};

TEST_F(ViewportTest, AuditNamesEachBadValueAndPutsTheSheetsViewportOnLayerZero) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  const QeDbObjectId other = layerId(u"Frames");
  const QeDbObjectId zero = db->layerZeroId();
  ASSERT_FALSE(zero.isNull());
  // The expected text is built from the name found in the drawing, so the comparison does not
  // depend on how the layer is spelled.
  const std::string zeroName = qedbSymbolTableRecordName(zero).toUtf8();
  QeDbViewportPtr overall = addViewport(block);
  QeDbViewportPtr vp = addViewport(block);
  // Both viewports are moved off layer "0", but a finding is expected for the sheet's own viewport
  // alone. The other one is the control at the end of the test.
  overall->setLayer(other);
  vp->setLayer(other);

  struct Case {
    const char* what;
    QeDbViewport* viewport;
    std::function<void(QeDbViewportImpl*)> spoil;
    std::vector<std::string> lines;
    std::function<bool(const QeDbViewport*)> repaired;
  };
  // This sentence is expected twice in one line, as the validation and as the default.
  const std::string onLayer = "Set to default Layer \"" + zeroName + "\"";
  const Case cases[] = {
      {"zero width", vp.get(), [](QeDbViewportImpl* v) { v->width = 0.0; }, {"Width (0)|Not >0|Set to 1"},
       [](const QeDbViewport* v) { return v->width() == 1.0; }},
      {"negative height", vp.get(), [](QeDbViewportImpl* v) { v->height = -2.0; }, {"Height (-2)|Not >0|Set to 1"},
       [](const QeDbViewport* v) { return v->height() == 1.0; }},
      {"snap without x", vp.get(), [](QeDbViewportImpl* v) { v->snapIncrement = QeGePoint2d(0.0, 2.0); },
       {"Snap X increment 0|Not >0|Set to 0.5"},
       [](const QeDbViewport* v) { return v->snapIncrement() == QeGeVector2d(2.0, 2.0); }},
      {"snap without y", vp.get(), [](QeDbViewportImpl* v) { v->snapIncrement = QeGePoint2d(3.0, 0.0); },
       {"Snap Y increment 0|Not >0|Set to 0.5"},
       [](const QeDbViewport* v) { return v->snapIncrement() == QeGeVector2d(3.0, 3.0); }},
      {"saved UCS without axes", vp.get(),
       [](QeDbViewportImpl* v) {
         v->ucsPerViewport = 1;
         v->ucsXAxis = v->ucsYAxis = QeGeVector3d(0, 0, 0);
       },
       {"Viewport saved UCS|Invalid|"},
       [](const QeDbViewport* v) { return v->viewportImpl()->ucsXAxis == QeGeVector3d(1, 0, 0); }},
      // Only the sheet's own viewport must be on layer 0.
      {"sheet off layer 0", overall.get(), [](QeDbViewportImpl*) {},
       {"Layer Id " + auditIdText(other).toUtf8() + "|" + onLayer + "|" + onLayer},
       [zero](const QeDbViewport* v) { return v->layerId() == zero; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one viewport, so each relies on the audit of the row before having repaired
    // the damage; a value left bad would turn up as an extra line. The last row damages nothing
    // because its fault, the layer, was set up before the loop.
    c.spoil(c.viewport->viewportImpl());
    ReportingAudit audit;
    c.viewport->viewportImpl()->audit(&audit);
    EXPECT_EQ(audit.lines, c.lines);
    EXPECT_TRUE(c.repaired(c.viewport));
  }
  // Another viewport keeps its layer.
  ReportingAudit audit;
  // All earlier damage is repaired by now, so the audit has nothing to say even though this
  // viewport still lies on "Frames".
  vp->viewportImpl()->audit(&audit);
  EXPECT_TRUE(audit.lines.empty());
  EXPECT_EQ(vp->layerId(), other);
}

TEST_F(ViewportTest, BorderIsAThinContinuousOutlineAndAShadePlotObjectDecidesTheWireframe) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  QeDbViewportPtr overall = addViewport(block);
  QeDbViewportPtr vp = addViewport(block, 4.0, 2.0);
  // The viewport gets a line weight of its own so that the check for 0 below proves something: the
  // border must not take the entity's weight.
  vp->setLineWeight(50);
  RecordingContext context;
  context.db = db.get();
  RecordingWorldDraw draw;
  draw.ctx = &context;
  // The opposite of the fill expected for the border. Without it, a border that never sets its
  // fill could pass by accident.
  draw.traits.fill = kQeGiFillAlways;
  // A stand-in the border must replace (never opened).
  draw.traits.lineType = QeOpaqueId(reinterpret_cast<QeDbStub*>(&draw));
  EXPECT_TRUE(vp->drawWorldImpl(&draw));
  ASSERT_EQ(draw.geom.polygons.size(), 1u);
  const RecordedPolygon& border = draw.geom.polygons[0];
  EXPECT_EQ(border.lineType.stub(), qedbsimple::continuousLinetype(db.get()).stub());
  EXPECT_EQ(border.lineWeight, 0);
  EXPECT_EQ(border.fillType, kQeGiFillNever);
  RecordingWorldDraw sheet;
  sheet.ctx = &context;
  // The sheet's own viewport draws successfully but without a border, so no outline of the whole
  // sheet appears.
  EXPECT_TRUE(overall->drawWorldImpl(&sheet));
  EXPECT_TRUE(sheet.geom.polygons.empty());

  // An object that is neither a visual style nor render settings is refused.
  vp->setRenderMode(1);
  // A layout has no say in shading. Although render mode 1 alone would mean wireframe, the object
  // is looked at first and its kind raises the error; with a null id the render mode decides
  // again.
  vp->viewportImpl()->shadePlotId = layoutId;
  EXPECT_EQ(errorOf([&] { vp->isWireframePlot(); }), eQeNotThatKindOfClass);
  vp->viewportImpl()->shadePlotId = QeDbObjectId();
  EXPECT_TRUE(vp->isWireframePlot());
}

// ---------------------------------------------------------------------------
// Layout numbers

TEST_F(ViewportTest, NumbersFollowTheLayoutList) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  QeDbViewportPtr overall = addViewport(block);
  QeDbViewportPtr first = addViewport(block);
  QeDbViewportPtr second = addViewport(block);
  QeDbViewportPtr third = addViewport(block);
  // The number is the place in the layout's list counted from 1, and the sheet's own viewport
  // holds place 1. With three more after it the last has number 4.
  EXPECT_EQ(overall->number(), 1);
  EXPECT_EQ(third->number(), 4);
  EXPECT_TRUE(third->isOn());
  EXPECT_EQ(openLayout(layoutId)->overallViewportId(), overall->objectId());
  // The limit counts the sheet's own viewport too. With a limit of 2 the sheet and the first
  // viewport get the numbers 1 and 2, and the next one gets -1, which means on but without a
  // place.
  header().m_MAXACTVP = 2;
  EXPECT_EQ(qedbViewportActivationNumber(overall.get()), 1);
  EXPECT_EQ(qedbViewportActivationNumber(first.get()), 2);
  EXPECT_EQ(qedbViewportActivationNumber(second.get()), -1);
  second->setOff();
  // Off is reported as 0 and over the limit as -1, so callers can tell the two apart. number()
  // makes no such difference and gives -1 for a viewport that is off.
  EXPECT_EQ(qedbViewportActivationNumber(second.get()), 0);
  EXPECT_EQ(second->number(), -1);
  // With the second viewport off, this one would still come third among those that are on, and the
  // limit is 2.
  EXPECT_EQ(qedbViewportActivationNumber(third.get()), -1);
  // A viewport outside any layout has no place.
  QeDbViewportPtr loose = QeDbViewport::createObject();
  EXPECT_EQ(loose->number(), -1);
  EXPECT_FALSE(loose->isOn());
}

// An erased viewport still counts in the numbers of those after it, also
// after a rebuild of lists out of step (no undo recording here: the erased
// viewport has left the drawing); the array leaves it out; the rebuild keeps
// the current viewport in front; a list naming another kind of object is
// refused when the iterator opens it.
TEST_F(ViewportTest, AnErasedViewportKeepsItsPlaceAndARefreshKeepsTheCurrentInFront) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  // The elements of a braced list are evaluated from left to right, so the viewports enter the
  // block in this order and the first becomes the sheet's own.
  QeDbViewportPtr viewports[] = {addViewport(block), addViewport(block), addViewport(block), addViewport(block)};
  const QeDbObjectId overall = viewports[0]->objectId(), first = viewports[1]->objectId(),
                     gone = viewports[2]->objectId(), last = viewports[3]->objectId();
  {
    QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
    // Puts the first ordinary viewport in front of the sheet's own, which makes it the current
    // one. The storage list keeps the sheet in front, so the two lists differ in order but hold
    // the same ids.
    qedbLayoutImpl(layout.get())->viewportActivationOrder = {first, overall, gone, last};
  }
  viewports[2]->erase();
  // The number comes from the storage list and not from the activation list: this viewport leads
  // the activation list and still has number 2. The erased one answers -1 but goes on holding
  // place 3, so the last keeps 4.
  EXPECT_EQ(viewports[1]->number(), 2);
  EXPECT_EQ(viewports[2]->number(), -1);
  EXPECT_EQ(viewports[3]->number(), 4);
  for (QeDbViewportPtr& vp : viewports) vp.release();
  QeDbObjectPtr dropped;
  // Opening is refused even though erased objects are asked for, which shows that the viewport has
  // really left the drawing. Its id nevertheless stays in both lists, as checked below.
  EXPECT_EQ(gone.openObject(dropped, QeDb::kForRead, true), eQeWasPermanentlyErased);
  QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
  QeDbLayoutImpl* lists = qedbLayoutImpl(layout.get());
  EXPECT_EQ(qedblayout::getViewportArray(layout.get()), (std::vector<QeDbObjectId>{overall, first, last}));
  const std::vector<QeDbObjectId> storage{overall, first, gone, last}, activation{first, overall, gone, last};
  EXPECT_EQ(lists->viewportIds, storage);
  EXPECT_EQ(lists->viewportActivationOrder, activation);

  // Out of step: rebuilt from the block, erased viewport included, the
  // current viewport in front.
  lists->viewportIds.pop_back();
  EXPECT_EQ(layout->currentViewportId(), first);
  EXPECT_EQ(lists->viewportIds, storage);
  EXPECT_EQ(lists->viewportActivationOrder, activation);
  layout->downgradeFromWrite();
  EXPECT_EQ(QeDbViewport::cast(last.openObjectOrThrow().get())->number(), 4);
  layout->upgradeToWrite();

  lists->viewportIds.push_back(layerZero);
  QeSmartPtr<QeDbObjectIterator> it =
      qedblayout::newLayoutViewportIterator(layout.get(), qedblayout::ViewportList::kStorage, true, false);
  // The search compares ids and opens nothing, so it finds the layer without complaint. The kind
  // is checked when entity() opens the object.
  ASSERT_TRUE(it->seek(layerZero));
  EXPECT_EQ(errorOf([&] { it->entity(); }), eQeNotThatKindOfClass);
  // The foreign id is taken out again before the layout closes, so that nothing later meets it.
  lists->viewportIds.pop_back();
}

// A viewport erased while new leaves the drawing at once (no undo here)
// and takes no place in the lists, whenever it goes: the sheet's own
// viewport stays first and a live viewport is made current, also while it
// and the sheet are still open. The erased one cannot be made current.
TEST_F(ViewportTest, AViewportErasedWhileNewNeverJoinsTheLists) {
  // The steps act on three viewports of a layout: the sheet's own, the one to be erased and
  // another. Each row runs them in its own order, because what the lists hold depends on which
  // viewports were closed, and so entered in the lists, before the erase.
  enum Step { kEraseGone, kCloseGone, kCloseSheet, kCloseOther, kMakeOtherCurrent };
  struct Row {
    const char16_t* layout;
    std::vector<Step> steps;
    bool listedWhenErased;
  };
  const Row rows[] = {
      {u"Erased first, the others made current while open",
       {kEraseGone, kCloseGone, kMakeOtherCurrent, kCloseSheet, kCloseOther},
       false},
      {u"Erased first", {kEraseGone, kCloseGone, kCloseSheet, kCloseOther, kMakeOtherCurrent}, false},
      {u"Erased after the sheet closed", {kCloseSheet, kEraseGone, kCloseOther, kCloseGone, kMakeOtherCurrent}, false},
      {u"Closed before it is erased", {kCloseSheet, kCloseGone, kEraseGone, kCloseOther, kMakeOtherCurrent}, true},
  };
  // Each row creates a layout that stays in the drawing, so each needs its own name and its own
  // tab position.
  int tab = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(QeString(row.layout).toUtf8());
    const QeDbObjectId layoutId = addPaperLayout(row.layout, tab++);
    const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
    QeDbViewportPtr sheet = addViewport(block), gone = addViewport(block), other = addViewport(block);
    const QeDbObjectId sheetId = sheet->objectId(), goneId = gone->objectId(), otherId = other->objectId();
    for (Step step : row.steps) {
      switch (step) {
        case kEraseGone:
          // In the last row the viewport was closed before it is erased, so it has to be opened
          // again for write. In the other rows the pointer from its creation is still held.
          if (!gone) gone = QeDbViewport::cast(goneId.openObjectOrThrow(QeDb::kForWrite).get());
          gone->erase();
          break;
        case kCloseGone:
          gone.release();
          break;
        case kCloseSheet:
          sheet.release();
          break;
        case kCloseOther:
          other.release();
          break;
        case kMakeOtherCurrent:
          EXPECT_EQ(
              errorOf([&] { qedblayout::setCurrentViewport(openLayout(layoutId, QeDb::kForWrite).get(), otherId); }),
              0);
          break;
      }
    }
    // In the last row the reopened viewport is still held here, since its closing step came before
    // the erase. In the other rows the pointer is already empty and this does nothing.
    gone.release();
    QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
    EXPECT_EQ(layout->overallViewportId(), sheetId);
    EXPECT_EQ(layout->currentViewportId(), otherId);
    EXPECT_EQ(qedblayout::getViewportArray(layout.get()), (std::vector<QeDbObjectId>{sheetId, otherId}));
    // Erased as it stood in the lists, a viewport keeps its place there.
    if (row.listedWhenErased)
      EXPECT_EQ(layout->viewportIds(), (std::vector<QeDbObjectId>{sheetId, goneId, otherId}));
    else
      EXPECT_EQ(layout->viewportIds(), (std::vector<QeDbObjectId>{sheetId, otherId}));
    // The erased viewport is refused as current even where its id still stands in the list, and
    // the refusal leaves the current viewport as it was.
    EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), goneId); }), eQeWasErased);
    EXPECT_EQ(layout->currentViewportId(), otherId);
    // Where the erased viewport keeps its place, the order is sheet, erased, other, and the number
    // is 3. Where it never joined, the number is 2.
    EXPECT_EQ(QeDbViewport::cast(otherId.openObjectOrThrow().get())->number(), row.listedWhenErased ? 3 : 2);
  }
}

// Silhouettes of solids are filed by their viewport's place among the
// viewports of the current space that are on; saving after a change drops
// the views of viewports off or gone, loading binds places back once.
TEST_F(ViewportTest, SilhouettePlacesAreTheViewportsOnInTheCurrentSpace) {
  const QeDbObjectId sheet = addPaperLayout(u"Sheet", 1);
  // Layout and block record have to name each other, so both directions are set; the layout made
  // above comes with a block of its own.
  openLayout(sheet, QeDb::kForWrite)->setBlockTableRecordId(paperSpace);
  impl(openBlock(paperSpace).get())->layoutId = sheet;
  QeDbObjectId overall, shown, off, later;
  for (QeDbObjectId* id : {&overall, &shown, &off, &later}) *id = addViewport(paperSpace)->objectId();
  QeDbViewport::cast(off.openObjectOrThrow(QeDb::kForWrite).get())->setOff();
  // With TILEMODE off the current space is paper space, which is where the places are counted.
  header().m_TILEMODE = false;
  std::vector<QeDbObjectId> places;
  ASSERT_TRUE(qedbCurrentSpaceViewports(db.get(), places));
  // The viewport that is off is left out and does not use up a place. The places, counted from 0,
  // are 0 for the sheet, 1 for "shown" and 2 for "later".
  EXPECT_EQ(places, (std::vector<QeDbObjectId>{overall, shown, later}));

  wrSilhouetteCache cache;
  // One view for each situation: two viewports that are on, one that is off, and a null id for a
  // viewport that is gone.
  for (const QeDbObjectId& id : {shown, off, later, QeDbObjectId()}) cache.silhouettes.emplace_back().viewportId = id;
  cache.prepareForSave(db.get());
  EXPECT_EQ(cache.silhouettes.size(), 4u);  // nothing captured since loading
  // The change mark decides whether saving may drop anything. Without it the views stay as loaded;
  // with it the views for the viewport that is off and for the null id go, and two of four remain.
  cache.markChanged();
  cache.prepareForSave(db.get());
  ASSERT_EQ(cache.silhouettes.size(), 2u);
  EXPECT_EQ(cache.silhouettes[0].ordinal, 1);
  EXPECT_EQ(cache.silhouettes[1].ordinal, 2);

  wrSilhouetteCache loaded;
  loaded.silhouettes.resize(2);
  // Place 2 is the last of the three viewports that are on, and place 3 is past the end. That view
  // gets a null id and no error is raised.
  loaded.silhouettes[0].ordinal = 2;
  loaded.silhouettes[1].ordinal = 3;
  loaded.relinkViewports(db.get());
  EXPECT_EQ(loaded.silhouettes[0].viewportId, later);
  EXPECT_TRUE(loaded.silhouettes[1].viewportId.isNull());
  // The request to relink is cleared even though one view found no viewport, so the lookup is not
  // repeated.
  EXPECT_EQ(loaded.needsRelink, 0);
}

// ---------------------------------------------------------------------------
// Abstract view

// A zoom to the extents asks for viewport data: an object that answers only
// the view protocol (a graphics view) is refused.
TEST_F(ViewportTest, ZoomExtentsRefusesWhatHasNoViewportData) {
  struct ViewOnly : QeRxObject {
    // Answers for the view protocol with its own member and leaves the rest to the base class. The
    // member is mutable because the method is const but hands out a pointer through which the
    // protocol object may be changed.
    QeRxObject* queryProtocol(const QeRxClass* cls) const override {
      return cls == QeAbstractViewPE::desc() ? static_cast<QeRxObject*>(&pe) : QeRxObject::queryProtocol(cls);
    }
    mutable QeStaticRxObject<QeAbstractViewPE> pe;
  };
  QeStaticRxObject<ViewOnly> view;
  // Makes sure the object does offer a view. The refusal on the next line then comes from the
  // missing viewport data and not from a missing view.
  ASSERT_TRUE(qedbAbstractViewPEOf(&view));
  EXPECT_EQ(errorOf([&] { qedbZoomExtentsForView(&view, 1.0); }), eQeNotThatKindOfClass);
}

TEST_F(ViewportTest, ZoomExtentsFitsTheModelWithAMargin) {
  QeSmartPtr<QeDbBlockTableRecord> model = openBlock(modelSpace);
  // The four lines outline a rectangle of 10 by 4 with its lower left corner at the origin, so the
  // extents and the expected view are easy to work out.
  for (const auto& [a, b] : {std::pair{QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)},
                             std::pair{QeGePoint3d(10, 0, 0), QeGePoint3d(10, 4, 0)},
                             std::pair{QeGePoint3d(10, 4, 0), QeGePoint3d(0, 4, 0)},
                             std::pair{QeGePoint3d(0, 4, 0), QeGePoint3d(0, 0, 0)}}) {
    QeDbLinePtr line = QeDbLine::createObject();
    line->setStartPoint(a);
    line->setEndPoint(b);
    qedbblock::appendEntity(model.get(), line.get());
  }
  // The block is closed before the zoom, which has to open model space itself to measure it.
  model.release();
  QeDbViewportPtr vp = addViewport(paperSpace, 10.0, 4.0);
  // Scale 0 means scaled to fit and zooms to the model. The extents of 10 by 4 have the
  // proportions of the viewport, so both directions get the margin of 1.02: 10.2 and 4.08, centred
  // on (5, 2).
  vp->setStandardScale(0);
  QeAbstractViewPE* view = QeAbstractViewPE::of(vp.get());
  EXPECT_NEAR(view->fieldWidth(vp.get()), 10.2, 1e-9);
  EXPECT_NEAR(view->fieldHeight(vp.get()), 4.08, 1e-9);
  EXPECT_TRUE(view->target(vp.get()).isEqualTo(QeGePoint3d(5, 2, 0)));
  EXPECT_EQ(view->upVector(vp.get()), QeGeVector3d(0, 1, 0));

  // Copying the view into another viewport; equal clip planes clip nothing.
  QeDbViewportPtr copy = addViewport(paperSpace, 20.0, 4.0);
  vp->setFrontClipDistance(5.0);
  vp->setBackClipDistance(5.0);
  view->setView(copy.get(), vp.get());
  EXPECT_NEAR(view->fieldHeight(copy.get()), 4.08, 1e-9);
  EXPECT_TRUE(view->target(copy.get()).isEqualTo(QeGePoint3d(5, 2, 0)));
  EXPECT_EQ(copy->backClipDistance(), 0.0);
  // A layer has no view to offer, so asking for the protocol object throws and does not return
  // null.
  EXPECT_EQ(errorOf([&] { QeAbstractViewPE::of(layerZero.openObjectOrThrow(QeDb::kForRead).get()); }),
            eQeNotThatKindOfClass);
}

// ---------------------------------------------------------------------------
// Layout updater

TEST_F(ViewportTest, UpdaterCopiesPaperVariablesIntoThePaperLayout) {
  const QeDbObjectId sheet = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId other = addPaperLayout(u"Other", 2);
  qedbRegisterLayoutUpdater(db.get());
  // Registering a second time must do no harm; the checks below are made with both calls in place.
  qedbRegisterLayoutUpdater(db.get());
  // Assigned directly, so no reactor runs and the variable starts from a known value that the
  // setter below really changes.
  header().m_PLIMMIN = QeGePoint2d(0, 0);
  // The paper-space record of the fixture has no layout: the failing open
  // leaves the setter; the variable has changed, no layout has.
  EXPECT_EQ(errorOf([&] { db->setPLIMMIN(QeGePoint2d(2, 3)); }), eQeNullObjectId);
  EXPECT_EQ(db->getPLIMMIN(), QeGePoint2d(2, 3));
  EXPECT_EQ(openLayout(sheet)->limitsMin(), QeGePoint2d(0, 0));
  // A record whose layout is another kind of object.
  impl(openBlock(paperSpace).get())->layoutId = layerZero;
  EXPECT_EQ(errorOf([&] { db->setPLIMMIN(QeGePoint2d(6, 7)); }), eQeNotThatKindOfClass);
  // Bound to the paper-space record, the layout follows the variable and
  // the other paper layouts keep their own.
  openLayout(sheet, QeDb::kForWrite)->setBlockTableRecordId(paperSpace);
  impl(openBlock(paperSpace).get())->layoutId = sheet;
  db->setPLIMMIN(QeGePoint2d(4, 5));
  EXPECT_EQ(openLayout(sheet)->limitsMin(), QeGePoint2d(4, 5));
  EXPECT_EQ(openLayout(other)->limitsMin(), QeGePoint2d(0, 0));
  // PSLTSCALE brings the viewport lists in step first.
  const QeDbObjectId vp = addViewport(paperSpace)->objectId();
  {
    QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
    qedbLayoutImpl(layout.get())->viewportIds.clear();
    // Two null ids against an empty storage list: the lists agree neither in length nor in
    // content, so they have to be rebuilt from the block, which holds one viewport.
    qedbLayoutImpl(layout.get())->viewportActivationOrder.assign(2, QeDbObjectId());
  }
  db->setPSLTSCALE(false);
  QeDbLayoutPtr layout = openLayout(sheet);
  EXPECT_FALSE(layout->psltscale());
  EXPECT_EQ(qedbLayoutImpl(layout.get())->viewportIds, std::vector<QeDbObjectId>{vp});
  layout.release();
  // The updater is reached through a global function and outlives this test, so it is detached
  // from the database before the fixture ends.
  db->removeReactor(qedbLayoutUpdater());
}

// ---------------------------------------------------------------------------
// View styles

TEST_F(ViewportTest, ViewStyleDefaultsFollowTheDrawingsUnits) {
  for (int measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    header().m_MEASUREMENT = static_cast<std::int16_t>(measurement);
    QeDbSectionViewStylePtr section = QeDbSectionViewStyle::createObject();
    // Both passes leave their styles in the same dictionary, so each pass needs names of its own.
    section->addToDatabase(db.get(), QeString(measurement ? u"S1" : u"S0"));
    section->setDatabaseDefaults(db.get());
    QeDbSectionViewStyleImpl* s = section->sectionImpl();
    EXPECT_EQ(s->styleFlags, measurement ? 102 : 76);
    EXPECT_EQ(s->idTextHeight, measurement ? 5.0 : 0.24);
    EXPECT_EQ(s->labelOffset, measurement ? 15.0 : 0.75);
    // The label template of the metric defaults has no scale in it. Both sides are truth values,
    // so the text must be found for measurement 0 and must be missing for measurement 1.
    EXPECT_EQ(s->labelTemplate.toUtf8().find("SCALE") != std::string::npos, measurement == 0);
    // Without a "PHANTOM2" linetype the plane takes the bend's.
    EXPECT_EQ(s->planeLinetype, s->bendLinetype);
    EXPECT_EQ(s->hatchAngles, (std::vector<double>{0.0, 1.570796, 0.261799, 1.308997, -0.261799, 1.832596}));
    QeDbDetailViewStylePtr detail = QeDbDetailViewStyle::createObject();
    detail->addToDatabase(db.get(), QeString(measurement ? u"D1" : u"D0"));
    detail->setDatabaseDefaults(db.get());
    EXPECT_EQ(detail->detailImpl()->idPlacement, measurement ? 1 : 3);
    EXPECT_EQ(detail->detailImpl()->labelAttachment, measurement ? 0 : 1);
    // The style was added as "D0" or "D1"; setting the defaults renames it after the drawing's
    // units.
    EXPECT_EQ(detail->getName(), QeString(measurement ? u"Metric50" : u"Imperial24"));
  }
  EXPECT_EQ(errorOf([] { QeDbDetailViewStyle::createObject()->setDatabaseDefaults(nullptr); }), eQeNoDatabase);
  // A style outside a dictionary has no name to take: nothing changes.
  QeDbDetailViewStylePtr loose = QeDbDetailViewStyle::createObject();
  // 7 is a mark that the defaults would overwrite. It is still there after the failure, so the
  // owner is checked before any field is changed.
  loose->detailImpl()->idPlacement = 7;
  EXPECT_EQ(errorOf([&] { loose->setDatabaseDefaults(db.get()); }), eQeOwnerNotSet);
  EXPECT_EQ(loose->detailImpl()->idPlacement, 7);
  QeDbDetailViewStylePtr detail = QeDbDetailViewStyle::createObject();
  EXPECT_EQ(errorOf([&] { detail->addToDatabase(db.get(), QeString()); }), eQeInvalidInput);
  const QeDbObjectId id = detail->addToDatabase(db.get(), QeString(u"Imperial24x"));
  EXPECT_FALSE(id.isNull());
  // A style that is already in a database is not added again: the call returns the id it has, and
  // the new name is ignored.
  EXPECT_EQ(detail->addToDatabase(db.get(), QeString(u"Other")), id);
  EXPECT_EQ(detail->getName(), QeString(u"Imperial24x"));
}

// The style holds no name of its own. Reading and setting the name both go through the dictionary
// that owns it, so they fail without an owner and also with an owner of another kind.
TEST_F(ViewportTest, ViewStyleNamesLiveInTheOwnerDictionary) {
  QeDbDetailViewStylePtr loose = QeDbDetailViewStyle::createObject();
  EXPECT_EQ(loose->description(), QeString(u"Imperial24"));
  EXPECT_FALSE(loose->styleImpl()->isModified);
  EXPECT_EQ(errorOf([&] { loose->getName(); }), eQeOwnerNotSet);
  EXPECT_EQ(errorOf([&] { loose->setName(QeString(u"A")); }), eQeOwnerNotSet);
  QeDbDetailViewStylePtr misplaced = QeDbDetailViewStyle::createObject();
  // The layer table as owner gives the style an owner that is not a dictionary, which is reported
  // by a different error than having none.
  db->addObject(misplaced.get(), db->layerTableId());
  EXPECT_EQ(errorOf([&] { misplaced->getName(); }), eQeInvalidOwnerObject);

  QeDbDetailViewStylePtr first = QeDbDetailViewStyle::createObject();
  first->addToDatabase(db.get(), QeString(u"First"));
  QeDbDetailViewStylePtr second = QeDbDetailViewStyle::createObject();
  second->addToDatabase(db.get(), QeString(u"Second"));
  struct Case {
    QeString name;
    int result;
  };
  // The order matters for the last two rows. "Renamed" is free the first time and taken the second
  // time, by the style itself. The first two rows mark the length limit: 254 characters pass and
  // 255 do not.
  const Case cases[] = {
      {QeString(std::u16string(254, u'N').c_str()), 0},
      {QeString(std::u16string(255, u'N').c_str()), eQeInvalidInput},
      {QeString(u"Bad<name"), eQeInvalidInput},
      {QeString(u"*A"), eQeInvalidInput},
      {QeString(), eQeInvalidInput},
      {QeString(u"Second"), eQeInvalidInput},
      {QeString(u"Renamed"), 0},
      {QeString(u"Renamed"), eQeInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toUtf8());
    const QeString before = first->getName();
    EXPECT_EQ(errorOf([&] { first->setName(c.name); }), c.result);
    EXPECT_EQ(first->getName(), c.result == 0 ? c.name : before);
  }

  // Defaults rename by the units and clear the modified flag; a name taken,
  // by the style itself or another, is refused.
  header().m_MEASUREMENT = 1;
  first->styleImpl()->isModified = true;
  first->setDatabaseDefaults();
  EXPECT_EQ(first->getName(), QeString(u"Metric50"));
  EXPECT_FALSE(first->styleImpl()->isModified);
  // The flag is set again so that the failing call can be seen to leave it alone; a successful one
  // would clear it, as above.
  first->styleImpl()->isModified = true;
  EXPECT_EQ(errorOf([&] { first->setDatabaseDefaults(); }), eQeInvalidInput);
  EXPECT_TRUE(first->styleImpl()->isModified);
  // The metric name now belongs to the first style. Switching the units below leads to the other
  // default name, which is free, so the same call then succeeds.
  EXPECT_EQ(errorOf([&] { second->setDatabaseDefaults(); }), eQeInvalidInput);
  EXPECT_EQ(second->getName(), QeString(u"Second"));
  header().m_MEASUREMENT = 0;
  second->setDatabaseDefaults();
  EXPECT_EQ(second->getName(), QeString(u"Imperial24"));
}

TEST_F(ViewportTest, ViewStylesFileInBothFormsAndRefuseStrangeData) {
  QeDbSectionViewStylePtr section = QeDbSectionViewStyle::createObject();
  section->addToDatabase(db.get(), QeString(u"Filed"));
  section->setDatabaseDefaults(db.get());
  section->sectionImpl()->hatchColor.setColorIndex(3);
  // The undo form is written and read by the same methods, so it must carry the same angles,
  // colour and template as the file form.
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kUndo}) {
    BlkDwgFiler filer(db.get(), type, 27);
    section->writeDwgFields(&filer);
    filer.rewind();
    QeDbSectionViewStylePtr back = QeDbSectionViewStyle::createObject();
    back->readDwgFields(&filer);
    EXPECT_EQ(back->sectionImpl()->hatchAngles, section->sectionImpl()->hatchAngles);
    EXPECT_EQ(back->sectionImpl()->hatchColor.colorIndex(), 3);
    EXPECT_EQ(back->sectionImpl()->labelTemplate, section->sectionImpl()->labelTemplate);
  }
  // Colours only after release 2000; the angles counted.
  for (int version : {23, 27}) {
    SCOPED_TRACE(version);
    TablesDxfFiler out;
    out.version = version;
    out.db = db.get();
    section->writeDxfFields(&out);
    int colours = 0, angles = 0;
    for (std::size_t i = 0; i < out.groups.size(); ++i) {
      colours += out.groups[i].code == 62;
      // Code 90 is not unique in the output, so the count of the angles is recognised by its
      // position: the next group is a real, and 7 groups are left, the count itself and six angles
      // at the end.
      if (out.groups[i].code == 90 && i + 1 < out.groups.size() && out.groups[i + 1].code == 40 &&
          out.groups.size() - i == 7)
        angles = static_cast<int>(std::get<std::int64_t>(out.groups[i].value));
    }
    EXPECT_EQ(colours, version > 23 ? 7 : 0);
    EXPECT_EQ(angles, 6);
    // The same filer is read from its start. For version 23 no colours were written, so the new
    // style keeps its own: index 256 for the hatch colour.
    out.pos = 0;
    QeDbSectionViewStylePtr back = QeDbSectionViewStyle::createObject();
    ASSERT_EQ(back->readDxfFields(&out), 0);
    EXPECT_EQ(back->sectionImpl()->hatchColor.colorIndex(), version > 23 ? 3 : 256);
    EXPECT_EQ(back->sectionImpl()->hatchBackground.colorMethod(), QeCm::kNone);
    EXPECT_EQ(back->sectionImpl()->hatchAngles.size(), 6u);
  }
  // Read again into a style that has colours, a file of release 2000 gives
  // each colour its default: by layer, none for the hatch background.
  {
    TablesDxfFiler out;
    out.version = 23;
    out.db = db.get();
    section->writeDxfFields(&out);
    out.pos = 0;
    QeDbSectionViewStyleImpl* s = section->sectionImpl();
    // These colours are set after the file was written, so they are not in it. Left unchanged by
    // the read they would still show 5 and 6, which tells a default that was given from a value
    // that was merely kept.
    s->hatchBackground.setColorIndex(5);
    s->planeColor.setColorIndex(6);
    ASSERT_EQ(section->readDxfFields(&out), 0);
    EXPECT_EQ(s->hatchColor.colorMethod(), QeCm::kByLayer);
    EXPECT_EQ(s->planeColor.colorMethod(), QeCm::kByLayer);
    EXPECT_EQ(s->hatchBackground.colorMethod(), QeCm::kNone);
  }
  // A section marker out of place makes the object a proxy.
  QeDbDetailViewStylePtr detail = QeDbDetailViewStyle::createObject();
  TablesDxfFiler out;
  out.db = db.get();
  detail->writeDxfFields(&out);
  // The condition stops at the code, so "seen" counts the 71 groups alone. The third of them gets
  // the value 3 and no longer fits its section.
  for (std::size_t i = 0, seen = 0; i < out.groups.size(); ++i)
    if (out.groups[i].code == 71 && ++seen == 3) out.groups[i].value = std::int64_t(3);
  EXPECT_EQ(QeDbDetailViewStyle::createObject()->readDxfFields(&out), eQeMakeMeProxy);
  // A newer class version in DWG too.
  BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, 27);
  // Writes just the part of the base object, so that the next short is what the reader takes for
  // the class version.
  detail->QeDbObject::writeDwgFields(&filer);
  filer.wrInt16(1);
  filer.rewind();
  EXPECT_EQ(errorOf([&] { QeDbDetailViewStyle::createObject()->readDwgFields(&filer); }), eQeMakeMeProxy);
}

// ---------------------------------------------------------------------------
// View records

TEST_F(ViewportTest, ViewParameterAuditReportsAndRepairsEachFinding) {
  // Each row damages one field of a fresh record and says how the repaired field must look. The
  // damage goes straight into the fields, past any check.
  struct Case {
    const char* name;
    std::function<void(QeDbViewTableRecordImpl*)> damage;
    std::function<bool(const QeDbViewTableRecordImpl*)> repaired;
  };
  // The rows show the limits. A direction of length 0.0005 counts as none and one of 1e101 as
  // useless, and both become the Z axis. View mode 0x35 loses the single bit 0x20 and becomes
  // 0x15.
  const Case cases[] = {
      {"view height -1", [](QeDbViewTableRecordImpl* v) { v->viewHeight = -1.0; },
       [](const QeDbViewTableRecordImpl* v) { return v->viewHeight == 1.0; }},
      {"lens 0", [](QeDbViewTableRecordImpl* v) { v->lensLength = 0.0; },
       [](const QeDbViewTableRecordImpl* v) { return v->lensLength == 50.0; }},
      {"no direction", [](QeDbViewTableRecordImpl* v) { v->viewDirection = QeGeVector3d(0.0, 0.0005, 0.0); },
       [](const QeDbViewTableRecordImpl* v) { return v->viewDirection == QeGeVector3d(0.0, 0.0, 1.0); }},
      {"huge direction", [](QeDbViewTableRecordImpl* v) { v->viewDirection = QeGeVector3d(1e101, 0.0, 0.0); },
       [](const QeDbViewTableRecordImpl* v) { return v->viewDirection == QeGeVector3d(0.0, 0.0, 1.0); }},
      {"view mode 0x35", [](QeDbViewTableRecordImpl* v) { v->viewMode = 0x35; },
       [](const QeDbViewTableRecordImpl* v) { return v->viewMode == 0x15; }},
      {"render mode 7", [](QeDbViewTableRecordImpl* v) { v->renderMode = 7; },
       [](const QeDbViewTableRecordImpl* v) { return v->renderMode == 0; }},
      {"twist 1e101", [](QeDbViewTableRecordImpl* v) { v->twistAngle = 1e101; },
       [](const QeDbViewTableRecordImpl* v) { return v->twistAngle == 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
    view->setName(QeString(u"V"));
    // Three audits follow each other. The first proves that the new record is in order, the second
    // reports one error and changes nothing, and the third, with fixing on, repairs it. Without
    // the first, an error already present could be taken for the one planted.
    QeAuditInfo clean;
    view->audit(&clean);
    EXPECT_EQ(clean.errorsFound(), 0);
    c.damage(view->viewImpl());
    QeAuditInfo report;
    view->audit(&report);
    EXPECT_EQ(report.errorsFound(), 1);
    EXPECT_FALSE(c.repaired(view->viewImpl()));
    QeAuditInfo fix;
    fix.setFixing(true);
    view->audit(&fix);
    EXPECT_EQ(fix.errorsFixed(), 1);
    EXPECT_TRUE(c.repaired(view->viewImpl()));
  }
}

// A paper-space view's lens other than 50 and a width not above 0 are
// reported by their values and what they are set to; the DXF writer warns
// with the record and the lens it replaces.
TEST_F(ViewportTest, PaperViewLensAndWidthAreReportedByTheirValues) {
  QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
  view->setName(QeString(u"Sheet view"));
  db->addObject(view.get(), QeDbObjectId());
  // Flag 0x1 makes this a paper-space view, and the rule of a lens of 50 applies to such views.
  view->viewImpl()->setRecordFlags(0x1);
  view->viewImpl()->lensLength = 35.0;
  // Written directly because setViewWidth refuses 0.
  view->viewImpl()->viewWidth = 0.0;
  BlocksAudit audit;
  view->audit(&audit);
  // Values and defaults are parallel lists, so the default belonging to a value has the same
  // index. The first match decides, and a value never reported gives false.
  auto reported = [&](const char16_t* value, const char16_t* setTo) {
    for (std::size_t i = 0; i < audit.values.size(); ++i)
      if (audit.values[i] == QeString(value)) return audit.defaults[i] == QeString(setTo);
    return false;
  };
  EXPECT_TRUE(reported(u"View width 0", u"Set to 1"));
  EXPECT_TRUE(reported(u"Lens length 35", u"Set to 50"));
  // This audit only reports, so the lens keeps its 35 and the DXF writer below still has something
  // to replace.
  EXPECT_EQ(view->lensLength(), 35.0);

  // Earlier steps may have left warnings behind, and the check that follows expects exactly one.
  host.warnings.clear();
  TablesDxfFiler out;
  out.db = db.get();
  view->writeDxfFields(&out);
  ASSERT_EQ(host.warnings.size(), 1u);
  const std::string warning = host.warnings[0].toUtf8();
  EXPECT_NE(warning.find("Paper Space View \"AcDbViewTableRecord("), std::string::npos) << warning;
  EXPECT_NE(warning.find("(35)"), std::string::npos) << warning;
}

TEST_F(ViewportTest, ViewRecordModesUcsAndLens) {
  QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
  EXPECT_EQ(view->viewHeight(), 1.0);
  EXPECT_EQ(view->viewWidth(), 1.0);
  EXPECT_TRUE(view->isFrontClipAtEyeOn());
  EXPECT_EQ(errorOf([&] { view->setViewWidth(0.0); }), eQeInvalidInput);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  // A view record without a coordinate system refuses to give one, with code 162. Calling setUcs
  // is what associates one with the view.
  EXPECT_EQ(errorOf([&] { view->getUcs(origin, x, y); }), 162);
  EXPECT_TRUE(view->ucsName().isNull());
  view->setUcs(QeGePoint3d(1, 1, 1), QeGeVector3d(0, 2, 0), QeGeVector3d(-3, 0, 0));
  EXPECT_TRUE(view->hasAssociatedUcs());
  view->setRenderMode(7);
  EXPECT_EQ(view->renderMode(), 0);

  // DXF: 71 carries the eye bit inverted; the UCS goes from version 22 on.
  const struct {
    std::int64_t group71;
    // Bit 16 is stored inverted: 0 in the file sets 0x10 in the mode and 16 clears it. The other
    // bits pass unchanged, so 1 becomes 0x11.
    std::uint8_t mode;
  } modes[] = {{0, 0x10}, {16, 0x00}, {1, 0x11}};
  for (const auto& m : modes) {
    BlkDxfFiler in;
    in.addText(100, u"AcDbSymbolTableRecord");
    in.addText(100, u"AcDbViewTableRecord");
    in.addText(2, u"V");
    in.addInt(71, m.group71);
    QeDbViewTableRecordPtr read = QeDbViewTableRecord::createObject();
    ASSERT_EQ(read->readDxfFields(&in), 0);
    EXPECT_EQ(read->viewMode(), m.mode) << m.group71;
  }
  view->setLensLength(35.0);
  // Now a paper-space view with a lens of 35, which the DXF writer must put out as 50.
  view->viewImpl()->setRecordFlags(0x1);
  for (int version : {21, 23}) {
    SCOPED_TRACE(version);
    TablesDxfFiler out;
    out.version = version;
    out.db = db.get();
    view->writeDxfFields(&out);
    bool ucs = false, render = false;
    for (const auto& g : out.groups) {
      ucs = ucs || g.code == 110 || g.code == 111;
      render = render || g.code == 281;
      if (g.code == 42) {
        EXPECT_EQ(std::get<double>(g.value), 50.0);
      }
      if (g.code == 71) {
        // The view has its eye bit set, as checked at the start, and the inverted bit makes the
        // written value 0.
        EXPECT_EQ(std::get<std::int64_t>(g.value), 0);
      }
    }
    EXPECT_EQ(ucs, version > 21);
    EXPECT_EQ(render, version > 21);
  }
  // The replacement happens in the output alone. The record keeps 35, and the DWG form below
  // carries that value, since the rule of 50 is not applied there.
  EXPECT_EQ(view->lensLength(), 35.0);

  for (int version : {21, 27}) {
    SCOPED_TRACE(version);
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    view->writeDwgFields(&filer);
    filer.rewind();
    QeDbViewTableRecordPtr back = QeDbViewTableRecord::createObject();
    back->readDwgFields(&filer);
    // Version 21 has no room for the coordinate system, so the record read back has none, while
    // the paper-space flag and the lens arrive with both versions.
    EXPECT_EQ(back->hasAssociatedUcs(), version > 21);
    EXPECT_TRUE(back->viewImpl()->isPaperSpaceView());
    EXPECT_EQ(back->lensLength(), 35.0);
  }
}

// ---------------------------------------------------------------------------
// Layout views on a device

TEST_F(ViewportTest, PaperLayoutViewsUpToTheActiveLimit) {
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  const QeDbObjectId block = openLayout(layoutId)->blockTableRecordId();
  QeDbViewportPtr sheet = addViewport(block, 10.0, 8.0);
  std::vector<QeDbViewportPtr> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(addViewport(block, 2.0, 2.0));
    // The three centres lie at x = -4, -1 and 2, so the viewports of width 2 stand side by side
    // with gaps of 1 on the 10 wide sheet.
    views.back()->setCenterPoint(QeGePoint3d(-4.0 + 3.0 * i, 0, 0));
  }
  views[0]->setOff();
  // The sheet itself uses one of the two places. The first viewport is off and gets a hidden view
  // that does not count, the second takes the remaining place, and the third gets no view.
  header().m_MAXACTVP = 2;
  // A device of the sheet's proportions shows its field unwidened.
  QeGsRecordingDevice device(1000.0, 800.0);
  QeDbLayoutViews made = qedbMakePaperLayoutViews(&device, layoutId);
  // The sheet, the off viewport's hidden view, one view that counts.
  ASSERT_EQ(device.numViews(), 3);
  EXPECT_EQ(made.overall, device.viewAt(0));
  EXPECT_EQ(sheet->gsView(), made.overall);
  EXPECT_FALSE(device.viewAt(1)->isVisible());
  EXPECT_TRUE(device.viewAt(2)->isVisible());
  QeGePoint2d lowerLeft, upperRight;
  device.viewAt(2)->getViewport(lowerLeft, upperRight);
  // The sheet shows x from -5 to 5 and y from -4 to 4. The viewport around (-1, 0) covers x from
  // -2 to 0 and y from -1 to 1, so its left edge is at (-2 + 5) / 10 = 0.3 and its lower edge at
  // (-1 + 4) / 8 = 0.375 of the device.
  EXPECT_TRUE(lowerLeft.isEqualTo(QeGePoint2d(0.3, 0.375)));
  EXPECT_TRUE(upperRight.isEqualTo(QeGePoint2d(0.5, 0.625)));
  EXPECT_NEAR(made.overall->fieldHeight(), 8.0, 1e-12);

  // A layout without a sheet gets one, zoomed to the paper it shows: an
  // empty sheet shows its paper limits, with the margin of 1.02.
  header().m_MEASUREMENT = 1;
  const QeGePoint2d low = header().m_PLIMMIN, high = header().m_PLIMMAX;
  const QeDbObjectId bare = addPaperLayout(u"Bare", 2);
  QeGsRecordingDevice second;
  qedbMakePaperLayoutViews(&second, bare);
  // The one view belongs to the sheet viewport that the call itself created. Its size is checked
  // through the layout, which must already refer to it.
  ASSERT_EQ(second.numViews(), 1);
  QeDbObjectPtr made2 = openLayout(bare)->overallViewportId().openObjectOrThrow(QeDb::kForRead);
  EXPECT_NEAR(QeDbViewport::cast(made2.get())->width(), 1.02 * (high.x - low.x), 1e-9);
  EXPECT_NEAR(QeDbViewport::cast(made2.get())->height(), 1.02 * (high.y - low.y), 1e-9);

  EXPECT_EQ(qedbLineweightTable(1.0), (std::vector<std::uint8_t>{2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 8, 10, 10, 12, 14,
                                                                  16, 18, 20, 20, 24, 26, 28, 30, 30}));
}

}  // namespace

// Release 12 gives the centre one coordinate at a time and takes it once,
// as a 2d point before version 9.
TEST_F(ViewportTest, ReleaseTwelveCentreIsReadByCoordinateAndWrittenOnce) {
  // The viewport exists with a width of 10 beforehand, so finding 8 afterwards shows that group 40
  // was really read.
  QeDbViewportPtr vp = addViewport(paperSpace);
  BlkDxfFiler in;
  in.version = QeDbVersion::kAC1009;
  in.add(10, 1.0);
  in.add(20, 2.0);
  in.add(30, 3.0);
  in.add(40, 8.0);
  ASSERT_EQ(vp->readDxfR12Fields(&in), 0);
  EXPECT_EQ(vp->viewportImpl()->centerPoint, QeGePoint3d(1, 2, 3));
  EXPECT_EQ(vp->viewportImpl()->width, 8.0);

  // The two versions lie on either side of the change from a 2d to a 3d centre. In both the centre
  // must go out once, although it was read in three separate groups.
  for (const auto& [version, twoD] :
       {std::pair{int(QeDbVersion::kAC1004), true}, std::pair{int(QeDbVersion::kAC1009), false}}) {
    SCOPED_TRACE(version);
    TablesDxfFiler out;
    out.version = version;
    out.db = db.get();
    vp->writeDxfR12Fields(&out);
    EXPECT_EQ(viewportGroupsOf(out, 10), 1);
    // The memory filer keeps a 2d point's y apart.
    EXPECT_EQ(viewportGroupsOf(out, 20), twoD ? 1 : 0);
  }
}
