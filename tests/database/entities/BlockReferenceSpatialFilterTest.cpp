// The spatial filter of a clipped block reference: DXF and DWG fields, the
// definition and the clip boundary it hands out.

#include "database/core/QeDbDatabaseImpl.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"
#include "graphics/gi/QeGiClipBoundary.h"

namespace {

// Checks the filter that clips a block reference: how it is read and written as DXF groups and DWG
// fields, which boundaries it accepts and what it hands to the drawing code. Most tests run a
// filter against an in-memory filer or set its definition, then compare the stored fields or the
// values returned by getDefinition and getClipBoundary. The elevation is tied to the clip-space
// matrix, so setting one shows up in the other. The last test looks a filter up through the
// dictionaries of its reference.
class BlkSpatialFilterTest : public BlockReferenceTest {
protected:
  QeDbSpatialFilterPtr newFilter() {
    QeDbSpatialFilterPtr filter = QeDbSpatialFilter::createObject();
    db->addObject(filter.get());
    return filter;
  }
  // The groups of a filter as a file writes them, with the two matrices
  // given as 24 values.
  void addGroups(BlkDxfFiler& dxf, const std::vector<double>& matrices) {
    dxf.addText(100, u"AcDbFilter");
    dxf.addText(100, u"AcDbSpatialFilter");
    dxf.addInt(70, 2);
    dxf.point(10, 1, 2, 0);
    dxf.point(10, 3, 4, 0);
    dxf.point(210, 0, 0, 1);
    dxf.point(11, 5, 6, 7);
    dxf.addInt(71, 1);
    // With 72 at 0 no front distance follows, so each later group 40 belongs to the matrices. With
    // 72 at 1 the first 40 would be the distance.
    dxf.addInt(72, 0);
    dxf.addInt(73, 1);
    dxf.add(41, -5.0);
    for (double v : matrices) dxf.add(40, v);
  }
};

// Each value is its index plus one, so a matrix entry tells which group it was read from.
std::vector<double> matrixValues() {
  std::vector<double> v;
  for (int i = 0; i < 24; ++i) v.push_back(i + 1.0);
  return v;
}

}  // namespace

TEST_F(BlkSpatialFilterTest, DxfFieldsWithTheFrontClipOff) {
  QeDbSpatialFilterPtr filter = newFilter();
  BlkDxfFiler dxf;
  dxf.db = db.get();
  addGroups(dxf, matrixValues());
  // A group that does not belong to the filter, placed behind the matrices to show where reading
  // stops.
  dxf.addInt(0, 0);
  ASSERT_EQ(filter->readDxfFields(&dxf), 0);
  QeDbSpatialFilterImpl* f = filter->filterImpl();
  ASSERT_EQ(f->m_boundary.size(), 2u);
  EXPECT_TRUE(f->m_boundary[1].isEqualTo(QeGePoint2d(3, 4)));
  EXPECT_TRUE(f->m_origin.isEqualTo(QeGePoint3d(5, 6, 7)));
  EXPECT_TRUE(f->m_clipEnabled);
  EXPECT_FALSE(f->m_frontClipOn);
  // With the front clip off the field holds this huge distance instead of zero, which would be a
  // real plane.
  EXPECT_EQ(f->m_frontClip, 1e300);
  EXPECT_TRUE(f->m_backClipOn);
  EXPECT_EQ(f->m_backClip, -5.0);
  // Rows of the inverse block matrix, then of the clip-space matrix.
  EXPECT_EQ(f->m_inverseBlockMatrix.entry[0][0], 1.0);
  // Each matrix is stored as three rows of four values. Row 2, column 3 is index 2 * 4 + 3 = 11
  // and so holds 12; the same entry of the second matrix lies 12 values later and holds 24.
  EXPECT_EQ(f->m_inverseBlockMatrix.entry[2][3], 12.0);
  EXPECT_EQ(f->m_clipSpaceMatrix.entry[0][0], 13.0);
  EXPECT_EQ(f->m_clipSpaceMatrix.entry[2][3], 24.0);
  // The fourth row is not among the 24 values and stays that of an affine matrix.
  EXPECT_EQ(f->m_clipSpaceMatrix.entry[3][3], 1.0);
  EXPECT_EQ(dxf.nextItem(), 0);  // the group after the matrices is left
}

