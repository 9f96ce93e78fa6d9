// Hyperlinks kept in "PE_URL" extended data.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeError.h"

namespace {

// Checks how hyperlinks travel between a collection and the extended data of the model space block
// record. setData writes raw items straight onto the block, bypassing the writer, so the reader
// meets arrangements that the writer need not produce, and names flattens a collection into one
// string to compare. The writer test goes the other way, storing a collection and reading it back
// through the same extension object. SetUp builds a fresh database for each test, so data set in
// one does not reach the next.
class Hyperlinks : public ::testing::Test {
protected:
  // Classes are registered before the database is built. The block is opened for write because
  // tests replace its extended data.
  void SetUp() override {
    drawingTestRegisterClasses();
    qedbHyperlinkInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    block = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  }
  // The block belongs to the database, so its pointer is let go first.
  void TearDown() override {
    block.release();
    db.release();
    qedbTablesInstallCreationFunctions();
  }

  // Sets "PE_URL" data of (code, text) items; 1070/1071 items take the
  // text as a number.
  void setData(std::initializer_list<std::pair<int, const char16_t*>> items) {
    db->addRegAppName(QeString(u"PE_URL"));
    // The chain must open with the 1001 item naming the application; the items that follow belong
    // to that name.
    QeResBufPtr head = QeResBuf::newString(1001, QeString(u"PE_URL"));
    QeResBuf* tail = head.get();
    for (const auto& [code, text] : items) {
      // std::stoi throws on text that is not a number, so a malformed number has to be passed as a
      // 1000 string.
      QeResBufPtr item = code == 1070   ? QeResBuf::newInt16(code, std::stoi(QeString(text).toUtf8()))
                         : code == 1071 ? QeResBuf::newInt32(code, std::stoi(QeString(text).toUtf8()))
                                        : QeResBuf::newString(code, QeString(text));
      // item goes out of scope after each pass, so the chain relies on setNext holding on to it;
      // tail is just a raw pointer to the last linked node.
      tail->setNext(item.get());
      tail = item.get();
    }
    block->setExtendedData(head.get());
  }
  // Gives name|description|subLocation|flags; for each link, in order, such as "A|D|S|0;". Empty
  // fields stay visible as adjacent bars.
  std::string names(QeDbHyperlinkCollection* links) {
    std::string out;
    for (int i = 0; i < links->count(); ++i)
      out += links->item(i)->name().toUtf8() + "|" + links->item(i)->description().toUtf8() + "|" +
             links->item(i)->subLocation().toUtf8() + "|" + std::to_string(links->item(i)->flags()) + ";";
    return out;
  }

