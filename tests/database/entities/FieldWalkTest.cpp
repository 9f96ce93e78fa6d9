// The classes filed from field lists: each written and read back through
// every band of the DWG and DXF filers gives the same object; the walker's
// own steps (flag bytes, counts) on a small list of their own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbFieldListObjectFiling.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/tables/QeDbDimStyleTable.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbDictionary.h"
#include "database/entities/QeDbBlockNames.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbScale.h"
#include "database/entities/images/QeDbUnderlay.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbViewport.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbSymbolTable.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"
#include "database/dimensions/QeDbDimAssoc.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/objects/QeDbAppObjects.h"
#include "database/entities/objects/QeDbBreakData.h"
#include "database/entities/objects/QeDbColor.h"
#include "database/entities/objects/QeDbGroup.h"
#include "database/entities/objects/QeDbIndexes.h"
#include "database/entities/objects/QeLyLayerFilters.h"
#include "database/entities/ole/QeDbOleFrame.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbBackground.h"
#include "database/render/QeDbGeoData.h"
#include "database/render/QeDbLightList.h"
#include "database/render/QeDbMaterial.h"
#include "database/render/QeDbPaths.h"
#include "database/render/QeDbRenderSettings.h"
#include "database/render/QeDbSection.h"
#include "database/render/QeDbSun.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/text/fields/QeFieldEngine.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbHelix.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbArcAlignedText.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeDbRText.h"
#include "graphics/gi/QeGiModule.h"

namespace {

// A DXF filer that files points as drawing files do: one group per
// coordinate (code, code + 10, code + 20), read back the same way.
class FileLikeDxfFiler : public BlkDxfFiler {
public:
  // A point is filed as three groups: (1, 2, 3) under code 10 becomes 10=1, 20=2 and 30=3. The
  // precision is ignored, so the values stay exactly as the object gave them.
  void wrPoint3d(int code, const QeGePoint3d& p, int) override {
    add(code, p.x);
    add(code + 10, p.y);
    add(code + 20, p.z);
  }
  void wrVector3d(int code, const QeGeVector3d& v, int precision) override {
    wrPoint3d(code, QeGePoint3d(v.x, v.y, v.z), precision);
  }
  void wrPoint2d(int code, const QeGePoint2d& p, int) override {
    add(code, p.x);
    add(code + 10, p.y);
  }
  // Takes x from the current group, then y and z only when the very next groups carry the code
  // plus 10 and plus 20. Moving pos forward makes such a group the current one for rdDouble. If
  // another code follows, the coordinate stays 0 and the position does not move, so the foreign
  // group is left for the next reader.
  QeGePoint3d rdPoint3d() override {
    const int code = current().code;
    QeGePoint3d p(rdDouble(), 0.0, 0.0);
    if (pos < groups.size() && groups[pos].code == code + 10) {
      ++pos;
      p.y = rdDouble();
    }
    if (pos < groups.size() && groups[pos].code == code + 20) {
      ++pos;
      p.z = rdDouble();
    }
    return p;
  }
  QeGeVector3d rdVector3d() override { return rdPoint3d().asVector(); }
};

// Turns a group into text such as 70=5 so that a failing comparison can be read. A group holding a
// type not tested for here gives its code alone. Doubles are printed with the stream's default of
// six digits, so a finer difference is seen in the DWG bytes and not in this text.
std::string text(const DxfGroup& g) {
  std::ostringstream out;
  out << g.code << "=";
  if (auto* i = std::get_if<std::int64_t>(&g.value)) out << *i;
  if (auto* d = std::get_if<double>(&g.value)) out << *d;
  if (auto* s = std::get_if<QeString>(&g.value)) out << s->toUtf8();
  if (auto* p = std::get_if<QeGePoint3d>(&g.value)) out << p->x << "," << p->y << "," << p->z;
  return out.str();
}

// The groups but the handle, which is each object's own.
std::vector<std::string> lines(const MemoryDxfFiler& filer) {
  std::vector<std::string> out;
  for (const DxfGroup& g : filer.groups)
    if (g.code != 5) out.push_back(text(g));
  return out;
}

// Everything an object holds, as the bag filer (and the dump) sees it.
std::vector<std::string> bagOf(QeDbDatabase* db, const QeDbObject* entity) {
  BlkDxfFiler bag;
  bag.db = db;
  bag.type = QeDbFilerType::kBag;
  // Defaults are included so that a field at its default is compared too. Without this such a
  // field would be missing from both listings, and a copy that lost it could look alike.
  bag.includeDefaults = true;
  entity->writeDxfFields(&bag);
  return lines(bag);
}

// A band of one filer kind: how an object goes out, comes in, and whether
// the band carries every field (older bands drop the newer ones).
struct Band {
  const char* name;
  // Chooses the pair of methods that roundTrip calls: the DWG pair, the DXF pair, or the pair of
  // release 12, which is a separate form of DXF with methods of its own.
  enum Kind { kDwg, kDxf, kDxfR12 } kind;
  int filerType;
  int version;
  // True where the copy must also match the original in the full bag listing. Where it is false
  // the band may drop fields, and then only the second writing is compared with the first.
  bool whole;
};

// Each class in the big table test goes through these rows from top to bottom. Three of them are
// whole, namely the newest DWG file, the DWG copy and the DXF bag, and these are the rows that
// catch a field lost on both writing and reading.
const Band kBands[] = {
    {"DWG file 2000 and before", Band::kDwg, QeDbFilerType::kFile, 21, false},
    {"DWG file compact 2000", Band::kDwg, QeDbFilerType::kFile, 23, false},
    {"DWG file compact 2013", Band::kDwg, QeDbFilerType::kFile, 31, true},
    {"DWG copy", Band::kDwg, QeDbFilerType::kCopy, 31, true},
    {"DXF 2000", Band::kDxf, QeDbFilerType::kFile, 23, false},
    // Files leave out an attribute's field length; bags keep it.
    {"DXF 2013", Band::kDxf, QeDbFilerType::kFile, 31, false},
    {"DXF bag", Band::kDxf, QeDbFilerType::kBag, 31, true},
    {"DXF release 12", Band::kDxfR12, QeDbFilerType::kFile, 16, false},
};

// Registers the entity classes, builds objects whose fields are set, and holds the check that
// writes, reads and writes again. A test that registers further classes notes them in startedHere
// or registeredHere, and TearDown gives them back, so that one test does not change what the next
// one writes.
class FieldWalkTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // The graphics module first, as in the program: images registered by a
    // test below find the picture loader's classes its own, and leave none
    // behind that would stop its next start.
    qegiObtainModule();
    // Fixtures that ran before in this process may have left stand-in records.
    qedbRecordsInstallCreationFunctions();
    qedbMTextInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }

  void TearDown() override {
    // The drawing goes first, since its objects belong to classes that are taken away in the loops
    // below.
    BlockReferenceTest::TearDown();
    // Registered by a test for its own check: given back once the drawing
    // that held their objects is gone.
    for (auto it = startedHere.rbegin(); it != startedHere.rend(); ++it) (*it)();
    // A name is looked up again here, because the class may already have gone with its group in
    // the loop above. A name that is no longer found is passed over.
    for (const char16_t* name : registeredHere)
      if (QeRxClass* cls = qedbClassByName(QeString(name))) UnregisterRxClass(cls);
    // The graphics module was obtained first in SetUp and is released last here, after the classes
    // and pictures that lean on it.
    qegiReleaseModule();
  }

  std::vector<const char16_t*> registeredHere;
  // Groups of classes a test started, ended in reverse.
  std::vector<void (*)()> startedHere;

  // Makes an empty object of the same class through the class descriptor, so the caller need not
  // know the type. It gets the same owner as the pattern object, since some classes file according
  // to where they stand, and it goes into keep so that it outlives this call.
  QeDbObjectPtr fresh(const QeDbObject* like) {
    QeRxObjectPtr made = like->classDescriptor()->newInstance();
    QeDbObjectPtr copy = QeDbObject::cast(made.get());
    db->addObject(copy.get(), like->ownerId());
    keep.push_back(copy);
    return copy;
  }

  // The object written through the band; what the band wrote, as text.
  std::vector<std::string> out(const Band& band, const QeDbObject* entity, BlkDwgFiler* dwg, FileLikeDxfFiler* dxf) {
    if (band.kind == Band::kDwg) {
      // For DWG the result is two strings: the bytes as numbers, and how many ids were written.
      // The ids are kept apart from the bytes in this filer, so without the second string an id
      // that was left out would go unnoticed.
      entity->writeDwgFields(dwg);
      std::ostringstream bytes;
      for (std::uint8_t b : dwg->bytes()) bytes << int(b) << " ";
      return {bytes.str(), std::to_string(dwg->handles.size())};
    }
    if (band.kind == Band::kDxf)
      entity->writeDxfFields(dxf);
    else
      entity->writeDxfR12Fields(dxf);
    return lines(*dxf);
  }

  // Writes the original through each band, reads the result into a new object, writes that one and
  // expects the same output. This finds a field that is written but not read, or read in another
  // order. A field the form leaves out both ways would pass that comparison, which is why the
  // whole bands compare the full bag listings as well.
  void roundTrip(const char* what, const QeDbObject* original, bool r12, bool dwgFile = true) {
    for (const Band& band : kBands) {
      if (band.kind == Band::kDxfR12 && !r12) continue;
      // Only the two DWG forms differ here: the file rows fall away and the copy row still runs. A
      // class that cannot go through the file bands thus still has a whole check in DWG.
      if (band.kind == Band::kDwg && band.filerType == QeDbFilerType::kFile && !dwgFile) continue;
      SCOPED_TRACE(std::string(what) + " through " + band.name);
      BlkDwgFiler dwg(db.get(), band.filerType, band.version);
      FileLikeDxfFiler dxf;
      dxf.db = db.get();
      dxf.type = band.filerType;
      dxf.version = band.version;
      const std::vector<std::string> first = out(band, original, &dwg, &dxf);

      // The copy starts with the defaults of its class, so a field that the reader skips shows up
      // in the second writing as soon as the original had another value.
      QeDbObjectPtr copy = fresh(original);
      if (band.kind == Band::kDwg) {
        dwg.rewind();
        copy->readDwgFields(&dwg);
      } else {
        dxf.pos = 0;
        if (band.kind == Band::kDxf)
          ASSERT_EQ(copy->readDxfFields(&dxf), 0);
        else
          ASSERT_EQ(copy->readDxfR12Fields(&dxf), 0);
        // Reading must use up all groups. A reader that stops early and misses only values at
        // their defaults would give the same second output, so the position is checked on its own.
        EXPECT_EQ(dxf.pos, dxf.groups.size()) << "groups left unread";
      }

      // The second writing needs new filers of the same type and version: the first pair still
      // holds the output that has just been read.
      BlkDwgFiler dwg2(db.get(), band.filerType, band.version);
      FileLikeDxfFiler dxf2;
      dxf2.db = db.get();
      dxf2.type = band.filerType;
      dxf2.version = band.version;
      EXPECT_EQ(out(band, copy.get(), &dwg2, &dxf2), first);
      // The listing of the copy is taken from the object itself and not from the band, so it also
      // shows a field that neither the writer nor the reader of this band knows.
      if (band.whole) {
        EXPECT_EQ(bagOf(db.get(), copy.get()), bagOf(db.get(), original));
      }
    }
  }

  // A text with no field at its default.
  template <class T>
  void fillText(T* t, const char16_t* string) {
    t->setTextString(QeString(string));
    t->setTextStyle(standardStyle);
    t->setNormal(QeGeVector3d(0, -1, 0));
    t->setPosition(QeGePoint3d(1, 2, 3));
    t->setHeight(2.5);
    t->setRotation(0.5);
    t->setWidthFactor(0.75);
    t->setOblique(0.1);
    t->setHorizontalMode(QeDbTextMode::kCenter);
    t->setVerticalMode(QeDbTextMode::kTop);
    // The alignment point shares its y with the position and differs in x and z. A form that files
    // the second point as a change from the first thus meets both cases, an equal coordinate and a
    // different one.
    t->setAlignmentPoint(QeGePoint3d(4, 2, 6));
    t->mirrorInY(true);
    t->setThickness(1.5);
  }

  // The linetype table, made on first use.
  QeSmartPtr<QeDbLinetypeTable> linetypes() {
    // The table is entered as the drawing's fixed linetype table, so it may be made only once. The
    // member keeps it for the other rows that add a linetype.
    if (!m_linetypes) {
      m_linetypes = QeDbLinetypeTable::createObject();
      db->setFixedId(QeDbDatabase::kLinetypeTable, db->addObject(m_linetypes.get()));
    }
    return m_linetypes;
  }

  // The drawing's standard multiline style of two lines, made on first use.
  QeDbObjectId standardMlineStyle() {
    QeDbObjectPtr object = db->mlineStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    QeDbObjectId id = dictionary->getIdAt(QeString(u"Standard"));
    // A style already in the dictionary is returned as it is, so the rows and tests that need the
    // standard style share one object within a drawing.
    if (!id.isNull()) return id;
    QeDbMlineStylePtr style = QeDbMlineStyle::createObject();
    style->setName(QeString(u"Standard"));
    // Offsets of 0.5 and -0.5 place the two lines one unit apart, with the path in the middle.
    // Each line gets a default colour and a null linetype.
    for (double offset : {0.5, -0.5}) style->appendElement({QeCmColor(), QeDbObjectId(), offset});
    return dictionary->putByName(QeString(u"Standard"), style.get());
  }

  // Dimension context data of a kind, with its points and every flag away
  // from its default.
  QeDbObjectPtr dimensionData(QeRxClass* cls) {
    // The block is made at the first call and reused for the other kinds, since they would
    // otherwise each add a block of the same name.
    if (m_dimensionBlock.isNull()) m_dimensionBlock = addBlock(u"Dimension")->objectId();
    QeRxObjectPtr made = cls->newInstance();
    QeDbObjectPtr d = QeDbObject::cast(made.get());
    db->addObject(d.get());
    // The cast is not checked at run time. The class passed in has to derive from the dimension
    // context data, or the fields set below would be written into an object of another shape.
    QeDbDimensionObjectContextDataImpl* m = static_cast<QeDbDimensionObjectContextData*>(d.get())->dimImpl();
    m->m_blockId = m_dimensionBlock;
    m->m_flagA = m->m_defaultTextPosition = m->m_dimsoxd = m->m_dimtofl = m->m_dimtix = true;
    m->m_flagB = m->m_secondArrowFlipped = m->m_firstArrowFlipped = true;
    m->m_textLocation = QeGePoint2d(3, 4);
    m->m_textRotation = 0.5;
    m->m_dimatfit = 1;
    m->m_dimtmove = 1;
    // Three different points, nine different coordinates: a reader that takes them in another
    // order than the writer gives them cannot produce the same output.
    m->m_overrides = 0x1F;
    m->m_point1 = QeGePoint3d(1, 2, 3);
    m->m_point2 = QeGePoint3d(4, 5, 6);
    m->m_point3 = QeGePoint3d(7, 8, 9);
    return d;
  }
  // Every page setup field away from its default.
  QeDbObjectPtr pageSetup(QeSmartPtr<QeDbPlotSettings> settings) {
    // The object is added to the drawing here. A caller that passes a derived object, as layout()
    // does, must not add it a second time.
    db->addObject(settings.get());
    QeDbPlotSettingsImpl* p = settings->plotImpl();
    p->plotSettingsName = QeString(u"Setup A");
    p->plotConfigName = QeString(u"Plotter.pc3");
    p->canonicalMediaName = QeString(u"ISO_A3");
    p->rememberedMediaName = QeString(u"A3");
    p->currentStyleSheet = QeString(u"mono.ctb");
    p->plotLayoutFlags = 0x2B4;
    // The four margins are different numbers, so two of them exchanged on reading alone would
    // show. The numbers of the paper size, the origin and the window are chosen apart in the same
    // way.
    p->leftMargin = 1;
    p->bottomMargin = 2;
    p->rightMargin = 3;
    p->topMargin = 4;
    p->paperWidth = 420;
    p->paperHeight = 297;
    p->plotOrigin = QeGePoint2d(5, 6);
    p->plotWindowMin = QeGePoint2d(-1, -2);
    p->plotWindowMax = QeGePoint2d(100, 200);
    p->plotPaperUnits = 1;
    p->plotRotation = 2;
    p->plotType = 4;
    // The custom scale of 2 to 3 and the standard factor of 0.5 do not agree with each other. Both
    // are separate fields, so a form that worked one out from the other would be found out.
    p->customScaleNumerator = 2;
    p->customScaleDenominator = 3;
    p->standardScaleType = 7;
    p->standardScaleFactor = 0.5;
    p->paperImageOrigin = QeGePoint2d(7, 8);
    p->shadePlotMode = 3;
    p->shadePlotResLevel = 4;
    p->shadePlotCustomDpi = 150;
    p->shadePlotId = standardStyle;
    return QeDbObjectPtr(settings);
  }
  QeDbObjectPtr viewport() {
    QeSmartPtr<QeDbViewport> vp = QeDbViewport::createObject();
    db->addObject(vp.get(), modelSpace->objectId());
    QeDbViewportImpl* v = vp->viewportImpl();
    v->centerPoint = QeGePoint3d(10, 20, 0);
    v->width = 40;
    v->height = 30;
    v->viewTarget = QeGePoint3d(1, 2, 3);
    // A vector of length one, since 0.36 + 0.64 = 1. A form that normalizes directions gives it
    // back unchanged.
    v->viewDirection = QeGeVector3d(0, 0.6, 0.8);
    v->twistAngle = 0.25;
    v->viewHeight = 12;
    v->lensLength = 35;
    v->frontClipDistance = 1;
    v->backClipDistance = -1;
    v->snapAngle = 0.5;
    v->viewCenter = QeGePoint2d(4, 5);
    v->snapBasePoint = QeGePoint2d(1, 1);
    v->snapIncrement = QeGePoint2d(2, 2);
    v->gridIncrement = QeGePoint2d(3, 3);
    v->circleSides = 1000;
    v->gridMajor = 10;
    // A list with one entry, so the frozen layers are filed with a count or as a repeated group
    // and not left out as an empty list would be.
    v->frozenLayers = {layerZero};
    // This reference and those below hold the id of the text style or of the layer. The round trip
    // needs no more than an id that is valid in this drawing.
    v->nonRectClipEntityId = standardStyle;
    v->namedUcsId = standardStyle;
    v->baseUcsId = layerZero;
    v->statusFlags = 0x18060;
    v->plotStyleSheet = QeString(u"mono.ctb");
    v->renderMode = 2;
    v->ucsAtOrigin = 1;
    v->ucsPerViewport = 0;
    v->ucsOrigin = QeGePoint3d(1, 0, 0);
    // The axes are turned by a quarter about z: (0, 1, 0) and (-1, 0, 0). They stay perpendicular
    // and of length one, yet neither is the usual axis, so an axis that is not filed shows.
    v->ucsXAxis = QeGeVector3d(0, 1, 0);
    v->ucsYAxis = QeGeVector3d(-1, 0, 0);
    v->elevation = 2.5;
    v->orthographicView = 3;
    v->shadePlot = 2;
    v->backgroundId = standardStyle;
    v->visualStyle = standardStyle;
    v->shadePlotId = layerZero;
    v->defaultLightingOn = false;
    v->defaultLightingType = 0;
    v->brightness = 0.25;
    v->contrast = 0.75;
    // An RGB colour and not an index, which is why the expected viewport groups in the next test
    // end with both 63 and 421.
    v->ambientLightColor.setRgb(10, 20, 30);
    return QeDbObjectPtr(vp);
  }
  // A layout whose page setup and own fields are all set, its block holding
  // the viewport named first and current.
  QeDbObjectPtr layout() {
    QeSmartPtr<QeDbLayout> lo = QeDbLayout::createObject();
    // Fills the part that a layout shares with a page setup and also adds the layout to the
    // drawing, so that only the layout's own fields are left to set.
    pageSetup(lo);
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Sheet");
    QeSmartPtr<QeDbViewport> vp = QeDbViewport::createObject();
    // Being appended to the block gives the viewport its object id. This has to come before the
    // two lists at the end, which name the viewport by that id.
    qedbblock::appendEntity(block.get(), vp.get());
    QeDbLayoutImpl* l = lo->layoutImpl();
    l->layoutName = QeString(u"Sheet 1");
    l->blockTableRecordId = block->objectId();
    l->tabOrder = 3;
    l->layoutFlags = 3;
    l->limitsMin = QeGePoint2d(-5, -6);
    l->limitsMax = QeGePoint2d(420, 297);
    l->insertionBase = QeGePoint3d(1, 2, 3);
    l->extentsMin = QeGePoint3d(-1, -2, -3);
    l->extentsMax = QeGePoint3d(10, 20, 30);
    l->ucsOrigin = QeGePoint3d(4, 5, 6);
    l->ucsXAxis = QeGeVector3d(0, 1, 0);
    l->ucsYAxis = QeGeVector3d(-1, 0, 0);
    l->elevation = 1.5;
    l->orthographicView = 2;
    l->namedUcsId = standardStyle;
    l->baseUcsId = layerZero;
    // The viewport is both in the list and in the order of activation. A layout with an empty list
    // would write no viewport reference, and the groups expected of it name one.
    l->viewportIds = {vp->objectId()};
    l->viewportActivationOrder = {vp->objectId()};
    return QeDbObjectPtr(lo);
  }
  // References that let objects made inside a helper or a row live on after it returns. Nothing is
  // taken out during a test.
  std::vector<QeDbObjectPtr> keep;
  QeSmartPtr<QeDbLinetypeTable> m_linetypes;
  QeDbObjectId m_dimensionBlock;
};

