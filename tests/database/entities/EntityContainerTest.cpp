// Entity containers: paging, pointer mode before residency, append checks,
// chains of old files, sequence ends, propagation, filing and audit.

#include "EntityTestSupport.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeEntityContainer.h"

namespace {

class EntComplexImpl;

class EntMembers : public QeEntitySeqEndContainer {
public:
  explicit EntMembers(EntComplexImpl* owner) : QeEntitySeqEndContainer(16), m_owner(owner) {}
  QeDbObjectImpl* ownerImpl() const override;
  bool isAllowed(const QeRxClass* cls) const override { return cls && cls->inheritsFrom(EntTestEntity::desc()); }

private:
  EntComplexImpl* m_owner;
};

class EntComplexImpl : public QeDbEntityImpl {
public:
  EntMembers members{this};
  QeEntityContainer* entityContainer() override { return &members; }
};

QeDbObjectImpl* EntMembers::ownerImpl() const { return m_owner; }

class EntComplex : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(EntComplex)
public:
  static QeSmartPtr<EntComplex> make() { return QeObjectWithImpl<EntComplex, EntComplexImpl>::createInstance(); }
  EntMembers& members() const { return static_cast<EntComplexImpl*>(impl())->members; }

protected:
  explicit EntComplex(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
};

int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace

QE_RX_DEFINE_MEMBERS(EntComplex, QeDbEntity, u"EntComplex", QE_RX_NO_CONS)

class EntityContainerTest : public EntityTest {
protected:
  void SetUp() override {
    EntityTest::SetUp();
    if (!EntComplex::desc()) {
      EntComplex::rxInit();
      m_registered = true;
    }
    qedbBlockReferenceInitClasses();
  }
  void TearDown() override {
    EntityTest::TearDown();
    if (m_registered) EntComplex::rxUninit();
  }
  bool m_registered = false;
  QeSmartPtr<EntComplex> addComplex() {
    QeSmartPtr<EntComplex> c = EntComplex::make();
    db->addObject(c.get(), modelSpace);
    return c;
  }
  // The owner's own end marker, closed.
  QeDbObjectId addSequenceEnd(EntComplex* owner) {
    QeDbSequenceEndPtr end = QeDbSequenceEnd::createObject();
    const QeDbObjectId id = db->addObject(end.get(), owner->objectId());
    owner->members().setSequenceEndId(id);
    return id;
  }
  // A member appended and closed.
  QeDbObjectId appendClosed(EntComplex* owner) {
    EntTestEntityPtr e = EntTestEntity::createObject();
    const QeDbObjectId id = owner->members().appendEntity(e.get());
    e->closeObject();
    return id;
  }
  std::vector<QeDbObjectId> listOf(const QeEntityContainer& c) {
    std::vector<QeDbObjectId> out;
    for (auto* page = c.ids().firstPage(); page; page = page->next)
      for (std::uint32_t i = 0; i < page->count; ++i) out.push_back(page->items()[i]);
    return out;
  }
};

TEST_F(EntityContainerTest, AppendingFillsPagesGrowingToSixteen) {
  QeSmartPtr<EntComplex> owner = addComplex();
  std::vector<QeDbObjectId> appended;
  for (int i = 0; i < 33; ++i) appended.push_back(appendClosed(owner.get()));
  const QeLinkedArray<QeDbObjectId>& ids = owner->members().ids();
  EXPECT_EQ(ids.count(), 33u);
  std::vector<std::uint32_t> counts;
  for (auto* page = ids.firstPage(); page; page = page->next) counts.push_back(page->count);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{4, 8, 16, 5}));
  EXPECT_EQ(listOf(owner->members()), appended);
  QeDbObjectPtr member = appended[3].openObjectOrThrow();
  EXPECT_EQ(member->ownerId(), owner->objectId());
  // Removing moves the later ids down.
  EXPECT_EQ(owner->members().removeEntityId(appended[0]), appended[0]);
  EXPECT_EQ(owner->members().count(), 32u);
  EXPECT_EQ(owner->members().firstEntityId(), appended[1]);
  EXPECT_TRUE(owner->members().removeEntityId(layerZero).isNull());
}

