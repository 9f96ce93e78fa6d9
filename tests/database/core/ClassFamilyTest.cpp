// Members of the database class family made through their classes: one
// block over the implementation, the first reference, the class answered,
// and what each creation sets up.

#include <span>

#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"
#include "tests/database/tables/TablesTestSupport.h"

namespace {

using Family = TablesTest;

// The tests hand over the desc functions themselves, so the descriptors are asked for here, after
// the fixture has registered the classes. ASSERT_* returns from this void function only: the first
// class that fails one ends the loop, and the classes after it go unchecked.
void expectMadeByClass(std::span<QeRxClass* (*const)()> classes) {
  for (auto cls : classes) {
    ASSERT_TRUE(cls()) << "class not registered";
    QeRxObjectPtr made = cls()->newInstance();
    ASSERT_TRUE(made) << cls()->className().toUtf8();
    // `made` holds the one reference. A count of 2 would mean a factory that kept a reference of
    // its own, and the object would never be freed.
    EXPECT_EQ(made->referenceCount(), 1) << cls()->className().toUtf8();
    EXPECT_EQ(made->classDescriptor(), cls()) << cls()->className().toUtf8();
    auto* object = dynamic_cast<QeDbObject*>(made.get());
    ASSERT_TRUE(object);
    // The implementation lives in the object's own block.
    const auto* block = reinterpret_cast<const char*>(dynamic_cast<const void*>(object));
    // The cast to const void* above gives the start of the whole object, even where QeDbObject is
    // a base at some offset within it. The limit of 4096 is a loose range, not the object's size:
    // an implementation at block + 200 passes, a separately allocated one normally does not.
    const auto* impl = reinterpret_cast<const char*>(object->impl());
    EXPECT_TRUE(impl >= block && impl < block + 4096) << cls()->className().toUtf8();
    EXPECT_TRUE(object->objectId().isNull());
  }
}

TEST_F(Family, MembersMadeByClassHoldTheirFirstReference) {
  QeRxClass* (*const classes[])() = {
      &QeDbBlockTable::desc,          &QeDbLinetypeTable::desc,     &QeDbLayerTable::desc,
      &QeDbRegAppTable::desc,         &QeDbTextStyleTable::desc,    &QeDbUCSTable::desc,
      &QeDbViewTable::desc,           &QeDbViewportTable::desc,     &QeDbDimStyleTable::desc,
      &QeDbLayerTableRecord::desc,    &QeDbRegAppTableRecord::desc, &QeDbTextStyleTableRecord::desc,
      &QeDbLinetypeTableRecord::desc, &QeDbBlockTableRecord::desc,  &QeDbDimStyleTableRecord::desc,
  };
  expectMadeByClass(classes);
}

class EntityFamily : public BlockReferenceTest {
protected:
  // The base fixture is set up first, then the two modules register their classes. This has to be
  // done before the test body, because expectMadeByClass stops at the first desc() that returns
  // null.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }
};

TEST_F(EntityFamily, SimpleEntitiesMadeByClassHoldTheirFirstReference) {
  QeRxClass* (*const classes[])() = {
      &QeDbRay::desc,           &QeDbXline::desc,          &QeDbPoint::desc,
      &QeDbTrace::desc,         &QeDbSolid::desc,          &QeDbFace::desc,
      &QeDbPolyFaceMesh::desc,  &QeDbPolyFaceMeshVertex::desc, &QeDbFaceRecord::desc,
      &QeDbMline::desc,         &QeDbPolygonMesh::desc,    &QeDbPolygonMeshVertex::desc,
      &QeDbShape::desc,         &QeDbBlockBegin::desc,     &QeDbBlockEnd::desc,
  };
  expectMadeByClass(classes);
}

TEST_F(Family, NewTablesHaveNoFixedRecords) {
  QeRxObjectPtr blocks = QeDbBlockTable::desc()->newInstance();
  // A plain pointer into the object that `blocks` owns, so `blocks` must stay in scope while it is
  // used.
  auto* blockTable = dynamic_cast<QeDbBlockTable*>(blocks.get());
  ASSERT_TRUE(blockTable);
  EXPECT_TRUE(blockTable->modelSpaceId().isNull());
  EXPECT_TRUE(blockTable->paperSpaceId().isNull());
  QeRxObjectPtr linetypes = QeDbLinetypeTable::desc()->newInstance();
  auto* linetypeTable = dynamic_cast<QeDbLinetypeTable*>(linetypes.get());
  ASSERT_TRUE(linetypeTable);
  EXPECT_TRUE(linetypeTable->byLayerId().isNull());
  EXPECT_TRUE(linetypeTable->byBlockId().isNull());
}

}  // namespace
