// Break data with its point references, block-reference paths, and the VL
// object: their file forms, and counts that the data cannot hold.

#include <gtest/gtest.h>

#include <functional>

#include "tests/database/core/CoreTestFilers.h"
#include "database/entities/objects/QeDbAppObjects.h"
#include "database/entities/objects/QeDbBreakData.h"
#include "database/core/QeDbClassRegistry.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Round-trips break data, block-reference paths and VL objects through in-memory DWG and DXF
// filers, then feeds the readers hand-built streams whose counts, order or types do not fit. The
// fixture registers both groups of classes before each test and unregisters them afterwards in
// reverse order. DWG readers fail by throwing, which errorOf turns into a number, while DXF
// readers return their code. A DWG filer is rewound before it is read, because writing and reading
// share one position.
class SmallObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    qedbBreakDataInitClasses();
    qedbAppObjectsInitClasses();
  }
  void TearDown() override {
    qedbAppObjectsUninitClasses();
    qedbBreakDataUninitClasses();
  }
};

// Returns 0 when the call completes, so a case table can list success and failure in one column.
// Only QeError is caught; another exception leaves the helper and fails the test.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return static_cast<int>(error.code());
  }
  return 0;
}

// Both points and the index derive from the arguments, which the checks after reading rely on:
// pointRef(3, 4.0) has index 4 and the points (4,0,0) and (4,1,0). The nested path stays at its
// default, without ids.
QeDbBreakPointRefPtr pointRef(int type, double x) {
  QeDbBreakPointRefPtr ref = QeDbBreakPointRef::createObject();
  QeDbBreakPointRefImpl* r = ref->breakImpl();
  r->m_refType = type;
  r->m_refIndex = type + 1;
  r->m_firstPoint = QeGePoint3d(x, 0.0, 0.0);
  r->m_secondPoint = QeGePoint3d(x, 1.0, 0.0);
  return ref;
}

}  // namespace

TEST_F(SmallObjectsTest, BreakDataCarriesItsPointReferencesWithNestedPaths) {
  QeDbBreakDataPtr source = QeDbBreakData::createObject();
  source->breakDataImpl()->m_pointRefs = {pointRef(1, 2.0), pointRef(3, 4.0)};
  // An alias into the second reference, so the assignments below fill the source in place. It has
  // to be taken after the list is assigned. The first reference keeps an empty path, so both forms
  // get filed.
  QeDbSubentPathData& path = source->breakDataImpl()->m_pointRefs[1]->breakImpl()->m_breakObject;
  path.ids = {QeDbObjectId(), QeDbObjectId()};
  path.subentType = 2;
  path.gsMarker = 17;
  path.xrefHandles = {QeDbHandle(0x2A)};

  QeStaticRxObject<MemoryDwgFiler> dwg;
  source->writeDwgFields(&dwg);
  QeDbBreakDataPtr read = QeDbBreakData::createObject();
  for (int pass = 0; pass < 2; ++pass) {  // a second read does not double the list
    dwg.rewind();
    read->readDwgFields(&dwg);
    // Ending exactly on the last byte shows that the reader takes as much as the writer filed. It
    // says nothing about the values, hence the comparisons after the loop.
    EXPECT_EQ(dwg.pos, dwg.bytes.size());
    ASSERT_EQ(read->pointRefs().size(), 2u);
  }
  const QeDbBreakPointRefImpl* second = read->pointRefs()[1]->breakImpl();
  EXPECT_EQ(second->m_refType, 3);
  EXPECT_EQ(second->m_refIndex, 4);
  EXPECT_EQ(second->m_secondPoint, QeGePoint3d(4.0, 1.0, 0.0));
  EXPECT_EQ(second->m_breakObject.ids.size(), 2u);
  EXPECT_EQ(second->m_breakObject.gsMarker, 17);
  EXPECT_EQ(second->m_breakObject.xrefHandles, std::vector<QeDbHandle>{QeDbHandle(0x2A)});

  // DXF: the references follow their count, each from its marker on; a
  // reference without ids files no path groups.
  QeStaticRxObject<MemoryDxfFiler> dxf;
  source->writeDxfFields(&dxf);
  int pathGroups = 0;
  // Only the second reference has a path: two ids, a subentity type, a marker and one handle make
  // 5 groups. Path groups from the first reference would raise the sum.
  for (const DxfGroup& g : dxf.groups) pathGroups += g.code == 331 || g.code == 73 || g.code == 92 || g.code == 301;
  EXPECT_EQ(pathGroups, 5);
  dxf.pos = 0;
  QeDbBreakDataPtr back = QeDbBreakData::createObject();
  EXPECT_EQ(back->readDxfFields(&dxf), 0);
  ASSERT_EQ(back->pointRefs().size(), 2u);
  EXPECT_EQ(back->pointRefs()[0]->breakImpl()->m_firstPoint, QeGePoint3d(2.0, 0.0, 0.0));
  EXPECT_EQ(back->pointRefs()[1]->breakImpl()->m_breakObject.gsMarker, 17);
}

