/*
 * Supplies what the drawing database asks of its host: lazily made managers, file and font lookup,
 * message texts, warnings, thread counts, and the making, opening and recovering of drawings. It
 * also starts and stops the engine. InitEngine sets the class hooks, starts the runtime and loads
 * the database module, whose start registers the host classes and installs the stream reader that
 * openDrawingStream calls; UninitEngine goes back the other way. File searches are handed to
 * ExLocateFile through callbacks, and the warning methods all end in warningMessage. Databases are
 * returned with one reference that the caller takes over.
 */
#include "host/ExHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"

#include "database/entities/hatch/QeHatchPatternManager.h"

#include <algorithm>
#include <cstdlib>

#include "database/core/QeAuditInfo.h"
#include "database/QeDbModule.h"
#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSummaryInfo.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fonts/QeDbRootClassHook.h"
#include "database/entities/QeGiHostSettings.h"
#include "graphics/db/QeGsDbAdapters.h"
#include "graphics/db/QeGiExplodeReceiver.h"
#include "host/ExFileSearch.h"
#include "host/ExSystemServices.h"
#include "host/ExUndoController.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "host/ExRasterModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "platform/QeFontconfigAnswers.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxThreadPoolService.h"

// The file readers' module (classes, DWG and DXF loaders, the load hook).
#if __has_include("fileio/QeFileIoModule.h")
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/QeDwgStartupValues.h"
#include "modeler/acis/AcisMarkers.h"
#include "modeler/brep/stGraph.h"
// Switches the readers' includes, their start and their stop together, so the module still builds
// without those headers.
#define LUMETRA_HAVE_FILEIO_MODULE 1
#else
#define LUMETRA_HAVE_FILEIO_MODULE 0
#endif

namespace
{

// Both descriptors are null until the class init functions below have run, which is why
// queryProtocol tests them before use.
QeRxClass* g_pBaseHostAppServicesClass = nullptr;
QeRxClass* g_pHostAppServicesClass = nullptr;

// Set while the database module runs and null outside that time; openDrawingStream then raises
// eQeNotImplementedYet.
ExDrawingStreamReader g_drawingStreamReader = nullptr;

// Asks the object itself first, then its class descriptor; an object without a descriptor fails
// the second test.
bool isOfClass(const QeRxObject* object, const QeRxClass* wanted)
{
  if (object->supportsClass(wanted))
    return true;
  const QeRxClass* own = object->classDescriptor();
  return own && own->inheritsFrom(wanted);
}

// Texts of the product, set up once.
struct ProductTexts
{
  QeString product;
  QeString version;
  QeString maker;
};

const ProductTexts& productTexts()
{
  static const ProductTexts texts = [] {
    ProductTexts t;
    t.product = QeString(u"Corvane\u00AE");
    // Gives "3.09", the minor number being padded to two digits.
    t.version.format(u"%d.%2.2d", 3, 9);
    t.maker = QeString(u"Halvergild");
    return t;
  }();
  return texts;
}

} // namespace

// A plain pointer without a lock: set it before other threads open drawings.
void ExSetDrawingStreamReader(ExDrawingStreamReader reader)
{
  g_drawingStreamReader = reader;
}

ExDrawingStreamReader ExGetDrawingStreamReader()
{
  return g_drawingStreamReader;
}

// ---------------------------------------------------------------------------

ExHostAppServices::ExHostAppServices()
{
  // The font configuration's answers outlive the run in the user's cache
  // folder: a drawing that needs one system face then skips its start.
  qeFontconfigKeepAnswersInUserCache();
}

// Released here, while the services are still whole, because the hatch pattern manager was handed
// a pointer to them.
ExHostAppServices::~ExHostAppServices()
{
  m_pHatchPatternManager = nullptr;
  m_pPasswordCache = nullptr;
  m_pPlotValidator = nullptr;
  m_pLayoutManager = nullptr;
}

