#include "fileio/dwg/QeDwgLoadDriver.h"

#include "database/core/QeDbLoadWarning.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeEntityContainer.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectPager.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutUpdater.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "database/QeDbHeaderRoundTrip.h"
#include "fileio/dwg/QeDwgHeaderRoundTrip.h"
#include "fileio/dwg/QeDwgLoadEvents.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/recover/QeDwgRecover.h"
#include "fileio/dxf/QeDbDxfFilerFactory.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace
{
// An error whose code stays that of the engine while its text says what
// the user needs to know about the file.
class LoadErrorContext : public QeDefaultErrorContext
{
public:
  LoadErrorContext(QeResult code, const QeString& text) : QeDefaultErrorContext(code), m_text(text) {}
  QeString messageText() const override { return m_text; }

private:
  QeString m_text;
};

} // namespace

void qeThrowLoadError(QeResult code, const QeString& text)
{
  QeSmartPtr<QeErrorContext> context(new QeRxObjectImpl<LoadErrorContext>(code, text), kQeAdoptRef);
  throw QeError(context.get());
}

int qeDwgVersionFromText(const char* text)
{
  static const struct
  {
    const char* text;
    int number;
  } kVersions[] = {
    {"AC1009", 16}, {"AC1010", 17}, {"AC1011", 18}, {"AC1012", 19}, {"AC1013", 20}, {"AC1014", 21},
    {"AC1500", 22}, {"AC1015", 23}, {"AC1018", 25}, {"AC402b", 25}, {"AC701a", 26}, {"AC1021", 27},
    {"AC1024", 29}, {"AC1027", 31}, {"AC1.2", 0},   {"AC1.40", 0},  {"AC1.50", 0},  {"AC2.10", 5},
    {"AC2.21", 6},  {"AC2.22", 7},  {"AC1001", 8},  {"AC1002", 9},  {"AC1003", 10}, {"AC1004", 11},
    {"AC1005", 12}, {"AC1006", 13}, {"AC1007", 14}, {"AC1008", 15},
  };
  if (!text)
    return 32766;
  for (const auto& version : kVersions)
  {
    if (std::strcmp(text, version.text) == 0)
      return version.number;
  }
  return 32766;
}

QeDrawingStreamInfo qeDetectDrawingStream(QeStreamBuf* stream, bool recover)
{
  if (!stream)
    throw QeError(eQeDwgInvalidInput);
  uint8_t head[24] = {};
  stream->seek(0, 0);
  const uint64_t length = stream->length();
  const uint64_t count = std::min<uint64_t>(length, sizeof(head));
  if (count)
    stream->readBytes(head, count);
  stream->seek(0, 0);

  QeDrawingStreamInfo info;
  if (head[0] == 'A' && head[1] == 'C')
  {
    char text[7] = {};
    std::memcpy(text, head, 6);
    const int version = qeDwgVersionFromText(text);
    if (version == 32766)
      throw QeError(eQeInvalidFileVersion);
    info.kind = QeDrawingKind::kDwg;
    info.version = version;
    if (recover && version >= QeDbVersion::kAC1010 && version <= QeDbVersion::kAC1015)
      info.readerClass = u"QeDwgRecover";
    else if (recover && version < QeDbVersion::kAC1010)
      info.readerClass = u"QeDwgR12Recover";
    else if (version > QeDbVersion::kAC1021)
      info.readerClass = u"QeDwgR24FileLoader";
    else if (version > QeDbVersion::kAC1018)
      info.readerClass = u"QeDwgR21FileLoader";
    else if (version > QeDbVersion::kAC1015)
      info.readerClass = u"QeDwgR18FileLoader";
    else if (version >= QeDbVersion::kAC1010)
      info.readerClass = u"QeDwgFileLoader";
    else
      info.readerClass = u"QeDwgR12Loader";
    return info;
  }
  static const char kBinaryMarker[] = "AutoCAD Binary DXF";
  bool binary = true;
  for (size_t i = 0; i < 18; ++i)
  {
    if (std::tolower(head[i]) != std::tolower(uint8_t(kBinaryMarker[i])))
    {
      binary = false;
      break;
    }
  }
  if (binary)
  {
    info.kind = QeDrawingKind::kBinaryDxf;
    info.groupCodeWidth = (head[22] != 0 || head[23] != 0) ? 1 : 2;
    return info;
  }
  // Whatever else it holds is the text DXF loader's to read or refuse.
  info.kind = QeDrawingKind::kTextDxf;
  return info;
}

