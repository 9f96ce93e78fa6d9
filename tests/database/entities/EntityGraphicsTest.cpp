// The stored graphics format, extents read back from it, and drawing traits.

#include <cstring>

#include "EntityTestSupport.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gs/QeGsModel.h"
#include "database/entities/QeGrData.h"

namespace {

std::int32_t int32At(const QeBinaryData& blob, std::size_t offset) {
  std::int32_t v = 0;
  std::memcpy(&v, blob.data() + offset, 4);
  return v;
}

// The record types of a blob in order.
std::vector<std::int32_t> typesOf(const QeBinaryData& blob) {
  std::vector<std::int32_t> types;
  std::size_t at = 8;
  for (std::int32_t i = 0; i < int32At(blob, 4); ++i) {
    types.push_back(int32At(blob, at + 4));
    at += static_cast<std::size_t>(int32At(blob, at));
  }
  return types;
}

// Walks all records because a record's start is known only from the sizes before it. A blob
// without records gives 0.
std::size_t sizeOfLast(const QeBinaryData& blob) {
  std::size_t at = 8, last = 0;
  for (std::int32_t i = 0; i < int32At(blob, 4); ++i) {
    last = static_cast<std::size_t>(int32At(blob, at));
    at += last;
  }
  return last;
}

}  // namespace

TEST(EntityGraphics, CircleBlobAndTraits) {
  QeGrDataSaver saver(31);
  saver.circle(QeGePoint3d(1, 2, 3), 4.0, QeGeVector3d(0, 0, 1));
  const QeBinaryData blob = saver.blob();
  // The first integer of the blob counts every byte, its own 8-byte header included.
  EXPECT_EQ(static_cast<std::size_t>(int32At(blob, 0)), blob.size());
  EXPECT_EQ(int32At(blob, 4), saver.recordCount());
  // The traits as they stood when the saver began count as written: an
  // unchanged circle is the only record.
  const std::vector<std::int32_t> types = typesOf(blob);
  EXPECT_EQ(types, std::vector<std::int32_t>{QeGrRecord::kCircle});
  // 8 bytes of blob header plus one circle: 8 for the record header, 24 for the centre, 8 for the
  // radius and 24 for the normal make 64.
  EXPECT_EQ(blob.size(), 8u + 64u);
  EXPECT_EQ(sizeOfLast(blob), 64u);
  // A second circle with the same traits adds only itself.
  saver.circle(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1));
  // Compares against the count from before the second circle, so one stray trait record would
  // already fail.
  EXPECT_EQ(typesOf(saver.blob()).size(), types.size() + 1);
  // A changed colour writes its trait records first.
  saver.traits().color = QeEntityColor(0xC3000005u);
  saver.circle(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1));
  const std::vector<std::int32_t> after = typesOf(saver.blob());
  // One colour change gives two trait records, then the circle, which is why they are looked up
  // third and second from the end.
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[after.size() - 3], QeGrRecord::kColor);
  EXPECT_EQ(after[after.size() - 2], QeGrRecord::kTrueColor);
}

TEST(EntityGraphics, StringsArePaddedToFourBytes) {
  struct Case {
    const char16_t* text;
    int version;
    std::size_t size;
  };
  // "ABC" is the tight fit: 3 characters and the closing zero fill 4 bytes exactly, so nothing is
  // added. "ABCD" needs one byte more and takes 8.
  for (const Case& c : {Case{u"ABCD", 25, 104 + 8}, Case{u"ABCDE", 25, 104 + 8}, Case{u"ABC", 25, 104 + 4},
                        Case{u"AB", 27, 104 + 8}}) {
    QeGrDataSaver saver(c.version);
    saver.text(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 2.5, 1.0, 0.0, QeString(c.text));
    const QeBinaryData blob = saver.blob();
    EXPECT_EQ(sizeOfLast(blob), c.size) << static_cast<int>(c.size);
    EXPECT_EQ(typesOf(blob).back(), c.version >= 26 ? QeGrRecord::kUnicodeText : QeGrRecord::kText);
  }
}

TEST(EntityGraphics, PolylineNormalAndOldTransforms) {
  const std::vector<QeGePoint3d> points = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)};
  const QeGeVector3d normal(0, 0, 1);
  QeGrDataSaver newer(23);
  newer.polyline(points, &normal);
  EXPECT_EQ(typesOf(newer.blob()).back(), QeGrRecord::kPolylineWithNormal);
  // 8 for the record header, 4 for the point count and 24 for the normal make 36; two points of 24
  // bytes follow.
  EXPECT_EQ(sizeOfLast(newer.blob()), 36u + 48u);
  QeGrDataSaverR14 old;
  old.polyline(points, &normal);
  // The same call with the same normal ends in the plain polyline record here, so a reader of this
  // blob finds no normal.
  EXPECT_EQ(typesOf(old.blob()).back(), QeGrRecord::kPolyline);
  // Model transforms are folded into the points for release 14.
  old.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  old.polyline(points);
  old.popModelTransform();
  for (std::int32_t type : typesOf(old.blob())) EXPECT_NE(type, QeGrRecord::kPushModelTransform);
  const QeBinaryData blob = old.blob();
  QeGeExtents3d extents;
  ASSERT_TRUE(qeGrDataExtents(blob.data(), blob.size(), extents));
  // The point at x = 1 is stored as 11. The first polyline, drawn before the push, ends at 1 and
  // cannot supply this maximum.
  EXPECT_EQ(extents.maxPoint().x, 11.0);
  // Newer files keep the transform records.
  QeGrDataSaver kept(31);
  kept.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  kept.popModelTransform();
  // The whole list is compared, so the pair is kept even though nothing was drawn between push and
  // pop.
  EXPECT_EQ(typesOf(kept.blob()), (std::vector<std::int32_t>{QeGrRecord::kPushModelTransform,
                                                             QeGrRecord::kPopModelTransform}));
}

