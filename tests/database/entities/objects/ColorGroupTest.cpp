// Named colours and groups: their file forms, the full colour that older
// files keep in extended data, and the reactor links between a group and
// its members.

#include "../EntityTestSupport.h"
#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/objects/QeDbColor.h"
#include "database/entities/objects/QeDbGroup.h"

namespace {

// A DWG filer of drawing files (null and erased members are left out).
class FileDwgFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return QeDbFilerType::kFile; }
};

// Tells the group it is being filed for undo, for which it writes its member list position by
// position, null and erased ids included.
class UndoDwgFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return QeDbFilerType::kUndo; }
};

// A DXF filer whose 340 groups name objects of the database by handle.
class HandleDxfFiler : public MemoryDxfFiler {
public:
  // Resolves the handle text of a group through the database, so db has to be set before an object
  // reads from this filer.
  QeDbObjectId rdObjectId() override { return db->objectIdOfHandle(rdHandle()); }
};

// The parameters run book first, name second, while setNames takes the name first. A null book
// leaves the colour with a name and an empty book name.
QeCmColor bookColor(const char16_t* book, const char16_t* name) {
  QeCmColor color;
  color.setRgb(0xE2, 0x8F, 0x00);
  color.setNames(QeString(name), QeString(book));
  return color;
}

// Links the items in the order given behind a 1001 "ACAD" head and returns that head. The items
// themselves are linked, so a list built here should hold fresh ones; an empty list gives the head
// alone.
QeResBufPtr chain(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBufPtr tail = head;
  for (const QeResBufPtr& item : items) {
    tail->setNext(item.get());
    tail = item;
  }
  return head;
}

// Follows the links from the given item to the end. The 1001 head is counted like the rest, and a
// null pointer gives an empty list.
std::vector<int> codesOf(const QeResBufPtr& xdata) {
  std::vector<int> codes;
  for (QeResBufPtr rb = xdata; rb; rb = rb->next()) codes.push_back(rb->restype());
  return codes;
}

class ColorGroupTest : public EntityTest {
protected:
  void SetUp() override {
    EntityTest::SetUp();
    qedbColorInitClasses();
    qedbGroupInitClasses();
  }
  // The base fixture is torn down while the colour and group classes are still registered; the
  // classes then go in the reverse order of SetUp.
  void TearDown() override {
    EntityTest::TearDown();
    qedbGroupUninitClasses();
    qedbColorUninitClasses();
  }

  // The group enters the database before its first append, so it has an id under which each member
  // can take it as a persistent reactor at once. The order is the reverse of the one tested in
  // GroupGivenItsIdLinksItsMembersOnClose. The entry in keep holds the group beyond the caller's
  // own pointer, and the group is left open.
  QeDbGroupPtr addGroup(const std::vector<QeDbObjectId>& members) {
    QeDbGroupPtr group = QeDbGroup::createObject();
    db->addObject(group.get());
    for (const QeDbObjectId& id : members) group->append(id);
    keep.push_back(QeDbObjectPtr(group.get()));
    return group;
  }
};

}  // namespace

TEST_F(ColorGroupTest, ColourFilesItsIndexBeforeVersion24AndTheFullColourFrom24) {
  struct Case {
    int version;
    bool rgbKept;
  } cases[] = {{23, false}, {24, true}, {31, true}};
  for (const Case& c : cases) {
    QeDbColorPtr source = QeDbColor::createObject();
    source->setColor(bookColor(u"RAL CLASSIC", u"RAL 1006"));
    QeStaticRxObject<MemoryDwgFiler> filer;
    // The version is set before writing and the same filer is then read, so writer and reader
    // choose the same form.
    filer.version = c.version;
    source->writeDwgFields(&filer);
    filer.rewind();
    QeDbColorPtr read = QeDbColor::createObject();
    read->readDwgFields(&filer);
    // The reader must consume exactly what the writer produced; a byte left over would shift
    // whatever follows in a real file.
    EXPECT_EQ(filer.pos, filer.bytes.size()) << c.version;
    EXPECT_EQ(read->cmColor().isByRgb(), c.rgbKept) << c.version;
    EXPECT_EQ(read->cmColor().colorName() == QeString(u"RAL 1006"), c.rgbKept) << c.version;
    if (!c.rgbKept) {
      // Version 23 has room for the palette index only, so the colour read back is compared with
      // the index the source itself reports for its RGB value.
      EXPECT_EQ(read->cmColor().colorIndex(), source->cmColor().colorIndex());
    }
  }
}

