// The layer list's filter tree: the standard filters, the tree stored under
// the layer table and read back, the older stored filters converted, and a
// damaged store that refers back to itself.

#include <functional>

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/objects/QeLyLayerFilters.h"

namespace {

// Creates the object through the class descriptor, which exists only once the filter classes are
// registered, so this can be called only after SetUp has run.
template <class T>
QeSmartPtr<T> made() {
  QeRxObjectPtr object = T::desc()->newInstance();
  return T::cast(object.get());
}

class LayerFilterTreeTest : public RecordsTest {
protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // A null descriptor means that the class is not registered yet. The fixture remembers which of
    // the two sets it found missing and later removes only those, leaving alone what another user
    // registered.
    m_services = QeDbXrecord::desc() == nullptr;
    if (m_services) qedbServicesInitClasses();
    m_registered = QeLyLayerFilter::desc() == nullptr;
    qelyLayerFiltersInitClasses();
    // Comes last, as the manager needs both the database and the filter classes.
    manager = qelyLayerFilterManager(db.get());
  }
  // Runs against the order of SetUp: the manager goes before its classes and its database, and the
  // service classes go only after the base fixture has been torn down.
  void TearDown() override {
    manager = nullptr;
    if (m_registered) qelyLayerFiltersUninitClasses();
    RecordsTest::TearDown();
    if (m_services) qedbServicesUninitClasses();
  }

  // The layer table's extension dictionary (made when missing).
  QeDbDictionaryPtr layerExtension() {
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    table->createExtensionDictionary();
    return QeDbDictionaryPtr::cast(table->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite).get());
  }
  // An xrecord holding the groups the writer gives, stored under the key.
  QeDbObjectId storeXrecord(QeDbDictionary* dictionary, const char16_t* key,
                            const std::function<void(QeDbXrecDxfFiler*)>& write) {
    QeDbXrecordPtr xrecord = QeDbXrecord::createObject();
    // The filer is a temporary that lives until the write call returns. The xrecord is filled
    // first and enters the dictionary only afterwards.
    write(QeDbXrecDxfFiler::create(xrecord.get(), db.get()).get());
    return dictionary->putByName(QeString(key), xrecord.get());
  }
  QeDbLayerRecord* layerNamed(const char16_t* name) { return layer(addLayer(name)); }

  // Lists the direct children only, in their order; deeper levels need a call of their own.
  std::vector<std::string> names(const QeLyLayerFilter* parent) {
    std::vector<std::string> out;
    for (const QeLyLayerFilterPtr& filter : parent->nestedFilters()) out.push_back(filter->name().toUtf8());
    return out;
  }

  QeSmartPtr<QeLyLayerFilterManagerImpl> manager;

private:
  bool m_registered = false;
  bool m_services = false;
};

}  // namespace

TEST_F(LayerFilterTreeTest, DrawingWithoutFiltersGivesTheStandardOnes) {
  QeLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->getFilters(root, current), 0);
  EXPECT_EQ(root->name(), QeString(u"All"));
  // With no stored choice, the root itself is the current filter.
  EXPECT_EQ(current.get(), root.get());
  ASSERT_EQ(names(root.get()), (std::vector<std::string>{"All Used Layers"}));
  const QeLyLayerFilter* used = root->nestedFilters()[0].get();
  EXPECT_EQ(used->parentFilter(), root.get());
  EXPECT_TRUE(root->isGenerated() && used->isGenerated());
  EXPECT_FALSE(root->allowsRename() || root->allowsDelete() || used->allowsDelete());
  EXPECT_EQ(used->expressionText(), QeString(u"USED == \"TRUE\""));

  // Storing the standard tree stores nothing and takes away what was there.
  {
    // The block closes the dictionary again before setFilters has to remove it.
    QeDbDictionaryPtr extension = layerExtension();
    storeXrecord(extension.get(), u"ACAD_LAYERFILTERS", [](QeDbXrecDxfFiler* f) { f->wrString(1, QeString(u"x")); });
  }
  manager->setFilters(root.get(), current.get());
  QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
  // The stored entry was the only one, so the emptied extension dictionary goes as well, not just
  // the entry.
  EXPECT_TRUE(table->extensionDictionaryId().isNull());
}

