// Dimensions, leaders and tolerance frames: their data through every filer,
// the block they draw and explode into, their transforms, and the cases
// where a damaged or unusual input must not lose them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "DimScaleSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbConversionMeter.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDimRecomputor.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/dimensions/QeGiDrawObjectForExplodeDimension.h"
#include "database/core/QeAuditInfo.h"
#include "database/entities/QeDbGsPath.h"
#include "database/text/QeDbMText.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePlane.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fonts/QeDbFontServices.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGeScale3d.h"

namespace {

// Turns the library's string into UTF-8 std::string, so that expectations compare against plain
// literals and a failure prints readable text instead of an opaque object.
std::string text(const QeString& s) { return s.toUtf8(); }

// An in-memory DWG filer whose kind is fixed at compile time. The writing and reading code asks
// filerType() to decide what to store, so the same dimension can be sent down the file, copy or
// deep-clone path by the template argument alone.
template <int Type>
class TypedDwgFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return Type; }
};
using FileDwgFiler = TypedDwgFiler<QeDbFilerType::kFile>;

// The DXF counterpart of TypedDwgFiler. The tests use it as a file and as a bag, the two kinds
// between which the writing of an empty user text differs.
template <int Type>
class TypedDxfFiler : public MemoryDxfFiler {
public:
  int filerType() const override { return Type; }
};

// Equality within 1e-9, for points that went through a transform or a filer. Values that are only
// stored and handed back are compared exactly elsewhere, so a loosened tolerance here does not
// hide a change in them.
bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.isEqualTo(b, QeGeTolerance(1e-9, 1e-9)); }

// Gives each test a new drawing with the needed classes registered. Tests reach the drawing
// through db and usually add their objects with add(), which leaves them open; a test about
// closing adds its object itself and lets its own pointer go.
class DimensionTest : public ::testing::Test {
protected:
  // The classes are registered before the drawing is made and filled, because the tests use its
  // model space, block table and current dimension style as soon as this returns.
  void SetUp() override {
    coreTestRegisterClasses();
    qedbServicesInitClasses();  // the xrecords that keep round-trip data
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbDimensionsInitClasses();
    // The smart pointer takes over the reference that new gave instead of counting a second one,
    // so setting db to null in TearDown drops the fixture's whole share in the drawing.
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
  }
  void TearDown() override {
    // The order matters: the objects go first, while their drawing still exists, then the drawing,
    // and only then the class descriptors that both of them use. Uninitializing the classes
    // earlier would leave live objects without their class.
    held.clear();
    db = nullptr;
    qedbDimensionsUninitClasses();
    qedbTablesInstallCreationFunctions();
  }

  // Puts the object into model space and keeps a reference in held, so the raw pointer returned
  // stays valid until TearDown. The object is also not closed before then, which means that work
  // done on closing does not happen during a test that uses this helper.
  template <class T>
  T* add(QeSmartPtr<T> object) {
    db->addObject(object.get(), db->modelSpaceId());
    held.push_back(QeDbObjectPtr(object.get()));
    return object.get();
  }

  // A dimension written through a DWG file filer and a DXF file filer.
  struct Written {
    FileDwgFiler dwg;
    TypedDxfFiler<QeDbFilerType::kFile> dxf;
  };
  // Writes the same dimension twice, once in each form, so that a test can read either back and
  // compare. Both filers get the drawing before anything is written, since the dimension refers to
  // other objects of it, such as its style.
  void write(const QeDbDimension* d, Written& out) {
    out.dwg.db = db.get();
    d->writeDwgFields(&out.dwg);
    out.dxf.db = db.get();
    d->writeDxfFields(&out.dxf);
  }
  // A fresh dimension of d's class read from the DWG (form 0) or DXF form.
  QeDbDimension* readBack(const QeDbDimension* like, Written& in, int form) {
    // The new object is made through the class descriptor of the model dimension, so one helper
    // serves every dimension type without a switch over the classes.
    QeRxObjectPtr fresh = like->classDescriptor()->newInstance();
    QeDbDimension* target = add(QeDbDimensionPtr(QeDbDimension::cast(fresh.get())));
    if (form == 0) {
      // Reading has to start at the first byte again. The DXF branch does the same by setting the
      // position to the first group, which lets one Written be read back more than once.
      in.dwg.rewind();
      target->readDwgFields(&in.dwg);
    } else {
      in.dxf.pos = 0;
      EXPECT_EQ(target->readDxfFields(&in.dxf), 0);
    }
    return target;
  }

  // The standard linear dimension of these tests. Its values differ from the defaults and mostly
  // from each other, so a lost or swapped field shows. The extension points lie 10 apart along x
  // and the measurement is set to 10 by hand, as nothing measures it here. It has no block, and
  // setting its text position leaves it using the default text position; tests that need otherwise
  // set those themselves.
  QeDbRotatedDimension* rotated() {
    QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
    d->setDimensionStyle(db->getDIMSTYLE());
    d->setXLine1Point(QeGePoint3d(1.0, 2.0, 0.0));
    d->setXLine2Point(QeGePoint3d(11.0, 2.0, 0.0));
    d->setDimLinePoint(QeGePoint3d(1.0, 7.0, 0.0));
    d->setRotation(0.25);
    d->setOblique(0.5);
    d->setTextPosition(QeGePoint3d(6.0, 7.5, 0.0));
    d->setDimensionText(QeString(u"<> mm"));
    d->setMeasurement(10.0);
    d->setArrowFlipped2(true);
    return d;
  }

  // A "*D" block of two lines and a definition point.
  QeDbObjectId dimensionBlock() {
    // The record joins the block table before the entities are appended, so they go into a block
    // that already has its id in the drawing. The lines run from x = 0 to 5 at y = 0 and y = 1,
    // which lets a test tell the two apart, and the point stays at the origin.
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"*D"));
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId id = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    for (int i = 0; i < 2; ++i) {
      QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
      line->setStartPoint(QeGePoint3d(0.0, i, 0.0));
      line->setEndPoint(QeGePoint3d(5.0, i, 0.0));
      qedbblock::appendEntity(record.get(), line.get());
    }
    QeSmartPtr<QeDbPoint> point = QeDbPoint::createObject();
    qedbblock::appendEntity(record.get(), point.get());
    return id;
  }

  // Declared before db and held. Members are destroyed in reverse order, so the host outlives the
  // drawing that was built on its address.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  // References that keep the objects handed to add() alive and open. TearDown empties it before it
  // drops the drawing.
  std::vector<QeDbObjectPtr> held;
};

// ---------------------------------------------------------------------------
// Data and filing

TEST_F(DimensionTest, NewDimensionStartsUnmeasuredWithItsTextAtTheDefaultPlace) {
  // The object is never added to a drawing and gets no database defaults, so the values below are
  // those of the bare constructor. A measurement of -1.0 stands for not yet measured, since a real
  // length is not negative.
  QeDbAlignedDimensionPtr d = QeDbAlignedDimension::createObject();
  EXPECT_EQ(d->measurement(), -1.0);
  EXPECT_EQ(d->textAttachment(), 5);
  EXPECT_EQ(d->textLineSpacingStyle(), 1);
  EXPECT_EQ(d->textLineSpacingFactor(), 1.0);
  EXPECT_TRUE(d->normal().isEqualTo(QeGeVector3d(0.0, 0.0, 1.0)));
  EXPECT_TRUE(d->isUsingDefaultTextPosition());
  EXPECT_TRUE(d->isSingleReferenceBlock());
  EXPECT_TRUE(d->blockTransform().isEqualTo(QeGeMatrix3d()));
}

// A new dimension takes the current style and, as overrides, the drawing's
// variables where they differ from it.
TEST_F(DimensionTest, DatabaseDefaultsMakeDifferingHeaderVariablesOverrides) {
  const QeDbObjectId style = db->getDIMSTYLE();
  QeDbObjectPtr styleObject = style.openObjectOrThrow(QeDb::kForRead);
  const double styleArrow = qedbDimStyle(styleObject.get())->dimasz();
  // The new value is derived from the style's own, so the two differ whatever the style holds. The
  // text height is left alone and therefore has to come from the style without an override.
  qedbSetDimVarNumber(db.get(), QeDimVar::kDIMASZ, styleArrow + 4.0);
  QeDbAlignedDimensionPtr d = QeDbAlignedDimension::createObject();
  d->setDatabaseDefaults(db.get());
  EXPECT_EQ(d->dimensionStyle(), style);
  EXPECT_EQ(d->dimasz(), styleArrow + 4.0);
  EXPECT_EQ(d->dimtxt(), qedbDimStyle(styleObject.get())->dimtxt());
  // Only the differing variable is written.
  int pairs = 0;
  // An override is stored as a pair: the variable's number under 1070, then its value. DIMASZ is a
  // real number and its value does not use 1070, so each such group here stands for one overridden
  // variable and the sum of 1 means a single pair.
  for (QeResBufPtr rb = d->xdataFor(QeString(u"ACAD")); rb; rb = rb->next()) pairs += rb->restype() == 1070;
  EXPECT_EQ(pairs, 1);
  EXPECT_EQ(findDimVarOverride(d.get(), 41)->getDouble(), styleArrow + 4.0);
}

TEST_F(DimensionTest, DwgKeepsEveryFieldAndFilersDecideTheBlock) {
  QeDbRotatedDimension* source = rotated();
  source->setDimBlockId(dimensionBlock());
  // What each way of filing must keep. The older file version has no place for the arrow flips, so
  // they are lost there. A copy does not take over the source's block id. A deep clone keeps the
  // id but no longer counts as the only dimension that refers to the block, hence ownBlock is
  // false for it alone.
  struct Case {
    const char* name;
    int version;
    int type;
    bool flipsKept;
    bool blockKept;
    bool ownBlock;
  } cases[] = {
      {"file 2013", 31, QeDbFilerType::kFile, true, true, true},
      {"file 2000", 23, QeDbFilerType::kFile, false, true, true},
      {"copy", 31, QeDbFilerType::kCopy, true, false, true},
      {"deep clone", 31, QeDbFilerType::kDeepClone, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MemoryDwgFiler> filer;
    // The kind is a template argument and cannot be taken from the table at run time, so each kind
    // named in the table needs its own branch. A case with another kind would leave the pointer
    // null and the next line would dereference it.
    if (c.type == QeDbFilerType::kFile) filer = std::make_unique<TypedDwgFiler<QeDbFilerType::kFile>>();
    if (c.type == QeDbFilerType::kCopy) filer = std::make_unique<TypedDwgFiler<QeDbFilerType::kCopy>>();
    if (c.type == QeDbFilerType::kDeepClone) filer = std::make_unique<TypedDwgFiler<QeDbFilerType::kDeepClone>>();
    filer->db = db.get();
    filer->version = c.version;
    source->writeDwgFields(filer.get());
    QeDbRotatedDimension* target = add(QeDbRotatedDimension::createObject());
    filer->rewind();
    target->readDwgFields(filer.get());
    // The reader must use up exactly the bytes the writer produced. A field read in the wrong
    // place or skipped would shift everything after it, and this shows it even if the values
    // compared below happened to agree.
    EXPECT_EQ(filer->pos, filer->bytes.size());
    EXPECT_TRUE(near(target->xLine1Point(), source->xLine1Point()));
    EXPECT_TRUE(near(target->xLine2Point(), source->xLine2Point()));
    EXPECT_TRUE(near(target->dimLinePoint(), source->dimLinePoint()));
    EXPECT_TRUE(near(target->textPosition(), source->textPosition()));
    EXPECT_EQ(target->rotation(), 0.25);
    EXPECT_EQ(target->oblique(), 0.5);
    EXPECT_EQ(text(target->dimensionText()), "<> mm");
    // The measurement is filed only in versions above 21. Both versions in the table, 23 and 31,
    // are above that, so 10.0 is expected in every case listed here.
    EXPECT_EQ(target->measurement(), c.version > 21 ? 10.0 : -1.0);
    EXPECT_EQ(target->isArrowFlipped2(), c.flipsKept);
    EXPECT_EQ(target->dimensionStyle(), db->getDIMSTYLE());
    EXPECT_EQ(target->dimBlockId() == source->dimBlockId(), c.blockKept);
    EXPECT_EQ(target->isSingleReferenceBlock(), c.ownBlock);
  }
}

TEST_F(DimensionTest, EveryTypeReadsBackItsOwnPointsFromDwgAndDxf) {
  const QeGePoint3d p[] = {QeGePoint3d(1, 2, 0), QeGePoint3d(3, 4, 0), QeGePoint3d(5, 6, 0), QeGePoint3d(7, 8, 0),
                           QeGePoint3d(9, 10, 0)};
  std::vector<QeDbDimensionPtr> made = {
      QeDbAlignedDimension::createObject(),      QeDbRotatedDimension::createObject(),
      QeDbOrdinateDimension::createObject(),     QeDb2LineAngularDimension::createObject(),
      QeDb3PointAngularDimension::createObject(), QeDbRadialDimension::createObject(),
      QeDbDiametricDimension::createObject(),    QeDbRadialDimensionLarge::createObject(),
      QeDbArcDimension::createObject()};
  for (const QeDbDimensionPtr& made1 : made) {
    QeDbDimension* d = add(made1);
    SCOPED_TRACE(text(d->classDescriptor()->className()));
    // ownPoint(g) gives the address of the point that the class files under DXF group g, or null
    // if the class has none there. This lets one loop fill and check nine different types without
    // naming their accessors.
    auto* impl = static_cast<QeDbDimensionPointsImpl*>(d->dimensionImpl());
    // This value appears nowhere in p, so a point read into the definition point by mistake, or
    // the other way round, cannot go unnoticed.
    d->setDefinitionPoint(QeGePoint3d(-1, -2, 0));
    for (int g = 13; g <= 17; ++g)
      if (QeGePoint3d* own = impl->ownPoint(g)) *own = p[g - 13];
    // One of the values the base of the point types keeps, set to something other than zero. For
    // the jogged radial this proves that the 0.0 found below was written on purpose and is not
    // just what the object held.
    impl->m_value1 = 2.5;

    Written written;
    write(d, written);
    if (QeDbRadialDimensionLarge::cast(d)) {
      // The jogged radial files its unused length as 0.0, whatever it holds.
      bool zero = false;
      // The last group 40 decides, and with no such group the flag stays false, so a missing
      // length fails the check too.
      for (const auto& g : written.dxf.groups)
        if (g.code == 40) zero = std::get<double>(g.value) == 0.0;
      EXPECT_TRUE(zero);
    }
    for (int form = 0; form < 2; ++form) {
      QeDbDimension* target = readBack(d, written, form);
      // The fresh object is looked at through the same group numbers as the source. Group 15, for
      // example, must hold p[2], which is (5, 6, 0), in both the DWG and the DXF form.
      auto* back = static_cast<QeDbDimensionPointsImpl*>(target->dimensionImpl());
      EXPECT_TRUE(near(target->definitionPoint(), QeGePoint3d(-1, -2, 0))) << form;
      for (int g = 13; g <= 17; ++g)
        if (QeGePoint3d* own = back->ownPoint(g)) {
          EXPECT_TRUE(near(*own, p[g - 13])) << form << " group " << g;
        }
      // The type has to come out right although the reader was only given the class, so this ties
      // the class made by the descriptor to the type its implementation reports.
      EXPECT_EQ(back->dimensionType(), impl->dimensionType());
    }
  }
}

TEST_F(DimensionTest, Release12WritesEachTypesOwnPointsWholeOrFlatForTheOldestFiles) {
  const QeGePoint3d p[] = {QeGePoint3d(1, 2, 3), QeGePoint3d(3, 4, 5), QeGePoint3d(5, 6, 7), QeGePoint3d(7, 8, 9)};
  // A normal that leans between y and z makes coordinates in the dimension's plane differ from
  // world coordinates. With a plain z normal a forgotten conversion would give the same numbers
  // and pass.
  const QeGeVector3d tilted = QeGeVector3d(0.0, 1.0, 1.0).normal();
  std::vector<QeDbDimensionPtr> made = {
      QeDbAlignedDimension::createObject(),       QeDbRotatedDimension::createObject(),
      QeDbOrdinateDimension::createObject(),      QeDb2LineAngularDimension::createObject(),
      QeDb3PointAngularDimension::createObject(), QeDbRadialDimension::createObject(),
      QeDbDiametricDimension::createObject()};
  for (const QeDbDimensionPtr& made1 : made) {
    QeDbDimension* d = add(made1);
    SCOPED_TRACE(text(d->classDescriptor()->className()));
    auto* impl = static_cast<QeDbDimensionPointsImpl*>(d->dimensionImpl());
    impl->m_normal = tilted;
    for (int g = 13; g <= 16; ++g)
      if (QeGePoint3d* own = impl->ownPoint(g)) *own = p[g - 13];
    // The same dimension is written for two versions that differ in the shape of the points:
    // AC1009 files a point as one value with x, y and z, AC1004 files x and y as separate numbers
    // and drops z.
    for (int version : {QeDbVersion::kAC1009, QeDbVersion::kAC1004}) {
      SCOPED_TRACE(version);
      TypedDxfFiler<QeDbFilerType::kFile> out;
      out.db = db.get();
      out.version = version;
      d->writeDxfR12Fields(&out);
      // The groups of the own points, in order: whole points, or x and y
      // alone for the oldest files; the 2-line arc point in the plane.
      std::vector<std::pair<int, QeGePoint3d>> written;
      for (size_t i = 0; i < out.groups.size(); ++i) {
        const DxfGroup& g = out.groups[i];
        if (g.code < 13 || g.code > 16) continue;
        if (version == QeDbVersion::kAC1009) {
          written.push_back({g.code, std::get<QeGePoint3d>(g.value)});
        } else {
          ASSERT_LT(i + 1, out.groups.size());
          // In the flat form the y coordinate must follow its x directly, under the code 10
          // higher: 13 is followed by 23, 14 by 24. The bound is checked first, so that an x in
          // last place fails the test instead of reading past the end.
          ASSERT_EQ(out.groups[i + 1].code, g.code + 10);
          written.push_back(
              {g.code, QeGePoint3d(std::get<double>(g.value), std::get<double>(out.groups[i + 1].value), 0.0)});
        }
      }
      std::vector<std::pair<int, QeGePoint3d>> expected;
      for (int g = 13; g <= 16; ++g) {
        const QeGePoint3d* own = impl->ownPoint(g);
        if (!own) continue;
        QeGePoint3d want = *own;
        // Only the two-line angular type files its arc point in plane coordinates, and only under
        // group 16. The conversion comes before z is cleared: clearing first would change the
        // world point, and with a leaning normal also the x and y that result.
        if (g == 16 && QeDb2LineAngularDimension::cast(d)) want.transformBy(QeGeMatrix3d::worldToPlane(tilted));
        if (version == QeDbVersion::kAC1004) want.z = 0.0;
        expected.push_back({g, want});
      }
      // The loop below indexes both lists together, so their lengths must agree first. It also
      // catches a type that writes a point it does not own or leaves one out.
      ASSERT_EQ(written.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(written[i].first, expected[i].first);
        EXPECT_TRUE(near(written[i].second, expected[i].second)) << "group " << expected[i].first;
      }
    }
  }
}

TEST_F(DimensionTest, TwoLineArcPointIsFiledInThePlaneAndReadBackInTheWorld) {
  const QeGeVector3d tilted = QeGeVector3d(0.0, 1.0, 1.0).normal();
  const QeGePoint3d inPlane(7.0, 8.0, 2.0);
  // The test starts from a point whose plane coordinates are known and derives the world point
  // from it, so the expected value in the file is exactly (7, 8, 2) and does not depend on
  // repeating the writer's own conversion.
  QeGePoint3d world = inPlane;
  world.transformBy(QeGeMatrix3d::planeToWorld(tilted));
  QeDbDimension* d = add(QeDb2LineAngularDimension::createObject());
  auto* impl = static_cast<QeDbDimensionPointsImpl*>(d->dimensionImpl());
  impl->m_normal = tilted;
  // The elevation equals the z of the plane point, so the arc point lies in the dimension's own
  // plane, 2 above the parallel plane through the origin.
  impl->m_elevation = inPlane.z;
  *impl->ownPoint(16) = world;

  Written written;
  write(d, written);
  // Without this flag a writer that dropped group 16 altogether would pass, because the comparison
  // inside the loop would simply never run.
  bool found = false;
  for (const DxfGroup& g : written.dxf.groups)
    if (g.code == 16) {
      found = true;
      EXPECT_TRUE(near(std::get<QeGePoint3d>(g.value), inPlane));
    }
  EXPECT_TRUE(found);
  for (int form = 0; form < 2; ++form) {
    QeDbDimension* back = readBack(d, written, form);
    EXPECT_TRUE(near(*static_cast<QeDbDimensionPointsImpl*>(back->dimensionImpl())->ownPoint(16), world)) << form;
  }
}

TEST_F(DimensionTest, RotatedDxfWritesTheObliqueAngleItsReaderTakes) {
  QeDbRotatedDimension* source = rotated();
  TypedDxfFiler<QeDbFilerType::kFile> dxf;
  dxf.db = db.get();
  source->writeDxfFields(&dxf);
  int fifty2 = 0;
  bool inAligned = false;
  for (const DxfGroup& g : dxf.groups) {
    // Group 100 opens a new subclass section, so the flag is true only between the aligned
    // section's marker and the next marker. The oblique angle must sit inside that section, where
    // the reader looks for it, and must appear once.
    if (g.code == 100) inAligned = std::get<QeString>(g.value) == QeString(u"AcDbAlignedDimension");
    if (g.code == 52) {
      ++fifty2;
      EXPECT_TRUE(inAligned);
    }
  }
  EXPECT_EQ(fifty2, 1);
  QeDbRotatedDimension* target = add(QeDbRotatedDimension::createObject());
  ASSERT_EQ(target->readDxfFields(&dxf), 0);
  EXPECT_EQ(target->oblique(), 0.5);
  EXPECT_EQ(target->rotation(), 0.25);
}

TEST_F(DimensionTest, DxfArrowFlipInversionCountsOnlyBeforeTheSecondFlag) {
  QeDbRotatedDimension* source = rotated();
  TypedDxfFiler<QeDbFilerType::kFile> written;
  written.db = db.get();
  source->writeDxfFields(&written);
  // With 73 ahead of 75, the second flip is read as 1 and turned over to false. With 75 ahead, the
  // flip has already been stored when the inversion arrives and stays true.
  struct Case {
    bool invertFirst;
    bool expected;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    TypedDxfFiler<QeDbFilerType::kFile> dxf;
    dxf.db = db.get();
    dxf.groups = written.groups;
    // 73 = 1 and 75 = 1, in either order.
    std::size_t at73 = 0, at75 = 0;
    for (std::size_t i = 0; i < dxf.groups.size(); ++i) {
      if (dxf.groups[i].code == 73) at73 = i;
      if (dxf.groups[i].code == 75) at75 = i;
    }
    // Position 0 doubles as not found, which works because neither group opens the record. Both
    // have to be there before their values are replaced.
    ASSERT_TRUE(at73 && at75);
    // The value must be a 64-bit integer, the type under which the in-memory filer holds whole
    // numbers; another type would select a different alternative of the group's variant.
    dxf.groups[at73].value = std::int64_t(1);
    dxf.groups[at75].value = std::int64_t(1);
    // The groups change places with code and value together, so the two cases hold the same data
    // and differ in nothing but the order.
    if (!c.invertFirst) std::swap(dxf.groups[at73], dxf.groups[at75]);
    QeDbRotatedDimension* target = add(QeDbRotatedDimension::createObject());
    ASSERT_EQ(target->readDxfFields(&dxf), 0);
    EXPECT_EQ(target->isArrowFlipped2(), c.expected) << c.invertFirst;
  }
}

// DWG: the bit before the flips turns the second one over on reading; a
// writer never sets it. Found as the bool written right after the
// measurement.
TEST_F(DimensionTest, DwgArrowFlipInversionTurnsTheSecondFlip) {
  // Finds a byte position in the stream without knowing the layout before it. It notes where the
  // stream stands after a double of 10.0, and in the rotated() dimension that value belongs to the
  // measurement alone.
  class NotingDwgFiler : public FileDwgFiler {
  public:
    std::size_t measurementEnd = 0;
    void wrDouble(double v) override {
      FileDwgFiler::wrDouble(v);
      if (v == 10.0) measurementEnd = bytes.size();
    }
  };
  QeDbRotatedDimension* source = rotated();
  // Both flips are now on. The inversion may turn only the second one, so the first has to stay
  // true in both rounds.
  source->setArrowFlipped1(true);
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "inverted" : "as written");
    NotingDwgFiler filer;
    filer.db = db.get();
    source->writeDwgFields(&filer);
    ASSERT_GT(filer.measurementEnd, 0u);
    // After the measurement come three one-byte flags in this filer: the inversion, the first flip
    // and the second flip. The check makes sure that all three positions exist before the first is
    // looked at and changed.
    ASSERT_LT(filer.measurementEnd + 2, filer.bytes.size());
    EXPECT_EQ(filer.bytes[filer.measurementEnd], 0);
    if (inverted) filer.bytes[filer.measurementEnd] = 1;
    filer.rewind();
    QeDbRotatedDimension* target = add(QeDbRotatedDimension::createObject());
    target->readDwgFields(&filer);
    EXPECT_TRUE(target->isArrowFlipped1());
    EXPECT_EQ(target->isArrowFlipped2(), !inverted);
  }
}

