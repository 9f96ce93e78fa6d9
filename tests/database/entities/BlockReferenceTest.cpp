/*
 * Checks block references through their public calls and, where a rule is kept in a field, through
 * the implementation object. The usual path is that a test makes a block, inserts it in model
 * space, sets fields and reads them back. The filing tests write a reference to an in-memory
 * filer, put it back to its start and let a second reference read it, so writer and reader have to
 * agree. Failures come in two forms: some methods return a code, while others raise an error that
 * blkErrorCode turns into a number, 0 meaning none. The last tests cover what reaches beyond one
 * object: extents, explode, audit, undo and the handing over of an identity.
 */
#include <algorithm>
// Block references: fields, transform, attributes, DWG and DXF filing.

#include <cmath>
#include <limits>
#include <numbers>

#include "BlockReferenceTestSupport.h"
#include "tests/database/core/ClassesForOneTest.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbLine.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The tolerance is absolute, so it suits the small factors used here. A NaN component fails too,
// because no comparison with NaN holds.
void expectScale(const QeGeScale3d& s, double x, double y, double z) {
  EXPECT_NEAR(s.sx, x, 1e-9);
  EXPECT_NEAR(s.sy, y, 1e-9);
  EXPECT_NEAR(s.sz, z, 1e-9);
}

}  // namespace

TEST_F(BlockReferenceTest, NewReferenceHasDefaults) {
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  EXPECT_TRUE(reference->position().isEqualTo(QeGePoint3d(0, 0, 0)));
  expectScale(reference->scaleFactors(), 1, 1, 1);
  // Compared exactly: a default is a stored 0, not the result of arithmetic.
  EXPECT_EQ(reference->rotation(), 0.0);
  EXPECT_TRUE(reference->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(reference->blockTableRecord().isNull());
  EXPECT_TRUE(reference->attributeIterator()->done());
}

TEST_F(BlockReferenceTest, ScaleFactorsOutsideTheValidRangeAreRefused) {
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  // The bad value goes in y alone, with x and z at 1, so one component is enough for the refusal.
  // Zero and 1e-16 are too small, 1e100 too large in either sign, and NaN fits no range.
  for (double bad : {1e-16, 0.0, 1e100, -1e100, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(blkErrorCode([&] { reference->setScaleFactors(QeGeScale3d(1.0, bad, 1.0)); }), 5) << bad;
  }
  // A refused call must store nothing, so the default factors still stand after five of them.
  expectScale(reference->scaleFactors(), 1, 1, 1);
}

TEST_F(BlockReferenceTest, UniformOnlyBlockAcceptsMagnitudesOnly) {
  auto block = addBlock(u"UNI");
  // Mode 1 restricts the block to uniform scales. The rule belongs to the block, and the reference
  // has to ask its block when a scale is set.
  qedbblock::setScalingMode(block.get(), 1);
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  // Sizes are compared without their signs: |2|, |-2| and |2| agree, so a mirrored uniform scale
  // passes, while (1, 2, 1) is refused.
  reference->setScaleFactors(QeGeScale3d(2, -2, 2));
  expectScale(reference->scaleFactors(), 2, -2, 2);
  EXPECT_EQ(blkErrorCode([&] { reference->setScaleFactors(QeGeScale3d(1, 2, 1)); }), 137);
}

TEST_F(BlockReferenceTest, RotationIsNormalised) {
  struct Case {
    // An angle is brought into one turn: -0.5 goes up to about 5.783 and 7.0 down to about 0.717.
    // A full turn stays as it is and does not become 0, so the upper end belongs to the range. At
    // 1e16 neighbouring doubles lie 2 apart, so no useful angle is left and 0 is expected.
    double in, out;
  } cases[] = {{-0.5, 2 * kPi - 0.5}, {7.0, 7.0 - 2 * kPi}, {1e16, 0.0}, {2 * kPi, 2 * kPi}, {1.0, 1.0}};
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  for (const Case& c : cases) {
    reference->setRotation(c.in);
    EXPECT_NEAR(reference->rotation(), c.out, 1e-12) << c.in;
  }
  // NaN is not refused here, as it is for a scale: it is replaced by 0.
  reference->setRotation(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(reference->rotation(), 0.0);
}

TEST_F(BlockReferenceTest, MirrorTransformFlipsXScaleAndTurnsHalfWay) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeGeMatrix3d mirror;
  // The matrix starts as the identity, so one changed entry gives diag(1, -1, 1).
  mirror.entry[1][1] = -1.0;  // mirror in the x axis
  EXPECT_EQ(reference->transformBy(mirror), 0);
  // A mirror is held as a negative x scale and a turn. The half turn diag(-1, -1, 1) times the
  // scale (-1, 1, 1) gives diag(1, -1, 1), which is the mirror asked for.
  expectScale(reference->scaleFactors(), -1, 1, 1);
  EXPECT_NEAR(reference->rotation(), kPi, 1e-12);
  EXPECT_TRUE(reference->blockTransform().isEqualTo(mirror));

  // Mirrored again, in the y axis this time: x comes back positive.
  QeGeMatrix3d other;
  // The product of both mirrors is diag(-1, -1, 1), a plain half turn. The two signs cancel, so
  // the scale is 1 again and the angle stays at pi.
  other.entry[0][0] = -1.0;
  EXPECT_EQ(reference->transformBy(other), 0);
  expectScale(reference->scaleFactors(), 1, 1, 1);
  EXPECT_NEAR(reference->rotation(), kPi, 1e-12);
}

TEST_F(BlockReferenceTest, NearlyOneScaleSnapsToOne) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  EXPECT_EQ(reference->transformBy(QeGeMatrix3d::scaling(0.999999999)), 0);
  // Compared exactly: a factor 1e-9 away from 1 is stored as 1 itself, which keeps rounding from
  // piling up over many transforms.
  EXPECT_EQ(reference->scaleFactors().sx, 1.0);
  EXPECT_EQ(reference->transformBy(QeGeMatrix3d::scaling(0.99999)), 0);
  // A difference of 1e-5 is a real scale and is kept. The narrow tolerance also shows that the
  // first call left exactly 1 behind: with 0.999999999 still stored, the product would be off by
  // about 1e-9.
  EXPECT_NEAR(reference->scaleFactors().sx, 0.99999, 1e-12);
}

TEST_F(BlockReferenceTest, NonUniformTransformIsRefused) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  // The refusal is returned, not raised, with the same 137 that setScaleFactors raises for a
  // uniform-only block. This block has no such mode set, so here the matrix itself is at fault.
  EXPECT_EQ(reference->transformBy(QeGeMatrix3d::scaling(QeGeScale3d(1, 2, 1))), 137);
  expectScale(reference->scaleFactors(), 1, 1, 1);
}

// A singular matrix must leave the reference whole: no zero scales, no NaN.
TEST_F(BlockReferenceTest, SingularTransformChangesNothing) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  reference->setPosition(QeGePoint3d(1, 2, 3));
  QeGeMatrix3d zero;
  // Just the diagonal of the linear part is cleared; the rest keeps its identity values. Every
  // direction collapses, so neither a scale nor a normal could be drawn from the product.
  zero.entry[0][0] = zero.entry[1][1] = zero.entry[2][2] = 0.0;
  // The exact code is left open: callers may rely on a non-zero answer and on the unchanged fields
  // checked below.
  EXPECT_NE(reference->transformBy(zero), 0);
  expectScale(reference->scaleFactors(), 1, 1, 1);
  EXPECT_TRUE(reference->position().isEqualTo(QeGePoint3d(1, 2, 3)));
  EXPECT_TRUE(reference->normal().isEqualTo(QeGeVector3d(0, 0, 1)));
}