TEST_F(BlkSpatialFilterTest, DxfWithoutMatricesKeepsThemAndTooManyPointsFail) {
  QeDbSpatialFilterPtr filter = newFilter();
  BlkDxfFiler shortRecord;
  shortRecord.db = db.get();
  // The record ends after the back distance, with no matrix groups at all.
  addGroups(shortRecord, {});
  ASSERT_EQ(filter->readDxfFields(&shortRecord), 0);
  EXPECT_TRUE(filter->filterImpl()->m_clipSpaceMatrix.isEqualTo(QeGeMatrix3d()));

  BlkDxfFiler extra;
  extra.db = db.get();
  extra.addText(100, u"AcDbFilter");
  extra.addText(100, u"AcDbSpatialFilter");
  // Group 70 announces one point but two follow, and the surplus point makes the read throw.
  extra.addInt(70, 1);
  extra.point(10, 1, 2, 0);
  extra.point(10, 3, 4, 0);
  EXPECT_EQ(blkErrorCode([&] { newFilter()->readDxfFields(&extra); }), 28);
}

// The groups in the order a file holds them; a 2D point is its 10 and 20.
TEST_F(BlkSpatialFilterTest, DxfWriteOrder) {
  QeDbSpatialFilterPtr filter = newFilter();
  filter->setDefinition({QeGePoint2d(0, 0), QeGePoint2d(2, 1), QeGePoint2d(0, 3)}, QeGeVector3d(0, 0, 1), 4.0, 9.0,
                        -9.0, false);
  // The front clip is switched on and the back clip is not, so 72 is followed by its distance in
  // group 40 while 73 has no 41 after it.
  filter->setFrontClip(true, 9.0);
  BlkDxfFiler out;
  out.db = db.get();
  filter->writeDxfFields(&out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  // Groups written ahead of this marker are not the filter's own, so positions are counted from
  // here.
  const int start = out.findGroup(100, QeString(u"AcDbFilter"));
  ASSERT_GE(start, 0);
  // The three boundary points take two entries each, whereas the normal (210) and the origin (11)
  // are one entry each.
  std::vector<int> expected = {100, 100, 70, 10, 20, 10, 20, 10, 20, 210, 11, 71, 72, 40, 73};
  for (int i = 0; i < 24; ++i) expected.push_back(40);
  EXPECT_EQ(std::vector<int>(codes.begin() + start, codes.end()), expected);
  EXPECT_EQ(std::get<std::int64_t>(out.groups[start + 11].value), 0);      // 71: not enabled
  EXPECT_EQ(std::get<double>(out.groups[start + 13].value), 9.0);          // 40: front distance
  // Skips the 15 leading groups and the 12 values of the inverse block matrix, then takes index 11
  // of the clip-space matrix. An elevation of 4 along +z appears there as -4, which brings the
  // clip plane to z = 0.
  EXPECT_EQ(std::get<double>(out.groups[start + 15 + 12 + 11].value), -4.0);  // clip-space z translation
}

// A file filer carries the boundary without the inverted state; a copy filer carries the flag and
// the outline too. Reading depends on the filer type in the same way as writing, otherwise the
// fields would be read out of step.
TEST_F(BlkSpatialFilterTest, InvertedFlagTravelsWithCopiesOnly) {
  for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy}) {
    QeDbSpatialFilterPtr filter = newFilter();
    filter->setDefinition({QeGePoint2d(0, 0), QeGePoint2d(2, 2)}, QeGeVector3d(0, 0, 1), 0, 0, 0, true);
    filter->setInverted(true);
    filter->filterImpl()->m_invertedOutline = {QeGePoint2d(0, 0), QeGePoint2d(5, 0), QeGePoint2d(5, 5)};
    BlkDwgFiler dwg(db.get(), type, QeDbVersion::kAC1027);
    filter->writeDwgFields(&dwg);
    dwg.rewind();
    QeDbSpatialFilterPtr back = newFilter();
    back->readDwgFields(&dwg);
    const bool copy = type == QeDbFilerType::kCopy;
    EXPECT_EQ(back->isInverted(), copy) << type;
    EXPECT_EQ(back->filterImpl()->m_invertedOutline.size(), copy ? 3u : 0u) << type;
    EXPECT_EQ(back->filterImpl()->m_boundary.size(), 2u) << type;
  }
}