// DXF 70: the type the class stands for over the flag bits; read, the
// bits set the flags and the type bits are the class's to say.
TEST_F(DimensionTest, DxfFlagsCarryTheTypeOfTheClassOverTheFlagBits) {
  QeDbAlignedDimension* source = add(QeDbAlignedDimension::createObject());
  source->setDimensionStyle(db->getDIMSTYLE());
  source->setXLine2Point(QeGePoint3d(10.0, 0.0, 0.0));
  source->setTextPosition(QeGePoint3d(5.0, 3.0, 0.0));
  TypedDxfFiler<QeDbFilerType::kFile> written;
  written.db = db.get();
  source->writeDxfFields(&written);
  std::size_t at70 = 0;
  // The search ends at the first group 70, since later sections may use the same code for
  // something else. As the index 0 stands for not found, the loop condition and the assertion
  // below both rely on 70 not being the first group.
  for (std::size_t i = 0; i < written.groups.size() && !at70; ++i)
    if (written.groups[i].code == 70) at70 = i;
  ASSERT_GT(at70, 0u);
  const auto flags = std::get<std::int64_t>(written.groups[at70].value);
  // The low five bits hold the type number and the higher bits are flags. The flag 0x20 says that
  // the block belongs to this dimension alone, and 0x80 that the text was placed by hand, so it is
  // the opposite of using the default position.
  EXPECT_EQ(flags & 0x1F, 1);  // aligned
  EXPECT_EQ(flags & 0x20, source->isSingleReferenceBlock() ? 0x20 : 0);
  EXPECT_EQ(flags & 0x80, source->isUsingDefaultTextPosition() ? 0 : 0x80);
  // The first value carries no flag at all. The second sets both flags and gives 6 as type bits,
  // which is not the aligned type, and the reader must still accept it because the object's class
  // already settles the type.
  for (const std::int64_t read : {std::int64_t{0x01}, std::int64_t{0x20 | 0x80 | 0x06}}) {
    TypedDxfFiler<QeDbFilerType::kFile> dxf;
    dxf.db = db.get();
    dxf.groups = written.groups;
    dxf.groups[at70].value = read;
    QeDbAlignedDimension* target = add(QeDbAlignedDimension::createObject());
    ASSERT_EQ(target->readDxfFields(&dxf), 0);
    EXPECT_EQ(target->isSingleReferenceBlock(), (read & 0x20) != 0);
    EXPECT_EQ(target->isUsingDefaultTextPosition(), (read & 0x80) == 0);
  }
}

TEST_F(DimensionTest, Release12RecordTakesElevationNormalBlockAndFirstStyle) {
  const QeDbObjectId block = dimensionBlock();
  const QeString blockName = qedbSymbolTableRecordName(block);
  TypedDxfFiler<QeDbFilerType::kFile> dxf;
  dxf.db = db.get();
  dxf.add(2, blockName);
  // Each coordinate arrives as a number of its own, x under 10 and y under 20, and no z is given.
  // The z of the dimension line point therefore comes from the elevation in group 38, which makes
  // it (4, 5, 5), while the extension line points keep z = 0.
  dxf.add(10, 4.0);
  dxf.add(20, 5.0);
  dxf.add(11, 1.0);
  dxf.add(21, 2.0);
  dxf.add(13, 7.0);
  dxf.add(23, 8.0);
  dxf.add(14, 9.0);
  dxf.add(24, 10.0);
  dxf.add(50, 0.5);
  dxf.add(38, 5.0);
  // The hand-placed flag 0x80 makes the dimension stop using its default text position. The block
  // is given by name in group 2 and has to be resolved to the id of the block made above.
  dxf.add(70, std::int64_t(0x20 | 0x80));
  QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
  ASSERT_EQ(d->readDxfR12Fields(&dxf), 0);
  EXPECT_TRUE(near(d->dimLinePoint(), QeGePoint3d(4.0, 5.0, 5.0)));
  EXPECT_EQ(d->elevation(), 5.0);
  EXPECT_TRUE(near(d->xLine1Point(), QeGePoint3d(7.0, 8.0, 0.0)));
  EXPECT_TRUE(near(d->xLine2Point(), QeGePoint3d(9.0, 10.0, 0.0)));
  EXPECT_EQ(d->rotation(), 0.5);
  EXPECT_EQ(d->dimBlockId(), block);
  EXPECT_FALSE(d->isUsingDefaultTextPosition());
  // No style named: the drawing's first one.
  EXPECT_EQ(d->dimensionStyle(), qedbFirstDimStyleId(db.get()));

  // A tiny elevation is no elevation.
  TypedDxfFiler<QeDbFilerType::kFile> tiny;
  tiny.db = db.get();
  // Here the point has a z of its own in group 30 and an elevation of 1e-11. If that elevation
  // counted, it would replace the z; because it is taken as zero, the point keeps z = 1.
  tiny.add(10, 4.0);
  tiny.add(30, 1.0);
  tiny.add(38, 1e-11);
  QeDbRotatedDimension* e = add(QeDbRotatedDimension::createObject());
  ASSERT_EQ(e->readDxfR12Fields(&tiny), 0);
  EXPECT_EQ(e->dimLinePoint().z, 1.0);
}

// The base's release-12 record is walked inside each type's, off its row:
// the check of the row's description does not see those steps.
TEST_F(DimensionTest, BaseStepsSharingANameFileOneMemberInEveryForm) {
  QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
  // The three lists describe how the same fields are filed in DWG, DXF and release 12. Steps with
  // the same name must refer to one and the same member of d in each list, otherwise a value saved
  // in one form would come back in another field.
  const QeDbFieldStepList* forms[] = {&qedbDimensionFields().dwg(), &qedbDimensionFields().dxf(),
                                      &qedbDimensionR12Fields().r12()};
  const QeDbFieldNameClash clash = qedbFieldsNameClash(forms, d);
  EXPECT_EQ(clash.name, nullptr) << clash.name << " differs in its " << clash.differs;
  // An empty release 12 list could not clash with anything, so the comparison above says something
  // only if this list has steps.
  EXPECT_FALSE(qedbDimensionR12Fields().r12().steps.empty());
}

// ---------------------------------------------------------------------------
// Block, drawing, explode and transforms

TEST_F(DimensionTest, DrawsItsBlockUnderItsPlacementAndExplodesIntoItsPicture) {
  QeDbRotatedDimension* d = rotated();
  d->setDimBlockId(dimensionBlock());
  // The block is drawn 10 to the right of where its entities were made. The expected positions
  // below follow from it: the second line starts at (0, 1) in the block and at (10, 1) in the
  // world.
  d->dimensionImpl()->m_blockInsertionPoint = QeGePoint2d(10.0, 0.0);

  BlkWorldRecorder draw;
  draw.db = db.get();
  EXPECT_TRUE(d->drawWorldImpl(&draw));
  // Pushed, the block drawn with its three entities, popped.
  EXPECT_EQ(draw.count("push"), 1);
  EXPECT_EQ(draw.count("pop"), 1);
  // Four draws: the block itself, its two lines and its point. The point is drawn although
  // exploding leaves it out, so the two counts differ by more than the block.
  EXPECT_EQ(draw.count("draw"), 4);

  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(d->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 2u);  // the point is no part of the picture
  auto* line = dynamic_cast<QeDbLine*>(pieces[1].get());
  ASSERT_TRUE(line);
  EXPECT_TRUE(near(line->startPoint(), QeGePoint3d(10.0, 1.0, 0.0)));
  // The block's placement is the dimension's compound transform.
  QeGeMatrix3d placement;
  // The transform offered to callers must be the same one that drawing and exploding use, or a
  // caller that places something by it would miss the picture.
  ASSERT_EQ(d->getCompoundObjectTransform(placement), 0);
  EXPECT_TRUE(placement.isEqualTo(d->blockTransform()));
  EXPECT_TRUE(near(QeGePoint3d(0.0, 1.0, 0.0).transformBy(placement), QeGePoint3d(10.0, 1.0, 0.0)));

  // Without a block nothing is drawn, and that is no failure.
  QeDbRotatedDimension* bare = rotated();
  BlkWorldRecorder empty;
  EXPECT_TRUE(bare->drawWorldImpl(&empty));
  EXPECT_EQ(empty.count("draw"), 0);
  std::vector<QeDbEntityPtr> none;
  EXPECT_EQ(bare->explode(none), 0);
  EXPECT_TRUE(none.empty());
}

// The dimension's explode receiver, handed nested entities under a
// transform: a point is dropped, a line copied to the world with its own
// properties, a leader that cannot be stretched as it is taken as the
// pieces it explodes into.
TEST_F(DimensionTest, ExplodeReceiverCopiesWhatTheBlockDraws) {
  // Collects entities instead of drawing them. What it is handed is copied under the transform
  // pushed below, and entities() gives the copies in the order they were drawn.
  QeGiDrawObjectForExplodeDimension receiver;
  receiver.setDatabase(db.get());
  // The scale differs in x and y on purpose. The line's end (2, 1) becomes (4, 3), while a leader
  // with an annotation box cannot be copied under such a stretch and has to be broken into its
  // pieces.
  receiver.pushModelTransformMatrix(QeGeMatrix3d::scaling(QeGeScale3d(2, 3, 1)));
  QeSmartPtr<QeDbPoint> point = QeDbPoint::createObject();
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(1, 1, 0));
  line->setEndPoint(QeGePoint3d(2, 1, 0));
  line->setColorIndex(3);
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0)}) leader->appendVertex(p);
  leader->leaderImpl()->m_annotationWidth = 4.0;
  for (const QeDbEntity* entity : {static_cast<const QeDbEntity*>(point.get()),
                                   static_cast<const QeDbEntity*>(line.get()),
                                   static_cast<const QeDbEntity*>(leader)})
    EXPECT_TRUE(receiver.draw(entity));
  const std::vector<QeDbEntityPtr>& pieces = receiver.entities();
  // At least two pieces: the line and one or more from the leader. The dropped point takes no
  // place in the list, so the line, drawn next, is at index 0 and everything after it stems from
  // the leader.
  ASSERT_GE(pieces.size(), 2u);
  auto* copied = dynamic_cast<QeDbLine*>(pieces[0].get());
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(near(copied->endPoint(), QeGePoint3d(4, 3, 0)));
  EXPECT_EQ(copied->colorIndex(), 3);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    EXPECT_EQ(dynamic_cast<QeDbLeader*>(pieces[i].get()), nullptr) << "a leader taken whole";
    EXPECT_EQ(dynamic_cast<QeDbPoint*>(pieces[i].get()), nullptr);
  }
}

// An extension whose rebuild fails every time. It counts the call before it throws, so tests can
// tell a rebuild that was tried and failed from one that was never tried. The other functions do
// nothing, as the tests using it depend on the rebuild alone.
class FailingRecompute : public QeDbDimensionRecomputePE {
public:
  int calls = 0;
  int recomputeDimBlock(QeDbDimension*, QeDbDimensionObjectContextData*) override {
    ++calls;
    throw QeError(eQeInvalidInput);
  }
  void updateMeasurement(QeDbDimension*) override {}
  QeString formatMeasurement(const QeDbDimension*, double, const QeString&) override { return QeString(); }
  QeSmartPtr<QeDimRecomputor> createRecomputor() override { return QeSmartPtr<QeDimRecomputor>(); }
};

// Attaches an extension for one scope: a test that fails half-way must not
// leave the class pointing at an object on its stack.
class ScopedProtocol {
public:
  // The extension is attached to a class and not to one object, so while this lives every
  // dimension whose class finds it, directly or through a parent, is rebuilt by it. The extension
  // must outlive this object, which is why the tests declare it first.
  ScopedProtocol(QeRxClass* cls, QeRxObject* extension) : m_class(cls) {
    m_class->addProtocol(QeDbDimensionRecomputePE::desc(), extension);
  }
  ~ScopedProtocol() { m_class->removeProtocol(QeDbDimensionRecomputePE::desc()); }
  // A copy would detach the extension when it is destroyed, while the original still counts on it
  // being attached, and the original would then detach it a second time.
  ScopedProtocol(const ScopedProtocol&) = delete;
  ScopedProtocol& operator=(const ScopedProtocol&) = delete;

private:
  QeRxClass* m_class;
};

TEST_F(DimensionTest, AFailedRebuildStaysWithItsDimension) {
  QeStaticRxObject<FailingRecompute> recompute;
  // The extension is found through the dimension's class (here its parent's).
  ScopedProtocol attached(QeDbDimension::desc(), &recompute);
  QeDbRotatedDimension* d = rotated();
  BlkWorldRecorder draw;
  // The error thrown by the rebuild does not leave the draw: drawing still reports success, and
  // the code is kept on the dimension where lastRecomputeError() finds it.
  EXPECT_TRUE(d->drawWorldImpl(&draw));
  EXPECT_EQ(recompute.calls, 1);
  EXPECT_EQ(d->lastRecomputeError(), eQeInvalidInput);
  // A dimension that holds its block is not rebuilt.
  QeDbRotatedDimension* held1 = rotated();
  held1->setDimBlockId(dimensionBlock());
  EXPECT_TRUE(held1->drawWorldImpl(&draw));
  EXPECT_EQ(recompute.calls, 1);
  EXPECT_EQ(held1->lastRecomputeError(), 0);
}

// While the drawing converts to another version no block is rebuilt; the
// same draw afterwards rebuilds it.
TEST_F(DimensionTest, NothingIsRebuiltWhileTheDrawingConverts) {
  QeStaticRxObject<FailingRecompute> recompute;
  ScopedProtocol attached(QeDbDimension::desc(), &recompute);
  QeDbRotatedDimension* d = rotated();
  BlkWorldRecorder draw;
  {
    // The conversion lasts as long as this object, so the braces decide what is drawn during it.
    // The same dimension still lacks its block afterwards, and the next draw asks for the rebuild.
    QeDbConversionTask task(db.get());
    EXPECT_TRUE(d->drawWorldImpl(&draw));
    EXPECT_EQ(recompute.calls, 0);
  }
  EXPECT_TRUE(d->drawWorldImpl(&draw));
  EXPECT_EQ(recompute.calls, 1);
}