// A class is covered by adding a row: make builds one object with its fields set, and the two
// flags say which bands do not apply. The loop at the end takes each row through roundTrip, which
// names the row and the band on failure.
TEST_F(FieldWalkTest, EachMovedClassComesBackAlikeThroughEveryBand) {
  // The annotation scale and the images register on first use; a module
  // registered before refuses a second registration.
  for (void (*init)() : {&qedbLayoutsInitClasses, &qedbImagesInitClasses, &qedbViewStylesInitClasses,
                         &qedbContextDataInitClasses, &qedbDimensionContextDataInitClasses,
                         &qedbHatchContextDataInitClasses, &qedbViewportInitClasses}) {
    try {
      init();
    } catch (const QeError&) {
    }
  }
  struct Row {
    const char* name;
    // The row holds a function and not an object. Each object is therefore made in the loop, right
    // before its own round trip, and after the tables and blocks that earlier rows have added.
    std::function<QeDbObjectPtr()> make;
    bool r12 = true;  // whether release 12 has the class
    // Whether the drawing-file bands apply: the test filer cannot hand back
    // the undecoded bits a class keeps whole.
    bool dwgFile = true;
  };
  const Row rows[] = {
      {"block reference",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"B");
         QeDbBlockReferencePtr r = addReference(block->objectId());
         r->setNormal(QeGeVector3d(0, -1, 0));
         r->setPosition(QeGePoint3d(5, 6, 7));
         // Three unequal factors, so each has to be filed. The row below, at the defaults, covers
         // the short case where the factors are equal.
         r->setScaleFactors(QeGeScale3d(2, 3, 4));
         r->setRotation(1.25);
         return QeDbObjectPtr(r);
       }},
      {"block reference at its defaults",
       [&] {
         // Only the block is set. This row covers the other side of each field that a form may
         // leave out or mark by a flag when it is at its default.
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"D");
         return QeDbObjectPtr(addReference(block->objectId()));
       }},
      {"single-line text",
       [&] {
         QeDbTextPtr t = QeDbText::createObject();
         db->addObject(t.get(), modelSpace->objectId());
         fillText(t.get(), u"Hello");
         return QeDbObjectPtr(t);
       }},
      {"single-line text at its defaults",
       [&] {
         QeDbTextPtr t = QeDbText::createObject();
         db->addObject(t.get(), modelSpace->objectId());
         t->setTextString(QeString(u"plain"));
         t->setTextStyle(standardStyle);
         return QeDbObjectPtr(t);
       }},
      {"attribute",
       [&] {
         QeDbAttributePtr a = QeDbAttribute::createObject();
         db->addObject(a.get(), modelSpace->objectId());
         fillText(a.get(), u"value");
         a->setTag(QeString(u"TAG"));
         // A field length only the bag and the newer DWG forms carry, and one reason why the DXF
         // file row of 2013 is not marked as whole.
         a->setFieldLength(12);
         a->setInvisible(true);
         a->setPreset(true);
         a->setLockPositionInBlock(true);
         return QeDbObjectPtr(a);
       }},
      {"attribute definition",
       [&] {
         QeSmartPtr<QeDbAttributeDefinition> d = QeDbAttributeDefinition::createObject();
         db->addObject(d.get(), modelSpace->objectId());
         fillText(d.get(), u"default");
         d->setTag(QeString(u"TAG"));
         d->setPrompt(QeString(u"Say"));
         d->setFieldLength(7);
         d->setConstant(true);
         d->setLockPositionInBlock(true);
         return QeDbObjectPtr(d);
       }},
      {"multiline text",
       [&] {
         QeDbMTextPtr m = QeDbMText::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         // With the first 12 characters this makes a string of 312. That is more than the 250
         // characters an MTEXT puts into one DXF group, so the contents have to be split when
         // written and joined again when read.
         m->setContents(QeString(u"first\\Pline ") + QeString(std::u16string(300, u'x')));
         m->setTextStyle(standardStyle);
         m->setNormal(QeGeVector3d(0, -1, 0));
         m->setLocation(QeGePoint3d(1, 2, 3));
         m->setTextHeight(2.0);
         m->setWidth(30.0);
         m->setAttachment(5);
         m->setLineSpacingFactor(1.5);
         m->setBackgroundFill(true);
         m->setBackgroundScaleFactor(1.25);
         m->setBackgroundTransparency(0x02000040);
         m->setDynamicColumns(10.0, 1.0, false);
         m->setColumnHeight(0, 5.0);
         m->setColumnHeight(1, 6.0);
         return QeDbObjectPtr(m);
       },
       false},
      {"multiline text at its defaults",
       [&] {
         QeDbMTextPtr m = QeDbMText::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         m->setContents(QeString(u"plain"));
         m->setTextStyle(standardStyle);
         // A zero height read from a file takes TEXTSIZE.
         m->setTextHeight(1.0);
         return QeDbObjectPtr(m);
       },
       false},
      {"line",
       [&] {
         QeDbLinePtr l = QeDbLine::createObject();
         db->addObject(l.get(), modelSpace->objectId());
         l->setStartPoint(QeGePoint3d(1, 2, 3));
         // Same x as the start, an end y that differs in its low bits only.
         l->setEndPoint(QeGePoint3d(1, std::nextafter(2.0, 3.0), -4));
         l->setThickness(-2.5);
         l->setNormal(QeGeVector3d(0, -1, 0));
         return QeDbObjectPtr(l);
       }},
      {"flat line at its defaults",
       [&] {
         QeDbLinePtr l = QeDbLine::createObject();
         db->addObject(l.get(), modelSpace->objectId());
         // Both z values are 0 here, while the line above has 3 and -4. The two rows therefore
         // take the short and the long form that DWG has for a line's coordinates.
         l->setEndPoint(QeGePoint3d(10, 5, 0));
         return QeDbObjectPtr(l);
       }},
      {"circle in a tilted plane",
       [&] {
         QeDbCirclePtr c = QeDbCircle::createObject();
         db->addObject(c.get(), modelSpace->objectId());
         c->setCenter(QeGePoint3d(1, 2, 3));
         c->setRadius(2.5);
         c->setThickness(0.5);
         c->setNormal(QeGeVector3d(0, 0.6, 0.8));
         return QeDbObjectPtr(c);
       }},
      {"arc",
       [&] {
         QeDbArcPtr a = QeDbArc::createObject();
         db->addObject(a.get(), modelSpace->objectId());
         a->setCenter(QeGePoint3d(-1, 2, 0));
         a->setRadius(4.0);
         a->setStartAngle(0.25);
         a->setEndAngle(5.5);
         return QeDbObjectPtr(a);
       }},
      {"elliptical arc",
       [&] {
         QeDbEllipsePtr e = QeDbEllipse::createObject();
         db->addObject(e.get(), modelSpace->objectId());
         // The major axis (3, 4, 0) is 5 long and at a right angle to the normal, as an ellipse
         // needs. The ratio of 0.25 makes the minor radius 1.25, and the angles 0.5 and 4.0 leave
         // an open arc.
         e->set(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 1), QeGeVector3d(3, 4, 0), 0.25, 0.5, 4.0);
         return QeDbObjectPtr(e);
       },
       false},
      {"lightweight polyline with bulges, widths and identifiers",
       [&] {
         QeDbPolylinePtr p = QeDbPolyline::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         // Only the first vertex has widths and an identifier; the second has neither these nor a
         // bulge. The arrays of the record therefore mix set values with defaults.
         p->addVertexAt(0, QeGePoint2d(0, 0), 0.5, 1.0, 2.0, 7);
         p->addVertexAt(1, QeGePoint2d(10, 0));
         // The y is the smallest double above 0. Filed as a change from the vertex before it,
         // whose y is 0, it must not be taken for equal, as a comparison with a tolerance would
         // do.
         p->addVertexAt(2, QeGePoint2d(10, std::nextafter(0.0, 1.0)), -0.25);
         p->setElevation(2.0);
         p->setThickness(1.0);
         p->setNormal(QeGeVector3d(0, 0, -1));
         p->setClosed(true);
         p->setPlinegen(true);
         return QeDbObjectPtr(p);
       },
       false},
      {"lightweight polyline of one constant width",
       [&] {
         QeDbPolylinePtr p = QeDbPolyline::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         p->addVertexAt(0, QeGePoint2d(1, 1));
         p->addVertexAt(1, QeGePoint2d(2, 3));
         // Set after the vertices, and with no vertex widths of its own, so the polyline is filed
         // with one width in place of an array.
         p->setConstantWidth(0.5);
         return QeDbObjectPtr(p);
       },
       false},
      {"spline by control points",
       [&] {
         QeDbSplinePtr s = QeDbSpline::createObject();
         db->addObject(s.get(), modelSpace->objectId());
         // Three control points of degree 2 need 3 + 2 + 1 = 6 knots, which is what the list has.
         // The middle weight of 0.5 makes the curve truly rational, so the weights have to be
         // filed.
         s->setNurbsData(2, true, false, {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 1), QeGePoint3d(3, 0, 0)},
                         {0, 0, 0, 1, 1, 1}, {1.0, 0.5, 1.0});
         return QeDbObjectPtr(s);
       },
       false},
      {"spline by fit points",
       [&] {
         QeDbSplinePtr s = QeDbSpline::createObject();
         db->addObject(s.get(), modelSpace->objectId());
         // Given by fit points, the spline files another part of its record than the row above:
         // the points, the tolerance and the two end tangents.
         s->setFitData({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(3, 0, 0)}, 3, 1e-9,
                       QeGeVector3d(0, 1, 0), QeGeVector3d(0, -1, 0));
         return QeDbObjectPtr(s);
       },
       false},
      {"3D polyline vertex (a control vertex)",
       [&] {
         QeSmartPtr<QeDb3dPolylineVertex> v = QeDb3dPolylineVertex::createObject();
         db->addObject(v.get(), modelSpace->objectId());
         v->setPosition(QeGePoint3d(1, 2, 3));
         v->setVertexType(1);
         return QeDbObjectPtr(v);
       }},
      {"2D polyline vertex",
       [&] {
         // A vertex is written under its polyline.
         QeSmartPtr<QeDb2dPolyline> polyline = QeDb2dPolyline::createObject();
         db->addObject(polyline.get(), modelSpace->objectId());
         QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
         polyline->appendVertex(v.get());
         v->setPosition(QeGePoint3d(1, 2, 0));
         v->setStartWidth(0.5);
         v->setEndWidth(0.5);
         v->setBulge(0.25);
         v->setTangent(1.0);
         v->setVertexIdentifier(12);
         return QeDbObjectPtr(v);
       }},
      {"2D polyline",
       [&] {
         QeDb2dPolylinePtr p = QeDb2dPolyline::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         p->setClosedFlag();
         p->setFitKind(1);
         p->setDefaultStartWidth(0.5);
         p->setDefaultEndWidth(1.5);
         p->setElevation(4.0);
         p->setThickness(2.0);
         p->setNormal(QeGeVector3d(1, 0, 0));
         return QeDbObjectPtr(p);
       }},
      {"3D polyline",
       [&] {
         QeDb3dPolylinePtr p = QeDb3dPolyline::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         p->setClosed(true);
         return QeDbObjectPtr(p);
       }},
      {"polygon mesh with its sizes, densities and smooth surface",
       [&] {
         QeSmartPtr<QeDbPolygonMesh> m = QeDbPolygonMesh::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         m->setMSize(3);
         m->setNSize(4);
         QeDbPolygonMeshImpl* impl = m->meshImpl();
         impl->m_mDensity = 5;
         impl->m_nDensity = 6;
         impl->m_smoothType = 8;
         impl->m_polylineFlags = 1 | 4 | 32;
         return QeDbObjectPtr(m);
       }},
      {"polygon mesh vertex (a fit vertex)",
       [&] {
         QeSmartPtr<QeDbPolygonMeshVertex> v = QeDbPolygonMeshVertex::createObject();
         db->addObject(v.get(), modelSpace->objectId());
         v->setPosition(QeGePoint3d(1, -2, 3));
         v->setVertexType(2);
         return QeDbObjectPtr(v);
       }},
      // Its counts come from its chain and its flags from the chain's kind:
      // neither files alike in every form.
      {"polyface mesh at its defaults",
       [&] {
         QeSmartPtr<QeDbPolyFaceMesh> m = QeDbPolyFaceMesh::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         return QeDbObjectPtr(m);
       }},
      {"polyface mesh vertex",
       [&] {
         QeSmartPtr<QeDbPolyFaceMeshVertex> v = QeDbPolyFaceMeshVertex::createObject();
         db->addObject(v.get(), modelSpace->objectId());
         v->setPosition(QeGePoint3d(4, 5, -6));
         return QeDbObjectPtr(v);
       }},
      {"face record with a hidden edge and no fourth corner",
       [&] {
         QeSmartPtr<QeDbFaceRecord> r = QeDbFaceRecord::createObject();
         db->addObject(r.get(), modelSpace->objectId());
         r->setVertexAt(0, 1);
         // The sign carries meaning: a negative corner number hides the edge that starts at that
         // corner. The number has to come back as -2 and not as 2, and the fourth corner stays
         // unset.
         r->setVertexAt(1, -2);
         r->setVertexAt(2, 3);
         return QeDbObjectPtr(r);
       }},
      {"face record with four corners",
       [&] {
         QeSmartPtr<QeDbFaceRecord> r = QeDbFaceRecord::createObject();
         db->addObject(r.get(), modelSpace->objectId());
         // Gives the corners 5, 6, 7 and 8, all different and none of them 0, which would read as
         // a missing corner.
         for (int i = 0; i < 4; ++i) r->setVertexAt(i, static_cast<std::int16_t>(i + 5));
         return QeDbObjectPtr(r);
       }},
      {"closed multiline off its plane",
       [&] {
         QeDbMlinePtr m = QeDbMline::createObject();
         // The style is set before the vertices are added, since the number of lines at each
         // vertex depends on the elements of the style.
         m->setStyle(standardMlineStyle());
         for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(10, 5, 0)})
           m->appendVertex(p);
         m->setScale(2.0);
         m->setJustification(2);
         m->setNormal(QeGeVector3d(0, -1, 0));
         m->setClosed(true);
         // The id is kept because the multiline is closed next and has to be opened again through
         // it. The row must hand back an open object, as roundTrip writes it at once.
         const QeDbObjectId id = db->addObject(m.get(), modelSpace->objectId());
         // Closing computes the miters and the element parameters.
         m->closeObject();
         return QeDbObjectPtr(open<QeDbMline>(id, QeDb::kForWrite));
       },
       false},
      {"3D solid with its history",
       [&] {
         QeDb3dSolidPtr s = QeDb3dSolid::createObject();
         db->addObject(s.get(), modelSpace->objectId());
         static_cast<QeDb3dSolidImpl*>(s->impl())->historyId = addLayer(u"History")->objectId();
         return QeDbObjectPtr(s);
       },
       false},
      {"registered application (a table record)",
       [&] { return QeDbObjectPtr(addRecord<QeDbRegAppTableRecord>(regapps.get(), u"FIELDWALK_APP")); }},
      {"layer (a table record)", [&] { return QeDbObjectPtr(addLayer(u"Walls")); }},
      {"layer with its fields set",
       [&] {
         QeSmartPtr<QeDbLayerTableRecord> made = addLayer(u"Doors");
         QeDbLayerRecord* layer = qedbLayer(made.get());
         layer->setFrozen(true);
         layer->setLocked(true);
         layer->setOff(true);
         layer->setPlottable(false);
         layer->setLineWeight(35);
         QeCmColor color;
         color.setRgb(10, 20, 30);
         // A colour with a name and a book name on top of its RGB value, so the text parts of a
         // colour are filed and not just the number.
         color.setNames(QeString(u"Teal"), QeString(u"Book"));
         layer->setColor(color);
         return QeDbObjectPtr(made);
       }},
      {"text style (a table record)", [&] { return QeDbObjectPtr(addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Plain")); }},
      {"text style with its fields set",
       [&] {
         QeSmartPtr<QeDbTextStyleTableRecord> made = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Notes");
         QeDbTextStyleRecord* style = qedbTextStyle(made.get());
         style->setVertical(true);
         style->setBackward(true);
         style->setUpsideDown(true);
         style->setFileName(QeString(u"notes.ttf"));
         style->setBigFontFileName(QeString(u"big.shx"));
         style->setFont(QeString(u"Notes Sans"), true, false, 0, 34);
         style->setTextSize(2.5);
         style->setXScale(0.8);
         style->setObliquingAngle(0.2);
         style->setPriorSize(3.5);
         return QeDbObjectPtr(made);
       }},
      {"linetype with a plain, a shape and a text dash",
       [&] {
         QeSmartPtr<QeDbLinetypeTableRecord> made = addRecord<QeDbLinetypeTableRecord>(linetypes().get(), u"Fence");
         QeDbLinetypeRecord* lt = qedbLinetype(made.get());
         lt->setDescription(QeString(u"-- o -- GAS --"));
         QeLinetypeDash plain;
         plain.length = 0.5;
         QeLinetypeDash shape;
         shape.length = -0.2;
         shape.flags = QeLinetypeDash::kShape | QeLinetypeDash::kAbsoluteRotation;
         shape.shapeNumber = 132;
         shape.style = standardStyle;
         shape.offset = QeGeVector2d(-0.1, 0.05);
         shape.shapeScale = 0.1;
         shape.shapeRotation = 0.25;
         // The text dash starts as a copy of the shape dash and keeps its length, style, offset,
         // scale and rotation. The flags are replaced as a whole, so the absolute rotation is
         // dropped along with the shape mark.
         QeLinetypeDash text = shape;
         text.flags = QeLinetypeDash::kText;
         text.shapeNumber = 0;
         text.text = QeString(u"GAS");
         lt->pattern().appendDash(plain);
         lt->pattern().appendDash(shape);
         lt->pattern().appendDash(text);
         // The sum of the dash lengths without their signs: 0.5 + 0.2 + 0.2 = 0.9.
         lt->setPatternLength(0.9);
         return QeDbObjectPtr(made);
       }},
      {"continuous linetype", [&] { return QeDbObjectPtr(addRecord<QeDbLinetypeTableRecord>(linetypes().get(), u"Solid")); }},
      {"viewport record with its fields set",
       [&] {
         QeSmartPtr<QeDbViewportTableRecord> made = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
         QeDbViewportRecord* vp = qedbViewportRecord(made.get());
         vp->setLowerLeftCorner(QeGePoint2d(0.0, 0.5));
         vp->setUpperRightCorner(QeGePoint2d(0.5, 1.0));
         vp->setCircleSides(250);
         vp->setFastZoom(false);
         vp->setGridOn(true);
         vp->setSnapOn(true);
         vp->setSnapIsometric(true);
         vp->setSnapIsoPair(2);
         vp->setSnapAngle(0.5);
         vp->setSnapBase(QeGePoint2d(1, 2));
         vp->setSnapSpacing(QeGePoint2d(0.25, 0.75));
         vp->setGridSpacing(QeGePoint2d(2, 3));
         // A reference into the record, so the assignments below change the record itself. A copy
         // would leave the record at its defaults and the row would test nothing.
         QeViInfo& v = vp->viewInfoForWrite();
         v.viewCenter = QeGePoint2d(5, 6);
         v.viewHeight = 20.0;
         // The width is kept on the record and not in the view information. At twice the view
         // height of 20, a form that files the ratio of the two gets an exact 2.
         vp->viewportImpl()->viewWidth = 40.0;
         v.viewTarget = QeGePoint3d(1, 2, 3);
         v.viewDirection = QeGeVector3d(0, -1, 1);
         v.twistAngle = 0.3;
         v.lensLength = 35.0;
         v.frontClipDistance = 1.0;
         v.backClipDistance = -1.0;
         v.viewMode = 0x1F;
         v.renderMode = 3;
         v.ucsOrigin = QeGePoint3d(4, 5, 6);
         v.ucsXAxis = QeGeVector3d(0, 1, 0);
         v.ucsYAxis = QeGeVector3d(-1, 0, 0);
         v.elevation = 2.5;
         v.orthographicView = 3;
         v.gridMajor = 7;
         v.brightness = 0.5;
         v.contrast = 0.25;
         v.defaultLightingOn = false;
         v.defaultLightingType = 2;
         return QeDbObjectPtr(made);
       }},
      {"block record with its own fields set",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Walked");
         QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block.get());
         impl->origin = QeGePoint3d(1, 2, 3);
         impl->description = QeString(u"a walked block");
         impl->preview.assign(300, 0);
         // Fills the preview with a pattern in place of equal bytes, so that a piece dropped or
         // moved shows. The products wrap at 256: byte 37 is 259, which is stored as 3.
         for (std::size_t i = 0; i < impl->preview.size(); ++i) impl->preview[i] = static_cast<std::uint8_t>(i * 7);
         impl->insertionUnits = 4;
         impl->explodable = false;
         impl->scalingMode = 1;
         return QeDbObjectPtr(block);
       },
       false},
      {"multiple insert",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Grid");
         QeDbMInsertBlockPtr m = QeDbMInsertBlock::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         m->setBlockTableRecord(block->objectId());
         m->setNormal(QeGeVector3d(0, -1, 0));
         m->setPosition(QeGePoint3d(5, 6, 7));
         m->setScaleFactors(QeGeScale3d(2, 3, 4));
         m->setRotation(1.25);
         m->setColumnCount(3);
         m->setRowCount(4);
         m->setColumnSpacing(2.5);
         // A negative spacing, which lays the rows out downwards. The sign has to survive the
         // round trip.
         m->setRowSpacing(-1.5);
         return QeDbObjectPtr(m);
       },
       false},
      {"block begin",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Marked");
         qedbblock::setOrigin(block.get(), QeGePoint3d(1, 2, 3));
         qedbblock::setDescription(block.get(), QeString(u"a door"));
         // Makes the begin and end objects of the block where they are missing, so that the open
         // below has one to find. The origin and description are set on the record first, as the
         // begin object is written with them.
         qedbblock::createMissingMarkers(block.get());
         return qedbblock::openBlockBegin(block.get(), QeDb::kForWrite);
       }},
      {"block end",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Ended");
         qedbblock::createMissingMarkers(block.get());
         return qedbblock::openBlockEnd(block.get(), QeDb::kForWrite);
       }},
      {"region",
       [&] {
         QeSmartPtr<QeDbRegion> r = QeDbRegion::createObject();
         db->addObject(r.get(), modelSpace->objectId());
         const char sat[] = "400 42 1 0\nbody $-1 $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";
         QeMemoryStreamPtr stream = QeMemoryStream::createNew();
         // The length leaves out the zero byte that ends the literal, which is not part of the
         // data.
         stream->writeBytes(sat, sizeof sat - 1);
         // Writing leaves the stream at its end. Without going back, the modeler would find
         // nothing to read.
         stream->rewind();
         QeModelerGeometryPtr modeler = qedbCreateDummyModeler();
         modeler->in(stream.get(), nullptr, true);
         // The region takes the filled modeler, so it has to be read in before this line. The row
         // turns off both release 12 and the DWG file bands, which leaves the copy and the DXF
         // rows.
         r->setModelerObject(modeler);
         return QeDbObjectPtr(r);
       },
       false, false},
      {"point off its plane",
       [&] {
         QeDbPointPtr p = QeDbPoint::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         p->setPosition(QeGePoint3d(1, 2, 3));
         p->setThickness(0.5);
         p->setNormal(QeGeVector3d(0, -1, 0));
         p->setEcsRotation(0.75);
         return QeDbObjectPtr(p);
       }},
      {"point at its defaults",
       [&] {
         QeDbPointPtr p = QeDbPoint::createObject();
         db->addObject(p.get(), modelSpace->objectId());
         p->setPosition(QeGePoint3d(4, 5, 0));
         return QeDbObjectPtr(p);
       }},
      {"ray",
       [&] {
         QeDbRayPtr r = QeDbRay::createObject();
         db->addObject(r.get(), modelSpace->objectId());
         r->setBasePoint(QeGePoint3d(1, 2, 3));
         r->setUnitDir(QeGeVector3d(0.6, 0.8, 0));
         return QeDbObjectPtr(r);
       },
       false},
      {"construction line",
       [&] {
         QeDbXlinePtr x = QeDbXline::createObject();
         db->addObject(x.get(), modelSpace->objectId());
         x->setBasePoint(QeGePoint3d(-1, 0, 2));
         x->setUnitDir(QeGeVector3d(0, 0.6, 0.8));
         return QeDbObjectPtr(x);
       },
       false},
      {"trace with a thickness",
       [&] {
         QeDbTracePtr t = QeDbTrace::createObject();
         db->addObject(t.get(), modelSpace->objectId());
         t->setPointAt(0, QeGePoint3d(0, 0, 2));
         t->setPointAt(1, QeGePoint3d(4, 0, 2));
         t->setPointAt(2, QeGePoint3d(0, 1, 2));
         // The last corner is at 1.5 where the third is at 1, so the four corners form no
         // rectangle and none can be worked out from the others.
         t->setPointAt(3, QeGePoint3d(4, 1.5, 2));
         t->setThickness(0.25);
         return QeDbObjectPtr(t);
       }},
      {"3D face with hidden edges",
       [&] {
         QeDbFacePtr f = QeDbFace::createObject();
         db->addObject(f.get(), modelSpace->objectId());
         f->setVertexAt(0, QeGePoint3d(0, 0, 1));
         f->setVertexAt(1, QeGePoint3d(3, 0, 1));
         f->setVertexAt(2, QeGePoint3d(3, 2, -1));
         f->setVertexAt(3, QeGePoint3d(0, 2, 5));
         // 5 is the sum of bits 1 and 4, which hide the first and the third edge. An edge in
         // between stays visible, so the bits have to come back one by one.
         f->faceImpl()->m_invisibleEdges = 5;
         return QeDbObjectPtr(f);
       }},
      // Release 12 names the shape, which needs its shape file.
      {"shape by number",
       [&] {
         QeDbShapePtr sh = QeDbShape::createObject();
         db->addObject(sh.get(), modelSpace->objectId());
         sh->setPosition(QeGePoint3d(1, 2, 3));
         sh->setSize(2.0);
         sh->setRotation(0.5);
         sh->setWidthFactor(0.75);
         sh->setOblique(0.1);
         sh->setThickness(1.5);
         sh->setNormal(QeGeVector3d(0, -1, 0));
         sh->setShapeNumber(7);
         return QeDbObjectPtr(sh);
       },
       false},
      {"clockwise helix",
       [&] {
         QeSmartPtr<QeDbHelix> h = QeDbHelix::createObject();
         db->addObject(h.get(), modelSpace->objectId());
         QeDbHelixImpl* impl = h->helixImpl();
         // The start point lies 2 along x from the axis base, which agrees with the radius set
         // below. Three turns of 0.5 climb 1.5 in all.
         impl->m_axisBase = QeGePoint3d(1, 2, 3);
         impl->m_startPoint = QeGePoint3d(3, 2, 3);
         impl->m_radius = 2.0;
         impl->m_turns = 3.0;
         impl->m_turnHeight = 0.5;
         impl->m_constrainType = 1;
         impl->m_helixFlags = 2;
         // The spline is worked out from the fields above, so it has to be made after them. The
         // record holds it next to the helix's own values.
         impl->createSpline();
         return QeDbObjectPtr(h);
       },
       false},
      {"detail view style",
       [&] {
         QeSmartPtr<QeDbDetailViewStyle> d = QeDbDetailViewStyle::createObject();
         db->addObject(d.get());
         QeDbDetailViewStyleImpl* impl = d->detailImpl();
         impl->description = QeString(u"Details");
         impl->idTextHeight = 0.3;
         impl->arrowSize = 0.4;
         impl->idExcludedLetters = QeString(u"I, O");
         impl->idOffset = 0.5;
         impl->idPlacement = 2;
         impl->arrowColor.setColorIndex(3);
         impl->labelTemplate = QeString(u"%<\\AcVar ViewDetailId>%");
         impl->modelEdgeType = 1;
         return QeDbObjectPtr(d);
       },
       false},
      {"section view style with hatch angles",
       [&] {
         QeSmartPtr<QeDbSectionViewStyle> v = QeDbSectionViewStyle::createObject();
         db->addObject(v.get());
         QeDbSectionViewStyleImpl* impl = v->sectionImpl();
         impl->arrowExtension = 0.6;
         impl->bendLength = 0.7;
         impl->endLength = 0.8;
         impl->endOvershoot = 0.9;
         impl->idPosition = 2;
         impl->idOffset = 0.25;
         impl->arrowPlacement = 3;
         impl->planeColor.setColorIndex(5);
         // Two angles make a counted list. With an empty list the row would not reach the elements
         // after the count.
         impl->hatchAngles = {0.0, 1.5};
         impl->hatchFlag2 = true;
         return QeDbObjectPtr(v);
       },
       false},
      {"annotation scale context data",
       [&] {
         // Created through the class descriptor, which gives a plain run-time object. It is
         // therefore cast to a database object before it can be added to the drawing.
         QeRxObjectPtr made = QeDbAnnotScaleObjectContextData::desc()->newInstance();
         QeDbObjectPtr d = QeDbObject::cast(made.get());
         db->addObject(d.get());
         auto* data = static_cast<QeDbAnnotScaleObjectContextData*>(d.get());
         data->setIsDefault(true);
         data->dataImpl()->m_version = 3;
         return d;
       },
       false},
      {"annotation scale",
       [&] {
         QeSmartPtr<QeDbScale> sc = QeDbScale::createObject();
         db->addObject(sc.get());
         sc->setName(QeString(u"1:50"));
         sc->setPaperUnits(1.0);
         sc->setDrawingUnits(50.0);
         sc->setIsUnitScale(true);
         return QeDbObjectPtr(sc);
       },
       false},
      {"raster variables",
       [&] {
         QeSmartPtr<QeDbRasterVariables> v = QeDbRasterVariables::createObject();
         db->addObject(v.get());
         v->setImageFrame(2);
         v->setImageQuality(0);
         v->setUnits(5);
         return QeDbObjectPtr(v);
       },
       false},
      {"wipeout variables",
       [&] {
         QeSmartPtr<QeDbWipeoutVariables> v = QeDbWipeoutVariables::createObject();
         db->addObject(v.get());
         v->setDisplayFrame(true);
         return QeDbObjectPtr(v);
       },
       false},
      {"image definition",
       [&] {
         QeSmartPtr<QeDbRasterImageDef> d = QeDbRasterImageDef::createObject();
         db->addObject(d.get());
         d->setSourceFileName(QeString(u"site.png"));
         QeDbRasterImageDefImpl* impl = d->defImpl();
         impl->m_size = QeGeVector2d(640, 480);
         impl->m_pixelSize = QeGeVector2d(0.5, 0.25);
         impl->m_loaded = false;
         impl->m_resolutionUnits = 2;
         return QeDbObjectPtr(d);
       },
       false},
      {"image definition reactor",
       [&] {
         QeSmartPtr<QeDbRasterImageDefReactor> r = QeDbRasterImageDefReactor::createObject();
         db->addObject(r.get());
         r->reactorImpl()->m_classVersion = 2;
         return QeDbObjectPtr(r);
       },
       false},
      {"clipped raster image",
       [&] {
         QeSmartPtr<QeDbRasterImage> im = QeDbRasterImage::createObject();
         db->addObject(im.get(), modelSpace->objectId());
         im->setOrientation(QeGePoint3d(1, 2, 0), QeGeVector3d(4, 0, 0), QeGeVector3d(0, 3, 0));
         QeDbRasterImageImpl* impl = im->imageImpl();
         impl->m_size = QeGeVector2d(64, 48);
         // A polygon closed by repeating its first point, so there are four points for three
         // corners. The repeated point is part of the data and must not be dropped.
         impl->m_clip = {QeGePoint2d(1, 1), QeGePoint2d(30, 2), QeGePoint2d(10, 40), QeGePoint2d(1, 1)};
         impl->m_display = QeDbRasterImageImpl::kShow | QeDbRasterImageImpl::kUseClip;
         impl->m_clipping = true;
         impl->m_brightness = 60;
         impl->m_contrast = 40;
         impl->m_fade = 10;
         impl->m_clipInverted = true;
         return QeDbObjectPtr(im);
       },
       false},
      {"wipeout",
       [&] {
         QeSmartPtr<QeDbWipeout> w = QeDbWipeout::createObject();
         db->addObject(w.get(), modelSpace->objectId());
         w->setOrientation(QeGePoint3d(0, 0, 0), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 2, 0));
         // Two points are the opposite corners of a rectangular boundary, where the image above
         // has a polygon. The two rows together cover both shapes of a clip.
         w->imageImpl()->m_clip = {QeGePoint2d(-0.5, -0.5), QeGePoint2d(0.5, 0.5)};
         return QeDbObjectPtr(w);
       },
       false},
      {"text along an arc, bound to it",
       [&] {
         // The arc is added to the drawing first, so that the text has an id to be bound to
         // further down. The drawing holds the arc after the local pointer is gone.
         QeDbArcPtr arc = QeDbArc::createObject();
         db->addObject(arc.get(), modelSpace->objectId());
         arc->setRadius(5.0);
         arc->setEndAngle(2.0);
         QeSmartPtr<QeDbArcAlignedText> t = QeDbArcAlignedText::createObject();
         db->addObject(t.get(), modelSpace->objectId());
         t->setTextString(QeString(u"curved"));
         t->setTextStyle(standardStyle);
         t->setTextSize(0.75);
         t->setAlignment(3);
         t->setArc(arc->objectId());
         QeDbArcAlignedTextImpl* impl = t->arcTextImpl();
         impl->m_fontName = QeString(u"serif");
         impl->m_bigFontName = QeString(u"big.shx");
         impl->m_widthFactor = 0.8;
         impl->m_charSpacing = 0.1;
         impl->m_offset = 0.2;
         impl->m_rightOffset = 0.3;
         impl->m_leftOffset = 0.4;
         impl->m_bold = 1;
         impl->m_underline = 1;
         impl->m_reversed = 1;
         impl->m_side = 2;
         impl->m_direction = 1;
         impl->m_flag280 = 1;
         return QeDbObjectPtr(t);
       },
       false},
      {"reactive text with a long expression",
       [&] {
         QeSmartPtr<QeDbRText> r = QeDbRText::createObject();
         db->addObject(r.get(), modelSpace->objectId());
         r->setPosition(QeGePoint3d(1, 2, 3));
         r->setNormal(QeGeVector3d(0, -1, 0));
         r->setRotation(0.5);
         r->setHeight(2.0);
         r->setFlags(1);
         // The long run of letters takes the expression past 300 characters, so that it does not
         // fit into one short text group.
         r->setContents(QeString(u"$(getvar, dwgname) ") + QeString(std::u16string(300, u'y')));
         r->setTextStyle(standardStyle);
         return QeDbObjectPtr(r);
       },
       false},
      // Dimension context data of each kind, with its points and every flag
      // away from its default.
      {"aligned dimension context data", [&] { return dimensionData(QeDbAlignedDimensionObjectContextData::desc()); },
       false},
      {"angular dimension context data", [&] { return dimensionData(QeDbAngularDimensionObjectContextData::desc()); },
       false},
      {"radial dimension context data", [&] { return dimensionData(QeDbRadialDimensionObjectContextData::desc()); },
       false},
      {"diametric dimension context data",
       [&] { return dimensionData(QeDbDiametricDimensionObjectContextData::desc()); },
       false},
      {"ordinate dimension context data", [&] { return dimensionData(QeDbOrdinateDimensionObjectContextData::desc()); },
       false},
      {"large radial dimension context data",
       [&] { return dimensionData(QeDbRadialDimensionLargeObjectContextData::desc()); },
       false},
      {"dimension context data at its defaults",
       [&] {
         // The base class of the kinds above, with nothing set. Null references and points at the
         // origin have to be filed as well as set ones.
         QeRxObjectPtr made = QeDbDimensionObjectContextData::desc()->newInstance();
         QeDbObjectPtr d = QeDbObject::cast(made.get());
         db->addObject(d.get());
         return d;
       },
       false},
      {"hatch view context data",
       [&] {
         QeRxObjectPtr made = QeDbHatchViewContextData::desc()->newInstance();
         QeDbObjectPtr d = QeDbObject::cast(made.get());
         db->addObject(d.get());
         QeDbHatchViewContextDataImpl* v = static_cast<QeDbHatchViewContextData*>(d.get())->viewImpl();
         v->m_patternScale = 2.5;
         v->m_direction = QeGeVector3d(0, 1, 0);
         v->m_viewId = standardStyle;
         v->m_viewDirection = QeGeVector3d(0.6, 0, 0.8);
         v->m_viewAngle = 0.75;
         v->m_viewFlag = true;
         return d;
       },
       false},
      {"page setup", [&] { return pageSetup(QeDbPlotSettings::createObject()); }, false},
      {"layout with its viewport", [&] { return layout(); }, false},
      {"viewport with its view fields set", [&] { return viewport(); }},
      // Objects holding lists of ids.
      {"id buffer",
       [&] {
         QeSmartPtr<QeDbIdBuffer> b = QeDbIdBuffer::createObject();
         db->addObject(b.get());
         static_cast<QeDbIdBufferImpl*>(b->impl())->version = 7;
         b->addId(modelSpace->objectId());
         b->addId(standardStyle);
         return QeDbObjectPtr(b);
       },
       false},
      {"field list",
       [&] {
         // The class is reached by its registered name, and its ids and flag through functions
         // that take a plain database object, so no type of its own is needed here.
         QeRxObjectPtr made = qedbRegisteredClassByName(QeString(u"AcDbFieldList"))->newInstance();
         QeDbObjectPtr list = QeDbObject::cast(made.get());
         db->addObject(list.get());
         qedbFieldListIds(list.get()).append(modelSpace->objectId());
         qedbFieldListIds(list.get()).append(standardStyle);
         *qedbFieldListFlag(list.get()) = true;
         return list;
       },
       false},
      {"dictionary with a default",
       [&] {
         QeSmartPtr<QeDbDictionaryWithDefault> d = QeDbDictionaryWithDefault::createObject();
         db->addObject(d.get());
         d->setDefaultId(standardStyle);
         return QeDbObjectPtr(d);
       },
       false},
      // Its records are read on their own, so the styles are listed
      // without them; files are written an empty list.
      {"dimension style table",
       [&] {
         QeSmartPtr<QeDbDimStyleTable> t = QeDbDimStyleTable::createObject();
         db->addObject(t.get());
         auto* impl = static_cast<QeDbDimStyleTableImpl*>(t->impl());
         impl->styleIds = {standardStyle, modelSpace->objectId()};
         return QeDbObjectPtr(t);
       },
       false, false},
      {"draw order table",
       [&] {
         QeDbSortentsTablePtr t = QeDbSortentsTable::createObject();
         db->addObject(t.get());
         t->tableImpl()->block = modelSpace->objectId();
         QeDbLinePtr first = QeDbLine::createObject();
         QeDbLinePtr second = QeDbLine::createObject();
         db->addObject(first.get(), modelSpace->objectId());
         db->addObject(second.get(), modelSpace->objectId());
         keep.push_back(first);
         keep.push_back(second);
         // The line made first gets the larger sort handle, 0x40 against 0x20, so the draw order
         // is the reverse of the order in which the lines were made. A table that fell back to the
         // order of creation would not match.
         t->setSortHandle(first->objectId(), 0x40);
         t->setSortHandle(second->objectId(), 0x20);
         return QeDbObjectPtr(t);
       },
       false},
      // Files name the elements' linetypes by their place in a table the
      // test filer does not keep.
      {"multiline style",
       [&] {
         QeSmartPtr<QeDbMlineStyle> m = QeDbMlineStyle::createObject();
         db->addObject(m.get());
         m->setName(QeString(u"TWIN"));
         m->setDescription(QeString(u"two lines"));
         m->setFlags(0x211);
         QeCmColor fill;
         fill.setColorIndex(3);
         m->setFillColor(fill);
         m->setStartAngle(1.25);
         m->setEndAngle(2.0);
         QeCmColor red;
         red.setColorIndex(1);
         m->addElement(0.5, red, QeDbObjectId());
         // The second line uses the fill colour, index 3, and the first index 1, at offsets on
         // both sides of the path. The two elements differ in each of these, so exchanging them
         // shows.
         m->addElement(-0.5, fill, QeDbObjectId());
         return QeDbObjectPtr(m);
       },
       false, false},
  };
  for (const Row& row : rows) {
    // The object is made here and then kept, so that what it refers to stays in the drawing while
    // later rows run.
    QeDbObjectPtr original = row.make();
    keep.push_back(original);
    roundTrip(row.name, original.get(), row.r12, row.dwgFile);
  }
}