TEST_F(ColorGroupTest, ColourDxfGroupsAndTheirOmissionForOlderVersions) {
  QeDbColorPtr source = QeDbColor::createObject();
  source->setColor(bookColor(nullptr, u"Orange"));
  QeStaticRxObject<MemoryDxfFiler> out;
  out.version = 23;
  source->writeDxfFields(&out);
  ASSERT_FALSE(out.groups.empty());
  EXPECT_EQ(out.groups.back().code, 100) << "only the marker after the common groups";

  QeStaticRxObject<MemoryDxfFiler> current;
  source->writeDxfFields(&current);
  ASSERT_GE(current.groups.size(), 3u);
  const DxfGroup& named = current.groups.back();
  EXPECT_EQ(named.code, 430);
  // A colour without a book is written with UNNAMED in the book's place, giving "UNNAMED$Orange".
  // Reading has to undo this, which is why the book name is expected to be empty again further
  // down.
  EXPECT_EQ(std::get<QeString>(named.value), QeString(u"UNNAMED$Orange"));
  current.pos = 0;
  QeDbColorPtr back = QeDbColor::createObject();
  EXPECT_EQ(back->readDxfFields(&current), 0);
  EXPECT_TRUE(back->cmColor().isByRgb());
  EXPECT_EQ(back->cmColor().colorName(), QeString(u"Orange"));
  EXPECT_TRUE(back->cmColor().bookName().isEmpty());

  // The marker alone reads as ByLayer, whatever the object held.
  QeStaticRxObject<MemoryDxfFiler> bare;
  bare.add(100, QeString(u"AcDbColor"));
  EXPECT_EQ(back->readDxfFields(&bare), 0);
  EXPECT_TRUE(back->cmColor().isByLayer());
}

TEST_F(ColorGroupTest, FullColourOfAnOlderFileComesBackFromItsExtendedData) {
  const QeCmColor want = bookColor(u"RAL CLASSIC", u"RAL 1006");
  QeDbColorPtr color = QeDbColor::createObject();
  db->addObject(color.get());
  db->addRegAppName(QeString(u"ACAD"));
  // The sequence is a marker string, a 1070, a 1071 with the full colour and a "book$name" string;
  // the string "other" belongs to somebody else. The marker is in lower case here and in mixed
  // case in the next test, so it must be found without regard to case.
  color->setExtendedData(chain({QeResBuf::newString(1000, QeString(u"dbcolxd")), QeResBuf::newInt16(1070, 42),
                                QeResBuf::newInt32(1071, static_cast<std::int32_t>(want.color())),
                                QeResBuf::newString(1000, QeString(u"RAL CLASSIC$RAL 1006")),
                                QeResBuf::newString(1000, QeString(u"other"))})
                              .get());
  // The second argument is the version of the file that was read. 23 lies below 24, the first
  // version that files the full colour itself, so the extended data is consulted.
  color->restoreAfterLoad(0, 23);
  EXPECT_TRUE(color->cmColor().isByRgb());
  EXPECT_EQ(color->cmColor().color(), want.color());
  EXPECT_EQ(color->cmColor().bookName(), QeString(u"RAL CLASSIC"));
  EXPECT_EQ(color->cmColor().colorName(), QeString(u"RAL 1006"));
  const QeResBufPtr left = color->xdataFor(QeString(u"ACAD"));
  // Only the four items of the sequence are taken out: the 1001 head and the foreign 1000 string
  // remain.
  EXPECT_EQ(codesOf(left), (std::vector<int>{1001, 1000}));
  EXPECT_EQ(left->next()->getString(), QeString(u"other"));

  // Saved for 2000 again: the four items go in ahead of the others.
  color->impl()->saveRoundTripData(color.get(), 0, 23);
  // After the head come the marker (1000), 1070, 1071 and the name (1000); the last 1000 is the
  // foreign string, still in place.
  EXPECT_EQ(codesOf(color->xdataFor(QeString(u"ACAD"))), (std::vector<int>{1001, 1000, 1070, 1071, 1000, 1000}));
}

