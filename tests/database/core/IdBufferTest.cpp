// Id buffers and their filing, the name scanner with its locale guard, and
// the box, plane and shadow-size helpers.

#include <clocale>
#include <string>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbGeomHelpers.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeNameScanner.h"
#include "database/render/QeDbSun.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"
#include "geometry/QeGeContext.h"

namespace {

class IdBufferTest : public DbServicesTest {
protected:
  // Three ids of the database; the second is left out where a test asks.
  std::vector<QeDbObjectId> threeIds() { return {layersId, textStylesId, dimStylesId}; }
};

// A memory filer that says it is a file (type 0).
class FileTypeFiler : public QeDbDwgCopyFiler {
public:
  using QeDbDwgCopyFiler::QeDbDwgCopyFiler;
  // The filing code asks for this type to decide whether null ids are dropped or kept.
  int filerType() const override { return QeDbFilerType::kFile; }
};

// Both kinds store data in the same way, so a difference between the two runs can come only from
// the reported type.
QeSmartPtr<QeDbDwgCopyFiler> newFiler(bool file) {
  if (file) return QeSmartPtr<QeDbDwgCopyFiler>(new QeRxObjectImpl<FileTypeFiler>(), kQeAdoptRef);
  return QeSmartPtr<QeDbDwgCopyFiler>(new QeRxObjectImpl<QeDbDwgCopyFiler>(), kQeAdoptRef);
}

// Keeps ids as their stubs so that a DXF round trip needs no handle look-up.
class IdDxfFiler : public MemoryDxfFiler {
public:
  // Writes the address of the stub as a number, which has meaning only while this database is in
  // memory. rdObjectId() goes back through the same integer types.
  void wrObjectId(int code, const QeDbObjectId& id) override {
    add(code, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(id.stub())));
  }
  QeDbObjectId rdObjectId() override {
    return QeDbObjectId(reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(integer())));
  }
};

std::vector<QeDbObjectId> idsOf(const QeDbIdBuffer* buffer) {
  return std::vector<QeDbObjectId>(buffer->ids().begin(), buffer->ids().end());
}

TEST_F(IdBufferTest, IdListsThroughFileAndMemoryFilers) {
  struct Case {
    const char* name;
    bool file;
    std::vector<QeDbObjectId> expected;
  };
  const QeDbObjectId a = layersId, c = dimStylesId;
  // The same three entries are read twice: the file gives two ids, the copy gives three with the
  // null in its place.
  for (const Case& k : {Case{"file drops null ids", true, {a, c}}, Case{"copy keeps them", false, {a, {}, c}}}) {
    QeSmartPtr<QeDbDwgCopyFiler> filer = newFiler(k.file);
    // The list as a file holds it: count 3, the second id null.
    filer->wrInt32(3);
    for (const QeDbObjectId& id : {a, QeDbObjectId(), c}) filer->wrSoftPointerId(id);
    filer->rewind();
    QeDbObjectIdArray ids;
    ids.append(textStylesId);  // replaced, not appended to
    filer->readObjectIdList(ids);
    EXPECT_EQ(std::vector<QeDbObjectId>(ids.begin(), ids.end()), k.expected) << k.name;
  }

  // A damaged count far above the data fails on the data and reserves only
  // one block ahead.
  QeSmartPtr<QeDbDwgCopyFiler> damaged = newFiler(true);
  // The count promises two billion ids but one follows, so reading fails at the second. Reserving
  // by the count would ask for gigabytes before the data ran out; the limit checked below is 65535
  // entries.
  damaged->wrInt32(2000000000);
  damaged->wrSoftPointerId(a);
  damaged->rewind();
  QeDbObjectIdArray ids;
  EXPECT_NE(errorOf([&] { damaged->readObjectIdList(ids); }), 0);
  EXPECT_LE(ids.physicalLength(), 65535u);
}

