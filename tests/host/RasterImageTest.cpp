// Raster images, wipeouts and underlays: their records in the file formats'
// own words, the keyhole of an inverted clip, the pictures read through the
// host's raster module, and the corpus image drawn as its frame and name.

#include "host_test_support.h"
#include "render_test_filers.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiRasterImageDesc.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "host/ExRasterModule.h"
#include "kernel/QeRxSystemServices.h"

namespace
{

using Pts = std::vector<QeGePoint2d>;

bool samePoints(const Pts& a, const Pts& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i].isEqualTo(b[i]))
      return false;
  return true;
}

QeSmartPtr<QeDbRasterImage> imageWithClip(const Pts& clip)
{
  QeSmartPtr<QeDbRasterImage> image = QeDbRasterImage::createObject();
  image->imageImpl()->m_size = QeGeVector2d(10.0, 8.0);
  image->imageImpl()->m_clip = clip;
  return image;
}

// A recorder that keeps the outlines and texts drawn.
class OutlineRecorder : public BlkWorldRecorder
{
public:
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<QeString> names;
  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override
  {
    polylines.emplace_back(points, points + n);
  }
  void text(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString& message) override
  {
    names.push_back(message);
  }
};

// A view that keeps the frames and pictures drawn, in order.
class PictureRecorder : public BlkViewportRecorder
{
public:
  struct Picture
  {
    std::vector<QeGePoint2d> boundary;
    bool transparency = false;
    double brightness = 0, contrast = 0, fade = 0;
  };
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<Picture> pictures;
  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override
  {
    polylines.emplace_back(points, points + n);
    log.push_back("frame");
  }
  void rasterImageDc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage* image,
                     const QeGePoint2d* boundary, std::uint32_t count, bool transparency, double brightness,
                     double contrast, double fade) override
  {
    ASSERT_NE(image, nullptr);
    pictures.push_back({std::vector<QeGePoint2d>(boundary, boundary + count), transparency, brightness, contrast, fade});
    log.push_back("picture");
  }
};

std::string corpusFile(const std::string& name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
}

// The first object of model space of class T, open for write.
template <class T>
QeSmartPtr<T> firstInModelSpace(QeDbDatabase* db)
{
  QeDbObjectPtr spaceObject = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<QeDbBlockTableRecord> space = QeDbBlockTableRecord::cast(spaceObject.get());
  for (auto it = qedbblock::makeIterator(space.get()); !it->done(); it->step())
  {
    QeDbObjectPtr object = it->objectId().openObjectOrThrow(QeDb::kForWrite);
    if (auto* typed = dynamic_cast<T*>(object.get()); typed && typed->classDescriptor() == T::desc())
      return QeSmartPtr<T>(typed);
  }
  return QeSmartPtr<T>();
}

// A 24-bit BMP file of the given size, black.
std::string blackBmp(int32_t width, int32_t height)
{
  const uint32_t row = uint32_t((width * 3 + 3) / 4 * 4);
  return bmpFile(width, height, 24, 0, std::string(), std::string(row * uint32_t(height), '\0'));
}

} // namespace

