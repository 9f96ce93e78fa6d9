// The collection of databases in existence, fed by the host services as
// they make drawing databases and by the databases as they go.

#include "host_test_support.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectModel.h"
#include "database/text/fields/QeDbDatabaseCollection.h"

namespace
{

QeDbDatabaseCollection* collection()
{
  testServices();
  return qedbDatabaseCollection();
}

// The databases the collection lists, in its order.
std::vector<QeDbDatabase*> listed()
{
  std::vector<QeDbDatabase*> out;
  QeRxIteratorPtr it = collection()->newIterator();
  for (; !it->atEnd(); it->advance())
    out.push_back(static_cast<QeDbDatabase*>(it->current().get()));
  return out;
}

// How many times the collection lists the database.
int timesListed(QeDbDatabase* db)
{
  int n = 0;
  for (QeDbDatabase* d : listed())
    n += d == db;
  return n;
}

void fireConstructed(QeDbDatabase* db)
{
  QeRxObjectPtr holder;
  qedbEventServiceImpl(holder)->fireDatabaseConstructed(db);
}

} // namespace

TEST(DatabaseCollection, IsTheRealCollectionOfTheRootDictionary)
{
  ASSERT_NE(collection(), nullptr);
  EXPECT_NE(dynamic_cast<QeDbDatabaseCollectionImpl*>(collection()), nullptr);
}

// Each row: databases made ('+' with a name, with or without defaults) and
// let go ('-' with a name), then the names the collection must list after
// the ones it held before, in order.
TEST(DatabaseCollection, FollowsDatabasesMadeAndLetGo)
{
  struct Row
  {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> after;
  };
  const Row rows[] = {
    {"made and let go again: as it was", {"+a", "-a"}, {}},
    {"two made: both, in order", {"+a", "+b"}, {"a", "b"}},
    {"first of two let go", {"+a", "+b", "-a"}, {"b"}},
    {"last of three let go", {"+a", "+b", "+c", "-c"}, {"a", "b"}},
    {"middle one let go", {"+a", "+b", "+c", "-b"}, {"a", "c"}},
    {"a bare one (no defaults) counts too", {"+a", "~b"}, {"a", "b"}},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.what);
    const int before = collection()->count();
    const std::vector<QeDbDatabase*> earlier = listed();
    std::map<std::string, QeDbDatabasePtr> made;
    for (const std::string& step : row.steps)
    {
      const std::string name = step.substr(1);
      if (step[0] == '-')
        made.erase(name);
      else
        made[name] = QeDbDatabasePtr(testServices().newDrawingDatabase(step[0] == '+'), kQeAdoptRef);
    }
    std::vector<QeDbDatabase*> want = earlier;
    for (const std::string& name : row.after)
      want.push_back(made.at(name).get());
    EXPECT_EQ(collection()->count(), before + int(row.after.size()));
    EXPECT_EQ(listed(), want);
    made.clear();
    EXPECT_EQ(collection()->count(), before);
    EXPECT_EQ(listed(), earlier);
  }
}

TEST(DatabaseCollection, OpenedDrawingsAreListedUntilLetGo)
{
  TempFolder folder;
  const std::string path = folder.write("one.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  QeDbDatabasePtr db(testServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  EXPECT_EQ(timesListed(db.get()), 1);
  QeDbDatabase* gone = db.get();
  db = QeDbDatabasePtr();
  EXPECT_EQ(timesListed(gone), 0);
}

TEST(DatabaseCollection, DatabaseNoticedTwiceGoesWhollyAtOnce)
{
  QeDbDatabasePtr db(testServices().newDrawingDatabase(true), kQeAdoptRef);
  fireConstructed(db.get());
  EXPECT_EQ(timesListed(db.get()), 2);
  const int before = collection()->count();
  QeDbDatabase* gone = db.get();
  db = QeDbDatabasePtr();
  EXPECT_EQ(collection()->count(), before - 2);
  EXPECT_EQ(timesListed(gone), 0);
}

TEST(DatabaseCollection, IteratorWalksAndAnswersNothingAtTheEnd)
{
  QeDbDatabasePtr a(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeRxIteratorPtr it = collection()->newIterator();
  // The same thread may count while it holds the iterator.
  const int n = collection()->count();
  int seen = 0;
  while (!it->atEnd())
  {
    EXPECT_NE(it->current().get(), nullptr);
    ++seen;
    const bool more = it->advance();
    EXPECT_EQ(more, !it->atEnd());
  }
  EXPECT_EQ(seen, n);
  EXPECT_EQ(it->current().get(), nullptr);
  EXPECT_FALSE(it->advance());
}

TEST(DatabaseCollection, SecondThreadCountWaitsForTheIterator)
{
  QeDbDatabasePtr a(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeRxIteratorPtr it = collection()->newIterator();
  std::atomic<bool> counted{false};
  std::atomic<int> seen{-1};
  std::thread other([&] {
    seen = collection()->count();
    counted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(counted) << "count ran while another thread held an iterator";
  // A database made meanwhile on this thread joins at once (the lock is
  // re-entrant) and the waiting count sees it.
  QeDbDatabasePtr b(testServices().newDrawingDatabase(false), kQeAdoptRef);
  const int expected = collection()->count();
  it = QeRxIteratorPtr();
  other.join();
  EXPECT_TRUE(counted);
  EXPECT_EQ(seen, expected);
}

TEST(DatabaseCollection, EntryLetGoUnderTheIteratorMovesItOn)
{
  QeDbDatabasePtr a(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbDatabasePtr b(testServices().newDrawingDatabase(true), kQeAdoptRef);
  QeRxIteratorPtr it = collection()->newIterator();
  while (!it->atEnd() && it->current().get() != a.get())
    it->advance();
  ASSERT_FALSE(it->atEnd());
  a = QeDbDatabasePtr();
  ASSERT_FALSE(it->atEnd());
  EXPECT_EQ(it->current().get(), b.get());
}