// The page setup, the layout, the viewport and the dimension context data
// are described in DWG order; their DXF groups as the files hold them.
TEST_F(FieldWalkTest, DescribedInDwgOrderTheirDxfGroupsStandAsTheFilesHoldThem) {
  for (void (*init)() : {&qedbLayoutsInitClasses, &qedbContextDataInitClasses, &qedbDimensionContextDataInitClasses,
                         &qedbViewportInitClasses}) {
    try {
      init();
    } catch (const QeError&) {
    }
  }
  // The table is filled at once, so the objects in it are made in the order of the rows. The code
  // lists are written out by hand: a list taken from the description would only prove that the
  // description agrees with itself.
  const struct {
    const char* name;
    QeDbObjectPtr object;
    const char16_t* from;  // the marker the codes begin with
    std::vector<int> codes;
  } cases[] = {
      {"page setup", pageSetup(QeDbPlotSettings::createObject()), u"AcDbPlotSettings",
       {100, 1, 2, 4, 6, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141, 142, 143, 70, 72, 73, 74, 7, 75, 76, 77,
        78, 147, 148, 149, 333}},
      {"layout", layout(), u"AcDbLayout",
       {100, 1, 70, 71, 10, 20, 30, 11, 21, 31, 12, 22, 32, 14, 24, 34, 15, 25, 35, 146, 13, 23, 33, 16, 26, 36, 17,
        27, 37, 76, 330, 331, 345, 346}},
      {"viewport", viewport(), u"AcDbViewport",
       {100, 10, 20, 30, 40, 41, 69, 12, 22, 13, 23, 14, 24, 15, 25, 16, 26, 36, 17, 27, 37, 42, 43, 44, 45, 50, 51,
        72, 331, 90, 340, 1, 281, 71, 74, 110, 120, 130, 111, 121, 131, 112, 122, 132, 345, 346, 79, 146, 170, 61,
        332, 333, 348, 292, 282, 141, 142, 63, 421}},
      {"large radial dimension context data", dimensionData(QeDbRadialDimensionLargeObjectContextData::desc()),
       u"AcDbDimensionObjectContextData",
       {100, 2, 293, 10, 20, 294, 140, 298, 291, 70, 292, 71, 280, 295, 296, 297, 100, 11, 21, 31, 100, 12, 22, 32,
        13, 23, 33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keep.push_back(c.object);
    // The file-like filer is used so that each point shows as its separate groups. The lists above
    // can then tell 10, 20, 30 for a 3D point from 10, 20 for a 2D one.
    FileLikeDxfFiler filer;
    filer.db = db.get();
    filer.type = QeDbFilerType::kFile;
    filer.version = 31;
    c.object->writeDxfFields(&filer);
    std::vector<int> codes;
    for (const DxfGroup& g : filer.groups) {
      // The empty list doubles as the sign that the class's part has not begun. Groups are skipped
      // until the marker of the class comes; the marker itself is then the first entry, and all
      // later groups are taken, with further markers among them. That is why the dimension row
      // lists 100 three times.
      if (codes.empty() && !(g.code == 100 && std::get<QeString>(g.value) == QeString(c.from))) continue;
      codes.push_back(g.code);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

// Where DXF orders a class's groups apart from DWG, a round trip cannot tell
// a misplaced group: the view styles' groups as their files hold them.
TEST_F(FieldWalkTest, ViewStylesWriteTheirGroupsInTheFilesOrder) {
  qedbViewStylesInitClasses();
  // Both styles derive from one base style, whose groups come first: its marker, then 70, 3 and
  // 290. They are kept here once and put in front of each row's list.
  const std::vector<int> kBase = {100, 70, 3, 290};
  const struct {
    const char* name;
    QeDbObjectPtr style;
    std::vector<int> codes;
  } cases[] = {
      {"detail view style",
       QeDbObjectPtr(QeDbDetailViewStyle::createObject()),
       {100, 70, 71, 90, 71, 340, 62, 40, 340, 62, 40, 300, 40, 280, 71, 340, 90, 62, 71, 340, 62, 40, 90, 40, 90,
        300, 71, 340, 90, 62, 340, 90, 62, 280}},
      {"section view style",
       QeDbObjectPtr(QeDbSectionViewStyle::createObject()),
       {100, 70, 71, 90, 71, 340, 62, 40, 340, 340, 62, 40, 300, 40, 90, 40, 90, 71, 340, 90, 62, 340, 90, 62, 40,
        40, 40, 71, 340, 62, 40, 90, 40, 90, 300, 71, 62, 62, 300, 40, 90, 290, 290, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db->addObject(c.style.get());
    keep.push_back(c.style);
    BlkDxfFiler filer;
    filer.db = db.get();
    filer.type = QeDbFilerType::kFile;
    filer.version = 31;
    c.style->writeDxfFields(&filer);
    std::vector<int> codes;
    bool mine = false;
    for (const DxfGroup& g : filer.groups) {
      // Collecting begins at the marker of the shared base and not at that of the style itself, so
      // the groups of the base are part of what is compared.
      if (g.code == 100 && std::get<QeString>(g.value) == QeString(u"AcDbModelDocViewStyle")) mine = true;
      if (mine) codes.push_back(g.code);
    }
    std::vector<int> expected = kBase;
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
    EXPECT_EQ(codes, expected);
  }
}

// The same for the classes whose DXF moves a group of their DWG order: the
// groups from the class's own marker on.
TEST_F(FieldWalkTest, MovedGroupsStandWhereTheFilesHoldThem) {
  for (void (*init)() : {&qedbImagesInitClasses}) {
    try {
      init();
    } catch (const QeError&) {
    }
  }
  QeDbCirclePtr circle = QeDbCircle::createObject();
  db->addObject(circle.get(), modelSpace->objectId());
  circle->setRadius(2.0);
  // The thickness and the normal are moved off their defaults so that their groups, 39 and 210,
  // are written and have a place to be checked.
  circle->setThickness(0.5);
  circle->setNormal(QeGeVector3d(0, -1, 0));
  QeDbTracePtr trace = QeDbTrace::createObject();
  db->addObject(trace.get(), modelSpace->objectId());
  trace->setThickness(0.5);
  trace->setNormal(QeGeVector3d(0, -1, 0));
  QeDbShapePtr shape = QeDbShape::createObject();
  db->addObject(shape.get(), modelSpace->objectId());
  // The normal is left at its default here. The list expected of the shape therefore has a 39 but
  // no 210.
  shape->setThickness(0.5);
  shape->setShapeNumber(3);
  QeSmartPtr<QeDbRasterImageDef> def = QeDbRasterImageDef::createObject();
  db->addObject(def.get());
  QeSmartPtr<QeDbRasterImage> image = QeDbRasterImage::createObject();
  db->addObject(image.get(), modelSpace->objectId());
  QeDbTextPtr text = QeDbText::createObject();
  db->addObject(text.get(), modelSpace->objectId());
  fillText(text.get(), u"moved");
  QeSmartPtr<QeDbRText> rtext = QeDbRText::createObject();
  db->addObject(rtext.get(), modelSpace->objectId());
  rtext->setNormal(QeGeVector3d(0, -1, 0));
  rtext->setContents(QeString(u"$(getvar, dwgname)"));
  rtext->setTextStyle(standardStyle);
  QeSmartPtr<QeDbArcAlignedText> arcText = QeDbArcAlignedText::createObject();
  db->addObject(arcText.get(), modelSpace->objectId());
  arcText->setTextString(QeString(u"curved"));
  arcText->setTextStyle(standardStyle);
  const struct {
    const char* name;
    // A plain pointer into the smart pointers above, which have to stay alive until the loop is
    // over.
    const QeDbObject* object;
    const char16_t* marker;
    std::vector<int> codes;
  } cases[] = {
      {"circle", circle.get(), u"AcDbCircle", {100, 39, 10, 40, 210}},
      {"trace", trace.get(), u"AcDbTrace", {100, 10, 11, 12, 13, 39, 210}},
      {"shape", shape.get(), u"AcDbShape", {100, 39, 10, 40, 70}},
      {"image definition", def.get(), u"AcDbRasterImageDef", {100, 90, 1, 10, 20, 11, 21, 280, 281}},
      {"raster image", image.get(), u"AcDbRasterImage",
       {100, 90, 10, 11, 12, 13, 23, 340, 70, 280, 281, 282, 283, 360, 71, 91, 290}},
      // The vertical mode under a second marker of the same name.
      {"text", text.get(), u"AcDbText", {100, 39, 10, 40, 1, 50, 41, 51, 71, 72, 11, 210, 100, 73}},
      {"reactive text", rtext.get(), u"RText", {100, 10, 210, 50, 40, 7, 70, 1}},
      {"text along an arc", arcText.get(), u"AcDbArcAlignedText",
       {100, 1, 2, 3, 7, 10, 40, 41, 42, 43, 44, 45, 46, 50, 51, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 90, 210, 280,
        330}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This filer writes a 3D point as one group and a 2D point as two. In the lists above a 10
    // therefore stands alone for the circle, while the image definition shows 10 and 20.
    BlkDxfFiler filer;
    filer.db = db.get();
    filer.type = QeDbFilerType::kFile;
    filer.version = 31;
    c.object->writeDxfFields(&filer);
    std::vector<int> codes;
    // Turns true at the class's marker and stays so. The text row has a second marker of the same
    // name, which is collected like any other group.
    bool mine = false;
    for (const DxfGroup& g : filer.groups) {
      if (g.code == 100 && std::get<QeString>(g.value) == QeString(c.marker)) mine = true;
      if (mine) codes.push_back(g.code);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

// ---------------------------------------------------------------------------
// The walker's steps on a list of their own: a flag byte over defaults and
// a count that sizes an array.

struct Sample {
  double a = 0.0;
  double b = 1.0;
  std::int16_t mode = 0;
  std::vector<double> values;
  // Counts how often the walker asked for the array to be sized. The tests of bad counts look at
  // it to see that the failure came before any sizing.
  int resizes = 0;
};
// The steps below do not look at the object they are given but answer members of this one record.
// A test can therefore pass any object as the host, and has to set this record before each walk,
// as it keeps what the last walk left.
Sample g_sample;

// The steps for one element, run once for each index. Using at() means that an index outside the
// array raises an error in place of reading beyond it.
const QeDbFieldStepList& sampleElements() {
  static const QeDbFieldStep steps[] = {
      qefw::value("value", QeDbFieldType::kDouble, QeDwgKind::kBD, 40,
                  qefw::ref([](const QeDbObject*, int i) { return &g_sample.values.at(i); })),
  };
  static const QeDbFieldStepList list{"element", steps};
  return list;
}

// A set bit in the flag byte says that a value is at its default and does not follow: bit 1 for a,
// whose default is 0, and bit 2 for b, whose default is 1. The last argument of the count, 8, is
// the least number of bytes an element takes in the data, against which a count is checked.
const QeDbFieldStepList& sampleList() {
  static const QeDbFieldStep steps[] = {
      qefw::flags("defaults"),
      qefw::underBit(1, qefw::value("a", QeDbFieldType::kDouble, QeDwgKind::kRD, 41,
                                    qefw::ref([](const QeDbObject*, int) { return &g_sample.a; }))),
      qefw::underBit(2, qefw::value("b", QeDbFieldType::kDouble, QeDwgKind::kRD, 42,
                                    qefw::ref([](const QeDbObject*, int) { return &g_sample.b; }),
                                    QeDbFieldWhen::kAlways, 1.0)),
      qefw::value("mode", QeDbFieldType::kInt16, QeDwgKind::kBS, 70,
                  qefw::ref([](const QeDbObject*, int) { return &g_sample.mode; })),
      qefw::count(
          "values", QeDwgKind::kBL, 90, [](const QeDbObject*) { return static_cast<int>(g_sample.values.size()); },
          [](QeDbObject*, int n) {
            // Counted before the resize, so that a resize that fails on a huge count would still
            // be seen by the test.
            ++g_sample.resizes;
            g_sample.values.resize(static_cast<std::size_t>(n));
          },
          sampleElements(), 8),
  };
  static const QeDbFieldStepList list{"sample", steps};
  return list;
}

// A step's stated type must be its member's: the makers refuse the others
// while compiling. Sign may differ only through the unsigned types.
enum class Small : std::int16_t {};
enum class Wide : std::uint32_t {};
static_assert(qefw::detail::fits<std::int16_t>(QeDbFieldType::kInt16));
// An enum is taken as its underlying type, so a step may file one without a cast.
static_assert(qefw::detail::fits<Small>(QeDbFieldType::kInt16));
static_assert(qefw::detail::fits<Wide>(QeDbFieldType::kUInt32));
static_assert(qefw::detail::fits<double>(QeDbFieldType::kAngle));
static_assert(qefw::detail::fits<QeGeVector2d>(QeDbFieldType::kVector2d));
static_assert(!qefw::detail::fits<double>(QeDbFieldType::kInt16));
static_assert(!qefw::detail::fits<std::int32_t>(QeDbFieldType::kInt16));
// The same width is not enough. An unsigned member needs the unsigned type, and the line below
// refuses a signed member for the unsigned type.
static_assert(!qefw::detail::fits<std::uint16_t>(QeDbFieldType::kInt16));
static_assert(!qefw::detail::fits<std::int32_t>(QeDbFieldType::kUInt32));
static_assert(!qefw::detail::fits<bool>(QeDbFieldType::kUInt8));
static_assert(!qefw::detail::fits<QeGePoint3d>(QeDbFieldType::kPoint2d));
static_assert(!qefw::detail::fits<QeGePoint3d>(QeDbFieldType::kVector3d));
static_assert(!qefw::detail::fits<QeString>(QeDbFieldType::kNone));

// ---------------------------------------------------------------------------
// One description gives each form its list: the steps of the form, in DWG
// order but where a step names its place in DXF, under the DWG band where
// one is given, and without what has nothing to do in the form.

const QeDbFieldHook kDwgOnlyHook{[](QeDbObject*, QeDbDwgFiler*, QeDbFieldWalk&) {}};
// A hook's functions stand in the order DWG read, DWG write, DXF read, DXF write, and a missing
// one means that the hook has nothing to do there. This hook lives in DXF alone, the one above in
// DWG alone.
const QeDbFieldHook kDxfOnlyHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk&) {}};

// One table from which three lists are made. A DXF code of -1 keeps a value out of DXF, the form
// kNone keeps it out of DWG, and the flag byte and the handles stand in DWG only. The step named
// mode comes after a in DWG and moves in front of it in DXF, which is what dxfBefore says.
const QeDbDescribedFields& sampleDescription() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr auto a = qefw::ref([](const QeDbObject*, int) { return &g_sample.a; });
  constexpr auto b = qefw::ref([](const QeDbObject*, int) { return &g_sample.b; });
  constexpr auto mode = qefw::ref([](const QeDbObject*, int) { return &g_sample.mode; });
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"Sample"),
      qefw::flags("defaults"),
      qefw::only(kQeDbFieldR12, qefw::start("r12 start", kDxfOnlyHook)),
      qefw::hook("dwg hook", kDwgOnlyHook),
      qefw::dwgIn(qefwband::kFromAC1021, qefw::value("a", T::kDouble, K::kBD, 41, a)),
      qefw::value("dwg only", T::kDouble, K::kRD, -1, b),
      qefw::dxfBefore("a", qefw::value("mode", T::kInt16, K::kBS, 70, mode)),
      qefw::value("dxf only", T::kDouble, K::kNone, 42, b),
      // A place of release 12 only: DXF leaves the step where it stands.
      qefw::dxfBefore("r12 group", qefw::only(kQeDbFieldDxf, qefw::finish("dxf finish", kDxfOnlyHook))),
      qefw::only(kQeDbFieldR12, qefw::hook("r12 group", kDxfOnlyHook, 10)),
      qefw::handles(),
  };
  // The function at the end reads the groups of release 12 that no step claims. Its presence is
  // what gives the class a release 12 form, even if it does nothing as here.
  static const QeDbDescribedFields fields(
      {"AcDbSample", "SAMPLE", entries, nullptr, [](QeDbObject*, QeDbDxfFiler*, int) {}});
  return fields;
}

// A class on the sample: the sample's list of each form, then its own; no
// release 12 form.
const QeDbDescribedFields& derivedDescription() {
  static const QeDbFieldEntry entries[] = {
      qefw::part(sampleDescription()),
      qefw::subclass(u"Derived"),
      qefw::value("own", QeDbFieldType::kDouble, QeDwgKind::kBD, 43,
                  qefw::ref([](const QeDbObject*, int) { return &g_sample.b; })),
  };
  static const QeDbDescribedFields fields({"AcDbDerived", "DERIVED", entries});
  return fields;
}

TEST_F(FieldWalkTest, ADescriptionGivesEachFormItsStepsInItsOrder) {
  // Lists are compared by the names of their steps, which shows at once what was left out, added
  // or moved.
  auto names = [](const QeDbFieldStepList& list) {
    std::vector<std::string> out;
    for (const QeDbFieldStep& s : list.steps) out.emplace_back(s.name);
    return out;
  };
  const QeDbDescribedFields& fields = sampleDescription();
  const struct {
    const char* form;
    const QeDbFieldStepList& list;
    const char* name;
    bool r12;
    // Traced from the table, the DXF list loses the flag byte, the DWG hook, the DWG only value
    // and the handles. Release 12 loses the subclass marker as well and gains its own two steps.
    std::vector<std::string> steps;
  } cases[] = {
      {"DWG", fields.dwg(), "AcDbSample", false, {"defaults", "dwg hook", "a", "dwg only", "mode", "handles"}},
      {"DXF", fields.dxf(), "SAMPLE", false, {"subclass", "mode", "a", "dxf only", "dxf finish"}},
      {"release 12", fields.r12(), "SAMPLE", true, {"r12 start", "mode", "a", "dxf only", "r12 group"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(names(c.list), c.steps);
    EXPECT_STREQ(c.list.name, c.name);
    EXPECT_EQ(c.list.r12, c.r12);
    EXPECT_TRUE(c.list.described);
  }
  // The DWG band stands in DWG only.
  EXPECT_EQ(fields.dwg().steps[2].band, &qefwband::kFromAC1021);
  // Index 2 is the step a in both lists: it follows the defaults and the hook in DWG, and the
  // marker and mode in DXF.
  EXPECT_EQ(fields.dxf().steps[2].band, &qefwband::kAll);

  // A part walks the base's list of the form; a class without a reader of
  // release 12's other groups has no release 12 form.
  const QeDbDescribedFields& derived = derivedDescription();
  EXPECT_EQ(names(derived.dwg()), (std::vector<std::string>{"AcDbSample", "own"}));
  EXPECT_EQ(names(derived.dxf()), (std::vector<std::string>{"SAMPLE", "subclass", "own"}));
  // The part points to the base's own list instead of copying its steps, so the addresses are
  // equal.
  EXPECT_EQ(derived.dwg().steps[0].list, &fields.dwg());
  EXPECT_EQ(derived.dxf().steps[0].list, &fields.dxf());
  EXPECT_TRUE(derived.r12().steps.empty());
}

// A place that names no step of DXF or release 12 (misspelt, or a step of
// DWG only) stops the DXF list from being made, at its class's first DXF
// filing; the DWG list, which a drawing file read makes, does not look.
TEST_F(FieldWalkTest, APlaceNamingNoStepFailsTheDescription) {
  constexpr auto b = qefw::ref([](const QeDbObject*, int) { return &g_sample.b; });
  // The four places are a step of the class itself, a misspelt one, a step that DXF does not have
  // because its code is -1, and the base part, which goes by its DXF name. The second and the
  // third have to be refused.
  const struct {
    const char* place;
    bool made;
  } cases[] = {{"first", true}, {"frist", false}, {"dwg only", false}, {"SAMPLE", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    // The table and the description are made anew for each place, since the DXF list is built only
    // once for a description. The table is declared first because the description refers to it.
    const QeDbFieldEntry entries[] = {
        qefw::part(sampleDescription()),
        qefw::value("first", QeDbFieldType::kDouble, QeDwgKind::kBD, 44, b),
        qefw::value("dwg only", QeDbFieldType::kDouble, QeDwgKind::kBD, -1, b),
        qefw::dxfBefore(c.place, qefw::value("second", QeDbFieldType::kDouble, QeDwgKind::kBD, 45, b)),
    };
    const QeDbDescribedFields fields({"AcDbPlaced", "PLACED", entries});
    // The DWG list holds all four entries whatever the place says. DXF has three when it can be
    // made, as the DWG only value is not in it.
    EXPECT_EQ(fields.dwg().steps.size(), 4u);
    if (c.made) {
      EXPECT_EQ(fields.dxf().steps.size(), 3u);
      continue;
    }
    try {
      // The list is made on request, so the error is raised by this call and not when the
      // description was constructed.
      fields.dxf();
      ADD_FAILURE() << "made";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeKeyNotFound);
    }
  }
}

// Kinds that file a double their own way, and a member of their own.
struct DoubleOfItsOwn {
  using Member = double;
  static constexpr const char* kName = "double of its own";
};
struct Pair {
  double first = 0.0;
  double second = 0.0;
  bool operator==(const Pair&) const = default;
};
Pair g_pair;
// This kind and the other two have a member type and a name but no filing functions. The test
// below compares steps and files nothing, so these are enough.
struct PairOfItsOwn {
  using Member = Pair;
  static constexpr const char* kName = "pair of its own";
};
// It has the same member type as the kind above. The check must still tell the two apart, because
// the kind is the stored type when a member is not one of the walker's own types.
struct AnotherPairOfItsOwn {
  using Member = Pair;
  static constexpr const char* kName = "another pair of its own";
};

// Steps of one description that share a name are one field: one member, of
// one stored type and unit, whatever forms they file in. A part is its own
// description's business.
TEST_F(FieldWalkTest, StepsSharingANameFileOneMemberOfOneTypeAndUnit) {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr auto a = qefw::ref([](const QeDbObject*, int) { return &g_sample.a; });
  constexpr auto b = qefw::ref([](const QeDbObject*, int) { return &g_sample.b; });
  constexpr auto pair = qefw::ref([](const QeDbObject*, int) { return &g_pair; });
  const QeDbFieldEntry dwgDouble = qefw::only(kQeDbFieldDwg, qefw::value("x", T::kDouble, K::kBD, -1, a));
  const QeDbFieldEntry dwgAngle = qefw::only(kQeDbFieldDwg, qefw::value("x", T::kAngle, K::kBD, -1, a));
  const QeDbFieldEntry dwgPair = qefw::only(kQeDbFieldDwg, qefw::value<PairOfItsOwn>("p", -1, pair));
  const struct {
    const char* what;
    QeDbFieldEntry dwg;
    QeDbFieldEntry other;
    // What the check names as the difference, or null where the two steps may share the name.
    const char* differs;
  } cases[] = {
      {"the same field in DXF", dwgDouble, qefw::only(kQeDbFieldDxf, qefw::value("x", T::kDouble, K::kNone, 40, a)),
       nullptr},
      {"another name", dwgDouble, qefw::only(kQeDbFieldDxf, qefw::value("y", T::kAngle, K::kNone, 50, b)), nullptr},
      {"a double in DWG, an angle in DXF", dwgDouble,
       qefw::only(kQeDbFieldDxf, qefw::value("x", T::kAngle, K::kNone, 50, a)), "unit"},
      {"another member in release 12", dwgDouble,
       qefw::only(kQeDbFieldR12, qefw::value("x", T::kDouble, K::kNone, 40, b)), "member"},
      {"a kind filing the double", dwgDouble, qefw::only(kQeDbFieldDxf, qefw::value<DoubleOfItsOwn>("x", 40, a)),
       nullptr},
      {"a kind filing the angle", dwgAngle, qefw::only(kQeDbFieldDxf, qefw::value<DoubleOfItsOwn>("x", 40, a)),
       "unit"},
      {"the same kind of a member of its own", dwgPair, qefw::value<PairOfItsOwn>("p", 40, pair), nullptr},
      {"another kind of a member of its own", dwgPair, qefw::value<AnotherPairOfItsOwn>("p", 40, pair),
       "stored type"},
      {"a step of a part", dwgDouble, qefw::part(sampleDescription()), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker between the two steps keeps them from being neighbours, so the check has to
    // compare across the list and not just one step with the next.
    const QeDbFieldEntry entries[] = {c.dwg, qefw::subclass(u"Named"), c.other};
    const QeDbDescribedFields fields({"AcDbNamed", "NAMED", entries, nullptr, [](QeDbObject*, QeDbDxfFiler*, int) {}});
    const QeDbFieldStepList* forms[] = {&fields.dwg(), &fields.dxf(), &fields.r12()};
    // The three lists are handed over together, since two steps with one name may stand in
    // different forms. No object is needed, as the accessors here ignore the one they are given.
    const QeDbFieldNameClash clash = qedbFieldsNameClash(forms, nullptr);
    if (!c.differs) {
      EXPECT_EQ(clash.name, nullptr);
      continue;
    }
    ASSERT_NE(clash.name, nullptr);
    EXPECT_STREQ(clash.name, c.dwg.step.name);
    EXPECT_STREQ(clash.differs, c.differs);
  }
}

TEST_F(FieldWalkTest, FlagBitsStandForDefaultsAndCountsSizeTheirArray) {
  QeDbTextPtr host = QeDbText::createObject();
  struct Case {
    double a, b;
    std::vector<double> values;
    // The flag byte expected for the values, as the sum of the bits of those at their defaults. In
    // the second case b is 1.0 and a is not 0, so the byte is 2.
    std::uint8_t flags;
  };
  const Case cases[] = {
      {0.0, 1.0, {}, 3},
      {2.0, 1.0, {1.5, 2.5}, 2},
      {0.0, 4.0, {7.0}, 1},
      {1e-12, 1.0 + 1e-12, {}, 3},  // within the tolerance of the defaults
  };
  for (const Case& c : cases) {
    g_sample = Sample{c.a, c.b, 5, c.values};
    BlkDwgFiler out(db.get(), QeDbFilerType::kFile, 31);
    qedbFieldsWriteDwg(sampleList(), host.get(), &out);
    out.rewind();
    // The flag byte comes first in the data, so it can be read on its own. The filer then goes
    // back to the start for the walker.
    EXPECT_EQ(out.rdUInt8(), c.flags);
    out.rewind();
    // The members are set to 9 before reading. A value that only the flag byte speaks for must
    // then be put back to its default, and not just be passed over.
    g_sample = Sample{9.0, 9.0, 0, {}};
    qedbFieldsReadDwg(sampleList(), host.get(), &out);
    // A value within the tolerance comes back as the exact default: 1e-12 is read as 0.0, since
    // the flag bit carries no more than that.
    EXPECT_EQ(g_sample.a, (c.flags & 1) ? 0.0 : c.a);
    EXPECT_EQ(g_sample.b, (c.flags & 2) ? 1.0 : c.b);
    EXPECT_EQ(g_sample.mode, 5);
    EXPECT_EQ(g_sample.values, c.values);
    // All the bytes must be used. A reader that skipped a value would leave some behind, even if
    // the members compared above happened to agree.
    EXPECT_EQ(out.bytesRemaining(), 0);
  }
}

TEST_F(FieldWalkTest, ACountLargerThanTheDataLeftFailsBeforeSizingAnything) {
  QeDbTextPtr host = QeDbText::createObject();
  // DWG: a count of a million elements of eight bytes with two left.
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kCopy, 31);
  // 3 says that a and b are both at their defaults, so neither follows. Next come the mode, the
  // count of 1000000 and only two doubles, which is 16 bytes where 8000000 are announced.
  dwg.wrUInt8(3);
  dwg.wrInt16(0);
  dwg.wrInt32(1000000);
  dwg.wrDouble(1.0);
  dwg.wrDouble(2.0);
  dwg.rewind();
  g_sample = Sample{};
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDwg(sampleList(), host.get(), &dwg); }), eQeEndOfFile);
  // The error alone would not do, since an array sized to a million elements and then abandoned
  // would give the same code.
  EXPECT_EQ(g_sample.resizes, 0);

  // DXF: the count group against the filer's bytes left.
  struct BoundedDxf : BlkDxfFiler {
    // Room for two elements of 8 bytes, against the 1 << 30 that the count group announces.
    std::int64_t bytesRemaining() const override { return 16; }
  } dxf;
  dxf.addInt(70, 1);
  dxf.addInt(90, 1 << 30);
  dxf.add(40, 1.0);
  g_sample = Sample{};
  // The DXF walk begins at a subclass marker, and the sample list has none of its own. It is
  // therefore taken as a part behind a marker.
  const QeDbFieldStep section[] = {qefw::subclass(u"Sample"), qefw::part(sampleList())};
  const QeDbFieldStepList list{"sample", section};
  // The marker has to be the first group, so it is put in front of the three groups added above.
  dxf.groups.insert(dxf.groups.begin(), DxfGroup{100, QeString(u"Sample")});
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDxf(list, host.get(), &dxf); }), eQeEndOfFile);
  EXPECT_EQ(g_sample.resizes, 0);

  // A negative count fails too; an honest one fills its elements in order.
  const struct {
    std::int64_t count;
    // The bytes left, or -1 when the filer cannot tell, and then the count is taken as it is. With
    // 100 bytes left and 8 for an element, 12 elements need 96 and pass, while 13 need 104 and
    // fail.
    std::int64_t left;
    int expected;
  } counts[] = {{-1, 100, -1}, {13, 100, -1}, {12, 100, 12}, {5, -1, 5}, {0, 0, 0}};
  for (const auto& c : counts) {
    // The function is called twice: first to see whether it raises, then for its result. A raised
    // error is turned into -1 so that both outcomes fit in one column of the table.
    const int got = blkErrorCode([&] { qedbFieldCheckedCount(c.count, c.left, 8); }) ? -1
                                                                                      : qedbFieldCheckedCount(c.count, c.left, 8);
    EXPECT_EQ(got, c.expected) << c.count << " of " << c.left;
  }
  BlkDxfFiler honest;
  honest.groups.push_back(DxfGroup{100, QeString(u"Sample")});
  honest.addInt(70, 2);
  honest.addInt(90, 2);
  honest.add(40, 1.5);
  honest.add(40, 2.5);
  g_sample = Sample{};
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &honest));
  EXPECT_EQ(g_sample.values, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(g_sample.mode, 2);
}


// ---------------------------------------------------------------------------
// A kind of value the walker has never heard of: a fraction, two shorts in
// DWG and one "n/d" text in DXF, at its default 0/1. The walker hands it
// its member in every direction, flag bits and counts included.

struct Fraction {
  std::int16_t n = 0;
  std::int16_t d = 1;
  bool operator==(const Fraction&) const = default;
};

// A kind is a type with a member type, a name and one function for each direction. The walker
// calls these with the member itself, so the kind need not know where the member is kept.
struct FractionKind {
  using Member = Fraction;
  static constexpr const char* kName = "fraction";
  static void dwgIn(Fraction& f, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    f.n = filer->rdInt16();
    f.d = filer->rdInt16();
  }
  static void dwgOut(const Fraction& f, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    filer->wrInt16(f.n);
    filer->wrInt16(f.d);
  }
  static void dxfIn(Fraction& f, const QeDbFieldStep&, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
    QeString text;
    filer->rdString(text);
    const std::string s = text.toUtf8();
    const auto slash = s.find('/');
    // For the text 3/4 the slash is at position 1, so the part before it gives 3 and the part
    // after it gives 4.
    f.n = static_cast<std::int16_t>(std::stoi(s.substr(0, slash)));
    f.d = static_cast<std::int16_t>(std::stoi(s.substr(slash + 1)));
  }
  static void dxfOut(const Fraction& f, const QeDbFieldStep& step, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    // The code comes from the step and not from the kind. That lets the same kind file the single
    // fraction under 1 and the elements under 2.
    filer->wrString(step.dxf, QeString::fromUtf8(std::to_string(f.n) + "/" + std::to_string(f.d)));
  }
};

struct Fractions {
  Fraction one;
  std::vector<Fraction> many;
};
Fractions g_fractions;

const QeDbFieldStepList& fractionElements() {
  static const QeDbFieldStep steps[] = {qefw::value<FractionKind>(
      "element", 2, qefw::ref([](const QeDbObject*, int i) { return &g_fractions.many.at(static_cast<std::size_t>(i)); }))};
  static const QeDbFieldStepList list{"fraction element", steps};
  return list;
}

// The single fraction has its flag bit in DWG and is left out of DXF at its default. An element
// takes at least 4 bytes, two shorts, and that is the last argument of the count.
const QeDbFieldStepList& fractionList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Fractions"),
      qefw::flags("defaults"),
      qefw::underBit(1, qefw::value<FractionKind>("one", 1,
                                                  qefw::ref([](const QeDbObject*, int) { return &g_fractions.one; }),
                                                  QeDbFieldWhen::kNotDefault)),
      qefw::count(
          "many", QeDwgKind::kBL, 90, [](const QeDbObject*) { return static_cast<int>(g_fractions.many.size()); },
          [](QeDbObject*, int n) { g_fractions.many.resize(static_cast<std::size_t>(n)); }, fractionElements(), 4),
  };
  static const QeDbFieldStepList list{"fractions", steps};
  return list;
}

