#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbPagedMemoryStream.h"
#include "database/core/QeRxClassesDictionary.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

namespace {

int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

TEST(CoreResBuf, IntegerAccessors) {
  QeResBufPtr rb = QeResBuf::newWithRestype(70);
  EXPECT_EQ(rb->getInt16(), 0);
  rb->setInt16(-5);
  EXPECT_EQ(rb->getInt32(), -5);
  EXPECT_EQ(rb->getInt64(), -5);
  EXPECT_TRUE(rb->getBool());
  EXPECT_EQ(errorCode([&] { rb->setInt32(1); }), 68);
  EXPECT_EQ(rb->getInt16(), -5);  // a failing accessor changes nothing

  QeResBufPtr b = QeResBuf::newBool(290, true);
  EXPECT_TRUE(b->getBool());
  QeResBufPtr i8 = QeResBuf::newWithRestype(280);
  i8->setInt8(-3);
  EXPECT_EQ(i8->getInt16(), -3);
  EXPECT_EQ(errorCode([&] { i8->getBool(); }), 68);
  EXPECT_EQ(errorCode([&] { QeResBuf::newBool(70, true); }), 68);
  QeResBufPtr big = QeResBuf::newWithRestype(160);
  big->setInt64(INT64_MIN);
  EXPECT_EQ(big->getInt64(), INT64_MIN);
  EXPECT_EQ(errorCode([&] { big->getInt32(); }), 68);
}

TEST(CoreResBuf, TypedCreatorsRefuseACodeOfAnotherWidth) {
  EXPECT_EQ(QeResBuf::newInt16(70, -300)->getInt16(), -300);
  EXPECT_EQ(QeResBuf::newInt32(90, 70000)->getInt32(), 70000);
  EXPECT_EQ(errorCode([] { QeResBuf::newInt16(1, 5); }), 68);
  EXPECT_EQ(errorCode([] { QeResBuf::newInt32(40, 5); }), 68);
}

TEST(CoreResBuf, RetaggingKeepsOrReplacesStorage) {
  QeResBufPtr rb = QeResBuf::newInt16(70, 3);
  rb->setRestype(40);  // plain storage on both sides: the bytes stay
  double d = rb->getDouble();
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  EXPECT_EQ(bits, 3u);
  rb->setRestype(1);
  EXPECT_TRUE(rb->getString().isEmpty());
  rb->setString(u"abc");
  rb->setRestype(2);  // string on both sides
  EXPECT_EQ(rb->getString(), QeString(u"abc"));
  rb->setRestype(10);
  EXPECT_EQ(rb->getPoint3d(), QeGePoint3d(0, 0, 0));
}

TEST(CoreResBuf, PointsBinaryAndErrorCodes) {
  QeResBufPtr rb = QeResBuf::newWithRestype(10);
  rb->setPoint3d(QeGePoint3d(1, 2, 3));
  rb->setPoint2d(QeGePoint2d(7, 8));
  EXPECT_EQ(rb->getPoint3d(), QeGePoint3d(7, 8, 3));
  QeResBufPtr real = QeResBuf::newDouble(40, 1.5);
  EXPECT_EQ(errorCode([&] { real->getPoint3d(); }), 67);
  EXPECT_EQ(errorCode([&] { real->setPoint3d(QeGePoint3d()); }), 68);
  EXPECT_EQ(errorCode([&] { real->getBinaryChunk(); }), 67);
  QeResBufPtr bin = QeResBuf::newWithRestype(310);
  const std::uint8_t bytes[] = {1, 2, 3};
  QeBinaryData data(bytes, 3);
  bin->setBinaryChunk(data);
  EXPECT_TRUE(bin->getBinaryChunk().sharesWith(data));
  EXPECT_EQ(*bin->getBinaryChunk().at(2), 3);
  EXPECT_THROW(bin->getBinaryChunk().at(3), QeError_InvalidIndex);
}

TEST(CoreResBuf, HandlesAndIds) {
  QeResBufPtr rb = QeResBuf::newWithRestype(1005);
  rb->setHandle(0x1A2B);
  EXPECT_EQ(rb->getString(), QeString(u"1A2B"));
  EXPECT_EQ(rb->getHandle().value(), 0x1A2Bu);
  rb->setString(u"12G4");
  EXPECT_TRUE(rb->getHandle().isNull());
  QeResBufPtr str = QeResBuf::newString(1000, u"FF");
  EXPECT_EQ(str->getHandle().value(), 0xFFu);
  EXPECT_EQ(errorCode([&] { str->setHandle(1); }), 68);

  QeResBufPtr soft = QeResBuf::newWithRestype(330);
  // Without a database even the null handle of a fresh reference is refused.
  EXPECT_EQ(errorCode([&] { soft->getObjectId(nullptr); }), 122);
  soft->setHandle(0x42);
  EXPECT_EQ(soft->getHandle().value(), 0x42u);
  EXPECT_EQ(errorCode([&] { soft->getObjectId(nullptr); }), 122);

  coreTestRegisterClasses();
  QeDbDatabasePtr db(new QeDbDatabase(), kQeAdoptRef);
  EXPECT_TRUE(soft->getObjectId(db.get()).isNull());  // no stub: no id, none made
  EXPECT_EQ(db->approxNumObjects(), 0);
  QeDbObjectId id = db->objectIdOfHandle(0x42, true);
  EXPECT_EQ(soft->getObjectId(db.get()), id);

  QeResBufPtr ename = QeResBuf::newWithRestype(-1);
  ename->setObjectId(id);
  EXPECT_EQ(ename->getObjectId(nullptr), id);
  EXPECT_EQ(ename->getHandle().value(), 0x42u);
  soft->setObjectId(QeDbObjectId());
  EXPECT_TRUE(soft->getHandle().isNull());
  EXPECT_TRUE(soft->getObjectId(db.get()).isNull());
  EXPECT_EQ(errorCode([&] { soft->getObjectId(nullptr); }), 122);
}

TEST(CoreResBuf, PointAndIdCreatorsStoreAsTheirSetters) {
  EXPECT_EQ(QeResBuf::newWithPoint3d(1010, QeGePoint3d(1, 2, 3))->getPoint3d(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(errorCode([] { QeResBuf::newWithPoint3d(40, QeGePoint3d()); }), 68);

  coreTestRegisterClasses();
  QeDbDatabasePtr db(new QeDbDatabase(), kQeAdoptRef);
  const QeDbObjectId id = db->objectIdOfHandle(0x2C, true);
  EXPECT_EQ(QeResBuf::newWithObjectId(-1, id)->getObjectId(nullptr), id);  // an id code keeps the id
  QeResBufPtr soft = QeResBuf::newWithObjectId(340, id);
  EXPECT_EQ(soft->getHandle().value(), 0x2Cu);
  EXPECT_EQ(soft->getObjectId(db.get()), id);
  EXPECT_EQ(QeResBuf::newWithObjectId(1005, id)->getString(), QeString(u"2C"));  // a handle code its handle
  EXPECT_EQ(errorCode([&] { QeResBuf::newWithObjectId(40, id); }), 68);
}

TEST(CoreResBuf, ColourAndNestedChains) {
  QeResBufPtr c = QeResBuf::newWithRestype(5011);
  EXPECT_TRUE(c->getColor().isByLayer());
  QeCmColor red;
  red.setColorIndex(1);
  c->setColor(red);
  EXPECT_EQ(c->getColor().colorIndex(), 1);
  EXPECT_EQ(errorCode([&] { c->getString(); }), 68);

  QeResBufPtr nested = QeResBuf::newWithRestype(5023);
  QeResBufPtr inner = QeResBuf::newInt16(70, 1);
  nested->setResBuf(inner.get());
  QeResBufPtr copy = QeResBuf::newWithRestype(5000);
  copy->assignFrom(nested.get());
  EXPECT_EQ(copy->restype(), 5023);
  EXPECT_EQ(copy->getResBuf().get(), inner.get());  // shared, not copied
}

TEST(CoreResBuf, CopyByCode) {
  QeResBufPtr a = QeResBuf::newInt32(1071, 123456);
  QeResBufPtr tail = QeResBuf::newInt16(70, 1);
  a->setNext(tail.get());
  QeResBufPtr b = QeResBuf::newWithRestype(1);
  b->assignFrom(a.get());
  EXPECT_EQ(b->restype(), 1071);
  EXPECT_EQ(b->getInt32(), 123456);
  EXPECT_TRUE(b->next().isNull());  // the link is never copied
  QeResBufPtr dup = a->duplicate();
  EXPECT_EQ(dup->getInt32(), 123456);

  // A code without a value type is refused once the code is taken: the
  // target keeps the new code with an empty value.
  for (int code : {5012, 80}) {
    QeResBufPtr bad = QeResBuf::newWithRestype(code);
    QeResBufPtr target = QeResBuf::newString(1, u"keep");
    EXPECT_EQ(errorCode([&] { target->assignFrom(bad.get()); }), 67) << code;
    EXPECT_EQ(target->restype(), code);
    EXPECT_EQ(errorCode([&] { target->getString(); }), 68) << code;
    target->setRestype(1);
    EXPECT_TRUE(target->getString().isEmpty()) << code;
  }
}

// A class whose objects are selection sets: it hangs off the registered
// "QeDbSelectionSet".
class TestSelectionSet : public QeRxObject {
public:
  static QeRxClass* s_class;
  QeRxClass* classDescriptor() const override { return s_class; }
  QeRxObject* queryProtocol(const QeRxClass* wanted) const override {
    if (s_class && s_class->inheritsFrom(wanted)) {
      const_cast<TestSelectionSet*>(this)->addRef();
      return const_cast<TestSelectionSet*>(this);
    }
    return QeRxObject::queryProtocol(wanted);
  }
};
QeRxClass* TestSelectionSet::s_class = nullptr;

TEST(CoreResBuf, SelectionSetsAreSelectionSets) {
  coreTestRegisterClasses();
  // The module registers the class by its row; the core alone does not.
  QeRxClass* rowClass = nullptr;
  constexpr std::size_t kRow = qedbClassRow(u"QeDbSelectionSet");
  if (!FindRxClass(u"QeDbSelectionSet")) qedbInitRowClass(rowClass, kRow, FindRxClass(u"QeSelectionSet"), QE_RX_NO_CONS);
  ASSERT_NE(FindRxClass(u"QeDbSelectionSet"), nullptr);
  QeRxInitClass(TestSelectionSet::s_class, u"TestSelectionSet", FindRxClass(u"QeDbSelectionSet"), QE_RX_NO_CONS);
  {
    QeRxObjectPtr set = QeRxObjectImpl<TestSelectionSet>::createObject();
    QeResBufPtr rb = QeResBuf::newWithRestype(5007);
    EXPECT_TRUE(rb->getSelectionSet().isNull());
    rb->setSelectionSet(set.get());
    EXPECT_EQ(rb->getSelectionSet().get(), set.get());
    QeResBufPtr copy = QeResBuf::newWithRestype(5000);
    copy->assignFrom(rb.get());
    EXPECT_EQ(copy->getSelectionSet().get(), set.get());  // shared

    // Anything else is refused, set or held.
    QeResBufPtr chain = QeResBuf::newInt16(70, 1);
    EXPECT_THROW(rb->setSelectionSet(chain.get()), QeError_NotThatKindOfClass);
    EXPECT_EQ(rb->getSelectionSet().get(), set.get());
    QeResBufPtr nested = QeResBuf::newWithRestype(5023);
    nested->setResBuf(chain.get());
    QeResBufPtr wrong = QeResBuf::newWithRestype(5007);
    // A 5023 copied and then re-tagged keeps its object: held, not a set.
    wrong->assignFrom(nested.get());
    wrong->setRestype(5007);
    EXPECT_THROW(wrong->getSelectionSet(), QeError_NotThatKindOfClass);
    EXPECT_EQ(errorCode([&] { rb->setResBuf(chain.get()); }), 68);
  }
  QeRxUninitClass(TestSelectionSet::s_class);
  if (rowClass) qedbUninitRowClass(rowClass, kRow);
}

TEST(CoreResBuf, Chains) {
  EXPECT_EQ(errorCode([] { QeResBuf::last(nullptr); }), 20);
  QeResBufPtr one = QeResBuf::newInt16(70, 1);
  EXPECT_EQ(one->last().get(), one.get());
  QeResBufPtr two = QeResBuf::newInt16(70, 2);
  one->setNext(two.get());
  QeResBufPtr x = QeResBuf::newString(1, u"x");
  QeResBufPtr y = QeResBuf::newString(1, u"Y");
  x->setNext(y.get());
  one->insertChain(x.get());
  std::vector<int> seen;
  for (QeResBuf* p = one.get(); p; p = p->nextPtr()) seen.push_back(p->restype());
  EXPECT_EQ(seen, (std::vector<int>{70, 1, 1, 70}));
  QeResBufPtr item, prev;
  EXPECT_TRUE(QeResBuf::findStringItem(one.get(), 1, u"y", item, prev));
  EXPECT_EQ(item.get(), y.get());
  EXPECT_EQ(prev.get(), x.get());
  EXPECT_EQ(errorCode([&] { one->insertChain(nullptr); }), 20);
}

TEST(CoreResBuf, LongChainsReleaseWithoutRecursion) {
  QeResBufPtr head = QeResBuf::newInt16(70, 0);
  QeResBufPtr middle;
  QeResBuf* cur = head.get();
  for (int i = 1; i < 1000000; ++i) {
    QeResBufPtr next = QeResBuf::newInt16(70, static_cast<std::int16_t>(i));
    cur->setNext(next.get());
    cur = next.get();
    if (i == 500000) middle = next;
  }
  head.release();
  // The element referenced elsewhere survives with its tail.
  ASSERT_TRUE(middle);
  int n = 0;
  for (QeResBuf* p = middle.get(); p; p = p->nextPtr()) ++n;
  EXPECT_EQ(n, 500000);
  middle.release();
}

TEST(CoreResBuf, ReadAndWriteThroughDwgFiler) {
  struct Item {
    int code;
    std::function<void(QeResBuf*)> set;
  };
  const std::uint8_t raw[] = {9, 8, 7};
  QeCmColor named;
  named.setRgb(1, 2, 3);
  named.setNames(u"N", u"B");
  const Item items[] = {
      {1, [](QeResBuf* r) { r->setString(u"abc"); }},
      {-1, [](QeResBuf*) {}},
      {70, [](QeResBuf* r) { r->setInt16(-7); }},
      {90, [](QeResBuf* r) { r->setInt32(70000); }},
      {160, [](QeResBuf* r) { r->setInt64(1ll << 40); }},
      {280, [](QeResBuf* r) { r->setInt8(-2); }},
      {290, [](QeResBuf* r) { r->setBool(true); }},
      {40, [](QeResBuf* r) { r->setDouble(2.5); }},
      {10, [](QeResBuf* r) { r->setPoint3d(QeGePoint3d(1, 2, 3)); }},
      {310, [&](QeResBuf* r) { r->setBinaryChunk(QeBinaryData(raw, 3)); }},
      {311, [](QeResBuf*) {}},  // empty chunk
      {320, [](QeResBuf* r) { r->setHandle(0x77); }},
      {5011, [&](QeResBuf* r) { r->setColor(named); }},
  };
  MemoryDwgFiler filer;
  std::vector<QeResBufPtr> written;
  for (const Item& it : items) {
    QeResBufPtr rb = QeResBuf::newWithRestype(it.code);
    it.set(rb.get());
    qedbWriteResBuf(&filer, rb.get());
    written.push_back(rb);
  }
  for (const QeResBufPtr& w : written) {
    QeResBufPtr r = qedbReadResBuf(&filer);
    ASSERT_EQ(r->restype(), w->restype());
    const int code = w->restype();
    switch (code) {
      case 1: EXPECT_EQ(r->getString(), QeString(u"abc")); break;
      case 70: EXPECT_EQ(r->getInt16(), -7); break;
      case 90: EXPECT_EQ(r->getInt32(), 70000); break;
      case 160: EXPECT_EQ(r->getInt64(), 1ll << 40); break;
      case 280: EXPECT_EQ(r->getInt8(), -2); break;
      case 290: EXPECT_TRUE(r->getBool()); break;
      case 40: EXPECT_EQ(r->getDouble(), 2.5); break;
      case 10: EXPECT_EQ(r->getPoint3d(), QeGePoint3d(1, 2, 3)); break;
      case 310: EXPECT_TRUE(r->getBinaryChunk() == QeBinaryData(raw, 3)); break;
      case 311: EXPECT_TRUE(r->getBinaryChunk().isEmpty()); break;
      case 320: EXPECT_EQ(r->getHandle().value(), 0x77u); break;
      case 5011: EXPECT_TRUE(r->getColor() == named); break;
      default: break;
    }
  }
  EXPECT_EQ(filer.bytesRemaining(), 0);
}

TEST(CoreResBuf, ReadRejectsBadCodesAndLengths) {
  MemoryDwgFiler filer;
  filer.wrInt16(999);  // no value type
  EXPECT_EQ(errorCode([&] { qedbReadResBuf(&filer); }), 67);
  for (std::int32_t n : {-1, 1000}) {
    MemoryDwgFiler f;
    f.wrInt16(310);
    f.wrInt32(n);
    f.wrInt8(1);
    EXPECT_EQ(errorCode([&] { qedbReadResBuf(&f); }), 46) << n;
  }
}

TEST(CoreFiler, OptionalWritersSkipDefaults) {
  MemoryDxfFiler filer;
  filer.wrInt16Opt(70, 0, 0);
  EXPECT_TRUE(filer.groups.empty());
  filer.includeDefaults = true;
  filer.wrInt16Opt(70, 0, 0);
  EXPECT_EQ(filer.groups.size(), 1u);
  filer.includeDefaults = false;
  filer.groups.clear();
  filer.wrDoubleOpt(40, 1.0000000001, 1.0);
  filer.wrVector3dOpt(210, QeGeVector3d(0, 0, 1 + 1e-12), QeGeVector3d(0, 0, 1));
  filer.wrDoubleOpt(41, std::nan(""), std::nan(""));
  filer.wrBoolOpt(290, true, true);
  filer.wrUInt8Opt(280, 1, 2);
  ASSERT_EQ(filer.groups.size(), 3u);
  EXPECT_EQ(filer.groups[0].code, 40);
  EXPECT_EQ(filer.groups[1].code, 41);
  EXPECT_EQ(filer.groups[2].code, 280);
  filer.wrSubclassMarker(u"AcDbEntity");
  EXPECT_EQ(filer.groups.back().code, 100);
}

TEST(CoreFiler, RawInt64IsLittleEndian) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 0x80};
  QeMemoryStreamPtr mem = QeMemoryStream::createNew();
  mem->writeBytes(bytes, 8);
  mem->rewind();
  EXPECT_EQ(static_cast<std::uint64_t>(readRawInt64(mem.get())), 0x8007060504030201ull);
  EXPECT_EQ(errorCode([&] { readRawInt64(mem.get()); }), 46);
}

TEST(CoreClassesDictionary, RemovedIdsAreNotReused) {
  QeStaticRxObject<QeRxClassesDictionaryImpl> dict;
  QeResBufPtr a = QeResBuf::newWithRestype(1), b = QeResBuf::newWithRestype(1),
              c = QeResBuf::newWithRestype(1), d = QeResBuf::newWithRestype(1);
  int32_t id = -1;
  dict.storeByKey(u"A", a.get(), &id);
  EXPECT_EQ(id, 0);
  dict.storeByKey(u"B", b.get(), &id);
  dict.storeByKey(u"C", c.get(), &id);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(dict.removeByKey(u"B").get(), b.get());
  // The removed middle slot is never freed: it still counts.
  EXPECT_EQ(dict.entryCount(), 3);
  dict.storeByKey(u"D", d.get(), &id);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(dict.entryCount(), 4);
  EXPECT_EQ(dict.removeById(3).get(), d.get());
  EXPECT_EQ(dict.itemCount(), 3);  // the last slot went
  EXPECT_THROW(dict.removeById(7), QeError_InvalidIndex);
  EXPECT_TRUE(dict.keysCaseSensitive());
  EXPECT_FALSE(dict.containsKey(u"a"));

  // A plain case-sensitive dictionary reuses the freed id.
  QeStaticRxObject<QeRxCaseSensitiveDictionaryImpl> plain;
  plain.storeByKey(u"A", a.get());
  plain.storeByKey(u"B", b.get());
  plain.storeByKey(u"C", c.get());
  plain.removeByKey(u"B");
  plain.storeByKey(u"D", d.get(), &id);
  EXPECT_EQ(id, 1);
}

}  // namespace

// In-memory copies (clones, paging, undo) carry a boolean item's byte as it
// is, the byte 2 included: they store bytes, not bits.
TEST(ResBufCopyFilers, BooleanItemKeepsItsByte) {
  QeStaticRxObject<QeDbCopyFiler> memory;
  QeStaticRxObject<QeDbDwgCopyFiler> stream;
  QeDbDwgPagedCopyFiler paged;
  const std::vector<std::pair<QeDbDwgFiler*, std::function<void()>>> filers = {
      {&memory, [&] { memory.rewind(); }}, {&stream, [&] { stream.rewind(); }}, {&paged, [&] { paged.rewind(); }}};
  for (const auto& entry : filers) {
    QeDbDwgFiler* filer = entry.first;
    for (const std::uint8_t byte : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(255)}) {
      QeResBufPtr rb = QeResBuf::newWithRestype(290);
      rb->setBoolByte(byte);
      qedbWriteResBuf(filer, rb.get());
    }
    entry.second();
    for (const int byte : {0, 1, 2, 255}) EXPECT_EQ(qedbReadResBuf(filer)->getBoolByte(), byte);
  }
}