// A damaged sequence must not end the load: the colour stays as read and
// the audit reports the sequence (and removes it when fixing).
TEST_F(ColorGroupTest, MalformedColourSequenceGoesToTheAudit) {
  QeDbColorPtr color = QeDbColor::createObject();
  db->addObject(color.get());
  db->addRegAppName(QeString(u"ACAD"));
  // The first sequence has a string where the 1070 belongs; the second breaks off after the 1071,
  // without the name. Both start with the marker, so they are recognised as colour sequences and
  // then found damaged.
  const std::vector<std::vector<QeResBufPtr>> damaged = {
      {QeResBuf::newString(1000, QeString(u"DBColXD")), QeResBuf::newString(1000, QeString(u"x"))},
      {QeResBuf::newString(1000, QeString(u"DBColXD")), QeResBuf::newInt16(1070, 1), QeResBuf::newInt32(1071, 5)},
  };
  // Both rounds use the same colour object, so each must leave it as ByLayer and without the
  // damaged sequence for the next one to start from.
  for (const std::vector<QeResBufPtr>& items : damaged) {
    QeResBufPtr head = QeResBuf::newString(1001, QeString(u"ACAD"));
    QeResBufPtr tail = head;
    for (const QeResBufPtr& item : items) {
      tail->setNext(item.get());
      tail = item;
    }
    color->setExtendedData(head.get());
    color->impl()->setFlags(0);
    EXPECT_NO_THROW(color->impl()->restoreRoundTripData(color.get(), 0, 23));
    EXPECT_TRUE(color->cmColor().isByLayer());
    // Restoring took nothing out: the head and the 2 or 3 items are still there, 3 or 4 codes in
    // all, for the audit to find.
    EXPECT_EQ(codesOf(color->xdataFor(QeString(u"ACAD"))).size(), items.size() + 1);

    // An audit that does not fix only counts. The sequence stays, so the fixing audit after it
    // finds the same single error, and the third finds none.
    QeAuditInfo report;
    color->audit(&report);
    EXPECT_EQ(report.errorsFound(), 1);
    QeAuditInfo fix;
    fix.setFixing(true);
    color->audit(&fix);
    EXPECT_EQ(fix.errorsFixed(), 1);
    QeAuditInfo again;
    color->audit(&again);
    EXPECT_EQ(again.errorsFound(), 0);
  }
}

TEST_F(ColorGroupTest, EntityResolvesItsBookColourThroughTheColourObject) {
  const QeCmColor book = bookColor(u"RAL CLASSIC", u"RAL 1006");
  const QeDbObjectId id = qedbFindOrCreateNamedColor(db.get(), book);
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(qedbFindOrCreateNamedColor(db.get(), book), id) << "one object per name";
  EntTestEntityPtr e = addEntity();
  e->entityImpl()->setColorId(id, false);
  // The entity was given only an id, so the book and colour names can come from nowhere but the
  // colour object behind it.
  EXPECT_EQ(e->color().qualifiedName(), QeString(u"RAL CLASSIC$RAL 1006"));
  EXPECT_EQ(e->color().color(), book.color());
}