TEST_F(FieldWalkTest, AKindOfItsOwnFilesItsMembersInEveryDirection) {
  QeDbTextPtr host = QeDbText::createObject();
  // The first case has nothing at its default. The second is all defaults: the fraction 0/1 and an
  // empty list, so its DWG data is the flag byte and a count of zero.
  const Fractions cases[] = {{{3, 4}, {{1, 2}, {5, 6}}}, {{0, 1}, {}}};
  for (const Fractions& c : cases) {
    // DWG: the flag bit stands for the default, the kind writes the rest.
    g_fractions = c;
    BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
    qedbFieldsWriteDwg(fractionList(), host.get(), &dwg);
    dwg.rewind();
    EXPECT_EQ(dwg.rdUInt8(), c.one == Fraction{} ? 1 : 0);
    dwg.rewind();
    // 7/7 is neither of the two cases, so a default that the flag bit speaks for has to be put
    // back by the reader.
    g_fractions = {{7, 7}, {}};
    qedbFieldsReadDwg(fractionList(), host.get(), &dwg);
    EXPECT_EQ(g_fractions.one, c.one);
    EXPECT_EQ(g_fractions.many, c.many);
    EXPECT_EQ(dwg.bytesRemaining(), 0);

    // DXF: a default is left out where the step says so.
    g_fractions = c;
    BlkDxfFiler dxf;
    qedbFieldsWriteDxf(fractionList(), host.get(), &dxf);
    // The group is looked for by its text. It must be there for 3/4 and missing for 0/1, where the
    // step leaves the default out.
    EXPECT_EQ(dxf.findGroup(1, QeString(u"3/4")) >= 0, !(c.one == Fraction{}));
    g_fractions = {{7, 7}, {}};
    dxf.pos = 0;
    EXPECT_TRUE(qedbFieldsReadDxf(fractionList(), host.get(), &dxf));
    EXPECT_EQ(g_fractions.many, c.many);
    // With the group left out, nothing is read for the member. It is compared only in the case
    // where it was written.
    if (!(c.one == Fraction{})) {
      EXPECT_EQ(g_fractions.one, c.one);
    }
  }

  // A group past the count is read and dropped, not stored out of bounds.
  BlkDxfFiler extra;
  extra.addText(100, u"Fractions");
  // The count is one and two elements follow, so the second has no place in the array.
  extra.addInt(90, 1);
  extra.addText(2, u"1/3");
  extra.addText(2, u"2/3");
  g_fractions = {};
  EXPECT_TRUE(qedbFieldsReadDxf(fractionList(), host.get(), &extra));
  ASSERT_EQ(g_fractions.many.size(), 1u);
  EXPECT_EQ(g_fractions.many[0], (Fraction{1, 3}));
  // The group that was dropped still has to be used up, or the next reader would find it.
  EXPECT_TRUE(extra.atEOF());

  // A constant keeps no member: its default is written, what is read dropped.
  static const QeDbFieldStep constants[] = {
      qefw::subclass(u"Constants"),
      qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("reserved", 72, 3.0),
      qefw::value<FractionKind>("one", 1, qefw::ref([](const QeDbObject*, int) { return &g_fractions.one; })),
  };
  const QeDbFieldStepList constantList{"constants", constants};
  g_fractions = {{2, 5}, {}};
  BlkDwgFiler words(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(constantList, host.get(), &words);
  words.rewind();
  // The constant has no member; its default of 3 goes out as a short in front of the fraction.
  EXPECT_EQ(words.rdInt16(), 3);
  BlkDwgFiler other(db.get(), QeDbFilerType::kFile, 31);
  // The first short is some other value than the constant. It has to be read so that the next two
  // land in the fraction, but it changes nothing and raises no error.
  other.wrInt16(-9);
  other.wrInt16(1);
  other.wrInt16(8);
  other.rewind();
  qedbFieldsReadDwg(constantList, host.get(), &other);
  EXPECT_EQ(g_fractions.one, (Fraction{1, 8}));
  BlkDxfFiler groups;
  qedbFieldsWriteDxf(constantList, host.get(), &groups);
  // Group 0 is the marker, so the constant is group 1. The test stops here if there are fewer, as
  // the next two lines use that index.
  ASSERT_GE(groups.groups.size(), 2u);
  EXPECT_EQ(groups.groups[1].code, 72);
  EXPECT_EQ(std::get<std::int64_t>(groups.groups[1].value), 3);
  BlkDxfFiler dropped;
  dropped.addText(100, u"Constants");
  dropped.addInt(72, 40);
  dropped.addText(1, u"4/9");
  EXPECT_TRUE(qedbFieldsReadDxf(constantList, host.get(), &dropped));
  EXPECT_EQ(g_fractions.one, (Fraction{4, 9}));

  // Two objects differ where their fractions differ.
  static const QeDbFieldStep own[] = {qefw::value<FractionKind>(
      "own", 1, qefw::ref([](const QeDbObject* o, int) {
        // The accessor answers one fraction for the null object and another for the host, and so
        // makes two objects to compare out of one global record.
        return o == nullptr ? &g_fractions.one : &g_fractions.many.at(0);
      }))};
  const QeDbFieldStepList ownList{"own", own};
  g_fractions = {{1, 3}, {{1, 3}}};
  EXPECT_TRUE(qedbFieldsEqual(ownList, nullptr, host.get()));
  // 1/3 against 1/4: the numerators still agree, so the comparison has to look at the whole
  // fraction.
  g_fractions.many[0].d = 4;
  EXPECT_FALSE(qedbFieldsEqual(ownList, nullptr, host.get()));
}

// ---------------------------------------------------------------------------
// A reference that DWG keeps as an id and DXF as the record's name.

struct References {
  QeDbObjectId plain;   // null without a database, always written
  QeDbObjectId strict;  // fails without a database, written while live
};
References g_refs;

// The strict reference notes a bit in the walk's switches when its group is read. The finish step
// at the end of the record looks for that bit and clears the reference when no group came, so an
// old value does not stay behind in the object.
const QeDbFieldStepList& referenceList() {
  using Plain = qefwkind::RecordByName<QeDbBlockNames>;
  using Strict = qefwkind::RecordByName<QeDbBlockNames, QeDbNoDatabase::kFail, QeDbNameWrite::kLiveNamed>;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"References"),
      qefw::value<Plain>("plain", 2, qefw::ref([](const QeDbObject*, int) { return &g_refs.plain; })),
      qefw::noting(1u << 30, qefw::value<Strict>("strict", 3, qefw::ref([](const QeDbObject*, int) {
                                                   return &g_refs.strict;
                                                 }))),
      qefw::finish("came", *[] {
        // The hook is static because the steps refer to it for as long as the list lives. The
        // lambda around it makes it on the spot and is called once, when the table is filled.
        static const QeDbFieldHook h{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                       if (!(w.switches & (1u << 30))) g_refs.strict = QeDbObjectId();
                                     }};
        return &h;
      }()),
  };
  static const QeDbFieldStepList list{"references", steps};
  return list;
}

TEST_F(FieldWalkTest, AReferenceIsAnIdInDwgAndItsRecordsNameInDxf) {
  QeDbTextPtr host = QeDbText::createObject();
  const QeDbObjectId kept = addBlock(u"Kept")->objectId();
  QeDbObjectId goneId;
  {
    QeSmartPtr<QeDbBlockTableRecord> gone = addBlock(u"Gone");
    goneId = gone->objectId();
    // Erasing leaves the id as it is, so goneId still names a record, but one that is no longer
    // live.
    gone->erase();
  }

  // DWG: both ids among the handles, as they stand.
  g_refs = {kept, goneId};
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(referenceList(), host.get(), &dwg);
  // The erased record's id is written like the other one. DWG keeps the reference as it stands,
  // while DXF, further down, has no name to give for it.
  EXPECT_EQ(dwg.handles, (std::vector<QeDbObjectId>{kept, goneId}));
  dwg.rewind();
  g_refs = {};
  qedbFieldsReadDwg(referenceList(), host.get(), &dwg);
  EXPECT_EQ(g_refs.plain, kept);
  EXPECT_EQ(g_refs.strict, goneId);

  // DXF writes names; a record erased or none only where the step says so.
  struct Write {
    References refs;
    // The groups expected, without the marker. For an erased or a null id the plain reference
    // writes an empty name and the strict one writes no group at all.
    std::vector<std::pair<int, const char16_t*>> groups;
  };
  const Write writes[] = {
      {{kept, kept}, {{2, u"Kept"}, {3, u"Kept"}}},
      {{goneId, goneId}, {{2, u""}}},
      {{QeDbObjectId(), QeDbObjectId()}, {{2, u""}}},
  };
  for (const Write& c : writes) {
    g_refs = c.refs;
    BlkDxfFiler dxf;
    qedbFieldsWriteDxf(referenceList(), host.get(), &dxf);
    std::vector<std::pair<int, QeString>> got;
    for (const DxfGroup& g : dxf.groups)
      if (g.code != 100) got.emplace_back(g.code, std::get<QeString>(g.value));
    std::vector<std::pair<int, QeString>> want;
    for (const auto& [code, name] : c.groups) want.emplace_back(code, QeString(name));
    EXPECT_EQ(got, want);
  }

  // DXF reads names in the filer's database (an unknown one is null), and
  // the read notes that it came.
  BlkDxfFiler named;
  named.db = db.get();
  named.addText(100, u"References");
  named.addText(2, u"Nowhere");
  named.addText(3, u"Kept");
  // Both members hold other ids before the read, so the null and the new id found below can only
  // come from it.
  g_refs = {kept, goneId};
  EXPECT_TRUE(qedbFieldsReadDxf(referenceList(), host.get(), &named));
  EXPECT_TRUE(g_refs.plain.isNull());
  EXPECT_EQ(g_refs.strict, kept);

  // Without a database: null, or the read fails where the step says so.
  BlkDxfFiler loose;
  loose.addText(100, u"References");
  loose.addText(2, u"Kept");
  g_refs = {kept, kept};
  EXPECT_TRUE(qedbFieldsReadDxf(referenceList(), host.get(), &loose));
  EXPECT_TRUE(g_refs.plain.isNull());
  EXPECT_TRUE(g_refs.strict.isNull());  // no group 3: the finish saw nothing come
  loose.addText(3, u"Kept");
  // The same groups are read again from the start, now with a name for the strict reference. The
  // plain one still turns to null, and the strict one makes the whole read fail.
  loose.pos = 0;
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDxf(referenceList(), host.get(), &loose); }), eQeNoDatabase);
}

// A reference its class resolves: the id written is the class's answer,
// DXF may leave the name out, a DWG read has its follow-up, and a class may
// keep the name in DWG too.
struct Resolved {
  QeDbObjectId kept;
  QeDbObjectId answer;  // what the class resolves the reference to
  std::vector<QeString> names;
  int dwgReads = 0;
};
Resolved g_resolved;