TEST_F(DimensionTest, TransformsKeepShapesAndRefuseNonUniformScales) {
  QeDbRotatedDimension* d = rotated();
  const QeGePoint3d before = d->xLine1Point();
  // Stretching x alone would bend the angle between the dimension line and its extension lines, so
  // it is refused. The comparison after it shows that the refusal comes before any point has been
  // moved.
  QeGeMatrix3d squash = QeGeMatrix3d::scaling(QeGeScale3d(2.0, 1.0, 1.0));
  EXPECT_EQ(d->transformBy(squash), eQeCannotScaleNonUniformly);
  EXPECT_TRUE(near(d->xLine1Point(), before));

  // A quarter turn about z sends (1, 2) to (-2, 1) and adds a right angle to the rotation. The
  // oblique angle is measured relative to the dimension, so turning the whole leaves it as it was.
  ASSERT_EQ(d->transformBy(QeGeMatrix3d::rotation(M_PI / 2.0, QeGeVector3d(0, 0, 1))), 0);
  EXPECT_NEAR(d->rotation(), 0.25 + M_PI / 2.0, 1e-12);
  EXPECT_NEAR(d->oblique(), 0.5, 1e-12);
  EXPECT_TRUE(near(d->xLine1Point(), QeGePoint3d(-2.0, 1.0, 0.0)));

  // A radial leader scales with the dimension and keeps its sign.
  QeDbRadialDimension* r = add(QeDbRadialDimension::createObject());
  r->setCenter(QeGePoint3d(0, 0, 0));
  r->setChordPoint(QeGePoint3d(3, 0, 0));
  // A negative length is meaningful, so the scale of 2 must give -3.0 and not 3.0. Taking the new
  // length as a plain distance between transformed points would lose the sign.
  r->setLeaderLength(-1.5);
  ASSERT_EQ(r->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_NEAR(r->leaderLength(), -3.0, 1e-12);
  // The arc point on the centre: the direction comes from the horizontal.
  QeDbDiametricDimension* dd = add(QeDbDiametricDimension::createObject());
  dd->setLeaderLength(1.0);
  ASSERT_EQ(dd->transformBy(QeGeMatrix3d::scaling(3.0)), 0);
  EXPECT_NEAR(dd->leaderLength(), 3.0, 1e-12);
}

// A jogged dimension's jog point (kept as flags 3 and a position in the
// extended data) moves with it, in place and in a transformed copy.
TEST_F(DimensionTest, TheJogPointMovesWithItsDimension) {
  QeDbRotatedDimension* d = rotated();
  // The application name is registered in the drawing before extended data under that name is
  // attached to the dimension.
  db->addRegAppName(QeString(u"ACAD_DSTYLE_DIMJAG_POSITION"));
  // Builds the chain that holds the jog: the application name, then 387 followed by the flags 3,
  // then 389 followed by the position. The position uses 1010, and its value is what the
  // transforms below have to carry along.
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMJAG_POSITION"));
  QeResBufPtr tail = chain;
  QeResBufPtr position = QeResBuf::newWithRestype(1010);
  position->setPoint3d(QeGePoint3d(1, 2, 0));
  // Each item is linked behind the last one and becomes the new tail. The chain keeps the items
  // alive through their links after the loop's own references are gone.
  for (QeResBufPtr item :
       {QeResBuf::newInt16(1070, 387), QeResBuf::newInt16(1070, 3), QeResBuf::newInt16(1070, 389), position}) {
    tail->setNext(item.get());
    tail = item;
  }
  d->setExtendedData(chain.get());
  ASSERT_TRUE(d->jagPositionFlags());
  const QeGeMatrix3d move = QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0));
  QeDbEntityPtr copy;
  // The copy is made first and the dimension moved afterwards. If making the copy had moved the
  // original too, the second check would find x = 21 instead of 11.
  ASSERT_EQ(d->getTransformedCopy(move, copy), 0);
  EXPECT_TRUE(near(QeDbDimension::cast(copy.get())->jagPosition(), QeGePoint3d(11, 2, 0)));
  ASSERT_EQ(d->transformBy(move), 0);
  EXPECT_TRUE(near(d->jagPosition(), QeGePoint3d(11, 2, 0)));
  // A turn about z sends (11, 2) to (-2, 11), so the point follows a rotation in the same way as a
  // shift.
  ASSERT_EQ(d->transformBy(QeGeMatrix3d::rotation(M_PI / 2.0, QeGeVector3d(0, 0, 1))), 0);
  EXPECT_TRUE(near(d->jagPosition(), QeGePoint3d(-2, 11, 0)));
}

// The jog size: the dimension's own, else its style's, else 1.5 (also for
// a style that gives 0).
TEST_F(DimensionTest, TheJogSizeFallsBackToTheStyleAndThenToOneAndAHalf) {
  db->addRegAppName(QeString(u"ACAD_DSTYLE_DIMJAG"));
  // Gives a dimension or a style a jog size as extended data: the application name, the number 388
  // and the value as a real number. Both kinds of object keep it in the same form, so one helper
  // serves both.
  auto setJog = [](QeDbObject* object, double value) {
    QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD_DSTYLE_DIMJAG"));
    chain->setNext(QeResBuf::newInt16(1070, 388).get());
    chain->next()->setNext(QeResBuf::newDouble(1040, value).get());
    object->setExtendedData(chain.get());
  };
  QeDbRotatedDimension* d = rotated();
  QeDbObjectPtr style = db->getDIMSTYLE().openObjectOrThrow(QeDb::kForWrite);
  struct Case {
    const char* what;
    double own, styled;
    double expected;
  };
  // A value of zero, or one as near to it as 1e-11, counts as not given. An own size of 2
  // therefore wins over the style's 3, an own 0 lets the style's 3 through, and if both are 0 the
  // result is 1.5.
  const Case cases[] = {
      {"its own", 2.0, 3.0, 2.0},
      {"the style's", 0.0, 3.0, 3.0},
      {"a style giving 0", 0.0, 0.0, 1.5},
      {"an own value near 0", 1e-11, 0.0, 1.5},
  };
  for (const Case& c : cases) {
    setJog(d, c.own);
    setJog(style.get(), c.styled);
    EXPECT_EQ(d->effectiveDimjag(), c.expected) << c.what;
  }
  // The style has been open for writing since before the loop. It is let go here, before the
  // dimension stops using it.
  style.release();
  // With a null style there is nothing to ask after the dimension's own value, and the last resort
  // of 1.5 must be reached without opening a style.
  d->setDimensionStyle(QeDbObjectId());
  setJog(d, 0.0);
  EXPECT_EQ(d->effectiveDimjag(), 1.5);
  // The recompute's jog point goes through the dimension's jog setter.
  d->setJogPosition(QeGePoint3d(4, 5, 0));
  EXPECT_TRUE(near(d->jagPosition(), QeGePoint3d(4, 5, 0)));
}

// The type classes answer their records and variables under their own
// names: the jog symbol, the extension arcs, the ordinate's axis, the
// jogged radius's angle and the arc symbol.
TEST_F(DimensionTest, TypeClassesAnswerTheirRecordsUnderTheirOwnNames) {
  QeDbRotatedDimension* linear = rotated();
  EXPECT_FALSE(linear->jogSymbolShown());
  linear->setJogPosition(QeGePoint3d(4, 5, 0));
  // The two questions go by different names but must give the same answer, so they are compared
  // with each other and not with a fixed value.
  EXPECT_EQ(linear->jogSymbolShown(), linear->jagPositionFlags());
  EXPECT_TRUE(near(linear->jogSymbolPoint(), QeGePoint3d(4, 5, 0)));
  QeDbOrdinateDimension* ordinate = add(QeDbOrdinateDimension::createObject());
  ordinate->useXAxis();
  EXPECT_TRUE(ordinate->isUsingXAxis());
  ordinate->useYAxis();
  EXPECT_FALSE(ordinate->isUsingXAxis());
  QeDb2LineAngularDimension* angular = add(QeDb2LineAngularDimension::createObject());
  EXPECT_FALSE(angular->extensionArcShown());
  QeDbRadialDimensionLarge* jogged = add(QeDbRadialDimensionLarge::createObject());
  jogged->setDimensionStyle(db->getDIMSTYLE());
  // With no override yet, the jog angle is whatever the style says, so the test compares the two
  // accessors. After the override both must answer 0.5.
  EXPECT_DOUBLE_EQ(jogged->jogAngle(), jogged->dimjogang());
  jogged->setDimjogang(0.5);
  EXPECT_DOUBLE_EQ(jogged->jogAngle(), 0.5);
  EXPECT_FALSE(jogged->extensionArcShown());
  EXPECT_EQ(jogged->extensionArcStart(), 0.0);
  EXPECT_EQ(jogged->extensionArcEnd(), 0.0);
  QeDbArcDimension* arc = add(QeDbArcDimension::createObject());
  arc->setDimensionStyle(db->getDIMSTYLE());
  arc->setDimarcsym(2);
  EXPECT_EQ(arc->arcSymbolType(), 2);
}

// Closing a dimension keeps its style's reactor list, whenever the style
// was given, and repairs a zero overall scale.
TEST_F(DimensionTest, ClosingKeepsTheStylesReactorsAndRepairsAZeroScale) {
  const QeDbObjectId style = db->getDIMSTYLE();
  // Opens the style anew for each question and lets it go at once. The list is thus read as it
  // stands after the dimension has been closed, and the style is not left open when the dimension
  // next has to change it.
  auto styleFollows = [&](const QeDbObjectId& id) {
    return style.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(id);
  };
  // The style given before the dimension is in the drawing.
  QeSmartPtr<QeDbRotatedDimension> made = QeDbRotatedDimension::createObject();
  // The style is given while the dimension has no id yet, so it cannot be entered into the style's
  // list at this point. That has to be made up for when the dimension is in the drawing and is
  // closed.
  made->setDimensionStyle(style);
  const QeDbObjectId id = db->addObject(made.get(), db->modelSpaceId());
  // Drops the last reference held by the test, which closes the dimension. The checks of this test
  // depend on that closing, so add(), which keeps its objects open, is not used here.
  made.release();
  EXPECT_TRUE(styleFollows(id));

  struct Case {
    double dimscale, afterClose;
  };
  // The limit below which a scale counts as zero lies between 1e-11 and 2e-10: the former is
  // replaced by 1, the latter is kept as it is. The repair happens when the write-opened dimension
  // is released, so the value is read after reopening.
  for (const Case c : {Case{0.0, 1.0}, Case{1e-11, 1.0}, Case{2e-10, 2e-10}, Case{2.5, 2.5}}) {
    SCOPED_TRACE(c.dimscale);
    QeDbObjectPtr open = id.openObjectOrThrow(QeDb::kForWrite);
    QeDbDimension::cast(open.get())->setDimscale(c.dimscale);
    open.release();
    EXPECT_EQ(QeDbDimension::cast(id.openObjectOrThrow(QeDb::kForRead).get())->dimscale(), c.afterClose);
  }
  // Erased, it leaves the list.
  id.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  EXPECT_FALSE(styleFollows(id));
}

// An associative dependency among the persistent reactors, known by its
// class or, kept as a proxy, by the class the proxy stands for.
TEST_F(DimensionTest, AnAssociativeDependencyIsFoundAmongItsReactors) {
  // True when this test has to register the proxy classes itself. It then also takes them out at
  // the end, so that the registration is left as it was found.
  const bool registered = !QeDbProxyObject::desc();
  if (registered) qedbProxyInitClasses();
  QeDbRotatedDimension* d = add(QeDbRotatedDimension::createObject());
  // Makes an object that merely stands in for a class by the given name and puts it into the
  // drawing. The dimension can recognise it only by the original class recorded in the proxy, not
  // by its own class.
  auto reactor = [&](const char16_t* className) {
    QeDbProxyObjectPtr proxy = QeDbProxyObject::createObject();
    proxy->proxyStuff()->originalClass =
        QeProxyClass::create(QeString(className), QeString(u"X"), QeString(u"Elsewhere"), 1, false);
    return db->addObject(proxy.get(), db->namedObjectsDictionaryId());
  };
  QeSmartPtr<QeDbXrecord> plain = QeDbXrecord::createObject();
  d->addPersistentReactor(db->addObject(plain.get(), db->namedObjectsDictionaryId()));
  // Neither an ordinary record nor a class whose name only begins like the wanted one may count. A
  // comparison by prefix would be caught by this second reactor.
  d->addPersistentReactor(reactor(u"AcDbAssocDependencyBody"));
  EXPECT_FALSE(d->hasAssocDependencyReactor());
  const QeDbObjectId dependency = reactor(u"AcDbAssocDependency");
  d->addPersistentReactor(dependency);
  EXPECT_TRUE(d->hasAssocDependencyReactor());
  // The id stays among the dimension's reactors after the erase. The answer turns false because
  // the object behind it is erased, so the search has to look at the object and not just at the
  // list.
  dependency.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  EXPECT_FALSE(d->hasAssocDependencyReactor());
  if (registered) qedbProxyUninitClasses();
}

// ---------------------------------------------------------------------------
// Annotation scales and constraint displays

// Rebuilds record the scale current at each call and, when asked, fail
// (with a code, or with an exception of the C++ library) at one call.
class ScaleRecordingRecompute : public QeDbDimensionRecomputePE {
public:
  QeDbObjectContextCollection* scales = nullptr;
  std::vector<std::string> seen;  // "context scale/current scale"
  // Index of the call that fails, counted from 0, so 1 means the second scale. With -1 no call
  // fails, as a call number is never negative.
  int failAt = -1;
  bool failWithLibraryError = false;
  int recomputeDimBlock(QeDbDimension*, QeDbDimensionObjectContextData* context) override {
    // The call's number is the count of lines recorded before it. The line is added before the
    // failure is raised, so a failing call is seen as well.
    const int call = static_cast<int>(seen.size());
    std::string entry = context && context->context() ? text(context->context()->getName()) : std::string("-");
    entry += "/" + (scales && scales->currentContext() ? text(scales->currentContext()->getName()) : std::string("-"));
    seen.push_back(entry);
    if (call == failAt) {
      // An exception outside the library's own error type. The rebuild is not expected to turn it
      // into an error code; it has to pass to the caller with the current scale put back.
      if (failWithLibraryError) throw std::runtime_error("out of memory");
      throw QeError(eQeInvalidInput);
    }
    return 0;
  }
  void updateMeasurement(QeDbDimension*) override {}
  QeString formatMeasurement(const QeDbDimension*, double, const QeString&) override { return QeString(); }
  QeSmartPtr<QeDimRecomputor> createRecomputor() override { return QeSmartPtr<QeDimRecomputor>(); }
};

// What the display copy of a constraint dimension looks like when its block
// is built; the block it gets holds one line.
class ConstraintCopyRecompute : public QeDbDimensionRecomputePE {
public:
  int calls = 0;
  // Most of the flags below start at the opposite of what the test expects, so a rebuild that
  // never happened or recorded nothing cannot look like a correct one.
  bool copyInDrawing = true;
  double dimscale = 0.0;
  std::string userText;
  std::uint8_t red = 0, green = 0, blue = 0;
  std::int16_t dimtad = 0;
  std::int16_t dimatfit = 0;
  bool dimsah = true;
  QeDbObjectId dimblk;
  bool defaultTextPosition = false;
  QeDbObjectId built;
  bool inMemory = false;
  int recomputeDimBlock(QeDbDimension* d, QeDbDimensionObjectContextData*) override {
    ++calls;
    // An object outside any drawing has a null id. The copy made for display must be one of those.
    copyInDrawing = !d->objectId().isNull();
    dimscale = d->dimscale();
    userText = text(d->dimensionText());
    const QeCmColor colour = d->dimclrt();
    red = colour.red();
    green = colour.green();
    blue = colour.blue();
    dimtad = d->dimtad();
    dimatfit = d->dimatfit();
    dimsah = d->dimsah();
    dimblk = d->dimblk();
    defaultTextPosition = d->isUsingDefaultTextPosition();
    // Where the real rebuild puts the block: in memory for a copy that is
    // only drawn, else in the drawing.
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(u"*D"));
    // The dimension itself says where its block belongs. In the first case the record is handed to
    // the dimension and never enters the block table; in the second it is added to the table and
    // its id is stored.
    inMemory = d->dimensionImpl()->m_blockInMemory;
    if (inMemory) {
      d->dimensionImpl()->m_inMemoryBlock = block;
    } else {
      QeDbObjectPtr table = d->database()->blockTableId().openObjectOrThrow(QeDb::kForWrite);
      d->setDimBlockId(static_cast<QeDbSymbolTable*>(table.get())->add(block.get()));
    }
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(1.0, 0.0, 0.0));
    qedbblock::appendEntity(block.get(), line.get());
    // The id the dimension answers after the block has been placed. It stays null for a block held
    // in memory, which is how the test sees that none was added to the drawing.
    built = d->dimBlockId();
    return 0;
  }
  void updateMeasurement(QeDbDimension*) override {}
  QeString formatMeasurement(const QeDbDimension*, double, const QeString&) override { return QeString(); }
  QeSmartPtr<QeDimRecomputor> createRecomputor() override { return QeSmartPtr<QeDimRecomputor>(); }
};

// A view of a given pixel density.
class PixelViewport : public BlkViewportRecorder {
public:
  double pixels = 0.0;
  void getNumPixelsInUnitSquare(const QeGePoint3d&, double out[2], bool) const override {
    out[0] = pixels;
    out[1] = pixels;
  }
};

// Adds annotation scales to the fixture. The base makes the drawing first, as the scale list is
// created inside it, and on the way down the annotative parts go before the base removes the
// dimension classes they were attached to.
class DimScaleTest : public DimensionTest {
protected:
  void SetUp() override {
    DimensionTest::SetUp();
    // Attached now that the dimension classes exist, taken off before they go.
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
  }
  void TearDown() override {
    qedbAnnotativeUninitClasses();
    DimensionTest::TearDown();
  }

  QeDbObjectContextCollection* scales() const { return dimscale::scales(db.get()); }
  QeDbObjectContext* scale(const char16_t* name) const { return dimscale::scale(db.get(), name); }
  // Name of the drawing's current scale, or a dash if none is set. This is the same notation as in
  // ScaleRecordingRecompute.
  std::string currentScale() const {
    return scales()->currentContext() ? text(scales()->currentContext()->getName()) : std::string("-");
  }
  void makeAnnotative(QeDbDimension* d, std::initializer_list<const char16_t*> more) {
    dimscale::makeAnnotative(db.get(), d, more);
  }
  QeDbDimensionObjectContextData* dataAt(QeDbDimension* d, const char16_t* name) {
    return dimscale::dataAt(db.get(), d, name);
  }

  // A "*D" block of `lines` lines: its draw count tells it apart.
  QeDbObjectId linesBlock(int lines) {
    // Drawing the finished block counts the block and each of its lines, so linesBlock(2) gives
    // three draws. Blocks with different numbers of lines are thus told apart by the count alone.
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"*D"));
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId id = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    for (int i = 0; i < lines; ++i) {
      QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
      line->setEndPoint(QeGePoint3d(1.0, i, 0.0));
      qedbblock::appendEntity(record.get(), line.get());
    }
    return id;
  }

  QeDbObjectId layer(const QeString& name) {
    QeSmartPtr<QeDbLayerTableRecord> record = QeDbLayerTableRecord::createObject();
    static_cast<QeDbSymbolTableRecordImpl*>(record->impl())->setName(record.get(), name);
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    return static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
  }

};

TEST_F(DimScaleTest, AnnotativeDimensionDrawsPerViewportWithTheBlockOfTheScale) {
  QeDbRotatedDimension* d = rotated();
  // The dimension's own block has one line, the block at 1:1 two and the one at 1:2 three. The
  // draw counts 2, 3 and 4 then name the block that was used. The scales' blocks are set last,
  // because naming the dimension's block can also name that of the current scale.
  d->setDimBlockId(linesBlock(1));
  makeAnnotative(d, {u"1:2"});
  dataAt(d, u"1:1")->setBlockId(linesBlock(2));
  dataAt(d, u"1:2")->setBlockId(linesBlock(3));

  // In world draw only the extents regeneration and above draw it.
  struct WorldCase {
    QeGiRegenType regen;
    bool drawn;
  } worldCases[] = {{kQeGiStandardDisplay, false}, {kQeGiForExplode, false}, {kQeGiForExtents, true}};
  // A world draw does not know which scale a view uses, so the dimension returns false and leaves
  // the work to the viewports. When extents are gathered there is no viewport, and the current
  // scale's block is drawn after all.
  for (const WorldCase& c : worldCases) {
    BlkWorldRecorder draw;
    draw.db = db.get();
    draw.regen = c.regen;
    EXPECT_EQ(d->drawWorldImpl(&draw), c.drawn) << c.regen;
    // At extents the current scale's block: itself and its two lines.
    EXPECT_EQ(draw.count("draw"), c.drawn ? 3 : 0) << c.regen;
  }

  // Per viewport the block of the drawing's current scale; none without
  // data for that scale.
  struct ViewCase {
    const char16_t* scale;
    int draws;
  } viewCases[] = {{u"1:1", 3}, {u"1:2", 4}, {u"1:4", 0}};
  // At 1:4 the dimension has no data and draws nothing, even though it has a block of its own.
  // Falling back to that block would give a count of 2 here.
  for (const ViewCase& c : viewCases) {
    db->setCannoscaleObject(scale(c.scale));
    BlkViewportRecorder view;
    view.db = db.get();
    d->drawViewportImpl(&view);
    EXPECT_EQ(view.count("draw"), c.draws) << text(QeString(c.scale));
  }

  // A plain dimension draws its own block in world draw at every kind.
  QeDbRotatedDimension* plain = rotated();
  plain->setDimBlockId(linesBlock(1));
  BlkWorldRecorder draw;
  draw.db = db.get();
  EXPECT_TRUE(plain->drawWorldImpl(&draw));
  EXPECT_EQ(draw.count("draw"), 2);
}