// Returns the object in `slot`, making it on the first call from the class registered under
// `className`. With a lock, test and making form one step, so two threads cannot make two objects;
// a null lock leaves that to the caller.
QeRxObjectPtr ExHostAppServices::lazyService(std::mutex* lock, QeRxObjectPtr& slot, const char16_t* className)
{
  std::unique_lock<std::mutex> guard;
  if (lock)
    guard = std::unique_lock<std::mutex>(*lock);
  if (!slot)
  {
    QeRxClassPtr serviceClass;
    if (QeRxDictionaryPtr classes = GetClassDictionary())
      serviceClass = QeRxClassPtr::cast(classes->objectByKey(QeString(className)).get());
    // The class is looked up by name at run time, so this is what a caller meets before the module
    // that registers it has started.
    if (!serviceClass)
      throw QeError(eQeNotInitializedYet);
    QeRxObjectPtr object = serviceClass->newInstance();
    if (!object)
      throw QeError(eQeNotInitializedYet);
    if (!isOfClass(object.get(), serviceClass.get()))
      QeThrowNotThatKindOfClass(object->classDescriptor(), serviceClass.get());
    // Stored only after every check has passed: a failed call leaves the slot empty and the next
    // one starts afresh.
    slot = object;
  }
  return slot;
}

QeRxObjectPtr ExHostAppServices::layoutManagerObject()
{
  return lazyService(&m_layoutManagerLock, m_pLayoutManager, u"QeDbLayoutManager");
}

QeRxObjectPtr ExHostAppServices::plotValidatorObject()
{
  // The validator class is abstract: its implementation is made here and
  // builds its device and media lists once, for no plot settings.
  std::unique_lock<std::mutex> guard(m_plotValidatorLock);
  if (!m_pPlotValidator)
  {
    // Without a descriptor the validator's class is not registered yet, so nothing is made.
    if (!QeDbPlotSettingsValidator::desc())
      throw QeError(eQeNotInitializedYet);
    QeRxObjectPtr made(QeRxObjectImpl<QeDbPlotSettingsValidatorImpl, QeDbPlotSettingsValidator>::createObject().get());
    // The list building is called on the implementation class, hence the cast to it and not to the
    // abstract one.
    auto* validator = dynamic_cast<QeDbPlotSettingsValidatorImpl*>(made.get());
    if (!validator)
      QeThrowNotThatKindOfClass(made->classDescriptor(), QeDbPlotSettingsValidator::desc());
    m_pPlotValidator = made;
    validator->rebuildLists(nullptr);
  }
  return m_pPlotValidator;
}

QeRxObjectPtr ExHostAppServices::passwordCacheObject()
{
  return lazyService(&m_passwordCacheLock, m_pPasswordCache, u"QePwdCache");
}

// The raw pointer outlives the local smart pointer because m_pLayoutManager keeps its own
// reference; it must not be used after the services are gone.
QeDbLayoutManager* ExHostAppServices::layoutController()
{
  QeRxObjectPtr manager = layoutManagerObject();
  auto* typed = dynamic_cast<QeDbLayoutManager*>(manager.get());
  if (!typed)
    QeThrowNotThatKindOfClass(manager->classDescriptor(), QeDbLayoutManager::desc());
  return typed;
}

QeDbPlotSettingsValidator* ExHostAppServices::plotValidator()
{
  QeRxObjectPtr validator = plotValidatorObject();
  auto* typed = dynamic_cast<QeDbPlotSettingsValidator*>(validator.get());
  if (!typed)
    QeThrowNotThatKindOfClass(validator->classDescriptor(), QeDbPlotSettingsValidator::desc());
  return typed;
}

// Unlike layoutController, an object of the wrong type gives null here and not an error, so
// callers have to test the result.
QeDbPasswordStore* ExHostAppServices::passwordStore()
{
  QeRxObjectPtr cache = passwordCacheObject();
  // Kept by the services, so the pointer stays valid while they live.
  return dynamic_cast<QeDbPasswordStore*>(cache.get());
}

QeRxObjectPtr ExHostAppServices::hatchPatternManagerObject()
{
  // Made without a lock, as the engine asks for it on one thread.
  return lazyService(nullptr, m_pHatchPatternManager, u"QeHatchPatternManager");
}

QeHatchPatternManager* ExHostAppServices::hatchPatternManager()
{
  // Read before the next call fills the slot: it tells whether the manager existed already, and
  // only a newly made one is given these services.
  const bool made = !m_pHatchPatternManager.isNull();
  QeRxObjectPtr object = hatchPatternManagerObject();
  auto* manager = dynamic_cast<QeHatchPatternManager*>(object.get());
  if (manager && !made)
    manager->setHostServices(this);
  return manager;
}