QeDbFilerControllerPtr createFilerControllerForStream(QeStreamBuf* stream, bool recover)
{
  const QeDrawingStreamInfo info = qeDetectDrawingStream(stream, recover);
  QeDbFilerControllerPtr reader;
  if (info.kind == QeDrawingKind::kDwg)
  {
    QeRxClass* cls = qedbClassByName(QeString(info.readerClass));
    if (!cls)
      throw QeError(eQeNotInitializedYet);
    QeRxObjectPtr made = cls->newInstance();
    reader = QeDbFilerControllerPtr::cast(made.get());
    if (!reader)
      throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbFilerController::desc());
    reader->setDwgVersion(info.version, 0);
  }
  else
  {
    QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream);
    reader = QeDbDxfLoader::createLoader(filer.get());
  }
  if (!reader)
    throw QeError(eQeUnknownFileType);
  reader->setStream(stream);
  return reader;
}

namespace
{
// Undoes what the driver set on the database however the load ends.
class LoadScope
{
public:
  explicit LoadScope(QeDbDatabase* db) : m_db(db) { m_db->setBeingLoaded(true); }
  ~LoadScope()
  {
    if (!m_keepReader)
      qedbSetCurrentController(m_db, nullptr);
    if (m_multiThreaded)
      m_db->setMultiThreadMode(0);
    m_db->setBeingLoaded(false);
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  // The reader stays the database's current one (and holds the stream)
  // after a load that succeeded.
  void keepReader() { m_keepReader = true; }
  // Objects of a complete load of a 2004 or later file read on the host's
  // loading threads when it grants more than one (never in a recover).
  void useLoadingThreads(QeDbFilerController* reader, int version, bool recovering)
  {
    if (recovering || version < QeDbVersion::kAC1018 || reader->isPartialLoad() || !dynamic_cast<QeDwgFileLoader*>(reader))
      return;
    QeDbHostAppServices* host = m_db->appServices();
    const int threads = host ? host->threadPool(2) : 1;
    if (threads <= 1)
      return;
    reader->setMultiThreaded(true, threads);
    m_db->setMultiThreadMode(2);
    m_multiThreaded = true;
  }

private:
  QeDbDatabase* m_db;
  bool m_keepReader = false;
  bool m_multiThreaded = false;
};

// Whether the database got a pager that unloads objects, which reads them
// again through the reader after the load.
bool unloadsThroughReader(QeDbDatabase* database)
{
  const QeDbObjectPager* pager = database->dbImpl()->m_pPager;
  return pager && (pager->pagingKinds() & QeDbPageStore::kUnloads);
}

// Every block record once all objects are read: the R13-R15 entity chains
// become lists (every member is read by now) and block names are taken
// from their BLOCK entities.
void fixUpBlockRecords(QeDbDatabase* database, int version)
{
  QeDbObjectPtr tableObject;
  if (database->blockTableId().openObject(tableObject, QeDb::kForRead) != 0 || !tableObject)
    return;
  QeSmartPtr<QeDbBlockTable> table = QeDbBlockTable::cast(tableObject.get());
  if (!table)
    return;
  std::vector<QeDbObjectId> ids;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get(), true, true); !it->done(); it->step())
    ids.push_back(it->getRecordId());
  for (const QeDbObjectId& id : ids)
  {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForWrite) != 0 || !object)
      continue;
    if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get()))
      qedbblock::fixUpAfterDwgLoad(record.get(), version);
  }
  // Anonymous and extra layout blocks come with the numbers of the file's
  // own table, or none: the table numbers them by position. Anonymous
  // blocks no hard reference of the file reached are dropped.
  table.release();
  tableObject.release();
  qedbblocktable::renumberAfterLoad(database, true);
}

// Undo recording off for the steps that follow a load, back on however
// they end.
class UndoOff
{
public:
  explicit UndoOff(QeDbDatabase* db) : m_impl(db->dbImpl()) { m_impl->suppressUndo(); }
  ~UndoOff() { m_impl->restoreUndo(); }
  UndoOff(const UndoOff&) = delete;
  UndoOff& operator=(const UndoOff&) = delete;

private:
  QeDbDatabaseImpl* m_impl;
};