// What a resolved reference asks of its class. filed gives the id to write in place of the member,
// dxfNamed says whether DXF writes the name, byName turns a name that was read into an id, and
// dwgRead is called after an id was read from DWG. The last two leave a trace for the test.
struct BlocksResolved {
  static void byName(QeDbObjectId& id, QeDbObject*, QeDbFiler* f, const QeString& name) {
    g_resolved.names.push_back(name);
    id = QeDbBlockNames::find(f->database(), name);
  }
  static QeString nameOf(const QeDbObjectId& id) { return QeDbBlockNames::name(id); }
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject*) { return g_resolved.answer; }
  static bool dxfNamed(const QeDbObjectId& id, const QeDbObject*, QeDbDxfFiler*) { return !id.isNull(); }
  static void dwgRead(QeDbObjectId&, QeDbObject*, QeDbDwgFiler*) { ++g_resolved.dwgReads; }
};
// The same class but for one constant, which makes DWG hold the name in place of the id.
struct BlocksByNameInDwg : BlocksResolved {
  static constexpr bool kDwgName = true;
};

TEST_F(FieldWalkTest, AResolvedReferenceFilesWhatItsClassResolvesItTo) {
  QeDbTextPtr host = QeDbText::createObject();
  const QeDbObjectId first = addBlock(u"First")->objectId();
  const QeDbObjectId second = addBlock(u"Second")->objectId();
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Resolved"),
      qefw::value<qefwkind::ResolvedRecord<BlocksResolved>>("id", 2, qefw::ref([](const QeDbObject*, int) {
                                                              return &g_resolved.kept;
                                                            })),
  };
  static const QeDbFieldStep namedSteps[] = {
      qefw::value<qefwkind::ResolvedRecord<BlocksByNameInDwg>>("name", -1, qefw::ref([](const QeDbObject*, int) {
                                                                 return &g_resolved.kept;
                                                               })),
  };
  const QeDbFieldStepList list{"resolved", steps};
  const QeDbFieldStepList namedList{"resolved by name", namedSteps};

  // DWG: the class's answer among the handles; read, as it stands, then the
  // class's follow-up.
  g_resolved = {first, second, {}, 0};
  // The member holds the first block and the class answers the second. Finding the second among
  // the handles shows that the answer was written and not the member.
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(list, host.get(), &dwg);
  EXPECT_EQ(dwg.handles, (std::vector<QeDbObjectId>{second}));
  dwg.rewind();
  // Cleared, so that the id found after the read comes from the data.
  g_resolved.kept = QeDbObjectId();
  qedbFieldsReadDwg(list, host.get(), &dwg);
  EXPECT_EQ(g_resolved.kept, second);
  EXPECT_EQ(g_resolved.dwgReads, 1);

  // DXF: the answer's name, unless the class leaves it out; read by name
  // through the class.
  for (const bool none : {false, true}) {
    g_resolved.answer = none ? QeDbObjectId() : second;
    BlkDxfFiler out;
    qedbFieldsWriteDxf(list, host.get(), &out);
    // One group is the marker alone, two are the marker and the name. A null answer makes the
    // class leave the name out.
    ASSERT_EQ(out.groups.size(), none ? 1u : 2u);
    if (!none) {
      EXPECT_EQ(std::get<QeString>(out.groups[1].value), QeString(u"Second"));
    }
  }
  BlkDxfFiler in;
  in.db = db.get();
  in.addText(100, u"Resolved");
  in.addText(2, u"First");
  // Emptied before the read, so that the list of names holds what this one read asked for.
  g_resolved = {};
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
  EXPECT_EQ(g_resolved.kept, first);
  EXPECT_EQ(g_resolved.names, (std::vector<QeString>{QeString(u"First")}));

  // A class keeping the name in DWG writes the answer's name and reads
  // through the class; no handle.
  g_resolved = {QeDbObjectId(), first, {}, 0};
  BlkDwgFiler named(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(namedList, host.get(), &named);
  // The name is part of the bytes, so nothing may be added to the handles. A handle too many would
  // shift the references of all that is filed after it.
  EXPECT_TRUE(named.handles.empty());
  named.rewind();
  EXPECT_EQ(named.rdString(), QeString(u"First"));
  named.rewind();
  qedbFieldsReadDwg(namedList, host.get(), &named);
  EXPECT_EQ(g_resolved.names, (std::vector<QeString>{QeString(u"First")}));
  // The follow-up belongs to reading an id. A name read from DWG goes through byName and does not
  // call it.
  EXPECT_EQ(g_resolved.dwgReads, 0);
}

// A list of ids: in DXF its count makes room and each id group, wherever
// it comes, adds to the list; written, the count and then the ids.
TEST_F(FieldWalkTest, AnIdListTakesEachIdGroupItsCountMadeRoomFor) {
  // The accessors capture nothing and so can name only variables that live as long as the program.
  // They keep their values between tests, which is why they are set before each walk.
  static QeDbObjectIdArray ids;
  static std::int16_t flag = 0;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Ids"),
      qefw::value<qefwkind::IdList<330>>("ids", 90, qefw::ref([](const QeDbObject*, int) { return &ids; })),
      qefw::value("flag", QeDbFieldType::kInt16, QeDwgKind::kBS, 70, qefw::ref([](const QeDbObject*, int) { return &flag; })),
  };
  const QeDbFieldStepList list{"ids", steps};
  QeDbTextPtr host = QeDbText::createObject();
  const QeDbObjectId a = addBlock(u"A")->objectId();
  const QeDbObjectId b = addBlock(u"B")->objectId();

  ids = {};
  ids.append(a);
  ids.append(b);
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(list, host.get(), &dwg);
  dwg.rewind();
  // Emptied, since reading adds to the list. What was there before would otherwise be counted with
  // what is read.
  ids = {};
  qedbFieldsReadDwg(list, host.get(), &dwg);
  ASSERT_EQ(ids.length(), 2u);
  EXPECT_EQ(ids[0], a);
  EXPECT_EQ(ids[1], b);

  BlkDxfFiler out;
  qedbFieldsWriteDxf(list, host.get(), &out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  // The count under 90 stands before the ids, and the flag follows them as the next step of the
  // list.
  EXPECT_EQ(codes, (std::vector<int>{100, 90, 330, 330, 70}));

  // Each id group adds one, before its count or after another group.
  BlkDxfFiler in;
  in.addText(100, u"Ids");
  // The first id comes before the count and the second after another group. The count says 1 while
  // two ids come, so the count makes room but sets no limit.
  in.addText(330, u"1F");
  in.addInt(90, 1);
  in.addInt(70, 4);
  in.addText(330, u"20");
  ids = {};
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
  EXPECT_EQ(ids.length(), 2u);
  EXPECT_EQ(flag, 4);
}

// ---------------------------------------------------------------------------
// A counted run: its count, then its elements, in DWG as in DXF.

struct Runs {
  std::vector<std::int32_t> pairs;
  std::int32_t after = 0;
};
Runs g_runs;

// The count is given in pairs, so a count of 2 means four elements. In DXF the elements and the
// step after them both use the code 90, so only the count tells where the run ends.
const QeDbFieldStepList& runList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Runs"),
      qefw::value<qefwkind::CountedRun<qefwkind::Int32Element, 90, 2, 2>>(
          "pairs", 94, qefw::ref([](const QeDbObject*, int) { return &g_runs.pairs; })),
      // The group its elements use, after them.
      qefw::value("after", QeDbFieldType::kInt32, QeDwgKind::kBL, 90,
                  qefw::ref([](const QeDbObject*, int) { return &g_runs.after; })),
  };
  static const QeDbFieldStepList list{"runs", steps};
  return list;
}

TEST_F(FieldWalkTest, ACountedRunReadsItsCountThenAsManyElements) {
  QeDbTextPtr host = QeDbText::createObject();
  // DWG counts pairs; a lone element at the end is not written.
  g_runs = {{1, 2, 3, 4, 5}, 7};
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(runList(), host.get(), &dwg);
  dwg.rewind();
  // Five elements make two whole pairs, 5 / 2 = 2. The fifth has no partner and is left out of the
  // data.
  EXPECT_EQ(dwg.rdInt32(), 2);
  dwg.rewind();
  g_runs = {};
  qedbFieldsReadDwg(runList(), host.get(), &dwg);
  EXPECT_EQ(g_runs.pairs, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(g_runs.after, 7);

  // A count below zero, or beyond what the data left holds, fails before
  // anything is sized.
  for (const std::int32_t count : {-1, 1 << 20, 0x40000000}) {
    // The first count is negative and the second asks for 2097152 elements with only one in the
    // data. The third makes 0x80000000 elements, one more than a signed 32-bit number can hold, so
    // the check must not be fooled by a product that wraps.
    BlkDwgFiler bad(db.get(), QeDbFilerType::kFile, 31);
    bad.wrInt32(count);
    bad.wrInt32(1);
    bad.rewind();
    g_runs = {};
    EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDwg(runList(), host.get(), &bad); }), eQeObjectImproperlyRead)
        << count;
    // The capacity and not the size is looked at, as an array that was made large and then emptied
    // again would still show its memory here.
    EXPECT_EQ(g_runs.pairs.capacity(), 0u) << count;
  }

  // DXF writes every element; a read takes as many as counted and leaves
  // a group beyond them, of the same code, to the step after.
  g_runs = {{1, 2, 3}, 9};
  BlkDxfFiler out;
  qedbFieldsWriteDxf(runList(), host.get(), &out);
  std::vector<std::pair<int, std::int64_t>> groups;
  for (const DxfGroup& g : out.groups)
    if (g.code != 100) groups.emplace_back(g.code, std::get<std::int64_t>(g.value));
  // Three elements give a count of one pair, yet all three are written. The last 90 is the value
  // of the step after the run.
  EXPECT_EQ(groups, (std::vector<std::pair<int, std::int64_t>>{{94, 1}, {90, 1}, {90, 2}, {90, 3}, {90, 9}}));

  BlkDxfFiler in;
  in.addText(100, u"Runs");
  // One pair is announced, so 5 and 6 belong to the run. The third group has the same code and
  // goes to the step after it.
  in.addInt(94, 1);
  in.addInt(90, 5);
  in.addInt(90, 6);
  in.addInt(90, 8);
  g_runs = {};
  EXPECT_TRUE(qedbFieldsReadDxf(runList(), host.get(), &in));
  EXPECT_EQ(g_runs.pairs, (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(g_runs.after, 8);

  // A run cut short by another group ends there.
  BlkDxfFiler shortRun;
  shortRun.addText(100, u"Runs");
  // Three pairs are announced and a single element comes before the next marker. The run keeps
  // that one and takes the marker for its end, without an error.
  shortRun.addInt(94, 3);
  shortRun.addInt(90, 5);
  shortRun.addText(100, u"Next");
  g_runs = {};
  EXPECT_TRUE(qedbFieldsReadDxf(runList(), host.get(), &shortRun));
  EXPECT_EQ(g_runs.pairs, (std::vector<std::int32_t>{5}));
}

// A count whose elements come as groups of their own, wherever the record
// puts them.
TEST_F(FieldWalkTest, ACountsElementsAreItsGroupsWhereverTheyCome) {
  static std::vector<QeGePoint2d> points;
  static std::int16_t between = 0;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Points"),
      qefw::dxfOnly(qefw::value<qefwkind::CountThenElements<qefwkind::Point2dElement, 14>>(
          "points", 91, qefw::ref([](const QeDbObject*, int) { return &points; }))),
      qefw::value("between", QeDbFieldType::kInt16, QeDwgKind::kNone, 71,
                  qefw::ref([](const QeDbObject*, int) { return &between; })),
  };
  const QeDbFieldStepList list{"points", steps};
  QeDbTextPtr host = QeDbText::createObject();

  BlkDxfFiler in;
  in.addText(100, u"Points");
  // This point stands before the count and the other after a foreign group, so the elements are
  // found by their code and not by their place.
  in.point(14, 1.0, 2.0, 0.0);
  in.addInt(91, 2);
  in.addInt(71, 5);
  // The z of 9 is dropped, as the element is a 2D point.
  in.point(14, 3.0, 4.0, 9.0);
  points = {};
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
  EXPECT_EQ(points, (std::vector<QeGePoint2d>{QeGePoint2d(1.0, 2.0), QeGePoint2d(3.0, 4.0)}));
  EXPECT_EQ(between, 5);

  // Written: the count, then the points (this filer gives each its x and y
  // groups), then what follows.
  BlkDxfFiler out;
  qedbFieldsWriteDxf(list, host.get(), &out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  // The count is followed by both points, each as 14 and 24, although the groups read above were
  // scattered. Writing puts the record into its regular order.
  EXPECT_EQ(codes, (std::vector<int>{100, 91, 14, 24, 14, 24, 71}));
}

// A flag word is kept as read and written with the bits its class stands for.
TEST_F(FieldWalkTest, AFlagWordIsWrittenWithTheBitsItsClassAlwaysSets) {
  static std::uint16_t flags = 0;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Flags"),
      qefw::dxfOnly(qefw::value<qefwkind::FlagWordWith<8>>(
          "flags", 70, qefw::ref([](const QeDbObject*, int) { return &flags; }))),
  };
  const QeDbFieldStepList list{"flags", steps};
  QeDbTextPtr host = QeDbText::createObject();
  // Each pair is the value read and the value written, which has bit 8 added. The last row covers
  // the top bit: -32768 is 0x8000, with the bit 0x8008, and that is -32760 as a signed short.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 8}, {1, 9}, {8, 8}, {-32768, -32760}};
  for (const auto& [read, written] : cases) {
    BlkDxfFiler in;
    in.addText(100, u"Flags");
    in.addInt(70, read);
    flags = 0xFFFF;
    EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
    // The member keeps what was read, without the added bit. The bit is put in only on writing, so
    // a second reading and writing gives the same group.
    EXPECT_EQ(flags, static_cast<std::uint16_t>(read)) << read;
    BlkDxfFiler out;
    qedbFieldsWriteDxf(list, host.get(), &out);
    ASSERT_EQ(out.groups.size(), 2u);
    EXPECT_EQ(out.groups[1].code, 70);
    EXPECT_EQ(std::get<std::int64_t>(out.groups[1].value), written) << read;
  }
}

// ---------------------------------------------------------------------------
// A DWG flag word whose bits say which values follow, and arrays whose
// counts all come before the first array's elements.

struct Present {
  double width = 0.0;
  // Steps of two bands share the list: an older release skips this one both on writing and on
  // reading, and the member keeps whatever it held.
  double late = 0.0;  // filed only after AC1021
  bool closed = false;
  std::vector<QeGePoint2d> points;
  std::vector<double> bulges;
};
Present g_present;

// An accessor for one member of the test record. The macro saves repeating the lambda in the table
// below and is undefined again right after it.
#define PRESENT_REF(member) qefw::ref([](const QeDbObject*, int) { return &g_present.member; })

// The word comes first and says which values follow. Bits 0x1, 0x2 and 0x10 mark values that are
// filed further on, while 0x200 is itself the value of closed. Both counts stand before both
// arrays, so a count is kept under its number, 0 or 1, until the elements of that array are
// reached.
const QeDbFieldStepList& presentList() {
  namespace k = qefwkind;
  using Points = std::vector<QeGePoint2d>;
  using Bulges = std::vector<double>;
  static const QeDbFieldStep steps[] = {
      qefw::flagWord<k::PresentBits<QeDwgKind::kBS, 0x1 | 0x2 | 0x10>>("present bits"),
      qefw::underBit(0x1, qefw::value("width", QeDbFieldType::kDouble, QeDwgKind::kBD, -1, PRESENT_REF(width))),
      qefw::in(qefwband::kAfterAC1021, qefw::underBit(0x2, qefw::value("late", QeDbFieldType::kDouble, QeDwgKind::kBD,
                                                                       -1, PRESENT_REF(late)))),
      qefw::underBit(0x200, qefw::value<k::WordBit>("closed", -1, PRESENT_REF(closed))),
      qefw::value<k::LeadCount<Points, 0, 4>>("point count", -1, PRESENT_REF(points)),
      qefw::underBit(0x10, qefw::value<k::BesideCount<Bulges, 1, 2>>("bulge count", -1, PRESENT_REF(bulges))),
      qefw::value<k::ElementsAhead<k::ChainedPoint2dElement, Points, 0>>("points", -1, PRESENT_REF(points)),
      qefw::underBit(0x10, qefw::value<k::ElementsAhead<k::DoubleElement, Bulges, 1>>("bulges", -1, PRESENT_REF(bulges))),
  };
  static const QeDbFieldStepList list{"present", steps};
  return list;
}

#undef PRESENT_REF

TEST_F(FieldWalkTest, APresentBitsWordFilesOnlyTheValuesItMarks) {
  QeDbTextPtr host = QeDbText::createObject();
  struct Case {
    int version;
    Present value;
    std::int16_t word;
  };
  // The second point shares its x with the first and the third its y with the second, so the
  // points filed as changes have an equal and a different coordinate each.
  const std::vector<QeGePoint2d> three = {QeGePoint2d(1.0, 2.0), QeGePoint2d(1.0, 5.0), QeGePoint2d(4.0, 5.0)};
  const Case cases[] = {
      // Nothing at its default but the bulges (all of them none).
      {31, {2.5, 0.0, false, three, {0.0, 0.0}}, 0x1},
      // A value its release does not file is not marked present.
      {24, {0.0, 7.0, true, three, {0.0, 0.5, 0.25}}, 0x200 | 0x10},
      {31, {0.0, 7.0, true, three, {0.0, 0.5, 0.25}}, 0x200 | 0x10 | 0x2},
  };
  for (const Case& c : cases) {
    g_present = c.value;
    BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, c.version);
    qedbFieldsWriteDwg(presentList(), host.get(), &dwg);
    dwg.rewind();
    EXPECT_EQ(dwg.rdInt16(), c.word) << c.version;
    dwg.rewind();
    // All members hold other values than the cases. A value not marked in the word then has to be
    // reset to zero, and unmarked bulges have to end as an empty array.
    g_present = {9.0, 9.0, false, {}, {1.0}};
    qedbFieldsReadDwg(presentList(), host.get(), &dwg);
    EXPECT_EQ(g_present.width, c.value.width) << c.version;
    // In the older release the step does not run, so the 9 set above is still there. In the newer
    // one an unmarked value is reset to 0.
    EXPECT_EQ(g_present.late, c.version > 27 ? c.value.late : 9.0) << c.version;
    EXPECT_EQ(g_present.closed, c.value.closed) << c.version;
    EXPECT_EQ(g_present.points, three) << c.version;
    // Bulges that are all zero were not marked, and so they come back as an empty array and not as
    // two zeros.
    EXPECT_EQ(g_present.bulges, (c.word & 0x10) ? c.value.bulges : std::vector<double>{}) << c.version;
  }
}

// ---------------------------------------------------------------------------
// A DWG flag word whose bits stand for fields of a class by a table.

struct Worded {
  bool on = false;
  bool off = false;
  std::uint16_t bits = 0;
  std::int16_t kind = 0;
  std::uint8_t whole = 0;
  // Only its being there or not is filed, as bit 0x10000. The number it points to is of no
  // interest.
  std::unique_ptr<int> held;
  std::uint32_t seen = 0;  // the walk's flags after the word
};
Worded g_worded;

#define WORDED_REF(member) qefw::ref([](const QeDbObject*, int) { return &g_worded.member; })

// Traced for the first case: on gives 0x1, off being false gives 0x2, bit 0x100 of the member
// gives 0x4, kind 5 gives 0x8, and 0x20 is always set. The field adds 0xF3 & 0x0F = 3 in the
// second byte and the held pointer 0x10000, so the word is 0x1032F.
struct WordedBits {
  static constexpr qefw::FileBit kBits[] = {
      qefw::keepsOnly(WORDED_REF(bits), 0x00FF),
      qefw::bit(0x1, WORDED_REF(on)),
      qefw::clearBit(0x2, WORDED_REF(off)),
      qefw::bit(0x4, WORDED_REF(bits), 0x100),
      qefw::bitIs(0x8, WORDED_REF(kind), 5),
      qefw::bitIs(0x10, WORDED_REF(kind), 6),
      qefw::alwaysSet(0x20),
      qefw::field(0xFF00, WORDED_REF(whole), 0x0F),
      qefw::alsoSets(0x18, WORDED_REF(bits), 0x2),
      qefw::present(0x10000, WORDED_REF(held)),
  };
};

// Shows what the walk holds in its flags after the word was read. It has no writing functions, so
// no group or byte of it goes out. In DXF it still has to take the value of its group, or that
// value would be left in the way.
struct SeenFlags {
  using Member = std::uint32_t;
  static constexpr const char* kName = "seen flags";
  static void dwgIn(std::uint32_t& v, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk& w) { v = w.flags; }
  static void dxfIn(std::uint32_t& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    (void)f->rdInt16();
    v = w.flags;
  }
};

// In DWG the word is filed in three pieces, a byte, another byte and a short, which are its bits 0
// to 7, 8 to 15 and 16 up. DXF has it whole in one group.
const QeDbFieldStepList& wordedList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Worded"),
      qefw::ofObject<qefwkind::FileBits<WordedBits, QeDwgKind::kRC, QeDwgKind::kRC, QeDwgKind::kBS>>("word", 90),
      qefw::value<SeenFlags>("seen", 70, WORDED_REF(seen)),
  };
  static const QeDbFieldStepList list{"worded", steps};
  return list;
}

#undef WORDED_REF

TEST_F(FieldWalkTest, AFileBitsWordFilesEachFieldAsItsTableSays) {
  QeDbTextPtr host = QeDbText::createObject();
  struct Case {
    bool on, off;
    std::uint16_t bits;
    std::int16_t kind;
    std::uint8_t whole;
    bool held;
    // The whole word expected. The loop takes it apart for DWG and compares it as it is for DXF.
    std::uint32_t word;
    // Read back: the bits member (its low byte the word leaves alone), the
    // field.
    std::uint16_t bitsRead;
    // The field keeps four bits, so 0xF3 comes back as 0x03 and 0x10 as 0x00.
    std::uint8_t wholeRead;
  };
  const Case cases[] = {
      // The first byte, the second (the field's written bits), the short.
      {true, false, 0x100, 5, 0xF3, true, 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x0300 | 0x10000, 0x1FF, 0x03},
      // A bit of a member not set, the second value of the kind, nothing held.
      {false, true, 0x2, 6, 0x10, false, 0x10 | 0x20, 0xFF, 0x00},
      {false, false, 0x0, 0, 0x00, false, 0x2 | 0x20, 0xFF, 0x00},
  };
  for (const Case& c : cases) {
    g_worded = {};
    g_worded.on = c.on;
    g_worded.off = c.off;
    g_worded.bits = c.bits;
    g_worded.kind = c.kind;
    g_worded.whole = c.whole;
    if (c.held) g_worded.held = std::make_unique<int>(1);
    BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
    qedbFieldsWriteDwg(wordedList(), host.get(), &dwg);
    dwg.rewind();
    EXPECT_EQ(dwg.rdUInt8(), c.word & 0xFF) << c.word;
    EXPECT_EQ(dwg.rdUInt8(), (c.word >> 8) & 0xFF) << c.word;
    // The filer gives a signed short, which is made unsigned before it is compared with the upper
    // part of the word.
    EXPECT_EQ(static_cast<std::uint16_t>(dwg.rdInt16()), c.word >> 16) << c.word;

    BlkDxfFiler dxf;
    qedbFieldsWriteDxf(wordedList(), host.get(), &dxf);
    // The marker and the word. The step after it has nothing to write.
    ASSERT_EQ(dxf.groups.size(), 2u);
    EXPECT_EQ(dxf.groups[1].code, 90);
    EXPECT_EQ(std::get<std::int64_t>(dxf.groups[1].value), c.word);

    // Read into members that hold other values: each field takes the word's.
    for (const bool fromDxf : {false, true}) {
      // The members start with everything set and a kind of 9. Of the bits, the low byte is kept
      // as it was: 0xFFFF is first cut to 0x00FF, and bit 0x4 of the word then adds 0x100, which
      // gives the 0x1FF of the first case.
      g_worded = {true, true, 0xFFFF, 9, 0xFF, nullptr, 0};
      if (fromDxf) {
        BlkDxfFiler in;
        in.addText(100, u"Worded");
        in.addInt(90, c.word);
        // The group has to be there for the step that notes the flags, as a DXF step runs only
        // when its code comes. Its value is ignored.
        in.addInt(70, 0);
        EXPECT_TRUE(qedbFieldsReadDxf(wordedList(), host.get(), &in));
      } else {
        dwg.rewind();
        qedbFieldsReadDwg(wordedList(), host.get(), &dwg);
      }
      EXPECT_EQ(g_worded.on, c.on) << c.word << fromDxf;
      EXPECT_EQ(g_worded.off, c.off) << c.word << fromDxf;
      EXPECT_EQ(g_worded.bits, c.bitsRead) << c.word << fromDxf;
      // In the third case neither bit of the kind is set. The 9 from before must then become 0 and
      // not stay.
      EXPECT_EQ(g_worded.kind, c.kind) << c.word << fromDxf;
      EXPECT_EQ(g_worded.whole, c.wholeRead) << c.word << fromDxf;
      EXPECT_EQ(g_worded.held, nullptr) << "a present bit goes to the walk, not to the member";
      EXPECT_EQ(g_worded.seen, c.held ? 0x10000u : 0u) << c.word << fromDxf;
    }
  }

  // Both values of the kind marked: the first wins.
  BlkDwgFiler both(db.get(), QeDbFilerType::kFile, 31);
  both.wrUInt8(0x8 | 0x10);
  both.wrUInt8(0);
  both.wrInt16(0);
  both.rewind();
  qedbFieldsReadDwg(wordedList(), host.get(), &both);
  EXPECT_EQ(g_worded.kind, 5);
  g_worded = {};
}