QeRxClass* ExHostAppServices::desc()
{
  return g_pHostAppServicesClass;
}

QeRxClass* ExHostAppServices::classDescriptor() const
{
  return g_pHostAppServicesClass;
}

// Looks from the most derived class to the base, so a protocol attached to the host's own class
// hides one attached to a parent.
QeRxObject* ExHostAppServices::queryProtocol(const QeRxClass* pClass) const
{
  if (g_pHostAppServicesClass)
  {
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pHostAppServicesClass, pClass))
      return pAnswer;
  }
  if (g_pBaseHostAppServicesClass)
  {
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pBaseHostAppServicesClass, pClass))
      return pAnswer;
  }
  return QeDbHostAppServices::queryProtocol(pClass);
}

void ExHostAppServices::assignFrom(const QeRxObject* /*pOther*/)
{
  // Services hold managers and locks of their own and cannot be assigned from another object.
  throw QeError(eQeNotApplicable);
}

QeString ExHostAppServices::formatMessageV(int code, va_list args)
{
  if (QeRxSystemServices* services = QeCurrentSystemServices())
  {
    va_list copy;
    // formatMessage takes a pointer to a va_list. On platforms where va_list is an array type, a
    // parameter of that type has decayed to a pointer, so its address would have the wrong type; a
    // local copy has the right one. It also leaves the caller's arguments unread.
    va_copy(copy, args);
    QeString text = services->formatMessage(code, &copy);
    va_end(copy);
    return text;
  }
  va_list copy;
  va_copy(copy, args);
  QeString text = QeBaseFormatMessage(code, &copy);
  va_end(copy);
  return text;
}

// ---------------------------------------------------------------------------
// Files and fonts

bool ExHostAppServices::fileAccessible(const QeString& fileName) const
{
  // The cast gives null both for missing services and for services of another kind; the file is
  // then tested directly.
  if (auto* services = dynamic_cast<ExSystemServices*>(QeCurrentSystemServices()))
    return services->fileAccessible(fileName, kExFileRead);
  return ExFileAccessible(fileName.toUtf8(), kExFileRead);
}

QeString ExHostAppServices::drawingFileName(QeDbDatabase* database) const
{
  return database ? database->fileName() : QeString();
}

QeString ExHostAppServices::programFolder() const
{
  // Looked up once for the process, as the program's own folder is asked for in each file search.
  static const QeString folder = ExProgramFolder();
  return folder;
}

QeString ExHostAppServices::acadSearchPath() const
{
  // Read afresh on each call, so a change to the variable holds from the next search on.
  const char* value = std::getenv("ACAD");
  return value ? QeString::fromUtf8(value) : QeString();
}

const std::vector<QeString>& ExHostAppServices::fontFolders() const
{
  return ExSystemFontFolders();
}

QeString ExHostAppServices::fontFileIgnoringCase(const QeString& fileName) const
{
  return ExSystemFontFileIgnoringCase(fileName);
}

// The callbacks capture this object and live only as long as the local environment, that is for
// one search. A null database switches off the steps that look beside the drawing.
QeString ExHostAppServices::locateFile(const QeString& fileName, QeDbDatabase* database, QeFindFileHint hint)
{
  ExFileSearchEnv env;
  env.accessible = [this](const QeString& path) { return fileAccessible(path); };
  env.programFolder = programFolder();
  env.acadPath = acadSearchPath();
  // The return type has to be spelled out: without it the lambda would return a copy, and the
  // reference handed on would point to a destroyed vector.
  env.fontFolders = [this]() -> const std::vector<QeString>& { return fontFolders(); };
  env.fontFileIgnoringCase = [this](const QeString& name) { return fontFileIgnoringCase(name); };
  // The hint passes as a number, so the values of QeFindFileHint and ExFileHint must agree.
  return ExLocateFile(fileName, database != nullptr, database ? drawingFileName(database) : QeString(),
                      static_cast<int>(hint), env);
}

bool ExHostAppServices::trueTypePathForFace(const QeString& typeface, QeString& path)
{
  // Asks for the upright regular face with charset 0.
  return trueTypePathForFace(typeface, false, false, 0, path);
}

