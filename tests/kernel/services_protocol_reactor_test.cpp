/*
 * Exercises the registry that ties protocol reactors to observed runtime classes. The path under
 * test runs from the factory to one manager per observed class, then to one list per reactor
 * class, and finally to the reactors in that list. The fixture registers two reactor interfaces
 * and two observed classes around each test, so managers and lists do not carry over. Iterators
 * expose a list's order, its end and its restart.
 */
#include <gtest/gtest.h>

#include "kernel/QeRuntime.h"
#include "kernel/QeRxProtocolReactor.h"
#include "rx_test_support.h"

// Reactor interfaces of a client, and a class they observe.
class SvcEditReactor : public QeRxProtocolReactor
{
  QE_RX_DECLARE_MEMBERS(SvcEditReactor)
};
class SvcOtherReactor : public QeRxProtocolReactor
{
  QE_RX_DECLARE_MEMBERS(SvcOtherReactor)
};
class SvcObserved : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(SvcObserved)
};
class SvcObservedToo : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(SvcObservedToo)
};

QE_RX_DEFINE_MEMBERS(SvcEditReactor, QeRxProtocolReactor, u"SvcEditReactor", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(SvcOtherReactor, QeRxProtocolReactor, u"SvcOtherReactor", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(SvcObserved, QeRxObject, u"SvcObserved", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(SvcObservedToo, QeRxObject, u"SvcObservedToo", QE_RX_NO_CONS)

namespace
{

class ProtocolReactorTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Registration comes after both fixture members are constructed, so the start-up hooks and the
    // runtime scope are already in place.
    SvcEditReactor::rxInit();
    SvcOtherReactor::rxInit();
    SvcObserved::rxInit();
    SvcObservedToo::rxInit();
  }
  void TearDown() override
  {
    // Managers attached to the test classes go with the classes.
    SvcObservedToo::rxUninit();
    // Classes are unregistered in the reverse of the SetUp order, while m_runtime is still alive.
    SvcObserved::rxUninit();
    SvcOtherReactor::rxUninit();
    SvcEditReactor::rxUninit();
  }
  // Other tests may have replaced the start-up hooks of these classes.
  struct Hooks
  {
    // Members are constructed in declaration order, so the hooks are installed before m_runtime is
    // built. Swapping the two members would reverse that.
    Hooks() { QeInstallProtocolReactorClasses(); }
  } m_hooks;
  RxRuntimeScope m_runtime;
};

QeSmartPtr<QeRxProtocolReactor> newEditReactor()
{
  return QeRxObjectImpl<SvcEditReactor, QeRxProtocolReactor>::createObject();
}

TEST_F(ProtocolReactorTest, FactoryIsAServiceAndFindsOneManagerPerClass)
{
  QeRxProtocolReactorManagerFactory* pFactory = QeProtocolReactorManagerFactory();
  ASSERT_NE(pFactory, nullptr);
  QeRxProtocolReactorManager* pManager = pFactory->managerFor(SvcObserved::desc());
  ASSERT_NE(pManager, nullptr);
  EXPECT_EQ(pFactory->managerFor(SvcObserved::desc()), pManager);
  EXPECT_NE(pFactory->managerFor(SvcObservedToo::desc()), pManager);
  // The manager is the class's protocol extension.
  EXPECT_EQ(SvcObserved::desc()->getProtocol(QeRxProtocolReactorManager::desc()).get(), pManager);
}

TEST_F(ProtocolReactorTest, ListsPerReactorClass)
{
  QeRxProtocolReactorManager* pManager = QeProtocolReactorManagerFactory()->managerFor(SvcObserved::desc());
  QeRxProtocolReactorList* pEdit = pManager->reactorList(SvcEditReactor::desc());
  EXPECT_EQ(pManager->reactorList(SvcEditReactor::desc()), pEdit);
  EXPECT_EQ(pEdit->reactorClass(), SvcEditReactor::desc());
  QeRxProtocolReactorList* pOther = pManager->reactorList(SvcOtherReactor::desc());
  EXPECT_NE(pOther, pEdit);

  int lists = 0;
  for (QeRxProtocolReactorListIteratorPtr it = pManager->newIterator(); !it->atEnd(); it->advance())
  {
    EXPECT_TRUE(it->current() == pEdit || it->current() == pOther);
    ++lists;
  }
  // Two lists, not three: asking again for the edit reactor's list returned the existing one.
  EXPECT_EQ(lists, 2);
}

TEST_F(ProtocolReactorTest, AddRemoveAndIterateReactors)
{
  QeRxProtocolReactorManager* pManager = QeProtocolReactorManagerFactory()->managerFor(SvcObserved::desc());
  QeRxProtocolReactorList* pList = pManager->reactorList(SvcOtherReactor::desc());

  // An iterator over an empty list starts at its end and yields null, but still knows its reactor
  // class.
  QeRxProtocolReactorIteratorPtr empty = pList->newIterator();
  EXPECT_TRUE(empty->atEnd());
  EXPECT_EQ(empty->current(), nullptr);
  EXPECT_EQ(empty->reactorClass(), SvcOtherReactor::desc());

  // An edit reactor does not implement the other reactor class.
  QeSmartPtr<QeRxProtocolReactor> a = newEditReactor();
  EXPECT_FALSE(pList->addReactor(a.get()));
  EXPECT_TRUE(pList->newIterator()->atEnd());

  QeRxProtocolReactorList* pEdit = pManager->reactorList(SvcEditReactor::desc());
  QeSmartPtr<QeRxProtocolReactor> b = newEditReactor();
  // Duplicates are accepted, so the list becomes a, b, a. One removeReactor call takes out the
  // first match and leaves b, a, the order the iterator checks below.
  EXPECT_TRUE(pEdit->addReactor(a.get()));
  EXPECT_TRUE(pEdit->addReactor(b.get()));
  EXPECT_TRUE(pEdit->addReactor(a.get()));
  pEdit->removeReactor(a.get());

  QeRxProtocolReactorIteratorPtr it = pEdit->newIterator();
  ASSERT_FALSE(it->atEnd());
  EXPECT_EQ(it->current(), b.get());
  // advance() returns whether the new position holds a reactor, so the step past the last one
  // gives false.
  EXPECT_TRUE(it->advance());
  EXPECT_EQ(it->current(), a.get());
  EXPECT_FALSE(it->advance());
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(it->current(), nullptr);
  it->start();
  EXPECT_EQ(it->current(), b.get());

  // A reactor dropped by its owner while still listed stays valid.
  QeRxProtocolReactor* pRaw = b.get();
  b = nullptr;
  EXPECT_EQ(pEdit->newIterator()->current(), pRaw);
  // The one remaining reference belongs to the list. pRaw must not be used after the removal
  // below, which gives that reference up.
  EXPECT_EQ(pRaw->referenceCount(), 1);
  pEdit->removeReactor(pRaw);
}

} // namespace