TEST_F(FieldWalkTest, CountsAheadComeBeforeTheirArraysAndBesideArraysRunAsLongAsTheLead) {
  QeDbTextPtr host = QeDbText::createObject();
  // Written: the word, both counts (the bulges' as the points'), the first
  // point whole and the next as its change, then the bulges, padded.
  g_present = {0.0, 0.0, false, {QeGePoint2d(1.0, 2.0), QeGePoint2d(1.0, 3.0)}, {0.25}};
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(presentList(), host.get(), &dwg);
  dwg.rewind();
  EXPECT_EQ(dwg.rdInt16(), 0x10);
  EXPECT_EQ(dwg.rdInt32(), 2);
  // There is one bulge for two points, but the count written is 2, the length of the leading
  // array. The missing bulge goes out as 0 further down.
  EXPECT_EQ(dwg.rdInt32(), 2);
  EXPECT_EQ(dwg.rdRawDouble(), 1.0);
  EXPECT_EQ(dwg.rdRawDouble(), 2.0);
  // The second point is filed against the first: x is equal to the 1.0 before it, and y changes
  // from 2.0 to 3.0. Reading has to name the same defaults, as an equal value is not stored.
  EXPECT_EQ(dwg.rdDefaultDouble(1.0), 1.0);
  EXPECT_EQ(dwg.rdDefaultDouble(2.0), 3.0);
  EXPECT_EQ(dwg.rdDouble(), 0.25);
  EXPECT_EQ(dwg.rdDouble(), 0.0);
  dwg.rewind();
  g_present = {};
  qedbFieldsReadDwg(presentList(), host.get(), &dwg);
  EXPECT_EQ(g_present.points, (std::vector<QeGePoint2d>{QeGePoint2d(1.0, 2.0), QeGePoint2d(1.0, 3.0)}));
  // The padding is read as a real element, so the array comes back with the length of the points.
  EXPECT_EQ(g_present.bulges, (std::vector<double>{0.25, 0.0}));

  // Read, each array takes its own count; one the data left cannot hold
  // fails before anything is sized.
  for (const std::int32_t bulges : {1, 1 << 20}) {
    BlkDwgFiler in(db.get(), QeDbFilerType::kFile, 31);
    // The bit for the bulges must be set, or their count would not be read and the bad count would
    // never be met.
    in.wrInt16(0x10);
    in.wrInt32(2);
    in.wrInt32(bulges);
    in.wrRawDouble(1.0);
    in.wrRawDouble(2.0);
    in.wrDefaultDouble(4.0, 1.0);
    in.wrDefaultDouble(2.0, 2.0);
    in.wrDouble(0.5);
    in.rewind();
    g_present = {};
    const int rc = blkErrorCode([&] { qedbFieldsReadDwg(presentList(), host.get(), &in); });
    if (bulges == 1) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(g_present.points, (std::vector<QeGePoint2d>{QeGePoint2d(1.0, 2.0), QeGePoint2d(4.0, 2.0)}));
      EXPECT_EQ(g_present.bulges, (std::vector<double>{0.5}));
    } else {
      EXPECT_EQ(rc, eQeEndOfFile);
      // The count of the points was fine, and the points were all there. They are still not sized,
      // because both counts are checked before the first array is touched.
      EXPECT_EQ(g_present.points.capacity(), 0u);
    }
  }

  // Files of AC1014 and before give every point whole.
  g_present = {0.0, 0.0, false, {QeGePoint2d(1.0, 2.0), QeGePoint2d(1.0, 3.0)}, {}};
  BlkDwgFiler old(db.get(), QeDbFilerType::kFile, 21);
  qedbFieldsWriteDwg(presentList(), host.get(), &old);
  old.rewind();
  // No bulges and nothing else away from its default, so the word is 0 and the second count is
  // missing too.
  EXPECT_EQ(old.rdInt16(), 0);
  EXPECT_EQ(old.rdInt32(), 2);
  // Four raw doubles in a row, with the x of 1.0 repeated for the second point. A newer release
  // would file that point as a change from the first.
  for (const double v : {1.0, 2.0, 1.0, 3.0}) EXPECT_EQ(old.rdRawDouble(), v);
}

// Lists sized by their count: in DXF the points fill the list in order
// wherever they come, each list from its own count on; one past the count
// fails, as does a DWG count the data left cannot hold.
TEST_F(FieldWalkTest, AListSizedByItsCountTakesItsElementsInOrder) {
  static std::vector<QeGePoint2d> first;
  static std::vector<QeGePoint2d> second;
  using Points = qefwkind::SizedList<qefwkind::RawPoint2dElement, 10, 16>;
  using Others = qefwkind::SizedList<qefwkind::RawPoint2dElement, 12, 16>;
  // The two lists have counts and elements of different codes, so their groups may be mixed. The
  // 16 in the types above is the size of a point in the data, two doubles of 8 bytes.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Lists"),
      qefw::value<Points>("first", 70, qefw::ref([](const QeDbObject*, int) { return &first; })),
      qefw::value<Others>("second", 170, qefw::ref([](const QeDbObject*, int) { return &second; })),
  };
  const QeDbFieldStepList list{"lists", steps};
  QeDbTextPtr host = QeDbText::createObject();

  BlkDxfFiler in;
  in.addText(100, u"Lists");
  in.addInt(70, 2);
  in.point(10, 1.0, 2.0, 0.0);
  in.addInt(170, 1);
  in.point(12, 5.0, 6.0, 0.0);
  // The second point of the first list comes after the other list was begun. Each list has to
  // remember by itself how many elements it has filled.
  in.point(10, 3.0, 4.0, 0.0);
  first = second = {};
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
  EXPECT_EQ(first, (std::vector<QeGePoint2d>{QeGePoint2d(1.0, 2.0), QeGePoint2d(3.0, 4.0)}));
  EXPECT_EQ(second, (std::vector<QeGePoint2d>{QeGePoint2d(5.0, 6.0)}));

  BlkDxfFiler past;
  past.addText(100, u"Lists");
  past.addInt(70, 1);
  past.point(10, 1.0, 2.0, 0.0);
  past.point(10, 3.0, 4.0, 0.0);
  // Unlike the counted list of fractions, which drops a group too many, this kind refuses it. The
  // array holds one element and the second point has no place.
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDxf(list, host.get(), &past); }), eQeInvalidIndex);

  // DWG: a short count, then raw doubles.
  first = {QeGePoint2d(1.0, 2.0)};
  second = {};
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(list, host.get(), &dwg);
  dwg.rewind();
  EXPECT_EQ(dwg.rdInt16(), 1);
  EXPECT_EQ(dwg.rdRawDouble(), 1.0);
  EXPECT_EQ(dwg.rdRawDouble(), 2.0);
  EXPECT_EQ(dwg.rdInt16(), 0);
  BlkDwgFiler bad(db.get(), QeDbFilerType::kFile, 31);
  // 32767 points would need 524272 bytes, and 8 are left.
  bad.wrInt16(0x7FFF);
  bad.wrRawDouble(1.0);
  bad.rewind();
  first = {QeGePoint2d(9.0, 9.0)};
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDwg(list, host.get(), &bad); }), eQeInvalidInput);
  // The old element is still there, so the bad count was refused before the array was changed.
  EXPECT_EQ(first.size(), 1u);
}

// A bool group that holds 1 for true, a vector given one coordinate at a
// time, and elements each group adds wherever it comes.
TEST_F(FieldWalkTest, OneIsTrueALooseVectorAndAppendedElementsReadTheirGroups) {
  static bool on = false;
  static QeGeVector3d axis;
  static std::vector<double> heights;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Groups"),
      qefw::value<qefwkind::OneIsTrue>("on", 70, qefw::ref([](const QeDbObject*, int) { return &on; })),
      qefw::value<qefwkind::LooseVector>("axis", 11, qefw::ref([](const QeDbObject*, int) { return &axis; })),
      qefw::value<qefwkind::Appended<qefwkind::DoubleElement>>(
          "heights", 46, qefw::ref([](const QeDbObject*, int) { return &heights; })),
  };
  const QeDbFieldStepList list{"groups", steps};
  QeDbTextPtr host = QeDbText::createObject();
  // Only the value 1 is true. A 2 counts as false here, unlike in a test for a number other than
  // zero.
  for (const auto& [value, read] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}}) {
    BlkDxfFiler in;
    in.addText(100, u"Groups");
    in.addInt(70, value);
    in.add(46, 2.5);
    // The z group of the vector comes before its x group, and its y group never comes. Each group
    // sets one coordinate, so the result is (1, 0, 3).
    in.add(31, 3.0);
    in.add(11, 1.0);
    in.add(46, 4.0);
    // The opposite of the value expected, so that a group which is not read cannot pass.
    on = !read;
    axis = QeGeVector3d();
    heights = {};
    EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
    EXPECT_EQ(on, read) << value;
    EXPECT_EQ(axis, QeGeVector3d(1.0, 0.0, 3.0)) << value;
    EXPECT_EQ(heights, (std::vector<double>{2.5, 4.0})) << value;
  }
  on = true;
  BlkDxfFiler out;
  qedbFieldsWriteDxf(list, host.get(), &out);
  // The marker and the 70. The vector and the heights still hold the values of the last round, so
  // these two kinds read their groups and write none.
  ASSERT_EQ(out.groups.size(), 2u);
  EXPECT_EQ(out.groups[1].code, 70);
  EXPECT_EQ(std::get<std::int64_t>(out.groups[1].value), 1);
}

// A kind's own state has a room of its own: a class's state between the
// same steps leaves it as it is.
TEST_F(FieldWalkTest, AKindsStateIsKeptApartFromItsClasss) {
  struct Cursor {
    int next;
  };
  struct Flag {
    bool on;
  };
  QeDbFieldWalk walk;
  // The state is made at its first use in a walk and found again by its type. The second half of
  // the test changes one of the two and looks at the other, in both directions.
  qefw::kindState<Cursor>(walk).next = 3;
  qefw::state<Flag>(walk).on = true;
  EXPECT_EQ(qefw::kindState<Cursor>(walk).next, 3);
  EXPECT_TRUE(qefw::state<Flag>(walk).on);
  qefw::kindState<Cursor>(walk).next = 4;
  EXPECT_TRUE(qefw::state<Flag>(walk).on);
}

// A kind handed its member builds none of its own for the call.
struct Built {
  static inline int made = 0;
  // Counts objects built from nothing. The copy constructor is the default one and does not count,
  // so the test speaks of members the walker builds for itself.
  Built() { ++made; }
  Built(const Built&) = default;
  Built& operator=(const Built&) = default;
  int value = 0;
  bool operator==(const Built& o) const { return value == o.value; }
};
struct BuiltKind {
  using Member = Built;
  static constexpr const char* kName = "built";
  static void dwgIn(Built& b, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { b.value = f->rdInt32(); }
  static void dwgOut(const Built& b, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt32(b.value); }
};

TEST_F(FieldWalkTest, AKindGivenItsMemberBuildsNoneForTheCall) {
  static Built member;
  static const QeDbFieldStep steps[] = {
      qefw::value<BuiltKind>("built", -1, qefw::ref([](const QeDbObject*, int) { return &member; })),
      qefw::constant<qefwkind::Unused<QeDwgKind::kBL>>("unused"),
  };
  const QeDbFieldStepList list{"built", steps};
  QeDbTextPtr host = QeDbText::createObject();
  member.value = 6;
  // Reset after the static member above was constructed, as that one counts too.
  Built::made = 0;
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(list, host.get(), &dwg);
  dwg.rewind();
  member.value = 0;
  qedbFieldsReadDwg(list, host.get(), &dwg);
  EXPECT_EQ(member.value, 6);
  // Comparing two objects must not build a member either, so it takes part before the count is
  // checked.
  EXPECT_TRUE(qedbFieldsEqual(list, host.get(), host.get()));
  EXPECT_EQ(Built::made, 0);
}

// The walker's own scalars are kinds of the one table: each stored type's
// entry in each DWG form it files in says that type, files DWG only in a
// form, and gives its number to switches and counts only as an integer.
TEST_F(FieldWalkTest, EachScalarPairIsAKindOfItsStoredTypeAndForm) {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Pairs are counted as the loops go, and the sum is compared at the end. Checking each pair
  // alone would not notice one that has gone from the table.
  int pairs = 0;
  for (int ti = 0; ti < qefwkind::kScalarTypes; ++ti)
    for (int ki = 0; ki < qefwkind::kScalarForms; ++ki) {
      const auto type = static_cast<T>(ti);
      const auto form = static_cast<K>(ki);
      // Not each type can be filed in each form. Such pairs have no entry and are passed over, so
      // the sum below also fixes which ones those are by number.
      if (!qefwkind::scalarFits(type, form)) continue;
      ++pairs;
      const QeDbFieldKind& kind = *qefwkind::scalar(type, form);
      SCOPED_TRACE(testing::Message() << "type " << ti << ", form " << ki);
      EXPECT_EQ(kind.stored, type);
      // The form kNone means that DWG has no place for the value, so both DWG functions have to be
      // missing together.
      EXPECT_EQ(kind.dwgIn != nullptr, form != K::kNone);
      EXPECT_EQ(kind.dwgOut != nullptr, form != K::kNone);
      EXPECT_TRUE(kind.dxfIn && kind.dxfOut && kind.equal && kind.atDefault && kind.writtenAsDefault);
      const bool integer = type == T::kBool || type == T::kUInt8 || type == T::kInt16 || type == T::kInt32 ||
                           type == T::kUInt16 || type == T::kUInt32;
      EXPECT_EQ(kind.integer != nullptr, integer);
    }
  // 30 + 12 + 20 + 2 + 5 = 69 pairs. Adding a type or letting one fit another form changes this
  // number, and the line has to change with it.
  EXPECT_EQ(pairs, 6 * 5 + 3 * 4 + 4 * 5 + 2 + 5);

  // Named by their form, they are the same steps.
  static double member = 0.0;
  constexpr auto ref = qefw::ref([](const QeDbObject*, int) { return &member; });
  constexpr QeDbFieldStep named = qefw::value<qefwkind::Bt>("thickness", 39, ref, QeDbFieldWhen::kNotDefault, 1.0);
  // The same step with type and form spelt out. The kinds are compared by address, so there must
  // be one entry for the pair and not two equal ones.
  constexpr QeDbFieldStep spelt = qefw::value("thickness", T::kDouble, K::kBT, 39, ref, QeDbFieldWhen::kNotDefault, 1.0);
  EXPECT_EQ(named.kind, spelt.kind);
  EXPECT_EQ(named.dwg, K::kBT);
  EXPECT_EQ(named.type, T::kDouble);
  EXPECT_EQ(named.def[0], 1.0);
}

// What a scalar takes of a group of another type, and of its mask.
TEST_F(FieldWalkTest, AScalarTakesAGroupAsItsCodeHoldsItAndKeepsOnlyItsMaskedBits) {
  // The starting values differ from what is expected, so that an untouched member cannot pass for
  // one that was read as 0.
  static double real = -1.0;
  static std::int16_t whole = -1;
  static std::uint16_t low = 0;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Scalars"),
      // An integer group gives a real its number; a real group an integer none.
      qefw::value("real", QeDbFieldType::kDouble, QeDwgKind::kBD, 71, qefw::ref([](const QeDbObject*, int) { return &real; })),
      qefw::value("whole", QeDbFieldType::kInt16, QeDwgKind::kBS, 40, qefw::ref([](const QeDbObject*, int) { return &whole; })),
      qefw::masked(0x0F, qefw::value("low", QeDbFieldType::kUInt16, QeDwgKind::kBS, 72,
                                     qefw::ref([](const QeDbObject*, int) { return &low; }), QeDbFieldWhen::kNotDefault)),
  };
  const QeDbFieldStepList list{"scalars", steps};
  QeDbTextPtr host = QeDbText::createObject();
  BlkDxfFiler in;
  in.addText(100, u"Scalars");
  in.addInt(71, 3);
  in.add(40, 2.5);
  in.addInt(72, 0x1234);
  EXPECT_TRUE(qedbFieldsReadDxf(list, host.get(), &in));
  EXPECT_EQ(real, 3.0);
  // The group held 2.5, a real. An integer takes nothing from it and becomes 0; it is not rounded
  // to 2 or 3.
  EXPECT_EQ(whole, 0);
  // 0x1234 & 0x0F = 0x4.
  EXPECT_EQ(low, 0x4);

  // Bits outside the mask neither go out nor make the value other than its default.
  low = 0xFFF0;
  BlkDxfFiler out;
  qedbFieldsWriteDxf(list, host.get(), &out);
  // 0xFFF0 & 0x0F is 0, the default, so the step leaves its group out and the one under 40 is the
  // last.
  EXPECT_EQ(out.groups.back().code, 40);
  low = 0xABCD;
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(list, host.get(), &dwg);
  dwg.rewind();
  low = 0;
  qedbFieldsReadDwg(list, host.get(), &dwg);
  // 0xABCD & 0x0F = 0xD. The upper bits were dropped on writing, so the data never held them.
  EXPECT_EQ(low, 0xD);
  EXPECT_EQ(dwg.bytesRemaining(), 0);
}

// ---------------------------------------------------------------------------
// Coordinates given one group at a time: a kind claims its x, y and z groups
// (the step's, +10, +20), in any order; the elevation and normal are kept
// in the walk for the step that ends the record.

struct LooseRecord {
  QeGePoint3d points[2];
  QeDbFieldLooseCoordinates loose;
  std::vector<int> others;
};
LooseRecord g_loose;

const QeDbFieldStepList& looseList() {
  // The coordinates gathered on the way belong to the walk and end with it. The finish step copies
  // them out so that the test can look at them.
  static const QeDbFieldHook finish{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                      g_loose.loose = w.loose;
                                    }};
  static const QeDbFieldStep steps[] = {
      qefw::value<qefwkind::LoosePoint<0>>("first", 10, qefw::ref([](const QeDbObject*, int) {
                                             return &g_loose.points[0];
                                           })),
      qefw::value<qefwkind::LoosePoint<1>>("second", 11, qefw::ref([](const QeDbObject*, int) {
                                             return &g_loose.points[1];
                                           })),
      qefw::gathered<qefwkind::LooseElevation>("elevation", 38),
      qefw::gathered<qefwkind::LooseNormal>("normal", 210),
      qefw::finish("keep", finish),
  };
  // The function given with the list gets each group that no step claims. It notes the code and
  // reads the value, so that the filer can go on to the next group.
  static const QeDbFieldStepList list{
      "loose", steps, [](QeDbObject*, QeDbDxfFiler* f, int code) {
        g_loose.others.push_back(code);
        (void)f->rdDouble();
      },
      true};
  return list;
}

TEST_F(FieldWalkTest, AKindClaimsEachGroupOfAPointGivenOneCoordinateAtATime) {
  QeDbTextPtr host = QeDbText::createObject();
  // The second point's z comes before the first's x; 40 and 12 are no
  // step's (12 is past the second point's groups).
  BlkDxfFiler file;
  const std::pair<int, double> groups[] = {{21, 2.5}, {31, -1.0}, {10, 1.0}, {40, 9.0}, {20, 2.0}, {11, 7.0},
                                           {12, 3.0}, {38, 4.5},  {230, 1.0}, {210, 0.0}, {220, 0.0}};
  // Each pair becomes a group as it stands. No marker is added in front, as this list has no
  // subclass step.
  for (const auto& [code, v] : groups) file.groups.push_back({code, v});
  g_loose = {};
  EXPECT_TRUE(qedbFieldsReadDxf(looseList(), host.get(), &file));
  EXPECT_EQ(g_loose.points[0], QeGePoint3d(1.0, 2.0, 0.0));
  // Built from three groups in the order y, z, x: 21 gave 2.5, 31 gave -1 and 11 gave 7.
  EXPECT_EQ(g_loose.points[1], QeGePoint3d(7.0, 2.5, -1.0));
  EXPECT_EQ(g_loose.loose.zGiven, 2u);  // only the second point's z came
  // The number of the point whose z came last, counted from 0. It tells a later step which of
  // several points had the last word on the height.
  EXPECT_EQ(g_loose.loose.lastZ, 1);
  EXPECT_TRUE(g_loose.loose.elevationGiven);
  EXPECT_EQ(g_loose.loose.elevation, 4.5);
  // The normal came as 230, 210 and 220, that is z, x, y, with the 1 in z.
  EXPECT_EQ(g_loose.loose.normal[2], 1.0);
  EXPECT_EQ(g_loose.others, (std::vector<int>{40, 12}));

  // A bag gives the point and the normal whole, at their first group.
  BlkDxfFiler bag;
  // The type of the filer decides how a point is taken: a bag holds it whole in one group, so no
  // separate y or z groups are waited for.
  bag.type = QeDbFilerType::kBag;
  bag.point(10, 3.0, 4.0, 5.0);
  bag.point(210, 0.0, 1.0, 0.0);
  g_loose = {};
  EXPECT_TRUE(qedbFieldsReadDxf(looseList(), host.get(), &bag));
  EXPECT_EQ(g_loose.points[0], QeGePoint3d(3.0, 4.0, 5.0));
  // Bit 0 for the first point. A whole point always brings its z, so it counts as given.
  EXPECT_EQ(g_loose.loose.zGiven, 1u);
  EXPECT_EQ(g_loose.loose.normal[1], 1.0);
}

// A class's own state between its steps: made fresh in each walk, kept
// between the steps of one, and made again when another class's state took
// the room in between.
TEST_F(FieldWalkTest, AClassStateLastsTheWalkOfItsClass) {
  struct Widths {
    double start;
    bool came;
  };
  struct Place {
    int next = -1;
  };
  QeDbFieldWalk walk;
  // Widths has no starting values of its own, so this 0.0 shows that fresh state is cleared and
  // not left as memory happened to be.
  EXPECT_EQ(qefw::state<Widths>(walk).start, 0.0);
  qefw::state<Widths>(walk) = {2.5, true};
  EXPECT_EQ(qefw::state<Widths>(walk).start, 2.5);
  EXPECT_TRUE(qefw::state<Widths>(walk).came);
  // Another type asks for the same room and gets a fresh state with its own starting value, -1.
  // The widths are given up by this.
  EXPECT_EQ(qefw::state<Place>(walk).next, -1);
  qefw::state<Place>(walk).next = 4;
  EXPECT_EQ(qefw::state<Place>(walk).next, 4);
  // The widths are made anew and not found again. A class must therefore not expect its state to
  // survive a step that uses another state type.
  EXPECT_FALSE(qefw::state<Widths>(walk).came);
  // A second walk has a room of its own, so nothing carries over from one filing to the next.
  QeDbFieldWalk next;
  EXPECT_EQ(qefw::state<Place>(next).next, -1);
}

// ---------------------------------------------------------------------------
// A count whose group a step before it writes (as the linetype gives its
// dash count before the pattern length), with elements filed by a hook.

std::vector<int> g_hookIndexes;

// The walker sets the index before it calls the hook. The value is read in any case, since the
// group has to be used up, and stored only when the index lies inside the array.
const QeDbFieldHook kElementHook{
    nullptr, nullptr,
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      g_hookIndexes.push_back(w.index);
      const double v = f->rdDouble();
      if (w.index < static_cast<int>(g_sample.values.size())) g_sample.values[static_cast<std::size_t>(w.index)] = v;
    },
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk& w) {
      f->wrDouble(40, g_sample.values.at(static_cast<std::size_t>(w.index)));
    }};

// Only the last of the four functions is given, the DXF writer, so this step does nothing on
// reading. The count group is then left to the count step further down the list.
const QeDbFieldHook kCountFirstHook{nullptr, nullptr, nullptr,
                                    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                      f->wrInt32(90, static_cast<std::int32_t>(g_sample.values.size()));
                                    }};

const QeDbFieldStepList& hookedElements() {
  static const QeDbFieldStep steps[] = {qefw::hook("value", kElementHook, 40)};
  static const QeDbFieldStepList list{"hooked element", steps};
  return list;
}

// The count is read-only: on reading it sizes the array, on writing it leaves its own group out
// but still files the elements. The hook in front writes the group, ahead of the mode.
const QeDbFieldStepList& countFirstList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Sample"),
      qefw::hook("count", kCountFirstHook),
      qefw::value("mode", QeDbFieldType::kInt16, QeDwgKind::kNone, 70,
                  qefw::ref([](const QeDbObject*, int) { return &g_sample.mode; })),
      qefw::readOnly(qefw::count(
          "values", QeDwgKind::kNone, 90, [](const QeDbObject*) { return static_cast<int>(g_sample.values.size()); },
          [](QeDbObject*, int n) {
            ++g_sample.resizes;
            g_sample.values.resize(static_cast<std::size_t>(n));
          },
          hookedElements(), 8)),
  };
  static const QeDbFieldStepList list{"count first", steps};
  return list;
}