// The decomposition data the writing program kept for recomposing
// annotative objects: of no use once the drawing is loaded. The record goes
// with its entry so that nothing claims an owner that no longer lists it.
void dropRecomposeData(QeDbDatabase* database)
{
  QeDbObjectPtr object;
  if (database->namedObjectsDictionaryId().openObject(object, QeDb::kForWrite) != 0)
    return;
  QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary)
    return;
  static const QeString kRecompose(u"ACDB_RECOMPOSE_DATA");
  const QeDbObjectId id = dictionary->getIdAt(kRecompose);
  if (id.isNull())
    return;
  try
  {
    dictionary->remove(kRecompose);
  }
  catch (const QeError&)
  {
    return;
  }
  QeDbObjectPtr record;
  if (id.openObject(record, QeDb::kForWrite) == 0 && record && !record->isErased())
    record->setErased(true);
}

// Files up to R2000 keep their summary information in an xrecord; once
// it is read every caller finds it where newer files put it.
void readOldSummaryInfo(QeDbDatabase* database, int version)
{
  if (version <= QeDbVersion::kAC1015 && !database->namedObjectsDictionaryId().isNull())
    readDwgPropsXrecord(database);
}

// A recover ends with an audit of all it read.
void auditRecovered(QeDbDatabase* database, QeAuditInfo* auditInfo)
{
  if (!auditInfo)
    return;
  auditInfo->printInfo(qedbFormatMessage(database, 732));
  qeAuditDatabase(database, auditInfo);
}

// A release 12 file ends as its DXF twin does: the header steps of the
// release, every object's own step after a load, and the move up to the
// current release, with the reader no longer the database's.
void finishRelease12Load(QeDbDatabase* database, int version)
{
  qedbSetCurrentController(database, nullptr);
  adjustLoadedHeaderFlags(database, version, 0, true);
  QeDbHostAppServices* host = database->appServices();
  // As for a DXF file, the step runs once the whole file is read, outside
  // any object's reading.
  qeRestoreObjectsAfterLoad(database, 1, version, [host](const QeString& text) {
    qedbLoadWarning(host, text, QeDbWarningLoss::kMayLoseObjects);
  });
  restoreHeaderPreR21(database);
  finishLoadedHeader(database, 31, false, true);
}

// What the database keeps of a load: model space, its first live entity
// and the handle seed.
void keepLoadedState(QeDbDatabase* database)
{
  QeDbDatabaseImpl* impl = database->dbImpl();
  impl->m_firstModelSpaceEntityId = QeDbObjectId();
  QeDbObjectPtr object;
  if (database->modelSpaceId().openObject(object, QeDb::kForRead) == 0)
    if (QeSmartPtr<QeDbBlockTableRecord> space = QeDbBlockTableRecord::cast(object.get()))
    {
      QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(space.get());
      if (!it->done())
        impl->m_firstModelSpaceEntityId = it->objectId();
    }
  impl->m_loadedHandseed = database->handseed();
}

// The steps every load ends with, whichever reader read the file, undo
// recording off.
void settleLoad(QeDbDatabase* database, int version)
{
  dropRecomposeData(database);
  keepLoadedState(database);
  adjustLoadedHeaderFlags(database, version, 0, false);
}

void finishLoad(QeDbDatabase* database, int version)
{
  qeWarnUnconvertibleCodePage(database, version);
  {
    UndoOff undoOff(database);
    settleLoad(database, version);
  }
  qeFireDatabaseRead(database);
}
} // namespace

void qeWarnUnconvertibleCodePage(QeDbDatabase* database, int version, bool (*convertible)(int))
{
  if (!database || version >= QeDbVersion::kAC1021)
    return;
  const int codePage = static_cast<int>(database->getDWGCODEPAGE());
  if ((convertible ? convertible : IsValidCodePageId)(codePage))
    return;
  if (QeRxSystemServices* services = QeCurrentSystemServices())
    services->systemWarningText(qedbFormatMessage(database, 802, CodePageName(codePage)));
}