TEST_F(BlockReferenceTest, BlockTransformRoundTripsThroughItsFields) {
  auto block = addBlock(u"B");
  // An origin away from zero makes the matrix's translation differ from the insertion point, so
  // the test would notice if either direction left the origin out.
  qedbblock::setOrigin(block.get(), QeGePoint3d(10, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  reference->setPosition(QeGePoint3d(5, 6, 7));
  // The minus sign is on x because that is where a mirror is held, as the mirror test shows. A
  // left-handed matrix alone cannot say which axis was negative, so this choice lets the factors
  // come back as they were set.
  reference->setScaleFactors(QeGeScale3d(-2, 3, 4));
  reference->setRotation(0.7);
  const QeGeMatrix3d m = reference->blockTransform();
  // The block's origin lands on the insertion point.
  QeGePoint3d origin(10, 0, 0);
  origin.transformBy(m);
  EXPECT_TRUE(origin.isEqualTo(QeGePoint3d(5, 6, 7)));

  QeDbBlockReferencePtr other = addReference(block->objectId());
  // The second reference inserts the same block, and it has to: the position is found by taking
  // that block's origin (10, 0, 0) through the matrix, which gives (5, 6, 7).
  ASSERT_EQ(other->setBlockTransform(m), 0);
  EXPECT_TRUE(other->position().isEqualTo(QeGePoint3d(5, 6, 7)));
  expectScale(other->scaleFactors(), -2, 3, 4);
  // The angle comes back from matrix entries through trigonometry, so it is compared with a
  // tolerance.
  EXPECT_NEAR(other->rotation(), 0.7, 1e-9);
}

TEST_F(BlockReferenceTest, DegenerateBlockTransformIsRefusedWithoutNaN) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeGeMatrix3d flat;
  flat.entry[2][2] = 0.0;  // zero z axis: perpendicular to everything
  EXPECT_EQ(reference->setBlockTransform(flat), 5);
  QeGeMatrix3d skew;
  // The y column becomes (1, 1, 0), whose product with the x axis (1, 0, 0) is 1 instead of 0. A
  // reference has no field for shear, so such a matrix cannot be held.
  skew.entry[0][1] = 1.0;  // y axis not perpendicular to x
  EXPECT_EQ(reference->setBlockTransform(skew), 5);
  const QeGeScale3d s = reference->scaleFactors();
  // Checked apart from the values, to tell a division by a zero length from an ordinary wrong
  // factor.
  EXPECT_TRUE(std::isfinite(s.sx) && std::isfinite(s.sy) && std::isfinite(s.sz));
  expectScale(s, 1, 1, 1);
}

TEST_F(BlockReferenceTest, SetNormalKeepsThePlaneCoordinates) {
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  // Set while the normal is still +z, where plane and world coordinates are the same, so (1, 2, 3)
  // is also the point in the plane.
  reference->setPosition(QeGePoint3d(1, 2, 3));
  reference->setNormal(QeGeVector3d(0, 0, -1));
  // The arbitrary axis of (0,0,-1) mirrors x: (1,2,3) in the plane is (-1,2,-3).
  EXPECT_TRUE(reference->position().isEqualTo(QeGePoint3d(-1, 2, -3)));
  // A zero vector has no direction to make into a unit normal, so it is refused with 5.
  EXPECT_EQ(blkErrorCode([&] { reference->setNormal(QeGeVector3d(0, 0, 0)); }), 5);
}

// ---------------------------------------------------------------------------
// Attributes and the sequence end

TEST_F(BlockReferenceTest, AttributesIterateInOrderSkippingErased) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  addAttribute(reference.get(), u"A", u"1");
  QeDbAttributePtr second = addAttribute(reference.get(), u"B", u"2");
  addAttribute(reference.get(), u"C", u"3");
  // Erasing marks the attribute but does not take it out of the reference's list; the iterator is
  // what passes over it.
  second->erase(true);
  const auto list = attributesOf(reference.get());
  // The pairs are tag and value. With B gone, C moves up to index 1, so its value 3 is looked for
  // there.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, QeString(u"A"));
  EXPECT_EQ(list[1].second, QeString(u"3"));
}

TEST_F(BlockReferenceTest, OnlyAttributesJoinTheList) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  QeDbTextPtr text = QeDbText::createObject();
  // The cast only quiets the compiler: the object is still a plain text, and the list must find
  // out its real class at run time. An attribute derives from text, so being a text is not enough.
  EXPECT_EQ(blkErrorCode([&] { reference->appendAttribute(reinterpret_cast<QeDbAttribute*>(text.get())); }), 25);
  QeSmartPtr<QeDbAttributeDefinition> definition = QeDbAttributeDefinition::createObject();
  // A definition carries a tag as well, but it belongs to the block and not to an insert, so it
  // gets the same 25.
  EXPECT_EQ(blkErrorCode([&] { reference->appendAttribute(reinterpret_cast<QeDbAttribute*>(definition.get())); }), 25);
}

TEST_F(BlockReferenceTest, SequenceEndCannotBeErasedAlone) {
  QeDbSequenceEndPtr end = QeDbSequenceEnd::createObject();
  db->addObject(end.get());
  // The end closes its owner's list and goes only with that owner. The refusal is a returned 116,
  // and the object must not be marked erased on the way.
  EXPECT_EQ(end->erase(true), 116);
  EXPECT_FALSE(end->isErased());
}

// ---------------------------------------------------------------------------
// DWG

TEST_F(BlockReferenceTest, ScaleCodeChoosesTheShortestForm) {
  // The first bit says whether the three factors are equal, the second whether x is 1 and so is
  // left out. (2, 2, 2) gives 1, 0 and one raw double; (1, 2, 3) gives 0, 1 and two doubles packed
  // against a default; (2, 3, 2) gives 0, 0, a raw x and the two packed ones.
  struct Case {
    QeGeScale3d scale;
    std::vector<std::string> calls;
  } cases[] = {
      {QeGeScale3d(1, 1, 1), {"B1", "B1"}},
      {QeGeScale3d(2, 2, 2), {"B1", "B0", "RD"}},
      {QeGeScale3d(1, 2, 3), {"B0", "B1", "DD", "DD"}},
      {QeGeScale3d(2, 3, 2), {"B0", "B0", "RD", "DD", "DD"}},
  };
  for (const Case& c : cases) {
    BlkRecordingFiler filer(db.get(), QeDbFilerType::kFile, 23);
    qedbWriteScaleDwg(&filer, c.scale);
    EXPECT_EQ(filer.calls, c.calls);
    // The filer plays back its own record, so the reader has to make the same calls in the same
    // order as the writer.
    filer.rewind();
    const QeGeScale3d back = qedbReadScaleDwg(&filer);
    expectScale(back, c.scale.sx, c.scale.sy, c.scale.sz);
  }
}

TEST_F(BlockReferenceTest, CopyFilerAndR14CarryThreePlainDoubles) {
  for (auto [type, version] : {std::pair{QeDbFilerType::kCopy, 31}, std::pair{QeDbFilerType::kFile, 21}}) {
    QeDbBlockReferencePtr reference = addReference(addBlock(type == 1 ? u"C1" : u"C2")->objectId());
    // Equal factors are chosen on purpose: the bit-coded form would shorten them to two bits and
    // one double, so a plain double at index 3 shows that the code is not used.
    reference->setScaleFactors(QeGeScale3d(2, 2, 2));
    BlkRecordingFiler filer(db.get(), type, version);
    reference->writeReferenceDwg(&filer);
    // Point (3 doubles), scale (3 doubles), rotation, normal (3 doubles).
    ASSERT_GE(filer.calls.size(), 7u);
    // Indices 3 to 5 hold the three factors, after the three doubles of the point. The first and
    // last are checked, as a shortened form would shift them.
    EXPECT_EQ(filer.calls[3], "BD");
    EXPECT_EQ(filer.calls[5], "BD");
  }
}

// The parameter is a pair of filer type and file version, supplied by the instantiation further
// down.
class BlockReferenceDwgTest : public BlockReferenceTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// The attribute list survives the DWG image: chained (R13-R15 files), as an
// owned-id list (later files) and in copy filers.
TEST_P(BlockReferenceDwgTest, RoundTripKeepsFieldsAndAttributes) {
  const auto [type, version] = GetParam();
  auto block = addBlock(u"B");
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  reference->setPosition(QeGePoint3d(1, 2, 3));
  reference->setScaleFactors(QeGeScale3d(1, 2, 3));
  reference->setRotation(0.25);
  reference->setNormal(QeGeVector3d(0, 0, -1));
  addAttribute(reference.get(), u"TAG1", u"one");
  addAttribute(reference.get(), u"TAG2", u"two");
  // The end has to exist before the image is written, since its id is compared with the copy's at
  // the close of the test.
  reference->referenceImpl()->ensureSequenceEnd();
  // Read after setNormal, which keeps the plane coordinates and so moves the world point from (1,
  // 2, 3) to (-1, 2, -3).
  const QeGePoint3d position = reference->position();

  QeDbBlockReferencePtr copy = blkReferenceThroughDwg(db.get(), reference.get(), modelSpace->objectId(), type, version);
  ASSERT_TRUE(copy);

  EXPECT_EQ(copy->blockTableRecord(), block->objectId());
  EXPECT_TRUE(copy->position().isEqualTo(position));
  expectScale(copy->scaleFactors(), 1, 2, 3);
  EXPECT_NEAR(copy->rotation(), 0.25, 1e-12);
  EXPECT_TRUE(copy->normal().isEqualTo(QeGeVector3d(0, 0, -1)));
  if (type == QeDbFilerType::kCopy) return;  // the copy filer drops the list (copied apart)
  const auto list = attributesOf(copy.get());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], std::make_pair(QeString(u"TAG1"), QeString(u"one")));
  EXPECT_EQ(list[1], std::make_pair(QeString(u"TAG2"), QeString(u"two")));
  // The same id is expected, not an equal object: both references name one sequence end in the
  // shared database.
  EXPECT_EQ(copy->sequenceEndId(), reference->sequenceEndId());
  // Version 21 leaves the copy unlisted with its block, while 23, 25 and 31 mark it as listed
  // already.
  EXPECT_EQ(copy->isRegistered(), version >= 22);
}