TEST_F(IdBufferTest, BufferFilesItsIdsThroughDwgAndDxf) {
  QeDbIdBufferPtr buffer = QeDbIdBuffer::createObject();
  EXPECT_EQ(buffer->versionByte(), 0);
  EXPECT_TRUE(buffer->newIterator()->done());
  for (const QeDbObjectId& id : threeIds()) buffer->addId(id);

  // A file writes only live ids; a copy every one.
  buffer->addId(QeDbObjectId());
  // The buffer now holds four ids, the last of them null, so the file round trip gives 3 and the
  // copy 4.
  for (bool file : {true, false}) {
    QeSmartPtr<QeDbDwgCopyFiler> filer = newFiler(file);
    buffer->writeDwgFields(filer.get());
    filer->rewind();
    QeDbIdBufferPtr copy = QeDbIdBuffer::createObject();
    copy->readDwgFields(filer.get());
    EXPECT_EQ(copy->ids().length(), file ? 3u : 4u) << file;
    EXPECT_EQ(copy->ids()[0], layersId);
  }

  IdDxfFiler out;
  buffer->writeDxfFields(&out);
  // Groups other than 330 inside the subclass are passed over.
  std::size_t marker = 0;
  // The group code is tested first, so that the value is taken as a string only for a subclass
  // marker.
  while (out.groups[marker].code != 100 || std::get<QeString>(out.groups[marker].value) != QeString(u"AcDbIdBuffer"))
    ++marker;
  // Placed directly after the marker, where the reader already handles the groups of this subclass
  // and must step over a 90.
  out.groups.insert(out.groups.begin() + static_cast<std::ptrdiff_t>(marker) + 1, DxfGroup{90, std::int64_t(7)});
  // The same filer is read from the beginning now; writing left its position unsuited for that.
  out.pos = 0;
  QeDbIdBufferPtr fromDxf = QeDbIdBuffer::createObject();
  EXPECT_EQ(fromDxf->readDxfFields(&out), 0);
  // Unlike the DWG file type, this route keeps the null id.
  EXPECT_EQ(idsOf(fromDxf.get()), (std::vector<QeDbObjectId>{layersId, textStylesId, dimStylesId, QeDbObjectId()}));
}

TEST_F(IdBufferTest, IteratorSeeksAndRemoves) {
  QeDbIdBufferPtr buffer = QeDbIdBuffer::createObject();
  for (const QeDbObjectId& id : threeIds()) buffer->addId(id);
  QeDbIdBufferIteratorPtr it = buffer->newIterator();
  std::vector<QeDbObjectId> seen;
  for (; !it->done(); it->next()) seen.push_back(it->id());
  EXPECT_EQ(seen, threeIds());
  // Past the end there is no current id, so both reading and removing raise an error and leave the
  // buffer as it is.
  EXPECT_EQ(errorOf([&] { it->id(); }), eQeInvalidIndex);
  EXPECT_EQ(errorOf([&] { it->removeCurrentId(); }), eQeInvalidIndex);

  // A failed seek leaves the iterator at the end and not at its former place.
  EXPECT_FALSE(it->seek(rootId));
  EXPECT_TRUE(it->done());
  EXPECT_TRUE(it->seek(textStylesId));
  EXPECT_EQ(it->index(), 1u);
  // Removing does not move the position: the index stays 1 and the following id slides into it. A
  // loop that removes must therefore not call next() after a removal.
  it->removeCurrentId();
  EXPECT_EQ(it->id(), dimStylesId);
  EXPECT_EQ(idsOf(buffer.get()), (std::vector<QeDbObjectId>{layersId, dimStylesId}));
}

// ---------------------------------------------------------------------------

