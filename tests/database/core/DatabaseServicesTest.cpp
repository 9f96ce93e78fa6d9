/*
 * Checks small services around a drawing database: conversion progress, audit texts, keyed
 * locking, name checks, standard style lookup, dictionary variables and external file tracking. A
 * table-driven host stands in for the application, so a test decides which files are found, which
 * drawings open and whether a progress meter exists, then reads back what the host was asked.
 * Failures show up in two ways: some calls raise an error, whose code errorOf turns into a number,
 * and the file dependency manager returns codes that are compared directly. Many tests open
 * objects inside inner blocks so that the smart pointers are gone before the code under test opens
 * the same objects. Several checks depend on the state left by the lines before them, so the order
 * of statements within a test matters.
 */
#include <cstdarg>
#include <map>

#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeFileDependency.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "tests/database/core/CoreTestHost.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"
#include "kernel/QeFormat.h"
#include "kernel/QeThreads.h"

namespace {

// A host whose file search is a table and whose messages come from the
// engine table (484 translated to show the path is used).
class TableHost : public CoreTestHost {
public:
  // Maps a requested name to the path the search reports. A name that is not in the table yields
  // an empty string, which is how this host says that a file was not found.
  std::map<QeString, QeString> files;
  // Keeps the hint of every search in call order, so a test can check both how many searches were
  // made and which kind each one was.
  std::vector<int> locateHints;
  QeString formatMessageV(int code, va_list args) override {
    if (code == 484) return QeString(u"$Host_MARK");
    return CoreTestHost::formatMessageV(code, args);
  }
  QeString locateFile(const QeString& name, QeDbDatabase*, QeFindFileHint hint) override {
    locateHints.push_back(static_cast<int>(hint));
    auto it = files.find(name);
    return it == files.end() ? QeString() : it->second;
  }
  // Null by default, which is the case of a host without a meter. The host only lends the pointer;
  // the test owns the meter.
  QeDbHostAppProgressMeter* meter = nullptr;
  int returned = 0;
  QeDbHostAppProgressMeter* acquireProgressMeter() override { return meter; }
  void returnProgressMeter(QeDbHostAppProgressMeter*) override { ++returned; }
  // Drawings it opens by path, each handed out with a reference added.
  std::map<QeString, QeDbDatabase*> drawings;
  // The table holds plain pointers, so the test must keep each drawing alive while it is listed.
  // The added reference belongs to the caller, who may release it without ending the test's own. A
  // path that is not listed raises error 48, which is how a file that can be located but not
  // opened is simulated.
  QeDbDatabase* openDrawingFile(const QeString& path, bool, bool, int, const QeString&) override {
    auto it = drawings.find(path);
    if (it == drawings.end()) throw QeError(48);
    it->second->addRef();
    return it->second;
  }
};

class ServicesMiscTest : public DbServicesTest {};

// ---------------------------------------------------------------------------
// Conversion meter

class CountingMeter : public QeDbHostAppProgressMeter {
public:
  void beginTask(const QeString& text) override {
    ++begun;
    // The parameter hides the member of the same name, so the qualifier is needed for the text to
    // be kept.
    this->text = text;
  }
  void endTask() override { ++ended; }
  void stepDone() override { ++steps; }
  void setStepCount(int32_t count) override { stepCount = count; }
  int begun = 0, ended = 0, steps = 0, stepCount = 0;
  QeString text;
};

// A drawing with no objects at the start ends the first round at its first
// object without a step; a host without a meter sees nothing while
// recomputation is held off all the same; the step count asked of the
// conversion's own meter changes nothing; a second conversion starts again
// from 66 steps for the objects known.
TEST_F(ServicesMiscTest, ConversionMeterRoundsFromAnEmptyDrawingAndAgain) {
  // The host and the meter are declared before the drawing, so they are destroyed after it and the
  // drawing never outlives the services it points to.
  TableHost host;
  CountingMeter counting;
  QeDbDatabasePtr empty(new QeDbDatabase(&host), kQeAdoptRef);
  QeDbConversionMeter& meter = empty->dbImpl()->m_conversionMeter;
  meter.setOwner(empty.get());
  ASSERT_EQ(empty->handleTree()->count(), 0u);

  // This first conversion runs while the host has no meter, so nothing is handed back at its end
  // and the returned count stays 0. Suppression of recomputation must still begin and end with the
  // task.
  meter.beginTask();
  EXPECT_TRUE(qedbIsRecomputeSuppressed(empty.get()));
  meter.stepDone();
  meter.endTask();
  EXPECT_FALSE(qedbIsRecomputeSuppressed(empty.get()));
  EXPECT_EQ(host.returned, 0);

  host.meter = &counting;
  meter.beginTask();
  EXPECT_EQ(counting.stepCount, 100);
  EXPECT_EQ(counting.text, QeString(u"Database conversion : "));
  meter.setStepCount(5);
  EXPECT_EQ(counting.stepCount, 100);
  // The first object only closes the empty opening round, so it adds no steps.
  meter.stepDone();
  EXPECT_EQ(counting.steps, 0);
  // The next round runs to the next object and gives its 22 steps there.
  meter.stepDone();
  EXPECT_EQ(counting.steps, 22);
  meter.endTask();
  EXPECT_EQ(counting.ended, 1);
  EXPECT_EQ(host.returned, 1);

  // Objects now known: the first round of the next conversion is theirs.
  for (int i = 0; i < 10; ++i) empty->addObject(QeDbXrecord::createObject().get());
  // Clears the 22 steps left from the previous conversion, so that the 66 below come from this one
  // alone.
  counting.steps = 0;
  meter.beginTask();
  for (int i = 0; i < 10; ++i) meter.stepDone();
  EXPECT_EQ(counting.steps, 66);
  meter.endTask();
  // Three conversions ran, but the first had no meter to begin, so the count is 2.
  EXPECT_EQ(counting.begun, 2);
}

// ---------------------------------------------------------------------------
// Audit information

class NamesAudit : public QeDbAuditInfo {
public:
  std::vector<QeString> names;
  std::vector<QeString> infos;
  void printError(const QeString& name, const QeString&, const QeString&, const QeString&) override {
    names.push_back(name);
  }
  void printInfo(const QeString& text) override { infos.push_back(text); }
};

// Derives from the plain audit class rather than the database one, so the two ways of naming an
// object can be compared: class name alone here, class name with the handle there.
class BaseNamesAudit : public QeAuditInfo {
public:
  std::vector<QeString> names;
  void printError(const QeString& name, const QeString&, const QeString&, const QeString&) override {
    names.push_back(name);
  }
};

TEST_F(ServicesMiscTest, AuditCountersAndLastReport) {
  QeAuditInfo audit;
  EXPECT_FALSE(audit.isFixing());
  // Found and fixed errors are separate totals: after adding 2 and 1 they read 2 and 1, and both
  // getters for found errors agree.
  audit.addErrorsFound(2);
  audit.addErrorsFixed(1);
  audit.countAuditedObject();
  audit.countAuditedObject();
  audit.setRegenRequired();
  EXPECT_EQ(audit.errorsFound(), 2);
  EXPECT_EQ(audit.numErrors(), 2);
  EXPECT_EQ(audit.errorsFixed(), 1);
  EXPECT_EQ(audit.auditedObjectCount(), 2);
  EXPECT_TRUE(audit.regenRequired());
  EXPECT_TRUE(audit.lastInfo().name.isEmpty());
  QeAuditInfo::LastReport report;
  report.name = QeString(u"n");
  report.defaultValue = QeString(u"d");
  report.flag = 1;
  audit.setLastInfo(report);
  EXPECT_EQ(audit.lastInfo().name, u"n");
  EXPECT_EQ(audit.lastInfo().defaultValue, u"d");
  EXPECT_EQ(audit.lastInfo().flag, 1);
  audit.setFixing(true);
  EXPECT_TRUE(audit.isFixing());
}

TEST_F(ServicesMiscTest, AuditNamesObjects) {
  QeSmartPtr<CoreTestObject> object = coreNew<CoreTestObject>();
  db->addObject(object.get());
  NamesAudit dbAudit;
  // The object is turned into a name first and then passed to the overridden printError, which is
  // where the name is caught. A null object is reported too, under a fixed word, rather than
  // skipped.
  dbAudit.printErrorForObject(object.get(), QeString(), QeString(), QeString());
  dbAudit.printErrorForObject(nullptr, QeString(), QeString(), QeString());
  ASSERT_EQ(dbAudit.names.size(), 2u);
  EXPECT_EQ(dbAudit.names[0], auditObjectText(object.get()));
  // The opening bracket sits at the index equal to the class name's length, so the handle follows
  // the class name with nothing between them.
  EXPECT_EQ(dbAudit.names[0].find(u'('), QeString(object->classDescriptor()->className()).length());
  EXPECT_EQ(dbAudit.names[1], u"Null");

  BaseNamesAudit base;
  base.printErrorForObject(object.get(), QeString(), QeString(), QeString());
  ASSERT_EQ(base.names.size(), 1u);
  EXPECT_EQ(base.names[0], QeString(object->classDescriptor()->className()));
}

TEST_F(ServicesMiscTest, AuditTexts) {
  // Handles are written as upper-case hexadecimal in brackets, without prefix or padding. A null
  // id reads the same as handle 0.
  EXPECT_EQ(auditHandleText(QeDbHandle(0x1A2F)), u"(1A2F)");
  EXPECT_EQ(auditHandleText(QeDbHandle(0)), u"(0)");
  EXPECT_EQ(auditIdText(QeDbObjectId()), u"(0)");
  EXPECT_EQ(auditObjectText(nullptr), u"Null");
  EXPECT_EQ(auditMarkerText(nullptr), u"$Vessk_AUDIT_GENERATED");
  EXPECT_EQ(auditGeneratedNumberedName(0, nullptr), u"$Vessk_AUDIT_GENERATED_0");
  EXPECT_EQ(auditGeneratedName(QeDbObjectId(), nullptr), u"$Vessk_AUDIT_GENERATED_(0)");
  TableHost host;
  // With a host, the marker comes from its message 484; with a null host the built-in text is
  // used. The generated names are that marker, an underscore, and then either the number or the
  // bracketed handle.
  EXPECT_EQ(auditMarkerText(&host), u"$Host_MARK");
  EXPECT_EQ(auditGeneratedNumberedName(40, &host), u"$Host_MARK_40");
  QeSmartPtr<CoreTestObject> object = coreNew<CoreTestObject>();
  const QeDbObjectId id = db->addObject(object.get());
  // The handle is given out by the database when the object is added, so the expected text is
  // built from it instead of being written as a constant.
  QeString expected(u"$Host_MARK_(");
  expected += id.handle().toString();
  expected += u")";
  EXPECT_EQ(auditGeneratedName(id, &host), expected);
}

// ---------------------------------------------------------------------------
// Mutex pool guard

TEST_F(ServicesMiscTest, MutexGuardLocksOnlyWithThreadsAndModeOne) {
  int a = 0;
  db->setMultiThreadMode(1);
  {
    QeMutexPoolGuard guard(&a, db.get());
    EXPECT_FALSE(guard.isLocked());  // one thread
  }
  // Raising the counter is enough to make the guard lock; no second thread is started. It must be
  // matched by the decrease further down, or the count stays raised after this test.
  GetThreadsCounter().increase();
  {
    QeMutexPoolGuard guard(&a, db.get());
    EXPECT_TRUE(guard.isLocked());
    QeMutexPool& pool = QeDbDatabase::getImpl(db.get())->m_mutexPool;
    // The figures in this test fit a bucket of (low 32 bits of the address / 16) modulo 97. For
    // 0x100000020 the low part is 0x20, which gives 2; with the high bits counted it would be 83.
    const int bucket = pool.bucketIndexOf(&a);
    EXPECT_EQ(pool.entryCount(bucket), 1);
    // Same key again on this thread: the lock is recursive.
    QeMutexPoolGuard again(&a, db.get());
    EXPECT_TRUE(again.isLocked());
    // The alignment puts the first key on a 16-byte boundary, and the extra 16 bytes keep the
    // second key inside the array.
    alignas(16) char block[1552 + 16];
    const void* k1 = block;
    const void* k2 = block + 1552;  // 16 x 97 bytes on: same bucket, own entry
    QeMutexPoolGuard g1(k1, db.get()), g2(k2, db.get());
    EXPECT_EQ(pool.bucketIndexOf(k1), pool.bucketIndexOf(k2));
    EXPECT_EQ(pool.entryCount(pool.bucketIndexOf(k1)), 2);
    // Unlocking removes only this key's entry: the bucket drops from 2 to 1 while the other guard
    // keeps its own. The guard also marks itself unlocked, so the repeated unlock below and its
    // destructor find nothing left to do.
    mutexPoolUnlock(g2);
    EXPECT_FALSE(g2.isLocked());
    EXPECT_EQ(pool.entryCount(pool.bucketIndexOf(k1)), 1);
    mutexPoolUnlock(g2);  // twice is harmless
  }
  EXPECT_EQ(QeDbDatabase::getImpl(db.get())->m_mutexPool.entryCount(
                QeDbDatabase::getImpl(db.get())->m_mutexPool.bucketIndexOf(&a)),
            0);
  // The thread count is still raised here, so it is the mode alone that keeps the first guard from
  // locking. The second guard has no database, and so no pool to lock in.
  db->setMultiThreadMode(2);
  {
    QeMutexPoolGuard guard(&a, db.get());
    EXPECT_FALSE(guard.isLocked());
    QeMutexPoolGuard none(&a, nullptr);
    EXPECT_FALSE(none.isLocked());
  }
  GetThreadsCounter().decrease();
  // The pool lives only while opens are locked.
  db->setMultiThreadMode(1);
  EXPECT_EQ(QeDbDatabase::getImpl(db.get())->m_mutexPool.bucketCount(), 97);
  // Only the low 32 bits of an address choose its bucket.
  EXPECT_EQ(QeDbDatabase::getImpl(db.get())->m_mutexPool.bucketIndexOf(reinterpret_cast<const void*>(
                std::uintptr_t{0x100000000} + 0x20)),
            2);
  // Mode 0 takes the pool down again, from 97 buckets to none, so the pool must not be relied on
  // across a change of mode.
  db->setMultiThreadMode(0);
  EXPECT_EQ(QeDbDatabase::getImpl(db.get())->m_mutexPool.bucketCount(), 0);
}

// ---------------------------------------------------------------------------
// Names and standard records

TEST_F(ServicesMiscTest, NameCharacterCheck) {
  struct Case {
    const char16_t* name;
    bool option;
    // Index of the first character that is not allowed, or -1 when the name passes. An empty name
    // gives 0, not -1.
    int expected;
  };
  // The option lets a vertical bar through inside a name, but not as the whole name: "A|B" passes
  // with it, "|" still fails at 0. A plain space is refused at either end and accepted in the
  // middle, even doubled, while a trailing U+00A0 is accepted.
  const Case cases[] = {
      {u"A", false, -1},      {u"Layer 1", false, -1}, {u"A|B", true, -1},  {u"A|B", false, 1},
      {u" A", false, 0},      {u"A ", false, 1},       {u"A  B", false, -1}, {u" ", false, 0},
      {u"|", true, 0},        {u"", false, 0},         {u"[x]", false, -1}, {u"{x}", false, -1},
      {u"a~b", false, -1},    {u"a^b", false, -1},     {u"a.b", false, -1}, {u"a\u00A0", false, -1},
      {u"a\u0085", false, 1}, {u"a\u200B", false, 1},  {u"a\uFEFF", false, 1}, {u"a\uFFFA", false, 1},
      {u"ab\"", false, 2},    {u"a*", false, 1},       {u"a,", false, 1},   {u"a/", false, 1},
      {u"a:", false, 1},      {u"a;", false, 1},       {u"a<", false, 1},   {u"a=", false, 1},
      {u"a>", false, 1},      {u"a?", false, 1},       {u"a\\", false, 1},  {u"a`", false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qedbFindInvalidNameChar(c.name, c.option, kNameCharRanges, kNamePositionRanges), c.expected)
        << QeString(c.name).toUtf8() << " option " << c.option;
  // The validator returns a code rather than a position: 0 for a usable name, 5 for an empty one
  // or one with a refused character.
  EXPECT_EQ(qedbValidateName(QeString(), false), 5);
  EXPECT_EQ(qedbValidateName(QeString(u"A|B"), true), 0);
  EXPECT_EQ(qedbValidateName(QeString(u"A|B"), false), 5);
  // The asterisk lands at index 4096, just past the part that is checked. Within the limit it
  // would be refused, as "a*" is in the table above.
  QeString longName(u'a', 4096);
  longName += u"*";
  EXPECT_EQ(qedbValidateName(longName, false), 0);  // only the first 4096 count
  // Only the exact text "0" counts; a doubled zero, the letter O and an empty name do not.
  EXPECT_TRUE(qedbIsLayerZeroName(QeString(u"0")));
  for (const char16_t* other : {u"00", u"O", u""}) EXPECT_FALSE(qedbIsLayerZeroName(QeString(other)));
}

// The standard multiline style: an empty style dictionary is a damaged drawing
// (eQeInvalidDrawing), one without "Standard" gives the null id, and another
// kind of object where the dictionary belongs raises eQeNotThatKindOfClass;
// nothing is cached.
TEST_F(ServicesMiscTest, StandardMultilineStyleIsLookedUpEachTime) {
  QeDbObjectId styles;
  {
    QeDbDictionaryPtr root;
    root = open(rootId, QeDb::kForWrite);
    QeDbDictionaryPtr dictionary = QeDbDictionary::createObject();
    styles = root->putByName(QeString(u"ACAD_MLINESTYLE"), dictionary.get());
  }
  // The id starts as a valid one on purpose, so the null check afterwards proves that the lookup
  // clears it even when it raises an error.
  QeDbObjectId id = rootId;
  EXPECT_EQ(errorOf([&] { qedbStandardMlineStyleId(id, db.get()); }), eQeInvalidDrawing);
  EXPECT_TRUE(id.isNull());
  // Adds a record under the given name and returns its id. The dictionary pointer is local, so the
  // dictionary is not held open when the lookup runs next.
  auto put = [&](const char16_t* name) {
    QeDbDictionaryPtr dictionary;
    dictionary = open(styles, QeDb::kForWrite);
    QeDbXrecordPtr entry = QeDbXrecord::createObject();
    return dictionary->putByName(QeString(name), entry.get());
  };
  put(u"Dashed");
  id = rootId;
  EXPECT_EQ(errorOf([&] { qedbStandardMlineStyleId(id, db.get()); }), 0);
  EXPECT_TRUE(id.isNull());
  const QeDbObjectId standard = put(u"Standard");
  // The same call that just gave null now finds the new entry, so a miss leaves nothing behind
  // that would hide it.
  qedbStandardMlineStyleId(id, db.get());
  EXPECT_EQ(id, standard);
  addXrecord(u"ACAD_MLINESTYLE");
  EXPECT_EQ(errorOf([&] { qedbStandardMlineStyleId(id, db.get()); }), eQeNotThatKindOfClass);
}

TEST_F(ServicesMiscTest, StandardStyleIdsAreCachedWhenFound) {
  // Asked before the record exists, this gives null; the same call after the block finds the
  // record, so the earlier miss was not remembered.
  EXPECT_TRUE(qedbStandardTextStyleId(db.get()).isNull());
  QeDbObjectId standard;
  {
    QeSmartPtr<QeDbSymbolTable> table;
    table = open(textStylesId, QeDb::kForWrite);
    QeSmartPtr<QeDbTextStyleTableRecord> record = QeDbTextStyleTableRecord::createObject();
    record->setName(QeString(u"Standard"));
    standard = table->add(record.get());
  }
  EXPECT_EQ(qedbStandardTextStyleId(db.get()), standard);
  // Compares addresses, not values: both calls must return a reference to the same stored id.
  EXPECT_EQ(&qedbStandardTextStyleId(db.get()), &qedbStandardTextStyleId(db.get()));

  // The dimension style: "Standard", or "ISO-25" in metric drawings; a
  // missing record is not cached and is looked up again.
  QeDbObjectId standardDim, isoDim;
  {
    QeSmartPtr<QeDbSymbolTable> table;
    table = open(dimStylesId, QeDb::kForWrite);
    QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
    record->setName(QeString(u"Standard"));
    standardDim = table->add(record.get());
  }
  db->headerUnits().measurement = 1;
  // "Standard" exists at this point, but in a metric drawing it is not used as a fallback for the
  // missing "ISO-25".
  EXPECT_TRUE(qedbStandardDimStyleId(db.get()).isNull());
  {
    QeSmartPtr<QeDbSymbolTable> table;
    table = open(dimStylesId, QeDb::kForWrite);
    QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
    record->setName(QeString(u"ISO-25"));
    isoDim = table->add(record.get());
  }
  EXPECT_EQ(qedbStandardDimStyleId(db.get()), isoDim);
  db->headerUnits().measurement = 0;
  EXPECT_EQ(qedbStandardDimStyleId(db.get()), isoDim);  // cached: MEASUREMENT no longer matters
  // Clearing the stored ids makes the next call look at the measurement setting again, which is
  // now 0 and therefore selects "Standard".
  qedbResetStandardStyleIds(db.get());
  EXPECT_EQ(qedbStandardDimStyleId(db.get()), standardDim);
}

TEST_F(ServicesMiscTest, DictionaryVariables) {
  // Reading a variable that does not exist gives null and must not create its dictionary as a side
  // effect; the block below confirms that. Opening for write creates both the dictionary and the
  // variable.
  EXPECT_TRUE(getDictionaryVar(db.get(), QeString(u"MYVAR"), QeDb::kForRead).isNull());
  {
    QeDbDictionaryPtr root;
    root = open(rootId);
    EXPECT_TRUE(root->getIdAt(QeString(u"AcDbVariableDictionary")).isNull());  // nothing created
  }
  QeDbObjectId made;
  {
    QeSmartPtr<QeDbDictionaryVar> variable = getDictionaryVar(db.get(), QeString(u"MYVAR"), QeDb::kForWrite);
    ASSERT_FALSE(variable.isNull());
    variable->setValue(QeString(u"7"));
    made = variable->objectId();
  }
  QeSmartPtr<QeDbDictionaryVar> again = getDictionaryVar(db.get(), QeString(u"MYVAR"), QeDb::kForRead);
  ASSERT_FALSE(again.isNull());
  // Reading after the write returns the very object made above, not a second one under the same
  // name.
  EXPECT_EQ(again->objectId(), made);
  EXPECT_EQ(again->value(), u"7");
  again.release();
  // An entry of another class under the name, or in place of the variable
  // dictionary, is refused in either mode.
  {
    QeDbDictionaryPtr root;
    root = open(rootId);
    QeDbDictionaryPtr variables;
    variables = open(root->getIdAt(QeString(u"AcDbVariableDictionary")), QeDb::kForWrite);
    variables->putByName(QeString(u"NOTAVAR"), QeDbXrecord::createObject().get());
  }
  for (int mode : {QeDb::kForRead, QeDb::kForWrite})
    EXPECT_EQ(errorOf([&] { getDictionaryVar(db.get(), QeString(u"NOTAVAR"), mode); }), 63) << mode;
  {
    QeDbDictionaryPtr root;
    root = open(rootId, QeDb::kForWrite);
    // The id has to be fetched before the entry is removed, because afterwards the name no longer
    // leads to the dictionary that is to be erased.
    const QeDbObjectId variables = root->getIdAt(QeString(u"AcDbVariableDictionary"));
    root->remove(QeString(u"AcDbVariableDictionary"));
    open(variables, QeDb::kForWrite)->erase(true);
  }
  addXrecord(u"AcDbVariableDictionary");
  for (int mode : {QeDb::kForRead, QeDb::kForWrite})
    EXPECT_EQ(errorOf([&] { getDictionaryVar(db.get(), QeString(u"MYVAR"), mode); }), 63) << mode;
  // Kinds run from 1 to 6, here top and right, and the flag puts a P in front of the name. The
  // values just outside the range, 0 and 7, raise error 5.
  EXPECT_EQ(QeString(qedbOrthoUcsOriginName(1, false)), u"UCSORGTOP");
  EXPECT_EQ(QeString(qedbOrthoUcsOriginName(6, true)), u"PUCSORGRIGHT");
  for (int kind : {0, 7}) EXPECT_EQ(errorOf([&] { qedbOrthoUcsOriginName(kind, false); }), 5);
}

// ---------------------------------------------------------------------------
// File dependencies

class FileDependencyTest : public DbServicesTest {
protected:
  void SetUp() override {
    // The base fixture has to run first, since it provides the database that receives the host and
    // hands out the manager.
    DbServicesTest::SetUp();
    db->setAppServices(&host);
    manager = qedbFileDependencyManager(db.get());
  }
  void TearDown() override {
    // Lets go of the manager before the base fixture tears down the database it came from.
    manager.release();
    DbServicesTest::TearDown();
  }
  TableHost host;
  QeFileDependencyManagerPtr manager;
};

TEST_F(FileDependencyTest, RegistrationCountsReferencesWithoutCase) {
  const std::int32_t first = manager->registerFile(QeString(u"Acad:Text"), QeString(u"ROMANS.SHX"), false, false);
  EXPECT_EQ(first, 1);
  // The name differs only in case, so the existing entry gains a second reference and the same
  // index comes back.
  EXPECT_EQ(manager->registerFile(QeString(u"Acad:Text"), QeString(u"romans.shx"), false, false), first);
  QeFileDependencyInfoPtr entry;
  // Passing true returns the entry as it stands without searching for the file: the host's table
  // is empty here, yet the call succeeds.
  EXPECT_EQ(manager->entryByIndex(first, entry, true), 0);
  EXPECT_EQ(entry->referenceCount.load(), 2);
  EXPECT_TRUE(entry->modified);
  // Two registrations need two releases. The first takes the count from 2 to 1 and the entry
  // remains; the second, made by key, takes it to 0 and the entry goes.
  EXPECT_EQ(manager->releaseByIndex(first, false), 0);
  EXPECT_EQ(manager->entryByIndex(first, entry, true), 0);
  EXPECT_EQ(manager->releaseByKey(QeString(u"Acad:Text"), QeString(u"ROMANS.SHX"), false), 0);
  EXPECT_EQ(manager->entryByIndex(first, entry, true), 28);
  // Registering the file again after its removal gives back index 1, so an index is not proof that
  // it is still the same registration.
  EXPECT_EQ(manager->registerFile(QeString(u"Acad:Text"), QeString(u"ROMANS.SHX"), false, false), first);
  // The code tells how the lookup was made: an unknown key gives 26, an unknown index 28. Indexes
  // start at 1, so 0 is unknown as well.
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"nothing"), entry, true), 26);
  EXPECT_EQ(manager->entryByIndex(99, entry, true), 28);
  EXPECT_EQ(manager->entryByIndex(0, entry, true), 28);
}