bool ExHostAppServices::trueTypePathForFace(const QeString& typeface, bool bold, bool italic, int charset,
                                            QeString& path)
{
  // The first call builds the system catalog. When no font list is available, `path` keeps what
  // the caller put in it.
  return ExTrueTypeFileForFace(typeface, bold, italic, charset, ExSystemFontCatalog(), path);
}

QeString ExHostAppServices::fontMappingFile(const QeString& fontName, int fontType)
{
  // No font-map file is named, so the mapper has no substitutes.
  return QeString();
}

// An empty answer means that no replacement is offered. "GDT.SHX" gets none with font type 1, but
// the fallback font with type 2.
QeString ExHostAppServices::replacementFontName(const QeString& fontName, int fontType)
{
  if (fontType == 3 || fontType == 4)
    return QeString();
  if (fontType == 1 && (fontName.compareIgnoringCase(u"gdt") == 0 || fontName.compareIgnoringCase(u"gdt.shx") == 0))
    return QeString();
  return fallbackFontName();
}

// ---------------------------------------------------------------------------
// Texts and warnings

QeString ExHostAppServices::productText()
{
  return productTexts().product;
}

QeString ExHostAppServices::makerText()
{
  return productTexts().maker;
}

QeString ExHostAppServices::engineVersionText()
{
  return productTexts().version;
}

QeString ExHostAppServices::engineReleaseText()
{
  return productTexts().version;
}

QeString ExHostAppServices::messageText(int code)
{
  // The system services' formatter comes first; the base formatter serves when there are none, so
  // a text is available outside their lifetime too.
  if (QeRxSystemServices* services = QeCurrentSystemServices())
    return services->formatMessage(code, nullptr);
  return QeBaseFormatMessage(code, nullptr);
}

void ExHostAppServices::warningCode(int category, int resultCode)
{
  warningMessage(category, messageText(resultCode));
}

// Without system services the warning is dropped, not raised as an error.
void ExHostAppServices::warningMessage(int category, const QeString& text)
{
  if (QeRxSystemServices* services = QeCurrentSystemServices())
    services->systemWarning(category, text);
}

void ExHostAppServices::warningError(int category, const QeError& error)
{
  warningMessage(category, error.fullMessage());
}

void ExHostAppServices::warningObject(int category, int resultCode, const QeDbObjectId& id)
{
  // The text is made right away from the code and the object's id, so only a string travels on.
  warningMessage(category, qedbObjectWarningText(resultCode, id));
}

// ---------------------------------------------------------------------------
// Threads

int ExHostAppServices::threadPool(int action)
{
  // The actions test the bits crosswise: with a mode of 1, action 2 goes on to the pool (1 & 1)
  // while action 1 returns 1 (2 & 1 is 0). Other actions return 1 without looking at the mode.
  int bit;
  if (action == 1)
    bit = 2;
  else if (action == 2)
    bit = 1;
  else
    return 1;
  if ((multiThreadMode() & bit) == 0)
    return 1;
  // Reached only when the mode allows it, so the pool module is not loaded for a single-threaded
  // setting. A module that cannot be had also counts as one thread.
  QeRxModulePtr module = GetDynamicLinker()->loadApplicationModule(QeString(u"ThreadPool"), true);
  if (!module)
    return 1;
  QeRxClassPtr poolClass;
  if (QeRxDictionaryPtr classes = GetClassDictionary())
    poolClass = classes->objectByKey(QeString(u"QeRxThreadPoolService"));
  if (!poolClass || !isOfClass(module.get(), poolClass.get()))
    QeThrowNotThatKindOfClass(module->classDescriptor(), poolClass.get());
  // Held at 1 or more, so callers can divide work by the result.
  if (auto* pool = dynamic_cast<QeRxThreadPoolService*>(module.get()))
    return std::max(1, pool->numThreads());
  // The pool service declares no thread count of its own here.
  return 1;
}

// ---------------------------------------------------------------------------
// Databases

QeRxClass* ExHostAppServices::drawingDatabaseClass()
{
  return QeDbDatabase::desc();
}