TEST(RasterImageFiling, ClipBoundaryInDwgAndDxf)
{
  const Pts square{{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
  struct Case
  {
    const char* what;
    Pts clip;
    Pts readBack;
  };
  const Case cases[] = {
      {"a polygon keeps its closing point", square, square},
      {"two points are a rectangle whatever they are", {{5, 5}, {1, 1}}, {{5, 5}, {1, 1}}},
      {"one point is no boundary", {{1, 1}}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbRasterImage> source = imageWithClip(c.clip);
    QeStaticRxObject<TestDwgFiler> filer;
    filer.type = QeDbFilerType::kFile;
    source->writeDwgFields(&filer);
    filer.rewind();
    QeSmartPtr<QeDbRasterImage> copy = QeDbRasterImage::createObject();
    copy->readDwgFields(&filer);
    EXPECT_TRUE(samePoints(copy->imageImpl()->m_clip, c.readBack));
  }

  // DXF: the type, the count as kept (closing point included), each point.
  TestDxfFiler dxf;
  imageWithClip(square)->writeDxfFields(&dxf);
  int type = -1, count = -1, points = 0;
  for (const TestDxfFiler::Group& g : dxf.groups)
  {
    if (g.code == 71)
      type = int(std::get<std::int64_t>(g.value));
    if (g.code == 91)
      count = int(std::get<std::int64_t>(g.value));
    points += g.code == 14;
  }
  EXPECT_EQ(type, 2);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(points, 5);
}

TEST(RasterImageFiling, DxfRecordsReadAsTheFileSays)
{
  // A count far above the points that follow reserves no more than a
  // 16-bit count; the points are all kept.
  TestDxfFiler filer;
  filer.groups = {{100, QeString(u"AcDbRasterImage")}, {91, std::int64_t(40000)},
                  {14, QeGePoint3d(1, 1, 0)},          {14, QeGePoint3d(2, 1, 0)},
                  {14, QeGePoint3d(2, 2, 0)}};
  QeSmartPtr<QeDbRasterImage> image = imageWithClip({{9, 9}, {8, 8}});
  ASSERT_EQ(image->readDxfFields(&filer), 0);
  EXPECT_EQ(image->imageImpl()->m_clip.size(), 3u);

  // A record without points clears an earlier boundary.
  TestDxfFiler empty;
  empty.groups = {{100, QeString(u"AcDbRasterImage")}, {70, std::int64_t(7)}};
  ASSERT_EQ(image->readDxfFields(&empty), 0);
  EXPECT_TRUE(image->imageImpl()->m_clip.empty());
  EXPECT_EQ(image->imageImpl()->m_display, 7);

  // A wipeout's size below half a pixel stands for one pixel.
  TestDxfFiler wipe;
  wipe.groups = {{100, QeString(u"AcDbWipeout")}, {13, QeGePoint3d(0.3, 2.0, 0)}};
  QeSmartPtr<QeDbWipeout> wipeout = QeDbWipeout::createObject();
  ASSERT_EQ(wipeout->readDxfFields(&wipe), 0);
  EXPECT_EQ(wipeout->imageImpl()->m_size.x, 1.0);
  EXPECT_EQ(wipeout->imageImpl()->m_size.y, 2.0);
}

TEST(RasterImageFiling, DwgClipCountBeyondTheDataFailsThatObject)
{
  // Type 2 with a count no data holds: the read fails, nothing is sized.
  QeStaticRxObject<TestDwgFiler> filer;
  filer.type = QeDbFilerType::kFile;
  QeSmartPtr<QeDbRasterImage> source = imageWithClip({});
  source->writeDwgFields(&filer);
  QeStaticRxObject<TestDwgFiler> damaged;
  damaged.type = QeDbFilerType::kFile;
  damaged.wrInt32(0);
  for (int i = 0; i < 3; ++i)
    damaged.wrPoint3d(QeGePoint3d());
  damaged.wrPoint2d(QeGePoint2d(1, 1));
  damaged.wrInt16(0);
  damaged.wrBool(false);
  damaged.wrUInt8(50);
  damaged.wrUInt8(50);
  damaged.wrUInt8(0);
  damaged.wrBool(false);
  damaged.wrInt16(2);
  damaged.wrInt32(0x7FFFFFFF);
  damaged.rewind();
  QeSmartPtr<QeDbRasterImage> copy = QeDbRasterImage::createObject();
  EXPECT_NE(raisedCode([&] { copy->readDwgFields(&damaged); }), 0);
  EXPECT_TRUE(copy->imageImpl()->m_clip.empty());
}

TEST(RasterImageClip, KeyholesOfTheTwoWorkedExamples)
{
  struct Case
  {
    Pts clip;
    Pts outline;
  };
  const Case cases[] = {
      {{{1, 1}, {5, 5}},
       {{1, 1}, {-0.5, 1}, {-0.5, -0.5}, {9.5, -0.5}, {9.5, 7.5}, {-0.5, 7.5}, {-0.5, 1}, {1, 1}, {1, 5}, {5, 5},
        {5, 1}, {1, 1}}},
      {{{2, 2}, {5, 6}},
       {{2, 2}, {2, 6}, {2, 7.5}, {-0.5, 7.5}, {-0.5, -0.5}, {9.5, -0.5}, {9.5, 7.5}, {2, 7.5}, {2, 6}, {5, 6},
        {5, 2}, {2, 2}}},
  };
  for (const Case& c : cases)
  {
    Pts outline;
    imageWithClip(c.clip)->computeInvertedClipOutline(outline);
    EXPECT_EQ(outline.size(), 12u);
    EXPECT_TRUE(samePoints(outline, c.outline));
  }
}

// Saved for 2007 and older, an inverted clip goes as its keyhole and the
// true boundary in a round-trip record; reading it back gives the boundary
// (closed) and the flag again, unless the keyhole changed in between or the
// record is damaged; later files need no record.
TEST(RasterImageClip, InvertedClipsTravelInARoundTripRecord)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  const Pts clip = {{1, 1}, {5, 5}};
  const Pts closed = {{1, 1}, {1, 5}, {5, 5}, {5, 1}, {1, 1}};
  auto placed = [&](const Pts& points) {
    QeSmartPtr<QeDbRasterImage> image = imageWithClip(points);
    image->imageImpl()->m_clipInverted = true;
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), image.get());
    return image;
  };
  struct Case
  {
    const char* what;
    int version;
    bool changeKeyhole, breakRecord, restored;
  };
  const Case cases[] = {
      {"2007 and back", 27, false, false, true},
      {"2000 and back", 23, false, false, true},
      {"keyhole edited in between", 27, true, false, false},
      {"record without its comparison", 27, false, true, false},
      {"2010 keeps the flag itself", 29, false, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbRasterImage> image = placed(clip);
    QeDbRasterImageImpl* im = image->imageImpl();
    im->saveRoundTripData(image.get(), 0, c.version);
    if (c.version > 27)
    {
      EXPECT_TRUE(im->m_clipInverted);
      EXPECT_TRUE(image->extensionDictionaryId().isNull());
      continue;
    }
    EXPECT_FALSE(im->m_clipInverted);
    EXPECT_TRUE(im->m_clipping);
    ASSERT_EQ(im->m_clip.size(), 12u);
    if (c.changeKeyhole)
      im->m_clip[3].x += 1.0;
    if (c.breakRecord)
    {
      QeSmartPtr<QeDbXrecord> record = image->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"));
      QeResBufPtr head = QeResBuf::newString(102, QeString(u"ACAD_INVERTEDCLIP_ROUNDTRIP"));
      QeResBufPtr point = QeResBuf::newWithRestype(10);
      point->setPoint3d(QeGePoint3d(1, 1, 0));
      head->setNext(point.get());
      record->setFromRbChain(head.get());
    }
    const Pts keyhole = im->m_clip;
    im->restoreRoundTripData(image.get(), 0, c.version);
    EXPECT_EQ(im->m_clipInverted, c.restored);
    EXPECT_TRUE(samePoints(im->m_clip, c.restored ? closed : keyhole));
    EXPECT_TRUE(image->extensionDictionaryId().isErasedOrNull()) << "no record left behind";
  }

  // A wipeout keeps its inverted clip as it is; release 12 drops both.
  QeSmartPtr<QeDbWipeout> wipeout = QeDbWipeout::createObject();
  wipeout->imageImpl()->m_clip = clip;
  wipeout->imageImpl()->m_clipInverted = true;
  QeDbObjectId wipeoutId;
  {
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    wipeoutId = qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), wipeout.get());
  }
  wipeout->imageImpl()->saveRoundTripData(wipeout.get(), 0, 27);
  EXPECT_TRUE(samePoints(wipeout->imageImpl()->m_clip, clip));
  EXPECT_TRUE(wipeout->imageImpl()->m_clipInverted);
  EXPECT_FALSE(wipeoutId.isErased());
  wipeout->imageImpl()->saveRoundTripData(wipeout.get(), 0, 16);
  EXPECT_TRUE(wipeoutId.isErased());
  QeSmartPtr<QeDbRasterImage> old = placed(clip);
  const QeDbObjectId oldId = old->objectId();
  old->imageImpl()->saveRoundTripData(old.get(), 0, 16);
  EXPECT_TRUE(oldId.isErased());
}

