// Dimension associations: which point references the flags name, nested
// references in DWG and DXF, and data that nests deeper than any drawing
// needs.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeAuditInfo.h"
#include "database/dimensions/QeDbDimAssoc.h"

namespace {

// Each test runs with the dimension association classes registered. The run-time class test calls
// the uninit function itself, so TearDown then calls it a second time and that function has to
// accept the repeat.
class DimAssocTest : public ::testing::Test {
protected:
  void SetUp() override { qedbDimAssocInitClasses(); }
  void TearDown() override { qedbDimAssocUninitClasses(); }
};

// Builds a reference whose values can be told apart after a round trip: near also becomes the x of
// the point, and the two paths get different subentity types. The second path is filled whatever
// the type is, so leaving it out of a file has to be the writer's decision.
QeDbOsnapPointRefPtr pointRef(int type, double near) {
  QeDbOsnapPointRefPtr ref = QeDbOsnapPointRef::createObject();
  ref->osnapType = type;
  ref->nearParameter = near;
  ref->point = QeGePoint3d(near, 2.0, 0.0);
  ref->mainObject.subentType = 2;
  ref->intersectionObject.subentType = 7;
  return ref;
}

// The DWG data of an association whose one point reference nests `depth`
// deep, written by hand: the filer's common part, then the fields.
void writeNested(MemoryDwgFiler& filer, int depth) {
  // A blank association writes the common part, so the hand-written fields begin exactly where
  // readDwgFields expects them.
  QeDbDimAssocPtr blank = QeDbDimAssoc::createObject();
  blank->writeCommonDwgFields(&filer);
  // Flags value with only bit 0 set, which is why the tests look for the chain at pointRef(0).
  filer.wrInt32(1);
  filer.wrBool(false);
  filer.wrUInt8(1);
  filer.wrSoftPointerId(QeDbObjectId());
  // A plain loop, so a depth of 10000 costs the writer no stack; only the reader is put to the
  // test.
  for (int level = 1; level <= depth; ++level) {
    filer.wrString(QeString(u"AcDbOsnapPointRef"));
    filer.wrUInt8(1);
    filer.wrInt32(0);
    filer.wrDouble(0.0);
    filer.wrPoint3d(QeGePoint3d());
    // Tells the reader whether another reference follows inside this one. For depth 2 it is true
    // at level 1 and false at level 2, which ends the chain.
    filer.wrBool(level < depth);
  }
}

}  // namespace

TEST_F(DimAssocTest, FlagsNameThePositionsAndOnlyIntersectionsFileASecondPath) {
  QeDbDimAssocPtr source = QeDbDimAssoc::createObject();
  source->setPointRef(0, pointRef(6, 0.25));
  auto nested = pointRef(3, 0.5);
  // The nested reference hangs below position 2 and takes no position of its own, so it adds no
  // flag.
  nested->lastPointRef = pointRef(11, 0.75);
  source->setPointRef(2, std::move(nested));
  // Position n owns bit n: positions 0 and 2 give 1 + 4 = 5.
  EXPECT_EQ(source->associativityFlags(), 5);

  QeStaticRxObject<MemoryDwgFiler> dwg;
  source->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
  read->readDwgFields(&dwg);
  // The reader must consume exactly the bytes the writer produced; a field missed or read twice on
  // either side shows up here even if the values checked below happen to match.
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  EXPECT_EQ(read->associativityFlags(), 5);
  EXPECT_EQ(read->pointRef(1), nullptr);
  EXPECT_EQ(read->pointRef(3), nullptr);
  ASSERT_NE(read->pointRef(2), nullptr);
  const QeDbOsnapPointRef* inner = read->pointRef(2)->lastPointRef.get();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->osnapType, 11);
  EXPECT_EQ(inner->nearParameter, 0.75);
  EXPECT_EQ(inner->lastPointRef, nullptr);

  // Paths without ids file no groups; the 74 of a second path only for
  // intersection types.
  QeStaticRxObject<MemoryDxfFiler> dxf;
  source->writeDxfFields(&dxf);
  int ones = 0, secondTypes = 0, firstTypes = 0;
  for (const DxfGroup& g : dxf.groups) {
    ones += g.code == 1;
    secondTypes += g.code == 74;
    firstTypes += g.code == 73;
  }
  // One group 1 for each reference: position 0, position 2 and the one nested in position 2.
  EXPECT_EQ(ones, 3);
  EXPECT_EQ(firstTypes, 0);
  EXPECT_EQ(secondTypes, 0);

  // The groups just written are read back from the same filer, so its position returns to the
  // start first.
  dxf.pos = 0;
  QeDbDimAssocPtr back = QeDbDimAssoc::createObject();
  EXPECT_EQ(back->readDxfFields(&dxf), 0);
  EXPECT_EQ(back->associativityFlags(), 5);
  ASSERT_NE(back->pointRef(2), nullptr);
  ASSERT_NE(back->pointRef(2)->lastPointRef, nullptr) << "the second group 1 fills the nested reference";
  EXPECT_EQ(back->pointRef(2)->lastPointRef->osnapType, 11);
}