TEST_F(LayerFilterTreeTest, StoredTreeComesBackNestedWithItsCurrentFilter) {
  QeDbLayerRecord* walls = layerNamed(u"WALLS");
  QeDbLayerRecord* doors = layerNamed(u"DOORS");
  QeLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->getFilters(root, current), 0);
  QeLyLayerFilterPtr byName = made<QeLyLayerFilter>();
  ASSERT_TRUE(byName->setName(QeString(u"W layers")));
  // A name with a $ is refused and the earlier one kept: the tree read back still shows "W
  // layers".
  EXPECT_FALSE(byName->setName(QeString(u"W$")));
  ASSERT_EQ(byName->setExpression(QeString(u"NAME==\"W*\"")), 0);
  QeSmartPtr<QeLyLayerGroup> group = made<QeLyLayerGroup>();
  group->setName(QeString(u"Picked"));
  group->addLayerId(doors->objectId());
  // The same layer is added twice on purpose. The group does not weed out duplicates, and the
  // stored list comes back with both entries.
  group->addLayerId(doors->objectId());
  QeLyLayerFilterPtr deep = made<QeLyLayerFilter>();
  deep->setName(QeString(u"Deep"));
  // The filters form a chain below the root: W layers, then Picked, then Deep. That tests storage
  // over three levels and a current filter that is not at the top.
  root->addNested(byName.get());
  byName->addNested(group.get());
  group->addNested(deep.get());
  manager->setFilters(root.get(), group.get());

  // A fresh manager reads the drawing again.
  QeSmartPtr<QeLyLayerFilterManagerImpl> reader = qelyLayerFilterManager(db.get());
  QeLyLayerFilterPtr back, backCurrent;
  ASSERT_EQ(reader->getFilters(back, backCurrent), 0);
  ASSERT_EQ(names(back.get()), (std::vector<std::string>{"All Used Layers", "W layers"}));
  const QeLyLayerFilter* name = back->nestedFilters()[1].get();
  EXPECT_EQ(name->expressionText(), QeString(u"NAME==\"W*\""));
  EXPECT_TRUE(name->acceptsLayer(walls));
  EXPECT_FALSE(name->acceptsLayer(doors));
  ASSERT_EQ(names(name), (std::vector<std::string>{"Picked"}));
  auto* picked = dynamic_cast<QeLyLayerGroup*>(name->nestedFilters()[0].get());
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->layerIds().size(), 2u);
  EXPECT_TRUE(picked->acceptsLayer(doors));
  EXPECT_FALSE(picked->acceptsLayer(walls));
  // Compares pointers: the current filter must be the very object in the tree, not an equal copy
  // beside it.
  EXPECT_EQ(backCurrent.get(), picked);
  EXPECT_EQ(names(picked), (std::vector<std::string>{"Deep"}));

  // The removal of a filter that is not there changes nothing; a text that
  // does not parse keeps the old expression.
  QeLyLayerFilterPtr stranger = made<QeLyLayerFilter>();
  back->removeNested(stranger.get());
  EXPECT_EQ(back->nestedFilters().size(), 2u);
  QeLyLayerFilter* editable = back->nestedFilters()[1].get();
  // The open bracket makes the text invalid. Both the text and the parsed form must survive, which
  // the two acceptsLayer checks confirm.
  EXPECT_EQ(editable->setExpression(QeString(u"NAME==\"W*\" OR (")), eQeInvalidInput);
  EXPECT_EQ(editable->expressionText(), QeString(u"NAME==\"W*\""));
  EXPECT_TRUE(editable->acceptsLayer(walls));
  EXPECT_FALSE(editable->acceptsLayer(doors));
}