void qeLoadDrawingFromStream(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad, QeAuditInfo* auditInfo,
                             const QeString& password)
{
  if (!database || !stream)
    throw QeError(eQeDwgInvalidInput);
  const QeDrawingStreamInfo info = qeDetectDrawingStream(stream, auditInfo != nullptr);
  // A database made empty has no units until the file says so.
  if (database->blockTableId().isNull())
    database->dbImpl()->m_header.m_INSUNITS = 0;
  if (info.kind != QeDrawingKind::kDwg)
  {
    {
      // Bodies a DXF file keeps apart wait by handle for their entities; what
      // is left when the load ends (or fails) must not reach a later drawing.
      struct LeftoverBodies
      {
        QeDbDatabase* db;
        bool drop;
        ~LeftoverBodies()
        {
          if (drop)
            qedbDropModelerStreams(db);
        }
      } leftoverBodies{database, database->blockTableId().isNull()};
      // A load that fails before the conversion leaves no header half
      // taken for a later one.
      struct HeaderHalfTaken
      {
        QeDbDatabase* db;
        ~HeaderHalfTaken() { db->dbImpl()->m_oldHeaderUpgraded = false; }
      } headerHalf{database};
      LoadScope scope(database);
      // The variable dictionary is read once every object is, and before
      // the objects' own steps after the load, which ask for what it holds
      // (the current annotation scale), as a DWG load has it. An older
      // file keeps it in the records the upward conversion reads: their
      // part of the conversion comes ahead with it.
      qedxfLoadDatabase(database, stream, auditInfo, [database](int) {
        int maintenance = 0;
        const int version = database->loadedFileVersion(&maintenance);
        UndoOff undoOff(database);
        adjustLoadedHeaderFlags(database, version, maintenance, true);
        if (version > QeDbVersion::kAC1015)
          restoreHeaderR18AndLater(database);
        else
          upgradeHeaderFromOlderVersion(database, database->originalFileVersion());
      });
      int maintenance = 0;
      const int version = database->loadedFileVersion(&maintenance);
      UndoOff undoOff(database);
      // A DXF file of an older release keeps the newer dimension variables
      // in the same round-trip records as its DWG twin.
      if (version < QeDbVersion::kAC1021)
        restoreHeaderPreR21(database);
      finishLoadedHeader(database, QeDbVersion::kCurrent, true, true);
      readOldSummaryInfo(database, version);
      auditRecovered(database, auditInfo);
      finishLoad(database, version);
    }
    return;
  }
  // The releases before the version texts "AC1001" have no reader.
  if (info.version <= 7)
    throw QeError(eQeDwgUnsupportedEarlyVersion);
  QeDbFilerControllerPtr reader = createFilerControllerForStream(stream, auditInfo != nullptr);
  qeLoadDwgWithReader(database, reader.get(), info.version, partialLoad, auditInfo, password);
}

void qeLoadDwgWithReader(QeDbDatabase* database, QeDbFilerController* reader, int fileVersion, bool partialLoad,
                         QeAuditInfo* auditInfo, const QeString& password)
{
  if (!database || !reader)
    throw QeError(eQeDwgInvalidInput);
  LoadScope scope(database);
  // A recover reads the file's structure in its run, and the header steps
  // of the ordinary load with it.
  const bool recovering = dynamic_cast<QeDwgRecover*>(reader) != nullptr;
  // A recover refuses a null audit information; given none it runs silent.
  if (auditInfo || !dynamic_cast<QeDbRecover*>(reader))
    reader->setAuditInfo(auditInfo);
  reader->setPassword(password);
  reader->setPartialLoad(partialLoad && !auditInfo && reader->supportsPartialLoad());
  // Release 12 and older files are read whole by loadAllObjects, header
  // included: their header steps come after it.
  const bool release12 = fileVersion <= QeDbVersion::kAC1009;
  scope.useLoadingThreads(reader, fileVersion, auditInfo != nullptr);
  // Block records take the anonymous names of their BLOCK entities once
  // every object is read (fixUpBlockRecords).
  reader->setDefersBlockNames(true);
  reader->setDatabase(database, nullptr);
  // The database keeps reading from the file after the load.
  if (reader->isPartialLoad())
    qeFirePartialReadStarting(database);
  int maintenance = 0;
  int version = reader->dwgVersion(&maintenance);
  database->setLoadedFileVersion(version, maintenance);
  // Header values that depend on the release, and those an older release
  // keeps in round-trip records.
  // A recover of a paged drawing restores them once the objects they
  // live in have been read or made again.
  if (!recovering && !release12)
  {
    UndoOff undoOff(database);
    // Stopped however the steps end.
    struct MeterTask
    {
      QeDbFilerController* reader;
      ~MeterTask()
      {
        if (reader)
          reader->meterStop();
      }
    } task{reader->supportsPartialLoad() ? reader : nullptr};
    if (task.reader)
      reader->meterStart(database, qedbFormatMessage(database, 825));
    adjustLoadedHeaderFlags(database, version, maintenance, true);
    if (!auditInfo)
      restoreHeaderRoundTrip(database, version);
  }
  database->dbImpl()->m_objectsOnFile = true;
  if (reader->isPartialLoad())
  {
    // Objects are read as they are opened; the steps that need all of them
    // wait for the rest of the file to be asked for.
    scope.keepReader();
  }
  else
  {
    database->completeLoading();
    qedbRegisterLayoutUpdater(database);
  }
  // A release 12 file names its version once its header is read.
  qeWarnUnconvertibleCodePage(database, reader->dwgVersion());
  qeFireDatabaseRead(database);
}

