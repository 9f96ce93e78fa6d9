// The class table and the stand-in classes.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeDbPlaceholder.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"


namespace {

// Keeps the low byte of each unit, so the result is exact for ASCII names only. A null pointer
// gives an empty string, just as u"" does; a test that must tell the two apart has to look at the
// pointer itself.
std::string narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

}  // namespace

TEST(ClassRegistryTest, TableIsOrderedParentsFirstAndNamesAreUnique) {
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  // The size is a fixed number on purpose: adding or removing a row means changing it here, and
  // also the built-in count at the end if the row is a built-in one.
  ASSERT_EQ(count, 414u);
  ASSERT_EQ(count, qedbClassTableSize());
  std::map<std::string, std::size_t> position;
  int builtIns = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = narrow(table[i].name);
    // emplace answers false when the name is already a key, which is how a second row of the same
    // name shows up. The comparison is by exact spelling.
    EXPECT_TRUE(position.emplace(name, i).second) << name << " twice";
    if (table[i].isBuiltIn()) ++builtIns;
    // A parent of the table comes before its children.
    auto parent = position.find(narrow(table[i].parent));
    if (parent != position.end()) {
      EXPECT_LT(parent->second, i) << name;
    }
    // Entities derive from AcDbEntity through the table.
    if (table[i].isEntity()) {
      // Starts at the row itself and climbs one parent name at a time. AcDbEntity therefore passes
      // at once, and a chain that leaves the table without meeting it ends in null and fails.
      const QeDbClassInfo* up = &table[i];
      while (up && narrow(up->name) != "AcDbEntity") up = qedbClassInfoByName(QeString(up->parent));
      EXPECT_TRUE(up) << name;
    }
  }
  EXPECT_EQ(builtIns, 78);
}

TEST(ClassRegistryTest, EveryRowsClassAnswersItsNameInAnyCase) {
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  std::size_t found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Registered through its row: filed under the hash worked out for it.
    QeRxClass* cls = qedbRowClass(i);
    // A row may have no class registered at the moment, and such rows are skipped. `found` counts
    // the rest, so that the test cannot pass by skipping every row.
    if (!cls) continue;
    ++found;
    std::u16string lower(table[i].name), upper(table[i].name);
    // Only ASCII letters are shifted, by 32: 'A' (65) becomes 'a' (97). Digits, colons and
    // underscores stay as they are.
    for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    EXPECT_EQ(FindRxClass(table[i].name), cls) << narrow(table[i].name);
    EXPECT_EQ(FindRxClass(lower.c_str()), cls) << narrow(table[i].name);
    EXPECT_EQ(FindRxClass(upper.c_str()), cls) << narrow(table[i].name);
    // The same class must also come out of the class dictionary by its key, not just through
    // FindRxClass.
    EXPECT_EQ(GetClassDictionary()->objectByKey(QeString(lower.c_str())).get(), cls) << narrow(table[i].name);
  }
  EXPECT_GT(found, 0u);
}

TEST(ClassRegistryTest, BuiltInRowsCarryTheirValues) {
  // The expected values of one row, with plain char names so that they can be compared with what
  // narrow() returns.
  struct Row {
    int type;
    const char* name;
    const char* dxf;
    const char* parent;
    int dwgVersion, maint, proxy, custom;
  };
  const Row rows[] = {
      {1, "AcDbText", "TEXT", "AcDbEntity", 19, 0, 0, 0x83},
      {8, "AcDbMInsertBlock", "INSERT", "AcDbBlockReference", 19, 0, 0, 0x83},
      {43, "AcDbOleFrame", "OLEFRAME", "AcDbFrame", 19, 0, 0, 0x83},
      {61, "AcDbViewTableRecord", "VIEW", "AcDbAbstractViewTableRecord", 19, 0, 0, 0x83},
      {73, "AcDbMlineStyle", "MLINESTYLE", "AcDbObject", 19, 0, 0, 0x3},
      {74, "AcDbOle2Frame", "OLE2FRAME", "AcDbOleFrame", 21, 0, 0x8000, 0x3},
      {76, "AcDbLongTransaction", "LONG_TRANSACTION", "AcDbObject", 22, 42, 0, 0x83},
      {80, "AcDbPlaceHolder", "ACDBPLACEHOLDER", "AcDbObject", 22, 42, 0, 0x83},
      {82, "AcDbLayout", "LAYOUT", "AcDbPlotSettings", 22, 42, 0, 0x3},
  };
  for (const Row& r : rows) {
    const QeDbClassInfo* info = qedbClassInfoByDwgType(r.type);
    // A fatal check, since the lines below read through the pointer.
    ASSERT_TRUE(info) << r.type;
    EXPECT_EQ(narrow(info->name), r.name);
    EXPECT_EQ(narrow(info->dxfName), r.dxf);
    EXPECT_EQ(narrow(info->parent), r.parent);
    EXPECT_EQ(narrow(info->appName), "ObjectDBX Classes");
    EXPECT_EQ(info->dwgVersion, r.dwgVersion) << r.name;
    EXPECT_EQ(info->maintVersion, r.maint) << r.name;
    EXPECT_EQ(info->proxyFlags, r.proxy) << r.name;
    EXPECT_EQ(info->customFlags, r.custom) << r.name;
    // The lookup by name ignores case: the lower-case spelling still finds the row of type 1.
    EXPECT_EQ(qedbClassInfoByName(QeString(u"acdbtext"))->dwgType, 1);
  }
  // A type number without a row answers null. That holds for a gap between used numbers, such as
  // 75 between 74 and 76, as well as for 200 and for a negative number.
  for (int empty : {0, 9, 58, 59, 75, 83, 200, -5}) EXPECT_FALSE(qedbClassInfoByDwgType(empty)) << empty;
}