TEST_F(LayerFilterTreeTest, OlderFiltersConvertUnlessTheTreeIsStored) {
  QeDbLayerRecord* a = layerNamed(u"A");
  QeDbLayerRecord* b = layerNamed(u"B");
  QeCmColor red;
  red.setColorIndex(1);
  // Layers a and b share the colour, but only a is frozen and has lineweight 25, so the converted
  // filter can tell them apart.
  a->setColor(red);
  a->setFrozen(true);
  a->setLineWeight(25);
  b->setColor(red);
  QeDbDictionaryPtr extension = layerExtension();
  QeDbDictionaryPtr older = QeDbDictionary::createObject();
  extension->putByName(QeString(u"ACAD_LAYERFILTERS"), older.get());
  // Returns a writer for one older record: name, layer list, colour, an empty string, flags,
  // lineweight and a last string that is left out when complete is false. The values are captured
  // by copy because the writer outlives this call.
  auto olderRecord = [](const char16_t* name, int flags, bool complete) {
    return [=](QeDbXrecDxfFiler* f) {
      f->wrString(1, QeString(name));
      f->wrString(1, QeString(u"A,B"));
      f->wrString(1, QeString(u"1"));
      f->wrString(1, QeString());
      f->wrInt16(70, static_cast<std::int16_t>(flags));
      f->wrString(1, QeString(u"0.25 mm"));
      if (complete) f->wrString(1, QeString());
    };
  };
  // Flags 5 is 1 + 4. Bit 1 asks for OFF and its value bit 2 is clear, giving OFF "False"; bit 4
  // asks for FROZEN and its value bit 8 is clear, giving FROZEN "True".
  storeXrecord(older.get(), u"F1", olderRecord(u"Frozen red", 5, true));
  storeXrecord(older.get(), u"F2", olderRecord(u"Cut short", 0, false));
  storeXrecord(older.get(), u"F3", olderRecord(u"Bad name#", 0, true));
  older = nullptr;
  extension = nullptr;

  QeLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->getFilters(root, current), 0);
  // F2 lacks its last string and is dropped. F3 is complete, but its name contains a #, so the
  // filter is kept without a name.
  ASSERT_EQ(names(root.get()), (std::vector<std::string>{"All Used Layers", "Frozen red", ""}));
  const QeLyLayerFilter* converted = root->nestedFilters()[1].get();
  // The layer list becomes an OR in brackets, the empty strings add no term, and "0.25 mm" loses
  // its unit.
  EXPECT_EQ(converted->expressionText(),
            QeString(u"(NAME==\"A\" OR NAME==\"B\") AND COLOR==\"1\" AND OFF==\"False\" AND FROZEN==\"True\" AND "
                     u"LINEWEIGHT==\"0.25\""));
  EXPECT_TRUE(converted->acceptsLayer(a));
  EXPECT_FALSE(converted->acceptsLayer(b));

  // With a stored tree beside them the older filters are not read.
  extension = layerExtension();
  QeDbDictionaryPtr tree = QeDbDictionary::createObject();
  extension->putByName(QeString(u"ACLYDICTIONARY"), tree.get());
  storeXrecord(tree.get(), u"*A", [](QeDbXrecDxfFiler* f) {
    f->wrString(1, QeString(u"AcLyLayerFilter"));
    f->wrInt32(90, 1);
    f->wrString(300, QeString(u"Stored"));
    f->wrString(301, QeString(u"NAME==\"A\""));
  });
  // Entries without a class, or of a class nobody registered, are passed by.
  storeXrecord(tree.get(), u"*A", [](QeDbXrecDxfFiler* f) { f->wrString(300, QeString(u"No class")); });
  // The three entries share the key "*A", yet none replaces another: the first, Stored, is still
  // found below.
  storeXrecord(tree.get(), u"*A", [](QeDbXrecDxfFiler* f) { f->wrString(1, QeString(u"NoSuchFilter")); });
  tree = nullptr;
  extension = nullptr;
  ASSERT_EQ(manager->getFilters(root, current), 0);
  EXPECT_EQ(names(root.get()), (std::vector<std::string>{"All Used Layers", "Stored"}));
}

TEST_F(LayerFilterTreeTest, StoreThatRefersBackToItselfEnds) {
  QeDbDictionaryPtr extension = layerExtension();
  QeDbDictionaryPtr tree = QeDbDictionary::createObject();
  const QeDbObjectId treeId = extension->putByName(QeString(u"ACLYDICTIONARY"), tree.get());
  const QeDbObjectId entry = storeXrecord(tree.get(), u"*A", [](QeDbXrecDxfFiler* f) {
    f->wrString(1, QeString(u"AcLyLayerFilter"));
    f->wrString(300, QeString(u"Loop"));
  });
  {
    // The filter's own store names the tree it sits in.
    QeDbObjectPtr xrecord = entry.openObjectOrThrow(QeDb::kForWrite);
    xrecord->createExtensionDictionary();
    QeDbObjectPtr own = xrecord->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    // Closes the circle: the tree holds Loop, and Loop's own store is that same tree. The
    // dictionary keeps its first id, as checked below.
    QeDbDictionaryPtr::cast(own.get())->putByName(QeString(u"ACLYDICTIONARY"), tree.get());
  }
  EXPECT_EQ(tree->objectId(), treeId);
  tree = nullptr;
  extension = nullptr;
  QeLyLayerFilterPtr root, current;
  ASSERT_EQ(manager->getFilters(root, current), 0);
  ASSERT_EQ(names(root.get()), (std::vector<std::string>{"All Used Layers", "Loop"}));
  // Loop is read once and gets no children, because the reader does not enter a store it is
  // already reading. Following the link would recurse without end.
  EXPECT_TRUE(root->nestedFilters()[1]->nestedFilters().empty());
}
