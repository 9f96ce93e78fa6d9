// Cameras: kept in step with their perspective views, copied with a view of
// their own, filed through memory filers, dropped from saves, and drawn as a
// glyph with its frustum.

#include "host_test_support.h"
#include "render_test_filers.h"
#include "glyph_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdMapping.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbCamera.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeMatrix3d.h"

namespace
{

// The layer is absent from a new database and appears with the first camera, so looking it up by
// this name shows whether a camera has been made yet.
const QeString kCameraLayer(u"*temporary_system_cameras_layer");

QeDbDatabasePtr newDatabase()
{
  return QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
}

QeDbSymbolTablePtr openTable(const QeDbObjectId& id, int mode = QeDb::kForRead)
{
  return QeDbSymbolTablePtr::cast(id.openObjectOrThrow(mode).get());
}

template <class T>
QeSmartPtr<T> open(const QeDbObjectId& id, int mode = QeDb::kForRead, bool erased = false)
{
  QeSmartPtr<T> object = QeSmartPtr<T>::cast(id.openObjectOrThrow(mode, erased).get());
  // EXPECT_NE records a wrong class without ending the test. ASSERT_NE is no option here, because
  // it returns from the function without a value and this one has a pointer to return.
  EXPECT_NE(object, nullptr);
  return object;
}

// A view record added and closed: the close keeps its camera in step.
QeDbObjectId addView(QeDbDatabase* db, const char16_t* name, bool perspective, bool paperSpace = false)
{
  QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
  view->setName(QeString(name));
  view->setViewTarget(QeGePoint3d(10, 0, 0));
  // The direction runs from the target back to the eye, so the camera made from this view stands
  // at (10, 0, 0) + (0, -20, 0) = (10, -20, 0).
  view->setViewDirection(QeGeVector3d(0, -20, 0));
  view->setLensLength(35.0);
  QeDbViewTableRecordImpl* v = view->viewImpl();
  // Bit 0x1 is perspective, the one that earns a view its camera. Bits 0x2 and 0x4 turn on the
  // front and back clipping planes, which the camera is later expected to show as on.
  v->viewMode = static_cast<std::uint8_t>((perspective ? 0x1 : 0) | 0x2 | 0x4);
  v->frontClipDistance = 2.0;
  v->backClipDistance = -3.0;
  v->twistAngle = 0.25;
  view->setCameraPlottable(true);
  // Bit 0x1 of the record flags marks a paper space view. Such a view gets no camera, even in
  // perspective.
  if (paperSpace)
    v->setRecordFlags(v->recordFlags() | 0x1);
  // The table pointer is a temporary and goes at the end of this statement, while the view is
  // released when the function returns. By the time the caller has the id, the view's close has
  // therefore already made its camera.
  return openTable(db->viewTableId(), QeDb::kForWrite)->add(view.get());
}

// Returns ids rather than open objects, so a caller is free to reopen a camera for writing or to
// erase it. Erased cameras are not listed, and the tests count on that when they expect the number
// to drop.
std::vector<QeDbObjectId> camerasIn(QeDbDatabase* db)
{
  std::vector<QeDbObjectId> out;
  QeSmartPtr<QeDbBlockTableRecord> space = open<QeDbBlockTableRecord>(db->modelSpaceId());
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(space.get()); !it->done(); it->step())
  {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForRead);
    if (QeDbCamera::cast(object.get()))
      out.push_back(it->objectId());
  }
  return out;
}

// Not yet in any database. The position keeps its initial value, the origin, so the line of sight
// runs 10 units down the Z axis and frustum sizes are easy to work out by hand.
QeSmartPtr<QeDbCamera> lookingDown()
{
  QeSmartPtr<QeDbCamera> camera = QeDbCamera::createObject();
  camera->cameraImpl()->target = QeGePoint3d(0, 0, -10);
  return camera;
}

} // namespace