TEST(RasterImageDefinition, UnitsAndPixelSizeFromThePicture)
{
  // Millimetres per unit: the exact doubles, unknown codes 1, none refused.
  EXPECT_EQ(qedbRasterUnitFactor(6), 304.79999999999995);
  EXPECT_EQ(qedbRasterUnitFactor(8), 1609343.9999999998);
  EXPECT_EQ(qedbRasterUnitFactor(11), 1.0000000000000001e-7);
  EXPECT_EQ(qedbRasterUnitFactor(19), 9.4607304725808e18);
  EXPECT_EQ(qedbRasterUnitFactor(99), 1.0);
  EXPECT_EQ(raisedCode([] { qedbRasterUnitFactor(0); }), eQeInvalidInput);

  QeSmartPtr<QeDbRasterImageDef> def = QeDbRasterImageDef::createObject();
  auto inches = QeRxObjectImpl<QeExGiRasterImage>::createObject(300, 100, 24);
  inches->setResolution(300.0, 300.0, 5);
  def->setImage(inches.get());
  EXPECT_TRUE(def->size().isEqualTo(QeGeVector2d(300, 100)));
  EXPECT_EQ(def->pixelSize().x, 25.4 / 300);
  EXPECT_EQ(def->resolutionUnits(), 5);

  auto plain = QeRxObjectImpl<QeExGiRasterImage>::createObject(200, 50, 24);
  def->setImage(plain.get());
  EXPECT_EQ(def->pixelSize().x, 0.005);
  EXPECT_EQ(def->pixelSize().y, 0.005);

  // Taking the picture away keeps what it gave.
  def->setImage(nullptr);
  EXPECT_TRUE(def->size().isEqualTo(QeGeVector2d(200, 50)));
}

// The clip is in the pixels of the picture the image last knew: a picture
// that loads with another size makes the image take its size and the whole
// picture as clip, even on an image opened for read; one of the same size
// leaves the clip alone.
TEST(RasterImageDraw, APictureOfAnotherSizeResetsTheImageSizeAndClip)
{
  const struct
  {
    const char* name;
    int width, height;
    QeGeVector2d size;
    Pts clip;
    QeGePoint2d low, high;
  } rows[] = {
      {"another size", 20, 10, {20, 10}, {{-0.5, -0.5}, {19.5, 9.5}}, {0, 0}, {20, 10}},
      {"the same size", 10, 8, {10, 8}, {{1, 1}, {5, 5}}, {1.5, 2.5}, {5.5, 6.5}},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
    QeSmartPtr<QeDbRasterImageDef> def = QeDbRasterImageDef::createObject();
    const QeDbObjectId defId = db->addObject(def.get());
    auto picture = QeRxObjectImpl<QeExGiRasterImage>::createObject(row.width, row.height, 24);
    def->setImage(picture.get());
    def->closeObject();

    QeSmartPtr<QeDbRasterImage> image = imageWithClip({{1, 1}, {5, 5}});
    image->imageImpl()->m_definition = defId;
    image->imageImpl()->m_clipping = true;
    image->imageImpl()->m_clipInverted = true;
    image->imageImpl()->m_display = QeDbRasterImageImpl::kShow | QeDbRasterImageImpl::kUseClip;
    image->imageImpl()->m_u = QeGeVector3d(1, 0, 0);
    image->imageImpl()->m_v = QeGeVector3d(0, 1, 0);
    const QeDbObjectId imageId = db->addObject(image.get());
    image->closeObject();

    QeDbObjectPtr opened = imageId.openObjectOrThrow(QeDb::kForRead);
    auto* read = dynamic_cast<QeDbRasterImage*>(opened.get());
    read->computeInvertedClipOutline(read->imageImpl()->m_invertedOutline);
    std::vector<QeGePoint3d> vertices;
    read->getVertices(vertices);
    ASSERT_EQ(vertices.size(), 5u);
    QeGeExtents3d box;
    for (const QeGePoint3d& p : vertices)
      box.addPoint(p);
    EXPECT_TRUE(box.minPoint().isEqualTo(QeGePoint3d(row.low.x, row.low.y, 0)));
    EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d(row.high.x, row.high.y, 0)));
    EXPECT_TRUE(read->imageSize(true).isEqualTo(row.size));
    EXPECT_TRUE(samePoints(read->clipBoundary(), row.clip));
    // The keyhole of the old clip is gone with it.
    EXPECT_EQ(read->imageImpl()->m_invertedOutline.empty(), row.width != 10);
  }
}

// An image whose definition is gone draws nothing, for the view or its
// extents, and leaves nothing to a viewport drawing.
TEST(RasterImageDraw, WithoutADefinitionNothingIsDrawn)
{
  QeSmartPtr<QeDbRasterImage> image = QeDbRasterImage::createObject();
  QeDbRasterImageImpl* im = image->imageImpl();
  im->m_size = QeGeVector2d(4, 2);
  im->m_u = QeGeVector3d(1, 0, 0);
  im->m_v = QeGeVector3d(0, 1, 0);
  im->m_display = QeDbRasterImageImpl::kShow;
  for (const QeGiRegenType regen : {kQeGiStandardDisplay, kQeGiForExtents, kQeGiSaveWorldDrawForProxy})
  {
    SCOPED_TRACE(int(regen));
    OutlineRecorder world;
    world.regen = regen;
    EXPECT_TRUE(image->drawWorldImpl(&world));
    EXPECT_TRUE(world.polylines.empty());
    EXPECT_TRUE(world.names.empty());
  }
}