TEST(ClassRegistryTest, ClassesWithDxfNamesCarryTheirValues) {
  const QeDbClassInfo* str = qedbClassInfoByName(QeString(u"AcDbSymbolTableRecord"));
  ASSERT_TRUE(str);
  EXPECT_EQ(narrow(str->dxfName), "SYMBOL_TABLE_RECORD");
  EXPECT_EQ(narrow(str->appName), "AutoCAD 2000");
  EXPECT_EQ(str->dwgVersion, 0);
  const QeDbClassInfo* ground = qedbClassInfoByName(QeString(u"AcDbGroundPlaneBackground"));
  ASSERT_TRUE(ground);
  EXPECT_EQ(narrow(ground->dxfName), "GRADIENT_BACKGROUND");
  const QeDbClassInfo* radial = qedbClassInfoByName(QeString(u"AcDbRadialDimensionLarge"));
  ASSERT_TRUE(radial);
  EXPECT_EQ(narrow(radial->parent), "AcDbDimension");
  EXPECT_TRUE(radial->isEntity());
  const QeDbClassInfo* object = qedbClassInfoByName(QeString(u"AcDbObject"));
  ASSERT_TRUE(object);
  // An empty DXF name is not the same as none.
  ASSERT_TRUE(object->dxfName);
  EXPECT_EQ(object->dxfName[0], u'\0');
  // Here the pointer itself is null: this row has no DXF name, where AcDbObject above has an empty
  // one. narrow() would turn both into the same empty string.
  EXPECT_EQ(qedbClassInfoByName(QeString(u"QeEditor"))->dxfName, nullptr);
  const QeDbClassInfo* sky = qedbClassInfoByName(QeString(u"AcDbSkyBackground"));
  EXPECT_EQ(sky->dwgVersion, 27);
  EXPECT_EQ(sky->maintVersion, 25);
  EXPECT_EQ(sky->proxyFlags, 0xfff);
  EXPECT_TRUE(qedbClassInfoByName(QeString(u"QeDbDxfLoader"))->flags & kQeDbClassFileIo);
  EXPECT_TRUE(qedbClassInfoByName(QeString(u"QeDs::Schema")));
  EXPECT_FALSE(qedbClassInfoByName(QeString(u"AcDbNoSuchClass")));
}

// A class's row names its parent: registering it under another class is
// refused before anything is registered.
TEST(ClassRegistryTest, AClassRegisteredUnderAnotherParentThanItsRowsIsRefused) {
  coreTestRegisterClasses();
  // constexpr makes the compiler work out the row index from the name.
  constexpr std::size_t row = qedbClassRow(u"AcDbBreakData");
  // May be null if the class is not registered. Either way, the refused call has to leave the
  // row's entry exactly as it was.
  QeRxClass* before = qedbRowClass(row);
  try {
    qedbRegisterRowClass(row, QeRxObject::desc(), nullptr);
    // Reached only if nothing was thrown; FAIL then leaves the test at once.
    FAIL() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeNotThatKindOfClass);
  }
  EXPECT_EQ(qedbRowClass(row), before);
  // Every class the table knows is registered under its row's parent.
  for (std::size_t r = 0; r < qedbClassTableSize(); ++r) {
    QeRxClass* cls = qedbRowClass(r);
    // Three kinds of row have nothing to compare: those without a registered class, a root class
    // without a parent, and those whose parent has no class of its own in the table.
    if (!cls || !cls->parentClass() || !qedbParentRowClass(r)) continue;
    EXPECT_EQ(cls->parentClass(), qedbParentRowClass(r)) << cls->className().toUtf8();
  }
}