TEST_F(FieldWalkTest, AReadOnlyCountWritesItsElementsAndHooksFindTheirIndex) {
  QeDbTextPtr host = QeDbText::createObject();
  g_sample = Sample{};
  g_sample.mode = 5;
  g_sample.values = {1.5, 2.5};
  BlkDxfFiler out;
  qedbFieldsWriteDxf(countFirstList(), host.get(), &out);
  // The count group once, where the hook put it; the elements after it.
  EXPECT_EQ(lines(out), (std::vector<std::string>{"100=Sample", "90=2", "70=5", "40=1.5", "40=2.5"}));

  // Read back with one element more than the count: the hook learns each
  // element's index, and the index past the count for the extra group.
  out.add(40, 9.0);
  // The groups just written are read back from the start, with the extra element now at their end.
  out.pos = 0;
  g_sample = Sample{};
  g_hookIndexes.clear();
  EXPECT_TRUE(qedbFieldsReadDxf(countFirstList(), host.get(), &out));
  // The hook ran three times for two elements. The index 2 is the one past the count, and its
  // value of 9 was read but not stored.
  EXPECT_EQ(g_hookIndexes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(g_sample.values, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(g_sample.mode, 5);
  // Sized once, by the count group. The extra element did not make the array grow.
  EXPECT_EQ(g_sample.resizes, 1);
}

// ---------------------------------------------------------------------------
// A record whose groups repeat one code: read one group a step, in order.

struct Repeated {
  std::int32_t first = 0;
  std::int32_t second = 0;
  float ratio = 0.0f;
};
Repeated g_repeated;

const QeDbFieldStepList& repeatedList() {
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Sample"),
      qefw::value("first", QeDbFieldType::kInt32, QeDwgKind::kBL, 90,
                  qefw::ref([](const QeDbObject*, int) { return &g_repeated.first; })),
      qefw::value("second", QeDbFieldType::kInt32, QeDwgKind::kBL, 90,
                  qefw::ref([](const QeDbObject*, int) { return &g_repeated.second; })),
      qefw::value("ratio", QeDbFieldType::kFloat, QeDwgKind::kBD, 40,
                  qefw::ref([](const QeDbObject*, int) { return &g_repeated.ratio; })),
  };
  // The list is made by a function called on the spot, because the order flag has to be set on it
  // before it becomes constant.
  static const QeDbFieldStepList list = [] {
    QeDbFieldStepList l{"repeated", steps};
    l.inOrder = true;
    return l;
  }();
  return list;
}

TEST_F(FieldWalkTest, ARecordReadInOrderGivesEachRepeatedCodeToItsOwnStep) {
  QeDbTextPtr host = QeDbText::createObject();
  g_repeated = Repeated{3, 4, 0.25f};
  BlkDxfFiler out;
  qedbFieldsWriteDxf(repeatedList(), host.get(), &out);
  EXPECT_EQ(lines(out), (std::vector<std::string>{"100=Sample", "90=3", "90=4", "40=0.25"}));
  // Both forms are written before the members are reset below, so they hold the same values. The
  // DWG data waits until the DXF has been read.
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  qedbFieldsWriteDwg(repeatedList(), host.get(), &dwg);

  out.pos = 0;
  g_repeated = Repeated{};
  EXPECT_TRUE(qedbFieldsReadDxf(repeatedList(), host.get(), &out));
  EXPECT_EQ(g_repeated.first, 3);
  EXPECT_EQ(g_repeated.second, 4);
  // 0.25 has an exact form in a float as in a double, so the two can be compared for equality
  // after going through both.
  EXPECT_EQ(g_repeated.ratio, 0.25f);
  dwg.rewind();
  g_repeated = Repeated{};
  qedbFieldsReadDwg(repeatedList(), host.get(), &dwg);
  EXPECT_EQ(g_repeated.ratio, 0.25f);

  // A group out of its place stops the read; what came before it is taken.
  BlkDxfFiler swapped;
  swapped.groups.push_back(DxfGroup{100, QeString(u"Sample")});
  swapped.addInt(90, 7);
  // The second 90 is missing, so a 40 stands where the step named second expects its group.
  swapped.add(40, 0.5);
  g_repeated = Repeated{};
  EXPECT_EQ(blkErrorCode([&] { qedbFieldsReadDxf(repeatedList(), host.get(), &swapped); }), eQeBadDxfSequence);
  EXPECT_EQ(g_repeated.first, 7);
  // The ratio's own group is there but was not taken: the read stops at the first group out of
  // place and does not search further down the list.
  EXPECT_EQ(g_repeated.ratio, 0.0f);
}

// A record read by codes: each group goes to the first step in order that
// claims its code and reads it; codes alike in their low byte (40 and 296,
// 41 and 297) are each their own step's.
struct ByCode {
  // 296 is 256 + 40 and 297 is 256 + 41. A lookup that kept only one byte of the code would mix
  // them up with 40 and 41.
  double at40 = 0.0;
  std::int32_t at296 = 0;
  std::int32_t at297 = 0;
  double first41 = 0.0;
  double second41 = 0.0;
  double after43 = 0.0;
};
ByCode g_byCode;

// Two steps claim 41 and two claim 43. For 41 both can read, so the earlier one has it. For 43 the
// earlier one is a hook without a DXF reader, and the later one gets the group.
const QeDbFieldStepList& byCodeList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"Sample"),
      qefw::value("first 41", T::kDouble, K::kBD, 41, qefw::ref([](const QeDbObject*, int) { return &g_byCode.first41; })),
      qefw::value("at 297", T::kInt32, K::kB, 297, qefw::ref([](const QeDbObject*, int) { return &g_byCode.at297; })),
      // A step that reads no DXF group lets the next of its code have it.
      qefw::hook("dwg hook", kDwgOnlyHook, 43),
      qefw::value("at 40", T::kDouble, K::kBD, 40, qefw::ref([](const QeDbObject*, int) { return &g_byCode.at40; })),
      qefw::value("second 41", T::kDouble, K::kBD, 41,
                  qefw::ref([](const QeDbObject*, int) { return &g_byCode.second41; })),
      qefw::value("at 296", T::kInt32, K::kB, 296, qefw::ref([](const QeDbObject*, int) { return &g_byCode.at296; })),
      qefw::value("after 43", T::kDouble, K::kBD, 43, qefw::ref([](const QeDbObject*, int) { return &g_byCode.after43; })),
  };
  static const QeDbFieldStepList list{"by code", steps};
  return list;
}

TEST_F(FieldWalkTest, AGroupGoesToTheFirstStepThatReadsItsCode) {
  QeDbTextPtr host = QeDbText::createObject();
  BlkDxfFiler in;
  in.groups.push_back(DxfGroup{100, QeString(u"Sample")});
  in.addInt(296, 1);
  in.add(41, 1.0);
  in.add(40, 2.5);
  in.addInt(297, 1);
  in.add(43, 5.0);
  // The second 41 of the record. It goes to the same step as the first and replaces the 1.0, as
  // the list is read by codes and not in order.
  in.add(41, 3.0);
  g_byCode = ByCode{};
  EXPECT_TRUE(qedbFieldsReadDxf(byCodeList(), host.get(), &in));
  EXPECT_EQ(g_byCode.at40, 2.5);
  EXPECT_EQ(g_byCode.at296, 1);
  EXPECT_EQ(g_byCode.at297, 1);
  EXPECT_EQ(g_byCode.first41, 3.0);
  EXPECT_EQ(g_byCode.second41, 0.0);
  EXPECT_EQ(g_byCode.after43, 5.0);
}

// ---------------------------------------------------------------------------
// Counts and lists in DWG data that run past the bytes left: the read fails
// with eQeEndOfFile before anything is sized by them or read beyond the end.

// Copy-filer data that can be patched, and that tells whether a read asked
// for bytes beyond its end.
class PatchableDwgFiler : public BlkDwgFiler {
public:
  using BlkDwgFiler::BlkDwgFiler;
  std::vector<std::uint8_t>& data() { return m_bytes; }
  bool overran = false;
  // Notes a request that goes beyond the end and then passes it on, so the base still decides what
  // happens. A count that is checked beforehand never leads to such a request.
  void rdBytes(void* buffer, std::uint32_t count) override {
    if (count > m_bytes.size() - tell()) overran = true;
    BlkDwgFiler::rdBytes(buffer, count);
  }
  // Copies the bytes in place of casting the address, as a value may start at any position in the
  // data and need not be aligned for its type.
  template <class T>
  T at(std::size_t pos) const {
    T v;
    std::memcpy(&v, m_bytes.data() + pos, sizeof(T));
    return v;
  }
  template <class T>
  void put(std::size_t pos, T v) {
    std::memcpy(m_bytes.data() + pos, &v, sizeof(T));
  }
};

TEST_F(FieldWalkTest, DwgCountsPastTheDataLeftFailBeforeSizingOrReadingBeyond) {
  struct Case {
    const char* name;
    std::function<QeDbObjectPtr()> make;
    // Damages the written data; false when it is not laid out as expected.
    std::function<bool(PatchableDwgFiler&)> damage;
    // What the copy holds after the failed read: nothing sized by the count.
    std::function<void(const QeDbObject*)> check;
    // Where this is false, the reader has to notice the shortage from a count or a missing end
    // before it asks for the bytes.
    bool overrunRefused;  // the data ends inside a value: the filer refuses the read
  };
  const Case cases[] = {
      {"linetype whose dash count is larger than the dashes left",
       [&] {
         QeSmartPtr<QeDbLinetypeTableRecord> made = addRecord<QeDbLinetypeTableRecord>(linetypes().get(), u"Dashed");
         QeDbLinetypeRecord* lt = qedbLinetype(made.get());
         QeLinetypeDash dash;
         dash.length = 0.5;
         lt->pattern().appendDash(dash);
         dash.length = -0.25;
         lt->pattern().appendDash(dash);
         return QeDbObjectPtr(made);
       },
       [](PatchableDwgFiler& f) {
         // Each plain dash: its length and a flag byte after the count byte.
         const std::size_t count = f.data().size() - 2 * 9 - 1;
         // The position is counted back from the end: two dashes of 9 bytes each and the count
         // byte before them. If the count is not found there, the layout has changed, and the case
         // says so instead of damaging some other byte.
         if (f.at<std::uint8_t>(count) != 2) return false;
         // 200 dashes would need 1800 bytes where 18 are left.
         f.put<std::uint8_t>(count, 200);
         return true;
       },
       [](const QeDbObject* o) { EXPECT_EQ(qedbLinetype(const_cast<QeDbObject*>(o))->numDashes(), 0); }, false},
      {"block record whose preview size is larger than the data left",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Previewed");
         // Three bytes, so that the size in front of them is easy to recognize by its value.
         qedbBlockImpl(block.get())->preview = {1, 2, 250};
         return QeDbObjectPtr(block);
       },
       [](PatchableDwgFiler& f) {
         // The size, the three bytes, then insertion units, explodable, scaling.
         const std::size_t size = f.data().size() - 4 - 3 - 4;
         if (f.at<std::int32_t>(size) != 3) return false;
         // The size announces 1073741824 bytes. The preview must stay empty and not be given that
         // room first.
         f.put<std::int32_t>(size, 1 << 30);
         return true;
       },
       [](const QeDbObject* o) {
         EXPECT_TRUE(qedbBlockImpl(o)->preview.empty());
       },
       false},
      {"block record whose reference list has no terminator",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Referenced");
         qedbblock::addBlockReference(block.get(), modelSpace->objectId());
         return QeDbObjectPtr(block);
       },
       [](PatchableDwgFiler& f) {
         // A reference (kind 1, its id among the handles), the terminator,
         // then the layout (a handle), description, preview size and the
         // three last fields: cut before the terminator, layout dropped.
         const std::size_t end = f.data().size() - 4 - 4 - 4 - 1;
         // The byte at the cut has to be the terminator, 0, and the one before it the kind of the
         // reference, 1.
         if (f.at<std::uint8_t>(end) != 0 || f.at<std::uint8_t>(end - 1) != 1) return false;
         // Everything from the terminator on is cut off, so the list of references runs up to the
         // end of the data with nothing to stop it.
         f.data().resize(end);
         f.handles.pop_back();
         return true;
       },
       [](const QeDbObject*) {}, false},
      {"multiple insert whose data ends inside its column count",
       [&] {
         QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Cell");
         QeDbMInsertBlockPtr m = QeDbMInsertBlock::createObject();
         db->addObject(m.get(), modelSpace->objectId());
         m->setBlockTableRecord(block->objectId());
         // 30000 is a value unlikely to stand there by chance. It is used to find the count in the
         // data and to see afterwards that no part of it was taken.
         m->setColumnCount(30000);
         m->setRowCount(30000);
         return QeDbObjectPtr(m);
       },
       [](PatchableDwgFiler& f) {
         // Columns, rows (two bytes each), then the two spacings.
         const std::size_t columns = f.data().size() - 2 - 2 - 8 - 8;
         if (f.at<std::int16_t>(columns) != 30000) return false;
         // One byte of the two-byte column count is left. Unlike in the other cases the filer
         // itself is asked for more than there is, and so the case expects the overrun.
         f.data().resize(columns + 1);
         return true;
       },
       [](const QeDbObject* o) {
         const auto* m = static_cast<const QeDbMInsertBlock*>(o);
         EXPECT_NE(m->columnCount(), 30000);
         EXPECT_NE(m->rowCount(), 30000);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbObjectPtr original = c.make();
    keep.push_back(original);
    // A copy filer, whose values have fixed sizes. The cases count positions in bytes, and that
    // works only when no value is packed into bits.
    PatchableDwgFiler filer(db.get(), QeDbFilerType::kCopy, 31);
    original->writeDwgFields(&filer);
    ASSERT_TRUE(c.damage(filer)) << "the data is not laid out as the case expects";
    filer.rewind();
    // Made after the damage check, so a case that stops there leaves no empty copy behind in the
    // drawing.
    QeDbObjectPtr copy = fresh(original.get());
    EXPECT_EQ(blkErrorCode([&] { copy->readDwgFields(&filer); }), eQeEndOfFile);
    // The error code is the same in all the cases. This tells whether the reader saw the shortage
    // itself or ran into the end of the data.
    EXPECT_EQ(filer.overran, c.overrunRefused);
    c.check(copy.get());
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Every registered class with fields of its own files them from its one
// description: the subclass marker of its own name comes from a list made
// from it. The classes not moved yet are listed with why; the list can only
// shrink. An object is written as made, a record with a name; one that
// still cannot be written says why by what it answers.

// Notes, per subclass marker, whether a list wrote it and whether that list
// was made from a description; and, while counting, each call made to it
// while no walker files a list (filing by hand).
class MarkerFiler : public FileLikeDxfFiler {
public:
  struct Marker {
    std::string name;
    // True when the walker wrote the marker from one of its lists, false when the class wrote it
    // in its own code.
    bool fromList;
    bool described;
  };
  std::vector<Marker> markers;
  bool counting = false;
  int byHand = 0;
  // The walker is asked at the moment the marker is written, as it can answer only for the step it
  // is at. Afterwards nothing in the group would tell where it came from.
  void wrString(int code, const QeString& v) override {
    note();
    if (code == qedxfcode::kSubclass)
      markers.push_back({v.toUtf8(), qedbFieldsWritingMarker(), qedbFieldsWritingDescribedMarker()});
    FileLikeDxfFiler::wrString(code, v);
  }
  // In reading, each group fetched counts once. The values read from it are not counted, since a
  // comparison of hand-written and base parts needs no more.
  int nextItem() override {
    note();
    return FileLikeDxfFiler::nextItem();
  }
// Makes an override that counts the call and hands it on unchanged. It serves the writers with a
// code and a value; those with further arguments are spelt out below.
#define QEFW_NOTED(Name, ...)                          \
  void Name(int code, __VA_ARGS__ v) override {        \
    note();                                            \
    FileLikeDxfFiler::Name(code, v);                   \
  }
  QEFW_NOTED(wrBool, bool)
  QEFW_NOTED(wrInt8, std::int8_t)
  QEFW_NOTED(wrUInt8, std::uint8_t)
  QEFW_NOTED(wrInt16, std::int16_t)
  QEFW_NOTED(wrUInt16, std::uint16_t)
  QEFW_NOTED(wrInt32, std::int32_t)
  QEFW_NOTED(wrUInt32, std::uint32_t)
  QEFW_NOTED(wrInt64, std::int64_t)
  QEFW_NOTED(wrHandle, const QeDbHandle&)
  QEFW_NOTED(wrObjectId, const QeDbObjectId&)
#undef QEFW_NOTED
  void wrDouble(int code, double v, int precision) override {
    note();
    FileLikeDxfFiler::wrDouble(code, v, precision);
  }
  void wrAngle(int code, double v, int precision) override {
    note();
    FileLikeDxfFiler::wrAngle(code, v, precision);
  }
  void wrPoint3d(int code, const QeGePoint3d& p, int precision) override {
    note();
    FileLikeDxfFiler::wrPoint3d(code, p, precision);
  }
  void wrPoint2d(int code, const QeGePoint2d& p, int precision) override {
    note();
    FileLikeDxfFiler::wrPoint2d(code, p, precision);
  }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    note();
    FileLikeDxfFiler::wrBinaryChunk(code, bytes, count);
  }

private:
  void note() {
    // A call is by hand when no walker is running. A class that files through its list thus adds
    // nothing, however many groups it writes.
    if (counting && !qedbFieldsWalking()) ++byHand;
  }
};

// A DWG filer counting, while counting, the data and references asked of
// it while no walker files a list.
class HandCountingDwgFiler : public BlkDwgFiler {
public:
  using BlkDwgFiler::BlkDwgFiler;
  // Off while a test prepares the data or goes back to the start, so that only the body being
  // measured counts.
  bool counting = false;
  int byHand = 0;
  // Counting at the level of bytes catches the typed calls as well: a wrInt32 made by hand ends
  // here. References go another way and have their own pair below.
  void rdBytes(void* buffer, std::uint32_t count) override {
    note();
    BlkDwgFiler::rdBytes(buffer, count);
  }
  void wrBytes(const void* buffer, std::uint32_t count) override {
    note();
    BlkDwgFiler::wrBytes(buffer, count);
  }

protected:
  QeDbObjectId rdId() override {
    note();
    return BlkDwgFiler::rdId();
  }
  void wrId(const QeDbObjectId& id) override {
    note();
    BlkDwgFiler::wrId(id);
  }

private:
  void note() {
    if (counting && !qedbFieldsWalking()) ++byHand;
  }
};

// The filing operations, named as a failure shows them.
std::string handForms(unsigned forms) {
  // The names of the set bits joined by commas, such as "DWG read, DXF write". No bits give an
  // empty string, so comparing these texts is the same as comparing the masks.
  std::string out;
  for (const auto& [form, name] :
       {std::pair{kQeDbFilingDwgIn, "DWG read"}, std::pair{kQeDbFilingDwgOut, "DWG write"},
        std::pair{kQeDbFilingDxfIn, "DXF read"}, std::pair{kQeDbFilingDxfOut, "DXF write"},
        std::pair{kQeDbFilingR12In, "release 12 read"}, std::pair{kQeDbFilingR12Out, "release 12 write"}})
    if (forms & form) out += (out.empty() ? "" : ", ") + std::string(name);
  return out;
}

// The part of an object its base files (the entity's or the object's), by
// hand in every form: what a class's own body adds is measured against it.
struct BaseBody {
  // Naming the class in the call turns off the virtual dispatch. Without it the call would come
  // back to the object's own override, and the base would measure the same as the whole.
  static void writeDwg(const QeDbObject* o, QeDbDwgFiler* f) {
    if (const auto* e = dynamic_cast<const QeDbEntity*>(o))
      e->QeDbEntity::writeDwgFields(f);
    else
      o->QeDbObject::writeDwgFields(f);
  }
  static void readDwg(QeDbObject* o, QeDbDwgFiler* f) {
    if (auto* e = dynamic_cast<QeDbEntity*>(o))
      e->QeDbEntity::readDwgFields(f);
    else
      o->QeDbObject::readDwgFields(f);
  }
  static void writeDxf(const QeDbObject* o, QeDbDxfFiler* f) {
    if (const auto* e = dynamic_cast<const QeDbEntity*>(o))
      e->QeDbEntity::writeDxfFields(f);
    else
      o->QeDbObject::writeDxfFields(f);
  }
  static void readDxf(QeDbObject* o, QeDbDxfFiler* f) {
    if (auto* e = dynamic_cast<QeDbEntity*>(o))
      e->QeDbEntity::readDxfFields(f);
    else
      o->QeDbObject::readDxfFields(f);
  }
  static void writeR12(const QeDbObject* o, QeDbDxfFiler* f) {
    if (const auto* e = dynamic_cast<const QeDbEntity*>(o))
      e->QeDbEntity::writeDxfR12Fields(f);
    else
      o->QeDbObject::writeDxfR12Fields(f);
  }
  static void readR12(QeDbObject* o, QeDbDxfFiler* f) {
    if (auto* e = dynamic_cast<QeDbEntity*>(o))
      e->QeDbEntity::readDxfR12Fields(f);
    else
      o->QeDbObject::readDxfR12Fields(f);
  }
};

// Every filer kind, and a release of each band the descriptions name: a
// class filing by hand with one kind or in one band alone is found there.
constexpr int kHandFilerKinds[] = {QeDbFilerType::kFile,    QeDbFilerType::kCopy,      QeDbFilerType::kUndo,
                                   QeDbFilerType::kBag,     QeDbFilerType::kIdXlate,   QeDbFilerType::kDeepClone};
// Eleven releases, taken with six filer kinds, give 66 combinations for each class that is
// measured.
constexpr int kHandReleases[] = {QeDbVersion::kAC1004, QeDbVersion::kAC1006, QeDbVersion::kAC1007,
                                 QeDbVersion::kAC1009, QeDbVersion::kAC1013, QeDbVersion::kAC1014,
                                 QeDbVersion::kAC1015, QeDbVersion::kAC1018, QeDbVersion::kAC1021,
                                 QeDbVersion::kAC1024, QeDbVersion::kAC1027};

// The operations in which the class of `object` files by hand with one
// filer kind at one release: where its filing body asks the filer for more,
// while no walker runs, than the body of its base does. `fresh` makes
// another object of the class to read into. A direction that cannot run on
// an empty object (it raises) is not measured. Release 12 is measured in
// the releases that have it, in DXF kinds only (the file and the bag).
unsigned filedByHand(QeDbDatabase* db, const QeDbObject* object, const std::function<QeDbObjectPtr()>& fresh,
                     int type = QeDbFilerType::kFile, int version = QeDbVersion::kAC1027) {
  unsigned forms = 0;
  // Runs one filing with the counter on and answers how many calls were made by hand, or -1 if it
  // raised. The counter is switched off on both ways out, so that what follows is not counted.
  const auto counted = [](auto& filer, auto&& file) {
    filer.byHand = 0;
    filer.counting = true;
    try {
      file();
    } catch (...) {
      filer.counting = false;
      return -1;
    }
    filer.counting = false;
    return filer.byHand;
  };
  // An operation is by hand when the whole body makes more calls than the base part alone. With 5
  // calls in the base and 6 in the whole, one is the class's own. A run that raised, at -1, says
  // nothing and is left out.
  const auto more = [](int whole, int base) { return whole >= 0 && base >= 0 && whole > base; };
  {
    HandCountingDwgFiler dwg(db, type, version);
    HandCountingDwgFiler base(db, type, version);
    const int whole = counted(dwg, [&] { object->writeDwgFields(&dwg); });
    if (more(whole, counted(base, [&] { BaseBody::writeDwg(object, &base); }))) forms |= kQeDbFilingDwgOut;
    // Reading needs data to read, and that is what the object has just written. If the writing
    // failed, the reading is not measured.
    if (whole >= 0) {
      dwg.rewind();
      QeDbObjectPtr copy = fresh();
      const int read = counted(dwg, [&] { copy->readDwgFields(&dwg); });
      // Both reads go over the same data from the start. The base takes its part in front and
      // stops there, so the difference is what the class reads after it.
      dwg.rewind();
      QeDbObjectPtr other = fresh();
      if (more(read, counted(dwg, [&] { BaseBody::readDwg(other.get(), &dwg); }))) forms |= kQeDbFilingDwgIn;
    }
  }
  // The other kinds have no DXF form, so they end here with the DWG result.
  if (type != QeDbFilerType::kFile && type != QeDbFilerType::kBag) return forms;
  const auto dxfFiler = [&](MarkerFiler& filer) {
    filer.db = db;
    filer.type = type;
    filer.version = version;
  };
  // `baseMayRaise`: a base without that form raises where it files nothing.
  const auto measure = [&](unsigned out, unsigned in, auto write, auto writeBase, auto read, auto readBase,
                           bool baseMayRaise) {
    // A base without a release 12 form raises where it would file nothing, and is then counted as
    // zero calls. Otherwise the -1 would hide what the class itself does there.
    const auto baseCount = [&](int n) { return baseMayRaise && n < 0 ? 0 : n; };
    MarkerFiler dxf;
    MarkerFiler base;
    dxfFiler(dxf);
    dxfFiler(base);
    const int whole = counted(dxf, [&] { write(object, &dxf); });
    if (more(whole, counted(base, [&] { writeBase(object, &base); }))) forms |= out;
    // A body that could not write leaves no groups behind, so there is nothing to measure its
    // reader with.
    if (whole < 0) return;
    dxf.pos = 0;
    QeDbObjectPtr copy = fresh();
    const int readAll = counted(dxf, [&] { read(copy.get(), &dxf); });
    dxf.pos = 0;
    QeDbObjectPtr other = fresh();
    if (more(readAll, baseCount(counted(dxf, [&] { readBase(other.get(), &dxf); })))) forms |= in;
  };
  measure(
      kQeDbFilingDxfOut, kQeDbFilingDxfIn, [](const QeDbObject* o, QeDbDxfFiler* f) { o->writeDxfFields(f); },
      &BaseBody::writeDxf, [](QeDbObject* o, QeDbDxfFiler* f) { o->readDxfFields(f); }, &BaseBody::readDxf, false);
  // Measured only up to AC1009, the release that release 12 stands for. A class is thus not blamed
  // for its release 12 body in a release that never calls it.
  if (version <= QeDbVersion::kAC1009)
    measure(
        kQeDbFilingR12Out, kQeDbFilingR12In, [](const QeDbObject* o, QeDbDxfFiler* f) { o->writeDxfR12Fields(f); },
        &BaseBody::writeR12, [](QeDbObject* o, QeDbDxfFiler* f) { o->readDxfR12Fields(f); }, &BaseBody::readR12,
        true);
  return forms;
}

// The same over every filer kind and release.
unsigned filedByHandAnywhere(QeDbDatabase* db, const QeDbObject* object, const std::function<QeDbObjectPtr()>& fresh) {
  // The results are joined with "or": filing by hand in a single combination is enough for its bit
  // to be set.
  unsigned forms = 0;
  for (const int type : kHandFilerKinds)
    for (const int version : kHandReleases) forms |= filedByHand(db, object, fresh, type, version);
  return forms;
}

// What a class files by hand against what its row declares: empty when the
// two agree and a reason stands with what is declared.
std::string undeclaredHandFiling(const std::string& name, unsigned found, const QeDbHandFiling& declared) {
  // Looks in both directions. With DWG read and DXF write found but only DWG read declared, it
  // names the DXF write. With a declaration for something no longer done by hand it names the
  // stale part, so rows do not outlive what they describe.
  std::string out;
  if (const unsigned undeclared = found & ~unsigned{declared.ops})
    out += name + " files by hand where its row does not say so: " + handForms(undeclared) + "\n";
  if (const unsigned stale = declared.ops & ~found)
    out += name + " is declared to file by hand where it does not: " + handForms(stale) + "\n";
  if (declared.ops && declared.why == QeDbHandFilingWhy::kNone) out += name + " files by hand without a reason\n";
  return out;
}

// An object whose own part is one number, filed by hand in the operations
// given (with one filer kind, up to one release, where those are given) and
// through a list of steps in the others.
class HandFiledObject : public QeDbObject {
public:
  // The filer kind of -1 stands for any kind, and the last argument is the newest release in which
  // the filing is still by hand. The object makes its own implementation, as it does not come from
  // a registered class.
  explicit HandFiledObject(unsigned byHand, int onlyKind = -1, int upTo = QeDbVersion::kCurrent)
      : QeDbObject(new QeDbObjectImpl()), m_byHand(byHand), m_onlyKind(onlyKind), m_upTo(upTo) {}
  std::int32_t number = 7;

  // The base part is read first and then the number, in the order in which the writer puts them.
  // The choice between hand and list is made anew in each call, from the filer that was passed.
  void readDwgFields(QeDbDwgFiler* f) override {
    QeDbObject::readDwgFields(f);
    if (byHand(kQeDbFilingDwgIn, f))
      number = f->rdInt32();
    else
      qedbFieldsReadDwg(list(), this, f);
  }
  void writeDwgFields(QeDbDwgFiler* f) const override {
    QeDbObject::writeDwgFields(f);
    if (byHand(kQeDbFilingDwgOut, f))
      f->wrInt32(number);
    else
      qedbFieldsWriteDwg(list(), this, f);
  }
  int readDxfFields(QeDbDxfFiler* f) override {
    if (int rc = QeDbObject::readDxfFields(f)) return rc;
    // The walker answers whether it found its part, while this method answers an error code, so
    // the one is turned into the other.
    if (!byHand(kQeDbFilingDxfIn, f)) return qedbFieldsReadDxf(list(), this, f) ? 0 : eQeBadDxfSequence;
    if (!f->atSubclassData(QeString(u"Hand"))) return eQeBadDxfSequence;
    // Goes on to the end of the subclass or of the data. A group other than 90 is stepped over by
    // the next fetch.
    while (!f->atSubclassDataEnd() && !f->atEOF())
      if (f->nextItem() == 90) number = f->rdInt32();
    return 0;
  }
  void writeDxfFields(QeDbDxfFiler* f) const override {
    QeDbObject::writeDxfFields(f);
    if (!byHand(kQeDbFilingDxfOut, f)) return qedbFieldsWriteDxf(list(), this, f);
    f->wrSubclassMarker(QeString(u"Hand"));
    f->wrInt32(90, number);
  }
  int readDxfR12Fields(QeDbDxfFiler* f) override {
    // With neither release 12 bit given, the object has no release 12 form and leaves the call to
    // its base. With one of them given, it has both directions, the other one going through the
    // list.
    if (!(m_byHand & (kQeDbFilingR12In | kQeDbFilingR12Out))) return QeDbObject::readDxfR12Fields(f);
    if (byHand(kQeDbFilingR12In, f)) {
      while (!f->atEOF())
        if (f->nextItem() == 90) number = f->rdInt32();
    } else {
      qedbFieldsReadDxf(list(), this, f);
    }
    return 0;
  }
  void writeDxfR12Fields(QeDbDxfFiler* f) const override {
    if (!(m_byHand & (kQeDbFilingR12In | kQeDbFilingR12Out))) return QeDbObject::writeDxfR12Fields(f);
    if (byHand(kQeDbFilingR12Out, f))
      f->wrInt32(90, number);
    else
      qedbFieldsWriteDxf(list(), this, f);
  }

private:
  bool byHand(unsigned op, const QeDbFiler* f) const {
    // All three conditions have to hold: the operation is marked, the filer is of the kind asked
    // for, and the release is not newer than the limit. Otherwise the list files the number.
    return (m_byHand & op) && (m_onlyKind < 0 || f->filerType() == m_onlyKind) && f->dwgVersion() <= m_upTo;
  }
  static const QeDbFieldStepList& list() {
    static const QeDbFieldStep steps[] = {
        qefw::subclass(u"Hand"),
        qefw::value("number", QeDbFieldType::kInt32, QeDwgKind::kBL, 90, qefw::ref([](const QeDbObject* o, int) {
                      // The accessor gets a constant object but has to hand out a member that the
                      // reader can change, hence the two casts. The same accessor serves writing
                      // and comparing.
                      return &const_cast<HandFiledObject*>(static_cast<const HandFiledObject*>(o))->number;
                    })),
    };
    static const QeDbFieldStepList steps2{"Hand", steps};
    return steps2;
  }
  unsigned m_byHand;
  int m_onlyKind;
  int m_upTo;
};

// Each class that can be made is created, written once and judged by the marker of its own name.
// The outcome is compared with the list below as a whole, so both a new exception and one that is
// no longer needed make the test fail. The same objects are then measured for filing by hand.
TEST_F(FieldWalkTest, EveryRegisteredClassWithFieldsFilesFromItsDescription) {
  const std::string kByHand = "its fields are written by hand";
  const std::string kLists = "keeps a list per form";
  const std::string kNotEmpty = "cannot be written while empty";
  const std::string kBase = "a base class, written only as the part of a class made from it";
  const std::string kStandIn = "stands in for a class named by its data: an empty one names none";
  const std::string kNoItem = "writes its embedded item, which an empty frame lacks";
  // Never allowed: its description names a DXF place that no step has.
  const std::string kMisplaced = "a step names a place no step has";
  // Must match what is found exactly. A class whose fields have moved to a description is taken
  // out of here, and a class missing from the map has to file from its description or not write a
  // marker of its own.
  const std::map<std::string, std::string> notYet = {
      {"AcDb2dVertex", kNotEmpty},
      {"AcDbBreakData", kLists},
      {"AcDbBreakPointRef", kLists},
      {"AcDbCurvePath", kByHand},
      {"AcDbDataLink", kLists},
      {"AcDbDataTable", kByHand},
      {"AcDbDxfZombieEntity", kStandIn},
      {"AcDbDxfZombieObject", kStandIn},
      {"AcDbExtrudedSurface", kLists},
      {"AcDbField", kLists},
      {"AcDbHatch", kLists},
      {"AcDbIndex", kByHand},
      {"AcDbLayerFilter", kByHand},
      {"AcDbLayerIndex", kByHand},
      {"AcDbLightList", kByHand},
      {"AcDbLoftedSurface", kLists},
      {"AcDbMLeader", kLists},
      {"AcDbMPolygon", kLists},
      {"AcDbMotionPath", kByHand},
      {"AcDbNurbSurface", kLists},
      {"AcDbOle2Frame", kNoItem},
      {"AcDbPointPath", kByHand},
      {"AcDbProxyEntity", kStandIn},
      {"AcDbProxyEntityData", kByHand},
      {"AcDbProxyObject", kStandIn},
      {"AcDbRevolvedSurface", kLists},
      {"AcDbSection", kLists},
      {"AcDbSectionManager", kLists},
      {"AcDbSpatialIndex", kByHand},
      {"AcDbSurface", kLists},
      {"AcDbSweptSurface", kLists},
      {"AcDbTable", kLists},
      {"AcDbTableStyle", kLists},
      {"AcDbVbaProject", kByHand},
      {"vlo_VL", kLists},
  };
  // The proxy group registers its wrappers by name before it refuses a
  // second registration: those it registers here go at the end.
  for (const char16_t* name :
       {u"AcDbProxyEntityWrapper", u"AcDbProxyObjectWrapper", u"AcDbDxfZombieEntity", u"AcDbDxfZombieObject"})
    if (!qedbClassByName(QeString(name))) registeredHere.push_back(name);
  // Every group of classes the drawing module registers, and those
  // registered on first use; a module registered before refuses a second
  // registration.
  struct Group {
    void (*init)();
    void (*uninit)();
  };
  const Group groups[] = {
      {&qedbLayoutsInitClasses, &qedbLayoutsUninitClasses},
      {&qedbContextDataInitClasses, &qedbContextDataUninitClasses},
      {&qedbDimensionContextDataInitClasses, &qedbDimensionContextDataUninitClasses},
      {&qedbHatchContextDataInitClasses, &qedbHatchContextDataUninitClasses},
      {&qedbViewStylesInitClasses, &qedbViewStylesUninitClasses},
      {&qedbViewportInitClasses, &qedbViewportUninitClasses},
      {&qedbImagesInitClasses, &qedbImagesUninitClasses},
      {&qedbUnderlaysInitClasses, &qedbUnderlaysUninitClasses},
      {&qedbOleInitClasses, &qedbOleUninitClasses},
      {&qedbViewRecordsInitClasses, &qedbViewRecordsUninitClasses},
      {&qedbHatchInitClasses, &qedbHatchUninitClasses},
      {&qedbProxyInitClasses, &qedbProxyUninitClasses},
      {&qedbDimensionsInitClasses, &qedbDimensionsUninitClasses},
      {&qeFieldsInitClasses, &qeFieldsUninitClasses},
      {&qedbTableDataInitClasses, &qedbTableDataUninitClasses},
      {&qedbHyperlinkInitClasses, &qedbHyperlinkUninitClasses},
      {&qedbAnnotativeInitClasses, &qedbAnnotativeUninitClasses},
      {&qedbRenderInitClasses, &qedbRenderUninitClasses},
      {&qedbMaterialInitClasses, &qedbMaterialUninitClasses},
      {&qedbRenderSettingsInitClasses, &qedbRenderSettingsUninitClasses},
      {&qedbSunInitClasses, &qedbSunUninitClasses},
      {&qedbBackgroundsInitClasses, &qedbBackgroundsUninitClasses},
      {&qedbGeoDataInitClasses, &qedbGeoDataUninitClasses},
      {&qedbLightListInitClasses, &qedbLightListUninitClasses},
      {&qedbSectionInitClasses, &qedbSectionUninitClasses},
      {&qedbPathsInitClasses, &qedbPathsUninitClasses},
      {&qedbIndexesInitClasses, &qedbIndexesUninitClasses},
      {&qelyLayerFiltersInitClasses, &qelyLayerFiltersUninitClasses},
      {&qedbColorInitClasses, &qedbColorUninitClasses},
      {&qedbGroupInitClasses, &qedbGroupUninitClasses},
      {&qedbDimAssocInitClasses, &qedbDimAssocUninitClasses},
      {&qedbBreakDataInitClasses, &qedbBreakDataUninitClasses},
      {&qedbAppObjectsInitClasses, &qedbAppObjectsUninitClasses},
  };
  // A group that registers classes here is ended again after the test: a
  // class left registered changes what later tests write (a viewport names
  // its sun once the sun class exists).
  for (const Group& group : groups) {
    // The number of classes is compared before and after. A group that registers some classes and
    // then raises is noticed this way too, which looking at the error alone would not show.
    const int32_t before = GetClassDictionary()->entryCount();
    try {
      group.init();
    } catch (const QeError&) {
    }
    // Noted in the order of starting, and TearDown ends them backwards, as later groups may have
    // classes derived from earlier ones.
    if (GetClassDictionary()->entryCount() != before) startedHere.push_back(group.uninit);
  }
  std::map<std::string, std::string> found;
  std::map<std::string, unsigned> foundByHand;
  std::set<std::string> measured;
  int described = 0;
  int fromRows = 0;
  std::set<const QeDbDescribedFields*> namesChecked;
  // Everything done for one class: write it, sort its markers, compare the names of its steps, and
  // see that the descriptions on its row are used. An object that cannot be written leaves with a
  // reason, and nothing further is checked for it.
  const auto check = [&](QeRxClass* cls, const std::string& name, bool entity) {
    MarkerFiler filer;
    filer.db = db.get();
    filer.type = QeDbFilerType::kFile;
    filer.version = 31;
    // Called once for the object under test and again for each copy the hand-filing check reads
    // into, so all of them are prepared alike.
    const auto make = [&]() -> QeDbObjectPtr {
      QeRxObjectPtr made = cls->newInstance();
      QeDbObjectPtr object = QeDbObject::cast(made.get());
      // A drawing is no object another drawing can hold.
      if (!object || QeDbDatabase::cast(made.get())) return QeDbObjectPtr();
      // An entity needs an owner to be filed under and gets model space. Other objects are added
      // without one.
      db->addObject(object.get(), entity ? modelSpace->objectId() : QeDbObjectId());
      keep.push_back(object);
      // A multiline is written with its style: it takes the drawing's own.
      if (QeDbMlinePtr m = QeDbMline::cast(object.get())) m->setStyle(standardMlineStyle());
      // A record is written with its name: it gets one.
      if (auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get())) record->setName(QeString(u"Bare"));
      return object;
    };
    QeDbObjectPtr object;
    try {
      object = make();
      if (!object) return;
      object->writeDxfFields(&filer);
      // Reached only after the writing has succeeded. The checks at the end pass over a class that
      // is not in this set.
      measured.insert(name);
      if (const unsigned hand = filedByHandAnywhere(db.get(), object.get(), make)) foundByHand[name] = hand;
    } catch (const QeError& error) {
      // What an empty object answers says why it cannot be written.
      const int code = error.code();
      // The error code is turned into the reason that the map above uses. The codes named here
      // each have one meaning; whatever else is raised counts as an object that cannot be written
      // while empty.
      found[name] = code == eQeKeyNotFound         ? kMisplaced
                    : code == eQeNotApplicable     ? kBase
                    : code == eQeNoClassId          ? kStandIn
                    : code == eQeNotInitializedYet ? kNoItem
                                                   : kNotEmpty;
      return;
    } catch (...) {
      found[name] = kNotEmpty;
      return;
    }
    for (const MarkerFiler::Marker& m : filer.markers) {
      // Markers of the base classes are passed over here. They are judged when the turn comes for
      // the class of that name.
      if (m.name != name) continue;
      if (m.described)
        ++described;
      else
        found[name] = m.fromList ? kLists : kByHand;
    }
    // The descriptions on the rows of the class and its parents are written
    // by the object base, base parts first.
    std::vector<std::string> rowMarkers;
    const QeDbRowDescriptions& chain = qedbRowDescriptionsOf(cls);
    // Steps of one description sharing a name are one field.
    for (int i = 0; i < chain.count; ++i) {
      const QeDbDescribedFields& part = chain.parts[i]();
      // All three forms are made here, so a step placed before one that does not exist is raised
      // at this point as well.
      const QeDbFieldStepList* forms[] = {&part.dwg(), &part.dxf(), &part.r12()};
      const QeDbFieldNameClash clash = qedbFieldsNameClash(forms, object.get());
      EXPECT_EQ(clash.name, nullptr) << name << ": the steps named " << clash.name << " differ in their "
                                     << clash.differs;
      namesChecked.insert(&part);
    }
    for (int i = 0; i < chain.count; ++i)
      for (const QeDbFieldStep& step : chain.parts[i]().dxf().steps)
        if (step.op == QeDbFieldOp::kSubclass) {
          rowMarkers.push_back(QeString(step.marker).toUtf8());
          // Only the first marker of each description counts, since a description may go on with
          // further markers, as the text does.
          break;
        }
    // Walks both lists once. The markers of the rows have to appear in this order, but others may
    // stand in between, so the iterator moves on only at a match and must have reached the end.
    auto next = rowMarkers.begin();
    for (const MarkerFiler::Marker& m : filer.markers)
      if (next != rowMarkers.end() && m.described && m.name == *next) ++next;
    EXPECT_TRUE(next == rowMarkers.end()) << name << " does not write " << (next == rowMarkers.end() ? "" : *next)
                                          << " from the description on its row";
    if (chain.count) ++fromRows;
  };
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < count; ++i) {
    const QeDbClassInfo& info = table[i];
    // Abstract classes are entered as well, although they are not checked, so that the second loop
    // does not take them for classes the table has forgotten.
    listed.insert(QeString(info.name).toUtf8());
    if (info.isAbstract() || !info.isDbObject()) continue;
    // A class of the table that is not registered in this run is passed over without a word, as
    // there is nothing to create it with.
    if (QeRxClass* cls = qedbRegisteredClassByName(QeString(info.name)))
      check(cls, QeString(info.name).toUtf8(), info.isEntity());
  }
  // Classes registered with the run-time that the table does not list.
  for (QeRxDictionaryIteratorPtr it = GetClassDictionary()->makeIterator(); !it->atEnd(); it->advance()) {
    auto* cls = dynamic_cast<QeRxClass*>(it->current().get());
    const std::string name = it->currentKey().toUtf8();
    // Needs a class with a constructor function, since one without it cannot be instantiated, and
    // one derived from the database object. Names that the table lists were dealt with above.
    if (!cls || listed.count(name) || !cls->constructorFunction() || !cls->inheritsFrom(QeDbObject::desc())) continue;
    check(cls, name, cls->inheritsFrom(QeDbEntity::desc()));
  }
  // This and the next two lines guard against a test that passes because it looked at nothing, for
  // example when no class could be registered.
  EXPECT_GT(described, 0);
  EXPECT_GT(fromRows, 0);
  EXPECT_TRUE(namesChecked.count(&qedbRotatedDimensionFields()));
  for (const auto& [name, why] : found) EXPECT_NE(why, kMisplaced) << name;
  EXPECT_EQ(found, notYet);
  // The reasons by the names of their constants, for the printout below.
  const std::map<std::string, const char*> constants = {{kByHand, "kByHand"}, {kLists, "kLists"},
                                                        {kNotEmpty, "kNotEmpty"}, {kBase, "kBase"},
                                                        {kStandIn, "kStandIn"}, {kNoItem, "kNoItem"}};
  // On a mismatch the current state is printed in the form of the map above, so that it can be
  // compared with it line by line or put in its place.
  if (found != notYet)
    for (const auto& [name, why] : found)
      if (why != kMisplaced) std::cout << "      {\"" << name << "\", " << constants.at(why) << "},\n";
  // No class files by hand, with any filer kind in any release, where its
  // row does not declare it with a reason; no row declares more than its
  // class does. A class that cannot be written empty is not measured.
  std::string undeclared;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = QeString(table[i].name).toUtf8();
    // A class that could not be written was not measured, so neither a missing nor a stale
    // declaration can be told for it.
    if (!measured.count(name)) continue;
    const auto found = foundByHand.find(name);
    // Messages are gathered into one string for all the classes, so that a failure shows every
    // disagreement at once.
    undeclared += undeclaredHandFiling(name, found == foundByHand.end() ? 0 : found->second, table[i].hand);
  }
  // A class outside the table has no row to declare it: it files nothing by hand.
  for (const std::string& name : measured) {
    if (listed.count(name)) continue;
    const auto found = foundByHand.find(name);
    // The empty declaration allows nothing, so anything found by hand is reported.
    undeclared += undeclaredHandFiling(name, found == foundByHand.end() ? 0 : found->second, QeDbHandFiling{});
  }
  EXPECT_EQ(undeclared, "");
}