TEST(CameraGlyph, BodyAndFrustumAtOnePixelPerUnit)
{
  // Outside a database the frustum is drawn too.
  QeSmartPtr<QeDbCamera> camera = lookingDown();
  QeDbCameraImpl* c = camera->cameraImpl();
  // The tangents of the half angles are 0.35 and 0.24, so at distance d from the eye the frustum
  // reaches 0.35d sideways and 0.24d up and down. At the target, d = 10, that gives the corners at
  // 3.5 and 2.4.
  c->horizontalFieldOfView = 2 * std::atan(0.35);
  c->verticalFieldOfView = 2 * std::atan(0.24);
  c->isFrontClipOn = c->isBackClipOn = true;
  // Clip distances count from the target, positive towards the eye. 2 puts the front plane at z =
  // -8, where the half sizes are 2.8 and 1.92; -3 puts the back plane at z = -13, where they are
  // 4.55 and 3.12.
  c->frontClipDistance = 2.0;
  c->backClipDistance = -3.0;
  GlyphRecorder r;
  camera->drawViewport(&r);
  ASSERT_EQ(r.circles.size(), 2u);
  EXPECT_EQ(r.circles[0].radius, 10.0);
  EXPECT_TRUE(r.circles[1].center.isEqualTo(QeGePoint3d(0, 0, -10)));
  ASSERT_GE(r.lines.size(), 38u);
  // The body scales with the glyph unit, here 10: -15 is -1.5 units, 13 is 1.3 units and 27 is 2.7
  // units. The ASSERT_GE before this keeps the fixed indexes within the vector.
  EXPECT_TRUE(r.lines[4].from.isEqualTo(QeGePoint3d(-15, 13, 0)));
  EXPECT_TRUE(r.lines[4].to.isEqualTo(QeGePoint3d(27, 13, 0)));
  EXPECT_TRUE(r.lines[8].from.isEqualTo(QeGePoint3d(-15, 13, 14)));
  EXPECT_EQ(r.lines[4].color, 0xC23366FFu);
  // Centre line to the far plane, target, front and back rectangles.
  EXPECT_TRUE(r.hasLine(QeGePoint3d(0, 0, 0), QeGePoint3d(0, 0, -13)));
  EXPECT_TRUE(r.hasLine(QeGePoint3d(-3.5, -2.4, -10), QeGePoint3d(3.5, -2.4, -10)));
  EXPECT_TRUE(r.hasLine(QeGePoint3d(-2.8, -1.92, -8), QeGePoint3d(2.8, -1.92, -8)));
  EXPECT_TRUE(r.hasLine(QeGePoint3d(-4.55, -3.12, -13), QeGePoint3d(4.55, -3.12, -13)));
  // One of the four edges that join the front rectangle to the back one, corner to corner.
  EXPECT_TRUE(r.hasLine(QeGePoint3d(-2.8, -1.92, -8), QeGePoint3d(-4.55, -3.12, -13)));
  // 38 lines of body, 1 centre line, 4 each for the target, front and back rectangles, and 4
  // edges: 55 in all.
  EXPECT_EQ(r.lines.size(), 38u + 1 + 4 + 4 + 4 + 4);
  // With no contextual colours from the view, the last clipping line has the same colour as the
  // body; the next test gives them different ones.
  EXPECT_EQ(r.lines.back().color, 0xC23366FFu);

  // Glyph pixels from the size percentage: 50 -> 10, 100 -> 18, 0 -> 3.
  EXPECT_EQ(qedbCameraGlyphPixels(50), 10);
  EXPECT_EQ(qedbCameraGlyphPixels(100), 18);
  EXPECT_EQ(qedbCameraGlyphPixels(0), 3);

  // A twist turns the up direction about the line of sight.
  c->twistAngle = std::atan(1.0) * 2;
  GlyphRecorder twisted;
  camera->drawViewport(&twisted);
  EXPECT_TRUE(twisted.lines[0].from.isEqualTo(QeGePoint3d(10, 0, 0)) ||
              twisted.lines[0].from.isEqualTo(QeGePoint3d(-10, 0, 0)));
}