TEST_F(EntityContainerTest, PointersUntilTheOwnerIsResident) {
  QeSmartPtr<EntComplex> owner = EntComplex::make();
  EntTestEntityPtr member = EntTestEntity::createObject();
  EXPECT_TRUE(owner->members().appendEntity(member.get()).isNull());
  EXPECT_FALSE(owner->members().holdsIds());
  EXPECT_EQ(owner->members().count(), 1u);
  // An entity with an id cannot join an owner outside the database.
  EntTestEntityPtr resident = addEntity();
  EXPECT_EQ(errorOf([&] { owner->members().appendEntity(resident.get()); }), 132);
  // A copy filer gets no members from a list of pointers.
  QeDbCopyFiler copy(db.get(), QeDbFilerType::kCopy);
  owner->members().dwgOutList(&copy);
  copy.rewind();
  EXPECT_EQ(copy.rdInt32(), 0);
  db->addObject(owner.get(), modelSpace);
  owner->members().makeDbResident();
  EXPECT_TRUE(owner->members().holdsIds());
  ASSERT_EQ(owner->members().count(), 1u);
  EXPECT_EQ(owner->members().firstEntityId(), member->objectId());
  EXPECT_EQ(member->ownerId(), owner->objectId());
}

TEST_F(EntityContainerTest, ClearingThroughTheObjectEmptiesTheList) {
  QeSmartPtr<EntComplex> owner = addComplex();
  for (int i = 0; i < 5; ++i) appendClosed(owner.get());
  ASSERT_EQ(owner->members().count(), 5u);
  owner->clearEntityContainer();
  EXPECT_EQ(owner->members().count(), 0u);
  EXPECT_TRUE(owner->members().firstEntityId().isNull());
  // An object without a list has nothing to clear; both need write access.
  EntTestEntityPtr plain = addEntity();
  plain->clearEntityContainer();
  const QeDbObjectId ownerId = owner->objectId();
  owner.release();
  QeDbObjectPtr readOnly = ownerId.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(errorOf([&] { readOnly->clearEntityContainer(); }), eQeNotOpenForWrite);
}

TEST_F(EntityContainerTest, AppendChecks) {
  QeSmartPtr<EntComplex> owner = addComplex();
  EXPECT_EQ(errorOf([&] { owner->members().appendEntity(nullptr); }), 20);
  QeSmartPtr<EntComplex> wrongClass = EntComplex::make();
  EXPECT_EQ(errorOf([&] { owner->members().appendEntity(wrongClass.get()); }), 25);
  // Owned by model space already: refused unless the drawing is being loaded.
  EntTestEntityPtr elsewhere = addEntity();
  EXPECT_EQ(errorOf([&] { owner->members().appendEntity(elsewhere.get()); }), 31);
  db->setBeingLoaded(true);
  EXPECT_EQ(owner->members().appendEntity(elsewhere.get()), elsewhere->objectId());
  db->setBeingLoaded(false);
  EXPECT_EQ(elsewhere->ownerId(), owner->objectId());
}

TEST_F(EntityContainerTest, BrokenChainOfAnOldFile) {
  QeSmartPtr<EntComplex> owner = addComplex();
  EntTestEntityPtr a = addEntity(owner->objectId());
  EntTestEntityPtr b = addEntity(owner->objectId());
  EntTestEntityPtr c = addEntity(owner->objectId());
  // a -> b, and b has lost its link to c.
  qedbSetEntityLinks(a.get(), QeDbObjectId(), b->objectId());
  qedbSetEntityLinks(b.get(), a->objectId(), QeDbObjectId());
  qedbSetEntityLinks(c.get(), b->objectId(), QeDbObjectId());
  const QeDbObjectId ia = a->objectId(), ib = b->objectId(), ic = c->objectId();
  a->closeObject();
  b->closeObject();
  c->closeObject();
  owner->members().setChain(ia, ic);
  EXPECT_TRUE(owner->members().hasPendingChain());
  owner->members().convertAfterLoad(nullptr);
  EXPECT_EQ(listOf(owner->members()), (std::vector<QeDbObjectId>{ia, ib}));
  // The entities past the break are gone from the owner: a load warning
  // that may have cost objects, led by the owner's name.
  EXPECT_TRUE(entWarnings().objects.empty());
  ASSERT_EQ(entWarnings().texts.size(), 1u);
  EXPECT_EQ(entWarnings().losses, std::vector<QeDbWarningLoss>{QeDbWarningLoss::kMayLoseObjects});
  EXPECT_TRUE(entWarnings().texts[0].toUtf8().starts_with("EntComplex " + auditIdText(owner->objectId()).toUtf8() + ": "))
      << entWarnings().texts[0].toUtf8();
  // Recovering rebuilds the tail backwards from the recorded last entity.
  qedbSetEntityLinks(a.get(), QeDbObjectId(), ib);
  qedbSetEntityLinks(b.get(), ia, QeDbObjectId());
  qedbSetEntityLinks(c.get(), ib, QeDbObjectId());
  RecordingAudit audit;
  audit.setFixing(true);
  const std::vector<QeDbObjectId> recovered =
      qedbEntityChainToList(ia, ic, owner->objectId(), &audit);
  EXPECT_EQ(recovered, (std::vector<QeDbObjectId>{ia, ib, ic}));
  ASSERT_EQ(audit.reports.size(), 1u);
  EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Repaired"));
  // The links are taken out of the entities.
  EXPECT_TRUE(qedbEntityNextLink(a.get()).isNull());
}

