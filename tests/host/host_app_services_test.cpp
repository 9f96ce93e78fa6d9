/*
 * Checks the host's application services one area at a time: version and message texts, warnings,
 * threads, thumbnails, fonts, opening drawings, the progress meter and the services made on
 * demand. Several tests work on the one object that testServices() returns, so what they change
 * there (thread mode, thumbnail size, warning sink) has to be set back before they end. Tests that
 * need untouched defaults, or a host that has made no services yet, build their own
 * ExHostAppServices on the stack. Small guard classes handle the class dictionary and the warning
 * sink, so an early exit from an ASSERT still undoes those changes.
 */
#include "host_test_support.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectId.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "host/ExHostAppServices.h"
#include "host/ExRasterModule.h"
#include "host/ExUndoController.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxThreadPoolService.h"
#include "kernel/QeStreamBuf.h"

namespace
{

// Collects the warnings the host passes to the system services.
class WarningLog
{
public:
  // The sink captures this, so the log has to stay where it was built; a copy would not receive
  // the lines.
  WarningLog()
  {
    // Only the text is kept, as UTF-8; the result code is dropped, so tests can compare with plain
    // string literals.
    testServices().setWarningSink([this](QeResult code, const QeString& text) { lines.push_back(text.toUtf8()); });
  }
  // The services object outlives the log, so the sink has to go first, or a later warning would be
  // pushed into a destroyed vector.
  ~WarningLog() { testServices().setWarningSink(nullptr); }
  std::vector<std::string> lines;
};

} // namespace

TEST(HostAppServices, VersionTexts)
{
  // The numbers do not follow the order of the texts: AC1500 gives 22, below AC1015 with 23, and
  // AC402b shares 25 with AC1018. The match is exact and minds case, so "ac1018" and the bare
  // prefix "AC10" both get 32766, the answer for a text that is not known.
  const std::pair<const char*, int> table[] = {
    {"AC1009", 16}, {"AC1010", 17}, {"AC1011", 18}, {"AC1012", 19}, {"AC1013", 20}, {"AC1014", 21},
    {"AC1015", 23}, {"AC1500", 22}, {"AC402b", 25}, {"AC1018", 25}, {"AC701a", 26}, {"AC1021", 27},
    {"AC1024", 29}, {"AC1027", 31}, {"AC1.2", 0},   {"AC1.40", 0},  {"AC1.50", 0},  {"AC2.10", 5},
    {"AC2.21", 6},  {"AC2.22", 7},  {"AC1001", 8},  {"AC1002", 9},  {"AC1003", 10}, {"AC1004", 11},
    {"AC1005", 12}, {"AC1006", 13}, {"AC1007", 14}, {"AC1008", 15}, {"ac1018", 32766}, {"AC1032", 32766},
    {"AC10", 32766}, {"", 32766},
  };
  for (auto [text, number] : table)
    EXPECT_EQ(dwgVersionFromText(text), number) << text;
  // Null gets the same answer as an unknown text instead of raising an error.
  EXPECT_EQ(dwgVersionFromText(nullptr), 32766);
}