// The context sizes the glyph; a view with contextual colours gives the
// glyph, frustum and clipping colours.
TEST(CameraGlyph, ContextSizeAndContextualColours)
{
  QeSmartPtr<QeDbCamera> camera = lookingDown();
  QeDbCameraImpl* c = camera->cameraImpl();
  // Only the front plane is on, which leaves one clipping rectangle fewer than in the test above:
  // 38 + 1 + 4 + 4 + 4 = 51 lines.
  c->isFrontClipOn = true;
  c->frontClipDistance = 2.0;
  // The recorders in the loop are given its address, so it is declared outside the loop and
  // outlives each of them.
  QeRxObjectImpl<QeGiContextualColorsImpl> colors;
  colors.setColor(12, QeEntityColor(0xC2010203u));
  colors.setColor(13, QeEntityColor(0xC2040506u));
  colors.setColor(14, QeEntityColor(0xC2070809u));
  struct Case
  {
    std::uint32_t percent;
    double unit;
  };
  for (const Case& size : {Case{100, 18.0}, Case{0, 3.0}})
  {
    SCOPED_TRACE(size.percent);
    GlyphRecorder r;
    r.percents[1] = size.percent;
    r.colorsOfView = &colors;
    camera->drawViewport(&r);
    ASSERT_EQ(r.circles.size(), 2u);
    EXPECT_EQ(r.circles[0].radius, size.unit);
    EXPECT_TRUE(r.lines[4].from.isEqualTo(QeGePoint3d(-1.5 * size.unit, 1.3 * size.unit, 0)));
    EXPECT_EQ(r.lines[4].color, 0xC2010203u);
    // Centre line and frustum, then the front rectangle.
    ASSERT_EQ(r.lines.size(), 38u + 1 + 4 + 4 + 4);
    // Index 38 is the first line after the 38 of the body, that is the centre line, so it shows
    // where the glyph colour gives way to the frustum colour.
    EXPECT_EQ(r.lines[38].color, 0xC2040506u);
    EXPECT_EQ(r.lines.back().color, 0xC2070809u);
  }
}