// An entity the owner refuses, reached through an old file's chain: it is
// left out with a report, keeps the links of the chain it belongs to, and
// the members after it are still found (backwards from the recorded last).
TEST_F(EntityContainerTest, AnEntityTheOwnerRefusesInsideAnOldChainIsLeftOut) {
  enum Shape { kLinkRepointed, kLinkedInBetween, kFirstNamesIt };
  const struct {
    const char* name;
    Shape shape;
  } shapes[] = {
      {"a member's next link names an entity of another chain", kLinkRepointed},
      {"the entity is linked in between two members", kLinkedInBetween},
      {"the recorded first names the entity", kFirstNamesIt},
  };
  for (const auto& c : shapes) {
    for (bool recovering : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (recovering ? ", recovering" : ""));
      QeSmartPtr<EntComplex> owner = addComplex();
      std::vector<EntTestEntityPtr> m;
      for (int i = 0; i < 4; ++i) m.push_back(addEntity(owner->objectId()));
      // The stray sits in model space between two entities of its own.
      EntTestEntityPtr before = addEntity(), after = addEntity();
      QeSmartPtr<EntComplex> stray = addComplex();
      const QeDbObjectId s = stray->objectId();
      qedbSetEntityLinks(stray.get(), before->objectId(), after->objectId());
      std::vector<QeDbObjectId> ids;
      for (auto& e : m) ids.push_back(e->objectId());
      for (std::size_t i = 0; i < m.size(); ++i)
        qedbSetEntityLinks(m[i].get(), i > 0 ? ids[i - 1] : QeDbObjectId(), i + 1 < m.size() ? ids[i + 1] : QeDbObjectId());
      QeDbObjectId first = ids[0];
      if (c.shape == kLinkRepointed) qedbSetEntityLinks(m[1].get(), ids[0], s);
      if (c.shape == kLinkedInBetween) {
        qedbSetEntityLinks(m[1].get(), ids[0], s);
        qedbSetEntityLinks(stray.get(), ids[1], ids[2]);
        qedbSetEntityLinks(m[2].get(), s, ids[3]);
      }
      if (c.shape == kFirstNamesIt) first = s;
      const QeDbObjectId strayNext = qedbEntityNextLink(stray.get());
      for (auto& e : m) e->closeObject();
      stray->closeObject();
      owner->members().setChain(first, ids.back());
      entWarnings().texts.clear();
      entWarnings().objects.clear();
      RecordingAudit audit;
      audit.setFixing(true);
      if (recovering)
        owner->members().auditMembers(&audit);
      else
        owner->members().convertAfterLoad(nullptr);
      EXPECT_EQ(listOf(owner->members()), ids);
      const QeString text = QeString(u"Invalid subentity type EntComplex ") + auditIdText(s);
      if (recovering) {
        ASSERT_EQ(audit.reports.size(), 1u);
        EXPECT_EQ(audit.reports[0].value, text);
        EXPECT_EQ(audit.reports[0].validation, QeString(u"Invalid"));
        EXPECT_EQ(audit.reports[0].defaultValue, QeString(u"Removed"));
        EXPECT_EQ(audit.errorsFound(), 1);
        EXPECT_EQ(audit.errorsFixed(), 1);
        EXPECT_TRUE(entWarnings().texts.empty());
      } else {
        EXPECT_EQ(entWarnings().texts, std::vector<QeString>{text});
      }
      EXPECT_TRUE(entWarnings().objects.empty());
      QeDbObjectPtr strayAgain = s.openObjectOrThrow();
      EXPECT_EQ(qedbEntityNextLink(strayAgain.get()), strayNext);
      EXPECT_FALSE(strayAgain->isErased());
    }
  }
}