// The caller owns the one reference returned and should adopt it, as openDrawingStream does.
// Without defaults the database is left for a reader to fill.
QeDbDatabase* ExHostAppServices::newDrawingDatabase(bool withDefaults, int measurement)
{
  QeRxClass* databaseClass = drawingDatabaseClass();
  if (!databaseClass)
    throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = databaseClass->newInstance();
  if (!object)
    throw QeError(eQeNotInitializedYet);
  QeDbDatabasePtr database = object; // raises when it is no database
  // Set before initializeNew, so the services are in place while the defaults are built.
  database->setAppServices(this);
  if (withDefaults)
    database->initializeNew(measurement);
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  if (auto* events = dynamic_cast<QeRxEventImpl*>(service.get()))
    events->fireDatabaseConstructed(database.get());
  return database.detach();
}

QeDbDatabase* ExHostAppServices::openDrawingFile(const QeString& path, bool unused, bool partialLoad, int shareCode,
                                                 const QeString& password)
{
  // The smart pointer keeps the stream alive through the read. The access and disposition ask for
  // reading an existing file, so a missing one is not created.
  QeStreamBufPtr stream = ExOpenHostFile(path, kExFileRead, shareCode, kExOpenExisting);
  return openDrawingStream(stream.get(), unused, partialLoad, password);
}

QeDbDatabase* ExHostAppServices::openDrawingStream(QeStreamBuf* stream, bool unused, bool partialLoad,
                                                   const QeString& password)
{
  // Tested before a database is made, so a call without a reader has nothing to undo.
  if (!g_drawingStreamReader)
    throw QeError(eQeNotImplementedYet);
  // Adopting takes over the reference without adding one, so the database is released if the read
  // throws; detach hands that reference to the caller.
  QeDbDatabasePtr database(newDrawingDatabase(false), kQeAdoptRef);
  // Named before the read, as readFile does: what the read evaluates sees it.
  if (stream)
    database->setFileName(stream->streamName());
  g_drawingStreamReader(database.get(), stream, partialLoad, password);
  return database.detach();
}

namespace
{
// An error whose text was made while what it names still existed.
class MadeMessageContext : public QeDefaultErrorContext
{
public:
  MadeMessageContext(QeResult code, const QeString& text) : QeDefaultErrorContext(code), m_text(text) {}
  // Gives the stored text instead of building one from the code, so it no longer depends on the
  // objects it names.
  QeString messageText() const override { return m_text; }

private:
  QeString m_text;
};
} // namespace

// Loads through the database directly and not through the installed reader, because the reader has
// no place for the audit record.
QeDbDatabase* ExHostAppServices::recoverDrawingFile(QeStreamBuf* stream, QeAuditInfo* auditInfo,
                                                    const QeString& password)
{
  QeDbDatabasePtr database(newDrawingDatabase(false), kQeAdoptRef);
  // A recover always repairs; without the caller's record one lives for the
  // call.
  QeAuditInfo ownInfo;
  QeAuditInfo* info = auditInfo ? auditInfo : &ownInfo;
  // Changes the caller's record as well, and the setting stays on after the call.
  info->setFixing(true);
  if (stream)
    database->setFileName(stream->streamName());
  try
  {
    database->loadFromStream(stream, false, info, password);
  }
  catch (const QeError& error)
  {
    // A failed recover's message may name objects of the database that
    // goes with this call: it is made while they are there.
    QeSmartPtr<QeErrorContext> context(new QeRxObjectImpl<MadeMessageContext>(error.code(), error.description()),
                                       kQeAdoptRef);
    // The new error is complete before unwinding releases the database; it keeps the code of the
    // first one.
    throw QeError(context.get());
  }
  return database.detach();
}

int ExHostAppServices::pageOutObjects(QeDbDatabase* database)
{
  // Reports a missing database by its return value, where 0 stands for success, and does not
  // throw.
  if (!database)
    return eQeInvalidInput;
  qedbPageObjects(database);
  return 0;
}

void ExHostAppServices::thumbnailSize(int& width, int& height)
{
  static const int sizes[] = {64, 128, 256, 512, 1024, 1440, 1600, 1920, 2560};
  // The cast to 16 unsigned bits turns a negative setting into a large one, so -1 becomes 65535
  // and is cut to 8 like any value too high. A setting of 2 gives 256 by 256, one of 20 gives 2560
  // by 2560.
  unsigned index = static_cast<uint16_t>(getTHUMBSIZE());
  if (index > 8)
    index = 8;
  width = height = sizes[index];
}

// ---------------------------------------------------------------------------