TEST(HostAppServices, ProductTextsAndClass)
{
  ExHostAppServices& host = testServices();
  EXPECT_EQ(host.productText(), QeString(u"Corvane\u00AE"));
  EXPECT_EQ(host.programText(), host.productText());
  EXPECT_EQ(host.makerText(), QeString(u"Halvergild"));
  EXPECT_EQ(host.engineVersionText().toUtf8(), "3.09");
  EXPECT_EQ(host.engineReleaseText().toUtf8(), "3.09");
  EXPECT_EQ(host.engineVersionMajor(), 3);
  EXPECT_EQ(host.engineReleaseMinor(), 9);
  EXPECT_EQ(host.unsupportedText().toUtf8(), "*unsupported*");
  EXPECT_EQ(host.referenceCount(), 1);
  EXPECT_EQ(host.compare(nullptr), 2);
  EXPECT_EQ(raisedCode([&] { host.assignFrom(nullptr); }), eQeNotApplicable);

  ASSERT_NE(host.classDescriptor(), nullptr);
  // The host reports the descriptor of its engine base class, not one named after
  // ExHostAppServices.
  EXPECT_EQ(host.classDescriptor()->className().toUtf8(), "QeDbHostAppServices");
  EXPECT_EQ(host.classDescriptor()->parentClass()->className().toUtf8(), "QeDbBaseHostAppServices");
  QeRxObject* self = host.queryProtocol(ExHostAppServices::desc());
  // Casting by way of QeDbHostAppServices fixes which base subobject's address is compared with
  // the answer of queryProtocol.
  EXPECT_EQ(self, static_cast<QeRxObject*>(static_cast<QeDbHostAppServices*>(&host)));
  EXPECT_NE(GetDbModule(), nullptr);

  // The raster area's classes are this area's own.
  ASSERT_NE(QeGiRasterImageParam::desc(), nullptr);
  EXPECT_EQ(QeGiRasterImageParam::desc()->parentClass(), QeGiRasterImage::desc());
  EXPECT_EQ(QeRxRasterServices::desc()->parentClass(), QeRxModule::desc());
  EXPECT_EQ(QeRasterProcessingServices::desc()->className().toUtf8(), "QeRasterProcessingServices");
  ASSERT_NE(QeDbUndoController::desc(), nullptr);
  EXPECT_EQ(QeDbUndoController::desc()->className().toUtf8(), "QeDbUndoController");
}

TEST(HostAppServices, MessagesAndWarnings)
{
  ExHostAppServices& host = testServices();
  // A code without a text of its own still gives a readable message that carries the number.
  EXPECT_EQ(host.formatMessageCode(838).toUtf8(), "Unknown message (code: 838)");
  EXPECT_EQ(host.formatMessageCode(eQeEndOfFile).toUtf8(), "Unexpected end of file");
  // Formatting by code alone leaves the placeholder in the text; formatMessageArgs fills it, and
  // takes a char16_t string for %ls.
  EXPECT_EQ(host.formatMessageCode(459).toUtf8(), "LineType %ls missing");
  EXPECT_EQ(host.formatMessageArgs(459, u"DASHED").toUtf8(), "LineType DASHED missing");

  WarningLog log;
  host.warningCodeOnly(eQeEndOfFile);
  host.warningError(0, QeError(eQeCantOpenFile));
  // A null id adds nothing to the message, so the third line equals the first.
  host.warningObject(0, eQeEndOfFile, QeDbObjectId());
  // A text with placeholders and no arguments is passed as it stands.
  host.warningCode(2, 459);
  host.warningObject(0, 456, QeDbObjectId());
  // This has to be an ASSERT: the checks below index the vector and would read past its end if a
  // warning were lost.
  ASSERT_EQ(log.lines.size(), 5u);
  EXPECT_EQ(log.lines[0], "Unexpected end of file");
  EXPECT_EQ(log.lines[1], "Can't open file");
  EXPECT_EQ(log.lines[2], "Unexpected end of file");
  EXPECT_EQ(log.lines[3], "LineType %ls missing");
  EXPECT_EQ(log.lines[4], "%ls Table");
}

TEST(HostAppServices, WarningAboutAnObjectThatDoesNotOpen)
{
  ExHostAppServices& host = testServices();
  QeDbDatabasePtr database(host.newDrawingDatabase(false), kQeAdoptRef);
  ASSERT_TRUE(database);
  EXPECT_EQ(database->appServices(), static_cast<QeDbHostAppServices*>(&host));
  // The test puts no object at handle 0x99, so the id is valid to hold but opens nothing. The
  // warning must still arrive, with the id's audit text on a second line in place of a description
  // of the object.
  QeDbObjectId id = database->objectIdOfHandle(QeDbHandle(0x99), true);
  WarningLog log;
  host.warningObjectOnly(eQeEndOfFile, id);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Unexpected end of file\n" + auditIdText(id).toUtf8());
}