// The normal answers as set, along z or not, through every filer, a copy
// and an undo; a reference along z holds no room for it after any of them.
TEST_F(BlockReferenceTest, TheNormalAnswersAsSetAndAlongZTakesNoRoom) {
  auto block = addBlock(u"B");
  // Checks the answer and the storage together. The extra room is taken for whatever differs from
  // (0, 0, 1), so the opposite direction (0, 0, -1) needs it as well.
  auto expectNormal = [](const QeDbBlockReference* r, const QeGeVector3d& n, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(r->normal().isEqualTo(n));
    EXPECT_EQ(r->referenceImpl()->m_offAxis.has(), !n.isEqualTo(QeGeVector3d(0, 0, 1)));
  };
  // The three directions are the default, a slanted unit vector (0.36 + 0.64 = 1) and the reversed
  // default, which lies along z but still has to be stored.
  for (const QeGeVector3d& normal : {QeGeVector3d(0, 0, 1), QeGeVector3d(0, 0.6, 0.8), QeGeVector3d(0, 0, -1)}) {
    SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
    QeDbBlockReferencePtr reference = addReference(block->objectId());
    reference->setPosition(QeGePoint3d(1, 2, 3));
    reference->setNormal(normal);
    expectNormal(reference.get(), normal, "set");
    // Taken once the normal is set, because setting it moves the world point; the copies are
    // compared with this value.
    const QeGePoint3d position = reference->position();
    for (auto [type, version] : {std::pair{QeDbFilerType::kFile, 21}, std::pair{QeDbFilerType::kFile, 31},
                                 std::pair{QeDbFilerType::kCopy, 31}}) {
      QeDbBlockReferencePtr copy =
          blkReferenceThroughDwg(db.get(), reference.get(), modelSpace->objectId(), type, version);
      ASSERT_TRUE(copy);
      expectNormal(copy.get(), normal, type == QeDbFilerType::kCopy ? "copy filer" : "DWG");
      EXPECT_TRUE(copy->position().isEqualTo(position));
    }
    QeDbBlockReferencePtr back = blkThroughDxf(db.get(), reference.get(), modelSpace->objectId());
    ASSERT_TRUE(back);
    expectNormal(back.get(), normal, "DXF");
    EXPECT_TRUE(back->position().isEqualTo(position));
    QeDbBlockReferencePtr copied = QeDbBlockReference::createObject();
    // Copying goes through no filer, so it has to carry the optional normal by itself.
    copied->assignFrom(reference.get());
    expectNormal(copied.get(), normal, "copied");

    // Undone either way: along z to off it, off it back along z.
    const QeGeVector3d other = normal.isEqualTo(QeGeVector3d(0, 0, 1)) ? QeGeVector3d(1, 0, 0) : QeGeVector3d(0, 0, 1);
    const QeDbObjectId id = reference->objectId();
    // Must happen before the object is opened for writing through its id below; a handle still
    // held here would stand in the way.
    reference = nullptr;  // closed
    db->setUndoRecording(true);
    // The mark comes after recording starts and before the change, so one undo covers the new
    // normal and nothing earlier.
    db->setUndoMark();
    {
      // The inner scope closes the object before undo runs, so the change is complete and nobody
      // holds the reference while it is put back.
      QeDbBlockReferencePtr opened = QeDbBlockReference::cast(id.openObjectOrThrow(QeDb::kForWrite).get());
      opened->setNormal(other);
      expectNormal(opened.get(), other, "changed");
    }
    db->undo();
    // Switched off again so that the references made for the next direction are not recorded.
    db->setUndoRecording(false);
    // Opened anew through the id, so the check sees what the database holds after the undo and not
    // an old pointer.
    QeDbBlockReferencePtr reopened = QeDbBlockReference::cast(id.openObjectOrThrow(QeDb::kForRead).get());
    expectNormal(reopened.get(), normal, "undone");
  }
}

// The versions stand on both sides of 22, where the registered flag changes. The copy filer is the
// one that ends the test before the list checks.
INSTANTIATE_TEST_SUITE_P(Filers, BlockReferenceDwgTest,
                         ::testing::Values(std::pair{QeDbFilerType::kFile, 21}, std::pair{QeDbFilerType::kFile, 23},
                                           std::pair{QeDbFilerType::kFile, 25}, std::pair{QeDbFilerType::kFile, 31},
                                           std::pair{QeDbFilerType::kCopy, 31}));

TEST_F(BlockReferenceTest, ZeroScaleReadFromDwgBecomesOne) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  // The copy filer stores plain doubles with no packing, so the byte position of each field can be
  // worked out.
  BlkDwgFiler filer(db.get(), QeDbFilerType::kCopy, 31);
  reference->writeReferenceDwg(&filer);
  // Patch the stored y scale (the fifth double) to 0.
  std::vector<std::uint8_t> bytes = filer.bytes();
  const double zero = 0.0;
  // Three doubles of position and the x scale come first, so y starts at byte 4 * 8 = 32.
  std::memcpy(bytes.data() + 4 * sizeof(double), &zero, sizeof zero);
  BlkDwgFiler patched(db.get(), QeDbFilerType::kCopy, 31);
  patched.wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // Handles are kept apart from the bytes, so the patched filer needs them too, or the reader
  // would find no block id.
  patched.handles = filer.handles;
  patched.rewind();
  QeDbBlockReferencePtr copy = QeDbBlockReference::createObject();
  copy->readReferenceDwg(&patched);
  // The image held (1, 0, 1). A zero factor would flatten the block and leave a transform without
  // an inverse, so the reader puts 1 in its place.
  expectScale(copy->scaleFactors(), 1, 1, 1);
}

// A damaged image's angle and normal are made sound as they are read, in
// every filer's form.
TEST_F(BlockReferenceTest, DwgReadMakesTheAngleAndTheNormalSound) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  // The fields are written directly because the public setters would bring the angle into range
  // before it could reach the image.
  reference->referenceImpl()->m_rotation = 7.0;
  reference->referenceImpl()->setNormalField(QeGeVector3d(0, 3, 4));
  for (const auto& [type, version] : {std::pair{QeDbFilerType::kCopy, 31}, std::pair{QeDbFilerType::kFile, 31},
                                      std::pair{QeDbFilerType::kFile, 21}}) {
    SCOPED_TRACE(testing::Message() << type << " " << version);
    BlkDwgFiler filer(db.get(), type, version);
    reference->writeReferenceDwg(&filer);
    filer.rewind();
    QeDbBlockReferencePtr copy = QeDbBlockReference::createObject();
    copy->readReferenceDwg(&filer);
    // One turn is taken off: 7.0 becomes about 0.717, as setRotation would give.
    EXPECT_NEAR(copy->rotation(), 7.0 - 2 * M_PI, 1e-12);
    // (0, 3, 4) has length 5, so dividing by it gives (0, 0.6, 0.8).
    EXPECT_TRUE(copy->normal().isEqualTo(QeGeVector3d(0, 0.6, 0.8)));
  }
}

// A DWG read settles whether the block's record lists the reference, by
// the filer that reads it.
TEST_F(BlockReferenceTest, DwgReadSettlesWhetherTheBlockListsTheReference) {
  auto block = addBlock(u"L");
  QeDbBlockReferencePtr listed = addReference(block->objectId());
  // The cases compare against this state, so the reference has to be listed with its block before
  // the first of them.
  ASSERT_TRUE(listed->isRegistered());
  struct Case {
    int type;
    int version;
    bool itself;  // the listed reference reads its own image
    bool registered;
  };
  // Reading an id translation clears the flag of another object but not of the listed reference
  // reading its own image; these two rows differ in that alone.
  const Case cases[] = {
      {QeDbFilerType::kFile, 21, false, false}, {QeDbFilerType::kFile, 31, false, true},
      {QeDbFilerType::kCopy, 31, false, false}, {QeDbFilerType::kDeepClone, 31, false, false},
      {QeDbFilerType::kUndo, 31, false, true},  {QeDbFilerType::kIdXlate, 31, false, false},
      {QeDbFilerType::kIdXlate, 31, true, true}, {QeDbFilerType::kIdFiler, 31, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.version << (c.itself ? " itself" : ""));
    BlkDwgFiler filer(db.get(), c.type, c.version);
    listed->writeReferenceDwg(&filer);
    filer.rewind();
    QeDbBlockReferencePtr reader = listed;
    if (!c.itself) {
      reader = QeDbBlockReference::createObject();
      // Owned by model space but not yet pointing at a block, so nothing but the read can connect
      // it to one.
      db->addObject(reader.get(), modelSpace->objectId());
      // Not in the block's list: only a filer that settles it says so.
      reader->referenceImpl()->setRegistered(true);
    }
    ASSERT_EQ(blkErrorCode([&] { reader->readReferenceDwg(&filer); }), 0);
    EXPECT_EQ(reader->blockTableRecord(), block->objectId());
    // The flag was forced to true for a new reader, so false shows that the read cleared it. Where
    // true is expected, the row shows that the read either set the flag or left it standing.
    EXPECT_EQ(reader->isRegistered(), c.registered);
  }
}

// Release 12 INSERTs carry the array of a multiple insert in the record: a
// multiple insert takes it, a plain reference reads past it.
TEST_F(BlockReferenceTest, R12InsertCarriesTheArrayOfAMultipleInsert) {
  auto block = addBlock(u"A");
  for (bool multiple : {true, false}) {
    SCOPED_TRACE(multiple ? "multiple insert" : "plain reference");
    BlkDxfFiler f;
    f.db = db.get();
    f.version = 16;
    // Release 12 gives the point as separate groups 10 and 20. Groups 70 and 71 are the column and
    // row counts, 44 and 45 the column and row spacings.
    f.addText(2, u"A");
    f.add(10, 1.0);
    f.add(20, 2.0);
    f.addInt(70, 3);
    f.addInt(71, 4);
    f.add(44, 2.5);
    f.add(45, 3.5);
    // The x scale stands after the array groups on purpose: a plain reference reaches it only by
    // reading past all four.
    f.add(41, 2.0);
    QeDbBlockReferencePtr reference;
    if (multiple)
      reference = QeDbMInsertBlock::createObject();
    else
      reference = QeDbBlockReference::createObject();
    db->addObject(reference.get(), modelSpace->objectId());
    ASSERT_EQ(reference->readDxfR12Fields(&f), 0);
    EXPECT_EQ(reference->blockTableRecord(), block->objectId());
    // No group 30 was given, so z stays 0.
    EXPECT_TRUE(reference->position().isEqualTo(QeGePoint3d(1, 2, 0)));
    expectScale(reference->scaleFactors(), 2, 1, 1);
    // The cast gives null for a plain reference, so the grid checks run for the multiple insert
    // alone.
    if (QeDbMInsertBlockPtr grid = QeDbMInsertBlock::cast(reference.get())) {
      EXPECT_EQ(grid->columnCount(), 3);
      EXPECT_EQ(grid->rowCount(), 4);
      EXPECT_EQ(grid->columnSpacing(), 2.5);
      EXPECT_EQ(grid->rowSpacing(), 3.5);
    }
  }
}