TEST(NameScanner, RepairsCutsAndFinds) {
  struct Case {
    std::u16string name;
    int codePage;
    std::u16string repaired;
  };
  // The scanner takes the drawing's own code page numbers, 30 and 29 here, and not the Windows
  // numbers 1252 and 1251.
  const int ansi1252 = 30;
  const int ansi1251 = 29;
  // Letters become capitals, and a character that is not allowed becomes one underscore, so the
  // length stays the same. A star is kept at the front, as in "*U12", but replaced inside a name:
  // "a*b" gives "A_B".
  for (const Case& k : {Case{u"*U12", ansi1252, u"*U12"}, Case{u"a b.c", ansi1252, u"A_B_C"},
                        Case{u"x$y-z|w", ansi1252, u"X$Y-Z|W"}, Case{u"caf\u00e9", ansi1252, u"CAF\u00c9"},
                        // A letter the code page cannot hold.
                        Case{u"caf\u00e9", ansi1251, u"CAF_"}, Case{u"a*b", ansi1252, u"A_B"}, Case{u"", ansi1252, u""}}) {
    const QeString name{std::u16string_view(k.name)};
    QeNameScanner scanner(name, k.codePage);
    const QeString repaired = scanner.repairedName();
    EXPECT_EQ(repaired.view(), k.repaired) << name.toUtf8();
    EXPECT_EQ(repaired.length(), name.length());
  }

  const QeString ten(u"ABCDEFGHIJ");
  QeNameScanner scanner(ten, 30);
  EXPECT_EQ(scanner.length(), 10);
  // The ending overwrites the tail, so the length stays 10: seven characters are kept and three
  // are new. An ending longer than the name replaces all of it, as the next line shows.
  EXPECT_EQ(scanner.withEnding(QeString(u"xyz")).view(), u"ABCDEFGxyz");
  EXPECT_EQ(scanner.withEnding(QeString(u"123456789012")).view(), u"123456789012");
  EXPECT_EQ(scanner.find(u'C'), 2);
  EXPECT_EQ(scanner.find(u'q'), -1);
  // The earliest place in the name counts, not the order of the set: D at 3 wins over J at 9.
  EXPECT_EQ(scanner.findAnyOf(u"JD"), 3);
  EXPECT_EQ(scanner.findAnyOf(u"xy"), -1);
  EXPECT_EQ(scanner.left(3).view(), u"ABC");
  EXPECT_EQ(scanner.right(2).view(), u"IJ");
  EXPECT_EQ(scanner.replaced(u'B', u'|').view(), u"A|CDEFGHIJ");
  EXPECT_EQ(scanner.appended(QeString(u"!")).view(), u"ABCDEFGHIJ!");
  // Asked twice to show that reading does not advance; nextChar() moves on first and then returns
  // the character.
  EXPECT_EQ(scanner.currentChar(), u'A');
  EXPECT_EQ(scanner.currentChar(), u'A');
  EXPECT_EQ(scanner.nextChar(), u'B');
  const QeString mixed(u"ab\u00e9");
  EXPECT_EQ(QeNameScanner(mixed, 30).upperCased().view(), u"AB\u00c9");

  // The longest accepted name and one character more.
  const QeString longest(u'a', 65534), tooLong(u'a', 65535);
  EXPECT_EQ(QeNameScanner(longest, 30).length(), 65534);
  try {
    QeNameScanner refused(tooLong, 30);
    ADD_FAILURE() << "65535 characters accepted";
  } catch (const QeError& e) {
    EXPECT_EQ(e.code(), eQeInvalidInput);
  }
}

TEST(NameScanner, LocaleGuardSwitchesOnlyWhenNeeded) {
  // Copied into a string, because a later setlocale() call may overwrite the buffer it returned.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    // Code page 0 asks for no switch. An empty saved locale means that the destructor has nothing
    // to put back.
    QeLocaleGuard none(LC_ALL, 0);
    EXPECT_TRUE(none.savedLocale().empty());
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  }
  {
    QeLocaleGuard switched(LC_ALL, 1252);
    EXPECT_EQ(switched.savedLocale(), before);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), QeLocaleGuard::localeNameFor(1252));
    // Already right: nothing more to restore.
    QeLocaleGuard again(LC_ALL, 1252);
    EXPECT_TRUE(again.savedLocale().empty());
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// ---------------------------------------------------------------------------