TEST(HostAppServices, ThreadsThumbnailsAndPaging)
{
  ExHostAppServices& host = testServices();
  EXPECT_EQ(host.multiThreadMode(), 1);
  EXPECT_EQ(host.threadPool(2), 1); // no "ThreadPool" module
  // Mode 3 has both low bits set, so the answer of 1 below comes from the absent module and not
  // from the mode.
  host.setMultiThreadMode(3);
  EXPECT_EQ(host.threadPool(1), 1);
  EXPECT_EQ(host.threadPool(3), 1);
  // Later tests expect the shared host in mode 1.
  host.setMultiThreadMode(1);

  // Values 0 to 4 double from 64 (3 gives 64 * 8 = 512), 5 to 7 have sizes of their own, and
  // whatever lies outside 0 to 7 gives 2560, negative values included.
  const std::pair<int, int> sizes[] = {{0, 64},    {1, 128},  {2, 256},  {3, 512}, {4, 1024},
                                       {5, 1440}, {6, 1600}, {7, 1920}, {8, 2560}, {9, 2560},
                                       {20, 2560}, {-1, 2560}};
  for (auto [value, size] : sizes)
  {
    host.setTHUMBSIZE(static_cast<int16_t>(value));
    int width = 0, height = 0;
    host.thumbnailSize(width, height);
    EXPECT_EQ(width, size) << value;
    EXPECT_EQ(height, size) << value;
  }
  // Without this the shared host would keep the -1 of the last row.
  host.setTHUMBSIZE(3);

  EXPECT_EQ(host.pageOutObjects(nullptr), eQeInvalidInput);
}

namespace
{
// The count of 3 differs from the 1 given without a pool, so a 3 can only have come from this
// module. It hands out null queues, so it serves for counting and cannot take work.
class FixedThreadPool : public QeRxThreadPoolService
{
public:
  void startModule() override {}
  void stopModule() override {}
  int numThreads() override { return 3; }
  QeApcQueuePtr newQueue(int) override { return QeApcQueuePtr(); }
};
} // namespace

// A registered "ThreadPool" module answers for loading when MtMode allows
// it, with the pool's own count.
TEST(HostAppServices, ThreadCountOfARegisteredPool)
{
  ExHostAppServices& host = testServices();
  QeRxModule* pool = new QeRxStaticModule<FixedThreadPool>(QeString(u"ThreadPool"));
  ASSERT_EQ(GetDynamicLinker()->initModule(pool), pool);
  // The argument and the mode bits are crossed: threadPool(2) depends on bit 0 of the mode and
  // threadPool(1) on bit 1. In mode 1 the first gets the pool's 3 and the second gets 1; in mode 0
  // threadPool(2) drops to 1 as well.
  EXPECT_EQ(host.threadPool(2), 3);
  EXPECT_EQ(host.threadPool(1), 1); // bit 1 of MtMode clear
  host.setMultiThreadMode(0);
  EXPECT_EQ(host.threadPool(2), 1);
  // The mode is set back before the module is released, so the last check shows that the count
  // follows the registration and is not remembered from the earlier call.
  host.setMultiThreadMode(1);
  EXPECT_TRUE(GetDynamicLinker()->releaseModuleByName(QeString(u"ThreadPool")));
  EXPECT_EQ(host.threadPool(2), 1);
}

TEST(HostAppVariables, DefaultsAndPlainStores)
{
  // A host of its own shows the defaults whatever other tests did to the shared one, and its
  // changes vanish with it.
  QeStaticRxObject<ExHostAppServices> host;
  EXPECT_EQ(host.getATTREQ(), 1);
  EXPECT_EQ(host.getATTDIA(), 0);
  EXPECT_EQ(host.getFONTALT(), QeString(u"simplex.shx"));
  EXPECT_DOUBLE_EQ(host.getLWDISPSCALE(), 0.55);
  EXPECT_EQ(host.getOSMODE(), 37);
  EXPECT_EQ(host.getGRIPCOLOR(), 160);
  EXPECT_EQ(host.getPOINTCLOUDPOINTMAX(), 1500000);
  EXPECT_EQ(host.getMAXHATCHDENSITY(), 1000000);
  EXPECT_EQ(host.getLOCALROOTPREFIX(), QeString());
  EXPECT_EQ(host.getR12SaveAccuracy(), 8);
  EXPECT_EQ(host.getRecomputeDimBlocksRequired(), 1);
  EXPECT_EQ(host.getDxfTextAdjustAlignment(), 0);
  EXPECT_EQ(host.multiThreadMode(), 1);
  EXPECT_TRUE(host.recomputeDimBlocksRequired());

  // Values the variable layer would refuse are stored all the same.
  host.setOSMODE(-5);
  EXPECT_EQ(host.getOSMODE(), -5);
  // 123456 does not fit in 16 bits, so reading it back whole also shows that the store does not
  // narrow it.
  host.setLWDEFAULT(123456);
  EXPECT_EQ(host.getLWDEFAULT(), 123456);

  // One variable feeds three answers: the fallback font, fontAlt and the replacement for a missing
  // font of type 1.
  host.setFONTALT(QeString(u"txt.shx"));
  EXPECT_EQ(host.fallbackFontName(), QeString(u"txt.shx"));
  EXPECT_EQ(host.fontAlt(), QeString(u"txt.shx"));
  EXPECT_EQ(host.replacementFontName(QeString(u"missing.shx"), 1), QeString(u"txt.shx"));
}

