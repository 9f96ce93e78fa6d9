// Coordinate-system records with their orthographic origins, viewport
// entity headers, and the application record the drawing cannot lose.

#include <gtest/gtest.h>

#include "database/core/QeDbObjectModel.h"
#include "database/tables/QeDbUcsRecords.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"

namespace {

class UcsRecordTest : public BlockReferenceTest {
protected:
  // The record is added to the database, which gives it an id, but it is not entered in any table.
  QeDbUCSTableRecordPtr newUcs() {
    QeDbUCSTableRecordPtr ucs = QeDbUCSTableRecord::createObject();
    db->addObject(ucs.get());
    return ucs;
  }
};

TEST_F(UcsRecordTest, DxfOrthographicOriginsAndWhatIsWritten) {
  QeDbUCSTableRecordPtr ucs = newUcs();
  BlkDxfFiler in;
  in.db = db.get();
  in.addText(100, u"AcDbSymbolTableRecord");
  in.addText(100, u"AcDbUCSTableRecord");
  in.addText(2, u"Front");
  in.addInt(70, 0);
  in.point(10, 1, 1, 1);
  in.point(11, 0, 1, 0);
  in.point(12, -1, 0, 0);
  in.addInt(79, 0);
  // Group 71 names the view type that the next group 13 belongs to, so this pair sets the origin
  // of type 1 and the next pair that of type 2.
  in.addInt(71, 1);
  in.point(13, 1, 2, 3);
  in.addInt(71, 2);
  in.point(13, 4, 5, 6);
  ASSERT_EQ(ucs->readDxfFields(&in), 0);
  EXPECT_EQ(ucs->getName(), QeString(u"Front"));
  EXPECT_EQ(ucs->numOrthographicOrigins(), 2);
  EXPECT_EQ(ucs->orthographicOrigin(2), QeGePoint3d(4, 5, 6));
  // Type 3 was given no origin of its own, so the record's origin from group 10 comes back
  // instead.
  EXPECT_EQ(ucs->orthographicOrigin(3), QeGePoint3d(1, 1, 1));
  EXPECT_EQ(ucs->xAxis(), QeGeVector3d(0, 1, 0));
  // This call takes a position counted from 0, not a view type. With two entries the valid
  // positions are 0 and 1, so 2 raises although view type 2 has an origin.
  EXPECT_EQ(blkErrorCode([&] { ucs->orthographicOriginAt(2); }), eQeInvalidIndex);

  // View type 0: no base coordinate system written.
  BlkDxfFiler out;
  out.db = db.get();
  ucs->writeDxfFields(&out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 346), 0);
  // One group 71 is written for each of the two stored origins.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 71), 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 100), 2);

  // An origin before any view type is damage.
  BlkDxfFiler bad;
  bad.addText(100, u"AcDbSymbolTableRecord");
  bad.addText(100, u"AcDbUCSTableRecord");
  bad.point(13, 1, 2, 3);
  EXPECT_EQ(blkErrorCode([&] { newUcs()->readDxfFields(&bad); }), eQeInvalidIndex);
}

TEST_F(UcsRecordTest, DwgFieldsByVersion) {
  QeDbUCSTableRecordPtr base = newUcs();
  QeDbUCSTableRecordPtr ucs = newUcs();
  ucs->setAxes(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 1));
  ucs->setOrthographicOrigin(1, QeGePoint3d(7, 8, 9));
  ucs->setOrthographicViewType(1, base->objectId());
  // Version 21 carries neither the orthographic origins nor the base coordinate system, while
  // version 23 carries both. The origin and axes come back in either version.
  struct Case {
    int version;
    int entries;
    bool baseKept;
  } cases[] = {{21, 0, false}, {23, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, c.version);
    ucs->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbUCSTableRecordPtr back = newUcs();
    // If this entry for type 5 survived the read, the counts below would be 1 and 2 instead of 0
    // and 1.
    back->setOrthographicOrigin(5, QeGePoint3d());  // emptied by any read
    back->readDwgFields(&dwg);
    EXPECT_EQ(back->origin(), QeGePoint3d(1, 2, 3));
    EXPECT_EQ(back->yAxis(), QeGeVector3d(0, 0, 1));
    EXPECT_EQ(back->numOrthographicOrigins(), c.entries);
    EXPECT_EQ(back->orthographicViewType(), c.baseKept ? 1 : 0);
    // Compares two truth values, so for version 21 the test also fails if the base id does come
    // back.
    EXPECT_EQ(back->ucsImpl()->m_baseUcsId == base->objectId(), c.baseKept);
  }
}