int dwgVersionFromText(const char* text) { return qeDwgVersionFromText(text); }

// ---------------------------------------------------------------------------
// Class registrations

namespace
{

void baseHostAppServicesClassInit()
{
  // Registered without a constructor: the class serves as a parent and is not made by name.
  QeRxInitClass(g_pBaseHostAppServicesClass, u"QeDbBaseHostAppServices", QeRxObject::desc(), QE_RX_NO_CONS);
}

void baseHostAppServicesClassUninit()
{
  QeRxUninitClass(g_pBaseHostAppServicesClass);
}

} // namespace

// Installing must come before the database module starts, as the root module calls these functions
// then. With `install` false the entries are set back to null.
void ExSetRootClassRegistrars(bool install)
{
  const struct
  {
    QeDbRootClass cls;
    QeDbRootClassFn init;
    QeDbRootClassFn uninit;
  } pairs[] = {
    {QeDbRootClass::kUndoControllerRecord, &QeDbUndoControllerRecord::rxInit, &QeDbUndoControllerRecord::rxUninit},
    {QeDbRootClass::kUndoController, &QeDbUndoController::rxInit, &QeDbUndoController::rxUninit},
    {QeDbRootClass::kBaseHostAppServices, &baseHostAppServicesClassInit, &baseHostAppServicesClassUninit},
  };
  for (const auto& pair : pairs)
    qedbSetRootClassRegistrar(pair.cls, install ? pair.init : nullptr, install ? pair.uninit : nullptr);
}

void ExHostAppServicesClassInit()
{
  // The parent descriptor must be filled already, which the start of the root module sees to;
  // called earlier, this would register the class with a null parent.
  QeRxInitClass(g_pHostAppServicesClass, u"QeDbHostAppServices", g_pBaseHostAppServicesClass, QE_RX_NO_CONS);
}

void ExHostAppServicesClassUninit()
{
  QeRxUninitClass(g_pHostAppServicesClass);
}

void ExSetRuntimeClassHooks()
{
  QeSetRuntimeClassHook(u"QeGiMetafile", &QeGiMetafile::rxInit, &QeGiMetafile::rxUninit);
  QeSetRuntimeClassHook(u"QeGiRasterImage", &QeGiRasterImage::rxInit, &QeGiRasterImage::rxUninit);
  QeSetRuntimeClassHook(u"QeGiRasterImageParam", &QeGiRasterImageParam::rxInit, &QeGiRasterImageParam::rxUninit);
  QeSetRuntimeClassHook(u"QeRasterConvertPE", &QeRasterConvertPE::rxInit, &QeRasterConvertPE::rxUninit);
  QeSetRuntimeClassHook(u"QeRasterProcessingServices", &QeRasterProcessingServices::rxInit,
                        &QeRasterProcessingServices::rxUninit);
  QeSetRuntimeClassHook(u"QeRxRasterServices", &QeRxRasterServices::rxInit, &QeRxRasterServices::rxUninit);
}

// ---------------------------------------------------------------------------
// Engine start-up