// A colour name binds the entity to the colour object of that name only
// while both hold the same colour: a true colour makes the missing object,
// a palette colour makes none, and an object of another colour is not taken
// (the entity would otherwise show the object's colour, not its own).
TEST_F(ColorGroupTest, ColourNamesBindOnlyWhileTheColoursAgree) {
  // Looks the key up in the colour dictionary; a null id means that no colour object has that
  // name.
  auto dictionaryHas = [&](const char16_t* key) {
    QeDbObjectPtr object = db->colorDictionaryId(true).openObjectOrThrow();
    return !QeDbDictionaryPtr::cast(object.get())->getIdAt(QeString(key)).isNull();
  };
  QeCmColor red;
  red.setRgb(255, 0, 0);
  red.setNames(QeString(u"Red"), QeString(u"Book"));
  // Puts "Book$Red" with the colour 255, 0, 0 in the dictionary. The last two cases use that name
  // with 1, 2, 3 and must be refused.
  ASSERT_FALSE(qedbFindOrCreateNamedColor(db.get(), red).isNull());

  // With viaResolver the entity gets a plain colour first and the name afterwards, otherwise both
  // arrive together in setColor. The two routes must agree: bound says whether the entity ends up
  // with a colour id, created whether the dictionary gained the key.
  struct Case {
    const char* what;
    bool rgb;
    const char16_t* name;
    const char16_t* book;
    bool viaResolver;
    bool bound;
    bool created;
  } cases[] = {
      {"true colour, new name", true, u"Sky", u"", false, true, true},
      {"palette colour, new name", false, u"Grass", u"", false, false, false},
      {"true colour read by name", true, u"Sea", u"", true, true, true},
      {"palette colour read by name", false, u"Leaf", u"", true, false, false},
      {"name of an object of another colour", true, u"Red", u"Book", false, false, false},
      {"read by that name", true, u"Red", u"Book", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntTestEntityPtr e = addEntity();
    QeCmColor color;
    if (c.rgb)
      color.setRgb(1, 2, 3);
    else
      color.setColorIndex(3);
    // Builds the dictionary key the way colour objects are named: an empty book becomes UNNAMED,
    // so Sky is looked up as "UNNAMED$Sky" and the fifth case as "Book$Red".
    const QeString key = QeString(c.book[0] ? c.book : u"UNNAMED") + QeString(u"$") + QeString(c.name);
    // Taken before the entity is touched. "Book$Red" is in the dictionary before and after, and
    // without this value it would pass for a newly created object.
    const bool existed = dictionaryHas(key.c_str());
    if (c.viaResolver) {
      // The colour has to be on the entity before the name is resolved, since the resolver
      // compares it with that of the colour object.
      e->setColor(color);
      qedbCreateColorNameResolver(e->objectId(), key)->resolve();
    } else {
      color.setNames(QeString(c.name), QeString(c.book));
      e->setColor(color);
    }
    EXPECT_EQ(!e->colorId().isNull(), c.bound);
    EXPECT_EQ(!existed && dictionaryHas(key.c_str()), c.created);
    EXPECT_EQ(e->entityColor(), color.entityColor()) << "the entity keeps its own colour";
    if (c.bound) {
      EXPECT_EQ(e->color().colorName(), QeString(c.name));
      EXPECT_TRUE(e->color().bookName().isEmpty());
    }
  }
}

// A true colour kept with its name by an older file takes back the colour
// object of that name: the missing one is made, one holding another colour
// is not bound (the entity would show that colour, not its own).
TEST_F(ColorGroupTest, ANamedTrueColourOfAnOlderFileTakesBackItsColourObjectOnlyWhereTheColoursAgree) {
  QeCmColor red;
  red.setRgb(255, 0, 0);
  red.setNames(QeString(u"Red"), QeString(u"Book"));
  ASSERT_FALSE(qedbFindOrCreateNamedColor(db.get(), red).isNull());
  db->addRegAppName(QeString(u"ACAD"));
  const struct {
    const char16_t* name;
    bool bound;
  } cases[] = {{u"Book$Sky", true}, {u"Book$Red", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    EntTestEntityPtr e = addEntity();
    // As read from the older file: the palette index the run names.
    e->entityImpl()->color = QeEntityColor(0xC3000007u);
    // The run consists of the marker, a 1070, the true colour in a 1071 and the qualified name.
    // 0xC2010203 does not fit a positive 32-bit signed value, so it is cast on the way in and
    // compared as unsigned below.
    QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD"));
    QeResBufPtr last = chain;
    for (QeResBufPtr rb : {QeResBuf::newString(1000, QeString(u"RTTcAl")), QeResBuf::newInt16(1070, std::int16_t(0xD207)),
                           QeResBuf::newInt32(1071, std::int32_t(0xC2010203u)), QeResBuf::newString(1000, QeString(c.name))}) {
      last->setNext(rb.get());
      last = rb;
    }
    e->setExtendedData(chain.get());
    e->impl()->restoreRoundTripData(e.get(), 0, 23);
    EXPECT_FALSE(e->xdataFor(QeString(u"ACAD"))) << "the run is taken back";
    // The true colour replaces the palette colour in both cases. Only the link to a colour object
    // depends on the name: "Book$Sky" is made with this colour, while "Book$Red" already holds
    // 255, 0, 0.
    EXPECT_EQ(e->entityImpl()->color.rawColor(), 0xC2010203u);
    EXPECT_EQ(!e->colorId().isNull(), c.bound);
    if (c.bound) {
      EXPECT_EQ(e->color().qualifiedName(), QeString(c.name));
      EXPECT_EQ(e->color().color(), 0xC2010203u);
    }
  }
}

// A colour object id is taken only when it opens as a colour: anything else
// raises and leaves the entity as it was.
TEST_F(ColorGroupTest, AColourIdMustNameAColour) {
  const QeCmColor book = bookColor(u"RAL CLASSIC", u"RAL 1006");
  const QeDbObjectId colour = qedbFindOrCreateNamedColor(db.get(), book);
  EntTestEntityPtr e = addEntity();
  // Gives the entity a colour that can be told from the default, so that a refused id which still
  // changed something would show.
  e->setColorIndex(3);
  // Stays 0 when nothing is thrown, so a missing error fails the comparison below as well as a
  // wrong one.
  int code = 0;
  try {
    e->setColorId(layerZero);
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeNotThatKindOfClass);
  EXPECT_TRUE(e->colorId().isNull());
  EXPECT_EQ(e->colorIndex(), 3);
  EXPECT_EQ(e->setColorId(colour), 0);
  EXPECT_EQ(e->colorId(), colour);
  EXPECT_EQ(e->color().color(), book.color());
}

TEST_F(ColorGroupTest, GroupFilesLiveMembersToFilesAndEveryPositionElsewhere) {
  EntTestEntityPtr a = addEntity(), b = addEntity(), c = addEntity();
  QeDbGroupPtr group = addGroup({a->objectId(), b->objectId(), c->objectId()});
  b->erase();
  // Goes straight into the list rather than through append. The group now has four positions: a,
  // the erased b, c and a null id. A file keeps a and c, while undo must bring back all four.
  group->groupImpl()->m_members.push_back(QeDbObjectId());

  QeStaticRxObject<FileDwgFiler> file;
  group->writeDwgFields(&file);
  file.rewind();
  QeDbGroupPtr fromFile = QeDbGroup::createObject();
  fromFile->readDwgFields(&file);
  EXPECT_EQ(fromFile->members(), (std::vector<QeDbObjectId>{a->objectId(), c->objectId()}));

  QeStaticRxObject<UndoDwgFiler> undo;
  group->writeDwgFields(&undo);
  undo.rewind();
  QeDbGroupPtr fromUndo = QeDbGroup::createObject();
  fromUndo->readDwgFields(&undo);
  // Undo restores a state exactly, so the erased member and the null id return in their old
  // places.
  EXPECT_EQ(fromUndo->members(), group->members());
  // Read twice into the same object, the list is not doubled.
  undo.rewind();
  fromUndo->readDwgFields(&undo);
  EXPECT_EQ(fromUndo->members(), group->members());
}

TEST_F(ColorGroupTest, GroupCountBeyondTheDataFailsBeforeAllocating) {
  QeDbGroupPtr group = QeDbGroup::createObject();
  QeStaticRxObject<FileDwgFiler> file;
  // Builds a group record by hand in the order the reader expects: common fields, description, two
  // 16-bit values, then the member count. It claims 200000 members and nothing follows, so the
  // reader must stop with an end-of-file error.
  group->writeCommonDwgFields(&file);
  file.wrString(QeString(u"d"));
  file.wrInt16(1);
  file.wrInt16(1);
  file.wrInt32(200000);
  file.rewind();
  QeDbGroupPtr read = QeDbGroup::createObject();
  try {
    read->readDwgFields(&file);
    ADD_FAILURE() << "a count the data cannot hold";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeEndOfFile);
  }
}

TEST_F(ColorGroupTest, GroupDxfDropsDuplicateMembers) {
  EntTestEntityPtr a = addEntity(), b = addEntity();
  QeStaticRxObject<HandleDxfFiler> in;
  in.db = db.get();
  in.add(100, QeString(u"AcDbGroup"));
  in.add(300, QeString(u"doors"));
  in.add(70, std::int64_t(0));
  in.add(71, std::int64_t(1));
  // Files a, b and a again. The second a is dropped and the others keep the order in which they
  // first appeared.
  for (const EntTestEntityPtr* e : {&a, &b, &a}) in.add(340, (*e)->objectId().handle().toString());
  QeDbGroupPtr group = QeDbGroup::createObject();
  EXPECT_EQ(group->readDxfFields(&in), 0);
  EXPECT_EQ(group->description(), QeString(u"doors"));
  EXPECT_FALSE(group->isAnonymous());
  EXPECT_EQ(group->members(), (std::vector<QeDbObjectId>{a->objectId(), b->objectId()}));
}

TEST_F(ColorGroupTest, ErasingAndUnerasingAGroupUnlinksAndRelinksItsMembers) {
  EntTestEntityPtr a = addEntity(), b = addEntity();
  QeDbGroupPtr group = addGroup({a->objectId(), b->objectId()});
  const QeDbObjectId id = group->objectId();
  EXPECT_TRUE(a->hasPersistentReactor(id));
  a->closeObject();
  b->closeObject();
  // Opens each member afresh and counts those that have the group as reactor, so the result runs
  // from 0 to 2.
  auto reactorsOnBoth = [&]() {
    int n = 0;
    for (const QeDbObjectId& member : {a->objectId(), b->objectId()}) {
      QeDbObjectPtr opened = member.openObjectOrThrow(QeDb::kForRead);
      n += opened->hasPersistentReactor(id) ? 1 : 0;
    }
    return n;
  };
  // Without undo an erased object would leave the database at once; as in
  // a transaction, the group stays to be unerased.
  group->impl()->setFlags(QeDbObjectFlags::kInTransaction);
  ASSERT_EQ(group->erase(true), 0);
  group->closeObject();
  EXPECT_EQ(reactorsOnBoth(), 0);
  // The second argument allows an erased object to be opened; erase(false) then brings the group
  // back, and its members must be linked again.
  QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite, true);
  ASSERT_EQ(opened->erase(false), 0);
  opened->closeObject();
  EXPECT_EQ(reactorsOnBoth(), 2);
}

