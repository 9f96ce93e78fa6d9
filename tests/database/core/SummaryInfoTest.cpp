/*
 * Checks a drawing's summary information in memory and in the DWGPROPS record of the root
 * dictionary. Tests take a copy of the summary, change it and store it back, since edits to a copy
 * do not reach the database by themselves. Writing turns the stored summary into a chain of coded
 * items; reading merges such a chain into the stored summary and then removes the dictionary
 * entry. The remaining tests cover custom properties by index and by name, and the codes raised
 * for bad indexes, a null argument or a summary without a database.
 */
#include "database/core/QeDbSummaryInfo.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"

namespace {

class SummaryInfoTest : public DbServicesTest {
protected:
  // Looks the entry up afresh at each call, so a test can see it appear after writing and vanish
  // after reading; a null id means there is no entry.
  QeDbObjectId dwgPropsId() {
    QeDbDictionaryPtr root;
    root = open(rootId);
    return root->getIdAt(QeString(u"DWGPROPS"));
  }
  // Starts from a copy because a copy already belongs to the database; a new summary would be
  // refused with 122 on storing. The custom pairs are n0 and v0, n1 and v1 and so on.
  void storeWith(int customs) {
    QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db.get());
    info->setTitle(QeString(u"Title"));
    info->setAuthor(QeString(u"Author"));
    info->setKeywords(QeString(u"Keys"));
    info->setComments(QeString(u"Comments"));
    info->setHyperlinkBase(QeString(u"http://x"));
    for (int i = 0; i < customs; ++i) {
      QeString name, value;
      name.format(u"n%d", i);
      value.format(u"v%d", i);
      info->addCustom(name, value);
    }
    storeSummaryInfo(info.get());
  }
};

TEST_F(SummaryInfoTest, CustomProperties) {
  QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
  // Setting past the end grows the list: index 5 on an empty list gives six properties, the first
  // five of them empty. Index 6 then equals the count and fails with 28, as negative indexes do.
  info->setCustomAt(5, QeString(u"n"), QeString(u"v"));
  EXPECT_EQ(info->customCount(), 6);
  QeString name, value;
  info->customAt(0, name, value);
  EXPECT_TRUE(name.isEmpty());
  info->customAt(5, name, value);
  EXPECT_EQ(name, u"n");
  EXPECT_EQ(errorOf([&] { info->customAt(6, name, value); }), 28);
  EXPECT_EQ(errorOf([&] { info->setCustomAt(-1, name, value); }), 28);
  EXPECT_EQ(errorOf([&] { info->removeCustomAt(-1); }), 28);

  QeDbDatabaseSummaryInfoPtr other = newSummaryInfo();
  other->addCustom(QeString(u"Client"), QeString(u"A"));
  // Names may repeat. Look-up, replacement and removal by name all take the first match, so one
  // "Client" is left after the removal.
  other->addCustom(QeString(u"Client"), QeString(u"B"));
  EXPECT_FALSE(other->customValue(QeString(u"client"), value));  // exact names
  EXPECT_TRUE(value.isEmpty());
  EXPECT_TRUE(other->customValue(QeString(u"Client"), value));
  EXPECT_EQ(value, u"A");
  other->setCustom(QeString(u"Client"), QeString(u"C"));
  other->customAt(0, name, value);
  EXPECT_EQ(value, u"C");
  EXPECT_TRUE(other->removeCustomByName(QeString(u"Client")));
  EXPECT_EQ(other->customCount(), 1);
  EXPECT_FALSE(other->removeCustomByName(QeString(u"client")));
}

TEST_F(SummaryInfoTest, CopiesAndStoreNeedADatabase) {
  EXPECT_EQ(errorOf([] { summaryInfoCopy(nullptr); }), 20);
  EXPECT_EQ(errorOf([] { storeSummaryInfo(nullptr); }), 20);
  QeDbDatabaseSummaryInfoPtr loose = newSummaryInfo();
  EXPECT_EQ(errorOf([&] { storeSummaryInfo(loose.get()); }), 122);
  EXPECT_TRUE(storedSummaryInfo(db.get()).isNull());
  storeWith(1);
  QeDbDatabaseSummaryInfoPtr copy = summaryInfoCopy(db.get());
  EXPECT_EQ(copy->getTitle(), u"Title");
  copy->setTitle(QeString(u"Changed"));
  EXPECT_EQ(summaryInfoCopy(db.get())->getTitle(), u"Title");  // a copy changes nothing until stored
}