// The class definitions hold their C++ class and parent to the row's names
// at compile time; these are the names that comparison takes and refuses.
TEST(ClassRegistryTest, RowNamesTheClassesTheDefinitionsSpell) {
  // The first argument is the row's name and the second the C++ class name. AcDb in the row stands
  // for QeDb in the code, while names that already begin with Qe must match as they are. A
  // mismatch stops the build, so nothing is left to check at run time.
  static_assert(qedbRowNamesClass(u"AcDbCircle", "QeDbCircle"));
  static_assert(qedbRowNamesClass(u"QeRxObject", "QeRxObject"));
  static_assert(qedbRowNamesClass(u"QeDs::Record", "QeDs::Record"));
  // This pair and the next do not follow the prefix rule, yet they are accepted. The refusals
  // below show that such a pair holds only for exactly these two names.
  static_assert(qedbRowNamesClass(u"vlo_VL", "QeVLObject"));
  static_assert(qedbRowNamesClass(u"AcDbImpCompoundObjectId", "QeDbCompoundObjectIdImpl"));
  static_assert(!qedbRowNamesClass(u"AcDbCircle", "QeDbCurve"));
  // An extra letter at the end of either name is refused, so a match on the beginning alone is not
  // enough. Swapping the two prefixes is refused as well.
  static_assert(!qedbRowNamesClass(u"AcDbCircle", "QeDbCircles"));
  static_assert(!qedbRowNamesClass(u"AcDbCircles", "QeDbCircle"));
  static_assert(!qedbRowNamesClass(u"QeDbCircle", "AcDbCircle"));
  static_assert(!qedbRowNamesClass(u"AcDbObject", "QeVLObject"));
  static_assert(!qedbRowNamesClass(u"vlo_VL", "QeDbVLObject"));
  static_assert(qedbRowNamesClass(kQeDbClassRows[qedbClassRow(u"AcDbArc")].parent, "QeDbCurve"));
  SUCCEED();
}

namespace {

// One stand-in class registered for the test, under the object base.
class StandIn : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    // The values are given in the order of the struct's fields. The numbers differ from one
    // another so that a mix-up shows: 27 and 3 come back as the class version and its maintenance
    // part, 0x481 as the proxy capabilities and 0x80 as the user flags.
    info = {u"CoreStandInObject", u"AcDbObject", -1, 27, 3, 0x481, u"CORE_STAND_IN", u"Core Tests", 0x80,
            kQeDbClassObject};
    qedbRegisterPlaceholderClass(info);
    cls = qedbClassByName(QeString(info.name));
  }
  void TearDown() override { qedbUnregisterPlaceholderClass(info); }

  QeDbClassInfo info{};
  QeRxClass* cls = nullptr;
};

}  // namespace

TEST_F(StandIn, RegistersWithTheRowsValuesAndRaisesOnSecondRegistration) {
  ASSERT_TRUE(cls);
  EXPECT_TRUE(qedbIsPlaceholderClass(QeString(u"CoreStandInObject")));
  EXPECT_EQ(cls->parentClass(), QeDbObject::desc());
  EXPECT_EQ(cls->dxfClassName(), QeString(u"CORE_STAND_IN"));
  EXPECT_EQ(cls->applicationName(), QeString(u"Core Tests"));
  int maint = 0;
  // One call gives both numbers: the version as the return value, the maintenance version through
  // the pointer.
  EXPECT_EQ(cls->classVersion(&maint), 27);
  EXPECT_EQ(maint, 3);
  EXPECT_EQ(cls->proxyCapabilities(), 0x481);
  EXPECT_EQ(cls->userFlags(), 0x80);
  // The DXF name is found in any case too: it was registered in capitals and is asked for in small
  // letters.
  EXPECT_EQ(qedbClassByDxfName(QeString(u"core_stand_in")), cls);
  try {
    qedbRegisterPlaceholderClass(info);
    FAIL() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeExtendedError);
  }
  // The refused registration must not disturb the first one, which still answers with the same
  // descriptor.
  EXPECT_EQ(qedbClassByName(QeString(info.name)), cls);
}