TEST(RasterImageCorpus, TheImageDrawsItsFrameAndNameAndLoadsABitmapBesideIt)
{
  if (!std::filesystem::exists(corpusFile("sample_AC1015.dwg")))
    GTEST_SKIP() << "no corpus beside the checkout";
  TempFolder folder;
  const std::string copy = folder.file("sample_AC1015.dwg");
  std::filesystem::copy_file(corpusFile("sample_AC1015.dwg"), copy);
  QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(copy)), kQeAdoptRef);
  QeSmartPtr<QeDbRasterImage> image = firstInModelSpace<QeDbRasterImage>(db.get());
  ASSERT_TRUE(image);

  // The picture is not in the corpus: the world drawing leaves it to the
  // view, which draws the frame and the file name.
  OutlineRecorder world;
  world.db = db.get();
  EXPECT_FALSE(image->drawWorldImpl(&world));
  EXPECT_TRUE(world.polylines.empty());
  PictureRecorder recorder;
  recorder.db = db.get();
  image->drawViewportImpl(&recorder);
  ASSERT_EQ(recorder.polylines.size(), 1u);
  EXPECT_EQ(recorder.textsDrawn(), std::vector<std::string>{".\\image.JPG"});
  QeGeExtents3d drawn;
  for (const QeGePoint3d& p : recorder.polylines[0])
    drawn.addPoint(p);
  QeGeExtents3d extents;
  ASSERT_EQ(image->geomExtentsImpl(extents), 0);
  EXPECT_TRUE(extents.minPoint().isEqualTo(drawn.minPoint()));
  EXPECT_TRUE(extents.maxPoint().isEqualTo(drawn.maxPoint()));
  EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(0, 15, 0)));

  // With the host's module and a bitmap beside the drawing, renamed in the
  // definition, the picture loads with its pixel size.
  const std::string bitmap = folder.write("image.bmp", blackBmp(7, 3));
  QeDbObjectPtr defObject = image->imageDefId().openObjectOrThrow(QeDb::kForWrite);
  auto* def = dynamic_cast<QeDbRasterImageDef*>(defObject.get());
  ASSERT_TRUE(def);
  RasterModuleInstalled installed;
  def->setSourceFileName(QeString::fromUtf8(bitmap));
  EXPECT_EQ(def->load(), 0);
  EXPECT_TRUE(def->size().isEqualTo(QeGeVector2d(7, 3)));
  EXPECT_FALSE(def->loadFailed());
}

// Graphics code asks for a picture on behalf of a drawing's context: the
// drawing's host finds the file as the hint says, the raster module reads it.
TEST(RasterImageLoaderOfDrawings, TheHostFindsTheFileAndTheModuleReadsIt)
{
  TempFolder folder;
  const std::string sky = folder.write("sky.bmp", blackBmp(5, 4));
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  qedbSetDatabaseFileName(db.get(), QeString::fromUtf8(folder.file("drawing.dwg")));
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  QeGiContextForDbDatabase unbound;
  RasterModuleInstalled installed;
  {
    struct Case
    {
      const char16_t* name;
      std::int32_t hint;
      bool found;
    };
    const Case cases[] = {
        {u"C:\\maps\\sky.bmp", 10, true}, // a texture map: beside the drawing under its bare name
        {u"sky.bmp", 4, true},              // an embedded image beside the drawing
        {u"absent.bmp", 10, false},
        {u"sky.bmp", 0, false},             // no hint: never looked for beside the drawing
    };
    for (const Case& c : cases)
    {
      SCOPED_TRACE(QeString(c.name).toUtf8() + " hint " + std::to_string(c.hint));
      QeGiRasterImagePtr image = qegiLoadRasterImage(QeString(c.name), &context, c.hint);
      ASSERT_EQ(bool(image), c.found);
      if (image)
      {
        EXPECT_EQ(image->widthInPixels(), 5);
        EXPECT_EQ(image->heightInPixels(), 4);
      }
    }
    // The database side answers for its contexts: without a drawing there
    // is no host to find the file, so not even a full path loads.
    EXPECT_FALSE(qegiLoadRasterImage(QeString::fromUtf8(sky), &unbound, 10));
    // A plain context has no extension: the module reads the path as given.
    EXPECT_TRUE(qegiLoadRasterImage(QeString::fromUtf8(sky), qegiDummyContext(), 10));
  }
}

TEST(RasterImageCorpus, WithoutTheModuleALoadAnswers5AndIsNotRetried)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeSmartPtr<QeDbRasterImageDef> def = QeDbRasterImageDef::createObject();
  db->addObject(def.get());
  def->setSourceFileName(QeString(u"nowhere.png"));
  const std::uint64_t before = QeDbRasterImageDef::loadAttempts();
  EXPECT_EQ(def->load(), eQeInvalidInput);
  EXPECT_TRUE(def->loadFailed());
  EXPECT_TRUE(def->isLoaded());
  EXPECT_TRUE(def->image(true).isNull());
  EXPECT_EQ(QeDbRasterImageDef::loadAttempts(), before + 1);
}