TEST_F(FileDependencyTest, ResolvingSplitsFoundPathsAndDropsMissingFiles) {
  host.files[QeString(u"a.shx")] = QeString(u"a.shx");
  host.files[QeString(u"b.shx")] = QeString(u"/fonts/dir/b.shx");
  const auto a = manager->registerFile(QeString(u"Acad:Text"), QeString(u"a.shx"), false, false);
  const auto b = manager->registerFile(QeString(u"Acad:Text"), QeString(u"b.shx"), false, false);
  const auto gone = manager->registerFile(QeString(u"Acad:Image"), QeString(u"gone.png"), false, false);
  QeFileDependencyInfoPtr entry;
  // Passing false makes the manager search for the file through the host. The result here has no
  // directory, so the found path stays empty and the entry path is the bare name.
  EXPECT_EQ(manager->entryByIndex(a, entry, false), 0);
  EXPECT_TRUE(entry->foundPath.isEmpty());
  EXPECT_EQ(entry->entryPath(), u"a.shx");
  EXPECT_EQ(entry->fileSize, -1);  // no such file on disk
  EXPECT_EQ(manager->entryByIndex(b, entry, false), 0);
  // The found path is split after its last slash, and the directory part keeps that slash, so
  // joining the two parts gives back the full path.
  EXPECT_EQ(entry->foundFileName, u"b.shx");
  EXPECT_EQ(entry->foundPath, u"/fonts/dir/");
  EXPECT_EQ(entry->entryPath(), u"/fonts/dir/b.shx");
  // A file that cannot be found is dropped from the manager by the lookup itself: this call gives
  // 26 and empties the pointer, the next finds no such index, and the count falls from 3 to 2.
  EXPECT_EQ(manager->entryByIndex(gone, entry, false), 26);
  EXPECT_TRUE(entry.isNull());
  EXPECT_EQ(manager->entryByIndex(gone, entry, true), 28);
  EXPECT_EQ(manager->entryCount(), 2);
  // One search for each of the three resolving lookups, in order. The text files use hint 1 and
  // the image hint 4; the lookup made with true adds none.
  EXPECT_EQ(host.locateHints, (std::vector<int>{1, 1, 4}));
  EXPECT_EQ(manager->refreshByIndex(b), 0);
  EXPECT_EQ(manager->entryByIndex(b, entry, true), 0);
  EXPECT_FALSE(entry->modified);
}