TEST(CameraGlyph, WhenNothingIsDrawn)
{
  QeDbDatabasePtr db = newDatabase();
  QeSmartPtr<QeDbCamera> camera = lookingDown();
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  // Being in a database is what makes the frustum depend on highlighting; a camera outside one
  // draws it regardless.
  qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), camera.get());
  db->setCAMERADISPLAY(true);
  struct Case
  {
    const char* what;
    bool display, plottable, plotting, highlighted;
    double pixels;
    QeGePoint3d target, eye;
    std::size_t lines;
  };
  const QeGePoint3d down(0, 0, -10), far(0, 0, 1000);
  // The three rows on plotting belong together: a camera that is not plottable is hidden only
  // while plotting, and still shows on screen. The highlighted row adds 9 lines, with no clipping
  // rectangles because both planes are off.
  const Case cases[] = {
      {"in a database, not highlighted: no frustum", true, true, false, false, 1.0, down, far, 38},
      {"highlighted: the frustum", true, true, false, true, 1.0, down, far, 38 + 9},
      {"CAMERADISPLAY off", false, true, false, false, 1.0, down, far, 0},
      {"not plottable while plotting", true, false, true, false, 1.0, down, far, 0},
      {"not plottable on screen", true, false, false, false, 1.0, down, far, 38},
      {"plottable while plotting", true, true, true, false, 1.0, down, far, 38},
      {"seen from its own position", true, true, false, false, 1.0, down, QeGePoint3d(), 0},
      {"target on the position", true, true, false, false, 1.0, QeGePoint3d(), far, 0},
      {"no pixel density", true, true, false, false, 0.0, down, far, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The database and the camera are shared by all rows, so each round sets every value a row can
    // vary, and nothing carries over from the row before.
    db->setCAMERADISPLAY(c.display);
    camera->cameraImpl()->isPlottable = c.plottable;
    camera->cameraImpl()->target = c.target;
    camera->cameraImpl()->flags = c.highlighted ? QeDbCameraImpl::kHighlighted : 0;
    GlyphRecorder r;
    r.db = db.get();
    r.plotting = c.plotting;
    r.pixelsPerUnit = c.pixels;
    r.eye = c.eye;
    camera->drawViewport(&r);
    EXPECT_EQ(r.lines.size(), c.lines);
  }

  // Extents: only the position.
  camera->cameraImpl()->position = QeGePoint3d(1, 2, 3);
  // The target still lies at (0, 0, -10) from the last row. Both corners equal to the position
  // show that neither the target nor the glyph's size enters the extents.
  QeGeExtents3d extents;
  ASSERT_EQ(camera->getGeomExtents(extents), 0);
  EXPECT_EQ(extents.minPoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(extents.maxPoint(), QeGePoint3d(1, 2, 3));
}

TEST(Camera, PerspectiveViewsGetOneCameraAndLoseIt)
{
  QeDbDatabasePtr db = newDatabase();
  EXPECT_TRUE(openTable(db->layerTableId())->getIdAt(kCameraLayer).isNull());
  addView(db.get(), u"Plain", false);
  addView(db.get(), u"Sheet", true, true);
  // Neither view qualifies: the first has no perspective, and the second has it but belongs to
  // paper space.
  EXPECT_TRUE(camerasIn(db.get()).empty());

  const QeDbObjectId viewId = addView(db.get(), u"Eye", true);
  std::vector<QeDbObjectId> cameras = camerasIn(db.get());
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_FALSE(openTable(db->layerTableId())->getIdAt(kCameraLayer).isNull());
  {
    QeSmartPtr<QeDbCamera> camera = open<QeDbCamera>(cameras[0]);
    EXPECT_EQ(camera->layer(), kCameraLayer);
    const QeDbCameraImpl* c = camera->cameraImpl();
    EXPECT_EQ(c->viewId, viewId);
    // The link runs both ways: the camera holds the view's id and the view holds the camera's.
    EXPECT_EQ(open<QeDbViewTableRecord>(viewId)->cameraId(), cameras[0]);
    EXPECT_TRUE(c->target.isEqualTo(QeGePoint3d(10, 0, 0)));
    EXPECT_TRUE(c->position.isEqualTo(QeGePoint3d(10, -20, 0)));
    EXPECT_NEAR(c->horizontalFieldOfView, 2 * std::atan(0.5), 1e-12);
    // The tangent of the half angle is 24 over twice the lens length of 35, hence 24 / 70.
    EXPECT_NEAR(c->verticalFieldOfView, 2 * std::atan(24.0 / 70), 1e-12);
    EXPECT_EQ(c->twistAngle, 0.25);
    EXPECT_TRUE(c->isPlottable && c->isFrontClipOn && c->isBackClipOn);
    EXPECT_EQ(c->frontClipDistance, 2.0);
    EXPECT_EQ(c->backClipDistance, -3.0);
  }

  // A second perspective view: the layer is there already; a change of the
  // view moves its camera.
  const QeDbObjectId second = addView(db.get(), u"Other", true);
  ASSERT_EQ(camerasIn(db.get()).size(), 2u);
  {
    // The inner scope matters: the camera follows when the view closes, so the view has to be
    // released before the cameras are looked at.
    QeSmartPtr<QeDbViewTableRecord> view = open<QeDbViewTableRecord>(second, QeDb::kForWrite);
    view->setViewTarget(QeGePoint3d(0, 0, 5));
  }
  for (const QeDbObjectId& id : camerasIn(db.get()))
  {
    QeSmartPtr<QeDbCamera> camera = open<QeDbCamera>(id);
    if (camera->cameraImpl()->viewId == second) {
      EXPECT_TRUE(camera->cameraImpl()->target.isEqualTo(QeGePoint3d(0, 0, 5)));
    }
  }

  // Perspective off: the camera goes and the view forgets it.
  {
    QeSmartPtr<QeDbViewTableRecord> view = open<QeDbViewTableRecord>(second, QeDb::kForWrite);
    // The mode is changed straight on the implementation object instead of through a setter, so
    // the check for write access is made by hand first.
    view->checkOpenForWrite();
    // Takes the mode from 0x7 to 0x6: the clipping bits stay, and losing perspective alone costs
    // the view its camera.
    view->viewImpl()->viewMode &= ~0x1;
  }
  EXPECT_EQ(camerasIn(db.get()).size(), 1u);
  EXPECT_TRUE(open<QeDbViewTableRecord>(second)->cameraId().isNull());

  // Erasing a camera outside a transaction erases its view; erasing a view
  // erases its camera.
  open<QeDbCamera>(cameras[0], QeDb::kForWrite)->setErased(true);
  EXPECT_TRUE(viewId.isErased());
  const QeDbObjectId third = addView(db.get(), u"Third", true);
  ASSERT_EQ(camerasIn(db.get()).size(), 1u);
  // The assertion above makes index 0 safe to rely on: the cameras of the first two views are
  // gone, so the one left is the third view's.
  const QeDbObjectId thirdCamera = camerasIn(db.get())[0];
  open<QeDbViewTableRecord>(third, QeDb::kForWrite)->setErased(true);
  EXPECT_TRUE(thirdCamera.isErased());

  // The walk over all views makes what is missing.
  const QeDbObjectId fourth = addView(db.get(), u"Fourth", true);
  open<QeDbCamera>(camerasIn(db.get())[0], QeDb::kForWrite)->setErased(true);
  EXPECT_TRUE(fourth.isErased());
  qedbSyncAllViewCameras(db.get());
  // Of the views added here, those still alive are Plain, Sheet and Other, and none of them
  // qualifies for a camera. The walk must add nothing for them and must not bring back a camera
  // for an erased view.
  EXPECT_TRUE(camerasIn(db.get()).empty());
}

TEST(Camera, ACopyTakesAViewOfItsOwnUnderAFreeName)
{
  QeDbDatabasePtr db = newDatabase();
  const QeDbObjectId viewId = addView(db.get(), u"Eye", true);
  ASSERT_EQ(camerasIn(db.get()).size(), 1u);
  const QeDbObjectId original = camerasIn(db.get())[0];
  QeDbSymbolTablePtr views = openTable(db->viewTableId());
  addView(db.get(), u"Copy (5) of Other", false);
  views = nullptr;

  // The first copy has no number and the second starts at 2. The existing "Copy (5) of Other" must
  // not push these numbers up, because it copies a different view.
  const char16_t* expected[] = {u"Copy of Eye", u"Copy (2) of Eye", u"Copy (3) of Eye"};
  for (const char16_t* name : expected)
  {
    SCOPED_TRACE(QeString(name).toUtf8());
    QeDbIdMapping map;
    QeDbObjectIdArray ids;
    ids.append(original);
    db->deepCloneObjects(ids, db->modelSpaceId(), map);
    // Only the key is filled in; compute looks up the original in the map and supplies the id of
    // its clone as the value. The map is new in each round, so it can only name the clone just
    // made.
    QeDbIdPair pair(original, QeDbObjectId(), false);
    ASSERT_TRUE(map.compute(pair));
    QeSmartPtr<QeDbCamera> copy = open<QeDbCamera>(pair.value());
    const QeDbObjectId copyView = copy->cameraImpl()->viewId;
    ASSERT_NE(copyView, viewId);
    QeSmartPtr<QeDbViewTableRecord> view = open<QeDbViewTableRecord>(copyView);
    EXPECT_EQ(view->getName(), QeString(name));
    EXPECT_EQ(view->cameraId(), pair.value());
    EXPECT_TRUE(view->target().isEqualTo(QeGePoint3d(10, 0, 0)));
  }
  EXPECT_EQ(open<QeDbViewTableRecord>(viewId)->cameraId(), original);

  // Numbered copies of other views do not count; the highest one of this
  // view's does.
  QeSmartPtr<QeDbViewTableRecord> named = QeDbViewTableRecord::createObject();
  named->setName(QeString(u"Copy (41) of Eye"));
  openTable(db->viewTableId(), QeDb::kForWrite)->add(named.get());
  named = nullptr;
  QeSmartPtr<QeDbViewTableRecord> record = QeDbViewTableRecord::createObject();
  record->setName(QeString(u"Eye"));
  QeDbSymbolTablePtr table = openTable(db->viewTableId(), QeDb::kForWrite);
  // "Eye" is taken, so the record is renamed with one more than the highest number in use, 41 + 1
  // = 42; the unused numbers from 4 to 40 are not filled in.
  const QeDbObjectId id = QeDbCameraImpl::addViewWithUniqueName(table.get(), record.get());
  EXPECT_EQ(open<QeDbViewTableRecord>(id)->getName(), QeString(u"Copy (42) of Eye"));
  QeSmartPtr<QeDbViewTableRecord> fresh = QeDbViewTableRecord::createObject();
  // A name that nobody has taken is kept as it is, with no "Copy of" in front.
  fresh->setName(QeString(u"New"));
  EXPECT_EQ(open<QeDbViewTableRecord>(QeDbCameraImpl::addViewWithUniqueName(table.get(), fresh.get()))->getName(),
            QeString(u"New"));
}

TEST(Camera, FilingCarriesTheViewLinkOrTheView)
{
  QeDbDatabasePtr db = newDatabase();
  const QeDbObjectId viewId = addView(db.get(), u"Eye", true);
  const QeDbObjectId cameraId = camerasIn(db.get())[0];
  QeSmartPtr<QeDbCamera> camera = open<QeDbCamera>(cameraId);

  // A file filer carries the view id; a camera read with it, whose view
  // already has a camera, keeps a copy of the view.
  {
    QeStaticRxObject<TestDwgFiler> filer;
    filer.type = QeDbFilerType::kFile;
    camera->writeDwgFields(&filer);
    // A marker after the camera's data. Reading it back unchanged shows that the camera read
    // exactly as much as it wrote; the blocks below use the same device with other numbers.
    filer.wrInt32(12345);
    filer.rewind();
    QeSmartPtr<QeDbCamera> read = QeDbCamera::createObject();
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    // The camera joins the database before it reads, since the outcome depends on where it lives:
    // one outside a database takes its values from the filed view instead.
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), read.get());
    read->readDwgFields(&filer);
    EXPECT_EQ(filer.rdInt32(), 12345);
    EXPECT_EQ(read->cameraImpl()->viewId, viewId);
    ASSERT_NE(read->cameraImpl()->privateView, nullptr);
    EXPECT_EQ(read->cameraImpl()->flags, 0);
    // Both links to the view are cut before the camera is erased. Erasing a camera takes its view
    // with it, and "Eye" is still needed by the original camera and the blocks below.
    read->cameraImpl()->privateView = nullptr;
    read->cameraImpl()->viewId = QeDbObjectId();
    read->setErased(true);
  }
  // A wblock-clone filer marks the camera as one to keep.
  {
    QeStaticRxObject<TestDwgFiler> filer;
    filer.type = QeDbFilerType::kWblockClone;
    camera->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbCamera> read = QeDbCamera::createObject();
    read->readDwgFields(&filer);
    EXPECT_EQ(read->cameraImpl()->flags, QeDbCameraImpl::kWblockCloned);
  }
  // A copy filer carries the view itself: a camera outside the database
  // takes it as its private view and its values.
  {
    // The type is left at the filer's default, which is the copy case.
    QeStaticRxObject<TestDwgFiler> filer;
    camera->writeDwgFields(&filer);
    filer.wrInt32(777);
    filer.rewind();
    QeSmartPtr<QeDbCamera> read = QeDbCamera::createObject();
    read->readDwgFields(&filer);
    EXPECT_EQ(filer.rdInt32(), 777);
    const QeDbCameraImpl* c = read->cameraImpl();
    ASSERT_NE(c->privateView, nullptr);
    EXPECT_EQ(c->privateView->getName(), QeString(u"Eye"));
    EXPECT_TRUE(c->position.isEqualTo(camera->cameraImpl()->position));
    EXPECT_EQ(c->lensLength, 35.0);
  }
  // A camera in the database without any view still reads the view's data
  // (into a scratch record), keeping the data after it in step.
  {
    QeStaticRxObject<TestDwgFiler> filer;
    camera->writeDwgFields(&filer);
    filer.wrInt32(4242);
    filer.rewind();
    QeSmartPtr<QeDbCamera> read = QeDbCamera::createObject();
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), read.get());
    read->readDwgFields(&filer);
    EXPECT_EQ(filer.rdInt32(), 4242);
    EXPECT_EQ(read->cameraImpl()->privateView, nullptr);
    read->setErased(true);
  }
  // Other filers carry nothing of the camera's own.
  {
    QeStaticRxObject<TestDwgFiler> filer;
    filer.type = QeDbFilerType::kUndo;
    camera->writeDwgFields(&filer);
    filer.wrInt32(99);
    filer.rewind();
    QeSmartPtr<QeDbCamera> read = QeDbCamera::createObject();
    read->readDwgFields(&filer);
    EXPECT_EQ(filer.rdInt32(), 99);
  }
  // DXF: only the entity's groups, no subclass of the camera's own.
  for (const TestDxfFiler::Group& g : groupsOf(camera.get()))
    EXPECT_FALSE(g.code == 100 && std::get_if<QeString>(&g.value) && *std::get_if<QeString>(&g.value) == QeString(u"AcDbCamera"));
}