TEST_F(SmallObjectsTest, BreakDataCountsThatAreNotPositiveOrTooLarge) {
  struct Case {
    std::int32_t count;
    int error;
  } cases[] = {{0, 0}, {-5, 0}, {1000000, eQeEndOfFile}};
  for (const Case& c : cases) {
    QeStaticRxObject<MemoryDwgFiler> dwg;
    QeDbBreakDataPtr blank = QeDbBreakData::createObject();
    // The qualified call files the base part alone. The fields after it are written by hand in the
    // order the reader takes them, and nothing follows the count, so a positive count runs past
    // the data.
    blank->QeDbObject::writeDwgFields(&dwg);
    dwg.wrInt16(0);
    dwg.wrSoftPointerId(QeDbObjectId());
    dwg.wrInt32(c.count);
    dwg.rewind();
    QeDbBreakDataPtr read = QeDbBreakData::createObject();
    // The target starts with one reference, so the empty list below proves that reading drops old
    // content, even when it ends in an error.
    read->breakDataImpl()->m_pointRefs = {pointRef(1, 1.0)};
    EXPECT_EQ(errorOf([&] { read->readDwgFields(&dwg); }), c.error) << c.count;
    EXPECT_TRUE(read->pointRefs().empty()) << c.count;
  }
}

TEST_F(SmallObjectsTest, BlockReferencePathFilingAndQueries) {
  QeDbBlockRefPath path;
  // On an empty path leafId throws, while firstId answers with a null id.
  EXPECT_EQ(errorOf([&] { path.leafId(); }), eQeInvalidIndex);
  EXPECT_TRUE(path.firstId().isNull());
  // Even a null id makes an entry: the path counts as simple and its transform is the identity.
  path.setId(QeDbObjectId());
  EXPECT_TRUE(path.isSimple());
  EXPECT_TRUE(path.transform().isEqualTo(QeGeMatrix3d()));
  // One entry for the id and one for each of the two path ids: 1 + 2 = 3.
  path.setWithPath(QeDbObjectId(), {QeDbObjectId(), QeDbObjectId()}, nullptr);
  ASSERT_EQ(path.entries().size(), 3u);
  EXPECT_FALSE(path.isSimple());

  QeStaticRxObject<MemoryDwgFiler> dwg;
  path.dwgOut(&dwg);
  QeDbBlockRefPath read;
  // If dwgIn appended instead of replacing, the second pass would leave 6 entries rather than 3.
  for (int pass = 0; pass < 2; ++pass) {
    dwg.rewind();
    read.dwgIn(&dwg);
  }
  EXPECT_TRUE(read.isEqualTo(path)) << "read again, the path is not doubled";

  QeStaticRxObject<MemoryDxfFiler> dxf;
  path.dxfOut(&dxf);
  QeDbBlockRefPath fromDxf;
  EXPECT_EQ(fromDxf.dxfIn(&dxf), 0);
  EXPECT_EQ(fromDxf.entries().size(), 3u);

  // The first entry with 280 before 281: out of sequence.
  QeStaticRxObject<MemoryDxfFiler> swapped;
  swapped.add(90, std::int64_t(0));
  swapped.add(91, std::int64_t(1));
  swapped.add(280, std::int64_t(1));
  swapped.add(281, std::int64_t(0));
  QeDbBlockRefPath bad;
  // The failure comes back as a return value, and no half-read entry stays in the path.
  EXPECT_EQ(bad.dxfIn(&swapped), eQeBadDxfSequence);
  EXPECT_TRUE(bad.entries().empty());
}