TEST_F(FileDependencyTest, IterationFiltersAndEnds) {
  EXPECT_EQ(manager->nextIndex(), 0);  // no iteration started
  host.files[QeString(u"a.shx")] = QeString(u"a.shx");
  host.files[QeString(u"p.ctb")] = QeString(u"p.ctb");
  const auto a = manager->registerFile(QeString(u"Acad:Text"), QeString(u"a.shx"), false, false);
  const auto p = manager->registerFile(QeString(u"Acad:PlotStyle"), QeString(u"p.ctb"), true, false);
  // The host does not know this file, so the iteration below leaves it out and yields only the
  // other two.
  manager->registerFile(QeString(u"Acad:Text"), QeString(u"missing.shx"), false, false);
  std::vector<std::int32_t> seen;
  manager->startIteration(QeString(), false, false, false);
  // Index 0 marks the end, which works because no entry has that index.
  for (std::int32_t i = manager->nextIndex(); i != 0; i = manager->nextIndex()) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{a, p}));
  manager->startIteration(QeString(u"Acad:Text"), false, false, false);
  EXPECT_EQ(manager->nextIndex(), a);
  EXPECT_EQ(manager->nextIndex(), 0);
  // The second flag keeps only entries registered with their first flag set, which is the plot
  // style alone.
  manager->startIteration(QeString(), false, true, false);
  EXPECT_EQ(manager->nextIndex(), p);
  EXPECT_EQ(manager->nextIndex(), 0);
  // A finished iteration keeps answering 0 and does not start over.
  EXPECT_EQ(manager->nextIndex(), 0);
  QeRxDictionaryPtr features;
  manager->collectFeatures(features);
  EXPECT_EQ(features->entryCount(), 2);
  EXPECT_TRUE(features->containsKey(QeString(u"Acad:PlotStyle")));
}