TEST_F(DimAssocTest, PathsFileTheirIdsHandlesAndMarkers) {
  QeDbDimAssocPtr source = QeDbDimAssoc::createObject();
  auto ref = pointRef(1, 0.0);
  // A single null id is enough to make the path non-empty.
  ref->mainObject.ids.push_back(QeDbObjectId());
  ref->mainObject.gsMarker = 9;
  // Two handles rather than one, so that both their count and their order have to survive.
  ref->mainObject.xrefHandles = {QeDbHandle(0x1F), QeDbHandle(0xABC)};
  source->setPointRef(1, std::move(ref));
  QeStaticRxObject<MemoryDwgFiler> dwg;
  source->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
  read->readDwgFields(&dwg);
  ASSERT_NE(read->pointRef(1), nullptr);
  EXPECT_EQ(read->pointRef(1)->mainObject.gsMarker, 9);
  EXPECT_EQ(read->pointRef(1)->mainObject.xrefHandles, (std::vector<QeDbHandle>{QeDbHandle(0x1F), QeDbHandle(0xABC)}));

  // Handle text in either case; anything else is the null handle.
  struct Case {
    const char16_t* text;
    std::uint64_t handle;
  } cases[] = {{u"1F", 0x1F}, {u"1f", 0x1F}, {u"1G", 0}};
  for (const Case& c : cases) {
    QeStaticRxObject<MemoryDxfFiler> dxf;
    dxf.add(100, QeString(u"AcDbDimAssoc"));
    dxf.add(90, std::int64_t(1));
    dxf.add(1, QeString(u"AcDbOsnapPointRef"));
    dxf.add(301, QeString(c.text));
    QeDbDimAssocPtr back = QeDbDimAssoc::createObject();
    EXPECT_EQ(back->readDxfFields(&dxf), 0);
    ASSERT_NE(back->pointRef(0), nullptr);
    // Unreadable handle text still takes its place in the list as a null handle, so the size is 1
    // in all three cases.
    ASSERT_EQ(back->pointRef(0)->mainObject.xrefHandles.size(), 1u);
    EXPECT_EQ(back->pointRef(0)->mainObject.xrefHandles[0].value(), c.handle) << QeString(c.text).toUtf8();
  }
}

TEST_F(DimAssocTest, DxfPointReferenceDataOutOfPlaceIsInvalidInput) {
  const QeString marker(u"AcDbOsnapPointRef");
  // Flags 1 leave room for one reference, so a second group 1 is surplus unless a group 75 has
  // announced a nested one. Flags 2 set only bit 1, so the first group 1 belongs to index 1 and
  // the data is accepted.
  struct Case {
    const char* what;
    std::vector<DxfGroup> groups;
    int result;
  } cases[] = {
      {"more references than flags", {{90, std::int64_t(1)}, {1, marker}, {1, marker}}, eQeInvalidInput},
      {"data before any reference", {{90, std::int64_t(1)}, {72, std::int64_t(3)}}, eQeInvalidInput},
      {"another class", {{90, std::int64_t(1)}, {1, QeString(u"AcDbOther")}}, eQeInvalidInput},
      {"flags 2 fill the second position", {{90, std::int64_t(2)}, {1, marker}, {72, std::int64_t(4)}}, 0},
  };
  for (const Case& c : cases) {
    QeStaticRxObject<MemoryDxfFiler> dxf;
    dxf.add(100, QeString(u"AcDbDimAssoc"));
    for (const DxfGroup& g : c.groups) dxf.groups.push_back(g);
    QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
    EXPECT_EQ(read->readDxfFields(&dxf), c.result) << c.what;
    // The reader has to run to the end of the groups even when it rejects them, so the filer is
    // never left in the middle of an object's data.
    EXPECT_EQ(dxf.pos, dxf.groups.size()) << c.what;
  }
}

// A chain of set bits in damaged data must fail the object, not the stack.
TEST_F(DimAssocTest, ReferencesNestedTenThousandDeepFailCleanly) {
  // The limit itself must still be read, one more must fail, and 10000 stands for badly damaged
  // data.
  for (const int depth : {kQeDbMaxPointRefDepth, kQeDbMaxPointRefDepth + 1, 10000}) {
    QeStaticRxObject<MemoryDwgFiler> dwg;
    writeNested(dwg, depth);
    QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
    if (depth <= kQeDbMaxPointRefDepth) {
      read->readDwgFields(&dwg);
      ASSERT_NE(read->pointRef(0), nullptr);
      // depth() counts the outer reference too, so it equals the number of levels written.
      EXPECT_EQ(read->pointRef(0)->depth(), depth);
      continue;
    }
    // A DWG read reports bad data by throwing QeError, while the DXF read further down returns the
    // code.
    try {
      read->readDwgFields(&dwg);
      ADD_FAILURE() << depth << " deep";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeInvalidInput);
    }
  }

  QeStaticRxObject<MemoryDxfFiler> dxf;
  dxf.add(100, QeString(u"AcDbDimAssoc"));
  dxf.add(90, std::int64_t(1));
  for (int level = 0; level < 10000; ++level) {
    dxf.add(1, QeString(u"AcDbOsnapPointRef"));
    // Group 75 with value 1 announces that the next group 1 nests inside the current reference
    // instead of taking the next position.
    dxf.add(75, std::int64_t(1));
  }
  QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
  EXPECT_EQ(read->readDxfFields(&dxf), eQeInvalidInput);
  ASSERT_NE(read->pointRef(0), nullptr);
  // The references read before the refusal stay in place, so the chain ends exactly at the limit.
  EXPECT_EQ(read->pointRef(0)->depth(), kQeDbMaxPointRefDepth);
}