// A stand-in registered under a row that hangs a description on its class
// is no object of that class: the object base walks no description for it.
// The class itself walks its row's.
TEST(ClassRegistryTest, AStandInUnderADescribedRowWalksNoDescription) {
  coreTestRegisterClasses();
  const QeDbClassInfo& row = kQeDbClassRows[qedbClassRow(u"AcDbRenderEntry")];
  // The row must have a description, or the count of 0 below would prove nothing.
  ASSERT_TRUE(row.fields);
  if (qedbRegisteredClassByName(QeString(row.name))) GTEST_SKIP() << "the class itself is registered";
  qedbRegisterPlaceholderClass(row);
  QeRxClass* cls = qedbRegisteredClassByName(QeString(row.name));
  ASSERT_TRUE(cls);
  EXPECT_EQ(qedbRowDescriptionsOf(cls).count, 0);
  // Frees the row's name again, so that the class itself can still be registered later in the same
  // process.
  qedbUnregisterPlaceholderClass(row);
}

TEST_F(StandIn, NamesAnswerInAnyCaseAndKeepTheirOrder) {
  // A name beyond ASCII folds to a different length (sharp s to "ss").
  QeDbClassInfo sharp = info, plain = info;
  // Seventeen units as written, eighteen once folded, because the sharp s becomes "ss". A
  // comparison that checked the unfolded lengths first would miss CORESTANDINSTRASSE.
  sharp.name = u"CoreStandInStra\u00dfe";
  sharp.dxfName = u"CORE_STAND_IN_SHARP";
  plain.name = u"CoreStandInB";
  plain.dxfName = u"CORE_STAND_IN_B";
  qedbRegisterPlaceholderClass(sharp);
  qedbRegisterPlaceholderClass(plain);
  const struct {
    const char16_t* name;
    bool standIn;
  } cases[] = {
      {u"corestandinobject", true},  {u"CORESTANDINSTRASSE", true}, {u"CoreStandInStrasse", true},
      {u"CoreStandInStra\u00dfe", true}, {u"coreStandInb", true},    {u"CoreStandInObjec", false},
      {u"CoreStandInObjectX", false}, {u"CoreStandInStras", false},  {u"", false},
  };
  // The false cases lack a letter, have one too many or are empty, so the whole folded name has to
  // match, not just its beginning.
  for (const auto& c : cases)
    EXPECT_EQ(qedbIsPlaceholderClass(QeString(c.name)), c.standIn) << QeString(c.name).toUtf8();

  // The registry's own check, where the caller vouches the dictionary is free.
  QeDbClassInfo again = plain;
  // Differs from the registered CoreStandInB in case alone, so it folds to the same name and
  // counts as taken. The error is the same one that a repeated registration raises without the
  // second argument.
  again.name = u"CORESTANDINB";
  try {
    qedbRegisterPlaceholderClass(again, true);
    FAIL() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeExtendedError);
  }

  auto tail = [](std::size_t n) {
    const std::vector<QeString> names = qedbPlaceholderClassNames();
    return n > names.size() ? names : std::vector<QeString>(names.end() - static_cast<std::ptrdiff_t>(n), names.end());
  };
  EXPECT_EQ(tail(3), (std::vector<QeString>{QeString(info.name), QeString(sharp.name), QeString(plain.name)}));
  // Out of order: the others stay, in their order.
  qedbUnregisterPlaceholderClass(sharp);
  EXPECT_FALSE(qedbIsPlaceholderClass(QeString(u"CoreStandInStrasse")));
  EXPECT_EQ(tail(2), (std::vector<QeString>{QeString(info.name), QeString(plain.name)}));
  try {
    // The name is already gone, and removing it a second time is an error, not a silent no-op.
    qedbUnregisterPlaceholderClass(sharp);
    FAIL() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeNotInitializedYet);
  }
  qedbUnregisterPlaceholderClass(plain);
  EXPECT_TRUE(qedbIsPlaceholderClass(QeString(info.name)));
}