TEST(EntityGraphics, ExtentsOfDamagedBlobs) {
  QeGeExtents3d extents;
  // Null data with length 0 must be answered with false, without a read.
  EXPECT_FALSE(qeGrDataExtents(nullptr, 0, extents));
  QeGrDataSaver saver;
  saver.polygon({QeGePoint3d(-1, -2, 0), QeGePoint3d(3, 4, 5), QeGePoint3d(0, 0, 0)});
  QeBinaryData blob = saver.blob();
  ASSERT_TRUE(qeGrDataExtents(blob.data(), blob.size(), extents));
  EXPECT_EQ(extents.minPoint().y, -2.0);
  EXPECT_EQ(extents.maxPoint().z, 5.0);
  // A size beyond the data, and a point count beyond its record.
  std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
  bytes[0] = 0xFF;
  EXPECT_FALSE(qeGrDataExtents(bytes.data(), bytes.size(), extents));
  bytes.assign(blob.data(), blob.data() + blob.size());
  // The polygon is the last record and ends with its three points of 24 bytes, so its 4-byte point
  // count starts 76 bytes before the end. Another record after it would move this place.
  const std::size_t count = bytes.size() - 3 * 24 - 4;
  // Claims 127 points where three are stored.
  bytes[count] = 0x7F;
  EXPECT_FALSE(qeGrDataExtents(bytes.data(), bytes.size(), extents));
}

namespace {
// Stands in for the receiver of an entity's traits and keeps the last value of each setter. The
// two fields that start at 0xFF tell a setter that was not called from one called with 0.
struct RecordingTraits : QeGiSubEntityTraits {
  std::uint32_t flags = 0;
  std::uint8_t shadows = 0xFF;
  std::int16_t lineWeight = 0;
  QeDbObjectId layer;
  std::uint8_t plotStyle = 0xFF;
  // Tells the entity which optional traits are wanted. With 0, neither shadows nor plot style are
  // handed over.
  std::uint32_t setupFlags() const override { return flags; }
  void setLayer(const QeOpaqueId& id) override { layer = id; }
  // Keeps the low 8 bits only, which is enough for the small values the test expects.
  void setShadowFlags(std::uint32_t v) override { shadows = v; }
  void setLineWeight(std::int16_t v) override { lineWeight = v; }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId&) override { plotStyle = type; }
};
}  // namespace

TEST_F(EntityTest, TraitsAndExtents) {
  EntTestEntityPtr e = addEntity();
  e->setLineWeight(25);
  e->setReceiveShadows(false);  // flag bit 0
  RecordingTraits plain;
  EXPECT_EQ(e->setTraitsImpl(&plain), 1u);
  EXPECT_EQ(plain.layer, layerZero);
  EXPECT_EQ(plain.lineWeight, 25);
  EXPECT_EQ(plain.shadows, 0xFF);  // materials not asked for
  EXPECT_EQ(plain.plotStyle, 0xFF);
  RecordingTraits all;
  all.flags = QeGiSubEntityTraits::kMaterials | QeGiSubEntityTraits::kPlotStyles;
  e->setVisibility(QeDb::kInvisible);
  // The earlier result 1 with bit 0x10 added, now that the entity is invisible and the traits ask
  // for materials and plot styles.
  EXPECT_EQ(e->setTraitsImpl(&all), 0x11u);
  // Receiving shadows was switched off, which is bit 0 of the entity's value; the traits get it as
  // bit 1, hence 2.
  EXPECT_EQ(all.shadows, 2);  // the bits swap
  EXPECT_EQ(all.plotStyle, 0);
  // Extents come from stored graphics; none gives eQeNullExtents.
  QeGeExtents3d extents;
  EXPECT_EQ(e->getGeomExtents(extents), 211);
  QeGrDataSaver saver;
  saver.circle(QeGePoint3d(5, 5, 0), 1.0, QeGeVector3d(0, 0, 1));
  const QeBinaryData blob = saver.blob();
  // The resize returns the entity's own buffer, and the blob is copied in unchanged. The size
  // asked for and the size copied must be the same.
  std::memcpy(e->entityImpl()->resizeGraphicsData(blob.size()), blob.data(), blob.size());
  EXPECT_EQ(e->getGeomExtents(extents), 0);
  // Centre 5 and radius 1: the box runs from 4 to 6 in x and y.
  EXPECT_EQ(extents.minPoint().x, 4.0);
  EXPECT_EQ(extents.maxPoint().y, 6.0);
}