// Point references are objects of their run-time class, made by it
// alone: every reference a read creates comes from there, and so do its
// failures.
TEST_F(DimAssocTest, PointReferencesAreMadeThroughTheirRunTimeClass) {
  ASSERT_NE(QeDbPointRef::desc(), nullptr);
  ASSERT_NE(QeDbOsnapPointRef::desc(), nullptr);
  EXPECT_EQ(QeDbPointRef::desc()->parentClass(), QeRxObject::desc());
  EXPECT_EQ(QeDbOsnapPointRef::desc()->parentClass(), QeDbPointRef::desc());
  // The base class has no constructor function, so its descriptor cannot create an object; only
  // the derived class can.
  EXPECT_EQ(QeDbPointRef::desc()->constructorFunction(), nullptr);
  QeRxObjectPtr byName = CreateObjectByClassName(QeString(u"QeDbOsnapPointRef"));
  // A borrowed pointer: byName owns the object and has to outlive it.
  auto* made = dynamic_cast<QeDbOsnapPointRef*>(byName.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->osnapType, 1);
  EXPECT_TRUE(made->classDescriptor()->inheritsFrom(QeDbPointRef::desc()));

  QeStaticRxObject<MemoryDwgFiler> dwg;
  writeNested(dwg, 2);
  QeDbDimAssocPtr read = QeDbDimAssoc::createObject();
  read->readDwgFields(&dwg);
  ASSERT_NE(read->pointRef(0), nullptr);
  EXPECT_EQ(read->pointRef(0)->classDescriptor(), QeDbOsnapPointRef::desc());
  EXPECT_EQ(read->pointRef(0)->lastPointRef->classDescriptor(), QeDbOsnapPointRef::desc());

  // A link held elsewhere as well keeps the rest of its chain when the
  // association lets its references go.
  QeDbOsnapPointRefPtr middle = read->pointRef(0)->lastPointRef;
  middle->lastPointRef = pointRef(4, 1.5);
  // Replacing the association releases the old one and its level 1. Taking the chain apart must
  // stop at middle, because cutting links past a shared one would empty middle->lastPointRef.
  read = QeDbDimAssoc::createObject();
  ASSERT_NE(middle->lastPointRef, nullptr);
  EXPECT_EQ(middle->lastPointRef->osnapType, 4);

  // Turns a thrown QeError into its code and a normal return into 0, so both outcomes can be
  // compared in one line. Other exception types pass through.
  auto codeOf = [](auto&& make) {
    try {
      make();
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  };
  auto readOne = [&] {
    QeStaticRxObject<MemoryDwgFiler> data;
    writeNested(data, 1);
    QeDbDimAssoc::createObject()->readDwgFields(&data);
  };
  // A class that makes another kind of object.
  const QeRxPseudoConstructor own = QeDbOsnapPointRef::desc()->constructorFunction();
  QeDbOsnapPointRef::desc()->setConstructorFunction(
      []() { return QeRxObjectPtr(QeDbDimAssoc::createObject().get()); });
  EXPECT_EQ(codeOf([] { QeDbOsnapPointRef::createObject(); }), eQeNotThatKindOfClass);
  // The read must fail with the same code as a direct createObject, which shows that it creates
  // its references through the class descriptor.
  EXPECT_EQ(codeOf(readOne), eQeNotThatKindOfClass);
  QeDbOsnapPointRef::desc()->setConstructorFunction(own);
  EXPECT_EQ(codeOf(readOne), 0);

  // The objects held by byName, read and middle are still alive here and are released only after
  // their classes are unregistered.
  qedbDimAssocUninitClasses();
  EXPECT_EQ(codeOf([] { QeDbOsnapPointRef::createObject(); }), eQeNotInitializedYet);
}

TEST_F(DimAssocTest, AuditErasesAnAssociationWithoutItsDimension) {
  QeDbDimAssocPtr assoc = QeDbDimAssoc::createObject();
  QeAuditInfo report;
  // The first audit only reports: one error found, none fixed. It must leave the association as it
  // was, since the second audit runs on the same object and has to find the error again to count
  // one fix.
  assoc->impl()->audit(&report);
  EXPECT_EQ(report.errorsFound(), 1);
  EXPECT_EQ(report.errorsFixed(), 0);
  QeAuditInfo fix;
  fix.setFixing(true);
  assoc->impl()->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 1);
}