TEST_F(FileDependencyTest, OwnerReference) {
  QeFileDependencyRef ref{u"Acad:Text"};
  // An empty name registers nothing. Given later, once a file is registered, it releases that file
  // instead.
  ref.setFileName(QeString(), db.get(), true);
  EXPECT_FALSE(ref.isRegistered());
  ref.setFileName(QeString(u"x.shx"), db.get(), true);
  EXPECT_TRUE(ref.isRegistered());
  QeFileDependencyInfoPtr entry;
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"x.shx"), entry, true), 0);
  // Erasing the owner gives up its reference and undoing the erase takes it again. The reference
  // must therefore remember the file name in between.
  ref.updateOnErase(true, db.get());
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"x.shx"), entry, true), 26);
  ref.updateOnErase(false, db.get());
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"x.shx"), entry, true), 0);
  ref.setFileName(QeString(), db.get(), true);
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"x.shx"), entry, true), 26);
  QeFileDependencyRef later{u"Acad:Text"};
  // Without a database there is no manager to tell, yet the reference marks itself as registered.
  later.setFileName(QeString(u"y.shx"), nullptr, false);
  EXPECT_TRUE(later.isRegistered());
  later.registerOnClose(db.get());  // already counted as registered: nothing
  EXPECT_EQ(manager->entryByKey(QeString(u"Acad:Text"), QeString(u"y.shx"), entry, true), 26);
}

}  // namespace