TEST_F(DimScaleTest, ApplyingAScaleMakesItsValuesTheDimensionsOwn) {
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  QeDbDimensionObjectContextData* data = dataAt(d, u"1:2");
  ASSERT_TRUE(data);
  const QeDbObjectId block = linesBlock(1);
  // The values are written straight into the scale's record, past any setter. They all differ from
  // what rotated() gives, so after the apply each one shows where it came from.
  QeDbDimensionObjectContextDataImpl* c = data->dimImpl();
  c->m_blockId = block;
  c->m_defaultTextPosition = false;
  c->m_textRotation = 0.75;
  c->m_textLocation = QeGePoint2d(3.0, 4.0);
  c->m_firstArrowFlipped = true;
  c->m_secondArrowFlipped = false;
  c->m_point1 = QeGePoint3d(1.0, 9.0, 0.0);
  // Only the overrides whose bit is set become the dimension's.
  c->m_overrides = QeDbDimContextOverride::kDimatfit | QeDbDimContextOverride::kDimtofl;
  c->m_dimatfit = 1;
  c->m_dimtofl = true;
  c->m_dimtix = true;
  const bool tixBefore = d->dimtix();

  d->dimensionImpl()->applyContextData(d, data);
  // The dimension's own block (the accessor answers the current scale's).
  EXPECT_EQ(d->dimensionImpl()->m_blockId, block);
  EXPECT_FALSE(d->isUsingDefaultTextPosition());
  EXPECT_EQ(d->textRotation(), 0.75);
  EXPECT_TRUE(near(d->textPosition(), QeGePoint3d(3.0, 4.0, 0.0)));
  EXPECT_TRUE(d->isArrowFlipped1());
  EXPECT_FALSE(d->isArrowFlipped2());
  // For a rotated dimension the first point of the record is the point on the dimension line,
  // which is kept as the definition point. The member is read directly, because the accessor would
  // answer for the current scale.
  EXPECT_TRUE(near(d->dimensionImpl()->m_definitionPoint, QeGePoint3d(1.0, 9.0, 0.0)));
  EXPECT_EQ(d->dimatfit(), 1);
  EXPECT_TRUE(d->dimtofl());
  EXPECT_EQ(d->dimtix(), tixBefore);

  // A value the variable does not take is refused as the setter refuses it.
  c->m_overrides = QeDbDimContextOverride::kDimtmove;
  // DIMTMOVE takes 0 to 2. The record holds a 7 that no setter has checked, so applying it has to
  // run the same range check and throw.
  c->m_dimtmove = 7;
  EXPECT_THROW(d->dimensionImpl()->applyContextData(d, data), QeError);
}

// Text placement and block go through the current scale's data; the
// dimension's own values answer only without one or at the default scale.
TEST_F(DimScaleTest, TextPlacementAndBlockFollowTheCurrentScale) {
  QeDbRotatedDimension* d = rotated();
  const QeGePoint3d own = d->textPosition();
  makeAnnotative(d, {u"1:2"});
  QeDbDimensionObjectContextDataImpl* atDefault = dataAt(d, u"1:1")->dimImpl();
  QeDbDimensionObjectContextDataImpl* atHalf = dataAt(d, u"1:2")->dimImpl();
  atHalf->m_textLocation = QeGePoint2d(20.0, 30.0);
  atHalf->m_defaultTextPosition = false;
  // Two blocks with equal contents serve here, because the test compares their ids and draws
  // nothing.
  const QeDbObjectId defaultBlock = linesBlock(1), halfBlock = linesBlock(1);
  atDefault->m_blockId = defaultBlock;
  atHalf->m_blockId = halfBlock;
  ASSERT_TRUE(d->isUsingDefaultTextPosition());

  // The default scale: the dimension's own text values, set on both.
  EXPECT_TRUE(near(d->textPosition(), own));
  EXPECT_EQ(d->dimBlockId(), defaultBlock);
  // The scale's record keeps only x and y of the text. The z of 0.5 goes to the dimension itself,
  // as its elevation, and therefore turns up again under every other scale.
  d->setTextPosition(QeGePoint3d(1.0, 2.0, 0.5));
  EXPECT_TRUE(atDefault->m_textLocation.isEqualTo(QeGePoint2d(1.0, 2.0)));
  EXPECT_TRUE(d->dimensionImpl()->m_textPosition.isEqualTo(QeGePoint2d(1.0, 2.0)));

  // Another scale: its own values, the dimension's stay.
  db->setCannoscaleObject(scale(u"1:2"));
  // x and y come from the record of 1:2, while z = 0.5 was set a moment ago at the default scale.
  EXPECT_TRUE(near(d->textPosition(), QeGePoint3d(20.0, 30.0, 0.5)));
  EXPECT_FALSE(d->isUsingDefaultTextPosition());
  EXPECT_EQ(d->dimBlockId(), halfBlock);
  // Only the record of 1:2 takes the new x and y. The z of 0 still reaches the dimension's
  // elevation, which is why the last check of this test finds (1, 2, 0) and no longer 0.5.
  d->setTextPosition(QeGePoint3d(7.0, 8.0, 0.0));
  d->useDefaultTextPosition();
  EXPECT_TRUE(atHalf->m_textLocation.isEqualTo(QeGePoint2d(7.0, 8.0)));
  // The record uses the default position again while its stored location stays (7, 8). The flag
  // and the place are kept separately.
  EXPECT_TRUE(atHalf->m_defaultTextPosition);
  EXPECT_TRUE(d->dimensionImpl()->m_textPosition.isEqualTo(QeGePoint2d(1.0, 2.0)));
  EXPECT_TRUE(d->isUsingDefaultTextPosition());
  const QeDbObjectId next = linesBlock(2);
  // Naming a block at 1:2 changes two things: the record of that scale and the block of the
  // dimension itself. The record of 1:1 is left alone. The second effect shows at 1:4, where no
  // record answers and the dimension's own block is next.
  d->setDimBlockId(next, true);
  EXPECT_EQ(atHalf->m_blockId, next);
  EXPECT_EQ(atDefault->m_blockId, defaultBlock);

  // A scale without data: the dimension's own.
  db->setCannoscaleObject(scale(u"1:4"));
  EXPECT_TRUE(near(d->textPosition(), QeGePoint3d(1.0, 2.0, 0.0)));
  EXPECT_EQ(d->dimBlockId(), next);
}

// DIMTOFL, DIMSOXD, DIMATFIT, DIMTIX and DIMTMOVE: a scale other than the
// default answers its own value where it overrides the variable; a value
// set there is kept there and answered back, the dimension's override
// stays; at the default scale the dimension's override is written too.
TEST_F(DimScaleTest, FiveVariablesAreKeptPerScale) {
  using namespace QeDbDimContextOverride;
  // One row per variable: the bit that marks it as overridden in a scale's record, a getter and a
  // setter that treat each kind as int, and the value to set at the scale. DIMTOFL appears twice,
  // because setting false must count as an override just as setting true does.
  struct Case {
    const char* name;
    std::uint8_t bit;
    std::function<int(QeDbDimension*)> get;
    std::function<void(QeDbDimension*, int)> set;
    int value;
  } cases[] = {
      {"DIMTOFL true", kDimtofl, [](QeDbDimension* d) { return int(d->dimtofl()); },
       [](QeDbDimension* d, int v) { d->setDimtofl(v != 0); }, 1},
      {"DIMTOFL false", kDimtofl, [](QeDbDimension* d) { return int(d->dimtofl()); },
       [](QeDbDimension* d, int v) { d->setDimtofl(v != 0); }, 0},
      {"DIMSOXD", kDimsoxd, [](QeDbDimension* d) { return int(d->dimsoxd()); },
       [](QeDbDimension* d, int v) { d->setDimsoxd(v != 0); }, 1},
      {"DIMATFIT", kDimatfit, [](QeDbDimension* d) { return int(d->dimatfit()); },
       [](QeDbDimension* d, int v) { d->setDimatfit(std::int16_t(v)); }, 1},
      {"DIMTIX", kDimtix, [](QeDbDimension* d) { return int(d->dimtix()); },
       [](QeDbDimension* d, int v) { d->setDimtix(v != 0); }, 1},
      {"DIMTMOVE", kDimtmove, [](QeDbDimension* d) { return int(d->dimtmove()); },
       [](QeDbDimension* d, int v) { d->setDimtmove(std::int16_t(v)); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbRotatedDimension* d = rotated();
    makeAnnotative(d, {u"1:2"});
    // The dimension's value is the opposite of the one the scale gets.
    const int other = c.bit == kDimtmove ? 1 : (c.bit == kDimatfit ? 3 : 1 - c.value);
    c.set(d, other);
    QeDbDimensionObjectContextDataImpl* half = dataAt(d, u"1:2")->dimImpl();
    // The record already holds the scale's value but no bit for it. The first check after
    // switching to 1:2 must still give the dimension's value, which shows that the bit decides and
    // not the stored number.
    half->m_overrides = 0;
    half->m_dimtofl = half->m_dimsoxd = half->m_dimtix = c.value != 0;
    half->m_dimatfit = half->m_dimtmove = std::int16_t(c.value);

    // Not overridden at the scale: the dimension's value.
    db->setCannoscaleObject(scale(u"1:2"));
    EXPECT_EQ(c.get(d), other);
    // Set there: kept and answered there, marked as the scale's.
    c.set(d, c.value);
    EXPECT_EQ(c.get(d), c.value);
    EXPECT_TRUE(half->m_overrides & c.bit);
    // Setting one variable may mark only that variable. A stray bit would let another value of the
    // record, which was never set on purpose, replace the dimension's.
    EXPECT_EQ(half->m_overrides & ~c.bit, 0);
    db->setCannoscaleObject(scale(u"1:1"));
    EXPECT_EQ(c.get(d), other);

    // At the default scale the override and the scale's data both change.
    c.set(d, c.value);
    EXPECT_EQ(c.get(d), c.value);
    EXPECT_TRUE(dataAt(d, u"1:1")->dimImpl()->m_overrides & c.bit);
    // There is no record for 1:4, so the answer comes from the dimension's own override. Seeing
    // the new value here proves that the set at 1:1 reached the dimension as well as the record.
    db->setCannoscaleObject(scale(u"1:4"));
    EXPECT_EQ(c.get(d), c.value);
    // The next round sets its starting value on a new dimension and needs the default scale to be
    // current for that.
    db->setCannoscaleObject(scale(u"1:1"));
  }

  // Out of range at a scale: refused with the variable's name, nothing kept.
  QeDbRotatedDimension* d = rotated();
  makeAnnotative(d, {u"1:2"});
  db->setCannoscaleObject(scale(u"1:2"));
  QeDbDimensionObjectContextDataImpl* half = dataAt(d, u"1:2")->dimImpl();
  half->m_overrides = 0;
  // DIMATFIT ends at 3 and DIMTMOVE at 2, so each setter gets the first value beyond its range.
  // The error is caught by hand instead of with EXPECT_THROW because its context, which carries
  // the variable's name, is looked at too.
  for (const auto& [name, set] : {std::pair<std::string, std::function<void()>>{"Dimatfit", [&] { d->setDimatfit(4); }},
                                  {"Dimtmove", [&] { d->setDimtmove(3); }}}) {
    try {
      set();
      ADD_FAILURE() << name << " accepted";
    } catch (const QeError& error) {
      auto* ranged = dynamic_cast<QeInvalidSysvarValueErrCtx*>(error.context());
      // The cast fails if the error carries another kind of context or none. The assertion stops
      // there, before the name is read through a null pointer.
      ASSERT_TRUE(ranged) << name;
      EXPECT_EQ(text(ranged->name()), name);
    }
  }
  // The bit must not be set before the range check has passed, otherwise the scale would claim an
  // override with a value nobody accepted.
  EXPECT_EQ(half->m_overrides, 0);
  db->setCannoscaleObject(scale(u"1:1"));
}

TEST_F(DimScaleTest, EachTypeTakesThePointsItsScaleKeeps) {
  const QeGePoint3d p1(1, 2, 0), p2(3, 4, 0), p3(5, 6, 0);
  struct Case {
    const char* name;
    QeDbDimensionPtr dimension;
    // Reads the points that this type takes from a scale's record, in the order first, second,
    // third. The casts are unchecked, which holds because each function is only called with the
    // dimension of its own row.
    std::function<std::vector<QeGePoint3d>(QeDbDimension*)> points;
    std::vector<QeGePoint3d> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"aligned", QeDbAlignedDimension::createObject(),
                   [](QeDbDimension* d) {
                     return std::vector<QeGePoint3d>{static_cast<QeDbAlignedDimension*>(d)->dimLinePoint()};
                   },
                   {p1}});
  cases.push_back({"two-line angular", QeDb2LineAngularDimension::createObject(),
                   [](QeDbDimension* d) {
                     return std::vector<QeGePoint3d>{static_cast<QeDb2LineAngularDimension*>(d)->arcPoint()};
                   },
                   {p1}});
  cases.push_back({"three-point angular", QeDb3PointAngularDimension::createObject(),
                   [](QeDbDimension* d) {
                     return std::vector<QeGePoint3d>{static_cast<QeDb3PointAngularDimension*>(d)->arcPoint()};
                   },
                   {p1}});
  cases.push_back({"radial", QeDbRadialDimension::createObject(),
                   [](QeDbDimension* d) {
                     return std::vector<QeGePoint3d>{static_cast<QeDbRadialDimension*>(d)->chordPoint()};
                   },
                   {p1}});
  cases.push_back({"diametric", QeDbDiametricDimension::createObject(),
                   [](QeDbDimension* d) {
                     auto* t = static_cast<QeDbDiametricDimension*>(d);
                     return std::vector<QeGePoint3d>{t->chordPoint(), t->farChordPoint()};
                   },
                   {p1, p2}});
  cases.push_back({"jogged radial", QeDbRadialDimensionLarge::createObject(),
                   [](QeDbDimension* d) {
                     auto* t = static_cast<QeDbRadialDimensionLarge*>(d);
                     return std::vector<QeGePoint3d>{t->chordPoint(), t->overrideCenter(), t->jogPoint()};
                   },
                   {p1, p2, p3}});
  cases.push_back({"arc length", QeDbArcDimension::createObject(),
                   [](QeDbDimension* d) {
                     return std::vector<QeGePoint3d>{static_cast<QeDbArcDimension*>(d)->arcPoint()};
                   },
                   {p1}});
  // The ordinate keeps no point of its own per scale.
  cases.push_back({"ordinate", QeDbOrdinateDimension::createObject(),
                   [](QeDbDimension* d) {
                     auto* t = static_cast<QeDbOrdinateDimension*>(d);
                     return std::vector<QeGePoint3d>{t->origin(), t->definingPoint(), t->leaderEndPoint()};
                   },
                   {QeGePoint3d(), QeGePoint3d(), QeGePoint3d()}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbDimension* d = add(c.dimension);
    makeAnnotative(d, {u"1:2"});
    QeDbDimensionObjectContextData* data = dataAt(d, u"1:2");
    ASSERT_TRUE(data);
    // All three points are filled for every type, although most use only one or two. A type that
    // took one it has no use for would put it into some other point of its own.
    data->dimImpl()->m_point1 = p1;
    data->dimImpl()->m_point2 = p2;
    data->dimImpl()->m_point3 = p3;
    d->dimensionImpl()->applyContextData(d, data);
    // Read where no scale keeps data: the dimension's own points.
    db->setCannoscaleObject(scale(u"1:4"));
    const std::vector<QeGePoint3d> got = c.points(d);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(near(got[i], c.expected[i])) << i;
  }
}

// The points a scale keeps answer per scale: another scale's data always;
// the default scale's data for the kinds that take it whenever it exists
// (radial, jogged radial, rotated, ordinate), the own point for the others.
// A scale-aware setter stores the own point only while no other scale is
// current.
TEST_F(DimScaleTest, PointsTheScalesKeepAnswerPerScale) {
  const QeGePoint3d kept[3] = {QeGePoint3d(1, 2, 0), QeGePoint3d(3, 4, 0), QeGePoint3d(5, 6, 0)};
  const QeGePoint3d atDefault[3] = {QeGePoint3d(10, 0, 0), QeGePoint3d(11, 0, 0), QeGePoint3d(12, 0, 0)};
  using Read = std::function<QeGePoint3d(QeDbDimension*)>;
  // slot is the index of the record's point that the reader should see: 0 for m_point1, 1 for
  // m_point2, 2 for m_point3. defaultAnswers says whether the record of the default scale is asked
  // at all, or the own point is given there.
  struct Case {
    const char* name;
    QeDbDimensionPtr dimension;
    Read read;
    int slot;
    bool defaultAnswers;
  };
  const std::vector<Case> cases = {
      {"aligned", QeDbAlignedDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbAlignedDimension*>(d)->dimLinePoint(); }, 0, false},
      {"rotated", QeDbRotatedDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbRotatedDimension*>(d)->dimLinePoint(); }, 0, true},
      {"two-line angular", QeDb2LineAngularDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDb2LineAngularDimension*>(d)->arcPoint(); }, 0, false},
      {"three-point angular", QeDb3PointAngularDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDb3PointAngularDimension*>(d)->arcPoint(); }, 0, false},
      {"radial", QeDbRadialDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbRadialDimension*>(d)->chordPoint(); }, 0, true},
      {"diametric chord", QeDbDiametricDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbDiametricDimension*>(d)->chordPoint(); }, 0, false},
      {"diametric far chord", QeDbDiametricDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbDiametricDimension*>(d)->farChordPoint(); }, 1, false},
      {"jogged chord", QeDbRadialDimensionLarge::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbRadialDimensionLarge*>(d)->chordPoint(); }, 0, true},
      {"jogged centre", QeDbRadialDimensionLarge::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbRadialDimensionLarge*>(d)->overrideCenter(); }, 1, true},
      {"jog point", QeDbRadialDimensionLarge::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbRadialDimensionLarge*>(d)->jogPoint(); }, 2, true},
      {"arc length", QeDbArcDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbArcDimension*>(d)->arcPoint(); }, 0, false},
      {"ordinate origin", QeDbOrdinateDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbOrdinateDimension*>(d)->origin(); }, 0, true},
      {"ordinate leader end", QeDbOrdinateDimension::createObject(),
       [](QeDbDimension* d) { return static_cast<QeDbOrdinateDimension*>(d)->leaderEndPoint(); }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbDimension* d = add(c.dimension);
    makeAnnotative(d, {u"1:2"});
    // Fills both records with different points, so that the x coordinate alone shows the source:
    // 10 to 12 for the default scale, 1 to 5 for the other.
    for (const auto& [name, points] : {std::pair{u"1:1", atDefault}, std::pair{u"1:2", kept}}) {
      QeDbDimensionObjectContextDataImpl* data = dataAt(d, name)->dimImpl();
      data->m_point1 = points[0];
      data->m_point2 = points[1];
      data->m_point3 = points[2];
    }
    db->setCannoscaleObject(scale(u"1:4"));
    // Read at a scale without a record, this is the dimension's own point. It serves as the
    // expected answer at 1:1 for the kinds that do not ask the default scale's record.
    const QeGePoint3d own = c.read(d);
    db->setCannoscaleObject(scale(u"1:1"));
    EXPECT_TRUE(near(c.read(d), c.defaultAnswers ? atDefault[c.slot] : own));
    db->setCannoscaleObject(scale(u"1:2"));
    EXPECT_TRUE(near(c.read(d), kept[c.slot]));
  }

  // Set while another scale is current: that scale's point alone; at the
  // default scale: the own point and the default scale's.
  auto* angular = static_cast<QeDb3PointAngularDimension*>(add(QeDb3PointAngularDimension::createObject()));
  makeAnnotative(angular, {u"1:2"});
  db->setCannoscaleObject(scale(u"1:2"));
  // At 1:2 the new arc point goes to that scale's record alone, and the own point stays at the
  // origin. The later set at 1:1 reaches the own point and the record of 1:1, and must leave (7,
  // 7) at 1:2.
  angular->setArcPoint(QeGePoint3d(7, 7, 0));
  EXPECT_TRUE(near(dataAt(angular, u"1:2")->dimImpl()->m_point1, QeGePoint3d(7, 7, 0)));
  EXPECT_TRUE(near(angular->dimensionImpl()->m_definitionPoint, QeGePoint3d()));
  db->setCannoscaleObject(scale(u"1:1"));
  angular->setArcPoint(QeGePoint3d(8, 8, 0));
  EXPECT_TRUE(near(dataAt(angular, u"1:1")->dimImpl()->m_point1, QeGePoint3d(8, 8, 0)));
  EXPECT_TRUE(near(angular->dimensionImpl()->m_definitionPoint, QeGePoint3d(8, 8, 0)));
  EXPECT_TRUE(near(dataAt(angular, u"1:2")->dimImpl()->m_point1, QeGePoint3d(7, 7, 0)));
}