TEST(Underlays, WithoutAModuleTheyStayUnloaded)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeSmartPtr<QeDbPdfDefinition> def = QeDbPdfDefinition::createObject();
  db->addObject(def.get());
  EXPECT_FALSE(def->isLoaded());
  EXPECT_EQ(def->load(), 302);
  EXPECT_EQ(def->load(), 302);
  EXPECT_FALSE(def->loadFailed());
  EXPECT_EQ(QeDbUnderlayDefinition::moduleLookups(2), 1);
  EXPECT_EQ(QeDbUnderlayDefinition::dictionaryKey(QeDbPdfDefinition::desc()), QeString(u"ACAD_PDFDEFINITIONS"));

  // A new PDF reference: full contrast, unfaded; a DXF record without 280
  // keeps flags 11.
  QeSmartPtr<QeDbPdfReference> ref = QeDbPdfReference::createObject();
  EXPECT_EQ(ref->contrast(), 100);
  EXPECT_EQ(ref->fade(), 0);
  TestDxfFiler filer;
  filer.groups = {{100, QeString(u"AcDbUnderlayReference")}, {10, QeGePoint3d(1, 2, 0)}, {11, QeGePoint3d(0, 0, 0)},
                  {11, QeGePoint3d(3, 4, 0)}};
  ASSERT_EQ(ref->readDxfFields(&filer), 0);
  EXPECT_EQ(ref->flags(), 11);
  EXPECT_EQ(ref->clipBoundary().size(), 2u);

  // Contrast and fade come back from a writer that leaves defaults out,
  // whatever the class starts with; only where they stand for what a record
  // without them means (75 and 25, not for a PDF) are they left out.
  const auto roundTrip = [](QeDbUnderlayReference* source, QeDbUnderlayReference* target, std::uint8_t contrast,
                            std::uint8_t fade) {
    source->refImpl()->m_contrast = contrast;
    source->refImpl()->m_fade = fade;
    TestDxfFiler out;
    source->writeDxfFields(&out);
    target->readDxfFields(&out);
    EXPECT_EQ(target->contrast(), contrast);
    EXPECT_EQ(target->fade(), fade);
    const std::vector<int> codes = out.codes();
    return std::count(codes.begin(), codes.end(), 281) + std::count(codes.begin(), codes.end(), 282);
  };
  for (const auto& [contrast, fade] : {std::pair{75, 25}, std::pair{100, 0}, std::pair{50, 60}}) {
    SCOPED_TRACE(contrast);
    const auto c = static_cast<std::uint8_t>(contrast), f = static_cast<std::uint8_t>(fade);
    EXPECT_EQ(roundTrip(QeDbPdfReference::createObject().get(), QeDbPdfReference::createObject().get(), c, f), 2);
    EXPECT_EQ(roundTrip(QeDbDwfReference::createObject().get(), QeDbDwfReference::createObject().get(), c, f),
              contrast == 75 ? 0 : 2);
  }

  // A mirrored transform: negative x scale, rotation within [0, 2pi).
  QeGeMatrix3d mirror;
  mirror.setCoordSystem(QeGePoint3d(1, 1, 0), QeGeVector3d(-2, 0, 0), QeGeVector3d(0, 2, 0), QeGeVector3d(0, 0, 2));
  ASSERT_EQ(ref->setTransform(mirror), 0);
  EXPECT_LT(ref->scaleFactors().x, 0.0);
  EXPECT_GE(ref->rotation(), 0.0);
  EXPECT_LT(ref->rotation(), 2 * M_PI);
  EXPECT_TRUE(ref->transform().isEqualTo(mirror));
}

TEST(RasterImageDescriptor, PaletteColoursStayWithinThePalette)
{
  // Two entries of four bytes: blue, green, red, alpha.
  const std::uint8_t palette[8] = {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04};
  QeSmartPtr<QeGiRasterImageDesc> desc = QeRxObjectImpl<QeGiRasterImageDesc>::createObject();
  desc->pixelFormat = QeGiPixelLayout::rgba32();
  desc->paletteData = palette;
  desc->paletteDataSize = sizeof(palette);
  EXPECT_EQ(desc->paletteColorCount(), 2);
  EXPECT_EQ(desc->paletteColor(1), 0x04010203u);
  EXPECT_EQ(raisedCode([&] { desc->paletteColor(2); }), eQeInvalidIndex);
  EXPECT_EQ(raisedCode([&] { desc->paletteColor(-1); }), eQeInvalidIndex);
  // A copy shares the palette; there are no pixels.
  QeRxObjectPtr copy = desc->duplicate();
  EXPECT_EQ(static_cast<QeGiRasterImageDesc*>(copy.get())->paletteData, palette);
  EXPECT_EQ(raisedCode([&] { desc->copyScanLines(nullptr, 0, 1); }), eQeNotApplicable);
}

namespace
{

// A drawing with a 10 x 8 picture placed along the axes, clipped to the
// rectangle (1, 1) (5, 5), toned and see-through.
struct PictureDrawing
{
  QeDbDatabasePtr db;
  QeDbObjectId imageId;
  PictureDrawing()
  {
    db = QeDbDatabasePtr(testServices().newDrawingDatabase(true), kQeAdoptRef);
    QeSmartPtr<QeDbRasterImageDef> def = QeDbRasterImageDef::createObject();
    const QeDbObjectId defId = db->addObject(def.get());
    auto picture = QeRxObjectImpl<QeExGiRasterImage>::createObject(10, 8, 24);
    def->setImage(picture.get());
    def->closeObject();
    QeSmartPtr<QeDbRasterImage> image = imageWithClip({{1, 1}, {5, 5}});
    QeDbRasterImageImpl* im = image->imageImpl();
    im->m_definition = defId;
    im->m_clipping = true;
    im->m_display = QeDbRasterImageImpl::kShow | QeDbRasterImageImpl::kUseClip | QeDbRasterImageImpl::kTransparent;
    im->m_u = QeGeVector3d(1, 0, 0);
    im->m_v = QeGeVector3d(0, 1, 0);
    im->m_brightness = 70;
    im->m_contrast = 40;
    im->m_fade = 20;
    imageId = db->addObject(image.get());
    image->closeObject();
  }
  QeSmartPtr<QeDbRasterImage> open()
  {
    QeDbObjectPtr opened = imageId.openObjectOrThrow(QeDb::kForWrite);
    return QeSmartPtr<QeDbRasterImage>(dynamic_cast<QeDbRasterImage*>(opened.get()));
  }
  void setImageFrame(int frame)
  {
    QeSmartPtr<QeDbRasterVariables> vars = QeDbRasterVariables::openRasterVariables(db.get(), QeDb::kForWrite);
    ASSERT_TRUE(vars);
    vars->setImageFrame(frame);
  }
};

} // namespace