TEST(Camera, SavesDropCamerasThatDidNotComeThroughAWblockClone)
{
  QeDbDatabasePtr db = newDatabase();
  const QeDbObjectId viewId = addView(db.get(), u"Eye", true);
  const QeDbObjectId cameraId = camerasIn(db.get())[0];
  {
    QeSmartPtr<QeDbCamera> camera = open<QeDbCamera>(cameraId, QeDb::kForWrite);
    camera->cameraImpl()->saveRoundTripData(camera.get(), 0, 27);
  }
  EXPECT_TRUE(cameraId.isErased());
  // Erasing a camera by hand would take its view along, so the save has to remove the camera
  // without that effect.
  EXPECT_FALSE(viewId.isErased()) << "the save leaves the view";
  // One that came through a wblock clone stays for a drawing file (format 0).
  for (int format : {0, 1})
  {
    QeSmartPtr<QeDbCamera> camera = QeDbCamera::createObject();
    // Sets by hand the mark that reading from a wblock-clone filer leaves. With it the camera
    // survives format 0 but is still dropped for format 1.
    camera->cameraImpl()->flags = QeDbCameraImpl::kWblockCloned;
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId id = qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), camera.get());
    camera->cameraImpl()->saveRoundTripData(camera.get(), format, 27);
    EXPECT_EQ(id.isErased(), format != 0);
  }
}