TEST(GeomHelpers, BoxesPlanesAndShadowSizes) {
  const QeGeTolerance tol;
  struct Box {
    double from;
    bool disjoint;
  };
  // The first box ends at 1. A gap of 1e-11 is within the tolerance and counts as touching, a gap
  // of 0.1 separates the boxes, and touching or overlapping boxes are not disjoint.
  for (const Box& k : {Box{1 + 1e-11, false}, Box{1.1, true}, Box{1.0, false}, Box{0.5, false}}) {
    EXPECT_EQ(boxesAreDisjoint({0, 0, 0}, {1, 1, 1}, {k.from, 0, 0}, {2, 1, 1}, tol), k.disjoint) << k.from;
    // The same along z, and with the boxes swapped (the second rule).
    EXPECT_EQ(boxesAreDisjoint({0, 0, 0}, {1, 1, 1}, {0, 0, k.from}, {1, 1, 2}, tol), k.disjoint) << k.from;
    EXPECT_EQ(boxesAreDisjoint({0, 0, k.from}, {1, 1, 2}, {0, 0, 0}, {1, 1, 1}, tol), k.disjoint) << k.from;
  }

  struct Plane {
    QeGePoint3d origin, first, second;
    bool set;
    QeGeVector3d normal;
    double d;
  };
  // Unusual start values, so that a refused call that writes to the record would be noticed.
  const QePlaneRecord untouched{{7, 7, 7}, {0, 1, 0}, -7};
  // The normal is the unit cross product of the two edges, and d is minus its dot product with the
  // origin: for the plane at z = 2 the edges give (0, 0, 15), so the normal is (0, 0, 1) and d is
  // -2. Swapping the points turns the normal round. A point equal to the origin gives false.
  for (const Plane& k : {Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, 1}, 0.0},
                         Plane{{0, 0, 2}, {3, 0, 2}, {0, 5, 2}, true, {0, 0, 1}, -2.0},
                         Plane{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true, {0, 0, -1}, 0.0},
                         Plane{{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, false, {0, 1, 0}, -7.0},
                         Plane{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, false, {0, 1, 0}, -7.0}}) {
    QePlaneRecord plane = untouched;
    EXPECT_EQ(setPlaneThroughPoints(k.origin, k.first, k.second, plane), k.set);
    EXPECT_TRUE(plane.normal.isEqualTo(k.normal)) << plane.normal.x << " " << plane.normal.y << " " << plane.normal.z;
    EXPECT_DOUBLE_EQ(plane.d, k.d);
    if (!k.set) {
      EXPECT_EQ(plane.point, untouched.point);
    }
  }
  // Collinear points have no normal: the geometry error function hears 5.
  QePlaneRecord plane;
  // The three points differ, so this is not the case that returns false: the zero cross product is
  // noticed later and raises an error.
  EXPECT_ANY_THROW(setPlaneThroughPoints({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, plane));
  // Point and normal are stored as given.
  setPlaneFromPointAndNormal(plane, {1, 2, 3}, {0, 0, 2});
  EXPECT_EQ(plane.normal, QeGeVector3d(0, 0, 2));
  // The normal keeps its length of 2, so d is -(2 * 3) = -6 and not the distance -3.
  EXPECT_DOUBLE_EQ(plane.d, -6.0);

  QeGiShadowParameters shadow;
  for (std::uint16_t size : {64, 128, 4096}) {
    EXPECT_TRUE(setShadowMapSize(shadow, size)) << size;
    EXPECT_EQ(shadow.shadowMapSize, size);
  }
  // 32 and 0 are too small, 8192 and 65535 too large, and 96 is within the range but no power of
  // two. A refusal keeps the last accepted size, 4096.
  for (std::uint16_t size : {0, 32, 96, 8192, 65535}) {
    EXPECT_FALSE(setShadowMapSize(shadow, size)) << size;
    EXPECT_EQ(shadow.shadowMapSize, 4096);
  }
}

}  // namespace