TEST_F(DimScaleTest, TransformMovesEveryScalesPointsAndTextPoint) {
  QeDbDiametricDimension* d = add(QeDbDiametricDimension::createObject());
  makeAnnotative(d, {u"1:2"});
  for (const char16_t* name : {u"1:1", u"1:2"}) {
    // The points are given to the records only; the dimension's own stay at the origin. What is
    // checked after the transforms therefore cannot have been copied over from the dimension.
    QeDbDimensionObjectContextDataImpl* c = dataAt(d, name)->dimImpl();
    c->m_point1 = QeGePoint3d(1, 0, 0);
    c->m_point2 = QeGePoint3d(-1, 0, 0);
    c->m_textLocation = QeGePoint2d(2, 3);
  }
  // Worked through for the first point: (1, 0) shifted by 10 is (11, 0), and a quarter turn gives
  // (0, 11). The second goes from (-1, 0) to (9, 0) to (0, 9), the text point from (2, 3) to (12,
  // 3) to (-3, 12).
  ASSERT_EQ(d->transformBy(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0))), 0);
  ASSERT_EQ(d->transformBy(QeGeMatrix3d::rotation(M_PI / 2.0, QeGeVector3d(0, 0, 1))), 0);
  for (const char16_t* name : {u"1:1", u"1:2"}) {
    SCOPED_TRACE(text(QeString(name)));
    const QeDbDimensionObjectContextDataImpl* c = dataAt(d, name)->dimImpl();
    EXPECT_TRUE(near(c->m_point1, QeGePoint3d(0, 11, 0)));
    EXPECT_TRUE(near(c->m_point2, QeGePoint3d(0, 9, 0)));
    // The point the kind does not keep stays where it was.
    EXPECT_TRUE(near(c->m_point3, QeGePoint3d()));
    EXPECT_TRUE(c->m_textLocation.isEqualTo(QeGePoint2d(-3, 12)));
  }
}

// The rebuild makes each scale current for its own block and gives the
// drawing its current scale back however the rebuilds end.
TEST_F(DimScaleTest, RebuildVisitsEveryScaleAndRestoresTheCurrentOne) {
  // Three ways a series of rebuilds can go. An error of the library is noted on the dimension and
  // the remaining scales are still rebuilt; an exception of another kind ends the series and goes
  // to the caller. The current scale has to be restored in all three.
  struct Case {
    const char* name;
    int failAt;
    bool libraryError;
    int error;
  } cases[] = {
      {"all rebuilt", -1, false, 0},
      {"second fails", 1, false, eQeInvalidInput},
      {"second raises", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeStaticRxObject<ScaleRecordingRecompute> recompute;
    recompute.scales = scales();
    recompute.failAt = c.failAt;
    recompute.failWithLibraryError = c.libraryError;
    // Made anew in each round, so the extension is detached before the recompute object it points
    // to is destroyed at the end of that round.
    ScopedProtocol attached(QeDbDimension::desc(), &recompute);
    QeDbRotatedDimension* d = rotated();
    makeAnnotative(d, {u"1:2", u"1:4"});
    // The dimension's block named first: naming it names the current scale's too.
    d->setDimBlockId(linesBlock(1), false);
    const QeDbObjectId own = linesBlock(1);
    dataAt(d, u"1:1")->setBlockId(own);
    ASSERT_EQ(currentScale(), "1:1");
    if (c.libraryError) {
      EXPECT_THROW(d->recomputeBlock(), std::runtime_error);
    } else {
      d->recomputeBlock();
      EXPECT_EQ(d->lastRecomputeError(), c.error);
      // The current scale's block is the dimension's, and its own.
      EXPECT_EQ(d->dimBlockId(), own);
      EXPECT_TRUE(d->isSingleReferenceBlock());
      EXPECT_EQ(recompute.seen, (std::vector<std::string>{"1:1/1:1", "1:2/1:2", "1:4/1:4"}));
    }
    EXPECT_EQ(currentScale(), "1:1");
    // Nothing is left half-way: a later rebuild runs again.
    recompute.failAt = -1;
    recompute.seen.clear();
    d->recomputeBlock();
    EXPECT_EQ(recompute.seen.size(), 3u);
    EXPECT_EQ(currentScale(), "1:1");
  }
}

TEST_F(DimScaleTest, ConstraintDimensionShowsARestyledCopyAtAFixedScreenSize) {
  QeStaticRxObject<ConstraintCopyRecompute> recompute;
  ScopedProtocol attached(QeDbDimension::desc(), &recompute);
  const QeDbObjectId constraints = layer(QeString(u"*ADSK_CONSTRAINTS"));
  // The style's own text height plays no part: the copy takes the defaults.
  {
    QeDbObjectPtr style = db->getDIMSTYLE().openObjectOrThrow(QeDb::kForWrite);
    ASSERT_TRUE(qedbDimStyle(style.get()));
    // The style's height is changed to a value that must not show in the copy's scale. Had the
    // copy used the style, the scale computed from defaultHeight below would not match.
    qedbDimStyle(style.get())->setDimtxt(5.0);
  }
  const double defaultHeight = qedbDimStyle(qedbNewDimStyleContainer().get())->dimtxt();
  ASSERT_GT(defaultHeight, 0.0);
  // The display takes the drawing's arrowhead block; it never makes one.
  ASSERT_FALSE(arrowheadBlockIdByName(db.get(), QeString(u"_ClosedBlank")).isNull());

  struct Case {
    const char* name;
    const char16_t* userText;
    double pixels;
    bool restyled;
    const char* shownText;
  } cases[] = {
      {"user text", u"x", 4.0, true, "\\Fsimplex.shx;x"},
      {"measured text", u"", 4.0, true, ""},
      {"no pixel size", u"x", 0.0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recompute.calls = 0;
    QeDbRotatedDimension* d = rotated();
    d->setDimensionText(QeString(c.userText));
    // Marks the text as placed by hand. The copy has to go back to the default position, while
    // this dimension must still report its own placing after the draw.
    d->useSetTextPosition();
    d->setLayer(constraints, true, true);
    d->setDimBlockId(linesBlock(2));
    const double scaleBefore = d->dimscale();
    // The seed grows when an object is given a handle. If it is unchanged after the draw, then
    // nothing was added to the drawing, not even for a moment.
    const QeDbHandle seedBefore = db->handseed();

    BlkWorldRecorder world;
    world.db = db.get();
    world.regen = kQeGiForExtents;
    // Other annotative dimensions draw when extents are gathered; a dimension on the constraint
    // layer does not, because its size depends on the pixels of a view.
    EXPECT_FALSE(d->drawWorldImpl(&world));
    EXPECT_EQ(world.count("draw"), 0);

    PixelViewport view;
    view.db = db.get();
    view.pixels = c.pixels;
    d->drawViewportImpl(&view);
    if (c.restyled) {
      ASSERT_EQ(recompute.calls, 1);
      EXPECT_FALSE(recompute.copyInDrawing);
      // The text shall be 12 pixels high on the screen. At 4 pixels per unit that is 3 drawing
      // units, and the scale is that height divided by the default text height, so that height
      // times scale gives 3 again.
      EXPECT_NEAR(recompute.dimscale, (12.0 / c.pixels) / defaultHeight, 1e-9);
      // A text typed by the user gets a font code in front. An empty text stays empty, since it
      // stands for the measured value and a prefix would turn it into fixed text.
      EXPECT_EQ(recompute.userText, c.shownText);
      // Grey: overrides keep a palette colour, the nearest to 186, 186, 186.
      EXPECT_NEAR(recompute.red, 186, 8);
      EXPECT_EQ(recompute.green, recompute.red);
      EXPECT_EQ(recompute.blue, recompute.red);
      EXPECT_EQ(recompute.dimtad, 1);
      EXPECT_EQ(recompute.dimatfit, 2);
      EXPECT_FALSE(recompute.dimsah);
      EXPECT_EQ(text(qedbSymbolTableRecordName(recompute.dimblk)), "_ClosedBlank");
      EXPECT_TRUE(recompute.defaultTextPosition);
      // The copy's one-line block, built in memory: the draw adds nothing
      // to the drawing, not even an erased record.
      EXPECT_EQ(view.count("draw"), 2);
      EXPECT_TRUE(recompute.inMemory);
      EXPECT_TRUE(recompute.built.isNull());
      EXPECT_EQ(db->handseed(), seedBefore);
    } else {
      // The dimension's own block, unchanged.
      EXPECT_EQ(recompute.calls, 0);
      // Without a pixel size no screen height can be computed. The draw then uses the block the
      // dimension already has: two lines and the block itself, three draws.
      EXPECT_EQ(view.count("draw"), 3);
    }
    // The dimension itself is as it was.
    EXPECT_EQ(d->dimscale(), scaleBefore);
    EXPECT_EQ(text(d->dimensionText()), text(QeString(c.userText)));
    EXPECT_FALSE(d->isUsingDefaultTextPosition());
    std::vector<QeDbEntityPtr> pieces;
    // Exploding would turn the constraint's display into ordinary entities, and it is refused in
    // each case, whether the copy could be shown or not.
    EXPECT_EQ(d->explode(pieces), eQeInvalidInput);
    EXPECT_TRUE(pieces.empty());
  }
}

// ---------------------------------------------------------------------------
// Leaders

// Jogged radial and arc-length dimensions are newer than release 12 (and,
// for a conversion of kind 1, than release 14): there they go as the
// geometry of their block.
TEST_F(DimensionTest, NewerDimensionTypesGoAsTheirBlockToOlderReleases) {
  qedbBlockReferenceInitClasses();
  struct Case {
    const char* what;
    int kind, version;
    bool replaced;
  };
  const Case cases[] = {
      {"release 12", 0, QeDbVersion::kAC1009, true},
      {"release 14, kind 1", 1, QeDbVersion::kAC1014, true},
      {"release 14, kind 0", 0, QeDbVersion::kAC1014, false},
      {"release 2000, kind 1", 1, QeDbVersion::kAC1015, false},
  };
  for (const Case& c : cases) {
    for (bool arc : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (arc ? " arc length" : " jogged radial"));
      // Both branches are turned into pointers to the base class, because the conditional operator
      // needs one common type for them.
      QeSmartPtr<QeDbDimension> d = arc ? QeSmartPtr<QeDbDimension>(QeDbArcDimension::createObject().get())
                                        : QeSmartPtr<QeDbDimension>(QeDbRadialDimensionLarge::createObject().get());
      d->setDimensionStyle(db->getDIMSTYLE());
      const QeDbObjectId id = db->addObject(d.get(), db->modelSpaceId());
      d->setDimBlockId(dimensionBlock());
      d->impl()->saveRoundTripData(d.get(), c.kind, c.version);
      // The replacement takes over the object's id. The test lets its own pointer go and opens the
      // id again, since the old pointer would still show the dimension and not what now stands in
      // its place.
      d.release();
      const QeString name = id.openObjectOrThrow()->classDescriptor()->className();
      EXPECT_EQ(text(name) == "AcDbBlockReference", c.replaced) << text(name);
    }
  }
}

// Releases 13 and 14 keep the leader's arrowhead by its name among the
// DSTYLE overrides (under 6 with DIMSAH on, else 5): saving writes the name,
// loading takes the block back unless the leader names one of its own.
// Release 12 and older take the leader's exploded geometry.
TEST_F(DimensionTest, LeaderArrowheadTravelsByNameThroughReleases13And14) {
  qedbBlockReferenceInitClasses();
  const QeDbObjectId dot = arrowheadBlockIdByName(db.get(), QeString(u"_Dot"));
  ASSERT_FALSE(dot.isNull());
  struct Case {
    const char* what;
    bool dimsah;
    bool keepsOwn;
    int code;
  };
  // code is where the name must be found: 6 when DIMSAH is on, otherwise 5. keepsOwn puts another
  // block override beside the name before loading, to see which of the two wins.
  const Case cases[] = {
      {"DIMSAH off", false, false, 5},
      {"DIMSAH on", true, false, 6},
      {"an arrowhead of its own", false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbLeader* leader = add(QeDbLeader::createObject());
    leader->setDimensionStyle(db->getDIMSTYLE());
    leader->appendVertex(QeGePoint3d(0, 0, 0));
    leader->appendVertex(QeGePoint3d(4, 3, 0));
    QeDimOverrides::setDimsah(leader, c.dimsah);
    // Stores the block itself as override 341. Saving for release 14 then has to add the name
    // beside it, in the form DOT, without the leading underscore of the block's name and in
    // capitals.
    setDimldrblkOverride(leader, dot, true);
    leader->impl()->saveRoundTripData(leader, 0, QeDbVersion::kAC1014);
    QeResBufPtr named = findDimVarOverride(leader, c.code);
    ASSERT_TRUE(named);
    EXPECT_EQ(text(named->getString()), "DOT");
    // Only one of the two codes may be present. A leftover under the other one would make it
    // unclear which name to take on loading.
    EXPECT_FALSE(findDimVarOverride(leader, c.code == 5 ? 6 : 5));
    // What a file of those releases holds: the name, no block override.
    const QeDbObjectId other = arrowheadBlockIdByName(db.get(), QeString(u"_Oblique"));
    // Prepares what the loader will find. With the block override removed, the name is the only
    // trace of the arrowhead and must lead back to the _Dot block; with another block given, that
    // one stays.
    if (c.keepsOwn)
      setDimldrblkOverride(leader, other, true);
    else
      removeDimVarOverride(leader, 341);
    leader->impl()->restoreRoundTripData(leader, 0, QeDbVersion::kAC1014);
    EXPECT_EQ(leader->dimldrblk(), c.keepsOwn ? other : dot);
  }

  QeSmartPtr<QeDbLeader> old = QeDbLeader::createObject();
  const QeDbObjectId id = db->addObject(old.get(), db->modelSpaceId());
  old->appendVertex(QeGePoint3d(0, 0, 0));
  old->appendVertex(QeGePoint3d(4, 0, 0));
  old->appendVertex(QeGePoint3d(4, 3, 0));
  old->impl()->saveRoundTripData(old.get(), 0, QeDbVersion::kAC1009);
  // The leader has been replaced under its id during the save, so the test releases its pointer
  // and asks the id for the class that stands there now.
  old.release();
  EXPECT_NE(text(id.openObjectOrThrow()->classDescriptor()->className()), "AcDbLeader");
}

// Files of release 14 and before hold, after the arrowhead type, the
// arrowhead's size, two bits and a short no one reads, and the colour
// by-block stands for: the entity's own where the leader keeps none.
// DXF writes the user text where there is one, and an empty one only for
// a bag (the dump shows every value); read back whatever it holds.
TEST_F(DimensionTest, UserTextIsWrittenWhereThereIsOneOrToABag) {
  QeDbRotatedDimension* d = rotated();
  // Writes d into the given filer and collects the value of each group 1. The result is a list, so
  // it also tells an empty text that was written (one entry) from none written at all (no entry).
  auto userTexts = [&](MemoryDxfFiler& out) {
    out.db = db.get();
    d->writeDxfFields(&out);
    std::vector<QeString> texts;
    for (const auto& g : out.groups)
      if (g.code == 1) texts.push_back(std::get<QeString>(g.value));
    return texts;
  };
  TypedDxfFiler<QeDbFilerType::kFile> file;
  EXPECT_EQ(userTexts(file), std::vector<QeString>{QeString(u"<> mm")});
  d->setDimensionText(QeString());
  TypedDxfFiler<QeDbFilerType::kFile> none;
  EXPECT_TRUE(userTexts(none).empty());
  TypedDxfFiler<QeDbFilerType::kBag> bag;
  EXPECT_EQ(userTexts(bag), std::vector<QeString>{QeString()});
}

TEST_F(DimensionTest, OlderLeaderFilesHoldTheArrowheadValuesOfTheirRelease) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->appendVertex(QeGePoint3d(0, 0, 0));
  leader->appendVertex(QeGePoint3d(4, 3, 0));
  leader->setColorIndex(3);
  // Reads a value that starts fromEnd bytes before the end of the stream. The third argument only
  // supplies the type. The bytes are copied with memcpy because the value may lie at any address,
  // aligned or not.
  auto at = [](const MemoryDwgFiler& f, std::size_t fromEnd, auto value) {
    std::memcpy(&value, f.bytes.data() + f.bytes.size() - fromEnd, sizeof(value));
    return value;
  };
  // From the end: the style and annotation ids (8 bytes each here) and two
  // unused bits.
  constexpr std::size_t kTail = 8 + 8 + 1 + 1;
  for (const int version : {QeDbVersion::kAC1014, QeDbVersion::kAC1015}) {
    SCOPED_TRACE(version);
    FileDwgFiler out;
    out.db = db.get();
    out.version = version;
    leader->writeDwgFields(&out);
    if (version == QeDbVersion::kAC1014) {
      // Going backwards from the tail in release 14: the colour (2 bytes), the unread short (2),
      // the two bits (1 each), the size (8) and the arrowhead type (2). This gives the offsets 2,
      // 4, 5, 6, 14 and 16. The colour is 3, the leader's own, as it keeps none for ByBlock.
      EXPECT_EQ(at(out, kTail + 2, std::int16_t{}), 3);
      EXPECT_EQ(at(out, kTail + 4, std::int16_t{}), 0);
      EXPECT_EQ(at(out, kTail + 5, std::uint8_t{}), 0);
      EXPECT_EQ(at(out, kTail + 6, std::uint8_t{}), 0);
      EXPECT_EQ(at(out, kTail + 14, double{}), leader->dimasz() * leader->dimscale());
      EXPECT_EQ(at(out, kTail + 16, std::int16_t{}), 0);
    } else {
      // In release 2000 the extra values are gone and the arrowhead type stands directly before
      // the tail. Finding 0 there and not the colour 3 shows that none of them was written.
      EXPECT_EQ(at(out, kTail + 2, std::int16_t{}), 0);
    }
    QeDbLeader* back = add(QeDbLeader::createObject());
    out.rewind();
    back->readDwgFields(&out);
    EXPECT_EQ(out.pos, out.bytes.size());
  }
}

// Loaded from any release, the annotation box follows the annotation: a
// text's size, a frame's corners, none for the other kinds; an annotation
// that does not open (or a text the file gave no size) keeps the box filed.
TEST_F(DimensionTest, LoadedLeaderMeasuresItsAnnotationBox) {
  // Registers the text class only if no earlier step has done so; a descriptor that exists means
  // it is already in place.
  if (!QeDbMText::desc()) qedbMTextInitClasses();
  QeDbMText* text = add(QeDbMText::createObject());
  text->mtextImpl()->actualHeight = 3.0;
  text->mtextImpl()->actualWidth = 5.0;
  QeDbMText* unmeasured = add(QeDbMText::createObject());
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"A%%vB"));
  std::vector<QeGePoint3d> corners;
  frame->boundingCorners(corners);
  ASSERT_EQ(corners.size(), 4u);
  // The first corner is joined to the second by the top edge and to the fourth by the left side.
  // The assertion after it makes sure that the two lengths differ, so mixing them up would show.
  const double along = corners[0].distanceTo(corners[1]), down = corners[0].distanceTo(corners[3]);
  ASSERT_GT(along, down);
  struct Case {
    const char* what;
    int type;
    QeDbObjectId annotation;
    double height, width;
  };
  // The type and the class of the annotation have to agree before its size is taken. A frame given
  // as type 0 or a text given as type 1 leaves the filed box of 1 by 2, as does a text without a
  // size. Types 2 and 3 have no box and end at zero. For a frame, the long side is the height and
  // the short side the width.
  const Case cases[] = {
      {"text", 0, text->objectId(), 3.0, 5.0},
      {"text without a size", 0, unmeasured->objectId(), 1.0, 2.0},
      {"frame", 1, frame->objectId(), along, down},
      {"frame named as a text", 0, frame->objectId(), 1.0, 2.0},
      {"text named as a frame", 1, text->objectId(), 1.0, 2.0},
      {"no annotation", 0, QeDbObjectId(), 1.0, 2.0},
      {"block reference kind", 2, text->objectId(), 0.0, 0.0},
      {"none", 3, QeDbObjectId(), 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbLeader* leader = add(QeDbLeader::createObject());
    leader->appendVertex(QeGePoint3d(0, 0, 0));
    leader->appendVertex(QeGePoint3d(4, 3, 0));
    QeDbLeaderImpl* l = leader->leaderImpl();
    l->m_annotationType = static_cast<std::uint8_t>(c.type);
    l->m_annotationId = c.annotation;
    // These stand for the values read from the file. They differ from every measured size, so a
    // kept box can be told from one that was measured.
    l->m_annotationHeight = 1.0;
    l->m_annotationWidth = 2.0;
    l->restoreRoundTripData(leader, 0, QeDbVersion::kAC1015);
    EXPECT_NEAR(l->m_annotationHeight, c.height, 1e-12);
    EXPECT_NEAR(l->m_annotationWidth, c.width, 1e-12);
  }
}