// The picture goes to the device clipped and toned as the image says, the
// frame under it (setting 2), over it (1, 3, none) or not at all.
TEST(RasterImageDraw, ThePictureAndItsFrameInTheOrderTheSettingSays)
{
  QeGeMatrix3d turned;
  turned.setToRotation(M_PI / 6, QeGeVector3d::kZAxis);
  const struct
  {
    const char* name;
    int frame;  // -1: no raster variables
    bool plotting;
    std::uint8_t display;
    bool inverted;
    QeGeMatrix3d toEye;
    std::vector<std::string> log;
    std::size_t boundary;
  } rows[] = {
      {"no variables", -1, false, 0x0F, false, {}, {"picture", "frame"}, 2},
      {"frame 1", 1, false, 0x0F, false, {}, {"picture", "frame"}, 2},
      {"frame 2 lies under", 2, false, 0x0F, false, {}, {"frame", "picture"}, 2},
      {"frame 3 on screen", 3, false, 0x0F, false, {}, {"picture", "frame"}, 2},
      {"frame 3 plotted", 3, true, 0x0F, false, {}, {"picture"}, 2},
      {"frame 0", 0, false, 0x0F, false, {}, {"picture"}, 2},
      {"hidden without a frame", 0, false, 0x0E, false, {}, {}, 0},
      {"hidden with its frame", 1, false, 0x0E, false, {}, {"frame"}, 0},
      {"no clip used", 0, false, 0x0B, false, {}, {"picture"}, 0},
      {"transparency off", 0, false, 0x07, false, {}, {"picture"}, 2},
      {"inverted clip", 0, false, 0x0F, true, {}, {"picture"}, 12},
      {"turned in the view", 1, false, 0x0D, false, turned, {"frame"}, 0},
      {"turned but shown anyway", 1, false, 0x0F, false, turned, {"picture", "frame"}, 2},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    PictureDrawing drawing;
    if (row.frame >= 0)
      drawing.setImageFrame(row.frame);
    QeSmartPtr<QeDbRasterImage> image = drawing.open();
    image->imageImpl()->m_display = row.display;
    image->imageImpl()->m_clipInverted = row.inverted;
    PictureRecorder view;
    view.db = drawing.db.get();
    view.plotting = row.plotting;
    view.modelToEye = row.toEye;
    image->drawViewportImpl(&view);
    EXPECT_EQ(view.log, row.log);
    if (view.pictures.empty())
      continue;
    const PictureRecorder::Picture& p = view.pictures[0];
    EXPECT_EQ(p.boundary.size(), row.boundary);
    EXPECT_EQ(p.transparency, (row.display & QeDbRasterImageImpl::kTransparent) != 0);
    EXPECT_EQ(p.brightness, 70.0);
    EXPECT_EQ(p.contrast, 40.0);
    EXPECT_EQ(p.fade, 20.0);
    if (row.inverted) {
      EXPECT_TRUE(p.boundary[2].isEqualTo(QeGePoint2d(-0.5, -0.5)));
    }
  }

  // The world drawing leaves a shown picture to the view; extents and proxy
  // graphics draw the frame.
  PictureDrawing drawing;
  QeSmartPtr<QeDbRasterImage> image = drawing.open();
  OutlineRecorder world;
  world.db = drawing.db.get();
  EXPECT_FALSE(image->drawWorldImpl(&world));
  EXPECT_TRUE(world.polylines.empty());
  for (QeGiRegenType regen : {kQeGiForExtents, kQeGiSaveWorldDrawForProxy})
  {
    OutlineRecorder frame;
    frame.db = drawing.db.get();
    frame.regen = regen;
    EXPECT_TRUE(image->drawWorldImpl(&frame));
    ASSERT_EQ(frame.polylines.size(), 1u);
    EXPECT_EQ(frame.polylines[0].size(), 5u);
  }
}

// A definition that is loaded but gives no picture shows its file name in
// the drawing's first text style, as high as the picture is wide per
// character, centred on the picture; only in standard display.
TEST(RasterImageDraw, AMissingPictureShowsItsFileNameCentred)
{
  PictureDrawing drawing;
  {
    QeSmartPtr<QeDbRasterImage> image = drawing.open();
    QeDbObjectPtr defObject = image->imageDefId().openObjectOrThrow(QeDb::kForWrite);
    auto* def = dynamic_cast<QeDbRasterImageDef*>(defObject.get());
    ASSERT_TRUE(def);
    def->setImage(nullptr);
    def->setSourceFileName(QeString(u"gone.png"));
  }
  QeSmartPtr<QeDbRasterImage> image = drawing.open();
  image->imageImpl()->m_display = QeDbRasterImageImpl::kShow;
  PictureRecorder view;
  view.db = drawing.db.get();
  image->drawViewportImpl(&view);
  EXPECT_TRUE(view.pictures.empty());
  ASSERT_EQ(view.texts.size(), 1u);
  const BlkTextCall& name = view.texts[0];
  EXPECT_EQ(blkAscii(name.text), "gone.png");
  // 10 units across 8 characters; the context measures a cell a character.
  EXPECT_DOUBLE_EQ(name.style.textSize, 1.25);
  EXPECT_TRUE(name.position.isEqualTo(QeGePoint3d(0, 4 - 0.625, 0)));
  EXPECT_TRUE(name.direction.isEqualTo(QeGeVector3d(1, 0, 0)));
  PictureRecorder shaded;
  shaded.db = drawing.db.get();
  shaded.regen = kQeGiHideOrShadeCommand;
  image->drawViewportImpl(&shaded);
  EXPECT_TRUE(shaded.texts.empty());
}

// Without a name to show, or with the definition unloaded, a missing
// picture leaves no text.
TEST(RasterImageDraw, NoFileNameWithoutANameOrALoadedDefinition)
{
  const struct
  {
    const char* name;
    const char16_t* fileName;
    bool unload;
  } rows[] = {
      {"empty file name", u"", false},
      {"unloaded definition", u"gone.png", true},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    PictureDrawing drawing;
    {
      QeSmartPtr<QeDbRasterImage> image = drawing.open();
      QeDbObjectPtr defObject = image->imageDefId().openObjectOrThrow(QeDb::kForWrite);
      auto* def = dynamic_cast<QeDbRasterImageDef*>(defObject.get());
      ASSERT_TRUE(def);
      def->setImage(nullptr);
      def->setSourceFileName(QeString(row.fileName));
      if (row.unload)
        def->unload();
      EXPECT_EQ(def->isLoaded(), !row.unload);
    }
    QeSmartPtr<QeDbRasterImage> image = drawing.open();
    image->imageImpl()->m_display = QeDbRasterImageImpl::kShow;
    PictureRecorder view;
    view.db = drawing.db.get();
    image->drawViewportImpl(&view);
    EXPECT_TRUE(view.pictures.empty());
    EXPECT_TRUE(view.texts.empty());
  }
}