TEST_F(BlkSpatialFilterTest, DwgPointCountBeyondTheDataFails) {
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, QeDbVersion::kAC1027);
  // The count claims 30000 points, but only 8 bytes follow, half of one 2D point. The read has to
  // fail, and the test accepts any error code.
  dwg.wrInt16(30000);
  dwg.wrDouble(1.0);
  dwg.rewind();
  EXPECT_NE(blkErrorCode([&] { newFilter()->readDwgFields(&dwg); }), 0);
}

TEST_F(BlkSpatialFilterTest, DefinitionAndClipBoundary) {
  QeDbSpatialFilterPtr filter = newFilter();
  // This matrix moves the plane z = 5 to z = 0, so getDefinition must report the elevation as the
  // negated translation, 5.
  QeGeMatrix3d clipSpace = QeGeMatrix3d::translation(QeGeVector3d(0, 0, -5));
  filter->setMatrices(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0)), clipSpace);
  std::vector<QeGePoint2d> points;
  QeGeVector3d normal;
  double elevation = 0, front = 0, back = 0;
  bool enabled = false;
  filter->getDefinition(points, normal, elevation, front, back, enabled);
  EXPECT_DOUBLE_EQ(elevation, 5.0);
  // The variable starts as false, so this shows that a new filter is enabled by default.
  EXPECT_TRUE(enabled);

  QeGiClipBoundary boundary;
  filter->getClipBoundary(boundary, enabled, false);
  EXPECT_TRUE(boundary.xToClipSpace.isEqualTo(clipSpace));
  EXPECT_DOUBLE_EQ(boundary.inverseBlockRefXForm.entry[0][3], 1.0);

  // A clip space whose first two axes are parallel is no coordinate system.
  QeGeMatrix3d flat;
  // Together with the next line this makes the second column (1, 0, 0), equal to the first. The
  // matrix has no inverse, and the boundary gets the identity in its place.
  flat.entry[0][1] = 1.0;
  flat.entry[1][1] = 0.0;
  filter->setMatrices(QeGeMatrix3d(), flat);
  filter->getClipBoundary(boundary, enabled, false);
  EXPECT_TRUE(boundary.xToClipSpace.isEqualTo(QeGeMatrix3d()));
}