// The flag that attributes follow: DXF writes it where they do and where
// the filer asks for defaults, release 12 only where they do.
TEST_F(BlockReferenceTest, AttributesFollowFlagIsWrittenWhereTheyFollow) {
  auto block = addBlock(u"F");
  QeDbBlockReferencePtr bare = addReference(block->objectId());
  QeDbBlockReferencePtr tagged = addReference(block->objectId());
  addAttribute(tagged.get(), u"TAG", u"v");
  // Made before writing, so that the tagged reference has a complete list: an attribute and its
  // end.
  tagged->referenceImpl()->ensureSequenceEnd();
  struct Case {
    bool r12;
    bool follows;
    bool defaults;
    int written;  // -1: no group 66
  };
  const Case cases[] = {
      {false, false, false, -1}, {false, false, true, 0}, {false, true, false, 1},
      {true, false, false, -1},  {true, false, true, -1}, {true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.r12 ? "release 12 " : "DXF ") << c.follows << c.defaults);
    BlkDxfFiler out;
    out.db = db.get();
    out.includeDefaults = c.defaults;
    // Both references live through all the rows, as writing does not change them.
    const QeDbBlockReference* reference = c.follows ? tagged.get() : bare.get();
    if (c.r12) {
      out.version = 16;
      reference->writeDxfR12Fields(&out);
    } else {
      reference->writeDxfFields(&out);
    }
    // Stays at -1 when no group 66 turns up, which keeps a missing flag apart from one written as
    // 0.
    int written = -1;
    int seen = 0;
    for (const DxfGroup& g : out.groups) {
      if (g.code != 66) continue;
      ++seen;
      written = static_cast<int>(std::get<std::int64_t>(g.value));
    }
    EXPECT_EQ(written, c.written);
    // A second group 66 would go unnoticed in the value alone, because the last one wins; the
    // count catches it.
    EXPECT_LE(seen, 1);
  }
}

// Release 12 writes the position in the plane of the normal, as the other
// forms do.
TEST_F(BlockReferenceTest, R12InsertWritesThePositionInItsPlane) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  // Set in the field, so the world point stays (1, 2, 3) when the normal changes in the next line;
  // the public setNormal would move it.
  reference->referenceImpl()->m_position = QeGePoint3d(1, 2, 3);
  reference->referenceImpl()->setNormalField(QeGeVector3d(0, 0.6, 0.8));
  // With this normal the plane's axes in the world are (-1, 0, 0) and (0, -0.8, 0.6), so the point
  // (1, 2, 3) reads as (-1, 0.2, 3.6).
  const QeGePoint3d inPlane = reference->referenceImpl()->positionInEcs();
  // Guards the test itself: if both forms were equal, writing the world point would pass
  // unnoticed.
  ASSERT_FALSE(inPlane.isEqualTo(QeGePoint3d(1, 2, 3)));
  BlkDxfFiler out;
  out.db = db.get();
  out.version = 16;
  reference->writeDxfR12Fields(&out);
  int positions = 0;
  for (const auto& g : out.groups) {
    if (g.code != 10) continue;
    ++positions;
    EXPECT_TRUE(std::get<QeGePoint3d>(g.value).isEqualTo(inPlane));
  }
  EXPECT_EQ(positions, 1);
}

// ---------------------------------------------------------------------------
// DXF

namespace {

// "AcDbEntity" part of a record.
void entityPart(BlkDxfFiler& f, const char16_t* handle) {
  f.addText(5, handle);
  f.addText(100, u"AcDbEntity");
  f.addText(8, u"0");
}

// The value (group 1) belongs to the text part and the tag (group 2) to the attribute part, so the
// order of the two markers matters. The leading group 0 also ends the record before it.
void attribRecord(BlkDxfFiler& f, const char16_t* handle, const char16_t* tag, const char16_t* value) {
  f.addText(0, u"ATTRIB");
  entityPart(f, handle);
  f.addText(100, u"AcDbText");
  f.point(10, 0, 0, 0);
  f.add(40, 2.5);
  f.addText(1, value);
  f.addText(100, u"AcDbAttribute");
  f.addText(2, tag);
  f.addInt(70, 0);
}

}  // namespace

TEST_F(BlockReferenceTest, DxfInsertReadsItsAttributesUpToSequenceEnd) {
  auto block = addBlock(u"DOOR");
  BlkDxfFiler f;
  f.db = db.get();
  entityPart(f, u"A0");
  f.addText(100, u"AcDbBlockReference");
  // Announces that attribute records follow the insert, up to SEQEND.
  f.addInt(66, 1);
  // The block is called DOOR; finding it under "door" shows that names are matched without regard
  // to case.
  f.addText(2, u"door");
  f.point(10, 1, 2, 0);
  f.add(41, 2.0);
  attribRecord(f, u"A1", u"WIDTH", u"900");
  attribRecord(f, u"A2", u"Fire Rating", u"EI 30");
  f.addText(0, u"SEQEND");
  entityPart(f, u"A3");
  // Belongs to the next entity and stands as a sentinel for where the reader stops.
  f.addText(0, u"LINE");
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get(), modelSpace->objectId());
  ASSERT_EQ(reference->readDxf(&f), 0);
  EXPECT_EQ(reference->blockTableRecord(), block->objectId());
  EXPECT_NEAR(reference->scaleFactors().sx, 2.0, 0);
  const auto list = attributesOf(reference.get());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], std::make_pair(QeString(u"WIDTH"), QeString(u"900")));
  EXPECT_EQ(list[1], std::make_pair(QeString(u"Fire Rating"), QeString(u"EI 30")));
  EXPECT_FALSE(reference->sequenceEndId().isNull());
  // The next record stays for the caller.
  EXPECT_EQ(f.textAt(f.pos), QeString(u"LINE"));
}

TEST_F(BlockReferenceTest, DxfInsertFollowedByAnotherEntityReadsNoFollowers) {
  addBlock(u"B");
  // ATTDEF is the telling case: its name is close to ATTRIB and it is an attribute class too, but
  // it does not belong to an insert. There is no group 66 here either.
  for (const char16_t* next : {u"INSERT", u"ATTDEF"}) {
    BlkDxfFiler f;
    f.db = db.get();
    entityPart(f, u"B0");
    f.addText(100, u"AcDbBlockReference");
    f.addText(2, u"B");
    f.point(10, 0, 0, 0);
    f.addText(0, next);
    QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
    db->addObject(reference.get(), modelSpace->objectId());
    ASSERT_EQ(reference->readDxf(&f), 0);
    EXPECT_TRUE(reference->attributeIterator()->done());
    // Without followers no end is made, so a plain insert costs no extra object.
    EXPECT_TRUE(reference->sequenceEndId().isNull());
    EXPECT_EQ(f.textAt(f.pos), QeString(next));
  }
}

TEST_F(BlockReferenceTest, DxfExtendedDataOfTheInsertSurvivesItsFollowers) {
  addBlock(u"B");
  BlkDxfFiler f;
  f.db = db.get();
  entityPart(f, u"C0");
  f.addText(100, u"AcDbBlockReference");
  f.addInt(66, 1);
  f.addText(2, u"B");
  f.point(10, 0, 0, 0);
  // The insert's extended data comes before the first ATTRIB, so it is read while the attributes
  // are still to come.
  f.addText(1001, u"ACAD");
  f.addText(1000, u"kept");
  attribRecord(f, u"C1", u"T", u"v");
  f.addText(0, u"SEQEND");
  entityPart(f, u"C2");
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get(), modelSpace->objectId());
  ASSERT_EQ(reference->readDxf(&f), 0);
  // Kept aside while the attributes are read; nothing is left of that after.
  EXPECT_NE(reference->referenceImpl()->sideData(), nullptr);
  // Moves the data kept aside to its final place; with nothing else stored there, the side block
  // goes as well.
  reference->settlePendingXData();
  EXPECT_EQ(reference->referenceImpl()->sideData(), nullptr);
  QeResBufPtr xdata = reference->xdataFor(QeString(u"ACAD"));
  ASSERT_TRUE(xdata);
  // The first link of the chain names the application and the second holds the string, so both
  // have to be there before the value is read.
  ASSERT_TRUE(xdata->next());
  EXPECT_EQ(xdata->next()->getString(), QeString(u"kept"));
  EXPECT_EQ(attributesOf(reference.get()).size(), 1u);
}

