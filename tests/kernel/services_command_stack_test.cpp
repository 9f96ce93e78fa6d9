/*
 * Tests the command stack: adding, looking up, iterating, removing and executing commands, and the
 * notifications sent to reactors on the way. The fixture brings a run-time up for each test and
 * takes the stack from it, so a test starts with no groups of its own. Small command functions
 * succeed, fail or cancel on demand, and a recording reactor turns the notifications into strings
 * that are compared in order. Expected errors are compared by their numeric result code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/QeEdCommandStack.h"
#include "kernel/QeRuntime.h"
#include "rx_test_support.h"

namespace
{

// Global because a command function is a plain function pointer and can't capture anything. A test
// that counts runs sets it to 0 first.
int g_runs = 0;
void countRun(QeEdCommandContext*)
{
  ++g_runs;
}
void failRun(QeEdCommandContext*)
{
  throw QeError(eQeInvalidInput);
}
void cancelRun(QeEdCommandContext*)
{
  throw QeEdCancel();
}

// Records every notification as "event:global name".
class RecordingReactor : public QeEdCommandStackReactor
{
public:
  void commandAdded(QeEdCommand* c) override { log("added", c); }
  void commandWillBeRemoved(QeEdCommand* c) override { log("removing", c); }
  void commandWillStart(QeEdCommand* c, QeEdCommandContext*) override { log("start", c); }
  void commandEnded(QeEdCommand* c, QeEdCommandContext*) override { log("ended", c); }
  // Logs before it throws, so the event is on record even when the notification itself fails.
  void commandCancelled(QeEdCommand* c, QeEdCommandContext*) override
  {
    log("cancelled", c);
    if (failOnCancel)
      throw QeError(eQeNotApplicable);
  }
  void commandFailed(QeEdCommand* c, QeEdCommandContext*) override { log("failed", c); }
  // A null fallback leaves the name unanswered; a command put there is executed in place of the
  // unknown one.
  QeEdCommandPtr unknownCommand(const QeString& name, QeEdCommandContext*) override
  {
    events.push_back("unknown:" + name.toUtf8());
    return fallback;
  }

  void log(const char* what, QeEdCommand* c) { events.push_back(std::string(what) + ":" + c->globalName().toUtf8()); }

  std::vector<std::string> events;
  QeEdCommandPtr fallback;
  bool failOnCancel = false;
};

// Removes another reactor from the stack when told about a new command.
class RemovingReactor : public QeEdCommandStackReactor
{
public:
  // Both pointers must be set before the first command is added, since stack is used here
  // unchecked.
  void commandAdded(QeEdCommand*) override { stack->removeReactor(victim); }
  QeEdCommandStack* stack = nullptr;
  QeEdCommandStackReactor* victim = nullptr;
};

template <class T>
QeSmartPtr<T> make()
{
  QeSmartPtr<T> p;
  p.attach(new QeRxObjectImpl<T>());
  return p;
}

// Runs fn and turns a QeError into its result code; 0 means that none was thrown. An exception of
// an unrelated type passes through to the test.
int codeOf(const std::function<void()>& fn)
{
  try
  {
    fn();
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

class CommandStackTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_stack = GetCommandStack();
    ASSERT_FALSE(m_stack.isNull());
  }
  QeEdCommandPtr add(const char16_t* group, const char16_t* global, const char16_t* local, int32_t flags = 0,
                     QeEdCommandFunction fn = &countRun)
  {
    return m_stack->addCommandFromNames(QeString(group), QeString(global), QeString(local), flags, fn);
  }
  // Gives the group of the command that the lookup picked, or "-" when it found none, so that
  // tests can tell apart commands of the same name.
  std::string lookupGroup(const char16_t* name, int32_t flags = 3)
  {
    QeEdCommandPtr c = m_stack->lookupCommand(QeString(name), flags);
    return c ? c->groupName().toUtf8() : "-";
  }

  // Other tests may have replaced the start-up hooks of these classes.
  struct Hooks
  {
    Hooks() { QeInstallCommandStackClasses(); }
  } m_hooks;
  // Members are built in the order of declaration: the hooks must be installed before this one
  // starts the run-time, and SetUp asks for the stack after both.
  RxRuntimeScope m_runtime;
  // Declared last, so it is destroyed first and lets go of the stack before the run-time goes
  // down.
  QeEdCommandStackPtr m_stack;
};

TEST_F(CommandStackTest, StackLivesInTheRootDictionary)
{
  QeRxObjectPtr entry = GetRootDictionary()->objectByKey(QeString(u"QERX_REGISTERED_COMMANDS"));
  EXPECT_EQ(entry.get(), static_cast<QeRxObject*>(m_stack.get()));
  EXPECT_TRUE(m_stack->supportsClass(QeEdCommandStack::desc()));
}

TEST_F(CommandStackTest, DuplicateNamesInAGroup)
{
  add(u"A", u"LINE", u"_line");
  EXPECT_EQ(codeOf([&] { add(u"A", u"LINE", u"other"); }), 27);
  // Command names within a group compare without case, so "line" clashes with LINE.
  EXPECT_EQ(codeOf([&] { add(u"A", u"line", u"other"); }), 27);
  // A clashing local name leaves the group as it was.
  EXPECT_EQ(codeOf([&] { add(u"A", u"CIRCLE", u"_LINE"); }), 27);
  EXPECT_TRUE(m_stack->lookupCommand(QeString(u"CIRCLE")).isNull());
  EXPECT_EQ(m_stack->lookupCommand(QeString(u"_line"))->globalName().toUtf8(), "LINE");
  // Group names compare with case: "a" is another group.
  add(u"a", u"LINE", u"_line");
  int groups = 0;
  for (QeRxIteratorPtr it = m_stack->groupIterator(); !it->atEnd(); it->advance())
    ++groups;
  // "A" and "a"; the failed additions created no group.
  EXPECT_EQ(groups, 2);
  // The same command object added twice is a duplicate too.
  EXPECT_EQ(codeOf([&] {
              // This first addition succeeds and creates group B; the code 27 comes from
              // addCommand below. That is why three groups are counted afterwards.
              QeEdCommandPtr c = add(u"B", u"X", u"X1");
              m_stack->addCommand(c.get());
            }),
            27);
  groups = 0;
  for (QeRxIteratorPtr it = m_stack->groupIterator(); !it->atEnd(); it->advance())
    ++groups;
  EXPECT_EQ(groups, 3);
}

TEST_F(CommandStackTest, LookupOrderAcrossGroups)
{
  add(u"A", u"X", u"X");
  add(u"B", u"X", u"X");
  // B was added after A and is searched before it.
  EXPECT_EQ(lookupGroup(u"X"), "B");
  EXPECT_EQ(m_stack->moveGroupToFront(QeString(u"A")), 0);
  EXPECT_EQ(lookupGroup(u"X"), "A");
  // Moving a group that is already in front succeeds as well; an unknown group is reported through
  // the returned code, not by an exception.
  EXPECT_EQ(m_stack->moveGroupToFront(QeString(u"A")), 0);
  EXPECT_EQ(m_stack->moveGroupToFront(QeString(u"missing")), 26);
  EXPECT_EQ(lookupGroup(u"x"), "A");
  EXPECT_EQ(m_stack->lookupCommand(QeString(u"X"), 3, QeString(u"B"))->groupName().toUtf8(), "B");
  // A group name limits the search to that group. One that doesn't exist gives a null result, not
  // an error.
  EXPECT_TRUE(m_stack->lookupCommand(QeString(u"X"), 3, QeString(u"C")).isNull());
}

TEST_F(CommandStackTest, YieldingAndUndefinedCommands)
{
  add(u"A", u"Y", u"Y");
  add(u"B", u"Y", u"Y", QeEdCommand::kYieldsToOtherGroups);
  // B is searched first but yields to A.
  EXPECT_EQ(lookupGroup(u"Y"), "A");
  add(u"C", u"Z", u"Z", QeEdCommand::kYieldsToOtherGroups);
  // Yielding only matters when another group has the name: with no rival, C's own command is still
  // found.
  EXPECT_EQ(lookupGroup(u"Z"), "C");

  QeEdCommandPtr u = add(u"A", u"U", u"U");
  u->setUndefined(true);
  EXPECT_EQ(lookupGroup(u"U", 3), "A");
  // Bit 8 makes the lookup pass over undefined commands. Without it the command is found although
  // it is marked undefined.
  EXPECT_EQ(lookupGroup(u"U", 3 | 8), "-");
  u->setUndefined(false);
  EXPECT_EQ(lookupGroup(u"U", 3 | 8), "A");
}

TEST_F(CommandStackTest, LocalNamesComeFirst)
{
  add(u"A", u"MOVE", u"COPY");
  add(u"A", u"COPY", u"DUPLICATE");
  // With flags 3 the local names win: COPY is the local name of MOVE, which beats the command
  // whose global name is COPY. With flags 1 local names are left out, so DUPLICATE finds nothing
  // below.
  EXPECT_EQ(m_stack->lookupCommand(QeString(u"COPY"), 3)->globalName().toUtf8(), "MOVE");
  EXPECT_EQ(m_stack->lookupCommand(QeString(u"COPY"), 1)->globalName().toUtf8(), "COPY");
  EXPECT_TRUE(m_stack->lookupCommand(QeString(u"DUPLICATE"), 1).isNull());
}

TEST_F(CommandStackTest, RemovingCommandsAndGroups)
{
  QeEdCommandPtr a = add(u"G", u"ONE", u"one");
  add(u"G", u"TWO", u"two");
  m_stack->removeCommand(a.get());
  EXPECT_TRUE(m_stack->lookupCommand(QeString(u"ONE")).isNull());
  // Removing by name throws code 5 both for a missing command in an existing group and for a
  // missing group.
  EXPECT_EQ(codeOf([&] { m_stack->removeCommandByNames(QeString(u"G"), QeString(u"ONE")); }), 5);
  EXPECT_EQ(codeOf([&] { m_stack->removeCommandByNames(QeString(u"H"), QeString(u"TWO")); }), 5);
  m_stack->removeCommandByNames(QeString(u"G"), QeString(u"two"));
  // The last command took its group with it.
  EXPECT_EQ(codeOf([&] { m_stack->groupCommandIterator(QeString(u"G")); }), 38);
  EXPECT_TRUE(m_stack->groupIterator()->atEnd());

  add(u"K", u"P", u"p");
  add(u"K", u"Q", u"q");
  m_stack->removeGroup(QeString(u"K"));
  // Removing a group that is already gone must pass silently, unlike removing a missing command by
  // name.
  m_stack->removeGroup(QeString(u"K"));
  EXPECT_TRUE(m_stack->lookupCommand(QeString(u"P")).isNull());
  EXPECT_TRUE(m_stack->allCommandsIterator()->atEnd());
}

TEST_F(CommandStackTest, IteratorsVisitEveryCommand)
{
  add(u"A", u"A1", u"a1");
  add(u"B", u"B1", u"b1");
  add(u"B", u"B2", u"b2");
  add(u"C", u"C1", u"c1");
  std::vector<std::string> names;
  for (QeRxIteratorPtr it = m_stack->allCommandsIterator(); !it->atEnd(); it->advance())
    names.push_back(QeEdCommandPtr::cast(it->current().get())->globalName().toUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "B1", "B2", "C1"}));

  names.clear();
  for (QeRxIteratorPtr it = m_stack->groupCommandIterator(QeString(u"B")); !it->atEnd(); it->advance())
    names.push_back(QeEdCommandPtr::cast(it->current().get())->globalName().toUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"B1", "B2"}));

  // Groups in search order, each as its global-name dictionary.
  std::vector<int> sizes;
  for (QeRxIteratorPtr it = m_stack->groupIterator(); !it->atEnd(); it->advance())
    sizes.push_back(QeRxDictionaryPtr::cast(it->current().get())->entryCount());
  EXPECT_EQ(sizes, (std::vector<int>{1, 2, 1}));

  // A group iterator outlives the removal of its group.
  QeRxIteratorPtr groups = m_stack->groupIterator();
  // The iterator still stands on its first group here, and its current entry must stay a readable
  // dictionary with one command.
  m_stack->removeGroup(QeString(u"C"));
  EXPECT_EQ(QeRxDictionaryPtr::cast(groups->current().get())->entryCount(), 1);
}

TEST_F(CommandStackTest, ExecutionAndNotifications)
{
  QeSmartPtr<RecordingReactor> r = make<RecordingReactor>();
  m_stack->addReactor(r.get());
  // The second addition of the same reactor is ignored; otherwise the events below would be
  // recorded twice.
  m_stack->addReactor(r.get());
  EXPECT_EQ(m_stack->reactors().length(), 1u);

  g_runs = 0;
  add(u"A", u"RUN", u"run");
  add(u"A", u"FAIL", u"fail", 0, &failRun);
  add(u"A", u"STOP", u"stop", 0, &cancelRun);
  // A command without a function can be added. Executing it sends the start notification, then
  // fails with code 4.
  add(u"A", u"NONE", u"none", 0, nullptr);
  m_stack->executeByName(QeString(u"run"), nullptr);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(codeOf([&] { m_stack->executeByName(QeString(u"FAIL"), nullptr); }), 5);
  EXPECT_THROW(m_stack->executeByName(QeString(u"STOP"), nullptr), QeEdCancel);
  EXPECT_EQ(codeOf([&] { m_stack->executeByName(QeString(u"NONE"), nullptr); }), 4);
  // No command and no fallback: the reactor is asked, and the call returns without throwing.
  m_stack->executeByName(QeString(u"NOSUCH"), nullptr);
  // A started command finishes with exactly one of ended, failed or cancelled, and the unknown
  // name gets no start event.
  EXPECT_EQ(r->events, (std::vector<std::string>{"added:RUN", "added:FAIL", "added:STOP", "added:NONE", "start:RUN",
                                                  "ended:RUN", "start:FAIL", "failed:FAIL", "start:STOP",
                                                  "cancelled:STOP", "start:NONE", "failed:NONE", "unknown:NOSUCH"}));

  // An unknown name can be answered by a reactor.
  r->events.clear();
  r->fallback = m_stack->lookupCommand(QeString(u"RUN"));
  m_stack->executeByName(QeString(u"whatever"), nullptr);
  // One run from "run" earlier plus this one, made through the fallback.
  EXPECT_EQ(g_runs, 2);
  EXPECT_EQ(r->events, (std::vector<std::string>{"unknown:whatever", "start:RUN", "ended:RUN"}));
  r->fallback = nullptr;

  // An error of the cancel notification chains the cancel as its previous error.
  r->failOnCancel = true;
  try
  {
    m_stack->executeByName(QeString(u"STOP"), nullptr);
    FAIL();
  }
  catch (const QeEdCancel&)
  {
    FAIL() << "the reactor's error should replace the cancel";
  }
  catch (const QeError& e)
  {
    // Code 4 comes from the reactor's own error. The cancel, with code 0, hangs behind it as the
    // previous context.
    EXPECT_EQ(e.resultCode(), 4);
    ASSERT_NE(e.context()->previousContext(), nullptr);
    EXPECT_EQ(e.context()->previousContext()->resultCode(), 0);
  }
  m_stack->removeReactor(r.get());
  EXPECT_EQ(m_stack->reactors().length(), 0u);
}

TEST_F(CommandStackTest, ReactorRemovedDuringAPassIsNotCalled)
{
  QeSmartPtr<RemovingReactor> first = make<RemovingReactor>();
  QeSmartPtr<RecordingReactor> second = make<RecordingReactor>();
  first->stack = m_stack.get();
  first->victim = second.get();
  m_stack->addReactor(first.get());
  m_stack->addReactor(second.get());
  add(u"A", u"X", u"x");
  // The first reactor was added first and removes the second while the addition is being
  // announced, so the second must be skipped although it was registered when the pass began.
  EXPECT_TRUE(second->events.empty());
  EXPECT_EQ(m_stack->reactors().length(), 1u);
  m_stack->removeReactor(first.get());
}

TEST_F(CommandStackTest, RemovalNotifiesBeforeTheCommandGoes)
{
  QeSmartPtr<RecordingReactor> r = make<RecordingReactor>();
  add(u"A", u"P", u"p");
  add(u"A", u"Q", u"q");
  add(u"B", u"R", u"r");
  // Added after the commands, so no "added" events precede the removals.
  m_stack->addReactor(r.get());
  m_stack->removeGroup(QeString(u"A"));
  m_stack->removeCommandByNames(QeString(u"B"), QeString(u"R"));
  // The group's removal is announced command by command. The reactor reads the global name from
  // the command, which must therefore still be valid during the call.
  EXPECT_EQ(r->events, (std::vector<std::string>{"removing:P", "removing:Q", "removing:R"}));
  m_stack->removeReactor(r.get());
}

} // namespace