// The named entries and the definition an image points at must be of their
// own class; another object there raises eQeNotThatKindOfClass.
TEST(RasterImageObjects, AnObjectOfAnotherClassWhereOneIsExpectedRaises63)
{
  PictureDrawing drawing;
  QeDbDatabase* db = drawing.db.get();
  const auto putXrecord = [&](const char16_t* key) {
    QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbXrecord> record = QeDbXrecord::createObject();
    const QeDbObjectId id = static_cast<QeDbDictionary*>(root.get())->putByName(QeString(key), record.get());
    return id;
  };
  const struct
  {
    const char* name;
    std::function<void()> call;
  } rows[] = {
      {"wipeout variables",
       [&] {
         putXrecord(u"ACAD_WIPEOUT_VARS");
         QeDbWipeoutVariables::openWipeoutVariables(db, QeDb::kForRead);
       }},
      {"raster variables",
       [&] {
         putXrecord(u"ACAD_IMAGE_VARS");
         QeDbRasterVariables::openRasterVariables(db, QeDb::kForRead);
       }},
      {"image definition",
       [&] {
         const QeDbObjectId other = putXrecord(u"NOT_A_DEFINITION");
         QeSmartPtr<QeDbRasterImage> image = drawing.open();
         image->imageImpl()->m_definition = other;
         image->imageSize(false);
       }},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(raisedCode(row.call), eQeNotThatKindOfClass);
  }
}

namespace
{

// Traits that remember what the wipeout sets.
class KeptTraits : public QeGiDrawableTraits
{
public:
  QeEntityColor color;
  std::int32_t fill = kQeGiFillNever;
  std::uint8_t selection = 0;
  std::uint32_t flags = 0;
  void setTrueColor(const QeEntityColor& c) override { color = c; }
  void setFillType(std::int32_t f) override { fill = f; }
  void setSelectionFlags(std::uint8_t s) override { selection = s; }
  void setDrawFlags(std::uint32_t f) override { flags = f; }
  std::uint32_t drawFlags() const override { return flags; }
  QeEntityColor trueColor() const override { return color; }
};

// Each primitive with the colour, fill and selection it was drawn with.
class WipeoutRecorder : public BlkWorldRecorder
{
public:
  KeptTraits kept;
  std::vector<std::string> drawn;
  std::vector<QeEntityColor> colors;
  std::vector<std::uint32_t> flagsDrawn;
  std::size_t shellFaces = 0;
  QeGiSubEntityTraits& subEntityTraits() const override { return const_cast<KeptTraits&>(kept); }
  void note(const std::string& what)
  {
    drawn.push_back(what + (kept.fill == kQeGiFillAlways ? " filled" : "") + (kept.selection ? " selectable" : ""));
    colors.push_back(kept.color);
    flagsDrawn.push_back(kept.flags);
  }
  void polygon(std::int32_t n, const QeGePoint3d*) override { note("polygon " + std::to_string(n)); }
  void polyline(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override
  {
    note("frame " + std::to_string(n));
  }
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faces, const std::int32_t* list,
             const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override
  {
    shellFaces = std::size_t(faces);
    shellVertices.assign(vertices, vertices + vertexCount);
    faceList.assign(list, list + faces);
    note("shell");
  }
  std::vector<QeGePoint3d> shellVertices;
  std::vector<std::int32_t> faceList;
};

// A draw without a context: nothing to take the background from.
class ContextlessWipeoutRecorder : public WipeoutRecorder
{
public:
  QeGiContext* context() const override { return nullptr; }
};

// A context that tells the colour behind the drawing (0x00BBGGRR).
class BackgroundWipeoutRecorder : public WipeoutRecorder, public QeGiBackgroundColor
{
public:
  std::uint32_t background = 0;
  std::uint32_t backgroundColor() const override { return background; }
};

// A context that tells only the colour of its paper.
class PaperWipeoutRecorder : public WipeoutRecorder, public QeGiPaperContext
{
public:
  std::uint32_t background = 0;
  bool contextFlag1() const override { return false; }
  std::uint32_t backgroundColor() const override { return background; }
};

QeSmartPtr<QeDbWipeout> wipeoutOf(const Pts& boundary)
{
  QeSmartPtr<QeDbWipeout> wipeout = QeDbWipeout::createObject();
  QeDbRasterImageImpl* im = wipeout->imageImpl();
  im->m_size = QeGeVector2d(1, 1);
  im->m_u = QeGeVector3d(10, 0, 0);
  im->m_v = QeGeVector3d(0, 10, 0);
  im->m_clip = boundary;
  im->m_clipping = true;
  im->m_display = QeDbRasterImageImpl::kShow | QeDbRasterImageImpl::kUseClip;
  wipeout->setColorIndex(1);
  return wipeout;
}

} // namespace

// A wipeout fills its boundary with the background, filled and selectable,
// then draws its frame in its own colour when WIPEOUTFRAME shows it; a
// boundary that crosses itself is filled as the triangles of its pieces.
TEST(WipeoutDraw, TheBackgroundFillsTheBoundaryAndTheFrameFollowsTheSetting)
{
  const Pts square = {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}};
  const Pts bowTie = {{-0.5, -0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
  const Pts triangle = {{-0.5, -0.5}, {0.5, -0.5}, {0, 0.5}, {-0.5, -0.5}};
  // Crossing at the centre, each half a pentagon.
  const Pts wideBowTie = {{-0.5, -0.5}, {0.5, 0.5},   {0.6, 0.2},   {0.6, -0.2},  {0.5, -0.5},
                          {-0.5, 0.5},  {-0.6, 0.2},  {-0.6, -0.2}, {-0.5, -0.5}};
  const struct
  {
    const char* name;
    Pts boundary;
    int setting;
    bool plotting;
    QeGiRegenType regen;
    std::vector<std::string> drawn;
  } rows[] = {
      {"square", square, 1, false, kQeGiStandardDisplay, {"polygon 4 filled selectable", "frame 5 filled"}},
      {"bow tie", bowTie, 1, false, kQeGiStandardDisplay, {"shell filled selectable", "frame 5 filled"}},
      {"bow tie of pentagons", wideBowTie, 1, false, kQeGiStandardDisplay, {"shell filled selectable", "frame 9 filled"}},
      {"triangle", triangle, 1, false, kQeGiStandardDisplay, {"polygon 3 filled selectable", "frame 4 filled"}},
      {"frame off", square, 0, false, kQeGiStandardDisplay, {"polygon 4 filled selectable"}},
      {"bow tie, frame off", bowTie, 0, false, kQeGiStandardDisplay, {"shell filled selectable"}},
      {"screen-only frame on screen", square, 2, false, kQeGiStandardDisplay, {"polygon 4 filled selectable", "frame 5 filled"}},
      {"screen-only frame plotted", square, 2, true, kQeGiStandardDisplay, {"polygon 4 filled selectable"}},
      {"plotted frame", square, 1, true, kQeGiStandardDisplay, {"polygon 4 filled selectable", "frame 5 filled"}},
      {"extents", bowTie, 0, false, kQeGiForExtents, {"frame 5"}},
  };
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeEntityColor white;
  white.setRgb(255, 255, 255);
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    db->setWIPEOUTFRAME(static_cast<std::int16_t>(row.setting));
    QeSmartPtr<QeDbWipeout> wipeout = wipeoutOf(row.boundary);
    WipeoutRecorder recorder;
    recorder.db = db.get();
    recorder.plotting = row.plotting;
    recorder.regen = row.regen;
    EXPECT_TRUE(wipeout->drawWorldImpl(&recorder));
    EXPECT_EQ(recorder.drawn, row.drawn);
    if (row.regen == kQeGiForExtents)
      continue;
    EXPECT_EQ(recorder.colors[0], white);
    EXPECT_EQ(recorder.flagsDrawn[0] & 0x10080u, 0x10080u);
    if (recorder.drawn.size() > 1)
    {
      EXPECT_EQ(recorder.colors[1], wipeout->entityColor());
      EXPECT_EQ(recorder.flagsDrawn[1], 0u);
    }
    // Triangles, each a face of 3, all turning the same way: the odd
    // triangles of a strip are stored with their first two corners swapped.
    if (row.boundary == bowTie || row.boundary == wideBowTie)
    {
      EXPECT_GE(recorder.shellFaces, 8u);
      EXPECT_EQ(recorder.shellFaces % 4, 0u);
      int turns[2] = {0, 0};
      for (std::size_t f = 0; f + 3 < recorder.faceList.size(); f += 4)
      {
        ASSERT_EQ(recorder.faceList[f], 3);
        const QeGePoint3d& a = recorder.shellVertices.at(std::size_t(recorder.faceList[f + 1]));
        const QeGePoint3d& b = recorder.shellVertices.at(std::size_t(recorder.faceList[f + 2]));
        const QeGePoint3d& c = recorder.shellVertices.at(std::size_t(recorder.faceList[f + 3]));
        const double twiceArea = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::abs(twiceArea) > 1e-12)
          ++turns[twiceArea > 0 ? 0 : 1];
      }
      EXPECT_TRUE(turns[0] == 0 || turns[1] == 0) << turns[0] << " one way, " << turns[1] << " the other";
      EXPECT_GT(turns[0] + turns[1], 0);
    }
  }