TEST_F(DimensionTest, StraightLeaderParametersStopAtTheLastVertex) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->appendVertex(QeGePoint3d(0, 0, 0));
  leader->appendVertex(QeGePoint3d(4, 0, 0));
  leader->appendVertex(QeGePoint3d(4, 3, 0));
  // The new vertex equals the last one and is refused. The leader keeps three vertices, so its
  // parameters run from 0 to 2; a zero-length segment would have made the end 3.
  EXPECT_FALSE(leader->appendVertex(QeGePoint3d(4, 3, 0)));
  struct Case {
    double param;
    int code;
    QeGePoint3d point;
  } cases[] = {
      {0.0, 0, QeGePoint3d(0, 0, 0)},   {0.5, 0, QeGePoint3d(2, 0, 0)}, {1.5, 0, QeGePoint3d(4, 1.5, 0)},
      {2.0, 0, QeGePoint3d(4, 3, 0)},   {2.5, eQeInvalidInput, {}},      {-0.5, eQeInvalidInput, {}},
  };
  for (const Case& c : cases) {
    QeGePoint3d at;
    EXPECT_EQ(leader->pointAtParam(c.param, at), c.code) << c.param;
    if (c.code == 0) {
      EXPECT_TRUE(near(at, c.point)) << c.param;
    }
  }
  double distance = 0.0;
  // Four units for the first segment and half of the second one's three make 5.5. The way back
  // from 5.5 must give 1.5 again, and 8.0 is refused because the leader is only 7 long.
  ASSERT_EQ(leader->distanceAtParam(1.5, distance), 0);
  EXPECT_NEAR(distance, 5.5, 1e-12);
  double param = 0.0;
  ASSERT_EQ(leader->paramAtDistance(5.5, param), 0);
  EXPECT_NEAR(param, 1.5, 1e-12);
  EXPECT_EQ(leader->paramAtDistance(8.0, param), eQeInvalidInput);
}

// A leader's last vertex follows the block reference it points at, except
// while the drawing converts to another version.
TEST_F(DimensionTest, LeaderFollowsItsAnnotationExceptDuringAConversion) {
  qedbBlockReferenceInitClasses();
  // Adds the object and drops the helper's reference. The caller still holds one of its own, so
  // the object closes only once the caller has set its pointer to null, and each use below does
  // that directly afterwards.
  auto makeAndClose = [&](QeDbObjectPtr object) {
    const QeDbObjectId id = db->addObject(object.get(), db->modelSpaceId());
    object.release();
    return id;
  };
  QeDbBlockReferencePtr newReference = QeDbBlockReference::createObject();
  newReference->setPosition(QeGePoint3d(10, 5, 0));
  const QeDbObjectId referenceId = makeAndClose(QeDbObjectPtr(newReference.get()));
  newReference = nullptr;
  QeSmartPtr<QeDbLeader> newLeader = QeDbLeader::createObject();
  newLeader->appendVertex(QeGePoint3d(0, 0, 0));
  newLeader->appendVertex(QeGePoint3d(10, 5, 0));
  const QeDbObjectId leaderId = makeAndClose(QeDbObjectPtr(newLeader.get()));
  newLeader = nullptr;
  {
    QeDbObjectPtr leader = leaderId.openObjectOrThrow(QeDb::kForWrite);
    QeDbLeader::cast(leader.get())->attachAnnotation(referenceId);
  }
  // Changes the reference and closes it when the function returns. The leader follows upon that
  // change, so a check made after this call sees the result.
  const auto moveTo = [&](double x) {
    QeDbObjectPtr reference = referenceId.openObjectOrThrow(QeDb::kForWrite);
    QeDbBlockReference::cast(reference.get())->setPosition(QeGePoint3d(x, 5, 0));
  };
  const auto lastVertex = [&] {
    QeDbObjectPtr leader = leaderId.openObjectOrThrow(QeDb::kForRead);
    QeGePoint3d end;
    EXPECT_EQ(QeDbLeader::cast(leader.get())->endPointOfCurve(end), 0);
    return end;
  };
  moveTo(12);
  EXPECT_TRUE(near(lastVertex(), QeGePoint3d(12, 5, 0)));
  {
    // During the conversion the reference does move to 14 but the leader stays at 12. The missed
    // step is not made up for when the task ends; the next move to 16 takes the last vertex there
    // directly.
    QeDbConversionTask task(db.get());
    moveTo(14);
    EXPECT_TRUE(near(lastVertex(), QeGePoint3d(12, 5, 0)));
  }
  moveTo(16);
  EXPECT_TRUE(near(lastVertex(), QeGePoint3d(16, 5, 0)));
}

TEST_F(DimensionTest, LeaderDxfWithoutVerticesKeepsAnEmptyPath) {
  TypedDxfFiler<QeDbFilerType::kFile> dxf;
  dxf.db = db.get();
  dxf.add(100, QeString(u"AcDbEntity"));
  dxf.add(8, QeString(u"0"));
  dxf.add(100, QeString(u"AcDbLeader"));
  dxf.add(3, QeString(u"ISO-25"));
  dxf.add(71, std::int64_t(1));
  // A vertex count of zero and no vertex groups after it. The record is otherwise complete, so the
  // reader must not treat the missing path as an error or invent one.
  dxf.add(76, std::int64_t(0));
  QeDbLeader* leader = add(QeDbLeader::createObject());
  EXPECT_EQ(leader->readDxfFields(&dxf), 0);
  EXPECT_EQ(leader->numVertices(), 0);
  QeGePoint3d point;
  // With no vertex there is no start point to give, and the call has to say so with a code.
  // Drawing, on the other hand, still reports success.
  EXPECT_EQ(leader->startPointOfCurve(point), eQeDegenerateGeometry);
  BlkWorldRecorder draw;
  EXPECT_TRUE(leader->drawWorldImpl(&draw));
}

TEST_F(DimensionTest, LeaderFilesItsPathAndItsHookStart) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  leader->appendVertex(QeGePoint3d(0, 0, 0));
  leader->appendVertex(QeGePoint3d(3, 3, 0));
  leader->leaderImpl()->m_annotationType = 0;
  // A text annotation (type 0) and a last segment that rises at 45 degrees give the leader a hook
  // line. The assertion makes sure of it, because the number of stored points below depends on it.
  leader->leaderImpl()->updateHookLine();
  ASSERT_TRUE(leader->hasHookLine());

  TypedDxfFiler<QeDbFilerType::kFile> dxf;
  dxf.db = db.get();
  leader->writeDxfFields(&dxf);
  int points = 0;
  for (const DxfGroup& g : dxf.groups) points += g.code == 10 ? 1 : 0;
  EXPECT_EQ(points, 3);  // the hook's start is part of the stored path
  QeDbLeader* back = add(QeDbLeader::createObject());
  ASSERT_EQ(back->readDxfFields(&dxf), 0);
  // Three points were stored but the leader has two vertices again: the reader takes the hook's
  // start out of the path. If it did not, each save and load would add another vertex.
  ASSERT_EQ(back->numVertices(), 2);
  EXPECT_TRUE(near(back->lastVertex(), QeGePoint3d(3, 3, 0)));

  FileDwgFiler dwg;
  dwg.db = db.get();
  // An older version, to check that the same rule holds for DWG and that the reader ends exactly
  // at the last byte there.
  dwg.version = 21;
  leader->writeDwgFields(&dwg);
  QeDbLeader* old = add(QeDbLeader::createObject());
  dwg.rewind();
  old->readDwgFields(&dwg);
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  EXPECT_EQ(old->numVertices(), 2);
  EXPECT_TRUE(old->hasHookLine());
}

TEST_F(DimensionTest, LeaderHookLineNeedsASideApproach) {
  // The first vertex lies 10 units from the last one at the given angle, and the annotation runs
  // along x. Within about 15 degrees of that direction, on either side, no hook is drawn: 10 and
  // 170 have none, 20 and 160 do. A splined leader has none even at 90 degrees.
  struct Case {
    double degrees;
    bool splined;
    bool hook;
  } cases[] = {{10.0, false, false}, {20.0, false, true}, {160.0, false, true}, {170.0, false, false},
               {90.0, true, false}};
  for (const Case& c : cases) {
    QeDbLeader* leader = add(QeDbLeader::createObject());
    const double a = c.degrees * M_PI / 180.0;
    leader->appendVertex(QeGePoint3d(10.0 * std::cos(a), 10.0 * std::sin(a), 0.0));
    leader->appendVertex(QeGePoint3d(0, 0, 0));
    leader->leaderImpl()->m_annotationType = 0;
    leader->leaderImpl()->m_isSplined = c.splined;
    leader->leaderImpl()->updateHookLine();
    EXPECT_EQ(leader->hasHookLine(), c.hook) << c.degrees;
  }
}

// ---------------------------------------------------------------------------
// Tolerance frames

TEST_F(DimensionTest, FrameTextSplitsIntoRowsAndCells) {
  // The text reads as three rows: the first is split into three cells by two separators, whose v
  // may be small or capital; the second holds A after the \P break; the third is empty because of
  // the newline at the end. Font codes and their braces are not part of the cell text.
  const auto rows = qedimFrameCells(QeString(u"{\\Fgdt;j}%%v{\\Fgdt;n}%%V.5\\PA\n"));
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(text(rows[0][0]), "j");
  EXPECT_EQ(text(rows[0][1]), "n");
  EXPECT_EQ(text(rows[0][2]), ".5");
  EXPECT_EQ(text(rows[1][0]), "A");
  EXPECT_EQ(text(rows[2][0]), "");
}

TEST_F(DimensionTest, FrameLaysOutRowsAndDropsATrailingEmptyOne) {
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"%%v"));
  // A lone separator: one row one text height wide, drawn as one line.
  ASSERT_EQ(frame->layout().rows.size(), 1u);
  // A row lists the x positions of its vertical lines, so it has one entry more than it has cells.
  EXPECT_EQ(frame->layout().rows[0].size(), 2u);
  BlkWorldRecorder draw;
  EXPECT_TRUE(frame->drawWorldImpl(&draw));

  // A newline at the end adds no row, but an empty row between two others keeps its place, so A,
  // nothing, B gives three. qedimFrameCells still reports the trailing one; it is the layout that
  // drops it.
  frame->setFrameText(QeString(u"A\n"));
  EXPECT_EQ(frame->layout().rows.size(), 1u);
  frame->setFrameText(QeString(u"A\n\nB"));
  EXPECT_EQ(frame->layout().rows.size(), 3u);
  frame->setFrameText(QeString());
  // The layout is worked out again after each change of the text. An empty text leaves nothing to
  // lay out, which is marked as not computed.
  EXPECT_FALSE(frame->layout().computed());

  frame->setFrameText(QeString(u"A%%vB"));
  std::vector<QeGePoint3d> corners;
  frame->boundingCorners(corners);
  ASSERT_EQ(corners.size(), 4u);
  // Corner 0 is the top left, 1 the top right and 3 the bottom left. Other tests rely on this
  // order when they measure a frame's width and height.
  EXPECT_GT(corners[1].x, corners[0].x);
  EXPECT_GT(corners[0].y, corners[3].y);
  EXPECT_EQ(frame->transformBy(QeGeMatrix3d::scaling(QeGeScale3d(1.0, 2.0, 1.0))), eQeCannotScaleNonUniformly);

  // DWG and DXF give the frame back.
  FileDwgFiler dwg;
  dwg.db = db.get();
  dwg.version = 21;
  frame->writeDwgFields(&dwg);
  QeDbFcf* back = add(QeDbFcf::createObject());
  dwg.rewind();
  back->readDwgFields(&dwg);
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  EXPECT_EQ(text(back->frameText()), "A%%vB");
  EXPECT_EQ(back->dimensionStyle(), db->getDIMSTYLE());
}

// A font whose characters advance half the text height.
class HalfCellFont : public QeFont {
public:
  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t, QeGePoint2d& advance, QeGiGeometry*, const QeTextProperties&) override {
    advance = QeGePoint2d(0.5, 0.0);
    return 0;
  }
  double getAbove() const override { return 1.0; }
  double getBelow() const override { return 0.0; }
  int getAvailableChars(std::vector<std::uint16_t>&) const override { return 0; }
  bool hasCharacter(std::uint16_t) const override { return true; }
  bool isShxFont() const override { return false; }
  void getCharacterMetrics(std::uint16_t, QeGePoint2d& advance, QeGePoint3d*, QeGePoint3d*,
                           const QeTextProperties&) override {
    advance = QeGePoint2d(0.5, 0.0);
  }
};

// Hands out the same font for each style and as the default, so that whichever way the layout
// asks, it measures with HalfCellFont.
class HalfCellFontServices : public QeDbFontServices {
public:
  QeStyleFonts loadStyleFonts(const QeGiTextStyle&, QeDbDatabase*) override {
    QeStyleFonts fonts;
    fonts.font = defaultFont();
    return fonts;
  }
  QeFontPtr defaultFont() override {
    // Made at the first request and kept, so that measuring and drawing get the very same font
    // object.
    if (!m_font) m_font = QeRxObjectImpl<HalfCellFont, QeFont>::createObject();
    return m_font;
  }

private:
  QeFontPtr m_font;
};

TEST_F(DimensionTest, FrameCellsAreAsWideAsTheirMeasuredTextAndTwoMargins) {
  QeRxDictionary* root = GetRootDictionary();
  // The current services are remembered before they are replaced, since the dictionary is shared
  // by the whole process and later tests need the original entry back.
  QeRxObjectPtr previous = root->objectByKey(QeString(kQeFontServicesKey));
  QeRxObjectPtr services = QeRxObjectImpl<HalfCellFontServices, QeRxObject>::createObject();
  root->storeByKey(QeString(kQeFontServicesKey), services.get());
  // Puts the services back however the test ends, also when an assertion returns early. If there
  // were none before, the key is removed. The cache of measured texts goes too, because it may
  // hold widths taken with the test's font.
  struct Restore {
    QeRxObjectPtr previous;
    ~Restore() {
      QeRxDictionary* dictionary = GetRootDictionary();
      if (previous) dictionary->storeByKey(QeString(kQeFontServicesKey), previous.get());
      else dictionary->removeByKey(QeString(kQeFontServicesKey));
      textExtentsCacheDestroy();
    }
  } restore{previous};

  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"ABCD%%vx\\PEF"));
  // The text height that is in effect for this frame: its own override if it has one, else the
  // style's. Each width below is a multiple of it.
  const double t = QeDimOverrides::dimtxt(db->getDIMSTYLE(), frame);
  ASSERT_GT(t, 0.0);
  const QeDbFcfLayout& layout = frame->layout();
  ASSERT_EQ(layout.rows.size(), 2u);
  // Each cell: a margin of half the height on both sides of its text.
  ASSERT_EQ(layout.rows[0].size(), 3u);
  // Four characters of half a height each and two margins of half a height make 3t for ABCD. In
  // the same way x gives 1.5t and EF gives 2t.
  EXPECT_NEAR(layout.rows[0][1] - layout.rows[0][0], 4 * 0.5 * t + t, 1e-9);
  EXPECT_NEAR(layout.rows[0][2] - layout.rows[0][1], 1 * 0.5 * t + t, 1e-9);
  ASSERT_EQ(layout.rows[1].size(), 2u);
  EXPECT_NEAR(layout.rows[1][1] - layout.rows[1][0], 2 * 0.5 * t + t, 1e-9);
  ASSERT_EQ(layout.texts.size(), 3u);
  // The text begins one margin behind the left line of its cell. Together with the widths this
  // shows that the margins are equal on both sides.
  EXPECT_NEAR(layout.texts[1].position.x - layout.rows[0][1], 0.5 * t, 1e-9);

  // Drawn in the font and size they were measured with.
  QeGiTextStyle measured;
  // Gets the text style the frame refers to, to compare the style used in drawing with it. If
  // drawing used another font or size than measuring, the text would not fit its cell.
  ASSERT_TRUE(qedbTextStyleFromId(QeDimOverrides::dimtxsty(db->getDIMSTYLE(), frame), measured));
  BlkWorldRecorder draw;
  draw.db = db.get();
  EXPECT_TRUE(frame->drawWorldImpl(&draw));
  EXPECT_EQ(draw.textsDrawn(), (std::vector<std::string>{"ABCD", "x", "EF"}));
  for (const BlkTextCall& call : draw.texts) {
    EXPECT_EQ(text(call.style.fileName), text(measured.fileName));
    EXPECT_NEAR(call.style.textSize, t, 1e-12);
  }
}

// A font code draws its run in the font it names: "{\Fgdt;j}" is the
// symbol of the "gdt" font, the rest of the cell and the next cell keep the
// style's font; a text style of fixed height keeps its height.
TEST_F(DimensionTest, FrameRunsKeepTheirFontsAndAFixedHeight) {
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"{\\Fgdt;j}A%%v0.5"));
  const double t = QeDimOverrides::dimtxt(db->getDIMSTYLE(), frame);
  QeGiTextStyle measured;
  ASSERT_TRUE(qedbTextStyleFromId(QeDimOverrides::dimtxsty(db->getDIMSTYLE(), frame), measured));
  {
    const QeDbFcfLayout& layout = frame->layout();
    // Two runs in the first cell and one in the second. Texts are kept by run and not by cell,
    // because each run can have its own font.
    ASSERT_EQ(layout.texts.size(), 3u);
    EXPECT_EQ(text(layout.texts[0].string), "j");
    EXPECT_EQ(text(layout.texts[0].style.fileName), "gdt");
    EXPECT_EQ(text(layout.texts[1].string), "A");
    EXPECT_EQ(text(layout.texts[1].style.fileName), text(measured.fileName));
    EXPECT_GT(layout.texts[1].position.x, layout.texts[0].position.x);
    ASSERT_EQ(layout.rows.size(), 1u);
    // Three vertical lines for two cells, so the change of font inside the first cell did not
    // split it.
    ASSERT_EQ(layout.rows[0].size(), 3u);
    // The second run follows the first inside one cell.
    EXPECT_LT(layout.texts[1].position.x, layout.rows[0][1]);
    EXPECT_EQ(text(layout.texts[2].string), "0.5");
    for (const QeDbFcfLayout::Text& run : layout.texts) EXPECT_NEAR(run.style.textSize, t, 1e-12);
  }
  {
    QeDbObjectPtr style = QeDimOverrides::dimtxsty(db->getDIMSTYLE(), frame).openObjectOrThrow(QeDb::kForWrite);
    // From now on the text style fixes the height at 3.0, which overrides the height from DIMTXT
    // for the characters.
    qedbTextStyle(style.get())->setTextSize(3.0);
  }
  // Setting a new text makes the frame compute its layout again, this time with the changed text
  // style.
  frame->setFrameText(QeString(u"AB"));
  const QeDbFcfLayout& fixed = frame->layout();
  ASSERT_EQ(fixed.texts.size(), 1u);
  EXPECT_DOUBLE_EQ(fixed.texts[0].style.textSize, 3.0);
  // Rows stay two DIMTXT tall.
  EXPECT_NEAR(fixed.rowHalfHeights[0], t, 1e-12);
}

// The frame's text takes DIMCLRT and the default lineweight, its lines
// DIMCLRD and ByBlock's lineweight; a ByBlock colour is the frame's own.
TEST_F(DimensionTest, FrameTextAndLinesTakeTheirStyleColours) {
  // Notes the colour and lineweight in force at the moment a text or line is drawn. The results go
  // into a set, so repeated lines with the same traits leave one entry, and any line drawn with
  // other traits would add an extra one.
  class Recorder : public BlkWorldRecorder {
  public:
    struct Traits : QeGiDrawableTraits {
      int color = -1;
      std::int16_t weight = 0;
      void setTrueColor(const QeEntityColor& c) override { color = c.paletteIndex(); }
      void setLineWeight(std::int16_t w) override { weight = w; }
    };
    // Mutable because subEntityTraits() is const but has to hand out traits that the drawing code
    // can change.
    mutable Traits shown;
    std::set<std::string> seen;
    QeGiSubEntityTraits& subEntityTraits() const override { return shown; }
    void textStyled(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t,
                    bool, const QeGiTextStyle&) override {
      seen.insert("text " + std::to_string(shown.color) + " " + std::to_string(shown.weight));
    }
    void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override {
      seen.insert("line " + std::to_string(shown.color) + " " + std::to_string(shown.weight));
    }
  };
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"A%%vB"));
  QeCmColor red, blue, byBlock;
  red.setColorIndex(1);
  blue.setColorIndex(5);
  byBlock.setColorMethod(QeCm::kByBlock);
  QeDimOverrides::setDimclrt(frame, red);
  QeDimOverrides::setDimclrd(frame, blue);
  Recorder draw;
  draw.db = db.get();
  ASSERT_TRUE(frame->drawWorldImpl(&draw));
  // The text is drawn in colour 1 with weight -3, which stands for the default, and the lines in
  // colour 5 with -2, which stands for ByBlock. A single entry of each kind also shows that no
  // line took the text's colour.
  EXPECT_EQ(draw.seen, (std::set<std::string>{"text 1 -3", "line 5 -2"}));
  frame->setColorIndex(3);
  // The line colour is now ByBlock, and the lines have to turn to 3, the frame's own colour, while
  // the text keeps the 1 of its override.
  QeDimOverrides::setDimclrd(frame, byBlock);
  Recorder own;
  own.db = db.get();
  frame->drawWorldImpl(&own);
  EXPECT_EQ(own.seen, (std::set<std::string>{"text 1 -3", "line 3 -2"}));
}