TEST_F(EntityContainerTest, ChainLoopsEnd) {
  QeSmartPtr<EntComplex> owner = addComplex();
  EntTestEntityPtr a = addEntity(owner->objectId());
  EntTestEntityPtr b = addEntity(owner->objectId());
  qedbSetEntityLinks(a.get(), QeDbObjectId(), b->objectId());
  qedbSetEntityLinks(b.get(), a->objectId(), a->objectId());
  const std::vector<QeDbObjectId> ids = qedbEntityChainToList(a->objectId(), b->objectId(), owner->objectId());
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(EntityContainerTest, SequenceEndComesLast) {
  QeSmartPtr<EntComplex> owner = addComplex();
  const QeDbObjectId m1 = appendClosed(owner.get());
  const QeDbObjectId m2 = appendClosed(owner.get());
  const QeDbObjectId end = addSequenceEnd(owner.get());
  EntMembers& members = owner->members();
  EXPECT_EQ(members.nextIdAfter(QeDbObjectId()), m1);
  EXPECT_EQ(members.nextIdAfter(m1), m2);
  EXPECT_EQ(members.nextIdAfter(m2), end);
  EXPECT_TRUE(members.nextIdAfter(end).isNull());
  // Properties reach the members and the sequence end.
  owner->setColorIndex(3, true);
  for (const QeDbObjectId& id : {m1, m2, end}) {
    QeDbObjectPtr object = id.openObjectOrThrow();
    EXPECT_EQ(QeDbEntity::cast(object.get())->colorIndex(), 3);
  }
  // Without the flag they do not.
  owner->setColorIndex(4, false);
  QeDbObjectPtr first = m1.openObjectOrThrow();
  EXPECT_EQ(QeDbEntity::cast(first.get())->colorIndex(), 3);
}

// A damaged file whose end-marker id names another entity: that entity takes
// none of the owner's properties, the members still do.
TEST_F(EntityContainerTest, AnEndMarkerIdNamingAnotherEntityKeepsItsOwnProperties) {
  QeSmartPtr<EntComplex> owner = addComplex();
  const QeDbObjectId member = appendClosed(owner.get());
  EntTestEntityPtr stranger = addEntity();
  stranger->setColorIndex(5);
  stranger->setLayer(layerZero);
  const QeDbObjectId strangerId = stranger->objectId();
  stranger->closeObject();
  const QeDbObjectId other = layerId(u"OTHER");
  owner->members().setSequenceEndId(strangerId);
  owner->setColorIndex(3, true);
  owner->setLayer(other, true);
  owner->setLinetypeScale(7.0, true);
  EXPECT_EQ(owner->colorIndex(), 3);
  QeDbObjectPtr object = member.openObjectOrThrow();
  EXPECT_EQ(QeDbEntity::cast(object.get())->colorIndex(), 3);
  EXPECT_EQ(QeDbEntity::cast(object.get())->layerId(), other);
  object = strangerId.openObjectOrThrow();
  QeDbEntity* left = QeDbEntity::cast(object.get()).get();
  EXPECT_EQ(left->colorIndex(), 5);
  EXPECT_EQ(left->layerId(), layerZero);
  EXPECT_DOUBLE_EQ(left->linetypeScale(), 1.0);
}

TEST_F(EntityContainerTest, ListFilingAndMemberAudit) {
  QeSmartPtr<EntComplex> owner = addComplex();
  const QeDbObjectId m1 = appendClosed(owner.get());
  const QeDbObjectId m2 = appendClosed(owner.get());
  QeDbCopyFiler page(db.get(), QeDbFilerType::kPage);
  owner->members().dwgOutList(&page);
  page.rewind();
  QeSmartPtr<EntComplex> other = addComplex();
  other->members().dwgInList(&page);
  EXPECT_EQ(listOf(other->members()), (std::vector<QeDbObjectId>{m1, m2}));
  // A list holding one member twice and an entity of a refused class.
  QeSmartPtr<EntComplex> refusedObject = addComplex();
  const QeDbObjectId refused = refusedObject->objectId();
  refusedObject->closeObject();
  QeDbCopyFiler dup(db.get(), QeDbFilerType::kPage);
  dup.wrInt32(3);
  dup.wrHardOwnershipId(m1);
  dup.wrHardOwnershipId(m1);
  dup.wrHardOwnershipId(refused);
  dup.wrHardOwnershipId(QeDbObjectId());
  dup.rewind();
  other->members().dwgInList(&dup);
  RecordingAudit audit;
  audit.setFixing(true);
  other->members().auditMembers(&audit);
  EXPECT_EQ(audit.errorsFound(), 2);
  EXPECT_EQ(audit.errorsFixed(), 2);
  EXPECT_EQ(listOf(other->members()), (std::vector<QeDbObjectId>{m1}));
  // A count beyond the data is damage.
  QeDbCopyFiler bad(db.get(), QeDbFilerType::kPage);
  bad.wrInt32(1000);
  bad.rewind();
  EXPECT_EQ(errorOf([&] { other->members().dwgInList(&bad); }), 46);
}