TEST(HostAppServices, ReplacementFonts)
{
  QeStaticRxObject<ExHostAppServices> host;
  struct Case
  {
    const char16_t* name;
    int type;
    const char16_t* answer;
  };
  // Type and name both count: GDT.SHX is replaced by simplex.shx for type 2 but not for type 1.
  // The name is compared as a whole, with or without its extension and in either case, so gdtx.shx
  // is treated like an ordinary missing font.
  const Case cases[] = {
    {u"GDT.SHX", 1, u""},           {u"gdt", 1, u""},          {u"GDT.SHX", 2, u"simplex.shx"},
    {u"arial.ttf", 3, u""},         {u"bigfont.shx", 4, u""},  {u"romans.shx", 1, u"simplex.shx"},
    {u"gdtx.shx", 1, u"simplex.shx"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host.replacementFontName(QeString(c.name), c.type), QeString(c.answer))
      << QeString(c.name).toUtf8() << " " << c.type;
  EXPECT_EQ(host.fontMappingFile(QeString(u"romans"), 1), QeString());
  EXPECT_EQ(host.fontMapFileName(), QeString());
}

TEST(HostAppServices, OpeningDrawings)
{
  ExHostAppServices& host = testServices();
  TempFolder folder;
  EXPECT_EQ(raisedCode([&] { host.openDrawingFile(QeString::fromUtf8(folder.file("none.dwg"))); }), eQeCantOpenFile);
  EXPECT_EQ(raisedCode([&] { host.openDrawingFile(QeString()); }), eQeNoFileName);

  const std::string path = folder.write("a.dwg", "AC1015 and more");
  // Without a reader the open stops after the stream is made.
  ExDrawingStreamReader previous = ExGetDrawingStreamReader();
  // The reader is set through a free function and not on a host, so the one in place was saved
  // above and has to be put back at the end.
  ExSetDrawingStreamReader(nullptr);
  EXPECT_EQ(raisedCode([&] { host.openDrawingFile(QeString::fromUtf8(path)); }), eQeNotImplementedYet);

  // Static storage lets the lambda, which captures nothing, write to these strings.
  static std::string seenName;
  static std::string seenStart;
  ExSetDrawingStreamReader([](QeDbDatabase* database, QeStreamBuf* stream, bool partial, const QeString& password) {
    seenName = stream->streamName().toUtf8();
    char text[6];
    stream->readBytes(text, 6);
    // The buffer has no terminating zero, so the length is passed along.
    seenStart.assign(text, 6);
    // The database must already know its host when the reader runs; otherwise this error would
    // come out of openDrawingFile.
    if (database->appServices() == nullptr)
      throw QeError(eQeInvalidInput);
  });
  QeDbDatabasePtr database(host.openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  EXPECT_TRUE(database);
  EXPECT_EQ(seenName, path);
  EXPECT_EQ(seenStart, "AC1015");

  // A reader's failure reaches the caller as it was raised.
  ExSetDrawingStreamReader([](QeDbDatabase*, QeStreamBuf*, bool, const QeString&) { throw QeError(42); });
  EXPECT_EQ(raisedCode([&] { host.openDrawingFile(QeString::fromUtf8(path)); }), 42);
  ExSetDrawingStreamReader(previous);
}

TEST(HostProgressMeter, WritesLinesEveryPointSevenPercent)
{
  ExProgressMeter meter;
  std::vector<std::string> lines;
  meter.setOutput([&](const std::string& line) { lines.push_back(line); });
  meter.setPrefix(QeString(u"> "));
  meter.beginTask(QeString(u"Loading"));
  meter.setStepCount(1000);
  std::vector<int> stepsWithLines;
  for (int step = 1; step <= 37; ++step)
  {
    // Comparing the size before and after tells which step wrote a line, whatever the line says.
    size_t before = lines.size();
    meter.stepDone();
    if (lines.size() != before)
      stepsWithLines.push_back(step);
  }
  meter.endTask();
  // Lines come 7 or 8 steps apart. Step 7 of 1000 is 0.70 percent and step 14 is 1.40, but steps
  // 21 and 36, also 7 after a line, write nothing, and the line follows one step later. A change
  // in how the percentage is computed or compared can shift this list.
  EXPECT_EQ(stepsWithLines, (std::vector<int>{7, 14, 22, 29, 37}));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "> ------- Started Loading\n");
  EXPECT_EQ(lines[1], "> Meter Limit: 1000\n");
  EXPECT_EQ(lines[2], "> Progress: 0.70%\n");
  EXPECT_EQ(lines.back(), "> ------- Stopped\n");
}

TEST(HostProgressMeter, StepCountsAndSilence)
{
  ExProgressMeter meter;
  std::vector<std::string> lines;
  meter.setOutput([&](const std::string& line) { lines.push_back(line); });

  meter.setStepCount(100);
  // Setting the count writes the limit line itself, so it is cleared away before the steps are
  // counted.
  lines.clear();
  for (int i = 0; i < 102; ++i)
    meter.stepDone();
  // One step of 100 is a full percent, more than the 0.7 between lines, so each of the 102 steps
  // writes one.
  EXPECT_EQ(lines.size(), 102u); // beyond 100 percent too
  EXPECT_EQ(lines.back(), "Progress: 102.00%\n");

  // With a count of zero there is no percentage to show, and steps write nothing.
  meter.setStepCount(0);
  lines.clear();
  for (int i = 0; i < 5; ++i)
    meter.stepDone();
  EXPECT_TRUE(lines.empty());

  // Silence is set first, so the limit, start and stop lines are covered too. The vector is still
  // empty from the block above and needs no clearing.
  meter.setSilent(true);
  meter.setStepCount(10);
  meter.beginTask(QeString(u"x"));
  for (int i = 0; i < 4; ++i)
    meter.stepDone();
  meter.endTask();
  EXPECT_TRUE(lines.empty());
  // A silent meter goes on counting, and endTask leaves the count in place; a new step count sets
  // it back to zero.
  EXPECT_EQ(meter.stepsDone(), 4);
  meter.setStepCount(20);
  EXPECT_EQ(meter.stepsDone(), 0);
  EXPECT_EQ(meter.stepCount(), 20);
}

namespace
{

class LazyThing : public QeRxObject
{
public:
  static QeRxClass* s_pClass;
  QeRxClass* classDescriptor() const override { return s_pClass; }
};
QeRxClass* LazyThing::s_pClass = nullptr;

// Has no descriptor of its own and answers with the inherited one, so it can pass for an object of
// the wrong kind.
class OtherThing : public QeRxObject
{
};

// Takes a class out of the class dictionary for a test and puts it back
// afterwards, so the engine's own classes stay as they were even when the
// test stops early.
class ClassDictionaryEntryAside
{
public:
  explicit ClassDictionaryEntryAside(const char16_t* name) : m_name(name)
  {
    // The smart pointer holds the entry while it is out of the dictionary. It is null when the
    // name was not there, and then the destructor stores nothing.
    m_saved = GetClassDictionary()->objectByKey(m_name);
    if (m_saved)
      GetClassDictionary()->removeByKey(m_name);
  }
  ~ClassDictionaryEntryAside()
  {
    if (m_saved)
      GetClassDictionary()->storeByKey(m_name, m_saved.get());
  }

private:
  QeString m_name;
  QeRxObjectPtr m_saved;
};

// Registers a stand-in class under a name for a test.
class TestClass
{
public:
  // Takes the caller's pointer by reference because registering fills it and the destructor
  // unregisters through the same variable, which must therefore outlive this object. Declare it
  // after the ClassDictionaryEntryAside for the same name: it is then destroyed first and frees
  // the name before the old entry returns.
  TestClass(QeRxClass*& global, const char16_t* name, QeRxPseudoConstructor creator) : m_global(global)
  {
    QeRxInitClass(m_global, name, QeRxObject::desc(), creator);
  }
  ~TestClass() { QeRxUninitClass(m_global); }

private:
  QeRxClass*& m_global;
};

} // namespace

TEST(HostAppServices, SharedServicesAreMadeOnceFromTheirClasses)
{
  // The host keeps a service once it is made, so the test needs one that has not made any yet.
  QeStaticRxObject<ExHostAppServices> host;
  {
    // The engine's module registers the layout manager; without the class
    // the service cannot be made.
    ClassDictionaryEntryAside aside(u"QeDbLayoutManager");
    // The failure is not remembered: the same host makes the service below, once a class stands
    // under the name.
    EXPECT_EQ(raisedCode([&] { host.layoutManagerObject(); }), eQeNotInitializedYet);

    TestClass lazy(LazyThing::s_pClass, u"QeDbLayoutManager",
                   []() -> QeRxObjectPtr { return QeRxObjectImpl<LazyThing, QeRxObject>::createObject(); });
    QeRxObjectPtr first = host.layoutManagerObject();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->classDescriptor(), LazyThing::s_pClass);
    EXPECT_EQ(host.layoutManagerObject().get(), first.get());
  }
  {
    QeRxClass* wrongClass = nullptr;
    ClassDictionaryEntryAside aside(u"QePwdCache");
    TestClass wrong(wrongClass, u"QePwdCache",
                    []() -> QeRxObjectPtr { return QeRxObjectImpl<OtherThing, QeRxObject>::createObject(); });
    // Finding a class under the right name is not enough; the object it creates is checked for its
    // kind as well.
    EXPECT_EQ(raisedCode([&] { host.passwordCacheObject(); }), eQeNotThatKindOfClass);
  }
  // The engine's classes are back: a fresh host makes the real manager.
  QeStaticRxObject<ExHostAppServices> other;
  // The first host still keeps its LazyThing, so only a new one can show that the real class is
  // back.
  QeRxObjectPtr manager = other.layoutManagerObject();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->classDescriptor()->className(), QeString(u"QeDbLayoutManager"));
}