// A boundary is two corners or a polygon whose edges do not cross; any
// other is refused and the filter keeps what it had.
TEST_F(BlkSpatialFilterTest, ABoundaryTheClipperCannotCutWithIsRefused) {
  using P = QeGePoint2d;
  struct Case {
    const char* what;
    std::vector<P> boundary;
    bool taken;
  } const cases[] = {
      {"empty", {}, false},
      {"one point", {P(1, 1)}, false},
      {"rectangle by its corners", {P(0, 0), P(4, 3)}, true},
      {"triangle", {P(0, 0), P(4, 0), P(0, 3)}, true},
      {"square closed on its first point", {P(0, 0), P(4, 0), P(4, 4), P(0, 4), P(0, 0)}, true},
      {"two points closed on the first", {P(0, 0), P(4, 3), P(0, 0)}, false},
      {"bow tie", {P(0, 0), P(4, 4), P(4, 0), P(0, 4)}, false},
      {"concave", {P(0, 0), P(6, 0), P(6, 6), P(3, 2), P(0, 6)}, true},
  };
  // Each case starts from this accepted definition, so a refusal can be told from a change.
  const std::vector<P> kept = {P(-1, -1), P(9, 9)};
  for (const Case& c : cases) {
    QeDbSpatialFilterPtr filter = newFilter();
    filter->setDefinition(kept, QeGeVector3d(0, 0, 1), 2.0, 0, 0, true);
    // Boundary, normal, elevation and enabled flag all differ from the first call, so a refused
    // call that had already stored some of them would be noticed.
    const int code = blkErrorCode([&] { filter->setDefinition(c.boundary, QeGeVector3d(1, 0, 0), 7.0, 0, 0, false); });
    EXPECT_EQ(code, c.taken ? 0 : 5) << c.what;
    std::vector<P> points;
    QeGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    filter->getDefinition(points, normal, elevation, front, back, enabled);
    // The closed square reports all five points: its repeated last point is accepted and also
    // kept.
    EXPECT_EQ(points.size(), c.taken ? c.boundary.size() : kept.size()) << c.what;
    EXPECT_EQ(normal, c.taken ? QeGeVector3d(1, 0, 0) : QeGeVector3d(0, 0, 1)) << c.what;
    // The kept definition is enabled and the new one is not, so the flag is true exactly when the
    // boundary was refused.
    EXPECT_EQ(enabled, !c.taken) << c.what;
  }
}

TEST_F(BlkSpatialFilterTest, FrameIsDrawnAsXclipframeSays) {
  // A frame value of 0 is not drawn, 1 is drawn on screen and in plots, and 2 on screen only.
  struct Case {
    int frame;
    bool plotting;
    bool drawn;
  } cases[] = {{2, false, true}, {2, true, false}, {1, true, true}, {1, false, true}, {0, false, false}, {0, true, false}};
  // One filter serves all cases, which shows that the header variable is read at each call and not
  // remembered.
  QeDbSpatialFilterPtr filter = newFilter();
  for (const Case& c : cases) {
    QeDbDatabase::getImpl(db.get())->m_header.m_XCLIPFRAME = static_cast<std::int16_t>(c.frame);
    QeGiClipBoundary boundary;
    bool enabled = false;
    filter->getClipBoundary(boundary, enabled, c.plotting);
    EXPECT_EQ(boundary.drawBoundary, c.drawn) << c.frame << " " << c.plotting;
  }
  // A filter outside any database has no header to ask, and then no frame is drawn.
  QeDbSpatialFilterPtr detached = QeDbSpatialFilter::createObject();
  QeGiClipBoundary boundary;
  bool enabled = false;
  detached->getClipBoundary(boundary, enabled, false);
  EXPECT_FALSE(boundary.drawBoundary);
}

// The lookup goes from the extension dictionary to ACAD_FILTER and on to SPATIAL. A missing step
// gives a null result, but an entry of another class throws.
TEST_F(BlkSpatialFilterTest, EntryOfAnotherClassIsRefused) {
  auto block = addBlock(u"B");
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  EXPECT_TRUE(qedbSpatialFilterOf(reference.get()).isNull());
  reference->createExtensionDictionary();
  QeDbObjectPtr extObject;
  ASSERT_EQ(reference->extensionDictionaryId().openObject(extObject, QeDb::kForWrite), 0);
  QeDbDictionaryPtr ext = QeDbDictionary::cast(extObject.get());
  QeSmartPtr<QeDbDictionary> filters = newDictionary();
  ext->putByName(QeString(u"ACAD_FILTER"), filters.get());
  // ACAD_FILTER exists now but has no SPATIAL entry, which still counts as no filter.
  EXPECT_TRUE(qedbSpatialFilterOf(reference.get()).isNull());
  filters->putByName(QeString(u"SPATIAL"), newDictionary().get());
  EXPECT_EQ(blkErrorCode([&] { qedbSpatialFilterOf(reference.get()); }), 63);
}