  // Declared first and so destroyed last: the database keeps working with this host until it is
  // gone.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeDbObjectPtr block;
  // Initialised when the fixture is constructed, which is before SetUp registers the hyperlink
  // classes.
  QeDbEntityHyperlinkPE* pe = qedbEntityHyperlinkPE();
};

TEST_F(Hyperlinks, BlockDefinitionsAnswerTheExtension) {
  ASSERT_TRUE(block->queryProtocol(QeDbEntityHyperlinkPE::desc()));
  EXPECT_EQ(pe->getHyperlinkCount(block.get(), false), 0);
  EXPECT_FALSE(pe->hasHyperlink(block.get(), false));
}

TEST_F(Hyperlinks, ReaderTakesEachLayoutOfEntries) {
  struct Case {
    std::initializer_list<std::pair<int, const char16_t*>> items;
    std::string expected;
  };
  // The first 1000 string of an entry is its name. A 1002 group after it may hold a description,
  // then a sub location, then a nested group with the flags.
  const Case cases[] = {
      {{{1000, u"A"}, {1000, u"B"}}, "A|||0;B|||0;"},
      {{{1000, u"A"}, {1002, u"{"}, {1000, u"D"}, {1000, u"S"}, {1002, u"}"}, {1000, u"B"}}, "A|D|S|0;B|||0;"},
      {{{1000, u"A"}, {1002, u"{"}, {1002, u"}"}, {1000, u"B"}}, "A|||0;B|||0;"},
      // A nested flags group closed by its own item: the entries after it
      // are read too.
      {{{1000, u"A"}, {1002, u"{"}, {1000, u"D"}, {1002, u"{"}, {1071, u"5"}, {1002, u"}"}, {1002, u"}"},
        {1000, u"B"}},
       "A|D||5;B|||0;"},
      // Cut short right after an opener: that entry goes, the earlier stays.
      {{{1000, u"A"}, {1000, u"B"}, {1002, u"{"}}, "A|||0;"},
  };
  for (const Case& c : cases) {
    // Replaces the data of the previous case, so the expected text covers just the current items.
    setData(c.items);
    QeDbHyperlinkCollectionPtr links = pe->getHyperlinkCollection(block.get(), false, false);
    EXPECT_EQ(names(links.get()), c.expected);
  }
  // The nested group must hold a number; a string there makes the whole read fail instead of
  // dropping one entry.
  setData({{1000, u"A"}, {1002, u"{"}, {1000, u"D"}, {1002, u"{"}, {1000, u"not a number"}});
  EXPECT_THROW(pe->getHyperlinkCollection(block.get(), false, false), QeError);
}

TEST_F(Hyperlinks, WriterKeepsWhatTheFormatHolds) {
  QeDbHyperlinkCollectionPtr links = pe->getHyperlinkCollection(block.get(), false, false);
  // No description is given here, so the sub location "sheet" shows in the display string but is
  // gone after the round trip.
  links->addTail(QeString(u"http://a"), QeString(), QeString(u"sheet"));
  links->addTail(QeString(u"file.dwg"), QeString(u"Plan"), QeString(u"Model"));
  // Flags are not written either: the 5 set here reads back as 0.
  links->item(1)->setFlags(5);
  EXPECT_EQ(links->item(0)->displayString(), QeString(u"http://a - sheet"));
  EXPECT_EQ(links->item(1)->displayString(), QeString(u"Plan"));
  pe->setHyperlinkCollection(block.get(), links.get());
  QeDbHyperlinkCollectionPtr back = pe->getHyperlinkCollection(block.get(), false, false);
  EXPECT_EQ(names(back.get()), "http://a|||0;file.dwg|Plan|Model|0;");
  // With the second argument true, the collection stops at the first link.
  EXPECT_EQ(names(pe->getHyperlinkCollection(block.get(), true, false).get()), "http://a|||0;");
  // An empty collection removes the data.
  pe->setHyperlinkCollection(block.get(), QeRxObjectImpl<QeDbHyperlinkCollectionImpl>::createObject().get());
  EXPECT_FALSE(block->xdataFor(QeString(u"PE_URL")));
}

// Insert positions run from 0 to the count. A larger one is ignored, while a negative one throws,
// as does reading at the count itself.
TEST_F(Hyperlinks, CollectionIndexRules) {
  QeSmartPtr<QeDbHyperlinkCollectionImpl> links = QeRxObjectImpl<QeDbHyperlinkCollectionImpl>::createObject();
  EXPECT_THROW(links->removeTail(), QeError);
  links->addTail(QeString(u"b"), QeString(), QeString());
  links->addHead(QeString(u"a"), QeString(), QeString());
  links->addAt(3, QeString(u"x"), QeString(), QeString());  // past the count: nothing
  EXPECT_EQ(links->count(), 2);
  links->addAt(2, QeString(u"c"), QeString(), QeString());  // at the count: appended
  EXPECT_EQ(links->item(2)->name(), QeString(u"c"));
  EXPECT_THROW(links->addAt(-1, QeString(u"y"), QeString(), QeString()), QeError);
  EXPECT_THROW(links->removeAt(-1), QeError);
  EXPECT_THROW(links->item(3), QeError);
  // Takes out "b" from a, b, c, so "c" moves down from index 2 to 1.
  links->removeAt(1);
  EXPECT_EQ(links->item(1)->name(), QeString(u"c"));
}

}  // namespace