namespace {

// A model that writes down what it hears of moved drawables.
class EntHeardModel : public QeGsModel {
public:
  // The drawable is a bare pointer that the test only compares with others; the list does not keep
  // the object alive.
  struct Heard {
    std::string what;
    QeGiDrawable* drawable;
    QeOpaqueId owner;
  };
  void highlight(const QeGiPathNode&, bool, std::uint32_t) override {}
  void drawableReplaced(QeGiDrawable* d, const QeOpaqueId& owner) override { heard.push_back({"replaced", d, owner}); }
  void drawableLeft(QeGiDrawable* d, const QeOpaqueId& owner) override { heard.push_back({"left", d, owner}); }
  void drawableArrived(QeGiDrawable* d, const QeOpaqueId& owner) override { heard.push_back({"arrived", d, owner}); }
  std::vector<Heard> heard;
};

// Ties a drawable to a model: the entity is given just this node, and the model to be told is
// found through model().
class EntHeardNode : public QeGsCache {
public:
  explicit EntHeardNode(QeGsModel* model) : m_model(model) {}
  QeGsModel* model() const override { return m_model; }

private:
  // Not owned, so the model has to outlive the node.
  QeGsModel* m_model;
};

}  // namespace

// The drawing cache goes with the identity: a replacement takes the node
// and its model hears of it; a swap within one model exchanges the nodes
// quietly, across models each model hears its drawable leave and the other
// arrive, and neither keeps a node of the other's model.
TEST_F(EntityTest, GraphicsNodesFollowTheIdentityAndTheirModelsHearOfIt) {
  // Declared before the nodes, so the models are destroyed after the nodes that point to them. Two
  // nodes share the first model, which makes a swap inside one model possible; the third belongs
  // to the second model.
  EntHeardModel first, second;
  EntHeardNode nodeOne(&first), nodeTwo(&first), nodeThree(&second);

  EntTestEntityPtr old = addEntity();
  const QeDbObjectId id = old->objectId();
  old->setGsNode(&nodeOne);
  EntTestEntityPtr replacement = EntTestEntity::createObject();
  old->handOverIdentity(replacement.get());
  EXPECT_EQ(old->gsNode(), nullptr);
  EXPECT_EQ(replacement->gsNode(), &nodeOne);
  ASSERT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(first.heard[0].what, "replaced");
  // The cast gives the address of the drawable base, the type the model was handed, so both sides
  // compare as the same kind of pointer.
  EXPECT_EQ(first.heard[0].drawable, static_cast<QeGiDrawable*>(replacement.get()));
  EXPECT_EQ(QeDbObjectId(first.heard[0].owner), modelSpace);
  // Emptied so that the quiet swap below can be checked by an empty list.
  first.heard.clear();
  old.release();

  EntTestEntityPtr other = addEntity();
  other->setGsNode(&nodeTwo);
  replacement->swapIdentityWith(other->objectId());
  EXPECT_EQ(replacement->gsNode(), &nodeTwo);
  EXPECT_EQ(other->gsNode(), &nodeOne);
  EXPECT_TRUE(first.heard.empty());

  // Now the two entities sit in different models: the replacement still has nodeTwo of the first,
  // the other one gets nodeThree of the second.
  other->setGsNode(&nodeThree);
  replacement->swapIdentityWith(other->objectId());
  // The second swap undoes the first, so the replacement is back at the id it took over from the
  // old entity.
  EXPECT_EQ(replacement->objectId(), id);
  EXPECT_EQ(replacement->gsNode(), nullptr);
  EXPECT_EQ(other->gsNode(), nullptr);
  ASSERT_EQ(first.heard.size(), 2u);
  // The order counts: each model hears its own drawable leave before it hears of the one that
  // arrives.
  EXPECT_EQ(first.heard[0].what, "left");
  EXPECT_EQ(first.heard[0].drawable, static_cast<QeGiDrawable*>(replacement.get()));
  EXPECT_EQ(first.heard[1].what, "arrived");
  EXPECT_EQ(first.heard[1].drawable, static_cast<QeGiDrawable*>(other.get()));
  ASSERT_EQ(second.heard.size(), 2u);
  EXPECT_EQ(second.heard[0].what, "left");
  EXPECT_EQ(second.heard[0].drawable, static_cast<QeGiDrawable*>(other.get()));
  EXPECT_EQ(second.heard[1].what, "arrived");
  EXPECT_EQ(second.heard[1].drawable, static_cast<QeGiDrawable*>(replacement.get()));
  EXPECT_EQ(QeDbObjectId(second.heard[1].owner), modelSpace);
}