// Members gathered before the group had an id learn of it when the group,
// newly given its id, is closed; a clone still awaiting its ids does not.
TEST_F(ColorGroupTest, GroupGivenItsIdLinksItsMembersOnClose) {
  EntTestEntityPtr a = addEntity(), b = addEntity();
  const QeDbObjectId ids[] = {a->objectId(), b->objectId()};
  a->closeObject();
  b->closeObject();
  // Counts the members that know the given group. Each round has a group with an id of its own, so
  // links left by the first round do not count in the second.
  auto linked = [&](const QeDbObjectId& groupId) {
    int n = 0;
    for (const QeDbObjectId& member : ids) n += member.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(groupId);
    return n;
  };
  for (const bool awaitingIds : {false, true}) {
    SCOPED_TRACE(awaitingIds ? "clone awaiting ids" : "new group");
    QeDbGroupPtr group = QeDbGroup::createObject();
    // The group has no id yet, so append has nothing to register with the members. Adding it to
    // the database does not link them either, as the count of 0 below shows; closing it does.
    for (const QeDbObjectId& id : ids) group->append(id);
    const QeDbObjectId groupId = db->addObject(group.get());
    EXPECT_EQ(linked(groupId), 0);
    // The flag marks a clone whose ids still have to be translated. Its list may still name the
    // members of the original, so closing must not link them.
    if (awaitingIds) group->impl()->setFlags(QeDbObjectFlags::kUntranslatedClone);
    group->closeObject();
    EXPECT_EQ(linked(groupId), awaitingIds ? 0 : 2);
  }
}