TEST_F(StandIn, ObjectKeepsItsDxfGroupsAndItsDataThroughACopy) {
  QeRxObjectPtr made = cls->newInstance();
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->classDescriptor(), cls);
  EXPECT_TRUE(made->classDescriptor()->inheritsFrom(QeDbObject::desc()));
  QeSmartPtr<QeDbPlaceholderObject> object = QeSmartPtr<QeDbPlaceholderObject>::cast(made.get());
  // A second way to the same object: if the cast through the class descriptors gives null, the C++
  // type decides.
  if (object.isNull()) object = QeSmartPtr<QeDbPlaceholderObject>(dynamic_cast<QeDbPlaceholderObject*>(made.get()));
  ASSERT_FALSE(object.isNull());
  // The asked class itself answers the object.
  QeRxObject* self = object->queryProtocol(cls);
  EXPECT_EQ(self, object.get());
  // queryProtocol hands out a counted reference, which has to be given back once the pointers have
  // been compared.
  if (self) self->release();

  MemoryDxfFiler in;
  // Four groups of data, then a group 0, which begins the next record. Reading takes the groups at
  // positions 0 to 3 and stops with the position at 4, on the group 0.
  in.add(100, QeString(u"AcDbStandInData"));
  in.add(1, QeString(u"kept text"));
  in.add(40, 2.5);
  in.add(70, std::int64_t(7));
  in.add(0, QeString(u"ENDSEC"));
  EXPECT_EQ(object->readDxfFields(&in), 0);
  // The next record is left for the reader.
  EXPECT_EQ(in.pos, 4u);
  const QeResBuf* rb = object->placeholderData().dxfGroups.get();
  ASSERT_TRUE(rb);
  // The groups are kept as a linked chain in the order they were read, the subclass marker 100
  // included.
  EXPECT_EQ(rb->restype(), 100);
  ASSERT_TRUE(rb->nextPtr());
  EXPECT_EQ(rb->nextPtr()->getString(), QeString(u"kept text"));
  ASSERT_TRUE(rb->nextPtr()->nextPtr());
  EXPECT_DOUBLE_EQ(rb->nextPtr()->nextPtr()->getDouble(), 2.5);

  MemoryDxfFiler out;
  object->writeDxfFields(&out);
  // At least four, because the object may write groups of its own before the kept ones. The kept
  // ones come last, so the final group must be the 70 with its 7.
  ASSERT_GE(out.groups.size(), 4u);
  const DxfGroup& last = out.groups.back();
  EXPECT_EQ(last.code, 70);
  EXPECT_EQ(std::get<std::int64_t>(last.value), 7);

  // An in-process copy keeps the groups.
  QeDbCopyFiler copy;
  object->writeDwgFields(&copy);
  // The temporary pointer from newInstance lives until the end of this statement, long enough for
  // `twin` to take a reference of its own.
  QeSmartPtr<QeDbPlaceholderObject> twin(dynamic_cast<QeDbPlaceholderObject*>(cls->newInstance().get()));
  ASSERT_FALSE(twin.isNull());
  // The filer stands at the end of what was just written. Without going back to the start, the
  // twin would have nothing to read.
  copy.rewind();
  twin->readDwgFields(&copy);
  int n = 0;
  for (const QeResBuf* g = twin->placeholderData().dxfGroups.get(); g; g = g->nextPtr()) ++n;
  // All four kept groups arrive; the group 0 was never part of them.
  EXPECT_EQ(n, 4);
}

// Whether a class is built in is asked for every object added: the answer
// follows each registration at once, in every thread.
TEST(ClassRegistryTest, BuiltInAnswerFollowsRegistration) {
  coreTestRegisterClasses();
  QeRxClass* cls = CoreTestObject::desc();
  ASSERT_NE(cls, nullptr);
  // Each call starts a new thread and joins it before returning, so the answer is complete when it
  // is read and the reference to the local variable stays valid.
  auto inOtherThread = [cls] {
    bool answer = false;
    std::thread([&] { answer = QeDbDatabase::isBuiltInClass(cls); }).join();
    return answer;
  };
  // Index 0 is this thread and index 1 a new one. This thread asks before the registration on
  // purpose: if it held on to its first answer, the next question would still say false.
  const bool before[] = {QeDbDatabase::isBuiltInClass(cls), inOtherThread()};
  QeDbDatabase::registerBuiltInClass(cls);
  const bool registered[] = {QeDbDatabase::isBuiltInClass(cls), inOtherThread()};
  // Also puts the class back as it was for the tests that follow.
  QeDbDatabase::unregisterBuiltInClass(cls);
  const bool after[] = {QeDbDatabase::isBuiltInClass(cls), inOtherThread()};
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(before[i]) << i;
    EXPECT_TRUE(registered[i]) << i;
    EXPECT_FALSE(after[i]) << i;
  }
}