// An annotative frame leaves world drawing to the viewports and draws each
// at its scale: the scale's own place, and sizes that stay the same on
// paper (twice as large in the drawing at 1:2); its corners follow the
// drawing's current scale.
TEST_F(DimensionTest, AnnotativeFrameDrawsAtTheScaleOfTheView) {
  qedbAnnotativeInitClasses();
  qedbCreateDefaultScaleList(db.get());
  // Undoes the annotative setup at the end of the test, also after a failed assertion, and before
  // TearDown removes the classes it was attached to. It is declared before the smart pointers to
  // the scale data, so those are released first.
  struct Stop {
    ~Stop() { qedbAnnotativeUninitClasses(); }
  } stop;
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"AB"));
  dimscale::makeAnnotative(db.get(), frame, {u"1:2"});
  QeSmartPtr<QeDbObjectContextData> data =
      qedbObjectContextPE(frame)->contextData(frame, dimscale::scale(db.get(), u"1:2"));
  auto* half = dynamic_cast<QeDbFcfObjectContextData*>(data.get());
  ASSERT_TRUE(half);
  // The frame itself stays at the origin. With the record placed at x = 100, the left edge of the
  // drawn box tells which of the two places was used.
  half->fcfImpl()->m_location = QeGePoint3d(100, 0, 0);
  half->fcfImpl()->m_direction = QeGeVector3d(1, 0, 0);

  BlkWorldRecorder world;
  world.db = db.get();
  EXPECT_FALSE(frame->drawWorldImpl(&world));
  class ViewRecorder : public BlkViewportRecorder {
  public:
    // The box around the points of the frame's lines. Texts are not counted, so its height is that
    // of the outline and does not depend on the font.
    QeGeExtents3d box;
    void polyline(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
      for (std::int32_t i = 0; i < count; ++i) box.addPoint(p[i]);
    }
  };
  // Makes the named scale current and draws into a view. The scale stays current afterwards, and
  // since 1:2 is drawn last, the corners asked for at the end belong to 1:2.
  auto drawnAt = [&](const char16_t* name) {
    db->setCannoscaleObject(dimscale::scale(db.get(), name));
    ViewRecorder view;
    view.db = db.get();
    frame->drawViewportImpl(&view);
    return view.box;
  };
  const QeGeExtents3d own = drawnAt(u"1:1");
  const QeGeExtents3d scaled = drawnAt(u"1:2");
  EXPECT_NEAR(own.minPoint().x, 0.0, 1e-9);
  EXPECT_NEAR(scaled.minPoint().x, 100.0, 1e-9);
  const double ownHeight = own.maxPoint().y - own.minPoint().y;
  EXPECT_GT(ownHeight, 0.0);
  // At 1:2 one unit on paper covers two in the drawing, so the height has to double in order to
  // look the same once plotted.
  EXPECT_NEAR(scaled.maxPoint().y - scaled.minPoint().y, 2.0 * ownHeight, 1e-9);

  // The corners answer for the drawing's current scale (1:2 here).
  std::vector<QeGePoint3d> corners;
  frame->boundingCorners(corners);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_NEAR(corners[0].x, 100.0, 1e-9);
  EXPECT_NEAR(corners[0].y - corners[3].y, 2.0 * ownHeight, 1e-9);
}

// A frame joins its style's reactors when handed to the drawing and moves
// to a new style with setDimensionStyle, so that style changes reach it.
TEST_F(DimensionTest, FrameFollowsItsStyle) {
  // Opens the style for reading, looks for the frame in its reactor list and lets the style go
  // again, so that it is free to be changed by the next step.
  auto reactsTo = [&](const QeDbObjectId& styleId, const QeDbObjectId& frameId) {
    QeDbObjectPtr style = styleId.openObjectOrThrow(QeDb::kForRead);
    return style->hasPersistentReactor(frameId);
  };
  QeSmartPtr<QeDbFcf> newFrame = QeDbFcf::createObject();
  newFrame->setDimensionStyle(db->getDIMSTYLE());
  const QeDbObjectId frameId = db->addObject(newFrame.get(), db->modelSpaceId());
  newFrame.release();
  EXPECT_TRUE(reactsTo(db->getDIMSTYLE(), frameId));

  QeDbObjectId other;
  {
    QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
    // The name is given before the record is added, because the table keeps its records by name.
    static_cast<QeDbSymbolTableRecordImpl*>(record->impl())->setName(record.get(), QeString(u"Other"));
    QeDbObjectPtr table = db->dimStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    other = static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
  }
  {
    QeDbObjectPtr frame = frameId.openObjectOrThrow(QeDb::kForWrite);
    // The change is made inside a block of its own, so the frame is closed when the two lists are
    // checked. It has to leave the old style's list as well as join the new one; a frame in both
    // would react to a style it no longer uses.
    QeDbFcf::cast(frame.get())->setDimensionStyle(other);
  }
  EXPECT_FALSE(reactsTo(db->getDIMSTYLE(), frameId));
  EXPECT_TRUE(reactsTo(other, frameId));
}

// The outline runs from the top left along each row's right end down to the
// bottom left (a narrower second row steps in); an extents pass takes the
// outline's box instead of drawing.
TEST_F(DimensionTest, FrameOutlineAndItsExtentsPass) {
  QeDbFcf* frame = add(QeDbFcf::createObject());
  frame->setDimensionStyle(db->getDIMSTYLE());
  frame->setFrameText(QeString(u"ABCD\\PA"));
  const QeDbFcfLayout& layout = frame->layout();
  ASSERT_EQ(layout.rows.size(), 2u);
  std::vector<QeGePoint3d> corners, outline;
  frame->boundingCorners(corners);
  frame->boundingOutline(outline);
  // For these two rows the outline has the top left and top right corner, the end of the first
  // row's lower edge, the point where it steps in to the second row, the second row's lower right
  // end, and the bottom left corner.
  ASSERT_EQ(outline.size(), 6u);
  EXPECT_TRUE(outline[0].isEqualTo(corners[0]));
  EXPECT_TRUE(outline[1].isEqualTo(corners[1]));
  // The shorter second row ends further left. The step is horizontal, so this point has the x of
  // the second row and the same y as the point before it.
  EXPECT_NEAR(outline[3].x, layout.rows[1].back(), 1e-9);
  EXPECT_NEAR(outline[3].y, outline[2].y, 1e-9);
  EXPECT_TRUE(outline[4].isEqualTo(QeGePoint3d(layout.rows[1].back(), corners[3].y, 0)));
  EXPECT_TRUE(outline[5].isEqualTo(corners[3]));

  class Extents : public BlkWorldRecorder {
  public:
    std::vector<QeGePoint3d> box;
    int lines = 0;
    // The extents arrive as two points, the lowest corner first and the highest after it. They are
    // copied, as the pointer need not stay valid after the call.
    void setExtents(const QeGePoint3d* p) override { box.assign(p, p + 2); }
    void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { ++lines; }
  };
  Extents pass;
  pass.db = db.get();
  pass.regen = kQeGiForExtents;
  EXPECT_TRUE(frame->drawWorldImpl(&pass));
  EXPECT_EQ(pass.lines, 0);
  ASSERT_EQ(pass.box.size(), 2u);
  // The bottom left corner is the minimum of the box and the top right corner its maximum.
  // Comparing with boundingCorners() ties the two ways of asking for the frame's size together.
  EXPECT_TRUE(pass.box[0].isEqualTo(corners[3]));
  EXPECT_TRUE(pass.box[1].isEqualTo(corners[1]));
}

// Records the path primitives of a leader with the marker and linetype
// they were drawn under.
class PathRecorder : public BlkWorldRecorder {
public:
  struct Traits : QeGiDrawableTraits {
    std::int32_t marker = 0;
    bool continuous = false;
    std::int32_t fill = 0;
    std::uint32_t flags = 0;
    int colorIndex = -1;
    QeEntityColor trueColor;
    bool trueColorSet = false;
    void setSelectionMarker(std::int32_t m) override { marker = m; }
    // Any linetype set by the drawing code counts as continuous here. The flag is not taken back
    // by itself and so marks the polylines drawn after the first such call.
    void setLineType(const QeOpaqueId&) override { continuous = true; }
    void setFillType(std::int32_t f) override { fill = f; }
    void setDrawFlags(std::uint32_t f) override { flags = f; }
    void setColor(std::uint16_t index) override { colorIndex = index; }
    void setTrueColor(const QeEntityColor& color) override {
      trueColor = color;
      trueColorSet = true;
    }
  };
  mutable Traits pathTraits;
  std::vector<std::string> calls;
  int nurbsControlPoints = 0;

  std::vector<QeGePoint3d> polylinePoints;

  QeGiSubEntityTraits& subEntityTraits() const override { return pathTraits; }
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override {
    calls.push_back("polyline " + std::to_string(count) + " marker " + std::to_string(pathTraits.marker) +
                    (pathTraits.continuous ? " continuous" : ""));
    polylinePoints.insert(polylinePoints.end(), points, points + count);
  }
  void nurbs(const QeGeNurbCurve3d& curve) override {
    nurbsControlPoints = curve.numControlPoints();
    calls.push_back("nurbs marker " + std::to_string(pathTraits.marker));
  }
  void polygon(std::int32_t count, const QeGePoint3d*) override {
    calls.push_back("polygon " + std::to_string(count) + " marker " + std::to_string(pathTraits.marker));
  }
};

// A straight leader marks its arrowhead 3 and each segment 4 + its index,
// the hook line included, so that a pick can tell them apart.
// An extents pass takes the box of the leader's vertices and draws nothing.
TEST_F(DimensionTest, LeaderExtentsAreTheBoxOfItsVertices) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0), QeGePoint3d(20, 10, 0)})
    leader->appendVertex(p);
  class Extents : public PathRecorder {
  public:
    std::vector<QeGePoint3d> box;
    void setExtents(const QeGePoint3d* p) override { box.assign(p, p + 2); }
  };
  Extents pass;
  pass.db = db.get();
  pass.regen = kQeGiForExtents;
  // The draw reports success without issuing a primitive. The box spans the lowest and highest
  // coordinates of the three vertices, (0, 0) and (20, 10), and neither arrowhead nor hook adds to
  // it.
  EXPECT_TRUE(leader->drawWorldImpl(&pass));
  EXPECT_TRUE(pass.calls.empty());
  ASSERT_EQ(pass.box.size(), 2u);
  EXPECT_TRUE(pass.box[0].isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(pass.box[1].isEqualTo(QeGePoint3d(20, 10, 0)));
}

TEST_F(DimensionTest, StraightLeaderMarksItsArrowheadAndEachSegment) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0), QeGePoint3d(20, 10, 0)})
    leader->appendVertex(p);
  PathRecorder path;
  path.db = db.get();
  EXPECT_TRUE(leader->drawWorldImpl(&path));
  // The arrowhead comes first, as a triangle with marker 3. Three vertices make two segments,
  // marked 4 and 5, each drawn on its own because one polyline could carry only one marker.
  EXPECT_EQ(path.calls, (std::vector<std::string>{"polygon 3 marker 3", "polyline 2 marker 4", "polyline 2 marker 5"}));
  leader->disableArrowHead();
  PathRecorder bare;
  bare.db = db.get();
  leader->drawWorldImpl(&bare);
  // Without the arrowhead the segments keep the markers 4 and 5. The numbers are not moved up, so
  // a marker means the same segment whether or not the arrow is shown.
  EXPECT_EQ(bare.calls, (std::vector<std::string>{"polyline 2 marker 4", "polyline 2 marker 5"}));
}

// A transform scales the annotation's box along its two directions; a
// copy refuses what would need an explode.
TEST_F(DimensionTest, ALeadersAnnotationBoxScalesWithIt) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0)}) leader->appendVertex(p);
  leader->leaderImpl()->m_annotationWidth = 4.0;
  leader->leaderImpl()->m_annotationHeight = 2.0;
  const QeGeMatrix3d stretch = QeGeMatrix3d::scaling(QeGeScale3d(2, 3, 1));
  QeDbEntityPtr copy;
  // A copy reports that the leader has to be exploded first, whereas the transform in place goes
  // ahead. There the box, which lies along x and y, grows by the factor of each axis: 4 wide by 2
  // is 8, 2 high by 3 is 6.
  EXPECT_EQ(leader->transformedCopyImpl(stretch, copy), eQeExplodeBeforeTransform);
  ASSERT_EQ(leader->transformBy(stretch), 0);
  EXPECT_DOUBLE_EQ(leader->leaderImpl()->m_annotationWidth, 8.0);
  EXPECT_DOUBLE_EQ(leader->leaderImpl()->m_annotationHeight, 6.0);
}

// The hook leads into the last vertex, which stays where the annotation
// is: the path turns at the former last vertex moved by the arrow size
// along the annotation's direction (against it when the hook is on the
// other side).
TEST_F(DimensionTest, TheHookLineLeadsIntoTheLastVertex) {
  for (bool onXDir : {true, false}) {
    SCOPED_TRACE(onXDir);
    QeDbLeader* leader = add(QeDbLeader::createObject());
    leader->setDimensionStyle(db->getDIMSTYLE());
    leader->disableArrowHead();
    for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0)}) leader->appendVertex(p);
    // The hook is switched on directly, without updateHookLine(), so that both directions can be
    // tested with the same path.
    leader->leaderImpl()->m_hasHookLine = true;
    leader->leaderImpl()->m_hookLineOnXDir = onXDir;
    // The length of the hook: arrow size times overall scale, where a scale of 0 counts as 1. Its
    // sign follows the side, so the path turns at x = 10 + h, right of the last vertex in the
    // first round and left of it in the second.
    const double h = (onXDir ? 1 : -1) * leader->dimasz() * (leader->dimscale() != 0 ? leader->dimscale() : 1.0);
    PathRecorder path;
    path.db = db.get();
    leader->drawWorldImpl(&path);
    // Two segments of two points each: from the start to the turning point, then back from there
    // into (10, 10). The middle point appears twice because each segment is a polyline of its own.
    const std::vector<QeGePoint3d> expected = {QeGePoint3d(0, 0, 0), QeGePoint3d(10 + h, 10, 0),
                                               QeGePoint3d(10 + h, 10, 0), QeGePoint3d(10, 10, 0)};
    ASSERT_EQ(path.polylinePoints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(path.polylinePoints[i].isEqualTo(expected[i])) << i;
  }
}

TEST_F(DimensionTest, SplinedLeaderDrawsOneCurveAndItsFrameWhenAsked) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  leader->disableArrowHead();
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(10, 0, 0)})
    leader->appendVertex(p);
  leader->setToSplineLeader();

  PathRecorder plain;
  plain.db = db.get();
  EXPECT_TRUE(leader->drawWorldImpl(&plain));
  EXPECT_EQ(plain.calls, (std::vector<std::string>{"nurbs marker 4"}));
  EXPECT_GE(plain.nurbsControlPoints, 3);

  db->setSPLFRAME(true);
  PathRecorder framed;
  framed.db = db.get();
  leader->drawWorldImpl(&framed);
  ASSERT_EQ(framed.calls.size(), 2u);
  EXPECT_EQ(framed.calls[0], "nurbs marker 4");
  // With SPLFRAME on, the frame is a polyline through all the control points of the curve, so its
  // length is taken from the curve just recorded. It shares the curve's marker 4 and is drawn in a
  // continuous linetype.
  EXPECT_EQ(framed.calls[1], "polyline " + std::to_string(framed.nurbsControlPoints) + " marker 4 continuous");

  // Explode takes the curve alone.
  PathRecorder exploding;
  exploding.db = db.get();
  // SPLFRAME is still on here. The frame is only an aid on the screen and must not turn into an
  // entity when the leader is exploded.
  exploding.regen = kQeGiForExplode;
  leader->drawWorldImpl(&exploding);
  EXPECT_EQ(exploding.calls, (std::vector<std::string>{"nurbs marker 4"}));

  // Points that coincide leave nothing to fit.
  QeGeNurbCurve3d curve;
  // Two equal points give no direction and no length, and the call has to refuse them. Two
  // different points are enough for a curve.
  EXPECT_FALSE(leader->buildSpline({QeGePoint3d(1, 1, 0), QeGePoint3d(1, 1, 0)}, curve));
  EXPECT_TRUE(leader->buildSpline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0)}, curve));
}

// The drawing takes the leader's effective style: DIMLDRBLK's block (a
// "_None" arrow keeps the line to its tip; other blocks and the default
// triangle shorten it), the triangle's fill from FILLMODE, and DIMCLRD's
// colour (ByBlock through the index the file stored).
TEST_F(DimensionTest, LeaderDrawsItsArrowheadAndColourFromItsEffectiveStyle) {
  qedbBlockReferenceInitClasses();
  // setup changes the one thing a row is about. trimmed says whether the line starts an arrow's
  // length behind the tip, block whether the arrowhead is a block, and fill is the triangle's
  // fill, which only counts in rows without a block.
  struct Case {
    const char* name;
    std::function<void(QeDbLeader*)> setup;
    bool trimmed;
    bool block;
    std::int32_t fill;
  };
  const Case cases[] = {
      {"default", [](QeDbLeader*) {}, true, false, kQeGiFillAlways},
      {"FILLMODE 0", [&](QeDbLeader*) { db->setFILLMODE(false); }, true, false, kQeGiFillNever},
      {"_None", [](QeDbLeader* l) { l->setDimldrblkByName(QeString(u"_None")); }, false, true, 0},
      {"_Dot", [](QeDbLeader* l) { l->setDimldrblkByName(QeString(u"_Dot")); }, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One of the rows switches FILLMODE off for the whole drawing, so each round has to begin by
    // switching it on again.
    db->setFILLMODE(true);
    QeDbLeader* leader = add(QeDbLeader::createObject());
    leader->setDimensionStyle(db->getDIMSTYLE());
    for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)}) leader->appendVertex(p);
    c.setup(leader);
    const double h = leader->dimasz() * leader->dimscale();
    PathRecorder path;
    path.db = db.get();
    ASSERT_TRUE(leader->drawWorldImpl(&path));
    // The segment comes last, after whatever the arrowhead block holds.
    ASSERT_GE(path.polylinePoints.size(), 2u);
    // The leader's segment is drawn last, so its start is the last but one of the recorded points.
    // That is (h, 0) when the arrowhead takes up the first part of the line and (0, 0) when the
    // line runs on to the tip.
    EXPECT_TRUE(path.polylinePoints[path.polylinePoints.size() - 2].isEqualTo(QeGePoint3d(c.trimmed ? h : 0.0, 0, 0)));
    EXPECT_EQ(std::count(path.log.begin(), path.log.end(), std::string("draw")) > 0, c.block);
    if (!c.block) {
      EXPECT_EQ(path.pathTraits.fill, c.fill);
      EXPECT_EQ(path.pathTraits.flags, 0x10u);
    }
  }

  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)}) leader->appendVertex(p);
  QeCmColor red;
  red.setColorIndex(1);
  leader->setDimclrd(red);
  PathRecorder coloured;
  coloured.db = db.get();
  leader->drawWorldImpl(&coloured);
  // A fixed colour reaches the traits as a true colour. ByBlock goes the other way, through the
  // stored index 5 and setColor(), and the true colour must then not be set at all, since it would
  // override the index.
  EXPECT_TRUE(coloured.pathTraits.trueColorSet);
  EXPECT_EQ(coloured.pathTraits.trueColor.paletteIndex(), 1);
  QeCmColor byBlock;
  byBlock.setColorMethod(QeCm::kByBlock);
  leader->setDimclrd(byBlock);
  leader->leaderImpl()->m_byBlockColorIndex = 5;
  PathRecorder stored;
  stored.db = db.get();
  leader->drawWorldImpl(&stored);
  EXPECT_FALSE(stored.pathTraits.trueColorSet);
  EXPECT_EQ(stored.pathTraits.colorIndex, 5);
}