// A drawing holds references and attributes by the hundred thousand: what
// few of them have (a multi-line attribute's text and read position,
// extended data read ahead of the attributes) stays out of each one, and
// leaves no side block behind once it goes.
TEST_F(BlockReferenceTest, ReferencesAndAttributesKeepWhatFewHaveAside) {
  // The bound allows an attribute one string, its tag, and 8 bytes more than a text. A further
  // pointer-sized field would be likely to break it.
  EXPECT_LE(sizeof(QeObjectWithImpl<QeDbAttribute, QeDbAttributeImpl>),
            sizeof(QeObjectWithImpl<QeDbText, QeDbTextImpl>) + sizeof(QeString) + 8);
  // Lists what each reference may hold, with 8 bytes to spare for small flags and padding. A new
  // member that few references need belongs in the side block instead.
  EXPECT_LE(sizeof(QeDbBlockReferenceImpl), sizeof(QeEntitySeqEndContainer) + sizeof(QeDbEntityImpl) +
                                                sizeof(QeGePoint3d) + sizeof(QeGeScale3d) + sizeof(double) +
                                                sizeof(QeGeVector3d) + sizeof(QeDbObjectId) + 8);

  QeDbAttributePtr attribute = QeDbAttribute::createObject();
  QeDbAttributeImpl* a = attribute->attributeImpl();
  // The side block is not made until something needs it.
  EXPECT_EQ(a->sideData(), nullptr);
  const QeGePoint3d readAt(3.0, 4.0, 5.0);
  a->setSavedPosition(&readAt);
  QeDbTextPtr lines = QeDbText::createObject();
  a->setMultiLineText(lines);
  ASSERT_NE(a->savedPosition(), nullptr);
  EXPECT_EQ(*a->savedPosition(), readAt);
  EXPECT_EQ(a->multiLineText(), lines.get());
  // Two values share the block, so clearing one must leave the other untouched.
  a->setSavedPosition(nullptr);
  EXPECT_EQ(a->multiLineText(), lines.get());
  a->setMultiLineText(nullptr);
  EXPECT_EQ(a->savedPosition(), nullptr);
  // Clearing the last value frees the block. It depends on both setters checking what is left, in
  // whichever order the values go.
  EXPECT_EQ(a->sideData(), nullptr);
}

TEST_F(BlockReferenceTest, DxfZeroScaleLoadsAsOneWithAReport) {
  addBlock(u"B");
  BlkAudit audit;
  BlkDxfFiler f;
  f.db = db.get();
  f.audit = &audit;
  f.addText(100, u"AcDbBlockReference");
  f.addText(2, u"B");
  f.point(10, 0, 0, 0);
  // Only x is given; y and z keep their default of 1, which is why the report reads (0 1 1). It
  // shows the factors as they were read, before the repair.
  f.add(41, 0.0);
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get(), modelSpace->objectId());
  // The zero is mended, not refused: loading still answers 0, and the audit object alone tells of
  // it.
  ASSERT_EQ(reference->readDxfFields(&f), 0);
  expectScale(reference->scaleFactors(), 1, 1, 1);
  ASSERT_EQ(audit.values.size(), 1u);
  EXPECT_EQ(audit.values[0], QeString(u"Scale has zero component (0 1 1)"));
}

TEST_F(BlockReferenceTest, DxfPointIsInTheReferencePlane) {
  addBlock(u"B");
  QeDbBlockReferencePtr reference = addReference(blocks->getIdAt(QeString(u"B")));
  // The normal is set first here, so the following setPosition gives the world point as it is. In
  // the opposite order the point would be moved.
  reference->setNormal(QeGeVector3d(0, 0, -1));
  reference->setPosition(QeGePoint3d(1, 2, 3));
  BlkDxfFiler out;
  out.db = db.get();
  reference->writeDxfFields(&out);
  // The search for the point starts at this marker, so the groups of the entity part before it are
  // left out of the check.
  const int at = out.findGroup(100, QeString(u"AcDbBlockReference"));
  ASSERT_GE(at, 0);
  bool found = false;
  for (size_t i = static_cast<size_t>(at); i < out.groups.size(); ++i) {
    if (out.groups[i].code != 10) continue;
    const QeGePoint3d p = std::get<QeGePoint3d>(out.groups[i].value);
    // The plane of (0, 0, -1) has its x axis reversed, so the world point (1, 2, 3) is filed as
    // (-1, 2, -3). Reading turns it back, as the end of the test shows.
    EXPECT_TRUE(p.isEqualTo(QeGePoint3d(-1, 2, -3)));
    found = true;
  }
  EXPECT_TRUE(found);
  out.pos = 0;
  QeDbBlockReferencePtr back = QeDbBlockReference::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_TRUE(back->position().isEqualTo(QeGePoint3d(1, 2, 3)));
}

TEST_F(BlockReferenceTest, R12InsertTakesElevationOnlyWithoutZ) {
  addBlock(u"B");
  for (bool withZ : {false, true}) {
    BlkDxfFiler f;
    f.db = db.get();
    f.version = 16;
    f.addText(8, u"0");
    f.addInt(66, 1);
    f.addText(2, u"B");
    f.add(10, 1.0);
    f.add(20, 2.0);
    if (withZ) f.add(30, 2.0);
    // The elevation comes after the z of the point, so a reader that just took the last value
    // would answer 5 in both rounds.
    f.add(38, 5.0);
    // In release 12 form the attribute has no handle and no subclass markers; its groups follow
    // the layer directly.
    f.addText(0, u"ATTRIB");
    f.addText(8, u"0");
    f.add(10, 0.0);
    f.add(20, 0.0);
    f.add(40, 1.0);
    f.addText(1, u"x");
    f.addText(2, u"R12TAG");
    f.addInt(70, 0);
    f.addText(0, u"SEQEND");
    f.addText(8, u"0");
    QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
    db->addObject(reference.get(), modelSpace->objectId());
    ASSERT_EQ(reference->readDxfR12Fields(&f), 0);
    // Group 30 wins with 2.0 where it is given; without it the elevation 5.0 serves as z.
    EXPECT_EQ(reference->position().z, withZ ? 2.0 : 5.0);
    const auto list = attributesOf(reference.get());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, QeString(u"R12TAG"));
  }
}

TEST_F(BlockReferenceTest, R12InsertOfAnUndefinedAnonymousBlockMakesOne) {
  BlkDxfFiler f;
  f.db = db.get();
  f.version = 16;
  // The leading asterisk marks an anonymous block. This drawing has no such block, and the insert
  // must not be left without one.
  f.addText(2, u"*U7");
  f.add(10, 0.0);
  f.add(20, 0.0);
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get(), modelSpace->objectId());
  ASSERT_EQ(reference->readDxfR12Fields(&f), 0);
  const QeDbObjectId id = reference->objectId();
  // The block is looked for after the reference has been closed and opened again, so the check
  // sees the settled state.
  reference->closeObject();
  QeDbBlockReferencePtr again = open<QeDbBlockReference>(id);
  ASSERT_TRUE(again);
  // The new block's name is not checked, just that it can be opened and is anonymous, since the
  // number may be given anew.
  auto block = open<QeDbBlockTableRecord>(again->blockTableRecord());
  ASSERT_TRUE(block);
  EXPECT_TRUE(qedbblock::isAnonymous(block.get()));
}

TEST_F(BlockReferenceTest, BagFilerWritesTheArrayGroups) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"B")->objectId());
  BlkDxfFiler out;
  // This filer type makes even a plain reference write the groups of a multiple insert, with the
  // values of a single one.
  out.type = QeDbFilerType::kBag;
  out.db = db.get();
  reference->writeDxfFields(&out);
  // One of each, in this order, after the rotation.
  std::vector<int> array;
  for (const DxfGroup& g : out.groups) {
    // Clearing the list at the rotation drops matching codes seen earlier, so what is left at the
    // end is the array alone, in its written order.
    if (g.code == 50) array.clear();
    if (g.code != 70 && g.code != 71 && g.code != 44 && g.code != 45) continue;
    array.push_back(g.code);
    // Counts are stored as integers and spacings as doubles, so the code decides which type to
    // take out. The defaults are 1 by 1 with spacing 0.
    if (g.code >= 70) {
      EXPECT_EQ(std::get<std::int64_t>(g.value), 1) << g.code;
    } else {
      EXPECT_EQ(std::get<double>(g.value), 0.0) << g.code;
    }
  }
  EXPECT_EQ(array, (std::vector<int>{70, 71, 44, 45}));
}

// ---------------------------------------------------------------------------
// Extents and explode

TEST_F(BlockReferenceTest, BlockOriginIsPlacedAtTheInsertionPoint) {
  auto block = addBlock(u"P");
  qedbblock::setOrigin(block.get(), QeGePoint3d(10, 0, 0));
  QeDbTextPtr text = QeDbText::createObject();
  // The text sits exactly on the block's origin, and the reference is inserted at (0, 0, 0). The
  // placed piece has to move by -10 in x.
  text->setPosition(QeGePoint3d(10, 0, 0));
  qedbblock::appendEntity(block.get(), text.get());
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(reference->explodeImpl(pieces), 0);
  ASSERT_EQ(pieces.size(), 1u);
  QeDbTextPtr placed = QeDbText::cast(pieces[0].get());
  ASSERT_TRUE(placed);
  EXPECT_TRUE(placed->position().isEqualTo(QeGePoint3d(0, 0, 0)));
}

// A block that holds a reference to itself must not recurse without end.
TEST_F(BlockReferenceTest, SelfContainingBlockDoesNotRecurse) {
  auto block = addBlock(u"SELF");
  // Appended before it is given its block, so the circle is closed only when setBlockTableRecord
  // runs on an entity that already has an owner.
  QeDbBlockReferencePtr inner = QeDbBlockReference::createObject();
  qedbblock::appendEntity(block.get(), inner.get());
  inner->setBlockTableRecord(block->objectId());
  QeDbBlockReferencePtr outer = addReference(block->objectId());
  QeGeExtents3d extents;
  // The return code is left open; what counts is that the call comes back without an error being
  // raised.
  EXPECT_NO_THROW(outer->getGeomExtents(extents));
  // The explode draws the block once: the inner reference is not entered.
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_NO_THROW(outer->explodeImpl(pieces));
}