TEST(HostAppServices, PasswordStoreIsTheKeptCache)
{
  QeStaticRxObject<ExHostAppServices> host;
  QeDbPasswordStore* store = host.passwordStore();
  ASSERT_NE(store, nullptr);
  // The two methods return one object under different types, so both are compared as QeRxObject.
  EXPECT_EQ(static_cast<QeRxObject*>(store), host.passwordCacheObject().get());
  EXPECT_EQ(host.passwordStore(), store);
  // The DWG readers find it through the host and read what was added.
  store->add(QeString(u"secret"));
  QePwdCachePtr cache = qeHostPasswordCache(&host);
  ASSERT_TRUE(cache);
  EXPECT_EQ(static_cast<QeDbPasswordStore*>(cache.get()), store);
  QePwdIteratorPtr it = cache->newIterator();
  // Reading from the iterator needs an entry, so an empty cache has to stop the test here.
  ASSERT_FALSE(it->done());
  QeString password;
  it->get(password);
  EXPECT_EQ(password, QeString(u"secret"));

  // Without the cache's class, or the pattern manager's, the service is
  // not there to be made: eQeNotInitializedYet.
  QeStaticRxObject<ExHostAppServices> bare;
  {
    ClassDictionaryEntryAside aside(u"QePwdCache");
    EXPECT_EQ(raisedCode([&] { bare.passwordStore(); }), eQeNotInitializedYet);
  }
  {
    ClassDictionaryEntryAside aside(u"QeHatchPatternManager");
    EXPECT_EQ(raisedCode([&] { bare.hatchPatternManager(); }), eQeNotInitializedYet);
  }
  // Both services failed on this same host a moment ago. With the classes back in the dictionary
  // they are made normally, so a failed attempt leaves nothing behind.
  EXPECT_NE(bare.passwordStore(), nullptr);
  EXPECT_NE(bare.hatchPatternManager(), nullptr);
}