void qeCompleteLoading(QeDbDatabase* database)
{
  if (!database)
    return;
  QeDbDatabaseImpl* impl = database->dbImpl();
  QeDbFilerControllerPtr reader(qedbCurrentController(database));
  if (!reader || !impl->m_objectsOnFile)
    return;
  // Once: what the steps below open must not finish the load again.
  impl->m_objectsOnFile = false;
  // Finished later, the database reads as it does during its load.
  struct BeingLoaded
  {
    QeDbDatabase* db;
    bool was;
    ~BeingLoaded() { db->setBeingLoaded(was); }
  } beingLoaded{database, database->isBeingLoaded()};
  database->setBeingLoaded(true);
  QeAuditInfo* const auditInfo = reader->auditInfo();
  const bool recovering = dynamic_cast<QeDwgRecover*>(reader.get()) != nullptr;
  // A release 12 reader reads the header with the objects.
  const bool release12 = dynamic_cast<QeDwgR12FileLoader*>(reader.get()) != nullptr;
  const int headerVersion = reader->dwgVersion();
  int maintenance = 0;
  int version = 0;
  {
    UndoOff undoOff(database);
    try
    {
      reader->loadAllObjects();
    }
    catch (...)
    {
      // Nothing after the objects ran: a later call tries again.
      impl->m_objectsOnFile = true;
      throw;
    }
    if (!recovering && !release12 && auditInfo)
      restoreHeaderRoundTrip(database, headerVersion);
    version = reader->dwgVersion(&maintenance);
    if (release12)
      finishRelease12Load(database, version);
    else
    {
      // Restored inside their reading, old 2D polylines are converted, and
      // the others' vertices cached, once the whole file is in.
      if (version <= QeDbVersion::kAC1014)
        qedbConvertLoaded2dPolylines(database);
      qedbCacheLoadedPolylineVertices(database);
    }
    // Standard objects the file lacks first: the block pass and the
    // layout check rely on the tables and dictionaries being there.
    database->repairDefaultObjects(auditInfo, true);
    // A release 12 file names its blocks in its table, has no entity
    // chains, and got its layouts with the database's defaults: it keeps
    // all of them as its DXF twin does.
    if (release12)
    {
      qedblayout::adoptPaperHeaderValues(database);
      qedbRegisterLayoutUpdater(database);
    }
    else
    {
      fixUpBlockRecords(database, version);
      // Once every list is whole: what names an owner that lists it nowhere.
      qedbTakeBackUnlistedEntities(database, auditInfo);
      qedblayout::repairLayouts(database, false);
    }
    // The annotation-scale collections mirror the scale list just read.
    qedbSyncAnnotationScaleCollections(database);
    // Entities on scale layers take their scales once the scales are in.
    qedbannot::restoreAnnotativeAfterLoad(database);
    // Arrowheads named in an R13-R14 header: the block table is whole now,
    // so a standard arrowhead block the drawing lacks can be added.
    if (version <= QeDbVersion::kAC1014 && !recovering)
      if (auto* dwgReader = dynamic_cast<QeDwgInController*>(reader.get()))
        resolveDimensionArrowNames(dwgReader->m_dimblk, database);
    readOldSummaryInfo(database, version);
    auditRecovered(database, auditInfo);
    // The drawing is now one of the current release; the file's own
    // version stays the loaded one.
    database->setOriginalFileVersion(31, 8);
    settleLoad(database, version);
  }
  // A pager that unloads reads objects again through the reader: it stays,
  // and only objects the load left as the file has them may be unloaded.
  if (reader->isPartialLoad() && unloadsThroughReader(database))
    impl->m_pPager->settleLoaded(reader.get());
  else if (qedbCurrentController(database) == reader.get())
    qedbSetCurrentController(database, nullptr);
}

void qeAuditDatabase(QeDbDatabase* database, QeAuditInfo* auditInfo)
{
  if (!database)
    throw QeError(eQeDwgInvalidInput);
  database->auditDatabase(auditInfo);
}