namespace {

TEST_F(FileDependencyTest, NestedDrawingsAreWalkedOnceEvenInCycles) {
  QeDbDatabasePtr xref(new QeDbDatabase(), kQeAdoptRef);
  xref->setAppServices(&host);
  host.drawings[QeString(u"b.dwg")] = xref.get();
  host.drawings[QeString(u"a.dwg")] = db.get();  // back to the host drawing
  // The last name can be located but is not among the drawings that open, so opening it raises
  // error 48. The walk must survive that and still yield the entry itself.
  for (const char16_t* name : {u"a.dwg", u"b.dwg", u"f.shx", u"bad.dwg"}) host.files[QeString(name)] = QeString(name);
  const auto b = manager->registerFile(QeString(u"Acad:XRef"), QeString(u"b.dwg"), false, false);
  const auto bad = manager->registerFile(QeString(u"Acad:XRef"), QeString(u"bad.dwg"), false, false);
  {
    // The nested drawing refers back to the outer one, closing the circle. The block drops this
    // manager pointer before the walk starts.
    QeFileDependencyManagerPtr nested = qedbFileDependencyManager(xref.get());
    nested->registerFile(QeString(u"Acad:XRef"), QeString(u"a.dwg"), false, false);
    nested->registerFile(QeString(u"Acad:Text"), QeString(u"f.shx"), false, false);
  }
  std::vector<std::int32_t> seen;
  // The last flag asks for the entries of referenced drawings as well.
  manager->startIteration(QeString(), false, false, true);
  for (std::int32_t i = manager->nextIndex(); i != 0; i = manager->nextIndex()) {
    seen.push_back(i);
    // Stops the test after 20 results, so a walk that goes round the circle fails instead of
    // running forever.
    ASSERT_LT(seen.size(), 20u);
  }
  // b.dwg, then its two entries copied in as mirrors, then bad.dwg.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], b);
  // Copied entries get indexes above an offset, which keeps them apart from the manager's own.
  // They keep the nested order, a.dwg and then f.shx, and a.dwg is not walked into again.
  EXPECT_GT(seen[1], QeFileDependencyManagerImpl::kMirrorOffset);
  EXPECT_GT(seen[2], QeFileDependencyManagerImpl::kMirrorOffset);
  EXPECT_EQ(seen[3], bad);
  QeFileDependencyInfoPtr mirror;
  EXPECT_EQ(manager->entryByIndex(seen[2], mirror, true), 0);
  EXPECT_EQ(mirror->fullFileName, u"f.shx");
  manager->dropMirroredEntries();
  EXPECT_EQ(manager->entryByIndex(seen[2], mirror, true), 28);
  // The table's plain pointers go first, so that none is left behind once the references to the
  // drawing are released.
  host.drawings.clear();
  xref.release();  // the manager still holds the drawing it opened
  manager.release();
}

}  // namespace