// With DIMTAD on, a text annotation is underlined from the last vertex
// across the text's width and the gap; a negative gap frames the text
// instead, |DIMGAP| outside its box.
TEST_F(DimensionTest, LeaderUnderlinesOrFramesItsText) {
  qedbMTextInitClasses();
  QeSmartPtr<QeDbMText> newText = QeDbMText::createObject();
  newText->setContents(QeString(u"ABC"));
  newText->setTextHeight(1.0);
  newText->setLocation(QeGePoint3d(2, 0, 0));
  newText->setAttachment(6);
  QeDbMText* text = add(newText);
  // Asked for once the text is complete. The frame test below measures from these corners, so they
  // have to be those of the text as it stands when the leader is drawn.
  QeGePoint3dArray corners;
  text->boundingCorners(corners);
  ASSERT_EQ(corners.length(), 4);

  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  leader->disableArrowHead();
  // The leader comes from the right and ends at x = 10, with its text on the left. The underline
  // has to run on to the left, so its end is at 10 - g.
  for (const QeGePoint3d& p : {QeGePoint3d(20, 0, 0), QeGePoint3d(10, 0, 0)}) leader->appendVertex(p);
  QeDbLeaderImpl* l = leader->leaderImpl();
  l->m_annotationType = 0;
  l->m_annotationId = text->objectId();
  // The width for the underline is taken from the leader's record of the annotation box and not
  // from the text, which is why it is set here by hand.
  l->m_annotationWidth = 4.0;
  leader->setDimtad(1);
  leader->setDimgap(0.5);
  PathRecorder underlined;
  underlined.db = db.get();
  leader->drawWorldImpl(&underlined);
  EXPECT_EQ(underlined.calls, (std::vector<std::string>{"polyline 2 marker 4", "polyline 2 marker 5"}));
  ASSERT_EQ(underlined.polylinePoints.size(), 4u);
  // The underline covers the gap, scaled by DIMSCALE, and the recorded width of 4. It is the
  // second polyline, so its end is the fourth of the recorded points.
  const double g = 0.5 * leader->dimscale() + 4.0;
  EXPECT_TRUE(underlined.polylinePoints[3].isEqualTo(QeGePoint3d(10 - g, 0, 0)));

  leader->setDimgap(-0.5);
  PathRecorder framed;
  framed.db = db.get();
  leader->drawWorldImpl(&framed);
  // The path keeps its last vertex (no underline) and the frame closes.
  EXPECT_EQ(framed.calls,
            (std::vector<std::string>{"polyline 2 marker 4", "polyline 2 marker 5", "polyline 5 marker 5"}));
  ASSERT_EQ(framed.polylinePoints.size(), 9u);
  // Two polylines of two points each come first, so the frame begins at the fifth point. It has
  // five points, the last equal to the first, which closes it.
  const QeGePoint3d* box = framed.polylinePoints.data() + 4;
  EXPECT_TRUE(box[0].isEqualTo(corners[0] + QeGeVector3d(-0.5, 0.5, 0)));
  EXPECT_TRUE(box[1].isEqualTo(corners[1] + QeGeVector3d(0.5, 0.5, 0)));
  // The text gives its corners row by row, bottom left before bottom right, while the frame goes
  // round the box. So the frame's third point belongs to corner 3 and its fourth to corner 2, each
  // moved outwards by half a unit.
  EXPECT_TRUE(box[2].isEqualTo(corners[3] + QeGeVector3d(0.5, -0.5, 0)));
  EXPECT_TRUE(box[3].isEqualTo(corners[2] + QeGeVector3d(-0.5, -0.5, 0)));
  EXPECT_TRUE(box[4].isEqualTo(box[0]));
}

// Picks: 3 the arrowhead (while enabled), 4 + i a straight segment up to
// the vertex count, 4 and 5 for a spline; other types and markers refused.
TEST_F(DimensionTest, LeaderMarkersAndSubentityPathsAgree) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0), QeGePoint3d(20, 10, 0)})
    leader->appendVertex(p);
  struct Case {
    bool splined;
    bool arrow;
    int type;
    int index;
    int rc;
  };
  // The leader has three vertices, so the straight markers run up to 6 and 7 is refused. As a
  // spline it accepts 5 but not 6. Marker 3 is refused while the arrowhead is switched off, and 0
  // names nothing at all.
  const Case cases[] = {
      {false, true, 5, 3, 0},  {false, false, 5, 3, eQeInvalidInput}, {false, true, 5, 6, 0},
      {false, true, 5, 7, eQeInvalidInput}, {false, true, 5, 0, eQeInvalidInput}, {false, true, 2, 4, eQeInvalidInput},
      {true, true, 5, 5, 0},   {true, true, 5, 6, eQeInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.splined) + " " + std::to_string(c.arrow) + " " + std::to_string(c.index));
    c.splined ? leader->setToSplineLeader() : leader->setToStraightLeader();
    c.arrow ? leader->enableArrowHead() : leader->disableArrowHead();
    QeDbFullSubentPath path;
    path.objectIds.push_back(leader->objectId());
    path.subentType = c.type;
    path.subentIndex = c.index;
    std::vector<std::int32_t> markers;
    EXPECT_EQ(leader->getGsMarkersAtSubentPath(path, markers), c.rc);
    EXPECT_EQ(markers.size(), c.rc == 0 ? 1u : 0u);
    std::vector<QeDbFullSubentPath> paths;
    const int back = leader->getSubentPathsAtGsMarker(c.type, c.index, QeGePoint3d(), QeGeMatrix3d(), paths);
    // The way back from a marker answers differently: a wrong type has its own code, an index
    // below 1 is invalid input, and any other index succeeds. Marker 7 therefore gives success
    // with no path, while the call above refuses it.
    EXPECT_EQ(back, c.type != 5 ? eQeWrongSubentityType : (c.index < 1 ? eQeInvalidInput : 0));
    EXPECT_EQ(paths.size(), c.rc == 0 ? 1u : 0u);
  }
}

// The style setters write the leader's own overrides; a frame attached with
// its box keeps the direction, box and hook side given; a new plane carries
// the path along.
TEST_F(DimensionTest, LeaderStyleValuesFrameAttachAndPlane) {
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  leader->setDimldrblkByName(QeString(u"_Dot"));
  // The override holds the id of the block _Dot. The name given back for an arrowhead comes
  // without the underscore that marks the block.
  EXPECT_EQ(text(arrowheadBlockName(leader->dimldrblk())), "Dot");
  leader->setDimsah(true);
  leader->setDimtxt(0.3);
  leader->setDimtad(2);
  leader->setDimlwd(50);
  leader->setDimtxsty(db->getTEXTSTYLE());
  EXPECT_TRUE(leader->dimsah());
  EXPECT_DOUBLE_EQ(leader->dimtxt(), 0.3);
  EXPECT_EQ(leader->dimtad(), 2);
  EXPECT_EQ(leader->dimlwd(), 50);
  EXPECT_EQ(leader->dimtxsty(), db->getTEXTSTYLE());
  // Each setter above has to leave an override on the leader itself, in the same order as the
  // codes here. Getting the right value back is not enough, because a setter that changed the
  // style would pass that check too.
  for (int code : {341, 173, 140, 77, 371, 340}) EXPECT_TRUE(findDimVarOverride(leader, code)) << code;

  QeSmartPtr<QeDbFcf> newFrame = QeDbFcf::createObject();
  QeDbFcf* frame = add(newFrame);
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(5, 5, 0)}) leader->appendVertex(p);
  // The direction, width, height and hook side are passed in, and the leader has to keep them as
  // given and not measure the frame again. The frame here has no text, so measuring it could not
  // give 3 by 2.
  leader->attachAnnotationWithFrame(frame->objectId(), QeGeVector3d(0, 1, 0), 3.0, 2.0, false);
  EXPECT_EQ(leader->annotationType(), 1);
  EXPECT_TRUE(leader->annotationDirection().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_DOUBLE_EQ(leader->annotationWidth(), 3.0);
  EXPECT_DOUBLE_EQ(leader->annotationHeight(), 2.0);
  EXPECT_FALSE(leader->isHookLineOnXDir());

  // The new plane stands upright at x = 3. Both vertices must end up in it, and their distance has
  // to remain the square root of 50, so the path is carried over as a rigid shape and not
  // projected flat.
  leader->setPlane(QeGePlane(QeGePoint3d(3, 0, 0), QeGeVector3d(1, 0, 0)));
  QeGePoint3d origin;
  QeGeVector3d normal;
  leader->getPlane(origin, normal);
  EXPECT_TRUE(normal.isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(origin.isEqualTo(QeGePoint3d(3, 0, 0)));
  EXPECT_NEAR(leader->vertexAt(0).x, 3.0, 1e-9);
  EXPECT_NEAR(leader->vertexAt(1).x, 3.0, 1e-9);
  EXPECT_NEAR(leader->vertexAt(0).distanceTo(leader->vertexAt(1)), std::sqrt(50.0), 1e-9);
}

// On close a leader without style takes DIMSTYLE and a zero DIMSCALE
// becomes 1; the audit reports each broken annotation link and a lost
// arrowhead block, and fixes them.
TEST_F(DimensionTest, LeaderClosesWithAStyleAndAuditsItsLinks) {
  auto makeAndClose = [&](QeDbObjectPtr object) {
    const QeDbObjectId id = db->addObject(object.get(), db->modelSpaceId());
    object.release();
    return id;
  };
  QeSmartPtr<QeDbLeader> fresh = QeDbLeader::createObject();
  // No style is set on purpose. It has to be filled in when the leader closes, and the check
  // therefore reopens it by id.
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)}) fresh->appendVertex(p);
  const QeDbObjectId leaderId = makeAndClose(QeDbObjectPtr(fresh.get()));
  fresh = nullptr;
  {
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForWrite);
    auto* leader = QeDbLeader::cast(object.get()).get();
    EXPECT_EQ(leader->dimensionStyle(), db->getDIMSTYLE());
    // The zero is stored while the leader is open for writing and is still there until it closes
    // at the end of this block. The next block reads the repaired value of 1.
    leader->setDimscale(0.0);
  }
  {
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_DOUBLE_EQ(QeDbLeader::cast(object.get())->dimscale(), 1.0);
  }

  // Joins the three parts of a report into one string, so that each problem found is one entry in
  // values and can be compared in a single step.
  class Recorder : public QeAuditInfo {
  public:
    std::vector<std::string> values;
    void printError(const QeString&, const QeString& value, const QeString& validation,
                    const QeString& fix) override {
      values.push_back(value.toUtf8() + " / " + validation.toUtf8() + " / " + fix.toUtf8());
    }
  };
  QeSmartPtr<QeDbLine> gone = QeDbLine::createObject();
  const QeDbObjectId goneId = makeAndClose(QeDbObjectPtr(gone.get()));
  gone = nullptr;
  // The erased line leaves an id that is not null but cannot be opened normally, which is what a
  // broken link looks like to the audit.
  goneId.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  struct Case {
    int type;
    QeDbObjectId id;
    const char* report;
  };
  // The link can be broken in three ways: a type that needs an annotation without an id, an id
  // although the type says none, and an id whose object is gone. The third report goes on with the
  // id itself, so only its beginning is given.
  const Case cases[] = {
      {0, QeDbObjectId(), "Annotation enabled but Id is Null / Disparity / Disable annotation"},
      {3, goneId, "Annotation disabled but Id is Not Null / Disparity / Set to Null"},
      {2, goneId, "Annotation Id "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    {
      QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForWrite);
      QeDbLeaderImpl* l = QeDbLeader::cast(object.get())->leaderImpl();
      l->m_annotationType = static_cast<std::uint8_t>(c.type);
      l->m_annotationId = c.id;
    }
    Recorder info;
    // With fixing on, the audit not only reports but also changes the leader. All three cases have
    // to end in the same state: annotation type 3, which means none, and a null id.
    info.setFixing(true);
    leaderId.openObjectOrThrow(QeDb::kForRead)->impl()->audit(&info);
    ASSERT_EQ(info.values.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the report begins with the expected text.
    EXPECT_EQ(info.values[0].rfind(c.report, 0), 0u) << info.values[0];
    EXPECT_EQ(info.errorsFixed(), 1);
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(QeDbLeader::cast(object.get())->annotationType(), 3);
    EXPECT_TRUE(QeDbLeader::cast(object.get())->annotationObjId().isNull());
  }

  // An arrowhead block that was erased goes from the overrides.
  {
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForWrite);
    QeDbLeader::cast(object.get())->setDimldrblkByName(QeString(u"_Dot"));
  }
  QeDbObjectId dot;
  {
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
    dot = QeDbLeader::cast(object.get())->dimldrblk();
  }
  // Erases the block that the override still refers to. The annotation has been unlinked in the
  // last round above, so the lost arrowhead is the only problem left and a single report is
  // expected.
  dot.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  Recorder info;
  info.setFixing(true);
  leaderId.openObjectOrThrow(QeDb::kForRead)->impl()->audit(&info);
  ASSERT_EQ(info.values.size(), 1u);
  EXPECT_EQ(info.values[0], "Arrow head block / Invalid / Set to Null");
  QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_TRUE(QeDbLeader::cast(object.get())->dimldrblk().isNull());
}

// Evaluation turns the text's near side to the leader (a centre column
// left of the second-last vertex becomes middle right, right of it middle
// left); erasing the text unlinks it and unerasing links it again.
TEST_F(DimensionTest, LeaderTurnsItsTextAndRelinksItOnUnerase) {
  qedbMTextInitClasses();
  // With undo an erased text stays to be unerased.
  MemoryDwgFiler undo;
  // The filer is a local object and the drawing only gets its address, so it has to be taken out
  // again at the end of the test, before it goes out of scope.
  db->setUndoFilerObject(&undo);
  auto makeAndClose = [&](QeDbObjectPtr object) {
    const QeDbObjectId id = db->addObject(object.get(), db->modelSpaceId());
    object.release();
    return id;
  };
  // The leader's last two vertices are both at x = 10. A text at 0 lies left of them and is turned
  // to attachment 6, so its right side faces the leader; one at 20 is turned to 4. The hook is
  // along the x direction in the first round and against it in the second.
  for (const auto& [x, attachment, onXDir] : {std::tuple{0.0, 6, true}, std::tuple{20.0, 4, false}}) {
    SCOPED_TRACE(x);
    QeSmartPtr<QeDbMText> newText = QeDbMText::createObject();
    newText->setContents(QeString(u"ABC"));
    newText->setTextHeight(1.0);
    newText->setLocation(QeGePoint3d(x, 5, 0));
    newText->setAttachment(5);
    // The sizes a laid-out text keeps.
    newText->mtextImpl()->actualWidth = 4.0;
    newText->mtextImpl()->actualHeight = 1.0;
    const QeDbObjectId textId = makeAndClose(QeDbObjectPtr(newText.get()));
    newText = nullptr;
    QeSmartPtr<QeDbLeader> newLeader = QeDbLeader::createObject();
    for (const QeGePoint3d& p : {QeGePoint3d(10, -10, 0), QeGePoint3d(10, 0, 0)}) newLeader->appendVertex(p);
    const QeDbObjectId leaderId = makeAndClose(QeDbObjectPtr(newLeader.get()));
    newLeader = nullptr;
    {
      QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForWrite);
      auto* leader = QeDbLeader::cast(object.get()).get();
      leader->attachAnnotation(textId);
      // The evaluation changes two objects, the side of the hook on the leader and the attachment
      // of the text. The text must not be open elsewhere at this time, which is why it was closed
      // after being added.
      EXPECT_EQ(leader->evaluateLeader(), 0);
      EXPECT_EQ(leader->isHookLineOnXDir(), onXDir);
    }
    {
      QeDbObjectPtr object = textId.openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(QeDbMText::cast(object.get())->attachment(), attachment);
    }
    textId.openObjectOrThrow(QeDb::kForWrite)->erase(true);
    {
      QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
      // Type 3 means that the leader has no annotation any more. It took note of the erase itself;
      // the test does not touch the leader.
      EXPECT_EQ(QeDbLeader::cast(object.get())->annotationType(), 3);
    }
    {
      QeDbObjectPtr erased;
      // The last argument allows an erased object to be opened, without which the call would fail.
      // Setting erased back to false then has to reach the leader and restore both the type and
      // the id.
      ASSERT_EQ(textId.openObject(erased, QeDb::kForWrite, true), 0);
      erased->erase(false);
    }
    QeDbObjectPtr object = leaderId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(QeDbLeader::cast(object.get())->annotationType(), 0);
    EXPECT_EQ(QeDbLeader::cast(object.get())->annotationObjId(), textId);
  }
  // Detaches the undo filer while it still exists.
  db->setUndoFilerObject(nullptr);
}

// An annotative leader draws and edits the path of its scale: a world draw
// leaves it to the viewports; the path's operations take the current
// scale's record; a new scale starts from the leader's path, a save copies
// the path into the default scale's record, and a move carries them all.
TEST_F(DimensionTest, AnnotativeLeaderDrawsThePathOfItsScale) {
  qedbAnnotativeInitClasses();
  qedbCreateDefaultScaleList(db.get());
  struct Stop {
    ~Stop() { qedbAnnotativeUninitClasses(); }
  } stop;
  QeDbLeader* leader = add(QeDbLeader::createObject());
  leader->setDimensionStyle(db->getDIMSTYLE());
  leader->disableArrowHead();
  // The path is complete before the scales are added, because a new scale takes its starting path
  // from the leader at that moment. The two vertices found in the record of 1:2 below come from
  // here.
  for (const QeGePoint3d& p : {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)}) leader->appendVertex(p);
  dimscale::makeAnnotative(db.get(), leader, {u"1:2"});
  QeSmartPtr<QeDbObjectContextData> data =
      qedbObjectContextPE(leader)->contextData(leader, dimscale::scale(db.get(), u"1:2"));
  auto* half = dynamic_cast<QeDbLeaderObjectContextData*>(data.get());
  ASSERT_TRUE(half);
  ASSERT_EQ(half->vertexCount(), 2);
  EXPECT_TRUE(half->vertexAt(1).isEqualTo(QeGePoint3d(10, 0, 0)));
  // Written straight into the record, so the path at 1:2 is now twice as long as the leader's own
  // and the end point tells the two apart.
  half->leaderImpl()->m_vertices = {QeGePoint3d(0, 0, 0), QeGePoint3d(20, 0, 0)};

  PathRecorder world;
  world.db = db.get();
  EXPECT_FALSE(leader->drawWorldImpl(&world));
  class ViewRecorder : public BlkViewportRecorder {
  public:
    std::vector<QeGePoint3d> points;
    void polyline(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
      points.insert(points.end(), p, p + count);
    }
  };
  // Each view gets the path of the scale that is current when it draws, ending at x = 10 or x =
  // 20. The loop ends with 1:2 current, and the vertex operations after it work on that scale.
  for (const auto& [name, end] : {std::pair{u"1:1", 10.0}, std::pair{u"1:2", 20.0}}) {
    db->setCannoscaleObject(dimscale::scale(db.get(), name));
    ViewRecorder view;
    view.db = db.get();
    leader->drawViewportImpl(&view);
    ASSERT_EQ(view.points.size(), 2u);
    EXPECT_TRUE(view.points[1].isEqualTo(QeGePoint3d(end, 0, 0))) << end;
  }

  // The path's operations work on the current scale's record.
  EXPECT_TRUE(leader->vertexAt(1).isEqualTo(QeGePoint3d(20, 0, 0)));
  // Goes through the leader, not the record, and must still change the record of 1:2 and nothing
  // else. Back at 1:1 the leader's own vertex is 10 as before.
  leader->setVertexAt(1, QeGePoint3d(25, 0, 0));
  EXPECT_TRUE(half->vertexAt(1).isEqualTo(QeGePoint3d(25, 0, 0)));
  db->setCannoscaleObject(dimscale::scale(db.get(), u"1:1"));
  EXPECT_TRUE(leader->vertexAt(1).isEqualTo(QeGePoint3d(10, 0, 0)));

  leader->setVertexAt(1, QeGePoint3d(15, 0, 0));
  // The new end at 15 was set on the leader's own path. Saving brings the record of the default
  // scale into line with it, so that a program which reads only the records finds the current
  // path.
  leader->leaderImpl()->saveRoundTripData(leader, 0, QeDbVersion::kCurrent);
  QeSmartPtr<QeDbObjectContextData> own = leader->defaultContextData();
  auto* record = dynamic_cast<QeDbLeaderObjectContextData*>(own.get());
  ASSERT_TRUE(record);
  ASSERT_EQ(record->vertexCount(), 2);
  EXPECT_TRUE(record->vertexAt(1).isEqualTo(QeGePoint3d(15, 0, 0)));

  // A move carries every scale's path; a moved copy leaves them alone.
  const QeGeMatrix3d up = QeGeMatrix3d::translation(QeGeVector3d(0, 5, 0));
  QeDbEntityPtr copy;
  // The copy must take its moved path without touching the records of the original. Only the
  // transform in place moves those: the record of 1:2 goes from (25, 0) to (25, 5) and the
  // leader's own path from (15, 0) to (15, 5).
  ASSERT_EQ(leader->getTransformedCopy(up, copy), 0);
  EXPECT_TRUE(half->vertexAt(1).isEqualTo(QeGePoint3d(25, 0, 0)));
  ASSERT_EQ(leader->transformBy(up), 0);
  EXPECT_TRUE(half->vertexAt(1).isEqualTo(QeGePoint3d(25, 5, 0)));
  EXPECT_TRUE(leader->vertexAt(1).isEqualTo(QeGePoint3d(15, 5, 0)));
}

}  // namespace