TEST(Camera, TransformMovesTheView)
{
  QeDbDatabasePtr db = newDatabase();
  const QeDbObjectId viewId = addView(db.get(), u"Eye", true);
  const QeDbObjectId cameraId = camerasIn(db.get())[0];
  // The camera pointer is a temporary, closed at the end of the statement. The view's target goes
  // from (10, 0, 0) to (10, 0, 4), and the camera takes its new place from the view.
  ASSERT_EQ(open<QeDbCamera>(cameraId, QeDb::kForWrite)->transformBy(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 4))),
            0);
  EXPECT_TRUE(open<QeDbViewTableRecord>(viewId)->target().isEqualTo(QeGePoint3d(10, 0, 4)));
  // The view's close brought the camera along.
  EXPECT_TRUE(open<QeDbCamera>(cameraId)->cameraImpl()->target.isEqualTo(QeGePoint3d(10, 0, 4)));

  // Without a view: nothing to move.
  QeSmartPtr<QeDbCamera> loose = QeDbCamera::createObject();
  EXPECT_EQ(loose->transformBy(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))), 0);
}

// The class is registered once: again is eQeExtendedError, removing it twice eQeNotInitializedYet.
TEST(Camera, TheClassRegistersAndUnregistersOnce)
{
  QeDbDatabasePtr db = newDatabase();
  ASSERT_NE(QeDbCamera::desc(), nullptr);
  // Turns a thrown QeError into its code and a normal return into 0, so success and failure can be
  // compared in the same way.
  auto codeOf = [](void (*call)()) {
    try
    {
      call();
    }
    catch (const QeError& error)
    {
      return int(error.code());
    }
    return 0;
  };
  EXPECT_EQ(codeOf(&qedbCameraInitClasses), eQeExtendedError);
  EXPECT_EQ(codeOf(&qedbCameraUninitClasses), 0);
  EXPECT_EQ(QeDbCamera::desc(), nullptr);
  EXPECT_EQ(codeOf(&qedbCameraUninitClasses), eQeNotInitializedYet);
  // Registering again comes last so that the class is back in place for whatever test runs next in
  // the same process.
  EXPECT_EQ(codeOf(&qedbCameraInitClasses), 0);
  EXPECT_NE(QeDbCamera::desc(), nullptr);
}