TEST_F(SmallObjectsTest, CompoundIdsMadeByClassNameCarryABlockReferencePath) {
  // Lookup goes by the registered string, not the C++ type name; the two strings even differ in
  // prefix.
  QeRxClass* handleClass = qedbClassByName(QeString(u"QeDbCompoundObjectId"));
  QeRxClass* pathClass = qedbClassByName(QeString(u"AcDbImpBlockRefPathObjectId"));
  ASSERT_TRUE(handleClass && pathClass);
  EXPECT_TRUE(pathClass->inheritsFrom(QeDbCompoundObjectIdImpl::desc()));
  QeSmartPtr<QeDbCompoundObjectId> handle = QeDbCompoundObjectId::cast(handleClass->newInstance().get());
  ASSERT_TRUE(handle);
  // A handle made by class name has no implementation until setImpl gives it one.
  EXPECT_EQ(handle->impl(), nullptr);
  QeSmartPtr<QeDbImpBlockRefPathObjectId> made = QeDbImpBlockRefPathObjectId::cast(pathClass->newInstance().get());
  ASSERT_TRUE(made);
  std::vector<QeDbObjectId> ids;
  EXPECT_EQ(errorOf([&] { made->getFullPath(ids); }), eQeInvalidIndex);

  made->setWithPath(QeDbObjectId(), {QeDbObjectId(), QeDbObjectId()}, nullptr);
  handle->setImpl(made.get());
  EXPECT_FALSE(handle->impl()->isSimple());
  handle->impl()->getPath(ids);
  // The path has 3 entries but getPath hands out 2 ids. All of them are null here, so only the
  // count can be checked.
  EXPECT_EQ(ids.size(), 2u);

  // From the implementation itself and from a handle over it: the same path.
  QeSmartPtr<QeDbImpBlockRefPathObjectId> fromImpl = QeDbImpBlockRefPathObjectId::createObject();
  fromImpl->assign(made.get(), nullptr);
  QeSmartPtr<QeDbImpBlockRefPathObjectId> fromHandle = QeDbImpBlockRefPathObjectId::createObject();
  fromHandle->assign(handle.get(), nullptr);
  EXPECT_TRUE(fromImpl->isEqualTo(made.get()));
  EXPECT_TRUE(fromHandle->isEqualTo(made.get()));
  // A handle without an implementation gives an empty path.
  fromHandle->assign(QeDbCompoundObjectId::createObject().get(), nullptr);
  // The handle's copy held 3 entries before this assign, so an empty result shows that the old
  // path was replaced.
  EXPECT_TRUE(fromHandle->path().entries().empty());
  EXPECT_FALSE(fromHandle->isEqualTo(made.get()));

  QeGeMatrix3d matrix;
  // Starting from a translation, the identity expected below can only come from transform writing
  // its result. setId comes first because the last assign left the path empty.
  matrix.entry[0][3] = 5.0;
  fromHandle->setId(QeDbObjectId());
  fromHandle->transform(matrix);
  EXPECT_TRUE(matrix.isEqualTo(QeGeMatrix3d()));
}

TEST_F(SmallObjectsTest, VLObjectTextLengthAndValueCounts) {
  // An empty text files the marker and the length alone, values or not.
  QeVLObjectPtr empty = QeVLObject::createObject();
  // The value is there to be left out: reading back an empty list shows that it was not filed.
  empty->vlImpl()->m_values.push_back(QeVLValue{false, 2.5, QeDbObjectId()});
  QeStaticRxObject<MemoryDwgFiler> dwg;
  empty->writeDwgFields(&dwg);
  dwg.rewind();
  QeVLObjectPtr read = QeVLObject::createObject();
  read->readDwgFields(&dwg);
  EXPECT_EQ(dwg.pos, dwg.bytes.size());
  EXPECT_TRUE(read->values().empty());
  QeStaticRxObject<MemoryDxfFiler> dxf;
  empty->writeDxfFields(&dxf);
  ASSERT_GE(dxf.groups.size(), 2u);
  EXPECT_EQ(dxf.groups.back().code, 91);

  QeVLObjectPtr full = QeVLObject::createObject();
  full->vlImpl()->m_text = "(defun c:x ())";
  full->vlImpl()->m_values = {QeVLValue{false, 2.5, QeDbObjectId()}, QeVLValue{true, 0.0, QeDbObjectId()}};
  QeStaticRxObject<MemoryDwgFiler> round;
  full->writeDwgFields(&round);
  round.rewind();
  // Reuses the object that read the empty text, so text and values must both be taken from the new
  // data.
  read->readDwgFields(&round);
  EXPECT_EQ(read->text(), "(defun c:x ())");
  ASSERT_EQ(read->values().size(), 2u);
  EXPECT_TRUE(read->values()[1].isId);

  // Lengths and counts beyond the data, and a value of an unknown type.
  struct Case {
    const char* what;
    std::int32_t length;
    std::int32_t count;
    std::uint8_t type;
    int error;
  } cases[] = {
      {"huge count", 4, 0x7FFFFFFF, 2, eQeEndOfFile},
      {"negative count", 4, -1, 2, eQeEndOfFile},
      {"huge text", 0x7FFFFFF0, 1, 2, eQeEndOfFile},
      {"unknown type", 4, 1, 7, eQeMakeMeProxy},
  };
  // Each row spoils one field and keeps the others plausible: length 4 matches "abcd", and count 1
  // matches the single value written. A negative count is an error here, whereas break data reads
  // -5 as an empty list.
  for (const Case& c : cases) {
    QeStaticRxObject<MemoryDwgFiler> data;
    QeVLObjectPtr blank = QeVLObject::createObject();
    blank->QeDbObject::writeDwgFields(&data);
    data.wrInt32(-64512);
    data.wrInt32(c.length);
    data.wrInt32(c.count);
    data.wrUInt8(c.type);
    data.wrDouble(1.0);
    data.wrBytes("abcd", 4);
    data.rewind();
    QeVLObjectPtr target = QeVLObject::createObject();
    EXPECT_EQ(errorOf([&] { target->readDwgFields(&data); }), c.error) << c.what;
  }

  QeStaticRxObject<MemoryDxfFiler> unmarked;
  // A first group with another subclass name is refused by return code, without a throw.
  unmarked.add(100, QeString(u"other"));
  EXPECT_EQ(QeVLObject::createObject()->readDxfFields(&unmarked), eQeBadDxfSequence);
}