namespace
{

// Drawings read through the database, whose load hook the file readers'
// module installs.
void readDrawingThroughDatabase(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad,
                                const QeString& password)
{
  // The null stands for the audit record: a plain open neither audits nor repairs through one.
  database->loadFromStream(stream, partialLoad, nullptr, password);
}

// The drawing-database module as the host starts it: the host's interface
// classes first (parents of database classes), then every database class,
// then the file readers' classes and load hook.
// The host's drawing settings for the drawing context of a database.
class ExHostDrawSettings : public QeGiHostSettings
{
public:
  // `out` is written only for a known name. An unknown name or a null host returns false and
  // leaves the caller's value alone.
  bool value(QeDbHostAppServices* host, const char16_t* name, std::int32_t& out) const override
  {
    const QeDbHostAppServices* vars = host;
    if (!vars) return false;
    const QeString key(name);
    if (key == u"LWDEFAULT") out = vars->getLWDEFAULT();
    else if (key == u"TEXTFILL") out = vars->getTEXTFILL();
    else if (key == u"XFADECTL") out = vars->getXFADECTL();
    else if (key == u"FIELDDISPLAY") out = vars->getFIELDDISPLAY();
    else return false;
    return true;
  }
};

// Has static lifetime because startModule hands out its address, which is in use until stopModule
// clears it.
const ExHostDrawSettings g_drawSettings;

#if LUMETRA_HAVE_FILEIO_MODULE
// The solids' own start-up values, for the reader's holder, which cannot
// reach their libraries.
QeDwgModelerValues modelerValues()
{
  QeDwgModelerValues values;
  const ACIS::Markers& markers = ACIS::markers();
  // These are addresses inside the markers object, not copies, so they hold only while that object
  // lives.
  values.acisRefKeyword = &markers.ref;
  values.acisEndOfData = &markers.endOfAcisData;
  values.asmEndOfData = &markers.endOfAsmData;
  values.acisHistoryBegin = &markers.historyBegin;
  values.acisHistoryEnd = &markers.historyEnd;
  values.acisEntityFactory = &ACIS::entityFactory;
  // A freshly constructed edge shows the start values, so they follow stEdge if its defaults
  // change.
  const stEdge edge;
  // One bit for each flag: forward and deleted together give 1 + 4 = 5.
  const int flags = (edge.forwardFlag ? 1 : 0) | (edge.backwardFlag ? 2 : 0) | (edge.deleted ? 4 : 0);
  values.rendererRecord = {edge.from ? 1 : 0, edge.to ? 1 : 0, edge.tag, edge.triangle0, edge.triangle1,
                           edge.angle, flags};
  return values;
}
#endif

class ExDbModule : public QeDwgModule
{
public:
  void startModule() override
  {
    // The root module, loaded by the database's start, registers the
    // host's interface classes; the host services class derives from one.
    ExSetRootClassRegistrars(true);
    // Has to run before the next line: it brings in the root module, which fills the descriptor
    // that the host services class takes as its parent.
    QeDwgModule::startModule();
    ExHostAppServicesClassInit();
#if LUMETRA_HAVE_FILEIO_MODULE
    qeFileIoInitModule();
    const QeDwgModelerValues values = modelerValues();
    qeDwgSetModelerValues(&values);
#endif
    ExSetDrawingStreamReader(&readDrawingThroughDatabase);
    qeGiSetExplodeReceiverFactory(&QeGiExplodeReceiverFactoryForDb::instance());
    qeGiSetHostSettings(&g_drawSettings);
    qegsdbStartAdapters();
  }
  void stopModule() override
  {
    // Tested because the start may have failed before the adapters were reached.
    if (qegsdbAdaptersStarted())
      qegsdbStopAdapters();
    // The handed-out pointers are cleared before the classes go, so no later call reaches a
    // factory or settings of a stopped module.
    qeGiSetExplodeReceiverFactory(nullptr);
    qeGiSetHostSettings(nullptr);
    ExSetDrawingStreamReader(nullptr);
#if LUMETRA_HAVE_FILEIO_MODULE
    qeDwgSetModelerValues(nullptr);
    qeFileIoUninitModule();
#endif
    // The derived class goes before its parent, which the base stop below may take with it. The
    // registrars are cleared last, as they hold the uninit functions.
    ExHostAppServicesClassUninit();
    QeDwgModule::stopModule();
    ExSetRootClassRegistrars(false);
  }
};

// Keeps a reference to the module from InitEngine to UninitEngine.
QeRxModulePtr g_pDbModule;

} // namespace

QeRxModule* ExDbModuleEntry(const QeString& requestedName)
{
  return QeRxStaticModule<ExDbModule>::createModule(requestedName);
}

void InitEngine(QeRxSystemServices* services)
{
  // Comes before InitRuntime so that the hooks are in place when the runtime sets up its classes.
  ExSetRuntimeClassHooks();
  InitRuntime(services);
  // The entry function lets the module be made from this program's own code.
  g_pDbModule = LoadModuleWithFallback(QeString(kQeDbModuleName), &ExDbModuleEntry);
}

void UninitEngine()
{
  // The module is let go while the runtime still works; the other order would drop it after the
  // runtime's end.
  g_pDbModule = nullptr;
  UninitRuntime();
}

QeRxSystemServices* GetSystemServicesFwd()
{
  return GetSystemServices();
}

QeRxModule* GetDbModule()
{
  // Null before InitEngine and after UninitEngine. The pointer is borrowed, so the caller must not
  // release it.
  return g_pDbModule.get();
}