// The check above finds a class's filing by hand in the form it happens,
// read or write, DWG, DXF or release 12, with the filer kind and in the
// release it happens; a body filing through its list is not counted
// against it, nor what the object's base files by hand. Found where its row
// does not declare it, the check fails.
TEST_F(FieldWalkTest, FilingByHandIsFoundInEachFormKindAndReleaseItHappens) {
  // An object whose filing is known is put through the same functions that judge the real classes.
  // Each row says in which operations it files by hand and where, and the check has to find
  // exactly these and no others.
  struct Case {
    const char* what;
    unsigned forms;
    // The filer kind to which the filing by hand is limited, or -1 for any kind.
    int onlyKind;
    int upTo;
  };
  const Case cases[] = {
      {"none", 0, -1, QeDbVersion::kCurrent},
      {"DWG read", kQeDbFilingDwgIn, -1, QeDbVersion::kCurrent},
      {"DWG write", kQeDbFilingDwgOut, -1, QeDbVersion::kCurrent},
      {"DXF read", kQeDbFilingDxfIn, -1, QeDbVersion::kCurrent},
      {"DXF write", kQeDbFilingDxfOut, -1, QeDbVersion::kCurrent},
      {"DWG read, DXF write", kQeDbFilingDwgIn | kQeDbFilingDxfOut, -1, QeDbVersion::kCurrent},
      {"every form", kQeDbFilingAll, -1, QeDbVersion::kCurrent},
      {"release 12 write", kQeDbFilingR12Out, -1, QeDbVersion::kCurrent},
      {"release 12 read", kQeDbFilingR12In, -1, QeDbVersion::kCurrent},
      // Found only with the undo filer, the bag filer, or in old releases.
      {"undo filer", kQeDbFilingDwg, QeDbFilerType::kUndo, QeDbVersion::kCurrent},
      {"bag filer", kQeDbFilingDxfOut, QeDbFilerType::kBag, QeDbVersion::kCurrent},
      {"deep clone filer", kQeDbFilingDwgOut, QeDbFilerType::kDeepClone, QeDbVersion::kCurrent},
      {"id translation filer", kQeDbFilingDwgIn, QeDbFilerType::kIdXlate, QeDbVersion::kCurrent},
      {"copy filer", kQeDbFilingDwgOut, QeDbFilerType::kCopy, QeDbVersion::kCurrent},
      {"AC1014 and older", kQeDbFilingDwg | kQeDbFilingDxf, -1, QeDbVersion::kAC1014},
  };
  const auto maker = [&](unsigned forms, int onlyKind, int upTo) {
    // The function is returned and called later, so it takes copies of the three settings.
    // References to the parameters would no longer be valid by then.
    return [=, this] {
      // The new object starts with one reference, which the pointer takes over without adding
      // another. Counting it twice would keep the object from ever being freed.
      QeDbObjectPtr object(new HandFiledObject(forms, onlyKind, upTo), kQeAdoptRef);
      db->addObject(object.get());
      keep.push_back(object);
      return object;
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto make = maker(c.forms, c.onlyKind, c.upTo);
    QeDbObjectPtr object = make();
    static_cast<HandFiledObject*>(object.get())->number = 42;
    const unsigned found = filedByHandAnywhere(db.get(), object.get(), make);
    // Compared as text, so that a failure names the operations and does not show two numbers.
    EXPECT_EQ(handForms(found), handForms(c.forms));
    // Undeclared, it fails the check; declared with a reason, it passes.
    EXPECT_EQ(undeclaredHandFiling("Hand", found, QeDbHandFiling{}).empty(), c.forms == 0);
    // The declaration has exactly the operations found and a reason, and so nothing is reported.
    // The row without any operation passes as well.
    EXPECT_EQ(undeclaredHandFiling("Hand", found,
                                   QeDbHandFiling{static_cast<std::uint8_t>(c.forms), QeDbHandFilingWhy::kNotMoved}),
              "");
    if (c.forms) {
      // The same declaration without a reason is refused, even if its operations are right.
      EXPECT_NE(undeclaredHandFiling("Hand", found, QeDbHandFiling{static_cast<std::uint8_t>(c.forms)}), "");
    }
  }
  // With a file filer at the current release alone, those of one kind or of
  // old releases are not seen.
  const auto make = maker(kQeDbFilingDwg, QeDbFilerType::kUndo, QeDbVersion::kCurrent);
  // The object files by hand with the undo filer only, so a file filer sees its list at work and
  // finds nothing. This is why the check above goes through all kinds.
  EXPECT_EQ(filedByHand(db.get(), make().get(), make), 0u);
}

// A dictionary's DXF entries: an id pairs with the name read last, a name
// no id follows names nothing, a later name replaces one still waiting; a
// key given twice keeps its first entry.
TEST_F(FieldWalkTest, DictionaryEntriesInDxfTakeTheNameReadLast) {
  QeDbDictionaryPtr written = QeDbDictionary::createObject();
  db->addObject(written.get());
  QeDbXrecordPtr a = QeDbXrecord::createObject();
  QeDbXrecordPtr b = QeDbXrecord::createObject();
  written->putByName(QeString(u"A"), a.get());
  written->putByName(QeString(u"B"), b.get());
  FileLikeDxfFiler dxf;
  dxf.db = db.get();
  dxf.version = 31;
  written->writeDxfFields(&dxf);
  // Looks for the first group of a code each time it is called. Positions must not be kept, since
  // each insert below makes earlier iterators invalid.
  const auto at = [&](int code) {
    for (std::size_t i = 0; i < dxf.groups.size(); ++i)
      if (dxf.groups[i].code == code) return dxf.groups.begin() + static_cast<std::ptrdiff_t>(i);
    return dxf.groups.end();
  };
  ASSERT_NE(at(3), dxf.groups.end());
  // The groups run 3 A, 350 a, 3 B, 350 b, so three steps after the first name is the id of the
  // second entry. It is copied, as the list changes next.
  const DxfGroup secondId = *(at(3) + 3);
  // 3 X, 3 A, 350 a, 281 2, 350 b, 3 B, 350 b, 350 a, 3 Z (no id).
  dxf.groups.insert(at(3), DxfGroup{3, QeString(u"X")});
  // Puts a merge style and a second id right behind the first entry's id. The id has no name in
  // front of it that is still free, so it must not make an entry.
  dxf.groups.insert(at(350) + 1, {DxfGroup{281, std::int64_t{2}}, secondId});
  const DxfGroup firstId = *at(350);
  // Another id without a name: B was already used up by the id before it.
  dxf.groups.push_back(firstId);
  dxf.groups.push_back(DxfGroup{3, QeString(u"Z")});

  QeDbDictionaryPtr read = QeDbDictionary::createObject();
  db->addObject(read.get());
  dxf.pos = 0;
  ASSERT_EQ(read->readDxfFields(&dxf), 0);
  std::vector<std::string> entries;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(read.get(), 1); !it->atEnd(); it->advance())
    entries.push_back(it->name().toUtf8() + (it->objectId() == a->objectId() ? "=a" : "=b"));
  // X was replaced by A before any id came, the two ids without a name made nothing, and Z never
  // got an id, so the two entries written are the ones read.
  EXPECT_EQ(entries, (std::vector<std::string>{"A=a", "B=b"}));
  // The 281 stood between the groups of the entries, and the merge style is still taken from
  // there.
  EXPECT_EQ(read->mergeStyle(), 2);
}

// An xrecord's merge style is its first group or absent: a 280 among the
// items is an item.
TEST_F(FieldWalkTest, AnXrecordTakesItsMergeStyleOnlyFromItsFirstGroup) {
  QeDbXrecordPtr written = QeDbXrecord::createObject();
  db->addObject(written.get());
  written->setFromRbChain(QeResBuf::newString(1, QeString(u"item")).get());
  // 3 is not the value a new record starts with, as the expected 1 further down shows, so the two
  // outcomes can be told apart.
  written->setMergeStyle(3);
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first);
    FileLikeDxfFiler dxf;
    dxf.db = db.get();
    dxf.version = 31;
    written->writeDxfFields(&dxf);
    // Makes sure of the layout the swap below relies on: the item is last and the merge style
    // right in front of it.
    ASSERT_EQ(dxf.groups.back().code, 1);
    ASSERT_EQ(dxf.groups[dxf.groups.size() - 2].code, 280);
    // Exchanging the last two groups puts the 280 behind the item. Nothing else in the record
    // changes.
    if (!first) std::swap(dxf.groups.back(), dxf.groups[dxf.groups.size() - 2]);
    QeDbXrecordPtr read = QeDbXrecord::createObject();
    db->addObject(read.get());
    dxf.pos = 0;
    ASSERT_EQ(read->readDxfFields(&dxf), 0);
    // With the 280 out of first place the record keeps its starting merge style, 1, and the 3 is
    // not taken from the item.
    EXPECT_EQ(read->mergeStyle(), first ? 3 : 1);
    std::vector<int> codes;
    for (QeResBufPtr rb = read->rbChain(); rb; rb = rb->next()) codes.push_back(rb->restype());
    // The displaced 280 is not lost either: it comes back as the second item of the chain.
    EXPECT_EQ(codes, first ? std::vector<int>{1} : (std::vector<int>{1, 280}));
  }
}