// Scales of equal size, a mirror's among them, explode into the owner; a
// stretch answers eQeNotApplicable and leaves the owner as it was.
TEST_F(BlockReferenceTest, ExplodeToOwnerSpaceNeedsUniformScale) {
  auto block = addBlock(u"B");
  QeDbTextPtr text = QeDbText::createObject();
  text->setTextString(QeString(u"in B"));
  text->setPosition(QeGePoint3d(1, 0, 0));
  qedbblock::appendEntity(block.get(), text.get());
  // The text is closed and the block brought down from write, so that the explode can open both
  // for itself.
  text.release();
  block->downgradeFromWrite();
  // Collects the texts that lie directly in model space; one inside an inserted block is not
  // counted. An empty result means that no piece arrived.
  auto textsInModelSpace = [&] {
    std::vector<QeGePoint3d> at;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(modelSpace.get()); !it->done(); it->step()) {
      QeDbObjectPtr object = it->entity();
      if (QeDbTextPtr t = QeDbText::cast(object.get())) at.push_back(t->position());
    }
    return at;
  };
  QeDbBlockReferencePtr stretched = addReference(block->objectId());
  stretched->setScaleFactors(QeGeScale3d(1, 2, 1));
  // The answer is known before any piece is added, hence the empty list in the next line.
  EXPECT_EQ(stretched->explodeToOwnerSpace(), 4);
  EXPECT_TRUE(textsInModelSpace().empty());
  QeDbBlockReferencePtr mirrored = addReference(block->objectId());
  mirrored->setScaleFactors(QeGeScale3d(-1, 1, 1));
  EXPECT_EQ(mirrored->explodeToOwnerSpace(), 0);
  const std::vector<QeGePoint3d> placed = textsInModelSpace();
  ASSERT_EQ(placed.size(), 1u);
  // The x scale of -1 takes the text from (1, 0, 0) to (-1, 0, 0), so the piece was placed by the
  // reference's transform and not just copied.
  EXPECT_TRUE(placed[0].isEqualTo(QeGePoint3d(-1, 0, 0)));
  QeDbMInsertBlockPtr grid = QeDbMInsertBlock::createObject();
  // A multiple insert is refused by its class, with a code of its own: it has no block and no
  // stretched scale here.
  EXPECT_EQ(grid->explodeIntoOwnerBlock(modelSpace.get()), 153);
}

// The extents of a reference: its block's under the block transform, and
// those of the attributes shown; invisible and erased ones add nothing.
TEST_F(BlockReferenceTest, ExtentsTakeTheBlockAndTheAttributesShown) {
  auto block = addBlock(u"E");
  QeDbTextPtr text = QeDbText::createObject();
  text->setTextString(QeString(u"x"));
  qedbblock::appendEntity(block.get(), text.get());
  text.release();
  block->downgradeFromWrite();
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  reference->setPosition(QeGePoint3d(5, 0, 0));
  QeGeExtents3d alone;
  ASSERT_EQ(reference->getGeomExtents(alone), 0);
  EXPECT_GE(alone.minPoint().x, 5.0 - 1e-9);
  // Only a loose upper bound, as the width depends on how the text is measured. It has to stay
  // well below the 50 and 100 used for the attributes.
  EXPECT_LT(alone.maxPoint().x, 20.0);

  QeDbAttributePtr hidden = addAttribute(reference.get(), u"H", u"hidden");
  hidden->setPosition(QeGePoint3d(100, 0, 0));
  hidden->setInvisible(true);
  QeDbAttributePtr gone = addAttribute(reference.get(), u"G", u"gone");
  // The hidden attribute lies at +100 and the erased one at -100, so counting either would widen
  // the box on a side of its own.
  gone->setPosition(QeGePoint3d(-100, 0, 0));
  gone->erase(true);
  QeGeExtents3d box;
  ASSERT_EQ(reference->getGeomExtents(box), 0);
  EXPECT_TRUE(box.minPoint().isEqualTo(alone.minPoint()));
  EXPECT_TRUE(box.maxPoint().isEqualTo(alone.maxPoint()));

  QeDbAttributePtr shown = addAttribute(reference.get(), u"S", u"shown");
  shown->setPosition(QeGePoint3d(50, 7, 0));
  ASSERT_EQ(reference->getGeomExtents(box), 0);
  EXPECT_GE(box.maxPoint().x, 50.0);
  EXPECT_GE(box.maxPoint().y, 7.0);
  // The shown attribute lies to the right and above, so the lower corner is still the block's.
  EXPECT_TRUE(box.minPoint().isEqualTo(alone.minPoint()));
}

TEST_F(BlockReferenceTest, RegisteredClassNamesAndRecordNames) {
  // Both insert classes share the record name INSERT, so a DXF reader cannot tell them apart by
  // that name and has to look further into the record.
  struct Case {
    QeRxClass* cls;
    const char16_t* name;
    const char16_t* dxf;
  } cases[] = {{QeDbBlockReference::desc(), u"AcDbBlockReference", u"INSERT"},
               {QeDbMInsertBlock::desc(), u"AcDbMInsertBlock", u"INSERT"},
               {QeDbAttribute::desc(), u"AcDbAttribute", u"ATTRIB"},
               {QeDbAttributeDefinition::desc(), u"AcDbAttributeDefinition", u"ATTDEF"},
               {QeDbText::desc(), u"AcDbText", u"TEXT"},
               {QeDbSequenceEnd::desc(), u"AcDbSequenceEnd", u"SEQEND"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.cls);
    EXPECT_EQ(c.cls->className(), QeString(c.name));
    EXPECT_EQ(c.cls->dxfClassName(), QeString(c.dxf));
    EXPECT_EQ(c.cls->applicationName(), QeString(u"ObjectDBX Classes"));
  }
  EXPECT_TRUE(QeDbMInsertBlock::desc()->inheritsFrom(QeDbBlockReference::desc()));
  EXPECT_TRUE(QeDbAttribute::desc()->inheritsFrom(QeDbText::desc()));
}

// Audit reports a row or column count below 1 and, when fixing, sets it
// to 1; only checking leaves the counts.
TEST_F(BlockReferenceTest, MInsertAuditRepairsCountsBelowOne) {
  // Keeps the lines about the counts and merely counts the rest, so that the totals can still be
  // compared exactly.
  struct Reports : QeAuditInfo {
    std::vector<std::string> lines;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& defaultValue) override {
      // The reference's own checks (its linetype here) are not this test's.
      if (value.toUtf8().rfind("Number of", 0) == 0)
        lines.push_back(value.toUtf8() + "|" + validation.toUtf8() + "|" + defaultValue.toUtf8());
      else
        ++others;
    }
    int others = 0;
  };
  auto block = addBlock(u"G");
  QeDbMInsertBlockPtr grid = QeDbMInsertBlock::createObject();
  qedbblock::appendEntity(modelSpace.get(), grid.get());
  grid->setBlockTableRecord(block->objectId());
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    // Set anew in each round, so that checking and fixing start from the same wrong values. The
    // setters take them as they are; the rule is applied by the audit.
    grid->setRowCount(0);
    grid->setColumnCount(-2);
    Reports audit;
    audit.setFixing(fixing);
    grid->audit(&audit);
    EXPECT_EQ(audit.lines, (std::vector<std::string>{"Number of rows (0)|Not >0|Set to 1",
                                                    "Number of columns (-2)|Not >0|Set to 1"}));
    // Everything reported counts as an error, whether or not it is fixed: the two counts and
    // whatever else the entity found.
    EXPECT_EQ(audit.numErrors(), 2 + audit.others);
    // With fixing on, each report has to be matched by a fix; without it the number stays 0.
    EXPECT_EQ(audit.numFixes(), fixing ? 2 + audit.others : 0);
    EXPECT_EQ(grid->rowCount(), fixing ? 1 : 0);
    EXPECT_EQ(grid->columnCount(), fixing ? 1 : -2);
  }
}

TEST_F(BlockReferenceTest, MInsertDwgAndDxfKeepTheGrid) {
  auto block = addBlock(u"G");
  QeDbMInsertBlockPtr grid = QeDbMInsertBlock::createObject();
  qedbblock::appendEntity(modelSpace.get(), grid.get());
  grid->setBlockTableRecord(block->objectId());
  // The four values differ from one another and from the defaults, so a swap of rows and columns
  // would show.
  grid->setRowCount(2);
  grid->setColumnCount(3);
  grid->setRowSpacing(10);
  grid->setColumnSpacing(20);
  BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, 31);
  grid->writeDwgFields(&filer);
  filer.rewind();
  QeDbMInsertBlockPtr copy = QeDbMInsertBlock::createObject();
  // Added before the read, as a reader has to turn the stored handles into ids of a database.
  db->addObject(copy.get(), modelSpace->objectId());
  copy->readDwgFields(&filer);
  EXPECT_EQ(copy->rowCount(), 2);
  EXPECT_EQ(copy->columnCount(), 3);
  EXPECT_EQ(copy->columnSpacing(), 20.0);

  BlkDxfFiler out;
  out.db = db.get();
  grid->writeDxfFields(&out);
  out.pos = 0;
  QeDbMInsertBlockPtr back = QeDbMInsertBlock::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_EQ(back->rowCount(), 2);
  EXPECT_EQ(back->rowSpacing(), 10.0);
  EXPECT_EQ(back->blockTableRecord(), block->objectId());
  // A uniform transform has to scale the grid along with the block: a spacing of 10 times 3 gives
  // 30.
  EXPECT_EQ(grid->transformBy(QeGeMatrix3d::scaling(3.0)), 0);
  EXPECT_EQ(grid->rowSpacing(), 30.0);
}