  // Without a database the frame is drawn; without a context there is no
  // background to fill with, only the frame.
  {
    QeSmartPtr<QeDbWipeout> wipeout = wipeoutOf(square);
    WipeoutRecorder noDatabase;
    EXPECT_TRUE(wipeout->drawWorldImpl(&noDatabase));
    EXPECT_EQ(noDatabase.drawn, (std::vector<std::string>{"polygon 4 filled selectable", "frame 5 filled"}));
    ContextlessWipeoutRecorder noContext;
    EXPECT_TRUE(wipeout->drawWorldImpl(&noContext));
    EXPECT_EQ(noContext.drawn, (std::vector<std::string>{"frame 5"}));
  }

  // Over another background the fill takes the context's colour, red in its
  // lowest byte, whether the context tells it for fills or for its paper;
  // the frame keeps the wipeout's own. A layout's paper is that same colour.
  for (const QeGiRegenType regen : {kQeGiStandardDisplay, kQeGiHideOrShadeCommand})
  {
    db->setWIPEOUTFRAME(1);
    QeSmartPtr<QeDbWipeout> wipeout = wipeoutOf(square);
    BackgroundWipeoutRecorder dark;
    PaperWipeoutRecorder paper;
    dark.background = paper.background = 0x00332211;
    for (WipeoutRecorder* context : {static_cast<WipeoutRecorder*>(&dark), static_cast<WipeoutRecorder*>(&paper)})
    {
      SCOPED_TRACE(context == &dark ? "fill background" : "paper background");
      context->db = db.get();
      context->regen = regen;
      EXPECT_TRUE(wipeout->drawWorldImpl(context));
      ASSERT_EQ(context->drawn, (std::vector<std::string>{"polygon 4 filled selectable", "frame 5 filled"}));
      QeEntityColor fill;
      fill.setRgb(0x11, 0x22, 0x33);
      EXPECT_EQ(context->colors[0], fill);
      EXPECT_EQ(context->colors[1], wipeout->entityColor());
      QeDbLayoutPtr layout = QeDbLayout::createObject();
      context->drawn.clear();
      context->colors.clear();
      EXPECT_TRUE(layout->drawWorldImpl(context));
      ASSERT_FALSE(context->colors.empty());
      EXPECT_EQ(context->colors[0], fill);
    }
  }

  // Scaled unevenly a wipeout would no longer cover its polygon.
  QeSmartPtr<QeDbWipeout> wipeout = wipeoutOf(square);
  QeGeMatrix3d stretch;
  stretch.setToScaling(2.0);
  stretch.entry[1][1] = 3.0;
  QeDbEntityPtr copy;
  EXPECT_EQ(wipeout->getTransformedCopy(stretch, copy), eQeCannotScaleNonUniformly);
  QeGeMatrix3d twice;
  twice.setToScaling(2.0);
  EXPECT_EQ(wipeout->getTransformedCopy(twice, copy), 0);
  EXPECT_TRUE(copy);
}