TEST_F(ColorGroupTest, GroupAuditRepairsReactorsAndRemovesMembersThatAreNoEntities) {
  EntTestEntityPtr a = addEntity(), b = addEntity(), gone = addEntity();
  QeDbGroupPtr group = addGroup({a->objectId(), b->objectId(), gone->objectId()});
  gone->erase();  // an erased member is passed over
  // The first fault: b is still listed in the group but no longer has it as reactor.
  b->removePersistentReactor(group->objectId());
  QeDbDictionaryPtr notAnEntity = QeDbDictionary::createObject();
  db->addObject(notAnEntity.get());
  // The second fault: a dictionary among the members, put straight into the list. With the erased
  // member passed over, the audit has exactly two errors to count.
  group->groupImpl()->m_members.push_back(notAnEntity->objectId());

  QeAuditInfo report;
  group->audit(&report);
  EXPECT_EQ(report.errorsFound(), 2);
  // Reporting alone must not repair the missing link.
  EXPECT_FALSE(b->hasPersistentReactor(group->objectId()));

  QeAuditInfo fix;
  fix.setFixing(true);
  group->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 2);
  EXPECT_TRUE(b->hasPersistentReactor(group->objectId()));
  // The dictionary was pushed last, so its entry is at the back. The audit clears the id without
  // shortening the list, and the following audit accepts the null entry.
  EXPECT_TRUE(group->members().back().isNull()) << "the entry stays, null";
  QeAuditInfo again;
  group->audit(&again);
  EXPECT_EQ(again.errorsFound(), 0);
}