// The multiple insert's DXF position is in the plane of its normal and its
// normal is read as a unit vector, as the reference's; only attributes
// count as its followers, not a sequence end alone.
TEST_F(BlockReferenceTest, MInsertDxfFilesThePositionInItsPlaneAndAUnitNormal) {
  auto block = addBlock(u"M");
  QeDbMInsertBlockPtr grid = QeDbMInsertBlock::createObject();
  qedbblock::appendEntity(modelSpace.get(), grid.get());
  grid->setBlockTableRecord(block->objectId());
  grid->referenceImpl()->m_position = QeGePoint3d(1, 2, 3);
  grid->referenceImpl()->setNormalField(QeGeVector3d(0, 0.6, 0.8));
  // An end without any attributes is made on purpose: a flag taken from the end's id would wrongly
  // come out as 1.
  grid->referenceImpl()->ensureSequenceEnd();
  ASSERT_FALSE(grid->sequenceEndId().isNull());
  const QeGePoint3d inPlane = grid->referenceImpl()->positionInEcs();
  ASSERT_FALSE(inPlane.isEqualTo(QeGePoint3d(1, 2, 3)));
  BlkDxfFiler out;
  out.db = db.get();
  // Without this the flag would be left out when it is 0, and there would be nothing to compare.
  out.includeDefaults = true;
  grid->writeDxfFields(&out);
  int seen = 0;
  // Taken by reference, not const, because the loop also changes the normal before the groups are
  // read back.
  for (DxfGroup& g : out.groups) {
    if (g.code == 66) {
      ++seen;
      EXPECT_EQ(std::get<std::int64_t>(g.value), 0);
    }
    if (g.code == 10) {
      ++seen;
      EXPECT_TRUE(std::get<QeGePoint3d>(g.value).isEqualTo(inPlane));
    }
    if (g.code == 210) {
      ++seen;
      // The same direction at length 2, so the reader has to divide by the length to get (0, 0.6,
      // 0.8).
      g.value = QeGePoint3d(0, 1.2, 1.6);
    }
  }
  // One each of the flag, the point and the normal; fewer would mean that a check inside the loop
  // never ran.
  EXPECT_EQ(seen, 3);
  out.pos = 0;
  QeDbMInsertBlockPtr back = QeDbMInsertBlock::createObject();
  db->addObject(back.get(), modelSpace->objectId());
  ASSERT_EQ(back->readDxfFields(&out), 0);
  EXPECT_TRUE(back->normal().isEqualTo(QeGeVector3d(0, 0.6, 0.8)));
  EXPECT_TRUE(back->position().isEqualTo(QeGePoint3d(1, 2, 3)));
}

// A plain reference has no attribute list to end: the audit leaves it as it
// is; one with attributes and no SEQEND gets its end made.
TEST_F(BlockReferenceTest, AuditMakesASequenceEndOnlyForAttributes) {
  addBlock(u"B");
  QeDbBlockReferencePtr plain = addReference(blocks->getIdAt(QeString(u"B")));
  QeDbBlockReferencePtr withAttributes = addReference(blocks->getIdAt(QeString(u"B")));
  addAttribute(withAttributes.get(), u"T", u"v");
  // Takes away the end the reference may have, as in a drawing where the record was lost.
  QeDbBlockReferenceImpl::getImpl(withAttributes.get())->setSequenceEndId(QeDbObjectId());
  const QeString missingEnd(u"Entry object SEQEND");
  // Counts this finding alone, because the audit may also report things that have nothing to do
  // with the end.
  auto findings = [&](const BlkAudit& audit) {
    return std::count(audit.values.begin(), audit.values.end(), missingEnd);
  };
  BlkAudit plainAudit;
  plain->audit(&plainAudit);
  EXPECT_EQ(findings(plainAudit), 0);
  EXPECT_TRUE(plain->sequenceEndId().isNull());
  BlkAudit attributesAudit;
  withAttributes->audit(&attributesAudit);
  EXPECT_EQ(findings(attributesAudit), 1);
  // The end is made even though the audit was not asked to fix anything.
  EXPECT_FALSE(withAttributes->sequenceEndId().isNull());
}

// A reference whose block is gone: an erased block comes back; a block the
// file lost is made again under its old id, so the handle stays; one the
// table never listed is made under a new id.
TEST_F(BlockReferenceTest, AuditBringsBackTheBlockOfAReference) {
  db->setUndoMark();  // erased records stay in the database
  enum class Loss { Erased, LostListed, NullId };
  struct Case {
    Loss loss;
    // Null where the text depends on the handle and is put together during the run.
    const char16_t* report;
    bool keepsId;
  };
  for (const Case& c : {Case{Loss::Erased, nullptr, true}, Case{Loss::LostListed, nullptr, true},
                        Case{Loss::NullId, u"BlockTableRecord (0)", false}}) {
    SCOPED_TRACE(static_cast<int>(c.loss));
    const std::u16string name = u"Gone" + std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(c.loss)));
    QeDbObjectId blockId = addBlock(name.c_str())->objectId();
    QeDbBlockReferencePtr reference = addReference(blockId);
    // Taken before the damage, as the report and the new name both use the old id's text.
    const QeString handleText = auditIdText(blockId);
    if (c.loss == Loss::Erased) {
      QeSmartPtr<QeDbBlockTableRecord> block = open<QeDbBlockTableRecord>(blockId, QeDb::kForWrite);
      ASSERT_EQ(block->erase(), 0);
    } else if (c.loss == Loss::LostListed) {
      // As a reader leaves a record it could not read.
      blockId.stub()->markPermanentlyErased();
      // The id still exists and the reference still names it, but there is no object behind it.
      // That is what allows the block to be made again under the same id.
      blockId.stub()->setObject(nullptr);
    } else {
      // Written to the field directly, which leaves the reference with no id to bring the block
      // back under.
      QeDbBlockReferenceImpl::getImpl(reference.get())->m_blockId = QeDbObjectId();
      blockId = QeDbObjectId();
    }
    BlkAudit audit;
    reference->audit(&audit);
    // The reference's own data may report too (a fixture without linetypes).
    std::erase_if(audit.values, [](const QeString& v) { return v.left(17) != QeString(u"BlockTableRecord "); });
    ASSERT_EQ(audit.values.size(), 1u);
    if (c.loss == Loss::Erased)
      EXPECT_EQ(audit.values[0].left(17), QeString(u"BlockTableRecord "));
    else if (c.report)
      EXPECT_EQ(audit.values[0], QeString(c.report));
    else
      EXPECT_EQ(audit.values[0], QeString(u"BlockTableRecord ") + handleText);
    const QeDbObjectId now = reference->blockTableRecord();
    QeSmartPtr<QeDbBlockTableRecord> block = open<QeDbBlockTableRecord>(now);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->isErased());
    if (c.keepsId) {
      EXPECT_EQ(now, blockId);
    }
    // An erased block comes back as itself with its own name, so the generated name is expected
    // for the other two cases alone.
    if (c.loss == Loss::Erased) continue;
    // The name is the host's marker and the old id's text.
    const QeString expected = QeString(u"$Vessk_AUDIT_GENERATED_") + (c.keepsId ? handleText : QeString(u"(0)"));
    EXPECT_EQ(block->getName(), expected);
    // Being opened by its id is not enough: the table must also find the block by name, or later
    // lookups would miss it.
    EXPECT_EQ(blocks->getIdAt(expected), now);
    EXPECT_EQ(block->ownerId(), blocks->objectId());
  }
}

TEST_F(BlockReferenceTest, BlockExtentsAreRelativeToTheOriginAndSurviveSelfReference) {
  if (!QeDbLine::desc()) qedbCurvesInitClasses();
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  QeGeExtents3d box;
  // An empty block has no extents, which is answered with 35 and not with an empty box and a 0.
  EXPECT_EQ(qedbblock::getExtents(block.get(), box), 35);
  QeSmartPtr<QeDbLine> point = QeDbLine::createObject();
  // A line with both ends at (10, 0, 0) has extents of a single point. The origin is the same
  // point, so the box relative to it is (0, 0, 0).
  point->setStartPoint(QeGePoint3d(10, 0, 0));
  point->setEndPoint(QeGePoint3d(10, 0, 0));
  qedbblock::appendEntity(block.get(), point.get());
  qedbblock::setOrigin(block.get(), QeGePoint3d(10, 0, 0));
  ASSERT_EQ(qedbblock::getExtents(block.get(), box), 0);
  EXPECT_TRUE(box.minPoint().isEqualTo(QeGePoint3d::kOrigin));
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d::kOrigin));

  // A reference that inserts its own block: the inner call sees the guard.
  QeDbBlockReferencePtr self = QeDbBlockReference::createObject();
  qedbblock::appendEntity(block.get(), self.get());
  self->setBlockTableRecord(block->objectId());
  // Both entities are closed before the block is brought down from write, so that getExtents can
  // open them.
  point.release();
  self.release();
  block->downgradeFromWrite();
  ASSERT_EQ(qedbblock::getExtents(block.get(), box), 0);
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d::kOrigin));
  // The guard has to be down again after the call, or the next one would be taken for a nested
  // call.
  EXPECT_FALSE(qedbBlockImpl(block.get())->hasState(QeDbBlockState::kComputingExtents));
}