TEST_F(SummaryInfoTest, DwgPropsRoundTripKeepsTenProperties) {
  storeWith(12);
  writeDwgPropsXrecord(db.get());
  const QeDbObjectId id = dwgPropsId();
  ASSERT_FALSE(id.isNull());
  {
    QeDbXrecordPtr x;
    x = open(id);
    std::vector<int> codes;
    QeResBufPtr chain = x->rbChain();
    for (QeResBufPtr rb = chain; rb; rb = rb->next()) codes.push_back(rb->restype());
    // Lists the order of the record: the cookie and the fixed texts, with no code 5, then ten
    // custom properties at 300 to 309, then the closing items. Twelve were stored, so the last two
    // are cut, and the final 90 holds the count 10.
    std::vector<int> expected = {1, 2, 3, 4, 6, 7, 8, 9};
    for (int i = 300; i <= 309; ++i) expected.push_back(i);
    for (int c : {40, 41, 42, 1, 90}) expected.push_back(c);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(chain->getString(), u"DWGPROPS COOKIE");
    EXPECT_EQ(QeResBuf::last(chain.get())->getInt32(), 10);
  }
  // Emptied summary: reading the record fills it again and the entry goes.
  QeDbDatabaseSummaryInfoPtr empty = newSummaryInfo();
  empty->setDatabase(db.get());
  storeSummaryInfo(empty.get());
  EXPECT_EQ(summaryInfoCopy(db.get())->customCount(), 0);
  readDwgPropsXrecord(db.get());
  EXPECT_TRUE(dwgPropsId().isNull());
  QeDbDatabaseSummaryInfoPtr after = summaryInfoCopy(db.get());
  EXPECT_EQ(after->getTitle(), u"Title");
  EXPECT_EQ(after->getKeywords(), u"Keys");
  EXPECT_EQ(after->getComments(), u"Comments");
  EXPECT_EQ(after->getHyperlinkBase(), u"http://x");
  EXPECT_EQ(after->customCount(), 10);
  QeString name, value;
  after->customAt(9, name, value);
  EXPECT_EQ(name, u"n9");
  EXPECT_EQ(value, u"v9");
}

TEST_F(SummaryInfoTest, DwgPropsCustomTextsAndAppending) {
  storeWith(0);
  {
    QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db.get());
    info->addCustom(QeString(u"old"), QeString(u"1"));
    storeSummaryInfo(info.get());
  }
  QeDbXrecordPtr x = addXrecord(u"DWGPROPS");
  ChainBuilder chain;
  chain.add(QeResBuf::newString(2, QeString(u"not a cookie")));  // first item not group 1: kept
  // The first "=" separates name from value, so "a=b=c" gives "a" and "b=c". An empty name or an
  // empty value is kept, but "=" alone and a text without "=" add nothing. "old=1" is appended
  // although the same pair is already stored.
  const char16_t* texts[] = {u"a=b=c", u"a=", u"=x", u"=", u"plain", u"old=1"};
  int code = 300;
  for (const char16_t* t : texts) chain.add(QeResBuf::newString(code++, QeString(t)));
  x->appendRbChain(chain.head.get());
  x.release();
  readDwgPropsXrecord(db.get());
  QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db.get());
  // Code 2 carries the title and overwrites the stored "Title", whereas custom properties are
  // added behind those present.
  EXPECT_EQ(info->getTitle(), u"not a cookie");
  std::vector<std::pair<QeString, QeString>> pairs;
  for (int i = 0; i < info->customCount(); ++i) {
    QeString n, v;
    info->customAt(i, n, v);
    pairs.push_back({n, v});
  }
  const std::vector<std::pair<QeString, QeString>> expected = {
      {QeString(u"old"), QeString(u"1")}, {QeString(u"a"), QeString(u"b=c")}, {QeString(u"a"), QeString()},
      {QeString(), QeString(u"x")},       {QeString(u"old"), QeString(u"1")}};
  EXPECT_EQ(pairs, expected);
}

TEST_F(SummaryInfoTest, DamagedOrForeignEntryIsRemovedUnread) {
  QeDbXrecordPtr x = addXrecord(u"DWGPROPS");
  // Replaces the record's raw data directly, without building a chain, so that the reader meets
  // content it cannot use. It must raise nothing and still remove the entry.
  x->xrecordImpl()->m_data = {2, 0, 0xFF, 0xFF};
  x.release();
  EXPECT_EQ(errorOf([&] { readDwgPropsXrecord(db.get()); }), 0);
  EXPECT_TRUE(dwgPropsId().isNull());
  EXPECT_EQ(errorOf([] { readDwgPropsXrecord(nullptr); }), 20);
}

}  // namespace