TEST_F(UcsRecordTest, ViewportEntityHeaderKeepsItsState) {
  QeDbVXTableRecordPtr vx = QeDbVXTableRecord::createObject();
  db->addObject(vx.get());
  // A coordinate-system record stands in for the viewport entity, as the test only needs an id
  // that can be written and resolved again.
  QeDbUCSTableRecordPtr stand = newUcs();
  vx->setActive(true);
  vx->setViewportId(stand->objectId());
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 23);
  vx->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbVXTableRecordPtr back = QeDbVXTableRecord::createObject();
  db->addObject(back.get());
  back->readDwgFields(&dwg);
  EXPECT_TRUE(back->isActive());
  EXPECT_EQ(back->viewportId(), stand->objectId());
  back->setActive(false);
  EXPECT_FALSE(back->isActive());
}

// Only the second record of the viewport-entity table goes in by a name;
// unnamed records can be erased and unerased without name clashes.
TEST_F(UcsRecordTest, ViewportEntityTableNamesOnlyItsSecondRecord) {
  QeSmartPtr<QeDbVXTable> table = qedbCreateObject<QeDbVXTable>();
  db->addObject(table.get());
  std::vector<QeDbVXTableRecordPtr> records;
  for (int i = 0; i < 4; ++i) {
    records.push_back(QeDbVXTableRecord::createObject());
    const QeDbObjectId added = table->add(records.back().get());
    // Adding returns the id the record itself now has and makes the table its owner, with or
    // without a name.
    EXPECT_EQ(added, records.back()->objectId());
    EXPECT_EQ(records.back()->ownerId(), table->objectId());
  }
  const char16_t* const names[] = {u"", u"1", u"", u""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i]->getName().toUtf8(), QeString(names[i]).toUtf8()) << i;
  EXPECT_EQ(table->getIdAt(QeString(u"1")), records[1]->objectId());
  // A record without a name cannot be looked up by one, but the table still finds it by its id.
  EXPECT_TRUE(qedbTableHasId(table.get(), records[3]->objectId()));
  records[2]->impl()->setFlags(QeDbObjectFlags::kInTransaction);
  // Asserted, because bringing the record back on the next line means something only if it was
  // really erased.
  ASSERT_EQ(records[2]->erase(true), 0);
  EXPECT_EQ(records[2]->erase(false), 0);
}

TEST_F(UcsRecordTest, TheDrawingsOwnApplicationCannotBeErased) {
  QeDbObjectId acad = regapps->getIdAt(QeString(u"ACAD"));
  // Reuses the ACAD record if the fixture already made one and adds it otherwise, so the test does
  // not depend on that.
  if (acad.isNull()) acad = addRecord<QeDbRegAppTableRecord>(regapps.get(), u"ACAD")->objectId();
  const QeDbObjectId other = addRecord<QeDbRegAppTableRecord>(regapps.get(), u"OTHER")->objectId();
  QeDbObjectPtr record;
  ASSERT_EQ(acad.openObject(record, QeDb::kForWrite), 0);
  // The refusal arrives as a returned code, not as an exception, and leaves the record as it was.
  EXPECT_EQ(record->erase(true), eQeCantBeErased);
  EXPECT_FALSE(record->isErased());
  ASSERT_EQ(other.openObject(record, QeDb::kForWrite), 0);
  // Another application's record of the same class can be erased, which shows that the refusal
  // above is tied to the ACAD record and not to the class.
  EXPECT_EQ(record->erase(true), 0);
}

}  // namespace