TEST_F(BlockReferenceTest, FixUpAfterLoadTakesTheBlockBeginName) {
  // A DWG loader leaves the anonymous name it read with the block begin.
  const ClassesForOneTest curves(QeDbCurve::desc() != nullptr, qedbCurvesInitClasses, qedbCurvesUninitClasses);
  const ClassesForOneTest simple(QeDbPoint::desc() != nullptr, qedbSimpleInitClasses, qedbSimpleUninitClasses);
  QeSmartPtr<QeDbBlockTableRecord> plain = addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> anon = addBlock(u"*U");
  for (auto* record : {plain.get(), anon.get()}) {
    QeDbObjectPtr begin = qedbblock::openBlockBegin(record, QeDb::kForWrite);
    auto* marker = QeDbBlockBegin::cast(begin.get()).get();
    ASSERT_TRUE(marker);
    // Both records get the same pending name, so the different results below come from the names
    // they had before.
    marker->beginImpl()->m_pendingName = QeString(u"*T5");
  }
  qedbblock::fixUpAfterDwgLoad(plain.get(), QeDbVersion::kAC1015);
  // The ordinary name Door is replaced: the short name loses the number, and the full name keeps
  // it.
  EXPECT_EQ(qedbblock::shortName(plain.get()), QeString(u"*T"));
  EXPECT_EQ(plain->getName(), QeString(u"*T5"));
  qedbblock::fixUpAfterDwgLoad(anon.get(), QeDbVersion::kAC1015);
  // A record that is anonymous already keeps its own short name *U, although the full name now
  // answers *T5.
  EXPECT_EQ(qedbblock::shortName(anon.get()), QeString(u"*U"));
  EXPECT_EQ(anon->getName(), QeString(u"*T5"));
}

// A reference handing its identity to a reference of another block: the id
// leaves the first block's list and joins the second's; to one of the same
// block it stays listed once.
TEST_F(BlockReferenceTest, IdentityHandedToAReferenceOfAnotherBlockMovesBetweenTheirLists) {
  const QeDbObjectId door = addBlock(u"Door")->objectId();
  const QeDbObjectId window = addBlock(u"Window")->objectId();
  // Answers how often the block lists the id: 0 means it has left, 1 is right, and 2 would be a
  // double entry.
  const auto listings = [](const QeDbObjectId& block, const QeDbObjectId& reference) {
    QeDbObjectPtr opened = block.openObjectOrThrow(QeDb::kForRead);
    const std::vector<QeDbObjectId> ids =
        qedbblock::rawBlockReferenceIds(QeDbBlockTableRecord::cast(opened.get()).get());
    return std::count(ids.begin(), ids.end(), reference);
  };
  QeDbObjectId id;
  {
    // The scope closes the reference, so that the loop can open it for writing through its id.
    QeDbBlockReferencePtr reference = addReference(door);
    id = reference->objectId();
  }
  ASSERT_EQ(listings(door, id), 1);
  // The same id goes through both rounds. In the second one its object already belongs to Window,
  // so leaving and joining concern one list and must not add up to two entries.
  for (const char* step : {"to another block", "then to the same block"}) {
    SCOPED_TRACE(step);
    QeDbObjectPtr old = id.openObjectOrThrow(QeDb::kForWrite);
    QeDbBlockReferencePtr replacement = QeDbBlockReference::createObject();
    replacement->setBlockTableRecord(window);
    old->handOverIdentity(replacement.get());
    // Both are closed before the lists are read, so that the counts show the finished state.
    old.release();
    replacement.release();
    EXPECT_EQ(listings(door, id), 0);
    EXPECT_EQ(listings(window, id), 1);
  }
}

namespace {

// The ids an owner's member list gives, erased ones too.
std::vector<QeDbObjectId> blkMembersOf(const QeDbObjectId& owner) {
  QeDbObjectPtr object = owner.openObjectOrThrow(QeDb::kForRead);
  std::vector<QeDbObjectId> out;
  for (QeDbObjectIteratorPtr it = object->impl()->entityContainer()->newIterator(true, false); !it->done();
       it->step())
    out.push_back(it->objectId());
  return out;
}

}  // namespace

// Undoing the hand-over of a complex entity brings it back with its
// members: the attributes of a reference, the vertices of a polyline, each
// owned by it again.
TEST_F(BlockReferenceTest, UndoingAHandOverGivesAComplexEntityItsMembersBack) {
  const ClassesForOneTest curves(QeDbCurve::desc() != nullptr, qedbCurvesInitClasses, qedbCurvesUninitClasses);
  const QeDbObjectId door = addBlock(u"Door")->objectId();
  const struct {
    const char* name;
    // Only the id is handed out; the object is closed when the function returns and can then be
    // opened for writing.
    std::function<QeDbObjectId()> make;
  } cases[] = {
      {"a reference with attributes",
       [&] {
         QeDbBlockReferencePtr reference = addReference(door);
         addAttribute(reference.get(), u"NO", u"12");
         addAttribute(reference.get(), u"WIDTH", u"900");
         return reference->objectId();
       }},
      {"a polyline with vertices",
       [&] {
         QeDb3dPolylinePtr polyline = QeDb3dPolyline::createObject();
         qedbblock::appendEntity(modelSpace.get(), polyline.get());
         for (double x : {0.0, 1.0, 2.0}) {
           QeSmartPtr<QeDb3dPolylineVertex> vertex = QeDb3dPolylineVertex::createObject();
           vertex->setPosition(QeGePoint3d(x, 0, 0));
           polyline->appendVertex(vertex.get());
         }
         return polyline->objectId();
       }},
  };
  // Recording runs while the entities are made too, but each is made before its mark, so undo
  // takes back the hand-over and leaves the entity in place.
  db->setUndoRecording(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QeDbObjectId id = c.make();
    const std::vector<QeDbObjectId> members = blkMembersOf(id);
    // With no members the comparison after the undo would pass without testing anything.
    ASSERT_FALSE(members.empty());
    QeRxClass* const cls = id.openObjectOrThrow(QeDb::kForRead)->classDescriptor();
    db->setUndoMark();
    {
      QeDbObjectPtr old = id.openObjectOrThrow(QeDb::kForWrite);
      // A line has no members, so the list cannot simply be carried over to the replacement and
      // back.
      QeDbLinePtr line = QeDbLine::createObject();
      old->handOverIdentity(line.get());
    }
    // Confirms that the hand-over took place; without it the undo would have nothing to bring
    // back.
    ASSERT_EQ(id.stub()->object()->classDescriptor(), QeDbLine::desc());
    db->undo();
    ASSERT_EQ(id.stub()->object()->classDescriptor(), cls);
    EXPECT_EQ(blkMembersOf(id), members);
    // Being listed is one direction and being owned is the other, so each member is asked for its
    // owner as well.
    for (const QeDbObjectId& member : members) EXPECT_EQ(member.openObjectOrThrow()->ownerId(), id);
  }
  db->setUndoRecording(false);
}

// A replacement made outside the drawing holds its attributes by pointer:
// taking an identity puts them in the drawing, owned by it. One whose list
// names another drawing's entities is refused before anything moves.
TEST_F(BlockReferenceTest, AReplacementTakesItsHeldAttributesIntoTheDrawing) {
  const QeDbObjectId door = addBlock(u"Door")->objectId();
  QeDbObjectId id;
  {
    QeDbBlockReferencePtr reference = addReference(door);
    id = reference->objectId();
  }
  QeDbBlockReferencePtr replacement = QeDbBlockReference::createObject();
  replacement->setBlockTableRecord(door);
  // The replacement is in no database yet, so the attribute can have no id and is held by pointer.
  addAttribute(replacement.get(), u"NO", u"7");
  {
    QeDbObjectPtr old = id.openObjectOrThrow(QeDb::kForWrite);
    old->handOverIdentity(replacement.get());
  }
  // The list has changed from pointers to ids, which is possible once the attributes are in a
  // database.
  EXPECT_TRUE(replacement->referenceImpl()->holdsIds());
  EXPECT_EQ(attributesOf(replacement.get()), (std::vector<std::pair<QeString, QeString>>{{u"NO", u"7"}}));
  const QeDbObjectId attribute = replacement->referenceImpl()->firstEntityId();
  ASSERT_FALSE(attribute.isNull());
  EXPECT_EQ(attribute.openObjectOrThrow()->ownerId(), id);
  replacement.release();

  // A list read from another drawing's reference.
  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  QeDbBlockReferencePtr foreign = QeDbBlockReference::createObject();
  second->addObject(foreign.get());
  QeDbAttributePtr foreignAttribute = QeDbAttribute::createObject();
  foreign->appendAttribute(foreignAttribute.get());
  foreignAttribute.release();
  QeDbBlockReferencePtr loose = QeDbBlockReference::createObject();
  {
    // The image is bound to the second drawing, so the ids read from it are that drawing's. This
    // gives a reference that is in no database but has foreign ids in its list.
    BlkDwgFiler image(second.get(), QeDbFilerType::kFile, QeDbVersion::kAC1027);
    foreign->writeDwgFields(&image);
    image.rewind();
    loose->readDwgFields(&image);
  }
  ASSERT_TRUE(loose->referenceImpl()->holdsIds());
  QeDbObjectPtr holder = id.openObjectOrThrow(QeDb::kForWrite);
  EXPECT_EQ(blkErrorCode([&] { holder->handOverIdentity(loose.get()); }), eQeIllegalReplacement);
  // The refusal has to come before any change: the id still leads to the old object, and the
  // replacement has gained none.
  EXPECT_EQ(holder->objectId(), id);
  EXPECT_EQ(id.stub()->object(), static_cast<QeRxObject*>(holder.get()));
  EXPECT_TRUE(loose->objectId().isNull());
  holder.release();
  // Let go while the second drawing still exists, since the list names entities in it.
  loose.release();
  foreign.release();
}
